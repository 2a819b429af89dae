#pragma once
// What the rental information window reads about one unit: the rows of the unit, its tenant and
// its current contract, the contract's charge lines by kind with their sums, the contracts the
// unit was part of and the contract's open lines. No widgets.
#include "core/base/money.h"
#include "core/data/db.h"
#include "leasing/data/letting.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>
#include <optional>

namespace tv::leasing {

// The fee kinds of the five charge pages, in page order.
const QList<QStringList> &chargePageKinds();

// The row of the tenant with that id, of the contract with that number; nothing when there is
// none (the unit's row: unitRow in letting.h).
std::optional<QSqlRecord> tenantRow(const QSqlDatabase &db, qint64 iid);
std::optional<QSqlRecord> contractRow(const QSqlDatabase &db, const QString &htbh);

// The contract's charge lines of the fee kinds.
LeasingList contractChargeLines(const QString &htbh, const QStringList &kinds);
struct ChargeSums {
    Money due, received, open; // ysfje, ssje, wsje
};
ChargeSums chargeSums(const QSqlDatabase &db, const LeasingList &lines);
// The contracts the unit was part of, with their later years' rents, by contract number.
LeasingList unitContracts(const QString &fjbh);
// The contract's lines not collected or not fully paid, by unit, year and month.
LeasingList openContractLines(const QString &htbh);

} // namespace tv::leasing
