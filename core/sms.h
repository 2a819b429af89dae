#pragma once
// The SMS device: a GSM modem on a serial port. Senders check SmsDeviceReady first; every
// text to a tenant ends with the signature setting strdxgg.
#include <QString>
#include <memory>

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

// The port named by the settings: sms_device, or /dev/ttyS(n-1) for icom n >= 1.
QString configuredPort();

// Connection semantics of the program: Sms_Connection returns the chip name or "" on failure.
QString Sms_Connection(const QString &port, int baud = 115200);
bool Sms_Send(const QString &number, const QString &text);
void Sms_Disconnection();
bool SmsDeviceReady();

// A mobile number the device accepts: digits with an optional leading "+".
bool isValidMobileNumber(const QString &number);
// The text with the signature appended.
QString withSignature(const QString &text);
// The message a sender shows when the device is not ready.
QString notReadyMessage();

} // namespace tv::sms
