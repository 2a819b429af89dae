#pragma once
// A GSM modem of our own on a pseudo-terminal: a thread answers the AT commands as a modem in
// PDU mode would and records every command and every PDU it receives. Tests hand portPath()
// to the SMS device as its serial port.
//
// libgammu pauses for slow phones: 400 ms after every command until it knows the model, 500 ms
// before it ends a PDU. This modem answers at once, so a test program linking it keeps those
// pauses to a hundredth (its own usleep, see fakemodem.cpp); gammu's short polling sleeps and
// its time limits, counted on the clock, stay as they are.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

namespace tvtest {

class FakeModem {
public:
    enum class Mode {
        Answer,       // answers like a working modem
        Silent,       // reads everything, never answers
        RefuseSend,   // answers, but every AT+CMGS ends in "+CMS ERROR: 500"
        SilentAtSend, // answers until the first AT+CMGS, then never again
    };

    explicit FakeModem(Mode mode = Mode::Answer, const QString &model = QStringLiteral("TV-M35"));
    ~FakeModem();
    FakeModem(const FakeModem &) = delete;
    FakeModem &operator=(const FakeModem &) = delete;

    // False when no pseudo-terminal could be opened.
    bool isOpen() const { return m_master >= 0; }
    // The device path a program opens to talk to the modem.
    QString portPath() const { return m_slavePath; }
    QString model() const { return m_model; }

    // Every command line received (without the trailing CR), in order.
    QStringList commands() const;
    // Every PDU received after AT+CMGS, as the hex text sent (SMSC part included).
    QList<QByteArray> pdus() const;

private:
    void run();
    void handle(const QByteArray &bytes);
    void answerLine(const QByteArray &line);
    void reply(const QByteArray &text);

    Mode m_mode;
    QString m_model;
    int m_master = -1;
    int m_slaveKeep = -1;
    QString m_slavePath;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    // Touched only by the modem thread.
    QByteArray m_pending;
    bool m_echo = true;
    QByteArray m_charset = "IRA";
    bool m_inPdu = false;
    int m_cmgsLength = 0;
    int m_reference = 0;

    mutable std::mutex m_mutex;
    QStringList m_commands;
    QList<QByteArray> m_pdus;
};

} // namespace tvtest
