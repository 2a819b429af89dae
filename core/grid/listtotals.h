#pragma once
// The row count and the footer sums of a list: one aggregate over the list's statement (the
// count with the sums, one pass over the rows). On a large SQLite list that no index bounds,
// read now, the aggregate is split into ranges of the integer row key summed on connections of
// their own at the same time.
#include "core/data/liststatement.h"

#include <QSqlRecord>
#include <QStringList>
#include <vector>

namespace tv {

class ListTotals {
public:
    // `fields`: the statement's output columns, when known (the key's type decides a split).
    ListTotals(ListStatement list, QSqlRecord fields = {});

    // count(*) (with `withCount`) then the sum of each of `sumFields`, read on `db` (another
    // connection to the same database, from any thread); throws tv::Error.
    std::vector<double> read(const QSqlDatabase &db, bool withCount, const QStringList &sumFields) const;
    // The same now, on the list's own connection (split when that pays).
    std::vector<double> readNow(bool withCount, const QStringList &sumFields) const;
    // The rows of the list, counting no further than `limit`.
    int boundedCount(qint64 limit) const;

private:
    static QString columns(bool withCount, const QStringList &sumFields);
    bool parallelAggregate(const QString &columns, std::vector<double> &totals) const;

    ListStatement m_list;
    QSqlRecord m_fields;
};

} // namespace tv
