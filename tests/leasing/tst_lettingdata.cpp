// The letting's rules without a window: the rent offered from a unit's prices, the days of a
// period, the kind a unit is let by, and what keeps the letting dialog from opening.
#include "support/testdb.h"

#include "core/base/error.h"
#include "core/data/db.h"
#include "leasing/data/letting.h"

#include <QtTest>

using namespace tv;
using namespace tv::leasing;

namespace {

// One test's own database with a unit table to fill. `db` is initialised from `dm`, and members
// are built in the order they are declared, so `dm` must stay above it.
struct Units {
    tvtest::TestDataModule dm;
    QSqlDatabase db = dm.db();

    // Stores one unit. The name is 房 plus `fjbh`, and the building, region 东区 and `czlx` 月 are
    // fixed, which is where the 房F, 东区 and 月 expected further down come from.
    void add(const QString &fjbh, const QString &fjzt, const QString &fjydzt, double month, double day,
             double year)
    {
        exec(db,
             QStringLiteral(
                 "insert into zf_fjb (fjbh, fjmc, fjlx, ssqy, fjzt, fjydzt, yzjg, rzjg, nzjg, czlx) "
                 "values (:b, :m, '一号楼', '东区', :s, :y, :pm, :pd, :py, '月')"),
             {{QStringLiteral("b"), fjbh},
              {QStringLiteral("m"), QStringLiteral("房") + fjbh},
              {QStringLiteral("s"), fjzt},
              {QStringLiteral("y"), fjydzt},
              {QStringLiteral("pm"), month},
              {QStringLiteral("pd"), day},
              {QStringLiteral("py"), year}});
    }
};

} // namespace

class TestLettingData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data in Qt Test: the test functions below are repeated for each row added here.
    void initTestCase_data() { tvtest::addEngineRows(); }

    // The rent offered is the unit's price (whole cents) times the months, days or years of the
    // period walked from its start, in whole cents however the price multiplies in binary.
    void rentFromTheUnitsPrices_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("price");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("count");
        // The expected length counts both end days: 31 January to 29 April 2024 is 1 + 29 + 31 +
        // 29 = 90.
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("cents");
        // 3 × 1000.35 is 3001.0499... in binary: the offer is whole cents. The period of months
        // from a month end ends a day before the clamped month end.
        QTest::newRow("three months") << int(PriceKind::Month) << 1000.35 << QDate(2024, 1, 31) << 3 << 90
                                      << qint64(300105);
        QTest::newRow("seven days") << int(PriceKind::Day) << 33.33 << QDate(2024, 6, 10) << 7 << 7
                                    << qint64(23331);
        // 1 March 2024 to 28 February 2026 is 2 × 365 days, because 29 February 2024 falls before
        // the start.
        QTest::newRow("two years") << int(PriceKind::Year) << 12000.01 << QDate(2024, 3, 1) << 2 << 730
                                   << qint64(2400002);
        QTest::newRow("part of a month by the day") << int(PriceKind::Day) << 33.33 << QDate(2024, 2, 10) << 20
                                                    << 20 << qint64(66660);
        // 12 days of January, 29 of February and 4 of March make 45, and 45 × 33.33 is 1499.85.
        QTest::newRow("45 days over a month end") << int(PriceKind::Day) << 33.33 << QDate(2024, 1, 20) << 45
                                                  << 45 << qint64(149985);
        // 2024 is a leap year, hence 366 days, yet the rent comes from the 12 months: 12 × 1000.10
        // = 12001.20.
        QTest::newRow("twelve months of 1000.10") << int(PriceKind::Month) << 1000.1 << QDate(2024, 1, 1) << 12
                                                  << 366 << qint64(1200120);
    }
    void rentFromTheUnitsPrices()
    {
        QFETCH(int, kind);
        QFETCH(double, price);
        QFETCH(QDate, start);
        QFETCH(int, count);
        QFETCH(int, days);
        QFETCH(qint64, cents);
        Units u;
        // The same price goes into the month, day and year columns, so the row's price applies
        // whatever its kind, and the day price read below equals it too.
        u.add(QStringLiteral("A1"), kFree, kFree, price, price, price);
        const LettingPeriod period = lettingPeriod(PriceKind(kind), start, count);
        QCOMPARE(period.days, days);
        QCOMPARE(unitRent(u.db, QStringLiteral("A1"), PriceKind(kind), count, period.days),
                 std::optional<Money>(Money::fromCents(cents)));
        // An unknown unit gives no value at all, which a caller can tell apart from a rent of 0.
        QCOMPARE(unitRent(u.db, QStringLiteral("none"), PriceKind(kind), count, period.days), std::nullopt);
        QCOMPARE(unitPrice(u.db, QStringLiteral("A1"), PriceKind::Day), std::optional<double>(price));
        QCOMPARE(unitPrice(u.db, QStringLiteral("none"), PriceKind::Day), std::nullopt);
    }

    void daysAndKinds()
    {
        QCOMPARE(daysIncluded(QDate(2024, 2, 1), QDate(2024, 2, 29)), 29);
        // Both ends count, so a period that starts and ends on the same day has one day, not none.
        QCOMPARE(daysIncluded(QDate(2024, 6, 10), QDate(2024, 6, 10)), 1);
        QCOMPARE(priceKindOf(QStringLiteral("年")), PriceKind::Year);
        QCOMPARE(priceKindOf(QStringLiteral("月")), PriceKind::Month);
        QCOMPARE(priceKindOf(QStringLiteral("日")), PriceKind::Day);
        // An empty kind falls back to letting by the day.
        QCOMPARE(priceKindOf(QString()), PriceKind::Day);
    }

    void whatKeepsALettingFromStarting()
    {
        // The units differ in `fjzt` and `fjydzt`. B is free but reserved and still starts a
        // letting, with its booking; R and L are refused for their `fjzt`.
        Units u;
        u.add(QStringLiteral("F"), kFree, kFree, 1000, 50, 10000);
        u.add(QStringLiteral("B"), kFree, kReserved, 1000, 50, 10000);
        u.add(QStringLiteral("R"), kReserved, kReserved, 1000, 50, 10000);
        u.add(QStringLiteral("L"), kLet, kFree, 1000, 50, 10000);
        exec(u.db, QStringLiteral("insert into zf_ydb (fjbh, fjmc, tell, bz, yj, ssqy) "
                                  "values ('B', '房B', '13800000000', '下周入住', 300.5, '东区')"));

        // A unit that does not exist gives an empty result; the refusals at the end throw instead.
        QCOMPARE(lettingStart(u.db, QStringLiteral("none")).has_value(), false);
        const std::optional<LettingStart> free = lettingStart(u.db, QStringLiteral("F"));
        QVERIFY(free);
        QCOMPARE(free->fjmc, QStringLiteral("房F"));
        QCOMPARE(free->ssqy, QStringLiteral("东区"));
        QCOMPARE(free->czlx, QStringLiteral("月"));
        QVERIFY(!free->reserved);
        const std::optional<LettingStart> booked = lettingStart(u.db, QStringLiteral("B"));
        // The `&&` chain reads `booked` only once it is known to hold a value, and a failed
        // QVERIFY leaves the test before the lines below dereference it.
        QVERIFY(booked && booked->reserved && booked->booking);
        QCOMPARE(booked->guestPhone, QStringLiteral("13800000000"));
        QCOMPARE(booked->guestNote, QStringLiteral("下周入住"));
        QCOMPARE(booked->guestDeposit, Money::fromCents(30050));
        QCOMPARE(bookingDeposit(u.db, QStringLiteral("B")), std::optional<Money>(Money::fromCents(30050)));
        // Without a booking row there is no deposit, as opposed to a deposit of 0.
        QCOMPARE(bookingDeposit(u.db, QStringLiteral("F")), std::nullopt);

        for (auto [fjbh, message] :
             {std::pair{QStringLiteral("R"), kReservedNotLetMessage},
              std::pair{QStringLiteral("L"), QStringLiteral("此房间已租,请进行续租操作！")}}) {
            try {
                // The result is dropped on purpose: the expected outcome is the exception and its
                // message.
                lettingStart(u.db, fjbh);
                QFAIL("refused unit started a letting");
            } catch (const Error &e) {
                QCOMPARE(e.message(), message);
            }
        }
    }
};

QTEST_MAIN(TestLettingData)
#include "tst_lettingdata.moc"
