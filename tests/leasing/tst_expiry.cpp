// The contract expiry list: the day limit and region, the reminder text and the numbers it
// goes to, and the screen TFormhtdqcx with single and batch sending through a fake modem.
#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/devices/sms.h"
#include "core/devices/smsgammu.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "leasing/data/expiry.h"
#include "leasing/expiryscreen.h"
#include "support/fakemodemsms.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tv;
using namespace tv::leasing;
using tvtest::FakeModem;

namespace {

const QString kEast = QStringLiteral("东区");
const QString kWest = QStringLiteral("西区");

// A fixture with seven units, built anew by each test. The digit in a name is its distance from
// today in days: P5 ended five days ago, T0 ends today, D1, D2 and W3 end in one, two and three
// days. F0 and R0 ended yesterday but are not in the rented state.
struct Units {
    // dm has to stay above db: members are initialised in declaration order, and db is taken from
    // dm.
    tvtest::TestDataModule dm;
    QSqlDatabase db = dm.db();
    QDate today = QDate::currentDate();

    // Returns the new row's id, which unit() takes as tenantId. Names are not checked for
    // duplicates, so two tenants may share one.
    qint64 tenant(const QString &name, const QString &mobile, const QString &phone = QString())
    {
        return insertReturningId(
            db, QStringLiteral("insert into zf_fkxxb (fkxm, sjhm, dhhm) values (:n, :m, :p)"),
            {{QStringLiteral("n"), name}, {QStringLiteral("m"), mobile}, {QStringLiteral("p"), phone}});
    }
    // fjbh also serves as the unit's name. A tenantId of 0 stands for a unit without a tenant. The
    // default khdh matches no tenant's mobile here, so a reminder addressed from the unit row
    // instead of the tenant row would show up in the modem's received list.
    void unit(const QString &fjbh, int inDays, const QString &state = QStringLiteral("已租"),
              const QString &region = kEast, qint64 tenantId = 0, const QString &name = QString(),
              const QString &khdh = QStringLiteral("19999999999"))
    {
        exec(db,
             QStringLiteral("insert into zf_fjb (fjbh, fjmc, ssqy, fjzt, htdqrq, fkiid, fkxm, khdh) values "
                            "(:b, :b, :r, :s, :d, :t, :n, :k)"),
             {{QStringLiteral("b"), fjbh},
              {QStringLiteral("r"), region},
              {QStringLiteral("s"), state},
              {QStringLiteral("d"), today.addDays(inDays)},
              {QStringLiteral("t"), tenantId},
              {QStringLiteral("n"), name},
              {QStringLiteral("k"), khdh}});
    }
    // Insertion order matters: list() sorts by iid, and the expected lists name the units in this
    // order.
    Units()
    {
        unit(QStringLiteral("P5"), -5);
        unit(QStringLiteral("T0"), 0);
        unit(QStringLiteral("D1"), 1);
        unit(QStringLiteral("D2"), 2);
        unit(QStringLiteral("W3"), 3, QStringLiteral("已租"), kWest);
        // Yesterday lies within any limit from -1 up, so only the state can keep these two out of
        // a result.
        unit(QStringLiteral("F0"), -1, QStringLiteral("空闲"));
        unit(QStringLiteral("R0"), -1, QStringLiteral("预订"));
        exec(db,
             QStringLiteral("insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', :e), ('所属区域', :w)"),
             {{QStringLiteral("e"), kEast}, {QStringLiteral("w"), kWest}});
    }
    // Runs the built clause with its own bound parameters, which tests the filter without the
    // screen. fromWhere has to leave fjbh and iid usable without a table prefix.
    QStringList list(const ExpiryQuery &q) const
    {
        Query r(db, QStringLiteral("select fjbh ") + q.fromWhere + QStringLiteral(" order by iid"), q.params);
        r.exec();
        QStringList out;
        while (r.next())
            out << r.str(0);
        return out;
    }
};

} // namespace

class TestExpiry : public QObject {
    Q_OBJECT
    tvtest::SmsOnFakeModem m_sms;

    void connectModem(FakeModem::Mode mode = FakeModem::Mode::Answer)
    {
        m_sms.connect(mode, QStringLiteral("X"));
    }

private Q_SLOTS:
    // Qt takes rows added here as global test data and runs each test function once per row,
    // multiplied by the function's own rows where it has some.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Runs after every test and data row, failed ones included, so neither the modem nor the
    // prompt responder carries over. Tests that never connect come through here too, so
    // disconnect() must cope with that.
    void cleanup()
    {
        m_sms.disconnect();
        ui::setResponder({});
    }

    // days is the raw text as typed, region the choice on the screen, limit the operator's own
    // restriction, and used the day text the query reports back.
    void dayLimitAndRegion_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QStringList>("units");
        QTest::newRow("0: today and past")
            << "0" << kAllRegions << kAllRegions << "0" << QStringList{"P5", "T0"};
        // Blank text counts as 1, so the limit is tomorrow: D1 is in and D2 is out.
        QTest::newRow("empty is 1") << " " << kAllRegions << kAllRegions << "1"
                                    << QStringList{"P5", "T0", "D1"};
        // The limit day itself is included: W3 ends exactly three days from now.
        QTest::newRow("3, every region")
            << "3" << kAllRegions << kAllRegions << "3" << QStringList{"P5", "T0", "D1", "D2", "W3"};
        QTest::newRow("3, east chosen")
            << "3" << kEast << kAllRegions << "3" << QStringList{"P5", "T0", "D1", "D2"};
        // The operator's limit still narrows the result when all regions are chosen.
        QTest::newRow("3, west operator") << "3" << kAllRegions << kWest << "3" << QStringList{"W3"};
        // A negative count asks for contracts that ended at least that long ago: P5 at -5 passes
        // -3, T0 does not. The empty region filters nothing out here.
        QTest::newRow("negative") << "-3" << QString() << kAllRegions << "-3" << QStringList{"P5"};
    }
    void dayLimitAndRegion()
    {
        QFETCH(QString, days);
        QFETCH(QString, region);
        QFETCH(QString, limit);
        QFETCH(QString, used);
        QFETCH(QStringList, units);
        Units u;
        const ExpiryQuery q = expiryQuery(days, region, RegionLimit{limit}, u.today);
        QCOMPARE(q.days, used);
        QCOMPARE(u.list(q), units);
        // A fraction, letters and an eight-digit count must each throw, whatever the region.
        for (const QString &bad : {QStringLiteral("1.5"), QStringLiteral("abc"), QStringLiteral("99999999")})
            QVERIFY_THROWS_EXCEPTION(Error, expiryQuery(bad, region, RegionLimit{limit}, u.today));
    }

    void reminderTextAndNumbers()
    {
        Units u;
        // Set to show that expiryText() leaves this text out: neither expected string below ends
        // in X.
        GlobalSettings->strdxgg = QStringLiteral("X");
        // An expiry at midnight prints as a bare date; any other time, as in the next check, adds
        // hours, minutes and seconds.
        QCOMPARE(expiryText(QStringLiteral("张三"), QDateTime(QDate(2024, 5, 31), QTime(0, 0))),
                 QStringLiteral("您好张三 您的合同到期日期:2024-05-31请尽快续租"));
        QCOMPARE(expiryText(QStringLiteral("张三"), QDateTime(QDate(2024, 5, 31), QTime(9, 30))),
                 QStringLiteral("您好张三 您的合同到期日期:2024-05-31 09:30:00请尽快续租"));
        // Exactly eleven digits pass. The letter, plus sign and space cases are eleven characters
        // long, so a check of length alone would let them through.
        const QList<std::pair<QString, bool>> numbers{{QStringLiteral("13800138000"), true},
                                                      {QStringLiteral("1380013800"), false},
                                                      {QString(), false},
                                                      {QStringLiteral("1380013800a"), false},
                                                      {QStringLiteral("+8613800138"), false},
                                                      {QStringLiteral("138001380001"), false},
                                                      {QStringLiteral("138 0013800"), false}};
        for (const auto &[number, ok] : numbers)
            QVERIFY2(isReminderNumber(number) == ok, qPrintable(number));
    }

    void contactsAndSingleSmsGoByTenantId()
    {
        Units u;
        // Two tenants of one name: the unit's tenant id decides.
        u.tenant(QStringLiteral("张三"), QStringLiteral("13911111111"), QStringLiteral("0571-1"));
        const qint64 zs =
            u.tenant(QStringLiteral("张三"), QStringLiteral("13800138000"), QStringLiteral("0571-2"));
        const qint64 ls = u.tenant(QStringLiteral("李四"), QStringLiteral("1380013800"));
        // Clears the seeded units so that grid rows 0, 1 and 2 are A1, A2 and A3.
        exec(u.db, QStringLiteral("delete from zf_fjb"));
        u.unit(QStringLiteral("A1"), 0, QStringLiteral("已租"), kEast, zs, QStringLiteral("张三"));
        u.unit(QStringLiteral("A2"), 0, QStringLiteral("已租"), kEast, ls, QStringLiteral("李四"));
        u.unit(QStringLiteral("A3"), 0, QStringLiteral("已租"), kEast, 0, QStringLiteral("王五"));
        QCOMPARE(contactLine(u.db, zs), QStringLiteral("用户联系方式:0571-2   13800138000"));
        // Id 0 finds no tenant: both numbers stay empty and only the label and the three
        // separating spaces remain.
        QCOMPARE(contactLine(u.db, 0), QStringLiteral("用户联系方式:   "));

        tvtest::loginAs(QStringLiteral("wang"));
        tvtest::answerPrompts();
        TFormhtdqcx s(u.db);
        QVERIFY(s.ComboBox1->isEnabled());
        QCOMPARE(s.ComboBox1->currentText(), kAllRegions);
        // Without the device every sender stops first.
        s.cb1->setCurrentText(QString());
        s.spSkinButton2->click();
        // The search writes the day count it really used back into the box.
        QCOMPARE(s.cb1->currentText(), QStringLiteral("1"));
        // This panel holds the number of rows found; all three units end today.
        QCOMPARE(s.panelText(1), QStringLiteral("3"));
        s.DBGrid2->setCurrentRowIndex(0);
        s.spSkinButton9->click();
        s.spSkinButton10->click();
        // One message per button, single and batch, and both are the same.
        QCOMPARE(ui::shownMessages(), QStringList(2, sms::notReadyMessage()));

        connectModem();
        ui::shownMessages().clear();
        // Called directly in place of a mouse click; row 0 was made current above.
        s.DBGrid2CellClick();
        QCOMPARE(s.Label6->text(), QStringLiteral("用户联系方式:0571-2   13800138000"));
        s.spSkinButton9->click();
        const QString expiry = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // The fake modem records number and text joined by a bar. The X follows the text that
        // expiryText() builds.
        QCOMPARE(m_sms.received(), QStringList{QStringLiteral("13800138000|您好张三 您的合同到期日期:") +
                                               expiry + QStringLiteral("请尽快续租X")});
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("短信发送成功！")});
        // A tenant with a 10-digit mobile, and a unit without a tenant.
        for (int row : {1, 2}) {
            ui::shownMessages().clear();
            s.DBGrid2->setCurrentRowIndex(row);
            s.spSkinButton9->click();
            QCOMPARE(ui::shownMessages(),
                     QStringList{QStringLiteral("手机号码不对，或手机号不全，发送失败！")});
        }
        // Still the one message from row 0: the two refused rows never reached the modem.
        QCOMPARE(m_sms.received().size(), 1);

        // The batch sends to the valid numbers only, reports the others and returns to the top.
        ui::shownMessages().clear();
        s.spSkinButton10->click();
        // The list keeps growing, so 2 means the batch added one message for its three rows.
        QCOMPARE(m_sms.received().size(), 2);
        QVERIFY(m_sms.received().last().startsWith(QStringLiteral("13800138000|您好张三")));
        // The loop above left row 2 current, so 0 shows that the batch moved the selection.
        QCOMPARE(s.DBGrid2->currentRowIndex(), 0);
        // First the list of failed recipients as name;number, then the total. The number after 王五
        // is empty.
        QCOMPARE(ui::shownMessages().size(), 2);
        QVERIFY(ui::shownMessages().first().contains(QStringLiteral("李四;1380013800")));
        QVERIFY(ui::shownMessages().first().contains(QStringLiteral("王五;")));
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("短信发送完成！共发送1条短信。"));
    }

    // Here the number is well formed and the modem itself refuses it. It must be reported like a
    // malformed one and not be counted as sent.
    void batchReportsRefusedNumbers()
    {
        Units u;
        exec(u.db, QStringLiteral("delete from zf_fjb"));
        const qint64 a = u.tenant(QStringLiteral("甲"), QStringLiteral("13800000001"));
        u.unit(QStringLiteral("A1"), 0, QStringLiteral("已租"), kEast, a, QStringLiteral("甲"));
        connectModem(FakeModem::Mode::RefuseSend);
        tvtest::loginAs(QStringLiteral("wang"));
        tvtest::answerPrompts();
        TFormhtdqcx s(u.db);
        // The batch works on the rows in the grid, and opening the screen loads none, so the
        // search has to come first.
        s.spSkinButton2->click();
        s.spSkinButton10->click();
        QCOMPARE(ui::shownMessages().size(), 2);
        QVERIFY(ui::shownMessages().first().contains(QStringLiteral("甲;13800000001")));
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("短信发送完成！共发送0条短信。"));
    }

    // The day box shows every number it takes, also where the top row is crowded.
    void dayBoxShowsItsNumber()
    {
        Units u;
        tvtest::loginAs(QStringLiteral("admin"));
        tvtest::answerPrompts();
        TFormhtdqcx s(u.db);
        s.resize(1366, 700);
        s.show();
        // Widths are measured only after the window is exposed, when the layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        for (const QString &days : {QStringLiteral("-9999"), QStringLiteral("99999")}) {
            s.cb1->setCurrentText(days);
            QLineEdit *e = s.cb1->lineEdit();
            // Measured in the box's own font; the check then asks for four pixels to spare.
            const int needed = e->fontMetrics().horizontalAdvance(days);
            QVERIFY2(e->width() >= needed + 4, qPrintable(QStringLiteral("%1 < %2").arg(e->width()).arg(needed)));
        }
        // A day count that is no number is refused with the cursor in the box.
        s.cb1->setCurrentText(QStringLiteral("十"));
        // Moves the focus away first, so that finding it in cb1 later proves the refusal put it
        // there.
        s.ComboBox1->setFocus();
        ui::shownMessages().clear();
        s.spSkinButton2->click();
        QCOMPARE(ui::shownMessages(), QStringList{kBadDayCount});
        // Retries because the focus may only move once events are processed. focusWidget() asks
        // this window for its focus child, so the window need not be the active one.
        QTRY_COMPARE(s.focusWidget(), s.cb1);
    }

    void regionLimitedScreen()
    {
        Units u;
        // The third argument limits this operator to the west region. The login comes before the
        // screen is built, as the combo box is checked straight after construction.
        tvtest::loginAs(QStringLiteral("li"), QStringLiteral("所有|"), kWest);
        tvtest::answerPrompts();
        TFormhtdqcx s(u.db);
        QVERIFY(!s.ComboBox1->isEnabled());
        QCOMPARE(s.ComboBox1->currentText(), kWest);
        QCOMPARE(s.DBGrid2->rowCount(), 0); // opening runs no query
        // Eighty days covers all the seeded dates, so the region alone reduces the result to W3.
        s.cb1->setCurrentText(QStringLiteral("80"));
        s.spSkinButton2->click();
        QCOMPARE(s.DBGrid2->rowCount(), 1);
        QCOMPARE(s.DBGrid2->value(0, QStringLiteral("fjbh")).toString(), QStringLiteral("W3"));
        // W3 ends in three days and drops out at 0, which leaves the empty result.
        s.cb1->setCurrentText(QStringLiteral("0"));
        s.spSkinButton2->click();
        // value(0) gives an empty string when no message was shown, so the comparison fails
        // normally instead of reading past the end.
        QCOMPARE(ui::shownMessages().value(0), QStringLiteral("没有您需要查询的数据！"));
        QCOMPARE(s.panelText(1), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestExpiry)
#include "tst_expiry.moc"
