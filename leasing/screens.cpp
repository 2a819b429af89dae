// The screens of this folder that the main window opens.
#include "core/ui/screens.h"

#include "core/data/dbhouse.h"
#include "leasing/contractmgmtscreen.h"
#include "registry/tenantscreens.h"
#include "leasing/board.h"
#include "leasing/reservationscreen.h"
#include "leasing/expiryscreen.h"
#include "leasing/historyscreen.h"

namespace tv::leasing {

void registerScreens()
{
    registerScreen(QStringLiteral("TFormhtcx"), [](QWidget *p) {
        return new TFormhtcx(registry::reconnectedMainDatabase(), dbhouse->bdado(), p);
    });
    // The unit board; the letting dialog, the cashier and the settlement open from it.
    registerScreen(QStringLiteral("TFormftgl"), [](QWidget *p) {
        return new TFormftgl(registry::reconnectedMainDatabase(), dbhouse->bdado(), p);
    });
    registerScreen(QStringLiteral("TFormfjyd"),
                   [](QWidget *p) { return new TFormfjyd(registry::reconnectedMainDatabase(), p); });
    registerScreen(QStringLiteral("TFormhtdqcx"),
                   [](QWidget *p) { return new TFormhtdqcx(registry::reconnectedMainDatabase(), p); });
    registerScreen(QStringLiteral("TFormczlscx"),
                   [](QWidget *p) { return new TFormczlscx(registry::reconnectedMainDatabase(), p); });
}

} // namespace tv::leasing
