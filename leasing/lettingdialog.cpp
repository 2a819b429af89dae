/*
 * Takes in a letting by month, day or year, saves it and leads on to the cashier. The caller opens
 * it through setUnit, which sets the defaults and the kind of price. From there the fields drive
 * each other by their change signals: the count or a date sets the number of days, a new number of
 * days sets the rent, and rent or discount sets the amount received. Saving passes the texts to
 * saveLetting, and a refusal leaves the dialog open with its input.
 */
#include "leasing/lettingdialog.h"

#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "core/ui/validators.h"
#include "leasing/cashier.h"
#include "leasing/receipts.h"
#include "registry/tenantscreens.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tv::leasing {

// Creates the fields first and connects them afterwards, so that filling in texts during
// construction starts no calculation. Unit, dates and price come later through setUnit.
TFormczxzgl::TFormczxzgl(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : QDialog(parent), m_db(db), m_local(local)
{
    setObjectName(QStringLiteral("Formczxzgl"));
    setWindowTitle(QStringLiteral("房屋出租管理"));
    // Removes the window's close button; the dialog is left through its own buttons or with
    // Escape.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *form = new QFormLayout;
    // Object names are plain ASCII, but the captions are Chinese literals in UTF-8, hence the two
    // different conversions.
    auto edit = [&](const char *name, const char *caption) {
        QLineEdit *e = makeEdit(this, QString::fromLatin1(name));
        form->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    Edit1 = edit("Edit1", "房屋编号");
    Edit2 = edit("Edit2", "房屋名称");
    ldj = new QLabel(QStringLiteral("租价"), this);
    ldj->setObjectName(QStringLiteral("ldj"));
    Edit18 = makeEdit(this, QStringLiteral("Edit18"));
    form->addRow(ldj, Edit18);
    Edit19 = edit("Edit19", "所属区域");
    Edit5 = edit("Edit5", "手工单号");
    Edit3 = edit("Edit3", "用户姓名");
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral(">>>"));
    form->addRow(QString(), BitBtn1);
    Edit16 = edit("Edit16", "用户人数");
    auto dateRow = [&](const char *name, const char *button, const char *caption) {
        DateField *f = makeDateField(this, QString::fromLatin1(name), QString::fromLatin1(button));
        form->addRow(QString::fromUtf8(caption), f);
        return f;
    };
    Edit6Field = dateRow("Edit6", "BitBtn2", "租赁起始");
    // The inner line edit is kept beside its date field: texts, key handling and focus go through
    // the edit, while a date picked from the calendar is reported by the field.
    Edit6 = Edit6Field->edit();
    auto *kinds = new QHBoxLayout;
    rb1 = new QRadioButton(QStringLiteral("按月"), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2 = new QRadioButton(QStringLiteral("按天"), this);
    rb2->setObjectName(QStringLiteral("rb2"));
    rb3 = new QRadioButton(QStringLiteral("按年"), this);
    rb3->setObjectName(QStringLiteral("rb3"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    Label10 = new QLabel(QStringLiteral("月"), this);
    Label10->setObjectName(QStringLiteral("Label10"));
    for (QWidget *w : std::initializer_list<QWidget *>{rb1, rb2, rb3, ComboBox1, Label10})
        kinds->addWidget(w);
    form->addRow(QString(), kinds);
    Edit7Field = dateRow("Edit7", "BitBtn3", "结束日期");
    Edit7 = Edit7Field->edit();
    Edit14 = edit("Edit14", "租期天数");
    Edit20Field = dateRow("Edit20", "BitBtn6", "合同到期日");
    Edit20 = Edit20Field->edit();
    auto *rentRow = new QHBoxLayout;
    Edit11 = makeEdit(this, QStringLiteral("Edit11"));
    rentRow->addWidget(Edit11);
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("计算租金"), rentRow);
    form->addRow(QStringLiteral("应收租金"), rentRow);
    Edit12 = edit("Edit12", "折扣金额");
    Edit13 = edit("Edit13", "实收金额");
    Edit8 = edit("Edit8", "开租时电表度数");
    Edit9 = edit("Edit9", "开租时水表度数");
    Edit10 = edit("Edit10", "单据备注");
    Label17 = new QLabel(QStringLiteral("提示：预定时已收押金"), this);
    Label17->setObjectName(QStringLiteral("Label17"));
    Edit17 = makeEdit(this, QStringLiteral("Edit17"));
    form->addRow(Label17, Edit17);
    // Shown again by setUnit only when a reservation deposit is passed in.
    Label17->hide();
    Edit17->hide();
    // This and the two hidden edits below carry values the operator never sees: the charge
    // document number, the unit type and the tenant's id. Saving reads them like the visible
    // fields.
    Edit4 = makeEdit(this, QStringLiteral("Edit4"));
    Edit4->hide();
    Edit15 = makeEdit(this, QStringLiteral("Edit15"));
    Edit15->hide();
    editfkiid = makeEdit(this, QStringLiteral("editfkiid"));
    editfkiid->hide();
    // The tenant is chosen by name: a refusal about the tenant's id puts the cursor on the name.
    bindFields({{Edit3, QStringLiteral("fkxm")},
                {Edit3, QStringLiteral("fkiid")},
                {Edit16, QStringLiteral("rs")},
                {Edit6, QStringLiteral("ksrq")},
                {ComboBox1, QStringLiteral("yfsl")},
                {Edit7, QStringLiteral("dqrq")},
                {Edit20, QStringLiteral("htdqrq")},
                {Edit11, QStringLiteral("ysfje")},
                {Edit12, QStringLiteral("zkje")},
                {Edit13, QStringLiteral("ssje")},
                {Edit8, QStringLiteral("dbds")},
                {Edit9, QStringLiteral("sbds")}});
    // These are filled by code only. Read-only stops typing but not setText, so a new number of
    // days in Edit14 still emits textChanged and updates the rent.
    for (QLineEdit *e : {Edit1, Edit2, Edit18, Edit19, Edit3, Edit14, Edit17})
        e->setReadOnly(true);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(new QLabel(QStringLiteral("提示：开租时水电表度数不能为空 填“0”"), this));
    auto *buttons = new QHBoxLayout;
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("出租收费"), buttons);
    spSkinButton10 = makeButton(this, QStringLiteral("spSkinButton10"), QStringLiteral("收费结算"), buttons);
    spSkinButton10->hide();
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("打印单据"), buttons);
    spSkinButton3->hide();
    spSkinButton8 = makeButton(this, QStringLiteral("spSkinButton8"), QStringLiteral("保存"), buttons);
    spSkinButton9 = makeButton(this, QStringLiteral("spSkinButton9"), QStringLiteral("返回"), buttons);
    v->addLayout(buttons);

    // Keys: amounts take digits and ".", meter readings also "-", occupants digits only.
    for (QLineEdit *e : {Edit11, Edit12, Edit13})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), e));
    for (QLineEdit *e : {Edit8, Edit9})
        installNumericFilter(e);
    Edit16->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit16));
    // Enter walks the fields in the dialog's order (read-only ones included).
    m_enterOrder = {Edit5,  Edit3,  Edit16, Edit6, ComboBox1, Edit7,
                    Edit11, Edit12, Edit13, Edit8, Edit9,     Edit10};
    for (QWidget *w : m_enterOrder)
        w->installEventFilter(this);
    // In an editable combo box the keys arrive at its inner line edit, not at the box, so the
    // filter is needed there too; eventFilter maps the edit back to the box.
    if (ComboBox1->lineEdit())
        ComboBox1->lineEdit()->installEventFilter(this);
    // Not part of the Enter order; it is watched only for the focus coming in, which fills an
    // empty expiry date.
    Edit20->installEventFilter(this);
    // Tab takes another path than Enter: it also visits the kind buttons, the expiry date and the
    // push buttons, and leaves out the read-only tenant name. The 20 entries are chained by 19
    // pairwise calls.
    const QList<QWidget *> tabs{Edit5,     BitBtn1, Edit16, Edit6,   rb1,           rb2,          rb3,
                                ComboBox1, Edit7,   Edit20, Edit11,  BitBtn4,       Edit12,       Edit13,
                                Edit8,     Edit9,   Edit10, BitBtn5, spSkinButton8, spSkinButton9};
    for (qsizetype i = 0; i + 1 < tabs.size(); ++i)
        setTabOrder(tabs[i], tabs[i + 1]);

    // The clicked signal comes only from the operator. setKind checks the buttons itself, and with
    // toggled that would call it again.
    connect(rb1, &QRadioButton::clicked, this, [this] { setKind(PriceKind::Month); });
    connect(rb2, &QRadioButton::clicked, this, [this] { setKind(PriceKind::Day); });
    connect(rb3, &QRadioButton::clicked, this, [this] { setKind(PriceKind::Year); });
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] {
        // An emptied box is usual while a new number is being typed, so it passes without a
        // warning; without a start date there is nothing to compute.
        if (ComboBox1->currentText().isEmpty() || Edit6->text().isEmpty())
            return;
        bool ok = false;
        ComboBox1->currentText().toInt(&ok);
        if (!ok) {
            ui::warning(this, QStringLiteral("数据格式不对！"));
            return;
        }
        recompute();
    });
    // The link from days to rent: whatever writes a different number into Edit14 also recalculates
    // the rent.
    connect(Edit14, &QLineEdit::textChanged, this, &TFormczxzgl::BitBtn4Click);
    // A start or end date picked or typed changes the days (the end date stays where it is).
    for (DateField *f : {Edit6Field, Edit7Field})
        connect(f->edit(), &QLineEdit::editingFinished, this, &TFormczxzgl::recomputeDays);
    connect(Edit6Field, &DateField::picked, this, [this] {
        recomputeDays();
        // The focus moves only once control is back in the event loop, after the field has
        // finished handling the pick. Naming ComboBox1 as context drops the call if the box is
        // destroyed first.
        QTimer::singleShot(0, ComboBox1, [this] { ComboBox1->setFocus(); });
    });
    connect(Edit7Field, &DateField::picked, this, [this] {
        recomputeDays();
        QTimer::singleShot(0, Edit11, [this] { Edit11->setFocus(); });
    });
    auto received = [this] {
        // Without a result the amount received stays as it is. With one it is overwritten, so an
        // amount typed by hand lasts only until rent or discount changes again.
        if (const auto r = liveAmountDifference(Edit11->text(), Edit12->text()))
            Edit13->setText(*r);
    };
    connect(Edit11, &QLineEdit::textChanged, this, received);
    connect(Edit12, &QLineEdit::textChanged, this, received);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        const auto t =
            registry::TFormdcfkxx::choose(this, m_db, registry::tenantsNotMovedIn(RegionLimit::current()));
        // A cancelled choice keeps the former tenant. Name and id must be set together, because
        // saving passes both and the operator sees only the name.
        if (t) {
            Edit3->setText(t->fkxm);
            editfkiid->setText(QString::number(t->iid));
            Edit16->setFocus();
        }
    });
    connect(BitBtn4, &QPushButton::clicked, this, &TFormczxzgl::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFormczxzgl::BitBtn5Click);
    connect(spSkinButton10, &QPushButton::clicked, this, &TFormczxzgl::BitBtn5Click);
    connect(spSkinButton3, &QPushButton::clicked, this, &TFormczxzgl::spSkinButton3Click);
    connect(spSkinButton8, &QPushButton::clicked, this, &TFormczxzgl::spSkinButton8Click);
    connect(spSkinButton9, &QPushButton::clicked, this, &QDialog::reject);
}

// QDialog's destructor would hide the window too, but by then the members of this class are gone.
// Hiding here lets signals caused by the loss of focus, such as editingFinished, still find a
// complete object.
TFormczxzgl::~TFormczxzgl()
{
    hide();
}

// Prepares the dialog for one unit and must run before it is shown. The order matters: setKind
// comes last because it reads the unit number for the price and the start date for the period.
void TFormczxzgl::setUnit(const QString &fjbh, const QString &fjmc, const QString &fjlx, const QString &ssqy,
                          const QString &czlx, std::optional<Money> reservationDeposit)
{
    Edit1->setText(fjbh);
    Edit2->setText(fjmc);
    Edit15->setText(fjlx);
    Edit19->setText(ssqy);
    // Tests whether a deposit was given, not its amount, so a deposit of 0 is displayed as well.
    if (reservationDeposit) {
        Edit17->setText(reservationDeposit->toString());
        Edit17->show();
        Label17->show();
    }
    // The result is not checked: if a lookup fails, the values after it stay blank and the
    // remaining defaults are still set.
    tryAction(this, [&] {
        Edit4->setText(NextRoomChargeDocumentNumber(m_db, fjbh, login().CurrentUserId));
        const int year = QDate::currentDate().year();
        Edit8->setText(startReading(m_db, fjbh, kElectricity, year));
        Edit9->setText(startReading(m_db, fjbh, kWater, year));
    });
    Edit12->setText(QStringLiteral("0"));
    Edit6->setText(formatDate(QDate::currentDate()));
    Edit5->setFocus();
    setKind(priceKindOf(czlx));
}

// Switches between month, day and year: rebuilds the list of counts, fetches the matching unit
// price and recalculates the period. Months offer 1 to 24 starting at 1, days 1 to 90 starting at
// 30, years 1 to 50 starting at 1.
void TFormczxzgl::setKind(PriceKind kind)
{
    m_kind = kind;
    // Clearing and refilling the box would otherwise run recompute for passing values. The block
    // lasts to the end of the function, which is why recompute is called explicitly there; the
    // other fields still emit their signals.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    int last = 24, initial = 1;
    QString label = QStringLiteral("月"), caption = QStringLiteral("月租价");
    if (kind == PriceKind::Day) {
        last = 90;
        initial = 30;
        label = QStringLiteral("天");
        caption = QStringLiteral("日租价");
        rb2->setChecked(true);
    } else if (kind == PriceKind::Year) {
        last = 50;
        label = QStringLiteral("年");
        caption = QStringLiteral("年租价");
        rb3->setChecked(true);
    } else {
        rb1->setChecked(true);
    }
    for (int i = 1; i <= last; ++i)
        ComboBox1->addItem(QString::number(i));
    ComboBox1->setCurrentText(QString::number(initial));
    Label10->setText(label);
    ldj->setText(caption);
    tryAction(this, [&] {
        const std::optional<double> price = unitPrice(m_db, Edit1->text(), kind);
        // A unit without a price for this kind shows an empty field and not 0.
        Edit18->setText(price ? formatDecimal(*price) : QString());
    });
    // Only an empty start date is filled, so a date already entered survives a change of kind.
    if (Edit6->text().isEmpty())
        Edit6->setText(formatDate(QDate::currentDate()));
    recompute();
}

// Derives the end date and the number of days from start, kind and count. An unreadable start date
// leaves both as they were. The setText on the end date does not emit editingFinished, so
// recomputeDays is not started from here.
void TFormczxzgl::recompute()
{
    bool ok = false;
    const QDate start = parseDate(Edit6->text().trimmed(), &ok);
    if (!ok || !start.isValid())
        return;
    // A count that is not a number arrives as 0, because toInt returns 0 on failure.
    const LettingPeriod p = lettingPeriod(m_kind, start, ComboBox1->currentText().toInt());
    Edit7->setText(formatDate(p.end));
    Edit14->setText(QString::number(p.days));
}

// Collects the fields as texts, unconverted, and leaves checking and writing to saveLetting. Only
// after a successful save does it offer the cashier and close the dialog.
void TFormczxzgl::spSkinButton8Click()
{
    LettingForm f;
    f.fjbh = Edit1->text();
    f.fjmc = Edit2->text();
    f.fjlx = Edit15->text();
    f.ssqy = Edit19->text();
    f.zdlsh = Edit4->text();
    f.sgdh = Edit5->text();
    f.tenantName = Edit3->text();
    f.tenantId = editfkiid->text();
    f.occupants = Edit16->text();
    f.start = Edit6->text();
    f.count = ComboBox1->currentText();
    f.end = Edit7->text();
    // An expiry date left blank takes the end date: with an end of 31 May and an empty field, 31
    // May is saved as the expiry too.
    f.expiry = Edit20->text().isEmpty() ? Edit7->text() : Edit20->text();
    f.rent = Edit11->text();
    f.discount = Edit12->text();
    f.received = Edit13->text();
    f.electricity = Edit8->text();
    f.water = Edit9->text();
    f.note = Edit10->text();
    f.kind = m_kind;
    f.takeOverReservation = takeOverReservation;
    // On a refusal nothing below runs, so m_saved is not set here and the operator can correct the
    // input and save again.
    if (!tryAction(this, [&] { saveLetting(m_db, m_local, f, {Operator::current(), QDate::currentDate()}); }))
        return;
    m_saved = true;
    // The letting is already stored at this point; answering no skips only the cashier, and the
    // dialog is accepted either way.
    if (ui::question(this, QStringLiteral("数据录入成功,您确定要结算和打印单据吗？"), QStringLiteral("询问")))
        openCashierFor({f.fjbh.trimmed(), f.fjmc, f.fjlx, f.ssqy, f.tenantId.toLongLong()});
    accept();
}

// A function set in openCashier takes the place of the cashier dialog. Otherwise the dialog runs
// modally, and the caller goes on only once it has been closed.
void TFormczxzgl::openCashierFor(const CashierUnit &unit)
{
    if (openCashier) {
        openCashier(unit);
        return;
    }
    TFormfjsf cashier(m_db, m_local, unit, this);
    cashier.exec();
}

// The counterpart of recompute for dates entered directly: only the number of days follows, while
// the end date and the chosen count stay. If either date is unreadable, the old number remains.
void TFormczxzgl::recomputeDays()
{
    bool ok1 = false, ok2 = false;
    const QDate start = parseDate(Edit6->text().trimmed(), &ok1);
    const QDate end = parseDate(Edit7->text().trimmed(), &ok2);
    if (!ok1 || !ok2 || !start.isValid() || !end.isValid())
        return;
    Edit14->setText(QString::number(daysIncluded(start, end)));
}

// Calculates the rent, on the button or whenever the number of days changes. Count and days are
// both passed along with the kind of price. If unitRent has no result, the rent field keeps its
// content.
void TFormczxzgl::BitBtn4Click()
{
    // Writing "0" emits textChanged and enters this function a second time. The nested call finds
    // the field filled and goes on to the rent, so the recursion ends after one level; the outer
    // call then repeats the calculation with the same values.
    if (m_kind == PriceKind::Day && Edit14->text().trimmed().isEmpty())
        Edit14->setText(QStringLiteral("0")); // comes back here through the day count
    tryAction(this, [&] {
        if (const std::optional<Money> rent = unitRent(m_db, Edit1->text(), m_kind, ComboBox1->currentText().toInt(),
                                                        Edit14->text().toInt()))
            Edit11->setText(rent->toString());
    });
}

// Opens the cashier only when staged charge lines exist for the unit. An empty unit number counts
// as having none and skips the lookup.
void TFormczxzgl::BitBtn5Click()
{
    const QString fjbh = Edit1->text().trimmed();
    bool none = true;
    // A failed lookup ends here, so that it is not followed by the message that there is nothing
    // to settle.
    if (!tryAction(this, [&] { none = fjbh.isEmpty() || stagedLines(m_db, m_local, fjbh).isEmpty(); }))
        return;
    if (none) {
        ui::warning(this, QStringLiteral("没有收费记录要结算！"));
        return;
    }
    openCashierFor({fjbh, Edit2->text(), Edit15->text(), Edit19->text(), editfkiid->text().toLongLong()});
    // Runs however the cashier was closed. With the unit number cleared, another click stops at
    // the warning above.
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit5})
        e->clear();
}

// Prints from what the fields show at this moment and reads no saved letting. Only the rent due
// and the amount received must be filled in; the other values may be blank.
void TFormczxzgl::spSkinButton3Click()
{
    if (Edit11->text().trimmed().isEmpty()) {
        ui::warning(this, QStringLiteral("应收金额不能为空！"));
        return;
    }
    if (Edit13->text().trimmed().isEmpty()) {
        ui::warning(this, QStringLiteral("实收金额不能为空！"));
        return;
    }
    tryAction(this, [&] {
        Receipt r;
        addPrintSettings(m_db, r);
        r.fjbh = Edit1->text();
        r.fjmc = Edit2->text();
        r.fkxm = Edit3->text();
        r.due = Edit11->text();
        r.discount = Edit12->text();
        r.received = Edit13->text();
        r.sgdh = Edit5->text();
        r.operatorCode = login().CurrentUserCode;
        // A function set in previewReceipt gets the filled receipt, and then no report is built.
        if (previewReceipt)
            previewReceipt(r);
        else
            lettingReceipt(r)->preview(this);
    });
}

// Fills the expiry date on entry and makes Enter move on through the fields. Events it does not
// use go to QDialog unchanged.
bool TFormczxzgl::eventFilter(QObject *o, QEvent *e)
{
    // Entering an empty contract expiry date takes the end date.
    if (o == Edit20 && e->type() == QEvent::FocusIn && Edit20->text().trimmed().isEmpty())
        Edit20->setText(Edit7->text());
    if (e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            QWidget *w = o == ComboBox1->lineEdit() ? ComboBox1 : qobject_cast<QWidget *>(o);
            // Widgets outside the order give -1, so Enter in the expiry date is handled as in a
            // usual dialog.
            const qsizetype i = m_enterOrder.indexOf(w);
            if (i >= 0) {
                // The date edit never gets the key because it is swallowed below, so the days are
                // updated here before the focus moves on.
                if (w == Edit6 || w == Edit7)
                    recomputeDays();
                // On the last of the 12 fields, index 11, there is no next one and the focus
                // stays.
                if (i + 1 < m_enterOrder.size())
                    m_enterOrder[i + 1]->setFocus();
                // Keeps Enter from reaching QDialog, where it could press a default button in the
                // middle of the input.
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace tv::leasing
