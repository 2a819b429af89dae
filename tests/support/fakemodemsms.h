#pragma once
// The program's SMS layer on a fake modem, for the tests of the screens that send: connect
// it, read back what the modem received, disconnect it again.
#include "core/base/settings.h"
#include "core/devices/sms.h"
#include "core/devices/smsgammu.h"
#include "support/fakemodem.h"
#include "support/fakemodempdu.h"

#include <QTest>
#include <memory>

namespace tvtest {

class SmsOnFakeModem {
public:
    // Connects the SMS layer to a fresh fake modem; the messages are signed with `signature`.
    void connect(FakeModem::Mode mode, const QString &signature)
    {
        m_modem = std::make_unique<FakeModem>(mode);
        QVERIFY(m_modem->isOpen());
        tv::sms::setDevice(std::make_unique<tv::sms::GammuDevice>());
        QVERIFY(!tv::sms::Sms_Connection(m_modem->portPath()).isEmpty());
        tv::GlobalSettings->strdxgg = signature;
    }
    // "number|text" of every message the modem received, in order.
    QStringList received() const
    {
        QStringList out;
        for (const QByteArray &pdu : m_modem->pdus()) {
            const SubmitPdu p = decodeSubmitPdu(pdu);
            out << p.number + QLatin1Char('|') + p.text;
        }
        return out;
    }
    FakeModem &modem() { return *m_modem; }
    // Disconnects the layer and drops the modem.
    void disconnect()
    {
        tv::sms::Sms_Disconnection();
        m_modem.reset();
    }

private:
    std::unique_ptr<FakeModem> m_modem;
};

} // namespace tvtest
