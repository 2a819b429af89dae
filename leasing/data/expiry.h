#pragma once
// The contract expiry list: let units whose contract expiry date lies within a number of days
// from today or has passed, the tenants' contact numbers, and the reminder texts sent to the
// tenants' mobiles. No widgets; refusals throw tv::Error with the message to show.
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tv::leasing {

struct ExpiryQuery {
    QString days; // the day count as used ("1" for an empty field)
    QDate limit;  // today + days
    QString fromWhere;
    Params params;
    // The statement its grid shows, on that database.
    ListStatement statement(const QSqlDatabase &db) const { return {db, QStringLiteral("*"), fromWhere, params}; }
};
// The list for the typed day count and the chosen region ("管理所有区域" or empty: any),
// always within the operator's region. A day count that is not a whole number is refused.
ExpiryQuery expiryQuery(const QString &daysText, const QString &region, const RegionLimit &limit,
                        const QDate &today = QDate::currentDate());

// "用户联系方式:" + phone + three blanks + mobile of the tenant with that id (blanks when none).
QString contactLine(const QSqlDatabase &db, qint64 tenantId);
// The mobile number of the tenant with that id, trimmed ("" when none).
QString contactMobile(const QSqlDatabase &db, qint64 tenantId);

// The reminder: "您好" + name + " 您的合同到期日期:" + the date + "请尽快续租"; the sender adds
// the SMS signature.
QString expiryText(const QString &tenantName, const QDateTime &expiry);
// A number the reminders go to: exactly 11 digits.
bool isReminderNumber(const QString &mobile);

struct ExpiryRecipient {
    QString unit, name, mobile, text;
};
// Every row of the list with its tenant's mobile (looked up by tenant id) and its text.
QList<ExpiryRecipient> expiryRecipients(const QSqlDatabase &db, const ExpiryQuery &q);

inline const QString kBadDayCount = QStringLiteral("天数必须是整数！");

} // namespace tv::leasing
