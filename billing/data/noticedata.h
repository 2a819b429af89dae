#pragma once
// What payment slips ("缴款单") and dunning notices ("催款单") print, without the report
// itself: the lines a screen's filter lists, in its order, copied into the local print tables
// in one transaction (see billing/notices.h for the documents).
#include "billing/data/chargefilter.h"
#include "billing/data/chargekinds.h"
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>
#include <optional>

namespace tv::billing {

enum class Notice { Slip, Dunning };

// What a stored line still owes, to the cent: its unpaid amount (a line written without one:
// the amount due less the amount received); 0 for a line paid up or overpaid.
Money owedAmount(const QSqlRecord &line);

// What a dunning notice dated `on` demands of a stored line: what the line still owes (its
// unpaid amount, to the cent) when its month is not after the notice's month; 0 for a line
// paid up or not yet due, which the notice leaves out.
Money dunningAmount(const QSqlRecord &line, const QDate &on);

// The templates: line prints "wyfdy"/"wyfdyc" (fees by area), "sdqdy"/"sdqdyc" (utilities),
// "qtdy"/"qtdyc" (other charges); per-contract prints "zhdy_wy"/"zhdy_wyc", "zhdy"/"zhdyc"
// and "zhdy_qt"/"zhdy_qtc".
QString lineTemplate(ChargeKind kind, Notice n);
QString contractTemplate(ChargeKind kind, Notice n);

// The list's own order on a screen of the kind (before any sort by a column title).
QString chargeListOrder(ChargeKind kind);

// What a notice prints: the screen's kind, the filter of its last query and the operator's
// region limit (the grid's clause), and the grid's ORDER BY (empty: the list's own order).
struct NoticeSource {
    ChargeKind kind = ChargeKind::Property;
    ChargeFilter filter;
    RegionLimit limit;
    QString order;
};

// Writes the local zf_fjsfmxb with the lines a line print shows (all listed, or those of
// `keys`; on a dunning notice those owing money by `today`). False, with the table untouched,
// when no line is left.
bool writeLineNotice(const QSqlDatabase &db, const QSqlDatabase &local, const NoticeSource &src,
                     const std::optional<QStringList> &keys, Notice n, const QDate &today);
// Writes the local tb_khb header and tb_mxb lines of the ticked lines of one contract (the
// first ticked line's); returns the contracts of the ticked lines in the list's order.
QStringList writeContractNotice(const QSqlDatabase &db, const QSqlDatabase &local, const NoticeSource &src,
                                const QStringList &ticked, Notice n, const QDate &today);

// What the report reads back from the local print tables, in the order the rows were written:
// the lines of a line print (zf_fjsfmxb), and the header (tb_khb) and lines (tb_mxb, linked to
// the header by zdjh) of a per-contract print.
QString lineNoticeSelect();
QString contractNoticeHeaderSelect();
QString contractNoticeLinesSelect();

} // namespace tv::billing
