// The charge management screens over 200,000 and 2,000,000 receivable lines: each screen's
// opening query (the list's first page and row count through the grid, and the totals of the
// listed lines) beside the same reads as bare prepared statements; and marking 10,000 listed
// lines paid through the charge store beside the same set-based statements run bare.
#include "billing/data/chargefilter.h"
#include "billing/chargescreens.h"
#include "billing/data/chargestore.h"
#include "billing/data/markpaid.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "support/benchdb.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

namespace {

using tv::billing::ChargeFilter;
using tv::billing::ChargeKind;

constexpr int kMarked = 10000; // the lines one mark-paid lists
const QString kBenchTenant = QStringLiteral("批量租户");

// Lines over eight years (2019 to 2026), the entry date following year and month, 20,000
// units and contracts in five regions; by fee: 40% rent, 5% deposits, 25% fees by area, the
// rest utilities. Every line has its summary. Then the lines one mark-paid lists: 10,000
// property fees of one tenant in June 2026, half not collected, half collected with a rest.
template <int N> void fill(const QSqlDatabase &db)
{
    const bool pg = tv::isPostgres(db);
    const tv::Engine e = tv::engineOf(db);
    tv::Transaction tx(db);
    const QString day = QStringLiteral("(i % 2920)");
    QString fee =
        QStringLiteral("case when i % 20 < 8 then '租金' when i % 20 = 8 then '押金' when i % 20 < 12 "
                       "then '物业管理费' when i % 20 = 12 then '空调费' when i % 20 = 13 then "
                       "'暖气费' else '电费(商业用电)' end");
    const QString paid = QStringLiteral("(i % 3 <> 0)");
    tv::exec(
        db, QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fjmc, fkxm, ssqy, fylx, bzsm, nf, yf, "
                           "jzrq, sfrq, ysfje, ssje, wsje, wtyjje, ytyjje, sfsk, skfs, czy, sfxz) select "
                           "'XZ' || i, 'HT' || (i % 20000), 'U' || (i % 20000), '房' || (i % 20000), "
                           "'租户' || (i % 20000), '区' || (i % 5), %1, '', 2019 + %2 / 365, 1 + (%2 % 365) "
                           "/ 31, %3, case when %4 then %3 end, 1000, case when %4 then 1000 else 0 end, "
                           "case when %4 then 0 else 1000 end, case when i % 20 = 8 then 1000 else 0 end, 0, "
                           "case when %4 then '是' else '否' end, '现金', 'admin', %5 from %6")
                .arg(fee, day, tv::dialect::addDays(e, QStringLiteral("'2019-01-01'"), day), paid,
                     pg ? QStringLiteral("false") : QStringLiteral("0"), tvbench::rowSeries(db, N)));
    tv::exec(
        db,
        QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fjmc, fkxm, ssqy, fylx, bzsm, nf, yf, "
                       "jzrq, ysfje, ssje, wsje, sfsk, skfs, czy, sfxz) select 'PB' || i, 'HT' || (i % "
                       "50), 'U' || (i % 50), '', :t, '区0', '物业管理费', '', 2026, 6, %1, 100, 0, 100, "
                       "'否', '现金', 'admin', %2 from %3")
            .arg(tv::dialect::addDays(e, QStringLiteral("'2026-06-01'"), QStringLiteral("i % 30")),
                 pg ? QStringLiteral("false") : QStringLiteral("0"), tvbench::rowSeries(db, kMarked)),
        {{QStringLiteral("t"), kBenchTenant}});
    tv::exec(db, QStringLiteral(
                     "insert into zf_fjsfhzb (zdlsh, htbh, fjbh, fkxm, ssqy, fylx, nf, yf, ysfje, ssje, "
                     "wsje, sfsk, sfrq, czy, jzrq) select zdlsh, htbh, fjbh, fkxm, ssqy, fylx, nf, yf, "
                     "ysfje, ssje, wsje, sfsk, sfrq, czy, jzrq from zf_fjsfmxb"));
    tx.commit();
    QSqlQuery(db).exec(pg ? QStringLiteral("vacuum analyze") : QStringLiteral("analyze"));
}

QSqlDatabase fixture(benchmark::State &state)
{
    const int engine = int(state.range(0));
    return state.range(1) == 200000
               ? tvbench::filledDatabase(engine, QStringLiteral("charges200k"), fill<200000>)
               : tvbench::filledDatabase(engine, QStringLiteral("charges2m"), fill<2000000>);
}

// {engine, lines, screen}: 0 rent, 1 deposits, 2 fees by area.
void screenArgs(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond);
    for (int e = 0; e < (tvbench::postgresAvailable() ? 2 : 1); ++e)
        for (int n : {200000, 2000000})
            for (int k = 0; k < 3; ++k)
                b->Args({e, n, k});
}

ChargeKind kindOf(benchmark::State &state)
{
    return state.range(2) == 0   ? ChargeKind::Rent
           : state.range(2) == 1 ? ChargeKind::Deposit
                                 : ChargeKind::Property;
}

// What each screen lists as it opens on 2026-12-16: the year for rent and deposits (the fee
// screen leaves it empty), entry dates from a year back to 700 days on (rent) or to today.
ChargeFilter openingFilter(ChargeKind kind)
{
    ChargeFilter f;
    f.feeTypes = tv::billing::feeTypesOf(kind);
    if (kind != ChargeKind::Property)
        f.year = 2026;
    f.from = QDate(2025, 12, 16);
    f.to = kind == ChargeKind::Rent ? QDate(2028, 11, 15) : QDate(2026, 12, 16);
    f.region = tv::kAllRegions;
    return f;
}

bool setUp(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return false;
    tv::login().CurrentUserRegion = tv::kAllRegions;
    return true;
}

// The screen's path: the list opened in the grid (first page, row count and footer sums),
// and the totals of the listed lines for the status bar as the screen takes them.
void BM_ChargeScreenQuery(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = fixture(state);
    const ChargeKind kind = kindOf(state);
    tv::TGrid grid;
    tv::billing::ChargeScreen shape(kind, db, db, nullptr); // for the grid's columns
    grid.setColumns(shape.DBGrid1->columns());
    const ChargeFilter f = openingFilter(kind);
    const tv::RegionLimit all{tv::kAllRegions};
    qint64 rows = 0;
    tv::Money sum;
    for (auto _ : state) {
        tv::billing::ChargeScreen::applyFilter(&grid, db, kind, f, all);
        rows = grid.rowCount();
        benchmark::DoNotOptimize(grid.value(0, QStringLiteral("zdlsh")));
        sum += tv::billing::ChargeScreen::listedTotals(&grid, kind, db, f, all).ysfje;
    }
    state.counters["rows"] = double(rows);
    benchmark::DoNotOptimize(sum);
}

// Paging down the middle of the list the screen opens with, one page after another (each a
// keyset statement run again with the next page's values): `early_ms` is the mean of the
// first five pages, `late_ms` of the pages after (a statement run five times may be planned
// once for any values on PostgreSQL).
void BM_ChargeScreenPages(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = fixture(state);
    const ChargeKind kind = kindOf(state);
    tv::TGrid grid;
    tv::billing::ChargeScreen shape(kind, db, db, nullptr);
    grid.setColumns(shape.DBGrid1->columns());
    tv::billing::ChargeScreen::applyFilter(&grid, db, kind, openingFilter(kind),
                                           tv::RegionLimit{tv::kAllRegions});
    const int n = grid.rowCount();
    int row = n / 2;
    benchmark::DoNotOptimize(grid.value(row, QStringLiteral("zdlsh")));
    std::vector<double> ms;
    for (auto _ : state) {
        row += 256;
        if (row >= n)
            row = n / 2;
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(grid.value(row, QStringLiteral("zdlsh")));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    double early = 0, late = 0;
    for (size_t k = 0; k < ms.size(); ++k)
        (k < 5 ? early : late) += ms[k];
    state.counters["early_ms"] = early / double(std::min<size_t>(5, ms.size()));
    state.counters["late_ms"] = ms.size() > 5 ? late / double(ms.size() - 5) : 0;
}

// The same reads bare: the first page in the list's order and one aggregate of the count and
// the sums, prepared once on the connection.
void BM_ChargeScreenQuery_Baseline(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = fixture(state);
    const ChargeKind kind = kindOf(state);
    const ChargeFilter f = openingFilter(kind);
    const tv::billing::WhereClause w = tv::billing::chargeWhere(f, tv::RegionLimit{tv::kAllRegions});
    const QString order = kind == ChargeKind::Property ? QStringLiteral("fjbh, nf, yf, fylx, iid")
                                                       : QStringLiteral("fjbh, nf, yf, iid");
    QSqlQuery page(db), totals(db);
    page.prepare(QStringLiteral("select * from zf_fjsfmxb ") + w.sql + QStringLiteral(" order by ") + order +
                 QStringLiteral(" limit 256"));
    totals.prepare(QStringLiteral("select count(*), coalesce(sum(ysfje),0), coalesce(sum(ssje),0), "
                                  "coalesce(sum(wsje),0), coalesce(sum(ytyjje),0), coalesce(sum(wtyjje),0) "
                                  "from zf_fjsfmxb ") +
                   w.sql);
    qint64 rows = 0;
    double sum = 0;
    for (auto _ : state) {
        for (QSqlQuery *q : {&page, &totals}) {
            for (const tv::Param &p : w.params)
                q->bindValue(QLatin1Char(':') + p.first, tv::bindable(p.second));
            if (!q->exec())
                throw tv::Error(q->lastError().text());
            while (q->next()) {
                benchmark::DoNotOptimize(q->value(0));
                if (q == &totals) {
                    rows = q->value(0).toLongLong();
                    sum += q->value(1).toDouble();
                }
            }
        }
    }
    state.counters["rows"] = double(rows);
    benchmark::DoNotOptimize(sum);
}

// The lines one mark-paid lists: the tenant's property fees of June 2026.
ChargeFilter markedFilter()
{
    ChargeFilter f;
    f.feeTypes = tv::billing::feeTypesOf(ChargeKind::Property);
    f.year = 2026;
    f.month = 6;
    f.fkxm = kBenchTenant;
    f.region = tv::kAllRegions;
    return f;
}

// Puts the listed lines back: half not collected, half collected with 40 of 100 open.
void resetMarked(const QSqlDatabase &db)
{
    tv::Transaction tx(db);
    const tv::Params t{{QStringLiteral("t"), kBenchTenant}};
    tv::exec(
        db,
        QStringLiteral("delete from x_hkbwy where qkdh in (select zdlsh from zf_fjsfmxb where fkxm = :t)"),
        t);
    for (const QString &table : {QStringLiteral("zf_fjsfmxb"), QStringLiteral("zf_fjsfhzb")})
        tv::exec(
            db,
            QStringLiteral("update %1 set sfsk = case when cast(substr(zdlsh, 3) as integer) % 2 = 0 then "
                           "'否' else '是' end, ssje = case when cast(substr(zdlsh, 3) as integer) % 2 = 0 "
                           "then 0 else 60 end, wsje = case when cast(substr(zdlsh, 3) as integer) % 2 = 0 "
                           "then 100 else 40 end, sfrq = null where fkxm = :t")
                .arg(table),
            t);
    tx.commit();
}

tv::billing::Operator benchOperator()
{
    tv::billing::Operator op;
    op.code = QStringLiteral("admin");
    op.name = QStringLiteral("管理员");
    op.id = QStringLiteral("001");
    op.region = tv::kAllRegions;
    op.rights = {tv::kRightAll};
    return op;
}

// The store's mark-paid of every listed line (the screen's "查询出来的记录全部设置为已缴清").
void BM_MarkPaid(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = fixture(state);
    const ChargeFilter f = markedFilter();
    const tv::billing::Operator op = benchOperator();
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetMarked(db);
        state.ResumeTiming();
        changed = tv::billing::markPaid(db, tv::billing::chargeScreenLines(db, ChargeKind::Property, f, std::nullopt),
                                        QDate(2026, 12, 16), op);
    }
    state.counters["lines"] = changed;
}

// The same effect as bare set-based statements in one transaction: the open rests of
// collected lines as part payments, then summaries and lines paid.
void BM_MarkPaid_Baseline(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = fixture(state);
    const QString where = QStringLiteral(
        " where fylx in ('物业管理费', '空调费', '暖气费') and nf = 2026 and yf = 6 and htbh is not null and fkxm = ?");
    const QString open = QStringLiteral(" and (coalesce(sfsk, '') = '否' or wsje > 0)");
    QSqlQuery insert(db), summaries(db), lines(db);
    insert.prepare(
        QStringLiteral("insert into x_hkbwy (qkdh, htbh, fjbh, fjmc, zy, hkje, drq, czy) select zdlsh, "
                       "htbh, '', '', '', wsje, ?, ? from zf_fjsfmxb") +
        where + QStringLiteral(" and coalesce(sfsk, '') <> '否' and wsje > 0"));
    // A summary takes what its marked lines receive.
    const QString received = QStringLiteral("(select coalesce(sum(coalesce(wsje, 0)), 0) from zf_fjsfmxb") + where +
                             open + QStringLiteral(" and zdlsh = zf_fjsfhzb.zdlsh)");
    summaries.prepare(
        QStringLiteral("update zf_fjsfhzb set sfrq = case when coalesce(sfsk, '') = '否' then ? else "
                       "sfrq end, sfsk = case when coalesce(sfsk, '') = '否' then '是' else sfsk end, "
                       "ssje = coalesce(ssje, 0) + ") +
        received + QStringLiteral(", wsje = coalesce(wsje, 0) - ") + received +
        QStringLiteral(" where zdlsh in (select zdlsh from zf_fjsfmxb") + where + open + QLatin1Char(')'));
    lines.prepare(
        QStringLiteral("update zf_fjsfmxb set skr = case when coalesce(sfsk, '') = '否' then ? else skr "
                       "end, sfrq = case when coalesce(sfsk, '') = '否' then ? else sfrq end, sfsk = case "
                       "when coalesce(sfsk, '') = '否' then '是' else sfsk end, ssje = coalesce(ssje, 0) + "
                       "coalesce(wsje, 0), wsje = 0") +
        where + open);
    const QDate date(2026, 12, 16);
    const QString name = QStringLiteral("管理员");
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetMarked(db);
        state.ResumeTiming();
        tv::Transaction tx(db);
        insert.addBindValue(date);
        insert.addBindValue(name);
        insert.addBindValue(kBenchTenant);
        summaries.addBindValue(date);
        for (int i = 0; i < 3; ++i)
            summaries.addBindValue(kBenchTenant);
        lines.addBindValue(name);
        lines.addBindValue(date);
        lines.addBindValue(kBenchTenant);
        for (QSqlQuery *q : {&insert, &summaries, &lines})
            if (!q->exec())
                throw tv::Error(q->lastError().text());
        changed = lines.numRowsAffected();
        tx.commit();
    }
    state.counters["lines"] = changed;
}

} // namespace

BENCHMARK(BM_ChargeScreenQuery)->Apply(screenArgs);
BENCHMARK(BM_ChargeScreenQuery_Baseline)->Apply(screenArgs);
BENCHMARK(BM_ChargeScreenPages)->Apply(screenArgs)->Iterations(30);
BENCHMARK(BM_MarkPaid)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_MarkPaid_Baseline)->Apply(tvbench::enginesWith<200000, 2000000>);

TENVORA_BENCHMARK_WIDGETS_MAIN()
