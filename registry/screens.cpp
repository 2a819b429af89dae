// The screens of this folder that the main window opens.
#include "core/screens.h"

namespace tv::registry {

void registerScreens()
{
}

} // namespace tv::registry
