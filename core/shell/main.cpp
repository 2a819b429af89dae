// The program: settings, main window, data module, message loop; settings written at exit.
#include "core/shell/allscreens.h"
#include "core/shell/mainwindow.h"
#include "core/base/settings.h"
#include "core/shell/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tv::registerAllScreens();
    return tv::runProgram(app);
}
