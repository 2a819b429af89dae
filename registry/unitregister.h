#pragma once
// The unit register: the region tree, the unit list and a unit's fittings.
#include "core/ui/childscreen.h"
#include "core/grid/grid.h"
#include "registry/data/unitdata.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;

namespace tv {

class UnitTree;

// The name of a new region node.
class TFormxzqy : public QDialog {
    Q_OBJECT
public:
    TFormxzqy(const QString &nodeCaption, const QString &parentCaption, QWidget *parent = nullptr);
    // Asks for the name; false when the operator returns.
    static bool ask(QWidget *parent, const QString &nodeCaption, const QString &parentCaption, QString &name);

private:
    QLineEdit *m_name;
};

// A node's new name.
class TFormxgt : public QDialog {
    Q_OBJECT
public:
    TFormxgt(const QString &current, QWidget *parent = nullptr);
    static bool ask(QWidget *parent, QString &name);

private:
    QLineEdit *m_name;
};

class TFormfjxx : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormfjxx(QWidget *parent = nullptr);
    ~TFormfjxx() override;
    UnitTree *tree() const { return m_tree; }

    void search();
    void pickIntoSearch();
    void showNode(int nodeId);
    void newUnit();
    void editUnit();
    void exportList();
    void pictures();
    void loadFittings();
    void addFitting();
    void editFitting();
    void deleteFittingRow();
    void addSiblingRegion();
    void addChildRegion();
    void addRegion(bool child);
    void deleteRegion();
    void renameRegion();
    // Runs the unit list's statement again and keeps the current unit.
    void reloadUnits(const QVariant &keepIid = QVariant());

private:
    void showUnits(const ListStatement &list, const QString &order);
    bool needsNode();

    QSqlDatabase m_db;
    UnitTree *m_tree;
    TGrid *m_units;
    TGrid *m_fittings;
    QLineEdit *m_search;
    QLineEdit *m_remark;
    QComboBox *m_region;
    ListStatement m_lastList;
    QString m_lastOrder;
    QString m_fittingsUnit;
};

} // namespace tv
