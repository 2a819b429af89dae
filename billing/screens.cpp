// The screens of this folder that the main window opens.
#include "core/ui/screens.h"

#include "billing/chargescreens.h"
#include "core/data/dbhouse.h"
#include "registry/tenantscreens.h"

namespace tv::billing {

// Each lambda fetches both databases inside its own body, so a screen gets the connections as they
// stand when it is built, not as they stood at registration. The widget passed in becomes its
// parent.
void registerScreens()
{
    registerScreen(QStringLiteral("TFormzjcx"), [](QWidget *p) {
        return new TFormzjcx(registry::reconnectedMainDatabase(), dbhouse->bdado(), p);
    });
    registerScreen(QStringLiteral("TFormyjcx"), [](QWidget *p) {
        return new TFormyjcx(registry::reconnectedMainDatabase(), dbhouse->bdado(), p);
    });
    registerScreen(QStringLiteral("TFormwycx"), [](QWidget *p) {
        return new TFormwycx(registry::reconnectedMainDatabase(), dbhouse->bdado(), p);
    });
}

} // namespace tv::billing
