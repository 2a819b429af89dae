/*
 * Pins down the value helpers that turn typed text and stored doubles into amounts, decimals,
 * dates and lists, and back into text, and the numeric filter on a line edit. Most slots are
 * driven by a table: the matching _data slot fills the rows, and Qt Test calls the slot once per
 * row, which fetches its inputs by column name. The slots share no state, so they may run in any
 * order or singly. Rounding is the common thread, since amounts pass through whole cents before
 * they are printed or put into words.
 */
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/ui/validators.h"
#include "core/data/logincontext.h"

#include <QLineEdit>
#include <QTest>
#include <cmath>

// QFETCH needs the same name and exact type as the addColumn call in the _data slot, so a column
// and its fetch must be changed together.
class TestHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void capitals_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expected");
        // Zeros at the end of a group are not read out, and 整 closes an amount that has no 分.
        QTest::newRow("1500") << "1500"
                              << "壹仟伍佰元整";
        QTest::newRow("101") << "101"
                             << "壹佰零壹元整";
        QTest::newRow("1001") << "1001"
                              << "壹仟零壹元整";
        QTest::newRow("1010") << "1010"
                              << "壹仟零壹拾元整";
        // 100001 splits into 10 万 and 0001: the run of three zeros gives a single 零.
        QTest::newRow("100001") << "100001"
                                << "壹拾万零壹元整";
        QTest::newRow("10000500") << "10000500"
                                  << "壹仟万零伍佰元整";
        QTest::newRow("100000000") << "100000000"
                                   << "壹亿元整";
        // 300005000 is 3 亿, 0000 万 and 5000. The last group has no leading zero of its own, so the
        // 零 here stands for the empty 万 group, whose unit is left out.
        QTest::newRow("300005000") << "300005000"
                                   << "叁亿零伍仟元整";
        QTest::newRow("12000.5") << "12000.5"
                                 << "壹万贰仟元伍角整";
        QTest::newRow("10.50") << "10.50"
                               << "壹拾元伍角整";
        // An empty 角 before a 分 is read as 零, and no 整 follows because the amount goes down to the
        // last unit.
        QTest::newRow("12.05") << "12.05"
                               << "壹拾贰元零伍分";
        QTest::newRow("1.25") << "1.25"
                              << "壹元贰角伍分";
        QTest::newRow("1234567890") << "1234567890"
                                    << "壹拾贰亿叁仟肆佰伍拾陆万柒仟捌佰玖拾元整";
        // Empty text is not treated as zero: it gives the bare closing 整, while "0" gives 零元整.
        QTest::newRow("empty") << ""
                               << "整";
        QTest::newRow("zero") << "0"
                              << "零元整";
        QTest::newRow("half") << "0.5"
                              << "伍角整";
        QTest::newRow("negative") << "-5"
                                  << "负伍元整";
        QTest::newRow("negative fraction") << "-1.25"
                                           << "负壹元贰角伍分";
        QTest::newRow("yi digit zero") << "1000000000"
                                       << "壹拾亿元整";
        // 1005000000 is 10 亿 and 0500 万: the 零 marks the missing thousands inside the 万 group.
        QTest::newRow("yi digit zero, wan group") << "1005000000"
                                                  << "壹拾亿零伍佰万元整";
        QTest::newRow("wan group zero") << "100000001"
                                        << "壹亿零壹元整";
    }
    void capitals()
    {
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        QCOMPARE(tv::AmountToChineseCapitals(amount), expected);
    }

    void capitalsOfStoredAmounts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        // Doubles near 50 lie about 7.1e-15 apart, and the addend is just over half of that, so
        // the sum really is the next double after 50.05. Rounding to 5005 cents must remove it
        // before the words are made.
        QTest::newRow("float noise") << (50.05 + 0.000000000000004) << "伍拾元零伍分";
        QTest::newRow("sum of floats") << (0.1 + 0.2) << "叁角整";
        QTest::newRow("whole") << 2000.0 << "贰仟元整";
        QTest::newRow("zero") << 0.0 << "零元整";
        QTest::newRow("negative") << -300.5 << "负叁佰元伍角整";
    }
    void capitalsOfStoredAmounts()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(tv::AmountToChineseCapitals(tv::Money::fromDb(QVariant(amount))), expected);
    }

    void roundTo_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // 0.125 and 0.375 are exact in binary, so they are true ties: 12.5 goes to the even 12,
        // and 37.5 to the even 38.
        QTest::newRow("0.125") << 2 << 0.125 << 0.12;
        QTest::newRow("0.375") << 2 << 0.375 << 0.38;
        QTest::newRow("2.5") << 0 << 2.5 << 2.0;
        QTest::newRow("3.5") << 0 << 3.5 << 4.0;
        QTest::newRow("-2.5") << 0 << -2.5 << -2.0;
        // 2.675 has no exact double; the nearest one lies slightly below it, so this is no tie and
        // rounds down. The same holds for 1.005.
        QTest::newRow("2.675 below half") << 2 << 2.675 << 2.67;
        QTest::newRow("1.005 below half") << 2 << 1.005 << 1.0;
        QTest::newRow("ordinary") << 2 << 12.3456 << 12.35;
        // A negative count of decimals acts as 0: 7.5 is a tie that goes to the even 8. Rounding
        // to tens would give 10.
        QTest::newRow("no decimals asked") << -1 << 7.5 << 8.0;
    }
    void roundTo()
    {
        QFETCH(int, decimals);
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(tv::RoundTo(decimals, value), expected);
    }

    // An amount as stored: to the cent, half to even, and a rest below half a cent is a plain 0
    // (never -0, which would print as "-0.00").
    void cents_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // The product is 270.80625, which is above the half cent at 270.805 and so rounds up.
        QTest::newRow("area times price") << 33.33 * 8.125 << "270.81";
        QTest::newRow("half to even down") << 2.675 << "2.67";
        QTest::newRow("half to even up") << 0.375 << "0.38";
        QTest::newRow("negative rest") << -0.00375 << "0.00";
        QTest::newRow("negative amount") << -12.125 << "-12.12";
    }
    void cents()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        const tv::Money m = tv::Money::fromDouble(value);
        QCOMPARE(m.toFixed(), expected);
        // The sign bit is tested because -0.0 == 0.0 holds, so a plain comparison would not notice
        // a negative zero.
        QVERIFY(!std::signbit(m.toDouble()) || !m.isZero());
    }

    void splitToList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a|b") << "a|b" << QStringList{"a", "b"};
        // A separator at the end yields a last empty item, and empty text yields one empty item
        // rather than an empty list, so code counting the parts must allow for it.
        QTest::newRow("a|") << "a|" << QStringList{"a", ""};
        QTest::newRow("empty") << "" << QStringList{""};
        QTest::newRow("rights") << "新增保存|修改删除|" << QStringList{"新增保存", "修改删除", ""};
    }
    void splitToList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(tv::SplitToList(text, QStringLiteral("|")), expected);
    }

    void numericFieldFiltersPastedText()
    {
        QLineEdit e;
        tv::installNumericFilter(&e);
        // QLineEdit checks insert() against its validator but not setText(), so the paste has to
        // be imitated with insert().
        e.insert(QStringLiteral("12a3.5")); // a paste of text with a letter is refused whole
        QVERIFY(!e.text().contains(QLatin1Char('a')));
        e.clear();
        e.insert(QStringLiteral("-12.50"));
        QCOMPARE(e.text(), QStringLiteral("-12.50"));
    }

    // Typed dates: the year in four digits, month and day with or without a leading zero.
    void parseDateForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // null: refused
        QTest::newRow("padded") << "2025-01-05" << QDate(2025, 1, 5);
        QTest::newRow("no leading zeros") << "2025-1-5" << QDate(2025, 1, 5);
        QTest::newRow("month padded only") << " 2025-01-5 " << QDate(2025, 1, 5);
        QTest::newRow("day padded only") << "2024-2-29" << QDate(2024, 2, 29);
        QTest::newRow("no such day") << "2023-2-29" << QDate();
        QTest::newRow("month 13") << "2025-13-1" << QDate();
        QTest::newRow("three-digit day") << "2025-1-005" << QDate();
        QTest::newRow("short year") << "25-1-5" << QDate();
        QTest::newRow("other separator") << "2025/1/5" << QDate();
        QTest::newRow("trailing text") << "2025-1-5x" << QDate();
    }
    void parseDateForms()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        bool ok = false;
        // A refused text gives a null date, which equals the null QDate of its row, and the flag
        // must agree with it.
        QCOMPARE(tv::parseDate(text, &ok), date);
        QCOMPARE(ok, date.isValid());
        if (ok)
            QCOMPARE(tv::formatDate(tv::parseDate(text, &ok)), date.toString(QStringLiteral("yyyy-MM-dd")));
    }

    void parsing()
    {
        bool ok = false;
        const std::optional<tv::Money> typed = tv::parseAmount(QStringLiteral(" 12.5 "));
        QVERIFY(typed);
        QCOMPARE(typed->cents(), 1250);
        // Empty text is accepted as a zero amount; an empty optional is kept for text that is
        // refused, such as "1,5".
        const std::optional<tv::Money> empty = tv::parseAmount(QString());
        QVERIFY(empty);
        QVERIFY(empty->isZero());
        QVERIFY(!tv::parseAmount(QStringLiteral("1,5")));
        QCOMPARE(tv::parseNumber(QStringLiteral(" 12.5 "), &ok), 12.5);
        QVERIFY(ok);
        tv::parseNumber(QStringLiteral("1,5"), &ok);
        QVERIFY(!ok);
        QCOMPARE(tv::parseDate(QStringLiteral("2024-02-29"), &ok), QDate(2024, 2, 29));
        QVERIFY(ok);
        tv::parseDate(QStringLiteral("2023-02-29"), &ok);
        QVERIFY(!ok);
        // An empty date is null yet ok, so callers must read the flag, not the null date, to
        // detect a refusal.
        QVERIFY(tv::parseDate(QString(), &ok).isNull());
        QVERIFY(ok);
        QCOMPARE(tv::formatDecimal(0.1 + 0.2), QStringLiteral("0.3"));
        // formatAmount drops the trailing zero, unlike toFixed, which keeps two decimals.
        QCOMPARE(tv::formatAmount(tv::Money::fromDouble(0.1 + 0.2)), QStringLiteral("0.3"));
    }

    // A typed decimal that is not an amount has at most twelve whole digits: the largest shows
    // in lists without an exponent; beyond it the refusal names the field.
    void decimalBounds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << true << 0.0;
        QTest::newRow("largest") << "999999999999.999" << true << 999999999999.999;
        QTest::newRow("largest negative") << "-999999999999.5" << true << -999999999999.5;
        QTest::newRow("exponent inside") << "1.5e11" << true << 1.5e11;
        // 1000000000000 is the smallest whole number with thirteen digits, so it sits right on the
        // bound.
        QTest::newRow("thirteen whole digits") << "1000000000000" << false << 0.0;
        QTest::newRow("negative, thirteen digits") << "-1000000000000" << false << 0.0;
        QTest::newRow("twenty-six digits") << "99999999999999999999999999" << false << 0.0;
        QTest::newRow("exponent beyond") << "1e26" << false << 0.0;
    }
    void decimalBounds()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        // Both flags start at the opposite of what is expected, so the checks pass only if
        // parseDecimal writes each of them on success and on refusal alike.
        bool ok = !accepted, tooLarge = accepted;
        QCOMPARE(tv::parseDecimal(text, &ok, &tooLarge), value);
        QCOMPARE(ok, accepted);
        QCOMPARE(tooLarge, !accepted);
        if (accepted) {
            QCOMPARE(tv::decimalOf(text, QStringLiteral("建筑面积"), QStringLiteral("no")), value);
            QVERIFY(!tv::formatDecimal(value).contains(QLatin1Char('e')));
            return;
        }
        try {
            // The optional last argument comes back as the error's field(), telling the caller
            // which input was refused.
            tv::decimalOf(text, QStringLiteral("建筑面积"), QStringLiteral("no"), QStringLiteral("Edit3"));
            QFAIL("accepted");
        } catch (const tv::FieldError &e) {
            QCOMPARE(e.message(), QStringLiteral("建筑面积的数值太大，整数部分最多12位！"));
            QCOMPARE(e.field(), QStringLiteral("Edit3"));
        }
        // Text that is no number keeps the field's own refusal.
        try {
            // The added letter makes even an oversized number unreadable, so the caller's own
            // message must win over the too-large one.
            tv::decimalOf(text + QLatin1Char('x'), QStringLiteral("建筑面积"), QStringLiteral("no"));
            QFAIL("accepted");
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), QStringLiteral("no"));
        }
    }
};

// QTEST_MAIN creates a QApplication when Qt Widgets is linked, and the QLineEdit above cannot be
// constructed without one.
QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
