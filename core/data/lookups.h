#pragma once
// The lists the screens offer in their combo boxes and the reference values the data code
// looks up: regions, value lists, operator codes, fee types and their prices, payment
// methods. One place for each query, so a screen never writes its own.
#include "core/data/logincontext.h"

#include <QSqlDatabase>
#include <QStringList>
#include <optional>

namespace tv::lookups {

// Whether a region list starts with the entry "管理所有区域" (kAllRegions). An operator limited
// to one region never gets it: his list is his region alone.
enum class AllRegions { Without, With };

// The value list `listName` (zf_fjfzszb.fzbz): its entries in stored order.
QStringList valueList(const QSqlDatabase &db, const QString &listName);
// The name of the value list of regions.
inline const QString kRegionList = QStringLiteral("所属区域");

// The regions of the value list "所属区域" in stored order, without its entry for all regions.
// For a limited operator: his region alone.
QStringList regions(const QSqlDatabase &db, const RegionLimit &limit, AllRegions all = AllRegions::Without);
// The regions the units carry (zf_fjb.ssqy), distinct, not empty, in text order, without the
// entry for all regions. For a limited operator: his region alone.
QStringList unitRegions(const QSqlDatabase &db, const RegionLimit &limit, AllRegions all = AllRegions::Without);

// The operators' codes (userk.dm, trimmed) in the order they were added.
QStringList operatorCodes(const QSqlDatabase &db);

// How fee types are listed: in stored order (as the fee table is kept), or distinct by name.
enum class FeeOrder { Stored, ByName };
// The fee types (zf_sfxmb.sfmc), without those named in `except` (for example the metered
// fees a screen offers elsewhere).
QStringList feeTypes(const QSqlDatabase &db, const QStringList &except = {}, FeeOrder order = FeeOrder::Stored);
// The unit price of a fee type (its first row), or nothing when there is no such fee type.
std::optional<double> feePrice(const QSqlDatabase &db, const QString &feeType);
// The charge kind (sflx) a fee type is billed as; empty when there is no such fee type.
QString feeKind(const QSqlDatabase &db, const QString &feeType);

// The ways a payment is received, as the collecting screens offer them.
const QStringList &paymentMethods();

} // namespace tv::lookups
