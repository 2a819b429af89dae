#pragma once
// The rental history of lettings without a contract (zf_fjczbakb): the query by the beginning
// of the unit number, the exact tenant name and the region, within the operator's region, and
// the rows of its report TFormczlsbb. No widgets.
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

namespace tv::leasing {

struct HistoryQuery {
    QString fromWhere;
    Params params;
    // The statement its grid shows, on that database.
    ListStatement statement(const QSqlDatabase &db) const { return {db, QStringLiteral("*"), fromWhere, params}; }
    // The list's order (unit number, then start date; the key last).
    static QString order() { return QStringLiteral("fjbh, ksrq, iid"); }
};
// Units whose number begins with `unitPrefix` (case-blind, typed wildcards literal; empty: all),
// of the tenant named exactly `tenantName` (empty: any), of `region` (empty: any); a
// region-limited operator always gets the own region.
HistoryQuery historyQuery(const QString &unitPrefix, const QString &tenantName, const QString &region,
                          const RegionLimit &limit);

// The rows of the query in its order, as the report TFormczlsbb reads them.
QString historyReportSelect(const HistoryQuery &q);

} // namespace tv::leasing
