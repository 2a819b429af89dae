#include "core/base/money.h"

#include "core/base/decimaltext.h"
#include "core/base/error.h"
#include "core/base/values.h"

#include <cmath>
#include <limits>
#include <vector>

namespace tv {

namespace {

// An exact product of doubles: a whole number of 32-bit limbs (least significant first) times
// a power of two. Every double is m × 2^e with a whole m below 2^53, so the product of a few
// of them and a whole number is held without loss and rounded once.
struct ExactProduct {
    std::vector<quint32> limbs{1};
    qint64 exponent = 0;
    bool negative = false;

    void multiply(quint64 m)
    {
        std::vector<quint32> out(limbs.size() + 2, 0);
        const quint64 parts[2] = {m & 0xffffffffu, m >> 32};
        for (int p = 0; p < 2; ++p) {
            quint64 carry = 0;
            for (size_t i = 0; i < limbs.size(); ++i) {
                const quint64 t = quint64(limbs[i]) * parts[p] + out[i + p] + carry;
                out[i + p] = quint32(t);
                carry = t >> 32;
            }
            for (size_t k = limbs.size() + p; carry; ++k) {
                const quint64 t = quint64(out[k]) + carry;
                out[k] = quint32(t);
                carry = t >> 32;
            }
        }
        while (out.size() > 1 && out.back() == 0)
            out.pop_back();
        limbs = std::move(out);
    }
    bool isZero() const { return limbs.size() == 1 && limbs[0] == 0; }
    qint64 bitLength() const
    {
        const quint32 top = limbs.back();
        return qint64(limbs.size() - 1) * 32 + (top ? 32 - __builtin_clz(top) : 0);
    }
    bool bit(qint64 k) const
    {
        return k >= 0 && size_t(k / 32) < limbs.size() && ((limbs[size_t(k / 32)] >> (k % 32)) & 1u);
    }
    bool anyBelow(qint64 k) const
    {
        for (qint64 b = 0; b < k && b < bitLength(); ++b)
            if (bit(b))
                return true;
        return false;
    }
    // Bits from `from` upwards (fewer than 64 of them).
    quint64 bitsFrom(qint64 from) const
    {
        quint64 v = 0;
        for (qint64 b = bitLength() - 1; b >= from; --b)
            v = (v << 1) | (bit(b) ? 1u : 0u);
        return v;
    }

    // Rounded half to even to a whole number, or nothing when beyond an amount's cents.
    std::optional<qint64> rounded() const
    {
        if (isZero())
            return qint64(0);
        const qint64 drop = -exponent; // bits right of the point
        if (bitLength() - drop > 62)
            return std::nullopt;
        quint64 q = 0;
        if (drop <= 0) {
            q = bitsFrom(0) << -drop;
        } else {
            q = bitsFrom(drop);
            const bool half = bit(drop - 1);
            if (half && (anyBelow(drop - 1) || (q & 1u)))
                ++q;
        }
        if (q > quint64(Money::kMaxCents))
            return std::nullopt;
        return negative ? -qint64(q) : qint64(q);
    }
};

// whole × the factors, exactly, rounded once: nothing when beyond an amount or not finite.
template <typename Factors>
std::optional<qint64> exactRounded(qint64 whole, const Factors &factors)
{
    ExactProduct p;
    p.negative = whole < 0;
    p.multiply(whole < 0 ? quint64(0) - quint64(whole) : quint64(whole));
    for (double f : factors) {
        if (!std::isfinite(f))
            return std::nullopt;
        int e = 0;
        const double fraction = std::frexp(std::fabs(f), &e);
        p.multiply(quint64(std::ldexp(fraction, 53)));
        p.exponent += e - 53;
        p.negative = p.negative != std::signbit(f);
    }
    return p.rounded();
}

std::optional<qint64> exactRounded(qint64 whole, double factor)
{
    return exactRounded(whole, std::initializer_list<double>{factor});
}

Money moneyOrRefused(std::optional<qint64> cents)
{
    if (!cents)
        throwAmountTooLarge();
    return Money::fromCents(*cents);
}

// Cents as text: the sign, the whole yuan, and two decimals (trailing zeros dropped when
// `trim`).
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

QString amountTooLargeMessage(const QString &caption)
{
    return QStringLiteral("%1太大，整数部分最多%2位！")
        .arg(caption.isEmpty() ? QStringLiteral("金额") : caption)
        .arg(Money::kWholeDigits);
}

void throwAmountTooLarge()
{
    throw Error(amountTooLargeMessage());
}

std::optional<Money> Money::tryFromDouble(double amount)
{
    const auto c = exactRounded(100, amount);
    return c ? std::optional<Money>(Money(*c)) : std::nullopt;
}

Money Money::fromDouble(double amount)
{
    return moneyOrRefused(exactRounded(100, amount));
}

Money Money::parse(const QString &text, bool *ok, bool *tooLarge)
{
    if (ok)
        *ok = false;
    if (tooLarge)
        *tooLarge = false;
    const auto d = DecimalText::read(text);
    if (!d)
        return {};
    const auto c = d->scaled(2, kMaxCents);
    if (!c) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    if (ok)
        *ok = true;
    return Money(*c);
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
    case QMetaType::UInt: {
        qint64 c = 0;
        if (__builtin_mul_overflow(value.toLongLong(), qint64(100), &c) || !holds(c))
            throwAmountTooLarge();
        return Money(c);
    }
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(kMaxCents / 100))
            throwAmountTooLarge();
        return Money(qint64(value.toULongLong()) * 100);
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    // A decimal string (numeric under the high-precision policy): its digits, exactly.
    const auto d = DecimalText::read(value.toString());
    if (!d)
        return {};
    return moneyOrRefused(d->scaled(2, kMaxCents));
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
    return moneyOrRefused(exactRounded(m_cents, factor));
}

Money Money::dividedBy(double divisor) const
{
    if (divisor == 0 || !std::isfinite(divisor))
        throwAmountTooLarge();
    if (m_cents == 0)
        return {};
    // cents ÷ (m × 2^e) = cents × 2^-e ÷ m, in 128 bits, rounded once half to even.
    int e = 0;
    const double fraction = std::frexp(std::fabs(divisor), &e);
    const unsigned __int128 m = quint64(std::ldexp(fraction, 53));
    e -= 53;
    const quint64 c = m_cents < 0 ? quint64(0) - quint64(m_cents) : quint64(m_cents);
    const int cBits = 64 - __builtin_clzll(c);
    unsigned __int128 num = c, den = m;
    if (e < 0) {
        // The quotient is at least 2^(cBits - 1 - e - 53): beyond any amount from 2^63 up.
        if (cBits - e > 120)
            throwAmountTooLarge();
        num <<= -e;
    } else if (e + 53 > 120) {
        return {}; // a divisor of more than 2^120 gives less than half a cent of any amount
    } else {
        den <<= e;
    }
    unsigned __int128 q = num / den;
    const unsigned __int128 r = num % den;
    if (2 * r > den || (2 * r == den && (q & 1u)))
        ++q;
    if (q > static_cast<unsigned __int128>(kMaxCents))
        throwAmountTooLarge();
    const bool negative = (m_cents < 0) != std::signbit(divisor);
    return Money(negative ? -qint64(q) : qint64(q));
}

std::optional<Money> Money::tryProduct(double price, std::initializer_list<double> quantities)
{
    // price × 100 × quantities: every factor gathered before the one rounding.
    std::vector<double> factors{price};
    factors.insert(factors.end(), quantities.begin(), quantities.end());
    const auto c = exactRounded(100, factors);
    return c ? std::optional<Money>(Money(*c)) : std::nullopt;
}

Money Money::product(double price, std::initializer_list<double> quantities)
{
    const auto m = tryProduct(price, quantities);
    if (!m)
        throwAmountTooLarge();
    return *m;
}

std::optional<Money> Money::trySum(Money a, Money b)
{
    qint64 r = 0;
    if (__builtin_add_overflow(a.m_cents, b.m_cents, &r) || !holds(r))
        return std::nullopt;
    return Money(r);
}

} // namespace tv
