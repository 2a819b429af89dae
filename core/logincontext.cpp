/*
 * Holds the login context shared across the program and answers rights and region questions from
 * it. Rights are lines of text: a screen's own Memo2 is asked first, the context's rights text
 * otherwise, and one matching line is enough. RegionLimit turns the operator's region into a piece
 * of SQL and the value bound to it, so a query needs condition and bind together, with the same
 * parameter name.
 */
#include "logincontext.h"
#include "db.h"
#include "ui.h"

#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace tv {

LoginContext &login()
{
    static LoginContext ctx;
    return ctx;
}

bool isAdmin(const QString &code)
{
    return code.trimmed().compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0;
}

QStringList SplitToList(const QString &text, const QString &separator)
{
    if (separator.isEmpty())
        return {text};
    return text.split(separator, Qt::KeepEmptyParts);
}

bool hasRight(const QStringList &rightLines, const QString &word)
{
    for (const QString &l : rightLines)
        if (l == kRightAll || l == word)
            return true;
    return false;
}

QStringList screenRights(const QWidget *screen)
{
    if (screen) {
        // A Memo2 that exists decides alone, even when it is empty.
        if (auto *memo = screen->findChild<QPlainTextEdit *>(QStringLiteral("Memo2")))
            return memo->toPlainText().split(QLatin1Char('\n'));
        if (auto *memo = screen->findChild<QTextEdit *>(QStringLiteral("Memo2")))
            return memo->toPlainText().split(QLatin1Char('\n'));
    }
    if (!login().loggedIn())
        return {};
    return SplitToList(login().CurrentUserRights);
}

bool checkRight(QWidget *screen, const QString &word)
{
    if (login().loggedIn() && hasRight(screenRights(screen), word))
        return true;
    ui::warning(screen, kNoRightMessage);
    return false;
}

RegionLimit RegionLimit::current()
{
    return RegionLimit{login().CurrentUserRegion};
}

QString RegionLimit::condition(const QString &column, const QString &param) const
{
    if (!limited())
        return {};
    // Column "ssqy" with param "qy" gives " and ssqy = :qy", so a where clause has to stand before
    // it.
    return QStringLiteral(" and %1 = :%2").arg(column, param);
}

void RegionLimit::bind(Query &q, const QString &param) const
{
    if (limited())
        q.bind(param, region);
}

} // namespace tv
