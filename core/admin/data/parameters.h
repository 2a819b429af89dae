#pragma once
// Other parameters: the value lists of zf_fjfzszb, the advance-warning days of the units'
// rent-due alarms, the print settings of zf_dyszb, and the port of the SMS test message.
#include "core/data/liststatement.h"
#include "core/data/rowversion.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv::admin {

QStringList listNames(const QSqlDatabase &db);
// Adds the value to the list unless it is there already; returns whether a row was added.
bool addListValue(const QSqlDatabase &db, const QString &list, const QString &value);
// Deletes one value; the value "管理所有区域" is a system default and stays.
void deleteListValue(const QSqlDatabase &db, qint64 iid);
// Every value of every list, as the parameter screen lists them (in kListValueOrder).
ListStatement listValueList(const QSqlDatabase &db);
inline const QString kListValueOrder = QStringLiteral("fzbz, iid");

// The days as typed: empty means 5; anything but a whole number of 0 or more is refused.
int parseAdvanceWarningDays(const QString &text);
// Sets every let unit's alarm date to its rent-due date less the days (empty stays empty) and
// every unit's alarm days to the days. Returns the number of let units.
int applyAdvanceWarningDays(const QSqlDatabase &db, int days);

struct PrintSettings {
    QString gsmc, gsdh, gsdz, gsqt;
    QString zleft;   // as text, as the screen shows it
    RowVersion read = {}; // the settings as readPrintSettings read them (EditedRow::PrintSettings)
};
PrintSettings readPrintSettings(const QSqlDatabase &db);
// Writes the one row; an empty margin becomes "2". Throws when no row was written, and
// kStaleSaveMessage when the settings are no longer as `s.read` holds them (another seat saved
// them since). Returns the settings' version as written, for the screen's next save.
RowVersion savePrintSettings(const QSqlDatabase &db, PrintSettings s);

} // namespace tv::admin
