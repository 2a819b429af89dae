#include "core/base/error.h"
#include "core/base/money.h"
#include "core/base/values.h"

#include <QTest>

#include <cmath>

using tv::Money;

class TestMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Typed text: what parses, to which cents; what is refused.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("empty") << "" << true << qint64(0);
        QTest::newRow("blank") << "   " << true << qint64(0);
        QTest::newRow("whole") << "1500" << true << qint64(150000);
        QTest::newRow("spaces") << " 12.5 " << true << qint64(1250);
        QTest::newRow("two places") << "0.07" << true << qint64(7);
        QTest::newRow("leading point") << ".5" << true << qint64(50);
        QTest::newRow("trailing point") << "3." << true << qint64(300);
        QTest::newRow("plus") << "+4.10" << true << qint64(410);
        QTest::newRow("negative") << "-12.34" << true << qint64(-1234);
        QTest::newRow("exponent") << "1e3" << true << qint64(100000);
        QTest::newRow("tie to even down") << "0.125" << true << qint64(12);
        QTest::newRow("tie to even up") << "0.375" << true << qint64(38);
        QTest::newRow("as stored double") << "2.675" << true << qint64(267);
        QTest::newRow("many places") << "10.0049" << true << qint64(1000);
        QTest::newRow("large exact") << "12345678901234.56" << true << qint64(1234567890123456);
        QTest::newRow("comma") << "1,5" << false << qint64(0);
        QTest::newRow("letters") << "12a" << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("point only") << "." << false << qint64(0);
        QTest::newRow("infinite") << "inf" << false << qint64(0);
        // More whole digits than an amount column holds: refused, never stored as 0 or rounded.
        QTest::newRow("huge exponent") << "1e30" << false << qint64(0);
        QTest::newRow("seventeen digits") << "12345678901234567" << false << qint64(0);
        QTest::newRow("sixteen digits and places") << "9999999999999999.999" << false << qint64(0);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, cents);
        bool good = !ok;
        QCOMPARE(Money::parse(text, &good).cents(), cents);
        QCOMPARE(good, ok);
        // The same acceptance as the number parser of decimals, up to the size an amount column
        // holds; parseAmount gives the same amount or the same refusal.
        bool numberOk = false;
        const double v = tv::parseNumber(text, &numberOk);
        QCOMPARE(numberOk && std::fabs(v) < 1e16, ok);
        const std::optional<Money> typed = tv::parseAmount(text);
        QCOMPARE(typed.has_value(), ok);
        if (typed)
            QCOMPARE(*typed, Money::fromCents(cents));
    }

    // Text forms: the list form as amounts were shown, and the fixed two-decimal form.
    void format_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("zero") << qint64(0) << "0"
                              << "0.00";
        QTest::newRow("whole") << qint64(150000) << "1500"
                               << "1500.00";
        QTest::newRow("tenths") << qint64(123450) << "1234.5"
                                << "1234.50";
        QTest::newRow("cents") << qint64(7) << "0.07"
                               << "0.07";
        QTest::newRow("negative") << qint64(-5) << "-0.05"
                                  << "-0.05";
        QTest::newRow("negative whole") << qint64(-120000) << "-1200"
                                        << "-1200.00";
        QTest::newRow("large") << qint64(1234567890123456) << "12345678901234.56"
                               << "12345678901234.56";
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-92233720368547758.08"
                                  << "-92233720368547758.08";
    }
    void format()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        QFETCH(QString, fixed);
        const Money m = Money::fromCents(cents);
        QCOMPARE(m.toString(), text);
        QCOMPARE(m.toFixed(), fixed);
        QCOMPARE(tv::formatAmount(m), text);
        // Where 15 significant digits hold the value, the list form is the one decimals have.
        if (cents > -100000000000000LL && cents < 100000000000000LL)
            QCOMPARE(m.toString(), tv::formatDecimal(m.toDouble()));
        // Both forms read back to the same amount (up to 16 digits of yuan).
        if (cents < -10000000000000000LL)
            return;
        bool ok = false;
        QCOMPARE(Money::parse(m.toFixed(), &ok), m);
        QVERIFY(ok);
    }

    void capitals_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << qint64(150000) << "壹仟伍佰元整";
        QTest::newRow("jiao") << qint64(1050) << "壹拾元伍角整";
        QTest::newRow("fen") << qint64(1205) << "壹拾贰元零伍分";
        QTest::newRow("zero") << qint64(0) << "零元整";
        QTest::newRow("negative") << qint64(-125) << "负壹元贰角伍分";
        QTest::newRow("large") << qint64(30000500000) << "叁亿零伍仟元整";
        QTest::newRow("largest") << qint64(99999999999999) << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
        QTest::newRow("rounding cents") << qint64(1000000001) << "壹仟万元零壹分";
    }
    void capitals()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, expected);
        QCOMPARE(Money::fromCents(cents).toChineseCapitals(), expected);
        QCOMPARE(tv::AmountToChineseCapitals(Money::fromCents(cents)), expected);
    }

    // The one rounding rule, shared by fromDouble and the rounding of decimals.
    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("tie down") << 0.125 << qint64(12);
        QTest::newRow("tie up") << 0.375 << qint64(38);
        QTest::newRow("stored below the tie") << 2.675 << qint64(267);
        QTest::newRow("negative tie") << -12.125 << qint64(-1212);
        QTest::newRow("negative rest") << -0.00375 << qint64(0);
        QTest::newRow("sum noise") << 0.1 + 0.2 << qint64(30);
        QTest::newRow("large") << 123456789012.34 << qint64(12345678901234);
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << qint64(0);
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(qint64, cents);
        QCOMPARE(Money::fromDouble(value).cents(), cents);
        if (std::isfinite(value))
            QCOMPARE(Money::fromDouble(tv::RoundTo(2, value)).cents(), cents);
    }

    // Amounts computed from prices and quantities, rounded once.
    void products_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QList<double>>("quantities");
        QTest::addColumn<qint64>("cents");
        // area × price × months
        QTest::newRow("rent") << 8.125 << QList<double>{33.33, 1} << qint64(27081);
        QTest::newRow("rent months") << 12.5 << QList<double>{80.25, 3} << qint64(300938);
        // usage × multiplier × price
        QTest::newRow("meter") << 0.58 << QList<double>{1234, 1.5} << qint64(107358);
        QTest::newRow("tie to even") << 0.25 << QList<double>{0.5} << qint64(12);
        QTest::newRow("negative usage") << 1.1 << QList<double>{-3} << qint64(-330);
        QTest::newRow("no quantity") << 19.99 << QList<double>{} << qint64(1999);
    }
    void products()
    {
        QFETCH(double, price);
        QFETCH(QList<double>, quantities);
        QFETCH(qint64, cents);
        Money m;
        switch (quantities.size()) {
        case 0:
            m = Money::product(price, {});
            break;
        case 1:
            m = Money::product(price, {quantities[0]});
            break;
        default:
            m = Money::product(price, {quantities[0], quantities[1]});
            break;
        }
        QCOMPARE(m.cents(), cents);
    }

    // A product beyond what an amount holds (16 whole digits, as the amount columns do) is
    // refused with the program's message, never given as 0 or as a wrapped number.
    void productTooLarge_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("factorCents"); // 0: Money::product; else Money::times
        QTest::newRow("price × area beyond qint64 cents") << 999999999999.0 << 999999999999.0 << qint64(0);
        QTest::newRow("just beyond 16 digits") << 1e8 << 1e8 << qint64(0);
        QTest::newRow("negative beyond") << -1e12 << 1e12 << qint64(0);
        QTest::newRow("amount times a factor") << 0.0 << 1e9 << qint64(99999999999999);
        QTest::newRow("not finite") << 1.0 << std::numeric_limits<double>::infinity() << qint64(0);
    }
    void productTooLarge()
    {
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(qint64, factorCents);
        try {
            const Money m = factorCents ? Money::fromCents(factorCents).times(quantity)
                                        : Money::product(price, {quantity});
            QFAIL(qPrintable(QStringLiteral("gave %1").arg(m.toFixed())));
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), QStringLiteral("金额太大，整数部分最多16位！"));
        }
        // The largest amount still comes out whole.
        QCOMPARE(Money::product(5e15, {1.5}).cents(), 750000000000000000LL);
        QCOMPARE(Money::fromCents(99999999999999).times(10).cents(), 999999999999990LL);
    }

    void arithmetic()
    {
        const Money a = Money::fromCents(1050), b = Money::fromCents(-325);
        QCOMPARE((a + b).cents(), 725);
        QCOMPARE((a - b).cents(), 1375);
        QCOMPARE((-a).cents(), -1050);
        Money c = a;
        c += b;
        c -= Money::fromCents(25);
        QCOMPARE(c.cents(), 700);
        QVERIFY(b < a && a > b && a >= a && b <= a && a != b && a == Money::fromCents(1050));
        QVERIFY(Money().isZero());
        // A tenth of an amount many times over stays exact, unlike doubles.
        Money sum;
        double dsum = 0;
        for (int i = 0; i < 1000; ++i) {
            sum += Money::parse(QStringLiteral("0.10"));
            dsum += 0.10;
        }
        QCOMPARE(sum.cents(), 10000);
        QVERIFY(dsum != 100.0);
        // Times a factor: once rounded.
        QCOMPARE(Money::fromCents(1001).times(0.5).cents(), 500);  // 5.005 -> 5.00 (tie, even)
        QCOMPARE(Money::fromCents(1003).times(0.5).cents(), 502);  // 5.015 -> 5.02 (tie, even)
        QCOMPARE(Money::fromCents(33333).times(3).cents(), 99999);
        QCOMPARE(Money::fromCents(100).times(1.0 / 3).cents(), 33);
    }

    // Values as the drivers give them: doubles (REAL, numeric under the low-precision policy),
    // decimal strings (numeric under the high-precision policy), integers and NULL.
    void fromDb_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("null") << QVariant() << qint64(0);
        QTest::newRow("typed null") << QVariant(QMetaType::fromType<double>()) << qint64(0);
        QTest::newRow("double") << QVariant(1234.5) << qint64(123450);
        QTest::newRow("double noise") << QVariant(0.1 + 0.2) << qint64(30);
        QTest::newRow("double rest") << QVariant(270.80625) << qint64(27081);
        QTest::newRow("string") << QVariant(QStringLiteral("1234.50")) << qint64(123450);
        QTest::newRow("string negative") << QVariant(QStringLiteral("-0.05")) << qint64(-5);
        QTest::newRow("string large") << QVariant(QStringLiteral("98765432109876.54")) << qint64(9876543210987654);
        QTest::newRow("string more places") << QVariant(QStringLiteral("2.675")) << qint64(267);
        QTest::newRow("int") << QVariant(12) << qint64(1200);
        QTest::newRow("long long") << QVariant(qint64(-7)) << qint64(-700);
        QTest::newRow("money") << QVariant::fromValue(Money::fromCents(42)) << qint64(42);
    }
    void fromDb()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, cents);
        QCOMPARE(Money::fromDb(value).cents(), cents);
    }

    // What is bound for a column: the double nearest to the cent value, whose shortest text
    // is the decimal amount itself.
    void toDb()
    {
        for (qint64 c : {qint64(0), qint64(1), qint64(-5), qint64(123450), qint64(1234567890123456)}) {
            const Money m = Money::fromCents(c);
            const QVariant v = m.toDb();
            QCOMPARE(v.metaType().id(), QMetaType::Double);
            QCOMPARE(v.toDouble(), m.toFixed().toDouble());
            QCOMPARE(Money::fromDb(v), m);
            QCOMPARE(Money::parse(QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)), m);
        }
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
