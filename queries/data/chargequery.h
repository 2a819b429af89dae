#pragma once
// The charge detail query (TFormsfmxcx) without widgets: its filters as one WHERE clause with
// bound values, the ticks the screen holds, the totals of the result, and the actions on the
// listed lines (marking paid or unpaid, the remark, deleting one line). The grid, its totals,
// the marking actions and the slip printers all take their lines from the same clause, so
// they always agree on which lines they mean.
#include "billing/data/chargefilter.h"
#include "billing/data/chargestore.h"
#include "billing/data/markpaid.h"
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <optional>

namespace tv::queries {

using billing::Operator;
using billing::WhereClause;

inline const QString kNotRent = QStringLiteral("非租金");
inline const QString kAnyText = QStringLiteral("所有");

// The filter fields as the screen holds them, checked and converted.
struct DetailFilter {
    QString unitPrefix;            // fjbh or fjmc begins with it
    QString fkxm;                  // tenant name, exactly
    bool byCollectionDate = false; // the date range applies to sfrq instead of jzrq
    QDate from, to;                // null: no bound
    std::optional<int> year;       // nf; none when the box held "0" or nothing
    std::optional<int> month;      // yf
    QString feeName;               // fylx, or "非租金" for every type but rent; empty: all
    QString region;                // ssqy; empty or "管理所有区域": all
    QString czy;                   // operator code, exactly
    QString htbhPrefix;            // htbh begins with it
    QString paid;                  // "是" or "否"; "所有" or empty: both
    QString skfs;                  // payment method; "所有" or empty: all
};

// The texts of the filter boxes.
struct DetailFilterInput {
    QString unit, tenant, from, to, year, month, feeName, region, czy, htbh, paid, skfs;
    bool byCollectionDate = false;
};

// Converts the typed filter. A date that does not parse, or a year or month that is not a
// whole number, is refused (tv::FieldError naming date_from, date_to, nf or yf). An empty
// year or month, or exactly "0", puts no condition on it.
DetailFilter parseDetailFilter(const DetailFilterInput &in);

// How the date bounds of the filter are written. Every form selects the same lines; they
// differ only in what they let the planner do:
//  Range   - the bounds bound a range of the date index: the range's lines are read there
//            and sorted into the list's order. Best while the range holds a small share of the
//            lines (30 days of a book of years).
//  Likely  - SQLite is told that each bound keeps most lines: a page is read along the index
//            of the list's order, testing each line's date, and stops after the page, where
//            the Range plan would sort the whole range for every page. The totals still read
//            the range on the date index.
//  Hidden  - the bounds in one expression that no index bounds and whose share no planner
//            estimates from the dates: PostgreSQL reads a page along the order's index too,
//            also in a plan it keeps for the statement whatever dates come (a generic plan of
//            the plain bounds would sort the range, assuming it small).
enum class DateBounds { Range, Likely, Hidden };

// The lines of the filter within the operator's region. The clause starts with "where ".
WhereClause detailWhere(const DetailFilter &f, const RegionLimit &limit,
                        DateBounds bounds = DateBounds::Range);
// The list's order: contract, then the line's key.
inline const QString kDetailOrder = QStringLiteral("htbh, iid");

// The statements of the list report of the result: every line of the filter in the list's order
// (`lines`), and the sum of the received amounts as expr1001 (`sum`), with their values.
struct DetailReportStatements {
    QString lines, sum;
    Params params;
};
DetailReportStatements detailReportStatements(const DetailFilter &f, const RegionLimit &limit);

// The first line (its iid) of the document `zdlsh` (case-blind) among the lines of the filter,
// in the list's order; invalid when none is listed.
QVariant firstLineOfDocument(const QSqlDatabase &db, const DetailFilter &f, const RegionLimit &limit,
                             const QString &zdlsh);

// The fee names of the filter box: the metered fees the charge items do not name, the charge
// items in entry order, then "非租金".
QStringList detailFeeNames(const QSqlDatabase &db);

// The form of the date bounds that reads the list's pages best, from the share of the lines
// that the entry-date range holds: Likely (SQLite) or Hidden (PostgreSQL) when the range holds
// more than half of the lines (a page walked along the list's order then skips fewer lines
// than sorting the range would read) or at least kWideDateRange lines (too many to sort for
// every page); Range otherwise, and for the collection date, which no index bounds. Counted
// on the date index, reading at most about 2 * kWideDateRange of its entries.
DateBounds detailDateBounds(const QSqlDatabase &db, const DetailFilter &f);
inline constexpr qint64 kWideDateRange = 50000;
// SQLite walks the list's order rather than sort a range of `inside` of the book's `lines`
// when inside * inside > kWalkFactor * lines.
inline constexpr qint64 kWalkFactor = 180;

// The lines the operator ticked in the current result. "全选" ticks every listed line; single
// clicks then flip lines one by one, so a tick set over a million lines stays small.
struct TickSet {
    bool all = false;     // every listed line is ticked, except those in `flipped`
    QSet<qint64> flipped; // lines whose tick differs from `all`
    bool isTicked(qint64 iid) const { return all != flipped.contains(iid); }
    void set(qint64 iid, bool on);
    void clear(bool allTicked = false);
    bool none() const { return !all && flipped.isEmpty(); }
};

// The condition " and <ticked>" on iid for a tick set (its values appended to `params`).
QString tickCondition(const QSqlDatabase &db, const TickSet &ticks, Params &params);
// A select expression that reads 1 for a ticked line and 0 otherwise.
QString tickColumn(const QSqlDatabase &db, const TickSet &ticks, Params &params);
// The screen's list: every column of the lines of the filter within the operator's region and
// their ticks as xz, the date bounds in the form that reads its pages best (detailDateBounds).
// In kDetailOrder.
ListStatement detailList(const QSqlDatabase &db, const DetailFilter &f, const RegionLimit &limit,
                         const TickSet &ticks);

// The lines a marking action works on: every line of the filter, the ticked ones, or one.
struct LineSet {
    enum Kind { Listed, Ticked, One } kind = Listed;
    DetailFilter filter;
    TickSet ticks;
    qint64 iid = 0; // One
};
// The clause of a line set (the filter and the region limit always hold).
WhereClause lineSetWhere(const QSqlDatabase &db, const LineSet &set, const RegionLimit &limit);

// ---- Paid state ----------------------------------------------------------------------------

// The lines a marking paid takes (billing::markPaid marks them): every listed line, the
// ticked ones, or the current one.
billing::MarkedLines markedLines(const QSqlDatabase &db, const LineSet &set);
// Marks lines unpaid: "否", no collection date, nothing received (ssje 0, wsje = ysfje),
// line and summary alike. Listed: the lines marked "是" only. A line with part payments or
// a deposit with refunds is refused, naming its document (take those back first); so is a
// line of a cashier's bill ("SF": its summary holds the bill after its discount, and the
// cashier voids the bill as a whole). One transaction; requires "收费状态修改"; a single line
// already unpaid is refused.
//
// It locks its lines, then the lines' summaries, part payments and refunds, and decides on
// what it reads after that, so two seats marking one line, or one marking while another
// records a part payment, take turns. A single line of another region is
// refused (kNotYourRegionMessage); the sets keep to the operator's region.
int markLinesUnpaid(const QSqlDatabase &db, const LineSet &set, const Operator &op);

// Stores the remark "其它说明" of one line of the operator's region.
void setLineRemark(const QSqlDatabase &db, qint64 iid, const QString &remark, const Operator &op);

// Deletes one line by its id (admin only; a line of the operator's region). The document's summary goes with
// its last line; while other lines stay, the summary's amounts lose this line's. With the last line go the
// document's part payments too. A deposit with refunds, and a refund line, are refused (those
// change only through the deposit screen's refund list). One transaction.
void deleteChargeLine(const QSqlDatabase &db, qint64 iid, const Operator &op);

} // namespace tv::queries
