/*
 * Provides the figures of two rent overviews: the balance of each contract, and rent due and
 * received over a period. Contract balances are computed from the main database and stored in the
 * local table zf_htjeb by rebuildContractBalances, which has to run before contractBalanceList and
 * contractBalanceTotals, as these read only that table. The period figures have no stored copy:
 * rentPeriodList and rentPeriodTotals query the charge lines directly and share periodWhere, so
 * that list and totals cover the same lines. In both overviews an operator's region limit
 * overrides the region chosen in the filter.
 */
#include "billing/data/renttotals.h"

#include "billing/data/chargestore.h"

#include <QStringList>

namespace tv::billing {

namespace {

// The region a list is limited to: the operator's own when limited, else the filter's.
QString effectiveRegion(const QString &region, const RegionLimit &limit)
{
    // An empty result means no region condition at all; callers test for that. A limited
    // operator's region wins even when the filter names another one, so the filter cannot widen
    // the view.
    const QString r = limit.limited() ? limit.region : region.trimmed();
    return r == kAllRegions ? QString() : r;
}

// A sum rounded to cents by the database (half away from zero on both engines).
QString roundCents(const QSqlDatabase &db, const QString &expr)
{
    // PostgreSQL rounds to a number of places only for numeric, not for double precision, hence
    // the cast in and the cast back. For example 0.125 becomes 0.13 and -0.125 becomes -0.13.
    if (isPostgres(db))
        return QStringLiteral("cast(round(cast(%1 as numeric), 2) as double precision)").arg(expr);
    return QStringLiteral("round(%1, 2)").arg(expr);
}

// A condition and its bound values travel together: whoever uses sql must bind params as well, or
// placeholders stay unfilled.
struct Where {
    QString sql;
    Params params;
};

// Year and months are independent conditions. With year 2024 and months 3 to 5 the lines of March
// to May 2024 match; with the months alone, March to May of every year match.
Where periodWhere(const RentPeriodFilter &f, const RegionLimit &limit)
{
    Where w;
    QStringList c;
    c << QStringLiteral("fylx = :fylx");
    w.params.append({QStringLiteral("fylx"), kFeeRent});
    if (f.year) {
        c << QStringLiteral("nf = :nf");
        w.params.append({QStringLiteral("nf"), *f.year});
    }
    if (f.fromMonth) {
        c << QStringLiteral("yf >= :yf1");
        w.params.append({QStringLiteral("yf1"), *f.fromMonth});
    }
    if (f.toMonth) {
        c << QStringLiteral("yf <= :yf2");
        w.params.append({QStringLiteral("yf2"), *f.toMonth});
    }
    if (f.htbhPrefix.trimmed().isEmpty()) {
        // Without a prefix, lines that have no contract number are still left out.
        c << QStringLiteral("htbh is not null");
    } else {
        c << dialect::like(QStringLiteral("htbh"), QStringLiteral(":htbh"));
        w.params.append({QStringLiteral("htbh"), dialect::prefixPattern(f.htbhPrefix.trimmed())});
    }
    const QString region = effectiveRegion(f.region, limit);
    if (!region.isEmpty()) {
        c << QStringLiteral("ssqy = :ssqy");
        w.params.append({QStringLiteral("ssqy"), region});
    }
    // The fylx condition is always present, so the list is never empty and the text after "where"
    // is valid even with a blank filter.
    w.sql = QStringLiteral(" where ") + c.join(QStringLiteral(" and "));
    return w;
}

} // namespace

// Works in two passes, first reading all matching contracts into memory, then replacing the local
// table, and returns the number of contracts written. The progress callback may be empty; it is
// called with rows done and rows in total.
int rebuildContractBalances(const QSqlDatabase &db, const QSqlDatabase &local, const ContractBalanceFilter &f,
                            const RegionLimit &limit, const std::function<void(int, int)> &progress)
{
    Params ps{{QStringLiteral("htbh"), dialect::prefixPattern(f.htbhPrefix.trimmed())},
              {QStringLiteral("fylx"), kFeeRent},
              {QStringLiteral("yes"), kYes}};
    // The subquery sums the money collected on rent lines per contract. Because it is not a join,
    // a contract without any such line still appears, with 0 received.
    QString sql =
        QStringLiteral(
            "select h.htbh, h.khxm, h.khdh, h.htzt, coalesce(h.htzje, 0) as htzje, h.ksrq, h.htdqrq, "
            "h.ssqy, h.dgfjbh, (select coalesce(sum(m.ssje), 0) from zf_fjsfmxb m where m.htbh = h.htbh "
            "and m.fylx = :fylx and m.sfsk = :yes) as yfkje from zf_htb h where ") +
        dialect::like(QStringLiteral("h.htbh"), QStringLiteral(":htbh"));
    const QString region = effectiveRegion(f.region, limit);
    if (!region.isEmpty()) {
        sql += QStringLiteral(" and h.ssqy = :ssqy");
        ps.append({QStringLiteral("ssqy"), region});
    }
    sql += QStringLiteral(" order by h.htbh, h.iid");

    // Read every contract first: the main database is not held while the local list is written.
    struct Row {
        // Values are held by position and must stay in the order of the column names used for the
        // insert below.
        QVariantList values;
    };
    std::vector<Row> rows;
    {
        Query q(db, sql, ps);
        q.exec();
        while (q.next()) {
            // The balance is worked out in Money, not in SQL: a total of 12000.00 with 4500.00
            // received leaves 7500.00, and an overpaid contract gets a negative balance.
            const Money total = Money::fromDb(q.value(QStringLiteral("htzje")));
            const Money received = Money::fromDb(q.value(QStringLiteral("yfkje")));
            rows.push_back(
                {{q.value(QStringLiteral("htbh")), q.value(QStringLiteral("khxm")),
                  q.value(QStringLiteral("khdh")), q.value(QStringLiteral("htzt")), total.toDb(),
                  received.toDb(), (total - received).toDb(), QVariant(q.date(QStringLiteral("ksrq"))),
                  QVariant(q.date(QStringLiteral("htdqrq"))), q.value(QStringLiteral("ssqy")),
                  q.value(QStringLiteral("dgfjbh"))}});
        }
    }
    const int total = int(rows.size());
    // With no contracts the loop below never runs, so this is the only call the caller gets.
    if (progress)
        progress(0, total);
    // Clearing and refilling form one transaction, so the earlier list is replaced only when every
    // row has been inserted. The progress callback runs while it is open.
    Transaction tx(local);
    exec(local, QStringLiteral("delete from zf_htjeb"));
    // Same order as the values collected above. The two dates change name on the way: ksrq is
    // stored as htksrq and htdqrq as htjsrq.
    static const QStringList names{
        QStringLiteral("htbh"),   QStringLiteral("khxm"),  QStringLiteral("khdh"),  QStringLiteral("htzt"),
        QStringLiteral("htzje"),  QStringLiteral("yfkje"), QStringLiteral("wfkje"), QStringLiteral("htksrq"),
        QStringLiteral("htjsrq"), QStringLiteral("ssqy"),  QStringLiteral("dgfjbh")};
    // The template supplies the first colon and the separator the others, giving ":htbh, :khxm"
    // and so on.
    const QString insert = QStringLiteral("insert into zf_htjeb (%1) values (:%2)")
                               .arg(names.join(QStringLiteral(", ")), names.join(QStringLiteral(", :")));
    for (int i = 0; i < total; ++i) {
        Query q(local, insert);
        for (int k = 0; k < names.size(); ++k)
            q.bind(names[k], rows[size_t(i)].values[k]);
        q.exec();
        // Reports every 256 rows and at the last one: 600 contracts give 256, 512 and 600, while
        // 512 give 256 and 512 with no repeat.
        if (progress && ((i + 1) % 256 == 0 || i + 1 == total))
            progress(i + 1, total);
    }
    tx.commit();
    return total;
}

ListStatement contractBalanceList(const QSqlDatabase &local)
{
    ListStatement s;
    s.db = local;
    s.fromWhere = QStringLiteral("from zf_htjeb");
    return s;
}

BalanceTotals contractBalanceTotals(const QSqlDatabase &local)
{
    // Sums the whole local table without a filter, since the rebuild already applied it; coalesce
    // turns the NULL sum of an empty table into 0.
    Query q(local, QStringLiteral("select coalesce(sum(htzje), 0) as expr1001, coalesce(sum(yfkje), 0) as "
                                  "expr1002, coalesce(sum(wfkje), 0) as expr1003 from zf_htjeb"));
    q.exec();
    BalanceTotals t;
    if (q.next()) {
        t.htzje = Money::fromDb(q.value(QStringLiteral("expr1001")));
        t.yfkje = Money::fromDb(q.value(QStringLiteral("expr1002")));
        t.wfkje = Money::fromDb(q.value(QStringLiteral("expr1003")));
    }
    return t;
}

// The grouping sits in a subquery so that the grid can treat the sums as ordinary columns, for
// instance to sort by expr1003. One row stands for one combination of contract, region, room and
// payer.
ListStatement rentPeriodList(const QSqlDatabase &db, const RentPeriodFilter &f, const RegionLimit &limit)
{
    const Where w = periodWhere(f, limit);
    ListStatement s;
    s.db = db;
    s.select = QStringLiteral("htbh, ssqy, fjbh, fkxm, expr1001, expr1002, expr1003");
    // Grouped on the text with NULL read as empty, so that every group has a key that sorts
    // and compares (the pages of the grid are read by key).
    s.fromWhere =
        QStringLiteral(
            "from (select coalesce(htbh, '') as htbh, coalesce(ssqy, '') as ssqy, coalesce(fjbh, '') "
            "as fjbh, coalesce(fkxm, '') as fkxm, coalesce(sum(ysfje), 0) as expr1001, "
            "coalesce(sum(ssje), 0) as expr1002, ") +
        roundCents(db, QStringLiteral("coalesce(sum(coalesce(ysfje, 0) - coalesce(ssje, 0)), 0)")) +
        QStringLiteral(" as expr1003 from zf_fjsfmxb") + w.sql +
        QStringLiteral(" group by coalesce(htbh, ''), coalesce(ssqy, ''), coalesce(fjbh, ''), coalesce(fkxm, "
                       "'')) tv_rent");
    s.params = w.params;
    s.key = QStringLiteral("fkxm");
    return s;
}

RentPeriodTotals rentPeriodTotals(const QSqlDatabase &db, const RentPeriodFilter &f, const RegionLimit &limit)
{
    const Where w = periodWhere(f, limit);
    // The same expressions as in the list but without grouping, so one row comes back even when no
    // line matches. NULL amounts are read as 0 line by line inside the difference: a line with 500
    // due and nothing entered as received adds 500, where a plain subtraction would give NULL and
    // drop out of the sum.
    Query q(
        db,
        QStringLiteral("select coalesce(sum(ysfje), 0) as expr1001, coalesce(sum(ssje), 0) as expr1002, ") +
            roundCents(db, QStringLiteral("coalesce(sum(coalesce(ysfje, 0) - coalesce(ssje, 0)), 0)")) +
            QStringLiteral(" as expr1003 from zf_fjsfmxb") + w.sql,
        w.params);
    q.exec();
    RentPeriodTotals t;
    if (q.next()) {
        t.due = Money::fromDb(q.value(QStringLiteral("expr1001")));
        t.received = Money::fromDb(q.value(QStringLiteral("expr1002")));
        t.outstanding = Money::fromDb(q.value(QStringLiteral("expr1003")));
    }
    return t;
}

} // namespace tv::billing
