// The screens of this folder that the main window opens.
#include "core/ui/screens.h"

namespace tv::queries {

void registerScreens() {}

} // namespace tv::queries
