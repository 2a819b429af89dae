#include "charges/data/chargeitems.h"

#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"

namespace tv::charges {

MeterStart meterStart(const QSqlDatabase &db, const QString &fjbh, const QString &fylx, int year)
{
    MeterStart m;
    const Params unit{{QStringLiteral("b"), fjbh}, {QStringLiteral("t"), fylx}};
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
            m.reading = formatAmount(q.toDouble(QStringLiteral("bcdbsl")));
            m.price = formatAmount(q.toDouble(QStringLiteral("dj")));
        } else {
            m.source = MeterStart::Source::Later;
        }
        return m;
    }
    Query c(db, QStringLiteral("select dj from zf_sfxmb where sfmc = :t order by iid"),
            {{QStringLiteral("t"), fylx}});
    c.exec();
    if (c.next()) {
        m.source = MeterStart::Source::Catalogue;
        m.price = formatAmount(c.toDouble(QStringLiteral("dj")));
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

QStringList otherChargeItems(const QSqlDatabase &db)
{
    static const QStringList left{QStringLiteral("水费"),   QStringLiteral("电费"),
                                  QStringLiteral("气费"),   QStringLiteral("物业管理费"),
                                  QStringLiteral("空调费"), QStringLiteral("暖气费")};
    QStringList items;
    Query q(db, QStringLiteral("select sfmc from zf_sfxmb order by iid"));
    q.exec();
    while (q.next()) {
        const QString name = q.str(QStringLiteral("sfmc"));
        if (!left.contains(name))
            items << name;
    }
    return items;
}

QStringList valueListRegions(const QSqlDatabase &db)
{
    QStringList regions;
    Query q(db, QStringLiteral("select fznr from zf_fjfzszb where fzbz = :b order by iid"),
            {{QStringLiteral("b"), QStringLiteral("所属区域")}});
    q.exec();
    while (q.next()) {
        const QString r = q.str(QStringLiteral("fznr"));
        if (r != kAllRegions)
            regions << r;
    }
    return regions;
}

} // namespace tv::charges
