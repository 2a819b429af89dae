/*
 * Queries charges in three screens: collected charges with a detail viewer and a printed report,
 * totals by contract with the lines of the chosen contract, and electricity or water charges. Each
 * screen turns its inputs into a filter, builds a ListStatement inside tryAction, gives it to its
 * grid and then takes the status bar total from the same statement. A statement that cannot be
 * built empties the grid, and a grid error ends the query before the total. TFormsfhzcx also keeps
 * its last good statement in m_list, so that printing follows the list shown and not inputs edited
 * since.
 */
#include "queries/summaryscreens.h"

#include "core/base/values.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "core/ui/regionbox.h"
#include "core/ui/statusbar.h"
#include "core/data/lookups.h"
#include "queries/data/refusedfields.h"
#include "leasing/contractpicker.h"
#include "registry/unitpickers.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::queries {

namespace {

const QString kNoData = QStringLiteral("没有您需要查询的数据！");

// The screens call this without items and fill the box later. Filling it selects the first item
// again, so code that adds items afterwards has to repeat the reset done here.
QComboBox *combo(QWidget *owner, const QString &name, const QStringList &items = {})
{
    auto *c = new QComboBox(owner);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(20);
    c->addItems(items);
    // Adding items to an empty combo box makes the first one current, which would then act as a
    // condition nobody chose.
    c->setCurrentIndex(-1);
    c->clearEditText();
    c->setMinimumWidth(110);
    return c;
}

// Sets both label pointers of the caller: label to the caption, total to the value beside it. The
// screens write their sums through total after each query.
QStatusBar *statusBar(QWidget *owner, QLabel *&label, QLabel *&total, const QString &caption)
{
    auto *bar = new ValueBar(owner, QStringLiteral("sb1"), QStringLiteral("%1Panel%2"));
    bar->addPair(caption, QString(), 0, 1, 100);
    label = bar->captionLabel(0);
    total = bar->valueLabel(0);
    return bar;
}

// Gives a read-only list with whole-row selection. The screens act on the current row, so any cell
// of it will do for the operator.
TGrid *listGrid(QWidget *owner, const QString &name, const QList<GridColumn> &columns)
{
    auto *g = new TGrid(owner);
    g->setObjectName(name);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setColumns(columns);
    g->setFooterVisible(false);
    return g;
}

// A column made with visible = false still belongs to the grid's column list, so it can be
// switched on later, as TFormsdcx does with the water readings.
GridColumn col(const char *field, const char *caption, int width = 80, bool visible = true)
{
    return gridColumn(QString::fromLatin1(field), QString::fromUtf8(caption), width, visible);
}

} // namespace

// Builds the printed form of a list from two datasets, the rows and their sums. The caller owns
// the report and has to keep it alive while it is previewed.
std::unique_ptr<report::Report> summaryReport(const ListStatement &list)
{
    auto rep = std::make_unique<report::Report>();
    rep->load(QStringLiteral("TFormsfhzbb"));
    // Uses the same order constant as the grid in TFormsfhzcx, so the rows print in the order seen
    // on the screen.
    rep->addDataset(QStringLiteral("qhz"), list.db, listText(list, kSummaryOrder), list.params);
    // The sums are derived from the list statement itself, so they carry its conditions and
    // parameters and cannot cover a different selection than the rows.
    const ListStatement sums = summarySums(list);
    rep->addDataset(QStringLiteral("qhzsum"), sums.db, sums.text(), sums.params);
    return rep;
}

// ---- TFormdcmx ---------------------------------------------------------------------------

TFormdcmx::TFormdcmx(const ListStatement &lines, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formdcmx"));
    setWindowTitle(QStringLiteral("收费明细查询"));
    // CustomizeWindowHint with the title hint alone leaves a title bar without a close button. The
    // dialog is left through its return button or with Esc, both of which reject.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    DBGrid2 = listGrid(this, QStringLiteral("DBGrid2"),
                       {col("nf", "费用年份", 60), col("yf", "费用月份", 60), col("fjbh", "房屋编号"),
                        col("fjmc", "房屋名称", 100), col("fjlx", "房屋类型"), col("fymc", "收费名称", 100),
                        col("dj", "单价", 60), col("sl", "数量", 60), col("ssje", "金额"),
                        col("sfrq", "收费日期", 90), col("czy", "操作员", 60), col("sgdh", "手工单号", 90)});
    layout->addWidget(DBGrid2, 1);
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("返回"));
    layout->addWidget(spSkinButton2, 0, Qt::AlignRight);
    connect(spSkinButton2, &QPushButton::clicked, this, &QDialog::reject);
    resize(960, 420);
    // The grid already has its columns at this point, and the rows are requested in the
    // constructor, so the caller only needs to run exec.
    DBGrid2->setStatement(lines, kSummaryOrder);
}

// ---- TFormsfhzcx -------------------------------------------------------------------------

TFormsfhzcx::TFormsfhzcx(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formsfhzcx"), QStringLiteral("收费汇总查询"), false, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QGridLayout;
    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    Edit4 = makeEdit(this, QStringLiteral("Edit4"));
    Edit2 = makeDateField(this, QStringLiteral("Edit2"), QStringLiteral("BitBtn1"));
    Edit3 = makeDateField(this, QStringLiteral("Edit3"), QStringLiteral("BitBtn2"));
    bindFields({{Edit2->edit(), fields::kFrom}, {Edit3->edit(), fields::kTo}});
    ComboBox1 = combo(this, QStringLiteral("ComboBox1"));
    ComboBox2 = combo(this, QStringLiteral("ComboBox2"));
    addFieldRow(panel, this, 0,
                {{QStringLiteral("输入房屋编号或名称："), Edit1},
                 {QStringLiteral("用户姓名"), Edit4},
                 {QStringLiteral("所属区域"), ComboBox1}});
    addFieldRow(panel, this, 1,
                {{QStringLiteral("日期从"), Edit2},
                 {QStringLiteral("到"), Edit3},
                 {QStringLiteral("操作员"), ComboBox2}});
    // The three caption and field pairs take columns 0 to 5. The empty column 6 absorbs spare
    // width, so the fields do not stretch.
    panel->setColumnStretch(6, 1);
    layout->addLayout(panel);
    auto *buttons = new QHBoxLayout;
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("查询"), buttons);
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("收费明细"), buttons);
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("导出Excel"), buttons);
    spSkinButton4 = makeButton(this, QStringLiteral("spSkinButton4"), QStringLiteral("打印报表"), buttons);
    spSkinButton8 = makeButton(this, QStringLiteral("spSkinButton8"), QStringLiteral("返回"), buttons);
    buttons->addWidget(makeHint(this, QStringLiteral("提示:不输入条件则查询所有记录")));
    buttons->addStretch();
    layout->addLayout(buttons);
    DBGrid1 = listGrid(this, QStringLiteral("DBGrid1"),
                       {col("", "序号", 40), col("sgdh", "手工单号", 90), col("htbh", "合同编号", 120),
                        col("ssqy", "所属区域", 100), col("fjbh", "房屋号"), col("fjmc", "房屋名称", 100),
                        col("fjlx", "所属楼宇"), col("fkxm", "用户姓名"), col("ssje", "金额"),
                        col("czy", "操作员", 60), col("jzrq", "收费日期", 90), col("sjhm", "手机号码", 100)});
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(statusBar(this, sb1Label, sb1Total, QStringLiteral("收费总金额：")));

    connect(spSkinButton3, &QPushButton::clicked, this, &TFormsfhzcx::spSkinButton3Click);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFormsfhzcx::spSkinButton1Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFormsfhzcx::spSkinButton2Click);
    connect(spSkinButton4, &QPushButton::clicked, this, &TFormsfhzcx::spSkinButton4Click);
    connect(spSkinButton8, &QPushButton::clicked, this, &QWidget::close);
    // "日期从" chosen: the focus goes on to "到".
    connect(Edit2, &DateField::picked, this, [this] { Edit3->edit()->setFocus(); });

    // The range covers the last 30 days up to today: opened on 31 March it starts on 1 March. No
    // query runs on opening; the operator starts it.
    Edit2->setDate(QDate::currentDate().addDays(-30));
    Edit3->setDate(QDate::currentDate());
    fillRegionBox(this, ComboBox1, m_db, RegionSource::ValueList, RegionLimit::current(), RegionStart::Nothing,
                  {kAllRegions});
    tryAction(this, [&] {
        ComboBox2->addItems(lookups::operatorCodes(m_db));
        // Needed after addItems, which has just selected the first operator; the query would
        // otherwise be limited to that code. If the codes cannot be read, the box stays empty and
        // the screen opens all the same.
        ComboBox2->setCurrentIndex(-1);
        ComboBox2->clearEditText();
    });
}

// The members are filled by position: unit, tenant, from, to, region, operator. All are texts, so
// a swapped pair would compile and filter by the wrong field.
SummaryFilter TFormsfhzcx::filter() const
{
    return {Edit1->text(),           Edit4->text(), Edit2->text(), Edit3->text(), ComboBox1->currentText(),
            ComboBox2->currentText()};
}

void TFormsfhzcx::spSkinButton3Click()
{
    // Forgotten before anything can fail. While m_list is empty the detail, export and print
    // buttons do nothing, so none of them can act on the list of an earlier query.
    m_list.reset();
    ListStatement s;
    if (!tryAction(this, [&] { s = summaryList(m_db, filter(), RegionLimit::current()); })) {
        // Conditions that do not read close the list, and its total with it.
        DBGrid1->clear();
        sb1Total->clear();
        return;
    }
    DBGrid1->setStatement(s, kSummaryOrder);
    if (!DBGrid1->lastError().isEmpty())
        return; // shown by the grid
    // Kept only once the grid has taken the statement without an error. A list without rows is
    // kept as well, which is why the other buttons also check the row count.
    m_list = s;
    if (DBGrid1->rowCount() == 0)
        ui::information(this, kNoData);
    // The sum is taken from the statement, not added up from the grid's rows. It is also set when
    // the list is empty, so no earlier total stays behind.
    tryAction(this, [&] { sb1Total->setText(listTotal(s, QStringLiteral("ssje")).toString()); });
}

void TFormsfhzcx::spSkinButton1Click()
{
    if (!m_list || DBGrid1->rowCount() == 0 || DBGrid1->currentRowIndex() < 0)
        return;
    // zdlsh has no column in the grid; it is read from the current row's data. The summary
    // statement therefore has to keep delivering this field, although nothing on the screen shows
    // it.
    const ListStatement lines = summaryLines(m_db, DBGrid1->value(QStringLiteral("zdlsh")).toString(),
                                             DBGrid1->value(QStringLiteral("fjbh")));
    // Looks for rows before the viewer is opened, so a row without details gives a message and not
    // an empty window. A failed check returns without that message, since it says nothing about
    // the data.
    bool any = false;
    if (!tryAction(this, [&] { any = listHasRows(lines); }))
        return;
    if (!any) {
        ui::information(this, kNoData);
        return;
    }
    TFormdcmx viewer(lines, this);
    viewer.exec();
}

void TFormsfhzcx::spSkinButton2Click()
{
    // The first column is the running number 序号, which is left out of the exported sheet.
    if (m_list && DBGrid1->rowCount() > 0)
        ExportDBGridToExcelSkipFirstColumn(DBGrid1);
}

void TFormsfhzcx::spSkinButton4Click()
{
    if (!m_list || DBGrid1->rowCount() == 0)
        return;
    // Prints the statement of the last good query, even if the conditions have been edited since.
    // The report is a temporary that lives until the end of this expression, so preview must have
    // finished with it when it returns.
    tryAction(this, [&] { summaryReport(*m_list)->preview(this); });
}

// ---- TFormhzmxcx -------------------------------------------------------------------------

TFormhzmxcx::TFormhzmxcx(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formhzmxcx"), QStringLiteral("汇总明细查询"), false, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QGridLayout;
    // Builds a field with a lookup button beside it and returns the box that holds both, for use
    // as one field in the panel. The field and the button are created here and handed back through
    // the two reference parameters.
    auto withButton = [&](QLineEdit *&edit, const QString &editName, QToolButton *&button,
                          const QString &buttonName) {
        auto *box = new QWidget(this);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        edit = makeEdit(box, editName);
        button = new QToolButton(box);
        button->setObjectName(buttonName);
        button->setText(QStringLiteral(">>>"));
        // By default a QToolButton takes the focus with Tab but not with a click. With StrongFocus
        // both work, and eventFilter counts a focused button as part of its field.
        button->setFocusPolicy(Qt::StrongFocus);
        // Hidden until eventFilter sees the focus arrive at the field.
        button->hide();
        h->addWidget(edit, 1);
        h->addWidget(button);
        // Both widgets are watched: going from the field to the button must not hide the button,
        // and leaving from either one must.
        edit->installEventFilter(this);
        button->installEventFilter(this);
        return box;
    };
    QWidget *unitBox = withButton(Edit1, QStringLiteral("Edit1"), BitBtn4, QStringLiteral("BitBtn4"));
    QWidget *contractBox = withButton(Edit7, QStringLiteral("Edit7"), BitBtn12, QStringLiteral("BitBtn12"));
    Edit4 = makeEdit(this, QStringLiteral("Edit4"));
    rb1 = new QRadioButton(QStringLiteral("登记日期从"), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    // The two radio buttons share this screen as parent and so exclude each other. filter and
    // showContractLines read only rb2; unchecked means the registration date.
    rb1->setChecked(true);
    rb2 = new QRadioButton(QStringLiteral("收费日期从"), this);
    rb2->setObjectName(QStringLiteral("rb2"));
    Edit2 = makeEdit(this, QStringLiteral("Edit2"));
    Edit3 = makeEdit(this, QStringLiteral("Edit3"));
    Edit5 = makeEdit(this, QStringLiteral("Edit5"));
    Edit6 = makeEdit(this, QStringLiteral("Edit6"));
    bindFields({{Edit2, fields::kFrom}, {Edit3, fields::kTo}, {Edit5, fields::kYear}, {Edit6, fields::kMonth}});
    ComboBox2 = combo(this, QStringLiteral("ComboBox2"));
    ComboBox3 = combo(this, QStringLiteral("ComboBox3"));
    addFieldRow(panel, this, 0,
                {{QStringLiteral("输入编号或名称："), unitBox},
                 {QStringLiteral("用户姓名"), Edit4},
                 {QStringLiteral("合同号"), contractBox}});
    auto *dates = new QHBoxLayout;
    dates->addWidget(rb1);
    dates->addWidget(rb2);
    panel->addLayout(dates, 1, 0, 1, 2);
    auto *range = new QHBoxLayout;
    range->addWidget(Edit2);
    range->addWidget(new QLabel(QStringLiteral("到"), this));
    range->addWidget(Edit3);
    panel->addLayout(range, 1, 2, 1, 2);
    panel->addWidget(new QLabel(QStringLiteral("区域"), this), 1, 4);
    panel->addWidget(ComboBox2, 1, 5);
    addFieldRow(panel, this, 2,
                {{QStringLiteral("费用所在年份"), Edit5},
                 {QStringLiteral("费用所在月份"), Edit6},
                 {QStringLiteral("操作员"), ComboBox3}});
    panel->addWidget(makeHint(this, QStringLiteral("(年份格式：2011，为0表示不属于哪个年份)")), 3, 0, 1, 4);
    panel->setColumnStretch(6, 1);
    layout->addLayout(panel);
    auto *buttons = new QHBoxLayout;
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("查询"), buttons);
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("导出汇总"), buttons);
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("导出明细"), buttons);
    spSkinButton8 = makeButton(this, QStringLiteral("spSkinButton8"), QStringLiteral("返回"), buttons);
    buttons->addWidget(makeHint(this, QStringLiteral("提示:不输入条件则查询所有记录")));
    buttons->addStretch();
    layout->addLayout(buttons);
    DBGrid1 = listGrid(this, QStringLiteral("DBGrid1"),
                       {col("", "序号", 40), col("htbh", "合同编号", 140), col("fkxm", "租户姓名", 120),
                        col("expr1001", "金额", 100)});
    DBGrid2 = listGrid(
        this, QStringLiteral("DBGrid2"),
        {col("", "序号", 40),          col("nf", "年份", 50),        col("yf", "月份", 40),
         col("sfsk", "是否收款", 60),  col("htbh", "合同编号", 120), col("fjbh", "编号"),
         col("ssqy", "所属区域", 90),  col("fjmc", "名称", 90),      col("fjlx", "所属楼宇"),
         col("fymc", "费用名称", 90),  col("fkxm", "用户姓名"),      col("dj", "单价", 60),
         col("sl", "数量", 60),        col("ssje", "金额"),          col("jzrq", "登记日期", 90),
         col("sfrq", "收费日期", 90),  col("czy", "操作员", 60),     col("sgdh", "手工单号", 90),
         col("sjhm", "手机号码", 100), col("bzsm", "摘要说明", 120), col("qtbzsm", "其它说明", 120)});
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(DBGrid1);
    split->addWidget(DBGrid2);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);
    layout->addWidget(statusBar(this, sb1Label, sb1Total, QStringLiteral("汇总金额：")));

    connect(spSkinButton3, &QPushButton::clicked, this, &TFormhzmxcx::spSkinButton3Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFormhzmxcx::spSkinButton2Click);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFormhzmxcx::spSkinButton1Click);
    connect(spSkinButton8, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn4, &QToolButton::clicked, this, &TFormhzmxcx::BitBtn4Click);
    connect(BitBtn12, &QToolButton::clicked, this, &TFormhzmxcx::BitBtn12Click);
    // A click on a row of the upper list shows its contract's lines; moving with the keys
    // does not.
    connect(DBGrid1, &QAbstractItemView::clicked, this, [this] { showContractLines(); });

    Edit2->setText(formatDate(QDate::currentDate().addDays(-30)));
    Edit3->setText(formatDate(QDate::currentDate()));
    tryAction(this, [&] {
        ComboBox3->addItems(lookups::operatorCodes(m_db));
        ComboBox3->setCurrentIndex(-1);
        ComboBox3->clearEditText();
    });
    fillRegionBox(this, ComboBox2, m_db, RegionSource::Units, RegionLimit::current(), RegionStart::AllRegions,
                  {kAllRegions});
}

// Only watches the focus and consumes nothing: the base class gets each event and decides the
// result. Events of other watched objects fall through, because pair returns null pointers for
// them.
bool TFormhzmxcx::eventFilter(QObject *o, QEvent *e)
{
    // The ">>>" button of a field shows while the field or the button has the focus.
    const auto pair = [&](QObject *x) -> std::pair<QLineEdit *, QToolButton *> {
        if (x == Edit1 || x == BitBtn4)
            return {Edit1, BitBtn4};
        if (x == Edit7 || x == BitBtn12)
            return {Edit7, BitBtn12};
        return {nullptr, nullptr};
    };
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
        // These names are structured bindings, which a C++17 lambda cannot capture directly; the
        // init-captures below copy the pointers. Copies are needed anyway, since this call has
        // returned by the time the queued lambda runs.
        const auto [edit, button] = pair(o);
        if (edit) {
            if (e->type() == QEvent::FocusIn) {
                button->show();
            } else {
                // Hidden once the focus has gone elsewhere (checked after it has moved).
                QMetaObject::invokeMethod(
                    this,
                    [edit = edit, button = button] {
                        // Going from Edit1 to BitBtn4, the check finds BitBtn4 focused and the
                        // button stays; going on to Edit4, it finds neither of the pair and hides
                        // it. With no focused widget in the application the result is null, and
                        // the button is hidden too.
                        QWidget *f = QApplication::focusWidget();
                        if (f != edit && f != button)
                            button->hide();
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    return ChildScreen::eventFilter(o, e);
}

// Members are set by name here, so their order does not matter. The texts are passed as typed;
// reading them as dates and numbers is left to contractTotals, inside the caller's tryAction.
ContractTotalsFilter TFormhzmxcx::filter() const
{
    ContractTotalsFilter f;
    f.unit = Edit1->text();
    f.tenant = Edit4->text();
    f.byCollectionDate = rb2->isChecked();
    f.from = Edit2->text();
    f.to = Edit3->text();
    f.year = Edit5->text();
    f.month = Edit6->text();
    f.region = ComboBox2->currentText();
    f.czy = ComboBox3->currentText();
    f.htbh = Edit7->text();
    return f;
}

void TFormhzmxcx::spSkinButton3Click()
{
    // Written into the field itself, so the operator sees which value is used, and done before
    // filter reads it. An empty year or month therefore never reaches contractTotals; the hint
    // below the fields explains the 0 for the year.
    if (Edit5->text().isEmpty())
        Edit5->setText(QStringLiteral("0"));
    if (Edit6->text().isEmpty())
        Edit6->setText(QStringLiteral("0"));
    ListStatement s;
    // When the conditions cannot be read, both lists and the total go, so nothing on the screen
    // seems to answer the new conditions.
    if (!tryAction(this, [&] { s = contractTotals(m_db, filter(), RegionLimit::current()); })) {
        DBGrid1->clear();
        DBGrid2->clear();
        sb1Total->clear();
        return;
    }
    DBGrid1->setStatement(s, kContractTotalsOrder);
    if (!DBGrid1->lastError().isEmpty()) {
        // The lower list belongs to a row of the upper one, so it must not outlast it.
        DBGrid2->clear();
        return; // shown by the grid
    }
    if (DBGrid1->rowCount() == 0)
        ui::information(this, kNoData);
    tryAction(this, [&] { sb1Total->setText(listTotal(s, QStringLiteral("expr1001")).toString()); });
    // Makes sure there is a current row for showContractLines to take its contract from.
    if (DBGrid1->rowCount() > 0)
        DBGrid1->setCurrentRowIndex(0);
    // Called directly because setting the row in code emits no clicked signal. It also runs when
    // nothing was found, and then empties the lower list.
    showContractLines();
}

// Fills the lower list for the current row of the upper one. Only the contract number, the choice
// of date and the operator's region limit are passed on; the unit, tenant, period and operator
// conditions are not. rb2 is read at this moment, so its state when the row is clicked counts, not
// its state at the last query.
void TFormhzmxcx::showContractLines()
{
    // Nothing found above: nothing below either.
    if (DBGrid1->rowCount() == 0 || DBGrid1->currentRowIndex() < 0) {
        DBGrid2->clear();
        return;
    }
    DBGrid2->setStatement(contractLines(m_db, DBGrid1->value(QStringLiteral("htbh")).toString(),
                                        rb2->isChecked(), RegionLimit::current()));
}

void TFormhzmxcx::spSkinButton2Click()
{
    if (DBGrid1->rowCount() > 0)
        ExportDBGridToXlsSkipFirstColumn(DBGrid1);
}

// The button numbers cross the grid numbers: spSkinButton1 exports the lines in DBGrid2,
// spSkinButton2 the totals in DBGrid1.
void TFormhzmxcx::spSkinButton1Click()
{
    if (DBGrid2->rowCount() > 0)
        ExportDBGridToXlsSkipFirstColumn(DBGrid2);
}

void TFormhzmxcx::BitBtn4Click()
{
    tryAction(this, [&] {
        // The typed text is only tested here and is not handed to the picker. If no unit begins
        // with it, the message replaces the picker; the return leaves just the lambda.
        if (!anyUnitBeginningWith(m_db, Edit1->text())) {
            ui::information(this, kNoData);
            return;
        }
        if (const auto unit = TFormdcfjxx::pick(this, m_db, false))
            Edit1->setText(unit->value(QStringLiteral("fjbh")).toString());
    });
}

// Unlike the unit lookup, this picker receives the typed text. A cancelled choice leaves Edit7
// unchanged.
void TFormhzmxcx::BitBtn12Click()
{
    tryAction(this, [&] {
        if (const auto contract = leasing::TFormdchtxx::pick(this, m_db, Edit7->text(), false))
            Edit7->setText(contract->value(QStringLiteral("htbh")).toString());
    });
}

// ---- TFormsdcx ---------------------------------------------------------------------------

TFormsdcx::TFormsdcx(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formsdcx"), QStringLiteral("水电费查询"), false, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QGridLayout;
    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    Edit4 = makeEdit(this, QStringLiteral("Edit4"));
    Edit2 = makeEdit(this, QStringLiteral("Edit2"));
    Edit3 = makeEdit(this, QStringLiteral("Edit3"));
    ComboBox1 = combo(this, QStringLiteral("ComboBox1"));
    bindFields({{Edit2, fields::kYear}, {Edit3, fields::kMonth}});
    rb3 = new QRadioButton(kElectricityName, this);
    rb3->setObjectName(QStringLiteral("rb3"));
    // Set before the toggled signals are connected, so it starts no query. It also matches the
    // grid's first columns, where the electricity readings are visible and the water readings
    // hidden.
    rb3->setChecked(true);
    rb4 = new QRadioButton(kWaterName, this);
    rb4->setObjectName(QStringLiteral("rb4"));
    addFieldRow(panel, this, 0,
                {{QStringLiteral("输入房屋编号或名称："), Edit1},
                 {QStringLiteral("用户姓名"), Edit4},
                 {QStringLiteral("所属区域"), ComboBox1}});
    addFieldRow(panel, this, 1, {{QStringLiteral("年份"), Edit2}, {QStringLiteral("月份"), Edit3}});
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(rb3);
    kinds->addWidget(rb4);
    panel->addLayout(kinds, 1, 4, 1, 2);
    panel->setColumnStretch(6, 1);
    layout->addLayout(panel);
    auto *buttons = new QHBoxLayout;
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("查询"), buttons);
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("导出Excel"), buttons);
    spSkinButton8 = makeButton(this, QStringLiteral("spSkinButton8"), QStringLiteral("返回"), buttons);
    buttons->addWidget(makeHint(this, QStringLiteral("提示:不输入条件则查询所有记录")));
    buttons->addStretch();
    layout->addLayout(buttons);
    // The type columns show from the start; the reading columns follow the kind.
    DBGrid4 = listGrid(this, QStringLiteral("DBGrid4"),
                       {col("", "序号", 40),
                        col("sgdh", "手工单号", 90),
                        col("nf", "年份", 50),
                        col("yf", "月份", 40),
                        col("fjbh", "房屋编号"),
                        col("fjmc", "房屋名称", 100),
                        col("fjlx", "房屋类型"),
                        col("sflx", "收费类型"),
                        col("fymc", "费用名称", 80, false),
                        col("scdbsl", "上次电表数"),
                        col("bcdbsl", "本次电表数"),
                        col("scsbsl", "上次水表数", 80, false),
                        col("bcsbsl", "本次水表数", 80, false),
                        col("sl", "数量", 60),
                        col("dj", "单价", 60),
                        col("ysfje", "应收金额"),
                        col("zkje", "折扣金额"),
                        col("ssje", "实收金额"),
                        col("czy", "操作员", 60),
                        col("sfrq", "登记日期", 90)});
    layout->addWidget(DBGrid4, 1);
    layout->addWidget(statusBar(this, sb1Label, sb1Total, QStringLiteral("实收金额合计：")));

    connect(spSkinButton3, &QPushButton::clicked, this, &TFormsdcx::spSkinButton3Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFormsdcx::spSkinButton2Click);
    connect(spSkinButton8, &QPushButton::clicked, this, &QWidget::close);
    // A change of kind swaps the reading columns and queries again; clicking the chosen kind
    // does nothing.
    connect(rb3, &QRadioButton::toggled, this, [this](bool on) {
        // One change toggles both buttons: choosing water switches rb3 off and rb4 on. Reacting
        // only to the button that goes on gives one query per change. The columns are swapped
        // first, so the new rows arrive under the right headings.
        if (on) {
            showReadings();
            spSkinButton3Click();
        }
    });
    connect(rb4, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            showReadings();
            spSkinButton3Click();
        }
    });

    const QDate today = QDate::currentDate();
    Edit2->setText(today.toString(QStringLiteral("yyyy")));
    // "MM" pads the month, so March is entered as "03".
    Edit3->setText(today.toString(QStringLiteral("MM")));
    const RegionLimit limit = RegionLimit::current();
    fillRegionBox(ComboBox1, {}, limit, RegionStart::Nothing);
}

// Shows the pair of reading columns that fits the chosen kind. For water, scdbsl and bcdbsl are
// hidden while scsbsl and bcsbsl appear; for electricity it is the other way round.
void TFormsdcx::showReadings()
{
    const bool electricity = rb3->isChecked();
    QList<GridColumn> cols = DBGrid4->columns();
    for (GridColumn &c : cols) {
        if (c.field == QLatin1String("scdbsl") || c.field == QLatin1String("bcdbsl"))
            c.visible = electricity;
        else if (c.field == QLatin1String("scsbsl") || c.field == QLatin1String("bcsbsl"))
            c.visible = !electricity;
        else
            continue;
        // Reached only for the four reading columns, as the others have gone on with continue.
        // They get back 80, the default width of col, while the rest keep what columns() returned.
        c.width = 80;
    }
    // cols is a copy, so the changes take effect only when it is handed back.
    DBGrid4->setColumns(cols);
}

// Filled by position: unit, tenant, year, month, region, kind. The kind depends on rb4 alone, so
// anything but a checked water button means electricity.
MeterFilter TFormsdcx::filter() const
{
    return {Edit1->text(),
            Edit4->text(),
            Edit2->text(),
            Edit3->text(),
            ComboBox1->currentText(),
            rb4->isChecked() ? MeterKind::Water : MeterKind::Electricity};
}

void TFormsdcx::spSkinButton3Click()
{
    ListStatement s;
    if (!tryAction(this, [&] { s = meterLines(m_db, filter(), RegionLimit::current()); })) {
        DBGrid4->clear();
        return;
    }
    DBGrid4->setStatement(s, kMeterOrder);
    if (!DBGrid4->lastError().isEmpty())
        return; // shown by the grid
    // Adds up ssje, the amount received, not ysfje, the amount due. As in the other screens the
    // sum comes from the statement just given to the grid.
    tryAction(this, [&] { sb1Total->setText(listTotal(s, QStringLiteral("ssje")).toString()); });
}

void TFormsdcx::spSkinButton2Click()
{
    // Leaves out the running number in the first column, and does nothing for an empty list.
    if (DBGrid4->rowCount() > 0)
        ExportDBGridToExcelSkipFirstColumn(DBGrid4);
}

} // namespace tv::queries
