// The screens of this folder that the main window opens.
#include "core/ui/screens.h"

#include "charges/arrearsscreen.h"
#include "charges/generationscreen.h"
#include "charges/reminderscreens.h"
#include "charges/chargescreens.h"
#include "core/data/dbhouse.h"
#include "registry/tenantscreens.h"

namespace tv::charges {

void registerScreens()
{
    registerScreen(QStringLiteral("TFormzdsc"),
                   [](QWidget *p) { return new TFormzdsc(registry::reconnectedMainDatabase(), p); });
    // The reminders and the arrears open only for an operator granted their entry.
    registerScreen(QStringLiteral("TFormyskts"), [](QWidget *p) {
        const QSqlDatabase db = registry::reconnectedMainDatabase();
        requireEntry(db, kReminderEntry);
        return new TFormyskts(db, dbhouse->bdado(), p);
    });
    registerScreen(QStringLiteral("TFormfjbjxx"), [](QWidget *p) {
        const QSqlDatabase db = registry::reconnectedMainDatabase();
        requireEntry(db, kReminderEntry);
        return new TFormfjbjxx(db, p);
    });
    registerScreen(QStringLiteral("TFormqfcx"), [](QWidget *p) {
        const QSqlDatabase db = registry::reconnectedMainDatabase();
        requireEntry(db, kArrearsEntry);
        return new TFormqfcx(db, dbhouse->bdado(), p);
    });
    registerScreen(QStringLiteral("TFormsdqcx"), [](QWidget *p) {
        return new TFormsdqcx(registry::reconnectedMainDatabase(), dbhouse->bdado(), p);
    });
    // The other charges screen does not reconnect when it opens.
    registerScreen(QStringLiteral("Tformqtsfcx"),
                   [](QWidget *p) { return new Tformqtsfcx(dbhouse->adoacccon(), dbhouse->bdado(), p); });
}

} // namespace tv::charges
