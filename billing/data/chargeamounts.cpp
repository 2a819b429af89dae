/*
 * Turns quantities, prices and readings into money, both from numbers and from the texts of input
 * fields. The text functions share one order of steps: clear the caller's flag, read the fields,
 * report a value beyond the limits ahead of one that is no number, then compute with a Money call
 * that may give no result.
 */
#include "billing/data/chargeamounts.h"

#include "core/base/values.h"

namespace tv::billing {

namespace {

// A typed number, or its default when the field is empty; nullopt when it is not a number, or
// when it is beyond what its field takes (*refused set).
std::optional<double> typed(const QString &text, double empty, bool *refused)
{
    // Trimmed first, so a field of blanks takes the default too. The flag is set here but never
    // cleared, which lets one flag gather the outcome of several fields.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return empty;
    bool ok = false, tooLarge = false, tooManyDigits = false;
    const double v = parseDecimal(t, &ok, &tooLarge, &tooManyDigits);
    if (tooLarge || tooManyDigits)
        *refused = true;
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Nothing for a figure a save would refuse, said through `refused`.
template <typename T>
std::optional<T> refusedFigure(bool *refused)
{
    if (refused)
        *refused = true;
    return std::nullopt;
}

} // namespace

Money areaFeeAmount(double area, double price, double months)
{
    return Money::product(price, {area, months});
}

std::optional<Money> areaFeeAmount(const QString &area, const QString &price, const QString &months, bool *refused)
{
    if (refused)
        *refused = false;
    bool beyond = false;
    // An empty months field counts as 1: area 80, price 2.5 and no months give 200. When one field
    // is beyond the limits and another is no number, the refusal wins because it is tested first.
    const auto a = typed(area, 0, &beyond), p = typed(price, 0, &beyond), m = typed(months, 1, &beyond);
    if (beyond)
        return refusedFigure<Money>(refused);
    if (!a || !p || !m)
        return std::nullopt;
    const auto amount = Money::tryProduct(*p, {*a, *m});
    return amount ? amount : refusedFigure<Money>(refused);
}

namespace {
// Both overloads of meteredAmount take the usage from here, so they cannot differ. Readings 100
// and 130 with multiplier 2 give 60, which at a price of 0.5 makes 30.
double usageOf(double previous, double current, double multiplier)
{
    return (current - previous) * multiplier;
}
} // namespace

MeteredAmount meteredAmount(double previous, double current, double multiplier, double price)
{
    MeteredAmount r;
    r.usage = usageOf(previous, current, multiplier);
    r.amount = Money::product(price, {r.usage});
    return r;
}

std::optional<MeteredAmount> meteredAmount(const QString &previous, const QString &current,
                                           const QString &multiplier, const QString &price, bool *refused)
{
    if (refused)
        *refused = false;
    bool beyond = false;
    const auto p = typed(previous, 0, &beyond), c = typed(current, 0, &beyond), m = typed(multiplier, 1, &beyond),
               u = typed(price, 0, &beyond);
    if (beyond)
        return refusedFigure<MeteredAmount>(refused);
    if (!p || !c || !m || !u)
        return std::nullopt;
    MeteredAmount r;
    r.usage = usageOf(*p, *c, *m);
    // A usage the usage field would refuse is not offered, nor is its amount.
    if (!shownDecimal(r.usage))
        return refusedFigure<MeteredAmount>(refused);
    const auto amount = Money::tryProduct(*u, {r.usage});
    if (!amount)
        return refusedFigure<MeteredAmount>(refused);
    r.amount = *amount;
    return r;
}

std::optional<Money> unpaidAmount(const QString &due, const QString &received, bool *refused)
{
    if (refused)
        *refused = false;
    // A missing side is no refusal: the result is empty and the flag stays false. Due 1200 with
    // 1000 received leaves 200; with 1300 received it is -100.
    if (due.isEmpty() || received.isEmpty())
        return std::nullopt;
    bool ok1 = false, ok2 = false, large1 = false, large2 = false;
    const Money d = Money::parse(due, &ok1, &large1);
    const Money r = Money::parse(received, &ok2, &large2);
    if (large1 || large2)
        return refusedFigure<Money>(refused);
    if (!ok1 || !ok2)
        return std::nullopt;
    const auto rest = Money::trySum(d, -r);
    return rest ? rest : refusedFigure<Money>(refused);
}

} // namespace tv::billing
