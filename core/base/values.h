#pragma once
// Amounts, decimals and dates: Chinese capitals, rounding, parsing and writing with fixed
// formats. Amounts are tv::Money; the double helpers below are for decimals that are not
// amounts (areas, prices, meter readings, multipliers, months, shares).
#include "core/base/money.h"

#include <QDate>
#include <QString>
#include <optional>

namespace tv {

// An amount in Chinese capital numerals: "壹仟伍佰元整".
QString AmountToChineseCapitals(const QString &amountText);
QString AmountToChineseCapitals(Money amount);

// A decimal that is not an amount rounded half to even on value × 10^decimals computed in
// long double (amounts are rounded to cents by tv::Money, by the same rule).
double RoundTo(int decimals, double value);

// Parsing typed numbers and dates with fixed formats (C locale, "yyyy-MM-dd").
// A typed amount: empty text gives 0; text that does not parse, or too large an amount, gives
// nothing (tv::Money::parse).
std::optional<Money> parseAmount(const QString &text);
// A number read from text (tv::DecimalText) as the nearest double, without bounds: empty text
// gives 0; text that does not read as a number, or one beyond a double, gives 0 with ok = false.
// A number typed into a field goes through parseDecimal (a decimal) or tv::Money::parse (an
// amount), which hold their bounds.
double parseNumber(const QString &text, bool *ok);
QDate parseDate(const QString &text, bool *ok);
QString formatDate(const QDate &d);
// A range of two dates, either of which may be empty (null): an end before its start is
// refused with "结束日期不能早于开始日期！" (a tv::FieldError naming the control `field`, or a
// tv::Error when `field` is empty), so that a list is never answered as empty without a word.
void requireDateOrder(const QDate &from, const QDate &to, const QString &field = QString());
// An amount as lists and fields show it: to the cent, no trailing zeros ("1234.5", "12").
QString formatAmount(Money m);
// A decimal that is not an amount as text with up to 15 significant digits.
QString formatDecimal(double v);
// A computed decimal as a field shows it (formatDecimal), or nothing when the field would refuse
// it (more whole digits than a typed decimal has, or not finite): a figure computed as the
// operator types never shows what a save would refuse.
std::optional<QString> shownDecimal(double v);

// Decimals that are not amounts (areas, prices, meter readings, multipliers, months) are kept
// in floating-point columns (double precision, REAL) that hold 15 significant digits and are
// shown with up to 15: a typed decimal has at most 12 whole digits and 15 significant digits,
// so the double it gives shows again as typed and no list shows it with an exponent.
constexpr int kDecimalWholeDigits = 12;
constexpr int kDecimalDigits = 15;
// A typed decimal that is not an amount (tv::DecimalText): empty text gives 0; text that does not
// read as a number gives 0 with ok = false; more whole digits than kDecimalWholeDigits give 0
// with ok = false and *tooLarge = true; more significant digits than kDecimalDigits give 0 with
// ok = false and *tooManyDigits = true.
double parseDecimal(const QString &text, bool *ok, bool *tooLarge = nullptr, bool *tooManyDigits = nullptr);
// The refusals of a typed decimal beyond its bounds, naming the field by its caption.
QString decimalTooLarge(const QString &caption);
QString decimalTooManyDigits(const QString &caption);
// A typed decimal for the field captioned `caption`: text that is not a number is refused with
// `notANumber`, one beyond the bounds with decimalTooLarge(caption) or
// decimalTooManyDigits(caption); a tv::FieldError naming the control `field`, or a tv::Error
// when `field` is empty.
double decimalOf(const QString &text, const QString &caption, const QString &notANumber,
                 const QString &field = QString());
// A typed amount for the field captioned `caption`: as decimalOf, refused beyond an amount with
// amountTooLargeMessage(caption).
Money amountOf(const QString &text, const QString &caption, const QString &notANumber,
               const QString &field = QString());

} // namespace tv
