/*
 * Turns one month's rent lines and unit states into a row per region and keeps the result in a
 * local table. The rows grow from four grouped queries on the main database, merged in a map by
 * region, so a region that just one query finds still gets a row, with the other figures at their
 * defaults. The totals and the ratio are worked out once the four queries have run. A rebuild
 * finishes that reading before it touches the local table, and the list then reads what the last
 * rebuild stored.
 */
#include "queries/data/occupancy.h"

#include "core/base/values.h"
#include "queries/data/refusedfields.h"

#include <functional>
#include <map>

namespace tv::queries {

namespace {

// These texts are compared with stored values, kRent with fylx and the other two with fjzt, so
// they must match the data exactly. Units count as let when they are not kFree, while the
// contract-end count takes kLet alone.
const QString kRent = QStringLiteral("租金");
const QString kFree = QStringLiteral("空闲");
const QString kLet = QStringLiteral("已租");

} // namespace

std::pair<int, int> occupancyPeriod(const QString &yearText, const QString &monthText)
{
    const QString y = yearText.trimmed(), m = monthText.trimmed();
    // Both emptiness tests come before the number tests: with "abc" as the year and a blank month,
    // the refusal names the month.
    if (y.isEmpty())
        throw FieldError(QStringLiteral("年份不能为空！"), fields::kYear);
    if (m.isEmpty())
        throw FieldError(QStringLiteral("月份不能为空！"), fields::kMonth);
    bool ok = false;
    const int year = y.toInt(&ok);
    if (!ok || year < 1 || year > 9999)
        throw FieldError(QStringLiteral("年份必须是四位数的年份！"), fields::kYear);
    const int month = m.toInt(&ok);
    if (!ok || month < 1 || month > 12)
        throw FieldError(QStringLiteral("月份必须是1到12的整数！"), fields::kMonth);
    return {year, month};
}

QString lettingRatio(double letArea, double freeArea)
{
    const double all = letArea + freeArea;
    // Without this test a region with no floor area would divide 0 by 0.
    if (all == 0)
        return QString();
    // Rounding comes before the multiplication, which leaves a whole percentage: 300 let and 100
    // free give 0.75 and so "75%".
    return formatDecimal(RoundTo(2, letArea / all) * 100) + QLatin1Char('%');
}

QList<OccupancyRow> occupancyRows(const QSqlDatabase &db, int year, int month, const RegionLimit &limit,
                                  const QDate &today)
{
    // The map sorts by region, and this gives the result its order.
    std::map<QString, OccupancyRow> rows;
    auto row = [&](const QString &region) -> OccupancyRow & {
        // The first mention of a region creates its row, and later queries find the same one. The
        // reference stays valid while other regions are added, because a std::map doesn't move its
        // elements.
        OccupancyRow &r = rows[region];
        r.ssqy = region;
        return r;
    };
    // This text is put straight after the last condition of each query, so it has to bring its own
    // leading space and "and", and each query needs a where clause before it.
    const QString own = limit.condition();
    auto run = [&](const QString &sql, Params ps, const std::function<void(Query &)> &each) {
        // The region is bound just for a limited operator; the name has to agree with the
        // placeholder in the condition text.
        if (limit.limited())
            ps << Param{QStringLiteral("ssqy"), limit.region};
        Query q(db, sql, ps);
        q.exec();
        while (q.next())
            each(q);
    };

    // The month's rent lines: what is still owed on them and what they received (part
    // payments included), so that the two make up the month's rent.
    run(QStringLiteral("select coalesce(ssqy, '') as ssqy, coalesce(sum(wsje), 0) as wsje, "
                       "coalesce(sum(ssje), 0) as ssje from zf_fjsfmxb "
                       "where fylx = :fylx and nf = :nf and yf = :yf") +
            own + QStringLiteral(" group by coalesce(ssqy, '')"),
        {{QStringLiteral("fylx"), kRent}, {QStringLiteral("nf"), year}, {QStringLiteral("yf"), month}},
        [&](Query &q) {
            // Column 0 is the region, with NULL read as empty text, so lines without a region
            // share one row.
            OccupancyRow &r = row(q.str(0));
            r.wsje = Money::fromDb(q.value(QStringLiteral("wsje")));
            r.ysje = Money::fromDb(q.value(QStringLiteral("ssje")));
        });
    // Overdue: owed on rent lines of any period before the month (year and month as one).
    run(QStringLiteral("select coalesce(ssqy, '') as ssqy, coalesce(sum(wsje), 0) as expr1001 "
                       "from zf_fjsfmxb where fylx = :fylx and nf <= :nf and (nf < :nf or yf < :yf) "
                       "and wsje <> 0") +
            own + QStringLiteral(" group by coalesce(ssqy, '')"),
        {{QStringLiteral("fylx"), kRent}, {QStringLiteral("nf"), year}, {QStringLiteral("yf"), month}},
        [&](Query &q) { row(q.str(0)).yqje = Money::fromDb(q.value(QStringLiteral("expr1001"))); });
    // Let units whose contract ends within 30 days, or has ended.
    run(QStringLiteral("select coalesce(ssqy, '') as ssqy, count(*) as expr1001 from zf_fjb "
                       "where fjzt = :let and htdqrq <= :t") +
            own + QStringLiteral(" group by coalesce(ssqy, '')"),
        {{QStringLiteral("let"), kLet}, {QStringLiteral("t"), today.addDays(30)}},
        [&](Query &q) { row(q.str(0)).dq30 = q.toInt(QStringLiteral("expr1001")); });
    // Units and floor areas, let (any state but free, reserved ones included) and free.
    run(QStringLiteral("select coalesce(ssqy, '') as ssqy, "
                       "sum(case when fjzt <> :free then 1 else 0 end) as nlet, "
                       "sum(case when fjzt = :free then 1 else 0 end) as nfree, "
                       "coalesce(sum(case when fjzt <> :free then fjmj else 0 end), 0) as alet, "
                       "coalesce(sum(case when fjzt = :free then fjmj else 0 end), 0) as afree "
                       "from zf_fjb where fjzt is not null") +
            own + QStringLiteral(" group by coalesce(ssqy, '')"),
        {{QStringLiteral("free"), kFree}}, [&](Query &q) {
            const int nlet = q.toInt(QStringLiteral("nlet")), nfree = q.toInt(QStringLiteral("nfree"));
            OccupancyRow &r = row(q.str(0));
            // A count of zero leaves the count and its area unset, so "no such unit" stays
            // distinct from units whose areas add up to 0.
            if (nlet > 0) {
                r.fwyczsl = nlet;
                r.yzmj = q.toDouble(QStringLiteral("alet"));
            }
            if (nfree > 0) {
                r.fwwczsl = nfree;
                r.wzmj = q.toDouble(QStringLiteral("afree"));
            }
        });

    QList<OccupancyRow> out;
    for (auto &[region, r] : rows) {
        // This has to wait for all the queries: 300 owed and 700 received make 1000.
        r.yszjje = r.wsje + r.ysje;
        // An unset area counts as 0 here, so a region with let units alone comes to "100%".
        r.fwczl = lettingRatio(r.yzmj.value_or(0), r.wzmj.value_or(0));
        out << r;
    }
    return out;
}

void rebuildOccupancy(const QSqlDatabase &db, const QSqlDatabase &local, int year, int month,
                      const RegionLimit &limit, const QDate &today)
{
    // Reading comes before the local transaction, so a failed query leaves the previous rows in
    // place.
    const QList<OccupancyRow> rows = occupancyRows(db, year, month, limit, today);
    // An unset optional becomes an invalid QVariant, which is stored as NULL and not as 0.
    auto opt = [](const auto &v) { return v ? QVariant(*v) : QVariant(); };
    Transaction tr(local);
    // Every row goes, whatever its period, so the table holds one month at a time.
    exec(local, QStringLiteral("delete from zf_fzqkb"));
    for (const OccupancyRow &r : rows)
        exec(local,
             QStringLiteral("insert into zf_fzqkb (nf, yf, ssqy, wsje, ysje, yqje, yszjje, dq30, fwyczsl, "
                            "fwwczsl, yzmj, wzmj, fwczl) values (:nf, :yf, :ssqy, :wsje, :ysje, :yqje, "
                            ":yszjje, :dq30, :fwyczsl, :fwwczsl, :yzmj, :wzmj, :fwczl)"),
             {{QStringLiteral("nf"), year},
              {QStringLiteral("yf"), month},
              {QStringLiteral("ssqy"), r.ssqy},
              {QStringLiteral("wsje"), r.wsje.toDb()},
              {QStringLiteral("ysje"), r.ysje.toDb()},
              {QStringLiteral("yqje"), r.yqje.toDb()},
              {QStringLiteral("yszjje"), r.yszjje.toDb()},
              {QStringLiteral("dq30"), r.dq30},
              {QStringLiteral("fwyczsl"), opt(r.fwyczsl)},
              {QStringLiteral("fwwczsl"), opt(r.fwwczsl)},
              {QStringLiteral("yzmj"), opt(r.yzmj)},
              {QStringLiteral("wzmj"), opt(r.wzmj)},
              {QStringLiteral("fwczl"), r.fwczl}});
    tr.commit();
}

ListStatement occupancyList(const QSqlDatabase &local)
{
    return {local, QStringLiteral("*"), QStringLiteral("from zf_fzqkb"), {}};
}

} // namespace tv::queries
