// The screens of this folder that the main window opens.
#include "core/screens.h"

#include "registry/owners.h"
#include "registry/unitregister.h"

namespace tv::registry {

void registerScreens()
{
    tv::registerScreen(QStringLiteral("TFormfjxx"), [](QWidget *parent) { return new tv::TFormfjxx(parent); });
    tv::registerScreen(QStringLiteral("TFormyzcx"), [](QWidget *parent) { return new tv::TFormyzcx(parent); });
}

} // namespace tv::registry
