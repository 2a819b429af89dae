#include "core/base/decimaltext.h"

#include <QLocale>

namespace tv {

namespace {

bool asciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// An exponent beyond this reads as this: no amount or decimal comes near it, and the digit
// arithmetic below stays far from overflow.
constexpr qint64 kExponentCap = 1000000;

} // namespace

std::optional<DecimalText> DecimalText::read(const QString &text)
{
    const QString t = text.trimmed();
    DecimalText d;
    if (t.isEmpty())
        return d;
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))
        d.negative = t[i++] == QLatin1Char('-');
    QByteArray all; // every mantissa digit, as typed
    qsizetype fraction = 0;
    // Whole digits: grouping commas only between groups of three, the first of one to three.
    qsizetype group = 0; // digits since the last comma (or the start)
    bool grouped = false;
    while (i < n && (asciiDigit(t[i]) || t[i] == QLatin1Char(','))) {
        if (t[i] == QLatin1Char(',')) {
            if (group == 0 || group > 3 || (grouped && group != 3))
                return std::nullopt;
            grouped = true;
            group = 0;
        } else {
            all += char(t[i].unicode());
            ++group;
        }
        ++i;
    }
    if (grouped && group != 3)
        return std::nullopt;
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && asciiDigit(t[i])) {
            all += char(t[i++].unicode());
            ++fraction;
        }
    }
    if (all.isEmpty())
        return std::nullopt;
    qint64 exponent = 0;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
            negativeExponent = t[i++] == QLatin1Char('-');
        if (i == n || !asciiDigit(t[i]))
            return std::nullopt;
        while (i < n && asciiDigit(t[i])) {
            exponent = std::min(exponent * 10 + (t[i++].unicode() - '0'), kExponentCap);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;
    qsizetype first = 0;
    while (first < all.size() && all[first] == '0')
        ++first;
    qsizetype last = all.size();
    while (last > first && all[last - 1] == '0')
        --last;
    d.digits = all.mid(first, last - first);
    d.exponent = d.digits.isEmpty() ? 0 : exponent - fraction + (all.size() - last);
    return d;
}

qint64 DecimalText::wholeDigits() const
{
    return std::max<qint64>(0, digits.size() + exponent);
}

std::optional<qint64> DecimalText::scaled(int decimals, qint64 limit) const
{
    if (isZero())
        return qint64(0);
    const qint64 shift = exponent + decimals; // the value × 10^decimals is digits × 10^shift
    const qint64 kept = digits.size() + shift; // digits left of the rounding point
    if (kept > 19)
        return std::nullopt;
    quint64 whole = 0;
    for (qint64 k = 0; k < kept; ++k) {
        const int digit = k < digits.size() ? digits[k] - '0' : 0;
        whole = whole * 10 + quint64(digit);
    }
    // What lies right of the rounding point: nothing, below a half, a half, or above.
    if (kept < digits.size()) {
        const qint64 from = std::max<qint64>(kept, 0);
        // Digits skipped by a negative `kept` are zeros before the first one: below a half.
        const char next = kept < 0 ? '0' : digits[from];
        const bool more = kept < 0 || from + 1 < digits.size(); // digits end in a non-zero
        if (next > '5' || (next == '5' && more) || (next == '5' && !more && (whole & 1)))
            ++whole;
    }
    if (whole > quint64(limit))
        return std::nullopt;
    return negative ? -qint64(whole) : qint64(whole);
}

double DecimalText::toDouble() const
{
    if (isZero())
        return 0;
    const QString text = QLatin1String(negative ? "-" : "") + QLatin1String(digits) + QLatin1Char('e') +
                         QString::number(exponent);
    return QLocale::c().toDouble(text);
}

} // namespace tv
