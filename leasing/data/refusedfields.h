#pragma once
// Every field a refusal of the contract's data code names (tv::FieldError::field()): the
// contract editor's fields, checked by its save, and the fields of a monthly fee line. A
// refusal about a field the operator typed or chose takes its key from here, and a new one is
// added to the table below, so that the screens' test (tests/leasing/tst_refusals.cpp) finds
// the control that takes the cursor on every screen that calls the refusing function.
#include "core/base/error.h"

#include <QList>

namespace tv::leasing::fields {

// The contract (zf_htb) as the editor shows it.
inline const QString kNumber = QStringLiteral("htbh");
inline const QString kSigned = QStringLiteral("drq");
inline const QString kTenantName = QStringLiteral("khxm");
inline const QString kTenantId = QStringLiteral("khbh");
inline const QString kStart = QStringLiteral("ksrq");
inline const QString kEnd = QStringLiteral("jsrq");
inline const QString kRegion = QStringLiteral("ssqy");
inline const QString kCycle = QStringLiteral("zqyf");
inline const QString kTotal = QStringLiteral("htzje");
inline const QString kMonthlyRent = QStringLiteral("yzj");
inline const QString kTerm = QStringLiteral("yfs");
inline const QString kInspection = QStringLiteral("xjrq");
inline const QString kDepositAmount = QStringLiteral("yjje");
inline const QString kDailyRate = QStringLiteral("mpfzj");
// The ten yearly rents, first to tenth (zje, zje2 ... zje10).
QString yearlyRent(int index);
// The units the contract lets (the staged list).
inline const QString kUnits = QStringLiteral("zf_htfjb.fjbh");
// A monthly fee line (zf_myysb); a contract's own end is kEnd.
inline const QString kFeeLineName = QStringLiteral("zf_myysb.fymc");
inline const QString kFeeLineAmount = QStringLiteral("zf_myysb.je");
inline const QString kFeeLineCycle = QStringLiteral("zf_myysb.zqyf");
inline const QString kFeeLineStart = QStringLiteral("zf_myysb.ksrq");
inline const QString kFeeLineEnd = QStringLiteral("zf_myysb.jsrq");

inline QString yearlyRent(int index)
{
    return index == 0 ? QStringLiteral("zje") : QStringLiteral("zje%1").arg(index + 1);
}

} // namespace tv::leasing::fields

namespace tv::leasing {

// "第一年租金" ... "第十年租金" (contractdata.h).
const QStringList &yearlyRentCaptions();

inline const QList<RefusedField> &refusedFields()
{
    using namespace fields;
    static const QList<RefusedField> table = [] {
        const QStringList save{QStringLiteral("saveContract")};
        const QStringList feeLine{QStringLiteral("checkFeeLine")};
        QList<RefusedField> t{
            {kNumber, QStringLiteral("合同编号"), save},
            {kSigned, QStringLiteral("签定日期"), save},
            {kTenantName, QStringLiteral("客户名称"), save},
            {kTenantId, QStringLiteral("客户编号"), save},
            {kStart, QStringLiteral("起租日期"), save},
            {kEnd, QStringLiteral("止租日期"), save},
            {kRegion, QStringLiteral("所属区域"), save},
            {kCycle, QStringLiteral("收费周期"), save},
            {kTotal, QStringLiteral("合同总金额"), save},
            {kMonthlyRent, QStringLiteral("月租金"), save},
            {kTerm, QStringLiteral("租期"), save},
            {kInspection, QStringLiteral("安全巡检日期"), save},
            {kDepositAmount, QStringLiteral("押金金额"), save},
            {kDailyRate, QStringLiteral("平均每平方每天租金"), save},
            {kUnits, QStringLiteral("编号/位置"), save},
            {kFeeLineName, QStringLiteral("费用名称"),
             {QStringLiteral("saveContract"), QStringLiteral("checkFeeLine"), QStringLiteral("updateFeeLine")}},
            {kFeeLineAmount, QStringLiteral("收款金额"), feeLine},
            {kFeeLineCycle, QStringLiteral("收费周期"), {QStringLiteral("saveContract"), QStringLiteral("checkFeeLine")}},
            {kFeeLineStart, QStringLiteral("开始日期"), feeLine},
            {kFeeLineEnd, QStringLiteral("结束日期"), feeLine},
        };
        const QStringList &years = yearlyRentCaptions();
        for (int i = 0; i < years.size(); ++i)
            t.append({yearlyRent(i), years[i], save});
        return t;
    }();
    return table;
}

} // namespace tv::leasing
