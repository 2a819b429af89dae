/*
 * Shows the region table as a tree and keeps both in step. A fill reads the rows on a worker
 * thread, or on the calling thread when another connection would not see them, and the view is
 * then rebuilt on the window thread. Edits change the table first and touch the view only after
 * that succeeded, so a refused change leaves the tree as it was. Each item carries its id and
 * caption as user data, which the lookups and edits read instead of the displayed text. Renames
 * get a worker and a connection of their own.
 */
#include "regiontree.h"

#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/data/logincontext.h"
#include "core/data/schema.h"
#include "core/grid/sideconnection.h"
#include "core/ui/forms.h"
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

// ---- TTreeFill

TTreeFill::TTreeFill(const QString &connection, std::optional<int> regionNode, QObject *parent)
    : QThread(parent), m_connection(connection), m_regionNode(regionNode)
{
}

TTreeFill::~TTreeFill()
{
    // The request is only looked at before the read begins, so a query already running is waited
    // out. The wait has to happen here, because the thread writes to members that are destroyed
    // right after this body.
    requestInterruption();
    wait();
}

void TTreeFill::readOn(const QSqlDatabase &db)
{
    try {
        if (!isInterruptionRequested())
            m_rows = readRegionRows(db, m_regionNode);
    } catch (const Error &e) {
        // The owner shows the failure: an empty tree alone would read as a book without regions.
        m_rows.clear();
        m_failed = true;
        m_failure = e.message();
    }
}

void TTreeFill::run()
{
    // Opened inside run() because a Qt database connection may only be used from the thread that
    // created it.
    SideConnection side(m_connection, QStringLiteral("treefill"));
    if (!side.open()) {
        m_failed = true;
        m_failure = side.error();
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
    // With sorting on, siblings are ordered by caption, whatever order the rows are added in.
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
    // Dropping the previous fill blocks until its thread has ended, so two fills never run side by
    // side.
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
    // The signal comes from the worker thread. The queued connection brings the lambda to the
    // window thread, the only one that may touch the tree.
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
    // The queued finished signal still arrives after this, but by then m_fill no longer holds that
    // fill and the lambda does nothing.
    m_fill->wait();
    applyFill();
}

void TTreeUtils::applyFill()
{
    if (!m_fill)
        return;
    // The results are copied out first because the reset below destroys the object that holds
    // them. Resetting before the rebuild also means isFilling() is already false when filled() is
    // emitted.
    const QList<RegionRow> rows = m_fill->rows();
    const bool failed = m_fill->failed();
    const QString failure = m_fill->failure();
    m_fill.reset();
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    QTreeWidgetItem *rootItem = makeItem(TNodeData{0, m_rootCaption}, true);
    m_tree->addTopLevelItem(rootItem);
    QHash<int, QTreeWidgetItem *> items;
    items.insert(0, rootItem);
    for (const PlacedRow &p : arrangeRegionRows(rows, m_regionNode)) {
        // A row whose parent has not been placed yet, or does not exist, hangs under the root.
        // Parents therefore have to come before their children in the arranged list.
        QTreeWidgetItem *parent = items.value(p.row.pid, rootItem);
        QTreeWidgetItem *it = makeItem(TNodeData{p.row.id, p.row.caption}, false);
        parent->addChild(it);
        items.insert(p.row.id, it);
    }
    // Every level below the root shows open; the root itself shows closed when it has children.
    for (QTreeWidgetItem *it : std::as_const(items))
        if (it != rootItem)
            it->setExpanded(true);
    // An item's expanded state belongs to the view, so it is set only now that the items are in
    // the tree.
    rootItem->setExpanded(rootItem->childCount() == 0);
    m_tree->setUpdatesEnabled(true);
    Q_EMIT filled();
    // Shown last, when the view is updating again and listeners have had filled(). After a failure
    // the tree holds just the root.
    if (failed)
        ui::error(m_tree, failure);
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
    // Counts the ancestors: the root gives 0, a region directly below it 1, a region below that 2.
    // A null node also gives 0.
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
    // The missing selection is handled here because GetNodeData would answer a null node with the
    // root's id 0.
    return it ? GetNodeData(it).Id : -1;
}

QList<int> TTreeUtils::subtreeIds(int id) const
{
    if (m_regionNode || isFilling())
        return {};
    const QTreeWidgetItem *node = findNode(id);
    if (!node)
        return {};
    QList<int> ids;
    // Walks the subtree with an explicit stack instead of recursion. The requested id comes first,
    // and the rest follow in no order a caller should rely on.
    QList<const QTreeWidgetItem *> todo{node};
    while (!todo.isEmpty()) {
        const QTreeWidgetItem *it = todo.takeLast();
        ids << GetNodeData(it).Id;
        for (int i = 0; i < it->childCount(); ++i)
            todo << it->child(i);
    }
    return ids;
}

// Scans the whole view and returns the first match, so the cost grows with the size of the tree.
// Id 0 finds the root.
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

bool TTreeUtils::changeTree(const std::function<void()> &change)
{
    // Cleared first so that a message from an earlier change cannot be taken for the result of
    // this one. The inner catch only records the text and rethrows, leaving tryAction to show it
    // and report false.
    LastMessage.clear();
    const bool done = tryAction(m_tree, [&] {
        try {
            change();
        } catch (const Error &e) {
            // Kept for a caller that has no window to read it from.
            LastMessage = e.message();
            throw;
        }
    });
    if (done)
        LastMessage = QStringLiteral("执行成功！");
    return done;
}

// Adds a sibling of the reference node. With a reference at level 3 the new region hangs under
// that node's level 2 parent and is itself at level 3. The root has no siblings, so there the new
// region becomes its child.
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
    // There is no existing node to protect when adding, hence -1. Only the top-level test matters
    // here.
    if (refusedForRegionLimit(-1, parentId == 0))
        return false;
    int id = 0;
    // The id is filled in by the insert and goes into the new item, so that later edits of the
    // item address the right row.
    if (!changeTree([&] { id = addRegionNode(m_db, parentId, name, Operator::current()); }))
        return false;
    if (parentItem)
        parentItem->addChild(makeItem(TNodeData{id, name.trimmed()}, false));
    return true;
}

bool TTreeUtils::AddChildNode(const QString &name, QTreeWidgetItem *node)
{
    QTreeWidgetItem *ref = node ? node : m_tree->currentItem();
    if (!ref)
        ref = root();
    // A child may be added below level 0 or 1 only, which makes level 2 the deepest this method
    // creates.
    if (levelOf(ref) >= 2) {
        ui::warning(m_tree, QStringLiteral("最多只能创建2级目录"));
        return false;
    }
    const int parentId = GetNodeData(ref).Id;
    if (refusedForRegionLimit(-1, parentId == 0))
        return false;
    int id = 0;
    if (!changeTree([&] { id = addRegionNode(m_db, parentId, name, Operator::current()); }))
        return false;
    if (ref) {
        ref->addChild(makeItem(TNodeData{id, name.trimmed()}, false));
        // Opens the parent so that the new child is visible at once.
        ref->setExpanded(true);
    }
    return true;
}

// A region's name is stored in every line that belongs to it (hundreds of thousands in a
// large book): the rename runs on a connection of its own off the window thread, with a
// progress bar, and the window waits for it. Inside an open transaction of the window's
// connection it runs there (another connection would not see that transaction's rows).
void TTreeUtils::renameOffThread(int id, const QString &name)
{
    const Operator op = Operator::current();
    // The worker clones the main connection, so it is used only when this tree works on that same
    // connection and no transaction is open. Otherwise the rename runs right here and its errors
    // reach changeTree directly.
    if (!dbhouse || m_db.connectionName() != dbhouse->adoacccon().connectionName() || inTransaction(m_db)) {
        renameRegionNode(m_db, id, name, op);
        return;
    }
    // Connection names are global to the process, and reusing one would replace the connection
    // registered under it. The counter gives each rename its own name.
    static std::atomic<int> serial{0};
    // The worker stores progress in these while the window thread reads them, so they are atomic.
    // The failure text and flag can be plain because they are read only after the thread has been
    // waited for.
    std::atomic<int> done{0}, steps{0};
    QString failure;
    bool failed = false;
    // The lambda captures locals of this function by reference, so the function must not return
    // before thread->wait() has.
    QThread *thread = QThread::create([&] {
        const QString conn = QStringLiteral("regionrename_%1").arg(serial.fetch_add(1));
        {
            try {
                QSqlDatabase db = dbhouse->cloneMain(conn);
                try {
                    renameRegionNode(db, id, name, op, [&](int d, int n) {
                        steps = n;
                        done = d;
                    });
                } catch (...) {
                    // Cached statements have to go before the connection is closed. The enclosing
                    // block ends the life of db before removeDatabase, which Qt requires to find
                    // no copies of the connection in use.
                    forgetStatements(db);
                    db.close();
                    throw;
                }
                forgetStatements(db);
                db.close();
            } catch (const Error &e) {
                // An exception cannot cross from one thread to another. The message is carried
                // over as text and thrown again on the window thread at the end, where changeTree
                // catches it.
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
        // Until the first report steps is 0 and the dialog keeps its 0 to 0 range, which Qt draws
        // as a busy indicator. After that, 3 of 12 steps shows a quarter of the bar.
        if (steps > 0) {
            dialog.setMaximum(steps);
            dialog.setValue(done);
        }
    });
    timer.start(100);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    thread->start();
    // If the thread ends between this test and exec(), no wakeup is lost: the quit call is queued
    // to the window thread and ends the loop as soon as it runs.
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
    // Unlike adding, renaming has no fallback to the root: without a given or current node nothing
    // happens.
    if (!it)
        return false;
    const TNodeData data = GetNodeData(it);
    if (refusedForRegionLimit(data.Id, false))
        return false;
    if (!changeTree([&] { renameOffThread(data.Id, name); }))
        return false;
    it->setText(0, name.trimmed());
    // Text and stored data are both updated, because GetNodeData reads the caption from the data
    // and not from what is displayed.
    it->setData(0, Qt::UserRole, QVariant::fromValue(TNodeData{data.Id, name.trimmed()}));
    return true;
}

bool TTreeUtils::DeleteNode(QTreeWidgetItem *node)
{
    QTreeWidgetItem *it = node ? node : m_tree->currentItem();
    if (!it)
        return false;
    const TNodeData data = GetNodeData(it);
    // The id test also covers an item that is not the first top-level one but carries the root's
    // id 0.
    if (it == root() || data.Id == 0) {
        ui::error(m_tree, QStringLiteral("禁止删除根节点！"));
        return false;
    }
    if (refusedForRegionLimit(data.Id, false))
        return false;
    if (!changeTree([&] { deleteRegionSubtree(m_db, data.Id, Operator::current()); }))
        return false;
    // Deleting the item takes it out of the view together with its children, matching the subtree
    // removed from the table. Pointers to any of these items are invalid afterwards.
    delete it;
    return true;
}

} // namespace tv
