#include "leasing/lettingdialog.h"

#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "leasing/cashier.h"
#include "registry/tenantscreens.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tv::leasing {

TFormczxzgl::TFormczxzgl(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : QDialog(parent), m_db(db), m_local(local)
{
    setObjectName(QStringLiteral("Formczxzgl"));
    setWindowTitle(QStringLiteral("房屋出租管理"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *form = new QFormLayout;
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
    Edit6 = edit("Edit6", "租赁起始");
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
    Edit7 = edit("Edit7", "结束日期");
    Edit14 = edit("Edit14", "租期天数");
    Edit20 = edit("Edit20", "合同到期日");
    Edit11 = edit("Edit11", "应收租金");
    Edit12 = edit("Edit12", "折扣金额");
    Edit13 = edit("Edit13", "实收金额");
    Edit8 = edit("Edit8", "开租时电表度数");
    Edit9 = edit("Edit9", "开租时水表度数");
    Edit10 = edit("Edit10", "单据备注");
    Label17 = new QLabel(QStringLiteral("提示：预定时已收押金"), this);
    Label17->setObjectName(QStringLiteral("Label17"));
    Edit17 = makeEdit(this, QStringLiteral("Edit17"));
    form->addRow(Label17, Edit17);
    Label17->hide();
    Edit17->hide();
    Edit4 = makeEdit(this, QStringLiteral("Edit4"));
    Edit4->hide();
    Edit15 = makeEdit(this, QStringLiteral("Edit15"));
    Edit15->hide();
    editfkiid = makeEdit(this, QStringLiteral("editfkiid"));
    editfkiid->hide();
    for (QLineEdit *e : {Edit1, Edit2, Edit18, Edit19, Edit3, Edit14, Edit17})
        e->setReadOnly(true);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(new QLabel(QStringLiteral("提示：开租时水电表度数不能为空 填“0”"), this));
    auto *buttons = new QHBoxLayout;
    spSkinButton8 = makeButton(this, QStringLiteral("spSkinButton8"), QStringLiteral("保存"), buttons);
    spSkinButton9 = makeButton(this, QStringLiteral("spSkinButton9"), QStringLiteral("返回"), buttons);
    v->addLayout(buttons);

    connect(rb1, &QRadioButton::clicked, this, [this] { setKind(PriceKind::Month); });
    connect(rb2, &QRadioButton::clicked, this, [this] { setKind(PriceKind::Day); });
    connect(rb3, &QRadioButton::clicked, this, [this] { setKind(PriceKind::Year); });
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] {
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
    connect(Edit14, &QLineEdit::textChanged, this, [this] {
        tryAction(this, [&] {
            Query q(m_db, QStringLiteral("select yzjg, rzjg, nzjg from zf_fjb where fjbh = :fjbh"),
                    {{QStringLiteral("fjbh"), Edit1->text()}});
            q.exec();
            if (!q.next())
                return;
            Edit11->setText(formatAmount(
                lettingRent(m_kind, ComboBox1->currentText().toInt(), Edit14->text().toInt(),
                            q.toDouble(QStringLiteral("yzjg")), q.toDouble(QStringLiteral("rzjg")),
                            q.toDouble(QStringLiteral("nzjg")))));
        });
    });
    auto received = [this] {
        if (const auto r = liveDifference(Edit11->text(), Edit12->text()))
            Edit13->setText(*r);
    };
    connect(Edit11, &QLineEdit::textChanged, this, received);
    connect(Edit12, &QLineEdit::textChanged, this, received);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        const auto t =
            registry::TFormdcfkxx::choose(this, m_db, registry::tenantsNotMovedIn(RegionLimit::current()));
        if (t) {
            Edit3->setText(t->fkxm);
            editfkiid->setText(QString::number(t->iid));
            Edit16->setFocus();
        }
    });
    connect(spSkinButton8, &QPushButton::clicked, this, &TFormczxzgl::spSkinButton8Click);
    connect(spSkinButton9, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormczxzgl::setUnit(const QString &fjbh, const QString &fjmc, const QString &fjlx, const QString &ssqy,
                          const QString &czlx, std::optional<double> reservationDeposit)
{
    Edit1->setText(fjbh);
    Edit2->setText(fjmc);
    Edit15->setText(fjlx);
    Edit19->setText(ssqy);
    if (reservationDeposit) {
        Edit17->setText(formatAmount(*reservationDeposit));
        Edit17->show();
        Label17->show();
    }
    tryAction(this, [&] {
        Edit4->setText(NextRoomChargeDocumentNumber(m_db, fjbh, login().CurrentUserId));
        const int year = QDate::currentDate().year();
        Edit8->setText(startReading(m_db, fjbh, kElectricity, year));
        Edit9->setText(startReading(m_db, fjbh, kWater, year));
    });
    Edit12->setText(QStringLiteral("0"));
    Edit6->setText(formatDate(QDate::currentDate()));
    setKind(czlx == QStringLiteral("年")   ? PriceKind::Year
            : czlx == QStringLiteral("月") ? PriceKind::Month
                                           : PriceKind::Day);
}

void TFormczxzgl::setKind(PriceKind kind)
{
    m_kind = kind;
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
        Query q(m_db, QStringLiteral("select %1 from zf_fjb where fjbh = :fjbh").arg(priceColumn(kind)),
                {{QStringLiteral("fjbh"), Edit1->text()}});
        q.exec();
        Edit18->setText(q.next() ? formatAmount(q.value(0).toDouble()) : QString());
    });
    if (Edit6->text().isEmpty())
        Edit6->setText(formatDate(QDate::currentDate()));
    recompute();
}

void TFormczxzgl::recompute()
{
    bool ok = false;
    const QDate start = parseDate(Edit6->text().trimmed(), &ok);
    if (!ok || !start.isValid())
        return;
    const LettingPeriod p = lettingPeriod(m_kind, start, ComboBox1->currentText().toInt());
    Edit7->setText(formatDate(p.end));
    Edit14->setText(QString::number(p.days));
}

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
    f.expiry = Edit20->text().isEmpty() ? Edit7->text() : Edit20->text();
    f.rent = Edit11->text();
    f.discount = Edit12->text();
    f.received = Edit13->text();
    f.electricity = Edit8->text();
    f.water = Edit9->text();
    f.note = Edit10->text();
    f.kind = m_kind;
    f.takeOverReservation = takeOverReservation;
    if (!tryAction(this, [&] {
            saveLetting(m_db, m_local, f, {login().CurrentUserCode, QDate::currentDate()});
        }))
        return;
    m_saved = true;
    if (ui::question(this, QStringLiteral("数据录入成功,您确定要结算和打印单据吗？"),
                     QStringLiteral("询问"))) {
        const CashierUnit unit{f.fjbh.trimmed(), f.fjmc, f.fjlx, f.ssqy, f.tenantId.toLongLong()};
        if (openCashier) {
            openCashier(unit);
        } else {
            TFormfjsf cashier(m_db, m_local, unit, this);
            cashier.exec();
        }
    }
    accept();
}

} // namespace tv::leasing
