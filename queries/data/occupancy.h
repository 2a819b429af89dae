#pragma once
#include "core/base/money.h"
// The letting and rent state of each region for one month: the rent of the month (owed,
// received, overdue from earlier months, due), the let units whose contract ends within 30
// days, the number and floor area of let and of free units and the letting ratio. Read from
// the main database and kept in the local table zf_fzqkb, which the screen TFormzcxxgl shows.
// No widgets.
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

#include <QDate>
#include <QList>
#include <optional>

namespace tv::queries {

struct OccupancyRow {
    QString ssqy;
    Money wsje;                          // owed on the month's rent lines
    Money ysje;                          // received on the month's rent lines
    Money yqje;                          // owed on rent lines of earlier periods
    Money yszjje;                        // the month's rent: owed plus received
    int dq30 = 0;                        // let units whose contract ends by today + 30 days (also ended ones)
    std::optional<int> fwyczsl, fwwczsl; // units not free, free units (none: no unit)
    std::optional<double> yzmj, wzmj;    // their floor areas
    QString fwczl;                       // "57%", or empty when the region has no floor area
};

// The year and month as typed; refused with "年份不能为空！", "月份不能为空！" or a message
// that names the field when it is not a whole number (a month from 1 to 12).
std::pair<int, int> occupancyPeriod(const QString &yearText, const QString &monthText);

// The rows of the month, one per region in region order; a region-limited operator reads
// the own region only. `today` fixes the 30-day limit.
QList<OccupancyRow> occupancyRows(const QSqlDatabase &db, int year, int month, const RegionLimit &limit,
                                  const QDate &today);

// The letting ratio of let area A and free area F: A / (A + F) rounded half to even to two
// decimals, as a whole percentage ("57%"); empty when A + F is 0.
QString lettingRatio(double letArea, double freeArea);

// Replaces the rows of zf_fzqkb (local database) by the month's rows, in one transaction.
void rebuildOccupancy(const QSqlDatabase &db, const QSqlDatabase &local, int year, int month,
                      const RegionLimit &limit, const QDate &today);
// The rows of zf_fzqkb (local database), as the screen lists them.
ListStatement occupancyList(const QSqlDatabase &local);
inline const QString kOccupancyOrder = QStringLiteral("nf, yf, ssqy");

} // namespace tv::queries
