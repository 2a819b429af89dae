#pragma once
// Every field a refusal of the queries' data code names (tv::FieldError::field()): the finance
// entry and the conditions of the finance, summary, meter and occupancy lists. A refusal about a
// field the operator typed or chose takes its key from here, and a new one is added to the table
// below, so that the screens' test (tests/queries/tst_refusals.cpp) finds the control that takes
// the cursor on every screen that calls the refusing function.
#include "core/base/error.h"

#include <QList>

namespace tv::queries::fields {

// A finance line (zf_cwb).
inline const QString kRegion = QStringLiteral("ssqy");
inline const QString kAmount = QStringLiteral("je");
inline const QString kDate = QStringLiteral("rq");
// The conditions of a list: a date range, a year and a month.
inline const QString kFrom = QStringLiteral("date_from");
inline const QString kTo = QStringLiteral("date_to");
inline const QString kYear = QStringLiteral("nf");
inline const QString kMonth = QStringLiteral("yf");

} // namespace tv::queries::fields

namespace tv::queries {

inline const QList<RefusedField> &refusedFields()
{
    using namespace fields;
    const QString ledger = QStringLiteral("ledgerList"), stats = QStringLiteral("ledgerStatistics"),
                  summary = QStringLiteral("summaryList"), totals = QStringLiteral("contractTotals"),
                  meter = QStringLiteral("meterLines"), occupancy = QStringLiteral("occupancyPeriod");
    static const QList<RefusedField> table{
        {kRegion, QStringLiteral("所属区域"), {QStringLiteral("saveLedgerLine")}},
        {kAmount, QStringLiteral("金额"), {QStringLiteral("saveLedgerLine")}},
        {kDate, QStringLiteral("日期"), {QStringLiteral("saveLedgerLine")}},
        {kFrom, QStringLiteral("日期从"), {ledger, stats, summary, totals}},
        {kTo, QStringLiteral("日期到"), {ledger, stats, summary, totals}},
        {kYear, QStringLiteral("年份"), {totals, meter, occupancy}},
        {kMonth, QStringLiteral("月份"), {totals, meter, occupancy}},
    };
    return table;
}

} // namespace tv::queries
