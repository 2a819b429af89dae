#pragma once
// Marking charge lines paid: the one rule every screen that marks lines paid follows (the
// property and utility screens, the other-charge screen, the charge query).
//
// A line owes money when it is not collected ("否") or has an unpaid rest (wsje > 0).
//   - A line not collected becomes "是", collected on the date with the operator as payee,
//     its unpaid amount received (ssje = ssje + wsje, wsje 0).
//   - A collected line with an unpaid rest keeps its paid flag, collection date and payee; the
//     rest is received as a part payment dated on the date (in its kind's part-payment table;
//     deposits and other charges keep none and are collected whole), so the part payments
//     still add up to what the line received.
//   - A line that owes nothing is left as it is; marked alone it is refused.
// The summary of each document takes what its marked lines received, and "是" with the date
// when it was not collected.
#include "billing/data/chargefilter.h"
#include "billing/data/chargekinds.h"
#include "core/base/money.h"
#include "core/data/logincontext.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace tv::billing {

inline const QString kLinePaidUpMessage = QStringLiteral("本条记录已缴费了，不能再设置！");
inline const QString kLinesPaidUpMessage = QStringLiteral("这些记录都已缴清，没有要设置为已缴费的记录！");

// Whether a line of that paid flag and unpaid amount owes money (see above).
bool owesMoney(const QString &sfsk, const Money &wsje);

// The lines an operator marks paid: a clause over zf_fjsfmxb of the lines the screen lists or
// the operator ticked, without the operator's region limit (markPaid applies it), and whether
// it is the screen's current line alone.
struct MarkedLines {
    WhereClause where;
    bool current = false;
};

// The lines of a charge management screen of the kind: those of the filter, of the documents
// `keys` only when given.
MarkedLines chargeScreenLines(const QSqlDatabase &db, ChargeKind kind, const ChargeFilter &filter,
                              const std::optional<QStringList> &keys, bool current = false);

// Marks the lines paid on the date by the rule above, lines and summaries in place, in one
// transaction that locks the lines and their summaries before deciding. Requires
// "收费状态修改". Lines of a set keep to the operator's region; the current line is refused
// when it is gone (kLineGoneMessage), of another region (kNotYourRegionMessage) or owes nothing
// (kLinePaidUpMessage). A set of lines none of which owes anything is refused with
// kLinesPaidUpMessage; an empty set changes nothing. Returns the number of lines marked.
int markPaid(const QSqlDatabase &db, const MarkedLines &lines, const QDate &date, const Operator &op);

} // namespace tv::billing
