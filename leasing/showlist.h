#pragma once
// Shows a list the leasing data code describes in a grid.
#include "core/grid/grid.h"
#include "leasing/data/lists.h"

namespace tv::leasing {

inline void showList(TGrid *grid, const QSqlDatabase &db, const LeasingList &l)
{
    grid->setQuery(db, l.select, l.fromWhere, l.params, l.key, l.order);
}

} // namespace tv::leasing
