/*
 * Searches charge lines by the boxes at the top, lists them in a grid and lets the operator mark,
 * delete, export and print them. A query parses the boxes into m_filter; relisting, marking,
 * reports and slips then use that stored filter, so later edits in the boxes count for nothing
 * until the query runs again. Ticks are kept in m_ticks by line id, outside the grid, and are
 * handed to the list statement, the batches and the slip printing alike. After a marking the list
 * is read again from the database instead of being patched in place. m_queried separates "no query
 * yet" from "a query that found nothing".
 */
#include "queries/chargequeryscreen.h"
#include "queries/data/summaries.h"

#include "billing/formfields.h"
#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/lookups.h"
#include "core/grid/batch.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/rights.h"
#include "core/ui/regionbox.h"
#include "core/ui/rqts.h"
#include "core/ui/ui.h"
#include "leasing/contractpicker.h"
#include "registry/unitpickers.h"
#include "report/report.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

namespace tv::queries {

using billing::filterCombo;
using billing::listColumn;
using billing::tickColumn;

// The field names are also looked up elsewhere in the screen: the tick rule uses xz, the footer
// caption sits on sfsk and the total is read from ssje, so renaming a column here means changing
// those uses too. The keys iid and zdlsh are read from the rows without being columns.
QList<GridColumn> TFormsfmxcx::gridColumns()
{
    GridColumn remark = listColumn("qtbzsm", "其它说明", 120);
    // Opens this column for editing. An edit is saved by the valueWritten handler in build(),
    // which ignores other field names, so making a second column editable needs a branch there as
    // well.
    remark.readOnly = false;
    return {tickColumn("xz"),
            listColumn("sfsk", "收款否", 50),
            listColumn("nf", "年份", 50),
            listColumn("yf", "月份", 40),
            listColumn("ssqy", "所属区域"),
            listColumn("htbh", "合同编号", 110),
            listColumn("fjbh", "房间编号"),
            listColumn("fjmc", "房间名称"),
            listColumn("fylx", "费用名称", 100),
            listColumn("bzsm", "备注说明", 110),
            listColumn("fkxm", "房客姓名"),
            listColumn("dj", "单价", 60),
            listColumn("sl", "数量", 60),
            listColumn("ysfje", "应收费金额", 90, true),
            listColumn("ssje", "金额", 90, true),
            listColumn("wsje", "未收费金额", 90, true),
            listColumn("jzrq", "登记日期", 85),
            listColumn("sfrq", "收费日期", 85),
            listColumn("zqyf", "收费周期(月)", 85),
            listColumn("sgdh", "手工单号"),
            listColumn("sjhm", "手机号码", 95),
            listColumn("skfs", "收款方式", 65),
            listColumn("skr", "收款人", 65),
            remark,
            listColumn("czy", "操作员", 60)};
}

// Works from its arguments alone, without the screen's state. A failing statement is not reported
// here; the caller has to look at the grid's lastError(), as showResult() does.
void TFormsfmxcx::applyQuery(TGrid *grid, const QSqlDatabase &db, const DetailFilter &f,
                             const RegionLimit &limit, const TickSet &ticks)
{
    grid->setFindTable(QStringLiteral("zf_fjsfmxb"));
    grid->setStatement(detailList(db, f, limit, ticks), kDetailOrder);
}

// The order matters: build() creates the widgets, fillLists() puts the default dates and choices
// into them, and the first query reads those boxes. The screen therefore opens with a list already
// loaded. The main connection holds the charge data, while the local one receives the tables the
// slips are printed from.
TFormsfmxcx::TFormsfmxcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : ChildScreen(QStringLiteral("Formsfmxcx"), QStringLiteral("收费明细查询"), true, parent), m_db(db),
      m_local(local)
{
    build();
    fillLists();
    BitBtn5Click();
}

TFormsfmxcx::~TFormsfmxcx() = default;

bool TFormsfmxcx::eventFilter(QObject *o, QEvent *e)
{
    // Each picker field with its button. A further picker needs an entry here and a withButton()
    // call in build(), which installs this filter on both widgets.
    const std::pair<QObject *, QPushButton *> pairs[] = {{Edit1, BitBtn4}, {Edit7, BitBtn12}};
    for (const auto &[edit, button] : pairs) {
        if (o != edit && o != button)
            continue;
        if (e->type() == QEvent::FocusIn) {
            button->show();
        } else if (e->type() == QEvent::FocusOut) {
            // The lambda below captures plain copies, because a structured binding cannot be
            // captured before C++20. The field serves just for a pointer comparison, so a QObject
            // pointer is enough.
            QPushButton *b = button;
            QObject *field = edit;
            // The decision waits for the next turn of the event loop, when the new focus widget is
            // known. Hiding at once would remove the button while the focus is moving from the
            // field to it, and the click would be lost. With the button as context object the call
            // is dropped if the button is destroyed first.
            QTimer::singleShot(0, b, [b, field] {
                QWidget *f = QApplication::focusWidget();
                if (f != b && f != field)
                    b->hide();
            });
        }
    }
    // The event is passed on in either case, so the field and the button still handle their focus
    // changes themselves.
    return ChildScreen::eventFilter(o, e);
}

void TFormsfmxcx::build()
{
    auto *outer = new QVBoxLayout(this);
    auto *panel = new QGroupBox(this);
    panel->setObjectName(QStringLiteral("spSkinPanel1"));
    auto *g = new QGridLayout(panel);
    outer->addWidget(panel);
    const auto label = [this](const QString &t, bool red = false) {
        auto *l = new QLabel(t, this);
        if (red)
            l->setStyleSheet(QStringLiteral("color: red"));
        return l;
    };
    // A picker's ">>>" shows while its field or the button itself has the focus.
    const auto withButton = [this](QLineEdit *e, QPushButton *b) {
        e->installEventFilter(this);
        b->installEventFilter(this);
        auto *w = new QWidget(this);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        h->addWidget(e, 1);
        h->addWidget(b);
        b->setFixedWidth(36);
        // Starts hidden; eventFilter() shows it once the field gets the focus.
        b->hide();
        return w;
    };

    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral(">>>"));
    Edit4 = makeEdit(this, QStringLiteral("Edit4"));
    rb1 = new QRadioButton(QStringLiteral("登记日期从"), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb1->setChecked(true);
    rb2 = new QRadioButton(QStringLiteral("收费日期从"), this);
    rb2->setObjectName(QStringLiteral("rb2"));
    Edit2 = makeDateField(this, QStringLiteral("Edit2"), QStringLiteral("BitBtn1"));
    Edit3 = makeDateField(this, QStringLiteral("Edit3"), QStringLiteral("BitBtn2"));
    Edit5 = makeEdit(this, QStringLiteral("Edit5"), 4);
    Edit6 = makeEdit(this, QStringLiteral("Edit6"), 2);
    bindFields({{Edit2->edit(), QStringLiteral("date_from")},
                {Edit3->edit(), QStringLiteral("date_to")},
                {Edit5, QStringLiteral("nf")},
                {Edit6, QStringLiteral("yf")}});
    // Lets digits through and nothing else. The pattern also accepts an empty box, which filter()
    // turns into 0.
    for (QLineEdit *e : {Edit5, Edit6})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    ComboBox1 = filterCombo(this, QStringLiteral("ComboBox1"), {}, true);
    ComboBox2 = filterCombo(this, QStringLiteral("ComboBox2"), {}, true);
    ComboBox3 = filterCombo(this, QStringLiteral("ComboBox3"), {}, true);
    Edit7 = makeEdit(this, QStringLiteral("Edit7"));
    BitBtn12 = makeButton(this, QStringLiteral("BitBtn12"), QStringLiteral(">>>"));
    ComboBox4 = filterCombo(this, QStringLiteral("ComboBox4"),
                            {kAnyText, QStringLiteral("是"), QStringLiteral("否")}, false);
    cbskfs = filterCombo(this, QStringLiteral("cbskfs"),
                         QStringList{kAnyText} + lookups::paymentMethods(), false);
    cb1 = new QCheckBox(QStringLiteral("全选"), this);
    cb1->setObjectName(QStringLiteral("cb1"));

    auto *radios = new QHBoxLayout;
    radios->addWidget(rb1);
    radios->addWidget(rb2);
    g->addWidget(label(QStringLiteral("输入房屋编号或名称：")), 0, 0);
    g->addWidget(withButton(Edit1, BitBtn4), 0, 1);
    g->addWidget(label(QStringLiteral("用户姓名")), 0, 2);
    g->addWidget(Edit4, 0, 3);
    g->addLayout(radios, 0, 4);
    g->addWidget(Edit2, 0, 5);
    g->addWidget(label(QStringLiteral("到")), 0, 6);
    g->addWidget(Edit3, 0, 7);
    g->addWidget(label(QStringLiteral("费用所在年份")), 1, 0);
    g->addWidget(Edit5, 1, 1);
    g->addWidget(label(QStringLiteral("费用所在月份")), 1, 2);
    g->addWidget(Edit6, 1, 3);
    g->addWidget(label(QStringLiteral("费用名称")), 1, 4);
    g->addWidget(ComboBox1, 1, 5);
    g->addWidget(label(QStringLiteral("(费用名称为空则查询所有)"), true), 1, 6, 1, 2);
    g->addWidget(label(QStringLiteral("(年份格式：2011，为0表示不属于哪个年份)"), true), 2, 0, 1, 4);
    g->addWidget(label(QStringLiteral("区域")), 2, 4);
    g->addWidget(ComboBox2, 2, 5);
    g->addWidget(label(QStringLiteral("操作员")), 2, 6);
    g->addWidget(ComboBox3, 2, 7);
    g->addWidget(label(QStringLiteral("合同号")), 3, 0);
    g->addWidget(withButton(Edit7, BitBtn12), 3, 1);
    g->addWidget(label(QStringLiteral("是否收费")), 3, 2);
    g->addWidget(ComboBox4, 3, 3);
    g->addWidget(label(QStringLiteral("收款方式")), 3, 4);
    g->addWidget(cbskfs, 3, 5);
    g->addWidget(cb1, 3, 6);

    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("查询"), buttons);
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("查询"), buttons);
    BitBtn5->hide();
    BitBtn11 = makeButton(this, QStringLiteral("BitBtn11"), QStringLiteral("打印缴款单"), buttons);
    BitBtn10 = makeButton(this, QStringLiteral("BitBtn10"), QStringLiteral("打印催款单"), buttons);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("收费状态设置"), buttons);
    BitBtn3->hide();
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("打印报表"), buttons);
    spSkinButton1->hide();
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("导出Excel"), buttons);
    spSkinButton8 = makeButton(this, QStringLiteral("spSkinButton8"), QStringLiteral("返回"), buttons);
    buttons->addStretch();

    dbgrid3 = new TGrid(this);
    dbgrid3->setObjectName(QStringLiteral("dbgrid3"));
    dbgrid3->setColumns(gridColumns());
    dbgrid3->setFooterText(QStringLiteral("sfsk"), QStringLiteral("合计:"));
    dbgrid3->setEnterMovesToNextCell(true);
    outer->addWidget(dbgrid3, 1);
    sb1 = new QStatusBar(this);
    sb1->setObjectName(QStringLiteral("sb1"));
    sb1->addWidget(new QLabel(QStringLiteral("收费总金额："), sb1));
    sumLabel = new QLabel(QStringLiteral("0"), sb1);
    sumLabel->setObjectName(QStringLiteral("sb1_1"));
    sb1->addWidget(sumLabel);
    sb1->hide();
    outer->addWidget(sb1);

    // Menus.
    const auto item = [](QMenu *m, const QString &name, const QString &caption) {
        QAction *a = m->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    pop1 = new QMenu(this);
    pop1->setObjectName(QStringLiteral("pop1"));
    N1 = item(pop1, QStringLiteral("N1"), QStringLiteral("单个打印缴款单(单个合同号费用)"));
    N2 = item(pop1, QStringLiteral("N2"), QStringLiteral("批量打印缴款单"));
    N2->setVisible(false);
    N13 = item(pop1, QStringLiteral("N13"), QStringLiteral("批量打印缴款单(钩选的行打印)"));
    N7 = item(pop1, QStringLiteral("N7"), QStringLiteral("选择多行打印(单个合同号多个收费项打印)"));
    pop1->addSeparator();
    N6 = item(pop1, QStringLiteral("N6"), QStringLiteral("缴款单报表设计"));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N8 = item(PopupMenu1, QStringLiteral("N8"), QStringLiteral("单个打印催款单(单个合同号费用)"));
    N9 = item(PopupMenu1, QStringLiteral("N9"), QStringLiteral("批量打印催款单"));
    N9->setVisible(false);
    N14 = item(PopupMenu1, QStringLiteral("N14"), QStringLiteral("批量打印催款单(钩选的行打印)"));
    N10 = item(PopupMenu1, QStringLiteral("N10"), QStringLiteral("选择多行打印(单个合同号多个收费项打印)"));
    PopupMenu1->addSeparator();
    N11 = item(PopupMenu1, QStringLiteral("N11"), QStringLiteral("催款单报表设计"));
    pop3 = new QMenu(this);
    pop3->setObjectName(QStringLiteral("pop3"));
    MenuItem1 = item(pop3, QStringLiteral("MenuItem1"), QStringLiteral("单个设置为已缴费"));
    MenuItem2 = item(pop3, QStringLiteral("MenuItem2"), QStringLiteral("查询出来的全部设置为已缴费"));
    N3 = item(pop3, QStringLiteral("N3"), QStringLiteral("选择的行设置为已缴费"));
    pop3->addSeparator();
    N5 = item(pop3, QStringLiteral("N5"), QStringLiteral("单个设置为未缴费"));
    N4 = item(pop3, QStringLiteral("N4"), QStringLiteral("查询出来的全部设置为未缴费"));
    N12 = item(pop3, QStringLiteral("N12"), QStringLiteral("选择的行设置为未缴费"));
    gridMenu = new QMenu(this);
    qmwn1 = item(gridMenu, QStringLiteral("qmwn1"), QStringLiteral("删除一条记录"));
    dbgrid3->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as this grid, Qt gives the position in viewport coordinates. Mapping
    // it through the grid itself would shift the menu by the height of the header.
    connect(dbgrid3, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { gridMenu->popup(dbgrid3->viewport()->mapToGlobal(p)); });

    // The visible query button forwards its click to the hidden BitBtn5, so both end in
    // BitBtn5Click(). Since click() does nothing on a disabled button, disabling BitBtn5 would
    // silence the visible one too.
    connect(spSkinButton3, &QPushButton::clicked, BitBtn5, &QPushButton::click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFormsfmxcx::BitBtn5Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFormsfmxcx::spSkinButton2Click);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFormsfmxcx::spSkinButton1Click);
    connect(spSkinButton8, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn4, &QPushButton::clicked, this, &TFormsfmxcx::BitBtn4Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TFormsfmxcx::BitBtn12Click);
    connect(BitBtn10, &QPushButton::clicked, this, [this] { PopupMenu1->popup(QCursor::pos()); });
    connect(BitBtn11, &QPushButton::clicked, this, [this] { pop1->popup(QCursor::pos()); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { pop3->popup(QCursor::pos()); });
    connect(cb1, &QCheckBox::clicked, this, &TFormsfmxcx::cb1Click);
    connect(N1, &QAction::triggered, this, [this] { printSlips(SlipDoc::Slip, SlipScope::Contract); });
    connect(N2, &QAction::triggered, this, [this] { printSlips(SlipDoc::Slip, SlipScope::AllContracts); });
    connect(N13, &QAction::triggered, this,
            [this] { printSlips(SlipDoc::Slip, SlipScope::TickedContracts); });
    connect(N7, &QAction::triggered, this, [this] { printSlips(SlipDoc::Slip, SlipScope::TickedContract); });
    connect(N6, &QAction::triggered, this, [this] { designSlips(SlipDoc::Slip); });
    connect(N8, &QAction::triggered, this, [this] { printSlips(SlipDoc::Notice, SlipScope::Contract); });
    connect(N9, &QAction::triggered, this, [this] { printSlips(SlipDoc::Notice, SlipScope::AllContracts); });
    connect(N14, &QAction::triggered, this,
            [this] { printSlips(SlipDoc::Notice, SlipScope::TickedContracts); });
    connect(N10, &QAction::triggered, this,
            [this] { printSlips(SlipDoc::Notice, SlipScope::TickedContract); });
    connect(N11, &QAction::triggered, this, [this] { designSlips(SlipDoc::Notice); });
    connect(MenuItem1, &QAction::triggered, this, [this] { markPaid(0); });
    connect(MenuItem2, &QAction::triggered, this, [this] { markPaid(1); });
    connect(N3, &QAction::triggered, this, [this] { markPaid(2); });
    connect(N5, &QAction::triggered, this, [this] { markUnpaid(0); });
    connect(N4, &QAction::triggered, this, [this] { markUnpaid(1); });
    connect(N12, &QAction::triggered, this, [this] { markUnpaid(2); });
    connect(qmwn1, &QAction::triggered, this, &TFormsfmxcx::qmwn1Click);

    // Remembers the document key of the clicked row in the login context, where afterChange()
    // picks it up to return to that document. Without a current row the former key is kept.
    connect(dbgrid3, &QAbstractItemView::clicked, this, [this] {
        const QString z = dbgrid3->value(QStringLiteral("zdlsh")).toString();
        if (dbgrid3->currentRowIndex() >= 0)
            login().CurrentRowKey = z;
    });
    // The grid may finish its sums after the query has returned, so the total is refreshed
    // whenever they change. Before the first query, or with an inactive model, there is nothing to
    // show.
    connect(dbgrid3, &TGrid::totalsChanged, this, [this] {
        if (m_queried && dbgrid3->gridModel()->isActive())
            showSum();
    });
    // The tick is stored under the line's iid and not under its row number, so it stays with its
    // line when the list is read again in another order or length.
    connect(dbgrid3, &TGrid::checkToggled, this, [this](int row, const QString &field, bool on) {
        if (field == QLatin1String("xz"))
            setTicked(dbgrid3->value(row, QStringLiteral("iid")).toLongLong(), on);
    });
    // Every row shows the tick the screen holds, whichever page it is read in: what is seen
    // ticked is what the ticked-lines actions and printers take.
    dbgrid3->gridModel()->setTickRule(
        QStringLiteral("xz"), QStringLiteral("iid"),
        [this](const QVariant &iid) { return m_ticks.isTicked(iid.toLongLong()); });
    connect(dbgrid3->gridModel(), &GridModel::valueWritten, this,
            [this](int row, const QString &field, const QVariant &value) {
                if (field != QLatin1String("qtbzsm"))
                    return;
                // When saving fails, the list is read again so that the cell shows the stored
                // remark instead of the rejected text, with the cursor put back on the same line.
                const qint64 iid = dbgrid3->value(row, QStringLiteral("iid")).toLongLong();
                if (!tryAction(this, [&] { setLineRemark(m_db, iid, value.toString(), op()); }))
                    showResult(iid);
            });
}

void TFormsfmxcx::fillLists()
{
    const QDate today = QDate::currentDate();
    // Goes back thirty days, not one calendar month: on 31 March the range starts on 1 March.
    Edit2->setDate(today.addDays(-30));
    Edit3->setDate(today);
    Edit5->clear();
    Edit6->clear();
    // Both lookups share one guarded action, so an error in the first leaves the second undone as
    // well. The boxes set after it still get their values.
    tryAction(this, [this] {
        ComboBox3->clear();
        ComboBox3->addItems(lookups::operatorCodes(m_db));
        // Adding items to an empty combo box makes the first one current. Without this reset the
        // first query would be narrowed to that operator; the fee name below is reset for the same
        // reason.
        ComboBox3->setCurrentText(QString());

        ComboBox1->clear();
        ComboBox1->addItems(detailFeeNames(m_db));
        ComboBox1->setCurrentText(QString());
    });
    fillRegionBox(this, ComboBox2, m_db, RegionSource::ValueList, op().limit(), RegionStart::Nothing, {kAllRegions});
    cbskfs->setCurrentText(kAnyText);
    ComboBox4->setCurrentText(kAnyText);
}

// Asked for at each use instead of being kept in a member, so an action works with the operator
// and region limit of that moment.
Operator TFormsfmxcx::op() const
{
    return screenOperator(this);
}

// Not const, because it writes 0 into an empty year or month box, where the user then sees the
// value searched with. The dates are passed as text and parsed together with the rest; a value
// that cannot be parsed ends in an exception, so callers run this inside tryAction().
DetailFilter TFormsfmxcx::filter()
{
    if (Edit5->text().trimmed().isEmpty())
        Edit5->setText(QStringLiteral("0"));
    if (Edit6->text().trimmed().isEmpty())
        Edit6->setText(QStringLiteral("0"));
    DetailFilterInput in;
    in.unit = Edit1->text();
    in.tenant = Edit4->text();
    // The two radio buttons exclude each other, so an unchecked rb2 means the range applies to the
    // registration date.
    in.byCollectionDate = rb2->isChecked();
    in.from = Edit2->text();
    in.to = Edit3->text();
    in.year = Edit5->text();
    in.month = Edit6->text();
    in.feeName = ComboBox1->currentText();
    in.region = ComboBox2->currentText();
    in.czy = ComboBox3->currentText();
    in.htbh = Edit7->text();
    in.paid = ComboBox4->currentText();
    in.skfs = cbskfs->currentText();
    return parseDetailFilter(in);
}

// Both parts are needed: m_queried alone is also true for a query that found no lines.
bool TFormsfmxcx::hasResult() const
{
    return m_queried && dbgrid3->rowCount() > 0;
}

void TFormsfmxcx::BitBtn5Click()
{
    tryAction(this, [this] {
        const DetailFilter f = filter(); // a bad box changes nothing
        m_filter = f;
        m_queried = true;
        // Ticks belong to the former result and must not carry over to lines of the new one. They
        // are dropped before showResult(), since the statement is built with them.
        m_ticks.clear();
        // setChecked() does not emit clicked(), so cb1Click() does not run and the list is not
        // read twice.
        cb1->setChecked(false);
        showResult();
        showSum();
    });
}

// The collected total under the list; "..." while the grid still sums a long result.
void TFormsfmxcx::showSum()
{
    // A pending sum needs no retry here: the totalsChanged handler in build() calls this method
    // again.
    const bool pending = dbgrid3->gridModel()->sumPending(QStringLiteral("ssje"));
    sumLabel->setText(pending ? QStringLiteral("...")
                              : dbgrid3->footerAmount(QStringLiteral("ssje")).toString());
}

// Reads the list again with the stored filter, the present region limit and the present ticks. A
// failed statement throws, so that an enclosing tryAction() can report it and skip the steps that
// follow.
void TFormsfmxcx::showResult(const QVariant &keepKey)
{
    applyQuery(dbgrid3, m_db, m_filter, op().limit(), m_ticks);
    if (!dbgrid3->lastError().isEmpty()) {
        // The message is copied before the grid is cleared, so clearing cannot lose it. The grid
        // is emptied so that no rows stay visible for a query that failed.
        const QString e = dbgrid3->lastError();
        dbgrid3->clear();
        throw Error(e);
    }
    // A call without a key passes an invalid QVariant and leaves the cursor where the new list
    // puts it.
    if (keepKey.isValid())
        dbgrid3->locateKey(keepKey);
}

void TFormsfmxcx::setTicked(qint64 iid, bool on)
{
    // The set changes first, because the tick rule reads it when the model is told to refresh.
    m_ticks.set(iid, on);
    dbgrid3->gridModel()->ticksChanged();
}

// Gives 0 when there is no current row, so callers that need a real line check for one beforehand.
qint64 TFormsfmxcx::currentIid() const
{
    return dbgrid3->currentRowIndex() < 0 ? 0 : dbgrid3->value(QStringLiteral("iid")).toLongLong();
}

// Reads the list again after a change and, on request, returns to the document last clicked. The
// lookup uses the same filter and region limit as the list, so it finds a line that is still
// listed: if the filter shows unpaid lines and the clicked one has just been paid, the cursor goes
// to the document's first remaining line.
void TFormsfmxcx::afterChange(bool locateDocument)
{
    tryAction(this, [&] {
        showResult();
        if (locateDocument && !login().CurrentRowKey.isEmpty()) {
            // The first listed line of the document last clicked.
            const QVariant iid = firstLineOfDocument(m_db, m_filter, op().limit(), login().CurrentRowKey);
            // No line of the document is left in the list, so the cursor is not moved.
            if (iid.isValid() && !iid.isNull())
                dbgrid3->locateKey(iid);
        }
        showSum();
    });
}

void TFormsfmxcx::spSkinButton2Click()
{
    if (!hasResult())
        return;
    ExportGridAsFile(dbgrid3, homeFolder());
}

void TFormsfmxcx::spSkinButton1Click()
{
    if (!hasResult())
        return;
    tryAction(this, [this] {
        // The report is built from the stored filter and not from the grid, so ticks have no
        // influence on it. The member keeps it alive after this handler returns, until the next
        // report replaces it.
        m_lastReport = detailListReport(m_db, m_filter, op().limit());
        m_lastReport->preview(this);
    });
}

void TFormsfmxcx::BitBtn4Click()
{
    tryAction(this, [this] {
        if (!anyUnitBeginningWith(m_db, Edit1->text().trimmed())) {
            ui::information(this, QStringLiteral("没有您需要查询的数据！"));
            return;
        }
        // A cancelled picker returns no row, and the typed text stays.
        if (const auto row = TFormdcfjxx::pick(this, m_db, false))
            Edit1->setText(row->value(QStringLiteral("fjbh")).toString());
    });
    // Reached after the message above too, because the return there leaves the lambda and not this
    // method.
    BitBtn4->hide();
}

void TFormsfmxcx::BitBtn12Click()
{
    tryAction(this, [this] {
        // The typed number is handed to the picker as its starting point; closing the picker
        // without a choice keeps the text.
        if (const auto row = leasing::TFormdchtxx::pick(this, m_db, Edit7->text().trimmed(), false))
            Edit7->setText(row->value(QStringLiteral("htbh")).toString());
    });
    BitBtn12->hide();
}

void TFormsfmxcx::cb1Click()
{
    if (!hasResult())
        return;
    // Drops the individual ticks and sets the common state for all lines. With the box checked,
    // lines count as ticked until they are unticked one by one, so a long result needs no entry
    // per line.
    m_ticks.clear(cb1->isChecked());
    tryAction(this, [&] { showResult(); });
}

namespace {
// The lines a marking over the ticked lines or the whole list takes, as the screen counts them.
qint64 linesOf(const LineSet &set, const TGrid *grid)
{
    // The single-line kind does not come here, as both marking methods return before they set up a
    // batch.
    if (set.kind == LineSet::Listed)
        return grid->rowCount();
    // The flipped set holds the exceptions to the common state. With 120 rows, all ticked and 3
    // flipped, 117 lines are taken; with nothing ticked in common and 3 flipped, 3 are. The lower
    // bound of 0 covers a list that has become shorter than the set of exceptions.
    return set.ticks.all ? std::max<qint64>(0, grid->rowCount() - set.ticks.flipped.size()) : set.ticks.flipped.size();
}
} // namespace

// Scope 0 takes the current line, 1 the whole list and 2 the ticked lines. The selection is passed
// on as filter, ticks and line id, and markedLines() turns it into stored lines, so the marking
// does not depend on which rows the grid has loaded.
void TFormsfmxcx::markPaid(int scope)
{
    if (!checkRight(this, kRightPaidState))
        return;
    // A batch over an empty list says so; the current line needs one.
    if (!m_queried || (scope == 0 && !hasResult()))
        return;
    LineSet set;
    set.kind = scope == 0 ? LineSet::One : scope == 1 ? LineSet::Listed : LineSet::Ticked;
    set.filter = m_filter;
    set.ticks = m_ticks;
    set.iid = currentIid();
    // The current line that owes nothing is refused before the date is asked (the marking
    // decides again on the stored line).
    if (scope == 0 && !billing::owesMoney(dbgrid3->value(QStringLiteral("sfsk")).toString(),
                                          Money::fromDb(dbgrid3->value(QStringLiteral("wsje"))))) {
        ui::warning(this, billing::kLinePaidUpMessage);
        return;
    }
    QDate date = QDate::currentDate();
    const Operator o = op();
    if (scope == 0) {
        if (askChargeDate(this, date))
            tryAction(this, [&] { billing::markPaid(m_db, markedLines(m_db, set), date, o); });
        // Runs after a cancelled date as well, where it merely reads the unchanged list again.
        afterChange(true);
        return;
    }
    Batch b;
    b.lines = linesOf(set, dbgrid3);
    b.nothing = scope == 1 ? kNothingListed : kNothingTicked;
    // Fills the local date that the write step below reads, so it has to run first. Both steps
    // capture locals by reference, which requires the batch to be finished when this method
    // returns.
    b.ask = [&] { return askChargeDate(this, date); };
    // The lines are looked up on the connection the batch hands in and not on m_db, so that the
    // lookup and the marking go through the same one.
    b.write = [&](const QSqlDatabase &db) { return qint64(billing::markPaid(db, markedLines(db, set), date, o)); };
    b.done = QStringLiteral("修改成功！共%1条记录设置为已缴费。");
    b.working = QStringLiteral("正在设置为已缴费，请稍候…");
    runBatch(this, m_db, b);
    afterChange(false);
}

// Uses the same scopes and line selection as markPaid(). No date is involved, so the batch gets no
// ask step, and the current line is passed on without a check of what it owes.
void TFormsfmxcx::markUnpaid(int scope)
{
    if (!checkRight(this, kRightPaidState))
        return;
    // A batch over an empty list says so; the current line needs one.
    if (!m_queried || (scope == 0 && !hasResult()))
        return;
    LineSet set;
    set.kind = scope == 0 ? LineSet::One : scope == 1 ? LineSet::Listed : LineSet::Ticked;
    set.filter = m_filter;
    set.ticks = m_ticks;
    set.iid = currentIid();
    const Operator o = op();
    if (scope == 0) {
        tryAction(this, [&] { markLinesUnpaid(m_db, set, o); });
        afterChange(true);
        return;
    }
    Batch b;
    b.lines = linesOf(set, dbgrid3);
    b.nothing = scope == 1 ? kNothingListed : kNothingTicked;
    b.write = [&](const QSqlDatabase &db) { return qint64(markLinesUnpaid(db, set, o)); };
    b.done = QStringLiteral("修改成功！共%1条记录设置为未缴费。");
    b.working = QStringLiteral("正在设置为未缴费，请稍候…");
    runBatch(this, m_db, b);
    afterChange(false);
}

void TFormsfmxcx::qmwn1Click()
{
    // Deleting depends on the admin operator code and not on the right that the two marking
    // methods check.
    if (!isAdmin(login().CurrentUserCode)) {
        ui::warning(this, QStringLiteral("您不是admin操作员，没有此权限！"));
        return;
    }
    // A filled list can still be without a current row, so both are checked before the question is
    // asked.
    if (!hasResult() || dbgrid3->currentRowIndex() < 0)
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除你选择的这条记录吗？"), QStringLiteral("询问")))
        return;
    const qint64 iid = currentIid();
    // Runs a full query instead of afterChange(): the boxes are read again and the ticks are
    // dropped, so no tick remains for the deleted line.
    if (tryAction(this, [&] { deleteChargeLine(m_db, iid, op()); }))
        BitBtn5Click();
}

// Printing takes two steps that must keep their order: fillSlipTables() puts the chosen lines into
// tables on the local connection, then slipReport() builds the document from that connection.
// Payment slips and reminders differ in the doc argument alone.
void TFormsfmxcx::printSlips(SlipDoc doc, SlipScope scope)
{
    if (!m_queried) {
        ui::information(this, QStringLiteral("请先点查询按钮！"));
        return;
    }
    if (dbgrid3->rowCount() == 0)
        return;
    // What counts here is whether anything is ticked, so 1 stands for any number of ticks.
    if ((scope == SlipScope::TickedContracts || scope == SlipScope::TickedContract) &&
        !batchHasLines(this, m_ticks.none() ? 0 : 1))
        return;
    const QString htbh = dbgrid3->value(QStringLiteral("htbh")).toString();
    tryAction(this, [&] {
        const SlipRun run = fillSlipTables(m_db, m_local, doc, scope, m_filter, op().limit(), m_ticks, htbh);
        // This scope prints one contract. If the ticks touch contracts A, B and C, the warning
        // gives the number 3, lists all three and names A, the first, as the one printed; the
        // preview follows after it.
        if (scope == SlipScope::TickedContract && run.tickedContracts.size() > 1)
            ui::warning(this, QStringLiteral("钩选的行属于%1个合同（%2），只打印合同%3的费用！")
                                  .arg(run.tickedContracts.size())
                                  .arg(run.tickedContracts.join(QStringLiteral("、")))
                                  .arg(run.tickedContracts.first()));
        m_lastReport = slipReport(m_local, doc);
        m_lastReport->preview(this);
    });
}

// Needs no query and does not refill the slip tables, so the designer opens on whatever the local
// connection holds from an earlier printing.
void TFormsfmxcx::designSlips(SlipDoc doc)
{
    tryAction(this, [&] {
        m_lastReport = slipReport(m_local, doc);
        m_lastReport->design(this, slipTemplate(doc));
    });
}

} // namespace tv::queries
