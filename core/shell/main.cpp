// The program: settings, main window, data module, message loop (through the last guard);
// settings written at exit.
#include "core/shell/allscreens.h"
#include "core/shell/mainwindow.h"
#include "core/base/settings.h"
#include "core/shell/startup.h"
#include "core/ui/lastguard.h"

int main(int argc, char *argv[])
{
    // Every event goes through the last guard: a failure never ends the program.
    tv::GuardedApplication app(argc, argv);
    tv::registerAllScreens();
    return tv::runProgram(app);
}
