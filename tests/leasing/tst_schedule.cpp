// The calendar of receivables: charge periods walked month by month, inspection months and
// the balancing of the last rent line. No database.
#include "leasing/data/schedule.h"

#include "core/base/error.h"
#include "core/base/money.h"

#include <QTest>

using namespace tv;
using namespace tv::leasing;

namespace {
// A malformed string gives an invalid QDate instead of an error, so a typing mistake in a row
// would act like a missing date.
QDate d(const char *iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Period boundaries as "start start ... end": n periods give n + 1 dates.
QString boundaries(const QList<Period> &ps)
{
    // Writes the start of the first period and then each end. If a period does not start on the
    // end of the one before, the word "gap" goes in between, which no expected text contains, so
    // holes and overlaps both fail. No periods give an empty string.
    QStringList out;
    for (const Period &p : ps) {
        if (!out.isEmpty() && out.last() != p.start.toString(Qt::ISODate))
            out << QStringLiteral("gap");
        if (out.isEmpty())
            out << p.start.toString(Qt::ISODate);
        out << p.end.toString(Qt::ISODate);
    }
    return out.join(QLatin1Char(' '));
}
} // namespace

class TestSchedule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void walksPeriods_data()
    {
        QTest::addColumn<int>("cycle");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("until");
        QTest::addColumn<QString>("expected");
        // The end of a period is the day on which the next one starts. The twelfth period
        // therefore ends on 2025-01-15, although the last day covered is 2025-01-14.
        QTest::newRow("monthly from the 15th")
            << 1 << d("2024-01-15") << d("2025-01-14")
            << "2024-01-15 2024-02-15 2024-03-15 2024-04-15 2024-05-15 2024-06-15 2024-07-15 2024-08-15 "
               "2024-09-15 2024-10-15 2024-11-15 2024-12-15 2025-01-15";
        // The day carries over instead of being cut to the end of the month: 31 February 2024 is
        // two days past the 29th and becomes 2 March. Later periods count on from the 2nd and do
        // not return to the 31st. QDate::addMonths would give 29 February instead.
        QTest::newRow("monthly from the 31st skips February")
            << 1 << d("2024-01-31") << d("2024-12-31")
            << "2024-01-31 2024-03-02 2024-04-02 2024-05-02 2024-06-02 2024-07-02 2024-08-02 2024-09-02 "
               "2024-10-02 2024-11-02 2024-12-02 2025-01-02";
        // February 2025 has 28 days, so 30 February becomes 2 March here as well, and the walk
        // stays on the 2nd.
        QTest::newRow("monthly from the 30th over a year end")
            << 1 << d("2024-11-30") << d("2025-03-31")
            << "2024-11-30 2024-12-30 2025-01-30 2025-03-02 2025-04-02";
        QTest::newRow("quarterly") << 3 << d("2024-01-01") << d("2024-12-31")
                                   << "2024-01-01 2024-04-01 2024-07-01 2024-10-01 2025-01-01";
        // A period has to start before the end date. The third would start exactly on 2024-05-01
        // and is left out.
        QTest::newRow("stops on the end day")
            << 1 << d("2024-03-01") << d("2024-05-01") << "2024-03-01 2024-04-01 2024-05-01";
        // The second period starts on 2025-02-15, before the end date, so it is kept at its full
        // two months and not cut off at 2025-03-01.
        QTest::newRow("last period runs past the end")
            << 2 << d("2024-12-15") << d("2025-03-01") << "2024-12-15 2025-02-15 2025-04-15";
        QTest::newRow("yearly") << 12 << d("2024-01-01") << d("2026-12-31")
                                << "2024-01-01 2025-01-01 2026-01-01 2027-01-01";
        // These three rows give no period at all: the end equals the start, lies before it, or is
        // missing. None of them counts as an error.
        QTest::newRow("end on the first day") << 1 << d("2024-05-01") << d("2024-05-01") << "";
        QTest::newRow("end before the first day") << 6 << d("2024-05-01") << d("2024-04-01") << "";
        QTest::newRow("no end date") << 1 << d("2024-05-01") << QDate() << "";
    }
    void walksPeriods()
    {
        QFETCH(int, cycle);
        QFETCH(QDate, from);
        QFETCH(QDate, until);
        QFETCH(QString, expected);
        const QList<Period> ps = walkPeriods(from, until, cycle);
        QCOMPARE(boundaries(ps), expected);
        // A period belongs to the month it starts in. The one from 2024-12-15 to 2025-01-15 counts
        // as December 2024.
        for (const Period &p : ps) {
            QCOMPARE(p.year(), p.start.year());
            QCOMPARE(p.month(), p.start.month());
        }
    }

    // A cycle the screens do not offer is refused instead of walking forever or oddly.
    void refusesOtherCycles_data()
    {
        // Being positive is not enough: 5 and 100 are refused too, while 1, 2, 3, 6 and 12 are
        // accepted in walksPeriods.
        QTest::addColumn<int>("cycle");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -1;
        QTest::newRow("five") << 5;
        QTest::newRow("hundred") << 100;
    }
    void refusesOtherCycles()
    {
        QFETCH(int, cycle);
        try {
            walkPeriods(d("2024-01-01"), d("2025-01-01"), cycle);
            QFAIL("walked");
        } catch (const Error &e) {
            // Comparing the text makes sure that the cycle was the reason and not some other Error
            // thrown on the way.
            QCOMPARE(e.message(), cycleRefusal());
        }
    }

    void plansInspectionMonths_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("months");
        // January 2025 is missing because a thirteenth period would start on 2025-01-15, one day
        // after the end.
        QTest::newRow("from the 15th") << d("2024-01-15") << d("2025-01-14")
                                       << "2024-1 2024-2 2024-3 2024-4 2024-5 2024-6 2024-7 2024-8 2024-9 "
                                          "2024-10 2024-11 2024-12";
        // The starts run 31 January, 2 March, 2 April and so on, so none falls in February. The
        // twelfth is 2025-01-02, still before the end, which brings in January 2025.
        QTest::newRow("from the 31st, no February")
            << d("2024-01-31") << d("2025-01-30")
            << "2024-1 2024-3 2024-4 2024-5 2024-6 2024-7 2024-8 2024-9 2024-10 2024-11 2024-12 2025-1";
        QTest::newRow("end not later") << d("2024-01-31") << d("2024-01-31") << "";
    }
    void plansInspectionMonths()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, months);
        QStringList got;
        // Months are written without a leading zero, so the expected texts say 2024-1 and not
        // 2024-01.
        for (const Period &p : inspectionMonths(start, end))
            got << QStringLiteral("%1-%2").arg(p.year()).arg(p.month());
        QCOMPARE(got.join(QLatin1Char(' ')), months);
    }

    void balancesTheLastRentLine_data()
    {
        // The lists amounts, open and startMonths run in parallel, one entry for each rent line.
        // The index is the position in these lists of the line that takes the difference, or -1 if
        // there is none, and balance is its new amount.
        QTest::addColumn<Money>("total");
        QTest::addColumn<QList<Money>>("amounts");
        QTest::addColumn<QList<bool>>("open");
        QTest::addColumn<QList<int>>("startMonths"); // month offsets from 2024-01-15
        QTest::addColumn<int>("index");
        QTest::addColumn<Money>("balance");
        const auto yuan = [](qint64 y) { return Money::fromCents(y * 100); };
        const QList<Money> twelve(12, yuan(9999));
        QList<int> inOrder;
        for (int i = 0; i < 12; ++i)
            inOrder << i;
        // Eleven lines of 9999 make 109989, which leaves 120000 - 109989 = 10011 for the last one.
        // Its own 9999 does not enter the sum.
        QTest::newRow("12 x 9999 against 120000")
            << yuan(120000) << twelve << QList<bool>(12, true) << inOrder << 11 << yuan(10011);
        // The latest period wins, not the last line read.
        QList<int> shuffled = inOrder;
        // The line that starts eleven months on now stands at position 3, so that is the index
        // expected.
        std::swap(shuffled[3], shuffled[11]);
        QTest::newRow("latest start, not list order")
            << yuan(120000) << twelve << QList<bool>(12, true) << shuffled << 3 << yuan(10011);
        // A paid last period keeps its amount; the latest open one takes the difference to
        // every other line, paid ones and the later paid one included.
        QList<bool> lastPaid(12, true);
        lastPaid[11] = false;
        lastPaid[2] = false;
        QTest::newRow("last paid") << yuan(120000) << twelve << lastPaid << inOrder << 10
                                   << yuan(120000 - 11 * 9999);
        QList<bool> lastTwoPaid(12, true);
        lastTwoPaid[10] = false;
        lastTwoPaid[11] = false;
        QTest::newRow("last two paid") << yuan(120000) << twelve << lastTwoPaid << inOrder << 9 << yuan(10011);
        // The other eleven lines already reach the total, so the last becomes zero. Zero is still
        // accepted; refusesAShortfall covers amounts below it.
        QTest::newRow("total equal to the other lines")
            << yuan(11 * 9999) << twelve << QList<bool>(12, true) << inOrder << 11 << Money();
        QTest::newRow("cents") << yuan(120000) << QList<Money>(12, Money::fromCents(999999))
                               << QList<bool>(12, true) << inOrder << 11 << Money::fromCents(1000011);
        // Periods of 0.10 and 0.20 added as doubles drift off the cent (0.1 + 0.2); the
        // balance is exact.
        QList<Money> tenths;
        // Even positions hold 10 cents and odd ones 20. Without position 11 that leaves six tens
        // and five twenties, 160 cents, so the last line gets 330 - 160 = 170.
        for (int i = 0; i < 12; ++i)
            tenths << Money::fromCents(i % 2 ? 20 : 10);
        QTest::newRow("tenths and fifths") << Money::fromCents(330) << tenths << QList<bool>(12, true)
                                           << inOrder << 11 << Money::fromCents(330 - 6 * 10 - 5 * 20);
        // With no open line there is nothing to adjust, and the result is index -1. The balance in
        // this row is not compared, because the test returns before that.
        QTest::newRow("nothing open") << yuan(120000) << twelve << QList<bool>(12, false) << inOrder << -1
                                      << Money();
        // With no other lines the whole total goes to the single one, replacing its 3050.
        QTest::newRow("one line") << yuan(36600) << QList<Money>{yuan(3050)} << QList<bool>{true}
                                  << QList<int>{0} << 0 << yuan(36600);
    }
    void balancesTheLastRentLine()
    {
        QFETCH(Money, total);
        QFETCH(QList<Money>, amounts);
        QFETCH(QList<bool>, open);
        QFETCH(QList<int>, startMonths);
        QFETCH(int, index);
        QFETCH(Money, balance);
        QList<RentLine> lines;
        // The 15th exists in each month, so addMonths shifts the starts without cutting any day.
        for (int i = 0; i < amounts.size(); ++i)
            lines.append(RentLine{d("2024-01-15").addMonths(startMonths[i]), amounts[i], open[i]});
        const RentBalance b = balanceRent(lines, total);
        QCOMPARE(b.index, index);
        if (index < 0)
            return;
        QCOMPARE(b.amount, balance);
        // The balanced lines add up to the total, to the cent.
        Money sum;
        // The new amount takes the place of the old one only in this sum; balanceRent reports
        // index and amount, and the test applies them.
        for (int i = 0; i < lines.size(); ++i)
            sum += i == index ? b.amount : lines[i].amount;
        QCOMPARE(sum, total);
    }

    // A total below the other rent lines is refused naming the shortfall, never balanced to a
    // negative amount.
    void refusesAShortfall()
    {
        QList<RentLine> lines;
        for (int i = 0; i < 12; ++i)
            lines.append(RentLine{d("2024-01-15").addMonths(i), Money::fromCents(999900), true});
        try {
            // The other eleven lines come to 109989, which is 59989 more than the total of 50000.
            // The refusal must name that figure, in plain digits without separators.
            balanceRent(lines, Money::fromCents(5000000));
            QFAIL("a negative last rent line was accepted");
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), rentShortfallRefusal(Money::fromCents((11 * 9999 - 50000) * 100)));
            QVERIFY(e.message().contains(QStringLiteral("59989")));
        }
    }

    // Which charge lines lie within a term from 2024-03-15 to 2025-03-14: the schedule's own
    // periods (each ending on the next one's start) do, months billed by year and month only
    // when the whole month does.
    void linesWithinTheTerm_data()
    {
        // An empty string stands for a missing date. When a line has no dates of its own, year and
        // month decide instead.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("month"); // year * 100 + month
        QTest::addColumn<QString>("termStart");
        QTest::addColumn<QString>("termEnd");
        QTest::addColumn<bool>("within");
        const QString from = QStringLiteral("2024-03-15"), to = QStringLiteral("2025-03-14");
        QTest::newRow("first period") << "2024-03-15" << "2024-04-15" << 202403 << from << to << true;
        QTest::newRow("last period") << "2025-02-15" << "2025-03-15" << 202502 << from << to << true;
        // The start decides: 2025-03-02 lies within the term, so it does not matter that the
        // period runs on to April. The next row has the same month but starts one day after the
        // term and is out.
        QTest::newRow("last period running past the end")
            << "2025-03-02" << "2025-04-02" << 202503 << from << to << true;
        QTest::newRow("period after the end")
            << "2025-03-15" << "2025-04-15" << 202503 << from << to << false;
        // The end day no longer belongs to the period, so one that ends on 2024-03-15 does not
        // touch a term starting that day.
        QTest::newRow("period ending where the term starts")
            << "2024-02-15" << "2024-03-15" << 202402 << from << to << false;
        QTest::newRow("period without an end") << "2024-06-15" << "" << 202406 << from << to << true;
        QTest::newRow("month within") << "" << "" << 202406 << from << to << true;
        // Without dates the whole month must fit. March 2025 runs to the 31st, past the end on the
        // 14th, and March 2024 begins before the 15th, so both are out.
        QTest::newRow("month the term ends in") << "" << "" << 202503 << from << to << false;
        QTest::newRow("month the term begins in") << "" << "" << 202403 << from << to << false;
        QTest::newRow("month after the end") << "" << "" << 202510 << from << to << false;
        QTest::newRow("month of a term from its first day")
            << "" << "" << 202403 << "2024-03-01" << "2025-02-28" << true;
        // 28 February is the last day of that month in 2025, so the month fits completely.
        QTest::newRow("month of a term to its last day")
            << "" << "" << 202502 << "2024-03-01" << "2025-02-28" << true;
        // A missing end leaves the term open towards the future, and a missing start, in the next
        // row, open towards the past.
        QTest::newRow("term without an end") << "" << "" << 203001 << from << "" << true;
        QTest::newRow("term without a start") << "2020-01-01" << "2020-02-01" << 202001 << "" << to << true;
        // Month 0 splits into year 0 and month 0, which is no date, so the line cannot be placed
        // and counts as outside.
        QTest::newRow("neither dates nor a month") << "" << "" << 0 << from << to << false;
    }
    void linesWithinTheTerm()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, month);
        QFETCH(QString, termStart);
        QFETCH(QString, termEnd);
        QFETCH(bool, within);
        const auto date = [](const QString &iso) { return QDate::fromString(iso, Qt::ISODate); };
        // The combined number is split again here: 202403 gives year 2024 and month 3.
        QCOMPARE(withinTerm(date(start), date(end), month / 100, month % 100, date(termStart), date(termEnd)),
                 within);
    }

    void asksAboutVeryLongTerms()
    {
        // Exactly fifty years is still within the limit, and one day more exceeds it. A missing
        // end date does not count as a long term.
        QVERIFY(!spansMoreThanYears(d("2024-01-01"), d("2074-01-01"), 50));
        QVERIFY(spansMoreThanYears(d("2024-01-01"), d("2074-01-02"), 50));
        QVERIFY(spansMoreThanYears(d("2024-01-01"), d("2224-12-31"), 50));
        QVERIFY(!spansMoreThanYears(d("2024-01-01"), QDate(), 50));
    }
};

// Nothing here uses widgets, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
