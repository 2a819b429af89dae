// The screens of this folder that the main window opens.
#include "core/ui/screens.h"

#include "registry/owners.h"
#include "registry/unitregister.h"
#include "core/data/dbhouse.h"
#include "registry/chargeitem.h"
#include "registry/staff.h"
#include "registry/tenantscreens.h"

namespace tv::registry {

// The connection is fetched inside each lambda that needs one, so it is looked up when the screen
// is created and not at registration. The staff screen reads it through dbhouse, which must exist
// by then; the tenant and charge item screens go through reconnectedMainDatabase().
void registerScreens()
{
    tv::registerScreen(QStringLiteral("TFormfjxx"),
                       [](QWidget *parent) { return new tv::TFormfjxx(parent); });
    tv::registerScreen(QStringLiteral("TFormyzcx"),
                       [](QWidget *parent) { return new tv::TFormyzcx(parent); });
    registerScreen(QStringLiteral("TFormfkcx"),
                   [](QWidget *p) { return new TFormfkcx(reconnectedMainDatabase(), p); });
    registerScreen(QStringLiteral("TFormsfmcsz"),
                   [](QWidget *p) { return new TFormsfmcsz(reconnectedMainDatabase(), p); });
    registerScreen(QStringLiteral("TFormywycx"),
                   [](QWidget *p) { return new TFormywycx(dbhouse->adoacccon(), p); });
}

} // namespace tv::registry
