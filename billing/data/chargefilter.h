#pragma once
// The filters of the charge management screens as one WHERE clause with bound values, and the
// totals of the lines it selects. The list, its totals and the set-based actions on "every
// listed line" all use the same clause, so they always agree on which lines they mean.
#include "billing/data/chargekinds.h"
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace tv::billing {

// Empty: lines whose paid flag is empty (the deposit screen's empty item).
enum class PaidState { All, Yes, No, Partial, Empty };

// "所有", "是", "否", "部分收款"; any other text means no condition.
PaidState paidStateFromText(const QString &text);

struct ChargeFilter {
    QStringList feeTypes;          // fylx is one of these (never empty for a screen) ...
    QStringList feeTypesExcluded;  // ... or, when feeTypes is empty, none of these (and not empty)
    QString htbhPrefix;            // htbh begins with it (case-blind); lines without a contract drop out
    QString fkxm;                  // tenant name, exactly
    bool byCollectionDate = false; // the range applies to sfrq instead of jzrq
    QDate from, to;                // either may be null (no bound)
    QString region;                // "管理所有区域" or empty: no condition
    QString czy;                   // operator code, exactly
    QString skfs;                  // payment method; empty or "所有": no condition
    PaidState paid = PaidState::All;
    std::optional<int> year, month;
};

struct WhereClause {
    QString sql; // starts with "where "
    Params params;
};

// The clause over zf_fjsfmxb. An operator limited to a region sees only that region's lines,
// whatever the filter's region says.
WhereClause chargeWhere(const ChargeFilter &f, const RegionLimit &limit);

struct ChargeTotals {
    qint64 lines = 0;
    Money ysfje, ssje, wsje, ytyjje, wtyjje;
};

// Sums of the lines the filter selects, by one aggregate.
ChargeTotals chargeTotals(const QSqlDatabase &db, const ChargeFilter &f, const RegionLimit &limit);

// The lines of the kind's screen that the filter selects (every column); the list's own order
// is the kind's (kindInfo(kind).listOrder).
ListStatement chargeList(const QSqlDatabase &db, ChargeKind kind, const ChargeFilter &f,
                         const RegionLimit &limit);
// What hangs on a line of the kind: its part payments, or a deposit's refunds (in entry order).
ListStatement lineSubList(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh);
// The document numbers of the lines the filter selects.
QStringList listedDocuments(const QSqlDatabase &db, const ChargeFilter &f, const RegionLimit &limit);

} // namespace tv::billing
