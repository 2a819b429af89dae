/*
 * Two dialogs for entering, correcting and collecting a single charge, one for metered utilities
 * and one for other charges, both on top of CollectDialog. Each lays out its fields in build,
 * fills defaults in iniClick, and lets openStored lay a stored record over those defaults; form
 * then gathers the input into a ChargeForm that starts from commonForm. Fills run inside setQuiet,
 * and the text handlers of the utility dialog stand still during them, so stored figures are not
 * recalculated. A contract pick runs outside setQuiet, so the reading and price it proposes do
 * lead to a new usage and amount.
 */
#include "charges/chargedialogs.h"

#include "billing/data/chargeamounts.h"
#include "billing/formfields.h"
#include "charges/data/chargeitems.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/docnumbers.h"
#include "core/data/logincontext.h"
#include "core/data/lookups.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "leasing/contractpicker.h"
#include "registry/staff.h"
#include "registry/data/tenant.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace tv::charges {

using billing::ChargeForm;
using billing::ChargeKind;
using billing::FieldGrid;
using billing::firstOfMonth;
using billing::kNo;
using billing::kYes;
using billing::listCombo;
using billing::recordDecimal;
using billing::recordDate;
using billing::recordText;
using billing::SaveMode;

namespace {

// The pattern limits the characters, not the form: -12.50 passes, but so do 1-2, 1.2.3 and an
// empty text, so whoever reads the field must still cope with text that is no number. A validator
// checks typing only; setText goes past it. It is a child of the field and is deleted with it.
void amountFilter(QLineEdit *e)
{
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), e));
}

} // namespace

// ---- Utilities --------------------------------------------------------------------------------

TFormxzsdq::TFormxzsdq(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : CollectDialog(ChargeKind::Utility, db, local, parent, OwnLayout{})
{
    // The base is complete at this point, so its helpers for shared fields and buttons can be
    // used. A virtual call made while the base constructor ran would not have reached this class.
    build();
}

// Creates the widgets, places them in three blocks and connects them last. The blocks are the
// general data, the meter row and the payment. Qt's default Tab order follows the creation of
// widgets, not their place in a layout, so moving a creation line can change the way the keyboard
// walks through the dialog.
void TFormxzsdq::build()
{
    auto *outer = setUpWindow(QStringLiteral("Formxzsdq"), QStringLiteral("水电煤气收费管理"));
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    FieldGrid g{this, grid};

    // The head fields are members shared through the base class, so this call must stay ahead of
    // the lines that use them, beginning with Edit3.
    makeHeadFields(QStringLiteral("不显示终止合同"));
    Edit3->setReadOnly(true); // only the picker fills it
    Edit5 = makeDateField(this, QStringLiteral("Edit5"), QStringLiteral("BitBtn6"));
    Edit6 = makeDateField(this, QStringLiteral("Edit6"), QStringLiteral("BitBtn7"));
    // The empty first entry means that no type is chosen yet. BitBtn5Click stops on it, and
    // openStored falls back to it for a stored type that the list does not hold.
    ComboBox6 = listCombo(this, QStringLiteral("ComboBox6"),
                          QStringList{QString()} + billing::feeTypesOf(kind()), false);
    ComboBox6->setCurrentIndex(0);
    Edit8 = makeEdit(this, QStringLiteral("Edit8"));
    // The object name is Edit15 although the member is Edit15r, so a search by object name needs
    // the former.
    Edit15r = makeEdit(this, QStringLiteral("Edit15"));
    ebl = makeEdit(this, QStringLiteral("ebl"));
    Edit16 = makeEdit(this, QStringLiteral("Edit16"));
    Edit14 = makeEdit(this, QStringLiteral("Edit14"));
    Edit7 = makeEdit(this, QStringLiteral("Edit7"));
    essje = makeEdit(this, QStringLiteral("essje"));
    ewsje = makeEdit(this, QStringLiteral("ewsje"));
    for (QLineEdit *e : {Edit8, Edit15r, ebl, Edit16, Edit14, Edit7, essje, ewsje})
        amountFilter(e);
    ewsje->setReadOnly(true); // always the amount due less the amount received
    ewsje->setFocusPolicy(Qt::ClickFocus); // Tab passes from the received amount on
    ComboBox1 = listCombo(this, QStringLiteral("ComboBox1"),
                          [] {
                              // The lambda is called on the spot, and the removal touches only its
                              // local list. The dialog for other charges takes the list as it
                              // comes.
                              QStringList methods = lookups::paymentMethods();
                              methods.removeAll(QStringLiteral("微信")); // not offered here
                              return methods;
                          }());
    ComboBox5 = listCombo(this, QStringLiteral("ComboBox5"), {kYes, kNo});
    // Created empty, like ComboBox3 below; iniClick reads the staff names and regions and passes
    // them to fillLists.
    ComboBox2 = listCombo(this, QStringLiteral("ComboBox2"), {});
    Edit17 = makeDateField(this, QStringLiteral("Edit17"), QStringLiteral("BitBtn9"));
    Edit18 = makeEdit(this, QStringLiteral("Edit18"), 245);
    ComboBox3 = listCombo(this, QStringLiteral("ComboBox3"), {});

    QWidget *contract = contractRow();

    g.add(QStringLiteral("   年份"), Edit13);
    g.add(QStringLiteral("   月份"), ComboBox4);
    g.add(QStringLiteral("单据编号"), Edit1);
    g.add(QStringLiteral("登记日期"), Edit2);
    g.add(QStringLiteral("费用类型"), ComboBox6);
    g.add(QStringLiteral("合同编号"), contract, true);
    g.add(QStringLiteral("用户姓名"), Edit4);
    g.add(QStringLiteral("用户电话"), Edit9);
    g.add(QStringLiteral("开始日期"), Edit5);
    g.add(QStringLiteral("终止日期"), Edit6);

    // The meter row: previous and current reading, multiplier, usage, price, amount.
    auto *meters = new QGridLayout;
    outer->addLayout(meters);
    const QList<QPair<QString, QLineEdit *>> meterFields{
        {QStringLiteral("起始读数"), Edit8}, {QStringLiteral("止读数"), Edit15r},
        {QStringLiteral("倍率"), ebl},       {QStringLiteral("用量"), Edit16},
        {QStringLiteral("单价"), Edit14},    {QStringLiteral("收款金额"), Edit7}};
    // Labels go in row 0 and fields in row 1 of the same column: i = 3 puts 用量 above Edit16. The
    // order of the list is therefore the order on the screen.
    for (int i = 0; i < meterFields.size(); ++i) {
        meters->addWidget(new QLabel(meterFields[i].first, this), 0, i);
        meters->addWidget(meterFields[i].second, 1, i);
    }

    auto *grid2 = new QGridLayout;
    outer->addLayout(grid2);
    FieldGrid h{this, grid2};
    h.add(QStringLiteral("实收金额"), essje);
    h.add(QStringLiteral("未收金额"), ewsje);
    h.add(QStringLiteral("收款方式"), ComboBox1);
    h.add(QStringLiteral("是否收款"), ComboBox5);
    h.add(QStringLiteral("收款人"), ComboBox2);
    h.add(QStringLiteral("收费日期"), Edit17);
    h.add(QStringLiteral("摘要说明"), Edit18, true);
    h.add(QStringLiteral("所属区域"), ComboBox3);
    makeHiddenIds();
    bindCommonFields(ComboBox5, Edit17);
    // The readings go by scdbsl and bcdbsl whatever the charge type is; this dialog has no
    // separate fields for water. The names agree with those that openStored reads from the record.
    bindFields({{ComboBox6, QStringLiteral("fylx")},
                {Edit8, QStringLiteral("scdbsl")},
                {Edit15r, QStringLiteral("bcdbsl")},
                {ebl, QStringLiteral("bl")},
                {Edit16, QStringLiteral("sl")},
                {Edit14, QStringLiteral("dj")}});

    // The buttons have to exist before BitBtn1 can be hidden, so this call comes first.
    makeButtons(outer);
    BitBtn1->hide(); // this dialog prints nothing
    connect(BitBtn5, &QPushButton::clicked, this, &TFormxzsdq::BitBtn5Click);
    followPaidFlag(ComboBox5, Edit17);

    // Recalculations follow the operator's edits and the picker's proposal, never a fill.
    for (QLineEdit *e : {Edit8, Edit15r, Edit14, ebl})
        connect(e, &QLineEdit::textChanged, this, [this] {
            // A fill sets the fields one after another. With 100 already in Edit8 and Edit15r
            // still at 0, a recalculation would work on a false pair of readings and put its
            // result over the usage and amount.
            if (!filling())
                comjeClick();
        });
    for (QLineEdit *e : {Edit7, essje})
        connect(e, &QLineEdit::textChanged, this, [this] {
            // Covers both ways the amount can change: typed by the operator, or written by
            // comjeClick, which for this reason need not ask for the unpaid amount itself.
            if (!filling())
                unpaidClick();
        });
    // Picking a date moves the focus to the next field the operator is likely to fill: the
    // contract after the entry date, the end after the start, the amount after the end.
    connect(Edit2, &DateField::picked, this, [this] { Edit3->setFocus(); });
    connect(Edit5, &DateField::picked, this, [this] { Edit6->edit()->setFocus(); });
    connect(Edit6, &DateField::picked, this, [this] { Edit7->setFocus(); });
}

// Fills the dialog for a new charge. The number, regions and names are read before setQuiet
// starts, so if one of these reads throws, the fields keep what they showed and the stored flag is
// left alone.
void TFormxzsdq::iniClick()
{
    tryAction(this, [this] {
        const QDate today = QDate::currentDate();
        const QString number = previewNumber();
        const QStringList regions = lookups::regions(mainDb(), RegionLimit{kAllRegions});
        const QStringList names = registry::staffNames(mainDb());
        setQuiet([&] {
            Edit1->setText(number);
            Edit2->setDate(today);
            for (QLineEdit *e : {Edit3, Edit4, Edit9, Edit10, Edit11, Edit12, Edit18})
                e->clear();
            Edit5->setDate(firstOfMonth(today));
            // The last day of the month is found by going to the first of the next month and one
            // day back, which needs no month lengths: on 15 February 2024 this gives 1 March and
            // then 29 February.
            Edit6->setDate(firstOfMonth(today).addMonths(1).addDays(-1));
            ComboBox6->setCurrentIndex(0);
            Edit8->setText(QStringLiteral("0"));
            Edit15r->setText(QStringLiteral("0"));
            // The multiplier starts at 1, not 0 like the other figures, so that it leaves the
            // usage unscaled. openStored shows the same 1 for a record without a multiplier.
            ebl->setText(QStringLiteral("1"));
            Edit16->setText(QStringLiteral("0"));
            Edit14->setText(QStringLiteral("0"));
            Edit7->setText(QStringLiteral("0"));
            essje->setText(QStringLiteral("0"));
            ewsje->setText(QStringLiteral("0"));
            fillLists(regions, names);
        });
        setShowsStored(false);
    });
}

// The order matters. iniClick loads the lists the stored values are looked up in and ends by
// marking the dialog as not stored, so the record has to be laid over it afterwards and the flag
// set after that. iniClick handles its own errors, so the record is shown even when the lists
// could not be read.
void TFormxzsdq::openStored(const QSqlRecord &r, SaveMode mode)
{
    setMode(mode);
    iniClick();
    setQuiet([&] {
        showStoredCommon(r);
        // findText gives -1 for a type that is not in the list; max turns this into 0, the empty
        // entry, so such a record shows no type.
        ComboBox6->setCurrentIndex(std::max(0, ComboBox6->findText(recordText(r, "fylx"))));
        Edit8->setText(recordDecimal(r, "scdbsl"));
        Edit15r->setText(recordDecimal(r, "bcdbsl"));
        // Only a null is replaced by 1; any other stored multiplier is shown as it is.
        ebl->setText(r.value(QStringLiteral("bl")).isNull() ? QStringLiteral("1") : recordDecimal(r, "bl"));
        Edit16->setText(recordDecimal(r, "sl"));
        Edit14->setText(recordDecimal(r, "dj"));
        ComboBox5->setCurrentText(recordText(r, "sfsk"));
        Edit17->setText(recordDate(r, "sfrq"));
        Edit18->setText(recordText(r, "bzsm"));
    });
    setShowsStored(true);
    applyMode();
}

// Called with the mode already set. Each flag is written in both directions, so a dialog used
// again in another mode is unlocked as well as locked. The received amount, the payment method,
// the payer fields and the note stay open in both cases.
void TFormxzsdq::applyMode()
{
    // Collecting changes only how and when the money came in: what was metered and charged
    // stays as stored (the multiplier too, since the usage and amount follow from it).
    const bool collect = mode() == SaveMode::Collect;
    // Text fields become read-only rather than disabled, so their content can still be selected
    // and copied. The boxes, the dates and the picker button below are disabled instead.
    for (QLineEdit *e : {Edit13, Edit4, Edit9, Edit7, Edit8, Edit15r, Edit16, Edit14, ebl})
        e->setReadOnly(collect);
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox6, ComboBox4, Edit3, BitBtn5, Edit5, Edit6})
        w->setEnabled(!collect);
}

void TFormxzsdq::comjeClick()
{
    // A text that is not a number leaves the usage and the amount as they are; a usage or an
    // amount a save would refuse shows nothing.
    bool refused = false;
    // An empty result alone does not tell unfinished text from a refused figure, so the flag
    // decides. While 12- stands in a field the last figures stay; after a refusal the old usage,
    // amount and unpaid amount are blanked, so they cannot pass for the result of the new
    // readings.
    const auto m = billing::meteredAmount(Edit8->text(), Edit15r->text(), ebl->text(), Edit14->text(), &refused);
    if (!m) {
        if (refused)
            clearFigures({Edit16, Edit7, ewsje});
        return;
    }
    // No handler in this dialog listens to Edit16, so a usage typed by hand recalculates nothing
    // and stands until a reading, the price or the multiplier changes. Writing Edit7 does start
    // unpaidClick. Neither field leads back here, so there is no loop.
    Edit16->setText(formatDecimal(m->usage));
    Edit7->setText(m->amount.toString());
}

// Picks a contract and proposes where its meter goes on. The charge type has to be chosen first,
// because the starting reading and price are looked up by unit, type and year.
void TFormxzsdq::BitBtn5Click()
{
    if (ComboBox6->currentText().isEmpty()) {
        ui::warning(this, QStringLiteral("请先选择费有类型！"));
        ComboBox6->setFocus();
        return;
    }
    // The picker is given the present contract number and the state of the check box for ended
    // contracts. No record comes back when nothing was picked, and the dialog then stays as it
    // was.
    const auto rec = leasing::TFormdchtxx::pick(this, mainDb(), Edit3->text(), cb1->isChecked());
    if (!rec)
        return;
    tryAction(this, [&] {
        const QString htbh = rec->value(QStringLiteral("htbh")).toString();
        takeContract(*rec);
        // The unit the line will be stored under is the one its readings continue.
        const FirstUnit unit = firstUnitOf(mainDb(), htbh);
        // Written after takeContract, so the unit found by firstUnitOf is the one that stands in
        // these fields.
        Edit10->setText(unit.fjbh);
        Edit11->setText(unit.fjmc);
        bool ok = false;
        // A year that is empty or no number leaves ok false, and the current year is used for the
        // lookup instead; the field itself is not corrected.
        const int year = Edit13->text().trimmed().toInt(&ok);
        const MeterStart m = meterStart(mainDb(), unit.fjbh, ComboBox6->currentText(),
                                        ok ? year : QDate::currentDate().year());
        // An earlier or later line gives both reading and price. The catalogue knows only a price,
        // so the starting reading stays as it is, and with no source both stay. These writes are
        // not quiet: each text that really changes runs comjeClick, and the last run sees both new
        // values.
        switch (m.source) {
        case MeterStart::Source::Earlier:
        case MeterStart::Source::Later:
            Edit8->setText(m.reading);
            Edit14->setText(m.price);
            break;
        case MeterStart::Source::Catalogue:
            Edit14->setText(m.price);
            break;
        case MeterStart::Source::None:
            break;
        }
    });
}

// Adds the utility fields to what commonForm has gathered; fields not named here keep the values
// it gave them. Numbers and dates are handed on as the text in the fields, not parsed or checked
// here.
ChargeForm TFormxzsdq::form() const
{
    ChargeForm f = commonForm();
    f.sfsk = ComboBox5->currentText();
    f.sfrq = Edit17->text();
    f.bzsm = Edit18->text();
    f.fylx = ComboBox6->currentText();
    f.sl = Edit16->text();
    f.dj = Edit14->text();
    f.scdbsl = Edit8->text();
    f.bcdbsl = Edit15r->text();
    f.bl = ebl->text();
    return f;
}

// ---- Other charges ----------------------------------------------------------------------------

TFormxzqtsf::TFormxzqtsf(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : CollectDialog(ChargeKind::Other, db, local, parent, OwnLayout{})
{
    build();
}

// Follows the same order as the utility dialog, without the meter row. The amount is typed
// directly, so there are no recalculation handlers and nothing here that a fill could disturb.
void TFormxzqtsf::build()
{
    auto *outer = setUpWindow(QStringLiteral("Formxzqtsf"), QStringLiteral("其它收费管理"));
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    FieldGrid g{this, grid};

    makeHeadFields(QStringLiteral("不显示终止合同"));
    Edit5 = makeDateField(this, QStringLiteral("Edit5"), QStringLiteral("BitBtn6"));
    Edit6 = makeDateField(this, QStringLiteral("Edit6"), QStringLiteral("BitBtn7"));
    // Created empty; iniClick loads the charge names. The chosen name is not kept as a charge type
    // but travels in bzsm, in both form and openStored.
    ComboBox6 = listCombo(this, QStringLiteral("ComboBox6"), {});
    Edit7 = makeEdit(this, QStringLiteral("Edit7"));
    ComboBox1 = listCombo(this, QStringLiteral("ComboBox1"),
                          lookups::paymentMethods());
    ComboBox5 = listCombo(this, QStringLiteral("ComboBox5"), {kYes, kNo}, false); // nothing else typed
    ComboBox2 = listCombo(this, QStringLiteral("ComboBox2"), {});
    Edit15 = makeDateField(this, QStringLiteral("Edit15"), QStringLiteral("BitBtn9"));
    ComboBox3 = listCombo(this, QStringLiteral("ComboBox3"), {});

    QWidget *contract = contractRow();

    g.add(QStringLiteral("费用年份"), Edit13);
    g.add(QStringLiteral("费用月份"), ComboBox4);
    g.add(QStringLiteral("单据编号"), Edit1);
    g.add(QStringLiteral("登记日期"), Edit2);
    g.add(QStringLiteral("合同编号"), contract, true);
    g.add(QStringLiteral("用户姓名"), Edit4);
    g.add(QStringLiteral("用户电话"), Edit9);
    g.add(QStringLiteral("开始日期"), Edit5);
    g.add(QStringLiteral("终止日期"), Edit6);
    g.add(QStringLiteral("费用名称"), ComboBox6);
    g.add(QStringLiteral("收款金额"), Edit7);
    g.add(QStringLiteral("收款方式"), ComboBox1);
    g.add(QStringLiteral("是否收款"), ComboBox5);
    g.add(QStringLiteral("收款人"), ComboBox2);
    g.add(QStringLiteral("收费日期"), Edit15);
    g.add(QStringLiteral("所属区域"), ComboBox3);
    makeHiddenIds();
    bindCommonFields(ComboBox5, Edit15);

    makeButtons(outer);
    BitBtn1->hide(); // this dialog prints nothing
    connect(BitBtn5, &QPushButton::clicked, this, &TFormxzqtsf::BitBtn5Click);
    followPaidFlag(ComboBox5, Edit15);
    connect(Edit2, &DateField::picked, this, [this] { Edit3->setFocus(); });
    connect(Edit5, &DateField::picked, this, [this] { Edit6->edit()->setFocus(); });
    connect(Edit6, &DateField::picked, this, [this] { Edit7->setFocus(); });
}

// Reads the number and the lists first and fills the fields afterwards, so a failed read changes
// nothing on the screen.
void TFormxzqtsf::iniClick()
{
    tryAction(this, [this] {
        const QDate today = QDate::currentDate();
        const QString number = previewNumber();
        const QStringList items = lookups::feeTypes(mainDb(), kNotOtherCharges);
        const QStringList regions =
            lookups::unitRegions(mainDb(), RegionLimit{kAllRegions}, lookups::AllRegions::With);
        const QStringList names = registry::staffNames(mainDb());
        setQuiet([&] {
            Edit1->setText(number);
            Edit2->setDate(today);
            for (QLineEdit *e : {Edit3, Edit4, Edit7, Edit9, Edit10, Edit11, Edit12})
                e->clear();
            // The period starts empty here, where the utility dialog proposes the current month.
            // The year and month below are still set from today.
            Edit5->setText(QString());
            Edit6->setText(QString());
            Edit13->setText(QString::number(today.year()));
            ComboBox4->setCurrentText(QString::number(today.month()));
            Edit15->setText(QString());
            // iniClick runs again whenever a stored record is opened, so the old names must go
            // first or they would stand in the list twice.
            ComboBox6->clear();
            ComboBox6->addItems(items);
            // Adding items makes the first one current. Removing both the selection and the text
            // leaves the name open, so a charge does not silently get the first name in the list.
            ComboBox6->setCurrentIndex(-1);
            ComboBox6->setCurrentText(QString());
            fillLists(regions, names);
        });
        setShowsStored(false);
    });
}

// The defaults come first, the record goes over them, and the stored flag is set only after
// iniClick has cleared it.
void TFormxzqtsf::openStored(const QSqlRecord &r, SaveMode mode)
{
    setMode(mode);
    iniClick();
    setQuiet([&] {
        showStoredCommon(r);
        // This box takes no typed text, and setCurrentText on such a box ignores a value it does
        // not hold, which would leave the earlier choice standing. findText gives -1 instead, and
        // the box then shows nothing.
        ComboBox5->setCurrentIndex(ComboBox5->findText(recordText(r, "sfsk")));
        // Set as text, not by index, so a charge name that has since left the list is still shown.
        ComboBox6->setCurrentText(recordText(r, "bzsm"));
        Edit15->setText(recordDate(r, "sfrq"));
    });
    setShowsStored(true);
    applyMode();
}

// No field is locked by the mode in this dialog, so the call at the end of openStored changes
// nothing.
void TFormxzqtsf::applyMode() {}

// Takes the contract and its first unit, as the utility dialog does, but asks for no charge name
// beforehand, since no reading or price is looked up by it.
void TFormxzqtsf::BitBtn5Click()
{
    const auto rec = leasing::TFormdchtxx::pick(this, mainDb(), Edit3->text(), cb1->isChecked());
    if (!rec)
        return;
    tryAction(this, [&] {
        const QString htbh = rec->value(QStringLiteral("htbh")).toString();
        takeContract(*rec);
        const FirstUnit unit = firstUnitOf(mainDb(), htbh);
        Edit10->setText(unit.fjbh);
        Edit11->setText(unit.fjmc);
    });
}

ChargeForm TFormxzqtsf::form() const
{
    ChargeForm f = commonForm();
    f.sfsk = ComboBox5->currentText();
    f.sfrq = Edit15->text();
    // bzsm carries the charge name here, while in the utility dialog it carries the free note from
    // Edit18. Code that reads the column has to know the kind of charge.
    f.bzsm = ComboBox6->currentText();
    return f;
}

} // namespace tv::charges
