// The administration screens that the main window opens.
#include "core/screens.h"

namespace tv::admin {

void registerScreens()
{
}

} // namespace tv::admin
