#pragma once
// Search indexes for contains searches ("%text%", case-blind) on the text columns a clerk
// looks for in long lists. No ordinary index serves such a search; these find the rows
// holding a run of three characters:
//  - PostgreSQL: GIN indexes of lower(column) with pg_trgm's operator class, which serve
//    lower(column) LIKE '%text%' themselves. Where the extension could not be created (a
//    database user without the right) there are none, and searches read the list as before.
//  - SQLite: an FTS5 table with the trigram tokenizer over the indexed columns (its own copy
//    of the values, its rowid the table's integer key), written in batches. A write costs
//    one small row: triggers note the key of every line inserted, deleted or whose indexed
//    values changed in a table of pending keys, and applyPending() later writes the entries
//    of those lines into the FTS table in one transaction (an FTS table kept by triggers
//    writes its entries out at every statement of a write, which made the monthly generation
//    twenty times slower). A search reads the keys the FTS table finds together with the
//    pending keys whose line holds the text, so it is right whatever is pending; entries of
//    lines changed or deleted since are dropped by the search's own condition.
// A search of fewer than three characters is never served by them.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv::search {

// The columns of `table` that carry a search index (empty for a table without any).
QStringList indexedColumns(const QString &table);
// PostgreSQL: the trigram index of `column` of `table`.
QString trigramIndex(const QString &table, const QString &column);
// SQLite: the FTS table over `table`'s indexed columns, and the table of the keys of its
// lines whose entries are not written yet.
QString ftsTable(const QString &table);
QString pendingTable(const QString &table);

// True when `text` is long enough for a search index (three characters).
bool indexable(const QString &text);

// True when the database on `db` has the search index of `column` of `table` (read from the
// database's catalogue on every call: a PostgreSQL database may lack the trigram indexes).
bool hasIndex(const QSqlDatabase &db, const QString &table, const QString &column);

// SQLite: a LIKE pattern for the FTS table (`column LIKE pattern`, without ESCAPE, which
// the FTS table cannot serve) that matches every value holding `text` (case-blind): LIKE's
// wildcards in the text stand for any one character there, so it may match a few more; the
// search's own condition keeps the right ones.
QString ftsPattern(const QString &text);

// SQLite: the statement giving the keys of the lines of `table` whose `column` may hold the
// text: those the FTS table finds (`:tv_fts`, an ftsPattern()) and the pending ones whose
// line holds it (`likeCondition`, on the line's alias tv_m). At most `most` keys.
QString sqliteProbe(const QString &table, const QString &column, const QString &likeCondition, qint64 most);

// SQLite: writes the entries of the pending lines of `table` into its FTS table (the current
// values of the lines that exist; none for a deleted one) and forgets their keys, in
// transactions of its own of up to applyBatch() keys each (FTS5 writes its entries out once
// per transaction). Keys noted meanwhile by another seat stay pending. Returns the number of
// keys applied; 0 on PostgreSQL. Throws tv::DbError (the batch failing changes nothing).
qint64 applyPending(const QSqlDatabase &db, const QString &table);
constexpr qint64 applyBatch()
{
    return 50000;
}

// SQLite, before a search on `db` (a connection of its own, off the window thread): applies
// the pending keys when more than applyBeforeFindFrom() are pending, waiting at most a short
// while for another seat's write (then it leaves them: the search reads them through the
// pending table). Never throws; true when it applied.
bool applyBeforeFind(const QSqlDatabase &db, const QString &table);
constexpr qint64 applyBeforeFindFrom()
{
    return 2000;
}

// The number of pending keys of `table`, counted up to `most` (0 on PostgreSQL).
qint64 pendingCount(const QSqlDatabase &db, const QString &table, qint64 most);

// Creates the search indexes of the main database where missing, inside the caller's
// transaction: createTrigramIndexes() and createFindTables().
void createSearchIndexes(const QSqlDatabase &db);
// PostgreSQL: the trigram indexes (nothing on SQLite). pg_trgm is created when missing; when
// that is refused the indexes are left out and a warning is logged.
void createTrigramIndexes(const QSqlDatabase &db);
// SQLite: the FTS tables, the pending-key tables and their triggers, the FTS tables filled
// from the rows there are (nothing on PostgreSQL).
void createFindTables(const QSqlDatabase &db);

} // namespace tv::search
