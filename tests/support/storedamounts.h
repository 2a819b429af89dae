#pragma once
// Amounts as the main database stores them: cent values only. SQLite keeps REAL columns, where
// a statement that adds to a stored amount can leave a rest below a cent (0.1 + 0.2); a line
// owing 0.000000000000000003 still counts as owing there.
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/schema.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tvtest {

// Every stored amount of the main database with a rest below a cent, as "table.column key:
// value"; empty when there is none.
inline QString amountsOffCents(const QSqlDatabase &db)
{
    QStringList off;
    for (const tv::schema::Table &t : tv::schema::mainTables()) {
        QStringList columns;
        for (const tv::schema::Column &c : t.columns)
            if (c.type == tv::schema::ColType::Amount)
                columns << c.name;
        if (columns.isEmpty())
            continue;
        QStringList conditions;
        for (const QString &c : columns)
            conditions << QStringLiteral("%1 <> round(%1, 2)").arg(c);
        tv::Query q(db, QStringLiteral("select %1, %2 from %3 where %4")
                            .arg(t.key, columns.join(QStringLiteral(", ")), t.name,
                                 conditions.join(QStringLiteral(" or "))));
        q.exec();
        while (q.next())
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant v = q.value(i + 1);
                if (!v.isNull() && v.toDouble() != tv::Money::fromDb(v).toDouble())
                    off << QStringLiteral("%1.%2 %3: %4")
                               .arg(t.name, columns.at(i), q.str(0), QString::number(v.toDouble(), 'g', 17));
            }
    }
    return off.join(QStringLiteral("; "));
}

} // namespace tvtest
