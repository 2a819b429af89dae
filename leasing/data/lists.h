#pragma once
// A list as the leasing data code describes it for a grid: the statement's columns, its from
// and conditions with their bound parameters, the column that identifies a row, and the
// default order.
#include "core/data/db.h"
#include "core/data/liststatement.h"

#include <QString>

namespace tv::leasing {

struct LeasingList {
    QString select = QStringLiteral("*");
    QString fromWhere;
    Params params;
    QString key = QStringLiteral("iid");
    QString order = QStringLiteral("iid");

    // The statement a grid shows, on that database.
    ListStatement statement(const QSqlDatabase &db) const { return {db, select, fromWhere, params, key}; }
};

} // namespace tv::leasing
