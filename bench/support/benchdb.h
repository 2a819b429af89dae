#pragma once
// What every benchmark program sets up the same way: a fresh main database per engine
// (engine 0: SQLite in a temporary folder; 1: PostgreSQL on the server whose URL is in
// TENVORA_TEST_PG), the row series that fills it, the engines as benchmark arguments, and
// main() under a Qt application.
#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace tvbench {

// Whether TENVORA_TEST_PG names a PostgreSQL server (engine 1).
bool postgresAvailable();

// A fresh main database with the schema (its admin password `defaultPassword`), open under
// the connection name tag + engine: on SQLite the file <tag>.db in a temporary folder of the
// run; on PostgreSQL the database tenvora_bench_<tag>, dropped and created anew. The
// PostgreSQL databases are dropped again when the run ends. Throws tv::Error.
QSqlDatabase freshDatabase(int engine, const QString &tag,
                           const QString &defaultPassword = QStringLiteral("8"));

// The database of tag on the engine, opened by freshDatabase and filled by `fill` at the
// first call of the run; later calls return it as it is. With TENVORA_BENCH_KEEP set to a
// folder, a filled book outlives the run and later runs open it instead of filling it again:
// the SQLite file <tag>.db in that folder, the PostgreSQL database tenvora_bench_<tag> left on
// the server (a book whose fill did not finish is filled anew). The benchmarks that write
// into their book leave their rows there.
QSqlDatabase filledDatabase(int engine, const QString &tag, const std::function<void(const QSqlDatabase &db)> &fill,
                            const QString &defaultPassword = QStringLiteral("8"));

// `stored` receivable lines of the years 2000 to 2025 owed in full, each with its summary, as
// many years of contracts leave them (contract numbers F0, F1, ..., 480 lines each; charge
// numbers XZ9<i>), in the caller's transaction or one of its own.
void fillEarlierLines(const QSqlDatabase &db, int stored);

// A row source for "... from " + rowSeries(db, n): n rows, column i numbered 0 to n - 1.
QString rowSeries(const QSqlDatabase &db, int n);

// Arguments {engine}: 0, and 1 when PostgreSQL is available; times in milliseconds.
void engines(benchmark::internal::Benchmark *b);

// Arguments {engine, s} for each engine of engines() and each s of Second.
template <int... Second> void enginesWith(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond);
    for (int e = 0; e < (postgresAvailable() ? 2 : 1); ++e)
        (b->Args({e, Second}), ...);
}

// Arguments {engine}: 0 and 1 both, times in milliseconds; the benchmark itself skips
// engine 1 without a server (skipWithoutServer).
void bothEngines(benchmark::internal::Benchmark *b);

// Marks the run skipped when its engine (argument 0) is PostgreSQL and no server is set;
// returns true then.
bool skipWithoutServer(benchmark::State &state);

// Runs the benchmarks the command line selects under a QCoreApplication, or a QApplication
// (platform "offscreen" unless QT_QPA_PLATFORM says otherwise) when `widgets`, then closes
// the fresh databases and drops the PostgreSQL ones.
int runBenchmarks(int &argc, char **argv, bool widgets);

// The login notice's count done bare: `sql` (a count or sum over the due period 2026-12, with
// ":nf"/":yf", and ":no" for the unpaid flag when it names it), " and ssqy = :ssqy" (region
// B区) added when `limited`, prepared once and run for every iteration. Returns the last count.
int bareDueCount(benchmark::State &state, const QSqlDatabase &db, const QString &sql, bool limited);

} // namespace tvbench

// main() of a benchmark program without widgets.
#define TENVORA_BENCHMARK_MAIN()                                                                             \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        return tvbench::runBenchmarks(argc, argv, false);                                                    \
    }
// main() of a benchmark program whose code builds widgets.
#define TENVORA_BENCHMARK_WIDGETS_MAIN()                                                                     \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        return tvbench::runBenchmarks(argc, argv, true);                                                     \
    }
