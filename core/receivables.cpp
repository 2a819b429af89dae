/*
 * Counts the rows of two tables still flagged "否" up to a given year and month, through one query
 * that differs only in table and flag column.
 */
#include "receivables.h"
#include "db.h"

namespace tv {

namespace {
int countDue(const QSqlDatabase &db, const QString &table, const QString &flag, const RegionLimit &region,
             int year, int month)
{
    // Table and flag become part of the SQL text and have to be fixed names; the values are bound.
    // For inspections it begins "select count(*) as expr1001 from zf_xjb where sfxj = :no and ".
    Query q(db, QStringLiteral("select count(*) as expr1001 from %1 where %2 = :no and ")
                        .arg(table, flag)
                    + dialect::notAfterPeriod(QStringLiteral("nf"), QStringLiteral("yf"), QStringLiteral(":nf"),
                                              QStringLiteral(":yf"))
                    + region.condition());
    q.bind(QStringLiteral("no"), QStringLiteral("否"));
    q.bind(QStringLiteral("nf"), year);
    q.bind(QStringLiteral("yf"), month);
    // Binds only if condition() has added its placeholder.
    region.bind(q);
    q.exec();
    return q.next() ? q.value(0).toInt() : 0;
}
} // namespace

int countDueReceivableLines(const QSqlDatabase &db, const RegionLimit &region, int year, int month)
{
    return countDue(db, QStringLiteral("zf_fjsfmxb"), QStringLiteral("sfsk"), region, year, month);
}

int countDueInspections(const QSqlDatabase &db, const RegionLimit &region, int year, int month)
{
    return countDue(db, QStringLiteral("zf_xjb"), QStringLiteral("sfxj"), region, year, month);
}

} // namespace tv
