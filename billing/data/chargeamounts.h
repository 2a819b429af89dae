#pragma once
// The amounts a charge document's fields give, as the dialogs fill them while the operator
// types: fees by area, metered utilities and the unpaid rest. A quantity or a price keeps its
// decimals; the amount is taken to the cent once (half to even). The texts are the fields as
// typed: an empty one reads as its default (a quantity or price 0, a multiplier or months 1),
// and a text that is not a number gives no amount (the field is left as it is). A text or a
// figure beyond what its field takes gives no amount either, with *refused set: the field shows
// nothing, since a figure shown is one a save accepts. (An amount computed from numbers is
// refused with a tv::Error.)
#include "core/base/money.h"

#include <QString>
#include <optional>

namespace tv::billing {

// Fees by area: area × price per m² × months.
Money areaFeeAmount(double area, double price, double months);
std::optional<Money> areaFeeAmount(const QString &area, const QString &price, const QString &months,
                                   bool *refused = nullptr);

// Utilities: the usage is the difference of the readings times the multiplier (a meter that
// ran back gives a negative usage); the amount is usage × unit price.
struct MeteredAmount {
    double usage = 0;
    Money amount;
};
MeteredAmount meteredAmount(double previous, double current, double multiplier, double price);
std::optional<MeteredAmount> meteredAmount(const QString &previous, const QString &current,
                                           const QString &multiplier, const QString &price,
                                           bool *refused = nullptr);

// The unpaid rest: the amount due less the amount received (no default: both must be typed).
std::optional<Money> unpaidAmount(const QString &due, const QString &received, bool *refused = nullptr);

} // namespace tv::billing
