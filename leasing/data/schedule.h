#pragma once
// The calendar of a contract's receivables and inspections: charge periods walked month by
// month from a first day, and the rent line that absorbs the difference to the contract total.
// Pure functions: no database, no screen.
#include "core/base/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tv::leasing {

// The charge cycles (months per period) a contract or fee line may have.
const QList<int> &allowedCycles();
bool isAllowedCycle(int months);
// Refusal of any other cycle.
QString cycleRefusal();

// Days of a month of a year (29 for February of a leap year).
int DaysOfMonth(int year, int month);

// The start of the period after the one starting on `start` that covers `months` months:
// each month moves the date on by the number of days of the month it is in, so a start late
// in a month drifts forward past a shorter month (2024-01-31 + 1 month = 2024-03-02).
QDate nextPeriodStart(const QDate &start, int months);

struct Period {
    QDate start;
    QDate end; // the next period's start
    int year() const { return start.year(); }
    int month() const { return start.month(); }
};

// The periods of a fee line from its first day while the end is strictly later than the
// period's start. The last period is whole and may run past `until`. Throws tv::Error with
// cycleRefusal() for a cycle outside allowedCycles(); invalid dates give no period.
QList<Period> walkPeriods(const QDate &from, const QDate &until, int cycleMonths);

// The inspection months of a term: the starts of its one-month periods.
QList<Period> inspectionMonths(const QDate &start, const QDate &end);

// A generated rent line of a contract, as the balancing sees it.
struct RentLine {
    QDate start;
    Money amount;     // ysfje
    bool open = true;  // still owed and untouched by a payment
};
struct RentBalance {
    int index = -1;    // the line that absorbs the difference; -1: none
    Money amount;      // its new amount
};
// The open line with the latest period start takes the contract total less the amounts of
// every other rent line of the contract (paid ones, and those starting after it, included).
// A total below those is refused with rentShortfallRefusal (tv::Error), never balanced to a
// negative amount.
RentBalance balanceRent(const QList<RentLine> &lines, Money contractTotal);
// The refusal of a contract total that falls short of its other rent lines by `shortfall`.
QString rentShortfallRefusal(Money shortfall);

// What a fee's receivable line is written with besides its amount. A fee by area carries what
// its dialog writes: the area, the months and the price per m² and month they make the amount
// with (area × price × months = amount); without an area it is one of the price per month. Any
// other fee is one of its amount, without months.
struct FeeQuantities {
    double sl = 1;  // quantity: the area of a fee by area
    double dj = 0;  // unit price
    std::optional<double> syfs; // months, of a fee by area
};
FeeQuantities feeQuantities(Money amount, bool byArea, double area, int months);

// Whether a charge line's period lies within a contract's term (`termStart` to `termEnd`, both
// days included; an unknown date sets no bound). A line with period dates (`start`, and `end`
// when it has one) lies within it when the two overlap by a day, its end taken as the day the
// next period starts, as the schedule writes it. A line of a year and month only (as the
// monthly generation bills it) lies within it when the whole month does: the days of a month
// the term only begins or ends in are billed by the term's own first or last period.
bool withinTerm(const QDate &start, const QDate &end, int year, int month, const QDate &termStart,
                const QDate &termEnd);

// True when a term from `start` to `end` spans more than `years` years.
bool spansMoreThanYears(const QDate &start, const QDate &end, int years);

} // namespace tv::leasing
