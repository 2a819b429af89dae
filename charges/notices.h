#pragma once
// Payment slips ("缴款单") and dunning notices ("催款单") of the utility and other-charge
// screens. A line print copies stored lines into the local print table zf_fjsfmxb (dataset
// qwydy_s, one notice a line); a per-contract print writes one header (tb_khb, dataset qkh2)
// and the ticked lines of the first ticked line's contract (tb_mxb, dataset qdd2). Both read
// the stored lines, never a grid's cells, and fill the local tables in one transaction.
#include "billing/chargefilter.h"
#include "billing/chargestore.h"
#include "report/report.h"

#include <QDate>
#include <QSqlDatabase>
#include <memory>
#include <optional>

namespace tv::charges {

enum class Notice { Slip, Dunning };

// The templates: line prints "sdqdy"/"sdqdyc" (utilities), "qtdy"/"qtdyc" (other charges);
// per-contract prints "zhdy"/"zhdyc" and "zhdy_qt"/"zhdy_qtc".
QString lineTemplate(billing::ChargeKind kind, Notice n);
QString contractTemplate(billing::ChargeKind kind, Notice n);

// The lines the filter lists (all of them, or those of `keys`), in the list's order, one
// notice each. Returns nothing when no line is listed (nothing is printed then).
std::unique_ptr<report::Report> lineNotice(const QSqlDatabase &db, const QSqlDatabase &local,
                                           billing::ChargeKind kind, const billing::ChargeFilter &filter,
                                           const RegionLimit &limit, const std::optional<QStringList> &keys,
                                           Notice n);

// The ticked lines of one contract: the contract of the first ticked line in the list's
// order; ticked lines of other contracts are left out. The header carries the total of the
// printed lines (zje). Without a ticked line the tables are emptied and the notice is empty.
std::unique_ptr<report::Report> contractNotice(const QSqlDatabase &db, const QSqlDatabase &local,
                                               billing::ChargeKind kind, const billing::ChargeFilter &filter,
                                               const RegionLimit &limit, const QStringList &ticked, Notice n,
                                               const QDate &today = QDate::currentDate());

} // namespace tv::charges
