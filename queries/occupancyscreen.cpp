/*
 * Shows letting and rent figures by region for one month. A query turns the typed year and month
 * into a period, rebuilds the local figures from the main database, and then points the grid at
 * the local connection, so m_db is only the source and m_local is what the grid reads. The
 * constructor sets the current month and runs the first query itself, which is why that call comes
 * after all widgets have been built.
 */
#include "queries/occupancyscreen.h"

#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/forms.h"
#include "queries/data/occupancy.h"
#include "queries/data/refusedfields.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::queries {

namespace {

// Field names are plain Latin-1, while the Chinese captions need fromUtf8; the source file
// therefore has to stay in UTF-8.
GridColumn col(const char *field, const char *caption, int width)
{
    return gridColumn(QString::fromLatin1(field), QString::fromUtf8(caption), width);
}

} // namespace

TFormzcxxgl::TFormzcxxgl(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : ChildScreen(QStringLiteral("Formzcxxgl"), QStringLiteral("资产出租实时情况查询"), false, parent),
      m_db(db), m_local(local)
{
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("查询条件"), this);
    auto *row = new QHBoxLayout(box);
    Edit1 = makeEdit(this, QStringLiteral("Edit1"), 4);
    Edit1->setMaximumWidth(80);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(15);
    for (int m = 1; m <= 12; ++m)
        ComboBox1->addItem(QString::number(m));
    bindFields({{Edit1, fields::kYear}, {ComboBox1, fields::kMonth}});
    row->addWidget(new QLabel(QStringLiteral("年份"), this));
    row->addWidget(Edit1);
    row->addWidget(new QLabel(QStringLiteral("月份"), this));
    row->addWidget(ComboBox1);
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("查询"), row);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("导出Excel"), row);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("返回"), row);
    row->addStretch();
    layout->addWidget(box);
    dbgrid3 = new TGrid(this);
    dbgrid3->setObjectName(QStringLiteral("dbgrid3"));
    dbgrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgrid3->setColumns({col("nf", "年份", 50), col("yf", "月份", 40), col("ssqy", "区域", 110),
                         col("wsje", "当月未收租金", 90), col("ysje", "当月已收租金", 90),
                         col("yqje", "逾期租金", 90), col("yszjje", "当月应收租金金额", 110),
                         col("dq30", "30天内房屋合同到期数量", 150), col("fwyczsl", "房屋已出租数量", 100),
                         col("fwwczsl", "未出租数量", 80), col("yzmj", "已租面积", 80),
                         col("wzmj", "待租面积", 80), col("fwczl", "出租比率(%)", 90)});
    dbgrid3->setFooterVisible(false);
    layout->addWidget(dbgrid3, 1);

    connect(BitBtn5, &QPushButton::clicked, this, &TFormzcxxgl::BitBtn5Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormzcxxgl::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);

    const QDate today = QDate::currentDate();
    Edit1->setText(QString::number(today.year()));
    // The index counts from 0, so March is index 2 and shows "3".
    ComboBox1->setCurrentIndex(today.month() - 1);
    BitBtn5Click();
}

// The steps share one action and depend on their order: an unreadable period stops before anything
// is rebuilt, and a failed rebuild stops before the grid gets its statement. The grid must come
// last, because it reads what rebuildOccupancy has just written.
void TFormzcxxgl::BitBtn5Click()
{
    tryAction(this, [&] {
        const auto [year, month] = occupancyPeriod(Edit1->text(), ComboBox1->currentText());
        rebuildOccupancy(m_db, m_local, year, month, RegionLimit::current(), QDate::currentDate());
        dbgrid3->setStatement(occupancyList(m_local), kOccupancyOrder);
        dbgrid3->setCurrentRowIndex(0);
    });
}

// An empty grid is not exported, and no message is shown.
void TFormzcxxgl::BitBtn2Click()
{
    if (dbgrid3->rowCount() > 0)
        ExportGridToXls(dbgrid3);
}

} // namespace tv::queries
