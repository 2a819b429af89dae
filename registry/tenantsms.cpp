/*
 * Collects an SMS text from the operator and sends it, keeping a tally of what went out and what
 * was refused. ask() fills the dialog, runs it modally and returns request() only after a
 * confirmed, non-empty text. Sending is a separate step that knows nothing of the dialog: the
 * limit in the request is only reported, so the caller must cut the recipient list to it before
 * calling sendToTenants().
 */
#include "tenantsms.h"

#include "core/devices/sms.h"
#include "core/ui/forms.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tv::registry {

namespace {
// Counted in UTF-16 units as QString does, and without the signature, which is appended only on
// sending.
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
    // setPlainText() fires textChanged again, so this handler runs nested once. Pasting 605
    // characters cuts the text to 600; the nested run finds 600 > 600 false and stops.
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
    // Nine digits at most keep toInt() in request() within range: 999999999 still fits a 32-bit
    // int. An empty field is also valid here and is dealt with in request().
    Edit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), Edit1));
    Label1 = new QLabel(QStringLiteral("位发送"), gb1);
    Label1->setObjectName(QStringLiteral("Label1"));
    rbb2 = new QRadioButton(QStringLiteral("发送全部"), gb1);
    rbb2->setObjectName(QStringLiteral("rbb2"));
    g->addWidget(rbb1);
    g->addWidget(Edit1);
    g->addWidget(Label1);
    g->addWidget(rbb2);
    connect(rbb1, &QRadioButton::toggled, Edit1, &QLineEdit::setEnabled);
    // Hidden unless ask() is called with withCount. The buttons in it keep their state, so a
    // single send still goes through the rbb1 branch of request().
    gb1->hide();

    auto *buttons = new QHBoxLayout;
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"));
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"));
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
        // An empty count means one row, and the field is updated to show it. A typed 0 stays 0.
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

namespace {
QString failureLine(const SmsRecipient &r)
{
    return r.name + QLatin1Char(';') + r.mobile;
}
} // namespace

SmsRunResult sendToTenants(QWidget *parent, const QList<SmsRecipient> &recipients, const QString &text)
{
    const QString message = sms::withSignature(text);
    // Both lists grow together, so index i names the same recipient in each; the matching of
    // refusals below depends on that.
    QList<SmsRecipient> to;
    QList<sms::Message> messages;
    for (const SmsRecipient &r : recipients)
        if (!r.mobile.trimmed().isEmpty()) {
            to << r;
            messages << sms::Message{r.mobile.trimmed(), message};
        }
    SmsRunResult result;
    if (messages.isEmpty())
        return result;
    // One pass is enough because both sides keep the sending order. With numbers A, B, C and
    // refusals B, C, index 0 matches nothing, index 1 uses up B and index 2 uses up C.
    QStringList refused = sms::sendWithProgress(parent, messages, &result.cancelled);
    // The refused numbers come in the order of sending; each names the next recipient with it.
    for (int i = 0; i < to.size() && !refused.isEmpty(); ++i)
        if (refused.first() == messages.at(i).number) {
            refused.removeFirst();
            result.failures << failureLine(to.at(i));
        }
    // After a cancel the count stays 0, while failures reported so far are kept. Otherwise 5
    // messages with 2 failures give 3 sent.
    if (!result.cancelled)
        result.sent = int(messages.size() - result.failures.size());
    return result;
}

SmsRunResult sendToTenant(const SmsRecipient &recipient, const QString &text)
{
    SmsRunResult result;
    // A tenant without a number is neither sent nor failed: the result comes back with sent 0 and
    // an empty failure list.
    if (recipient.mobile.trimmed().isEmpty())
        return result;
    if (sms::Sms_Send(recipient.mobile.trimmed(), sms::withSignature(text)))
        result.sent = 1;
    else
        result.failures << failureLine(recipient);
    return result;
}

} // namespace tv::registry
