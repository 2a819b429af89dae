#pragma once
// Every field a refusal of the register's data code names (tv::FieldError::field()): units and
// their fittings, tenants, owners, staff and charge items. A refusal about a field the operator
// typed or chose takes its key from here, and a new one is added to the table below, so that
// the screens' test (tests/registry/tst_refusals.cpp) finds the control that takes the cursor on
// every screen that calls the refusing function.
#include "core/base/error.h"

#include <QList>

namespace tv::registry::fields {

// Units (zf_fjb).
inline const QString kUnitNumber = QStringLiteral("fjbh");
inline const QString kUnitName = QStringLiteral("fjmc");
inline const QString kUnitArea = QStringLiteral("fjmj");
inline const QString kUnitAlarmDays = QStringLiteral("bjts");
inline const QString kUnitFeeRate = QStringLiteral("mpfwyf");
inline const QString kUnitYearPrice = QStringLiteral("nzjg");
inline const QString kUnitDayPrice = QStringLiteral("rzjg");
inline const QString kUnitMonthPrice = QStringLiteral("yzjg");
inline const QString kUnitPowerReading = QStringLiteral("dbds");
inline const QString kUnitWaterReading = QStringLiteral("sbds");
// Fittings (zf_fjwpb).
inline const QString kFittingItem = QStringLiteral("wpmc");
inline const QString kFittingSize = QStringLiteral("wpgg");
inline const QString kFittingQuantity = QStringLiteral("sl");
inline const QString kFittingPrice = QStringLiteral("dj");
inline const QString kFittingAmount = QStringLiteral("je");
// Tenants (zf_fkxxb).
inline const QString kTenantName = QStringLiteral("fkxm");
inline const QString kTenantMobile = QStringLiteral("sjhm");
// Owners (zf_yzb) and staff (zf_ywyb).
inline const QString kOwnerName = QStringLiteral("yzxm");
inline const QString kStaffName = QStringLiteral("xm");
inline const QString kRegion = QStringLiteral("ssqy");
// Charge items (zf_sfxmb).
inline const QString kChargeItemName = QStringLiteral("sfmc");
inline const QString kChargeItemPrice = QStringLiteral("dj");

} // namespace tv::registry::fields

namespace tv::registry {

inline const QList<RefusedField> &refusedFields()
{
    using namespace fields;
    const QStringList unitSaves{QStringLiteral("insertUnit"), QStringLiteral("updateUnit")};
    static const QList<RefusedField> table{
        {kUnitNumber, QStringLiteral("编号"), unitSaves},
        {kUnitName, QStringLiteral("名称"), unitSaves},
        {kUnitArea, QStringLiteral("建筑面积"), unitSaves},
        {kUnitAlarmDays, QStringLiteral("合同到期提前报警天数"), unitSaves},
        {kUnitFeeRate, QStringLiteral("每平方物业费"), unitSaves},
        {kUnitYearPrice, QStringLiteral("年租价格"), unitSaves},
        {kUnitDayPrice, QStringLiteral("日租价格"), unitSaves},
        {kUnitMonthPrice, QStringLiteral("月租价格"), unitSaves},
        {kUnitPowerReading, QStringLiteral("电表度数"), unitSaves},
        {kUnitWaterReading, QStringLiteral("水表度数"), unitSaves},
        {kFittingItem, QStringLiteral("物品名称"), {QStringLiteral("saveFitting")}},
        {kFittingSize, QStringLiteral("物品规格"), {QStringLiteral("saveFitting")}},
        {kFittingQuantity, QStringLiteral("数量"), {QStringLiteral("saveFitting")}},
        {kFittingPrice, QStringLiteral("单价"), {QStringLiteral("saveFitting")}},
        {kFittingAmount, QStringLiteral("金额"), {QStringLiteral("saveFitting")}},
        {kTenantName, QStringLiteral("姓名"), {QStringLiteral("insertTenant"), QStringLiteral("updateTenant")}},
        {kTenantMobile, QStringLiteral("手机号码"), {QStringLiteral("insertTenant")}},
        {kOwnerName, QStringLiteral("业主姓名"), {QStringLiteral("saveOwner")}},
        {kRegion, QStringLiteral("所属区域"),
         {QStringLiteral("saveOwner"), QStringLiteral("saveStaff"), QStringLiteral("updateStaff")}},
        {kStaffName, QStringLiteral("业务员姓名"), {QStringLiteral("saveStaff"), QStringLiteral("updateStaff")}},
        {kChargeItemName, QStringLiteral("收费项目名称"), {QStringLiteral("saveChargeItem")}},
        {kChargeItemPrice, QStringLiteral("单价"),
         {QStringLiteral("saveChargeItem"), QStringLiteral("changeChargeItemPrice")}},
    };
    return table;
}

} // namespace tv::registry
