#pragma once
// Every folder of screens enters its screens in the catalogue the menus and the navigation
// open them from; the program (and anything that starts its main window) registers them all
// before the window is built.

namespace tv::admin {
void registerScreens();
}
namespace tv::registry {
void registerScreens();
}
namespace tv::leasing {
void registerScreens();
}
namespace tv::billing {
void registerScreens();
}
namespace tv::charges {
void registerScreens();
}
namespace tv::queries {
void registerScreens();
}

namespace tv {
inline void registerAllScreens()
{
    admin::registerScreens();
    registry::registerScreens();
    leasing::registerScreens();
    billing::registerScreens();
    charges::registerScreens();
    queries::registerScreens();
}
} // namespace tv
