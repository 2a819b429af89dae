/*
 * Decides which operation rights count on a screen. The list found by screenRights() serves both
 * the operator record for data functions and the check that warns the operator.
 */
#include "core/ui/rights.h"
#include "core/ui/ui.h"

#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace tv {

// A Memo2 that is found decides alone, even when empty: the login's rights are not added to it.
// Each line is one entry, so "a\nb" gives "a" and "b". A null screen goes straight to the login.
QStringList screenRights(const QWidget *screen)
{
    if (screen) {
        if (auto *memo = screen->findChild<QPlainTextEdit *>(QStringLiteral("Memo2")))
            return memo->toPlainText().split(QLatin1Char('\n'));
        if (auto *memo = screen->findChild<QTextEdit *>(QStringLiteral("Memo2")))
            return memo->toPlainText().split(QLatin1Char('\n'));
    }
    if (!login().loggedIn())
        return {};
    return SplitToList(login().CurrentUserRights);
}

Operator screenOperator(const QWidget *screen)
{
    Operator o = Operator::current();
    o.rights = screenRights(screen);
    return o;
}

bool checkRight(QWidget *screen, const QString &word)
{
    // The login is tested as well, because a memo can hold rights while nobody is logged in.
    if (login().loggedIn() && hasRight(screenRights(screen), word))
        return true;
    ui::warning(screen, kNoRightMessage);
    return false;
}

} // namespace tv
