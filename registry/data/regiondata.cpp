#include "registry/data/regiondata.h"

#include "core/base/error.h"
#include "core/data/db.h"
#include "core/data/schema.h"

#include <QHash>
#include <QSet>

namespace tv {

namespace {
const QString kRegionList = QStringLiteral("所属区域");

// The name a node is saved under: trimmed, and never blank.
QString checkedRegionName(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw Error(QStringLiteral("区域名称不能为空！"));
    return n;
}

// Refuses a second node of that name under the same parent (for top-level nodes: a second
// region of that name, since the region name is what every row of the region stores).
void refuseDuplicateSibling(const QSqlDatabase &db, int parentId, const QString &name, int exceptId = 0)
{
    if (scalar(
            db, QStringLiteral("select count(*) from jf_qyb where pid = :p and caption2 = :c and id <> :id"),
            {{QStringLiteral("p"), parentId}, {QStringLiteral("c"), name}, {QStringLiteral("id"), exceptId}})
            .toInt() > 0)
        throw Error(QStringLiteral("区域名称已存在！"));
}

// The top-level node (the region) a node lies under, or the node itself when it is one.
RegionRow topLevelOf(const QSqlDatabase &db, int id)
{
    RegionRow row{id, 0, QString()};
    // The walk stops after more steps than the tree has levels (a loop in the data).
    for (int step = 0; step < 32; ++step) {
        Query q(db, QStringLiteral("select pid, caption2 from jf_qyb where id = :id"));
        q.bind(QStringLiteral("id"), row.id).exec();
        if (!q.next())
            throw Error(QStringLiteral("该区域已不存在！"));
        row.pid = q.value(0).toInt();
        row.caption = q.value(1).toString();
        if (row.pid == 0)
            return row;
        row.id = row.pid;
    }
    throw Error(QStringLiteral("该区域已不存在！"));
}

// A region-limited operator edits only below the own region: a node (or the parent of a new
// one) must lie under the top-level node that carries the operator's region name, and neither
// a top-level node nor the own region itself may be added, renamed or deleted.
void refuseOutsideOwnRegion(const QSqlDatabase &db, int nodeId, bool nodeMayBeTopLevel, const Operator &op)
{
    const RegionLimit limit = op.limit();
    if (!limit.limited())
        return;
    if (nodeId == 0)
        throw Error(kNoRightMessage);
    const RegionRow top = topLevelOf(db, nodeId);
    if (top.caption != limit.region || (!nodeMayBeTopLevel && top.id == nodeId))
        throw Error(kNoRightMessage);
}

void addToRegionList(const QSqlDatabase &db, const QString &name)
{
    exec(db,
         QStringLiteral("insert into zf_fjfzszb (fzbz, fznr) select :b, :n where not exists "
                        "(select 1 from zf_fjfzszb where fzbz = :b and fznr = :n)"),
         {{QStringLiteral("b"), kRegionList}, {QStringLiteral("n"), name}});
}
} // namespace

QString unitsUnderNodeCondition(const QString &param)
{
    // The nodes of the subtree from the tree table (small, indexed by parent), then the units
    // placed on them through the index of jiid.
    return QStringLiteral(
               "jiid in (with recursive tv_sub(id) as (select cast(:%1 as bigint) union all "
               "select cast(jf_qyb.id as bigint) from jf_qyb join tv_sub on jf_qyb.pid = tv_sub.id) "
               "select id from tv_sub)")
        .arg(param);
}

QList<RegionRow> readRegionRows(const QSqlDatabase &db, std::optional<int> regionNode)
{
    QString sql = QStringLiteral("select id, pid, caption2 from jf_qyb");
    if (regionNode)
        sql += QStringLiteral(" where id = :r or pid = :r");
    Query q(db, sql);
    if (regionNode)
        q.bind(QStringLiteral("r"), *regionNode);
    q.exec();
    QList<RegionRow> rows;
    while (q.next())
        rows.append(RegionRow{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return rows;
}

QList<PlacedRow> arrangeRegionRows(const QList<RegionRow> &rows, std::optional<int> regionNode)
{
    QHash<int, QList<int>> children; // pid -> indexes of rows
    for (int i = 0; i < rows.size(); ++i)
        children[rows[i].pid].append(i);
    QList<PlacedRow> out;
    QSet<int> seen;
    // Depth first, as the view shows them; a row met twice (a loop in the data) is skipped.
    std::function<void(int, int)> walk = [&](int parent, int level) {
        for (int i : children.value(parent)) {
            const RegionRow &r = rows[i];
            if (regionNode && r.id != *regionNode && r.pid != *regionNode)
                continue;
            if (seen.contains(r.id))
                continue;
            seen.insert(r.id);
            out.append(PlacedRow{r, level});
            walk(r.id, level + 1);
        }
    };
    walk(0, 1);
    return out;
}

std::optional<int> regionNodeOf(const QSqlDatabase &db, const QString &region)
{
    Query q(db, QStringLiteral("select qyid from userk where ssqy = :r order by iid"));
    q.bind(QStringLiteral("r"), region).exec();
    if (!q.next())
        return std::nullopt;
    bool ok = false;
    const int node = q.value(0).toString().trimmed().toInt(&ok);
    // "0" is what an operator row holds when no node carried the region's name.
    if (!ok || node <= 0)
        return std::nullopt;
    return node;
}

int addRegionNode(const QSqlDatabase &db, int parentId, const QString &typedName, const Operator &op)
{
    const QString name = checkedRegionName(typedName);
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        if (parentId != 0 && !scalar(db, QStringLiteral("select count(*) from jf_qyb where id = :p"),
                                     {{QStringLiteral("p"), parentId}})
                                  .toInt())
            throw Error(QStringLiteral("上级区域已不存在！"));
        refuseOutsideOwnRegion(db, parentId, true, op);
        refuseDuplicateSibling(db, parentId, name);
        // The key is the table's own counter, so two seats adding at once get different ids.
        Query q(db, QStringLiteral(
                        "insert into jf_qyb (pid, caption2, kmh, kmm) values (:p, :c, '', :c) returning id"));
        q.bind(QStringLiteral("p"), parentId).bind(QStringLiteral("c"), name).exec();
        if (!q.next())
            throw DbError(QStringLiteral("新记录没有返回编号"));
        const int id = q.value(0).toInt();
        q.raw().finish();
        exec(db, QStringLiteral("update jf_qyb set kmh = :k where id = :id"),
             {{QStringLiteral("k"), QString::number(id)}, {QStringLiteral("id"), id}});
        // A new region is offered at once wherever a region is chosen (owners, staff).
        if (parentId == 0)
            addToRegionList(db, name);
        tx.commit();
        return id;
    });
}

bool regionHasUnits(const QSqlDatabase &db, int id)
{
    if (id == 0)
        return scalar(db, QStringLiteral("select count(*) from zf_fjb")).toInt() > 0;
    return scalar(db, QStringLiteral("select count(*) from zf_fjb where ") + unitsUnderNodeCondition(),
                  {{QStringLiteral("node"), id}})
               .toInt() > 0;
}

void renameRegionNode(const QSqlDatabase &db, int id, const QString &typedName, const Operator &op,
                      const std::function<void(int, int)> &progress)
{
    if (id == 0)
        throw Error(QStringLiteral("禁止修改根节点！"));
    const QString name = checkedRegionName(typedName);
    retryOnConflict(db, [&] {
        Transaction tx(db);
        refuseOutsideOwnRegion(db, id, false, op);
        Query q(db, QStringLiteral("select pid, caption2 from jf_qyb where id = :id"));
        q.bind(QStringLiteral("id"), id).exec();
        if (!q.next())
            throw Error(QStringLiteral("该区域已不存在！"));
        const int pid = q.value(0).toInt();
        const QString old = q.value(1).toString();
        q.raw().finish();
        // Two regions of one name would merge for good through the rename below.
        refuseDuplicateSibling(db, pid, name, id);
        exec(db, QStringLiteral("update jf_qyb set caption2 = :c where id = :id"),
             {{QStringLiteral("c"), name}, {QStringLiteral("id"), id}});
        if (pid == 0 && old != name) {
            // A top-level node is a region: its name is stored wherever a row belongs to it.
            const Params p{
                {QStringLiteral("n"), name}, {QStringLiteral("o"), old}, {QStringLiteral("node"), id}};
            QStringList tables;
            for (const schema::Table &t : schema::mainTables())
                if (t.name != QLatin1String("zf_fjb") && t.hasColumn(QStringLiteral("ssqy")))
                    tables << t.name;
            const int steps = int(tables.size()) + 1;
            exec(db,
                 QStringLiteral("update zf_fjb set ssqy = :n where ssqy = :o or ") +
                     unitsUnderNodeCondition(),
                 p);
            if (progress)
                progress(1, steps);
            for (int i = 0; i < tables.size(); ++i) {
                exec(db, QStringLiteral("update %1 set ssqy = :n where ssqy = :o").arg(tables[i]),
                     {{QStringLiteral("n"), name}, {QStringLiteral("o"), old}});
                if (progress)
                    progress(i + 2, steps);
            }
            const Params lp{
                {QStringLiteral("b"), kRegionList}, {QStringLiteral("n"), name}, {QStringLiteral("o"), old}};
            exec(db, QStringLiteral("delete from zf_fjfzszb where fzbz = :b and fznr = :o"), lp);
            addToRegionList(db, name);
        }
        tx.commit();
    });
}

QList<int> deleteRegionSubtree(const QSqlDatabase &db, int id, const Operator &op)
{
    if (id == 0)
        throw Error(QStringLiteral("禁止删除根节点！"));
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        refuseOutsideOwnRegion(db, id, false, op);
        const QList<RegionRow> rows = readRegionRows(db);
        QList<int> ids{id};
        for (int i = 0; i < ids.size(); ++i)
            for (const RegionRow &r : rows)
                if (r.pid == ids[i] && !ids.contains(r.id))
                    ids.append(r.id);
        if (regionHasUnits(db, id))
            throw Error(QStringLiteral("此类别下面还有记录，不能删除！"));
        for (const RegionRow &r : rows)
            if (r.id == id && r.pid == 0)
                exec(db, QStringLiteral("delete from zf_fjfzszb where fzbz = :b and fznr = :n"),
                     {{QStringLiteral("b"), kRegionList}, {QStringLiteral("n"), r.caption}});
        // Children before their parents.
        for (int i = ids.size() - 1; i >= 0; --i)
            exec(db, QStringLiteral("delete from jf_qyb where id = :id"), {{QStringLiteral("id"), ids[i]}});
        tx.commit();
        return ids;
    });
}

} // namespace tv
