/*
 * Builds one where clause with bound values for let units whose contract ends by a cut-off day,
 * and turns its rows into reminder recipients. expiryQuery settles the day count and region; its
 * clause and params serve the grid's statement and expiryRecipients alike. The latter rewrites the
 * clause by text replacement to join the tenants, so the wording and blanks of the clause must
 * change in both places together.
 */
#include "leasing/data/expiry.h"

#include "core/base/values.h"
#include "leasing/data/letting.h"

#include <QRegularExpression>

namespace tv::leasing {

ExpiryQuery expiryQuery(const QString &daysText, const QString &region, const RegionLimit &limit,
                        const QDate &today)
{
    ExpiryQuery q;
    q.days = daysText.trimmed().isEmpty() ? QStringLiteral("1") : daysText.trimmed();
    bool ok = false;
    const int days = q.days.toInt(&ok);
    q.limit = today.addDays(days);
    // A failed conversion leaves days at 0, which gives a valid limit of today, so ok has to be
    // tested as well. Negative counts pass: -5 lists the contracts that ended five or more days
    // ago.
    if (!ok || !q.limit.isValid() || qAbs(days) > 36600)
        throw FieldError(kBadDayCount, QStringLiteral("htdqrq"));
    q.fromWhere = QStringLiteral("from zf_fjb where htdqrq <= :t0 and fjzt = :fjzt");
    q.params = {{QStringLiteral("t0"), q.limit}, {QStringLiteral("fjzt"), kLet}};
    QString chosen = region.trimmed();
    // The operator's region replaces the chosen one, so a limited operator who picks another
    // region still gets the own list.
    if (limit.limited())
        chosen = limit.region;
    if (!chosen.isEmpty() && chosen != kAllRegions) {
        q.fromWhere += QStringLiteral(" and ssqy = :ssqy");
        q.params.append({QStringLiteral("ssqy"), chosen});
    }
    return q;
}

QString contactLine(const QSqlDatabase &db, qint64 tenantId)
{
    QString phone, mobile;
    if (tenantId > 0) {
        Query q(db, QStringLiteral("select dhhm, sjhm from zf_fkxxb where iid = :iid"),
                {{QStringLiteral("iid"), tenantId}});
        q.exec();
        if (q.next()) {
            phone = q.str(0);
            mobile = q.str(1);
        }
    }
    return QStringLiteral("用户联系方式:") + phone + QStringLiteral("   ") + mobile;
}

QString contactMobile(const QSqlDatabase &db, qint64 tenantId)
{
    return scalar(db, QStringLiteral("select sjhm from zf_fkxxb where iid = :iid"),
                  {{QStringLiteral("iid"), tenantId}})
        .toString()
        .trimmed();
}

QString expiryText(const QString &tenantName, const QDateTime &expiry)
{
    QString date = formatDate(expiry.date());
    // Midnight stands for a date without a time; expiryRecipients passes it, so its texts carry
    // the date alone.
    if (expiry.time().isValid() && expiry.time() != QTime(0, 0))
        date += QLatin1Char(' ') + expiry.time().toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("您好") + tenantName + QStringLiteral(" 您的合同到期日期:") + date +
           QStringLiteral("请尽快续租");
}

bool isReminderNumber(const QString &mobile)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{11}$"));
    return re.match(mobile).hasMatch();
}

QList<ExpiryRecipient> expiryRecipients(const QSqlDatabase &db, const ExpiryQuery &q)
{
    QString fromWhere = q.fromWhere;
    // The left join keeps units without a tenant row; their mobile comes out empty.
    fromWhere.replace(QStringLiteral("from zf_fjb where"),
                      QStringLiteral("from zf_fjb u left join zf_fkxxb t on t.iid = u.fkiid where"));
    // The leading blank spares the bound names: " fjzt = :fjzt" becomes " u.fjzt = :fjzt", with
    // the placeholder unchanged and still matching params.
    fromWhere.replace(QStringLiteral(" htdqrq"), QStringLiteral(" u.htdqrq"))
        .replace(QStringLiteral(" fjzt"), QStringLiteral(" u.fjzt"))
        .replace(QStringLiteral(" ssqy"), QStringLiteral(" u.ssqy"));
    Query r(db,
            QStringLiteral("select u.fjbh, u.fkxm, u.htdqrq, t.sjhm ") + fromWhere +
                QStringLiteral(" order by u.iid"),
            q.params);
    r.exec();
    QList<ExpiryRecipient> out;
    while (r.next()) {
        const QDate d = toDate(r.value(2));
        out.append({r.str(0), r.str(1), r.str(3).trimmed(), expiryText(r.str(1), QDateTime(d, QTime(0, 0)))});
    }
    return out;
}

} // namespace tv::leasing
