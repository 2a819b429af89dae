// Document numbering and the login notice's count, on a large book, beside bare statements.
#include "core/data/db.h"
#include "core/data/docnumbers.h"
#include "core/shell/notices.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>

namespace {

// Times two lookups, the next charge document number and the count of unpaid due lines, through
// the program's own functions and through bare statements. Both sides ask for the book with the
// same tag and fill, so their timings can be set against each other.
constexpr int kDocuments = 200000;
constexpr int kLines = 1000000;
// Tied to literals elsewhere: the 261216 in the document numbers and search bounds, and the year
// 2026 in the fill. Change them together.
const QDate kToday(2026, 12, 16);

void fill(const QSqlDatabase &db)
{
    const bool pg = tv::isPostgres(db);
    // Charge documents of 40 operators over 5000 days; today's documents of operator 001
    // run up to serial 00050.
    tv::Transaction tx(db);
    // The substr pads the operator to three digits: 7 gives '007', 40 gives '0040' and then '040'.
    // The 200000 rows are 40 operators times 5000 days, one document per pair.
    tv::exec(
        db,
        QStringLiteral(
            "insert into zf_fjsfhzb (zdlsh, fjbh, ssqy) select "
            "'XZ' || (200000 + (i / 40) %% 5000) || substr('00' || (i %% 40 + 1), length('00' || (i %% 40 + 1)) - 2, 3) || '00001', "
            "'U' || i, 'A区' from ")
                .replace(QStringLiteral("%%"), QStringLiteral("%")) +
            tvbench::rowSeries(db, kDocuments));
    // Serials are padded to five digits so that text order is number order; the highest is
    // XZ26121600100050.
    for (int s = 1; s <= 50; ++s)
        tv::exec(db, QStringLiteral("insert into zf_fjsfhzb (zdlsh, fjbh) values (:z, 'A-1')"),
                 {{QStringLiteral("z"), QStringLiteral("XZ261216001%1").arg(s, 5, 10, QLatin1Char('0'))}});
    // Receivable lines of twelve years (2017-2028), four regions: due lines are paid but
    // for one in fifty; the schedules' future lines (2027 on) are all unpaid.
    tv::exec(
        db, QStringLiteral(
                "insert into zf_fjsfmxb (zdlsh, nf, yf, sfsk, ssqy, ysfje) select "
                "'XZ' || i, 2017 + (i / 12) %% 12, 1 + i %% 12, "
                "case when 2017 + (i / 12) %% 12 > 2026 or i %% 50 = 7 then '否' else '是' end, "
                "case i %% 4 when 0 then 'A区' when 1 then 'B区' when 2 then 'C区' else 'D区' end, 100 from ")
                    .replace(QStringLiteral("%%"), QStringLiteral("%")) +
                tvbench::rowSeries(db, kLines));
    // Committed first because PostgreSQL refuses VACUUM inside a transaction block.
    tx.commit();
    tv::exec(db, pg ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

QSqlDatabase database(int engine)
{
    return tvbench::filledDatabase(engine, QStringLiteral("foundation"), fill);
}

void BM_NextChargeDocumentNumber(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kToday));
    // Called again outside the timed loop, so making the label costs the measurement nothing.
    state.SetLabel(tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kToday).toStdString());
}

void BM_NextChargeDocumentNumber_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Byte-wise, as document numbers are compared (COLLATE "C" on PostgreSQL).
    const QString zdlsh = tv::dialect::byteWise(tv::engineOf(db), QStringLiteral("zdlsh"));
    // Prepared once, so the loop times only binding, running and fetching.
    q.prepare(
        QStringLiteral("select zdlsh from zf_fjsfhzb where %1 >= :lo and %1 < :hi order by %1 desc limit 1")
            .arg(zdlsh));
    for (auto _ : state) {
        // The half-open range takes in exactly the numbers starting with XZ261216001, whatever
        // their serial, and descending order puts the highest first.
        q.bindValue(QStringLiteral(":lo"), QStringLiteral("XZ261216001"));
        q.bindValue(QStringLiteral(":hi"), QStringLiteral("XZ261216002"));
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(0).toString());
    }
}

void BM_DueReceivableCount(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    // Unpaid due lines have i % 50 = 7, so i is odd and they fall only in B区 and D区: the B区 run
    // finds about half of them, not a quarter.
    const tv::RegionLimit region{state.range(1) ? QStringLiteral("B区") : tv::kAllRegions};
    for (auto _ : state)
        benchmark::DoNotOptimize(tv::countUnpaidReceivables(db, kToday, region));
    state.SetLabel(std::to_string(tv::countUnpaidReceivables(db, kToday, region)) + " lines");
}

void BM_DueReceivableCount_Baseline(benchmark::State &state)
{
    // The same sum over the counts the database keeps, the period in the program's form.
    const int n =
        tvbench::bareDueCount(state, database(int(state.range(0))),
                              QStringLiteral("select coalesce(sum(n), 0) from tv_unpaid_lines where "
                                             "nf <= :nf and (nf < :nf or yf <= :yf)"),
                              state.range(1) != 0);
    // Should match the label of BM_DueReceivableCount for the same arguments; a difference means
    // the two did not count the same lines.
    state.SetLabel(std::to_string(n) + " lines");
}

} // namespace

BENCHMARK(BM_NextChargeDocumentNumber)->Apply(tvbench::engines);
BENCHMARK(BM_NextChargeDocumentNumber_Baseline)->Apply(tvbench::engines);
// The 0 and 1 arrive as range(1): all regions, then one region.
BENCHMARK(BM_DueReceivableCount)->Apply(tvbench::enginesWith<0, 1>);
BENCHMARK(BM_DueReceivableCount_Baseline)->Apply(tvbench::enginesWith<0, 1>);

TENVORA_BENCHMARK_MAIN()
