// The region tree and the unit register on a large estate (500 tree nodes; 50,000 and
// 500,000 units): filling the tree view, a click on a node (the units under it into the
// register's grid), and saving a new unit with the register read again on it. Each runs the
// program's own path beside bare statements doing the same reads and writes.
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "registry/regiontree.h"
#include "registry/data/unitdata.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <QTreeWidget>

namespace {

constexpr int kTop = 10;
constexpr int kChildren = 49; // 10 + 490 nodes
constexpr int kShown = 40;    // the rows a list shows first

// The office's administrator: every right, every region.
tv::Operator admin()
{
    tv::Operator op;
    op.code = QStringLiteral("admin");
    op.rights = {tv::kRightAll};
    return op;
}

struct Estate {
    QSqlDatabase db;
    int top = 0;
    int leaf = 0;
};

// The tree by the program's own inserts; the units set-based, spread over the leaves.
Estate build(int engine, int units)
{
    QSqlDatabase db = tvbench::freshDatabase(engine, QStringLiteral("units%1").arg(units));
    Estate out;
    out.db = db;
    QList<int> tops;
    for (int t = 0; t < kTop; ++t) {
        const int top = tv::addRegionNode(db, 0, QStringLiteral("区%1").arg(t), admin());
        tops << top;
        for (int ch = 0; ch < kChildren; ++ch)
            out.leaf = tv::addRegionNode(db, top, QStringLiteral("栋%1-%2").arg(t).arg(ch), admin());
    }
    out.top = tops.first();
    // Leaves are numbered in order under each top node: leaf j of top t has the id that
    // follows top t's; unit i lies on leaf (i % 490).
    tv::exec(db, QStringLiteral("create temporary table tv_leaf (n integer primary key, id integer, "
                                "top integer, region text)"));
    {
        tv::Transaction tx(db);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into tv_leaf (n, id, top, region) "
                                 "select :n, id, pid, (select caption2 from jf_qyb t where t.id = l.pid) "
                                 "from jf_qyb l where caption2 = :c"));
        for (int t = 0; t < kTop; ++t)
            for (int ch = 0; ch < kChildren; ++ch) {
                q.bindValue(QStringLiteral(":n"), t * kChildren + ch);
                q.bindValue(QStringLiteral(":c"), QStringLiteral("栋%1-%2").arg(t).arg(ch));
                q.exec();
            }
        tx.commit();
    }
    tv::Transaction tx(db);
    tv::exec(db, QStringLiteral("insert into zf_fjb (fjbh, fjmc, ssqy, fjzt, fjmj, jiid, fid, fid2) "
                                "select 'U' || cast(i + 1000000 as text), '房' || cast(i %% 977 as text), "
                                "l.region, case when i %% 3 = 0 then '已租' else '空闲' end, 50 + i %% 70, "
                                "l.id, l.top, 0 from ")
                         .replace(QStringLiteral("%%"), QStringLiteral("%")) +
                     tvbench::rowSeries(db, units) + QStringLiteral(" join tv_leaf l on l.n = i % ") +
                     QString::number(kTop * kChildren));
    tx.commit();
    tv::exec(db, QStringLiteral("drop table tv_leaf"));
    tv::exec(db, engine == 1 ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
    return out;
}

Estate estate(const benchmark::State &state)
{
    static std::map<std::pair<int, int>, Estate> built;
    const std::pair<int, int> k{int(state.range(0)), int(state.range(1))};
    auto it = built.find(k);
    if (it == built.end())
        it = built.emplace(k, build(k.first, k.second)).first;
    return it->second;
}

bool setUp(benchmark::State &state, Estate &e)
{
    if (tvbench::skipWithoutServer(state))
        return false;
    tv::login().CurrentUserRegion = tv::kAllRegions;
    e = estate(state);
    return true;
}

// A bare statement with the list's parameters; returns the rows read (the first ones read out).
int bare(const QSqlDatabase &db, const QString &sql, const tv::Params &params)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(tv::dialect::forEngine(tv::engineOf(db), sql));
    for (const tv::Param &v : params)
        q.bindValue(QLatin1Char(':') + v.first, v.second);
    q.exec();
    const int columns = q.record().count(); // asked once: the PostgreSQL driver builds it anew
    int n = 0;
    while (q.next()) {
        if (n < kShown)
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(q.value(c).toString());
        ++n;
    }
    return n;
}

// The tree screen's fill: read off the window thread, the view filled with its items.
void BM_FillTree(benchmark::State &state)
{
    Estate e;
    if (!setUp(state, e))
        return;
    QTreeWidget view;
    tv::TTreeUtils tu(&view, e.db);
    for (auto _ : state) {
        tu.FillTree();
        tu.waitForFill();
        benchmark::DoNotOptimize(view.topLevelItemCount());
    }
}

// The same rows read bare and placed under their parents as plain items.
void BM_FillTree_Baseline(benchmark::State &state)
{
    Estate e;
    if (!setUp(state, e))
        return;
    QTreeWidget view;
    for (auto _ : state) {
        QSqlQuery q(e.db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("select id, pid, caption2 from jf_qyb"));
        view.clear();
        QHash<int, QTreeWidgetItem *> items;
        auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("所有")});
        view.addTopLevelItem(root);
        items.insert(0, root);
        while (q.next()) {
            auto *it = new QTreeWidgetItem(QStringList{q.value(2).toString()});
            items.value(q.value(1).toInt(), root)->addChild(it);
            items.insert(q.value(0).toInt(), it);
        }
        benchmark::DoNotOptimize(items.size());
    }
}

// The register's tree of the estate filled in memory as the screen fills it, clicked on its
// top node or a leaf.
struct TreeClick {
    QTreeWidget view;
    tv::TTreeUtils tu;
    int node;
    QSqlDatabase db;
    TreeClick(const Estate &e, bool top) : tu(&view, e.db), node(top ? e.top : e.leaf), db(e.db)
    {
        tu.FillTree();
        tu.waitForFill();
    }
    // The list's statement for the node: the node ids from the tree in memory and the screen's
    // list function.
    tv::ListStatement statement()
    {
        tv::UnitListFilter f(tv::RegionLimit{tv::kAllRegions});
        f.node = node;
        f.nodeIds = tu.subtreeIds(node);
        return tv::unitList(db, f);
    }
};

// A click on a node of the register's tree: the node's statement, the list into the grid and
// its first rows shown.
void treeClick(benchmark::State &state, bool top)
{
    Estate e;
    if (!setUp(state, e))
        return;
    TreeClick click(e, top);
    tv::TGrid grid;
    for (auto _ : state) {
        grid.setStatement(click.statement(), QStringLiteral("iid"));
        for (int r = 0; r < std::min(kShown, grid.rowCount()); ++r)
            benchmark::DoNotOptimize(grid.value(r, QStringLiteral("fjbh")));
    }
}

// The same statement in the same form, bare: the count and the first page.
void treeClickBaseline(benchmark::State &state, bool top)
{
    Estate e;
    if (!setUp(state, e))
        return;
    TreeClick click(e, top);
    const tv::ListStatement s = click.statement();
    for (auto _ : state) {
        bare(e.db, QStringLiteral("select count(*) ") + s.fromWhere, s.params);
        bare(e.db, s.text() + QStringLiteral(" order by iid limit 256"), s.params);
    }
}

void BM_TreeClickTop(benchmark::State &s)
{
    treeClick(s, true);
}
void BM_TreeClickTop_Baseline(benchmark::State &s)
{
    treeClickBaseline(s, true);
}
void BM_TreeClickLeaf(benchmark::State &s)
{
    treeClick(s, false);
}
void BM_TreeClickLeaf_Baseline(benchmark::State &s)
{
    treeClickBaseline(s, false);
}

// A new unit number that sorts in the middle of the register.
QString middleNumber(const benchmark::State &state, int n)
{
    return QStringLiteral("U%1X%2").arg(1000000 + state.range(1) / 2).arg(n);
}

tv::UnitFields newUnit(const QString &fjbh)
{
    tv::UnitFields f;
    f.fjbh = fjbh;
    f.fjmc = QStringLiteral("新房");
    f.fjmj = QStringLiteral("60");
    for (QString *s : {&f.mpfwyf, &f.nzjg, &f.rzjg, &f.yzjg, &f.dbds, &f.sbds})
        *s = QStringLiteral("0");
    return f;
}

void removeUnit(const QSqlDatabase &db, const QString &fjbh)
{
    tv::exec(db, QStringLiteral("delete from zf_fjb where fjbh = :b"), {{QStringLiteral("b"), fjbh}});
}

// Saving a new unit from the register: the program's save (the duplicate check on the index,
// the placement, the insert, the value lists) and the register read again on the new unit
// (its list by unit number, the new row found by key), until the row shows (a row far from both
// ends of a long register is shown where it is expected while its place and the count are read
// elsewhere) or, with `settled`, until it stands at its place.
void unitSave(benchmark::State &state, bool settled)
{
    Estate e;
    if (!setUp(state, e))
        return;
    const tv::ListStatement all = tv::unitList(e.db, tv::UnitListFilter(tv::RegionLimit{tv::kAllRegions}));
    tv::TGrid grid;
    grid.setStatement(all, QStringLiteral("fjbh"));
    static int serial = 0;
    for (auto _ : state) {
        tv::UnitFields f = newUnit(middleNumber(state, ++serial));
        const qint64 iid = tv::insertUnit(e.db, f, e.leaf, admin());
        grid.setStatement(all, QStringLiteral("fjbh"));
        if (!grid.locateKey(iid))
            state.SkipWithError("the new unit is not in the list");
        if (settled)
            grid.gridModel()->waitForPlaces();
        benchmark::DoNotOptimize(grid.currentRowIndex());
        state.PauseTiming();
        grid.gridModel()->waitForPlaces();
        removeUnit(e.db, f.fjbh);
        state.ResumeTiming();
    }
}
void BM_UnitSave(benchmark::State &state)
{
    unitSave(state, false);
}
void BM_UnitSaveSettled(benchmark::State &state)
{
    unitSave(state, true);
}

// The same writes and reads bare in one transaction: the duplicate check, the walk up from
// the node, the insert, then the rows counted at once and the first page, the new row's keys,
// the rows on either side of it counted up to the same bound and its page; `settled`: the
// whole count and the rows before it instead of the bounded counts.
void unitSaveBare(benchmark::State &state, bool settled)
{
    Estate e;
    if (!setUp(state, e))
        return;
    static int serial = 0;
    const bool pg = tv::isPostgres(e.db);
    const tv::ListStatement all = tv::unitList(e.db, tv::UnitListFilter(tv::RegionLimit{tv::kAllRegions}));
    for (auto _ : state) {
        const QString fjbh = middleNumber(state, 100000 + ++serial);
        {
            tv::Transaction tx(e.db);
            bare(e.db, QStringLiteral("select count(*) from zf_fjb where lower(fjbh) = lower(:b)"),
                 {{QStringLiteral("b"), fjbh}});
            bare(e.db, QStringLiteral("select pid, caption2 from jf_qyb where id = :id"),
                 {{QStringLiteral("id"), e.leaf}});
            bare(e.db, QStringLiteral("select pid, caption2 from jf_qyb where id = :id"),
                 {{QStringLiteral("id"), e.top}});
            QSqlQuery ins(e.db);
            ins.prepare(QStringLiteral("insert into zf_fjb (fjbh, fjmc, fjmj, ssqy, fjzt, jiid, fid) "
                                       "values (:b, '新房', 60, '区0', '空闲', :j, :f)") +
                        (pg ? QStringLiteral(" returning iid") : QString()));
            ins.bindValue(QStringLiteral(":b"), fjbh);
            ins.bindValue(QStringLiteral(":j"), e.leaf);
            ins.bindValue(QStringLiteral(":f"), e.top);
            ins.exec();
            tx.commit();
        }
        const QString bound = QStringLiteral(" limit %1) c").arg(tv::GridModel::placeCountBound(e.db));
        const tv::Params b{{QStringLiteral("b"), fjbh}};
        if (settled)
            bare(e.db, QStringLiteral("select count(*) ") + all.fromWhere, all.params);
        else
            bare(e.db, QStringLiteral("select count(*) from (select 1 ") + all.fromWhere + bound, all.params);
        bare(e.db, all.text() + QStringLiteral(" order by fjbh, iid limit 256"), all.params);
        bare(e.db, QStringLiteral("select fjbh, iid from zf_fjb where fjbh = :b"), b);
        if (settled) {
            bare(e.db, QStringLiteral("select count(*) from zf_fjb where fjbh < :b"), b);
        } else {
            bare(e.db, QStringLiteral("select count(*) from (select 1 from zf_fjb where fjbh < :b") + bound,
                 b);
            bare(e.db, QStringLiteral("select count(*) from (select 1 from zf_fjb where fjbh > :b") + bound,
                 b);
        }
        bare(e.db, QStringLiteral("select * from zf_fjb where fjbh >= :b order by fjbh, iid limit 256"),
             {{QStringLiteral("b"), fjbh}});
        state.PauseTiming();
        removeUnit(e.db, fjbh);
        state.ResumeTiming();
    }
}
void BM_UnitSave_Baseline(benchmark::State &state)
{
    unitSaveBare(state, false);
}
void BM_UnitSaveSettled_Baseline(benchmark::State &state)
{
    unitSaveBare(state, true);
}

} // namespace

#define UNIT_BENCH(name)                                                                                     \
    BENCHMARK(name)->Apply(tvbench::enginesWith<50000, 500000>)->Repetitions(5)->ReportAggregatesOnly(true)
UNIT_BENCH(BM_FillTree);
UNIT_BENCH(BM_FillTree_Baseline);
UNIT_BENCH(BM_TreeClickTop);
UNIT_BENCH(BM_TreeClickTop_Baseline);
UNIT_BENCH(BM_TreeClickLeaf);
UNIT_BENCH(BM_TreeClickLeaf_Baseline);
UNIT_BENCH(BM_UnitSave)->Iterations(20);
UNIT_BENCH(BM_UnitSave_Baseline)->Iterations(20);
UNIT_BENCH(BM_UnitSaveSettled)->Iterations(20);
UNIT_BENCH(BM_UnitSaveSettled_Baseline)->Iterations(20);

TENVORA_BENCHMARK_WIDGETS_MAIN()
