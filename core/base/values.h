#pragma once
// Amounts and dates: Chinese capitals, rounding, parsing and writing with fixed formats.
#include <QDate>
#include <QString>

namespace tv {

// An amount in Chinese capital numerals: "壹仟伍佰元整".
QString AmountToChineseCapitals(const QString &amountText);
// A stored amount: written with at most two decimals first.
QString AmountToChineseCapitals(double amount);

// Rounds half to even on value × 10^decimals computed in long double.
double RoundTo(int decimals, double value);
// An amount as it is stored: rounded to cents (half to even), never a negative zero.
double cents(double amount);

// Parsing typed numbers and dates with fixed formats (C locale, "yyyy-MM-dd").
// Empty text gives 0 / a null date; text that does not parse gives ok = false.
double parseAmount(const QString &text, bool *ok);
QDate parseDate(const QString &text, bool *ok);
QString formatDate(const QDate &d);
// An amount as text with up to 15 significant digits.
QString formatAmount(double v);

} // namespace tv
