/*
 * Lets the operator record a part payment on a charge line or a refund of a deposit, and prints
 * the receipt of it. SettleDialog holds the layout and the save, tell, print and close sequence,
 * while each dialog supplies save(). The caller first hands the chosen line to fill(), which shows
 * it and keeps its version. save() passes that version with the typed texts to the charge store
 * and keeps the returned id, from which the print step builds the receipt.
 */
#include "billing/paymentdialogs.h"

#include "billing/collectdialogs.h"
#include "billing/formfields.h"
#include "billing/receipts.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "report/report.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace tv::billing {

namespace {

// Keeps the date button in view all the time, for both dialogs.
DateField *dateField(QWidget *parent, const QString &edit, const QString &button)
{
    DateField *f = makeDateField(parent, edit, button);
    f->setButtonAlwaysVisible(true);
    return f;
}

// Hands the same pointer back so that it can wrap makeEdit in an assignment.
QLineEdit *readOnly(QLineEdit *e)
{
    e->setReadOnly(true);
    return e;
}

} // namespace

// ---- The frame ------------------------------------------------------------------------------

SettleDialog::SettleDialog(const QString &name, const QString &title, QWidget *parent) : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(title);
    // CustomizeWindowHint with only the title hint gives a title bar without a close button, so
    // the mouse leaves the dialog through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    auto *outer = new QVBoxLayout(this);
    m_fields = new QGridLayout;
    outer->addLayout(m_fields);
    m_buttons = new QHBoxLayout;
    outer->addLayout(m_buttons);
}

void SettleDialog::addRow(const QString &caption, QWidget *field, QWidget *extra)
{
    // The row count is the next free row, so fields appear in the order of the addRow calls. Qt
    // counts an empty grid as one row, which puts the first field in row 1.
    const int row = m_fields->rowCount();
    m_fields->addWidget(new QLabel(caption, this), row, 0);
    m_fields->addWidget(field, row, 1);
    if (extra)
        m_fields->addWidget(extra, row, 2);
}

// A refused save returns early and leaves the dialog open with the typed values, so the operator
// can correct them and try again.
void SettleDialog::saveAndClose(const QString &done)
{
    if (!save())
        return;
    ui::information(this, done);
    accept();
}

void SettleDialog::saveAndPrint(const QString &what, const QString &typed, const QString &done,
                                const std::function<void()> &print)
{
    // The receipt is of what was saved: save first, when the operator agrees, then print it.
    bool ok = false;
    // The amount is parsed only to word the question; checking it is left to save(). Typing 0 or
    // something that is no number asks about `what` alone, without a sum.
    const Money amount = Money::parse(typed, &ok);
    if (!askSaveBeforePrint(this, ok && amount > Money() ? what + amount.toString() + QStringLiteral("元")
                                                         : what) ||
        !save())
        return;
    ui::information(this, done);
    // The result is not looked at: the document is already stored, so the dialog closes even when
    // the preview fails.
    tryAction(this, print);
    accept();
}

// ---- Part payments ----------------------------------------------------------------------------

QString PartPaymentDialog::receiptTemplate(ChargeKind kind)
{
    return kindInfo(kind).partPaymentReceiptTemplate;
}

// The kind picks the object name, title, charge table and receipt template, so one class serves
// rent, property and utility lines.
PartPaymentDialog::PartPaymentDialog(ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local,
                                     QWidget *parent)
    : SettleDialog(kindInfo(kind).partPaymentName, kindInfo(kind).partPaymentTitle, parent),
      m_kind(kind), m_db(db), m_local(local)
{
    Edit1 = readOnly(makeEdit(this, QStringLiteral("Edit1")));
    ehth = readOnly(makeEdit(this, QStringLiteral("ehth")));
    Edit2 = readOnly(makeEdit(this, QStringLiteral("Edit2")));
    Edit12 = readOnly(makeEdit(this, QStringLiteral("Edit12")));
    Edit5 = readOnly(makeEdit(this, QStringLiteral("Edit5")));
    Edit4 = readOnly(makeEdit(this, QStringLiteral("Edit4")));
    // From here on come the fields the operator may change: the amount, the summary and the date.
    // Those above only show the line.
    Edit3 = makeEdit(this, QStringLiteral("Edit3"));
    Edit8 = makeEdit(this, QStringLiteral("Edit8"), 255);
    Edit10 = dateField(this, QStringLiteral("Edit10"), QStringLiteral("BitBtn1"));
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("结清"));
    addRow(QStringLiteral("单据号"), Edit1);
    addRow(QStringLiteral("合同号"), ehth);
    addRow(QStringLiteral("租户名称"), Edit2);
    addRow(QStringLiteral("应收金额"), Edit12);
    addRow(QStringLiteral("已还款金额"), Edit5);
    addRow(QStringLiteral("本张单据欠款金额"), Edit4);
    addRow(QStringLiteral("本次还款金额"), Edit3, BitBtn4);
    addRow(QStringLiteral("还款摘要"), Edit8);
    addRow(QStringLiteral("登记日期"), Edit10);
    QHBoxLayout *buttons = buttonRow();
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("打印收款单"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("保存"), buttons);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("返回"), buttons);
    Edit3->setText(QStringLiteral("0"));
    Edit10->setDate(QDate::currentDate());
    // The names tie the inputs to the stored fields they stand for. Edit10 is a composite field,
    // so its inner line edit is the one bound.
    bindFields({{Edit3, QStringLiteral("hkje")}, {Edit10->edit(), QStringLiteral("drq")}});
    connect(BitBtn4, &QPushButton::clicked, this, &PartPaymentDialog::BitBtn4Click);
    connect(BitBtn2, &QPushButton::clicked, this, &PartPaymentDialog::BitBtn2Click);
    connect(BitBtn5, &QPushButton::clicked, this, &PartPaymentDialog::BitBtn5Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

// Must run before a save, since it sets the version the payment is checked against. It also puts
// the entry fields back to their starting values, so nothing typed for an earlier line carries
// over.
void PartPaymentDialog::fill(const QSqlRecord &line)
{
    // Taken from the same record as the texts below, so the version sent on saving belongs to the
    // figures the operator saw.
    m_shown = lineVersion(line);
    Edit1->setText(recordText(line, "zdlsh"));
    ehth->setText(recordText(line, "htbh"));
    Edit2->setText(recordText(line, "fkxm"));
    Edit12->setText(recordAmount(line, "ysfje").toString());
    Edit5->setText(recordAmount(line, "ssje").toString());
    Edit4->setText(recordAmount(line, "wsje").toString());
    Edit3->setText(QStringLiteral("0"));
    Edit8->clear();
    Edit10->setDate(QDate::currentDate());
}

// Copies the outstanding amount as shown and stores nothing yet. With 1000 due, 300 paid and 700
// owed, the payment field becomes 700, which the operator can still change before saving.
void PartPaymentDialog::BitBtn4Click()
{
    Edit3->setText(Edit4->text());
}

// Passes the texts on as typed, so addPartPayment does the parsing and checking. When it throws,
// tryAction returns false and m_savedId is not assigned.
bool PartPaymentDialog::save()
{
    return tryAction(this, [this] {
        m_savedId = addPartPayment(m_db, m_kind, m_shown, Edit3->text(), Edit8->text(), Edit10->text(),
                                   Operator::current(), askOperator(this));
    });
}

void PartPaymentDialog::BitBtn2Click()
{
    saveAndClose(QStringLiteral("保存成功！"));
}

void PartPaymentDialog::BitBtn5Click()
{
    // The lambda captures this and runs after save(), so it reads the id that save has just
    // stored. Copying m_savedId before this call would print the wrong payment.
    saveAndPrint(QStringLiteral("本次还款"), Edit3->text(), QStringLiteral("保存成功！"), [this] {
        const Operator op = Operator::current();
        // The table and the template both come from m_kind and have to stay a pair. The report
        // lives only until the end of this statement.
        partPaymentReceipt(m_db, m_local, partPaymentTable(m_kind), m_savedId, receiptTemplate(m_kind), op.name,
                           op.limit())
            ->preview(this);
    });
}

// ---- Refunds ----------------------------------------------------------------------------------

TFormxztyj::TFormxztyj(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : SettleDialog(QStringLiteral("Formxztyj"), QStringLiteral("退保证金管理"), parent), m_db(db),
      m_local(local)
{
    // These four fields identify the deposit line and cannot be edited; the amount, the remark and
    // the date below are the operator's.
    Edit1 = readOnly(makeEdit(this, QStringLiteral("Edit1")));
    Edit2 = readOnly(makeEdit(this, QStringLiteral("Edit2")));
    Edit3 = readOnly(makeEdit(this, QStringLiteral("Edit3")));
    Edit4 = readOnly(makeEdit(this, QStringLiteral("Edit4")));
    // Whatever is typed reaches the check, which names what is wrong ("-" is not dropped).
    Edit5 = makeEdit(this, QStringLiteral("Edit5"));
    Edit6 = makeEdit(this, QStringLiteral("Edit6"));
    Edit7 = dateField(this, QStringLiteral("Edit7"), QStringLiteral("BitBtn1"));
    addRow(QStringLiteral("单据号"), Edit1);
    addRow(QStringLiteral("合同编号"), Edit2);
    addRow(QStringLiteral("用户姓名"), Edit3);
    addRow(QStringLiteral("电话"), Edit4);
    addRow(QStringLiteral("退保证金金额"), Edit5);
    addRow(QStringLiteral("备注说明"), Edit6);
    addRow(QStringLiteral("日期"), Edit7);
    QHBoxLayout *buttons = buttonRow();
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("打印"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("保存"), buttons);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("返回"), buttons);
    BitBtn8 = makeButton(this, QStringLiteral("BitBtn8"), QStringLiteral("报表设计"), buttons);
    Edit7->setDate(QDate::currentDate());
    bindFields({{Edit5, QStringLiteral("je")}, {Edit7->edit(), QStringLiteral("drq")}});
    connect(BitBtn2, &QPushButton::clicked, this, &TFormxztyj::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFormxztyj::BitBtn4Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TFormxztyj::BitBtn8Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

// Must run before a save, as it sets the version that refundDeposit compares. The amount starts
// empty here, not at 0 as in the part-payment dialog, so the operator has to enter it.
void TFormxztyj::fill(const QSqlRecord &line)
{
    m_shown = lineVersion(line);
    Edit1->setText(recordText(line, "zdlsh"));
    Edit2->setText(recordText(line, "htbh"));
    Edit3->setText(recordText(line, "fkxm"));
    Edit4->setText(recordText(line, "sjhm"));
    Edit5->clear();
    Edit6->clear();
    Edit7->setDate(QDate::currentDate());
}

// Keeps the whole result of refundDeposit, whose refundId serves both savedId() and the receipt.
bool TFormxztyj::save()
{
    return tryAction(this, [this] {
        m_saved = refundDeposit(m_db, m_shown, Edit5->text(), Edit6->text(), Edit7->text(),
                                Operator::current(), askOperator(this));
    });
}

void TFormxztyj::BitBtn2Click()
{
    saveAndClose(QStringLiteral("本次退押金成功"));
}

void TFormxztyj::BitBtn4Click()
{
    // The receipt is looked up by the refundId that save() sets just before the lambda runs, not
    // built from the texts in the dialog.
    saveAndPrint(QStringLiteral("本次退押金"), Edit5->text(), QStringLiteral("本次退押金成功"), [this] {
        const Operator op = Operator::current();
        refundReceipt(m_db, m_local, m_saved.refundId, op.name, op.limit())->preview(this);
    });
}

// Opens the designer on the refund receipt's template. It neither saves nor needs a filled line,
// and the dialog stays open afterwards.
void TFormxztyj::BitBtn8Click()
{
    tryAction(this, [this] {
        report::Report r;
        r.design(this, QStringLiteral("yjdytk"));
    });
}

} // namespace tv::billing
