#include "billing/data/chargeamounts.h"

#include "core/base/values.h"

namespace tv::billing {

namespace {

// A typed number, or its default when the field is empty; nullopt when it is not a number.
std::optional<double> typed(const QString &text, double empty)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return empty;
    bool ok = false;
    const double v = parseDecimal(t, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

Money areaFeeAmount(double area, double price, double months)
{
    return Money::product(price, {area, months});
}

std::optional<Money> areaFeeAmount(const QString &area, const QString &price, const QString &months)
{
    const auto a = typed(area, 0), p = typed(price, 0), m = typed(months, 1);
    if (!a || !p || !m)
        return std::nullopt;
    return Money::tryProduct(*p, {*a, *m});
}

namespace {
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
                                           const QString &multiplier, const QString &price)
{
    const auto p = typed(previous, 0), c = typed(current, 0), m = typed(multiplier, 1), u = typed(price, 0);
    if (!p || !c || !m || !u)
        return std::nullopt;
    MeteredAmount r;
    r.usage = usageOf(*p, *c, *m);
    // A usage the usage field would refuse is not offered, nor is its amount.
    if (!shownDecimal(r.usage))
        return std::nullopt;
    const auto amount = Money::tryProduct(*u, {r.usage});
    if (!amount)
        return std::nullopt;
    r.amount = *amount;
    return r;
}

std::optional<Money> unpaidAmount(const QString &due, const QString &received)
{
    if (due.isEmpty() || received.isEmpty())
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    const Money d = Money::parse(due, &ok1);
    const Money r = Money::parse(received, &ok2);
    if (!ok1 || !ok2)
        return std::nullopt;
    return Money::trySum(d, -r);
}

} // namespace tv::billing
