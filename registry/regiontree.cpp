#include "regiontree.h"

#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/data/logincontext.h"
#include "core/data/schema.h"
#include "core/grid/sideconnection.h"
#include "core/ui/ui.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QHash>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <functional>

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
void refuseOutsideOwnRegion(const QSqlDatabase &db, int nodeId, bool nodeMayBeTopLevel)
{
    const RegionLimit limit = RegionLimit::current();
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

int regionNodeOf(const QSqlDatabase &db, const QString &region)
{
    Query q(db, QStringLiteral("select qyid from userk where ssqy = :r order by iid"));
    q.bind(QStringLiteral("r"), region).exec();
    if (!q.next())
        return 0;
    return q.value(0).toString().trimmed().toInt();
}

int addRegionNode(const QSqlDatabase &db, int parentId, const QString &typedName)
{
    const QString name = checkedRegionName(typedName);
    Transaction tx(db);
    if (parentId != 0 && !scalar(db, QStringLiteral("select count(*) from jf_qyb where id = :p"),
                                 {{QStringLiteral("p"), parentId}})
                              .toInt())
        throw Error(QStringLiteral("上级区域已不存在！"));
    refuseOutsideOwnRegion(db, parentId, true);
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
}

bool regionHasUnits(const QSqlDatabase &db, int id)
{
    if (id == 0)
        return scalar(db, QStringLiteral("select count(*) from zf_fjb")).toInt() > 0;
    return scalar(db, QStringLiteral("select count(*) from zf_fjb where ") + unitsUnderNodeCondition(),
                  {{QStringLiteral("node"), id}})
               .toInt() > 0;
}

void renameRegionNode(const QSqlDatabase &db, int id, const QString &typedName,
                      const std::function<void(int, int)> &progress)
{
    if (id == 0)
        throw Error(QStringLiteral("禁止修改根节点！"));
    const QString name = checkedRegionName(typedName);
    Transaction tx(db);
    refuseOutsideOwnRegion(db, id, false);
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
        const Params p{{QStringLiteral("n"), name}, {QStringLiteral("o"), old}, {QStringLiteral("node"), id}};
        QStringList tables;
        for (const schema::Table &t : schema::mainTables())
            if (t.name != QLatin1String("zf_fjb") && t.hasColumn(QStringLiteral("ssqy")))
                tables << t.name;
        const int steps = int(tables.size()) + 1;
        exec(db,
             QStringLiteral("update zf_fjb set ssqy = :n where ssqy = :o or ") + unitsUnderNodeCondition(),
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
}

QList<int> deleteRegionSubtree(const QSqlDatabase &db, int id)
{
    if (id == 0)
        throw Error(QStringLiteral("禁止删除根节点！"));
    Transaction tx(db);
    refuseOutsideOwnRegion(db, id, false);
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
}

// ---- TTreeFill

TTreeFill::TTreeFill(const QString &connection, std::optional<int> regionNode, QObject *parent)
    : QThread(parent), m_connection(connection), m_regionNode(regionNode)
{
}

TTreeFill::~TTreeFill()
{
    requestInterruption();
    wait();
}

void TTreeFill::readOn(const QSqlDatabase &db)
{
    try {
        if (!isInterruptionRequested())
            m_rows = readRegionRows(db, m_regionNode);
    } catch (const Error &) {
        m_rows.clear();
        m_failed = true;
    }
}

void TTreeFill::run()
{
    SideConnection side(m_connection, QStringLiteral("treefill"));
    if (!side.open()) {
        m_failed = true;
        return;
    }
    readOn(side.database());
}

// ---- TTreeUtils

TTreeUtils::TTreeUtils(QTreeWidget *tree, const QSqlDatabase &db, const QString &rootCaption, QObject *parent)
    : QObject(parent), m_tree(tree), m_db(db), m_rootCaption(rootCaption)
{
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

TTreeUtils::~TTreeUtils()
{
    m_fill.reset(); // stops and waits for a running fill
}

void TTreeUtils::FillTree()
{
    m_fill.reset();
    const RegionLimit limit = RegionLimit::current();
    m_regionNode = std::nullopt;
    if (limit.limited())
        m_regionNode = login().CurrentRegionId.trimmed().toInt();
    m_fill = std::make_unique<TTreeFill>(m_db.connectionName(), m_regionNode);
    if (!canReadElsewhere(m_db)) {
        // Another connection would not see these rows: read here.
        m_fill->readOn(m_db);
        applyFill();
        return;
    }
    // Only the fill still owned applies its rows (an earlier one may report late).
    TTreeFill *fill = m_fill.get();
    connect(
        fill, &QThread::finished, this,
        [this, fill] {
            if (m_fill.get() == fill)
                applyFill();
        },
        Qt::QueuedConnection);
    m_fill->start();
}

bool TTreeUtils::isFilling() const
{
    return m_fill != nullptr;
}

void TTreeUtils::waitForFill()
{
    if (!m_fill)
        return;
    m_fill->wait();
    applyFill();
}

void TTreeUtils::applyFill()
{
    if (!m_fill)
        return;
    const QList<RegionRow> rows = m_fill->rows();
    m_fill.reset();
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    QTreeWidgetItem *rootItem = makeItem(TNodeData{0, m_rootCaption}, true);
    m_tree->addTopLevelItem(rootItem);
    QHash<int, QTreeWidgetItem *> items;
    items.insert(0, rootItem);
    for (const PlacedRow &p : arrangeRegionRows(rows, m_regionNode)) {
        QTreeWidgetItem *parent = items.value(p.row.pid, rootItem);
        QTreeWidgetItem *it = makeItem(TNodeData{p.row.id, p.row.caption}, false);
        parent->addChild(it);
        items.insert(p.row.id, it);
    }
    // Every level below the root shows open; the root itself shows closed when it has children.
    for (QTreeWidgetItem *it : std::as_const(items))
        if (it != rootItem)
            it->setExpanded(true);
    rootItem->setExpanded(rootItem->childCount() == 0);
    m_tree->setUpdatesEnabled(true);
    Q_EMIT filled();
}

QTreeWidgetItem *TTreeUtils::makeItem(const TNodeData &data, bool isRoot) const
{
    auto *it = new QTreeWidgetItem(QStringList{data.Caption});
    it->setData(0, Qt::UserRole, QVariant::fromValue(data));
    // The icons are made once for every tree (a style icon and its pixmap cost more than
    // the item itself); items share them.
    static const QIcon rootIcon = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
    static const QIcon nodeIcon = [] {
        QStyle *s = QApplication::style();
        QIcon icon = s->standardIcon(QStyle::SP_DirClosedIcon);
        icon.addPixmap(s->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16), QIcon::Selected);
        return icon;
    }();
    it->setIcon(0, isRoot ? rootIcon : nodeIcon);
    return it;
}

QTreeWidgetItem *TTreeUtils::root() const
{
    return m_tree->topLevelItemCount() ? m_tree->topLevelItem(0) : nullptr;
}

int TTreeUtils::levelOf(const QTreeWidgetItem *node)
{
    int level = 0;
    for (const QTreeWidgetItem *p = node ? node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

TNodeData TTreeUtils::GetNodeData(const QTreeWidgetItem *node) const
{
    if (!node)
        node = root();
    if (!node)
        return TNodeData{0, m_rootCaption};
    return node->data(0, Qt::UserRole).value<TNodeData>();
}

int TTreeUtils::SelectedId() const
{
    const QTreeWidgetItem *it = m_tree->currentItem();
    return it ? GetNodeData(it).Id : -1;
}

QString TTreeUtils::SelectedCaption() const
{
    const QTreeWidgetItem *it = m_tree->currentItem();
    return it ? GetNodeData(it).Caption : QString();
}

QList<int> TTreeUtils::subtreeIds(int id) const
{
    if (m_regionNode || isFilling())
        return {};
    const QTreeWidgetItem *node = findNode(id);
    if (!node)
        return {};
    QList<int> ids;
    QList<const QTreeWidgetItem *> todo{node};
    while (!todo.isEmpty()) {
        const QTreeWidgetItem *it = todo.takeLast();
        ids << GetNodeData(it).Id;
        for (int i = 0; i < it->childCount(); ++i)
            todo << it->child(i);
    }
    return ids;
}

QTreeWidgetItem *TTreeUtils::findNode(int id) const
{
    QTreeWidgetItemIterator it(m_tree);
    for (; *it; ++it)
        if (GetNodeData(*it).Id == id)
            return *it;
    return nullptr;
}

bool TTreeUtils::refusedForRegionLimit(int nodeId, bool makesTopLevel)
{
    // A region-limited operator works inside the own region only: no new region, and the own
    // region node itself is neither renamed nor deleted.
    if (!RegionLimit::current().limited())
        return false;
    const int own = login().CurrentRegionId.trimmed().toInt();
    if (makesTopLevel || nodeId == own) {
        ui::warning(m_tree, kNoRightMessage);
        return true;
    }
    return false;
}

bool TTreeUtils::AddNode(const QString &name, QTreeWidgetItem *node)
{
    QTreeWidgetItem *ref = node ? node : m_tree->currentItem();
    if (!ref)
        ref = root();
    const int level = levelOf(ref);
    if (level >= 8) {
        ui::warning(m_tree, QStringLiteral("最多只能创建8级目录"));
        return false;
    }
    QTreeWidgetItem *parentItem = (!ref || level == 0) ? root() : ref->parent();
    const int parentId = GetNodeData(parentItem).Id;
    if (refusedForRegionLimit(-1, parentId == 0))
        return false;
    try {
        const int id = addRegionNode(m_db, parentId, name);
        LastMessage = QStringLiteral("执行成功！");
        if (parentItem)
            parentItem->addChild(makeItem(TNodeData{id, name.trimmed()}, false));
        return true;
    } catch (const Error &e) {
        LastMessage = e.message();
        ui::error(m_tree, e.message());
        return false;
    }
}

bool TTreeUtils::AddChildNode(const QString &name, QTreeWidgetItem *node)
{
    QTreeWidgetItem *ref = node ? node : m_tree->currentItem();
    if (!ref)
        ref = root();
    if (levelOf(ref) >= 2) {
        ui::warning(m_tree, QStringLiteral("最多只能创建2级目录"));
        return false;
    }
    const int parentId = GetNodeData(ref).Id;
    if (refusedForRegionLimit(-1, parentId == 0))
        return false;
    try {
        const int id = addRegionNode(m_db, parentId, name);
        LastMessage = QStringLiteral("执行成功！");
        if (ref) {
            ref->addChild(makeItem(TNodeData{id, name.trimmed()}, false));
            ref->setExpanded(true);
        }
        return true;
    } catch (const Error &e) {
        LastMessage = e.message();
        ui::error(m_tree, e.message());
        return false;
    }
}

// A region's name is stored in every line that belongs to it (hundreds of thousands in a
// large book): the rename runs on a connection of its own off the window thread, with a
// progress bar, and the window waits for it. Inside an open transaction of the window's
// connection it runs there (another connection would not see that transaction's rows).
void TTreeUtils::renameOffThread(int id, const QString &name)
{
    if (!dbhouse || m_db.connectionName() != dbhouse->adoacccon().connectionName() || inTransaction(m_db)) {
        renameRegionNode(m_db, id, name);
        return;
    }
    static std::atomic<int> serial{0};
    std::atomic<int> done{0}, steps{0};
    QString failure;
    bool failed = false;
    QThread *thread = QThread::create([&] {
        const QString conn = QStringLiteral("regionrename_%1").arg(serial.fetch_add(1));
        {
            try {
                QSqlDatabase db = dbhouse->cloneMain(conn);
                try {
                    renameRegionNode(db, id, name, [&](int d, int n) {
                        steps = n;
                        done = d;
                    });
                } catch (...) {
                    forgetStatements(db);
                    db.close();
                    throw;
                }
                forgetStatements(db);
                db.close();
            } catch (const Error &e) {
                failure = e.message();
                failed = true;
            }
        }
        QSqlDatabase::removeDatabase(conn);
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QProgressDialog dialog(QStringLiteral("正在修改区域名称..."), QString(), 0, 0, m_tree);
    dialog.setObjectName(QStringLiteral("renameProgress"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    dialog.setCancelButton(nullptr);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
        if (steps > 0) {
            dialog.setMaximum(steps);
            dialog.setValue(done);
        }
    });
    timer.start(100);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
    QGuiApplication::restoreOverrideCursor();
    delete thread;
    if (failed)
        throw Error(failure);
}

bool TTreeUtils::RenameNode(const QString &name, QTreeWidgetItem *node)
{
    QTreeWidgetItem *it = node ? node : m_tree->currentItem();
    if (!it)
        return false;
    const TNodeData data = GetNodeData(it);
    if (refusedForRegionLimit(data.Id, false))
        return false;
    try {
        renameOffThread(data.Id, name);
        LastMessage = QStringLiteral("执行成功！");
        it->setText(0, name.trimmed());
        it->setData(0, Qt::UserRole, QVariant::fromValue(TNodeData{data.Id, name.trimmed()}));
        return true;
    } catch (const Error &e) {
        LastMessage = e.message();
        ui::error(m_tree, e.message());
        return false;
    }
}

bool TTreeUtils::DeleteNode(QTreeWidgetItem *node)
{
    QTreeWidgetItem *it = node ? node : m_tree->currentItem();
    if (!it)
        return false;
    const TNodeData data = GetNodeData(it);
    if (it == root() || data.Id == 0) {
        ui::error(m_tree, QStringLiteral("禁止删除根节点！"));
        return false;
    }
    if (refusedForRegionLimit(data.Id, false))
        return false;
    try {
        deleteRegionSubtree(m_db, data.Id);
        LastMessage = QStringLiteral("执行成功！");
        delete it;
        return true;
    } catch (const Error &e) {
        LastMessage = e.message();
        ui::error(m_tree, e.message());
        return false;
    }
}

} // namespace tv
