#include "tenantsms.h"

#include "core/sms.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QVBoxLayout>

namespace tv::registry {

namespace {
constexpr int kMaxTextLength = 600;
}

TFormdxts::TFormdxts(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formdxts"));
    setWindowTitle(QStringLiteral("输入短信内容"));
    auto *layout = new QVBoxLayout(this);
    lts = new QLabel(QStringLiteral("..."), this);
    lts->setObjectName(QStringLiteral("lts"));
    Label2 = new QLabel(QStringLiteral("输入发送短信内容："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = Memo1->toPlainText();
        if (t.size() > kMaxTextLength)
            Memo1->setPlainText(t.left(kMaxTextLength));
    });

    gb1 = new QGroupBox(this);
    gb1->setObjectName(QStringLiteral("gb1"));
    auto *g = new QHBoxLayout(gb1);
    rbb1 = new QRadioButton(QStringLiteral("选择前"), gb1);
    rbb1->setObjectName(QStringLiteral("rbb1"));
    rbb1->setChecked(true);
    Edit1 = new QLineEdit(gb1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), Edit1));
    Label1 = new QLabel(QStringLiteral("位发送"), gb1);
    Label1->setObjectName(QStringLiteral("Label1"));
    rbb2 = new QRadioButton(QStringLiteral("发送全部"), gb1);
    rbb2->setObjectName(QStringLiteral("rbb2"));
    g->addWidget(rbb1);
    g->addWidget(Edit1);
    g->addWidget(Label1);
    g->addWidget(rbb2);
    connect(rbb1, &QRadioButton::toggled, Edit1, &QLineEdit::setEnabled);
    gb1->hide();

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    layout->addWidget(lts);
    layout->addWidget(Label2);
    layout->addWidget(Memo1);
    layout->addWidget(gb1);
    layout->addLayout(buttons);
}

TFormdxts::Request TFormdxts::request() const
{
    Request r;
    r.text = Memo1->toPlainText();
    if (rbb2->isChecked()) {
        r.limit = kSendAllLimit;
    } else {
        if (Edit1->text().isEmpty())
            Edit1->setText(QStringLiteral("1"));
        r.limit = Edit1->text().toInt();
    }
    return r;
}

std::optional<TFormdxts::Request> TFormdxts::ask(QWidget *parent, const QString &recipientLine,
                                                  const QString &defaultText, bool withCount)
{
    TFormdxts dlg(parent);
    dlg.lts->setText(recipientLine);
    dlg.Memo1->setPlainText(defaultText);
    dlg.gb1->setVisible(withCount);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    const Request r = dlg.request();
    if (r.text.isEmpty())
        return std::nullopt;
    return r;
}

QList<SmsRecipient> tenantRecipients(const QSqlDatabase &db, const TenantList &list, int limit)
{
    QList<SmsRecipient> out;
    if (limit <= 0)
        return out;
    Query q(db, QStringLiteral("select iid, fkxm, sjhm ") + list.fromWhere + QStringLiteral(" order by ") + list.order +
                    QStringLiteral(" limit :tv_limit"));
    q.bind(list.params);
    q.bind(QStringLiteral("tv_limit"), limit);
    q.exec();
    while (q.next())
        out.append(SmsRecipient{q.toLongLong(QStringLiteral("iid")), q.str(QStringLiteral("fkxm")),
                                q.str(QStringLiteral("sjhm"))});
    return out;
}

SmsRunResult sendToRecipients(const QList<SmsRecipient> &recipients, const QString &text,
                              const std::function<bool(int index)> &progress)
{
    SmsRunResult r;
    const QString message = sms::withSignature(text);
    for (int i = 0; i < recipients.size(); ++i) {
        if (progress && !progress(i)) {
            r.cancelled = true;
            break;
        }
        const SmsRecipient &to = recipients.at(i);
        ++r.reached;
        const QString number = to.mobile.trimmed();
        if (number.isEmpty())
            continue;
        if (sms::isValidMobileNumber(number) && sms::Sms_Send(number, message))
            ++r.sent;
        else
            r.failures << to.name + QLatin1Char(';') + to.mobile;
    }
    return r;
}

SmsRunResult runSmsBatch(QWidget *parent, const QList<SmsRecipient> &recipients, const QString &text,
                         const std::function<void(int index)> &progress)
{
    QProgressDialog dialog(QStringLiteral("正在发送短信..."), QStringLiteral("取消"), 0, int(recipients.size()), parent);
    dialog.setObjectName(QStringLiteral("SmsProgress"));
    dialog.setWindowTitle(QStringLiteral("发送短信"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);

    QAtomicInt cancel(0);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&cancel] { cancel.storeRelaxed(1); });

    QObject relay;  // lives on the window thread: progress reports are queued to it
    SmsRunResult result;
    QEventLoop loop;
    QThread *worker = QThread::create([&] {
        result = sendToRecipients(recipients, text, [&](int i) {
            if (cancel.loadRelaxed())
                return false;
            QMetaObject::invokeMethod(&relay, [&dialog, &progress, i] {
                dialog.setValue(i);
                dialog.setLabelText(QStringLiteral("正在发送第%1条").arg(i + 1));
                if (progress)
                    progress(i);
            }, Qt::QueuedConnection);
            return true;
        });
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    dialog.show();
    loop.exec();
    worker->wait();
    delete worker;
    // Progress reports still queued belong to the finished run.
    QCoreApplication::removePostedEvents(&relay);
    dialog.setValue(int(recipients.size()));
    return result;
}

} // namespace tv::registry
