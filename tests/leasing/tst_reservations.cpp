// Reservations: save and delete with the unit flags and the deposit document, refusals, the
// region limit of the list, the total and the unit search, on both engines.
#include "support/estate.h"
#include "support/faultinject.h"
#include "support/testdb.h"

#include "core/base/error.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "leasing/data/reservations.h"
#include "registry/chargeitem.h"
#include "registry/data/tenant.h"

#include <QImage>
#include <thread>
#include <utility>
#include <QtTest>

using namespace tv;
using namespace tv::leasing;

namespace {

// Runs the reservation functions against a small estate of three eastern units and one western
// unit, without a window. A save is followed through the tables it touches: the reservation, the
// unit's two state flags, and the deposit's detail line and header. A delete has to undo those and
// leave other documents alone. Refused calls are checked by comparing a digest of the whole
// database before and after. One test runs two connections at once, pausing a delete halfway so
// that a second seat meets its lock.
const QString kEast = QStringLiteral("东区");
const QString kWest = QStringLiteral("西区");
// A fixed booking day, passed into the saves, keeps document numbers and charge months the same on
// whatever day the tests run.
const QDate kToday(2024, 6, 10);

// A2 starts out let and the other units free. dm must stay declared before db, which is taken from
// it during initialisation.
struct Estate {
    tvtest::TestDataModule dm;
    QSqlDatabase db = dm.db();

    Estate()
    {
        addUnit(QStringLiteral("A1"), kEast);
        addUnit(QStringLiteral("A10"), kEast);
        addUnit(QStringLiteral("A2"), kEast, QStringLiteral("已租"));
        addUnit(QStringLiteral("W1"), kWest);
    }
    // state fills the letting flag fjzt alone; the reservation flag fjydzt starts as 空闲 for let
    // units too.
    void addUnit(const QString &fjbh, const QString &region, const QString &state = QStringLiteral("空闲"))
    {
        exec(
            db,
            QStringLiteral("insert into zf_fjb (fjbh, fjmc, ssqy, fjzt, fjydzt) values (:b, :m, :r, :s, :y)"),
            {{QStringLiteral("b"), fjbh},
             {QStringLiteral("m"), QStringLiteral("房") + fjbh},
             {QStringLiteral("r"), region},
             {QStringLiteral("s"), state},
             {QStringLiteral("y"), QStringLiteral("空闲")}});
    }
    // A form that saves as it stands for a free unit, so a test changes just the field it is
    // about. region stays east whichever unit is asked for.
    static ReservationForm form(const QString &fjbh = QStringLiteral("A1"))
    {
        ReservationForm f;
        f.fjbh = fjbh;
        f.fjmc = QStringLiteral("房") + fjbh;
        f.ksrq = QStringLiteral("2024-07-01");
        f.jsrq = QStringLiteral("2024-12-31");
        f.yj = QStringLiteral("800");
        f.tell = QStringLiteral("13800000000");
        f.bz = QStringLiteral("周末看房");
        f.region = kEast;
        return f;
    }
    // rights is a list parted by a vertical bar: 查询|修改删除 gives two rights. The id 007 ends up
    // inside the document number.
    static Operator op(const QString &rights = QStringLiteral("所有"), const QString &region = kAllRegions)
    {
        Operator o;
        o.rights = rights.split(QLatin1Char('|'));
        o.code = QStringLiteral("wang");
        o.id = QStringLiteral("007");
        o.region = region;
        return o;
    }
    // Saves with full rights and no region limit, and returns the new reservation's iid. A refusal
    // leaves here as an Error.
    qint64 reserve(const QString &fjbh = QStringLiteral("A1"), const QString &deposit = QStringLiteral("800"))
    {
        ReservationForm f = form(fjbh);
        f.yj = deposit;
        return saveReservation(db, f, op(), kToday);
    }
    // Joins the letting flag and the reservation flag, as in 已租/空闲 for a let unit without a
    // reservation. An unknown unit gives an empty text.
    QString state(const QString &fjbh) const
    {
        Query q(db, QStringLiteral("select fjzt, fjydzt from zf_fjb where fjbh = :b"),
                {{QStringLiteral("b"), fjbh}});
        q.exec();
        return q.next() ? q.str(0) + QLatin1Char('/') + q.str(1) : QString();
    }
    int count(const QString &sql) const { return scalar(db, sql).toInt(); }
};

} // namespace

class TestReservations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void saveWritesReservationUnitAndDeposit()
    {
        Estate e;
        ReservationForm f = Estate::form();
        // The spaces around the number must be gone in the stored row, and the unit must still be
        // found.
        f.fjbh = QStringLiteral("  A1 ");
        f.fjmc.clear(); // a typed number: the unit's own name is stored
        const qint64 iid = saveReservation(e.db, f, Estate::op(), kToday);
        QVERIFY(iid > 0);

        Query r(e.db, QStringLiteral("select * from zf_ydb where iid = :i"), {{QStringLiteral("i"), iid}});
        r.exec();
        QVERIFY(r.next());
        QCOMPARE(r.str(QStringLiteral("fjbh")), QStringLiteral("A1"));
        QCOMPARE(r.str(QStringLiteral("fjmc")), QStringLiteral("房A1"));
        QCOMPARE(r.date(QStringLiteral("ksrq")), QDate(2024, 7, 1));
        QCOMPARE(r.date(QStringLiteral("jsrq")), QDate(2024, 12, 31));
        QCOMPARE(r.toDouble(QStringLiteral("yj")), 800.0);
        QCOMPARE(r.date(QStringLiteral("djrq")), kToday);
        QCOMPARE(r.str(QStringLiteral("czy")), QStringLiteral("wang"));
        QCOMPARE(r.str(QStringLiteral("ssqy")), kEast);
        // A reservation sets both flags of the unit, not just the reservation one.
        QCOMPARE(e.state(QStringLiteral("A1")), QStringLiteral("预订/预订"));

        Query m(e.db, QStringLiteral("select * from zf_fjsfmxb"));
        m.exec();
        QVERIFY(m.next());
        const QString zdlsh = m.str(QStringLiteral("zdlsh"));
        // The number is SF, the booking day as yyMMdd, the operator's id and a five-digit serial:
        // 2024-06-10 and 007 give SF240610007, then 00001 for the first document of the day.
        QCOMPARE(zdlsh, QStringLiteral("SF240610007") + QStringLiteral("00001"));
        // Year and month come from the booking day, so yf is 6 although the lease starts in July.
        // A reservation has no tenant record yet: fkiid is 0 and the phone number stands in the
        // name field as well.
        const QList<std::pair<const char *, QVariant>> expected{{"sgdh", QString()},
                                                                {"fjbh", QStringLiteral("A1")},
                                                                {"fjmc", QStringLiteral("房A1")},
                                                                {"fjlx", QString()},
                                                                {"sflx", kDepositItem},
                                                                {"fymc", kDepositItem},
                                                                {"sl", 1.0},
                                                                {"dj", 800.0},
                                                                {"ysfje", QVariant::fromValue(800_yuan)},
                                                                {"ssje", QVariant::fromValue(800_yuan)},
                                                                {"zkje", QVariant::fromValue(0_yuan)},
                                                                {"scdbsl", 0.0},
                                                                {"bcsbsl", 0.0},
                                                                {"czy", QStringLiteral("wang")},
                                                                {"nf", 2024},
                                                                {"yf", 6},
                                                                {"fkiid", 0},
                                                                {"fkxm", QStringLiteral("13800000000")},
                                                                {"sjhm", QStringLiteral("13800000000")},
                                                                {"ssqy", kEast}};
        for (const auto &[field, value] : expected) {
            const QVariant got = m.value(QString::fromLatin1(field));
            // The type of the expected value picks the comparison. Texts compare as text, so a
            // null sgdh equals an empty one; Money compares as an amount; the remaining numbers
            // compare as doubles, whatever type the engine returns.
            if (value.typeId() == QMetaType::QString)
                QCOMPARE(got.toString(), value.toString());
            else if (value.metaType() == QMetaType::fromType<Money>())
                QCOMPARE(tvtest::amount(got), value.value<Money>());
            else
                QCOMPARE(got.toDouble(), value.toDouble());
        }
        QCOMPARE(m.date(QStringLiteral("jzrq")), kToday);
        QCOMPARE(m.date(QStringLiteral("sfrq")), kToday);
        // Null is required here; a zero or an empty text would fail.
        QVERIFY(m.value(QStringLiteral("sfsk")).isNull());
        // One deposit makes one detail line.
        QVERIFY(!m.next());

        // The header must carry the same number as the detail line, since that is what joins the
        // two, and the same amounts.
        Query h(e.db, QStringLiteral(
                          "select zdlsh, fjbh, ysfje, ssje, zkje, jzrq, sjhm, fkxm, ssqy from zf_fjsfhzb"));
        h.exec();
        QVERIFY(h.next());
        QCOMPARE(h.str(0), zdlsh);
        QCOMPARE(h.str(1), QStringLiteral("A1"));
        QCOMPARE(h.toDouble(QStringLiteral("ysfje")), 800.0);
        QCOMPARE(h.toDouble(QStringLiteral("ssje")), 800.0);
        QCOMPARE(h.date(QStringLiteral("jzrq")), kToday);
        QCOMPARE(h.str(QStringLiteral("sjhm")), QStringLiteral("13800000000"));
        QVERIFY(!h.next());

        // A second deposit of the same unit and day takes the next serial.
        ReservationForm again = Estate::form(QStringLiteral("A10"));
        saveReservation(e.db, again, Estate::op(), kToday);
        // The second save adds its own header instead of adding to the first one.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfhzb")), 2);
    }

    // A row changes one field of a valid form, or none when field is empty, and gives the
    // operator's rights and region. With a single flaw per row the expected message can have just
    // one cause.
    void refusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("message");
        const QString all = QStringLiteral("所有");
        QTest::newRow("no right") << ""
                                  << "" << QStringLiteral("修改删除") << kAllRegions << kNoRightMessage;
        // Holding two rights does not help when neither covers saving; 修改删除 is enough for a
        // delete, as deleteRefusalsAndLimits shows.
        QTest::newRow("only edit right")
            << ""
            << "" << QStringLiteral("查询|修改删除") << kAllRegions << kNoRightMessage;
        QTest::newRow("region empty") << "region"
                                      << "" << all << kAllRegions << QStringLiteral("所属区域不能为空！");
        // The value that means all regions in a limit is not a region a reservation can belong to.
        QTest::newRow("region all") << "region" << kAllRegions << all << kAllRegions
                                    << QStringLiteral("所属区域不能为：管理所有区域！");
        // A lone space counts as empty, because the number is trimmed first.
        QTest::newRow("unit empty") << "fjbh"
                                    << " " << all << kAllRegions << QStringLiteral("编号不能为空！");
        QTest::newRow("start empty") << "ksrq"
                                     << "" << all << kAllRegions << QStringLiteral("租期开始日期不能为空！");
        QTest::newRow("end empty") << "jsrq"
                                   << "" << all << kAllRegions << QStringLiteral("租期结束日期不能为空！");
        QTest::newRow("start not a date")
            << "ksrq"
            << "2024-13-01" << all << kAllRegions << QStringLiteral("日期格式不对！");
        QTest::newRow("end not a date") << "jsrq"
                                        << "abc" << all << kAllRegions << QStringLiteral("日期格式不对！");
        // The form's start is 2024-07-01, so this valid date lies before it.
        QTest::newRow("end before start")
            << "jsrq"
            << "2020-01-01" << all << kAllRegions << QStringLiteral("租期结束日期不能早于租期开始日期！");
        QTest::newRow("negative deposit")
            << "yj"
            << "-100" << all << kAllRegions << QStringLiteral("押金不能小于0！");
        QTest::newRow("phone empty") << "tell"
                                     << "" << all << kAllRegions << QStringLiteral("联系电话不能为空！");
        QTest::newRow("deposit not a number")
            << "yj"
            << "8o0" << all << kAllRegions << QStringLiteral("押金不是正确的数字！");
        // Seventeen digits, four more than the thirteen allowed before the decimal point.
        QTest::newRow("deposit too large")
            << "yj"
            << "12345678901234567" << all << kAllRegions << QStringLiteral("押金太大，整数部分最多13位！");
        QTest::newRow("unknown unit") << "fjbh"
                                      << "Z9" << all << kAllRegions << kUnitUnknownMessage;
        // W1 exists, but an operator limited to the east gets the same answer as for the missing
        // Z9.
        QTest::newRow("unit of another region") << "fjbh"
                                                << "W1" << all << kEast << kUnitUnknownMessage;
        QTest::newRow("let unit") << "fjbh"
                                  << "A2" << all << kAllRegions << kUnitLetMessage;
        // A10 passes the other checks; it is refused because refusals reserves it before the
        // attempt.
        QTest::newRow("already reserved")
            << "fjbh"
            << "A10" << all << kAllRegions << QStringLiteral("此编号存在预定记录,不能保存！");
    }
    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, rights);
        QFETCH(QString, region);
        QFETCH(QString, message);
        Estate e;
        e.reserve(QStringLiteral("A10"));
        ReservationForm f = Estate::form();
        // Maps the column name to the member it changes, so one test body serves the whole table.
        // value returns a null pointer for an unknown name, so a new row must use one of these six
        // names or leave the field empty.
        QHash<QString, QString *> fields{
            {QStringLiteral("fjbh"), &f.fjbh}, {QStringLiteral("ksrq"), &f.ksrq},
            {QStringLiteral("jsrq"), &f.jsrq}, {QStringLiteral("tell"), &f.tell},
            {QStringLiteral("yj"), &f.yj},     {QStringLiteral("region"), &f.region}};
        if (!field.isEmpty())
            *fields.value(field) = value;
        // Taken after A10 was reserved, so the digest covers the setup and a difference can come
        // only from the refused save.
        const QString before = tvtest::databaseDigest(e.db);
        try {
            saveReservation(e.db, f, Estate::op(rights, region), kToday);
            // Reached when nothing was thrown. QFAIL ends the test here, so a save that goes
            // through cannot pass unnoticed.
            QFAIL("saved");
        } catch (const Error &err) {
            QCOMPARE(err.message(), message);
        }
        QCOMPARE(tvtest::databaseDigest(e.db), before);
    }

    // An empty deposit is accepted as zero, unlike 8o0, which is refused as no number. The
    // document is still written, with a detail line and a header of amount 0.
    void emptyDepositIsZero()
    {
        Estate e;
        ReservationForm f = Estate::form();
        f.yj.clear();
        saveReservation(e.db, f, Estate::op(), kToday);
        QCOMPARE(tvtest::amount(scalar(e.db, QStringLiteral("select yj from zf_ydb"))), 0.0_yuan);
        QCOMPARE(tvtest::amount(scalar(e.db, QStringLiteral("select ssje from zf_fjsfmxb"))), 0.0_yuan);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfhzb")), 1);
    }

    void deleteOnALaterDayRemovesOnlyTheDeposit()
    {
        Estate e;
        const qint64 iid = e.reserve();
        // Another document of the unit on the booking day under the same phone stays: water
        // settled at the cashier by a tenant of that phone.
        tv::registry::Tenant t;
        t.fkxm = QStringLiteral("张三");
        t.sjhm = QStringLiteral("13800000000");
        t.ssqy = kEast;
        const qint64 tenant = tv::registry::insertTenant(e.db, t, QByteArray(), tvtest::admin(), kToday);
        tv::registry::saveChargeItem(e.db, QStringLiteral("水费"), QStringLiteral("1"), tvtest::admin());
        const CashierUnit unit{QStringLiteral("A1"), QStringLiteral("房A1"), QString(), kEast, tenant};
        // This document shares unit, day and phone with the deposit, so a delete that searched by
        // those three would take it as well. The charge item sets it apart.
        const QString document = tvtest::settleReading(e.db, e.dm.local(), unit, QStringLiteral("水费"), 0, 5,
                                                       1, 2024, 6, kToday, Estate::op());

        // The call gets no date, so the deposit has to be found from what the reservation itself
        // holds.
        QVERIFY(deleteReservation(e.db, iid, Estate::op()));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_ydb")), 0);
        QCOMPARE(e.state(QStringLiteral("A1")), QStringLiteral("空闲/空闲"));
        // scalar reads a single value; together with the count of 1 below it shows that the water
        // line is the one left.
        QCOMPARE(scalar(e.db, QStringLiteral("select fymc from zf_fjsfmxb")).toString(),
                 QStringLiteral("水费"));
        QCOMPARE(scalar(e.db, QStringLiteral("select zdlsh from zf_fjsfhzb")).toString(), document);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 1);
    }

    void deleteRefusalsAndLimits()
    {
        Estate e;
        const qint64 iid = e.reserve();
        const QString before = tvtest::databaseDigest(e.db);
        // The right to save does not include the right to delete. A missing right throws, whereas
        // a reservation that is not found gives false.
        try {
            deleteReservation(e.db, iid, Estate::op(QStringLiteral("新增保存")));
            QFAIL("deleted without the right");
        } catch (const Error &err) {
            QCOMPARE(err.message(), kNoRightMessage);
        }
        // Another region's operator does not find it.
        QVERIFY(!deleteReservation(e.db, iid, Estate::op(QStringLiteral("所有"), kWest)));
        // An id that does not exist is answered like one outside the region: false, with nothing
        // changed.
        QVERIFY(!deleteReservation(e.db, iid + 100, Estate::op()));
        QCOMPARE(tvtest::databaseDigest(e.db), before);

        // A unit let since it was reserved stays let.
        exec(e.db, QStringLiteral("update zf_fjb set fjzt = '已租' where fjbh = 'A1'"));
        // The edit right and a limit to the unit's own region are enough. The delete clears the
        // reservation flag but resets fjzt only while the unit is not let, which gives 已租/空闲
        // instead of 空闲/空闲.
        QVERIFY(deleteReservation(e.db, iid, Estate::op(QStringLiteral("修改删除"), kEast)));
        QCOMPARE(e.state(QStringLiteral("A1")), QStringLiteral("已租/空闲"));
    }

    void saveAndDeleteAreWhole()
    {
        Estate e;
        // The result must be above zero, so a check that exercised nothing does not count as a
        // pass.
        QVERIFY(tvtest::checkAllOrNothing(e.db, [&] { e.reserve(); }) > 0);
        QCOMPARE(e.state(QStringLiteral("A1")), QStringLiteral("预订/预订"));
        // The fault runs leave one reservation; its delete is whole too.
        Estate d;
        // The delete gets a database of its own with one fresh reservation, independent of what
        // the runs above left in e.
        const qint64 iid = d.reserve();
        QVERIFY(tvtest::checkAllOrNothing(d.db, [&] { deleteReservation(d.db, iid, Estate::op()); }) > 0);
        QCOMPARE(d.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 0);
    }

    // Seat A deletes a reservation while seat B reserves the same unit: B waits for the unit A
    // holds and then finds it free, on both engines (the unit is locked before the
    // reservation, as every write of a reservation does).
    void deleteHoldsTheUnitAgainstAnotherSeat()
    {
        Estate e;
        const qint64 iid = e.reserve();
        // Stops seat A at a chosen statement and passes each call on to the observer that was
        // installed before, so that one keeps working during the test.
        struct PauseAtDelete : StatementObserver {
            // Read when the object is built, before setStatementObserver installs it. Read later,
            // it would point to this object and the calls would never end.
            StatementObserver *next = statementObserver();
            QString connection;
            std::function<void()> pause;
            void beforeStatement(const QSqlDatabase &db, const QString &sql) override
            {
                // The connection name keeps seat B's statements from setting off the pause.
                // Deleting the header is the point inside A's delete where the unit is already
                // locked.
                if (pause && db.connectionName() == connection &&
                    sql.startsWith(QStringLiteral("delete from zf_fjsfhzb"))) {
                    // pause is emptied before it runs. Statements sent on A's connection during
                    // the pause come back through here and must not start a second thread.
                    const std::function<void()> once = std::exchange(pause, {});
                    once();
                }
                if (next)
                    next->beforeStatement(db, sql);
            }
            void afterCommit(const QSqlDatabase &db) override
            {
                if (next)
                    next->afterCommit(db);
            }
            void betweenCommits() override
            {
                if (next)
                    next->betweenCommits();
            }
        } observer;
        observer.connection = e.db.connectionName();
        QString otherError;
        qint64 otherIid = 0;
        std::thread other;
        bool waited = false;
        // Runs on A's thread in the middle of deleteReservation: it starts B, waits until B is
        // blocked, then returns and lets the delete go on. B can finish only after that.
        observer.pause = [&] {
            other = std::thread([&] {
                {
                    // Opened inside the thread, because a Qt database connection may be used only
                    // by the thread that created it.
                    QSqlDatabase seat = e.dm.openSecondSeat(QStringLiteral("seat_b"));
                    ReservationForm f = Estate::form();
                    f.tell = QStringLiteral("13911111111");
                    // An exception that leaves a thread function ends the whole process, so the
                    // refusal is kept as text and checked after the join.
                    try {
                        otherIid = saveReservation(seat, f, Estate::op(), kToday);
                    } catch (const Error &err) {
                        otherError = err.message();
                    }
                    forgetStatements(seat);
                    seat.close();
                }
                // Stands outside the inner block because Qt wants no handle of a connection alive
                // when it is removed; seat is gone by then.
                QSqlDatabase::removeDatabase(QStringLiteral("seat_b"));
            });
            // When ten seconds pass without a wait, the macro returns from this lambda and not
            // from the test. waited then stays false and fails the check further down, while the
            // delete still runs to its end.
            QTRY_VERIFY_WITH_TIMEOUT(tvtest::anotherSeatWaits(e.db), 10000);
            waited = true;
        };
        setStatementObserver(&observer);
        bool deleted = false;
        // Whatever the delete throws, the observer has to be taken out and the thread joined
        // before leaving: observer is a local object, and destroying a joinable thread ends the
        // program.
        try {
            deleted = deleteReservation(e.db, iid, Estate::op());
        } catch (...) {
            setStatementObserver(observer.next);
            if (other.joinable())
                other.join();
            throw;
        }
        setStatementObserver(observer.next);
        // joinable is false if the pause never came. The join also makes B's writes to otherIid
        // and otherError visible here, so both are read only after it.
        if (other.joinable())
            other.join();
        // Without this check the test would also pass if B had simply run after A, with no lock
        // involved.
        QVERIFY(waited);
        QVERIFY(deleted);
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(otherIid > 0);
        // The phone tells the seats apart: A's reservation used 13800000000. The reservation and
        // the deposit line must both be B's, and the unit is reserved again after A had freed it.
        QCOMPARE(scalar(e.db, QStringLiteral("select tell from zf_ydb")).toString(),
                 QStringLiteral("13911111111"));
        QCOMPARE(e.state(QStringLiteral("A1")), QStringLiteral("预订/预订"));
        QCOMPARE(scalar(e.db, QStringLiteral("select sjhm from zf_fjsfmxb")).toString(),
                 QStringLiteral("13911111111"));
    }

    void listTotalAndSearchKeepTheRegion()
    {
        Estate e;
        e.reserve(QStringLiteral("A1"), QStringLiteral("800.10"));
        e.reserve(QStringLiteral("A10"), QStringLiteral("0.20"));
        // The form says east for this unit too, yet the totals below count its 300 under the west:
        // the unit's region decides, not the form's.
        e.reserve(QStringLiteral("W1"), QStringLiteral("300"));
        // 800.10, 0.20 and 300 make 1100.30, and the east alone makes 800.30. Comparing in cents
        // keeps the sums exact.
        QCOMPARE(reservationTotal(e.db, RegionLimit{kAllRegions}), Money::fromCents(110030));
        QCOMPARE(reservationTotal(e.db, RegionLimit{kWest}), Money::fromCents(30000));
        QCOMPARE(reservationTotal(e.db, RegionLimit{kEast}), Money::fromCents(80030));
        const ListStatement west = reservationList(e.db, RegionLimit{kWest});
        // The wrapped list serves as the source of another select, and its bound values have to go
        // along each time.
        QCOMPARE(scalar(e.db, QStringLiteral("select count(*)") + west.wrapped(), west.params).toInt(), 1);
        QCOMPARE(scalar(e.db, QStringLiteral("select fjbh") + west.wrapped(), west.params).toString(),
                 QStringLiteral("W1"));

        struct Case {
            QString prefix, region;
            int count;
            QString only;
        };
        // A1 also finds A10, so no single unit is offered. a2 matches whatever the case. An empty
        // prefix lists the whole region, which in the west is W1. In A_ the underscore is a plain
        // character; as a wildcard it would match three units.
        const QList<Case> cases{{QStringLiteral("A1"), kAllRegions, 2, {}},
                                {QStringLiteral("A10"), kAllRegions, 1, QStringLiteral("A10")},
                                {QStringLiteral("a2"), kAllRegions, 1, QStringLiteral("A2")},
                                {QStringLiteral("W"), kEast, 0, {}},
                                {QString(), kWest, 1, QStringLiteral("W1")},
                                {QStringLiteral("A_"), kAllRegions, 0, {}}};
        for (const Case &c : cases) {
            const UnitSearch s = findUnitsToReserve(e.db, c.prefix, RegionLimit{c.region});
            QCOMPARE(s.count, c.count);
            // only is set when exactly one unit matches, and the expected text is empty in the
            // other cases. Reserved and let units are found as well, so finding a unit does not
            // mean it can be reserved.
            QCOMPARE(s.only ? s.only->value(QStringLiteral("fjbh")).toString() : QString(), c.only);
        }
        // The one unit found may be let: it is not taken.
        const UnitSearch let = findUnitsToReserve(e.db, QStringLiteral("A2"), RegionLimit{kAllRegions});
        // only may be dereferenced because the prefix A2 matches a single unit, as the a2 case
        // above shows. The state is judged here, in a step after the search.
        QVERIFY_THROWS_EXCEPTION(Error, checkReservable(*let.only));
    }
};

QTEST_MAIN(TestReservations)
#include "tst_reservations.moc"
