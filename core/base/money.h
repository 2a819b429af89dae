#pragma once
// An amount of money: a whole number of cents. Every amount the program keeps, adds, compares
// or stores is a Money; prices, areas, meter readings and multipliers are not amounts and keep
// their decimals until the amount they give is rounded once, by the one rule below.
//
// The one rounding rule: a value that is not yet whole cents (a typed amount with more
// decimals, an amount computed from a price, an amount read from an old REAL column) is
// rounded to cents half to even on value × 100 computed in long double, as tv::RoundTo does:
// 0.125 gives 0.12, 2.675 (stored as 2.67499…) gives 2.67.
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <compare>
#include <initializer_list>
#include <optional>

namespace tv {

class Money {
public:
    constexpr Money() = default;

    static constexpr Money fromCents(qint64 cents) { return Money(cents); }
    // Rounded to cents by the one rule; not finite gives 0.
    static Money fromDouble(double amount);
    // Typed text (C locale): empty gives 0 with ok = true; text that does not parse as a
    // number, or one of more than 16 whole digits, gives 0 with ok = false. Plain decimals with at most two places are taken
    // digit by digit; more places (or an exponent) are read as a number and rounded by the
    // one rule, as a typed amount always was when stored.
    static Money parse(const QString &text, bool *ok = nullptr);
    // A value read from the database: a double (SQLite REAL, PostgreSQL numeric under the
    // low-precision policy), a decimal string (PostgreSQL numeric under the high-precision
    // policy), an integer or NULL (0). A decimal string with at most two places is exact.
    static Money fromDb(const QVariant &value);

    constexpr qint64 cents() const { return m_cents; }
    // The amount as the nearest double (cents / 100.0): what a REAL column holds.
    double toDouble() const { return double(m_cents) / 100.0; }
    constexpr bool isZero() const { return m_cents == 0; }

    // As amounts are shown in lists and fields: no trailing zeros, no decimal point for whole
    // yuan ("1234.5", "12", "-0.05", "0").
    QString toString() const;
    // Always two decimals ("1234.50", "-0.05"), as on receipts and in exports.
    QString toFixed() const;
    // In Chinese capital numerals ("壹仟贰佰叁拾肆元伍角整").
    QString toChineseCapitals() const;

    // Products of an amount and factors that are not amounts (months, a multiplier, a
    // share), rounded once by the one rule: amount × factor. A result of more whole digits
    // than an amount holds (16, as the amount columns) is refused with a tv::Error.
    Money times(double factor) const;
    // A price (not an amount: it keeps its decimals) times quantities, rounded once at the
    // end by the one rule: area × price × months, usage × multiplier × price. Too large a
    // result is refused with a tv::Error, as in times().
    static Money product(double price, std::initializer_list<double> quantities);
    // The same, with nothing for too large a result (a field computed as the operator types).
    static std::optional<Money> tryProduct(double price, std::initializer_list<double> quantities);

    constexpr Money operator-() const { return Money(-m_cents); }
    constexpr Money operator+(Money o) const { return Money(m_cents + o.m_cents); }
    constexpr Money operator-(Money o) const { return Money(m_cents - o.m_cents); }
    constexpr Money &operator+=(Money o)
    {
        m_cents += o.m_cents;
        return *this;
    }
    constexpr Money &operator-=(Money o)
    {
        m_cents -= o.m_cents;
        return *this;
    }
    constexpr auto operator<=>(const Money &) const = default;
    constexpr bool operator==(const Money &) const = default;

    // The value to bind for an amount column: a double that is exactly the nearest double to
    // the cent value (on PostgreSQL its shortest text, which the numeric column takes exactly).
    QVariant toDb() const { return QVariant(toDouble()); }

private:
    constexpr explicit Money(qint64 cents) : m_cents(cents) {}
    qint64 m_cents = 0;
};

} // namespace tv

Q_DECLARE_METATYPE(tv::Money)
