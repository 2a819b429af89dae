#pragma once
// Receipts of saved documents: the row billing/data/receiptdata.h reads of the stored rows is
// written into its local print table and the report is loaded with its template. A document
// outside the region limit is refused.
#include "billing/data/receiptdata.h"
#include "report/report.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>

namespace tv::billing {

// The rent receipt (template "zjdy") of a stored rent line: the amount received on it.
std::unique_ptr<report::Report> rentReceipt(const QSqlDatabase &db, const QSqlDatabase &local,
                                            const QString &zdlsh, const RegionLimit &limit);
// The deposit receipt (template "yjdy") of a stored deposit line: the amount received.
std::unique_ptr<report::Report> depositReceipt(const QSqlDatabase &db, const QSqlDatabase &local,
                                               const QString &zdlsh, const RegionLimit &limit);
// The receipt of a stored part payment ("HK" + the line's number) with the template of its
// kind: "zjdy" rent, "zjdy_hwy" property, "zjdy_hsdq" utilities.
std::unique_ptr<report::Report> partPaymentReceipt(const QSqlDatabase &db, const QSqlDatabase &local,
                                                   const QString &table, qint64 iid,
                                                   const QString &templateName, const QString &payee,
                                                   const RegionLimit &limit);
// The refund receipt (template "yjdytk") of a stored refund.
std::unique_ptr<report::Report> refundReceipt(const QSqlDatabase &db, const QSqlDatabase &local,
                                              qint64 refundId, const QString &payee, const RegionLimit &limit);

} // namespace tv::billing
