#pragma once
// The one reading of a typed number (C locale): an optional sign, whole digits (grouping commas
// allowed between threes: "1,234.5"), an optional decimal point with digits, an optional
// exponent ("1e3"). The digits are kept as typed, so an amount or a decimal is taken from what
// the operator wrote and rounded once, never through a binary fraction first.
#include <QByteArray>
#include <QString>
#include <optional>

namespace tv {

struct DecimalText {
    bool negative = false;
    QByteArray digits; // the significant digits, without leading or trailing zeros; empty for 0
    qint64 exponent = 0; // the value is digits × 10^exponent

    // Empty (or blank) text reads as 0; text of another form than above gives nothing.
    static std::optional<DecimalText> read(const QString &text);

    bool isZero() const { return digits.isEmpty(); }
    // Digits before the decimal point, leading zeros not counted (0 for a value below 1).
    qint64 wholeDigits() const;
    qsizetype significantDigits() const { return digits.size(); }
    // The value × 10^decimals rounded half to even, or nothing when its magnitude exceeds
    // `limit`.
    std::optional<qint64> scaled(int decimals, qint64 limit) const;
    // The nearest double.
    double toDouble() const;
};

} // namespace tv
