/*
 * Holds the run's login context and turns it into the checks that screens and data code apply.
 * Operator::current() copies the fields, so an Operator taken earlier does not follow a later
 * login. The require functions throw when their check fails and otherwise just return, so they
 * belong before the write they guard.
 */
#include "core/data/logincontext.h"
#include "core/base/error.h"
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
    // Qt would split at every character for an empty separator; here the text stays whole.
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

Operator Operator::current()
{
    const LoginContext &c = login();
    Operator op;
    op.code = c.CurrentUserCode;
    op.name = c.CurrentUserName;
    op.id = c.CurrentUserId;
    // Read as RegionLimit::current() reads it: an empty region is a region of its own that
    // holds no rows, never every region.
    op.region = c.CurrentUserRegion;
    op.rights = SplitToList(c.CurrentUserRights);
    return op;
}

void Operator::require(const QString &right) const
{
    if (!can(right))
        throw Error(kNoRightMessage);
}

void Operator::requireRegion(const QString &rowRegion) const
{
    if (!limit().allows(rowRegion))
        throw Error(kNotYourRegionMessage);
}

void Operator::requireAdmin(const QString &message) const
{
    if (!admin())
        throw Error(message);
}

RegionLimit RegionLimit::current()
{
    return RegionLimit{login().CurrentUserRegion};
}

QString RegionLimit::condition(const QString &column, const QString &param) const
{
    // bind() skips its value under the same test, so placeholder and value come and go together.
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
