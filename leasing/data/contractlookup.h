#pragma once
// The lists of contracts the contract picker shows: the caller's first list and the picker's
// own search, each a statement of every column of zf_htb identified by iid, kept to the
// operator's region.
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

#include <QSqlDatabase>
#include <QString>

namespace tv::leasing {

// Contracts whose number begins with `numberPrefix` (any case), only effective ones when
// asked. A limited operator sees his region only; for the others `region` narrows the list
// unless it is empty or "管理所有区域".
ListStatement contractsByNumber(const QSqlDatabase &db, const QString &numberPrefix, bool onlyEffective,
                                const RegionLimit &limit, const QString &region = QString());

// The picker's search: number or customer name beginning with `text`, the status when not
// empty, a unit number anywhere in the contract's unit list when not empty; the region as
// above (the limited operator's own, whatever `region` says).
struct ContractSearch {
    QString text;
    QString status;
    QString region;
    QString unit;
};
ListStatement contractSearch(const QSqlDatabase &db, const ContractSearch &search, const RegionLimit &limit);

// True when the list holds a contract.
bool hasContracts(const ListStatement &list);

} // namespace tv::leasing
