#pragma once
// Payment slips ("缴款单") and dunning notices ("催款单") of the fee, utility and other-charge
// screens. A line print copies stored lines into the local print table zf_fjsfmxb (dataset
// qwydy_s, one notice a line); a per-contract print writes one header (tb_khb, dataset qkh2)
// and the ticked lines of the first ticked line's contract (tb_mxb, dataset qdd2). Both read
// the stored lines through the grid's own filter clause and order, never a grid's cells, and
// fill the local tables in one transaction.
//
// Each screen writes its own columns: the fee screen the area, price and months (syfs), the
// utility screen the readings and multiplier, the other-charge screen the charge name (bzsm).
// Year, month and tenant id (nf, yf, fkiid) are the line's own, so a notice can say which
// month it asks for; the header carries the contract, tenant and number of the first ticked
// line and the total of the printed lines (zje): what was received on a slip, what is owed on
// a dunning notice.
//
// A dunning notice lists only the lines that owe money by the notice's date, and demands
// what each still owes (wsje of the print tables); every notice follows dunningAmount().
#include "billing/data/noticedata.h"
#include "report/report.h"

#include <QDate>
#include <QSqlDatabase>
#include <memory>
#include <optional>

namespace tv::billing {

// The lines the filter lists (all of them, or those of `keys`), in the list's order, one
// notice each (a dunning notice: those owing money by `today`). Returns nothing when no line
// is left (nothing is printed then).
std::unique_ptr<report::Report> lineNotice(const QSqlDatabase &db, const QSqlDatabase &local,
                                           const NoticeSource &src, const std::optional<QStringList> &keys,
                                           Notice n, const QDate &today = QDate::currentDate());

struct ContractNotice {
    std::unique_ptr<report::Report> report;
    // The contracts of the ticked lines in the list's order; only the first is printed (the
    // screen warns when there are more). Empty when nothing listed is ticked.
    QStringList contracts;
};

// The ticked lines of one contract: the contract of the first ticked line in the list's
// order; ticked lines of other contracts are left out. Without a ticked line the tables are
// emptied and the notice is empty.
ContractNotice contractNotice(const QSqlDatabase &db, const QSqlDatabase &local, const NoticeSource &src,
                              const QStringList &ticked, Notice n, const QDate &today = QDate::currentDate());

} // namespace tv::billing
