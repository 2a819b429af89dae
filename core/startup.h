#pragma once
class QApplication;

namespace tv {
// Start-up in order: settings, title, main window, data module, message loop; the settings
// are written when the loop ends. Returns the program's exit code.
int runProgram(QApplication &app);
} // namespace tv
