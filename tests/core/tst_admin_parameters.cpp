// Other parameters, print settings and system initialisation.
#include "core/admin/dysz.h"
#include "core/admin/data/initialise.h"
#include "core/admin/data/parameters.h"
#include "core/admin/qtcs.h"
#include "core/admin/xtcsh.h"
#include "core/data/db.h"
#include "core/base/error.h"
#include "core/data/logincontext.h"
#include "core/base/settings.h"
#include "core/devices/sms.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "support/testdb.h"
#include "admintest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

using namespace tv;
using namespace tv::admin;
using admintest::failure;

namespace {
// Exercises the data functions and the screens for value lists, warning days, the SMS port, print
// settings and data clearing, then reads the tables back to see what was really written. Each test
// body builds its own data module, so rows never carry over, while GlobalSettings and the SMS
// device are shared and are set up by the tests that depend on them. Tests that open a screen call
// answerPrompts() beforehand and judge the outcome by ui::shownMessages(), a list that grows with
// each click.
int count(const QSqlDatabase &db, const QString &table)
{
    // A table name cannot be a bound parameter, so it is pasted into the statement; callers pass
    // fixed names or those of initialisedTables().
    return scalar(db, QStringLiteral("select count(*) from %1").arg(table)).toInt();
}

// The column is pasted in as SQL text and only the unit is bound. The warning-day test relies on
// an empty column coming back as a null QDate.
QDate dateOf(const QSqlDatabase &db, const QString &column, const QString &unit)
{
    return toDate(scalar(db, QStringLiteral("select %1 from zf_fjb where fjbh = :f").arg(column),
                         {{QStringLiteral("f"), unit}}));
}

// Three units: let and due on the 30th, let without a due date, free with an alarm date.
void addUnits(const QSqlDatabase &db)
{
    // Every row starts with bjts 3, and A1 and A3 carry a yjrq exactly three days before the 30th,
    // so any rewrite of either column shows.
    const QString sql =
        QStringLiteral("insert into zf_fjb (fjbh, fjzt, dqrq, yjrq, bjts) values (:f, :z, :d, :y, 3)");
    exec(db, sql,
         {{QStringLiteral("f"), QStringLiteral("A1")},
          {QStringLiteral("z"), QStringLiteral("已租")},
          {QStringLiteral("d"), QDate(2024, 5, 30)},
          {QStringLiteral("y"), QDate(2024, 5, 27)}});
    // A2 gets a leftover yjrq although it has no due date to derive one from; recalculating has to
    // clear it.
    exec(db, sql,
         {{QStringLiteral("f"), QStringLiteral("A2")},
          {QStringLiteral("z"), QStringLiteral("已租")},
          {QStringLiteral("d"), QDate()},
          {QStringLiteral("y"), QDate(2024, 1, 1)}});
    // A3 has the same dates as A1 and differs only in fjzt, so a different result for the two can
    // only come from the state.
    exec(db, sql,
         {{QStringLiteral("f"), QStringLiteral("A3")},
          {QStringLiteral("z"), QStringLiteral("空闲")},
          {QStringLiteral("d"), QDate(2024, 5, 30)},
          {QStringLiteral("y"), QDate(2024, 5, 27)}});
}

// A fake modem that records what it sends.
struct RecordingDevice : sms::Device {
    // Not owned. The device is handed over to the sms code and can outlive the test function,
    // which is why the tests pass static lists.
    QStringList *sent;
    QStringList *ports = nullptr; // the ports connected to, when given
    explicit RecordingDevice(QStringList *s, QStringList *p = nullptr) : sent(s), ports(p) {}
    // The port is recorded before the empty check, so a refused attempt counts as an attempt too.
    // An empty port throws, as a failed opening would.
    QString connect(const QString &port, int) override
    {
        if (ports)
            ports->append(port);
        if (port.isEmpty())
            throw Error(QStringLiteral("no port"));
        return QStringLiteral("FAKE");
    }
    // Number and text are joined into one entry, so a single comparison checks both and also how
    // many messages went out.
    void send(const QString &number, const QString &text) override
    {
        sent->append(number + QLatin1Char(':') + text);
    }
    void disconnect() override
    {
        if (failClose)
            throw Error(QStringLiteral("串口已经不在"));
    }
    // Switched on by a test, through a raw pointer, after the device has been handed over; it
    // makes disconnect() throw.
    bool failClose = false;
};
} // namespace

class TestAdminParameters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test takes these rows as global data: each test function runs once per row, multiplied by
    // its own data rows where it has them.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void valueLists()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // A duplicate is the same value in the same list. 1F is refused the second time under 楼层
        // but accepted under 朝向, and an empty value follows the same rule.
        QVERIFY(addListValue(db, QStringLiteral("楼层"), QStringLiteral("1F")));
        QVERIFY(!addListValue(db, QStringLiteral("楼层"), QStringLiteral("1F")));
        QVERIFY(addListValue(db, QStringLiteral("朝向"), QStringLiteral("1F")));
        QVERIFY(addListValue(db, QStringLiteral("备注"), QString()));
        QVERIFY(!addListValue(db, QStringLiteral("备注"), QString()));
        // Three accepted values plus the 所属区域 row the database starts with; the two refused
        // duplicates added nothing.
        QCOMPARE(count(db, QStringLiteral("zf_fjfzszb")), 4);
        QStringList names{QStringLiteral("备注"), QStringLiteral("所属区域"), QStringLiteral("朝向"),
                          QStringLiteral("楼层")};
        // Listed in the server's collation (pinyin order under a Chinese one): compare the set.
        QStringList listed = listNames(db);
        std::sort(names.begin(), names.end());
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, names);
        // The row holding kAllRegions is looked up by its value, because its iid is not known
        // here.
        const QVariant protectedRow = scalar(db, QStringLiteral("select iid from zf_fjfzszb where fznr = :n"),
                                             {{QStringLiteral("n"), kAllRegions}});
        QCOMPARE(failure([&] { deleteListValue(db, protectedRow.toLongLong()); }),
                 QStringLiteral("系统默认参数不能删除！"));
        // The lookup by list name is unambiguous because the second 楼层 value was refused.
        const QVariant floor = scalar(db, QStringLiteral("select iid from zf_fjfzszb where fzbz = '楼层'"));
        deleteListValue(db, floor.toLongLong());
        QCOMPARE(count(db, QStringLiteral("zf_fjfzszb")), 3);
    }

    // The screen lists every value, each list's values together in the order they were added.
    void screenListsValuesByList()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // The two lists are interleaved on purpose, so the grouping has to come from the screen.
        // South is added before north, so sorting the values alphabetically would fail as well.
        for (const char *v : {"floor:1F", "side:south", "floor:2F", "side:north", "floor:3F"}) {
            const QStringList p = QString::fromUtf8(v).split(QLatin1Char(':'));
            QVERIFY(addListValue(db, p[0], p[1]));
        }
        tvtest::answerPrompts();
        TFormqtcs s;
        auto *grid = s.findChild<TGrid *>();
        QVERIFY(grid);
        // The count includes the row present from the start, so the screen may not hide it.
        QCOMPARE(grid->rowCount(), count(db, QStringLiteral("zf_fjfzszb")));
        QMap<QString, QStringList> shown;
        QStringList listOrder;
        for (int i = 0; i < grid->rowCount(); ++i) {
            const QString list = grid->value(i, QStringLiteral("fzbz")).toString();
            // A change of name opens a new group. For floor, side, floor the third row would find
            // floor already in listOrder and fail.
            if (listOrder.isEmpty() || listOrder.last() != list) {
                QVERIFY2(!listOrder.contains(list), qPrintable(list)); // a list's values stay together
                listOrder << list;
            }
            shown[list] << grid->value(i, QStringLiteral("fznr")).toString();
        }
        QCOMPARE(shown.value(QStringLiteral("floor")),
                 (QStringList{QStringLiteral("1F"), QStringLiteral("2F"), QStringLiteral("3F")}));
        QCOMPARE(shown.value(QStringLiteral("side")),
                 (QStringList{QStringLiteral("south"), QStringLiteral("north")}));
    }

    void advanceWarningDays()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        addUnits(db);
        // The result matches the two let units, while bjts is set on all three. A1 moves to 30 May
        // minus 10 days, 20 May; A2 loses its leftover date; A3 is free and keeps 27 May.
        QCOMPARE(applyAdvanceWarningDays(db, 10), 2);
        QCOMPARE(dateOf(db, QStringLiteral("yjrq"), QStringLiteral("A1")), QDate(2024, 5, 20));
        QVERIFY(dateOf(db, QStringLiteral("yjrq"), QStringLiteral("A2")).isNull());
        QCOMPARE(dateOf(db, QStringLiteral("yjrq"), QStringLiteral("A3")), QDate(2024, 5, 27));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_fjb where bjts = 10")).toInt(), 3);
        // Zero is a valid number of days and puts the warning on the due date itself.
        applyAdvanceWarningDays(db, 0);
        QCOMPARE(dateOf(db, QStringLiteral("yjrq"), QStringLiteral("A1")), QDate(2024, 5, 30));
    }

    void invalidDaysChangeNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters") << "abc";
        QTest::newRow("negative") << "-1";
        QTest::newRow("decimals") << "2.5";
    }
    void invalidDaysChangeNothing()
    {
        QFETCH(QString, typed);
        tvtest::TestDataModule dm;
        addUnits(dm.db());
        // 7 differs both from the 3 stored in the units and from the 5 used for an empty field, so
        // a stray write of either value would be noticed.
        GlobalSettings->str_tqs = QStringLiteral("7");
        tvtest::answerPrompts();
        TFormqtcs s;
        s.findChild<QLineEdit *>(QStringLiteral("Edit5"))->setText(typed);
        s.findChild<QPushButton *>(QStringLiteral("spSkinButton6"))->click();
        // The whole list is compared, so a success message after the refusal would fail too.
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("提前天数必须是0或正整数！")});
        QCOMPARE(GlobalSettings->str_tqs, QStringLiteral("7"));
        // The refusal has to come before any write: neither the setting, the alarm date nor bjts
        // may have moved.
        QCOMPARE(dateOf(dm.db(), QStringLiteral("yjrq"), QStringLiteral("A1")), QDate(2024, 5, 27));
        QCOMPARE(scalar(dm.db(), QStringLiteral("select count(*) from zf_fjb where bjts = 3")).toInt(), 3);

        // An empty field means 5.
        s.findChild<QLineEdit *>(QStringLiteral("Edit5"))->clear();
        s.findChild<QPushButton *>(QStringLiteral("spSkinButton6"))->click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("保存成功！"));
        QCOMPARE(GlobalSettings->str_tqs, QStringLiteral("5"));
        // 30 May minus the 5 days used for the empty field.
        QCOMPARE(dateOf(dm.db(), QStringLiteral("yjrq"), QStringLiteral("A1")), QDate(2024, 5, 25));
    }

    void smsTestMessage()
    {
        tvtest::TestDataModule dm;
        // Static because the installed device keeps a pointer to it, and cleared because the
        // function runs again for each engine row.
        static QStringList sent;
        sent.clear();
        auto device = std::make_unique<RecordingDevice>(&sent);
        // The raw pointer is taken before the move and stays usable only while this device is the
        // installed one.
        RecordingDevice *fake = device.get();
        sms::setDevice(std::move(device));
        GlobalSettings->sms_device = QStringLiteral("/dev/fake");
        GlobalSettings->strfdxr = QStringLiteral("N");
        tvtest::answerPrompts();
        TFormqtcs s;
        s.findChild<QLineEdit *>(QStringLiteral("Edit51"))->setText(QStringLiteral("Ad"));
        // The first click has no number in Edit6 and must stop there; the later check that sent
        // holds one entry proves nothing went out.
        s.BitBtn26Click();
        QCOMPARE(ui::shownMessages().value(0), QStringLiteral("手机号不能为空！"));
        s.findChild<QLineEdit *>(QStringLiteral("Edit6"))->setText(QStringLiteral("13800000000"));
        s.BitBtn26Click();
        QCOMPARE(sent, QStringList{QStringLiteral("13800000000:测试发短信 Ad")});
        // Skips the refusal of the first click.
        QCOMPARE(ui::shownMessages().mid(1),
                 (QStringList{QStringLiteral("打开串口成功"), QStringLiteral("发送成功！")}));
        // The port stays open after a test message, which gives the next click a connection to
        // close.
        QVERIFY(sms::SmsDeviceReady());
        // Closing the open device fails: the operator is told, and the test goes on.
        fake->failClose = true;
        s.BitBtn26Click();
        fake->failClose = false;
        // Three messages came from the first two clicks, so index 3 starts the third. The close
        // error is shown first, then the port is opened again and the message sent.
        QCOMPARE(ui::shownMessages().mid(3),
                 (QStringList{QStringLiteral("串口已经不在"), QStringLiteral("打开串口成功"),
                              QStringLiteral("发送成功！")}));
        // No port: the configured device is empty and port 0 is the infrared port.
        GlobalSettings->sms_device.clear();
        s.findChild<QLineEdit *>(QStringLiteral("Edit43"))->setText(QStringLiteral("0"));
        s.BitBtn26Click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("打开串口失败！"));
        // A failed opening must not leave the earlier connection reported as ready.
        QVERIFY(!sms::SmsDeviceReady());
    }

    // The port typed on the screen decides, whatever the older device setting says: it is
    // shown, saved, used by the test button and by the start-up connection.
    void smsPortTypedDecides_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("port");
        // A path is used as typed, minus the surrounding blanks.
        QTest::newRow("device path") << " /dev/ttyUSB2 "
                                     << "/dev/ttyUSB2";
        // A bare number counts serial ports from 1 while the device names count from 0, so 1 gives
        // /dev/ttyS0 and 3 gives /dev/ttyS2.
        QTest::newRow("serial port 1") << "1"
                                       << "/dev/ttyS0";
        QTest::newRow("serial port 3") << "3"
                                       << "/dev/ttyS2";
    }
    void smsPortTypedDecides()
    {
        QFETCH(QString, typed);
        QFETCH(QString, port);
        tvtest::TestDataModule dm;
        static QStringList sent, ports;
        sent.clear();
        ports.clear();
        sms::setDevice(std::make_unique<RecordingDevice>(&sent, &ports));
        // The two stored ports differ from each other and from each typed one, so whichever is
        // used can be told apart.
        GlobalSettings->sms_device = QStringLiteral("/dev/ttyUSB0");
        GlobalSettings->icom = QStringLiteral("/dev/ttyACM7");
        tvtest::answerPrompts();
        {
            TFormqtcs s;
            auto *field = s.findChild<QLineEdit *>(QStringLiteral("Edit43"));
            QCOMPARE(field->text(), QStringLiteral("/dev/ttyACM7"));
            field->setText(typed);
            // The test button uses the typed port before it is saved.
            s.findChild<QLineEdit *>(QStringLiteral("Edit6"))->setText(QStringLiteral("13800000000"));
            s.BitBtn26Click();
            // Exactly one connection: neither stored port was tried before the typed one.
            QCOMPARE(ports, QStringList{port});
            s.BitBtn41Click();
            QCOMPARE(ui::shownMessages().last(), QStringLiteral("设置成功！"));
        }
        // The setting keeps the typed form, such as 3; the translation to /dev/ttyS2 happens when
        // configuredPort() is asked.
        QCOMPARE(GlobalSettings->icom, typed.trimmed());
        QCOMPARE(sms::configuredPort(), port);
        // Saved in the settings file, and what the next run reads.
        QVERIFY(GlobalSettings->SaveSettings());
        // A second TGlobal on the same path reads the file afresh, so the value cannot come from
        // memory.
        TGlobal again(GlobalSettings->path());
        QCOMPARE(again.icom, typed.trimmed());
        // The connection is shared by the whole program, so it is closed here and not left open
        // for the next test.
        sms::Sms_Disconnection();
    }

    void printSettings()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        tvtest::answerPrompts();
        {
            TFormdysz s;
            s.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("东方物业"));
            s.findChild<QLineEdit *>(QStringLiteral("Edit3"))->clear();
            s.findChild<QLineEdit *>(QStringLiteral("Edit5"))->clear();
            s.saveClick();
            QCOMPARE(ui::shownMessages().last(), QStringLiteral("设置成功！"));
        }
        const PrintSettings p = readPrintSettings(db);
        QCOMPARE(p.gsmc, QStringLiteral("东方物业"));
        // The emptied Edit5 is not stored as empty: the left margin falls back to 2.
        QCOMPARE(p.zleft, QStringLiteral("2"));
        // A null would not match this condition, so the emptied field has to be stored as an empty
        // string.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_dyszb where gsdz = ''")).toInt(), 1);

        // Without the row nothing can be written, and the screen says so.
        exec(db, QStringLiteral("delete from zf_dyszb"));
        TFormdysz s;
        s.saveClick();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("打印设置没有保存：数据库中没有打印设置记录！"));
        // Saving only updates the existing row; it must not create one.
        QCOMPARE(count(db, QStringLiteral("zf_dyszb")), 0);
    }

    void initialisation()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // One row in each table to be cleared, so a table that is skipped shows up in the final
        // counts.
        for (const QString &t : initialisedTables())
            exec(db, QStringLiteral("insert into %1 default values").arg(t));
        exec(dm.local(), QStringLiteral("insert into zf_fjsfmxlsb (fjbh) values ('A1')"));
        // Users, rights, menus and settings have to survive; their counts are taken beforehand and
        // compared at the end.
        const QStringList kept{QStringLiteral("userk"),    QStringLiteral("yhqxb"),
                               QStringLiteral("fcd"),      QStringLiteral("scd"),
                               QStringLiteral("zf_sfxmb"), QStringLiteral("zf_dyszb"),
                               QStringLiteral("zf_sdfdjb")};
        QMap<QString, int> before;
        for (const QString &t : kept)
            before[t] = count(db, t);

        // A failure part-way changes nothing, in either database.
        exec(db, QStringLiteral("drop table zf_fktpb"));
        QVERIFY(!failure([&] { initialiseSystem(db, dm.local()); }).isEmpty());
        QCOMPARE(count(db, QStringLiteral("zf_fjb")), 1);
        QCOMPARE(count(db, QStringLiteral("x_hkb")), 1);
        QCOMPARE(count(dm.local(), QStringLiteral("zf_fjsfmxlsb")), 1);
        // The table is put back so that the run through the screen can succeed.
        exec(db, QStringLiteral("create table zf_fktpb (iid integer, sfzh text, tp text)"));

        tvtest::answerPrompts();
        TFormxtcsh screen;
        screen.spSkinButton1Click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("数据清除成功！"));
        // zf_fjfzszb ends with one row instead of none: the kAllRegions entry must exist after
        // clearing, while the blank row inserted above is gone.
        for (const QString &t : initialisedTables())
            QCOMPARE(count(db, t), t == QLatin1String("zf_fjfzszb") ? 1 : 0);
        QCOMPARE(scalar(db, QStringLiteral("select fznr from zf_fjfzszb where fzbz = '所属区域'")).toString(),
                 kAllRegions);
        QCOMPARE(count(dm.local(), QStringLiteral("zf_fjsfmxlsb")), 0);
        for (const QString &t : kept)
            QCOMPARE(count(db, t), before[t]);
    }

    void clearOldUtilities()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Older utility lines as the table holds them: the admin layer lies below the charge store.
        const QString sql =
            QStringLiteral("insert into zf_fjsfmxb (zdlsh, sflx, fylx, nf) values (:z, :s, :f, :n)");
        // Each line tests one condition for the year 2015. e14, w14 and h10 are older utilities
        // and go; e15 is of the year itself, g14 is gas, and f14 names electricity only in fylx,
        // so these three stay.
        const struct {
            const char *z, *s, *f;
            int n;
        } lines[] = {
            {"e14", "电费", "", 2014}, {"w14", "水费", "", 2014}, {"h10", "热水费", "", 2010},
            {"e15", "电费", "", 2015}, {"g14", "气费", "", 2014}, {"f14", "", "电费(商业用电)", 2014},
        };
        for (const auto &l : lines)
            exec(db, sql,
                 {{QStringLiteral("z"), QString::fromUtf8(l.z)},
                  {QStringLiteral("s"), QString::fromUtf8(l.s)},
                  {QStringLiteral("f"), QString::fromUtf8(l.f)},
                  {QStringLiteral("n"), l.n}});
        tvtest::answerPrompts();
        TFormxtcsh screen;
        auto *year = screen.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        // The year offered is that of the day 365 days ago, not simply the current year minus one.
        QCOMPARE(year->currentText(), QDate::currentDate().addDays(-365).toString(QStringLiteral("yyyy")));
        year->setEditText(QStringLiteral("20x5"));
        screen.spSkinButton3Click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("年份必须是数字！"));
        // All six lines are still there, so the year is checked before anything is deleted.
        QCOMPARE(count(db, QStringLiteral("zf_fjsfmxb")), 6);
        year->setEditText(QStringLiteral("2015"));
        screen.spSkinButton3Click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("清除成功！"));
        Query q(db, QStringLiteral("select zdlsh from zf_fjsfmxb order by zdlsh"));
        q.exec();
        QStringList left;
        while (q.next())
            left << q.str(0);
        // The year entered is the first one kept: only lines before 2015 are removed.
        QCOMPARE(left, (QStringList{QStringLiteral("e15"), QStringLiteral("f14"), QStringLiteral("g14")}));
    }
};

QTEST_MAIN(TestAdminParameters)
#include "tst_admin_parameters.moc"
