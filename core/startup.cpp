/*
 * Runs the program from the instance lock to the exit code, with the settings outliving the window
 * and the data module.
 */
#include "startup.h"
#include "dbhouse.h"
#include "mainwindow.h"
#include "settings.h"
#include "ui.h"

#include <QApplication>
#include <QLockFile>
#include <memory>

namespace tv {

int runProgram(QApplication &app)
{
    // One instance per home folder.
    QLockFile lock(homePath(QStringLiteral("tenvora.lock")));
    // Zero stops the lock from counting as stale by age, however long the program runs.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(100)) {
        ui::error(nullptr, QStringLiteral("Tenvora 已经在运行（同一个数据目录只能打开一个程序）。"));
        return 1;
    }
    auto settings = std::make_unique<TGlobal>();
    GlobalSettings = settings.get();
    app.setApplicationName(QStringLiteral("Tenvora"));
    app.setApplicationDisplayName(QStringLiteral("Tenvora"));
    int rc = 0;
    {
        // The inner block destroys data first and then window, both before the settings are
        // written.
        auto window = std::make_unique<TFormmain>();
        Tdbhouse data;
        window->show();
        rc = app.exec();
    }
    settings.reset();  // writes tenvora.ini
    return rc;
}

} // namespace tv
