/*
 * Turns a saved rent line, deposit line, part payment or refund into a report ready to preview.
 * Each function reads one row from the main database, and printRow writes that row to the local
 * print table and binds the report to it.
 */
#include "billing/receipts.h"

namespace tv::billing {

namespace {

// Writes the receipt's row and loads its template on it.
std::unique_ptr<report::Report> printRow(const QSqlDatabase &local, const ReceiptRow &row)
{
    // The row carries its own template, dataset and print table details, which is why all four
    // receipts can share these steps.
    writeReceiptRow(local, row);
    auto r = std::make_unique<report::Report>();
    r->load(row.templateName);
    r->addDataset(row.dataset, local, receiptSelect(row));
    return r;
}

} // namespace

std::unique_ptr<report::Report> rentReceipt(const QSqlDatabase &db, const QSqlDatabase &local,
                                            const QString &zdlsh, const RegionLimit &limit)
{
    // The row is read before printRow starts, so a document that is refused by an exception leaves
    // the local print table untouched.
    return printRow(local, rentReceiptRow(db, zdlsh, limit));
}

std::unique_ptr<report::Report> depositReceipt(const QSqlDatabase &db, const QSqlDatabase &local,
                                               const QString &zdlsh, const RegionLimit &limit)
{
    return printRow(local, depositReceiptRow(db, zdlsh, limit));
}

// The caller chooses both the table and the template, and they must belong to the same charge
// kind. PartPaymentDialog ensures this by deriving both from its m_kind.
std::unique_ptr<report::Report> partPaymentReceipt(const QSqlDatabase &db, const QSqlDatabase &local,
                                                   const QString &table, qint64 iid,
                                                   const QString &templateName, const QString &payee,
                                                   const RegionLimit &limit)
{
    return printRow(local, partPaymentReceiptRow(db, table, iid, templateName, payee, limit));
}

std::unique_ptr<report::Report> refundReceipt(const QSqlDatabase &db, const QSqlDatabase &local,
                                              qint64 refundId, const QString &payee, const RegionLimit &limit)
{
    return printRow(local, refundReceiptRow(db, refundId, payee, limit));
}

} // namespace tv::billing
