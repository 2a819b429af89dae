#pragma once
#include "core/base/money.h"
// The read-only charge lists of the query menu: the charge summary (zf_fjsfhzb by unit,
// tenant, entry date, region and operator) with the lines of one summary and the sums of its
// list report, the amounts received per contract and tenant with the lines of one contract,
// and the electricity and water lines. Each list is a statement with bound values that the
// screen's grid reads in pages; totals come from one aggregate over the same conditions.
// No widgets.
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

#include <optional>

namespace tv::queries {

// The whole statement of a list in the order the grid shows it (`order`, then the row key):
// for reports and tests that read the list as it is shown.
QString listText(const ListStatement &s, const QString &order);
// The sum of a column of the list's output over its rows (0 for none).
Money listTotal(const ListStatement &s, const QString &column);
// Whether the list has any row.
bool listHasRows(const ListStatement &s);
// Whether the number or the name of any unit begins with the text (case-blind): the unit
// picker of the query screens opens only then.
bool anyUnitBeginningWith(const QSqlDatabase &db, const QString &text);

// ---- Charge summary query --------------------------------------------------------------

struct SummaryFilter {
    QString unit;     // prefix of the unit number or of the unit name (case-blind)
    QString tenant;   // fkxm, exactly
    QString from, to; // "yyyy-MM-dd" texts of the entry date jzrq; empty: no bound
    QString region;   // empty: any
    QString czy;      // operator code, exactly; empty: any
};
// Every column of the matching summaries, by unit number, year and month. A region-limited
// operator gets the own region whatever the filter says. Throws tv::Error for a date that
// does not parse.
ListStatement summaryList(const QSqlDatabase &db, const SummaryFilter &f, const RegionLimit &limit);
// The lines of one summary: its document number and its unit, by unit, year and month.
ListStatement summaryLines(const QSqlDatabase &db, const QString &zdlsh, const QVariant &fjbh);
// The order of the summaries and of the lines of one.
inline const QString kSummaryOrder = QStringLiteral("fjbh, nf, yf");
// The sums of the receivable, discount and received amounts (ysfje, zkje, ssje) over the rows
// of the list, as one row (the list report's footer).
ListStatement summarySums(const ListStatement &list);

// ---- Summary and detail query ------------------------------------------------------------

struct ContractTotalsFilter {
    QString unit;          // prefix of the unit number or of the unit name
    QString tenant;        // fkxm, exactly
    bool byCollectionDate; // the range applies to sfrq instead of jzrq
    QString from, to;      // "yyyy-MM-dd"; empty: no bound
    QString year, month;   // whole numbers; empty or "0": no condition
    QString region;        // "管理所有区域" or empty: any
    QString czy;           // operator code, exactly
    QString htbh;          // contract number, exactly
};
// Per contract and tenant (htbh, fkxm) the received amount of the matching summaries as
// expr1001, by contract and tenant; summaries that received nothing take no part. Throws
// tv::Error for a date, year or month that does not parse.
ListStatement contractTotals(const QSqlDatabase &db, const ContractTotalsFilter &f, const RegionLimit &limit);
inline const QString kContractTotalsOrder = QStringLiteral("htbh, fkxm");
// Every line of one contract (only the paid ones when `paidOnly`), in entry order (the row
// key's); within the operator's region.
ListStatement contractLines(const QSqlDatabase &db, const QString &htbh, bool paidOnly,
                            const RegionLimit &limit);

// ---- Utility query -------------------------------------------------------------------------

enum class MeterKind { Electricity, Water };
inline const QString kElectricityName = QStringLiteral("电费");
inline const QString kWaterName = QStringLiteral("水费");

struct MeterFilter {
    QString unit;        // prefix of the unit number or of the unit name
    QString tenant;      // fkxm, exactly
    QString year, month; // whole numbers ("03" is month 3); empty: no condition
    QString region;      // typed; empty: any
    MeterKind kind = MeterKind::Electricity;
};
// The lines whose charge name is "电费" or "水费", by unit, year and month. Throws tv::Error
// for a year or month that is not a whole number.
ListStatement meterLines(const QSqlDatabase &db, const MeterFilter &f, const RegionLimit &limit);
inline const QString kMeterOrder = QStringLiteral("fjbh, nf, yf");

} // namespace tv::queries
