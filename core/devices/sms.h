#pragma once
// The SMS device: a GSM modem on a serial port. Senders check SmsDeviceReady first; every
// text to a tenant ends with the signature setting strdxgg.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

class QThread;
class QWidget;

namespace tv::sms {

class Device {
public:
    virtual ~Device() = default;
    // Connects on the port; returns the chip name (the modem's model). Throws tv::Error.
    virtual QString connect(const QString &port, int baud) = 0;
    // Sends one text (split into parts when long). Throws tv::Error.
    virtual void send(const QString &number, const QString &text) = 0;
    virtual void disconnect() = 0;
};

// The device in use (the libgammu modem unless a test installs another).
Device &device();
void setDevice(std::unique_ptr<Device> d);

// The port named by the settings' icom, by portPath.
QString configuredPort();
// The port a typed port value names: a device path (starting with "/") as it stands, a
// number n >= 1 as /dev/ttyS(n-1); "" for anything else (0 was the infrared port).
QString portPath(const QString &typed);
// True when the typed value is a device path or a port number (0 included).
bool isPortValue(const QString &typed);

// Connection semantics of the program: Sms_Connection returns the chip name or "" on failure,
// and sets SmsDeviceReady accordingly. It closes an earlier connection first.
QString Sms_Connection(const QString &port, int baud = 115200);
// True when sent. A number that is not a mobile number never reaches the device.
bool Sms_Send(const QString &number, const QString &text);
void Sms_Disconnection();
// Whether the device is connected. Kept here, so clearing the login context does not lose it.
bool SmsDeviceReady();

// The status-bar text after a connection attempt ("" chip name: the attempt failed).
QString connectionStatusText(const QString &chip);

// A mobile number the device accepts: digits with an optional leading "+".
bool isValidMobileNumber(const QString &number);
// The text with the signature appended.
QString withSignature(const QString &text);
// The message a sender shows when the device is not ready.
QString notReadyMessage();
// For a sender on a screen: true when the device is ready; else warns the operator with
// notReadyMessage() and gives false.
bool readyOrWarn(QWidget *parent);

// One text to one number.
struct Message {
    QString number;
    QString text;
};

// Sends a list of messages on a worker thread, one Sms_Send each, in order. Progress and the
// end are signalled to the thread that owns the batch. cancel() lets the message being sent
// finish and sends no further one. Destroying a running batch cancels it and waits.
class Batch : public QObject {
    Q_OBJECT
public:
    explicit Batch(QList<Message> messages, QObject *parent = nullptr);
    ~Batch() override;

    void start();
    void cancel();
    // Waits for the worker; false when it is still running after msecs.
    bool wait(int msecs);

    int total() const { return int(m_messages.size()); }
    // Filled as the batch runs; read them after finished().
    QList<int> sentIndexes() const;
    QList<int> failedIndexes() const;
    QStringList failedNumbers() const;
    // True when cancel() left messages unsent.
    bool wasCancelled() const;

Q_SIGNALS:
    // done messages of total tried so far; the last one was sent or not.
    void progress(int done, int total, bool sent);
    void finished();

private:
    void run();

    const QList<Message> m_messages;
    std::atomic<bool> m_cancel{false};
    QThread *m_thread = nullptr;
    mutable std::mutex m_mutex;
    QList<int> m_sent;
    QList<int> m_failed;
};

// Runs a batch behind a modal progress dialog whose cancel button stops it. Returns the
// numbers that were refused; *cancelled tells whether the operator stopped it.
QStringList sendWithProgress(QWidget *parent, const QList<Message> &messages, bool *cancelled = nullptr);

} // namespace tv::sms
