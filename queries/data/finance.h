#pragma once
#include "core/base/money.h"
// The office's book of other income and expense (zf_cwb) and the descriptions it remembers
// per kind (zf_cwsmb): saving and deleting lines, the list, its total and the statistics per
// description. No widgets.
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

#include <QStringList>

namespace tv::queries {


inline const QString kIncome = QStringLiteral("收入");
inline const QString kExpense = QStringLiteral("支出");

// The remembered descriptions of a kind: every row in entry order, or the distinct values
// by name.
QStringList ledgerDescriptions(const QSqlDatabase &db, const QString &kind, bool distinctByName);

// One line as typed in the entry dialog. A refusal of its amount or date names the column
// (FieldError "je" or "rq").
struct LedgerInput {
    QString kind; // kIncome or kExpense
    QString sm, amount, date, region;
};
// Checks the line, stores it and remembers its description under its kind (once), in one
// transaction. Needs "新增保存"; a region-limited operator stores lines of the own region only.
// Returns the new iid; throws tv::Error (FieldError for the amount and the date).
qint64 saveLedgerLine(const QSqlDatabase &db, const LedgerInput &in, const Operator &op);
// Forgets a remembered description of a kind; ledger lines that use it stay. Needs "新增保存"
// (it belongs to the entry dialog).
void forgetDescription(const QSqlDatabase &db, const QString &kind, const QString &sm, const Operator &op);
// Deletes one line. Needs "修改删除"; a region-limited operator deletes lines of the own region
// only.
void deleteLedgerLine(const QSqlDatabase &db, qint64 iid, const Operator &op);

// The conditions of the list and of the statistics.
struct LedgerFilter {
    QString kind;        // kIncome, kExpense, or empty for both
    QString description; // prefix of sm
    QString from, to;    // "yyyy-MM-dd" texts, empty: no bound
    QString region;      // "管理所有区域" or empty: any (the operator's region limit still holds)
};
// The list: every column of the lines, in entry order (the row key's). Throws for a date that
// does not parse.
ListStatement ledgerList(const QSqlDatabase &db, const LedgerFilter &f, const RegionLimit &limit);
// The total of the list: the sum of the kind, or for both kinds the balance (income plus the
// negative expenses).
Money ledgerTotal(const QSqlDatabase &db, const LedgerFilter &f, const RegionLimit &limit);
// Sums per description (sm, expr1001), one row per description (its key), by description.
// With no kind, every line counts.
ListStatement ledgerStatistics(const QSqlDatabase &db, const LedgerFilter &f, const RegionLimit &limit);

} // namespace tv::queries
