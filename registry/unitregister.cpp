/*
 * Runs the screen on which units, their fittings and the region tree are maintained. A search or a
 * click on a tree node becomes a filter, the filter a statement, and showUnits runs it, remembers
 * it and brings the fittings list in line with the current unit. After an edit the remembered
 * statement runs again and the former or new unit is looked up by its key. Actions that change
 * units or fittings check the operator's right first, and most database work goes through
 * tryAction, so a failure ends the step and not the screen. Two small dialogs ask for the names of
 * regions.
 */
#include "unitregister.h"
#include "core/ui/forms.h"

#include "core/grid/gridexport.h"
#include "pictures.h"
#include "unitdialogs.h"
#include "unitpickers.h"
#include "unittree.h"

#include "core/ui/rights.h"
#include "core/data/dbhouse.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "core/ui/regionbox.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

// Sets up what both name dialogs share. The field is a reference to the caller's pointer, so
// m_name is assigned in here and must not be used before this call; the dialog owns the line edit
// as its parent.
QDialog *namedDialog(QDialog *d, const char *objectName, const QString &caption, QLineEdit *&field)
{
    d->setObjectName(QLatin1String(objectName));
    d->setWindowTitle(caption);
    field = new QLineEdit(d);
    field->setObjectName(QStringLiteral("Edit1"));
    return d;
}

// The returned row has no parent yet. The caller has to add it to the dialog's layout, which then
// takes it over; the buttons already belong to the dialog.
QHBoxLayout *okCancel(QDialog *d, const QString &cancelText)
{
    auto *row = new QHBoxLayout;
    QPushButton *ok = makeButton(d, QStringLiteral("BitBtn1"), QStringLiteral("确定"), row);
    QPushButton *no = makeButton(d, QStringLiteral("BitBtn2"), cancelText, row);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(no, &QPushButton::clicked, d, &QDialog::reject);
    return row;
}

// Writes name only after the dialog was accepted, so a caller's value survives a cancel. The text
// is taken as typed, and an empty one also counts as an answer.
bool askName(QDialog &dialog, QLineEdit *field, QString &name)
{
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = field->text();
    return true;
}
} // namespace

// ---- name dialogs

TFormxzqy::TFormxzqy(const QString &nodeCaption, const QString &parentCaption, QWidget *parent)
    : QDialog(parent)
{
    namedDialog(this, "Formxzqy", QStringLiteral("奖扣设置"), m_name);
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("类别名称"), this), 0, 0);
    g->addWidget(m_name, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("同级目录名称："), this), 1, 0);
    auto *node = new QLabel(nodeCaption, this);
    node->setObjectName(QStringLiteral("lblNodeCaption"));
    g->addWidget(node, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("上级目级名称："), this), 2, 0);
    auto *parentLabel = new QLabel(parentCaption, this);
    parentLabel->setObjectName(QStringLiteral("lblParentCaption"));
    g->addWidget(parentLabel, 2, 1);
    g->addLayout(okCancel(this, QStringLiteral("返回")), 3, 0, 1, 2);
}

// The two captions are shown for orientation only; the dialog does not decide where the new node
// goes. That is up to addRegion.
bool TFormxzqy::ask(QWidget *parent, const QString &nodeCaption, const QString &parentCaption, QString &name)
{
    TFormxzqy d(nodeCaption, parentCaption, parent);
    return askName(d, d.m_name, name);
}

TFormxgt::TFormxgt(const QString &current, QWidget *parent) : QDialog(parent)
{
    namedDialog(this, "Formxgt", QStringLiteral("修改"), m_name);
    m_name->setText(current);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("输入修改内容"), this));
    lay->addWidget(m_name);
    lay->addLayout(okCancel(this, QStringLiteral("取消")));
}

// Here name goes both ways: it fills the box with the present caption and receives the new one.
bool TFormxgt::ask(QWidget *parent, QString &name)
{
    TFormxgt d(name, parent);
    return askName(d, d.m_name, name);
}

// ---- TFormfjxx

TFormfjxx::TFormfjxx(QWidget *parent)
    : ChildScreen(QStringLiteral("Formfjxx"), QStringLiteral("编号/位置信息"), true, parent),
      m_db(dbhouse->adoacccon())
{
    m_tree = new UnitTree(this, m_db);
    QTreeWidget *view = m_tree->view();
    view->setToolTip(QStringLiteral("鼠标右键有新增修改功能"));
    // With this policy Qt builds the context menu from the widget's own actions, in the order they
    // are added. The separators below therefore have to be added at their place between the
    // others.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Makes one menu entry: the action belongs to the tree view, calls the given method of this
    // screen and is appended to the menu.
    auto action = [&](const char *name, const QString &text, void (TFormfjxx::*slot)()) {
        auto *a = new QAction(text, view);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        view->addAction(a);
        return a;
    };
    action("N4", QStringLiteral("新增同级区域"), &TFormfjxx::addSiblingRegion);
    action("N5", QStringLiteral("新增下一级区域"), &TFormfjxx::addChildRegion);
    auto *sep1 = new QAction(view);
    sep1->setSeparator(true);
    view->addAction(sep1);
    action("N2", QStringLiteral("删除区域"), &TFormfjxx::deleteRegion);
    auto *sep2 = new QAction(view);
    sep2->setSeparator(true);
    view->addAction(sep2);
    action("N7", QStringLiteral("编辑区域"), &TFormfjxx::renameRegion);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel11"));
    auto *pg = new QGridLayout(panel);
    m_search = new QLineEdit(panel);
    m_search->setObjectName(QStringLiteral("Edit1"));
    QPushButton *pick = makeButton(panel, QStringLiteral("BitBtn5"), QStringLiteral(">>>"));
    pick->setMaximumWidth(40);
    m_remark = new QLineEdit(panel);
    m_remark->setObjectName(QStringLiteral("Edit2"));
    m_region = new QComboBox(panel);
    m_region->setObjectName(QStringLiteral("ComboBox2"));
    m_region->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *hint = new QLabel(QStringLiteral("(不输入查询所有记录)"), panel);
    QFont bold = hint->font();
    bold.setBold(true);
    hint->setFont(bold);
    hint->setStyleSheet(QStringLiteral("color: blue"));
    pg->addWidget(new QLabel(QStringLiteral("输入编号或名称："), panel), 0, 0);
    pg->addWidget(m_search, 0, 1);
    pg->addWidget(pick, 0, 2);
    pg->addWidget(new QLabel(QStringLiteral("备注说明"), panel), 0, 3);
    pg->addWidget(m_remark, 0, 4);
    pg->addWidget(hint, 0, 5);
    pg->addWidget(new QLabel(QStringLiteral("所属区域："), panel), 1, 0);
    pg->addWidget(m_region, 1, 1);
    auto *buttons = new QHBoxLayout;
    QPushButton *find = makeButton(panel, QStringLiteral("spSkinButton3"), QStringLiteral("查询"), buttons);
    QPushButton *add =
        makeButton(panel, QStringLiteral("spSkinButton1"), QStringLiteral("新增编号"), buttons);
    QPushButton *edit = makeButton(panel, QStringLiteral("spSkinButton2"), QStringLiteral("修改"), buttons);
    QPushButton *exp =
        makeButton(panel, QStringLiteral("spSkinButton5"), QStringLiteral("导出Excel"), buttons);
    QPushButton *pics =
        makeButton(panel, QStringLiteral("spSkinButton6"), QStringLiteral("图片信息管理"), buttons);
    QPushButton *back = makeButton(panel, QStringLiteral("spSkinButton8"), QStringLiteral("返回"), buttons);
    pg->addLayout(buttons, 1, 2, 1, 4);

    m_units = new TGrid(this);
    m_units->setObjectName(QStringLiteral("DBGrid1"));
    m_units->setColumns(unitGridColumns({
        gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"), 90),
        gridColumn(QStringLiteral("fjbh"), QStringLiteral("编号"), 80),
        gridColumn(QStringLiteral("fjmc"), QStringLiteral("名称"), 100),
        gridColumn(QStringLiteral("fjmj"), QStringLiteral("面积"), 60),
        gridColumn(QStringLiteral("fjzxqk"), QStringLiteral("朝向"), 60),
        gridColumn(QStringLiteral("fjyt"), QStringLiteral("楼层"), 60),
        gridColumn(QStringLiteral("bjts"), QStringLiteral("合同到期提前报警天数"), 80),
        gridColumn(QStringLiteral("yzxm"), QStringLiteral("规划用途"), 80),
        gridColumn(QStringLiteral("yzdh"), QStringLiteral("房地权证"), 80),
        gridColumn(QStringLiteral("yzz"), QStringLiteral("业主姓名"), 80),
        gridColumn(QStringLiteral("yzdhz"), QStringLiteral("业主电话"), 90),
        gridColumn(QStringLiteral("fwzl"), QStringLiteral("坐落位置"), 100),
        gridColumn(QStringLiteral("fjzt"), QStringLiteral("状态"), 50),
        gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注说明"), 100),
        gridColumn(QStringLiteral("ksrq"), QStringLiteral("租赁开始日期"), 90),
        gridColumn(QStringLiteral("dqrq"), QStringLiteral("租赁到期日期"), 90),
        gridColumn(QStringLiteral("yfsl"), QStringLiteral("月份数量"), 60),
        gridColumn(QStringLiteral("zqts"), QStringLiteral("租期天数"), 60),
        gridColumn(QStringLiteral("mpfwyf"), QStringLiteral("每平方物业费"), 80),
        gridColumn(QStringLiteral("rzjg"), QStringLiteral("日租价格"), 60, false),
        gridColumn(QStringLiteral("yzjg"), QStringLiteral("月租价格"), 60, false),
        gridColumn(QStringLiteral("nzjg"), QStringLiteral("年租价格"), 60, false),
        gridColumn(QStringLiteral("czlx"), QStringLiteral("出租类型"), 60, false),
    }));

    auto *fitButtons = new QHBoxLayout;
    QPushButton *fitAdd = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("新增物品"), fitButtons);
    QPushButton *fitEdit = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("修改"), fitButtons);
    QPushButton *fitDel = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("删除"), fitButtons);
    fitButtons->addStretch();
    m_fittings = new TGrid(this);
    m_fittings->setObjectName(QStringLiteral("DBGrid2"));
    m_fittings->setColumns({gridColumn(QStringLiteral("iid"), QStringLiteral("iid"), 40, false),
                            gridColumn(QStringLiteral("fjbh"), QStringLiteral("编号"), 60, false),
                            gridColumn(QStringLiteral("fjmc"), QStringLiteral("名称"), 60, false),
                            gridColumn(QStringLiteral("wpmc"), QStringLiteral("物品名称"), 100),
                            gridColumn(QStringLiteral("wpgg"), QStringLiteral("规格"), 80),
                            gridColumn(QStringLiteral("sl"), QStringLiteral("数量"), 60),
                            gridColumn(QStringLiteral("dw"), QStringLiteral("单位"), 50),
                            gridColumn(QStringLiteral("dj"), QStringLiteral("单价"), 60),
                            gridColumn(QStringLiteral("je"), QStringLiteral("金额"), 70),
                            gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注"), 120)});

    auto *right = new QWidget(this);
    auto *rl = new QVBoxLayout(right);
    rl->addWidget(panel);
    // Stretch 3 against 1 for the fittings below: of 400 spare pixels in height the units get
    // about 300 and the fittings 100.
    rl->addWidget(m_units, 3);
    rl->addLayout(fitButtons);
    rl->addWidget(m_fittings, 1);
    auto *split = new QSplitter(this);
    split->addWidget(view);
    split->addWidget(right);
    // Extra width goes to the right pane, while the tree keeps its own when the window grows.
    split->setStretchFactor(1, 1);
    auto *lay = new QHBoxLayout(this);
    lay->addWidget(split);

    connect(find, &QPushButton::clicked, this, &TFormfjxx::search);
    connect(pick, &QPushButton::clicked, this, &TFormfjxx::pickIntoSearch);
    connect(add, &QPushButton::clicked, this, &TFormfjxx::newUnit);
    connect(edit, &QPushButton::clicked, this, &TFormfjxx::editUnit);
    // Activating a row takes the same path as the edit button, so the right and the node are
    // checked here too.
    connect(m_units, &TGrid::rowActivated, this, [this](const QVariant &) { editUnit(); });
    connect(exp, &QPushButton::clicked, this, &TFormfjxx::exportList);
    connect(pics, &QPushButton::clicked, this, &TFormfjxx::pictures);
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    // The fittings follow the current unit, by mouse or by keyboard.
    connect(m_units, &TGrid::currentRowChanged, this, [this](const QVariant &) { loadFittings(); });
    connect(fitAdd, &QPushButton::clicked, this, &TFormfjxx::addFitting);
    connect(fitEdit, &QPushButton::clicked, this, &TFormfjxx::editFitting);
    connect(fitDel, &QPushButton::clicked, this, &TFormfjxx::deleteFittingRow);
    // UnitTree sends nodeClicked for a mouse click only. Moving through the tree by keyboard
    // updates its node labels but leaves the unit list as it is.
    connect(m_tree, &UnitTree::nodeClicked, this, &TFormfjxx::showNode);

    const RegionLimit limit = RegionLimit::current();
    fillRegionBox(this, m_region, m_db, RegionSource::Units, limit, RegionStart::First, {kAllRegions});
    // The opening list carries the region limit alone; the text of the region box counts only from
    // the first search on.
    showUnits(unitList(m_db, UnitListFilter(limit)), QStringLiteral("fjbh"));
    m_tree->start();
}

TFormfjxx::~TFormfjxx() = default;

// The one way a unit list reaches the grid. It stores the statement and its order before running
// them, so that reloadUnits can repeat exactly this list, whether it came from a search or from a
// tree node.
void TFormfjxx::showUnits(const ListStatement &list, const QString &order)
{
    m_lastList = list;
    m_lastOrder = order;
    tryAction(this, [&] {
        m_units->setStatement(list, order);
        // A list with rows should have a current unit, because editing and the fittings work on
        // the current row. A row that the grid has already made current is left alone.
        if (m_units->rowCount() > 0 && m_units->currentRowIndex() < 0)
            m_units->setCurrentRowIndex(0);
    });
    // Called outright and not left to currentRowChanged, so the fittings are also brought up to
    // date when the new list is empty or the current row's position did not change.
    loadFittings();
}

// Without an argument the current unit is kept; with one, the unit of that key becomes the target,
// as for a unit just added. The key is used because a row's index can shift: a new unit sorted in
// at row 2 moves the old row 2 to 3.
void TFormfjxx::reloadUnits(const QVariant &keepIid)
{
    // Has to be read before showUnits, which may replace the rows and make the first one current.
    const QVariant key = keepIid.isValid() ? keepIid : m_units->currentKey();
    showUnits(m_lastList, m_lastOrder);
    if (key.isValid())
        m_units->locateKey(key);
}

// Combines the text, the region and the remark in one filter, on top of the operator's region
// limit. The text is matched against the start of the number or of the name. A node clicked in the
// tree plays no part.
void TFormfjxx::search()
{
    UnitListFilter f(RegionLimit::current());
    f.prefix = m_search->text();
    f.prefixOnName = true;
    f.region = m_region->currentText();
    f.remark = m_remark->text();
    showUnits(unitList(m_db, f), QStringLiteral("fjbh"));
}

// Opens the picker only if the typed text matches some unit. The picker itself is not given the
// text and starts with its full list; the number chosen there replaces the text, and the search is
// left to the operator.
void TFormfjxx::pickIntoSearch()
{
    UnitListFilter f(RegionLimit::current());
    f.prefix = m_search->text();
    f.prefixOnName = true;
    bool any = false;
    // A failed query ends here. Otherwise any would still be false and the operator would be told
    // that there is no such data.
    if (!tryAction(this, [&] { any = hasRows(m_db, unitListQuery(f)); }))
        return;
    if (!any) {
        ui::information(this, QStringLiteral("没有您需要查询的数据！"));
        return;
    }
    if (const auto unit = TFormdcfjxx::pick(this, m_db, false))
        m_search->setText(unit->value(QStringLiteral("fjbh")).toString());
}

// Lists the units of the node, with the ids of its whole subtree in the filter. This list is
// ordered by iid, where a search orders by fjbh, and reloadUnits keeps whichever order was used
// last.
void TFormfjxx::showNode(int nodeId)
{
    UnitListFilter f(RegionLimit::current());
    f.node = nodeId;
    f.nodeIds = m_tree->utils().subtreeIds(nodeId);
    showUnits(unitList(m_db, f), QStringLiteral("iid"));
}

// An empty tree passes, as there is nothing in it to select. Callers then go on without a current
// node.
bool TFormfjxx::needsNode()
{
    if (!m_tree->isEmpty() && !m_tree->hasSelection()) {
        ui::warning(this, QStringLiteral("请先选择在左边树型列表中选择区域!"));
        return false;
    }
    return true;
}

// The right is checked first, so an operator without it is not asked to select a region in vain.
void TFormfjxx::newUnit()
{
    if (!checkRight(this, kRightAdd) || !needsNode())
        return;
    TFormxzfjxx dialog(m_db, this);
    // The dialog gets the labels of the node selected now, and the connection below must be made
    // before exec(), which returns only after the dialog has closed.
    dialog.setNode(m_tree->labels());
    // The list shows the new unit as current, found by its key wherever the order puts it.
    connect(&dialog, &TFormxzfjxx::saved, this, [this](qint64 iid) { reloadUnits(QVariant(iid)); });
    dialog.exec();
}

// Leaves without a message when no row is current; a missing node is reported by needsNode.
void TFormfjxx::editUnit()
{
    if (!checkRight(this, kRightEdit))
        return;
    const int row = m_units->currentRowIndex();
    if (row < 0 || !needsNode())
        return;
    // Taken before the dialog runs, so the reload afterwards aims at the unit that was edited even
    // if the current row changes meanwhile.
    const QVariant iid = m_units->currentKey();
    TFormxgfjxx dialog(m_db, this);
    dialog.setNode(m_tree->labels());
    dialog.load(m_units->record(row));
    dialog.exec();
    // Runs whatever way the dialog was closed. A cancelled edit thus re-reads the list as well and
    // shows what is stored by then.
    reloadUnits(iid);
}

void TFormfjxx::exportList()
{
    // The first column numbers the rows and is left out.
    ExportDBGridToXlsSkipFirstColumn(m_units);
}

// The picture dialog is given the unit's number, not its iid. Neither list is read again
// afterwards.
void TFormfjxx::pictures()
{
    TFormqttp dialog(m_db, this);
    dialog.setUnitNumber(m_units->value(QStringLiteral("fjbh")).toString());
    dialog.exec();
}

// Reads the number from the unit grid's current row each time, so it can be called from any place
// without an argument: by showUnits, by a change of row and after a fitting was saved or deleted.
void TFormfjxx::loadFittings()
{
    m_fittingsUnit = m_units->value(QStringLiteral("fjbh")).toString();
    tryAction(this, [&] {
        m_fittings->setStatement(fittingList(m_db, m_fittingsUnit), QStringLiteral("iid"));
    });
}

// The new fitting is tied to the unit that is current when the dialog opens, by its number and
// name.
void TFormfjxx::addFitting()
{
    if (!checkRight(this, kRightAdd) || m_units->currentRowIndex() < 0)
        return;
    TFormxzwp dialog(m_db, false, this);
    dialog.setUnit(m_units->value(QStringLiteral("fjbh")).toString(),
                   m_units->value(QStringLiteral("fjmc")).toString());
    // The signal carries a unit number, which loadFittings does not take: Qt allows a slot with
    // fewer parameters. The list is refreshed for the current unit.
    connect(&dialog, &TFormxzwp::saved, this, &TFormfjxx::loadFittings);
    dialog.exec();
}

void TFormfjxx::editFitting()
{
    if (!checkRight(this, kRightEdit))
        return;
    const int row = m_fittings->currentRowIndex();
    if (row < 0)
        return;
    TFormxzwp dialog(m_db, true, this);
    // Only the starting point: the dialog reads the stored fitting again and falls back on this
    // row when it cannot.
    dialog.fillFrom(m_fittings->record(row));
    connect(&dialog, &TFormxzwp::saved, this, &TFormfjxx::loadFittings);
    dialog.exec();
}

// Deletes by the row's key and passes the operator of this screen along. The right asked for is
// the one for editing, the same as in editFitting.
void TFormfjxx::deleteFittingRow()
{
    if (!checkRight(this, kRightEdit))
        return;
    const QVariant iid = m_fittings->currentKey();
    if (!iid.isValid())
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除您选择的这条记录吗？"), QStringLiteral("询问")))
        return;
    tryAction(this, [&] { deleteFitting(m_db, iid.toLongLong(), screenOperator(this)); });
    // Also runs after a failed delete, so the list goes back to what the database holds.
    loadFittings();
}

void TFormfjxx::addSiblingRegion()
{
    addRegion(false);
}

void TFormfjxx::addChildRegion()
{
    addRegion(true);
}

// Shared by both menu entries. With "B" selected below "A", child set puts the new region under
// "B", and child not set puts it beside "B" under "A".
void TFormfjxx::addRegion(bool child)
{
    // An empty tree is let through, so that a first region can be added; currentItem() is then
    // null in the calls below.
    if (!m_tree->isEmpty() && !m_tree->hasSelection()) {
        ui::warning(this, QStringLiteral("请先选择一个位置!"));
        return;
    }
    // For a top-level node both captions are the same, because UnitTree takes such a node as its
    // own parent.
    const NodeLabels node = m_tree->labels();
    QString name;
    if (!TFormxzqy::ask(this, node.caption, node.parentCaption, name))
        return;
    if (child)
        m_tree->utils().AddChildNode(name, m_tree->view()->currentItem());
    else
        m_tree->utils().AddNode(name, m_tree->view()->currentItem());
}

// Works in a fixed order: show the node's units, refuse if the region still has any, ask, then
// delete. The question comes last, so nobody confirms a deletion that is refused anyway.
void TFormfjxx::deleteRegion()
{
    // Cleared before any check, so the caption is also empty after a refused or cancelled
    // deletion. The next click on a tree node sets it again.
    login().SelectedRegionCaption.clear();
    if (m_tree->isEmpty())
        return;
    QTreeWidgetItem *item = m_tree->view()->currentItem();
    if (!item) {
        ui::warning(this, QStringLiteral("请先选择一个位置!"));
        return;
    }
    const TNodeData node = m_tree->utils().GetNodeData(item);
    UnitListFilter f(RegionLimit::current());
    f.node = node.Id;
    // Puts the node's units on screen before the check, so the operator has them in view when the
    // warning appears. This list also becomes the one that later reloads repeat.
    showUnits(unitList(m_db, f), QStringLiteral("iid"));
    bool hasUnits = false;
    // If the check itself fails, the deletion stops: hasUnits would still be false and would pass
    // for an empty region.
    if (!tryAction(this, [&] { hasUnits = regionHasUnits(m_db, node.Id); }))
        return;
    if (hasUnits) {
        ui::warning(this, QStringLiteral("此类别下面还有记录，不能删除！"));
        return;
    }
    if (!ui::question(this, QStringLiteral("你确认要删除\"%1\"吗?").arg(node.Caption),
                      QStringLiteral("提示")))
        return;
    m_tree->utils().DeleteNode(item);
}

// Needs a current node in every case; unlike addRegion it has no exception for an empty tree.
void TFormfjxx::renameRegion()
{
    QTreeWidgetItem *item = m_tree->view()->currentItem();
    if (!item) {
        ui::warning(this, QStringLiteral("请先选择一个位置!"));
        return;
    }
    // Read from the node's data to prefill the dialog, which overwrites it only when the operator
    // confirms.
    QString name = m_tree->utils().GetNodeData(item).Caption;
    if (!TFormxgt::ask(this, name))
        return;
    // Reloads only after a rename that succeeded, and keeps the list, its order and the current
    // unit.
    if (m_tree->utils().RenameNode(name, item))
        reloadUnits();
}

} // namespace tv
