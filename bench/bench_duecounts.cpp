// The login notice's count of unpaid receivable lines due by this month, at 1,000,000 and
// 10,000,000 lines, for every region and for one region: the program's count (a sum over the
// counts the database keeps per region and period) beside the same sum bare, and the count
// of the lines themselves that it replaced (on the lines' index for the count, the only one
// kept on the lines: the fill would otherwise spend its time on the others). The fill runs
// through the triggers that keep the counts.
#include "core/data/db.h"
#include "core/data/duecounts.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>

namespace {

const QDate kToday(2026, 12, 16);

template <int Lines> void fill(const QSqlDatabase &db)
{
    const bool pg = tv::isPostgres(db);
    for (const char *ix : {"htbh", "zdlsh", "fjbh", "jzrq", "fylx", "schedule", "ssqy", "ssqy_htbh",
                           "ssqy_fjbh", "ssqy_ysfje", "ssqy_jzrq"})
        tv::exec(db, QStringLiteral("drop index if exists ix_zf_fjsfmxb_%1").arg(QLatin1String(ix)));
    // Twelve years of lines (2017-2028) in four regions: due lines are paid but for one in
    // fifty; the schedules' future lines (2027 on) are all unpaid.
    tv::Transaction tx(db);
    tv::exec(db, QStringLiteral(
                     "insert into zf_fjsfmxb (nf, yf, sfsk, ssqy, ysfje) select "
                     "2017 + (i / 12) %% 12, 1 + i %% 12, "
                     "case when 2017 + (i / 12) %% 12 > 2026 or i %% 50 = 7 then '否' else '是' end, "
                     "case i %% 4 when 0 then 'A区' when 1 then 'B区' when 2 then 'C区' else 'D区' end, "
                     "100 from ")
                         .replace(QStringLiteral("%%"), QStringLiteral("%")) +
                     tvbench::rowSeries(db, Lines));
    tx.commit();
    tv::exec(db, pg ? QStringLiteral("VACUUM ANALYZE zf_fjsfmxb") : QStringLiteral("ANALYZE"));
}

QSqlDatabase database(const benchmark::State &state)
{
    const int engine = int(state.range(0));
    if (state.range(1) >= 10000000)
        return tvbench::filledDatabase(engine, QStringLiteral("due10m"), fill<10000000>);
    return tvbench::filledDatabase(engine, QStringLiteral("due1m"), fill<1000000>);
}

tv::RegionLimit region(const benchmark::State &state)
{
    return tv::RegionLimit{state.range(2) ? QStringLiteral("B区") : tv::kAllRegions};
}

void BM_DueReceivableCount(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    const tv::RegionLimit limit = region(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(tv::countUnpaidReceivables(db, kToday, limit));
    state.SetLabel(std::to_string(tv::countUnpaidReceivables(db, kToday, limit)) + " lines");
}

void BM_DueReceivableCount_Baseline(benchmark::State &state)
{
    tvbench::bareDueCount(state, database(state),
                          QStringLiteral("select coalesce(sum(n), 0) from tv_unpaid_lines where "
                                         "nf <= :nf and (nf < :nf or yf <= :yf)"),
                          state.range(2) != 0);
}

// The count of the due unpaid lines themselves, as the program made it before it kept counts.
void BM_DueReceivableCount_DirectCount(benchmark::State &state)
{
    const int n = tvbench::bareDueCount(state, database(state),
                                        QStringLiteral("select count(*) from zf_fjsfmxb where sfsk = :no and "
                                                       "nf <= :nf and (nf < :nf or yf <= :yf)"),
                                        state.range(2) != 0);
    state.SetLabel(std::to_string(n) + " lines");
}

// {engine, lines, limited}
void sizes(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond);
    for (int e = 0; e < (tvbench::postgresAvailable() ? 2 : 1); ++e)
        for (int lines : {1000000, 10000000})
            for (int limited : {0, 1})
                b->Args({e, lines, limited});
}

} // namespace

BENCHMARK(BM_DueReceivableCount)->Apply(sizes)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DueReceivableCount_Baseline)->Apply(sizes)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DueReceivableCount_DirectCount)->Apply(sizes)->Repetitions(5)->ReportAggregatesOnly(true);

TENVORA_BENCHMARK_MAIN()
