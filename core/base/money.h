#pragma once
// An amount of money: a whole number of cents. Every amount the program keeps, adds, compares
// or stores is a Money; prices, areas, meter readings and multipliers are not amounts and keep
// their decimals until the amount they give is rounded once, by the one rule below.
//
// The one rounding rule: a value that is not yet whole cents is rounded to cents half to even,
// exactly: typed text by the digits typed (0.125 gives 0.12, 2.675 gives 2.68); a value held as a
// double (a REAL column, a price, a product) by the binary value it holds (the double 2.675 is
// 2.67499… and gives 2.67), as tv::RoundTo does.
//
// An amount holds at most 13 whole digits (9999999999999.99): what a double, and so a REAL
// column and the value bound for a numeric one, gives back to the cent. Every way to make an
// amount (typed, read, computed, added) gives it exactly or refuses with amountTooLargeMessage(),
// never 0 or a wrapped value.
#include "core/base/error.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <compare>
#include <initializer_list>
#include <optional>

namespace tv {

// The refusal of an amount beyond what an amount holds; with a caption, naming the field
// ("应收金额的金额太大，整数部分最多13位！").
QString amountTooLargeMessage(const QString &caption = QString());
[[noreturn]] void throwAmountTooLarge();

class Money {
public:
    constexpr Money() = default;

    static constexpr int kWholeDigits = 13;
    static constexpr qint64 kMaxCents = 999999999999999; // 9999999999999.99
    static constexpr bool holds(qint64 cents) { return cents >= -kMaxCents && cents <= kMaxCents; }

    // The cents as they are, unchecked: for amounts known to be whole cents in range.
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }
    // Rounded to cents by the one rule; beyond an amount (or not finite) refused with a
    // tv::Error.
    static Money fromDouble(double amount);
    static std::optional<Money> tryFromDouble(double amount);
    // Typed text (C locale, tv::DecimalText): empty gives 0 with ok = true; text that does not
    // read as a number gives 0 with ok = false; one beyond an amount once rounded to cents gives
    // 0 with ok = false and *tooLarge = true. The digits are rounded once to cents.
    static Money parse(const QString &text, bool *ok = nullptr, bool *tooLarge = nullptr);
    // A value read from the database: a double (SQLite REAL, PostgreSQL numeric under the
    // low-precision policy), a decimal string (PostgreSQL numeric under the high-precision
    // policy), an integer or NULL (0). A value beyond an amount is refused with a tv::Error.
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
    // share), computed exactly on the values held and rounded once by the one rule:
    // amount × factor. A result beyond an amount is refused with a tv::Error.
    Money times(double factor) const;
    // The amount shared out: amount ÷ divisor, exactly and rounded once (a monthly rent of a
    // total over a term). Too large a result is refused as in times(); a divisor of 0 too.
    Money dividedBy(double divisor) const;
    // A price (not an amount: it keeps its decimals) times quantities, rounded once at the
    // end by the one rule: area × price × months, usage × multiplier × price. Too large a
    // result is refused with a tv::Error, as in times().
    static Money product(double price, std::initializer_list<double> quantities);
    // The same, with nothing for too large a result (a field computed as the operator types).
    static std::optional<Money> tryProduct(double price, std::initializer_list<double> quantities);

    // Sums and differences beyond an amount are refused with a tv::Error.
    constexpr Money operator-() const
    {
        // The smallest qint64 has no negation; it is beyond an amount anyway.
        return checked(m_cents < -kMaxCents ? m_cents : -m_cents);
    }
    constexpr Money operator+(Money o) const { return Money(*this) += o; }
    constexpr Money operator-(Money o) const { return Money(*this) -= o; }
    constexpr Money &operator+=(Money o)
    {
        qint64 r = 0;
        if (__builtin_add_overflow(m_cents, o.m_cents, &r) || !holds(r))
            throwAmountTooLarge();
        m_cents = r;
        return *this;
    }
    constexpr Money &operator-=(Money o)
    {
        qint64 r = 0;
        if (__builtin_sub_overflow(m_cents, o.m_cents, &r) || !holds(r))
            throwAmountTooLarge();
        m_cents = r;
        return *this;
    }
    // The sum, or nothing when it is beyond an amount (a figure shown as the operator types).
    static std::optional<Money> trySum(Money a, Money b);
    constexpr auto operator<=>(const Money &) const = default;
    constexpr bool operator==(const Money &) const = default;

    // The value to bind for an amount column: a double that is exactly the nearest double to
    // the cent value (on PostgreSQL its shortest text, which the numeric column takes exactly).
    QVariant toDb() const { return QVariant(toDouble()); }

private:
    constexpr explicit Money(qint64 cents) : m_cents(cents) {}
    static constexpr Money checked(qint64 cents)
    {
        if (!holds(cents))
            throwAmountTooLarge();
        return Money(cents);
    }
    qint64 m_cents = 0;
};

} // namespace tv

Q_DECLARE_METATYPE(tv::Money)
