#pragma once
// The SMS device on a GSM modem, driven through libgammu: AT commands on a serial port,
// PDU mode, UCS-2 text, long texts sent as concatenated parts.
#include "core/devices/sms.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace tv::sms {

class GammuDevice : public Device {
public:
    // Every call to the modem ends within its limit: a modem that stops answering makes the
    // operation fail instead of hanging the caller. The defaults are the program's limits.
    struct Limits {
        std::chrono::milliseconds connect{10000};
        std::chrono::milliseconds perPart{10000};
    };

    GammuDevice();
    explicit GammuDevice(Limits limits);
    ~GammuDevice() override;

    QString connect(const QString &port, int baud) override;
    void send(const QString &number, const QString &text) override;
    void disconnect() override;

    bool connected() const;
    Limits limits() const;
    // Limits for the operations from here on (an operation in progress is waited for).
    void setLimits(Limits limits);

private:
    struct State;
    void closeLocked();

    Limits m_limits;
    mutable std::mutex m_mutex;
    std::unique_ptr<State> m_state;
};

} // namespace tv::sms
