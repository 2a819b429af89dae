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
// A range of two dates, either of which may be empty (null): an end before its start is
// refused with "结束日期不能早于开始日期！" (a tv::FieldError naming the control `field`, or a
// tv::Error when `field` is empty), so that a list is never answered as empty without a word.
void requireDateOrder(const QDate &from, const QDate &to, const QString &field = QString());
// An amount as text with up to 15 significant digits.
QString formatAmount(double v);

// Decimals that are not amounts (areas, prices, meter readings, multipliers, months) are kept
// in floating-point columns (double precision, REAL) that hold 15 significant digits and are
// shown with up to 15: a typed decimal has at most 12 whole digits, so three decimals stay
// exact and no list shows it with an exponent.
constexpr int kDecimalWholeDigits = 12;
// A typed decimal that is not an amount: as parseAmount, and a value of more whole digits than
// kDecimalWholeDigits gives 0 with ok = false and *tooLarge = true.
double parseDecimal(const QString &text, bool *ok, bool *tooLarge = nullptr);
// The refusal of a typed decimal too large for its field, naming the field by its caption.
QString decimalTooLarge(const QString &caption);
// A typed decimal for the field captioned `caption`: text that is not a number is refused with
// `notANumber`, a number too large with decimalTooLarge(caption); a tv::FieldError naming the
// control `field`, or a tv::Error when `field` is empty.
double decimalOf(const QString &text, const QString &caption, const QString &notANumber,
                 const QString &field = QString());

} // namespace tv
