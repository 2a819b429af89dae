// The region tree and the unit lists on a large estate (50,000 units in 500 tree nodes),
// beside bare statements doing the same reads.
#include "core/data/db.h"
#include "core/data/logincontext.h"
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

// What a list screen reads when it opens: the row count and its first page.
int openList(const QSqlDatabase &db, const tv::SqlPart &p, const QString &order)
{
    const int count = tv::scalar(db, QStringLiteral("select count(*) ") + p.fromWhere, p.params).toInt();
    tv::Query q(db,
                QStringLiteral("select * ") + p.fromWhere + QStringLiteral(" order by ") + order +
                    QStringLiteral(" limit %1").arg(kPage),
                p.params);
    q.exec();
    int n = 0;
    while (q.next())
        ++n;
    return count + n;
}

int bareList(const QSqlDatabase &db, const QString &where, const QVariant &value, const QString &order)
{
    QSqlQuery c(db);
    c.prepare(QStringLiteral("select count(*) from zf_fjb where ") + where);
    c.addBindValue(value);
    c.exec();
    c.next();
    int total = c.value(0).toInt();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select * from zf_fjb where ") + where + QStringLiteral(" order by ") + order +
              QStringLiteral(" limit %1").arg(kPage));
    q.addBindValue(value);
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
    // The bare statement knows which column holds the node.
    for (auto _ : state)
        benchmark::DoNotOptimize(bareList(e.db, top ? QStringLiteral("fid = ?") : QStringLiteral("jiid = ?"),
                                          top ? e.top : e.leaf, QStringLiteral("iid")));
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
    for (auto _ : state)
        benchmark::DoNotOptimize(
            bareList(e.db, QStringLiteral("fjzt <> ?"), QStringLiteral("已租"), QStringLiteral("fjbh")));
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

TENVORA_BENCHMARK_MAIN()
