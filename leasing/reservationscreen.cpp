/*
 * Keeps reservations of rental units: the operator looks up a unit, completes the entry fields and
 * saves, or clicks a listed reservation to copy it into those fields. A search goes through
 * findUnits(), which checks the unit before takeUnit() puts it in the entry; saving and deleting
 * both end in reload(), which reads the list and the deposit total again. The entry fields are the
 * shared state, since saving and the receipt preview read them and not the selected row, whereas
 * deleting goes by the grid's current key. The receipt is built apart from the screen by
 * reservationReceipt().
 */
#include "leasing/reservationscreen.h"

#include "core/base/error.h"
#include "core/base/values.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/regionbox.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/rights.h"
#include "core/ui/ui.h"
#include "core/ui/statusbar.h"
#include "leasing/data/letting.h"
#include "registry/data/unitdata.h"
#include "registry/unitpickers.h"
#include "core/data/lookups.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMarginsF>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::leasing {

// Fills the reservation layout with a single row and returns the report to the caller, who owns
// it. The deposit goes in as it stands in r, and the print time is formatted here to the second.
std::unique_ptr<report::Report> reservationReceipt(const ReservationReceipt &r, const QDateTime &printed)
{
    auto rep = std::make_unique<report::Report>();
    rep->load(QStringLiteral("TFormyddy"));
    rep->addRows(
        QStringLiteral("qyddy"),
        QList<QVariantMap>{{{QStringLiteral("QRLabel18"), r.company},
                            {QStringLiteral("qfjbh"), r.fjbh},
                            {QStringLiteral("qfjmc"), r.fjmc},
                            {QStringLiteral("qyj"), r.deposit},
                            {QStringLiteral("jz"), r.operatorCode},
                            {QStringLiteral("dysj"), printed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                            {QStringLiteral("qrbz"), r.remark},
                            {QStringLiteral("qlab1"), r.phone},
                            {QStringLiteral("qlab2"), r.address},
                            {QStringLiteral("qlab3"), r.notes}}});
    QPageLayout layout = rep->pageLayout();
    QMarginsF m = layout.margins(QPageLayout::Millimeter);
    m.setLeft(qMax(0, r.leftMargin));
    // The minimum goes to zero before the margins are set, because QPageLayout refuses margins
    // below it. A negative left margin has already been raised to 0, so -5 prints from the paper's
    // edge.
    layout.setMinimumMargins(QMarginsF(0, 0, 0, 0));
    layout.setMargins(m);
    rep->setPageLayout(layout);
    return rep;
}

TFormfjyd::TFormfjyd(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formfjyd"), QStringLiteral("编号/位置预定管理"), true, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);

    auto *search = new QGroupBox(QStringLiteral("查询条件"), this);
    auto *sl = new QHBoxLayout(search);
    sl->addWidget(new QLabel(QStringLiteral("编号"), search));
    Edit6 = makeEdit(search, QStringLiteral("Edit6"), 50);
    sl->addWidget(Edit6);
    spSkinButton1 = makeButton(search, QStringLiteral("spSkinButton1"), QStringLiteral("查询"), sl);
    spSkinButton2 = makeButton(search, QStringLiteral("spSkinButton2"), QStringLiteral("全部浏览"), sl);
    sl->addStretch();
    layout->addWidget(search);

    auto *entry = new QGroupBox(this);
    auto *form = new QGridLayout(entry);
    Edit1 = makeEdit(entry, QStringLiteral("Edit1"), 50);
    Edit2 = makeEdit(entry, QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit3 = makeDateField(entry, QStringLiteral("Edit3"), QStringLiteral("Button3"));
    Edit4 = makeDateField(entry, QStringLiteral("Edit4"), QStringLiteral("Button4"));
    Edit5 = makeEdit(entry, QStringLiteral("Edit5"), 15);
    Edit7 = makeEdit(entry, QStringLiteral("Edit7"), 50);
    Edit8 = makeEdit(entry, QStringLiteral("Edit8"), 200);
    ComboBox1 = new QComboBox(entry);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(120);
    // The unit found by the number searched is refused when it is let.
    bindFields({{Edit6, QStringLiteral("fjzt")},
                {Edit1, QStringLiteral("fjbh")},
                {Edit3->edit(), QStringLiteral("ksrq")},
                {Edit4->edit(), QStringLiteral("jsrq")},
                {Edit5, QStringLiteral("yj")},
                {Edit7, QStringLiteral("tell")},
                {ComboBox1, QStringLiteral("ssqy")}});
    const QList<std::pair<QString, QWidget *>> cells{
        {QStringLiteral("编号"), Edit1},         {QStringLiteral("名称"), Edit2},
        {QStringLiteral("租期开始日期"), Edit3}, {QStringLiteral("租期结束日期"), Edit4},
        {QStringLiteral("押金"), Edit5},         {QStringLiteral("联系电话"), Edit7},
        {QStringLiteral("所属区域"), ComboBox1}, {QStringLiteral("备注"), Edit8}};
    // Two label and field pairs share a row, which makes four grid columns. Entry 5, the
    // telephone, lands in row 2 with its label in column 2 and its edit in column 3.
    for (int i = 0; i < cells.size(); ++i) {
        form->addWidget(new QLabel(cells[i].first, entry), i / 2, (i % 2) * 2);
        form->addWidget(cells[i].second, i / 2, (i % 2) * 2 + 1);
    }
    layout->addWidget(entry);

    auto *buttons = new QHBoxLayout;
    spSkinButton8 = makeButton(this, QStringLiteral("spSkinButton8"), QStringLiteral("保存"), buttons);
    spSkinButton4 = makeButton(this, QStringLiteral("spSkinButton4"), QStringLiteral("删除"), buttons);
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("导出Excel"), buttons);
    spSkinButton6 = makeButton(this, QStringLiteral("spSkinButton6"), QStringLiteral("重填"), buttons);
    spSkinButton5 = makeButton(this, QStringLiteral("spSkinButton5"), QStringLiteral("打印预览"), buttons);
    spSkinButton5->hide();
    spSkinButton7 = makeButton(this, QStringLiteral("spSkinButton7"), QStringLiteral("返回"), buttons);
    buttons->addStretch();
    layout->addLayout(buttons);

    DBGrid1 = new TGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The first column, the running number, has no database field behind it; the Excel export
    // leaves that column out.
    DBGrid1->setColumns({gridColumn({}, QStringLiteral("序号"), 40),
                         gridColumn(QStringLiteral("fjbh"), QStringLiteral("编号")),
                         gridColumn(QStringLiteral("fjmc"), QStringLiteral("名称"), 120),
                         gridColumn(QStringLiteral("ksrq"), QStringLiteral("租期开始日期"), 90),
                         gridColumn(QStringLiteral("jsrq"), QStringLiteral("结束日期"), 90),
                         gridColumn(QStringLiteral("yj"), QStringLiteral("押金"), 80),
                         gridColumn(QStringLiteral("tell"), QStringLiteral("联系电话"), 100),
                         gridColumn(QStringLiteral("bz"), QStringLiteral("备注"), 150),
                         gridColumn(QStringLiteral("djrq"), QStringLiteral("登记日期"), 90),
                         gridColumn(QStringLiteral("czy"), QStringLiteral("操作员"), 70)});
    DBGrid1->setFooterVisible(false);
    layout->addWidget(DBGrid1, 1);

    auto *bar = new ValueBar(this, QStringLiteral("StatusBar1"));
    bar->addPair(QStringLiteral("押金合计"), QString(), 120);
    // The label of the bar's only pair is kept, so reload() can write the deposit total straight
    // into it.
    m_total = bar->valueLabel(0);
    StatusBar1 = bar;
    layout->addWidget(StatusBar1);

    connect(spSkinButton1, &QPushButton::clicked, this, [this] { findUnits(false); });
    connect(spSkinButton2, &QPushButton::clicked, this, [this] { findUnits(true); });
    connect(spSkinButton8, &QPushButton::clicked, this, &TFormfjyd::spSkinButton8Click);
    connect(spSkinButton4, &QPushButton::clicked, this, &TFormfjyd::spSkinButton4Click);
    connect(spSkinButton3, &QPushButton::clicked, this, &TFormfjyd::spSkinButton3Click);
    connect(spSkinButton6, &QPushButton::clicked, this, &TFormfjyd::spSkinButton6Click);
    connect(spSkinButton5, &QPushButton::clicked, this, &TFormfjyd::spSkinButton5Click);
    connect(spSkinButton7, &QPushButton::clicked, this, &QWidget::close);
    connect(DBGrid1, &QAbstractItemView::clicked, this, &TFormfjyd::DBGrid1CellClick);
    // A picked start date moves on to the end date.
    connect(Edit3, &DateField::dateChanged, this, [this] {
        // The focus test limits the jump to a change made in the start date field or with its
        // button. If the date changes while the operator is elsewhere, for instance on a grid row,
        // the focus stays there.
        if (Edit3->edit()->hasFocus() || Edit3->button()->hasFocus())
            Edit4->edit()->setFocus();
    });

    // Comes last because it fills the entry fields, the region box, the grid and the total, which
    // all have to exist by then.
    openScreen();
}

QString TFormfjyd::panelText(int panel) const
{
    // The qualifier is needed: inside the class the plain name finds this one-argument member
    // first and hides the function of the namespace.
    return tv::panelText(StatusBar1, panel);
}

// Starts with an empty entry, today as the start date and the region choice at all regions, then
// loads the list.
void TFormfjyd::openScreen()
{
    clearEntry(false);
    Edit3->setDate(QDate::currentDate());
    fillRegionBox(this, ComboBox1, m_db, RegionSource::Units, RegionLimit::current(), RegionStart::AllRegions,
                  {kAllRegions});
    reload();
}

// The region limit is read once and used for both the list and the total, so the sum covers the
// same regions as the rows. They are separate queries: when the list fails its error is shown and
// the total is still tried.
void TFormfjyd::reload()
{
    const RegionLimit limit = RegionLimit::current();
    DBGrid1->setStatement(reservationList(m_db, limit));
    if (!DBGrid1->lastError().isEmpty())
        ui::error(this, DBGrid1->lastError());
    tryAction(this, [&] { m_total->setText(reservationTotal(m_db, limit).toString()); });
}

// The flag concerns only the start date; the end date is emptied either way. After a save the
// start date stays for the next reservation, while the reset button passes true and empties both.
// The search field and the region are left alone.
void TFormfjyd::clearEntry(bool dates)
{
    Edit1->clear();
    Edit2->clear();
    if (dates)
        Edit3->setText(QString());
    Edit4->setText(QString());
    Edit5->clear();
    Edit7->clear();
    Edit8->clear();
}

void TFormfjyd::takeUnit(const QSqlRecord &unit)
{
    Edit1->setText(unit.value(QStringLiteral("fjbh")).toString());
    Edit2->setText(unit.value(QStringLiteral("fjmc")).toString());
    const QString region = unit.value(QStringLiteral("ssqy")).toString();
    // A combo box that is not editable ignores setCurrentText() for a text it does not list. A
    // unit from an unlisted region would then keep the region chosen before, so the region is
    // added first.
    if (ComboBox1->findText(region) < 0)
        ComboBox1->addItem(region);
    ComboBox1->setCurrentText(region);
    // A deposit typed or copied for another unit does not carry over.
    Edit5->clear();
}

// Looks for units by the typed number, or for all units with an empty search text. No match gives
// a message and returns to the search field, one match is taken directly, and several open the
// picker, where cancelling leaves the entry as it was.
void TFormfjyd::findUnits(bool all)
{
    tryAction(this, [&] {
        const UnitSearch s =
            findUnitsToReserve(m_db, all ? QString() : Edit6->text(), RegionLimit::current());
        if (s.count == 0) {
            ui::information(this, QStringLiteral("没有您需要查询的数据！"));
            Edit6->setFocus();
            return;
        }
        if (s.count == 1) {
            // Has to come before takeUnit(). Its result is not used, so only an exception can stop
            // the unit here, and the entry then keeps its former content. The picked unit below
            // goes through the same check.
            checkReservable(*s.only);
            takeUnit(*s.only);
            return;
        }
        if (const std::optional<QSqlRecord> r = TFormdcfjxx::pick(this, m_db, true)) {
            checkReservable(*r);
            takeUnit(*r);
        }
    });
}

// Passes the fields on as typed text, so any checking and conversion is left to saveReservation().
// If that fails, the method returns before anything is cleared and the operator can correct the
// entry and save again.
void TFormfjyd::spSkinButton8Click()
{
    ReservationForm f;
    f.fjbh = Edit1->text();
    f.fjmc = Edit2->text();
    f.ksrq = Edit3->text();
    f.jsrq = Edit4->text();
    f.yj = Edit5->text();
    f.tell = Edit7->text();
    f.bz = Edit8->text();
    f.region = ComboBox1->currentText();
    if (!tryAction(this, [&] { saveReservation(m_db, f, screenOperator(this)); }))
        return;
    reload();
    clearEntry(false);
    Edit6->clear();
    Edit6->setFocus();
}

void TFormfjyd::spSkinButton4Click()
{
    if (!checkRight(this, kRightEdit))
        return;
    // The row is identified by the grid's key, not by the entry fields, so editing those does not
    // change what is deleted. The key is taken before the question and used after it, and without
    // rows or a valid key nothing is asked.
    const QVariant key = DBGrid1->currentKey();
    if (DBGrid1->rowCount() == 0 || !key.isValid())
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除您选择的这条记录吗？"), QStringLiteral("询问")))
        return;
    tryAction(this, [&] { deleteReservation(m_db, key.toLongLong(), screenOperator(this)); });
    // Runs whether or not the deletion worked, so the list and the total show what the database
    // holds now.
    reload();
}

void TFormfjyd::spSkinButton3Click()
{
    if (DBGrid1->rowCount() > 0)
        ExportDBGridToExcelSkipFirstColumn(DBGrid1);
}

void TFormfjyd::spSkinButton6Click()
{
    clearEntry(true);
}

// Builds the receipt from the entry fields, so an entry not yet saved can be shown too. The name
// field is read-only and is filled by taking a unit or clicking a row; an empty one means that
// neither has happened since the last clearing.
void TFormfjyd::spSkinButton5Click()
{
    if (Edit1->text().trimmed().isEmpty()) {
        ui::information(this, QStringLiteral("房屋编号不能为空！"));
        return;
    }
    if (Edit2->text().trimmed().isEmpty()) {
        ui::information(this, QStringLiteral("房屋名称不能为空！"));
        return;
    }
    tryAction(this, [&] {
        // This Receipt serves only as a carrier: addPrintSettings() fills in company, telephone,
        // address, notes and left margin, which are then copied into the reservation receipt.
        Receipt settings;
        addPrintSettings(m_db, settings);
        // The values are matched by position, so their order must follow the members of
        // ReservationReceipt. Neighbouring texts such as number and name would still compile if
        // they were swapped.
        ReservationReceipt r{Edit1->text(),  Edit2->text(),      Edit5->text(),  login().CurrentUserCode,
                             Edit8->text(),  settings.company,   settings.phone, settings.address,
                             settings.notes, settings.leftMargin};
        std::unique_ptr<report::Report> rep = reservationReceipt(r);
        // A set showReceipt replaces the preview. It gets a reference to a report that is
        // destroyed when this lambda ends, so it must be done with it before it returns.
        if (showReceipt)
            showReceipt(*rep);
        else
            rep->preview(this);
    });
}

// Copies the clicked reservation into the entry fields, replacing whatever was typed there. A
// click without a current row changes nothing.
void TFormfjyd::DBGrid1CellClick()
{
    const int row = DBGrid1->currentRowIndex();
    if (DBGrid1->rowCount() == 0 || row < 0)
        return;
    const QSqlRecord r = DBGrid1->record(row);
    Edit1->setText(r.value(QStringLiteral("fjbh")).toString());
    Edit2->setText(r.value(QStringLiteral("fjmc")).toString());
    Edit3->setDate(toDate(r.value(QStringLiteral("ksrq"))));
    Edit4->setDate(toDate(r.value(QStringLiteral("jsrq"))));
    // The deposit passes through Money, so the field shows it in the program's own amount format
    // and not as the raw database number.
    Edit5->setText(Money::fromDb(r.value(QStringLiteral("yj"))).toString());
    Edit7->setText(r.value(QStringLiteral("tell")).toString());
    Edit8->setText(r.value(QStringLiteral("bz")).toString());
}

} // namespace tv::leasing
