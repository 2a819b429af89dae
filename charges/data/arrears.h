#pragma once
// Arrears: the per-unit cashier's mirror rows in the main database (zf_fjsfmxlsb), electricity
// or water lines by year and month, and every other kind of line by entry date, with their
// totals; deleting a unit's document removes its mirror rows and, in the same action, the
// cashier's staging lines of this workstation that share their ids. No widgets; refusals throw
// tv::Error.
#include "charges/data/reminders.h"
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

#include <QSqlDatabase>
#include <QString>

namespace tv::charges {

struct UtilityArrearsFilter {
    QString year, month; // "0" or empty: any
    QString unit;        // prefix of the unit number
    bool electricity = true;
    QString region, operatorCode;
};
struct OtherArrearsFilter {
    QString unit;
    QString from, to; // entry dates "yyyy-MM-dd", empty: open
    QString region, operatorCode;
};

// The lists (every column, the row key iid; the screen sets the database); a region-limited
// operator sees that region only. A year, month or date that does not parse is refused
// (FieldError naming nf, yf, jzrq_from or jzrq_to).
ListStatement utilityArrears(const UtilityArrearsFilter &f, const RegionLimit &limit);
ListStatement otherArrears(const OtherArrearsFilter &f, const RegionLimit &limit);

struct ArrearsTotals {
    Money due;      // ysfje
    Money received; // ssje
};
ArrearsTotals arrearsTotals(const QSqlDatabase &db, const ListStatement &q);

// Deletes every mirror row of the document `zdlsh` for the unit, and the staging lines of the
// local database with the same ids, as one write over both databases (core/data/pairwrite.h).
// Reserved to the operator "admin"; the document's region must be the operator's. Returns the
// number of mirror rows deleted.
int deleteArrearsDocument(const QSqlDatabase &db, const QSqlDatabase &local, const QString &zdlsh,
                          const QString &fjbh, const Operator &op);

inline const QString kNotAdminMessage = QStringLiteral("您不是ADMIN用户，不能使用本功能！");

} // namespace tv::charges
