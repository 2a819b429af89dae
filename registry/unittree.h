#pragma once
// The region tree of a unit screen: the view filled from jf_qyb, the four hidden labels that
// carry the selected node to the unit dialogs, and a click that asks for the node's units.
#include "regiontree.h"

#include <QObject>
#include <memory>

class QLabel;
class QTreeWidget;

namespace tv {

// The selected node as the four labels hold it.
struct NodeLabels {
    QString caption;
    QString index; // the node id as text; empty when no node was selected
    QString parentCaption;
    QString parentIndex;
    bool selected() const { return !index.isEmpty(); }
    int id() const { return index.toInt(); }
};

class UnitTree : public QObject {
    Q_OBJECT
public:
    // Makes the tree view `tree1` and the hidden labels as children of `screen`.
    UnitTree(QWidget *screen, const QSqlDatabase &db);
    ~UnitTree() override;
    QTreeWidget *view() const { return m_view; }
    TTreeUtils &utils() const { return *m_utils; }
    NodeLabels labels() const;
    // Looks up the operator's region node and starts filling the tree.
    void start();
    bool isEmpty() const;
    bool hasSelection() const;

Q_SIGNALS:
    // A click on a node: 0 for the root.
    void nodeClicked(int id);

private:
    void refreshLabels();
    void clicked();

    QWidget *m_screen;
    QSqlDatabase m_db;
    QTreeWidget *m_view;
    QLabel *m_caption, *m_index, *m_parentCaption, *m_parentIndex;
    std::unique_ptr<TTreeUtils> m_utils;
};

} // namespace tv
