// The program: settings, main window, data module, message loop; settings written at exit.
#include "core/shell/mainwindow.h"
#include "core/base/settings.h"
#include "core/shell/startup.h"

#include <QApplication>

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

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tv::admin::registerScreens();
    tv::registry::registerScreens();
    tv::leasing::registerScreens();
    tv::billing::registerScreens();
    tv::charges::registerScreens();
    tv::queries::registerScreens();
    return tv::runProgram(app);
}
