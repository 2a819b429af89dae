#pragma once
// Search indexes for contains searches ("%text%", case-blind) on the text columns a clerk
// looks for in long lists. No ordinary index serves such a search; these find the rows
// holding a run of three characters:
//  - SQLite: an FTS5 table with the trigram tokenizer over the table's rows (external
//    content, its rowid the table's integer key), kept by triggers in the write's own
//    transaction;
//  - PostgreSQL: GIN indexes of lower(column) with pg_trgm's operator class, which serve
//    lower(column) LIKE '%text%' themselves. Where the extension could not be created (a
//    database user without the right) there are none, and searches read the list as before.
// A search of fewer than three characters is never served by them.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv::search {

// The columns of `table` that carry a search index (empty for a table without any).
QStringList indexedColumns(const QString &table);
// SQLite: the FTS table over `table`'s indexed columns.
QString ftsTable(const QString &table);
// PostgreSQL: the trigram index of `column` of `table`.
QString trigramIndex(const QString &table, const QString &column);

// True when `text` is long enough for a search index (three characters).
bool indexable(const QString &text);

// True when the database on `db` has the search index of `column` of `table` (read from the
// database's catalogue on every call: a PostgreSQL database may lack the trigram indexes).
bool hasIndex(const QSqlDatabase &db, const QString &table, const QString &column);

// SQLite: the FTS query for the rows of the FTS table whose column contains `text`
// (case-blind, every character taken literally): one quoted phrase, which the trigram
// tokenizer matches as a substring. For `ftsColumn match :phrase`.
QString ftsPhrase(const QString &text);

// Creates the search indexes of the main database where missing (SQLite: the FTS table, its
// triggers, and its rows from the table's rows). Inside the caller's transaction. On
// PostgreSQL pg_trgm is created when missing; when that is refused the indexes are left out
// and a warning is logged.
void createSearchIndexes(const QSqlDatabase &db);

} // namespace tv::search
