#pragma once
// Many rows written with few statements.
#include "core/data/db.h"

namespace tv {

// Writes many rows of one table: `head` is "insert into t(columns) values ", `row` the values
// of one row with named parameters ("(:a, :b, '')") and `rows` the parameters of each row, in
// order (names the row does not use are left out; a missing one is refused with tv::Error).
// The rows go as multi-row INSERTs of at most 16 rows and 999 parameters (the oldest SQLite's
// limit); every statement text is one of a few, each prepared once. Returns the number of rows
// written.
int insertRows(const QSqlDatabase &db, const QString &head, const QString &row, const QList<Params> &rows);

} // namespace tv
