// SMS to tenants from the register, through the GSM modem layer and a fake modem: the
// signature, skipped and failed numbers, exactly the number of tenants chosen, the search
// followed, and the device-not-ready message.
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/data/logincontext.h"
#include "core/base/settings.h"
#include "core/devices/sms.h"
#include "core/devices/smsgammu.h"
#include "core/ui/ui.h"
#include "registry/tenantscreens.h"
#include "registry/tenantsms.h"
#include "support/fakemodemsms.h"
#include "support/modal.h"
#include "support/testdb.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace tv::registry;
using tvtest::FakeModem;
using tvtest::onModal;

namespace {

// Writes the row straight into the table, so numbers the sending code would reject can be stored
// too. The tests pick tenants by grid row and compare the order of sending, so they rely on the
// register listing tenants in the order they are added here.
void addTenant(const QSqlDatabase &db, const QString &name, const QString &mobile)
{
    tv::exec(db, QStringLiteral("insert into zf_fkxxb (fkxm, sjhm, sfrz) values (:n, :m, '否')"),
             {{QStringLiteral("n"), name}, {QStringLiteral("m"), mobile}});
}

} // namespace

// Each test opens its own database, connects the fake modem, adds tenants and only then builds the
// screen. What was sent is read back from the modem, and what the user was told from
// shownMessages() and the failure memo.
class TestTenantSms : public QObject {
    Q_OBJECT
    tvtest::SmsOnFakeModem m_sms;

    // GlobalSettings is dereferenced here, so it must exist by then; every test constructs its
    // TestDataModule first. The text passed to connect() comes back at the end of each received
    // message, while strdxnr is the text the dialog opens with.
    void connectModem(FakeModem::Mode mode = FakeModem::Mode::Answer)
    {
        m_sms.connect(mode, QStringLiteral("【物业处】"));
        tv::GlobalSettings->strdxnr = QStringLiteral("请按时交租");
    }

private Q_SLOTS:
    // Rows added here are global test data: Qt Test runs every test once per row, and a test with
    // its own data function once per combination.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Qt Test calls this after each test and each data row, also when a check has failed, so no
    // connection carries over into the next one.
    void cleanup() { m_sms.disconnect(); }

    void singleSms()
    {
        tvtest::TestDataModule dm;
        connectModem();
        addTenant(dm.db(), QStringLiteral("张三"), QStringLiteral("13800138000"));
        addTenant(dm.db(), QStringLiteral("李四"), QString());
        addTenant(dm.db(), QStringLiteral("王五"), QStringLiteral("138-0013"));
        tvtest::answerPrompts();
        TFormfkcx screen(dm.db());

        screen.DBGrid1->setCurrentRowIndex(0);
        // The handler must be in place before the button is clicked, because the click opens a
        // modal dialog and does not return until it is closed.
        onModal<TFormdxts>([](TFormdxts *d) {
            QCOMPARE(d->lts->text(), QStringLiteral("要发送给:13800138000;张三"));
            QCOMPARE(d->Memo1->toPlainText(), QStringLiteral("请按时交租"));
            // The choice of how many tenants belongs to batch sending only. isVisibleTo() asks
            // whether the box would show if its dialog did, so the answer does not depend on the
            // window being on screen.
            QVERIFY(!d->gb1->isVisibleTo(d));
            d->Memo1->setPlainText(QStringLiteral("明天停水"));
            d->BitBtn1->click();
        });
        screen.spSkinButton9->click();
        QCOMPARE(m_sms.received(), QStringList{QStringLiteral("13800138000|明天停水【物业处】")});
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("发送成功！")});
        // The header is in the memo even when nothing failed; the hidden panel is what tells
        // success from failure.
        QCOMPARE(screen.Memo1->toPlainText(), kSmsFailureHeader);
        QVERIFY(!screen.Panel2->isVisibleTo(&screen));

        // No number: nothing sent, nothing shown.
        tvtest::answerPrompts();
        screen.DBGrid1->setCurrentRowIndex(1);
        onModal<TFormdxts>([](TFormdxts *d) { d->BitBtn1->click(); });
        screen.spSkinButton9->click();
        QCOMPARE(m_sms.received().size(), 1);
        // An empty list is only possible because answerPrompts() was called again before this
        // send, which drops the first send's success message.
        QCOMPARE(tv::ui::shownMessages(), QStringList());

        // A number that is not digits never reaches the device and is listed.
        screen.DBGrid1->setCurrentRowIndex(2);
        onModal<TFormdxts>([](TFormdxts *d) { d->BitBtn1->click(); });
        screen.spSkinButton9->click();
        QCOMPARE(m_sms.received().size(), 1);
        QVERIFY(screen.Panel2->isVisibleTo(&screen));
        // Failures are added under the header as name;number. 李四 is missing from the list although
        // nothing was sent to him: having no number counts as skipped, not failed.
        QCOMPARE(screen.Memo1->toPlainText(), kSmsFailureHeader + QStringLiteral("\n王五;138-0013"));

        // Cancelling the text dialog sends nothing.
        screen.DBGrid1->setCurrentRowIndex(0);
        // Row 0 has a good number and was sent to before, so an unchanged count can only come from
        // cancelling.
        onModal<TFormdxts>([](TFormdxts *d) { d->BitBtn2->click(); });
        screen.spSkinButton9->click();
        QCOMPARE(m_sms.received().size(), 1);
    }

    void deviceNotReady()
    {
        tvtest::TestDataModule dm;
        connectModem();
        // Only the SMS layer loses its connection. The fake modem stays, so its PDUs can still be
        // inspected below.
        tv::sms::Sms_Disconnection();
        addTenant(dm.db(), QStringLiteral("张三"), QStringLiteral("13800138000"));
        tvtest::answerPrompts();
        TFormfkcx screen(dm.db());
        screen.DBGrid1->setCurrentRowIndex(0);
        // No dialog handler is set, so both buttons have to stop at the device check before asking
        // for a text. One message from each gives the two compared below.
        screen.spSkinButton9->click();
        screen.spSkinButton10->click();
        QCOMPARE(tv::ui::shownMessages(),
                 QStringList(2, QStringLiteral("发短信设备没有正确连接，请先检查设备,退出软件再进入！")));
        QVERIFY(m_sms.modem().pdus().isEmpty());
    }

    void refusedSendIsListed()
    {
        tvtest::TestDataModule dm;
        // The number is valid this time and the refusal comes from the modem, yet it must be
        // listed in the same name;number form as a malformed one.
        connectModem(FakeModem::Mode::RefuseSend);
        addTenant(dm.db(), QStringLiteral("张三"), QStringLiteral("13800138000"));
        tvtest::answerPrompts();
        TFormfkcx screen(dm.db());
        onModal<TFormdxts>([](TFormdxts *d) {
            d->rbb2->setChecked(true);
            d->BitBtn1->click();
        });
        screen.spSkinButton10->click();
        QCOMPARE(screen.Memo1->toPlainText(), kSmsFailureHeader + QStringLiteral("\n张三;13800138000"));
        QVERIFY(screen.Panel2->isVisibleTo(&screen));
    }

    // "all" selects the radio button, "count" is typed into Edit1 when "all" is false, and
    // "numbers" is what the modem must receive, in order.
    void batchSendsExactlyTheNumberChosen_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("numbers");
        const QStringList first{QStringLiteral("13800000001"), QStringLiteral("13800000002"),
                                QStringLiteral("13800000003")};
        QTest::newRow("first 2") << false << QStringLiteral("2") << first.mid(0, 2);
        // An empty count means one message, unlike "0", which sends none.
        QTest::newRow("first 1 when left empty") << false << QString() << first.mid(0, 1);
        QTest::newRow("first 0") << false << QStringLiteral("0") << QStringList();
        // 李 without a number is reached but skipped; 王's number is not a mobile number.
        QTest::newRow("all") << true << QString() << (first + QStringList{QStringLiteral("13800000009")});
        QTest::newRow("more than listed")
            << false << QStringLiteral("99") << (first + QStringList{QStringLiteral("13800000009")});
    }
    void batchSendsExactlyTheNumberChosen()
    {
        QFETCH(bool, all);
        QFETCH(QString, count);
        QFETCH(QStringList, numbers);
        tvtest::TestDataModule dm;
        connectModem();
        for (int i = 1; i <= 3; ++i)
            addTenant(dm.db(), QStringLiteral("租户%1").arg(i), QStringLiteral("1380000000%1").arg(i));
        // 赵 comes last with a good number, which shows that the run carries on after a tenant
        // without a number and after a failed one.
        addTenant(dm.db(), QStringLiteral("李"), QString());
        addTenant(dm.db(), QStringLiteral("王"), QStringLiteral("1380000000x"));
        addTenant(dm.db(), QStringLiteral("赵"), QStringLiteral("13800000009"));
        tvtest::answerPrompts();
        TFormfkcx screen(dm.db());
        onModal<TFormdxts>([all, count](TFormdxts *d) {
            QVERIFY(d->gb1->isVisibleTo(d));
            // rbb1 is preselected, so the rows with a count only need to fill in Edit1.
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
        // Each entry has the form number|text, for example 13800000001|通知【物业处】. Field 0 is the
        // number and everything from field 1 on is the text.
        for (const QString &s : m_sms.received()) {
            QCOMPARE(s.section(QLatin1Char('|'), 1), QStringLiteral("通知【物业处】"));
            sentNumbers << s.section(QLatin1Char('|'), 0, 0);
        }
        QCOMPARE(sentNumbers, numbers);
        // 王 is fifth in the list, after the three numbered tenants and 李. A fourth expected number
        // can only be 赵's, so the run must have passed 王 and listed him; with 0, 1 or 2 numbers it
        // stopped earlier.
        const bool reachedWang = numbers.size() > 3;
        QCOMPARE(screen.Memo1->toPlainText(),
                 kSmsFailureHeader + (reachedWang ? QStringLiteral("\n王;1380000000x") : QString()));
        QCOMPARE(screen.Panel2->isVisibleTo(&screen), reachedWang);
        // The end says how many messages went: the numbers the modem received.
        QCOMPARE(tv::ui::shownMessages(),
                 QStringList{QStringLiteral("发送完成！共发送%1条短信。").arg(sentNumbers.size())});
        QCOMPARE(screen.lts->text(), QString());
    }

    void batchFollowsTheSearch()
    {
        tvtest::TestDataModule dm;
        connectModem();
        addTenant(dm.db(), QStringLiteral("张三"), QStringLiteral("13800000001"));
        // 李四 sits between the two matches, so a batch that ignored the search would send three
        // messages, not two.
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
        const QStringList got = m_sms.received();
        QCOMPARE(got.size(), 2);
        // The bar is part of the prefix, so the whole number is compared, and the positions check
        // that the grid order is kept.
        QVERIFY(got.at(0).startsWith(QStringLiteral("13800000001|")));
        QVERIFY(got.at(1).startsWith(QStringLiteral("13800000003|")));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestTenantSms)
#include "tst_tenantsms.moc"
