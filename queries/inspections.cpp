/*
 * Lists the monthly safety inspections of units, edits them through a dialog, and purges them by
 * year. TFormxjcx holds a filtered list and a reminder list; its add and edit buttons open
 * TFormxzxj modally, which collects the field texts, hands them to saveInspection and calls back
 * so that the list refreshes while the dialog is still open. In the dialog iniClick has to run
 * before loadRecord, because it sets defaults that the record then overwrites. Failing database
 * work is mostly caught by tryAction, and callers stop when it returns false. The purge asks for a
 * year through TFormxunts, reads that year's records, then leaves question and deletion to
 * runBatch.
 */
#include "queries/inspections.h"
#include "core/grid/batch.h"

#include "core/base/values.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/rights.h"
#include "core/ui/ui.h"
#include "core/ui/regionbox.h"
#include "core/ui/statusbar.h"
#include "registry/unitpickers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::queries {

namespace {

// The position carries the meaning: entry i captions the field zd(i+1) in the grids and
// findings[i] in the dialog, so entry 0 belongs to zd1 and entry 8 to zd9. Reordering the list
// would mislabel stored answers, and the loops that index it run to a fixed 9.
const QStringList kFindingCaptions = {
    QStringLiteral("改变/破坏房屋结构"),  QStringLiteral("违反消防规定"),
    QStringLiteral("非法违规经营"),       QStringLiteral("超出合约使用范围"),
    QStringLiteral("转租/转借/互换使用"), QStringLiteral("欠缴各费"),
    QStringLiteral("设施设备损坏"),       QStringLiteral("递交整改通知书"),
    QStringLiteral("递交解除合同通知书")};

// An invalid date becomes empty text. loadRecord relies on this to keep missing dates empty, and
// BitBtn6Click to notice that a unit has no inspection date yet.
QString dateText(const QVariant &v)
{
    const QDate d = toDate(v);
    return d.isValid() ? formatDate(d) : QString();
}

// Both pages build their grid from this one list, so a column added here appears on each. The
// result has 8 + 9 + 3 = 20 columns, or 21 when withRemark appends bzsm for the management page.
QList<GridColumn> inspectionColumns(bool withRemark)
{
    QList<GridColumn> cols{gridColumn(QStringLiteral("sfxj"), QStringLiteral("是否已巡检"), 70),
                           gridColumn(QStringLiteral("nf"), QStringLiteral("年份"), 50),
                           gridColumn(QStringLiteral("yf"), QStringLiteral("月份"), 40),
                           gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"), 90),
                           gridColumn(QStringLiteral("fjbh"), QStringLiteral("编号/位置"), 90),
                           gridColumn(QStringLiteral("fjmc"), QStringLiteral("名称"), 110),
                           gridColumn(QStringLiteral("fkxm"), QStringLiteral("租户姓名"), 80),
                           gridColumn(QStringLiteral("fkdh"), QStringLiteral("电话"), 90)};
    // Captions count from 0 but the field names from 1, hence i + 1: i = 0 gives zd1 and i = 8
    // gives zd9.
    for (int i = 0; i < 9; ++i)
        cols << gridColumn(QStringLiteral("zd%1").arg(i + 1), kFindingCaptions[i], 90);
    cols << gridColumn(QStringLiteral("xjrq"), QStringLiteral("安全巡检日期"), 90)
         << gridColumn(QStringLiteral("nextrq"), QStringLiteral("下次安全巡检日期"), 110)
         << gridColumn(QStringLiteral("xjy"), QStringLiteral("安全巡检员"), 80);
    if (withRemark)
        cols << gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注"), 160);
    return cols;
}

// Filling an empty combo box makes its first item current, so the order of items also decides the
// start value: the findings start on kNo, the filter for the inspected state on kAnyChoice.
// NoInsert keeps text typed into an editable box from being added to its list.
QComboBox *makeCombo(QWidget *owner, const QString &name, const QStringList &items, bool editable)
{
    auto *c = new QComboBox(owner);
    c->setObjectName(name);
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    return c;
}

// Besides returning the bar, this sets the caller's pointer to the label behind the caption.
// BitBtn1Click and the dialog openers later write the row count through that pointer.
QStatusBar *countBar(QWidget *owner, const QString &name, QLabel *&count)
{
    auto *bar = new ValueBar(owner, name, QStringLiteral("%1Panel%2"));
    bar->addPair(QStringLiteral("总记录数："), QString(), 0, 1);
    count = bar->valueLabel(0);
    return bar;
}

// Pads with a zero: 3 gives "03" and 11 gives "11". The month boxes list "3" without the zero,
// which is why callers write the result with setEditText instead of looking for an item.
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// ---- TFormxunts -------------------------------------------------------------------------

TFormxunts::TFormxunts(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formxunts"));
    setWindowTitle(QStringLiteral("删除信息提示"));
    auto *layout = new QGridLayout(this);
    Edit2 = makeEdit(this, QStringLiteral("Edit2"));
    layout->addWidget(new QLabel(QStringLiteral("安全巡检年份"), this), 0, 0);
    layout->addWidget(Edit2, 0, 1, 1, 2);
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"));
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"));
    layout->addWidget(BitBtn1, 1, 1);
    layout->addWidget(BitBtn2, 1, 2);
    // Accepting does not check the year. N1Click reads Edit2 after exec has returned and converts
    // the text there, so a bad entry is dealt with once the prompt is closed.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- TFormxzxj --------------------------------------------------------------------------

TFormxzxj::TFormxzxj(const QSqlDatabase &db, const QStringList &rights, std::function<void()> saved,
                     QWidget *parent)
    : QDialog(parent), m_db(db), m_rights(rights), m_saved(std::move(saved))
{
    setObjectName(QStringLiteral("Formxzxj"));
    setWindowTitle(QStringLiteral("编辑安全巡检记录"));
    auto *layout = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << QString::number(m);
    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    ComboBox1 = makeCombo(this, QStringLiteral("ComboBox1"), months, true);
    Edit3 = makeEdit(this, QStringLiteral("Edit3"));
    BitBtn6 = makeButton(this, QStringLiteral("BitBtn6"), QStringLiteral(">>>"));
    Edit4 = makeEdit(this, QStringLiteral("Edit4"));
    Edit5 = makeEdit(this, QStringLiteral("Edit5"));
    Edit6 = makeEdit(this, QStringLiteral("Edit6"));
    Edit2 = makeDateField(this, QStringLiteral("Edit2"), QStringLiteral("BitBtn1"));
    Edit7 = makeDateField(this, QStringLiteral("Edit7"), QStringLiteral("BitBtn2"));
    ComboBox11 = makeCombo(this, QStringLiteral("ComboBox11"), {}, true);
    ComboBox12 = makeCombo(this, QStringLiteral("ComboBox12"), {kNo, kYes}, false);
    // The names are the record fields that loadRecord reads into the same widgets, so a renamed
    // field has to change in both places. For the two date fields the inner line edit is bound,
    // not the DateField around it.
    bindFields({{Edit1, QStringLiteral("nf")},
                {ComboBox1, QStringLiteral("yf")},
                {Edit3, QStringLiteral("fjbh")},
                {Edit2->edit(), QStringLiteral("xjrq")},
                {Edit7->edit(), QStringLiteral("nextrq")},
                {ComboBox12, QStringLiteral("sfxj")}});
    Edit8 = makeEdit(this, QStringLiteral("Edit8"));
    auto *unit = new QHBoxLayout;
    unit->addWidget(Edit3);
    unit->addWidget(BitBtn6);
    int row = 0;
    const auto add = [&](const QString &caption, QWidget *w, QLayout *l = nullptr) {
        const int r = row / 2, c = (row % 2) * 2;
        g->addWidget(new QLabel(caption, this), r, c);
        if (l)
            g->addLayout(l, r, c + 1);
        else
            g->addWidget(w, r, c + 1);
        ++row;
    };
    add(QStringLiteral("年份"), Edit1);
    add(QStringLiteral("月份"), ComboBox1);
    add(QStringLiteral("编号"), nullptr, unit);
    add(QStringLiteral("名称"), Edit4);
    add(QStringLiteral("用户姓名"), Edit5);
    add(QStringLiteral("用户电话"), Edit6);
    for (int i = 0; i < 9; ++i) {
        // i + 2 because ComboBox1 is the month: finding 0 is named ComboBox2 and finding 8
        // ComboBox10, just below the inspector's ComboBox11.
        findings[size_t(i)] = makeCombo(this, QStringLiteral("ComboBox%1").arg(i + 2), {kNo, kYes}, false);
        add(kFindingCaptions[i], findings[size_t(i)]);
    }
    add(QStringLiteral("巡检日期"), Edit2);
    add(QStringLiteral("下次安全巡检日期"), Edit7);
    add(QStringLiteral("巡检员"), ComboBox11);
    add(QStringLiteral("是否已巡检"), ComboBox12);
    add(QStringLiteral("所属区域"), Edit8);
    layout->addLayout(g);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ini = makeButton(this, QStringLiteral("ini"), QStringLiteral("重填"), buttons);
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("保存"), buttons);
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("返回"), buttons);
    layout->addLayout(buttons);

    connect(ini, &QPushButton::clicked, this, &TFormxzxj::iniClick);
    connect(BitBtn6, &QPushButton::clicked, this, &TFormxzxj::BitBtn6Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFormxzxj::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &QDialog::reject);
    // QLineEdit emits textChanged for text set by code as well as for typing. So the unit lookup
    // and loadRecord also trigger a proposal for the next date.
    connect(Edit2->edit(), &QLineEdit::textChanged, this, &TFormxzxj::inspectionDateChanged);
}

// A proposal replaces whatever stands in Edit7, a date entered by hand included. When
// nextInspectionDate returns nothing, Edit7 keeps its text.
void TFormxzxj::inspectionDateChanged()
{
    // A date typed halfway proposes nothing.
    const QString next = nextInspectionDate(Edit2->text());
    if (!next.isEmpty())
        Edit7->setText(next);
}

// Puts the inputs back to their start values. It runs when the dialog is opened for adding or
// editing, on the reset button, and after a new record has been saved. m_iid and m_read are left
// alone, so it does not turn an edit into a new entry.
void TFormxzxj::iniClick()
{
    const QDate today = QDate::currentDate();
    Edit1->setText(QString::number(today.year()));
    ComboBox1->setEditText(twoDigits(today.month()));
    tryAction(this, [&] {
        // Cleared before the names are read, so a failed read leaves no old names behind. Adding
        // items selects the first one; the two calls after it take that choice back, otherwise the
        // first inspector would be entered unasked.
        ComboBox11->clear();
        ComboBox11->addItems(inspectorNames(m_db));
        ComboBox11->setCurrentIndex(-1);
        ComboBox11->clearEditText();
    });
    for (QLineEdit *e : {Edit3, Edit4, Edit5, Edit6, Edit8})
        e->clear();
    // A region-limited operator records inspections of the own region.
    if (const RegionLimit limit = RegionLimit::current(); limit.limited())
        Edit8->setText(limit.region);
    Edit2->setText(QString());
    for (QComboBox *c : findings)
        c->setCurrentIndex(0);
    // With index -1 currentText is empty, so the inspected state stays open until the operator
    // picks one. The findings above differ: they go back to index 0, which is kNo.
    ComboBox12->setCurrentIndex(-1);
}

// Needs iniClick to have run first, since that call would wipe the values written here. The iid
// kept from the list row is what later tells saveInspection which record is being edited.
void TFormxzxj::loadRecord(const QSqlRecord &row)
{
    m_iid = row.value(QStringLiteral("iid")).toLongLong();
    // The record as it is stored now (the list's row when it cannot be read).
    QSqlRecord r = row;
    // loadInspection fills m_read in the same call that delivers the record, so the version handed
    // to saveInspection belongs to the values shown. If the record cannot be read or is not found,
    // r remains the list's row.
    tryAction(this, [&] {
        if (const auto stored = loadInspection(m_db, m_iid, &m_read))
            r = *stored;
    });
    Edit1->setText(r.value(QStringLiteral("nf")).toString());
    ComboBox1->setEditText(r.value(QStringLiteral("yf")).toString());
    Edit3->setText(r.value(QStringLiteral("fjbh")).toString());
    Edit4->setText(r.value(QStringLiteral("fjmc")).toString());
    // Writing the inspection date proposes a next date; the stored one then stands, and an
    // empty stored date stays empty.
    Edit2->setText(dateText(r.value(QStringLiteral("xjrq"))));
    Edit5->setText(r.value(QStringLiteral("fkxm")).toString());
    Edit6->setText(r.value(QStringLiteral("fkdh")).toString());
    // findText gives -1 for a text that is neither kNo nor kYes, so such a stored value shows as
    // no choice and is not turned into one of the two.
    for (int i = 0; i < 9; ++i)
        findings[size_t(i)]->setCurrentIndex(
            findings[size_t(i)]->findText(r.value(QStringLiteral("zd%1").arg(i + 1)).toString()));
    Edit7->setText(dateText(r.value(QStringLiteral("nextrq"))));
    ComboBox11->setEditText(r.value(QStringLiteral("xjy")).toString());
    ComboBox12->setCurrentIndex(ComboBox12->findText(r.value(QStringLiteral("sfxj")).toString()));
    Edit8->setText(r.value(QStringLiteral("ssqy")).toString());
}

// The picker gets the unit number typed so far. A failure or a cancelled choice leaves every field
// as it was. The phone number comes from khdh in the picked row, whereas an inspection record
// keeps it in fkdh.
void TFormxzxj::BitBtn6Click()
{
    std::optional<QSqlRecord> unit;
    if (!tryAction(this, [&] { unit = TFormdchtfj::pick(this, m_db, Edit3->text()); }) || !unit)
        return;
    Edit3->setText(unit->value(QStringLiteral("fjbh")).toString());
    Edit4->setText(unit->value(QStringLiteral("fjmc")).toString());
    Edit5->setText(unit->value(QStringLiteral("fkxm")).toString());
    Edit6->setText(unit->value(QStringLiteral("khdh")).toString());
    Edit8->setText(unit->value(QStringLiteral("ssqy")).toString());
    const QString xjrq = dateText(unit->value(QStringLiteral("xjrq")));
    // A unit without an inspection date gets today's. In both cases writing Edit2 also makes
    // inspectionDateChanged propose the next date.
    Edit2->setText(xjrq.isEmpty() ? formatDate(QDate::currentDate()) : xjrq);
}

// Gathers the texts as they stand and leaves their conversion to saveInspection. The outcome
// decides what follows: a failure or Cancelled keeps the dialog open with its inputs, Changed
// closes it, and any other result clears it for the next entry.
void TFormxzxj::BitBtn4Click()
{
    InspectionInput in;
    in.nf = Edit1->text();
    in.yf = ComboBox1->currentText();
    in.fjbh = Edit3->text();
    in.fjmc = Edit4->text();
    in.fkxm = Edit5->text();
    in.fkdh = Edit6->text();
    for (int i = 0; i < 9; ++i)
        in.findings[size_t(i)] = findings[size_t(i)]->currentText();
    in.xjrq = Edit2->text();
    in.nextrq = Edit7->text();
    in.xjy = ComboBox11->currentText();
    in.sfxj = ComboBox12->currentText();
    in.ssqy = Edit8->text();
    // In a dialog opened for adding, loadRecord has not run, so this is a default RowVersion and
    // m_iid is 0.
    in.read = m_read;
    // A unit number typed in leaves the region empty: a region-limited operator's own region.
    if (const RegionLimit limit = RegionLimit::current(); limit.limited() && in.ssqy.trimmed().isEmpty()) {
        in.ssqy = limit.region;
        Edit8->setText(limit.region);
    }
    InspectionSaved result = InspectionSaved::Cancelled;
    const bool ok = tryAction(this, [&] {
        // The operator is the one logged in now, but the rights are those of the screen that
        // opened the dialog, so they are replaced before the call.
        Operator op = Operator::current();
        op.rights = m_rights;
        result = saveInspection(m_db, in, m_iid, op, [&] {
            // Runs from inside saveInspection, and the answer goes back to it. The two-argument
            // form of arg fills both places in one pass, so a "%2" typed as the year would not be
            // replaced in turn.
            return ui::question(this,
                                QStringLiteral("这套房屋%1年%2月已有巡检记录，要用本次的内容替换它吗？")
                                    .arg(in.nf.trimmed(), in.yf.trimmed()),
                                QStringLiteral("询问"));
        });
    });
    if (!ok || result == InspectionSaved::Cancelled)
        return;
    // The callback is optional, and calling an empty std::function throws. It runs before the
    // messages below, so the list behind the dialog is already up to date when they appear.
    if (m_saved)
        m_saved();
    if (result == InspectionSaved::Changed) {
        ui::information(this, QStringLiteral("修改成功！"));
        accept();
        return;
    }
    // The dialog stays open so that several units can be entered in a row. m_iid is still 0 here
    // after an add, so the next save is again a new record.
    iniClick();
    ui::information(this, QStringLiteral("保存成功！"));
}

// ---- TFormxjcx --------------------------------------------------------------------------

TFormxjcx::TFormxjcx(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formxjcx"), QStringLiteral("安全巡检管理"), false, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    pg1 = new QTabWidget(this);
    pg1->setObjectName(QStringLiteral("pg1"));
    layout->addWidget(pg1);

    // Page "安全巡检管理".
    auto *manage = new QWidget(pg1);
    auto *ml = new QVBoxLayout(manage);
    auto *box = new QGroupBox(QStringLiteral("查询条件"), manage);
    auto *g = new QGridLayout(box);
    QStringList months{kAnyChoice};
    for (int m = 1; m <= 12; ++m)
        months << QString::number(m);
    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    ComboBox2 = makeCombo(this, QStringLiteral("ComboBox2"), {kAnyChoice, kYes, kNo}, false);
    Edit2 = makeEdit(this, QStringLiteral("Edit2"));
    ComboBox1 = makeCombo(this, QStringLiteral("ComboBox1"), months, true);
    // kAnyChoice and the twelve months make 13 entries, which fit without scrolling.
    ComboBox1->setMaxVisibleItems(15);
    bindFields({{Edit2, QStringLiteral("nf")}, {ComboBox1, QStringLiteral("yf")}});
    ComboBox5 = makeCombo(this, QStringLiteral("ComboBox5"), {}, true);
    ComboBox5->setMaxVisibleItems(30);
    addFieldRow(g, box, 0,
                {{QStringLiteral("房屋编号或名称"), Edit1},
                 {QStringLiteral("是否已巡检"), ComboBox2},
                 {QStringLiteral("所属区域"), ComboBox5}});
    addFieldRow(g, box, 1,
                {{QStringLiteral("安全巡检年份"), Edit2}, {QStringLiteral("安全巡检月份"), ComboBox1}});
    auto *buttons = new QHBoxLayout;
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("查询"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("新增"), buttons);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("修改"), buttons);
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("删除"), buttons);
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("导出Excel"), buttons);
    BitBtn6 = makeButton(this, QStringLiteral("BitBtn6"), QStringLiteral("返回"), buttons);
    buttons->addStretch();
    g->addLayout(buttons, 2, 0, 1, 6);
    ml->addWidget(box);
    DBGrid1 = new TGrid(manage);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The list is read-only; changes go through TFormxzxj, where rights and record version are
    // handed along.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setColumns(inspectionColumns(true));
    DBGrid1->setFooterVisible(false);
    PopupMenu1 = new QMenu(DBGrid1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("批量删除巡检记录"));
    N1->setObjectName(QStringLiteral("N1"));
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For scroll areas Qt reports this position in viewport coordinates, so it has to be mapped
    // from the viewport and not from the grid itself.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(p)); });
    ml->addWidget(DBGrid1, 1);
    ml->addWidget(countBar(manage, QStringLiteral("sb1"), sb1Count));
    pg1->addTab(manage, QStringLiteral("安全巡检管理"));

    // Page "安全巡检提醒".
    auto *remind = new QWidget(pg1);
    auto *rl = new QVBoxLayout(remind);
    auto *rb = new QHBoxLayout;
    BitBtn7 = makeButton(this, QStringLiteral("BitBtn7"), QStringLiteral("导出Excel"), rb);
    BitBtn8 = makeButton(this, QStringLiteral("BitBtn8"), QStringLiteral("返回"), rb);
    BitBtn9 = makeButton(this, QStringLiteral("BitBtn9"), QStringLiteral("查询"), rb);
    BitBtn9->hide();
    rb->addStretch();
    rl->addLayout(rb);
    DBGrid2 = new TGrid(remind);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->setColumns(inspectionColumns(false));
    DBGrid2->setFooterVisible(false);
    rl->addWidget(DBGrid2, 1);
    // Its second panel stays empty, as the reminder list has always shown it.
    rl->addWidget(countBar(remind, QStringLiteral("sb2"), sb2Count));
    pg1->addTab(remind, QStringLiteral("安全巡检提醒"));

    connect(BitBtn1, &QPushButton::clicked, this, &TFormxjcx::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormxjcx::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormxjcx::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFormxjcx::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, [this] { ExportDBGridToXls(DBGrid1); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { ExportDBGridToXls(DBGrid2); });
    connect(BitBtn6, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn8, &QPushButton::clicked, this, &QWidget::close);
    connect(N1, &QAction::triggered, this, &TFormxjcx::N1Click);
    // Connected after both pages exist, because adding the first tab already emits currentChanged.
    // The reminders are not queried until their page is opened.
    connect(pg1, &QTabWidget::currentChanged, this, &TFormxjcx::pg1Change);

    // Start values, then the first page's query.
    const bool filled = fillRegionBox(this, ComboBox5, m_db, RegionSource::ValueList, RegionLimit::current(),
                                      RegionStart::AllRegions);
    const QDate today = QDate::currentDate();
    Edit2->setText(QString::number(today.year()));
    ComboBox1->setEditText(twoDigits(today.month()));
    // Without its regions the region box is no basis for a query, so the list then stays empty
    // until the operator asks for it.
    if (filled)
        BitBtn1Click();
}

void TFormxjcx::BitBtn1Click()
{
    tryAction(this, [&] {
        // The members are filled by position: unit, year, month, inspected state, region. All are
        // texts, so two swapped entries would still compile.
        InspectionFilter f{Edit1->text(), Edit2->text(), ComboBox1->currentText(), ComboBox2->currentText(),
                           ComboBox5->currentText()};
        DBGrid1->setStatement(inspectionList(m_db, f, RegionLimit::current()), kInspectionOrder);
    });
    // After a grid error the count is blank and not 0, so a failed query does not look like an
    // empty result.
    sb1Count->setText(DBGrid1->lastError().isEmpty() ? QString::number(DBGrid1->rowCount()) : QString());
}

// Passes today's date on each call, so opening the page again after midnight gives the list for
// the new day.
void TFormxjcx::showReminders()
{
    DBGrid2->setStatement(inspectionReminders(m_db, QDate::currentDate(), RegionLimit::current()),
                          kReminderOrder);
}

// 1 is the index of the reminder page, given by the order of the addTab calls; a page inserted
// before it would need this number changed. Each switch to the page queries afresh.
void TFormxjcx::pg1Change(int page)
{
    if (page == 1)
        showReminders();
}

void TFormxjcx::BitBtn2Click()
{
    if (!checkRight(this, kRightAdd))
        return;
    TFormxzxj dlg(
        m_db, screenRights(this), [this] { DBGrid1->refresh(); }, this);
    // The constructor only builds the widgets. Year, month, inspector names and a limited
    // operator's region come from this call.
    dlg.iniClick();
    dlg.exec();
    // Set once after the dialog has closed, since one opening can save several records and the
    // callback refreshes only the grid.
    sb1Count->setText(QString::number(DBGrid1->rowCount()));
}

void TFormxjcx::BitBtn3Click()
{
    const int row = DBGrid1->currentRowIndex();
    if (row < 0)
        return;
    if (!checkRight(this, kRightEdit))
        return;
    TFormxzxj dlg(
        m_db, screenRights(this), [this] { DBGrid1->refresh(); }, this);
    // Supplies the inspector names for the box; everything the record holds is then overwritten by
    // loadRecord, which must come second.
    dlg.iniClick();
    // A reset here would empty the loaded record while m_iid still points at it.
    dlg.ini->hide();
    dlg.loadRecord(DBGrid1->record(row));
    dlg.exec();
    sb1Count->setText(QString::number(DBGrid1->rowCount()));
}

void TFormxjcx::BitBtn4Click()
{
    const QVariant key = DBGrid1->currentKey();
    if (!key.isValid())
        return;
    // Deleting has no right of its own here: the single deletion and the yearly purge both ask for
    // kRightEdit.
    if (!checkRight(this, kRightEdit))
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除你选择的这条记录吗？"), QStringLiteral("询问")))
        return;
    // Queries again with the conditions now in the fields, which also renews the count. After a
    // failure the list is left as it is.
    if (tryAction(this, [&] {
            deleteInspection(m_db, key.toLongLong(), screenOperator(this));
        }))
        BitBtn1Click();
}

void TFormxjcx::N1Click()
{
    if (!checkRight(this, kRightEdit))
        return;
    TFormxunts prompt(this);
    // Offers the previous year: in 2025 the field starts with "2024".
    prompt.Edit2->setText(QString::number(QDate::currentDate().year() - 1));
    if (prompt.exec() != QDialog::Accepted)
        return;
    const QString text = prompt.Edit2->text();
    InspectionYear shown;
    Operator op;
    // The year text is converted inside the action, so an unreadable year ends the purge here
    // before anything is asked. The operator is fetched once and serves both the region limit of
    // this read and the later deletion.
    if (!tryAction(this, [&] {
            op = screenOperator(this);
            shown = inspectionsOfYear(m_db, inspectionYear(text), op.limit());
        }))
        return;
    // The callbacks capture shown and op by reference, so the batch must not outlive this
    // function. Question and deletion both work from the same shown, read before the operator is
    // asked.
    Batch b;
    b.lines = shown.records;
    b.nothing = QStringLiteral("%1年没有安全巡检记录！").arg(shown.year);
    b.ask = [&] { return ui::question(this, purgeQuestion(shown), QStringLiteral("询问")); };
    b.write = [&](const QSqlDatabase &db) { return qint64(purgeInspections(db, shown, op)); };
    b.done = QStringLiteral("删除成功！共删除%1条安全巡检记录。");
    b.working = QStringLiteral("正在删除安全巡检记录，请稍候…");
    // A negative result means the batch did not go through, and the list stays as it is.
    if (runBatch(this, m_db, b) >= 0)
        BitBtn1Click();
}

} // namespace tv::queries
