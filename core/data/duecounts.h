#pragma once
// What is due on the working day, counted in the database (never by loading the lines).
#include "core/data/logincontext.h"

#include <QDate>
#include <QSqlDatabase>

namespace tv {

// Unpaid receivable lines (sfsk "否") of this period or an earlier one, within the region limit,
// from the counts the database keeps per region and period (tv_unpaid_lines, see unpaidlinecounts.h).
int countUnpaidReceivables(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit);
// Open inspections (sfxj "否") of this period or an earlier one, within the region limit.
int countDueInspections(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit);
// Let units (fjzt "已租") whose alarm date yjrq has come, within the region limit.
int countRentAlarms(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit);

} // namespace tv
