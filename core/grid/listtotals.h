#pragma once
// The row count and the footer sums of a list: one aggregate over the list's statement (the
// count with the sums, one pass over the rows). On a large SQLite list that no index bounds,
// read now, the aggregate is split into ranges of the integer row key summed on connections of
// their own at the same time.
#include "core/base/money.h"
#include "core/data/liststatement.h"

#include <QSqlRecord>
#include <QStringList>
#include <vector>

namespace tv {

class ListTotals {
public:
    struct Totals {
        qint64 count = 0;        // with the count asked for
        std::vector<Money> sums; // one for each field asked for, in that order
    };

    // `fields`: the statement's output columns, when known (the key's type decides a split).
    ListTotals(ListStatement list, QSqlRecord fields = {});

    // count(*) (with `withCount`) and the sum of each of `sumFields` (amounts: exact from
    // PostgreSQL's numeric, rounded to cents from SQLite's REAL), read on `db` (another
    // connection to the same database, from any thread); throws tv::Error.
    Totals read(const QSqlDatabase &db, bool withCount, const QStringList &sumFields) const;
    // The same now, on the list's own connection (split when that pays).
    Totals readNow(bool withCount, const QStringList &sumFields) const;
    // The rows of the list, counting no further than `limit`.
    int boundedCount(qint64 limit) const;

private:
    static QString columns(bool withCount, const QStringList &sumFields);
    bool parallelAggregate(const QString &columns, bool withCount, Totals &totals) const;

    ListStatement m_list;
    QSqlRecord m_fields;
};

} // namespace tv
