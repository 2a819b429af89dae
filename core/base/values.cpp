/*
 * Converts amounts, decimals and dates between typed text, values and shown text, and writes
 * amounts in Chinese capitals. The parse functions report a bad entry through flags or an empty
 * optional, while decimalOf, amountOf and requireDateOrder turn it into an exception through
 * refuseField. parseDecimal holds the limits of a typed decimal, and shownDecimal sends a computed
 * figure through formatDecimal and back through parseDecimal, so that what is shown can also be
 * typed.
 */
#include "core/base/values.h"

#include "core/base/error.h"
#include "core/base/decimaltext.h"
#include "core/base/money.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace tv {

// ---- Chinese capitals -------------------------------------------------------------------

namespace {

// The unit of a group of four whole digits counted from the right: 元, 万, 亿, 万亿, 亿亿, …
// (`withHundredMillions` false drops the 亿 of a 万 group whose lower group writes them).
QString groupUnit(qsizetype group, bool withHundredMillions)
{
    if (group == 0)
        return QStringLiteral("元");
    // An odd group brings 万 and each full pair of groups one 亿: group 1 is 万, 2 is 亿, 3 is 万亿, 4
    // is 亿亿.
    QString unit = group % 2 ? QStringLiteral("万") : QString();
    if (withHundredMillions)
        unit += QString(QStringLiteral("亿")).repeated(group / 2);
    return unit;
}

} // namespace

// Works on the characters without making a number of them, so decimals after the second are
// dropped, not rounded. "1050.5" gives 壹仟零伍拾元伍角整.
QString AmountToChineseCapitals(const QString &amountText)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString places[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
    QString text = amountText.trimmed();
    QString out;
    if (text.startsWith(QLatin1Char('-'))) {
        out = QStringLiteral("负");
        text = text.mid(1);
    }
    if (text.isEmpty())
        return out + QStringLiteral("整");
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? text : text.left(dot);
    const QString fracPart = dot < 0 ? QString() : text.mid(dot + 1);
    // Leading zeros carry nothing; a whole part of zero reads "零元" when nothing follows it.
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    bool fracNonZero = false;
    for (QChar c : fracPart.left(2))
        if (c.isDigit() && c != QLatin1Char('0'))
            fracNonZero = true;
    const bool intZero = intPart.isEmpty() || intPart == QLatin1String("0");
    // A run of zeros is only noted here and written as a single 零 before the next digit other than
    // 0: 1005 gives 壹仟零伍元整, and the zeros of 1000 give none.
    bool zeroPending = false;
    if (intZero) {
        if (!fracNonZero)
            out += QStringLiteral("零元");
    } else {
        const qsizetype n = intPart.size();
        // Whether a group of four digits (counted from the right) holds a digit other than 0.
        const auto groupNonZero = [&](qsizetype group) {
            for (qsizetype p = group * 4; p < group * 4 + 4 && p < n; ++p)
                if (intPart.at(n - 1 - p) != QLatin1Char('0'))
                    return true;
            return false;
        };
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = intPart.at(i);
            const qsizetype p = n - 1 - i;
            if (c.isDigit() && c != QLatin1Char('0')) {
                const QString word = digits.at(c.digitValue()) + places[p % 4];
                out += zeroPending ? QStringLiteral("零") + word : word;
                zeroPending = false;
            } else {
                zeroPending = true;
            }
            // A group's unit stands after the group when it holds a digit (元 always).
            const qsizetype group = p / 4;
            // A 万 group leaves its 亿 to the group below when that one has digits: 1000100000000
            // gives 壹万零壹亿元整. When the group below is all zeros nothing else would write it, so
            // 1000000000000 gives 壹万亿元整.
            if (p % 4 == 0 && (group == 0 || groupNonZero(group)))
                out += groupUnit(group, group % 2 == 0 || !groupNonZero(group - 1));
        }
    }
    for (qsizetype i = 0; i < fracPart.size() && i < 2; ++i) {
        const QChar c = fracPart.at(i);
        if (c == QLatin1Char('0')) {
            zeroPending = true;
        } else if (c.isDigit()) {
            const QString unit = i == 0 ? QStringLiteral("角") : QStringLiteral("分");
            const QString word = digits.at(c.digitValue()) + unit;
            // A missing 角 is read out only after a whole part: 1.05 gives 壹元零伍分, but 0.05 gives
            // 伍分.
            out += (zeroPending && i == 1 && !intZero) ? QStringLiteral("零") + word : word;
            zeroPending = false;
        }
    }
    if (out.contains(QStringLiteral("分")))
        return out;
    return out + QStringLiteral("整");
}

QString AmountToChineseCapitals(Money amount)
{
    return amount.toChineseCapitals();
}

double RoundTo(int decimals, double value)
{
    long double power = 1;
    for (int i = 0; i < decimals; ++i)
        power *= 10;
    // With two decimals 0.125 becomes 12.5, which goes to the even 12 and gives 0.12, while 0.375
    // becomes 37.5 and gives 0.38.
    const long double y = static_cast<long double>(value) * power;
    const long double r = std::nearbyint(y); // the default rounding mode: half to even
    return static_cast<double>(r / power);
}

std::optional<Money> parseAmount(const QString &text)
{
    bool ok = false;
    const Money m = Money::parse(text, &ok);
    return ok ? std::optional<Money>(m) : std::nullopt;
}

double parseNumber(const QString &text, bool *ok)
{
    const auto d = DecimalText::read(text);
    const double v = d ? d->toDouble() : 0;
    const bool good = d && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

double parseDecimal(const QString &text, bool *ok, bool *tooLarge, bool *tooManyDigits)
{
    // The flags are reset before the first return, so a caller may pass variables left over from
    // an earlier call.
    if (ok)
        *ok = false;
    if (tooLarge)
        *tooLarge = false;
    if (tooManyDigits)
        *tooManyDigits = false;
    const auto d = DecimalText::read(text);
    if (!d)
        return 0;
    // Tested before the significant digits, so a number over both limits is reported as too large
    // only.
    if (d->wholeDigits() > kDecimalWholeDigits) {
        if (tooLarge)
            *tooLarge = true;
        return 0;
    }
    // Digits a double gives back as typed; more would be cut without a word. A value far
    // below any quantity (under 1e-300) is not held either.
    if (d->significantDigits() > kDecimalDigits || (!d->isZero() && d->exponent + d->significantDigits() < -300)) {
        if (tooManyDigits)
            *tooManyDigits = true;
        return 0;
    }
    if (ok)
        *ok = true;
    return d->toDouble();
}

QString decimalTooLarge(const QString &caption)
{
    return QStringLiteral("%1的数值太大，整数部分最多%2位！").arg(caption).arg(kDecimalWholeDigits);
}

QString decimalTooManyDigits(const QString &caption)
{
    return QStringLiteral("%1的数字位数太多，最多%2位有效数字！").arg(caption).arg(kDecimalDigits);
}

namespace {
// Being noreturn, it lets decimalOf and amountOf end on this call without returning a value.
[[noreturn]] void refuseField(const QString &message, const QString &field)
{
    if (field.isEmpty())
        throw Error(message);
    throw FieldError(message, field);
}
} // namespace

double decimalOf(const QString &text, const QString &caption, const QString &notANumber, const QString &field)
{
    bool ok = false, tooLarge = false, tooManyDigits = false;
    const double v = parseDecimal(text, &ok, &tooLarge, &tooManyDigits);
    if (ok)
        return v;
    // parseDecimal sets at most one of the two flags; with neither set, the text did not read as a
    // number.
    refuseField(tooLarge ? decimalTooLarge(caption) : tooManyDigits ? decimalTooManyDigits(caption) : notANumber,
                field);
}

Money amountOf(const QString &text, const QString &caption, const QString &notANumber, const QString &field)
{
    bool ok = false, tooLarge = false;
    const Money m = Money::parse(text, &ok, &tooLarge);
    if (ok)
        return m;
    refuseField(tooLarge ? amountTooLargeMessage(caption) : notANumber, field);
}

QDate parseDate(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    // Empty text is a valid entry that gives a null date, so a caller that needs a date has to
    // test the result as well as ok.
    if (t.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    // "yyyy-MM-dd", month and day also without their leading zero ("2025-1-5").
    const QStringList parts = t.split(QLatin1Char('-'));
    // Gives -1 for a part of the wrong length or with anything but ASCII digits. The year needs
    // all four digits, so "25-1-5" is refused and not taken for the year 25.
    const auto digits = [](const QString &p, int min, int max) {
        if (p.size() < min || p.size() > max)
            return -1;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
        return p.toInt();
    };
    QDate d;
    if (parts.size() == 3) {
        const int y = digits(parts[0], 4, 4), m = digits(parts[1], 1, 2), day = digits(parts[2], 1, 2);
        // QDate checks the calendar: "2025-2-30" passes the digit tests but gives an invalid date,
        // hence ok = false.
        if (y >= 0 && m >= 0 && day >= 0)
            d = QDate(y, m, day);
    }
    if (ok)
        *ok = d.isValid();
    return d;
}

void requireDateOrder(const QDate &from, const QDate &to, const QString &field)
{
    // Equal dates pass, being a range of one day.
    if (!from.isValid() || !to.isValid() || !(to < from))
        return;
    refuseField(QStringLiteral("结束日期不能早于开始日期！"), field);
}

QString formatDate(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString formatAmount(Money m)
{
    return m.toString();
}

std::optional<QString> shownDecimal(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // 1234567890123 is written with 13 whole digits, which parseDecimal refuses, so nothing is
    // shown for it.
    const QString text = formatDecimal(v);
    bool ok = false;
    parseDecimal(text, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

QString formatDecimal(double v)
{
    // Negative zero equals 0 as well and so loses its sign.
    if (v == 0)
        return QStringLiteral("0");
    // Fifteen digits hide the binary remainder: 0.1 + 0.2 is written "0.3".
    return QString::number(v, 'g', 15);
}

} // namespace tv
