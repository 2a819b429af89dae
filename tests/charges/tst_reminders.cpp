// Receivable reminders and alarms: the unpaid lines up to this period (year and month as one
// period), the region limit, the amounts per contract, the SMS queue and the messages through
// a fake modem with their counts, the grid edits under "修改删除", the entry grant; and the
// alarm list's rent-due page with its batch of the first N.
#include "chargesfixtures.h"

#include "charges/data/reminders.h"
#include "charges/reminderscreens.h"
#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/devices/sms.h"
#include "core/devices/smsgammu.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "registry/tenantsms.h"
#include "support/fakemodemsms.h"
#include "support/modal.h"
#include "support/testdb.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

using namespace tv;
using namespace tv::charges;
using tvtest::FakeModem;
using tvtest::kEast;
using tvtest::kWest;

namespace {

// Base data for the tests in this file: three tenants with one contract each, HT1 and HT2 in the
// east region and HT3 in the west. The tenant ids are kept because the alarm list test attaches
// units to the same tenants.
struct Estate : tvtest::ChargesEstate {
    qint64 zhang = 0, li = 0, wang = 0;
    // Tenants go in first, since each contract is entered with the id of its tenant. The second
    // mobile is one digit short so that the sends have a number to skip.
    Estate()
    {
        zhang = tenant(QStringLiteral("张三"), QStringLiteral("13800000001"));
        li = tenant(QStringLiteral("李四"), QStringLiteral("1380000000")); // 10 digits
        wang = tenant(QStringLiteral("王五"), QStringLiteral("13800000003"));
        contract(QStringLiteral("HT1"), kEast, zhang, QStringLiteral("张三"));
        contract(QStringLiteral("HT2"), kEast, li, QStringLiteral("李四"));
        contract(QStringLiteral("HT3"), kWest, wang, QStringLiteral("王五"));
    }
    // Turns a statement's lines into short texts such as "HT1 2025-12", with the month unpadded,
    // so that a test can compare the whole list at once.
    QStringList listed(const ListStatement &q) const
    {
        // Takes over just the from and where part of the statement and picks its own columns. The
        // params must go along, as the placeholders are in that part. Ordering by iid lets the
        // expected lists follow the order in which the lines were entered.
        Query r(db, QStringLiteral("select htbh, nf, yf ") + q.fromWhere + QStringLiteral(" order by iid"),
                q.params);
        r.exec();
        QStringList out;
        while (r.next())
            out << QStringLiteral("%1 %2-%3").arg(r.str(0), r.str(1), r.str(2));
        return out;
    }
};

} // namespace

// Each test builds its own Estate, but the modem holder is a member shared by them all, as are the
// login and the shown messages. A test therefore sets up the login and modem it needs instead of
// relying on an earlier one.
class TestReminders : public QObject {
    Q_OBJECT
    tvtest::SmsOnFakeModem m_sms;

    // Connects the fake modem with the signature that the expected texts end in. The mode decides
    // whether sends are accepted or refused; tests for failed sends pass RefuseSend.
    void connectModem(FakeModem::Mode mode = FakeModem::Mode::Answer)
    {
        m_sms.connect(mode, QStringLiteral("【物业】"));
    }

private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    // QtTest runs this after every test function and data row, even a failed one, so no modem or
    // prompt responder carries over into the next.
    void cleanup()
    {
        m_sms.disconnect();
        ui::setResponder({});
    }

    void periodIsComparedAsOneAndRegionLimits()
    {
        Estate e;
        // The dates are chosen so that comparing year and month separately would go wrong:
        // December 2025 has a month above 3 yet lies before March 2026, while January 2027 has a
        // month below 3 yet lies after it.
        e.line(QStringLiteral("HT1"), kEast, 2025, 1, 100);
        e.line(QStringLiteral("HT1"), kEast, 2025, 12, 200); // last December
        e.line(QStringLiteral("HT1"), kEast, 2026, 2, 300);
        e.line(QStringLiteral("HT1"), kEast, 2026, 3, 400);
        e.line(QStringLiteral("HT1"), kEast, 2026, 4, 500);                       // next month
        e.line(QStringLiteral("HT1"), kEast, 2027, 1, 600);                       // next year
        e.line(QStringLiteral("HT2"), kEast, 2026, 1, 700, QStringLiteral("是")); // paid
        e.line(QStringLiteral("HT3"), kWest, 2025, 6, 800);
        const QDate march(2026, 3, 15);
        const ListStatement all = unpaidReceivables(e.db, march, RegionLimit{kAllRegions});
        QCOMPARE(e.listed(all),
                 (QStringList{"HT1 2025-1", "HT1 2025-12", "HT1 2026-2", "HT1 2026-3", "HT3 2025-6"}));
        // 100 + 200 + 300 + 400 + 800 = 1800 yuan, or 180000 cents. The 500 and 600 fall after
        // March 2026 and the 700 is paid.
        QCOMPARE(unpaidTotal(all), Money::fromCents(180000));
        const ListStatement west = unpaidReceivables(e.db, march, RegionLimit{kWest});
        QCOMPARE(e.listed(west), QStringList{"HT3 2025-6"});
        QCOMPARE(unpaidTotal(west), Money::fromCents(80000));
        // A region without lines must give a zero total, not an error from summing nothing.
        QCOMPARE(unpaidTotal(unpaidReceivables(e.db, march, RegionLimit{QStringLiteral("北区")})), Money());
    }

    // Many amounts a double does not hold exactly (tenths, x.x5): the listed totals, each
    // contract's reminder and its text are the lines' amounts added in whole cents, not a
    // sum drifted off the cent.
    void totalsAreTheLinesAddedInCents()
    {
        Estate e;
        const QList<double> dues{0.1, 0.1, 0.1, 0.7, 1.15, 2.35, 0.05, 0.45, 0.3};
        qint64 east = 0, west = 0;
        for (int i = 0; i < 60; ++i) {
            const double due = dues[i % dues.size()];
            // Every third line goes west. With nine amounts taken in turn, the west gets 0.1, 0.7
            // and 0.05 over and over: 20 lines making 590 cents. The other 40 lines make 3040
            // cents in the east.
            const bool inWest = i % 3 == 0;
            e.line(inWest ? QStringLiteral("HT3") : QStringLiteral("HT1"), inWest ? kWest : kEast, 2025,
                   1 + i % 12, due);
            (inWest ? west : east) += qRound64(due * 100);
        }
        const QDate march(2026, 3, 15);
        const ListStatement all = unpaidReceivables(e.db, march, RegionLimit{kAllRegions});
        QCOMPARE(unpaidTotal(all).cents(), east + west);
        // Totalling by the Owed amount must agree with the default total for these lines.
        QCOMPARE(unpaidTotal(all, UnpaidAmount::Owed).cents(), east + west);
        QCOMPARE(unpaidTotal(unpaidReceivables(e.db, march, RegionLimit{kWest})).cents(), west);
        const QList<Reminder> list = reminders(e.db, march, RegionLimit{kAllRegions}, QString());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].amount.cents(), east);
        QCOMPARE(list[1].amount.cents(), west);
        // The reminders were asked for with an empty signature, so the text ends with the sentence
        // itself.
        QCOMPARE(list[1].text, QStringLiteral("您好:王五 您有:%1元金额没有缴纳，请及时缴费！")
                                   .arg(Money::fromCents(west).toString()));
    }

    void remindersPerContractStateWhatIsOwed()
    {
        Estate e;
        GlobalSettings->strdxgg = QStringLiteral("【物业】");
        e.line(QStringLiteral("HT1"), kEast, 2025, 12, 1000);
        // Of the 500 due, 250.5 is still unpaid, and just that part counts towards the reminder.
        e.olderLine(QStringLiteral("HT1"), kEast, 2026, 1, 500, 250.5); // part-paid
        // A null of type double as the unpaid amount: the line then counts with its full 100. HT1
        // thus owes 1000 + 250.5 + 100 = 1350.5.
        e.olderLine(QStringLiteral("HT1"), kEast, 2026, 2, 100, QVariant(QMetaType(QMetaType::Double)));
        e.line(QStringLiteral("HT3"), kWest, 2026, 3, 99.9);
        // No contract HT9 exists in the Estate. Its line must still give a reminder, with an empty
        // mobile, rather than drop out of the list.
        e.line(QStringLiteral("HT9"), kEast, 2026, 3, 10); // contract gone
        const QDate march(2026, 3, 15);
        const QList<Reminder> all = reminders(e.db, march, RegionLimit{kAllRegions}, QStringLiteral("【物业】"));
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].htbh, QStringLiteral("HT1"));
        QCOMPARE(all[0].amount, Money::fromCents(135050)); // unpaid amounts; ysfje where a line has none
        QCOMPARE(all[0].mobile, QStringLiteral("13800000001"));
        QCOMPARE(all[0].text, QStringLiteral("您好:张三 您有:1350.5元金额没有缴纳，请及时缴费！【物业】"));
        QCOMPARE(all[1].htbh, QStringLiteral("HT3"));
        QCOMPARE(all[1].mobile, QStringLiteral("13800000003"));
        QCOMPARE(all[2].htbh, QStringLiteral("HT9"));
        QCOMPARE(all[2].mobile, QString());
        // The last argument picks the wording without the tenant's name, used when a single
        // contract is reminded. The contract number before it narrows the list to that contract.
        const QList<Reminder> one = reminders(e.db, march, RegionLimit{kWest}, QStringLiteral("【物业】"), QStringLiteral("HT3"), true);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].text, QStringLiteral("您好，您有:99.9元金额没有缴纳，请及时缴费！【物业】"));
        // Naming a contract does not get past the region limit: HT1 is in the east, so the west
        // finds nothing.
        QVERIFY(reminders(e.db, march, RegionLimit{kWest}, QString(), QStringLiteral("HT1")).isEmpty());

        // The queue holds the send in progress only, in order.
        queueReminders(e.local, all);
        // The second call replaces the three reminders queued just before, leaving one row. That
        // row still carries the tenant's name although its text leaves it out.
        const QList<Reminder> queued = queueReminders(e.local, one);
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].text, one[0].text);
        QCOMPARE(tv::scalar(e.local, "select count(*) from x_dxb").toInt(), 1);
        QCOMPARE(tv::scalar(e.local, "select fkxm from x_dxb").toString(), QStringLiteral("王五"));
    }

    void screenSendsThroughTheModemWithCounts()
    {
        Estate e;
        // The screen is given no date and goes by the current day, so the lines are dated last
        // year to be due in whatever month the test runs.
        const int year = QDate::currentDate().year();
        e.line(QStringLiteral("HT1"), kEast, year - 1, 12, 1500); // last December: listed in any month
        e.line(QStringLiteral("HT2"), kEast, year - 1, 12, 100);
        e.line(QStringLiteral("HT3"), kWest, year - 1, 11, 80);
        connectModem();
        tvtest::loginAs(QStringLiteral("admin"));
        tvtest::answerPrompts();
        TFormyskts s(e.db, e.local);
        QCOMPARE(s.dbgrid3->rowCount(), 3);
        QCOMPARE(s.totalText(), QStringLiteral("1680"));

        // One record: the selected line's contract.
        s.dbgrid3->setCurrentRowIndex(0);
        // BitBtn4 reminds the contract of the current row, so the row must be set before the
        // click. Its text has no name, unlike the texts BitBtn5 sends.
        s.BitBtn4->click();
        QCOMPARE(m_sms.received(), QStringList{QStringLiteral(
                                       "13800000001|您好，您有:1500元金额没有缴纳，请及时缴费！【物业】")});
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("发送成功！")});
        // A 10-digit mobile is not sent to.
        ui::shownMessages().clear();
        s.dbgrid3->setCurrentRowIndex(1);
        s.BitBtn4->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("没有手机号码,不能发送！")});
        QCOMPARE(m_sms.received().size(), 1);

        // All records: two sent, one skipped.
        ui::shownMessages().clear();
        s.BitBtn5->click();
        QCOMPARE(m_sms.received().size(), 3);
        // The modem keeps what it received over the whole test. Index 0 is the earlier single
        // send, so the batch starts at 1.
        QCOMPARE(m_sms.received()[1],
                 QStringLiteral("13800000001|您好:张三 您有:1500元金额没有缴纳，请及时缴费！【物业】"));
        QCOMPARE(m_sms.received()[2],
                 QStringLiteral("13800000003|您好:王五 您有:80元金额没有缴纳，请及时缴费！【物业】"));
        QCOMPARE(ui::shownMessages(),
                 QStringList{QStringLiteral(
                     "短信发送完成！发送成功2条，发送失败0条，跳过1条（没有11位手机号码）。")});
        // The queue holds all three reminders of the batch, including the one skipped for its
        // short mobile.
        QCOMPARE(tv::scalar(e.local, "select count(*) from x_dxb").toInt(), 3);

        // A region-limited operator lists and reminds his region only.
        tvtest::loginAs(QStringLiteral("wu"), QStringLiteral("所有|"), kWest);
        // The region limit comes from the login and not from an argument, so a new screen is
        // opened after the change of operator.
        TFormyskts w(e.db, e.local);
        QCOMPARE(w.dbgrid3->rowCount(), 1);
        QCOMPARE(w.totalText(), QStringLiteral("80"));
        ui::shownMessages().clear();
        w.BitBtn5->click();
        // The modem held three messages before, so one more means that just HT3 was reminded.
        QCOMPARE(m_sms.received().size(), 4);
        QVERIFY(ui::shownMessages().value(0).contains(QStringLiteral("发送成功1条")));
    }

    void refusedAndNotReadyAreReported()
    {
        Estate e;
        const int year = QDate::currentDate().year();
        e.line(QStringLiteral("HT1"), kEast, year - 1, 12, 1500);
        e.line(QStringLiteral("HT3"), kWest, year - 1, 12, 80);
        tvtest::loginAs(QStringLiteral("admin"));
        tvtest::answerPrompts();
        TFormyskts s(e.db, e.local);
        // No modem is connected yet, so the batch ends with the one not-ready message instead of a
        // row of counts.
        s.BitBtn5->click();
        QCOMPARE(ui::shownMessages(), QStringList{sms::notReadyMessage()});
        // The screen stays open while the modem is connected, which shows that readiness is
        // checked at each send and not once at opening.
        connectModem(FakeModem::Mode::RefuseSend);
        ui::shownMessages().clear();
        s.BitBtn5->click();
        // Both mobiles have 11 digits, so the refusals count as failed and none as skipped.
        QCOMPARE(ui::shownMessages(),
                 QStringList{QStringLiteral(
                     "短信发送完成！发送成功0条，发送失败2条，跳过0条（没有11位手机号码）。")});
        ui::shownMessages().clear();
        s.dbgrid3->setCurrentRowIndex(0);
        s.BitBtn4->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("发送失败！")});
    }

    // Rights are names joined by bars. Either "所有" or "修改删除" opens the grid for editing, the
    // latter also when it stands last without a closing bar; "新增保存" by itself does not.
    void gridEditsNeedTheEditRight_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("editable");
        QTest::newRow("所有") << "所有|" << true;
        QTest::newRow("修改删除") << "新增保存|修改删除" << true;
        QTest::newRow("without") << "新增保存|" << false;
    }
    void gridEditsNeedTheEditRight()
    {
        QFETCH(QString, rights);
        QFETCH(bool, editable);
        Estate e;
        e.line(QStringLiteral("HT1"), kEast, QDate::currentDate().year() - 1, 12, 1500);
        tvtest::loginAs(QStringLiteral("zhao"), rights);
        tvtest::answerPrompts();
        TFormyskts s(e.db, e.local);
        QAbstractItemModel *m = s.dbgrid3->model();
        const int zqyf = s.dbgrid3->columnOfField(QStringLiteral("zqyf"));
        const int dgfjbh = s.dbgrid3->columnOfField(QStringLiteral("dgfjbh"));
        const int fjbh = s.dbgrid3->columnOfField(QStringLiteral("fjbh"));
        QVERIFY(zqyf >= 0 && dgfjbh >= 0 && fjbh >= 0);
        QCOMPARE(bool(m->flags(m->index(0, zqyf)) & Qt::ItemIsEditable), editable);
        QCOMPARE(bool(m->flags(m->index(0, dgfjbh)) & Qt::ItemIsEditable), editable);
        // The unit number stays locked even for an operator with all rights.
        QVERIFY(!(m->flags(m->index(0, fjbh)) & Qt::ItemIsEditable));
        if (editable) {
            // The edit is written through at once: the query below reads the new value from the
            // database with no save step between.
            QVERIFY(m->setData(m->index(0, dgfjbh), QStringLiteral("A-1;A-2")));
            QCOMPARE(tv::scalar(e.db, "select dgfjbh from zf_fjsfmxb where htbh = 'HT1'").toString(),
                     QStringLiteral("A-1;A-2"));
        } else {
            // Without the right the model itself must refuse the value; a missing editable flag
            // would stop only the view.
            QVERIFY(!m->setData(m->index(0, dgfjbh), QStringLiteral("A-1;A-2")));
        }
    }

    void screensOpenOnlyForOperatorsGrantedTheEntry()
    {
        Estate e;
        tvtest::loginAs(QStringLiteral("zhao"));
        QVERIFY(!entryGranted(e.db, QStringLiteral("zhao"), kReminderEntry));
        QVERIFY_THROWS_EXCEPTION(Error, requireEntry(e.db, kReminderEntry));
        // Grants a single entry to this operator. The reminder entry then opens, while the arrears
        // entry still throws.
        tv::exec(
            e.db,
            "insert into yhqxb (loginuser, funcename, funccname) values ('zhao', 's_bjxx', '应收款报警信息')");
        requireEntry(e.db, kReminderEntry);
        QVERIFY_THROWS_EXCEPTION(Error, requireEntry(e.db, kArrearsEntry));
        // The check goes by who is logged in, so the grant left in the table is of no use once the
        // login is cleared.
        login().clear();
        QVERIFY_THROWS_EXCEPTION(Error, requireEntry(e.db, kReminderEntry));
    }

    void alarmListSendsToTheFirstNUnits()
    {
        Estate e;
        const QDate today = QDate::currentDate();
        const qint64 zhao =
            e.tenant(QStringLiteral("赵六"), QStringLiteral("13800000006"), QStringLiteral("6601"));
        // Adds a unit whose alarm date lies the given number of days from today: negative is past,
        // 0 is today. The defaults make it a let unit in the east, so the exceptions stand out in
        // the calls.
        auto unit = [&](const QString &fjbh, qint64 tenantId, const QString &name, int alarmInDays,
                        const QString &region = kEast, const QString &state = QStringLiteral("已租")) {
            tv::exec(
                e.db,
                "insert into zf_fjb (fjbh, fjmc, fkiid, fkxm, yjrq, fjzt, ssqy) values (:b, :b, :t, :n, :d, :s, :r)",
                {{"b", fjbh},
                 {"t", tenantId},
                 {"n", name},
                 {"d", today.addDays(alarmInDays)},
                 {"s", state},
                 {"r", region}});
        };
        unit(QStringLiteral("A-1"), e.zhang, QStringLiteral("张三"), -3);
        unit(QStringLiteral("A-2"), e.li, QStringLiteral("李四"), 0);
        unit(QStringLiteral("A-3"), zhao, QStringLiteral("赵六"), -1);
        unit(QStringLiteral("A-4"), e.wang, QStringLiteral("王五"), -1);
        unit(QStringLiteral("A-5"), e.wang, QStringLiteral("王五"), 2); // not yet
        unit(QStringLiteral("A-6"), e.wang, QStringLiteral("王五"), -9, kEast,
             QStringLiteral("空闲")); // not let
        unit(QStringLiteral("W-1"), e.wang, QStringLiteral("王五"), -1, kWest);
        e.line(QStringLiteral("HT1"), kEast, today.year() - 1, 12, 1500);
        connectModem();
        // This text from the settings is what the send dialog is expected to open with.
        GlobalSettings->strdxnr = QStringLiteral("请缴房租");
        tvtest::loginAs(QStringLiteral("li"), QStringLiteral("所有|"), kEast);
        tvtest::answerPrompts();
        TFormfjbjxx s(e.db);
        QCOMPARE(s.pg1->currentIndex(), 1);
        QCOMPARE(s.dbgrid3->rowCount(), 1);
        // The receivables page shows what each line owes, and its status bar the footer's total.
        {
            const int amount = s.dbgrid3->columnOfField(QStringLiteral("wsje"));
            QVERIFY(amount >= 0);
            QCOMPARE(s.dbgrid3->model()->headerData(amount, Qt::Horizontal).toString(), QStringLiteral("金额"));
            QCOMPARE(tvtest::amount(s.dbgrid3->value(0, QStringLiteral("wsje"))), 1500.0_yuan);
            // The footer may be filled in after the screen opens, so the check retries until the
            // total appears. The label is compared only after that.
            QTRY_COMPARE(s.dbgrid3->footerText(amount), QStringLiteral("1500"));
            QCOMPARE(s.totalLabel->text(), s.dbgrid3->footerText(amount));
        }
        // A-1 to A-4 remain, the one due today included. A-5 is not due, A-6 is not let and W-1
        // lies outside the operator's region.
        QCOMPARE(s.DBGrid2->rowCount(), 4);
        s.DBGrid2->setCurrentRowIndex(2);
        // Setting the current row is not a click, so the handler is called directly. Row 2 is A-3,
        // whose tenant has both a phone and a mobile to show.
        s.DBGrid2CellClick();
        QCOMPARE(s.lfs->text(), QStringLiteral("联系方式:6601   13800000006"));

        // "选择前" 3: the first three units; the 10-digit mobile is skipped.
        tvtest::onModal<registry::TFormdxts>([](registry::TFormdxts *d) {
            QCOMPARE(d->Memo1->toPlainText(), QStringLiteral("请缴房租"));
            d->rbb1->setChecked(true);
            d->Edit1->setText(QStringLiteral("3"));
            d->BitBtn1->click();
        });
        // The dialog handler above has to be in place before this click opens the dialog. A
        // skipped unit uses up one of the N: A-1, A-2 and A-3 are taken, A-2 is skipped, and A-4
        // is not drawn in to make up the number.
        s.spSkinButton4->click();
        QCOMPARE(m_sms.received(), (QStringList{QStringLiteral("13800000001|请缴房租【物业】"),
                                                QStringLiteral("13800000006|请缴房租【物业】")}));
        QCOMPARE(ui::shownMessages().value(0),
                 QStringLiteral("短信发送完成！发送成功2条，发送失败0条，跳过1条（没有11位手机号码）。"));
        QVERIFY(s.Panel2->isHidden());

        // One unit; a refusal goes to the failure panel.
        m_sms.disconnect();
        connectModem(FakeModem::Mode::RefuseSend);
        // Row 3 is A-4, whose tenant has a full 11-digit mobile, so the send reaches the modem and
        // is refused there instead of being skipped.
        s.DBGrid2->setCurrentRowIndex(3);
        tvtest::onModal<registry::TFormdxts>([](registry::TFormdxts *d) { d->BitBtn1->click(); });
        ui::shownMessages().clear();
        s.spSkinButton3->click();
        // The refusal raises no message box; the panel alone reports it, with name and mobile
        // under the header.
        QCOMPARE(ui::shownMessages(), QStringList());
        QVERIFY(!s.Panel2->isHidden());
        QCOMPARE(s.Memo1->toPlainText(), registry::kSmsFailureHeader + QStringLiteral("\n王五;13800000003"));
    }
};

// Supplies main() and runs the private slots in the order they are declared. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
