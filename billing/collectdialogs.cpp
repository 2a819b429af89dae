/*
 * Runs the dialogs in which an operator enters, edits or collects a charge: a single class builds
 * different fields for rent, deposit and area-priced kinds, as kindInfo describes them. openNew
 * and openStored reset the fields through iniClick, fill them and lock what the save mode does not
 * allow. From then on text signals recompute the end date, amount due and unpaid rest, and set
 * m_dirty. Programmatic fills run inside setQuiet, whose m_filling flag holds back those
 * follow-ups. Saving gathers the widgets into a ChargeForm for saveCharge, and printing first
 * saves whatever is not yet stored.
 */
#include "billing/collectdialogs.h"

#include "billing/data/chargeamounts.h"
#include "billing/formfields.h"
#include "billing/receipts.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/docnumbers.h"
#include "core/data/logincontext.h"
#include "core/data/lookups.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/regionbox.h"
#include "core/ui/ui.h"
#include "leasing/contractpicker.h"
#include "registry/staff.h"
#include "registry/data/tenant.h"
#include "report/report.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace tv::billing {

// The returned function keeps the bare parent pointer, so it must not be called after that widget
// is destroyed. Here it is used at once or handed to saveCharge for questions that come up during
// the save.
Confirm askOperator(QWidget *parent)
{
    return
        [parent](const QString &question) { return ui::question(parent, question, QStringLiteral("询问")); };
}

bool askSaveBeforePrint(QWidget *parent, const QString &what)
{
    return askOperator(parent)(QStringLiteral("打印前要先保存%1，您确定要保存吗？").arg(what));
}

CollectDialog::CollectDialog(ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local,
                             QWidget *parent)
    : QDialog(parent), m_kind(kind), m_info(kindInfo(kind)), m_db(db), m_local(local)
{
    build();
}

// Leaves out build(), so no field exists yet when this constructor returns. Whoever uses it has to
// create the widgets first, for example with makeHeadFields and makeHiddenIds, because iniClick,
// commonForm and others dereference them without a check.
CollectDialog::CollectDialog(ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local,
                             QWidget *parent, OwnLayout)
    : QDialog(parent), m_kind(kind), m_info(kindInfo(kind)), m_db(db), m_local(local)
{
}

QVBoxLayout *CollectDialog::setUpWindow(const QString &name, const QString &title)
{
    setObjectName(name);
    setWindowTitle(title);
    // CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back only
    // the title, so the dialog has no close button and is left through its own buttons or the
    // keyboard.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    return new QVBoxLayout(this);
}

// Creates the fields without placing them in a layout; contractRow and the caller's grid do that
// afterwards. It therefore has to run before contractRow, which adds Edit3, BitBtn5 and cb1 to its
// row.
void CollectDialog::makeHeadFields(const QString &hideEnded)
{
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << QString::number(m);
    Edit13 = makeEdit(this, QStringLiteral("Edit13"), 4);
    ComboBox4 = listCombo(this, QStringLiteral("ComboBox4"), months);
    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit2 = makeDateField(this, QStringLiteral("Edit2"), QStringLiteral("BitBtn4"));
    Edit3 = makeEdit(this, QStringLiteral("Edit3"));
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral(">>>"));
    cb1 = new QCheckBox(hideEnded, this);
    cb1->setObjectName(QStringLiteral("cb1"));
    cb1->setChecked(true);
    Edit4 = makeEdit(this, QStringLiteral("Edit4"));
    Edit9 = makeEdit(this, QStringLiteral("Edit9"));
}

QWidget *CollectDialog::contractRow()
{
    auto *contract = new QWidget(this);
    auto *cl = new QHBoxLayout(contract);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(Edit3);
    cl->addWidget(BitBtn5);
    cl->addWidget(cb1);
    return contract;
}

// These edits are never shown; they carry keys that come with a contract or a stored record.
// commonForm reads the customer key from Edit12, so a fill that changes the customer name has to
// set Edit12 as well.
void CollectDialog::makeHiddenIds()
{
    Edit10 = makeEdit(this, QStringLiteral("Edit10"));
    Edit11 = makeEdit(this, QStringLiteral("Edit11"));
    Edit12 = makeEdit(this, QStringLiteral("Edit12"));
    for (QLineEdit *h : {Edit10, Edit11, Edit12})
        h->hide();
}

// Ties the visible widgets to the column names of the charge. Call it after the widgets are made:
// Edit7, the combo boxes and the date fields are used as they stand, while essje and Edit5 may be
// null for kinds that lack them.
void CollectDialog::bindCommonFields(QComboBox *paid, DateField *collected)
{
    bindFields({{Edit13, QStringLiteral("nf")},
                {ComboBox4, QStringLiteral("yf")},
                {Edit1, QStringLiteral("zdlsh")},
                {Edit2->edit(), QStringLiteral("jzrq")},
                {Edit3, QStringLiteral("htbh")},
                {Edit4, QStringLiteral("fkxm")},
                {Edit4, QStringLiteral("fkiid")},
                {Edit7, QStringLiteral("ysfje")},
                {ComboBox1, QStringLiteral("skfs")},
                {ComboBox3, QStringLiteral("ssqy")},
                {paid, QStringLiteral("sfsk")},
                {collected->edit(), QStringLiteral("sfrq")}});
    if (essje)
        bindFields({{essje, QStringLiteral("ssje")}, {ewsje, QStringLiteral("wsje")}});
    // Edit5 and Edit6 are created together, so testing one is enough; the same holds for essje and
    // ewsje above.
    if (Edit5)
        bindFields({{Edit5->edit(), QStringLiteral("ksrq")}, {Edit6->edit(), QStringLiteral("jsrq")}});
}

// Connects save and return only; the print button is left to the caller. The row is returned so
// that the caller can append further buttons, as build does with BitBtn8.
QHBoxLayout *CollectDialog::makeButtons(QVBoxLayout *outer)
{
    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("打印"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("保存"), buttons);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("返回"), buttons);
    connect(BitBtn2, &QPushButton::clicked, this, &CollectDialog::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    return buttons;
}

// Some members change their role with the kind. ComboBox6 is the fee type for priced kinds and the
// paid flag otherwise, Edit8 is the area or the rent invoice number, and Edit14 is the unit price
// or the remark. Code shared by the kinds should go through paidBox() and remarkEdit() instead of
// naming these members. Fields a kind does not have stay null, which later code tests.
void CollectDialog::build()
{
    const bool rent = m_info.rentPeriod;
    const bool deposit = m_info.refunds;
    const bool property = m_info.priced();
    auto *outer = setUpWindow(m_info.dialogName, m_info.dialogTitle);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    FieldGrid g{this, grid};
    const auto add = [&g](const QString &caption, QWidget *w, bool wide = false) { g.add(caption, w, wide); };

    makeHeadFields(QStringLiteral("不显示终止合同记录"));
    Edit7 = makeEdit(this, QStringLiteral("Edit7"));
    QStringList methods = lookups::paymentMethods();
    if (deposit)
        methods.removeAll(QStringLiteral("微信"));
    ComboBox1 = listCombo(this, QStringLiteral("ComboBox1"), methods);
    Edit15 = makeDateField(this, QStringLiteral("Edit15"), QStringLiteral("BitBtn9"));
    ComboBox2 = listCombo(this, QStringLiteral("ComboBox2"), {});
    ComboBox3 = listCombo(this, QStringLiteral("ComboBox3"), {});
    QWidget *contract = contractRow();

    add(property ? QStringLiteral("    年份") : QStringLiteral("费用年份"), Edit13);
    add(property ? QStringLiteral("    月份") : QStringLiteral("费用月份"), ComboBox4);
    add(QStringLiteral("单据编号"), Edit1);
    if (property) {
        // The first entry is blank, so a new document starts without a fee type and the operator
        // has to pick one.
        ComboBox6 =
            listCombo(this, QStringLiteral("ComboBox6"), {QString(), kFeeProperty, kFeeAircon, kFeeHeating});
        ComboBox6->setEditable(false);
        ComboBox6->setCurrentIndex(0);
        add(QStringLiteral("费用类型"), ComboBox6);
    }
    add(property ? QStringLiteral("登记日期") : QStringLiteral("填单日期"), Edit2);
    add(QStringLiteral("合同编号"), contract, true);
    add(QStringLiteral("用户姓名"), Edit4);
    add(QStringLiteral("用户电话"), Edit9);
    if (!deposit) {
        Edit5 = makeDateField(this, QStringLiteral("Edit5"), QStringLiteral("BitBtn6"));
        Edit6 = makeDateField(this, QStringLiteral("Edit6"), QStringLiteral("BitBtn7"));
        add(rent ? QStringLiteral("租金开始日期") : QStringLiteral("开始日期"), Edit5);
        if (property) {
            eyfs = makeEdit(this, QStringLiteral("eyfs"));
            eyfs->setText(QStringLiteral("1"));
            // The validator only limits which characters can be typed. Whether the text is a
            // usable number is decided later: endDateClick wants a whole number, and areaFeeAmount
            // judges the text for the amount.
            eyfs->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), eyfs));
            add(QStringLiteral("收费月份数量"), eyfs);
        }
        add(rent ? QStringLiteral("租金终止日期") : QStringLiteral("终止日期"), Edit6);
    }
    if (property) {
        Edit8 = makeEdit(this, QStringLiteral("Edit8"));
        Edit14 = makeEdit(this, QStringLiteral("Edit14"));
        // Unlike the month count, the price accepts a minus sign.
        Edit14->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), Edit14));
        add(QStringLiteral("面积"), Edit8);
        add(QStringLiteral("单价"), Edit14);
    }
    add(deposit ? QStringLiteral("收款金额") : QStringLiteral("应收金额"), Edit7);
    if (deposit) {
        Edit7->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), Edit7));
    } else {
        essje = makeEdit(this, QStringLiteral("essje"));
        ewsje = makeEdit(this, QStringLiteral("ewsje"));
        ewsje->setReadOnly(true); // always the amount due less the amount received
        ewsje->setFocusPolicy(Qt::ClickFocus); // Tab passes from the received amount on
        add(QStringLiteral("实收金额"), essje);
        add(QStringLiteral("未收金额"), ewsje);
    }
    add(QStringLiteral("收款方式"), ComboBox1);
    QComboBox *paid = nullptr;
    if (property) {
        ComboBox5 = listCombo(this, QStringLiteral("ComboBox5"), {kYes, kNo});
        paid = ComboBox5;
    } else {
        ComboBox6 = listCombo(this, QStringLiteral("ComboBox6"), {kYes, kNo});
        paid = ComboBox6;
    }
    auto *paidBoxRow = new QWidget(this);
    auto *pl = new QHBoxLayout(paidBoxRow);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(paid);
    if (!property)
        pl->addWidget(new QLabel(QStringLiteral("(有收款的选择是)"), paidBoxRow));
    add(QStringLiteral("是否收款"), paidBoxRow);
    if (property)
        add(QStringLiteral("收款人"), ComboBox2);
    add(QStringLiteral("收费日期"), Edit15);
    if (rent) {
        Edit8 = makeEdit(this, QStringLiteral("Edit8"));
        add(QStringLiteral("发票号码"), Edit8);
    }
    if (!property)
        add(QStringLiteral("收款人"), ComboBox2);
    if (property) {
        Edit16 = makeEdit(this, QStringLiteral("Edit16"), 245);
        add(QStringLiteral("摘要说明"), Edit16, true);
    } else {
        Edit14 = makeEdit(this, QStringLiteral("Edit14"), 252);
        add(QStringLiteral("摘要"), Edit14, true);
    }
    add(QStringLiteral("所属区域"), ComboBox3);
    makeHiddenIds();
    // Runs only now because the binding needs the amount, payment, period and paid widgets created
    // above.
    bindCommonFields(paid, Edit15);
    if (property)
        bindFields({{ComboBox6, QStringLiteral("fylx")},
                    {eyfs, QStringLiteral("syfs")},
                    {Edit8, QStringLiteral("sl")},
                    {Edit14, QStringLiteral("dj")}});
    if (property) {
        auto *hint =
            makeHint(this, QStringLiteral("提示：按面积收费的费用包括：物业管理费，空调费和暖气费！"));
        outer->addWidget(hint);
    } else {
        Edit3->setReadOnly(false);
        Edit4->setReadOnly(true);
    }
    // For priced kinds the contract number cannot be typed and comes from the picker, which also
    // supplies the area and price that belong to it.
    if (property)
        Edit3->setReadOnly(true);

    BitBtn8 = makeButton(this, QStringLiteral("BitBtn8"), QStringLiteral("报表设计"), makeButtons(outer));
    if (property) {
        // Fees by area print no receipt from this dialog.
        BitBtn1->hide();
        BitBtn8->hide();
    }

    connect(BitBtn1, &QPushButton::clicked, this, &CollectDialog::BitBtn1Click);
    connect(BitBtn8, &QPushButton::clicked, this, &CollectDialog::BitBtn8Click);
    connect(BitBtn5, &QPushButton::clicked, this, &CollectDialog::BitBtn5Click);

    // Follow-ups run on the operator's edits (and the picker's choice), never on a fill.
    const auto guarded = [this](void (CollectDialog::*f)()) {
        return [this, f] {
            if (!m_filling)
                (this->*f)();
        };
    };
    if (!deposit) {
        connect(Edit7, &QLineEdit::textChanged, this, guarded(&CollectDialog::unpaidClick));
        connect(essje, &QLineEdit::textChanged, this, guarded(&CollectDialog::unpaidClick));
    }
    // These follow-ups chain: a new start date or month count sets the end date and then the
    // amount, and writing the amount into Edit7 fires unpaidClick. Edit8 and Edit14 enter the
    // chain at the amount.
    if (property) {
        connect(Edit8, &QLineEdit::textChanged, this, guarded(&CollectDialog::amountClick));
        connect(Edit14, &QLineEdit::textChanged, this, guarded(&CollectDialog::amountClick));
        connect(eyfs, &QLineEdit::textChanged, this, guarded(&CollectDialog::endDateClick));
        connect(Edit5->edit(), &QLineEdit::textChanged, this, guarded(&CollectDialog::endDateClick));
    }
    followPaidFlag(paid, Edit15);
    // Whether the fields still show the stored document (the receipt then needs no save).
    for (QLineEdit *e : findChildren<QLineEdit *>())
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!m_filling)
                m_dirty = true;
        });
    for (QComboBox *c : findChildren<QComboBox *>())
        connect(c, &QComboBox::currentTextChanged, this, [this] {
            if (!m_filling)
                m_dirty = true;
        });
}

QComboBox *CollectDialog::paidBox() const
{
    return isPropertyKind() ? ComboBox5 : ComboBox6;
}

QLineEdit *CollectDialog::remarkEdit() const
{
    return isPropertyKind() ? Edit16 : Edit14;
}

// Restores the earlier value instead of clearing the flag, so a nested call does not switch the
// follow-ups back on for the rest of the outer fill: with m_filling already true, the inner call
// leaves it true.
void CollectDialog::setQuiet(const std::function<void()> &fill)
{
    const bool was = m_filling;
    m_filling = true;
    fill();
    m_filling = was;
}

// The number is for display. Once a document is saved, the number returned by saveCharge is the
// one used. If fetching fails, the result is an empty string and the caller carries on with it.
QString CollectDialog::previewNumber()
{
    QString number;
    tryAction(this, [&] { number = NextChargeDocumentNumber(m_db, login().CurrentUserId, QDate::currentDate()); });
    return number;
}

// Expects to be called inside setQuiet, since replacing the list items and selecting defaults
// changes the combo texts and would otherwise mark the form as changed.
void CollectDialog::fillLists(const QStringList &regions, const QStringList &payees)
{
    const LoginContext &lc = login();
    fillRegionBox(ComboBox3, regions, Operator::current().limit(), RegionStart::Nothing);
    ComboBox2->clear();
    ComboBox2->addItems(payees);
    ComboBox2->setCurrentText(lc.CurrentUserName);
    ComboBox1->setCurrentText(QStringLiteral("现金"));
}

// Resets the form for the next document. The year, the month and the paid flag are left alone, so
// after a new document is saved the next one starts with the same values; openNew sets the year
// and month once at the start.
void CollectDialog::iniClick()
{
    tryAction(this, [this] {
        const QDate today = QDate::currentDate();
        // All database reads come before the first field is touched, so an error thrown while
        // reading regions or staff leaves the form as it was.
        const QString next = previewNumber();
        const QStringList regions =
            lookups::unitRegions(m_db, RegionLimit{kAllRegions}, lookups::AllRegions::With);
        const QStringList payees = registry::staffNames(m_db);
        setQuiet([&] {
            Edit1->setText(next);
            Edit2->setDate(today);
            for (QLineEdit *e : {Edit3, Edit4, Edit7, Edit9, Edit10, Edit11, Edit12, remarkEdit()})
                e->clear();
            if (Edit8 && m_info.rentPeriod)
                Edit8->clear();
            if (m_info.refunds)
                Edit15->setText(QString());
            if (Edit5) {
                // The default period is the current calendar month: on 17 May it runs from 1 May
                // to 1 June less one day, which is 31 May.
                Edit5->setDate(firstOfMonth(today));
                Edit6->setDate(firstOfMonth(today).addMonths(1).addDays(-1));
            }
            if (isPropertyKind()) {
                Edit8->setText(QStringLiteral("0"));
                Edit14->setText(QStringLiteral("0"));
                Edit7->setText(QStringLiteral("0"));
                ComboBox6->setCurrentIndex(0);
            }
            fillLists(regions, payees);
            if (essje) {
                essje->setText(QStringLiteral("0"));
                ewsje->setText(QStringLiteral("0"));
            }
        });
        // Cleared after the fill, so the defaults do not count as operator input. With m_stored
        // false, printing has to save first.
        m_dirty = false;
        m_stored = false;
    });
}

void CollectDialog::openNew()
{
    m_mode = SaveMode::New;
    iniClick();
    const QDate today = QDate::currentDate();
    setQuiet([&] {
        Edit13->setText(QString::number(today.year()));
        ComboBox4->setCurrentText(QString::number(today.month()));
    });
    // Needed even for a new document, because the read-only state of the customer name depends on
    // the kind and is set there.
    applyMode();
}

// iniClick comes first because it loads the region and payee lists and would otherwise wipe the
// record's values; it also resets m_stored, which is why that flag is set at the end. The fill is
// quiet so that stored amounts and dates appear as saved, not recomputed from area, price and
// months.
void CollectDialog::openStored(const QSqlRecord &r, SaveMode mode)
{
    m_mode = mode;
    iniClick();
    setQuiet([&] {
        showStoredCommon(r);
        remarkEdit()->setText(recordText(r, "bzsm"));
        paidBox()->setCurrentText(recordText(r, "sfsk"));
        Edit15->setText(recordDate(r, "sfrq"));
        if (m_info.rentPeriod) {
            Edit8->setText(recordText(r, "sgdh"));
            // A line without period dates (a month the generation billed) is the rent of its
            // own year and month, whenever it is collected.
            const QDate month(r.value(QStringLiteral("nf")).toInt(), r.value(QStringLiteral("yf")).toInt(),
                              1);
            const QDate ks = toDate(r.value(QStringLiteral("ksrq")));
            const QDate js = toDate(r.value(QStringLiteral("jsrq")));
            // Each missing date falls back on its own. For year 2024 and month 2 the start becomes
            // 2024-02-01, and the end is 2024-03-01 less one day, 2024-02-29.
            Edit5->setDate(ks.isValid() ? ks : month);
            Edit6->setDate(js.isValid() ? js : month.addMonths(1).addDays(-1));
        }
        if (isPropertyKind()) {
            // A record without a month count is shown as one month, while a stored zero is still
            // shown as zero.
            eyfs->setText(r.value(QStringLiteral("syfs")).isNull() ? QStringLiteral("1")
                                                                   : recordDecimal(r, "syfs"));
            Edit8->setText(recordDecimal(r, "sl"));
            Edit14->setText(recordDecimal(r, "dj"));
            ComboBox6->setCurrentText(recordText(r, "fylx"));
        }
    });
    m_dirty = false;
    m_stored = true;
    // Has to follow the fill, since for deposits it looks up refunds by the document number now in
    // Edit1.
    applyMode();
}

// Call it inside setQuiet, or the amounts set here would start the follow-ups. It also keeps the
// record's version in m_read, which saveForm later passes to saveCharge.
void CollectDialog::showStoredCommon(const QSqlRecord &r)
{
    m_read = lineVersion(r);
    ComboBox3->setCurrentText(recordText(r, "ssqy"));
    Edit1->setText(recordText(r, "zdlsh"));
    Edit2->setText(recordDate(r, "jzrq"));
    Edit3->setText(recordText(r, "htbh"));
    Edit4->setText(recordText(r, "fkxm"));
    Edit9->setText(recordText(r, "sjhm"));
    Edit12->setText(recordText(r, "fkiid"));
    Edit10->setText(recordText(r, "fjbh"));
    Edit11->setText(recordText(r, "fjmc"));
    Edit13->setText(recordText(r, "nf"));
    ComboBox4->setCurrentText(recordText(r, "yf"));
    ComboBox1->setCurrentText(recordText(r, "skfs"));
    ComboBox2->setCurrentText(recordText(r, "skr"));
    const Money ysfje = recordAmount(r, "ysfje");
    Edit7->setText(ysfje.toString());
    if (essje) {
        // The stored received amount holds the part payments; the unpaid rest follows.
        const Money ssje = recordAmount(r, "ssje");
        // With 1000 due and 300 received, the unpaid field shows 700. The rest is derived here
        // instead of being read from the record.
        essje->setText(ssje.toString());
        ewsje->setText((ysfje - ssje).toString());
    }
    // Rent is left out because openStored fills its period itself, with a fallback for missing
    // dates.
    if (Edit5 && !m_info.rentPeriod) {
        Edit5->setText(recordDate(r, "ksrq"));
        Edit6->setText(recordDate(r, "jsrq"));
    }
}

// Sets the locks for the current m_mode and can be run again, since each call assigns both the
// locked and the unlocked state. The customer name can be typed only for priced kinds outside
// Collect; elsewhere it comes from the contract.
void CollectDialog::applyMode()
{
    const bool collect = m_mode == SaveMode::Collect;
    bool amountLocked = collect;
    if (m_info.refunds && m_mode == SaveMode::Edit) {
        // A deposit with refunds keeps its amount.
        amountLocked = refundCount(m_db, Edit1->text()) > 0;
    }
    Edit7->setReadOnly(amountLocked || (isPropertyKind() && collect));
    for (QLineEdit *e : {Edit13, Edit9})
        e->setReadOnly(collect);
    Edit4->setReadOnly(collect || !isPropertyKind());
    ComboBox4->setEnabled(!collect);
    Edit3->setEnabled(!collect);
    BitBtn5->setEnabled(!collect);
    // Collecting changes only how and when the money came in.
    if (Edit5) {
        Edit5->setEnabled(!collect);
        Edit6->setEnabled(!collect);
    }
    if (isPropertyKind()) {
        for (QWidget *w : std::initializer_list<QWidget *>{ComboBox6, eyfs, Edit8, Edit14})
            w->setEnabled(!collect);
    }
}

// With 1000 due, typing 300 as received should leave 700 unpaid. The result is written to ewsje
// only, whose changes start no further calculation, so the chain ends here.
void CollectDialog::unpaidClick()
{
    if (!essje)
        return;
    // A figure a save would refuse shows nothing; a text that is not a number leaves it.
    bool refused = false;
    if (const auto rest = unpaidAmount(Edit7->text(), essje->text(), &refused))
        ewsje->setText(rest->toString());
    else if (refused)
        ewsje->clear();
}

void CollectDialog::clearFigures(std::initializer_list<QLineEdit *> figures)
{
    for (QLineEdit *e : figures)
        if (e)
            e->clear();
}

// Writing Edit7 triggers unpaidClick through its text signal, so the unpaid rest follows without a
// call here. When the figures are refused, both results are emptied so that no amount from earlier
// input stays on screen.
void CollectDialog::amountClick()
{
    bool refused = false;
    if (const auto amount = areaFeeAmount(Edit8->text(), Edit14->text(), eyfs->text(), &refused))
        Edit7->setText(amount->toString());
    else if (refused)
        clearFigures({Edit7, ewsje});
}

// The end is the day before the same day a number of months later: a start of 2024-01-15 with 3
// months gives 2024-04-15 less one day, 2024-04-14.
void CollectDialog::endDateClick()
{
    const QDate start = Edit5->date();
    if (start.isValid()) {
        bool ok = false;
        const int months = eyfs->text().trimmed().toInt(&ok);
        // A count such as 1.5 is no whole number, so the end date stays as it is; the amount is
        // still recalculated below, because areaFeeAmount receives the count as text.
        if (ok)
            Edit6->setDate(start.addMonths(months).addDays(-1));
    }
    amountClick();
}

void CollectDialog::followPaidFlag(QComboBox *paid, DateField *date)
{
    // The operator's choice only, never a fill.
    connect(paid, &QComboBox::currentTextChanged, this, [this, date](const QString &flag) {
        if (m_filling)
            return;
        if (flag != kYes)
            date->setText(QString());
        else if (date->isEmpty())
            date->setDate(QDate::currentDate());
    });
}

// Copies the field texts as they stand, without parsing them. Parts that the kind lacks, such as
// the received amount or the period, keep the defaults of ChargeForm.
ChargeForm CollectDialog::commonForm() const
{
    ChargeForm f;
    f.nf = Edit13->text();
    f.yf = ComboBox4->currentText();
    f.zdlsh = Edit1->text();
    f.jzrq = Edit2->text();
    f.htbh = Edit3->text();
    f.fkxm = Edit4->text();
    f.sjhm = Edit9->text();
    f.fkiid = Edit12->text();
    f.ysfje = Edit7->text();
    if (essje) {
        f.ssje = essje->text();
        f.wsje = ewsje->text();
    }
    if (Edit5) {
        f.ksrq = Edit5->text();
        f.jsrq = Edit6->text();
    }
    f.skfs = ComboBox1->currentText();
    f.skr = ComboBox2->currentText();
    f.ssqy = ComboBox3->currentText();
    return f;
}

ChargeForm CollectDialog::form() const
{
    ChargeForm f = commonForm();
    f.sfsk = paidBox()->currentText();
    f.sfrq = Edit15->text();
    f.bzsm = remarkEdit()->text();
    if (m_info.rentPeriod)
        f.sgdh = Edit8->text();
    if (isPropertyKind()) {
        f.fylx = ComboBox6->currentText();
        f.syfs = eyfs->text();
        f.sl = Edit8->text();
        f.dj = Edit14->text();
    }
    return f;
}

// On success number holds the saved document's number, which callers use from then on in place of
// the one shown in Edit1. A false result means that nothing should be announced and the input
// should stay on screen.
bool CollectDialog::saveForm(QString &number)
{
    return tryAction(this, [&] {
        number =
            saveCharge(m_db, m_kind, m_mode, m_read, form(), Operator::current(), askOperator(this)).zdlsh;
    });
}

void CollectDialog::BitBtn2Click()
{
    QString number;
    if (!saveForm(number))
        return;
    m_saved << number;
    // Emitted before the message box, so listeners connected directly run before the operator has
    // to confirm it.
    Q_EMIT saved(number);
    if (m_mode == SaveMode::New) {
        ui::information(this, QStringLiteral("新增保存成功！"));
        // A new entry keeps the dialog open and prepares the next document, so m_saved can collect
        // several numbers; editing or collecting closes the dialog instead.
        iniClick();
    } else {
        m_dirty = false;
        ui::information(this, QStringLiteral("修改保存成功！"));
        accept();
    }
}

void CollectDialog::BitBtn1Click()
{
    // A receipt states money received: a document not collected has none to print.
    if (paidBox()->currentText().trimmed() != kYes) {
        ui::warning(this, kNothingReceivedMessage);
        return;
    }
    // A receipt is printed only of what is saved: unsaved input is saved first, when the
    // operator agrees.
    const bool mustSave = !m_stored || m_dirty;
    QString number = Edit1->text();
    if (mustSave) {
        // The order matters: if the operator declines, the save is never tried. saveForm replaces
        // number, so the receipt is fetched under the number that was actually saved.
        if (!askSaveBeforePrint(this, QStringLiteral("本单据")) || !saveForm(number))
            return;
        m_saved << number;
        Q_EMIT saved(number);
        ui::information(this, m_mode == SaveMode::New ? QStringLiteral("新增保存成功！")
                                                      : QStringLiteral("修改保存成功！"));
    }
    tryAction(this, [&] {
        const RegionLimit limit = Operator::current().limit();
        auto r = m_info.refunds ? depositReceipt(m_db, m_local, number, limit)
                                : rentReceipt(m_db, m_local, number, limit);
        r->preview(this);
    });
    // Runs whether or not the preview worked, because the document is already stored by now.
    // Without the reset, pressing print again in New mode would save the same input as a second
    // document.
    if (mustSave) {
        if (m_mode == SaveMode::New)
            iniClick();
        else
            accept();
    }
}

void CollectDialog::BitBtn8Click()
{
    tryAction(this, [this] {
        report::Report r;
        r.design(this, m_info.receiptTemplate);
    });
}

// A disabled region box keeps its region. The customer key goes into the hidden Edit12 together
// with the visible name, so the two always come from the same contract.
void CollectDialog::takeContract(const QSqlRecord &rec)
{
    if (ComboBox3->isEnabled())
        ComboBox3->setCurrentText(rec.value(QStringLiteral("ssqy")).toString());
    Edit3->setText(rec.value(QStringLiteral("htbh")).toString());
    Edit4->setText(rec.value(QStringLiteral("khxm")).toString());
    Edit12->setText(rec.value(QStringLiteral("khbh")).toString());
    Edit9->setText(rec.value(QStringLiteral("khdh")).toString());
}

void CollectDialog::BitBtn5Click()
{
    const bool storedDocument = m_stored;
    const auto rec = leasing::TFormdchtxx::pick(this, m_db, Edit3->text(), cb1->isChecked());
    if (!rec)
        return;
    bool withDates = false;
    // Asked only after a contract was picked and before any field changes. Answering no empties
    // both period dates instead of keeping the earlier ones.
    if (m_info.rentPeriod)
        withDates =
            ui::question(this, QStringLiteral("您是否要带出合同的起止出租日期"), QStringLiteral("询问"));
    // The fill is deliberately not quiet: choosing a contract counts as operator input, so it
    // marks the document as changed and lets the follow-ups recompute the dates and amounts.
    tryAction(this, [&] {
        const QString htbh = rec->value(QStringLiteral("htbh")).toString();
        takeContract(*rec);
        if (m_info.rentPeriod) {
            Edit7->setText(recordAmount(*rec, "zje").toString());
            if (withDates) {
                Edit5->setDate(toDate(rec->value(QStringLiteral("ksrq"))));
                Edit6->setDate(toDate(rec->value(QStringLiteral("jsrq"))));
            } else {
                Edit5->setText(QString());
                Edit6->setText(QString());
            }
        }
        const ContractChargeBasis b = contractChargeBasis(m_db, htbh, m_info.refunds);
        Edit10->setText(b.fjbh);
        Edit11->setText(b.fjmc);
        if (isPropertyKind()) {
            // The next period starts where the contract's last charged period ended.
            if (!storedDocument)
                Edit5->setText(formatDate(b.nextStart));
            // Setting the area recalculates with the price still in the field; setting the price
            // right after recalculates with both new values, so the final amount belongs to the
            // picked contract.
            Edit8->setText(formatDecimal(b.area));
            Edit14->setText(formatDecimal(b.price));
        }
    });
}

} // namespace tv::billing
