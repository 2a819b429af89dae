#pragma once
// Counts behind the login notices: unpaid receivable lines and open inspections due by a
// year and month (earlier years included), within the operator's region limit.
#include "logincontext.h"

#include <QSqlDatabase>

namespace tv {

int countDueReceivableLines(const QSqlDatabase &db, const RegionLimit &region, int year, int month);
int countDueInspections(const QSqlDatabase &db, const RegionLimit &region, int year, int month);

} // namespace tv
