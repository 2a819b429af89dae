#include "core/base/error.h"
#include "core/base/money.h"
#include "core/base/values.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <functional>
#include <optional>

using tv::Money;

namespace {

const QString kTooLarge = QStringLiteral("金额太大，整数部分最多13位！");

// The message of the tv::Error an action throws, or an empty text when it throws none.
QString refusal(const std::function<void()> &action)
{
    try {
        action();
    } catch (const tv::Error &e) {
        return e.message();
    }
    return {};
}

// Capitals read back to cents, by the reading a clerk gives them: a digit takes the place unit
// after it (拾 佰 仟), 万 multiplies what its group holds, 亿 everything before it, 元 closes the
// whole yuan, 角 and 分 the cents. A digit without its unit, or anything else, reads as nothing.
std::optional<qint64> capitalsCents(const QString &text)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    qint64 total = 0, wan = 0, section = 0, digit = 0, whole = 0, cents = 0;
    bool negative = false, ended = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const qsizetype d = digits.indexOf(c);
        if (ended)
            return std::nullopt;
        if (c == QChar(u'负') && i == 0) {
            negative = true;
        } else if (d >= 0) {
            if (digit != 0)
                return std::nullopt; // two digits in a row: one lacks its unit
            digit = d;
        } else if (c == QChar(u'拾') || c == QChar(u'佰') || c == QChar(u'仟')) {
            if (digit == 0)
                return std::nullopt;
            section += digit * (c == QChar(u'拾') ? 10 : c == QChar(u'佰') ? 100 : 1000);
            digit = 0;
        } else if (c == QChar(u'万')) {
            wan = (section + digit) * 10000;
            section = digit = 0;
        } else if (c == QChar(u'亿')) {
            total = (total + wan + section + digit) * 100000000;
            wan = section = digit = 0;
        } else if (c == QChar(u'元')) {
            whole = total + wan + section + digit;
            total = wan = section = digit = 0;
        } else if (c == QChar(u'角') || c == QChar(u'分')) {
            if (digit == 0 || total + wan + section != 0)
                return std::nullopt;
            cents += digit * (c == QChar(u'角') ? 10 : 1);
            digit = 0;
            ended = c == QChar(u'分');
        } else if (c == QChar(u'整')) {
            ended = true;
        } else {
            return std::nullopt;
        }
    }
    if (!ended || digit != 0 || total + wan + section != 0)
        return std::nullopt;
    const qint64 c = whole * 100 + cents;
    return negative ? -c : c;
}

// n / d rounded half to even, on integers (d > 0).
qint64 halfEven(__int128 n, __int128 d)
{
    __int128 q = n / d, r = n % d;
    if (r < 0) {
        q -= 1;
        r += d;
    }
    if (2 * r > d || (2 * r == d && (q & 1) != 0))
        q += 1;
    return qint64(q);
}

// Amounts of every size up to the largest, both signs: a fixed table of edges and values drawn
// from a fixed seed, so that a failure comes back on every run.
QList<qint64> propertyAmounts()
{
    QList<qint64> out{0, 1, -1, 5, 50, 99, 100, 101, 12345, 99999999, 100000000, 10000000000,
                      100000000000000, 100000000000001, 123456789012345, 500000000000000,
                      Money::kMaxCents - 1, Money::kMaxCents, 999999999999990, 100000000000000 - 1};
    for (qsizetype i = 0, n = out.size(); i < n; ++i)
        out << -out[i];
    QRandomGenerator random(45);
    for (int i = 0; i < 3000; ++i) {
        const int digits = random.bounded(1, 16); // 1 to 15 digits of cents
        qint64 c = 0;
        for (int k = 0; k < digits; ++k)
            c = c * 10 + random.bounded(10);
        out << (random.bounded(2) ? -c : c);
    }
    return out;
}

} // namespace

class TestMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Typed text: what parses, to which cents; what is refused.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("tooLarge");
        const auto row = [](const char *name, const char *text, bool ok, qint64 cents, bool tooLarge = false) {
            QTest::newRow(name) << QString::fromUtf8(text) << ok << cents << tooLarge;
        };
        row("empty", "", true, 0);
        row("blank", "   ", true, 0);
        row("whole", "1500", true, 150000);
        row("spaces", " 12.5 ", true, 1250);
        row("two places", "0.07", true, 7);
        row("leading point", ".5", true, 50);
        row("trailing point", "3.", true, 300);
        row("plus", "+4.10", true, 410);
        row("negative", "-12.34", true, -1234);
        row("exponent", "1e3", true, 100000);
        row("small exponent", "1.5e-3", true, 0);
        row("exponent to a tie", "1.25E-1", true, 12);
        row("tie to even down", "0.125", true, 12);
        row("tie to even up", "0.375", true, 38);
        // The digits typed, not the double nearest to them (2.67499…).
        row("tie as typed", "2.675", true, 268);
        row("negative tie", "-0.125", true, -12);
        row("above the tie", "0.12500000000000000001", true, 13);
        row("many places", "10.0049", true, 1000);
        row("grouping", "1,234.5", true, 123450);
        row("largest", "9999999999999.99", true, 999999999999999);
        row("largest negative", "-9999999999999.99", true, -999999999999999);
        row("thirteen digits and places", "1234567890123.789", true, 123456789012379);
        row("grouped thirteen digits", "9,999,999,999,997.005", true, 999999999999700);
        row("below the rounding to too large", "9999999999999.994999", true, 999999999999999);
        row("comma", "1,5", false, 0);
        row("group of four", "1234,567", false, 0);
        row("letters", "12a", false, 0);
        row("two points", "1.2.3", false, 0);
        row("sign only", "-", false, 0);
        row("point only", ".", false, 0);
        row("bare exponent", "1e", false, 0);
        row("infinite", "inf", false, 0);
        row("not a number", "nan", false, 0);
        row("wide digits", "１２", false, 0);
        // More whole digits than an amount holds: refused as too large, never stored as 0, as a
        // wrapped number or as an approximation.
        row("huge exponent", "1e30", false, 0, true);
        row("fourteen digits", "12345678901234", false, 0, true);
        row("rounds up to too large", "9999999999999.995", false, 0, true);
        row("sixteen digits and places", "1234567890123456.789", false, 0, true);
        row("grouped nineteen digits", "9,999,999,999,999,999,997.00", false, 0, true);
        row("negative too large", "-1e13", false, 0, true);
        row("twenty-six digits", "12345678901234567890123456", false, 0, true);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, cents);
        QFETCH(bool, tooLarge);
        bool good = !ok, large = !tooLarge;
        QCOMPARE(Money::parse(text, &good, &large).cents(), cents);
        QCOMPARE(good, ok);
        QCOMPARE(large, tooLarge);
        const std::optional<Money> typed = tv::parseAmount(text);
        QCOMPARE(typed.has_value(), ok);
        if (typed)
            QCOMPARE(*typed, Money::fromCents(cents));
        // A field's refusal says which: too large, or not a number.
        try {
            const Money m = tv::amountOf(text, QStringLiteral("应收金额"), QStringLiteral("不是数字"), QStringLiteral("ysfje"));
            QVERIFY(ok);
            QCOMPARE(m.cents(), cents);
        } catch (const tv::FieldError &e) {
            QVERIFY(!ok);
            QCOMPARE(e.field(), QStringLiteral("ysfje"));
            QCOMPARE(e.message(), tooLarge ? QStringLiteral("应收金额太大，整数部分最多13位！") : QStringLiteral("不是数字"));
        }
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
        QTest::newRow("largest") << qint64(999999999999999) << "9999999999999.99"
                                 << "9999999999999.99";
        QTest::newRow("smallest qint64") << std::numeric_limits<qint64>::min() << "-92233720368547758.08"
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
        // Both forms of an amount read back to it.
        if (!Money::holds(cents))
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
        QTest::newRow("twelve digits") << qint64(99999999999999) << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
        QTest::newRow("rounding cents") << qint64(1000000001) << "壹仟万元零壹分";
        QTest::newRow("ten thousand yi") << qint64(100000000000000) << "壹万亿元整";
        QTest::newRow("thirteen digits") << qint64(123456789012300)
                                         << "壹万贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁元整";
        QTest::newRow("empty yi group") << qint64(100000000000001) << "壹万亿元零壹分";
        QTest::newRow("yi group with a zero") << qint64(100010000000000) << "壹万零壹亿元整";
        QTest::newRow("largest") << qint64(999999999999999)
                                 << "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
        QTest::newRow("largest negative") << qint64(-999999999999999)
                                          << "负玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
    }
    void capitals()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, expected);
        QCOMPARE(Money::fromCents(cents).toChineseCapitals(), expected);
        QCOMPARE(tv::AmountToChineseCapitals(Money::fromCents(cents)), expected);
        QCOMPARE(capitalsCents(expected), std::optional<qint64>(cents));
    }

    // The capitals of a text as typed, beyond an amount's digits too (a template's value).
    void capitalsText()
    {
        QCOMPARE(tv::AmountToChineseCapitals(QStringLiteral("1234567890123456")),
                 QStringLiteral("壹仟贰佰叁拾肆万伍仟陆佰柒拾捌亿玖仟零壹拾贰万叁仟肆佰伍拾陆元整"));
        QCOMPARE(tv::AmountToChineseCapitals(QStringLiteral("10000000000000000")), QStringLiteral("壹亿亿元整"));
        QCOMPARE(tv::AmountToChineseCapitals(QStringLiteral("100000000000000.5")), QStringLiteral("壹佰万亿元伍角整"));
    }

    // The one rounding rule, shared by fromDouble and the rounding of decimals.
    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("refused");
        QTest::newRow("tie down") << 0.125 << qint64(12) << false;
        QTest::newRow("tie up") << 0.375 << qint64(38) << false;
        QTest::newRow("stored below the tie") << 2.675 << qint64(267) << false;
        QTest::newRow("negative tie") << -12.125 << qint64(-1212) << false;
        QTest::newRow("negative rest") << -0.00375 << qint64(0) << false;
        QTest::newRow("sum noise") << 0.1 + 0.2 << qint64(30) << false;
        QTest::newRow("large") << 123456789012.34 << qint64(12345678901234) << false;
        QTest::newRow("largest") << 9999999999999.99 << qint64(999999999999999) << false;
        QTest::newRow("largest negative") << -9999999999999.99 << qint64(-999999999999999) << false;
        // Beyond an amount: refused, never 0 or a wrapped number.
        QTest::newRow("just beyond") << 9999999999999.996 << qint64(0) << true;
        QTest::newRow("1e17") << 1e17 << qint64(0) << true;
        QTest::newRow("9.3e16") << 9.3e16 << qint64(0) << true;
        QTest::newRow("-2e17") << -2e17 << qint64(0) << true;
        QTest::newRow("beyond qint64") << 1e300 << qint64(0) << true;
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << qint64(0) << true;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0) << true;
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(qint64, cents);
        QFETCH(bool, refused);
        QCOMPARE(refusal([&] { QCOMPARE(Money::fromDouble(value).cents(), cents); }), refused ? kTooLarge : QString());
        QCOMPARE(Money::tryFromDouble(value).has_value(), !refused);
        QCOMPARE(refusal([&] { QCOMPARE(Money::fromDb(QVariant(value)).cents(), cents); }), refused ? kTooLarge : QString());
        if (!refused)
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
        QTest::newRow("just beyond 13 digits") << 1e8 << 1e5 << qint64(0);
        QTest::newRow("negative beyond") << -1e12 << 1e12 << qint64(0);
        QTest::newRow("amount times a factor") << 0.0 << 1e9 << qint64(99999999999999);
        QTest::newRow("largest amount doubled") << 0.0 << 2.0 << Money::kMaxCents;
        QTest::newRow("not finite") << 1.0 << std::numeric_limits<double>::infinity() << qint64(0);
    }
    void productTooLarge()
    {
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(qint64, factorCents);
        QCOMPARE(refusal([&] {
                     const Money m = factorCents ? Money::fromCents(factorCents).times(quantity)
                                                 : Money::product(price, {quantity});
                     QFAIL(qPrintable(QStringLiteral("gave %1").arg(m.toFixed())));
                 }),
                 kTooLarge);
        // The largest amounts still come out whole.
        QCOMPARE(Money::product(5e12, {1.5}).cents(), 750000000000000LL);
        QCOMPARE(Money::product(9999999999999.99, {1}).cents(), Money::kMaxCents);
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
        QTest::addColumn<bool>("refused");
        QTest::newRow("null") << QVariant() << qint64(0) << false;
        QTest::newRow("typed null") << QVariant(QMetaType::fromType<double>()) << qint64(0) << false;
        QTest::newRow("double") << QVariant(1234.5) << qint64(123450) << false;
        QTest::newRow("double noise") << QVariant(0.1 + 0.2) << qint64(30) << false;
        QTest::newRow("double rest") << QVariant(270.80625) << qint64(27081) << false;
        QTest::newRow("string") << QVariant(QStringLiteral("1234.50")) << qint64(123450) << false;
        QTest::newRow("string negative") << QVariant(QStringLiteral("-0.05")) << qint64(-5) << false;
        QTest::newRow("string largest") << QVariant(QStringLiteral("9999999999999.99")) << qint64(999999999999999) << false;
        QTest::newRow("string exact beyond a double") << QVariant(QStringLiteral("9876543210987.645")) << qint64(987654321098764) << false;
        QTest::newRow("string more places") << QVariant(QStringLiteral("2.675")) << qint64(268) << false;
        QTest::newRow("int") << QVariant(12) << qint64(1200) << false;
        QTest::newRow("long long") << QVariant(qint64(-7)) << qint64(-700) << false;
        QTest::newRow("money") << QVariant::fromValue(Money::fromCents(42)) << qint64(42) << false;
        // Beyond an amount: refused, never 0 or a wrapped number.
        QTest::newRow("double 1e17") << QVariant(1e17) << qint64(0) << true;
        QTest::newRow("long long 1e17") << QVariant(qlonglong(100000000000000000)) << qint64(0) << true;
        QTest::newRow("long long beyond") << QVariant(qlonglong(10000000000000)) << qint64(0) << true;
        QTest::newRow("unsigned beyond qint64") << QVariant(qulonglong(18446744073709551615ULL)) << qint64(0) << true;
        QTest::newRow("string beyond") << QVariant(QStringLiteral("12345678901234.5")) << qint64(0) << true;
    }
    void fromDb()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, cents);
        QFETCH(bool, refused);
        QCOMPARE(refusal([&] { QCOMPARE(Money::fromDb(value).cents(), cents); }), refused ? kTooLarge : QString());
    }

    // What is bound for a column: the double nearest to the cent value, whose shortest text
    // is the decimal amount itself.
    void toDb()
    {
        for (qint64 c : {qint64(0), qint64(1), qint64(-5), qint64(123450), Money::kMaxCents, -Money::kMaxCents}) {
            const Money m = Money::fromCents(c);
            const QVariant v = m.toDb();
            QCOMPARE(v.metaType().id(), QMetaType::Double);
            QCOMPARE(v.toDouble(), m.toFixed().toDouble());
            QCOMPARE(Money::fromDb(v), m);
            QCOMPARE(Money::parse(QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)), m);
        }
    }

    // Every amount, up to the largest accepted and of both signs, is read, written, added,
    // multiplied, divided and converted exactly, or refused as too large: never 0, never a
    // wrapped or approximated value.
    void properties()
    {
        const QList<qint64> amounts = propertyAmounts();
        QRandomGenerator random(4545);
        for (qsizetype i = 0; i < amounts.size(); ++i) {
            const qint64 c = amounts[i];
            const Money m = Money::fromCents(c);
            const QByteArray at = QByteArray::number(c);
            // Text and capitals read back to the amount.
            QVERIFY2(Money::parse(m.toFixed()) == m, at);
            QVERIFY2(Money::parse(m.toString()) == m, at);
            QVERIFY2(capitalsCents(m.toChineseCapitals()) == std::optional<qint64>(c),
                     qPrintable(m.toFixed() + QLatin1Char(' ') + m.toChineseCapitals()));
            // Through what a column holds: the bound double, its shortest text, the numeric text.
            QVERIFY2(Money::fromDb(m.toDb()) == m, at);
            QVERIFY2(Money::fromDouble(m.toDouble()) == m, at);
            QVERIFY2(Money::fromDb(QVariant(QString::number(m.toDouble(), 'g', QLocale::FloatingPointShortest))) == m, at);
            QVERIFY2(Money::fromDb(QVariant(m.toFixed())) == m, at);

            // A typed text with more places gives the amount its digits say, rounded once; so
            // do its exponent and grouped forms.
            const int third = int(random.bounded(10)), rest = int(random.bounded(3));
            const QString typed = m.toFixed() + QString::number(third) + (rest == 1 ? QStringLiteral("1") : QString());
            qint64 tenths = qint64(c) * 10 + (c < 0 ? -third : third); // the value in thousandths
            qint64 expected = halfEven(__int128(tenths) * 10 + (rest == 1 ? (c < 0 ? -1 : 1) : 0), 100);
            bool ok = false, tooLarge = false;
            const Money read = Money::parse(typed, &ok, &tooLarge);
            if (Money::holds(expected)) {
                QVERIFY2(ok && read.cents() == expected, qPrintable(typed));
            } else {
                QVERIFY2(!ok && tooLarge && read.isZero(), qPrintable(typed));
            }
            const QString exponentForm = QString::number(c) + QStringLiteral("e-2");
            QVERIFY2(Money::parse(exponentForm) == m, qPrintable(exponentForm));
            const QString grouped = QLocale::c().toString(qlonglong(c / 100)) ; // "1,234,567"
            if (c / 100 != 0) {
                const QString groupedText = grouped + m.toFixed().mid(m.toFixed().indexOf(QLatin1Char('.')));
                QVERIFY2(Money::parse(groupedText) == m, qPrintable(groupedText));
            }

            // Sums and differences: exact, or refused beyond an amount.
            const qint64 other = amounts[(i * 7 + 3) % amounts.size()];
            const Money o = Money::fromCents(other);
            const __int128 sum = __int128(c) + other, difference = __int128(c) - other;
            const auto exact = [&](__int128 v, const std::function<Money()> &f) {
                const bool holds = v >= -Money::kMaxCents && v <= Money::kMaxCents;
                Money got;
                const QString r = refusal([&] { got = f(); });
                return holds ? (r.isEmpty() && got.cents() == qint64(v)) : r == kTooLarge;
            };
            QVERIFY2(exact(sum, [&] { return m + o; }), at);
            QVERIFY2(exact(difference, [&] { return m - o; }), at);
            QVERIFY2(exact(sum, [&] { Money s = m; s += o; return s; }), at);
            QVERIFY2(exact(difference, [&] { Money s = m; s -= o; return s; }), at);
            QCOMPARE(Money::trySum(m, o).has_value(), sum >= -Money::kMaxCents && sum <= Money::kMaxCents);

            // Products by factors a double holds exactly (k / 2^j): the exact product rounded
            // once, or refused.
            const qint64 k = qint64(random.bounded(1, 1 << 20)) * (random.bounded(2) ? 1 : -1);
            const int j = int(random.bounded(0, 24));
            const double factor = std::ldexp(double(k), -j);
            const __int128 scale = __int128(1) << j;
            const __int128 timesExact = halfEven(__int128(c) * k, scale);
            const bool timesHolds = __int128(c) * k / scale <= Money::kMaxCents + 1 &&
                                    __int128(c) * k / scale >= -Money::kMaxCents - 1;
            QVERIFY2(exact(timesHolds ? timesExact : __int128(Money::kMaxCents) + 1, [&] { return m.times(factor); }),
                     qPrintable(QStringLiteral("%1 × %2").arg(m.toFixed()).arg(factor, 0, 'g', 17)));
            // price × area × months (the area the amount's cents, the months in quarters):
            // the exact product rounded once, or refused.
            const qint64 quarters = random.bounded(1, 64);
            const __int128 productNum = __int128(k) * c * quarters * 100, productDen = scale * 4;
            const bool productHolds = productNum / productDen <= Money::kMaxCents + 1 &&
                                      productNum / productDen >= -Money::kMaxCents - 1;
            QVERIFY2(exact(productHolds ? halfEven(productNum, productDen) : __int128(Money::kMaxCents) + 1,
                           [&] { return Money::product(factor, {double(c), double(quarters) / 4}); }),
                     at);
            // Shared out over a whole number of months: exact, rounded once.
            const int parts = int(random.bounded(1, 1000));
            QVERIFY2(m.dividedBy(parts).cents() == halfEven(c, parts), at);
            QVERIFY2(m.dividedBy(-parts).cents() == halfEven(-__int128(c), parts), at);
        }
    }

    // Shares of an amount: exact where doubles are not, and refused where the share would be
    // beyond an amount (a term typed as 1e-13 months).
    void divisions()
    {
        QCOMPARE(Money::fromCents(999999999999999).dividedBy(12).cents(), 83333333333333LL); // .33 rounds down
        QCOMPARE(Money::fromCents(3).dividedBy(2).cents(), 2LL);                            // tie to even
        QCOMPARE(Money::fromCents(5).dividedBy(2).cents(), 2LL);
        QCOMPARE(Money::fromCents(100000000).dividedBy(0.5).cents(), 200000000LL);
        QCOMPARE(Money::fromCents(1).dividedBy(1e300).cents(), 0LL);
        for (double d : {1e-13, 0.0, -1e-300, std::numeric_limits<double>::infinity()})
            QCOMPARE(refusal([&] { Money::fromCents(100000000).dividedBy(d); }), kTooLarge);
    }

    // Decimals that are not amounts: held exactly for the digits accepted (12 whole, 15 in
    // all), refused beyond them with the field's message; never inf, never cut.
    void decimals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // formatDecimal of the value; empty when refused
        QTest::addColumn<QString>("refusal");
        const auto row = [](const char *name, const char *text, const char *shown, const char *refusal = "") {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(shown) << QString::fromUtf8(refusal);
        };
        const char *notANumber = "倍率不是数字";
        const char *tooLarge = "倍率的数值太大，整数部分最多12位！";
        const char *tooManyDigits = "倍率的数字位数太多，最多15位有效数字！";
        row("empty", "", "0");
        row("plain", "1.5", "1.5");
        row("grouped", "1,234.5", "1234.5");
        row("exponent", "2.5e2", "250");
        row("small exponent", "1e-13", "1e-13");
        row("twelve digits", "999999999999", "999999999999");
        row("fifteen digits", "999999999999.999", "999999999999.999");
        row("fifteen after the point", "0.000123456789012345", "0.000123456789012345");
        row("trailing zeros", "1.50000000000000000000", "1.5");
        row("negative", "-12.25", "-12.25");
        row("not a number", "1.2.3", "", notANumber);
        row("infinite", "inf", "", notANumber);
        row("minus infinite", "-inf", "", notANumber);
        row("thirteen digits", "1000000000000", "", tooLarge);
        row("twenty-six digits", "12345678901234567890123456", "", tooLarge);
        row("exponent too large", "1e15", "", tooLarge);
        row("twelve digits and six places", "999999999999.999939", "", tooManyDigits);
        row("sixteen digits", "1234567.123456789", "", tooManyDigits);
        row("far too small", "1e-400", "", tooManyDigits);
    }
    void decimals()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        bool ok = !refusal.isEmpty();
        const double v = tv::parseDecimal(text, &ok);
        QCOMPARE(ok, refusal.isEmpty());
        if (ok)
            QCOMPARE(tv::formatDecimal(v), shown);
        else
            QCOMPARE(v, 0.0);
        try {
            const double d = tv::decimalOf(text, QStringLiteral("倍率"), QStringLiteral("倍率不是数字"), QStringLiteral("ebl"));
            QVERIFY(refusal.isEmpty());
            QCOMPARE(d, v);
        } catch (const tv::FieldError &e) {
            QCOMPARE(e.message(), refusal);
            QCOMPARE(e.field(), QStringLiteral("ebl"));
        }
        // The number reader without bounds gives 0 for what is not a number.
        bool numberOk = true;
        const double n = tv::parseNumber(text, &numberOk);
        if (!numberOk)
            QCOMPARE(n, 0.0);
    }

    // Every decimal of the digits accepted shows again as typed: what a price or a reading
    // field holds is exactly what the operator wrote.
    void decimalRoundTrip()
    {
        QRandomGenerator random(42);
        for (int i = 0; i < 3000; ++i) {
            const int whole = int(random.bounded(0, 13)), places = int(random.bounded(0, 16 - std::max(whole, 1)));
            QString t = whole ? QString::number(random.bounded(1, 10)) : QStringLiteral("0");
            for (int k = 1; k < whole; ++k)
                t += QString::number(random.bounded(10));
            if (places) {
                t += QLatin1Char('.');
                for (int k = 0; k < places; ++k)
                    t += QString::number(k + 1 == places ? random.bounded(1, 10) : random.bounded(10));
            }
            if (random.bounded(2))
                t.prepend(QLatin1Char('-'));
            bool ok = false;
            const double v = tv::parseDecimal(t, &ok);
            QVERIFY2(ok, qPrintable(t));
            QCOMPARE(QString::number(v, 'f', places), t == QStringLiteral("-0") ? QStringLiteral("0") : t);
        }
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
