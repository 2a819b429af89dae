#pragma once
// The book the grid benchmarks list: receivable lines of one region (A区), 100,000 or
// 1,000,000 of them, with the charge screens' columns.
#include "core/data/db.h"
#include "core/grid/grid.h"

#include <QSqlDatabase>

namespace tvbench {

// The list's conditions and their parameter.
extern const QString kGridFromWhere;
const tv::Params &gridParams();
// The lines' columns as the charge screens show them, three of them summed in the footer.
QList<tv::GridColumn> gridColumns();
// The book of `lines` lines on the engine (see filledDatabase), filled at the first call.
QSqlDatabase gridBook(int engine, int lines);
// Opens the list on the grid as the charge screens do.
void openGrid(tv::TGrid &g, const QSqlDatabase &db);

} // namespace tvbench
