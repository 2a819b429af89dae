/*
 * Lists past lettings by unit number, tenant and region, and exports or prints them. A search
 * builds m_query from the three inputs and gives its statement to the grid. The export takes the
 * grid's rows, whereas the report selects its rows from the database again through the same
 * m_query, so a search must have listed something before either does anything.
 */
#include "leasing/historyscreen.h"

#include "core/base/error.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/regionbox.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "leasing/data/expiry.h"
#include "registry/data/unitdata.h"
#include "core/data/lookups.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::leasing {

// Loads the layout first and then attaches the rows under the dataset name qczls. The conditions
// travel as q.params beside the SQL text, so the two must come from the same query. The function
// needs no screen, and the caller owns the report.
std::unique_ptr<report::Report> historyReport(const QSqlDatabase &db, const HistoryQuery &q)
{
    auto rep = std::make_unique<report::Report>();
    rep->load(QStringLiteral("TFormczlsbb"));
    rep->addDataset(QStringLiteral("qczls"), db, historyReportSelect(q), q.params);
    return rep;
}

// Builds and connects the widgets without running a search, so the grid stays empty until the
// query button is clicked.
TFormczlscx::TFormczlscx(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formczlscx"), QStringLiteral("房屋出租历史查询"), false, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("房间编号"), this));
    Edit1 = makeEdit(this, QStringLiteral("Edit1"), 50);
    top->addWidget(Edit1);
    top->addWidget(new QLabel(QStringLiteral("房客姓名"), this));
    Edit2 = makeEdit(this, QStringLiteral("Edit2"), 50);
    top->addWidget(Edit2);
    top->addWidget(new QLabel(QStringLiteral("所属区域"), this));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setMinimumWidth(120);
    top->addWidget(ComboBox2);
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("查询"), top);
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("导出Excel"), top);
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("打印报表"), top);
    spSkinButton4 = makeButton(this, QStringLiteral("spSkinButton4"), QStringLiteral("返回"), top);
    top->addStretch();
    layout->addLayout(top);
    auto *hints = new QHBoxLayout;
    auto *hint = makeHint(this, QStringLiteral("提示:不输入条件则查询所有记录"));
    hints->addWidget(hint);
    Label6 = new QLabel(QStringLiteral("..."), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    hints->addWidget(Label6, 1);
    layout->addLayout(hints);

    DBGrid1 = new TGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // As the contact line needs it, the statement must deliver fkiid as well, although none of
    // these columns shows it.
    DBGrid1->setColumns({gridColumn({}, QStringLiteral("序号"), 40),
                         gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域")),
                         gridColumn(QStringLiteral("fjbh"), QStringLiteral("房屋编号")),
                         gridColumn(QStringLiteral("fjmc"), QStringLiteral("房屋名称"), 120),
                         gridColumn(QStringLiteral("fjlx"), QStringLiteral("房屋类型")),
                         gridColumn(QStringLiteral("dbds"), QStringLiteral("电表度数")),
                         gridColumn(QStringLiteral("sbds"), QStringLiteral("水表度数")),
                         gridColumn(QStringLiteral("ksrq"), QStringLiteral("租赁开始日期"), 90),
                         gridColumn(QStringLiteral("dqrq"), QStringLiteral("租赁到期日期"), 90),
                         gridColumn(QStringLiteral("fkxm"), QStringLiteral("用户姓名")),
                         gridColumn(QStringLiteral("rs"), QStringLiteral("住户人数"))});
    DBGrid1->setFooterVisible(false);
    layout->addWidget(DBGrid1, 1);

    connect(spSkinButton3, &QPushButton::clicked, this, &TFormczlscx::spSkinButton3Click);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFormczlscx::spSkinButton1Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFormczlscx::spSkinButton2Click);
    // Goes straight to QWidget::close; the screen holds no input that would need saving.
    connect(spSkinButton4, &QPushButton::clicked, this, &QWidget::close);
    connect(DBGrid1, &QAbstractItemView::clicked, this, &TFormczlscx::DBGrid1CellClick);

    fillRegionBox(this, ComboBox2, m_db, RegionSource::ValueList, RegionLimit::current(), RegionStart::First,
                  {QString()});
}

// Stores the query before listing, because the report is built from it later. Inputs changed
// afterwards do not reach the report until the next search.
void TFormczlscx::spSkinButton3Click()
{
    tryAction(this, [&] {
        m_query =
            historyQuery(Edit1->text(), Edit2->text(), ComboBox2->currentText(), RegionLimit::current());
        // The sort order is passed apart from the statement and is the same for every query. A
        // failure is left in lastError and raised as an Error below, so that it is not mistaken
        // for an empty result.
        DBGrid1->setStatement(m_query.statement(m_db), HistoryQuery::order());
        if (!DBGrid1->lastError().isEmpty())
            throw Error(DBGrid1->lastError());
        if (DBGrid1->rowCount() == 0)
            ui::information(this, QStringLiteral("没有您需要查询的数据！"));
    });
}

// Without a selected row nothing is looked up and the label keeps its text; otherwise the tenant's
// id from the row leads to the contact numbers.
void TFormczlscx::DBGrid1CellClick()
{
    if (DBGrid1->rowCount() == 0 || DBGrid1->currentRowIndex() < 0)
        return;
    tryAction(this, [&] {
        Label6->setText(contactLine(m_db, DBGrid1->value(QStringLiteral("fkiid")).toLongLong()));
    });
}

// Leaves out the first column, the running number, which has no field behind it. An empty grid
// exports nothing and gives no message.
void TFormczlscx::spSkinButton1Click()
{
    if (DBGrid1->rowCount() > 0)
        ExportDBGridToExcelSkipFirstColumn(DBGrid1);
}

// Prints what the last search asked for, not what the inputs say now. Listed rows are the
// condition because they show that m_query has been filled.
void TFormczlscx::spSkinButton2Click()
{
    if (DBGrid1->rowCount() == 0)
        return;
    tryAction(this, [&] {
        std::unique_ptr<report::Report> rep = historyReport(m_db, m_query);
        // A receiver gets only a reference: the report belongs to rep and is gone when this block
        // ends, so it must not be kept.
        if (showReport)
            showReport(*rep);
        else
            rep->preview(this);
    });
}

} // namespace tv::leasing
