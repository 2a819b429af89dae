/*
 * Keeps a program-wide table from class name to factory and builds screens from it on request.
 */
#include "core/ui/screens.h"

#include <QHash>

namespace tv {

namespace {
QHash<QString, ScreenFactory> &factories()
{
    // Created at the first call, so registration works however early it comes.
    static QHash<QString, ScreenFactory> h;
    return h;
}
} // namespace

void registerScreen(const QString &className, ScreenFactory factory)
{
    // A second registration under the same name replaces the first.
    factories().insert(className, std::move(factory));
}

bool hasScreen(const QString &className)
{
    return factories().contains(className);
}

QStringList registeredScreens()
{
    // A QHash has no fixed order, hence the sort.
    QStringList names = factories().keys();
    names.sort();
    return names;
}

QWidget *createScreen(const QString &className, QWidget *parent)
{
    // constFind() leaves the table alone, where operator[] would add an empty factory for an
    // unknown name.
    const auto it = factories().constFind(className);
    if (it == factories().constEnd())
        return nullptr;
    return (*it)(parent);
}

} // namespace tv
