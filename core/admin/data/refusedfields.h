#pragma once
// Every field a refusal of the administration's data code names (tv::FieldError::field()):
// an operator's code, name, user id and region, the days of warning before a contract ends,
// the print margin and the year of the utility lines to clear. A refusal about a field the
// operator typed or chose takes its key from here, and a new one is added to the table below,
// so that the screens' test (tests/core/tst_admin_refusals.cpp) finds the control that takes
// the cursor on every screen that calls the refusing function.
#include "core/base/error.h"

#include <QList>

namespace tv::admin::fields {

// An operator (userk).
inline const QString kCode = QStringLiteral("dm");
inline const QString kName = QStringLiteral("loginuser");
inline const QString kUserId = QStringLiteral("userid");
inline const QString kRegion = QStringLiteral("ssqy");
// The parameters.
inline const QString kWarningDays = QStringLiteral("str_tqs");
inline const QString kPrintMargin = QStringLiteral("zleft");
inline const QString kClearingYear = QStringLiteral("nf");

} // namespace tv::admin::fields

namespace tv::admin {

inline const QList<RefusedField> &refusedFields()
{
    using namespace fields;
    const QString add = QStringLiteral("checkNewOperator"), update = QStringLiteral("updateOperator");
    static const QList<RefusedField> table{
        {kCode, QStringLiteral("用户代号"), {add, update}},
        {kName, QStringLiteral("用户姓名"), {add, update, QStringLiteral("renameOperator")}},
        {kUserId, QStringLiteral("用户ID号"), {add, update}},
        {kRegion, QStringLiteral("所属区域"), {add, update}},
        {kWarningDays, QStringLiteral("提前天数"), {QStringLiteral("parseAdvanceWarningDays")}},
        {kPrintMargin, QStringLiteral("打印左边距"), {QStringLiteral("savePrintSettings")}},
        {kClearingYear, QStringLiteral("年份"), {QStringLiteral("parseClearingYear")}},
    };
    return table;
}

} // namespace tv::admin
