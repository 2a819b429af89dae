// The administration screens that the main window opens.
#include "core/ui/screens.h"

#include "dysz.h"
#include "qtcs.h"
#include "userfm.h"
#include "xtbf.h"
#include "xtcsh.h"
#include "yhsqglfm.h"

namespace tv::admin {

// Registers the administration screens by name, each with a function that creates the screen under
// the parent it is given. Nothing is built here; the names are the keys for opening a screen, so
// they must match those the callers use.
void registerScreens()
{
    registerScreen(QStringLiteral("Tuserfm"), [](QWidget *p) { return new Tuserfm(p); });
    registerScreen(QStringLiteral("Tyhsqglfm"), [](QWidget *p) { return new Tyhsqglfm(p); });
    registerScreen(QStringLiteral("TFormqtcs"), [](QWidget *p) { return new TFormqtcs(p); });
    registerScreen(QStringLiteral("TFormdysz"), [](QWidget *p) { return new TFormdysz(p); });
    registerScreen(QStringLiteral("TFormxtcsh"), [](QWidget *p) { return new TFormxtcsh(p); });
    registerScreen(QStringLiteral("TFormxtbf"), [](QWidget *p) { return new TFormxtbf(p); });
}

} // namespace tv::admin
