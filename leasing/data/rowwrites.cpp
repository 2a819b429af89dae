/*
 * Builds one insert or update statement from a list of named values, using each name both as
 * column and as placeholder.
 */
#include "leasing/data/rowwrites.h"

#include <QStringList>

namespace tv::leasing {

void insertValues(const QSqlDatabase &db, const QString &table, const Params &values)
{
    QStringList names, marks;
    for (const Param &p : values) {
        names << p.first;
        marks << QLatin1Char(':') + p.first;
    }
    exec(db, QStringLiteral("insert into %1(%2) values (%3)").arg(table, names.join(u','), marks.join(u',')),
         values);
}

void updateValues(const QSqlDatabase &db, const QString &table, const Params &values, const QString &where,
                  const Params &whereParams)
{
    QStringList sets;
    for (const Param &p : values)
        sets << p.first + QStringLiteral(" = :") + p.first;
    // Both lists are bound together, so a name occurring in `values` and in `whereParams` would
    // leave one placeholder with two values.
    exec(db, QStringLiteral("update %1 set %2 where %3").arg(table, sets.join(u','), where), values + whereParams);
}

} // namespace tv::leasing
