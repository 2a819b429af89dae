// The list grid on a book of 1,000,000 receivable lines: opening it (count, footer sums and
// the first rows shown) and sorting it by a title (the first rows in the new order), beside
// the same reads done with bare prepared statements.
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>

namespace {

constexpr int kLines = 1000000;
constexpr int kShown = 40; // rows on screen

void fill(const QSqlDatabase &db)
{
    const bool pg = tv::isPostgres(db);
    tv::Transaction tx(db);
    tv::exec(db, QStringLiteral(
                     "insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fkxm, ssqy, nf, yf, ysfje, ssje, wsje, "
                     "sfsk, sfxz) select 'XZ' || cast(i + 1000000 as text), "
                     "'HT' || cast((i %% 100000) * 7919 %% 100000 as text), 'A-' || cast(i %% 800 as text), "
                     "'租户' || cast(i %% 5000 as text), 'A区', 2017 + i %% 10, i %% 12 + 1, "
                     "i %% 1000 * 1.25, i %% 400 * 1.5, 0, '是', i %% 9 = 0 from ")
                         .replace(QStringLiteral("%%"), QStringLiteral("%")) +
                     tvbench::rowSeries(db, kLines));
    tx.commit();
    tv::exec(db, pg ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

QSqlDatabase database(int engine)
{
    return tvbench::filledDatabase(engine, QStringLiteral("grid"), fill);
}

QList<tv::GridColumn> columns()
{
    auto col = [](const char *f, const char *caption, bool sum = false) {
        tv::GridColumn c;
        c.field = QString::fromLatin1(f);
        c.caption = QString::fromUtf8(caption);
        c.footerSum = sum;
        return c;
    };
    return {col("zdlsh", "单据号"),         col("htbh", "合同编号"),   col("fjbh", "编号"),
            col("fkxm", "房客姓名"),        col("nf", "年份"),         col("yf", "月份"),
            col("ysfje", "应收金额", true), col("ssje", "金额", true), col("wsje", "未收金额", true),
            col("sfsk", "收款否")};
}

// What the screen shows: the first rows' texts and the footer.
void readScreen(tv::TGrid &g)
{
    for (int r = 0; r < kShown; ++r)
        for (int c = 0; c < g.model()->columnCount(); ++c)
            benchmark::DoNotOptimize(g.model()->data(g.model()->index(r, c)));
    for (int c = 0; c < g.model()->columnCount(); ++c)
        benchmark::DoNotOptimize(g.footerText(c));
}

void BM_GridOpen(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    for (auto _ : state) {
        tv::TGrid g;
        g.setColumns(columns());
        g.setQuery(db, QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb where ssqy = :ssqy"),
                   {{QStringLiteral("ssqy"), QStringLiteral("A区")}});
        readScreen(g);
    }
}

void bareRows(const QSqlDatabase &db, const QString &order)
{
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    rows.prepare(QStringLiteral("select * from zf_fjsfmxb where ssqy = :ssqy order by ") + order +
                 QStringLiteral(" limit 256"));
    rows.bindValue(QStringLiteral(":ssqy"), QStringLiteral("A区"));
    rows.exec();
    for (int r = 0; r < kShown && rows.next(); ++r)
        for (int c = 0; c < 10; ++c)
            benchmark::DoNotOptimize(rows.value(c).toString());
}

void bareOpen(const QSqlDatabase &db, const QString &order)
{
    QSqlQuery totals(db);
    totals.setForwardOnly(true);
    totals.prepare(QStringLiteral(
        "select count(*), sum(ysfje), sum(ssje), sum(wsje) from zf_fjsfmxb where ssqy = :ssqy"));
    totals.bindValue(QStringLiteral(":ssqy"), QStringLiteral("A区"));
    totals.exec();
    totals.next();
    benchmark::DoNotOptimize(totals.value(0));
    bareRows(db, order);
}

void BM_GridOpen_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    for (auto _ : state)
        bareOpen(db, QStringLiteral("iid"));
}

void BM_GridSortByTitle(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    tv::TGrid g;
    g.setColumns(columns());
    g.setQuery(db, QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb where ssqy = :ssqy"),
               {{QStringLiteral("ssqy"), QStringLiteral("A区")}});
    bool down = false;
    for (auto _ : state) {
        g.setSortKeys({{QStringLiteral("htbh"), down ? Qt::DescendingOrder : Qt::AscendingOrder}});
        down = !down;
        readScreen(g);
    }
}

void BM_GridSortByTitle_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    bool down = false;
    for (auto _ : state) {
        bareRows(db, down ? QStringLiteral("htbh desc, iid") : QStringLiteral("htbh asc, iid"));
        down = !down;
    }
}

} // namespace

BENCHMARK(BM_GridOpen)->Apply(tvbench::engines);
BENCHMARK(BM_GridOpen_Baseline)->Apply(tvbench::engines);
BENCHMARK(BM_GridSortByTitle)->Apply(tvbench::engines);
BENCHMARK(BM_GridSortByTitle_Baseline)->Apply(tvbench::engines);

TENVORA_BENCHMARK_WIDGETS_MAIN()
