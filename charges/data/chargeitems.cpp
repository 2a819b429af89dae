/*
 * Looks up starting values for a new charge: the previous meter reading and price of a unit, and
 * the first unit of a contract. Both functions only read, and an absent result comes back as empty
 * texts, not as an error.
 */
#include "charges/data/chargeitems.h"

#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/lookups.h"

namespace tv::charges {

MeterStart meterStart(const QSqlDatabase &db, const QString &fjbh, const QString &fylx, int year)
{
    MeterStart m;
    const Params unit{{QStringLiteral("b"), fjbh}, {QStringLiteral("t"), fylx}};
    // Counted without regard to the year, so that a unit with lines only after the year can be
    // told from one with none.
    const int earlier = scalar(db,
                               QStringLiteral("select count(*) as expr1001 from zf_fjsfmxb where fjbh = :b "
                                              "and fylx = :t"),
                               unit)
                            .toInt();
    if (earlier > 0) {
        Params ps = unit;
        ps.append({QStringLiteral("y"), year});
        Query q(db,
                QStringLiteral("select bcdbsl, dj from zf_fjsfmxb where fjbh = :b and fylx = :t and nf <= :y "
                               "order by iid desc limit 1"),
                ps);
        q.exec();
        if (q.next()) {
            m.source = MeterStart::Source::Earlier;
            m.reading = formatDecimal(q.toDouble(QStringLiteral("bcdbsl")));
            m.price = formatDecimal(q.toDouble(QStringLiteral("dj")));
        } else {
            // With lines of 2023 and 2024 and year 2022, the count is 2 but the query finds
            // nothing, so the catalogue price is not proposed.
            m.source = MeterStart::Source::Later;
        }
        return m;
    }
    // Reached only without earlier lines; if the catalogue has no price either, the source stays
    // None.
    if (const auto price = lookups::feePrice(db, fylx)) {
        m.source = MeterStart::Source::Catalogue;
        m.price = formatDecimal(*price);
    }
    return m;
}

FirstUnit firstUnitOf(const QSqlDatabase &db, const QString &htbh)
{
    FirstUnit u;
    Query q(db, QStringLiteral("select fjbh, fjmc from zf_htfjbr where htbh = :h order by iid"),
            {{QStringLiteral("h"), htbh}});
    q.exec();
    if (q.next()) {
        u.fjbh = q.str(QStringLiteral("fjbh"));
        u.fjmc = q.str(QStringLiteral("fjmc"));
    }
    return u;
}

} // namespace tv::charges
