// The contract expiry list and the rental history query as their screens open them: the row
// count and the first page of the list model, beside bare prepared statements reading the
// same count and page in the same order.
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/gridmodel.h"
#include "leasing/data/expiry.h"
#include "leasing/data/rentalhistory.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>

namespace {

// Times the opening of two list screens against plain statements that read the same rows. estate()
// hands out a database in which fillUnits() and fillHistory() have filled both tables. The query
// builders give a from/where text with named parameters, which openList() runs through the grid
// model and bareList() through QSqlQuery. Both sides of a pair take their text from the same
// builder, so a changed condition reaches both.
constexpr int kPage = 256;
const QString kEast = QStringLiteral("东区");

// n units, two thirds let, expiry dates spread over a year around today; two regions.
void fillUnits(const QSqlDatabase &db, int n)
{
    // One transaction spans all the inserts; without it each would commit on its own and the fill
    // would take far longer.
    tv::Transaction tx(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "insert into zf_fjb (fjbh, fjmc, ssqy, fjzt, htdqrq, fkxm) values (?, ?, ?, ?, ?, ?)"));
    const QDate today = QDate::currentDate();
    for (int i = 0; i < n; ++i) {
        q.addBindValue(QStringLiteral("U%1").arg(i, 6, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("房%1").arg(i));
        // Region goes by i % 2 and state by i % 3, so the two mix: of units 0 to 5, units 1 and 5
        // are both let and in kEast, a third of the whole.
        q.addBindValue(i % 2 ? kEast : QStringLiteral("西区"));
        q.addBindValue(i % 3 ? QStringLiteral("已租") : QStringLiteral("空闲"));
        // The offset runs from -180 (i = 0) to 184 (i = 364) and then starts again.
        q.addBindValue(today.addDays(i % 365 - 180));
        q.addBindValue(QStringLiteral("客%1").arg(i % 997));
        q.exec();
    }
    tx.commit();
}

// n history rows over n / 5 units, five lettings each.
void fillHistory(const QSqlDatabase &db, int n)
{
    tv::Transaction tx(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "insert into zf_fjczbakb (fjbh, fjmc, ksrq, dqrq, fkxm, rs, ssqy) values (?, ?, ?, ?, ?, 1, ?)"));
    for (int i = 0; i < n; ++i) {
        const int unit = i / 5;
        q.addBindValue(QStringLiteral("U%1").arg(unit, 6, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("房%1").arg(unit));
        // Each letting begins on the day the one before it ends. Row i = 7 is unit 1, letting 2:
        // from 2021-01-01 to 2021-07-01.
        q.addBindValue(QDate(2020, 1, 1).addMonths(i % 5 * 6));
        q.addBindValue(QDate(2020, 1, 1).addMonths(i % 5 * 6 + 6));
        q.addBindValue(QStringLiteral("客%1").arg(i % 997));
        // The region follows the unit, not the row, by the same rule as in fillUnits(), so a unit
        // has one region in both tables.
        q.addBindValue(unit % 2 ? kEast : QStringLiteral("西区"));
        q.exec();
    }
    tx.commit();
}

QSqlDatabase estate(int engine, int units)
{
    // The unit count is part of the name, so the sizes do not share a database name.
    return tvbench::filledDatabase(engine, QStringLiteral("expiry%1").arg(units), [units](const QSqlDatabase &db) {
        fillUnits(db, units);
        fillHistory(db, units * 5);
        tv::exec(db, QStringLiteral("ANALYZE"));
    });
}

// What a list screen does when its query runs: the count, then the first page shown.
void openList(const QSqlDatabase &db, const QString &fromWhere, const tv::Params &params,
              const QString &order)
{
    tv::GridModel m;
    m.setSource(tv::ListStatement{db, QStringLiteral("*"), fromWhere, params, QStringLiteral("iid")}, order);
    m.reload();
    benchmark::DoNotOptimize(m.rowCount());
    benchmark::DoNotOptimize(m.value(0, QStringLiteral("fjbh")));
}

void bareList(const QSqlDatabase &db, const QString &fromWhere, const tv::Params &params,
              const QString &order)
{
    QSqlQuery c(db);
    c.prepare(QStringLiteral("select count(*) ") + tv::dialect::forEngine(tv::engineOf(db), fromWhere));
    // The parameter names are kept without the colon that QSqlQuery expects in front of a named
    // placeholder.
    for (const auto &[k, v] : params)
        c.bindValue(QLatin1Char(':') + k, v);
    c.exec();
    c.next();
    benchmark::DoNotOptimize(c.value(0).toInt());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select * ") + tv::dialect::forEngine(tv::engineOf(db), fromWhere) +
              QStringLiteral(" order by ") + order + QStringLiteral(" limit %1").arg(kPage));
    for (const auto &[k, v] : params)
        q.bindValue(QLatin1Char(':') + k, v);
    q.exec();
    int n = 0;
    // Taking the text of a cell in each row makes the loop use what it fetched.
    while (q.next())
        n += q.value(1).toString().size();
    benchmark::DoNotOptimize(n);
}

tv::leasing::ExpiryQuery expiry()
{
    return tv::leasing::expiryQuery(QStringLiteral("30"), kEast, tv::RegionLimit{tv::kAllRegions});
}

tv::leasing::HistoryQuery history()
{
    // Up to 20,000 units every number begins with U0 (the last is U019999), so this search text,
    // given in lower case, does not single out a few units.
    return tv::leasing::historyQuery(QStringLiteral("u0"), QString(), kEast,
                                     tv::RegionLimit{tv::kAllRegions});
}

void BM_ExpiryList(benchmark::State &state)
{
    // Asked before estate(), which would otherwise have to open a database on the missing server.
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = estate(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // Building the query is part of the timed work here; the baseline builds it once, before
        // its loop.
        const auto q = expiry();
        openList(db, q.fromWhere, q.params, QStringLiteral("iid"));
    }
}
BENCHMARK(BM_ExpiryList)->Apply(tvbench::enginesWith<2000, 20000>);

void BM_ExpiryList_Baseline(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = estate(int(state.range(0)), int(state.range(1)));
    const auto q = expiry();
    for (auto _ : state)
        bareList(db, q.fromWhere, q.params, QStringLiteral("iid"));
}
BENCHMARK(BM_ExpiryList_Baseline)->Apply(tvbench::enginesWith<2000, 20000>);

void BM_HistoryQuery(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = estate(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        const auto q = history();
        openList(db, q.fromWhere, q.params, tv::leasing::HistoryQuery::order());
    }
}
BENCHMARK(BM_HistoryQuery)->Apply(tvbench::enginesWith<2000, 20000>);

void BM_HistoryQuery_Baseline(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = estate(int(state.range(0)), int(state.range(1)));
    const auto q = history();
    for (auto _ : state)
        bareList(db, q.fromWhere, q.params, tv::leasing::HistoryQuery::order());
}
// The sizes are units: 2,000 and 20,000 of them mean 10,000 and 100,000 history rows.
BENCHMARK(BM_HistoryQuery_Baseline)->Apply(tvbench::enginesWith<2000, 20000>);

} // namespace

TENVORA_BENCHMARK_MAIN()
