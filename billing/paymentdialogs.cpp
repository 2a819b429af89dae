#include "billing/paymentdialogs.h"

#include "billing/collectdialogs.h"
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
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace tv::billing {

namespace {

DateField *dateField(QWidget *parent, const QString &edit, const QString &button)
{
    auto *f = new DateField(parent);
    f->setObjectName(edit + QStringLiteral("Field"));
    f->edit()->setObjectName(edit);
    f->button()->setObjectName(button);
    f->setButtonText(QStringLiteral(">>>"));
    f->setButtonAlwaysVisible(true);
    return f;
}

QLineEdit *readOnly(QLineEdit *e)
{
    e->setReadOnly(true);
    return e;
}

QString value(const QSqlRecord &r, const char *field)
{
    const QVariant v = r.value(QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString();
}

QString amount(const QSqlRecord &r, const char *field)
{
    return formatAmount(r.value(QString::fromLatin1(field)).toDouble());
}

void addRow(QGridLayout *g, QWidget *parent, const QString &caption, QWidget *w, QWidget *extra = nullptr)
{
    const int row = g->rowCount();
    g->addWidget(new QLabel(caption, parent), row, 0);
    g->addWidget(w, row, 1);
    if (extra)
        g->addWidget(extra, row, 2);
}

} // namespace

// ---- Part payments ----------------------------------------------------------------------------

QString PartPaymentDialog::receiptTemplate(ChargeKind kind)
{
    switch (kind) {
    case ChargeKind::Property:
        return QStringLiteral("zjdy_hwy");
    case ChargeKind::Utility:
        return QStringLiteral("zjdy_hsdq");
    default:
        return QStringLiteral("zjdy");
    }
}

PartPaymentDialog::PartPaymentDialog(ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local,
                                     QWidget *parent)
    : QDialog(parent), m_kind(kind), m_db(db), m_local(local)
{
    setObjectName(kind == ChargeKind::Rent       ? QStringLiteral("Formxzhzj")
                  : kind == ChargeKind::Property ? QStringLiteral("Formxzhzjwy")
                                                 : QStringLiteral("Formxzhzjsdq"));
    setWindowTitle(kind == ChargeKind::Rent       ? QStringLiteral("新增租金还款")
                   : kind == ChargeKind::Property ? QStringLiteral("新增物业费还款")
                                                  : QStringLiteral("新增水电气费还款"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    auto *outer = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    outer->addLayout(g);
    Edit1 = readOnly(makeEdit(this, QStringLiteral("Edit1")));
    ehth = readOnly(makeEdit(this, QStringLiteral("ehth")));
    Edit2 = readOnly(makeEdit(this, QStringLiteral("Edit2")));
    Edit12 = readOnly(makeEdit(this, QStringLiteral("Edit12")));
    Edit5 = readOnly(makeEdit(this, QStringLiteral("Edit5")));
    Edit4 = readOnly(makeEdit(this, QStringLiteral("Edit4")));
    Edit3 = makeEdit(this, QStringLiteral("Edit3"));
    Edit8 = makeEdit(this, QStringLiteral("Edit8"), 255);
    Edit10 = dateField(this, QStringLiteral("Edit10"), QStringLiteral("BitBtn1"));
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("结清"));
    addRow(g, this, QStringLiteral("单据号"), Edit1);
    addRow(g, this, QStringLiteral("合同号"), ehth);
    addRow(g, this, QStringLiteral("租户名称"), Edit2);
    addRow(g, this, QStringLiteral("应收金额"), Edit12);
    addRow(g, this, QStringLiteral("已还款金额"), Edit5);
    addRow(g, this, QStringLiteral("本张单据欠款金额"), Edit4);
    addRow(g, this, QStringLiteral("本次还款金额"), Edit3, BitBtn4);
    addRow(g, this, QStringLiteral("还款摘要"), Edit8);
    addRow(g, this, QStringLiteral("登记日期"), Edit10);
    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("打印收款单"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("保存"), buttons);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("返回"), buttons);
    Edit3->setText(QStringLiteral("0"));
    Edit10->setDate(QDate::currentDate());
    connect(BitBtn4, &QPushButton::clicked, this, &PartPaymentDialog::BitBtn4Click);
    connect(BitBtn2, &QPushButton::clicked, this, &PartPaymentDialog::BitBtn2Click);
    connect(BitBtn5, &QPushButton::clicked, this, &PartPaymentDialog::BitBtn5Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void PartPaymentDialog::fill(const QSqlRecord &line)
{
    Edit1->setText(value(line, "zdlsh"));
    ehth->setText(value(line, "htbh"));
    Edit2->setText(value(line, "fkxm"));
    Edit12->setText(amount(line, "ysfje"));
    Edit5->setText(amount(line, "ssje"));
    Edit4->setText(amount(line, "wsje"));
    Edit3->setText(QStringLiteral("0"));
    Edit8->clear();
    Edit10->setDate(QDate::currentDate());
}

void PartPaymentDialog::BitBtn4Click()
{
    Edit3->setText(Edit4->text());
}

bool PartPaymentDialog::save()
{
    return runAction(this, [this] {
        m_savedId = addPartPayment(m_db, m_kind, Edit1->text(), Edit3->text(), Edit8->text(), Edit10->text(),
                                   Operator::current(), askOperator(this));
    });
}

void PartPaymentDialog::BitBtn2Click()
{
    if (!save())
        return;
    ui::information(this, QStringLiteral("保存成功！"));
    accept();
}

void PartPaymentDialog::BitBtn5Click()
{
    // The receipt is of the saved part payment: save first, then print it.
    if (!save())
        return;
    ui::information(this, QStringLiteral("保存成功！"));
    runAction(this, [this] {
        partPaymentReceipt(m_db, m_local, partPaymentTable(m_kind), m_savedId, receiptTemplate(m_kind),
                           Operator::current().name)
            ->preview(this);
    });
    accept();
}

// ---- Refunds ----------------------------------------------------------------------------------

TFormxztyj::TFormxztyj(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : QDialog(parent), m_db(db), m_local(local)
{
    setObjectName(QStringLiteral("Formxztyj"));
    setWindowTitle(QStringLiteral("退保证金管理"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    auto *outer = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    outer->addLayout(g);
    Edit1 = readOnly(makeEdit(this, QStringLiteral("Edit1")));
    Edit2 = readOnly(makeEdit(this, QStringLiteral("Edit2")));
    Edit3 = readOnly(makeEdit(this, QStringLiteral("Edit3")));
    Edit4 = readOnly(makeEdit(this, QStringLiteral("Edit4")));
    Edit5 = makeEdit(this, QStringLiteral("Edit5"));
    Edit5->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), Edit5));
    Edit6 = makeEdit(this, QStringLiteral("Edit6"));
    Edit7 = dateField(this, QStringLiteral("Edit7"), QStringLiteral("BitBtn1"));
    addRow(g, this, QStringLiteral("单据号"), Edit1);
    addRow(g, this, QStringLiteral("合同编号"), Edit2);
    addRow(g, this, QStringLiteral("用户姓名"), Edit3);
    addRow(g, this, QStringLiteral("电话"), Edit4);
    addRow(g, this, QStringLiteral("退保证金金额"), Edit5);
    addRow(g, this, QStringLiteral("备注说明"), Edit6);
    addRow(g, this, QStringLiteral("日期"), Edit7);
    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("打印"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("保存"), buttons);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("返回"), buttons);
    BitBtn8 = makeButton(this, QStringLiteral("BitBtn8"), QStringLiteral("报表设计"), buttons);
    Edit7->setDate(QDate::currentDate());
    connect(BitBtn2, &QPushButton::clicked, this, &TFormxztyj::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFormxztyj::BitBtn4Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TFormxztyj::BitBtn8Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormxztyj::fill(const QSqlRecord &line)
{
    Edit1->setText(value(line, "zdlsh"));
    Edit2->setText(value(line, "htbh"));
    Edit3->setText(value(line, "fkxm"));
    Edit4->setText(value(line, "sjhm"));
    Edit5->clear();
    Edit6->clear();
    Edit7->setDate(QDate::currentDate());
}

bool TFormxztyj::save()
{
    return runAction(this, [this] {
        m_saved = refundDeposit(m_db, Edit1->text(), Edit5->text(), Edit6->text(), Edit7->text(),
                                Operator::current(), askOperator(this));
    });
}

void TFormxztyj::BitBtn2Click()
{
    if (!save())
        return;
    ui::information(this, QStringLiteral("本次退押金成功"));
    accept();
}

void TFormxztyj::BitBtn4Click()
{
    // The receipt is of the saved refund: save first, then print it.
    if (!save())
        return;
    ui::information(this, QStringLiteral("本次退押金成功"));
    runAction(this, [this] {
        refundReceipt(m_db, m_local, m_saved.refundId, Operator::current().name)->preview(this);
    });
    accept();
}

void TFormxztyj::BitBtn8Click()
{
    runAction(this, [this] {
        report::Report r;
        r.design(this, QStringLiteral("yjdytk"));
    });
}

} // namespace tv::billing
