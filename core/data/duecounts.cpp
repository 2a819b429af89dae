#include "core/data/duecounts.h"
#include "core/data/db.h"

namespace tv {

namespace {
int countWithPeriod(const QSqlDatabase &db, const QString &table, const QString &flagColumn,
                    const QDate &today, const RegionLimit &limit)
{
    Query q(db, QStringLiteral("select count(*) as expr1001 from %1 where %2 = :flag and %3%4")
                    .arg(table, flagColumn,
                         dialect::notAfterPeriod(QStringLiteral("nf"), QStringLiteral("yf"),
                                                 QStringLiteral(":nf"), QStringLiteral(":yf")),
                         limit.condition()));
    q.bind(QStringLiteral("flag"), QStringLiteral("否"));
    q.bind(QStringLiteral("nf"), today.year());
    q.bind(QStringLiteral("yf"), today.month());
    limit.bind(q);
    q.exec();
    return q.next() ? q.value(0).toInt() : 0;
}
} // namespace

int countUnpaidReceivables(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit)
{
    // The counts the database keeps per region and period (tv_unpaid_lines): a few rows per
    // month, however many lines there are.
    Query q(db, QStringLiteral("select coalesce(sum(n), 0) as expr1001 from tv_unpaid_lines where ") +
                    dialect::notAfterPeriod(QStringLiteral("nf"), QStringLiteral("yf"), QStringLiteral(":nf"),
                                            QStringLiteral(":yf")) +
                    limit.condition());
    q.bind(QStringLiteral("nf"), today.year());
    q.bind(QStringLiteral("yf"), today.month());
    limit.bind(q);
    q.exec();
    return q.next() ? q.value(0).toInt() : 0;
}

int countDueInspections(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit)
{
    return countWithPeriod(db, QStringLiteral("zf_xjb"), QStringLiteral("sfxj"), today, limit);
}

int countRentAlarms(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit)
{
    Query q(db,
            QStringLiteral("select count(*) as expr1001 from zf_fjb where yjrq <= :yjrq and fjzt = :fjzt") +
                limit.condition());
    q.bind(QStringLiteral("yjrq"), today);
    q.bind(QStringLiteral("fjzt"), QStringLiteral("已租"));
    limit.bind(q);
    q.exec();
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace tv
