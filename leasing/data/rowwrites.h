#pragma once
// One row written from named values: the names are the columns.
#include "core/data/db.h"

#include <QString>

namespace tv::leasing {

// Inserts one row of `table` with the columns and values of `values`.
void insertValues(const QSqlDatabase &db, const QString &table, const Params &values);
// Sets the columns of `values` in the rows of `table` that `where` selects (its parameters in
// `whereParams`, named unlike any column).
void updateValues(const QSqlDatabase &db, const QString &table, const Params &values, const QString &where,
                  const Params &whereParams);

} // namespace tv::leasing
