#pragma once
// The steps of a contract's receivable schedule (generateSchedule in contractdata.h runs them
// in one transaction): the plan read and decided from the contract's fee lines and stored
// lines, and the plan written.
#include "leasing/data/contractdata.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tv::leasing {

// A line of the schedule as it is written: its values (the columns the schedule writes, the
// amount as "je") and, for a stored open line changed in place, its number.
struct ScheduledLine {
    QString zdlsh; // empty for a new line
    QString fylx;
    bool deposit = false;
    Money amount;
    Params values;
};
struct SchedulePlan {
    QStringList dropped;          // open lines the schedule wrote for periods it no longer has
    QList<ScheduledLine> changed; // open stored lines whose values differ
    QList<ScheduledLine> added;   // new lines, numbered when written
};
// Reads the contract's units, lines and fee lines and decides the schedule (see
// generateSchedule); a shortfall of the rent against the total is refused with tv::Error.
// Writes nothing.
SchedulePlan planSchedule(const QSqlDatabase &db, const ScheduleInput &in);
// Writes exactly the plan: the dropped lines deleted with what hangs on them, the changed ones
// updated (line and summary), the new ones added under consecutive charge document numbers.
void writeSchedule(const QSqlDatabase &db, const ScheduleInput &in, const SchedulePlan &plan);

} // namespace tv::leasing
