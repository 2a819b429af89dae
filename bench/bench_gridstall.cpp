// How long the window stops answering while the list grid of a book of receivable lines (100,000
// and 1,000,000 lines) is opened, sorted, read again after an edit and a row deep in it located:
// the longest time between two turns of the window's event loop from the operator's action until
// its reads are all in (`stall_ms`; the iteration time is the whole action). The grid is shown at
// an office size and paints as it goes. And how much memory the grid takes, in a process of its
// own for each size, apart from the one that built the book (`peak_mb`, `grid_mb`). Run pinned
// to the cores of an office PC: `taskset -c 0,1 bench_gridstall`.
#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/grid/grid.h"
#include "support/benchdb.h"
#include "support/gridbook.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// The longest time between two turns of the event loop of this (the window's) thread while it
// watches: a timer that fires at every turn notes the gap since the last.
class StallWatch {
public:
    StallWatch()
    {
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
    }
    // Runs `action` and then the event loop until `done`; the longest gap in milliseconds.
    double watch(const std::function<void()> &action, const std::function<bool()> &done)
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_tick.start();
        action(); // its own time on the window thread counts as a gap too
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        note();
        m_tick.stop();
        QCoreApplication::processEvents(); // the paint the last answer asked for
        note();
        return double(m_longest) / 1e6;
    }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

QSqlDatabase book(const benchmark::State &state)
{
    return tvbench::gridBook(int(state.range(0)), int(state.range(1)));
}

// The grid as a screen shows it: in a window of the office's size, painted.
void show(tv::TGrid &g)
{
    g.resize(1300, 640);
    g.show();
    QCoreApplication::processEvents();
}

// Every read of the list is in: the count and the sums, a row's place, a sort.
bool settled(const tv::TGrid &g)
{
    const tv::GridModel *m = g.gridModel();
    return !m->countPending() && !m->sumPending() && !m->sortedFirstPagePending() &&
           !m->placePending(std::max(0, g.currentRowIndex()));
}

// The line two thirds down the list made current, once it stands at its place: its key and
// *row.
QVariant goDeep(tv::TGrid &g, int *row)
{
    g.gridModel()->waitForTotals();
    *row = g.rowCount() * 2 / 3;
    g.setCurrentRowIndex(*row);
    g.gridModel()->waitForPlaces();
    return g.currentKey();
}

void report(benchmark::State &state, double longest, double total)
{
    state.SetIterationTime(total / 1e3);
    state.counters["stall_ms"] = longest;
}

// Opened on a window: the first rows, then the count and the footer sums.
void BM_GridStallOpen(benchmark::State &state)
{
    const QSqlDatabase db = book(state);
    for (auto _ : state) {
        tv::TGrid g;
        show(g);
        StallWatch w;
        QElapsedTimer all;
        all.start();
        const double longest = w.watch([&] { tvbench::openGrid(g, db); }, [&] { return settled(g); });
        report(state, longest, double(all.nsecsElapsed()) / 1e6);
    }
}

// Sorted by a title: by the tenant's name (no index serves it: the first page and the whole
// order are read off the window thread), or by the contract (an index serves it).
void BM_GridStallSort(benchmark::State &state)
{
    const QSqlDatabase db = book(state);
    const bool indexed = state.range(2) != 0;
    tv::TGrid g;
    show(g);
    tvbench::openGrid(g, db);
    g.gridModel()->waitForTotals();
    bool down = false;
    for (auto _ : state) {
        const QList<tv::SortKey> keys{
            {indexed ? QStringLiteral("htbh") : QStringLiteral("fkxm"), down ? Qt::DescendingOrder : Qt::AscendingOrder}};
        down = !down;
        StallWatch w;
        QElapsedTimer all;
        all.start();
        const double longest = w.watch([&] { g.setSortKeys(keys); }, [&] { return settled(g); });
        report(state, longest, double(all.nsecsElapsed()) / 1e6);
    }
    state.counters["whole_list"] = g.gridModel()->hasSortedOrder();
}

// After the edit dialog the screen queries its list again and the edited line, two thirds down
// the list in its order of amounts, becomes current again where it stood: `requery` sets the
// statement anew and locates the line (a screen's 查询), else the grid is refreshed (it keeps
// its current row itself). Until the count, the sums and the line's place are in.
void BM_GridStallRequeryLocate(benchmark::State &state)
{
    const QSqlDatabase db = book(state);
    const bool requery = state.range(2) != 0;
    const QString order = QStringLiteral("ysfje desc");
    auto query = [&](tv::TGrid &g) {
        g.setStatement(tv::ListStatement{db, QStringLiteral("*"), tvbench::kGridFromWhere, tvbench::gridParams()},
                       order);
    };
    tv::TGrid g;
    show(g);
    g.setColumns(tvbench::gridColumns());
    query(g);
    int row = 0;
    const QVariant key = goDeep(g, &row);
    for (auto _ : state) {
        state.PauseTiming();
        g.gridModel()->waitForPlaces();
        if (g.currentKey() != key && !g.locateKey(key))
            state.SkipWithError("row not found");
        g.gridModel()->waitForPlaces();
        state.ResumeTiming();
        StallWatch w;
        QElapsedTimer all;
        all.start();
        const double longest = w.watch(
            [&] {
                if (!requery) {
                    g.refresh();
                    return;
                }
                query(g);
                if (!g.locateKey(key))
                    state.SkipWithError("row not found");
            },
            [&] { return settled(g); });
        report(state, longest, double(all.nsecsElapsed()) / 1e6);
        if (g.currentKey() != key || g.currentRowIndex() != row)
            state.SkipWithError("the line is not where it belongs");
    }
}

// A line two thirds down the list, sorted by amount, located by its key with no page of it
// read (the pages are dropped by sorting again), until it stands at its place.
void BM_GridStallLocate(benchmark::State &state)
{
    const QSqlDatabase db = book(state);
    tv::TGrid g;
    show(g);
    tvbench::openGrid(g, db);
    g.gridModel()->waitForTotals();
    const QList<tv::SortKey> order{{QStringLiteral("ysfje"), Qt::DescendingOrder}};
    g.setSortKeys(order);
    int row = 0;
    const QVariant key = goDeep(g, &row);
    for (auto _ : state) {
        state.PauseTiming();
        g.gridModel()->waitForPlaces();
        g.setSortKeys(order);
        state.ResumeTiming();
        StallWatch w;
        QElapsedTimer all;
        all.start();
        const double longest = w.watch(
            [&] {
                if (!g.locateKey(key))
                    state.SkipWithError("row not found");
            },
            [&] { return settled(g); });
        report(state, longest, double(all.nsecsElapsed()) / 1e6);
        if (g.currentRowIndex() != row)
            state.SkipWithError("the line is not where it belongs");
    }
}

// Ctrl+End on a list just opened, while its count is read elsewhere, until it is in.
void BM_GridStallLastRow(benchmark::State &state)
{
    const QSqlDatabase db = book(state);
    for (auto _ : state) {
        tv::TGrid g;
        show(g);
        tvbench::openGrid(g, db);
        g.setFocus();
        StallWatch w;
        QElapsedTimer all;
        all.start();
        const double longest = w.watch(
            [&] {
                QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
                QCoreApplication::sendEvent(&g, &end);
            },
            [&] { return settled(g); });
        report(state, longest, double(all.nsecsElapsed()) / 1e6);
    }
}

// The figures of /proc/self/status in kB: VmHWM (peak) and VmRSS (now).
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The child's side of BM_GridMemory: the grid opened on the book in this fresh process, shown,
// counted and summed, paged through from the top to the end (every page read), Ctrl+End,
// sorted by amount and a line two thirds down located; prints the peak and the memory
// before and after, in kB.
int gridMemoryChild(const QStringList &args)
{
    const int engine = args.value(0).toInt();
    tv::MainConnection c;
    if (engine == 0) {
        c.driver = QStringLiteral("sqlite");
        c.sqliteFile = args.value(1);
    } else {
        c = tv::connectionFromUrl(qEnvironmentVariable("TENVORA_TEST_PG"));
        c.catalog = args.value(1);
    }
    const QSqlDatabase db = tv::openConnection(QStringLiteral("book"), c);
    QSqlQuery(db).exec(QStringLiteral("select count(*) from zf_fjsfmxb where iid < 0")); // the driver warmed up
    const qint64 before = statusKb("VmRSS:");
    {
        tv::TGrid g;
        show(g);
        tvbench::openGrid(g, db);
        const int n = g.rowCount();
        g.gridModel()->waitForTotals();
        for (int r = 0; r < n; r += g.gridModel()->pageSize())
            benchmark::DoNotOptimize(g.gridModel()->value(r, QStringLiteral("zdlsh")));
        g.setFocus();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(&g, &end);
        QCoreApplication::processEvents();
        g.setSortKeys({{QStringLiteral("ysfje"), Qt::DescendingOrder}});
        g.setCurrentRowIndex(n * 2 / 3);
        g.gridModel()->waitForPlaces();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(g.grab());
        const qint64 after = statusKb("VmRSS:");
        QTextStream(stdout) << statusKb("VmHWM:") << ' ' << before << ' ' << after << '\n';
    }
    return 0;
}

// The grid's memory at a size, measured in a process of its own (the book is built here).
void BM_GridMemory(benchmark::State &state)
{
    const QSqlDatabase db = book(state);
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--grid-memory"), QString::number(state.range(0)), db.databaseName()});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
        if (kb.size() != 3) {
            state.SkipWithError("the measuring process said nothing");
            return;
        }
        state.counters["peak_mb"] = kb[0].toDouble() / 1024;
        state.counters["grid_mb"] = (kb[2].toDouble() - kb[1].toDouble()) / 1024;
    }
}

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// {engine, lines, variant}: each engine, each size, each variant.
template <int... Variant> void sizesAnd(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond);
    for (int e = 0; e < (tvbench::postgresAvailable() ? 2 : 1); ++e)
        for (int lines : {100000, 1000000})
            (b->Args({e, lines, Variant}), ...);
}

} // namespace

#define STALL_BENCH(name)                                                                                    \
    BENCHMARK(name)                                                                                          \
        ->Iterations(1)                                                                                      \
        ->Repetitions(3)                                                                                     \
        ->UseManualTime()                                                                                    \
        ->ComputeStatistics("max", maxOf)                                                                    \
        ->ReportAggregatesOnly(true)
STALL_BENCH(BM_GridStallOpen)->Apply(sizesAnd<0>);
STALL_BENCH(BM_GridStallSort)->Apply(sizesAnd<0, 1>)->ArgNames({"engine", "lines", "indexed"});
STALL_BENCH(BM_GridStallRequeryLocate)->Apply(sizesAnd<0, 1>)->ArgNames({"engine", "lines", "requery"});
STALL_BENCH(BM_GridStallLocate)->Apply(sizesAnd<0>);
STALL_BENCH(BM_GridStallLastRow)->Apply(sizesAnd<0>);
BENCHMARK(BM_GridMemory)->Apply(sizesAnd<0>)->Iterations(1);

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--grid-memory") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        try {
            return gridMemoryChild(app.arguments().mid(2));
        } catch (const tv::Error &e) {
            qWarning("%s", qPrintable(e.message()));
            return 1;
        }
    }
    return tvbench::runBenchmarks(argc, argv, true);
}
