// The screens of this folder that the main window opens.
#include "core/ui/screens.h"

#include "core/data/dbhouse.h"
#include "queries/chargequeryscreen.h"
#include "queries/finance.h"
#include "registry/tenantscreens.h"
#include "queries/inspections.h"
#include "queries/occupancyscreen.h"
#include "queries/summaryscreens.h"

namespace tv::queries {

// Registers a factory for each screen under its class name. The connections are fetched inside the
// factories, so dbhouse is first used when a screen is opened, not while registering. Each call
// creates a new screen with the given parent.
void registerScreens()
{
    registerScreen(QStringLiteral("TFormcwgl"),
                   [](QWidget *p) { return new TFormcwgl(dbhouse->adoacccon(), p); });
    // This screen takes its main connection from reconnectedMainDatabase where the others use
    // adoacccon, and bdado as a second one.
    registerScreen(QStringLiteral("TFormsfmxcx"), [](QWidget *p) {
        return new TFormsfmxcx(registry::reconnectedMainDatabase(), dbhouse->bdado(), p);
    });
    registerScreen(QStringLiteral("TFormxjcx"),
                   [](QWidget *p) { return new TFormxjcx(dbhouse->adoacccon(), p); });
    registerScreen(QStringLiteral("TFormsfhzcx"),
                   [](QWidget *p) { return new TFormsfhzcx(dbhouse->adoacccon(), p); });
    registerScreen(QStringLiteral("TFormhzmxcx"),
                   [](QWidget *p) { return new TFormhzmxcx(dbhouse->adoacccon(), p); });
    registerScreen(QStringLiteral("TFormsdcx"),
                   [](QWidget *p) { return new TFormsdcx(dbhouse->adoacccon(), p); });
    // Needs both connections: the first is read, the second holds the rebuilt figures.
    registerScreen(QStringLiteral("TFormzcxxgl"),
                   [](QWidget *p) { return new TFormzcxxgl(dbhouse->adoacccon(), dbhouse->bdado(), p); });
}

} // namespace tv::queries
