#pragma once
// Finding a text in a list read by key: the first row after the current one (else from the
// top) whose text in the searched columns contains it, case-blind, read in the list's order by
// one statement, on the list's connection or on another off the window thread. A search index
// of the list's table (core/data/searchindex.h) serves a search in one of its columns.
#include "core/grid/pagereader.h"

#include <QSet>
#include <optional>

namespace tv {

// A search prepared on the window thread and run on any connection.
struct FindRequest {
    QString condition;
    Params params;
    std::optional<QList<QVariant>> current; // the keys of the row the search starts after
    // A search index serves the find (one column of the find table, three characters or more):
    // `probe` reads the keys of the table's rows that the index finds (with `params` and
    // `probeParams`), at most ListFinder::indexedFindMost() + 1; none: no match; up to
    // indexedFindMost(): the list is read among them with `indexed` (their keys as :tv_keys, a
    // PostgreSQL array or, on SQLite, a JSON array); more: with `condition`, in the list's
    // order (a text that many rows hold is found sooner so). `planForValues`: the statements
    // are planned for their values. `applyFirst` (SQLite): the find table whose pending index
    // entries are written first when many (search::applyBeforeFind).
    QString probe;
    QString indexed;
    Params probeParams;
    QString applyFirst;
    bool planForValues = false;
};

class ListFinder {
public:
    using Row = QList<QVariant>;
    // `reader`: the list with its order by key, which outlives the finder. `findTable`: the
    // table whose rows the list shows (the list's key being its key), empty when none.
    ListFinder(const PageReader &reader, QString findTable);
    static constexpr qint64 indexedFindMost() { return 5000; }

    // The search for `text` in the columns `fields` (output columns of the list; `field`: the
    // one column asked for, else empty); false when the statement cannot test one of them.
    bool prepare(const QStringList &fields, const QString &text, const QString &field, FindRequest *request) const;
    // The key values of the first match after request.current, else from the top; none when no
    // row matches. On `db`, from any thread while the list is not changed.
    std::optional<Row> run(const FindRequest &request, const QSqlDatabase &db) const;
    // The row keys of every row holding `text` in one of `fields` (one pass over the list).
    QSet<qint64> matchingKeys(const QStringList &fields, const QString &text) const;

private:
    static QString condition(const QStringList &fields);
    void useSearchIndex(const QString &field, const QString &text, FindRequest *request) const;

    const PageReader &m_reader;
    QString m_findTable;
};

} // namespace tv
