#pragma once
// Search indexes for contains searches ("%text%", case-blind) on the text columns a clerk
// looks for in long lists. No ordinary index serves such a search; these find the rows
// holding a run of three characters: on PostgreSQL, GIN indexes of lower(column) with
// pg_trgm's operator class, which serve lower(column) LIKE '%text%' themselves. Where the
// extension could not be created (a database user without the right) there are none, and
// searches read the list as before. SQLite has none: an FTS5 trigram table kept by triggers
// writes its pending entries out at every statement of a write transaction (each statement
// that may fail opens a savepoint), which made the monthly generation twenty times slower;
// there a contains search reads the list, off the window thread. A search of fewer than three
// characters is never served by them.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv::search {

// The columns of `table` that carry a search index (empty for a table without any).
QStringList indexedColumns(const QString &table);
// The trigram index of `column` of `table`.
QString trigramIndex(const QString &table, const QString &column);

// True when `text` is long enough for a search index (three characters).
bool indexable(const QString &text);

// True when the database on `db` has the search index of `column` of `table` (read from the
// database's catalogue on every call: a PostgreSQL database may lack the trigram indexes).
bool hasIndex(const QSqlDatabase &db, const QString &table, const QString &column);

// Creates the search indexes of a PostgreSQL main database where missing, inside the caller's
// transaction (nothing on SQLite). pg_trgm is created when missing; when that is refused the
// indexes are left out and a warning is logged.
void createSearchIndexes(const QSqlDatabase &db);

} // namespace tv::search
