#pragma once
// The region tree on a screen: the worker that reads the rows off the window thread and the
// editor bound to a tree view. The rows and their changes are registry/data/regiondata.h.
#include "registry/data/regiondata.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace tv {

// The data attached to every node of a tree view (Qt::UserRole): the row's id (0 for the
// root) and caption.
struct TNodeData {
    int Id = 0;
    QString Caption;
};

// Reads the tree on a connection of its own (off the window thread) and hands the rows
// back; the view is filled by its owner on the window thread.
class TTreeFill : public QThread {
    Q_OBJECT
public:
    // Reads on a connection of its own to the database of `connection`.
    TTreeFill(const QString &connection, std::optional<int> regionNode, QObject *parent = nullptr);
    ~TTreeFill() override;
    // Reads the rows on `db` on the calling thread (for a database no other connection sees
    // alike: in memory, or inside an open transaction).
    void readOn(const QSqlDatabase &db);
    // After finished(): the rows read (empty when reading failed).
    QList<RegionRow> rows() const { return m_rows; }
    bool failed() const { return m_failed; }
    // Why reading failed (the database's message).
    QString failure() const { return m_failure; }

protected:
    void run() override;

private:
    QString m_connection;
    std::optional<int> m_regionNode;
    QList<RegionRow> m_rows;
    bool m_failed = false;
    QString m_failure;
};

// The tree editor bound to one tree view of a screen (the view is not owned). It fills the
// view through a TTreeFill and keeps the table and the view in step on every change.
class TTreeUtils : public QObject {
    Q_OBJECT
public:
    TTreeUtils(QTreeWidget *tree, const QSqlDatabase &db, const QString &rootCaption = kTreeRootCaption,
               QObject *parent = nullptr);
    ~TTreeUtils() override; // stops a running fill first

    // Starts filling the view off the window thread and returns at once; filled() follows.
    void FillTree();
    bool isFilling() const;
    // Waits for a running fill and applies it (tests, and screens that need the tree now).
    void waitForFill();

    TNodeData GetNodeData(const QTreeWidgetItem *node) const; // none: the root's data
    int SelectedId() const;                                   // -1 when nothing is selected
    QTreeWidgetItem *root() const;
    static int levelOf(const QTreeWidgetItem *node);
    QTreeWidgetItem *findNode(int id) const;
    // The ids of the node and of every node below it, from the tree in memory; empty when the
    // view does not hold the node or holds only part of the tree (a region-limited operator
    // sees two levels), so the caller reads the subtree from the table instead.
    QList<int> subtreeIds(int id) const;

    // Each shows its refusal or the database's message and returns false when nothing changed.
    bool AddNode(const QString &name, QTreeWidgetItem *node = nullptr);
    bool AddChildNode(const QString &name, QTreeWidgetItem *node = nullptr);
    bool RenameNode(const QString &name, QTreeWidgetItem *node = nullptr);
    bool DeleteNode(QTreeWidgetItem *node = nullptr);

    QString LastMessage;

Q_SIGNALS:
    void filled();

private:
    void applyFill();
    QTreeWidgetItem *makeItem(const TNodeData &data, bool isRoot) const;
    void renameOffThread(int id, const QString &name);
    bool refusedForRegionLimit(int nodeId, bool makesTopLevel);
    // Runs a change of the tree table; its failure is shown and kept in LastMessage.
    bool changeTree(const std::function<void()> &change);

    QTreeWidget *m_tree;
    QSqlDatabase m_db;
    QString m_rootCaption;
    std::unique_ptr<TTreeFill> m_fill;
    std::optional<int> m_regionNode;
};

} // namespace tv

Q_DECLARE_METATYPE(tv::TNodeData)
