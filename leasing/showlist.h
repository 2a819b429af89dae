#pragma once
// Shows a list the leasing data code describes in a grid.
#include "core/grid/grid.h"
#include "leasing/data/lists.h"

namespace tv::leasing {

inline void showList(TGrid *grid, const QSqlDatabase &db, const LeasingList &l)
{
    grid->setStatement(l.statement(db), l.order);
}

} // namespace tv::leasing
