// The SMS device end to end: libgammu talking to a fake modem on a pseudo-terminal.
#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/devices/sms.h"
#include "core/devices/smsgammu.h"
#include "support/fakemodem.h"
#include "support/fakemodempdu.h"
#include "support/testdb.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace tv::sms;
using tvtest::FakeModem;
using tvtest::SubmitPdu;

namespace {
// Limits for a modem that never answers: a test waits them out.
const GammuDevice::Limits kShortLimits{std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)};
const QString kTenant = QStringLiteral("+8613912345678");
} // namespace

// All tests share one settings object, one fake modem and the device installed in the SMS layer. A
// test that replaces or disconnects that device must therefore put it back before it ends. The
// modem's records keep growing, so tests note the count first and look only at what came after it.
class TestSms : public QObject {
    Q_OBJECT

    tvtest::TestHome m_home;
    // Declared after m_home and so destroyed before it: the TGlobal destructor writes its ini file
    // into that folder.
    std::unique_ptr<tv::TGlobal> m_settings;
    std::unique_ptr<FakeModem> m_modem;
    GammuDevice *m_gammu = nullptr; // the device installed in the SMS layer
    // The result of the first connection, kept for connectionReportsTheModelAsChipName() to check.
    QString m_chip;

    // Puts a new GammuDevice into the SMS layer, which takes ownership. m_gammu only observes it
    // and is valid while that device stays installed, so a test that installs another device calls
    // this again afterwards.
    void installGammu()
    {
        auto gammu = std::make_unique<GammuDevice>();
        // Must come before the move, which leaves gammu empty.
        m_gammu = gammu.get();
        setDevice(std::move(gammu));
    }

    // The PDUs the modem received since `from`, decoded.
    QList<SubmitPdu> decodedSince(qsizetype from) const
    {
        QList<SubmitPdu> out;
        // Works on its own copy of the list, so the size and the elements stay consistent
        // throughout the loop.
        const auto all = m_modem->pdus();
        for (qsizetype i = from; i < all.size(); ++i)
            out << tvtest::decodeSubmitPdu(all.at(i));
        return out;
    }

    // The commands of one short message to the tenant: sent after a refused send, it is a
    // barrier, since the modem answers in order; once it is answered, anything written
    // before it has arrived too.
    QStringList barrierCommands() const
    {
        const qsizetype from = m_modem->commands().size();
        if (!Sms_Send(kTenant, QStringLiteral("栅栏")))
            return {QStringLiteral("(the barrier was not sent)")};
        return m_modem->commands().mid(from);
    }
    // The commands the modem received since `from`, up to a barrier sent now.
    QStringList commandsThroughBarrier(qsizetype from) const
    {
        // If nothing was written since `from`, the result equals what barrierCommands() returned;
        // a command leaked by a refused send would show up in front of it.
        if (!Sms_Send(kTenant, QStringLiteral("栅栏")))
            return {QStringLiteral("(the barrier was not sent)")};
        return m_modem->commands().mid(from);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_settings = std::make_unique<tv::TGlobal>(m_home.path() + QStringLiteral("/tenvora.ini"));
        tv::GlobalSettings = m_settings.get();
        // withSignature() appends this text, and signatureEndsTheText() expects exactly these
        // characters.
        m_settings->strdxgg = QStringLiteral("【恒泰物业】");
        m_modem = std::make_unique<FakeModem>();
        QVERIFY(m_modem->isOpen());
        installGammu();
        m_chip = Sms_Connection(m_modem->portPath(), 115200);
    }

    void cleanupTestCase()
    {
        // Disconnects while the fake modem still exists, since m_modem is destroyed only with the
        // test object.
        Sms_Disconnection();
        // Cleared because m_settings is about to be destroyed with the test object and the global
        // pointer would otherwise dangle.
        tv::GlobalSettings = nullptr;
    }

    void connectionReportsTheModelAsChipName()
    {
        QCOMPARE(m_chip, m_modem->model());
        QVERIFY(SmsDeviceReady());
        QCOMPARE(connectionStatusText(m_chip), QStringLiteral("短信设备连接成功,芯片为:TV-M35!"));
        // AT+CGMM asks a modem for its model, so the chip name came from the dialogue and not from
        // a fixed text.
        QVERIFY(m_modem->commands().contains(QStringLiteral("AT+CGMM")));
    }

    void textsArriveAsUcs2Parts_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expectedNumber");
        QTest::addColumn<int>("parts");

        const QString chinese =
            QStringLiteral("尊敬的租户：您的A栋101室3月租金1200.00元已到期，请及时缴纳。");
        // One UCS-2 message holds 70 characters; concatenated parts hold 67 each.
        const QString seventy = QString(70, QChar(u'租'));
        QTest::newRow("chinese with signature") << kTenant << withSignature(chinese) << kTenant << 1;
        QTest::newRow("70 characters, one part") << kTenant << seventy << kTenant << 1;
        // One character over the single-message limit switches to concatenated parts, here 67 + 4.
        QTest::newRow("71 characters, two parts") << kTenant << seventy + u'金' << kTenant << 2;
        // 2 × 67 = 134 fills both parts exactly.
        QTest::newRow("134 characters, two parts") << kTenant << QString(134, QChar(u'费')) << kTenant << 2;
        // The next character needs a part of its own: 67 + 67 + 1.
        QTest::newRow("135 characters, three parts") << kTenant << QString(135, QChar(u'费')) << kTenant << 3;
        // The outer spaces go, and a number given without a plus sign must arrive without one.
        QTest::newRow("national number, trimmed")
            << QStringLiteral(" 13912345678 ") << QStringLiteral("水电费提醒")
            << QStringLiteral("13912345678") << 1;
    }

    void textsArriveAsUcs2Parts()
    {
        QFETCH(QString, number);
        QFETCH(QString, text);
        QFETCH(QString, expectedNumber);
        QFETCH(int, parts);

        const qsizetype before = m_modem->pdus().size();
        QVERIFY(Sms_Send(number, text));
        const QList<SubmitPdu> got = decodedSince(before);
        QCOMPARE(got.size(), parts);

        QString joined;
        for (int i = 0; i < got.size(); ++i) {
            const SubmitPdu &p = got.at(i);
            QVERIFY2(p.ok, qPrintable(p.error));
            QVERIFY(p.ucs2);
            QCOMPARE(p.number, expectedNumber);
            // A text that fits in one message is expected to decode as part 1 of 1, so the same
            // checks serve every row.
            QCOMPARE(p.concatTotal, parts);
            QCOMPARE(p.concatPart, i + 1);
            // The receiving phone joins parts by their common reference; parts with different
            // references would show as separate messages.
            QCOMPARE(p.concatReference, got.first().concatReference);
            // 140 octets is the limit for one message: 70 characters of 2 octets. In a
            // concatenated part, 67 characters take 134 and leave 6 for the header that carries
            // reference, total and part number.
            QVERIFY(p.userDataOctets <= 140);
            joined += p.text;
        }
        if (parts > 1)
            QVERIFY(got.first().concatReference >= 0);
        // Finds characters lost, doubled or reordered where the text was cut.
        QCOMPARE(joined, text);
    }

    void signatureEndsTheText()
    {
        const qsizetype before = m_modem->pdus().size();
        QVERIFY(Sms_Send(kTenant, withSignature(QStringLiteral("您好"))));
        const QList<SubmitPdu> got = decodedSince(before);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().text, QStringLiteral("您好【恒泰物业】"));
    }

    void refusedNumbersNeverReachTheModem_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("empty") << QString();
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("inner spaces") << QStringLiteral("139 1234 5678");
        QTest::newRow("dashes") << QStringLiteral("139-1234-5678");
        QTest::newRow("plus alone") << QStringLiteral("+");
        QTest::newRow("plus inside") << QStringLiteral("86+13912345678");
        QTest::newRow("two plus") << QStringLiteral("++8613912345678");
        // Unicode classes these characters as digits too, so a general digit test would let them
        // through; only ASCII digits may pass.
        QTest::newRow("full-width digits") << QStringLiteral("１３９１２３４５６７８");
        // A carriage return ends an AT command line, so this text placed in a command would run a
        // second one.
        QTest::newRow("AT injection") << QStringLiteral("139\r\nAT+CMGD=1");
    }

    void refusedNumbersNeverReachTheModem()
    {
        QFETCH(QString, number);
        // Records what one ordinary send looks like, before the count below is taken, so that the
        // final comparison has a reference.
        const QStringList barrier = barrierCommands();
        const qsizetype commandsBefore = m_modem->commands().size();
        QVERIFY(!isValidMobileNumber(number));
        QVERIFY(!Sms_Send(number, QStringLiteral("测试")));
        // Calls the device directly, so the number must also be refused there, with an exception
        // where Sms_Send() returns false.
        QVERIFY_THROWS_EXCEPTION(tv::Error, device().send(number, QStringLiteral("测试")));
        QCOMPARE(commandsThroughBarrier(commandsBefore), barrier);
    }

    void textTooLongForTheLargestMessageIsRefusedWhole()
    {
        // 50 parts of 67 characters is the most one message can carry.
        const QStringList barrier = barrierCommands();
        const qsizetype commandsBefore = m_modem->commands().size();
        // 50 × 67 + 1 = 3351 characters would need a 51st part.
        QVERIFY(!Sms_Send(kTenant, QString(50 * 67 + 1, QChar(u'长'))));
        // Equal lists mean that not even the first 50 parts were sent.
        QCOMPARE(commandsThroughBarrier(commandsBefore), barrier);
    }

    void batchRunsOffTheWindowThread()
    {
        // The bad number stands second to show that the batch carries on after a failure, and the
        // text of 80 characters splits into 67 + 13.
        const QList<Message> messages{
            {kTenant, QStringLiteral("第一条")},
            {QStringLiteral("12a"), QStringLiteral("号码不对")},
            {QStringLiteral("13912345678"), QString(80, QChar(u'长'))},
            {kTenant, QStringLiteral("最后一条")},
        };
        const qsizetype before = m_modem->pdus().size();
        Batch batch(messages);
        QList<int> done;
        QList<bool> sent;
        bool onWindowThread = true;
        // With `this` as context, the call is delivered in the thread of the test object, not the
        // one that sends. That is why the lists need no lock.
        connect(&batch, &Batch::progress, this, [&](int d, int total, bool ok) {
            // Combined with the earlier result, so a single call on the wrong thread keeps the
            // flag false.
            onWindowThread = onWindowThread && QThread::currentThread() == thread();
            QCOMPARE(total, 4);
            done << d;
            sent << ok;
        });
        QSignalSpy finished(&batch, &Batch::finished);
        batch.start();
        // Waiting runs the event loop, which also delivers the queued progress calls.
        QVERIFY(finished.wait(60000));
        QVERIFY(batch.wait(1000));

        QVERIFY(onWindowThread);
        QCOMPARE(done, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(sent, (QList<bool>{true, false, true, true}));
        // These are positions in `messages`, counted from 0, whereas progress counts from 1.
        QCOMPARE(batch.sentIndexes(), (QList<int>{0, 2, 3}));
        QCOMPARE(batch.failedNumbers(), QStringList{QStringLiteral("12a")});
        QVERIFY(!batch.wasCancelled());
        const QList<SubmitPdu> got = decodedSince(before);
        QCOMPARE(got.size(), 4); // the long text went in two parts
        QCOMPARE(got.last().text, QStringLiteral("最后一条"));
    }

    void cancelledBatchStopsAfterTheCurrentMessage()
    {
        QList<Message> messages;
        // Each text fits in one part, so the number of PDUs can be compared with the number of
        // messages sent.
        for (int i = 0; i < 20; ++i)
            messages.append({kTenant, QStringLiteral("第%1条").arg(i + 1)});
        const qsizetype before = m_modem->pdus().size();
        Batch batch(messages);
        // The slot runs in the thread where `batch` was created, while sending goes on elsewhere.
        // More messages may leave before the cancel takes effect.
        connect(&batch, &Batch::progress, &batch, [&batch](int d) {
            if (d == 2)
                batch.cancel();
        });
        QSignalSpy finished(&batch, &Batch::finished);
        batch.start();
        QVERIFY(finished.wait(60000));
        QVERIFY(batch.wasCancelled());
        const qsizetype sent = batch.sentIndexes().size();
        // Two were reported before the cancel, so two is the minimum; the exact number depends on
        // timing.
        QVERIFY2(sent >= 2 && sent < 20, qPrintable(QString::number(sent)));
        // Messages skipped by the cancel do not count as failed.
        QVERIFY(batch.failedNumbers().isEmpty());
        QCOMPARE(m_modem->pdus().size() - before, sent);
    }

    void progressDialogReturnsTheRefusedNumbers()
    {
        // Starts as true so that the last check proves the call stored false.
        bool cancelled = true;
        const QStringList failed = sendWithProgress(
            nullptr, {{kTenant, QStringLiteral("催缴通知")}, {QStringLiteral("abc"), QStringLiteral("x")}},
            &cancelled);
        QCOMPARE(failed, QStringList{QStringLiteral("abc")});
        QVERIFY(!cancelled);
    }

    void networkRefusalIsAFailure()
    {
        // Uses its own modem and device, so the shared connection stays as it was.
        FakeModem refusing(FakeModem::Mode::RefuseSend);
        GammuDevice dev;
        QCOMPARE(dev.connect(refusing.portPath(), 115200), refusing.model());
        QVERIFY_THROWS_EXCEPTION(tv::Error, dev.send(kTenant, QStringLiteral("不会送达")));
        // The modem did receive the PDU and then refused it; a count of 1 also shows that the send
        // was not repeated.
        QCOMPARE(refusing.pdus().size(), 1);
    }

    void silentModemFailsWithinBoundedTime()
    {
        // The watchdog ends the dialogue with a modem that never answers at the limit.
        FakeModem silent(FakeModem::Mode::Silent);
        GammuDevice dev(kShortLimits);
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(tv::Error, dev.connect(silent.portPath(), 115200));
        // The connect limit is 1000 ms; the wider bound leaves room for a slow machine.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!dev.connected());
        QVERIFY(!silent.commands().isEmpty()); // it was spoken to, it just never answered
    }

    void silentModemMakesConnectionFail()
    {
        // Through the program's calls: a failed connection clears the ready flag.
        FakeModem silent(FakeModem::Mode::Silent);
        QVERIFY(SmsDeviceReady());
        // The limits are restored before any check on the result, because a failing check leaves
        // the test at once and would leave the shared device with the short ones.
        const GammuDevice::Limits programLimits = m_gammu->limits();
        m_gammu->setLimits(kShortLimits);
        const QString chip = Sms_Connection(silent.portPath());
        m_gammu->setLimits(programLimits);
        QVERIFY(chip.isEmpty());
        QVERIFY(!SmsDeviceReady());
        QCOMPARE(connectionStatusText(chip), QStringLiteral("短信设备连接失败!"));
        QVERIFY(!Sms_Send(kTenant, QStringLiteral("没有设备")));
        // Reconnecting to the working modem makes the device usable again.
        QCOMPARE(Sms_Connection(m_modem->portPath()), m_modem->model());
        // Later tests rely on this restored connection.
        QVERIFY(SmsDeviceReady());
        QVERIFY(Sms_Send(kTenant, QStringLiteral("又连上了")));
    }

    void modemThatStopsAnsweringMidSendFailsWithinBoundedTime()
    {
        // Connecting takes the program's limit; the send a short one.
        FakeModem stalling(FakeModem::Mode::SilentAtSend);
        // Only the limit per part is short, so a slow but working connect cannot cause the failure
        // meant for the send.
        GammuDevice dev(GammuDevice::Limits{GammuDevice::Limits{}.connect, kShortLimits.perPart});
        QCOMPARE(dev.connect(stalling.portPath(), 115200), stalling.model());
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(tv::Error, dev.send(kTenant, QStringLiteral("发不出去")));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // The stalled modem is given up: the next send fails at once instead of waiting again.
        timer.restart();
        QVERIFY_THROWS_EXCEPTION(tv::Error, dev.send(kTenant, QStringLiteral("还是发不出去")));
        // A second wait would last the full limit of 1000 ms, so staying below it shows that the
        // modem was not tried again.
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(!dev.connected());
    }

    // The port setting holds a device path or a serial port number n >= 1 (/dev/ttyS(n-1));
    // the older device setting does not override it.
    void deviceThatFailsToCloseIsNotReady()
    {
        // A device that throws while closing is given up all the same: never "ready" after.
        struct BrokenClose : Device {
            QString connect(const QString &, int) override { return QStringLiteral("M1"); }
            void send(const QString &, const QString &) override {}
            void disconnect() override { throw tv::Error(QStringLiteral("设备无法关闭")); }
        };
        // From here until installGammu() runs, m_gammu no longer refers to the installed device
        // and must not be used.
        setDevice(std::make_unique<BrokenClose>());
        // The path is never opened, since BrokenClose ignores its arguments.
        QCOMPARE(Sms_Connection(QStringLiteral("/dev/null")), QStringLiteral("M1"));
        QVERIFY(SmsDeviceReady());
        // The caller still sees the error, and the ready flag is cleared in spite of it.
        QVERIFY_THROWS_EXCEPTION(tv::Error, Sms_Disconnection());
        QVERIFY(!SmsDeviceReady());
        // Gives the following tests and cleanupTestCase() a device that can be closed.
        installGammu();
        QCOMPARE(Sms_Connection(m_modem->portPath()), m_modem->model());
    }

    void portFromSettings_data()
    {
        QTest::addColumn<QString>("smsDevice");
        QTest::addColumn<QString>("icom");
        QTest::addColumn<QString>("port");
        QTest::newRow("device path") << QString() << QStringLiteral("/dev/ttyUSB1")
                                     << QStringLiteral("/dev/ttyUSB1");
        QTest::newRow("device trimmed")
            << QString() << QStringLiteral(" /dev/ttyACM0 ") << QStringLiteral("/dev/ttyACM0");
        // Serial ports count from 1 in the setting but from 0 in the device name, so 1 becomes
        // ttyS0.
        QTest::newRow("com1") << QString() << QStringLiteral("1") << QStringLiteral("/dev/ttyS0");
        // The spaces are trimmed and 4 - 1 gives ttyS3.
        QTest::newRow("com4, device setting ignored")
            << QStringLiteral("/dev/ttyUSB1") << QStringLiteral(" 4 ") << QStringLiteral("/dev/ttyS3");
        // Zero gives an empty path and does not fall back to the device setting.
        QTest::newRow("infrared, no port")
            << QStringLiteral("/dev/ttyUSB1") << QStringLiteral("0") << QString();
        // Only a bare number or a device path is accepted, so a prefix before the number gives no
        // port.
        QTest::newRow("not a port") << QString() << QStringLiteral("COM1") << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void portFromSettings()
    {
        QFETCH(QString, smsDevice);
        QFETCH(QString, icom);
        QFETCH(QString, port);
        // First the conversion by itself, then the same value through the global settings, with
        // sms_device filled in to show that it has no effect.
        QCOMPARE(portPath(icom), port);
        m_settings->sms_device = smsDevice;
        m_settings->icom = icom;
        QCOMPARE(configuredPort(), port);
    }
};

QTEST_MAIN(TestSms)
#include "tst_sms.moc"
