#pragma once
// System initialisation: empties the business data of the main database (and the cashier's
// staging lines of the local one), keeping operators, rights, the menu catalogue, charge
// items, print settings and unit prices; and removes old cashier utility lines.
#include <QSqlDatabase>
#include <QStringList>

namespace tv::admin {

// The tables of the main database that initialisation empties, in order.
const QStringList &initialisedTables();
// Everything or nothing: a failure leaves both databases as they were.
void initialiseSystem(const QSqlDatabase &main, const QSqlDatabase &local);

// The year as typed; refused with a message when empty or not a year.
int parseClearingYear(const QString &text);
// Deletes the cashier's water, electricity and hot-water lines of years before `year`.
// Returns the number of lines removed.
int clearOldUtilityLines(const QSqlDatabase &db, int year);

} // namespace tv::admin
