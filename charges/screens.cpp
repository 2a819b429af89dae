// The screens of this folder that the main window opens.
#include "core/screens.h"

namespace tv::charges {

void registerScreens() {}

} // namespace tv::charges
