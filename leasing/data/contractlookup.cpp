/*
 * Builds the contract picker's lists as statement text plus named binds, and tests whether such a
 * list has a row. Both lists start from the same open "where", add their own first condition, then
 * append further ones with "and". Each condition's text and its bind are added together, because a
 * placeholder without its value makes the statement fail.
 */
#include "leasing/data/contractlookup.h"

#include "leasing/data/contractdata.h"

namespace tv::leasing {

namespace {

// Appends the region condition: the limited operator's region, else the chosen one.
void keepToRegion(ListStatement &l, const RegionLimit &limit, const QString &region)
{
    const QString shown = limit.limited() ? limit.region : region.trimmed();
    if (shown.isEmpty() || shown == kAllRegions)
        return;
    l.fromWhere += QStringLiteral(" and ssqy = :ssqy");
    l.params.append({QStringLiteral("ssqy"), shown});
}

ListStatement contractList(const QSqlDatabase &db)
{
    ListStatement l;
    l.db = db;
    // Ends in an open "where": the caller must add a first condition before keepToRegion or any
    // other " and ..." is appended.
    l.fromWhere = QStringLiteral("from zf_htb where ");
    return l;
}

} // namespace

ListStatement contractsByNumber(const QSqlDatabase &db, const QString &numberPrefix, bool onlyEffective,
                                const RegionLimit &limit, const QString &region)
{
    ListStatement l = contractList(db);
    l.fromWhere += dialect::like(QStringLiteral("htbh"), QStringLiteral("htbh"));
    l.params.append({QStringLiteral("htbh"), dialect::prefixPattern(numberPrefix)});
    if (onlyEffective) {
        l.fromWhere += QStringLiteral(" and htzt = :htzt");
        l.params.append({QStringLiteral("htzt"), kEffective});
    }
    keepToRegion(l, limit, region);
    return l;
}

ListStatement contractSearch(const QSqlDatabase &db, const ContractSearch &s, const RegionLimit &limit)
{
    ListStatement l = contractList(db);
    // The brackets are needed because "and" binds tighter than "or": without them a match on the
    // number would pass whatever its status, region or unit. The same text is bound twice, once
    // for each name.
    l.fromWhere += QStringLiteral("(%1 or %2)")
                       .arg(dialect::like(QStringLiteral("htbh"), QStringLiteral("htbh")),
                            dialect::like(QStringLiteral("khxm"), QStringLiteral("khxm")));
    l.params.append({QStringLiteral("htbh"), dialect::prefixPattern(s.text)});
    l.params.append({QStringLiteral("khxm"), dialect::prefixPattern(s.text)});
    if (!s.status.isEmpty()) {
        l.fromWhere += QStringLiteral(" and htzt = :htzt");
        l.params.append({QStringLiteral("htzt"), s.status});
    }
    keepToRegion(l, limit, s.region);
    if (!s.unit.isEmpty()) {
        l.fromWhere +=
            QStringLiteral(" and ") + dialect::like(QStringLiteral("dgfjbh"), QStringLiteral("dgfjbh"));
        l.params.append({QStringLiteral("dgfjbh"), dialect::containsPattern(s.unit)});
    }
    return l;
}

bool hasContracts(const ListStatement &list)
{
    // One row is enough, so the query stops at the first. A found row gives a valid value; no row
    // leaves the variant invalid.
    return scalar(list.db, QStringLiteral("select 1") + list.wrapped() + QStringLiteral(" limit 1"),
                  list.params)
        .isValid();
}

} // namespace tv::leasing
