// SMS to tenants from the register: the signature, skipped and failed numbers, exactly the
// number of tenants chosen, the device-not-ready message, and cancelling a batch.
#include "core/db.h"
#include "core/grid.h"
#include "core/logincontext.h"
#include "core/settings.h"
#include "core/sms.h"
#include "core/ui.h"
#include "registry/tenantscreens.h"
#include "registry/tenantsms.h"
#include "support/modal.h"
#include "support/testdb.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>

using namespace tv::registry;
using tvtest::onModal;

namespace {

// A modem that records what it is asked to send; numbers in `refuse` fail.
struct Outbox {
    std::mutex m;
    QStringList sent;  // "number|text"
    QStringList refuse;
    std::atomic<int> calls{0};
    std::function<void()> onSend;
};

class RecordingDevice : public tv::sms::Device {
public:
    explicit RecordingDevice(Outbox *box) : m_box(box) {}
    QString connect(const QString &, int) override { return QStringLiteral("FAKE"); }
    void send(const QString &number, const QString &text) override
    {
        ++m_box->calls;
        if (m_box->onSend)
            m_box->onSend();
        std::lock_guard lock(m_box->m);
        if (m_box->refuse.contains(number))
            throw tv::Error(QStringLiteral("refused"));
        m_box->sent << number + QLatin1Char('|') + text;
    }
    void disconnect() override {}

private:
    Outbox *m_box;
};

void addTenant(const QSqlDatabase &db, const QString &name, const QString &mobile)
{
    tv::exec(db, QStringLiteral("insert into zf_fkxxb (fkxm, sjhm, sfrz) values (:n, :m, '否')"),
             {{QStringLiteral("n"), name}, {QStringLiteral("m"), mobile}});
}

} // namespace

class TestTenantSms : public QObject {
    Q_OBJECT
private:
    Outbox *m_box = nullptr;

    void ready()
    {
        m_box = new Outbox;
        tv::sms::setDevice(std::make_unique<RecordingDevice>(m_box));
        tv::login().SmsDeviceReady = true;
        tv::GlobalSettings->strdxgg = QStringLiteral("【物业处】");
        tv::GlobalSettings->strdxnr = QStringLiteral("请按时交租");
    }

private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void cleanup()
    {
        tv::sms::setDevice(nullptr);
        delete m_box;
        m_box = nullptr;
    }

    void singleSms()
    {
        tvtest::TestDataModule dm;
        ready();
        addTenant(dm.db(), QStringLiteral("张三"), QStringLiteral("13800138000"));
        addTenant(dm.db(), QStringLiteral("李四"), QString());
        addTenant(dm.db(), QStringLiteral("王五"), QStringLiteral("138-0013"));
        tvtest::answerPrompts();
        TFormfkcx screen(dm.db());

        screen.DBGrid1->setCurrentRowIndex(0);
        onModal<TFormdxts>([](TFormdxts *d) {
            QCOMPARE(d->lts->text(), QStringLiteral("要发送给:13800138000;张三"));
            QCOMPARE(d->Memo1->toPlainText(), QStringLiteral("请按时交租"));
            QVERIFY(!d->gb1->isVisibleTo(d));
            d->Memo1->setPlainText(QStringLiteral("明天停水"));
            d->BitBtn1->click();
        });
        screen.spSkinButton9->click();
        QCOMPARE(m_box->sent, QStringList{QStringLiteral("13800138000|明天停水【物业处】")});
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("发送成功！")});
        QCOMPARE(screen.Memo1->toPlainText(), kSmsFailureHeader);
        QVERIFY(!screen.Panel2->isVisibleTo(&screen));

        // No number: nothing sent, nothing shown.
        tvtest::answerPrompts();
        screen.DBGrid1->setCurrentRowIndex(1);
        onModal<TFormdxts>([](TFormdxts *d) { d->BitBtn1->click(); });
        screen.spSkinButton9->click();
        QCOMPARE(m_box->calls.load(), 1);
        QCOMPARE(tv::ui::shownMessages(), QStringList());

        // A number that is not digits never reaches the device and is listed.
        screen.DBGrid1->setCurrentRowIndex(2);
        onModal<TFormdxts>([](TFormdxts *d) { d->BitBtn1->click(); });
        screen.spSkinButton9->click();
        QCOMPARE(m_box->calls.load(), 1);
        QVERIFY(screen.Panel2->isVisibleTo(&screen));
        QCOMPARE(screen.Memo1->toPlainText(), kSmsFailureHeader + QStringLiteral("\n王五;138-0013"));

        // Cancelling the text dialog sends nothing.
        screen.DBGrid1->setCurrentRowIndex(0);
        onModal<TFormdxts>([](TFormdxts *d) { d->BitBtn2->click(); });
        screen.spSkinButton9->click();
        QCOMPARE(m_box->calls.load(), 1);
    }

    void deviceNotReady()
    {
        tvtest::TestDataModule dm;
        ready();
        tv::login().SmsDeviceReady = false;
        addTenant(dm.db(), QStringLiteral("张三"), QStringLiteral("13800138000"));
        tvtest::answerPrompts();
        TFormfkcx screen(dm.db());
        screen.DBGrid1->setCurrentRowIndex(0);
        screen.spSkinButton9->click();
        screen.spSkinButton10->click();
        QCOMPARE(tv::ui::shownMessages(), QStringList(2, tv::sms::notReadyMessage()));
        QCOMPARE(m_box->calls.load(), 0);
    }

    void batchSendsExactlyTheNumberChosen_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("numbers");
        const QStringList first{QStringLiteral("13800000001"), QStringLiteral("13800000002"),
                                QStringLiteral("13800000003")};
        QTest::newRow("first 2") << false << QStringLiteral("2") << first.mid(0, 2);
        QTest::newRow("first 1 when left empty") << false << QString() << first.mid(0, 1);
        QTest::newRow("first 0") << false << QStringLiteral("0") << QStringList();
        // 李 without a number is reached but skipped; 王 fails and is listed.
        QTest::newRow("all") << true << QString() << (first + QStringList{QStringLiteral("13800000009")});
        QTest::newRow("more than listed") << false << QStringLiteral("99")
                                          << (first + QStringList{QStringLiteral("13800000009")});
    }
    void batchSendsExactlyTheNumberChosen()
    {
        QFETCH(bool, all);
        QFETCH(QString, count);
        QFETCH(QStringList, numbers);
        tvtest::TestDataModule dm;
        ready();
        m_box->refuse << QStringLiteral("13800000004");
        for (int i = 1; i <= 3; ++i)
            addTenant(dm.db(), QStringLiteral("租户%1").arg(i), QStringLiteral("1380000000%1").arg(i));
        addTenant(dm.db(), QStringLiteral("李"), QString());
        addTenant(dm.db(), QStringLiteral("王"), QStringLiteral("13800000004"));
        addTenant(dm.db(), QStringLiteral("赵"), QStringLiteral("13800000009"));
        tvtest::answerPrompts();
        TFormfkcx screen(dm.db());
        onModal<TFormdxts>([all, count](TFormdxts *d) {
            QVERIFY(d->gb1->isVisibleTo(d));
            QVERIFY(d->rbb1->isChecked());
            d->Memo1->setPlainText(QStringLiteral("通知"));
            if (all)
                d->rbb2->setChecked(true);
            else
                d->Edit1->setText(count);
            QCOMPARE(d->Edit1->isEnabled(), !all);
            d->BitBtn1->click();
        });
        screen.spSkinButton10->click();
        QStringList sentNumbers;
        for (const QString &s : m_box->sent) {
            QVERIFY(s.endsWith(QStringLiteral("|通知【物业处】")));
            sentNumbers << s.section(QLatin1Char('|'), 0, 0);
        }
        QCOMPARE(sentNumbers, numbers);
        const bool reachedWang = numbers.size() > 3;
        QCOMPARE(screen.Memo1->toPlainText(),
                 kSmsFailureHeader + (reachedWang ? QStringLiteral("\n王;13800000004") : QString()));
        QCOMPARE(screen.Panel2->isVisibleTo(&screen), reachedWang);
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("发送完成！")});
        QCOMPARE(screen.lts->text(), QString());
    }

    void batchFollowsTheSearch()
    {
        tvtest::TestDataModule dm;
        ready();
        addTenant(dm.db(), QStringLiteral("张三"), QStringLiteral("13800000001"));
        addTenant(dm.db(), QStringLiteral("李四"), QStringLiteral("13800000002"));
        addTenant(dm.db(), QStringLiteral("张五"), QStringLiteral("13800000003"));
        tvtest::answerPrompts();
        TFormfkcx screen(dm.db());
        screen.Edit1->setText(QStringLiteral("张"));
        screen.spSkinButton6->click();
        onModal<TFormdxts>([](TFormdxts *d) {
            d->rbb2->setChecked(true);
            d->BitBtn1->click();
        });
        screen.spSkinButton10->click();
        QCOMPARE(m_box->sent.size(), 2);
        QVERIFY(m_box->sent.at(0).startsWith(QStringLiteral("13800000001|")));
        QVERIFY(m_box->sent.at(1).startsWith(QStringLiteral("13800000003|")));
    }

    void batchRunsOffTheWindowThreadAndCancels()
    {
        tvtest::TestDataModule dm;
        ready();
        QList<SmsRecipient> list;
        for (int i = 0; i < 50; ++i)
            list.append(SmsRecipient{i + 1, QStringLiteral("T%1").arg(i), QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0'))});
        const Qt::HANDLE windowThread = QThread::currentThreadId();
        std::atomic<bool> offThread{true};
        std::atomic<bool> cancelled{false};
        m_box->onSend = [&] {
            if (QThread::currentThreadId() == windowThread)
                offThread = false;
            // Hold the run until the operator has pressed "取消".
            for (int i = 0; i < 200 && m_box->calls.load() >= 3 && !cancelled; ++i)
                QThread::msleep(5);
        };
        QList<int> progress;
        QTimer::singleShot(0, [&] {
            auto *timer = new QTimer;
            QObject::connect(timer, &QTimer::timeout, [&, timer] {
                if (m_box->calls.load() < 3)
                    return;
                timer->stop();
                timer->deleteLater();
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *p = qobject_cast<QProgressDialog *>(w))
                        p->findChild<QPushButton *>()->click();  // "取消"
                cancelled = true;
            });
            timer->start(5);
        });
        const SmsRunResult r = runSmsBatch(nullptr, list, QStringLiteral("x"), [&](int i) { progress << i; });
        QVERIFY(offThread);
        QVERIFY(r.cancelled);
        QVERIFY(r.sent >= 3 && r.sent < 50);
        QCOMPARE(r.reached, r.sent);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first(), 0);
    }
};

QTEST_MAIN(TestTenantSms)
#include "tst_tenantsms.moc"
