#pragma once
// The plan of a sort by column titles. A sort that no index serves makes the engine sort the
// whole list for every page it reads; such a sort is read once, as the row keys of the whole
// list in that order (on another connection, off the window thread), and its pages are then
// read by those keys.
#include "core/data/liststatement.h"

#include <QSqlRecord>
#include <atomic>
#include <vector>

namespace tv {

class SortPlanner {
public:
    // `fields`: the statement's output columns; `pageSize`: the rows of the first page, whose
    // plan is asked for.
    SortPlanner(ListStatement list, QSqlRecord fields, int pageSize);

    // True when no index serves the order `keys` and the list has integer row keys: the plan
    // for the first page sorts the list (SQLite: "USE TEMP B-TREE FOR ORDER BY"; PostgreSQL:
    // a Sort node even with sorting priced out). False inside a transaction on PostgreSQL, and
    // when the plan cannot be had (the sort reports why). Throws tv::Error when PostgreSQL's
    // planner setting cannot be restored after the question.
    bool sortsWholeList(const QList<SortKey> &keys) const;
    // True when the plan of `sql` (a first page: ORDER BY and LIMIT) sorts every row its
    // conditions take in, as above.
    static bool planSorts(const QSqlDatabase &db, const QString &sql, const Params &params);
    // The row keys of the whole list in the order `keys` (the row key last), read on `db`, or
    // only the first `most` of them (0: all); throws when *cancel is set while the rows are
    // read. Safe on another thread.
    std::vector<qint64> readOrder(const QSqlDatabase &db, const QList<SortKey> &keys,
                                  const std::atomic<bool> *cancel = nullptr, size_t expected = 0,
                                  size_t most = 0) const;
    // The rows whose keys are [first, last), in that order; rows gone since are left out. Read
    // on `db` when given (safe on another thread then), else on the list's connection.
    std::vector<QList<QVariant>> readRows(const qint64 *first, const qint64 *last,
                                          const QSqlDatabase &db = QSqlDatabase()) const;

private:
    ListStatement m_list;
    QSqlRecord m_fields;
    int m_pageSize;
};

} // namespace tv
