#pragma once
// Payment slips ("缴款单", template zhdy) and dunning notices ("催款单", template zhdyc) of the
// charge detail query as the print tables hold them. A slip or notice is a bill: a header with
// the contract, the tenant, a total and the contract's units, and at most six charge lines
// under it; a contract with more lines gets several bills, keyed contract + "_" + n. The bills
// are numbered in the local print tables only (tb_khb headers, tb_mxb lines, in bill order 1,
// 2, ... 10), never on the stored lines. The lines are those of the grid's filter (the same
// clause), for one contract or all, every line or the ticked ones, deposit refunds left out. No widgets.
#include "queries/data/chargequery.h"

#include <QStringList>

namespace tv::queries {


enum class SlipDoc { Slip, Notice };
enum class SlipScope {
    Contract,        // the contract of the grid's current row
    TickedContract,  // the ticked lines of one contract
    AllContracts,    // every contract of the result
    TickedContracts, // the ticked lines of every contract
};

inline constexpr int kLinesPerBill = 6;

struct SlipRun {
    int contracts = 0, bills = 0, lines = 0;
    // TickedContract: the contracts the ticked lines belong to, in contract order; the first
    // one is printed (the screen warns when there are more).
    QStringList tickedContracts;
};

// Empties and fills tb_khb and tb_mxb (one local transaction). `currentHtbh` is the contract
// of the grid's current row (SlipScope::Contract). Each bill totals its own lines: the received
// amounts (ssje) of a slip, what is owed of a notice. A notice lists only the lines that owe
// money by `today` (billing::dunningAmount), each with what it demands (wsje).
SlipRun fillSlipTables(const QSqlDatabase &db, const QSqlDatabase &local, SlipDoc doc, SlipScope scope,
                       const DetailFilter &filter, const RegionLimit &limit, const TickSet &ticks,
                       const QString &currentHtbh, const QDate &today = QDate::currentDate());

// The template of a document ("zhdy" or "zhdyc").
QString slipTemplate(SlipDoc doc);

// The statements the slip report reads from the print tables: the bill headers, and the bill
// lines, each in bill order.
QString slipHeadersSql();
QString slipLinesSql();

} // namespace tv::queries
