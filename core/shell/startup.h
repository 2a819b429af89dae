#pragma once
#include <QString>
#include <functional>

class QApplication;
class QCoreApplication;

namespace tv {
// Start-up in order: settings, title, main window, data module, message loop; the settings
// are written when the loop ends. Returns the program's exit code.
int runProgram(QApplication &app);

// Loads Qt's own Chinese texts (standard buttons, file dialogs) from qtbase_zh_CN.qm in the
// folder (Qt's translations folder when empty). A missing file is no error: the texts stay
// as Qt has them. True when loaded.
bool loadQtTranslations(QCoreApplication &app, const QString &folder = QString());

// Ends the run (a database that cannot be opened, a login that failed or was abandoned).
// The event loops are left and the program returns `code`; a test installs a hook to see
// the request instead.
void endProgram(int code = 0);
using EndProgramHook = std::function<void(int code)>;
void setEndProgramHook(EndProgramHook hook); // pass {} to restore the real end
} // namespace tv
