#include "core/base/money.h"

#include "core/base/error.h"
#include "core/base/values.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace tv {

namespace {

// Cents from a value in hundredths of a yuan (value × 100, computed in long double) by the
// one rule: half to even (the default rounding mode).
// Amounts hold at most 16 whole digits, as the numeric(18,2) columns do.
constexpr double kLargestWhole = 1e16;

// Cents of a computed amount (value × 100) by the one rule, or nothing when the amount has
// more whole digits than an amount holds (or is not a number).
std::optional<qint64> computedCents(long double hundredths)
{
    const long double c = std::nearbyint(hundredths);
    if (!(std::fabs(c) < static_cast<long double>(kLargestWhole) * 100.0L))
        return std::nullopt;
    return static_cast<qint64>(c);
}

// The refusal of a computed amount too large to be kept.
[[noreturn]] void amountTooLarge()
{
    throw Error(QStringLiteral("金额太大，整数部分最多16位！"));
}

qint64 roundHundredths(long double hundredths)
{
    const long double c = std::nearbyint(hundredths);
    if (!std::isfinite(static_cast<double>(c)) || std::fabs(c) > 9.2e18L)
        return 0;
    return static_cast<qint64>(c);
}

// "[+-]digits[.d[d]]" exactly, or false when the text has another form.
bool parsePlain(const QString &t, qint64 *out)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    qint64 whole = 0;
    int intDigits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        if (++intDigits > 16)
            return false;
        whole = whole * 10 + (t[i++].unicode() - '0');
    }
    int fracDigits = 0;
    qint64 frac = 0;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            if (++fracDigits > 2)
                return false;
            frac = frac * 10 + (t[i++].unicode() - '0');
        }
    }
    if (i != t.size() || intDigits + fracDigits == 0)
        return false;
    if (fracDigits == 1)
        frac *= 10;
    const qint64 c = whole * 100 + frac;
    *out = negative ? -c : c;
    return true;
}

// Cents as text: the sign, the whole yuan, and `decimals` of 0..2 (trailing zeros dropped
// when `trim`).
QString centsText(qint64 cents, bool trim)
{
    const bool negative = cents < 0;
    // Magnitude as unsigned, so the smallest qint64 has one too.
    const quint64 m = negative ? quint64(0) - quint64(cents) : quint64(cents);
    QString s = QString::number(m / 100);
    const int frac = int(m % 100);
    if (!trim || frac != 0) {
        s += QLatin1Char('.');
        s += QLatin1Char(char('0' + frac / 10));
        if (!trim || frac % 10 != 0)
            s += QLatin1Char(char('0' + frac % 10));
    }
    return negative ? QLatin1Char('-') + s : s;
}

} // namespace

Money Money::fromDouble(double amount)
{
    if (!std::isfinite(amount))
        return {};
    return Money(roundHundredths(static_cast<long double>(amount) * 100.0L));
}

Money Money::parse(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    if (ok)
        *ok = true;
    if (t.isEmpty())
        return {};
    qint64 c = 0;
    if (parsePlain(t, &c))
        return Money(c);
    bool good = false;
    const double v = parseNumber(t, &good);
    // Beyond what an amount column holds (16 whole digits) a typed number is refused rather
    // than stored as 0 or as an approximation.
    if (good && !(std::fabs(v) < kLargestWhole))
        good = false;
    if (!good) {
        if (ok)
            *ok = false;
        return {};
    }
    return fromDouble(v);
}

Money Money::fromDb(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Money(value.toLongLong() * 100);
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    qint64 c = 0;
    const QString t = value.toString().trimmed();
    if (parsePlain(t, &c))
        return Money(c);
    bool good = false;
    const double v = QLocale::c().toDouble(t, &good);
    return good ? fromDouble(v) : Money();
}

QString Money::toString() const
{
    return centsText(m_cents, true);
}

QString Money::toFixed() const
{
    return centsText(m_cents, false);
}

QString Money::toChineseCapitals() const
{
    return AmountToChineseCapitals(toFixed());
}

Money Money::times(double factor) const
{
    // cents × factor is the amount × 100 the rule rounds.
    const auto c = computedCents(static_cast<long double>(m_cents) * factor);
    if (!c)
        amountTooLarge();
    return Money(*c);
}

std::optional<Money> Money::tryProduct(double price, std::initializer_list<double> quantities)
{
    long double v = price;
    for (double q : quantities)
        v *= q;
    const auto c = computedCents(v * 100.0L);
    return c ? std::optional<Money>(Money(*c)) : std::nullopt;
}

Money Money::product(double price, std::initializer_list<double> quantities)
{
    const auto m = tryProduct(price, quantities);
    if (!m)
        amountTooLarge();
    return *m;
}

} // namespace tv
