// Letting a unit out, the staged bill with its mirror rows, the settlement into one document,
// void, reprint and the cancellation of a letting, on both engines.
#include "support/faultinject.h"
#include "support/testdb.h"

#include "core/base/error.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "leasing/letting.h"

#include <QtTest>

using namespace tv;
using namespace tv::leasing;

namespace {

const QString kArea = QStringLiteral("东区");
const QDate kToday(2024, 6, 10);

struct Board {
    tvtest::TestDataModule dm;
    QSqlDatabase db = dm.db();
    QSqlDatabase local = dm.local();
    qint64 tenant = 0;

    Board()
    {
        addUnit(QStringLiteral("B-1"));
        tenant = addTenant(QStringLiteral("李四"), QStringLiteral("13900000001"));
        for (auto [name, price] : {std::pair{"押金", 500.0}, {"电费", 1.2}, {"水费", 3.0}, {"卫生费", 15.0}})
            exec(db, QStringLiteral("insert into zf_sfxmb (sfmc, sflx, dj) values (:n, :n, :d)"),
                 {{QStringLiteral("n"), QString::fromUtf8(name)}, {QStringLiteral("d"), price}});
    }
    void addUnit(const QString &fjbh, const QString &state = QStringLiteral("空闲"))
    {
        exec(
            db,
            QStringLiteral(
                "insert into zf_fjb (fjbh, fjmc, fjlx, fjmj, bjts, ssqy, fjzt, fjydzt, yzjg, rzjg, nzjg, "
                "dbds, sbds, czlx) values (:b, :m, '一号楼', 40, 5, :r, :s, :s, 1000, 50, 10000, 10, 20, '月')"),
            {{QStringLiteral("b"), fjbh},
             {QStringLiteral("m"), QStringLiteral("房") + fjbh},
             {QStringLiteral("r"), kArea},
             {QStringLiteral("s"), state}});
    }
    qint64 addTenant(const QString &name, const QString &mobile)
    {
        return insertReturningId(
            db, QStringLiteral("insert into zf_fkxxb (fkxm, sjhm, sfrz, ssqy) values (:n, :m, '否', :r)"),
            {{QStringLiteral("n"), name}, {QStringLiteral("m"), mobile}, {QStringLiteral("r"), kArea}});
    }
    LettingForm form(const QString &fjbh = QStringLiteral("B-1")) const
    {
        LettingForm f;
        f.fjbh = fjbh;
        f.fjmc = QStringLiteral("房") + fjbh;
        f.fjlx = QStringLiteral("一号楼");
        f.ssqy = kArea;
        f.zdlsh = QStringLiteral("SF24061000100001");
        f.sgdh = QStringLiteral("M-7");
        f.tenantName = QStringLiteral("李四");
        f.tenantId = QString::number(tenant);
        f.occupants = QStringLiteral("2");
        f.start = QStringLiteral("2024-06-10");
        f.count = QStringLiteral("3");
        f.end = QStringLiteral("2024-09-09");
        f.expiry = QStringLiteral("2024-09-09");
        f.rent = QStringLiteral("3000");
        f.discount = QStringLiteral("100");
        f.received = QStringLiteral("2900");
        f.electricity = QStringLiteral("10");
        f.water = QStringLiteral("20");
        f.note = QStringLiteral("短租");
        f.kind = PriceKind::Month;
        return f;
    }
    QString let(const QString &fjbh = QStringLiteral("B-1"))
    {
        LettingForm f = form(fjbh);
        return saveLetting(db, local, f, {QStringLiteral("admin"), kToday});
    }
    CashierUnit unit(const QString &fjbh = QStringLiteral("B-1")) const
    {
        return {fjbh, QStringLiteral("房") + fjbh, QStringLiteral("一号楼"), kArea, tenant};
    }
    StagedLine addOther(const QString &item, const QString &price, const QString &quantity,
                        const QString &amount, const QString &fjbh = QStringLiteral("B-1"))
    {
        CashierLineForm f;
        f.item = item;
        f.price = price;
        f.quantity = quantity;
        f.amount = amount;
        return addCashierLine(db, local, unit(fjbh), f, QStringLiteral("admin"), QStringLiteral("001"),
                              kToday);
    }
    int count(const QSqlDatabase &c, const QString &sql, const Params &p = {}) const
    {
        return scalar(c, sql, p).toInt();
    }
    QString digest() const { return tvtest::databaseDigest(db) + tvtest::databaseDigest(local); }
};

// Runs `action` under the fault switch on the main database and then, on a second fixture, on
// the local one; `prepare` builds what the action needs on each fixture.
void allOrNothingOnBoth(const std::function<void(Board &)> &prepare,
                        const std::function<void(Board &)> &action,
                        const std::function<void(Board &)> &afterSuccess = {})
{
    for (int side = 0; side < 2; ++side) {
        Board b;
        prepare(b);
        const QList<QSqlDatabase> armed{side == 0 ? b.db : b.local};
        const QList<QSqlDatabase> watched{side == 0 ? b.local : b.db};
        tvtest::checkAllOrNothing(
            armed, [&] { action(b); }, {}, watched);
        if (QTest::currentTestFailed())
            return;
        if (afterSuccess)
            afterSuccess(b);
    }
}

} // namespace

class TestLetting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void periods_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<int>("days");
        QTest::newRow("month from a month's last day")
            << int(PriceKind::Month) << QDate(2024, 1, 31) << 1 << QDate(2024, 2, 28) << 29;
        QTest::newRow("month, three")
            << int(PriceKind::Month) << QDate(2024, 6, 10) << 3 << QDate(2024, 9, 9) << 92;
        QTest::newRow("by day, thirty")
            << int(PriceKind::Day) << QDate(2024, 2, 15) << 30 << QDate(2024, 3, 15) << 30;
        QTest::newRow("by day, one") << int(PriceKind::Day) << QDate(2024, 2, 15) << 1 << QDate(2024, 2, 15)
                                     << 1;
        QTest::newRow("two years over a leap day")
            << int(PriceKind::Year) << QDate(2024, 3, 1) << 2 << QDate(2026, 2, 28) << 730;
    }
    void periods()
    {
        QFETCH(int, kind);
        QFETCH(QDate, start);
        QFETCH(int, count);
        QFETCH(QDate, end);
        QFETCH(int, days);
        const LettingPeriod p = lettingPeriod(PriceKind(kind), start, count);
        QCOMPARE(p.end, end);
        QCOMPARE(p.days, days);
    }

    void rentByPriceKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("rent");
        QTest::newRow("month: periods × month price") << int(PriceKind::Month) << 3 << 92 << 3000.0;
        QTest::newRow("day: days × day price") << int(PriceKind::Day) << 30 << 30 << 1500.0;
        QTest::newRow("year: periods × year price") << int(PriceKind::Year) << 2 << 730 << 20000.0;
    }
    void rentByPriceKind()
    {
        QFETCH(int, kind);
        QFETCH(int, count);
        QFETCH(int, days);
        QFETCH(double, rent);
        QCOMPARE(lettingRent(PriceKind(kind), count, days, 1000, 50, 10000), rent);
    }

    // Each check stops the save before anything is written, in the dialog's order.
    void lettingChecks_data()
    {
        QTest::addColumn<QStringList>("blank");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("tenant before count") << QStringList{"tenantName", "count"} << "Edit3"
                                             << "用户姓名不能为空！";
        QTest::newRow("count before start") << QStringList{"count", "start"} << "ComboBox1"
                                            << "月份数量不能为空！";
        QTest::newRow("start before readings") << QStringList{"start", "electricity"} << "Edit6"
                                               << "合同起始日期不能为空！";
        QTest::newRow("electricity before water") << QStringList{"electricity", "water"} << "Edit8"
                                                  << "开租时电表度数不能为空！您也可以填写0";
        QTest::newRow("water before rent") << QStringList{"water", "rent"} << "Edit9"
                                           << "开租时水表度数不能为空！您也可以填写0";
        QTest::newRow("rent before received") << QStringList{"rent", "received"} << "Edit11"
                                              << "应收金额不能为空！";
        QTest::newRow("received before expiry") << QStringList{"received", "expiry"} << "Edit13"
                                                << "实收金额不能为空！";
        QTest::newRow("expiry") << QStringList{"expiry"} << "Edit20"
                                << "合同到期日不能为空！";
        QTest::newRow("expiry not a date") << QStringList{"badExpiry"} << "Edit20"
                                           << "合同到期日不能格式不对！";
        QTest::newRow("bad rent, the unit is not let") << QStringList{"badRent"} << "Edit11"
                                                       << "应收租金不是正确的数字！";
        QTest::newRow("bad received") << QStringList{"badReceived"} << "Edit13"
                                      << "实收金额不是正确的数字！";
        QTest::newRow("bad reading") << QStringList{"badWater"} << "Edit9"
                                     << "开租时水表度数不是正确的数字！";
        QTest::newRow("no tenant id") << QStringList{"tenantId"} << "Edit3"
                                      << "用户姓名不能为空！";
    }
    void lettingChecks()
    {
        QFETCH(QStringList, blank);
        QFETCH(QString, field);
        QFETCH(QString, message);
        Board b;
        LettingForm f = b.form();
        for (const QString &k : blank) {
            if (k == "tenantName")
                f.tenantName.clear();
            if (k == "tenantId")
                f.tenantId.clear();
            if (k == "count")
                f.count.clear();
            if (k == "start")
                f.start.clear();
            if (k == "electricity")
                f.electricity.clear();
            if (k == "water")
                f.water.clear();
            if (k == "rent")
                f.rent.clear();
            if (k == "received")
                f.received.clear();
            if (k == "expiry")
                f.expiry.clear();
            if (k == "badExpiry")
                f.expiry = QStringLiteral("2024-13-01");
            if (k == "badRent")
                f.rent = QStringLiteral("3000元");
            if (k == "badReceived")
                f.received = QStringLiteral("-");
            if (k == "badWater")
                f.water = QStringLiteral("2O");
        }
        const QString before = b.digest();
        try {
            saveLetting(b.db, b.local, f, {QStringLiteral("admin"), kToday});
            QFAIL("saved");
        } catch (const FieldError &e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(e.field(), field);
        }
        QCOMPARE(b.digest(), before);
    }

    void lettingWritesUnitLineMirrorHistoryAndTenant()
    {
        Board b;
        LettingForm f = b.form();
        f.occupants.clear();
        f.discount.clear();
        f.received = QStringLiteral("3000");
        const QString lineid = saveLetting(b.db, b.local, f, {QStringLiteral("op1"), kToday});
        QVERIFY(!lineid.isEmpty());

        Query u(b.db, QStringLiteral("select * from zf_fjb where fjbh = 'B-1'"));
        u.exec();
        QVERIFY(u.next());
        QCOMPARE(u.str("fjzt"), QStringLiteral("已租"));
        QCOMPARE(u.str("fjydzt"), QStringLiteral("空闲"));
        QCOMPARE(u.str("fkxm"), QStringLiteral("李四"));
        QCOMPARE(u.toLongLong("fkiid"), b.tenant);
        QCOMPARE(u.str("khdh"), QStringLiteral("13900000001"));
        QCOMPARE(u.date("ksrq"), QDate(2024, 6, 10));
        QCOMPARE(u.date("dqrq"), QDate(2024, 9, 9));
        QCOMPARE(u.date("yjrq"), QDate(2024, 9, 4));
        QCOMPARE(u.date("htdqrq"), QDate(2024, 9, 9));
        QCOMPARE(u.toInt("rs"), 1);
        QCOMPARE(u.toInt("yfsl"), 3);
        QCOMPARE(u.toInt("zqts"), 92);
        QCOMPARE(u.str("bzsm"), QStringLiteral("短租"));

        const QList<StagedLine> lines = stagedLines(b.local, QStringLiteral("B-1"));
        QCOMPARE(lines.size(), 1);
        const StagedLine &l = lines.first();
        QCOMPARE(l.lineid, lineid);
        QCOMPARE(l.fymc, QStringLiteral("房租租金"));
        QCOMPARE(l.dj, 1000.0);
        QCOMPARE(l.sl, 3.0);
        QCOMPARE(l.ysfje, 3000.0);
        QCOMPARE(l.zkje, 0.0);
        QCOMPARE(l.ssje, 3000.0);
        QCOMPARE(l.sjhm, QStringLiteral("13900000001"));
        QCOMPARE(l.czy, QStringLiteral("op1"));
        Query m(b.db, QStringLiteral("select bdiid, zdlsh, ssje from zf_fjsfmxlsb where lineid = :id"),
                {{QStringLiteral("id"), lineid}});
        m.exec();
        QVERIFY(m.next());
        QCOMPARE(m.toLongLong("bdiid"), l.iid);
        QCOMPARE(m.str("zdlsh"), l.zdlsh);
        QCOMPARE(b.count(b.db,
                         QStringLiteral("select count(*) from zf_fjczbakb where lineid = :id and fkiid = :t"),
                         {{QStringLiteral("id"), lineid}, {QStringLiteral("t"), b.tenant}}),
                 1);
        QCOMPARE(scalar(b.db, QStringLiteral("select sfrz from zf_fkxxb where iid = :t"),
                        {{QStringLiteral("t"), b.tenant}})
                     .toString(),
                 QStringLiteral("是"));

        // A let unit is refused a second letting, and nothing is written.
        const QString before = b.digest();
        LettingForm again = b.form();
        QVERIFY_THROWS_EXCEPTION(Error, saveLetting(b.db, b.local, again, {QStringLiteral("op1"), kToday}));
        QCOMPARE(b.digest(), before);
    }

    void lettingIsAllOrNothing()
    {
        allOrNothingOnBoth(
            [](Board &b) {
                for (int i = 2; i <= 12; ++i)
                    b.addUnit(QStringLiteral("B-%1").arg(i));
            },
            [](Board &b) {
                const QString free =
                    scalar(b.db, QStringLiteral("select min(fjbh) from zf_fjb where fjzt = '空闲'"))
                        .toString();
                b.let(free);
            });
    }

    void cashierAmounts_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("difference");
        QTest::newRow("price × quantity") << "12.5"
                                          << "4"
                                          << "50"
                                          << "8.5";
        QTest::newRow("no rounding") << "0.1"
                                     << "3"
                                     << "0.3"
                                     << "-2.9";
        QTest::newRow("empty quantity") << "12.5"
                                        << ""
                                        << "-"
                                        << "-";
        QTest::newRow("not a number") << "-"
                                      << "3"
                                      << "-"
                                      << "-";
    }
    void cashierAmounts()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, product);
        QFETCH(QString, difference);
        QCOMPARE(liveProduct(a, b).value_or(QStringLiteral("-")), product);
        QCOMPARE(liveDifference(a, b).value_or(QStringLiteral("-")), difference);
    }

    void propertyFeeByArea_data()
    {
        QTest::addColumn<bool>("byArea");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("amount");
        QTest::newRow("strmj 是") << true << "40"
                                  << "320";
        QTest::newRow("strmj 否") << false << "-"
                                  << "-";
    }
    void propertyFeeByArea()
    {
        QFETCH(bool, byArea);
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        Board b;
        const ItemFill f = itemFill(b.db, QStringLiteral("B-1"), QStringLiteral("物业管理费"), byArea);
        QCOMPARE(f.price, QStringLiteral("8"));
        QCOMPARE(f.quantity.value_or(QStringLiteral("-")), quantity);
        QCOMPARE(f.amount.value_or(QStringLiteral("-")), amount);
    }

    void meterReadings_data()
    {
        QTest::addColumn<QString>("utility");
        QTest::addColumn<QList<int>>("settledYears"); // years of settled lines, readings 100, 200, ...
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("price");
        QTest::newRow("electricity, no settled line: start reading") << "电费" << QList<int>{} << "10"
                                                                     << "<none>";
        QTest::newRow("water, no settled line: start reading") << "水费" << QList<int>{} << "20"
                                                               << "<none>";
        QTest::newRow("last settled line of the year") << "电费" << QList<int>{2023, 2024} << "200"
                                                       << "1.5";
        QTest::newRow("later years skipped") << "水费" << QList<int>{2024, 2025} << "100"
                                             << "1.5";
        QTest::newRow("only later years: empty") << "电费" << QList<int>{2025} << ""
                                                 << "";
    }
    void meterReadings()
    {
        QFETCH(QString, utility);
        QFETCH(QList<int>, settledYears);
        QFETCH(QString, reading);
        QFETCH(QString, price);
        Board b;
        int r = 100;
        for (int year : settledYears) {
            exec(b.db,
                 QStringLiteral("insert into zf_fjsfmxb (fjbh, sflx, nf, yf, bcdbsl, bcsbsl, dj) "
                                "values ('B-1', :s, :nf, 1, :r, :r, 1.5)"),
                 {{QStringLiteral("s"), utility}, {QStringLiteral("nf"), year}, {QStringLiteral("r"), r}});
            r += 100;
        }
        const PreviousReading p = previousReading(b.db, QStringLiteral("B-1"), utility, 2024);
        QCOMPARE(p.reading, reading);
        QCOMPARE(p.price.value_or(QStringLiteral("<none>")), price);
        // A new letting starts from the same reading, "0" without any settled line.
        QCOMPARE(startReading(b.db, QStringLiteral("B-1"), utility, 2024),
                 settledYears.isEmpty() ? QStringLiteral("0") : reading);
    }

    void cashierLines()
    {
        Board b;
        b.let();
        // Empty quantity: one, the price as amount; empty year and month: 0.
        const StagedLine other =
            b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"), QString(), QStringLiteral("99"));
        QCOMPARE(other.sl, 1.0);
        QCOMPARE(other.ssje, 15.0);
        QCOMPARE(other.nf, 0);
        QCOMPARE(other.fkxm, QStringLiteral("李四"));
        QVERIFY(other.zdlsh.startsWith(QStringLiteral("SF")));
        CashierLineForm meter;
        meter.item = QStringLiteral("电费");
        meter.metered = true;
        meter.previous = QStringLiteral("10");
        meter.current = QStringLiteral("60");
        meter.usage = QStringLiteral("50");
        meter.price = QStringLiteral("1.2");
        meter.amount = QStringLiteral("60");
        meter.nf = QStringLiteral("2024");
        meter.yf = QStringLiteral("06");
        const StagedLine m = addCashierLine(b.db, b.local, b.unit(), meter, QStringLiteral("admin"),
                                            QStringLiteral("001"), kToday);
        QCOMPARE(m.scdbsl, 10.0);
        QCOMPARE(m.bcdbsl, 60.0);
        QCOMPARE(m.sflx, QStringLiteral("电费"));
        QCOMPARE(m.yf, 6);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb where lineid = :id"),
                         {{QStringLiteral("id"), m.lineid}}),
                 1);
        meter.current.clear();
        try {
            addCashierLine(b.db, b.local, b.unit(), meter, QStringLiteral("admin"), QStringLiteral("001"),
                           kToday);
            QFAIL("staged");
        } catch (const FieldError &e) {
            QCOMPARE(e.message(), QStringLiteral("本月度数不能为空！"));
        }
        // Deleting removes exactly that line and its mirror; a line whose mirror is gone still goes.
        deleteStagedLine(b.db, b.local, other.iid);
        QCOMPARE(stagedLines(b.local, QStringLiteral("B-1")).size(), 2);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb")), 2);
        exec(b.db, QStringLiteral("delete from zf_fjsfmxlsb where lineid = :id"),
             {{QStringLiteral("id"), m.lineid}});
        deleteStagedLine(b.db, b.local, m.iid);
        QCOMPARE(stagedLines(b.local, QStringLiteral("B-1")).size(), 1);
    }

    void stagingWritesAreAllOrNothing()
    {
        allOrNothingOnBoth([](Board &b) { b.let(); },
                           [](Board &b) {
                               b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"),
                                          QStringLiteral("500"));
                           });
        allOrNothingOnBoth(
            [](Board &b) {
                b.let();
                for (int i = 0; i < 6; ++i)
                    b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"),
                               QStringLiteral("500"));
            },
            [](Board &b) {
                deleteStagedLine(b.db, b.local, stagedLines(b.local, QStringLiteral("B-1")).last().iid);
            });
    }

    // One document of N lines and one summary; every line and mirror gone, also of a line
    // staged on an earlier day under another number; another unit's bill stays.
    void settlement()
    {
        Board b;
        b.addUnit(QStringLiteral("C-1"));
        b.let();
        const StagedLine deposit = b.addOther(QStringLiteral("押金"), QStringLiteral("500"),
                                              QStringLiteral("1"), QStringLiteral("500"));
        const StagedLine other = b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"),
                                            QStringLiteral("2"), QStringLiteral("30"));
        b.addOther(QStringLiteral("押金"), QStringLiteral("800"), QStringLiteral("1"), QStringLiteral("800"),
                   QStringLiteral("C-1"));
        // The deposit line was staged on an earlier day, under a number of its own.
        for (const QSqlDatabase &c : {b.db, b.local})
            exec(c,
                 QStringLiteral(
                     "update zf_fjsfmxlsb set zdlsh = 'SF240601001000009', jzrq = :d where lineid = :id"),
                 {{QStringLiteral("d"), QDate(2024, 6, 1)}, {QStringLiteral("id"), deposit.lineid}});
        const QString first = stagedLines(b.local, QStringLiteral("B-1")).first().zdlsh;

        const SettlementResult r =
            settleBill(b.db, b.local, QStringLiteral("B-1"),
                       {QStringLiteral("3430"), QStringLiteral("30"), QStringLiteral("3400")},
                       QStringLiteral("op2"), QStringLiteral("002"), kToday);
        QCOMPARE(r.zdlsh, first);
        QCOMPARE(b.count(b.db,
                         QStringLiteral("select count(*) from zf_fjsfmxb where zdlsh = :z and fjbh = 'B-1'"),
                         {{QStringLiteral("z"), first}}),
                 3);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxb")), 3);
        QCOMPARE(scalar(b.db, QStringLiteral("select sum(ssje) from zf_fjsfmxb")).toDouble(), 3430.0);
        QCOMPARE(scalar(b.db, QStringLiteral("select sum(zkje) from zf_fjsfmxb")).toDouble(), 0.0);
        Query s(b.db, QStringLiteral("select * from zf_fjsfhzb"));
        s.exec();
        QVERIFY(s.next());
        QCOMPARE(s.str("zdlsh"), first);
        QCOMPARE(s.toDouble("ysfje"), 3430.0);
        QCOMPARE(s.toDouble("zkje"), 30.0);
        QCOMPARE(s.toDouble("ssje"), 3400.0);
        QCOMPARE(s.str("sgdh"), other.sgdh);
        QCOMPARE(s.str("sjhm"), QStringLiteral("13900000001"));
        QCOMPARE(s.str("czy"), QStringLiteral("op2"));
        QVERIFY(!s.next());
        QCOMPARE(stagedLines(b.local, QStringLiteral("B-1")).size(), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb where fjbh = 'B-1'")), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb where fjbh = 'C-1'")), 1);
        QCOMPARE(stagedLines(b.local, QStringLiteral("C-1")).size(), 1);
        // The unit stays let: the bill holds no move-out line.
        QCOMPARE(scalar(b.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'B-1'")).toString(),
                 QStringLiteral("已租"));

        // An empty discount stores 0 and received = due, whatever received was typed.
        b.addOther(QStringLiteral("押金"), QStringLiteral("800"), QStringLiteral("1"), QStringLiteral("800"),
                   QStringLiteral("C-1"));
        const SettlementResult r2 = settleBill(b.db, b.local, QStringLiteral("C-1"),
                                               {QStringLiteral("1600"), QString(), QStringLiteral("10")},
                                               QStringLiteral("op2"), QStringLiteral("002"), kToday);
        QCOMPARE(scalar(b.db, QStringLiteral("select ssje from zf_fjsfhzb where fjbh = 'C-1'")).toDouble(),
                 1600.0);
        QCOMPARE(r2.zdlsh, r.zdlsh); // SF serials are counted per unit

        try {
            settleBill(b.db, b.local, QStringLiteral("C-1"),
                       {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")}, QStringLiteral("op2"),
                       QStringLiteral("002"), kToday);
            QFAIL("settled an empty bill");
        } catch (const Error &e) {
            QCOMPARE(e.message(), QStringLiteral("没有收费记录要结算！"));
        }
    }

    void settlementWithMoveOutFreesTheUnit()
    {
        Board b;
        b.let();
        exec(b.local, QStringLiteral("update zf_fjsfmxlsb set tzbz = '1'"));
        const SettlementResult r =
            settleBill(b.db, b.local, QStringLiteral("B-1"),
                       {QStringLiteral("3000"), QStringLiteral("0"), QStringLiteral("3000")},
                       QStringLiteral("admin"), QStringLiteral("001"), kToday);
        QVERIFY(r.unitFreed);
        Query u(b.db, QStringLiteral("select fjzt, fjydzt, fkiid, fkxm from zf_fjb where fjbh = 'B-1'"));
        u.exec();
        QVERIFY(u.next());
        QCOMPARE(u.str("fjzt"), QStringLiteral("空闲"));
        QCOMPARE(u.toLongLong("fkiid"), 0);
    }

    // A failure at any statement leaves neither a partial nor a duplicate document, and the bill
    // staged with its mirrors.
    void settlementIsAllOrNothing()
    {
        allOrNothingOnBoth(
            [](Board &b) {
                b.let();
                b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"),
                           QStringLiteral("500"));
                b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"), QStringLiteral("2"),
                           QStringLiteral("30"));
            },
            [](Board &b) {
                settleBill(b.db, b.local, QStringLiteral("B-1"),
                           {QStringLiteral("3530"), QStringLiteral("0"), QStringLiteral("3530")},
                           QStringLiteral("admin"), QStringLiteral("001"), kToday);
            },
            [](Board &b) {
                QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfhzb")), 1);
                QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxb")), 3);
                QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb")), 0);
            });
    }

    void voidAndReprint()
    {
        Board b;
        b.addUnit(QStringLiteral("C-1"));
        b.let();
        b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"), QStringLiteral("2"), QStringLiteral("30"));
        const SettlementResult r =
            settleBill(b.db, b.local, QStringLiteral("B-1"),
                       {QStringLiteral("3030"), QStringLiteral("30"), QStringLiteral("3000")},
                       QStringLiteral("admin"), QStringLiteral("001"), kToday);
        b.addOther(QStringLiteral("押金"), QStringLiteral("800"), QStringLiteral("1"), QStringLiteral("800"),
                   QStringLiteral("C-1"));
        settleBill(b.db, b.local, QStringLiteral("C-1"),
                   {QStringLiteral("800"), QStringLiteral("0"), QStringLiteral("800")},
                   QStringLiteral("admin"), QStringLiteral("001"), kToday);

        // The reprint reads the document's own lines and tenant, not the unit's current tenant
        // and not lines staged meanwhile.
        exec(b.db, QStringLiteral("update zf_fjb set fkxm = '王五' where fjbh = 'B-1'"));
        b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"), QStringLiteral("500"));
        const Receipt rec = documentReceipt(b.db, r.zdlsh, QStringLiteral("B-1"), QStringLiteral("admin"));
        QCOMPARE(rec.fkxm, QStringLiteral("李四"));
        QCOMPARE(rec.lines.size(), 2);
        QCOMPARE(rec.due, QStringLiteral("2930"));
        QCOMPARE(rec.received, QStringLiteral("2930"));
        QVERIFY(rec.discount.isEmpty());
        QCOMPARE(rec.sgdh, QStringLiteral("M-7"));
        QCOMPARE(rec.period, QStringLiteral("租赁日期从：2024-06-10到2024-09-09"));

        // Void needs the right, and takes only this unit's document of that number.
        try {
            voidDocument(b.db, r.zdlsh, QStringLiteral("B-1"), {QStringLiteral("新增保存")});
            QFAIL("voided without the right");
        } catch (const Error &e) {
            QCOMPARE(e.message(), kNoRightMessage);
        }
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfhzb")), 2);
        tvtest::checkAllOrNothing(
            b.db, [&] { voidDocument(b.db, r.zdlsh, QStringLiteral("B-1"), {QStringLiteral("修改删除")}); });
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxb where fjbh = 'B-1'")), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfhzb where fjbh = 'B-1'")), 0);
        QCOMPARE(b.count(b.db,
                         QStringLiteral("select count(*) from zf_fjsfmxb where fjbh = 'C-1' and zdlsh = :z"),
                         {{QStringLiteral("z"), r.zdlsh}}),
                 1);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfhzb where fjbh = 'C-1'")), 1);
    }

    // Exactly the letting's rows go: its staged rent line with the mirror and its history row;
    // a cashier line staged since, settled documents, a paid contract receivable and a namesake
    // tenant stay.
    void cancelRemovesOnlyTheLetting()
    {
        Board b;
        const qint64 namesake = b.addTenant(QStringLiteral("李四"), QStringLiteral("13900000002"));
        exec(b.db, QStringLiteral("update zf_fkxxb set sfrz = '是', fjh = 'X-9' where iid = :i"),
             {{QStringLiteral("i"), namesake}});
        exec(b.db,
             QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fkiid, fylx, ssje, sfsk) "
                            "values ('XZ1', 'HT-OLD', 'B-1', :t, '租金', 900, '是')"),
             {{QStringLiteral("t"), b.tenant}});
        const QString lineid = b.let();
        const StagedLine kept = b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"),
                                           QStringLiteral("500"));

        cancelLetting(b.db, b.local, QStringLiteral("B-1"), QStringLiteral("Admin"), kToday);

        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb where lineid = :id"),
                         {{QStringLiteral("id"), lineid}}),
                 0);
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from zf_fjsfmxlsb where lineid = :id"),
                         {{QStringLiteral("id"), lineid}}),
                 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb where lineid = :id"),
                         {{QStringLiteral("id"), kept.lineid}}),
                 1);
        QCOMPARE(stagedLines(b.local, QStringLiteral("B-1")).size(), 1);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjczbakb")), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxb where zdlsh = 'XZ1'")), 1);
        Query u(b.db, QStringLiteral("select fjzt, fjydzt, yjrq, fkxm from zf_fjb where fjbh = 'B-1'"));
        u.exec();
        QVERIFY(u.next());
        QCOMPARE(u.str("fjzt"), QStringLiteral("空闲"));
        QCOMPARE(u.str("fjydzt"), QStringLiteral("空闲"));
        QCOMPARE(u.date("yjrq"), kToday.addDays(900));
        QCOMPARE(u.str("fkxm"), QString());
        QCOMPARE(scalar(b.db, QStringLiteral("select sfrz from zf_fkxxb where iid = :t"),
                        {{QStringLiteral("t"), b.tenant}})
                     .toString(),
                 QStringLiteral("否"));
        QCOMPARE(scalar(b.db, QStringLiteral("select fjh from zf_fkxxb where iid = :t"),
                        {{QStringLiteral("t"), namesake}})
                     .toString(),
                 QStringLiteral("X-9"));
    }

    void cancelRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("operatorCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("not the administrator") << "let"
                                               << "op1"
                                               << "您不是admin用户不能使用本功能！";
        QTest::newRow("free unit") << ""
                                   << "admin"
                                   << "此编号是空闲状态，不用取消！";
        QTest::newRow("let by a contract in force") << "contract"
                                                    << "admin"
                                                    << "此编号由生效的合同出租，不能取消出租！";
        QTest::newRow("reserved") << "reserved"
                                  << "admin"
                                  << "此编号已被预订，不能取消出租！";
    }
    void cancelRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, operatorCode);
        QFETCH(QString, message);
        Board b;
        if (setup == "let")
            b.let();
        if (setup == "contract") {
            exec(b.db, QStringLiteral("insert into zf_htb (djh, htbh, htzt) values ('D1', 'HT1', '生效')"));
            exec(b.db,
                 QStringLiteral(
                     "update zf_fjb set fjzt = '已租', htbh = 'HT1', fkiid = :t where fjbh = 'B-1'"),
                 {{QStringLiteral("t"), b.tenant}});
        }
        if (setup == "reserved")
            exec(b.db, QStringLiteral("update zf_fjb set fjzt = '预订', fjydzt = '预订' where fjbh = 'B-1'"));
        const QString before = b.digest();
        try {
            cancelLetting(b.db, b.local, QStringLiteral("B-1"), operatorCode, kToday);
            QFAIL("cancelled");
        } catch (const Error &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(b.digest(), before);
    }

    void cancelIsAllOrNothing()
    {
        allOrNothingOnBoth(
            [](Board &b) {
                for (int i = 2; i <= 8; ++i) {
                    b.addUnit(QStringLiteral("B-%1").arg(i));
                    b.let(QStringLiteral("B-%1").arg(i));
                }
            },
            [](Board &b) {
                const QString let =
                    scalar(b.db, QStringLiteral("select min(fjbh) from zf_fjb where fjzt = '已租'"))
                        .toString();
                cancelLetting(b.db, b.local, let, QStringLiteral("admin"), kToday);
            });
    }
};

QTEST_MAIN(TestLetting)
#include "tst_letting.moc"
