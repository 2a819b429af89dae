// The screens of this folder that the main window opens.
#include "core/ui/screens.h"

#include "core/data/dbhouse.h"
#include "queries/finance.h"

namespace tv::queries {

void registerScreens()
{
    registerScreen(QStringLiteral("TFormcwgl"),
                   [](QWidget *p) { return new TFormcwgl(dbhouse->adoacccon(), p); });
}

} // namespace tv::queries
