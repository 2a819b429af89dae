/*
 * Reads the choices that screens offer: regions, operator codes, fee types with their price and
 * kind, and payment methods. Both region lists pass through one helper, which settles where the
 * entry for all regions appears. Nothing is cached except the fixed payment methods, so each call
 * that needs the database sees its current rows.
 */
#include "core/data/lookups.h"

#include "core/data/db.h"

namespace tv::lookups {

namespace {

// Applies the region limit and the optional leading entry for all regions to a list read
// without the entry for all regions.
QStringList limited(QStringList list, const RegionLimit &limit, AllRegions all)
{
    // Removed first, so a stored entry for all regions neither shows up unasked nor appears twice
    // after the prepend below.
    list.removeAll(kAllRegions);
    if (limit.limited())
        return {limit.region};
    if (all == AllRegions::With)
        list.prepend(kAllRegions);
    return list;
}

} // namespace

QStringList valueList(const QSqlDatabase &db, const QString &listName)
{
    return textColumn(db, QStringLiteral("select fznr from zf_fjfzszb where fzbz = :b order by iid"),
                      {{QStringLiteral("b"), listName}});
}

QStringList regions(const QSqlDatabase &db, const RegionLimit &limit, AllRegions all)
{
    // A limited operator gets the one region without a query, even when the stored list does not
    // hold it.
    if (limit.limited())
        return {limit.region};
    return limited(valueList(db, kRegionList), limit, all);
}

QStringList unitRegions(const QSqlDatabase &db, const RegionLimit &limit, AllRegions all)
{
    if (limit.limited())
        return {limit.region};
    // These are the regions units actually carry, so one that is listed but has no unit is left
    // out.
    QStringList list = textColumn(
        db, QStringLiteral("select distinct ssqy from zf_fjb where ssqy is not null and ssqy <> '' order by ssqy"));
    return limited(list, limit, all);
}

QStringList operatorCodes(const QSqlDatabase &db)
{
    QStringList out = textColumn(db, QStringLiteral("select dm from userk order by iid"));
    for (QString &code : out)
        code = code.trimmed();
    return out;
}

QStringList feeTypes(const QSqlDatabase &db, const QStringList &except, FeeOrder order)
{
    // Stored order keeps repeated names as they are; the other order gives each name once, sorted
    // by name.
    const QStringList all =
        order == FeeOrder::Stored
            ? textColumn(db, QStringLiteral("select sfmc from zf_sfxmb order by iid"))
            : textColumn(db, QStringLiteral("select distinct sfmc from zf_sfxmb order by sfmc"));
    QStringList out;
    for (const QString &name : all)
        if (!except.contains(name))
            out << name;
    return out;
}

std::optional<double> feePrice(const QSqlDatabase &db, const QString &feeType)
{
    // When a fee type has several rows, the one with the lowest iid decides.
    Query q(db, QStringLiteral("select dj from zf_sfxmb where sfmc = :m order by iid"), {{QStringLiteral("m"), feeType}});
    q.exec();
    // No row gives nullopt, which callers can tell from a price of 0; a NULL price reads as 0.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toDouble();
}

QString feeKind(const QSqlDatabase &db, const QString &feeType)
{
    // An unknown fee type gives an empty string, not an error.
    return scalar(db, QStringLiteral("select sflx from zf_sfxmb where sfmc = :m order by iid"),
                  {{QStringLiteral("m"), feeType}})
        .toString();
}

const QStringList &paymentMethods()
{
    static const QStringList methods{QStringLiteral("现金"),   QStringLiteral("银行"), QStringLiteral("支票"),
                                     QStringLiteral("支付宝"), QStringLiteral("微信"), QStringLiteral("其它")};
    return methods;
}

} // namespace tv::lookups
