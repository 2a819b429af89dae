#pragma once
// The statement a list shows, and the SQL pieces every reader of it builds on: the statement
// is wrapped as a subquery (alias tv_q) so that conditions, orders and aggregates name its
// output columns whatever its joins. Data code builds a list's statement (with its bound
// parameters) and a screen hands it to its grid (TGrid::setStatement) as it is.
#include "core/data/db.h"

#include <QSqlDatabase>
#include <QString>

namespace tv {

struct SortKey {
    QString field;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const SortKey &o) const { return field == o.field && order == o.order; }
};

// True when `name` is a plain SQL identifier (letters, digits, underscore).
bool isSqlIdentifier(const QString &name);

struct ListStatement {
    QSqlDatabase db;
    QString select = QStringLiteral("*"); // the output columns
    QString fromWhere;                    // "from zf_fjb where ssqy = :ssqy", without an order
    Params params;                        // every named parameter of select and fromWhere
    QString key = QStringLiteral("iid");  // the output column that identifies a row

    static const QString &alias(); // "tv_q"
    // select ... from ... where ..., without an order.
    QString text() const { return QStringLiteral("select ") + select + QLatin1Char(' ') + fromWhere; }
    // " from (<text>) tv_q": the statement as the source of another.
    QString wrapped() const { return QStringLiteral(" from (") + text() + QStringLiteral(") ") + alias(); }
};

// The row limit of a read written into its statement: a limit the planner cannot see (a bound
// parameter) makes SQLite walk the whole table in the list's order rather than read the few
// rows an index finds and sort them. The numbers come from the grid, never from input.
QString withLimit(QString sql, qint64 limit);

// The statement with its parameters written in as literals, each formatted by the driver as
// it formats a bound value when it runs a prepared statement. Only for EXPLAIN on PostgreSQL,
// which cannot prepare an EXPLAIN. Throws when a parameter has no value.
QString withLiterals(const QSqlDatabase &db, const QString &sql, const Params &params);

} // namespace tv
