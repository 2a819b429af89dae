/*
 * Builds the rental history's conditions from whichever filters are filled, and the report's
 * select on top of them. The values travel as bound parameters beside the text, so whoever runs
 * the select has to bind the query's params too.
 */
#include "leasing/data/rentalhistory.h"

namespace tv::leasing {

HistoryQuery historyQuery(const QString &unitPrefix, const QString &tenantName, const QString &region,
                          const RegionLimit &limit)
{
    QStringList conds;
    HistoryQuery q;
    if (!unitPrefix.isEmpty()) {
        conds << dialect::like(QStringLiteral("fjbh"), QStringLiteral("p"));
        q.params.append({QStringLiteral("p"), dialect::prefixPattern(unitPrefix)});
    }
    if (!tenantName.isEmpty()) {
        conds << QStringLiteral("fkxm = :fkxm");
        q.params.append({QStringLiteral("fkxm"), tenantName});
    }
    // A limited operator's own region replaces the one asked for: asking for B while limited to A
    // lists A.
    const QString chosen = limit.limited() ? limit.region : region;
    if (!chosen.isEmpty()) {
        conds << QStringLiteral("ssqy = :ssqy");
        q.params.append({QStringLiteral("ssqy"), chosen});
    }
    q.fromWhere = QStringLiteral("from zf_fjczbakb");
    if (!conds.isEmpty())
        q.fromWhere += QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
    return q;
}

QString historyReportSelect(const HistoryQuery &q)
{
    return QStringLiteral("select * ") + q.fromWhere + QStringLiteral(" order by ") + HistoryQuery::order();
}

} // namespace tv::leasing
