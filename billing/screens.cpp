// The screens of this folder that the main window opens.
#include "core/ui/screens.h"

namespace tv::billing {

void registerScreens() {}

} // namespace tv::billing
