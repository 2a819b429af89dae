#pragma once
// The steps of letting a unit out (saveLetting in letting.h runs them as one write over both
// databases): the form checked and converted, the plan of every row made with the unit locked,
// and the plan written. A plan is a plain value: what the letting will write, decided before
// the first write.
#include "core/data/pairwrite.h"
#include "leasing/data/letting.h"

#include <QStringList>

namespace tv::leasing {

// The letting dialog's form converted.
struct LettingInput {
    qint64 tenantId = 0;
    int occupants = 1;
    int count = 0; // periods let
    QDate start, end, expiry;
    int days = 0; // from start to end, both counted
    double electricity = 0, water = 0; // start readings
    Money rent, discount, received;
};
// Checks the form in the dialog's order (filling the defaults it gives: occupants 1, discount
// 0) and converts every value; each refusal is a FieldError naming the column. Reads nothing.
LettingInput checkLetting(LettingForm &form);

struct LettingPlan {
    StagedLine line;       // the rent line staged, with its mirror row
    QStringList mirrored;  // the unit's mirror rows: a local line of the unit without one goes
    Params unit;           // the unit row's new values (zf_fjb)
    Params history;        // the history row (zf_fjczbakb)
    qint64 tenantId = 0;   // moves in
    bool takeOverReservation = false; // the unit's reservation goes
};
// With the unit locked: refuses a unit gone, outside the operator's region, reserved (unless
// its reservation is taken over) or not free, and a tenant gone; then plans every write of the
// letting under the staging line id `lineId`. Writes nothing.
LettingPlan planLetting(const QSqlDatabase &db, const LettingForm &form, const LettingInput &in,
                        const LettingContext &ctx, const QString &lineId);
// Writes exactly the plan; the local database's half through `half`.
void writeLetting(const QSqlDatabase &db, LocalHalf &half, const LettingPlan &plan);

} // namespace tv::leasing
