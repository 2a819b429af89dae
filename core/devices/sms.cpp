/*
 * Sends text messages through a single shared Device, one at a time or as a Batch on a worker
 * thread. Sms_Connection opens the device and sets the ready flag; senders check that flag
 * themselves, as Sms_Send does not. Device errors end here: they are logged and become an empty
 * chip name or false. sendWithProgress joins a Batch to a dialog and a local event loop, and
 * returns once the worker has ended.
 */
#include "core/devices/sms.h"
#include "core/base/error.h"
#include "core/data/logincontext.h"
#include "core/base/settings.h"
#include "core/devices/smsgammu.h"
#include "core/ui/ui.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QThread>

namespace tv::sms {

namespace {
std::unique_ptr<Device> &current()
{
    static std::unique_ptr<Device> d = std::make_unique<GammuDevice>();
    return d;
}
std::atomic<bool> &ready()
{
    static std::atomic<bool> r{false};
    return r;
}
// Writes both copies of the state together; SmsDeviceReady() reads the atomic one, which does not
// depend on the login context.
void setReady(bool on)
{
    ready() = on;
    login().SmsDeviceReady = on;
}
} // namespace

Device &device()
{
    return *current();
}
// The new device has not been connected yet, so readiness is withdrawn until Sms_Connection
// succeeds on it.
void setDevice(std::unique_ptr<Device> d)
{
    current() = std::move(d);
    setReady(false);
}

QString portPath(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.startsWith(QLatin1Char('/')))
        return t;
    bool ok = false;
    const int n = t.toInt(&ok);
    // "1" gives /dev/ttyS0 and "3" gives /dev/ttyS2; "0", "-1" and "abc" give an empty path.
    return ok && n >= 1 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString();
}

bool isPortValue(const QString &typed)
{
    const QString t = typed.trimmed();
    bool ok = false;
    // toInt must run before ok is read, and it returns 0 for text that is no number, so the
    // comparison alone would accept "abc".
    return t.startsWith(QLatin1Char('/')) || (t.toInt(&ok) >= 0 && ok);
}

QString configuredPort()
{
    return GlobalSettings ? portPath(GlobalSettings->icom) : QString();
}

QString Sms_Connection(const QString &port, int baud)
{
    try {
        // A rate of 0 or less falls back to 115200.
        QString chip = device().connect(port, baud > 0 ? baud : 115200);
        // An empty name means failure to the callers; a device that answers without a
        // model is connected all the same.
        if (chip.trimmed().isEmpty())
            chip = QStringLiteral("GSM");
        setReady(true);
        return chip;
    } catch (const Error &e) {
        qWarning("%s", qUtf8Printable(e.message()));
        setReady(false);
        return {};
    }
}

bool Sms_Send(const QString &number, const QString &text)
{
    if (!isValidMobileNumber(number))
        return false;
    try {
        device().send(number.trimmed(), text);
        return true;
    } catch (const Error &e) {
        qWarning("%s", qUtf8Printable(e.message()));
        return false;
    }
}

void Sms_Disconnection()
{
    // Not ready from here on, also when closing the device fails.
    setReady(false);
    device().disconnect();
}

bool SmsDeviceReady()
{
    return ready();
}

QString connectionStatusText(const QString &chip)
{
    return chip.isEmpty() ? QStringLiteral("短信设备连接失败!")
                          : QStringLiteral("短信设备连接成功,芯片为:") + chip + QStringLiteral("!");
}

bool isValidMobileNumber(const QString &number)
{
    // Allows 3 to 20 digits after the optional plus: "12345" passes, "+12" and "123-456" do not.
    static const QRegularExpression re(QStringLiteral("^\\+?[0-9]{3,20}$"));
    return re.match(number.trimmed()).hasMatch();
}

QString withSignature(const QString &text)
{
    return text + (GlobalSettings ? GlobalSettings->strdxgg : QString());
}

QString notReadyMessage()
{
    return QStringLiteral("发短信设备没有正确连接，请先检查设备,退出软件再进入！");
}

bool readyOrWarn(QWidget *parent)
{
    if (SmsDeviceReady())
        return true;
    ui::warning(parent, notReadyMessage());
    return false;
}

Batch::Batch(QList<Message> messages, QObject *parent) : QObject(parent), m_messages(std::move(messages)) {}

// The worker uses this object's members, so it must end before they go. The wait can last as long
// as the message being sent.
Batch::~Batch()
{
    if (m_thread) {
        cancel();
        m_thread->wait();
        delete m_thread;
    }
}

void Batch::start()
{
    // The pointer stays set after the worker ends, so a batch runs only once.
    if (m_thread)
        return;
    m_thread = QThread::create([this] { run(); });
    m_thread->start();
}

void Batch::cancel()
{
    m_cancel = true;
}

bool Batch::wait(int msecs)
{
    // An msecs of -1 waits without limit; a batch never started counts as ended.
    return !m_thread || m_thread->wait(QDeadlineTimer(msecs));
}

QList<int> Batch::sentIndexes() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

QList<int> Batch::failedIndexes() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

bool Batch::wasCancelled() const
{
    std::lock_guard lock(m_mutex);
    // Cancelling after the last message was tried leaves nothing unsent: of 5 messages, 4 tried
    // gives true, 5 tried gives false.
    return m_cancel && m_sent.size() + m_failed.size() < m_messages.size();
}

QStringList Batch::failedNumbers() const
{
    QStringList out;
    for (const int i : failedIndexes())
        out << m_messages.at(i).number;
    return out;
}

void Batch::run()
{
    const int n = total();
    for (int i = 0; i < n && !m_cancel; ++i) {
        const bool sent = Sms_Send(m_messages.at(i).number, m_messages.at(i).text);
        {
            // Held only for the append, not during the slow send, so readers of the lists are not
            // kept waiting.
            std::lock_guard lock(m_mutex);
            (sent ? m_sent : m_failed).append(i);
        }
        Q_EMIT progress(i + 1, n, sent);
    }
    Q_EMIT finished();
}

QStringList sendWithProgress(QWidget *parent, const QList<Message> &messages, bool *cancelled)
{
    Batch batch(messages);
    QProgressDialog dialog(QStringLiteral("正在发送短信..."), QStringLiteral("取消"), 0, int(messages.size()),
                           parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    // Otherwise the dialog would reset and hide itself on reaching its maximum; the finished
    // signal decides the end instead.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QEventLoop loop;
    QObject::connect(&batch, &Batch::progress, &dialog,
                     [&dialog](int done, int, bool) { dialog.setValue(done); });
    QObject::connect(&dialog, &QProgressDialog::canceled, &batch, &Batch::cancel);
    // Emitted on the worker thread, the signal is queued to this one, so a batch that ends before
    // loop.exec() still stops the loop.
    QObject::connect(&batch, &Batch::finished, &loop, &QEventLoop::quit);
    batch.start();
    dialog.show();
    loop.exec();
    // The worker may still be returning from run() after finished; joining it here precedes
    // reading the results.
    batch.wait(-1);
    if (cancelled)
        *cancelled = batch.wasCancelled();
    return batch.failedNumbers();
}

} // namespace tv::sms
