/*
 * Builds the three windows that record, list and total other income and expense, and hands what
 * the operator types to the ledger functions as unparsed text. The management screen TFormcwgl
 * opens the other two as modal dialogs and gives the entry dialog a callback, so that a stored
 * line re-runs the screen's query while the dialog is still open. Ledger reads and writes run
 * inside tryAction, and a false result holds back the steps that depend on them. The list, its
 * total and the statistics take the current operator's region limit along with the filter, so the
 * region box is not the only thing that narrows them.
 */
#include "queries/finance.h"

#include "core/base/values.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/rights.h"
#include "core/ui/ui.h"
#include "core/ui/regionbox.h"
#include "core/ui/statusbar.h"
#include "core/data/lookups.h"
#include "queries/data/refusedfields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::queries {

namespace {

// The validator limits the characters, not their arrangement: "1.2.3" or an empty text still
// leaves the field, and save passes it on as it stands. The validator is a child of the edit and
// goes with it.
QLineEdit *amountEdit(QWidget *owner, const QString &name)
{
    QLineEdit *e = makeEdit(owner, name);
    // Only "-", ".", the digits (and editing keys) reach the amount.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-.0-9]*")), e));
    return e;
}

QComboBox *combo(QWidget *owner, const QString &name, int lines, bool editable = true)
{
    auto *c = new QComboBox(owner);
    c->setObjectName(name);
    c->setEditable(editable);
    c->setMaxVisibleItems(lines);
    // Without NoInsert, pressing Enter in an editable box would add the typed text to its list;
    // here the lists change only when they are read again.
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

// Replaces the list and leaves nothing chosen, so text that stood in the box is lost. Callers that
// still need the text must read it first, as forget does.
void fillCombo(QComboBox *box, const QStringList &items)
{
    box->clear();
    box->addItems(items);
    // Qt selects the first item when items are added to an empty box. Left so, the first
    // description would silently become a filter condition or the description of a new line.
    box->setCurrentIndex(-1);
    box->clearEditText();
}

// The region box of the list and the statistics: the regions of the units after "管理所有区域",
// which an operator who sees every region finds chosen; locked to the own region for a limited
// operator.
bool fillRegions(QWidget *screen, QComboBox *box, const QSqlDatabase &db)
{
    // TFormcwgl uses the result to decide whether to run its first query; TFormfltj, which runs
    // none at the start, ignores it.
    return fillRegionBox(screen, box, db, RegionSource::Units, RegionLimit::current(), RegionStart::AllRegions,
                         {kAllRegions});
}

// Sets label and total to the two labels of the bar's first pair. The screens keep these pointers
// and rewrite the texts after a query.
QStatusBar *statusBar(QWidget *owner, QLabel *&label, QLabel *&total, const QString &caption)
{
    auto *bar = new ValueBar(owner, QStringLiteral("sb1"), QStringLiteral("%1Panel%2"));
    bar->addPair(caption, QString(), 0, 1, 90);
    label = bar->captionLabel(0);
    total = bar->valueLabel(0);
    return bar;
}

} // namespace

// ---- TFormxzcw --------------------------------------------------------------------------

TFormxzcw::TFormxzcw(const QSqlDatabase &db, std::function<void()> saved, QWidget *parent)
    : QDialog(parent), m_db(db), m_saved(std::move(saved))
{
    setObjectName(QStringLiteral("Formxzcw"));
    setWindowTitle(QStringLiteral("收支录入"));
    auto *layout = new QVBoxLayout(this);

    // Builds one entry group and stores the new widgets through the reference parameters, so both
    // groups share one layout and differ only in members, object names and caption. The fields are
    // created with the dialog as parent; adding them to the grid layout moves them under the group
    // box.
    auto group = [&](QWidget *&groupBox, const QString &caption, QComboBox *&desc, QLineEdit *&amount,
                     DateField *&date,
                     QComboBox *&region, const QString &descName, const QString &amountName,
                     const QString &dateName, const QString &dateButton, const QString &regionName,
                     QPushButton *&save, const QString &saveName, QPushButton *&forget,
                     const QString &forgetName) {
        auto *box = new QGroupBox(caption, this);
        auto *g = new QGridLayout(box);
        desc = combo(this, descName, 20);
        amount = amountEdit(this, amountName);
        date = makeDateField(this, dateName, dateButton);
        region = combo(this, regionName, 30);
        g->addWidget(new QLabel(QStringLiteral("说明"), box), 0, 0);
        g->addWidget(desc, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("金额"), box), 1, 0);
        g->addWidget(amount, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("日期"), box), 2, 0);
        g->addWidget(date, 2, 1);
        g->addWidget(new QLabel(QStringLiteral("所属区域"), box), 3, 0);
        g->addWidget(region, 3, 1);
        auto *buttons = new QHBoxLayout;
        save = makeButton(this, saveName, QStringLiteral("保存"), buttons);
        forget = makeButton(this, forgetName, QStringLiteral("删除"), buttons);
        g->addLayout(buttons, 4, 0, 1, 2);
        // Only the description and the amount are watched, because eventFilter moves the focus on
        // from these two; the date and region fields keep their own handling of Enter.
        desc->installEventFilter(this);
        amount->installEventFilter(this);
        // Both groups bind the same three field keys. The keys alone therefore do not tell the two
        // amounts apart; save does that by passing the box of its own group to tryAction.
        bindFields({{amount, fields::kAmount}, {date->edit(), fields::kDate}, {region, fields::kRegion}});
        layout->addWidget(box);
        groupBox = box;
    };
    group(m_incomeBox, QStringLiteral("收入录入"), ComboBox1, Edit1, Edit2, ComboBox3, QStringLiteral("ComboBox1"),
          QStringLiteral("Edit1"), QStringLiteral("Edit2"), QStringLiteral("BitBtn1"),
          QStringLiteral("ComboBox3"), spSkinButton3, QStringLiteral("spSkinButton3"), BitBtn3,
          QStringLiteral("BitBtn3"));
    // The numbers in the names do not run in parallel: spSkinButton3 and BitBtn3 belong to income,
    // spSkinButton1 and BitBtn4 to expense. The connections below depend on this pairing.
    group(m_expenseBox, QStringLiteral("支出录入"), ComboBox2, Edit3, Edit4, ComboBox4, QStringLiteral("ComboBox2"),
          QStringLiteral("Edit3"), QStringLiteral("Edit4"), QStringLiteral("BitBtn2"),
          QStringLiteral("ComboBox4"), spSkinButton1, QStringLiteral("spSkinButton1"), BitBtn4,
          QStringLiteral("BitBtn4"));
    // The sign is left to the operator: save does not negate an expense, so 200 typed without the
    // minus is passed on as 200.
    Edit3->setToolTip(QStringLiteral("支出金额输入负数"));
    Edit3->setPlaceholderText(QStringLiteral("支出金额输入负数"));
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("返回"));
    layout->addWidget(spSkinButton2, 0, Qt::AlignRight);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(spSkinButton3, &QPushButton::clicked, this, &TFormxzcw::spSkinButton3Click);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFormxzcw::spSkinButton1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormxzcw::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFormxzcw::BitBtn4Click);
    // Leaving by this button undoes nothing, since lines are stored at the moment of saving and
    // the caller does not look at the dialog's result.
    connect(spSkinButton2, &QPushButton::clicked, this, &QDialog::reject);

    // Start values.
    tryAction(this, [&] {
        fillDescriptions();
        // One read serves both boxes. It asks for the regions without the operator's limit; the
        // limit is applied afterwards, when each box is filled.
        const QStringList regions =
            lookups::unitRegions(m_db, RegionLimit{kAllRegions}, lookups::AllRegions::With);
        for (QComboBox *box : {ComboBox3, ComboBox4})
            fillRegionBox(box, regions, RegionLimit::current(), RegionStart::Nothing);
    });
    // The dates are set outside the guarded block, so both fields show today even when reading the
    // descriptions or regions failed.
    Edit2->setDate(QDate::currentDate());
    Edit4->setDate(QDate::currentDate());
}

// Empties both description boxes as well as reloading them, so after a save the text in the other
// group is gone too.
void TFormxzcw::fillDescriptions()
{
    fillCombo(ComboBox1, ledgerDescriptions(m_db, kIncome, true));
    fillCombo(ComboBox2, ledgerDescriptions(m_db, kExpense, true));
}

// Enter on the main keyboard or the keypad leads from the description to the amount and from there
// to the date of the same group. Other keys and other widgets go to the base class.
bool TFormxzcw::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QWidget *next = nullptr;
            if (o == ComboBox1)
                next = Edit1;
            else if (o == ComboBox2)
                next = Edit3;
            else if (o == Edit1)
                next = Edit2->edit();
            else if (o == Edit3)
                next = Edit4->edit();
            if (next) {
                next->setFocus();
                // The key is consumed here. Passed on, Enter would reach the dialog, which answers
                // it by clicking its default button.
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

// Stores one line from the group that belongs to the kind. Returns false when the line was
// refused, in which case the inputs stay as typed and the callback does not run; true means
// stored, even if the refresh afterwards failed.
bool TFormxzcw::save(const QString &kind)
{
    const bool income = kind == kIncome;
    QComboBox *desc = income ? ComboBox1 : ComboBox2;
    QLineEdit *amount = income ? Edit1 : Edit3;
    DateField *date = income ? Edit2 : Edit4;
    QComboBox *region = income ? ComboBox3 : ComboBox4;
    // The texts are copied before anything is refreshed, because fillDescriptions empties the
    // description box.
    const LedgerInput in{kind, desc->currentText(), amount->text(), date->text(), region->currentText()};
    // A refusal puts the cursor in the field of this group.
    if (!tryAction(income ? m_incomeBox : m_expenseBox, [&] { saveLedgerLine(m_db, in, Operator::current()); }))
        return false;
    // The line is stored; what follows only refreshes what the operator sees.
    tryAction(this, [&] { fillDescriptions(); });
    if (income)
        Edit1->clear();
    else
        Edit4->setText(QString());
    // Ready for the next line of the same kind, as the dialog stays open after a save.
    desc->setFocus();
    // The callback is optional, and calling an empty std::function throws std::bad_function_call.
    if (m_saved)
        m_saved();
    return true;
}

void TFormxzcw::spSkinButton3Click()
{
    save(kIncome);
}

void TFormxzcw::spSkinButton1Click()
{
    save(kExpense);
}

// Removes the description shown in the box from those offered for this kind, then reloads that box
// alone. An empty box is a silent no-op.
void TFormxzcw::forget(const QString &kind, QComboBox *box)
{
    const QString sm = box->currentText();
    if (sm.isEmpty())
        return;
    tryAction(this, [&] {
        // If this throws, the reload is skipped and the text stays in the box. The reload has to
        // come second, or it would still offer the removed description.
        forgetDescription(m_db, kind, sm, Operator::current());
        fillCombo(box, ledgerDescriptions(m_db, kind, false));
    });
}

void TFormxzcw::BitBtn3Click()
{
    forget(kIncome, ComboBox1);
}

void TFormxzcw::BitBtn4Click()
{
    forget(kExpense, ComboBox2);
}

// ---- TFormfltj --------------------------------------------------------------------------

TFormfltj::TFormfltj(const QSqlDatabase &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("Formfltj"));
    setWindowTitle(QStringLiteral("财务统计"));
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("统计条件"), this);
    auto *g = new QGridLayout(box);
    combobox4 = combo(this, QStringLiteral("combobox4"), 35);
    Edit1 = makeDateField(this, QStringLiteral("Edit1"), QStringLiteral("BitBtn4"));
    Edit2 = makeDateField(this, QStringLiteral("Edit2"), QStringLiteral("BitBtn5"));
    bindFields({{Edit1->edit(), fields::kFrom}, {Edit2->edit(), fields::kTo}});
    ComboBox3 = combo(this, QStringLiteral("ComboBox3"), 30);
    rb1 = new QRadioButton(kIncome, box);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2 = new QRadioButton(kExpense, box);
    rb2->setObjectName(QStringLiteral("rb2"));
    rb3 = new QRadioButton(QStringLiteral("所有"), box);
    rb3->setObjectName(QStringLiteral("rb3"));
    // setChecked does not emit clicked, so the handlers below do not run for it; the constructor
    // fills the descriptions itself once everything is connected.
    rb1->setChecked(true);
    g->addWidget(new QLabel(QStringLiteral("说明"), box), 0, 0);
    g->addWidget(combobox4, 0, 1, 1, 3);
    addFieldRow(g, box, 1, {{QStringLiteral("日期从"), Edit1}, {QStringLiteral("到"), Edit2}});
    g->addWidget(new QLabel(QStringLiteral("所属区域"), box), 2, 0);
    g->addWidget(ComboBox3, 2, 1, 1, 3);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(rb1);
    kinds->addWidget(rb2);
    kinds->addWidget(rb3);
    g->addLayout(kinds, 3, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("统计"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("导出Excel"), buttons);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("返回"), buttons);
    g->addLayout(buttons, 4, 0, 1, 4);
    layout->addWidget(box);
    DBGrid1 = new TGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    GridColumn sum = gridColumn(QStringLiteral("expr1001"), QStringLiteral("金额"), 120);
    // The total in the status bar depends on this flag's column: BitBtn1Click reads it with
    // footerAmount, although the footer row itself is hidden.
    sum.footerSum = true;
    DBGrid1->setColumns({gridColumn(QStringLiteral("sm"), QStringLiteral("说明"), 240), sum});
    DBGrid1->setFooterVisible(false);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(statusBar(this, sb1Label, sb1Total, QStringLiteral("总金额：")));
    resize(560, 480);

    connect(BitBtn1, &QPushButton::clicked, this, &TFormfltj::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormfltj::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    for (QRadioButton *rb : {rb1, rb2, rb3})
        connect(rb, &QRadioButton::clicked, this,
                [this] { tryAction(this, [this] { fillDescriptions(); }); });
    // "日期从" chosen: the focus goes on to "到".
    connect(Edit1->button(), &QToolButton::clicked, this, [this] { Edit2->edit()->setFocus(); });

    // When the descriptions cannot be read, the regions are not tried and their box stays empty.
    if (tryAction(this, [&] { fillDescriptions(); }))
        fillRegions(this, ComboBox3, m_db);
    // The range starts as today only. No statistics are run here; the grid stays empty until the
    // operator asks for them.
    Edit1->setDate(QDate::currentDate());
    Edit2->setDate(QDate::currentDate());
}

// Offers the descriptions that fit the chosen kind. With rb1 the first test passes and the second
// fails, giving income only; with rb2 it is the reverse; with rb3 both pass, giving income and
// then expense. A text found in both lists appears twice, as nothing merges them.
void TFormfltj::fillDescriptions()
{
    QStringList items;
    if (!rb2->isChecked())
        items << ledgerDescriptions(m_db, kIncome, true);
    if (!rb1->isChecked())
        items << ledgerDescriptions(m_db, kExpense, true);
    fillCombo(combobox4, items);
}

void TFormfltj::BitBtn1Click()
{
    tryAction(this, [&] {
        LedgerFilter f;
        // With rb3 chosen the kind stays empty, the same form TFormcwgl uses for its list of both
        // kinds.
        f.kind = rb1->isChecked() ? kIncome : rb2->isChecked() ? kExpense : QString();
        f.description = combobox4->currentText();
        f.from = Edit1->text();
        f.to = Edit2->text();
        f.region = ComboBox3->currentText();
        // If building the statement throws, the block ends here and the former rows keep their
        // former total. The total may only be read after this call, since it comes from the grid's
        // new rows.
        DBGrid1->setStatement(ledgerStatistics(m_db, f, RegionLimit::current()));
        // A failed list has been shown by the grid; no total stands under it.
        sb1Total->setText(DBGrid1->lastError().isEmpty()
                              ? DBGrid1->footerAmount(QStringLiteral("expr1001")).toString()
                              : QString());
    });
}

void TFormfltj::BitBtn2Click()
{
    if (DBGrid1->rowCount() > 0)
        ExportDBGridToExcel(DBGrid1);
}

// ---- TFormcwgl --------------------------------------------------------------------------

TFormcwgl::TFormcwgl(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formcwgl"), QStringLiteral("财务其他收支管理"), true, parent), m_db(db)
{
    placeChildScreen(this);
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QGridLayout;
    rb1 = new QRadioButton(kIncome, this);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2 = new QRadioButton(kExpense, this);
    rb2->setObjectName(QStringLiteral("rb2"));
    rb3 = new QRadioButton(QStringLiteral("所有"), this);
    rb3->setObjectName(QStringLiteral("rb3"));
    rb1->setChecked(true);
    ComboBox1 = combo(this, QStringLiteral("ComboBox1"), 20);
    ComboBox2 = combo(this, QStringLiteral("ComboBox2"), 20);
    // Matches rb1 being checked at the start; from then on kindClicked keeps just one of the two
    // boxes enabled.
    ComboBox2->setEnabled(false);
    Edit1 = makeDateField(this, QStringLiteral("Edit1"), QStringLiteral("BitBtn1"));
    Edit2 = makeDateField(this, QStringLiteral("Edit2"), QStringLiteral("BitBtn2"));
    bindFields({{Edit1->edit(), fields::kFrom}, {Edit2->edit(), fields::kTo}});
    ComboBox3 = combo(this, QStringLiteral("ComboBox3"), 30);
    panel->addWidget(rb1, 0, 0);
    panel->addWidget(ComboBox1, 0, 1);
    panel->addWidget(rb2, 0, 2);
    panel->addWidget(ComboBox2, 0, 3);
    panel->addWidget(rb3, 0, 4);
    addFieldRow(panel, this, 1,
                {{QStringLiteral("日期从"), Edit1},
                 {QStringLiteral("到"), Edit2},
                 {QStringLiteral("所属区域"), ComboBox3}});
    auto *buttons = new QHBoxLayout;
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("新增"), buttons);
    spSkinButton5 = makeButton(this, QStringLiteral("spSkinButton5"), QStringLiteral("删除"), buttons);
    spSkinButton4 = makeButton(this, QStringLiteral("spSkinButton4"), QStringLiteral("返回"), buttons);
    spSkinButton6 = makeButton(this, QStringLiteral("spSkinButton6"), QStringLiteral("分类统计"), buttons);
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("查询"), buttons);
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("导出Excel"), buttons);
    buttons->addWidget(new QLabel(QStringLiteral("提示：请点击“查询”按钮！"), this));
    buttons->addStretch();
    panel->addLayout(buttons, 2, 0, 1, 6);
    layout->addLayout(panel);
    DBGrid1 = new TGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The running number has no field name because it is not a column of the statement. It must
    // stay first, since the export leaves out the first column by position.
    DBGrid1->setColumns({gridColumn(QString(), QStringLiteral("序号"), 40),
                         gridColumn(QStringLiteral("bz"), QStringLiteral("标志"), 50),
                         gridColumn(QStringLiteral("sm"), QStringLiteral("说明"), 200),
                         gridColumn(QStringLiteral("je"), QStringLiteral("金额"), 90),
                         gridColumn(QStringLiteral("rq"), QStringLiteral("日期"), 90),
                         gridColumn(QStringLiteral("czy"), QStringLiteral("操作员"), 70),
                         gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"), 110)});
    DBGrid1->setFooterVisible(false);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(statusBar(this, sb1Label, sb1Total, QStringLiteral("结余")));

    connect(spSkinButton3, &QPushButton::clicked, this, &TFormcwgl::BitBtn3Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFormcwgl::spSkinButton2Click);
    connect(spSkinButton5, &QPushButton::clicked, this, &TFormcwgl::spSkinButton5Click);
    connect(spSkinButton6, &QPushButton::clicked, this, &TFormcwgl::spSkinButton6Click);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFormcwgl::spSkinButton1Click);
    connect(spSkinButton4, &QPushButton::clicked, this, &QWidget::close);
    // Enables the description box of the clicked kind, disables the other and reloads both, which
    // also drops a description chosen earlier. The list itself does not change until the next
    // query.
    auto kindClicked = [this](bool income) {
        ComboBox1->setEnabled(income);
        ComboBox2->setEnabled(!income);
        tryAction(this, [this] { fillDescriptions(); });
    };
    connect(rb1, &QRadioButton::clicked, this, [kindClicked] { kindClicked(true); });
    connect(rb2, &QRadioButton::clicked, this, [kindClicked] { kindClicked(false); });
    connect(Edit1->button(), &QToolButton::clicked, this, [this] { Edit2->edit()->setFocus(); });

    // The first query covers the last 30 days: opened on 31 March, the range runs from 1 March to
    // 31 March. The dates must be set before that query, which reads them from the fields.
    Edit1->setDate(QDate::currentDate().addDays(-30));
    Edit2->setDate(QDate::currentDate());
    // The region box has to be filled before the first query, because its text is part of the
    // filter. If either step fails, no query runs and the screen opens with an empty grid.
    const bool filled = tryAction(this, [&] { fillDescriptions(); }) && fillRegions(this, ComboBox3, m_db);
    if (filled)
        BitBtn3Click();
}

void TFormcwgl::fillDescriptions()
{
    fillCombo(ComboBox1, ledgerDescriptions(m_db, kIncome, false));
    fillCombo(ComboBox2, ledgerDescriptions(m_db, kExpense, false));
}

// Reads the filter from the fields each time, so a refresh after a save or delete also picks up
// conditions changed since the last query. With rb3 neither branch runs: kind and description stay
// empty, text left in the description boxes is ignored, and the label remains the balance.
void TFormcwgl::BitBtn3Click()
{
    tryAction(this, [&] {
        LedgerFilter f;
        f.from = Edit1->text();
        f.to = Edit2->text();
        f.region = ComboBox3->currentText();
        QString label = QStringLiteral("结余");
        if (rb1->isChecked()) {
            f.kind = kIncome;
            f.description = ComboBox1->currentText();
            label = QStringLiteral("收入合计");
        } else if (rb2->isChecked()) {
            f.kind = kExpense;
            f.description = ComboBox2->currentText();
            label = QStringLiteral("支出合计");
        }
        // List and total share one filter and one limit; giving them different ones would put a
        // sum under rows it does not belong to.
        const RegionLimit limit = RegionLimit::current();
        const ListStatement s = ledgerList(m_db, f, limit);
        // Computed before the grid is touched: if it throws, the old rows, label and total stay
        // together.
        const Money total = ledgerTotal(m_db, f, limit);
        DBGrid1->setStatement(s);
        sb1Label->setText(label);
        // A failed list has been shown by the grid; no total stands under it.
        sb1Total->setText(DBGrid1->lastError().isEmpty() ? total.toString() : QString());
    });
}

void TFormcwgl::spSkinButton2Click()
{
    if (!checkRight(this, kRightAdd))
        return;
    // The callback captures this screen, which is also the dialog's parent. The dialog lives on
    // the stack and is gone when exec returns, so the callback cannot outlast the screen's method.
    TFormxzcw dlg(
        m_db, [this] { BitBtn3Click(); }, this);
    dlg.exec();
}

// Deletes the current row after the right, the row and the operator's answer have been checked in
// that order. Without a current row it ends silently, before the question is asked.
void TFormcwgl::spSkinButton5Click()
{
    if (!checkRight(this, kRightEdit))
        return;
    // The key is taken before the question, so the row deleted is the one that was current when
    // the button was pressed.
    const QVariant key = DBGrid1->currentKey();
    if (!key.isValid())
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除此条记录吗？"), QStringLiteral("询问")))
        return;
    // The list is read again only after a successful delete; after a refusal the rows and the
    // total stay as they were.
    if (tryAction(this, [&] { deleteLedgerLine(m_db, key.toLongLong(), screenOperator(this)); }))
        BitBtn3Click();
}

// The dialog gets no conditions from this screen and starts with its own: income, today, no
// description.
void TFormcwgl::spSkinButton6Click()
{
    TFormfltj dlg(m_db, this);
    dlg.exec();
}

void TFormcwgl::spSkinButton1Click()
{
    // The number column is left out of the export; an empty list exports nothing and gives no
    // message.
    if (DBGrid1->rowCount() > 0)
        ExportDBGridToExcelSkipFirstColumn(DBGrid1);
}

} // namespace tv::queries
