/*
 * Shows the lease contracts matching a search and, below them, one contract's units, collections,
 * deposits, fees and files on seven tabs. Search fields become a filter for the contract list; the
 * list's current row then decides what the tabs load, through currentContractChanged and bxsClick.
 * Editing, deleting, terminating and attaching start from that row too, after a check of the
 * operator's rights, and reload what they may have changed. Database work runs inside tryAction,
 * and the number of the last current contract is kept in the login state. The constructor builds
 * and connects the widgets before openScreen runs the first search.
 */
#include "leasing/contractmgmtscreen.h"
#include "core/grid/batch.h"

#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/dbhouse.h"
#include "core/grid/grid.h"
#include "leasing/showlist.h"
#include "core/grid/gridexport.h"
#include "core/ui/regionbox.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/rights.h"
#include "core/ui/ui.h"
#include "core/ui/statusbar.h"
#include "leasing/contracteditor.h"
#include "leasing/contractpicker.h"
#include "registry/data/unitdata.h"
#include "core/data/lookups.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tv::leasing {

namespace {

// Caption shared by the yes/no questions of this screen.
const QString kAsk = QStringLiteral("询问");

// Word wrap lets a long hint break over several lines instead of forcing the window to the width
// of its text.
QLabel *redHint(QWidget *parent, const QString &text)
{
    QLabel *l = makeHint(parent, text);
    l->setWordWrap(true);
    return l;
}

// A status bar of caption and value pairs, the values 120 wide; its panels are named <bar>_<n>.
ValueBar *panelBar(QWidget *parent, const QString &name, const QStringList &captions)
{
    // Values start empty. The order of the captions fixes the panel numbers that setValue is given
    // later, so a caption inserted in the middle shifts the values behind it.
    auto *bar = new ValueBar(parent, name);
    for (const QString &caption : captions)
        bar->addPair(caption, QString(), 120);
    return bar;
}

// The grid gets the screen as its first parent; for the tab grids the page lambda in the
// constructor moves it into its tab afterwards.
TGrid *pageGridOf(QWidget *parent, const QString &name, const QList<GridColumn> &columns)
{
    auto *g = new TGrid(parent);
    g->setObjectName(name);
    g->setColumns(columns);
    return g;
}

constexpr int kAmountWidth = 100;

// Field names are plain ASCII, while captions hold Chinese text and therefore have to be decoded
// as UTF-8. Passing false for visible keeps the column defined in the grid but hidden.
GridColumn col(const char *field, const char *caption, int width = 80, bool visible = true)
{
    return gridColumn(QString::fromLatin1(field), QString::fromUtf8(caption), width, visible);
}

} // namespace

TFormhtcx::TFormhtcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : ChildScreen(QStringLiteral("Formhtcx"), QStringLiteral("合同管理"), true, parent), m_db(db),
      m_local(local)
{
    auto *layout = new QVBoxLayout(this);

    // Search.
    auto *box = new QGroupBox(QStringLiteral("查询条件"), this);
    auto *boxLay = new QVBoxLayout(box);
    auto *row1 = new QHBoxLayout;
    Edit1 = makeEdit(box, QStringLiteral("Edit1"));
    Edit3 = makeEdit(box, QStringLiteral("Edit3"));
    BitBtn12 = makeButton(box, QStringLiteral("BitBtn12"), QStringLiteral(">>>"));
    ComboBox2 = new QComboBox(box);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // Editable without insertion: typed text counts as the filter, because search() reads
    // currentText(), but it is not added to the choices.
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->addItems({QStringLiteral("所有"), kEffective, kEnded, QString()});
    ComboBox1 = new QComboBox(box);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // As with the status box, a typed region is used for the search without joining the list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(30);
    ComboBox1->setMinimumWidth(120);
    Edit4 = makeDateField(box, QStringLiteral("Edit4"), QStringLiteral("BitBtn7"));
    Edit5 = makeDateField(box, QStringLiteral("Edit5"), QStringLiteral("BitBtn8"));
    // A date picked for "从" moves on to "到".
    // (after the picker has handed the focus back to this window)
    connect(Edit4, &DateField::picked, this,
            [this] { QTimer::singleShot(0, Edit5->edit(), [this] { Edit5->edit()->setFocus(); }); });
    row1->addWidget(new QLabel(QStringLiteral("客户名称"), box));
    row1->addWidget(Edit1);
    row1->addWidget(new QLabel(QStringLiteral("合同编号"), box));
    row1->addWidget(Edit3);
    row1->addWidget(BitBtn12);
    row1->addWidget(new QLabel(QStringLiteral("合同状态"), box));
    row1->addWidget(ComboBox2);
    row1->addWidget(new QLabel(QStringLiteral("所属区域"), box));
    row1->addWidget(ComboBox1);
    row1->addWidget(new QLabel(QStringLiteral("签定日期从"), box));
    row1->addWidget(Edit4);
    row1->addWidget(new QLabel(QStringLiteral("到"), box));
    row1->addWidget(Edit5);
    boxLay->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    BitBtn1 = makeButton(box, QStringLiteral("BitBtn1"), QStringLiteral("查询"), row2);
    BitBtn2 = makeButton(box, QStringLiteral("BitBtn2"), QStringLiteral("新增"), row2);
    BitBtn3 = makeButton(box, QStringLiteral("BitBtn3"), QStringLiteral("修改"), row2);
    BitBtn4 = makeButton(box, QStringLiteral("BitBtn4"), QStringLiteral("删除"), row2);
    BitBtn11 = makeButton(box, QStringLiteral("BitBtn11"), QStringLiteral("终止合同/退租"), row2);
    BitBtn5 = makeButton(box, QStringLiteral("BitBtn5"), QStringLiteral("导出合同"), row2);
    BitBtn9 = makeButton(box, QStringLiteral("BitBtn9"), QStringLiteral("导出下面明细"), row2);
    BitBtn10 = makeButton(box, QStringLiteral("BitBtn10"), QStringLiteral("导出下面明细"), row2);
    BitBtn10->hide();
    BitBtn6 = makeButton(box, QStringLiteral("BitBtn6"), QStringLiteral("返回"), row2);
    bxs = makeButton(box, QStringLiteral("bxs"), QStringLiteral("bxs"), row2);
    bxs->hide();
    row2->addStretch();
    boxLay->addLayout(row2);
    boxLay->addWidget(
        redHint(box, QStringLiteral("提示：最下面的收费列表信息为已收费记录，没有收费的记录不显示！")));
    boxLay->addWidget(
        redHint(box, QStringLiteral("“终止合同”按钮功能是合同到了，把合同终止结束后，房屋状态改为"
                                    "空闲下次就可以再出租签合同了！")));
    layout->addWidget(box);

    // The contract list; contracts not in force in red.
    DBGrid1 = pageGridOf(
        this, QStringLiteral("DBGrid1"),
        // A whole contract number and amounts up to tens of millions with cents show uncut.
        {col("htbh", "合同编号", 140),          col("dgfjbh", "编号"),
         col("dgfjmc", "名称"),                 col("khxm", "客户姓名"),
         col("khdh", "客户电话", 100),          col("drq", "签定日期"),
         col("htzt", "合同状态", 60),           col("ksrq", "起租日期"),
         col("htdqrq", "止租日期"),             col("zqyf", "收费周期(月)"),
         col("yfs", "租期(几个月)"),            col("yzj", "月租金", kAmountWidth),
         col("htzje", "合同总金额", kAmountWidth), col("zje", "第一年租金", kAmountWidth),
         col("nzzl", "租金年增长率(%)"),        col("zje2", "第二年租金", kAmountWidth),
         col("zje3", "第三年租金", kAmountWidth), col("zje4", "第四年租金", kAmountWidth),
         col("zje5", "第五年租金", kAmountWidth), col("zje6", "第六年租金", kAmountWidth),
         col("zje7", "第七年租金", kAmountWidth), col("zje8", "第八年租金", kAmountWidth),
         col("zje9", "第九年租金", kAmountWidth), col("zje10", "第十年租金", kAmountWidth),
         col("ywy", "业务员"),                  col("czy", "操作员"),
         col("ssqy", "所属区域"),               col("htzt", "合同状态", 60),
         col("yjje", "押金", kAmountWidth),     col("firstr", "第一责任人"),
         col("twor", "第二责任人"),             col("bzsm", "备注", 160)});
    // The rule compares with kEffective alone, so an ended contract, an empty status and an
    // unknown one all turn red. The invalid QColor() stands for no colour of its own.
    DBGrid1->setRowColorRule([](const QSqlRecord &r) {
        return r.value(QStringLiteral("htzt")).toString() == kEffective ? QColor() : QColor(Qt::red);
    });
    // With this policy a right click emits customContextMenuRequested, which is connected further
    // down to open PopupMenu1.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Adds a menu entry and gives it an object name, so the action can be found by name as the
    // buttons can.
    auto item = [this](const char *name, const char *caption) {
        QAction *a = PopupMenu1->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    N1 = item("N1", "删除本合同自动生成的全部费用记录");
    N2 = item("N2", "仅删除本合同没有收费的记录");
    N3 = PopupMenu1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    N4 = item("N4", "删除本合同自动生成的全部巡检记录");
    N5 = item("N5", "仅删除本合同没有巡检的记录");
    // The list has stretch 3 and the tabs below have stretch 2, so spare height is shared about 3
    // to 2: of 500 extra pixels the list takes some 300.
    layout->addWidget(DBGrid1, 3);
    ssbb1 = panelBar(this, QStringLiteral("ssbb1"), {QStringLiteral("合同总记录数")});
    layout->addWidget(ssbb1);

    // The pages.
    pg1 = new QTabWidget(this);
    pg1->setObjectName(QStringLiteral("pg1"));
    // Moves a grid, and a totals bar if there is one, into a new tab at the end of pg1. The order
    // of these calls is the tab order that currentPage() relies on. The page's layout is returned
    // so that a caller can add more to it, as the files page does with its buttons.
    auto page = [this](const char *name, const char *caption, TGrid *grid, QStatusBar *bar) {
        auto *w = new QWidget(pg1);
        w->setObjectName(QString::fromLatin1(name));
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        grid->setParent(w);
        l->addWidget(grid, 1);
        if (bar) {
            bar->setParent(w);
            l->addWidget(bar);
        }
        pg1->addTab(w, QString::fromUtf8(caption));
        return l;
    };
    // Due, received and outstanding, in that order: bxsClick writes panels 0, 1 and 2 of sb1, sb3
    // and sb4 by number.
    const QStringList sums{QStringLiteral("合计应收："), QStringLiteral("合计实收"), QStringLiteral("合计未收")};
    DBGrid2 = pageGridOf(this, QStringLiteral("DBGrid2"),
                         {col("ssqy", "所属区域"), col("fjbh", "编号"), col("fjmc", "名称"),
                          col("fjlx", "所属楼宇"), col("fjmj", "面积", 60), col("fjzxqk", "朝向", 60),
                          col("fjyt", "楼层", 60), col("yzxm", "业主姓名"), col("yzdh", "业主电话", 100),
                          col("bzsm", "备注说明", 160)});
    page("TabSheet1", "合同列表", DBGrid2, nullptr);
    DBGrid3 =
        pageGridOf(this, QStringLiteral("DBGrid3"),
                   {col("sfsk", "是否收款", 60),   col("ssqy", "所属区域"),   col("fjbh", "编号"),
                    col("fjmc", "名称"),           col("nf", "年份", 50),     col("yf", "月份", 50),
                    col("ksrq", "周期日期始"),     col("jsrq", "周期日期止"), col("ysfje", "应收金额"),
                    col("ssje", "实收金额"),       col("wsje", "未收金额"),   col("fkxm", "用户姓名"),
                    col("sjhm", "电话", 100),      col("bzsm", "摘要", 120),  col("skfs", "收款方式"),
                    col("skr", "收款人"),          col("czy", "操作员"),      col("zdlsh", "单据号", 120),
                    col("htbh", "合同号", 110),    col("jzrq", "登记日期"),   col("sgdh", "发票号"),
                    col("bzsm", "摘要", 120),      col("sfrq", "收费日期"),   col("zqyf", "收费周期(月)"),
                    col("qtbzsm", "其它说明", 120)});
    sb1 = panelBar(this, QStringLiteral("sb1"), sums);
    page("TabSheet2", "租金收款列表", DBGrid3, sb1);
    DBGrid4 = pageGridOf(this, QStringLiteral("DBGrid4"),
                         {col("sfsk", "是否收款", 60), col("zdlsh", "单据号", 120),
                          col("htbh", "合同号", 110), col("sgdh", "发票号", 80, false),
                          col("fkxm", "用户姓名"), col("sjhm", "电话", 100), col("bzsm", "摘要", 120),
                          col("ssje", "金额"), col("ytyjje", "已退押金"), col("wtyjje", "未退押金"),
                          col("skfs", "收款方式"), col("skr", "收款人"), col("czy", "操作员")});
    // A single panel, because the deposit page totals just the amount received; bxsClick fills
    // panel 0 alone.
    sb2 = panelBar(this, QStringLiteral("sb2"), {QStringLiteral("合计押金：")});
    page("TabSheet3", "押金收款列表", DBGrid4, sb2);
    DBGrid5 =
        pageGridOf(this, QStringLiteral("DBGrid5"),
                   {col("sfsk", "收款否", 60),   col("zdlsh", "单据号", 120), col("htbh", "合同号", 110),
                    col("fkxm", "用户姓名"),     col("sjhm", "电话", 100),    col("bzsm", "摘要", 120, false),
                    col("ksrq", "开始日期"),     col("jsrq", "结束日期"),     col("scdbsl", "上次抄见数"),
                    col("bcdbsl", "本次抄见数"), col("bl", "倍率", 50),       col("sl", "数量", 60),
                    col("dj", "单价", 60),       col("ysfje", "应收金额"),    col("ssje", "实收金额"),
                    col("wsje", "未收金额"),     col("skfs", "收款方式"),     col("skr", "收款人"),
                    col("czy", "操作员"),        col("fylx", "费用类型", 110)});
    sb3 = panelBar(this, QStringLiteral("sb3"), sums);
    page("TabSheet5", "水电气费用", DBGrid5, sb3);
    DBGrid6 = pageGridOf(this, QStringLiteral("DBGrid6"),
                         {col("sfsk", "收款否", 60), col("zdlsh", "单据号", 120), col("htbh", "合同号", 110),
                          col("fkxm", "用户姓名"), col("sjhm", "电话", 100), col("bzsm", "摘要", 120),
                          col("ksrq", "开始日期"), col("jsrq", "结束日期"), col("syfs", "收月份数", 60),
                          col("sl", "数量", 60), col("dj", "单价", 60), col("ysfje", "应收金额"),
                          col("ssje", "实收金额"), col("wsje", "未收金额"), col("fylx", "费用类型", 90),
                          col("skfs", "收款方式"), col("skr", "收款人"), col("czy", "操作员")});
    sb4 = panelBar(this, QStringLiteral("sb4"), sums);
    page("TabSheet6", "物业费空调气暖气费", DBGrid6, sb4);
    DBGrid7 = pageGridOf(this, QStringLiteral("DBGrid7"),
                         {col("sfsk", "收款否", 60), col("zdlsh", "单据号", 120), col("htbh", "合同号", 110),
                          col("fkxm", "用户姓名"), col("sjhm", "电话", 100), col("bzsm", "费用名称", 120),
                          col("ksrq", "开始日期"), col("jsrq", "结束日期"), col("sl", "面积", 60, false),
                          col("dj", "每平方费用", 60, false), col("ssje", "金额"), col("skfs", "收款方式"),
                          col("skr", "收款人"), col("czy", "操作员")});
    sb5 = panelBar(this, QStringLiteral("sb5"), {QStringLiteral("合计金额：")});
    page("TabSheet4", "其它收费列表", DBGrid7, sb5);
    DBGrid9 = pageGridOf(this, QStringLiteral("DBGrid9"),
                         {col("htbh", "合同编号", 110), col("wjm", "文件名称", 160), col("bzsm", "备注", 200),
                          col("drq", "上传日期")});
    QVBoxLayout *files = page("TabSheet7", "合同文件管理", DBGrid9, nullptr);
    auto *fileButtons = new QHBoxLayout;
    // The files page is the tab added just before, hence the last index. Adding another tab
    // between these two statements would put the buttons on the wrong page.
    QWidget *filesPage = pg1->widget(pg1->count() - 1);
    spSkinButton10 =
        makeButton(filesPage, QStringLiteral("spSkinButton10"), QStringLiteral("添加文件"), fileButtons);
    spSkinButton11 =
        makeButton(filesPage, QStringLiteral("spSkinButton11"), QStringLiteral("删除文件"), fileButtons);
    spSkinButton12 =
        makeButton(filesPage, QStringLiteral("spSkinButton12"), QStringLiteral("下载文件"), fileButtons);
    spSkinButton7 =
        makeButton(filesPage, QStringLiteral("spSkinButton7"), QStringLiteral("打开文件"), fileButtons);
    fileButtons->addStretch();
    // Position 0 puts the button row above the grid, which page() has already placed in this
    // layout.
    files->insertLayout(0, fileButtons);
    layout->addWidget(pg1, 2);
    resize(1200, 760);

    connect(BitBtn1, &QPushButton::clicked, this, &TFormhtcx::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormhtcx::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormhtcx::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFormhtcx::BitBtn4Click);
    connect(BitBtn11, &QPushButton::clicked, this, &TFormhtcx::BitBtn11Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFormhtcx::BitBtn5Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TFormhtcx::BitBtn9Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TFormhtcx::BitBtn12Click);
    connect(BitBtn6, &QPushButton::clicked, this, &QWidget::close);
    connect(bxs, &QPushButton::clicked, this, &TFormhtcx::bxsClick);
    connect(N1, &QAction::triggered, this, &TFormhtcx::N1Click);
    connect(N2, &QAction::triggered, this, &TFormhtcx::N2Click);
    connect(N4, &QAction::triggered, this, &TFormhtcx::N4Click);
    connect(N5, &QAction::triggered, this, &TFormhtcx::N5Click);
    connect(spSkinButton10, &QPushButton::clicked, this, &TFormhtcx::spSkinButton10Click);
    connect(spSkinButton11, &QPushButton::clicked, this, &TFormhtcx::spSkinButton11Click);
    connect(spSkinButton12, &QPushButton::clicked, this, &TFormhtcx::spSkinButton12Click);
    connect(spSkinButton7, &QPushButton::clicked, this, &TFormhtcx::spSkinButton7Click);
    // A scrolling view reports the click position in the coordinates of its viewport. Mapping from
    // the grid itself would shift the menu by the size of the headers.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(p)); });
    // The pages follow the current contract however it changes (click, keys, wheel).
    connect(DBGrid1, &TGrid::currentRowChanged, this, &TFormhtcx::currentContractChanged);
    // Connected after the tabs are in place, since adding the first tab already makes it current
    // and emits currentChanged.
    connect(pg1, &QTabWidget::currentChanged, this, &TFormhtcx::bxsClick);

    // Has to come last: the search it starts fills the grids and bars created above and relies on
    // the connections.
    openScreen();
}

// Puts the search fields to their starting values and runs the first search. The signed-date range
// covers the last 400 days, a little over thirteen months, so older contracts appear once the
// clerk moves the start date back.
void TFormhtcx::openScreen()
{
    const QDate today = QDate::currentDate();
    Edit4->setDate(today.addDays(-400));
    Edit5->setDate(today);
    Edit1->clear();
    Edit3->clear();
    // Filled before the search, which takes the region filter from this box's text. The operator's
    // region limit is passed here and again to contractList.
    fillRegionBox(this, ComboBox1, m_db, RegionSource::Units, RegionLimit::current(), RegionStart::AllRegions,
                  {kAllRegions});
    ComboBox2->setCurrentIndex(0);
    // While this flag is set, currentContractChanged and bxsClick return at once, so signals
    // raised during set-up cause no queries. It must be cleared before the search, or the tabs
    // would stay empty.
    m_opening = false;
    search(true);
}

// Translates the tab position into a page. The table must list the pages in the order in which the
// constructor adds the tabs, not in the order of their object names: position 3 is TabSheet5,
// Utilities, and position 5 is TabSheet4, Other. With no current tab the index is -1 and Units is
// returned.
ContractPage TFormhtcx::currentPage() const
{
    static const ContractPage order[] = {
        ContractPage::Units,        ContractPage::Rent,  ContractPage::Deposit, ContractPage::Utilities,
        ContractPage::PropertyFees, ContractPage::Other, ContractPage::Files};
    const int i = pg1->currentIndex();
    return i >= 0 && i < 7 ? order[i] : ContractPage::Units;
}

// Gives the grid that shows a page. A new ContractPage value needs a case here, an entry in
// currentPage() and a tab; without a case it falls through to the units grid.
TGrid *TFormhtcx::pageGrid(ContractPage page) const
{
    switch (page) {
    case ContractPage::Units:
        return DBGrid2;
    case ContractPage::Rent:
        return DBGrid3;
    case ContractPage::Deposit:
        return DBGrid4;
    case ContractPage::Utilities:
        return DBGrid5;
    case ContractPage::PropertyFees:
        return DBGrid6;
    case ContractPage::Other:
        return DBGrid7;
    case ContractPage::Files:
        return DBGrid9;
    }
    return DBGrid2;
}

// Finds the value label by its object name: bar sb1 and panel 2 look up "sb1_2". An unknown panel
// gives an empty text instead of an error.
QString TFormhtcx::panelText(QStatusBar *bar, int panel)
{
    auto *l = bar->findChild<QLabel *>(QStringLiteral("%1_%2").arg(bar->objectName()).arg(panel));
    return l ? l->text() : QString();
}

// Key of the current contract for editing, deletion, termination and inspection records. An empty
// result means no row is selected, and the callers take it as the signal to do nothing.
QString TFormhtcx::currentDjh() const
{
    if (DBGrid1->rowCount() == 0 || DBGrid1->currentRowIndex() < 0)
        return {};
    return DBGrid1->value(QStringLiteral("djh")).toString();
}

// Contract number of the current row, the key by which the tabs, the attachment list and the
// charges are read. It is empty when no row is selected, and the tabs are then queried with that
// empty number.
QString TFormhtcx::currentHtbh() const
{
    if (DBGrid1->rowCount() == 0 || DBGrid1->currentRowIndex() < 0)
        return {};
    return DBGrid1->value(QStringLiteral("htbh")).toString();
}

// ---- Search and pages --------------------------------------------------------------------------

void TFormhtcx::BitBtn1Click()
{
    search(false);
}

void TFormhtcx::search(bool quiet)
{
    Q_UNUSED(quiet);
    // The filter takes the fields as displayed text, the two dates included; nothing is converted
    // or checked here.
    ContractFilter f;
    f.khxm = Edit1->text();
    f.htbh = Edit3->text();
    f.status = ComboBox2->currentText();
    f.region = ComboBox1->currentText();
    f.from = Edit4->text();
    f.to = Edit5->text();
    // tryAction reports a failed query and returns, so the count and the tabs below are brought in
    // line with whatever the grid holds in either case.
    tryAction(this, [&] {
        showList(DBGrid1, m_db, contractList(f, RegionLimit::current()));
    });
    ssbb1->setValue(0, QString::number(DBGrid1->rowCount()));
    // Called directly as well as through the grid's signal, so the tabs follow the new list even
    // if the grid reports no change of row, for example when the result is empty.
    currentContractChanged();
}

// Makes the contract whose number is in the login state current again. Numbers are compared
// without regard to case and the first match wins. With an empty key or no match the current row
// stays as it is.
void TFormhtcx::locateCurrentRowKey()
{
    const QString key = login().CurrentRowKey;
    if (key.isEmpty())
        return;
    for (int i = 0; i < DBGrid1->rowCount(); ++i) {
        if (DBGrid1->value(i, QStringLiteral("htbh")).toString().compare(key, Qt::CaseInsensitive) == 0) {
            DBGrid1->setCurrentRowIndex(i);
            return;
        }
    }
}

// Runs when the list's current row changes and after each search; it remembers the contract and
// reloads what hangs on it.
void TFormhtcx::currentContractChanged()
{
    if (m_opening)
        return;
    const QString htbh = currentHtbh();
    // An empty list leaves the remembered number alone, so a search without hits does not erase
    // it. Any selected row with a number overwrites it.
    if (!htbh.isEmpty())
        login().CurrentRowKey = htbh;
    // The files grid is loaded whichever tab is shown; the other grids are loaded by bxsClick when
    // their tab is the current one.
    reopenAttachments();
    bxsClick();
}

void TFormhtcx::reopenAttachments()
{
    tryAction(this, [&] { showList(DBGrid9, m_db, contractAttachments(currentHtbh())); });
}

// Loads the tab being shown for the current contract, and for the money pages their totals. It
// serves both a change of contract and a change of tab, so the hidden fee tabs cost no query until
// they are opened.
void TFormhtcx::bxsClick()
{
    if (m_opening)
        return;
    const ContractPage page = currentPage();
    const QString htbh = currentHtbh();
    // The files page has its own query and no totals, so it leaves before the general path.
    if (page == ContractPage::Files) {
        reopenAttachments();
        return;
    }
    TGrid *grid = pageGrid(page);
    // Rows and totals share one tryAction: an error while reading the rows ends the lambda before
    // the totals are asked for, and one message is shown.
    tryAction(this, [&] {
        showList(grid, m_db, pageRows(page, htbh));
        // A page without fee types has no money to total and no bar to fill.
        if (pageFeeTypes(page).isEmpty())
            return;
        // The totals are read by a call of their own rather than added up from the grid's rows.
        const PageTotals t = pageTotals(m_db, page, htbh);
        switch (page) {
        case ContractPage::Rent:
        case ContractPage::Utilities:
        case ContractPage::PropertyFees: {
            // These three pages have bars with the same three panels, so one branch serves them
            // and just the bar differs.
            ValueBar *bar = page == ContractPage::Rent ? sb1 : page == ContractPage::Utilities ? sb3 : sb4;
            bar->setValue(0, t.ysfje.toString());
            bar->setValue(1, t.ssje.toString());
            bar->setValue(2, t.wsje.toString());
            break;
        }
        case ContractPage::Deposit:
            // The deposit and other-fee bars hold one panel, which takes the received amount.
            sb2->setValue(0, t.ssje.toString());
            break;
        case ContractPage::Other:
            sb5->setValue(0, t.ssje.toString());
            break;
        default:
            break;
        }
    });
}

// ---- The editor ------------------------------------------------------------------------------------

void TFormhtcx::BitBtn2Click()
{
    if (!checkRight(this, kRightAdd))
        return;
    {
        // The inner block destroys the editor before the list is reloaded. iniClick sets the form
        // up and has to run before exec shows it.
        TFormxzht editor(m_db, m_local, true, this);
        editor.iniClick();
        editor.exec();
    }
    // The dialog's result is not consulted, so the list is read again after a cancel too.
    search(true);
}

void TFormhtcx::BitBtn3Click()
{
    if (!checkRight(this, kRightEdit))
        return;
    const QString djh = currentDjh();
    if (djh.isEmpty())
        return;
    // The status comes from the listed row, and an ended contract is refused before an editor is
    // created.
    if (DBGrid1->value(QStringLiteral("htzt")).toString() == kEnded) {
        ui::warning(this, QStringLiteral("此合同已经终止，不能修改了！"));
        return;
    }
    login().CurrentRowKey = currentHtbh();
    {
        TFormxzht editor(m_db, m_local, false, this);
        editor.iniClick();
        // editContract needs the set-up done by iniClick. It gives false when the contract no
        // longer exists; the dialog is then not shown, but the reload below still brings the list
        // up to date.
        if (editor.editContract(djh))
            editor.exec();
    }
    search(true);
    locateCurrentRowKey();
}

// ---- Deletion, termination, admin deletions ------------------------------------------------------

void TFormhtcx::BitBtn4Click()
{
    if (!checkRight(this, kRightEdit))
        return;
    const QString djh = currentDjh();
    if (djh.isEmpty())
        return;
    // The customer's name for the question comes from the list, while the contract number and the
    // figures come from deletionImpact.
    const QString khxm = DBGrid1->value(QStringLiteral("khxm")).toString();
    // The questions state what the deletion takes; the deletion takes the figures back and
    // refuses when another seat changed them meanwhile.
    bool asked = false;
    // tryAction returns true whenever the lambda ends without an error, even if the clerk said no.
    // The flag asked tells the cases apart: a no to the first question leaves the list alone,
    // while a no to the second still reloads it.
    const bool done = tryAction(this, [&] {
        const DeletionImpact impact = deletionImpact(m_db, djh);
        if (!ui::question(this, contractDeletionQuestion(impact.htbh, khxm), kAsk))
            return;
        asked = true;
        // A second question comes up just for contracts that hold money. Contracts without any are
        // deleted after the first.
        if (impact.holdsMoney() && !ui::question(this, deletionQuestion(impact), kAsk))
            return;
        // The very figures shown in the questions are handed over, so the deletion can compare
        // them with the current ones. Reading them afresh here would defeat that comparison.
        deleteContract(m_db, djh, impact, Operator::current());
    });
    if (done && asked)
        search(true);
}

// Ends the current contract after showing its figures, and passes those same figures on to
// terminateContract as the ones the clerk agreed to.
void TFormhtcx::BitBtn11Click()
{
    if (!checkRight(this, kRightEndContract))
        return;
    const QString djh = currentDjh();
    if (djh.isEmpty())
        return;
    login().CurrentRowKey = currentHtbh();
    // Set after terminateContract returns. Without it a declined question would look like success,
    // because tryAction gives true for both.
    bool ended = false;
    // Either an error or a declined question leaves here, so the reload and the success message
    // follow a completed termination.
    if (!tryAction(this, [&] {
            const TerminationFigures shown = terminationFigures(m_db, djh);
            if (!ui::question(this, terminationQuestion(shown), kAsk))
                return;
            terminateContract(m_db, djh, shown, Operator::current());
            ended = true;
        }) ||
        !ended)
        return;
    search(true);
    locateCurrentRowKey();
    ui::information(this, QStringLiteral("终止合同成功！"));
}

// Common path of the four delete entries in the list's menu. The flag charges selects fee records,
// found by contract number, or inspection records, found by djh; onlyOpen limits the deletion to
// those not yet paid or not yet inspected. N1 passes true and false, N5 false and true. It is
// reserved for administrators, whatever other rights the operator has.
void TFormhtcx::deleteGenerated(bool charges, bool onlyOpen)
{
    if (currentDjh().isEmpty())
        return;
    if (!isAdmin(login().CurrentUserCode)) {
        ui::warning(this, notAdminMessage());
        return;
    }
    // Both keys are copied once, so the count, the question and the deletion concern the same
    // contract even if the list's current row changes meanwhile.
    const QString htbh = currentHtbh(), djh = currentDjh();
    const Operator o = Operator::current();
    Batch b;
    if (!tryAction(this, [&] {
            // Counted with the same onlyOpen flag as the deletion uses. If the count fails, the
            // batch is not started.
            b.lines = charges ? contractChargeCount(m_db, htbh, onlyOpen) : contractInspectionCount(m_db, djh, onlyOpen);
        }))
        return;
    // Message for a contract that has no matching records.
    b.nothing = charges ? QStringLiteral("本合同没有可删除的费用记录！") : QStringLiteral("本合同没有可删除的巡检记录！");
    const QString question =
        charges ? (onlyOpen ? QStringLiteral("您确定要删除你选择的合同编号生成的费用记录吗(没有收费的记录全部删除)？")
                            : QStringLiteral("您确定要删除你选择的合同编号生成的费用记录吗？"))
                : QStringLiteral("您确定要删除你选择的合同编号生成的巡检记录吗(没有巡检的记录全部删除)？");
    // The lambdas refer to this function's local variables, so they are valid only until it
    // returns; they must not be stored for later use.
    b.ask = [&] { return ui::question(this, question, kAsk); };
    // The deletion uses the connection handed in, not m_db, so that it runs on the one the batch
    // works with. Its result is the number of records deleted.
    b.write = [&](const QSqlDatabase &db) {
        return qint64(charges ? deleteContractCharges(db, htbh, onlyOpen, o)
                              : deleteContractInspections(db, djh, onlyOpen, o));
    };
    // The %1 is the place for the number of deleted records: with 12 the fee message reads
    // 共删除12条费用记录.
    b.done = charges ? QStringLiteral("删除成功！共删除%1条费用记录。") : QStringLiteral("删除成功！共删除%1条巡检记录。");
    b.working = QStringLiteral("正在删除，请稍候…");
    runBatch(this, m_db, b);
}

void TFormhtcx::N1Click()
{
    deleteGenerated(true, false);
}

void TFormhtcx::N2Click()
{
    deleteGenerated(true, true);
}

void TFormhtcx::N4Click()
{
    deleteGenerated(false, false);
}

void TFormhtcx::N5Click()
{
    deleteGenerated(false, true);
}

// ---- Exports and the picker --------------------------------------------------------------------

void TFormhtcx::BitBtn5Click()
{
    // An empty list is passed over silently, without starting an export.
    if (DBGrid1->rowCount() == 0)
        return;
    ExportDBGridToExcel(DBGrid1);
}

// Exports the grid of the tab being shown. The files page is left out, and an empty grid does
// nothing.
void TFormhtcx::BitBtn9Click()
{
    const ContractPage page = currentPage();
    if (page == ContractPage::Files)
        return;
    TGrid *grid = pageGrid(page);
    if (grid->rowCount() == 0)
        return;
    ExportDBGridToExcel(grid);
}

void TFormhtcx::BitBtn12Click()
{
    // The picker starts from the number already typed. Cancelling leaves the field unchanged, and
    // a choice just fills it in; the clerk still has to press the search button.
    const auto r = TFormdchtxx::pick(this, m_db, Edit3->text(), false);
    if (r)
        Edit3->setText(r->value(QStringLiteral("htbh")).toString());
}

// ---- Attachments ---------------------------------------------------------------------------------

std::optional<Attachment> TFormhtcx::currentAttachment()
{
    // Reads the selected attachment from the database by its key. No selection and a failed read
    // both give nullopt, and tryAction has already reported the failure, so callers need just one
    // check.
    const QVariant key = DBGrid9->currentKey();
    if (DBGrid9->rowCount() == 0 || !key.isValid())
        return std::nullopt;
    std::optional<Attachment> a;
    tryAction(this, [&] { a = contractAttachment(m_db, key.toLongLong()); });
    return a;
}

void TFormhtcx::spSkinButton10Click()
{
    if (!checkRight(this, kRightAdd))
        return;
    // Taken before the dialog opens, so the file goes to the contract that was current when the
    // button was pressed.
    const QString djh = currentDjh();
    if (djh.isEmpty())
        return;
    // The dialog is a local object that outlives exec(), which is why its fields can still be read
    // after it closes.
    TFormxzddwj dlg(currentHtbh(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!tryAction(
            this,
            [&] {
                // The file is read inside tryAction, so an unreadable file is reported in the same
                // way as a refused upload, through uploadFailure().
                const Attachment a = attachmentFromFile(dlg.epath->text(), dlg.Edit2->text(),
                                                        dlg.Memo1->toPlainText(), dlg.Edit1->text(), djh);
                addContractAttachment(m_db, a, Operator::current());
            },
            uploadFailure()))
        return;
    reopenAttachments();
}

void TFormhtcx::spSkinButton11Click()
{
    // Removing a file falls under the edit right, whereas adding one needs the right to add.
    if (!checkRight(this, kRightEdit))
        return;
    // The key is fetched before the question, so the row the clerk was asked about is the one
    // deleted.
    const QVariant key = DBGrid9->currentKey();
    if (DBGrid9->rowCount() == 0 || !key.isValid())
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除你选择的这条记录吗？"), kAsk))
        return;
    // The list is reloaded after a successful deletion; on an error it stays as it was.
    if (tryAction(this, [&] { deleteContractAttachment(m_db, key.toLongLong(), Operator::current()); }))
        reopenAttachments();
}

void TFormhtcx::spSkinButton12Click()
{
    // The flag true opens the folder once the file has been saved. Nothing happens when no
    // attachment is selected or it could not be read.
    if (const auto a = currentAttachment())
        saveAttachmentAs(this, *a, true);
}

void TFormhtcx::spSkinButton7Click()
{
    // The attachment is read again for each opening, so the program gets the content now stored in
    // the database.
    if (const auto a = currentAttachment())
        openAttachment(this, *a);
}

} // namespace tv::leasing
