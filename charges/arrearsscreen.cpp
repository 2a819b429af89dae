/*
 * Builds a two-page search screen for unpaid charges and runs its searches, totals and deletions.
 * A search button goes through query, which turns the page's fields into a statement, to showList,
 * which loads the grid, remembers the statement in m_query and fills the totals bar. A deletion
 * works on the current row and then replays the remembered statement, so the list comes back under
 * the conditions of the last search even if the fields have changed since. Page number 0 or 1
 * selects the grid, the bar and the slot of m_query, and must mean the same in all these methods.
 */
#include "charges/arrearsscreen.h"

#include "core/base/error.h"
#include "core/base/values.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/data/lookups.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "core/ui/regionbox.h"
#include "core/ui/statusbar.h"
#include "registry/data/tenant.h"
#include "registry/data/unitdata.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tv::charges {

namespace {

// Editable by default, so an operator may type a value that the list does not hold. NoInsert keeps
// such text from being added to the list when Enter is pressed. The width is only a minimum, and a
// layout may still stretch the box.
QComboBox *combo(QWidget *parent, const QString &name, bool editable = true, int width = 110)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(width);
    return c;
}

// Whole rows are selected and cells cannot be edited, because the one action on a row, deletion,
// concerns the document behind it. The grid's own footer is off; the totals go to a ValueBar under
// the grid.
TGrid *arrearsGrid(QWidget *parent, const QString &name, const QList<GridColumn> &cols)
{
    auto *g = new TGrid(parent);
    g->setObjectName(name);
    g->setColumns(cols);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setFooterVisible(false);
    return g;
}

} // namespace

// m_db serves lookups, lists and totals; m_local is only handed on to the deletion. Widgets are
// built first, then filled, and the signals are connected last, so filling the dates and lists
// starts none of this screen's slots.
TFormqfcx::TFormqfcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : ChildScreen(QStringLiteral("Formqfcx"), QStringLiteral("欠费查询"), false, parent), m_db(db),
      m_local(local)
{
    auto *layout = new QVBoxLayout(this);
    pg1 = new QTabWidget(this);
    pg1->setObjectName(QStringLiteral("pg1"));
    layout->addWidget(pg1);

    // ---- 水电费欠费查询
    auto *page1 = new QWidget(pg1);
    auto *v1 = new QVBoxLayout(page1);
    auto *f1 = new QGridLayout;
    ComboBox1 = combo(page1, QStringLiteral("ComboBox1"), true, 80);
    // 0 heads the year list as it does the month list, and query puts the same 0 into a box left
    // empty. The years stop at 2040, but the box is editable, so a later one can be typed.
    ComboBox1->addItem(QStringLiteral("0"));
    for (int y = 2011; y <= 2040; ++y)
        ComboBox1->addItem(QString::number(y));
    ComboBox1->setMaxVisibleItems(30);
    ComboBox2 = combo(page1, QStringLiteral("ComboBox2"), true, 60);
    for (int m = 0; m <= 12; ++m)
        ComboBox2->addItem(QString::number(m));
    bindFields({{ComboBox1, QStringLiteral("nf")}, {ComboBox2, QStringLiteral("yf")}});
    ComboBox3 = combo(page1, QStringLiteral("ComboBox3"));
    // The two radio buttons share page1 as parent, which makes them exclusive in Qt: checking one
    // unchecks the other. That is why the rest of the code reads rb1 alone and takes "not rb1" as
    // water.
    rb1 = new QRadioButton(QStringLiteral("电费"), page1);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb1->setChecked(true);
    rb2 = new QRadioButton(QStringLiteral("水费"), page1);
    rb2->setObjectName(QStringLiteral("rb2"));
    ComboBox7 = combo(page1, QStringLiteral("ComboBox7"));
    ComboBox9 = combo(page1, QStringLiteral("ComboBox9"));
    addFieldRow(f1, page1, 0,
                {{QStringLiteral("年份"), ComboBox1},
                 {QStringLiteral("月份"), ComboBox2},
                 {QStringLiteral("房间号"), ComboBox3}});
    f1->addWidget(rb1, 0, 6);
    f1->addWidget(rb2, 0, 7);
    f1->addWidget(new QLabel(QStringLiteral("所属区域"), page1), 1, 0);
    f1->addWidget(ComboBox7, 1, 1, 1, 3);
    f1->addWidget(new QLabel(QStringLiteral("操作员"), page1), 1, 4);
    f1->addWidget(ComboBox9, 1, 5);
    // The empty column after the last field takes the spare width, so the fields stay together on
    // the left when the window grows.
    f1->setColumnStretch(8, 1);
    v1->addLayout(f1);
    auto *b1 = new QHBoxLayout;
    spSkinButton1 = makeButton(page1, QStringLiteral("spSkinButton1"), QStringLiteral("欠费查询"), b1);
    spSkinButton2 = makeButton(page1, QStringLiteral("spSkinButton2"), QStringLiteral("导出Excel"), b1);
    spSkinButton7 = makeButton(page1, QStringLiteral("spSkinButton7"), QStringLiteral("删除"), b1);
    spSkinButton3 = makeButton(page1, QStringLiteral("spSkinButton3"), QStringLiteral("返回"), b1);
    auto *note = makeHint(page1, QStringLiteral("注：不输入查询条件,则查询所有数据！"));
    b1->addWidget(note);
    b1->addStretch();
    v1->addLayout(b1);
    // The water readings scsbsl and bcsbsl start with the flag false and the electricity readings
    // without it, which agrees with rb1 being checked at the start; rbClick swaps the two pairs
    // later. zdlsh, fjbh and fjmc must stay in both grids, since deleteClick reads them by these
    // names.
    DBGrid3 = arrearsGrid(page1, QStringLiteral("DBGrid3"),
                          {gridColumn(QStringLiteral("zdlsh"), QStringLiteral("自动流水号"), 130),
                           gridColumn(QStringLiteral("fjbh"), QStringLiteral("房间编号")),
                           gridColumn(QStringLiteral("fjmc"), QStringLiteral("房间名称"), 100),
                           gridColumn(QStringLiteral("fjlx"), QStringLiteral("房间类型")),
                           gridColumn(QStringLiteral("sflx"), QStringLiteral("收费类型"), 80, false),
                           gridColumn(QStringLiteral("fymc"), QStringLiteral("费用名称"), 100),
                           gridColumn(QStringLiteral("scdbsl"), QStringLiteral("上次电表数")),
                           gridColumn(QStringLiteral("bcdbsl"), QStringLiteral("本次电表数")),
                           gridColumn(QStringLiteral("scsbsl"), QStringLiteral("上次水表数"), 80, false),
                           gridColumn(QStringLiteral("bcsbsl"), QStringLiteral("本次水表数"), 80, false),
                           gridColumn(QStringLiteral("sl"), QStringLiteral("数量")),
                           gridColumn(QStringLiteral("dj"), QStringLiteral("单价")),
                           gridColumn(QStringLiteral("ysfje"), QStringLiteral("应收金额")),
                           gridColumn(QStringLiteral("zkje"), QStringLiteral("折扣金额")),
                           gridColumn(QStringLiteral("ssje"), QStringLiteral("实收金额")),
                           gridColumn(QStringLiteral("czy"), QStringLiteral("操作员")),
                           gridColumn(QStringLiteral("nf"), QStringLiteral("年份"), 50),
                           gridColumn(QStringLiteral("yf"), QStringLiteral("月份"), 40),
                           gridColumn(QStringLiteral("jzrq"), QStringLiteral("登记日期"), 90),
                           gridColumn(QStringLiteral("sjhm"), QStringLiteral("手机号码"), 100),
                           gridColumn(QStringLiteral("sgdh"), QStringLiteral("手工单号")),
                           gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"))});
    v1->addWidget(DBGrid3, 1);
    sb1 = new ValueBar(page1, QStringLiteral("sb1"));
    // Values are later set by position: 0 is the amount due, 1 the amount received. Changing the
    // order here means changing showList and rbClick as well.
    sb1->addPair(QStringLiteral("合计应收"), QString(), 120);
    sb1->addPair(QStringLiteral("合计实收"), QString(), 120);
    v1->addWidget(sb1);
    pg1->addTab(page1, QStringLiteral("水电费欠费查询"));

    // ---- 其它欠费查询
    auto *page2 = new QWidget(pg1);
    auto *v2 = new QVBoxLayout(page2);
    auto *f2 = new QGridLayout;
    ComboBox6 = combo(page2, QStringLiteral("ComboBox6"));
    Edit1 = new DateField(page2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new DateField(page2);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    bindFields({{Edit1->edit(), QStringLiteral("jzrq_from")}, {Edit2->edit(), QStringLiteral("jzrq_to")}});
    ComboBox8 = combo(page2, QStringLiteral("ComboBox8"));
    ComboBox10 = combo(page2, QStringLiteral("ComboBox10"));
    addFieldRow(f2, page2, 0,
                {{QStringLiteral("房间号"), ComboBox6},
                 {QStringLiteral("登记日期从"), Edit1},
                 {QStringLiteral("到"), Edit2}});
    addFieldRow(f2, page2, 1,
                {{QStringLiteral("所属区域"), ComboBox8}, {QStringLiteral("操作员"), ComboBox10}});
    f2->setColumnStretch(6, 1);
    v2->addLayout(f2);
    auto *b2 = new QHBoxLayout;
    spSkinButton4 = makeButton(page2, QStringLiteral("spSkinButton4"), QStringLiteral("欠费查询"), b2);
    spSkinButton5 = makeButton(page2, QStringLiteral("spSkinButton5"), QStringLiteral("导出Excel"), b2);
    spSkinButton6 = makeButton(page2, QStringLiteral("spSkinButton6"), QStringLiteral("返回"), b2);
    spSkinButton8 = makeButton(page2, QStringLiteral("spSkinButton8"), QStringLiteral("删除"), b2);
    b2->addStretch();
    v2->addLayout(b2);
    DBGrid2 = arrearsGrid(page2, QStringLiteral("DBGrid2"),
                          {gridColumn(QStringLiteral("zdlsh"), QStringLiteral("自动流水号"), 130),
                           gridColumn(QStringLiteral("fjbh"), QStringLiteral("房间编号")),
                           gridColumn(QStringLiteral("fjmc"), QStringLiteral("房间名称"), 100),
                           gridColumn(QStringLiteral("fjlx"), QStringLiteral("房间类型")),
                           gridColumn(QStringLiteral("fymc"), QStringLiteral("收费名称"), 100),
                           gridColumn(QStringLiteral("dj"), QStringLiteral("单价")),
                           gridColumn(QStringLiteral("sl"), QStringLiteral("数量")),
                           gridColumn(QStringLiteral("ssje"), QStringLiteral("金额")),
                           gridColumn(QStringLiteral("jzrq"), QStringLiteral("登记日期"), 90),
                           gridColumn(QStringLiteral("czy"), QStringLiteral("操作员")),
                           gridColumn(QStringLiteral("sgdh"), QStringLiteral("手工单号")),
                           gridColumn(QStringLiteral("nf"), QStringLiteral("费用年份")),
                           gridColumn(QStringLiteral("yf"), QStringLiteral("费用月份")),
                           gridColumn(QStringLiteral("sjhm"), QStringLiteral("手机号码"), 100),
                           gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"))});
    v2->addWidget(DBGrid2, 1);
    sb2 = new ValueBar(page2, QStringLiteral("sb2"));
    // This bar has a single value, the amount received, at position 0. The loop in showList that
    // blanks the totals counts on one value here and two in sb1.
    sb2->addPair(QStringLiteral("合计实收"), QString(), 120);
    v2->addWidget(sb2);
    pg1->addTab(page2, QStringLiteral("其它欠费查询"));

    // Value lists and the region limit; no query runs yet.
    const QDate today = QDate::currentDate();
    // The second page opens on the last thirty days: on 31 March the range runs from 1 March to 31
    // March.
    Edit1->setDate(today.addDays(-30));
    Edit2->setDate(today);
    tryAction(this, [&] {
        // Every unit is offered; the lists' conditions hold the operator's region limit.
        const QStringList units = registry::unitNumbers(m_db, RegionLimit{kAllRegions});
        // Units and operators are both read before the first box is filled, so if either read
        // throws, no box has received items.
        const QStringList users = lookups::operatorCodes(m_db);
        for (QComboBox *c : {ComboBox3, ComboBox6}) {
            c->addItems(units);
            // Adding items to an empty box makes the first one current, which would narrow the
            // first search to that unit. Clearing the text leaves the condition open.
            c->setCurrentText(QString());
        }
        for (QComboBox *c : {ComboBox9, ComboBox10}) {
            c->addItems(users);
            c->setCurrentText(QString());
        }
        for (QComboBox *c : {ComboBox7, ComboBox8})
            fillRegionBox(this, c, m_db, RegionSource::ValueList, RegionLimit::current(), RegionStart::Nothing,
                          {kAllRegions});
    });

    connect(spSkinButton1, &QPushButton::clicked, this, &TFormqfcx::spSkinButton1Click);
    connect(spSkinButton4, &QPushButton::clicked, this, &TFormqfcx::spSkinButton4Click);
    // Both delete buttons share one slot, which tells the pages apart by the current tab.
    connect(spSkinButton7, &QPushButton::clicked, this, &TFormqfcx::deleteClick);
    connect(spSkinButton8, &QPushButton::clicked, this, &TFormqfcx::deleteClick);
    connect(spSkinButton2, &QPushButton::clicked, this, [this] {
        if (DBGrid3->rowCount() > 0)
            ExportDBGridToXlsSkipFirstColumn(DBGrid3);
    });
    connect(spSkinButton5, &QPushButton::clicked, this, [this] {
        if (DBGrid2->rowCount() > 0)
            ExportDBGridToXlsSkipFirstColumn(DBGrid2);
    });
    connect(spSkinButton3, &QPushButton::clicked, this, &QWidget::close);
    connect(spSkinButton6, &QPushButton::clicked, this, &QWidget::close);
    // clicked is used rather than toggled, which would fire twice per change, once for each
    // button. It also fires when the button already chosen is pressed, and that empties the list
    // too.
    connect(rb1, &QRadioButton::clicked, this, &TFormqfcx::rbClick);
    connect(rb2, &QRadioButton::clicked, this, &TFormqfcx::rbClick);
    connect(Edit1, &DateField::picked, this, [this] { Edit2->edit()->setFocus(); });
    // This must stay after both addTab calls. Adding the first tab already emits currentChanged,
    // and pg1Change touches DBGrid2, which does not exist at that moment.
    connect(pg1, &QTabWidget::currentChanged, this, &TFormqfcx::pg1Change);
}

// The member hides the free function of the same name, so the tv:: is needed: without it the call
// would find this method again and recurse without end.
QString TFormqfcx::panelText(QStatusBar *bar, int panel) const
{
    return tv::panelText(bar, panel);
}

TGrid *TFormqfcx::currentGrid() const
{
    return pg1->currentIndex() == 0 ? DBGrid3 : DBGrid2;
}

// Builds the statement from the fields of the given page. The grid is emptied first, so if
// building the statement throws, no rows of an earlier search remain that could be taken for the
// new result or be deleted.
void TFormqfcx::query(int page)
{
    TGrid *grid = page == 0 ? DBGrid3 : DBGrid2;
    grid->clear();
    // Read anew for each search and passed apart from the region the operator chose, so the limit
    // applies even when the region box is empty.
    const RegionLimit limit = RegionLimit::current();
    ListStatement q;
    if (page == 0) {
        // An empty year or month is written back into its box as 0, so the operator sees what was
        // searched: 2024 with an empty month goes in as 2024 and 0.
        for (QComboBox *c : {ComboBox1, ComboBox2})
            if (c->currentText().trimmed().isEmpty())
                c->setCurrentText(QStringLiteral("0"));
        // The values are matched by position: year, month, unit, electricity or not, region,
        // operator. Most are strings, so two of them swapped would still compile and search the
        // wrong column.
        q = utilityArrears({ComboBox1->currentText(), ComboBox2->currentText(), ComboBox3->currentText(),
                            rb1->isChecked(), ComboBox7->currentText(), ComboBox9->currentText()},
                           limit);
    } else {
        q = otherArrears({ComboBox6->currentText(), Edit1->text(), Edit2->text(), ComboBox8->currentText(),
                          ComboBox10->currentText()},
                         limit);
    }
    showList(page, q);
}

// Loads one page from a statement, a new one from query or the remembered one from deleteClick. In
// the second case list refers to m_query[page] itself; the work is done on the copy q, which then
// replaces that slot.
void TFormqfcx::showList(int page, const ListStatement &list)
{
    TGrid *grid = page == 0 ? DBGrid3 : DBGrid2;
    grid->clear();
    ListStatement q = list;
    // The statement builders are given no connection, so it is set here, before the grid runs the
    // statement.
    q.db = m_db;
    grid->setStatement(q);
    // Stored before the error check, so the slot holds the last statement tried, whether or not it
    // loaded.
    m_query[page] = q;
    if (!grid->lastError().isEmpty()) {
        // The grid has shown the failure; no totals stand for a list that is not there.
        for (int i = 0; i < (page == 0 ? 2 : 1); ++i)
            (page == 0 ? sb1 : sb2)->setValue(i, QString());
        return;
    }
    // The totals come from the same statement as the grid, not from the fields, so they cover the
    // rows of this search even after a deletion has reloaded it.
    const ArrearsTotals t = arrearsTotals(m_db, q);
    if (page == 0) {
        sb1->setValue(0, t.due.toString());
        sb1->setValue(1, t.received.toString());
    } else {
        sb2->setValue(0, t.received.toString());
    }
}

// An exception from building the statement or from the totals ends in tryAction and does not
// travel on into Qt's event loop.
void TFormqfcx::spSkinButton1Click()
{
    tryAction(this, [&] { query(0); });
}

void TFormqfcx::spSkinButton4Click()
{
    tryAction(this, [&] { query(1); });
}

// Shows the meter columns of the chosen kind and empties the list and both totals, since the old
// rows belong to the other kind. With 水费 chosen, scsbsl and bcsbsl appear while scdbsl and bcdbsl
// go. No search runs until the button is pressed.
void TFormqfcx::rbClick()
{
    const bool electricity = rb1->isChecked();
    // This is a copy of the column list, so the changed flags take effect only through setColumns
    // below. Columns named in neither branch keep their visibility.
    QList<GridColumn> cols = DBGrid3->columns();
    for (GridColumn &c : cols) {
        if (c.field == QLatin1String("scdbsl") || c.field == QLatin1String("bcdbsl"))
            c.visible = electricity;
        else if (c.field == QLatin1String("scsbsl") || c.field == QLatin1String("bcsbsl"))
            c.visible = !electricity;
    }
    DBGrid3->setColumns(cols);
    DBGrid3->clear();
    sb1->setValue(0, QString());
    sb1->setValue(1, QString());
}

// Both lists are emptied on a change of page, so the page that comes up holds no rows until it is
// searched again, and deleteClick finds nothing to act on.
void TFormqfcx::pg1Change()
{
    DBGrid3->clear();
    DBGrid2->clear();
}

// Deletes the document behind the current row in fixed steps: a row must be current, the operator
// must be the administrator, and the question must be confirmed. Nothing is changed before the
// last of these.
void TFormqfcx::deleteClick()
{
    const int page = pg1->currentIndex();
    TGrid *grid = currentGrid();
    // Without rows, or with no current row (a negative index), the button does nothing and gives
    // no message.
    if (grid->rowCount() == 0 || grid->currentRowIndex() < 0)
        return;
    if (!isAdmin(login().CurrentUserCode)) {
        ui::warning(this, kNotAdminMessage);
        return;
    }
    // The keys are read before the question is asked, so what is deleted is exactly what the
    // operator saw named in it. zdlsh and fjbh go together to the deletion; fjmc serves only the
    // question.
    const QString zdlsh = grid->value(QStringLiteral("zdlsh")).toString();
    const QString fjbh = grid->value(QStringLiteral("fjbh")).toString();
    const QString fjmc = grid->value(QStringLiteral("fjmc")).toString();
    if (!ui::question(this,
                      QStringLiteral("您确定要删除房间号为") + fjbh + QStringLiteral("名称为 ") + fjmc +
                          QStringLiteral(";自动流水号 ") + zdlsh + QStringLiteral("的记录吗？"),
                      QStringLiteral("询问")))
        return;
    // If the deletion fails, the list stays as it was and no success is announced. Once it has
    // gone through, a failing reload below holds back only the message, not the deletion.
    if (!tryAction(this, [&] { deleteArrearsDocument(m_db, m_local, zdlsh, fjbh, Operator::current()); }))
        return;
    // The list and its totals as they now stand.
    if (tryAction(this, [&] { showList(page, m_query[page]); }))
        ui::information(this, QStringLiteral("整张收费单据已删除成功！"));
}

} // namespace tv::charges
