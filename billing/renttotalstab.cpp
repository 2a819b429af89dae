// The totals tabs of the rent management screen: the balance of each contract's rent and the
// rent due, received and outstanding per contract and unit over a range of months. Neither
// lists anything until its "查询" is clicked.
#include "billing/chargescreens.h"
#include "billing/collectdialogs.h"
#include "billing/data/renttotals.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/forms.h"
#include "core/ui/regionbox.h"
#include "core/ui/statusbar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::billing {

namespace {

// Field names are plain Latin-1, while captions hold Chinese text and so must be read as UTF-8.
GridColumn sumColumn(const char *field, const char *caption, int width = 90)
{
    GridColumn c = gridColumn(QString::fromLatin1(field), QString::fromUtf8(caption), width);
    c.footerSum = true;
    return c;
}

// The order of the captions fixes the index by which showTotals later sets each value. Every pair
// shows 0 until a query has run.
ValueBar *totalsBar(QWidget *parent, const QString &name, const QStringList &captions)
{
    auto *bar = new ValueBar(parent, name);
    for (const QString &caption : captions)
        bar->addPair(caption, QStringLiteral("0"));
    return bar;
}

// The array reference accepts exactly three values, so a wrong count does not compile. They must
// come in the caption order of the bar: total, received, outstanding.
void showTotals(ValueBar *bar, const Money (&values)[3])
{
    for (int i = 0; i < 3; ++i)
        bar->setValue(i, values[i].toString());
}

// A contract number field with its ">>>" lookup button.
QWidget *contractField(QWidget *parent, QLineEdit *&edit, QToolButton *&button, const QString &editName,
                       const QString &buttonName)
{
    // The edit and button arguments are references to the caller's pointers, so this call sets the
    // screen's members. Both controls are children of the box, which goes into the filter row as
    // one widget.
    auto *box = new QWidget(parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    edit = makeEdit(box, editName);
    button = new QToolButton(box);
    button->setObjectName(buttonName);
    button->setText(QStringLiteral(">>>"));
    h->addWidget(edit);
    h->addWidget(button);
    return box;
}

// Reads a month bound from an editable box. " 3 " gives 3, while 所有 or an empty box is no number
// and gives no value, which leaves that end of the range open.
std::optional<int> monthOf(const QComboBox *box)
{
    bool ok = false;
    const int m = box->currentText().trimmed().toInt(&ok);
    if (ok)
        return m;
    return std::nullopt;
}

} // namespace

// The base constructor runs first, and buildTotalsTabs relies on that: it adds its pages to pg1
// and reads m_regions.
TFormzjcx::TFormzjcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : ChargeScreen(ChargeKind::Rent, db, local, parent)
{
    buildTotalsTabs();
}

// Lays out both tabs, then fills the region boxes and connects the buttons. No query runs here, so
// the grids stay empty until the operator asks. The two tabs have separate filter controls, grids
// and totals bars.
void TFormzjcx::buildTotalsTabs()
{
    // ---- 租金收费情况查询(按合同)
    auto *byContract = new QWidget(pg1);
    byContract->setObjectName(QStringLiteral("TabSheet2"));
    pg1->addTab(byContract, QStringLiteral("租金收费情况查询(按合同)"));
    auto *l2 = new QVBoxLayout(byContract);
    auto *f2 = new QHBoxLayout;
    l2->addLayout(f2);
    f2->addWidget(new QLabel(QStringLiteral("输入合同编号"), byContract));
    f2->addWidget(
        contractField(byContract, Edit5, BitBtn23, QStringLiteral("Edit5"), QStringLiteral("BitBtn23")));
    f2->addWidget(new QLabel(QStringLiteral("所属区域"), byContract));
    ComboBox4 = new QComboBox(byContract);
    ComboBox4->setObjectName(QStringLiteral("ComboBox4"));
    ComboBox4->setEditable(true);
    ComboBox4->setMinimumWidth(120);
    f2->addWidget(ComboBox4);
    BitBtn15 = makeButton(byContract, QStringLiteral("BitBtn15"), QStringLiteral("查询"), f2);
    BitBtn21 = makeButton(byContract, QStringLiteral("BitBtn21"), QStringLiteral("导出Excel"), f2);
    BitBtn22 = makeButton(byContract, QStringLiteral("BitBtn22"), QStringLiteral("返回"), f2);
    f2->addStretch();
    pg2 = new QProgressBar(byContract);
    pg2->setObjectName(QStringLiteral("pg2"));
    // A range of 0 to 1 with the value 0 draws an empty, idle bar.
    pg2->setRange(0, 1);
    pg2->setValue(0);
    pg2->setTextVisible(false);
    l2->addWidget(pg2);
    DBGrid2 = new TGrid(byContract);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    // The last three columns are summed in the grid's footer. The totals bar below does not use
    // those sums but gets its figures from contractBalanceTotals.
    DBGrid2->setColumns({gridColumn(QStringLiteral("htbh"), QStringLiteral("合同号"), 110),
                         gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域")),
                         gridColumn(QStringLiteral("dgfjbh"), QStringLiteral("房屋编号"), 120),
                         gridColumn(QStringLiteral("khxm"), QStringLiteral("租户名称")),
                         gridColumn(QStringLiteral("khdh"), QStringLiteral("电话"), 100),
                         gridColumn(QStringLiteral("htksrq"), QStringLiteral("合同开始日期"), 90),
                         gridColumn(QStringLiteral("htjsrq"), QStringLiteral("合同结束日期"), 90),
                         gridColumn(QStringLiteral("htzt"), QStringLiteral("合同状态"), 60),
                         sumColumn("htzje", "合同金额"), sumColumn("yfkje", "已收金额"),
                         sumColumn("wfkje", "未收金额")});
    l2->addWidget(DBGrid2, 1);
    sb2 =
        totalsBar(byContract, QStringLiteral("sb2"),
                  {QStringLiteral("合同总租金"), QStringLiteral("已收费金额"), QStringLiteral("未收费金额")});
    l2->addWidget(sb2);

    // ---- 租金收费情况查询(按时间)
    auto *byPeriod = new QWidget(pg1);
    byPeriod->setObjectName(QStringLiteral("TabSheet3"));
    pg1->addTab(byPeriod, QStringLiteral("租金收费情况查询(按时间)"));
    auto *l3 = new QVBoxLayout(byPeriod);
    auto *f3 = new QHBoxLayout;
    l3->addLayout(f3);
    // 所有 comes first and is therefore what both month boxes show at the start, so an untouched
    // filter covers all twelve months.
    QStringList months{QStringLiteral("所有")};
    for (int m = 1; m <= 12; ++m)
        months << QString::number(m);
    const auto monthBox = [&](const QString &name) {
        auto *c = new QComboBox(byPeriod);
        c->setObjectName(name);
        c->setEditable(true);
        c->addItems(months);
        return c;
    };
    f3->addWidget(new QLabel(QStringLiteral("年份"), byPeriod));
    enf = makeEdit(byPeriod, QStringLiteral("enf"), 4);
    enf->setMaximumWidth(60);
    // The year check in BitBtn25Click raises its FieldError under this same name, nf, so the two
    // must be changed together.
    bindField(enf, QStringLiteral("nf"));
    f3->addWidget(enf);
    f3->addWidget(new QLabel(QStringLiteral("月份从"), byPeriod));
    cbyfc = monthBox(QStringLiteral("cbyfc"));
    f3->addWidget(cbyfc);
    f3->addWidget(new QLabel(QStringLiteral("到"), byPeriod));
    cbyfd = monthBox(QStringLiteral("cbyfd"));
    f3->addWidget(cbyfd);
    f3->addWidget(new QLabel(QStringLiteral("所属区域"), byPeriod));
    periodRegion = new QComboBox(byPeriod);
    // The object name differs from the member name; a lookup by object name has to use ComboBox5.
    periodRegion->setObjectName(QStringLiteral("ComboBox5"));
    periodRegion->setEditable(true);
    periodRegion->setMinimumWidth(120);
    f3->addWidget(periodRegion);
    f3->addWidget(new QLabel(QStringLiteral("输入合同编号"), byPeriod));
    f3->addWidget(
        contractField(byPeriod, Edit7, BitBtn28, QStringLiteral("Edit7"), QStringLiteral("BitBtn28")));
    BitBtn25 = makeButton(byPeriod, QStringLiteral("BitBtn25"), QStringLiteral("查询"), f3);
    BitBtn26 = makeButton(byPeriod, QStringLiteral("BitBtn26"), QStringLiteral("导出Excel"), f3);
    BitBtn27 = makeButton(byPeriod, QStringLiteral("BitBtn27"), QStringLiteral("返回"), f3);
    f3->addStretch();
    DBGrid4 = new TGrid(byPeriod);
    DBGrid4->setObjectName(QStringLiteral("DBGrid4"));
    // The three expr fields are the column names the grouped statement of rentPeriodList gives its
    // sums, so they must match it.
    DBGrid4->setColumns({gridColumn(QStringLiteral("htbh"), QStringLiteral("合同号"), 110),
                         gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域")),
                         gridColumn(QStringLiteral("fjbh"), QStringLiteral("房屋编号")),
                         gridColumn(QStringLiteral("fkxm"), QStringLiteral("租户名称")),
                         sumColumn("expr1001", "应收金额"), sumColumn("expr1002", "已收金额"),
                         sumColumn("expr1003", "未收金额")});
    l3->addWidget(DBGrid4, 1);
    sb3 =
        totalsBar(byPeriod, QStringLiteral("sb3"),
                  {QStringLiteral("总应收租金"), QStringLiteral("已收费金额"), QStringLiteral("未收费金额")});
    l3->addWidget(sb3);

    // As the screen opens: the region lists as the first tab's, the year of the third tab.
    for (QComboBox *box : {ComboBox4, periodRegion})
        fillRegionBox(box, m_regions, op().limit(), RegionStart::AllRegions);
    // Starts with the current year. Clearing the field lifts the year condition altogether.
    enf->setText(QString::number(QDate::currentDate().year()));

    connect(BitBtn15, &QPushButton::clicked, this, &TFormzjcx::BitBtn15Click);
    connect(BitBtn21, &QPushButton::clicked, this, &TFormzjcx::BitBtn21Click);
    connect(BitBtn25, &QPushButton::clicked, this, &TFormzjcx::BitBtn25Click);
    connect(BitBtn26, &QPushButton::clicked, this, &TFormzjcx::BitBtn26Click);
    // Both 返回 buttons close the whole screen, not just their tab.
    connect(BitBtn22, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn27, &QPushButton::clicked, this, &QWidget::close);
    // Each lookup gets the contract field and region box of its own tab, so the other tab's filter
    // is left alone.
    connect(BitBtn23, &QToolButton::clicked, this, [this] { lookupContract(Edit5, ComboBox4); });
    connect(BitBtn28, &QToolButton::clicked, this, [this] { lookupContract(Edit7, periodRegion); });
}

// Works in two stages: the balances are computed from the main database into the local list, then
// the grid and the totals are read back from that list. The totals therefore describe exactly the
// rows that were rebuilt.
void TFormzjcx::BitBtn15Click()
{
    tryAction(this, [this] {
        ContractBalanceFilter f;
        f.htbhPrefix = Edit5->text().trimmed();
        f.region = ComboBox4->currentText();
        // Cleared first because the rebuild empties and rewrites the table this grid shows. If the
        // rebuild fails, no rows of the previous query remain on screen.
        DBGrid2->clear();
        pg2->setValue(0);
        rebuildContractBalances(m_db, m_local, f, op().limit(), [this](int done, int total) {
            // Qt draws a bar whose range is 0 to 0 as a busy indicator, so a total of 0 is raised
            // to 1.
            pg2->setRange(0, std::max(total, 1));
            pg2->setValue(done);
        });
        DBGrid2->setStatement(contractBalanceList(m_local), kContractBalanceOrder);
        // The grid keeps a failed statement's message instead of throwing it. Raising it here lets
        // tryAction report it and skips the totals.
        if (!DBGrid2->lastError().isEmpty())
            throw Error(DBGrid2->lastError());
        const BalanceTotals t = contractBalanceTotals(m_local);
        showTotals(sb2, {t.htzje, t.yfkje, t.wfkje});
    });
    // Stands outside tryAction so that the bar returns to empty after a failure as well as after a
    // success.
    pg2->setValue(0);
}

// Exports the rows of the last query, even if the filter fields were changed since; an empty grid
// does nothing.
void TFormzjcx::BitBtn21Click()
{
    if (DBGrid2->rowCount() > 0)
        ExportDBGridToXls(DBGrid2);
}

// Reads the main database directly, with no local list in between, and so has no progress to show.
// The filter is complete before the grid is touched, so a bad year leaves the previous list in
// place.
void TFormzjcx::BitBtn25Click()
{
    tryAction(this, [this] {
        RentPeriodFilter f;
        const QString year = enf->text().trimmed();
        // An empty year leaves f.year unset and selects every year. "2024" filters on 2024, while
        // "20x4" raises the error below.
        if (!year.isEmpty()) {
            bool ok = false;
            const int y = year.toInt(&ok);
            if (!ok)
                throw FieldError(QStringLiteral("年份必须是整数！"), QStringLiteral("nf"));
            f.year = y;
        }
        // Each bound stands alone: from 3 to 所有 means March to the end of the year. Without a
        // year, the same months are taken from every year.
        f.fromMonth = monthOf(cbyfc);
        f.toMonth = monthOf(cbyfd);
        f.region = periodRegion->currentText();
        f.htbhPrefix = Edit7->text().trimmed();
        DBGrid4->setStatement(rentPeriodList(m_db, f, op().limit()), kRentPeriodOrder);
        if (!DBGrid4->lastError().isEmpty())
            throw Error(DBGrid4->lastError());
        // The totals come from a second query, which must get the same filter and region limit as
        // the list or the bar would not agree with the grid.
        const RentPeriodTotals t = rentPeriodTotals(m_db, f, op().limit());
        showTotals(sb3, {t.due, t.received, t.outstanding});
    });
}

// Like the export of the contract tab, this writes what the grid holds and does nothing when it
// has no rows.
void TFormzjcx::BitBtn26Click()
{
    if (DBGrid4->rowCount() > 0)
        ExportDBGridToXls(DBGrid4);
}

} // namespace tv::billing
