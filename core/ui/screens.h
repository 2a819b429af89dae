#pragma once
// The screens the main window opens, by class name. Each subsystem registers its screens at
// start-up (registerScreens() of its folder, called by the program); a class without a
// registered factory opens as an empty child screen with its caption.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tv {

using ScreenFactory = std::function<QWidget *(QWidget *parent)>;

void registerScreen(const QString &className, ScreenFactory factory);
bool hasScreen(const QString &className);
// The class names of every registered screen, sorted.
QStringList registeredScreens();
// Creates the screen, or nullptr when no factory is registered.
QWidget *createScreen(const QString &className, QWidget *parent);

} // namespace tv
