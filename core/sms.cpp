// First cut of the SMS layer: no device. To be replaced by the libgammu modem.
#include "sms.h"
#include "error.h"
#include "logincontext.h"
#include "settings.h"

#include <QRegularExpression>

namespace tv::sms {

namespace {
// The device in force until setDevice installs another: connecting and sending throw, so
// Sms_Connection gives an empty string and Sms_Send gives false.
class NoDevice : public Device {
public:
    QString connect(const QString &, int) override { throw Error(QStringLiteral("短信设备连接失败!")); }
    void send(const QString &, const QString &) override { throw Error(QStringLiteral("短信设备没有连接")); }
    void disconnect() override {}
};
// Returns the owning pointer itself by reference so that setDevice can replace it; the first call
// creates the default device.
std::unique_ptr<Device> &current()
{
    static std::unique_ptr<Device> d = std::make_unique<NoDevice>();
    return d;
}
} // namespace

Device &device() { return *current(); }
// Destroys the previous device, so a reference obtained earlier from device() must not be used
// afterwards. The pointer must not be null, since device() dereferences it.
void setDevice(std::unique_ptr<Device> d) { current() = std::move(d); }

QString configuredPort()
{
    if (!GlobalSettings)
        return QStringLiteral("/dev/ttyUSB0");
    if (!GlobalSettings->sms_device.trimmed().isEmpty())
        return GlobalSettings->sms_device.trimmed();
    // An icom of 3 gives /dev/ttyS2; zero, a negative value or text that is no number gives an
    // empty port.
    const int n = GlobalSettings->icom.toInt();
    return n >= 1 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString();
}

QString Sms_Connection(const QString &port, int baud)
{
    try {
        const QString chip = device().connect(port, baud);
        login().SmsDeviceReady = true;
        return chip;
    } catch (const Error &) {
        // A failed attempt also clears a ready state left by an earlier connection.
        login().SmsDeviceReady = false;
        return {};
    }
}

bool Sms_Send(const QString &number, const QString &text)
{
    if (!isValidMobileNumber(number))
        return false;
    try {
        device().send(number, text);
        return true;
    } catch (const Error &) {
        return false;
    }
}

void Sms_Disconnection()
{
    device().disconnect();
    login().SmsDeviceReady = false;
}

bool SmsDeviceReady() { return login().SmsDeviceReady; }

bool isValidMobileNumber(const QString &number)
{
    // Three to twenty digits after trimming: "+123" passes, "12" and "12-345" do not.
    static const QRegularExpression re(QStringLiteral("^\\+?[0-9]{3,20}$"));
    return re.match(number.trimmed()).hasMatch();
}

QString withSignature(const QString &text)
{
    return text + (GlobalSettings ? GlobalSettings->strdxgg : QString());
}

QString notReadyMessage() { return QStringLiteral("短信设备没有连接，不能发送短信！"); }

} // namespace tv::sms
