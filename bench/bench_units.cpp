// The region tree and the unit lists on a large estate (50,000 units in 500 tree nodes),
// beside bare statements doing the same reads.
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "registry/regiontree.h"
#include "registry/unitdata.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>

namespace {

constexpr int kUnits = 50000;
constexpr int kTop = 10;
constexpr int kChildren = 49; // 10 + 490 nodes
constexpr int kPage = 200;    // the rows a list shows first

struct Estate {
    QSqlDatabase db;
    int top = 0;
    int leaf = 0;
};

Estate estate(int engine)
{
    static Estate e[2];
    if (e[engine].db.isOpen())
        return e[engine];
    QSqlDatabase db = tvbench::freshDatabase(engine, QStringLiteral("units"));
    Estate out;
    out.db = db;
    QList<int> leaves;
    QList<int> tops;
    for (int t = 0; t < kTop; ++t) {
        const int top = tv::addRegionNode(db, 0, QStringLiteral("区%1").arg(t));
        tops << top;
        for (int ch = 0; ch < kChildren; ++ch)
            leaves << tv::addRegionNode(db, top, QStringLiteral("栋%1-%2").arg(t).arg(ch));
    }
    tv::Transaction tx(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "insert into zf_fjb (fjbh, fjmc, ssqy, fjzt, jiid, fid, fid2) values (?, ?, ?, ?, ?, ?, 0)"));
    for (int i = 0; i < kUnits; ++i) {
        const int leafIndex = i % leaves.size();
        const int top = tops[leafIndex / kChildren];
        q.addBindValue(QStringLiteral("U%1").arg(i, 6, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("房%1").arg(i));
        q.addBindValue(QStringLiteral("区%1").arg(leafIndex / kChildren));
        q.addBindValue(i % 3 == 0 ? QStringLiteral("已租") : QStringLiteral("空闲"));
        q.addBindValue(leaves[leafIndex]);
        q.addBindValue(top);
        q.exec();
    }
    tx.commit();
    tv::exec(db, engine == 1 ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
    out.top = tops.first();
    out.leaf = leaves.last();
    e[engine] = out;
    return out;
}

// What the unit register does when it shows a list: the screen's own statement into its grid
// (count, totals and the first page), and the rows a screen shows.
int openList(const QSqlDatabase &db, const tv::SqlPart &p, const QString &order)
{
    tv::TGrid grid;
    grid.setQuery(db, QStringLiteral("*"), p.fromWhere, p.params, QStringLiteral("iid"), order);
    int n = 0;
    for (int r = 0; r < std::min(kPage, grid.rowCount()); ++r)
        n += grid.value(r, QStringLiteral("iid")).isValid();
    return grid.rowCount() + n;
}

// The same statement in the same form, bare: the count and the first page.
int bareList(const QSqlDatabase &db, const tv::SqlPart &p, const QString &order)
{
    const QString sql = tv::dialect::forEngine(tv::engineOf(db), p.fromWhere);
    QSqlQuery c(db);
    c.prepare(QStringLiteral("select count(*) ") + sql);
    for (const tv::Param &v : p.params)
        c.bindValue(QLatin1Char(':') + v.first, v.second);
    c.exec();
    c.next();
    int total = c.value(0).toInt();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select * ") + sql + QStringLiteral(" order by ") + order +
              QStringLiteral(" limit %1").arg(kPage));
    for (const tv::Param &v : p.params)
        q.bindValue(QLatin1Char(':') + v.first, v.second);
    q.exec();
    while (q.next())
        ++total;
    return total;
}

void setUp(benchmark::State &state, Estate &e)
{
    if (tvbench::skipWithoutServer(state))
        return;
    tv::login().CurrentUserRegion = tv::kAllRegions;
    e = estate(int(state.range(0)));
}

void BM_FillRegionTree(benchmark::State &state)
{
    Estate e;
    setUp(state, e);
    for (auto _ : state)
        benchmark::DoNotOptimize(tv::arrangeRegionRows(tv::readRegionRows(e.db), std::nullopt).size());
}

void BM_FillRegionTree_Baseline(benchmark::State &state)
{
    Estate e;
    setUp(state, e);
    for (auto _ : state) {
        QSqlQuery q(e.db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("select id, pid, caption2 from jf_qyb"));
        int n = 0;
        while (q.next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}

void listNode(benchmark::State &state, bool top)
{
    Estate e;
    setUp(state, e);
    tv::UnitListFilter f;
    f.node = top ? e.top : e.leaf;
    const tv::SqlPart p = tv::unitListQuery(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(openList(e.db, p, QStringLiteral("iid")));
}

void listNodeBaseline(benchmark::State &state, bool top)
{
    Estate e;
    setUp(state, e);
    tv::UnitListFilter f;
    f.node = top ? e.top : e.leaf;
    const tv::SqlPart p = tv::unitListQuery(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(bareList(e.db, p, QStringLiteral("iid")));
}

void BM_ListUnitsOfTopNode(benchmark::State &state)
{
    listNode(state, true);
}
void BM_ListUnitsOfTopNode_Baseline(benchmark::State &state)
{
    listNodeBaseline(state, true);
}
void BM_ListUnitsOfLeaf(benchmark::State &state)
{
    listNode(state, false);
}
void BM_ListUnitsOfLeaf_Baseline(benchmark::State &state)
{
    listNodeBaseline(state, false);
}

void BM_UnitPickerFirstList(benchmark::State &state)
{
    Estate e;
    setUp(state, e);
    tv::UnitListFilter f;
    f.state = tv::UnitListFilter::State::NotLet;
    const tv::SqlPart p = tv::unitListQuery(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(openList(e.db, p, QStringLiteral("fjbh")));
}

void BM_UnitPickerFirstList_Baseline(benchmark::State &state)
{
    Estate e;
    setUp(state, e);
    tv::UnitListFilter f;
    f.state = tv::UnitListFilter::State::NotLet;
    const tv::SqlPart p = tv::unitListQuery(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(bareList(e.db, p, QStringLiteral("fjbh, iid")));
}

BENCHMARK(BM_FillRegionTree)->Apply(tvbench::bothEngines);
BENCHMARK(BM_FillRegionTree_Baseline)->Apply(tvbench::bothEngines);
BENCHMARK(BM_ListUnitsOfTopNode)->Apply(tvbench::bothEngines);
BENCHMARK(BM_ListUnitsOfTopNode_Baseline)->Apply(tvbench::bothEngines);
BENCHMARK(BM_ListUnitsOfLeaf)->Apply(tvbench::bothEngines);
BENCHMARK(BM_ListUnitsOfLeaf_Baseline)->Apply(tvbench::bothEngines);
BENCHMARK(BM_UnitPickerFirstList)->Apply(tvbench::bothEngines);
BENCHMARK(BM_UnitPickerFirstList_Baseline)->Apply(tvbench::bothEngines);

} // namespace

TENVORA_BENCHMARK_WIDGETS_MAIN()
