#pragma once
// What the receipts of saved documents print: the one row of the local print table (zf_zjdyb
// for rent and part payments, zf_yjdyb for deposits and refunds), taken from the stored rows,
// never from a dialog's unsaved fields, with the dataset and template that print it. A line
// outside the region limit is refused (kNotYourRegionMessage), as is one never saved.
#include "core/data/db.h"
#include "core/data/logincontext.h"

#include <QSqlDatabase>
#include <QString>

namespace tv::billing {

// The refusal of a receipt of a line that received no money.
inline const QString kNothingReceivedMessage = QStringLiteral("本单据还没有收款，不能打印收据！");

struct ReceiptRow {
    QString table, dataset, templateName;
    Params values;
};

// The rent receipt (template "zjdy") of a stored rent line: the amount received on it.
ReceiptRow rentReceiptRow(const QSqlDatabase &db, const QString &zdlsh, const RegionLimit &limit);
// The deposit receipt (template "yjdy") of a stored deposit line: the amount received.
ReceiptRow depositReceiptRow(const QSqlDatabase &db, const QString &zdlsh, const RegionLimit &limit);
// The receipt of a stored part payment ("HK" + the line's number) with the template of its
// kind: "zjdy" rent, "zjdy_hwy" property, "zjdy_hsdq" utilities. `table` is a kind's
// part-payment table (x_hkb, x_hkbwy, x_hkbsdq); any other name is refused.
ReceiptRow partPaymentReceiptRow(const QSqlDatabase &db, const QString &table, qint64 iid,
                                 const QString &templateName, const QString &payee, const RegionLimit &limit);
// The refund receipt (template "yjdytk") of a stored refund, in the region of its deposit line.
ReceiptRow refundReceiptRow(const QSqlDatabase &db, qint64 refundId, const QString &payee,
                            const RegionLimit &limit);

// Replaces the one row of the receipt's print table, in one transaction.
void writeReceiptRow(const QSqlDatabase &local, const ReceiptRow &row);
// What the report reads back: the one row of the receipt's print table.
QString receiptSelect(const ReceiptRow &row);

} // namespace tv::billing
