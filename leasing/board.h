#pragma once
// The unit board "资产出租续租退租管理" (TFormftgl): the region tree beside one tile per unit,
// whose picture tells the unit's state.
#include "core/ui/childscreen.h"
#include "leasing/data/boarddata.h"

#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace tv {
class TTreeUtils;
}

namespace tv::leasing {

// The picture of a state: pic/wr.bmp, yr.bmp, bj.bmp, yd.bmp of the home folder, or the
// built-in one when the file is missing.
QPixmap tilePicture(TileState state);

class TFormftgl : public ChildScreen {
    Q_OBJECT
public:
    TFormftgl(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);

    QTreeWidget *tree1;
    QListView *ImageEnMView1;
    QStandardItemModel *tiles;
    QComboBox *ComboBox1, *ComboBox2, *cb1;
    QPushButton *spSkinButton5, *spSkinButton6, *BitBtn6, *BitBtn7, *spSkinButton2, *spSkinButton3;
    QWidget *nodePanel;
    QLabel *lbCaption, *lbId, *lbParentCaption, *lbParentId; // the node panel
    QToolButton *ToolButton5, *ToolButton9, *ToolButton1;
    QCheckBox *cbb1;
    QLabel *notice; // the sliding notice
    QTimer *autoRefresh;

    void fill(Filling filling, const BoardFilter &filter);
    void refresh();               // "刷新记录"
    // The automatic refresh: the view shown now read again (the node, the search or the
    // region), the region's units with their alarm pictures as when the board was shown.
    void refreshShown();
    void quickSearch();           // "快速查询"
    void stateQuery();            // "状态查询"
    void treeClick();             // a node of the tree
    void selectTile(int row);     // notice
    void letOut();                // "编号出租"
    void cancelLetting();         // "出租取消"
    void openRentalInformation(); // double click
    QString selectedUnit() const; // empty when no tile is selected
    QString tileCaption(int row) const;
    TileState tileStateAt(int row) const;
    // The letting dialog is run here (a test replaces it).
    std::function<void(class TFormczxzgl &)> runLetting;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNotice(const QString &title, const QString &text, QSize size);
    QSqlDatabase m_db, m_local;
    TTreeUtils *m_tree = nullptr;
    QString m_selected; // the selected unit's number, kept across refills
    bool m_filling = false; // the tiles are being replaced
    Filling m_shownFilling = Filling::OnShow; // what the tiles show, for the automatic refresh
    BoardFilter m_shownFilter;
};

} // namespace tv::leasing
