/*
 * Turns first days, end days and a cycle in months into charge periods, then settles and tests
 * amounts and dates against the contract. walkPeriods checks the cycle and steps with
 * nextPeriodStart, and inspectionMonths is the same walk with a cycle of one. A period's end is
 * exclusive: it is the start of the next one. Nothing is kept between calls.
 */
#include "leasing/data/schedule.h"

#include "core/base/error.h"
#include "leasing/data/refusedfields.h"

namespace tv::leasing {

const QList<int> &allowedCycles()
{
    static const QList<int> cycles{1, 2, 3, 6, 12, 36};
    return cycles;
}

bool isAllowedCycle(int months)
{
    return allowedCycles().contains(months);
}

QString cycleRefusal()
{
    return QStringLiteral("收费周期只能是1、2、3、6、12或36个月！");
}

int DaysOfMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

QDate nextPeriodStart(const QDate &start, int months)
{
    QDate d = start;
    for (int i = 0; i < months; ++i)
        d = d.addDays(DaysOfMonth(d.year(), d.month()));
    return d;
}

QList<Period> walkPeriods(const QDate &from, const QDate &until, int cycleMonths)
{
    if (!isAllowedCycle(cycleMonths))
        throw Error(cycleRefusal());
    QList<Period> out;
    if (!from.isValid() || !until.isValid())
        return out;
    QDate running = from;
    // Strict comparison: from 2024-01-01 until 2024-04-01 a cycle of 3 gives one period, and until
    // 2024-04-02 it gives two.
    while (until > running) {
        Period p;
        p.start = running;
        running = nextPeriodStart(running, cycleMonths);
        p.end = running;
        out.append(p);
    }
    return out;
}

QList<Period> inspectionMonths(const QDate &start, const QDate &end)
{
    return walkPeriods(start, end, 1);
}

RentBalance balanceRent(const QList<RentLine> &lines, Money contractTotal)
{
    RentBalance b;
    // With equal starts the later index wins because of >=.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].open && (b.index < 0 || lines[i].start >= lines[b.index].start))
            b.index = i;
    if (b.index < 0)
        return b;
    Money others;
    for (int i = 0; i < lines.size(); ++i)
        if (i != b.index)
            others += lines[i].amount;
    // Twelve open lines of 900 under a total of 12000: the others make 9900, so the last one
    // becomes 2100.
    b.amount = contractTotal - others;
    if (b.amount < Money())
        throw FieldError(rentShortfallRefusal(-b.amount), fields::kTotal);
    return b;
}

QString rentShortfallRefusal(Money shortfall)
{
    return QStringLiteral("合同总金额比其他各期租金合计少%1元，最后一期租金不能为负数，请修改合同总金额或每月应交费用！")
        .arg(shortfall.toString());
}

bool withinTerm(const QDate &start, const QDate &end, int year, int month, const QDate &termStart,
                const QDate &termEnd)
{
    const auto notBefore = [&](const QDate &d) { return !termStart.isValid() || d >= termStart; };
    const auto notAfter = [&](const QDate &d) { return !termEnd.isValid() || d <= termEnd; };
    if (!start.isValid()) {
        const QDate first(year, month, 1);
        return first.isValid() && notBefore(first) && notAfter(first.addMonths(1).addDays(-1));
    }
    // The end is exclusive, so a line from 2024-01-01 to 2024-02-01 covers up to 01-31 and misses
    // a term starting on 02-01.
    const QDate last = end.isValid() && end > start ? end.addDays(-1) : start;
    return notAfter(start) && notBefore(last);
}

bool spansMoreThanYears(const QDate &start, const QDate &end, int years)
{
    return start.isValid() && end.isValid() && end > start.addYears(years);
}

FeeQuantities feeQuantities(Money amount, bool byArea, double area, int months)
{
    FeeQuantities q;
    q.dj = amount.toDouble();
    if (byArea && months > 0) {
        q.sl = area > 0 ? area : 1;
        // 600 for 3 months over 100 m² gives sl 100, dj 2 and syfs 3.
        q.dj = amount.toDouble() / (q.sl * months);
        q.syfs = double(months);
    }
    return q;
}

} // namespace tv::leasing
