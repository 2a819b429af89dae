// The screens of this folder that the main window opens.
#include "core/ui/screens.h"

#include "charges/chargescreens.h"
#include "core/data/dbhouse.h"
#include "registry/tenantscreens.h"

namespace tv::charges {

void registerScreens()
{
    registerScreen(QStringLiteral("TFormsdqcx"), [](QWidget *p) {
        return new TFormsdqcx(registry::reconnectedMainDatabase(), dbhouse->bdado(), p);
    });
    // The other charges screen does not reconnect when it opens.
    registerScreen(QStringLiteral("Tformqtsfcx"),
                   [](QWidget *p) { return new Tformqtsfcx(dbhouse->adoacccon(), dbhouse->bdado(), p); });
}

} // namespace tv::charges
