#pragma once
// Rent totals of the rent management screen: the balance of each contract's rent (its total
// amount against what its collected rent lines received), rebuilt into the local list
// zf_htjeb, and the rent due, received and outstanding per contract and unit over a range of
// months. Both only read the main database and honour the operator's region limit.
#include "billing/data/chargefilter.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"

#include <QString>
#include <functional>
#include <optional>

namespace tv::billing {

// ---- Balance by contract ----------------------------------------------------------------------

struct ContractBalanceFilter {
    QString htbhPrefix; // contract number begins with it (case-blind); empty: every contract
    QString region;     // "管理所有区域" or empty: every region
};

// Empties the local zf_htjeb and writes one row per contract the filter selects, in contract
// order: received = the sum of ssje over the contract's rent lines collected ("是"),
// outstanding = the contract's total less that. Reads the contracts with their sums in one
// statement and writes the local list in one transaction; `progress` is told (done, total)
// as rows are written. Returns the number of contracts.
int rebuildContractBalances(const QSqlDatabase &db, const QSqlDatabase &local, const ContractBalanceFilter &f,
                            const RegionLimit &limit,
                            const std::function<void(int done, int total)> &progress = {});

struct BalanceTotals {
    Money htzje, yfkje, wfkje;
};
// The local balance list as a grid shows it; its order is kContractBalanceOrder.
ListStatement contractBalanceList(const QSqlDatabase &local);
inline const QString kContractBalanceOrder = QStringLiteral("htbh");
// The sums of the local balance list.
BalanceTotals contractBalanceTotals(const QSqlDatabase &local);

// ---- Totals by period -------------------------------------------------------------------------

struct RentPeriodFilter {
    QString htbhPrefix; // as above; lines without a contract never count
    QString region;
    std::optional<int> year;               // nf equals it
    std::optional<int> fromMonth, toMonth; // yf within [from, to] (either may be open)
};

// The grouped list (one row per contract, region, unit and tenant with the sums of ysfje as
// expr1001, ssje as expr1002 and their difference rounded to cents as expr1003), as a grid
// reads it (the row key fkxm); its order is kRentPeriodOrder.
ListStatement rentPeriodList(const QSqlDatabase &db, const RentPeriodFilter &f, const RegionLimit &limit);
inline const QString kRentPeriodOrder = QStringLiteral("htbh, ssqy, fjbh");

struct RentPeriodTotals {
    Money due, received, outstanding;
};
// The three sums over every line the filter selects, by one aggregate.
RentPeriodTotals rentPeriodTotals(const QSqlDatabase &db, const RentPeriodFilter &f,
                                  const RegionLimit &limit);

} // namespace tv::billing
