#include "core/data/logincontext.h"
#include "core/data/db.h"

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

RegionLimit RegionLimit::current()
{
    return RegionLimit{login().CurrentUserRegion};
}

QString RegionLimit::condition(const QString &column, const QString &param) const
{
    if (!limited())
        return {};
    return QStringLiteral(" and %1 = :%2").arg(column, param);
}

void RegionLimit::bind(Query &q, const QString &param) const
{
    if (limited())
        q.bind(param, region);
}

} // namespace tv
