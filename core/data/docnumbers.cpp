#include "core/data/docnumbers.h"
#include "core/data/db.h"
#include "core/base/error.h"


namespace tv {

namespace {

struct NumberKind {
    const char *prefix;
    int width;
    const char *what;
};
const NumberKind kContract{"HT", 3, "合同"};
const NumberKind kCharge{"XZ", 5, "收费单据"};
const NumberKind kRoomCharge{"SF", 5, "收费单据"};

QString prefixOf(const NumberKind &k, const QString &userId, const QDate &today)
{
    return QString::fromLatin1(k.prefix) + today.toString(QStringLiteral("yyMMdd")) + userId;
}

// The upper bound of the range of numbers that start with the prefix.
QString rangeEnd(const QString &prefix)
{
    return prefix + QChar(0x7f);
}

QString nextNumber(const NumberKind &k, const QSqlDatabase &db, const QString &userId, const QDate &today,
                   int minSerial, const QString &unit = QString(), bool byUnit = false)
{
    if (userId.size() != 3)
        throw Error(QStringLiteral("操作员的用户ID必须是3位！"));
    const QString prefix = prefixOf(k, userId, today);
    QString max;
    if (k.prefix == kContract.prefix) {
        max = scalar(db,
                     QStringLiteral("select max(djh) as expr1000 from zf_htb where djh >= :lo and djh < :hi"),
                     {{QStringLiteral("lo"), prefix}, {QStringLiteral("hi"), rangeEnd(prefix)}})
                  .toString();
    } else if (!byUnit) {
        max = scalar(db,
                     QStringLiteral(
                         "select max(zdlsh) as expr1000 from zf_fjsfhzb where zdlsh >= :lo and zdlsh < :hi"),
                     {{QStringLiteral("lo"), prefix}, {QStringLiteral("hi"), rangeEnd(prefix)}})
                  .toString();
    } else {
        max = scalar(db,
                     QStringLiteral("select max(zdlsh) as expr1000 from zf_fjsfhzb where fjbh = :fjbh "
                                    "and zdlsh >= :lo and zdlsh < :hi"),
                     {{QStringLiteral("fjbh"), unit},
                      {QStringLiteral("lo"), prefix},
                      {QStringLiteral("hi"), rangeEnd(prefix)}})
                  .toString();
    }
    int serial = 1;
    if (!max.isEmpty()) {
        bool ok = false;
        const int last = max.mid(prefix.size(), k.width).toInt(&ok);
        if (!ok)
            throw Error(
                QStringLiteral("单据号%1无法识别，不能生成新的%2编号").arg(max, QString::fromUtf8(k.what)));
        serial = last + 1;
    }
    serial = std::max(serial, minSerial);
    int limit = 1;
    for (int i = 0; i < k.width; ++i)
        limit *= 10;
    if (serial >= limit)
        throw Error(QStringLiteral("今天的%1编号已用完（每个操作员每天最多%2个）！")
                        .arg(QString::fromUtf8(k.what))
                        .arg(limit - 1));
    return prefix + QStringLiteral("%1").arg(serial, k.width, 10, QLatin1Char('0'));
}

} // namespace

QString NextContractAutoNumber(const QSqlDatabase &db, const QString &userId, const QDate &today,
                               int minSerial)
{
    return nextNumber(kContract, db, userId, today, minSerial);
}

QString NextChargeDocumentNumber(const QSqlDatabase &db, const QString &userId, const QDate &today,
                                 int minSerial)
{
    return nextNumber(kCharge, db, userId, today, minSerial);
}

QString NextRoomChargeDocumentNumber(const QSqlDatabase &db, const QString &unitNumber, const QString &userId,
                                     const QDate &today, int minSerial)
{
    return nextNumber(kRoomCharge, db, userId, today, minSerial, unitNumber, true);
}

int documentSerial(const QString &number, int width)
{
    return number.mid(11, width).toInt();
}

QString saveWithDocumentNumber(const QSqlDatabase &db, const std::function<QString(int)> &next,
                               const std::function<void(const QString &)> &save, int attempts)
{
    Transaction tx(db);
    int minSerial = 1;
    for (int attempt = 0;; ++attempt) {
        const QString number = next(minSerial);
        exec(db, QStringLiteral("SAVEPOINT tv_docnumber"));
        try {
            save(number);
            exec(db, QStringLiteral("RELEASE SAVEPOINT tv_docnumber"));
            tx.commit();
            return number;
        } catch (const DbError &e) {
            exec(db, QStringLiteral("ROLLBACK TO SAVEPOINT tv_docnumber"));
            exec(db, QStringLiteral("RELEASE SAVEPOINT tv_docnumber"));
            if (!e.isUniqueViolation() || attempt + 1 >= attempts)
                throw;
            minSerial = number.mid(11).toInt() + 1;
        }
    }
}

} // namespace tv
