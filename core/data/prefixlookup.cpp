#include "core/data/prefixlookup.h"
#include "core/base/error.h"
#include "core/data/liststatement.h"

namespace tv {

QStringList PrefixLookup::matches(const QSqlDatabase &db, const QString &prefix) const
{
    if (!isSqlIdentifier(table) || !isSqlIdentifier(column))
        throw Error(QStringLiteral("invalid lookup column: %1.%2").arg(table, column));
    // Read in the order of the prefix index and cut there; a few more rows than kept allow
    // for repeated values.
    const QString sql = QStringLiteral("select %1 from %2 where ").arg(column, table) +
                        dialect::like(column, QStringLiteral("tv_prefix")) +
                        (condition.isEmpty() ? QString() : QStringLiteral(" and (") + condition + QLatin1Char(')')) +
                        QStringLiteral(" limit %1").arg(kMatches * 4);
    Query q(db, sql, params);
    q.bind(QStringLiteral("tv_prefix"), dialect::prefixPattern(prefix));
    q.exec();
    QStringList out;
    while (q.next() && out.size() < kMatches) {
        const QString v = q.value(0).toString();
        if (!v.isEmpty() && !out.contains(v))
            out << v;
    }
    out.sort(Qt::CaseInsensitive);
    return out;
}

} // namespace tv
