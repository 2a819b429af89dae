// The list grid on a book of receivable lines of one region, at 100,000 and 1,000,000 lines:
// opening it (the first rows shown; the count and the footer sums follow, read off the window
// thread), the last page in an order an index
// serves, a sort by a title that no index serves (read once off the window thread) and its
// last page, locating a row after an edit, and find. Each runs through TGrid beside the same
// reads done with bare prepared statements in the same form on the same indexes, the rows
// shown painted in a plain QTableView as the grid paints its own: the ratio of the two is the
// grid's own cost.
#include "core/data/db.h"
#include "core/data/keyset.h"
#include "core/data/searchindex.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "support/benchdb.h"
#include "support/gridbook.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QTableView>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

constexpr int kShown = 40; // rows on screen
constexpr int kPage = 256; // the grid's page
const QString &kFromWhere = tvbench::kGridFromWhere;
using tvbench::openGrid;

QSqlDatabase database(const benchmark::State &state)
{
    return tvbench::gridBook(int(state.range(0)), int(state.range(1)));
}

QList<tv::GridColumn> columns()
{
    return tvbench::gridColumns();
}

// A view `kShown` rows high, painted off screen from the row of `top` (none: as it stands).
void paint(QTableView &view, const QModelIndex &top)
{
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.resize(1000, view.horizontalHeader()->sizeHint().height() +
                          (kShown + 1) * view.verticalHeader()->defaultSectionSize());
    if (top.isValid() && top.row() > 0)
        view.scrollTo(top, QAbstractItemView::PositionAtTop);
    benchmark::DoNotOptimize(view.grab());
}

// What the screen shows: `kShown` rows' texts from `first`, and the footer, painted. The rows
// the view has (while the count of a long list is read elsewhere, the rows counted so far).
void readScreen(tv::TGrid &g, int first = 0)
{
    const tv::GridModel *m = g.gridModel();
    for (int r = first; r < std::min(first + kShown, m->rowCount()); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            benchmark::DoNotOptimize(m->data(m->index(r, c)));
    for (int c = 0; c < m->columnCount(); ++c)
        benchmark::DoNotOptimize(g.footerText(c));
    // The grid's view holds a window of the list: the row is brought into it first.
    if (first > 0 && first < m->rowCount())
        g.setCurrentRowIndex(first);
    paint(g, first > 0 ? g.currentIndex() : QModelIndex());
}

// The rows a bare statement read, as a plain table model.
class BareRows : public QAbstractTableModel {
public:
    std::vector<QList<QVariant>> rows;
    int columns = 0;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endResetModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columns; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        return role == Qt::DisplayRole ? rows[size_t(i.row())].value(i.column()) : QVariant();
    }
    void take(QSqlQuery &q, int columnCount)
    {
        if (rows.size() < size_t(kShown)) {
            QList<QVariant> r;
            for (int c = 0; c < columnCount; ++c)
                r << q.value(c);
            rows.push_back(std::move(r));
        }
    }
};

// The rows of the last bare statement that read more than one column, painted in a plain view.
BareRows &shownRows()
{
    static BareRows rows;
    return rows;
}
void paintBare()
{
    QTableView view;
    view.setModel(&shownRows());
    paint(view, QModelIndex());
    view.setModel(nullptr);
}

// A bare statement on the list's condition with extra SQL after it; returns the rows read.
int bare(const QSqlDatabase &db, const QString &select, const QString &rest, const tv::Params &extra = {})
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(select + QLatin1Char(' ') + kFromWhere + rest);
    q.bindValue(QStringLiteral(":ssqy"), QStringLiteral("A区"));
    for (const tv::Param &p : extra)
        q.bindValue(QLatin1Char(':') + p.first, p.second);
    q.exec();
    const int columns = q.record().count(); // asked once: the PostgreSQL driver builds it anew
    BareRows &shown = shownRows();
    const bool rowsShown = columns > 4;
    if (rowsShown) {
        shown.beginResetModel();
        shown.rows.clear();
        shown.columns = columns;
    }
    int n = 0;
    while (q.next()) {
        if (n < kShown) {
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(q.value(c).toString());
            if (rowsShown)
                shown.take(q, columns);
        }
        ++n;
    }
    if (rowsShown) {
        shown.endResetModel();
        paintBare();
    }
    return n;
}

// The keys of the row at `row` of the list in the order `order` (set-up only).
tv::Params keysAt(const QSqlDatabase &db, const QString &order, const QStringList &fields, int row)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select ") + fields.join(QStringLiteral(", ")) + QLatin1Char(' ') + kFromWhere +
              QStringLiteral(" order by ") + order + QStringLiteral(" limit 1 offset %1").arg(row));
    q.bindValue(QStringLiteral(":ssqy"), QStringLiteral("A区"));
    q.exec();
    q.next();
    tv::Params out;
    for (int i = 0; i < fields.size(); ++i)
        out << tv::Param{QStringLiteral("k%1").arg(i), q.value(i)};
    return out;
}

void BM_GridOpen(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    for (auto _ : state) {
        tv::TGrid g;
        openGrid(g, db);
        readScreen(g);
    }
}

// The same reads bare: the rows counted at once (up to the grid's bound) and the first page.
void BM_GridOpen_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    const int bound = (tv::GridThresholds{}.asyncTotalsFrom + kPage - 1) / kPage * kPage;
    for (auto _ : state) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select count(*) from (select 1 ") + kFromWhere +
                  QStringLiteral(" limit %1) c").arg(bound));
        q.bindValue(QStringLiteral(":ssqy"), QStringLiteral("A区"));
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(0).toInt());
        bare(db, QStringLiteral("select *"), QStringLiteral(" order by iid asc limit 256"));
    }
}

// The same open until the count and the footer sums are in too (they are read off the window
// thread).
void BM_GridOpenWithSums(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    for (auto _ : state) {
        tv::TGrid g;
        openGrid(g, db);
        g.gridModel()->waitForTotals();
        readScreen(g);
    }
}

// The same reads bare: the count, the sums and the first page.
void BM_GridOpenWithSums_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    for (auto _ : state) {
        bare(db,
             QStringLiteral(
                 "select count(*), coalesce(sum(ysfje),0), coalesce(sum(ssje),0), coalesce(sum(wsje),0)"),
             QString());
        bare(db, QStringLiteral("select *"), QStringLiteral(" order by iid asc limit 256"));
    }
}

// Sorted by contract (an index serves it), the operator goes to the last row (Ctrl+End).
void BM_GridLastPageIndexed(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    tv::TGrid g;
    openGrid(g, db);
    g.gridModel()->waitForTotals(); // counted and summed, as the list is moments after it opened
    g.setSortKeys({{QStringLiteral("htbh"), Qt::DescendingOrder}});
    for (auto _ : state) {
        state.PauseTiming();
        g.setSortKeys({{QStringLiteral("htbh"), Qt::DescendingOrder}}); // drops the pages read
        state.ResumeTiming();
        g.setCurrentRowIndex(g.rowCount() - 1);
        readScreen(g, g.rowCount() - kShown);
    }
}

// The same page read by key: the last rows of the order, backwards from its end.
void BM_GridLastPageIndexed_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    for (auto _ : state)
        bare(db, QStringLiteral("select *"), QStringLiteral(" order by htbh asc, iid asc limit 256"));
}

// A sort by the tenant's name, which no index serves: the order is read once off the
// window thread, then the first and the last rows are shown.
void BM_GridSortUnindexed(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    tv::TGrid g;
    openGrid(g, db);
    g.gridModel()->waitForTotals(); // counted and summed, as the list is moments after it opened
    bool down = false;
    for (auto _ : state) {
        g.setSortKeys({{QStringLiteral("fkxm"), down ? Qt::DescendingOrder : Qt::AscendingOrder}});
        down = !down;
        readScreen(g);
        readScreen(g, g.rowCount() - kShown);
    }
    state.counters["whole_list"] = g.gridModel()->hasSortedOrder();
}

// The same order read bare: the row keys of the whole list in that order, and the first page
// shown.
void BM_GridSortUnindexed_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    bool down = false;
    for (auto _ : state) {
        const QString order = down ? QStringLiteral(" order by fkxm desc, iid desc")
                                   : QStringLiteral(" order by fkxm asc, iid asc");
        bare(db, QStringLiteral("select iid"), order);
        bare(db, QStringLiteral("select *"), order + QStringLiteral(" limit 256"));
        down = !down;
    }
}

// The same sort until its first rows are in the model (the whole order may follow).
void BM_GridSortUnindexedFirstPage(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    tv::TGrid g;
    openGrid(g, db);
    g.gridModel()->waitForTotals();
    QElapsedTimer clock;
    qint64 firstShown = -1;
    QObject::connect(g.gridModel(), &QAbstractItemModel::modelReset, &g, [&] {
        if (firstShown < 0)
            firstShown = clock.nsecsElapsed();
    });
    bool down = false;
    for (auto _ : state) {
        firstShown = -1;
        clock.start();
        g.setSortKeys({{QStringLiteral("fkxm"), down ? Qt::DescendingOrder : Qt::AscendingOrder}});
        state.SetIterationTime(double(firstShown < 0 ? clock.nsecsElapsed() : firstShown) / 1e9);
        down = !down;
    }
}

// The first page of that order read bare (the engine keeps the first rows while it sorts),
// shown.
void BM_GridSortUnindexedFirstPage_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    bool down = false;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bare(db, QStringLiteral("select *"),
             down ? QStringLiteral(" order by fkxm desc, iid desc limit 256")
                  : QStringLiteral(" order by fkxm asc, iid asc limit 256"));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        down = !down;
    }
}

// Ctrl+End at once after the list opened, while its count is still read elsewhere.
void BM_GridLastRowWhileCounting(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto g = std::make_unique<tv::TGrid>();
        openGrid(*g, db);
        state.ResumeTiming();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(g.get(), &end);
        readScreen(*g, std::max(0, g->currentRowIndex() - kShown + 1));
        state.counters["count_waited"] = !g->gridModel()->countPending();
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}

// The last page read bare backwards from the end of the order, shown.
void BM_GridLastRowWhileCounting_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    for (auto _ : state)
        bare(db, QStringLiteral("select *"), QStringLiteral(" order by iid desc limit 256"));
}

// Every page read from the top to the end. (The grid's memory at each size is measured in a
// process of its own: BM_GridMemory in bench_gridstall.)
void BM_GridPagedToEnd(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    for (auto _ : state) {
        tv::TGrid g;
        openGrid(g, db);
        const int n = g.rowCount();
        for (int r = 0; r < n; r += kPage)
            benchmark::DoNotOptimize(g.gridModel()->value(r, QStringLiteral("zdlsh")));
        readScreen(g, n - kShown);
    }
}

// After the sort: the last page of that order.
void BM_GridSortUnindexedLastPage(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    tv::TGrid g;
    openGrid(g, db);
    g.gridModel()->waitForTotals(); // counted and summed, as the list is moments after it opened
    g.setSortKeys({{QStringLiteral("fkxm"), Qt::AscendingOrder}});
    tv::GridModel *m = g.gridModel();
    int r = 0;
    for (auto _ : state) {
        // A page not read yet each time.
        const int first = (g.rowCount() - kPage) - (r++ % 32) * kPage;
        for (int row = first; row < first + kShown; ++row)
            benchmark::DoNotOptimize(m->value(row, QStringLiteral("fkxm")));
    }
}

// The bare keyset statement of a deep page of that order, which the engine sorts for.
void BM_GridSortUnindexedLastPage_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    const tv::Params k = keysAt(db, QStringLiteral("fkxm desc, iid desc"),
                                {QStringLiteral("fkxm"), QStringLiteral("iid")}, kPage);
    for (auto _ : state)
        bare(db, QStringLiteral("select *"),
             QStringLiteral(
                 " and fkxm >= :k0 and (fkxm > :k0 or iid > :k1) order by fkxm asc, iid asc limit 256"),
             k);
}

// The bare reads that place a row of the amount order: its keys by its key, the count of the
// rows before it, and its page.
// `fromEnd`: the count that places the row is of the rows after it (the grid's when it expects
// fewer rows there), else of those before it.
void bareLocate(const QSqlDatabase &db, const tv::Params &k, bool fromEnd)
{
    bare(db, QStringLiteral("select ysfje, iid"), QStringLiteral(" and iid = :k1"), {k[1]});
    if (fromEnd)
        bare(db, QStringLiteral("select count(*)"),
             QStringLiteral(" and ysfje <= :k0 and (ysfje < :k0 or iid < :k1)"), k);
    else
        bare(db, QStringLiteral("select count(*)"),
             QStringLiteral(" and ysfje >= :k0 and (ysfje > :k0 or iid > :k1)"), k);
    bare(db, QStringLiteral("select *"),
         QStringLiteral(
             " and ysfje <= :k0 and (ysfje < :k0 or iid <= :k1) order by ysfje desc, iid desc limit 256"),
         k);
}

// The rows on either side of a row, counted up to the bound the grid counts at once.
void bareBoundedSides(const QSqlDatabase &db, const tv::Params &k)
{
    const QString bound = QStringLiteral(" limit %1) c").arg(tv::GridModel::placeCountBound(db));
    bare(db, QStringLiteral("select count(*) from (select 1"),
         QStringLiteral(" and ysfje >= :k0 and (ysfje > :k0 or iid > :k1)") + bound, k);
    bare(db, QStringLiteral("select count(*) from (select 1"),
         QStringLiteral(" and ysfje <= :k0 and (ysfje < :k0 or iid < :k1)") + bound, k);
}

// After an edit the list is read again and the edited row (deep in the list, sorted by
// amount) becomes current again: TGrid::refresh, until the row and its screen show (its
// place is settled off the window thread, with the count) or, with `settled`, until the
// count is in and the row stands at its place.
void refreshLocate(benchmark::State &state, bool settled)
{
    const QSqlDatabase db = database(state);
    tv::TGrid g;
    openGrid(g, db);
    g.gridModel()->waitForTotals(); // counted and summed, as the list is moments after it opened
    g.setSortKeys({{QStringLiteral("ysfje"), Qt::DescendingOrder}});
    const tv::Params k =
        keysAt(db, QStringLiteral("ysfje desc, iid desc"), {QStringLiteral("iid")}, g.rowCount() * 2 / 3);
    const QVariant key = k[0].second;
    for (auto _ : state) {
        state.PauseTiming();
        g.gridModel()->waitForTotals(); // the last refresh's count and sums are in
        g.setCurrentRowIndex(0);
        if (!g.locateKey(key))
            state.SkipWithError("row not found");
        state.ResumeTiming();
        g.refresh();
        if (settled)
            benchmark::DoNotOptimize(g.rowCount()); // waits for the count and the row's place
        readScreen(g, g.currentRowIndex());
    }
}
void BM_GridRefreshLocate(benchmark::State &state)
{
    refreshLocate(state, false);
}
void BM_GridRefreshLocateSettled(benchmark::State &state)
{
    refreshLocate(state, true);
}

// The same reads bare: the rows counted at once and the first page, then the row's keys by its
// key, the rows on either side of it counted up to the bound, and its page; `settled`: also
// the whole count and the count that places the row (the rows after it, as the row was
// current before).
void refreshLocateBare(benchmark::State &state, bool settled)
{
    const QSqlDatabase db = database(state);
    const int n = bare(db, QStringLiteral("select iid"), QString());
    const tv::Params k = keysAt(db, QStringLiteral("ysfje desc, iid desc"),
                                {QStringLiteral("ysfje"), QStringLiteral("iid")}, n * 2 / 3);
    const int bound = (tv::GridThresholds{}.asyncTotalsFrom + kPage - 1) / kPage * kPage;
    for (auto _ : state) {
        bare(db, QStringLiteral("select count(*) from (select 1"), QStringLiteral(" limit %1) c").arg(bound));
        bare(db, QStringLiteral("select *"), QStringLiteral(" order by ysfje desc, iid desc limit 256"));
        if (settled) {
            bare(db, QStringLiteral("select count(*)"), QString());
            bareLocate(db, k, true);
            continue;
        }
        bare(db, QStringLiteral("select ysfje, iid"), QStringLiteral(" and iid = :k1"), {k[1]});
        bareBoundedSides(db, k);
        bare(db, QStringLiteral("select *"),
             QStringLiteral(
                 " and ysfje <= :k0 and (ysfje < :k0 or iid <= :k1) order by ysfje desc, iid desc limit 256"),
             k);
    }
}
void BM_GridRefreshLocate_Baseline(benchmark::State &state)
{
    refreshLocateBare(state, false);
}
void BM_GridRefreshLocateSettled_Baseline(benchmark::State &state)
{
    refreshLocateBare(state, true);
}

// Locating a row deep in the list (sorted by amount) by its key, with no page of it read yet:
// what a screen does after an edit once the list is read again. Until the row and its screen
// show (a row far from both ends is shown where it is expected while its place is counted
// elsewhere) or, with `settled`, until it stands at its place.
void locate(benchmark::State &state, bool settled)
{
    const QSqlDatabase db = database(state);
    tv::TGrid g;
    openGrid(g, db);
    g.gridModel()->waitForTotals(); // counted and summed, as the list is moments after it opened
    const QList<tv::SortKey> order{{QStringLiteral("ysfje"), Qt::DescendingOrder}};
    g.setSortKeys(order);
    const tv::Params k =
        keysAt(db, QStringLiteral("ysfje desc, iid desc"), {QStringLiteral("iid")}, g.rowCount() * 2 / 3);
    const QVariant key = k[0].second;
    for (auto _ : state) {
        state.PauseTiming();
        g.gridModel()->waitForPlaces();
        g.setSortKeys(order); // drops the pages read and the places known
        state.ResumeTiming();
        if (!g.locateKey(key))
            state.SkipWithError("row not found");
        if (settled)
            g.gridModel()->waitForPlaces();
        readScreen(g, g.currentRowIndex());
    }
}
void BM_GridLocate(benchmark::State &state)
{
    locate(state, false);
}
void BM_GridLocateSettled(benchmark::State &state)
{
    locate(state, true);
}

// The same reads bare: the row's keys by its key, the rows on either side counted up to the
// bound, its page; `settled`: also the count of the side the grid counts (PostgreSQL's
// planner expects fewer rows after it, SQLite has no estimate and counts those before).
void locateBare(benchmark::State &state, bool settled)
{
    const QSqlDatabase db = database(state);
    const int n = bare(db, QStringLiteral("select iid"), QString());
    const tv::Params k = keysAt(db, QStringLiteral("ysfje desc, iid desc"),
                                {QStringLiteral("ysfje"), QStringLiteral("iid")}, n * 2 / 3);
    for (auto _ : state) {
        bare(db, QStringLiteral("select ysfje, iid"), QStringLiteral(" and iid = :k1"), {k[1]});
        bareBoundedSides(db, k);
        if (settled)
            bareLocate(db, k, tv::isPostgres(db));
        else
            bare(db, QStringLiteral("select *"),
                 QStringLiteral(" and ysfje <= :k0 and (ysfje < :k0 or iid <= :k1) order by ysfje desc, iid "
                                "desc limit 256"),
                 k);
    }
}
void BM_GridLocate_Baseline(benchmark::State &state)
{
    locateBare(state, false);
}
void BM_GridLocateSettled_Baseline(benchmark::State &state)
{
    locateBare(state, true);
}

// Find (Ctrl+F) by document number: the next match after the current row, shown with its
// screen, or (`settled`) standing at its place.
void findRow(benchmark::State &state, bool settled)
{
    const QSqlDatabase db = database(state);
    tv::TGrid g;
    openGrid(g, db);
    g.gridModel()->waitForTotals(); // counted and summed, as the list is moments after it opened
    const QString wanted = QString::number(1000000 + int(state.range(1)) / 2 + 17);
    for (auto _ : state) {
        state.PauseTiming();
        g.gridModel()->waitForPlaces();
        g.setCurrentRowIndex(0);
        state.ResumeTiming();
        if (!g.findNext(wanted, QStringLiteral("zdlsh")))
            state.SkipWithError("not found");
        if (settled)
            g.gridModel()->waitForPlaces();
        readScreen(g, g.currentRowIndex());
    }
}
void BM_GridFind(benchmark::State &state)
{
    findRow(state, false);
}
void BM_GridFindSettled(benchmark::State &state)
{
    findRow(state, true);
}

// The same bare: the first row after the current one that matches; the rows on either side of
// it and between it and the current row counted up to the bound; its page; `settled`: the
// count of the rows before it. On the same search index, as the grid reads it: the keys of the
// rows the index finds (PostgreSQL: the trigram index, planned for the values; SQLite: the FTS
// table and the pending lines), then the list among them.
void findBare(benchmark::State &state, bool settled)
{
    const QSqlDatabase db = database(state);
    const QString wanted = QString::number(1000000 + int(state.range(1)) / 2 + 17);
    const tv::Engine e = tv::engineOf(db);
    const bool pg = e == tv::Engine::Postgres;
    if (pg)
        tv::exec(db, QStringLiteral("set plan_cache_mode = force_custom_plan"));
    const QString like = tv::dialect::like(QStringLiteral("cast(zdlsh as text)"), QStringLiteral("f"));
    const QString bound = QStringLiteral(" limit %1) c").arg(tv::GridModel::placeCountBound(db));
    const QString probeSql =
        pg ? QStringLiteral("select iid from zf_fjsfmxb where ") + like + QStringLiteral(" limit 5001")
           : tv::dialect::forEngine(
                 e, QStringLiteral(
                        "select rowid from tv_find_zf_fjsfmxb where zdlsh LIKE :fts union select "
                        "p.iid from tv_find_pending_zf_fjsfmxb p cross join zf_fjsfmxb m on m.iid = p.iid "
                        "where ") +
                        tv::dialect::like(QStringLiteral("cast(m.zdlsh as text)"), QStringLiteral("f")) +
                        QStringLiteral(" limit 5001"));
    for (auto _ : state) {
        QSqlQuery probe(db);
        probe.prepare(probeSql);
        probe.bindValue(QStringLiteral(":f"), tv::dialect::containsPattern(wanted));
        if (!pg)
            probe.bindValue(QStringLiteral(":fts"), QLatin1Char('%') + wanted + QLatin1Char('%'));
        probe.exec();
        QStringList found;
        while (probe.next())
            found << probe.value(0).toString();
        const QString keys = pg ? QLatin1Char('{') + found.join(QLatin1Char(',')) + QLatin1Char('}')
                                : QLatin1Char('[') + found.join(QLatin1Char(',')) + QLatin1Char(']');
        QSqlQuery q(db);
        q.prepare(tv::dialect::forEngine(
            e, QStringLiteral("select iid ") + kFromWhere + QStringLiteral(" and iid > 1 and ") +
                   (pg ? QStringLiteral("iid = any(cast(:keys as bigint[])) and ")
                       : QStringLiteral("iid in (select value from json_each(:keys)) and ")) +
                   like + QStringLiteral(" order by iid limit 1")));
        q.bindValue(QStringLiteral(":ssqy"), QStringLiteral("A区"));
        q.bindValue(QStringLiteral(":keys"), keys);
        q.bindValue(QStringLiteral(":f"), tv::dialect::containsPattern(wanted));
        q.exec();
        q.next();
        const tv::Params k{{QStringLiteral("k0"), q.value(0)}, {QStringLiteral("k1"), 1}};
        bare(db, QStringLiteral("select count(*) from (select 1"), QStringLiteral(" and iid < :k0") + bound,
             k);
        bare(db, QStringLiteral("select count(*) from (select 1"), QStringLiteral(" and iid > :k0") + bound,
             k);
        bare(db, QStringLiteral("select count(*) from (select 1"),
             QStringLiteral(" and iid > :k1 and iid <= :k0") + bound, k);
        bare(db, QStringLiteral("select count(*) from (select 1"),
             QStringLiteral(" and iid > :k0 and iid <= :k1") + bound, k);
        if (settled)
            bare(db, QStringLiteral("select count(*)"), QStringLiteral(" and iid < :k0"), k);
        else
            bare(db, QStringLiteral("select *"), QStringLiteral(" and iid >= :k0 order by iid limit 256"), k);
    }
    if (pg)
        tv::exec(db, QStringLiteral("reset plan_cache_mode"));
}
void BM_GridFind_Baseline(benchmark::State &state)
{
    findBare(state, false);
}
void BM_GridFindSettled_Baseline(benchmark::State &state)
{
    findBare(state, true);
}

// The whole list exported to CSV by the grid's own export: its rows read by key on a connection
// of its own off the window thread, behind the progress bar. The list is open with its count
// in, as an operator exports it.
void BM_GridExportCsv(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    tv::TGrid g;
    openGrid(g, db);
    g.rowCount(); // the count in
    for (auto _ : state) {
        QString error;
        if (!tv::exportGridToFile(&g, path, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
}

// The same columns read bare by one statement in the list's order on one connection, and the
// same CSV lines written to a file.
void BM_GridExportCsv_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    static QTemporaryDir dir;
    QStringList fields;
    for (const tv::GridColumn &c : columns())
        fields << c.field;
    for (auto _ : state) {
        QFile file(dir.filePath(QStringLiteral("bare.csv")));
        file.open(QIODevice::WriteOnly);
        QByteArray out;
        out.reserve(1 << 17);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("select ") + fields.join(QStringLiteral(", ")) + QLatin1Char(' ') + kFromWhere +
                  QStringLiteral(" order by iid"));
        q.bindValue(QStringLiteral(":ssqy"), QStringLiteral("A区"));
        q.exec();
        out += "\xEF\xBB\xBF" + fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
        while (q.next()) {
            for (int c = 0; c < fields.size(); ++c) {
                if (c)
                    out += ',';
                out += q.value(c).toString().toUtf8();
            }
            out += "\r\n";
            if (out.size() > (1 << 16)) {
                file.write(out);
                out.clear();
            }
        }
        file.write(out);
    }
}

// The search indexes taken away again (set-up of the step's benchmark).
void dropSearchIndexes(const QSqlDatabase &db)
{
    const QString table = QStringLiteral("zf_fjsfmxb");
    if (tv::isPostgres(db)) {
        for (const QString &c : tv::search::indexedColumns(table))
            tv::exec(db, QStringLiteral("drop index if exists ") + tv::search::trigramIndex(table, c));
        return;
    }
    for (const char *t : {"insert", "delete", "update"})
        tv::exec(db, QStringLiteral("drop trigger if exists %1_%2")
                         .arg(tv::search::ftsTable(table), QLatin1String(t)));
    tv::exec(db, QStringLiteral("drop table if exists ") + tv::search::ftsTable(table));
    tv::exec(db, QStringLiteral("drop table if exists ") + tv::search::pendingTable(table));
}

// The bytes the search indexes take (SQLite: the FTS table with its copy of the values, and
// the pending keys), and those the lines take.
double searchIndexBytes(const QSqlDatabase &db)
{
    return tv::scalar(
               db, tv::isPostgres(db)
                       ? QStringLiteral("select sum(pg_relation_size(indexrelid)) from pg_index i join "
                                        "pg_class c on c.oid = i.indexrelid where c.relname like '%\\_trgm'")
                       : QStringLiteral("select sum(pgsize) from dbstat where name like 'tv\\_find\\_%' "
                                        "escape '\\'"))
        .toDouble();
}
double lineBytes(const QSqlDatabase &db)
{
    return tv::scalar(db, tv::isPostgres(db)
                              ? QStringLiteral("select pg_relation_size('zf_fjsfmxb')")
                              : QStringLiteral("select sum(pgsize) from dbstat where name = 'zf_fjsfmxb'"))
        .toDouble();
}

// The schema step that adds the search indexes to a book of lines, in one transaction: the
// trigram indexes built (PostgreSQL), the FTS table, pending keys and triggers made and the
// FTS table filled from the lines (SQLite).
void BM_SearchIndexStep(benchmark::State &state)
{
    const QSqlDatabase db = database(state);
    for (auto _ : state) {
        state.PauseTiming();
        {
            tv::Transaction tx(db);
            dropSearchIndexes(db);
            tx.commit();
        }
        state.ResumeTiming();
        tv::Transaction tx(db);
        tv::search::createSearchIndexes(db);
        tx.commit();
    }
    state.counters["index_MB"] = searchIndexBytes(db) / 1e6;
    state.counters["lines_MB"] = lineBytes(db) / 1e6;
}

} // namespace

#define GRID_BENCH(name)                                                                                     \
    BENCHMARK(name)                                                                                          \
        ->Apply(tvbench::enginesWith<100000, 1000000>)                                                       \
        ->Iterations(1)                                                                                      \
        ->Repetitions(5)                                                                                     \
        ->ReportAggregatesOnly(true)
GRID_BENCH(BM_GridOpen);
GRID_BENCH(BM_GridOpen_Baseline);
GRID_BENCH(BM_GridOpenWithSums);
GRID_BENCH(BM_GridOpenWithSums_Baseline);
GRID_BENCH(BM_GridLastPageIndexed);
GRID_BENCH(BM_GridLastPageIndexed_Baseline);
GRID_BENCH(BM_GridSortUnindexed);
GRID_BENCH(BM_GridSortUnindexed_Baseline);
GRID_BENCH(BM_GridSortUnindexedFirstPage)->UseManualTime();
GRID_BENCH(BM_GridSortUnindexedFirstPage_Baseline)->UseManualTime();
GRID_BENCH(BM_GridLastRowWhileCounting);
GRID_BENCH(BM_GridLastRowWhileCounting_Baseline);
GRID_BENCH(BM_GridPagedToEnd);
GRID_BENCH(BM_GridSortUnindexedLastPage);
GRID_BENCH(BM_GridSortUnindexedLastPage_Baseline);
GRID_BENCH(BM_GridRefreshLocate);
GRID_BENCH(BM_GridRefreshLocate_Baseline);
GRID_BENCH(BM_GridRefreshLocateSettled);
GRID_BENCH(BM_GridRefreshLocateSettled_Baseline);
GRID_BENCH(BM_GridLocate);
GRID_BENCH(BM_GridLocate_Baseline);
GRID_BENCH(BM_GridLocateSettled);
GRID_BENCH(BM_GridLocateSettled_Baseline);
GRID_BENCH(BM_GridFind);
GRID_BENCH(BM_GridFind_Baseline);
GRID_BENCH(BM_GridFindSettled);
GRID_BENCH(BM_GridFindSettled_Baseline);
GRID_BENCH(BM_GridExportCsv);
GRID_BENCH(BM_GridExportCsv_Baseline);
BENCHMARK(BM_SearchIndexStep)
    ->Apply(tvbench::enginesWith<100000, 1000000>)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

TENVORA_BENCHMARK_WIDGETS_MAIN()
