#include "core/data/searchindex.h"

#include "core/data/db.h"

#include <QDebug>
#include <QScopeGuard>

namespace tv::search {

namespace {

struct Indexed {
    const char *table;
    const char *key;
    const char *columns; // space-separated
};

// The identifying texts of the charge lines that a clerk looks for in the charge lists:
// document number, unit number, tenant name and contract number.
const Indexed kIndexed[] = {
    {"zf_fjsfmxb", "iid", "zdlsh fjbh fkxm htbh"},
};

const Indexed *indexedOf(const QString &table)
{
    for (const Indexed &i : kIndexed)
        if (table.compare(QLatin1String(i.table), Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

// The names an indexed table's SQLite search index uses: the table, its key, the FTS table,
// the table of pending keys and the indexed columns.
struct SqliteNames {
    QString table, key, fts, pending;
    QStringList cols;
};
SqliteNames sqliteNames(const Indexed &ix)
{
    const QString table = QString::fromLatin1(ix.table);
    return {table, QString::fromLatin1(ix.key), ftsTable(table), pendingTable(table), indexedColumns(table)};
}

// The FTS table (no per-row token counts: they serve ranking, which a search does not do;
// detail=none: no token positions, which full-text queries of more than three characters
// need but LIKE does not, and half the size), the pending keys, and the triggers that note
// them. An update that changes none of the indexed values (marking a line paid) notes
// nothing. A key already pending is ignored by the conflict clause (insert or ignore): a
// statement that could fail half-way (a conflict that aborts it) would make SQLite keep a
// statement journal for every write of a line, which spills to a file and costs more than
// the rest of the write. An outer statement's own conflict clause (insert or abort ... into
// the table) would take its place; none is used on these tables.
void createSqliteTables(const QSqlDatabase &db, const Indexed &ix)
{
    const auto [table, key, fts, pending, cols] = sqliteNames(ix);
    const QString names = cols.join(QStringLiteral(", "));
    exec(db, QStringLiteral("create virtual table if not exists %1 using fts5(%2, tokenize='trigram', "
                            "detail=none, columnsize=0)")
                 .arg(fts, names));
    exec(db, QStringLiteral("create table if not exists %1 (iid integer primary key)").arg(pending));
    auto note = [&pending = pending, &key = key](const QString &row) {
        return QStringLiteral("insert or ignore into %1 (iid) values (%2.%3);").arg(pending, row, key);
    };
    QStringList changed{QStringLiteral("old.%1 is not new.%1").arg(key)};
    for (const QString &c : cols)
        changed << QStringLiteral("old.%1 is not new.%1").arg(c);
    const QList<std::pair<QString, QString>> triggers = {
        {fts + QStringLiteral("_insert"),
         QStringLiteral("after insert on %1 begin %2 end").arg(table, note(QStringLiteral("new")))},
        {fts + QStringLiteral("_delete"),
         QStringLiteral("after delete on %1 begin %2 end").arg(table, note(QStringLiteral("old")))},
        {fts + QStringLiteral("_update"),
         QStringLiteral("after update of %1, %2 on %3 when %4 begin %5 %6 end")
             .arg(key, names, table, changed.join(QStringLiteral(" or ")), note(QStringLiteral("old")),
                  note(QStringLiteral("new")))},
    };
    for (const auto &[name, body] : triggers) {
        exec(db, QStringLiteral("drop trigger if exists %1").arg(name));
        exec(db, QStringLiteral("create trigger %1 ").arg(name) + body);
    }
    // Made again from the rows there are (under the write transaction no line is missed).
    exec(db, QStringLiteral("delete from %1").arg(pending));
    exec(db, QStringLiteral("delete from %1").arg(fts));
    exec(db, QStringLiteral("insert into %1 (rowid, %2) select %3, %2 from %4").arg(fts, names, key, table));
}

// One batch: the entries of the first applyBatch() pending keys (in key order) written, and
// those keys, and only those, forgotten, in one write transaction (BEGIN IMMEDIATE: no other
// seat writes between its statements). The number of keys applied.
qint64 applyBatchOf(const QSqlDatabase &db, const Indexed &ix)
{
    const auto [table, key, fts, pending, cols] = sqliteNames(ix);
    QStringList values;
    for (const QString &c : cols)
        values << QStringLiteral("tv_m.") + c;
    Transaction tx(db);
    const QVariant last = scalar(
        db,
        QStringLiteral("select max(iid) from (select iid from %1 order by iid limit :n) tv_b").arg(pending),
        {{QStringLiteral("n"), applyBatch()}});
    if (last.isNull()) {
        tx.commit();
        return 0;
    }
    const Params upTo{{QStringLiteral("b"), last.toLongLong()}};
    exec(db,
         QStringLiteral("delete from %1 where rowid in (select iid from %2 where iid <= :b)")
             .arg(fts, pending),
         upTo);
    exec(db,
         QStringLiteral("insert into %1 (rowid, %2) select tv_m.%3, %4 from %5 tv_p cross join %6 tv_m on "
                        "tv_m.%3 = tv_p.iid where tv_p.iid <= :b")
             .arg(fts, cols.join(QStringLiteral(", ")), key, values.join(QStringLiteral(", ")), pending,
                  table),
         upTo);
    const qint64 applied = exec(db, QStringLiteral("delete from %1 where iid <= :b").arg(pending), upTo);
    tx.commit();
    return applied;
}

void createPgIndexes(const QSqlDatabase &db, const Indexed &ix)
{
    const QString table = QString::fromLatin1(ix.table);
    for (const QString &c : indexedColumns(table))
        exec(db, QStringLiteral("create index if not exists %1 on %2 using gin (lower(%3) gin_trgm_ops)")
                     .arg(trigramIndex(table, c), table, c));
}

// True when pg_trgm is there (created now when missing) and its operator class can be named.
bool pgTrigramReady(const QSqlDatabase &db)
{
    try {
        Savepoint sp(db);
        exec(db, QStringLiteral("create extension if not exists pg_trgm"));
        sp.release();
    } catch (const Error &e) {
        qWarning("search indexes left out: pg_trgm could not be created: %s", qUtf8Printable(e.message()));
        return false;
    }
    const bool visible = scalar(db, QStringLiteral("select count(*) from pg_opclass where opcname = "
                                                   "'gin_trgm_ops' and pg_opclass_is_visible(oid)"))
                             .toInt() > 0;
    if (!visible)
        qWarning("search indexes left out: pg_trgm is installed in a schema outside the search path");
    return visible;
}

} // namespace

QStringList indexedColumns(const QString &table)
{
    const Indexed *ix = indexedOf(table);
    return ix ? QString::fromLatin1(ix->columns).split(QLatin1Char(' ')) : QStringList();
}

QString trigramIndex(const QString &table, const QString &column)
{
    return QStringLiteral("ix_%1_%2_trgm").arg(table.toLower(), column.toLower());
}

QString ftsTable(const QString &table)
{
    return QStringLiteral("tv_find_") + table.toLower();
}

QString pendingTable(const QString &table)
{
    return QStringLiteral("tv_find_pending_") + table.toLower();
}

bool indexable(const QString &text)
{
    // Characters, not UTF-16 units: the trigram tokenizer counts code points.
    return text.toUcs4().size() >= 3;
}

bool hasIndex(const QSqlDatabase &db, const QString &table, const QString &column)
{
    if (!indexedColumns(table).contains(column.toLower()))
        return false;
    if (isPostgres(db))
        return scalar(db,
                      QStringLiteral("select count(*) from pg_indexes where schemaname = current_schema() "
                                     "and tablename = :t and indexname = :i"),
                      {{QStringLiteral("t"), table.toLower()},
                       {QStringLiteral("i"), trigramIndex(table, column)}})
                   .toInt() > 0;
    return scalar(
               db,
               QStringLiteral("select count(*) from sqlite_master where type = 'table' and name in (:f, :p)"),
               {{QStringLiteral("f"), ftsTable(table)}, {QStringLiteral("p"), pendingTable(table)}})
               .toInt() == 2;
}

QString ftsPattern(const QString &text)
{
    QString pattern = text;
    pattern.replace(QLatin1Char('%'), QLatin1Char('_'));
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

QString sqliteProbe(const QString &table, const QString &column, const QString &likeCondition, qint64 most)
{
    const Indexed *ix = indexedOf(table);
    const QString key = ix ? QString::fromLatin1(ix->key) : QStringLiteral("iid");
    // The pending keys read first, the lines by key (cross join: never the other way round,
    // whatever the statistics say).
    return QStringLiteral("select rowid from %1 where %2 LIKE :tv_fts union select tv_p.iid from %3 tv_p "
                          "cross join %4 tv_m on tv_m.%5 = tv_p.iid where %6 limit %7")
        .arg(ftsTable(table), column, pendingTable(table), table, key, likeCondition)
        .arg(most);
}

qint64 pendingCount(const QSqlDatabase &db, const QString &table, qint64 most)
{
    if (isPostgres(db) || !indexedOf(table))
        return 0;
    return countUpTo(db, QStringLiteral("from ") + pendingTable(table), {}, most);
}

qint64 applyPending(const QSqlDatabase &db, const QString &table)
{
    const Indexed *ix = indexedOf(table);
    if (isPostgres(db) || !ix || pendingCount(db, table, 1) == 0)
        return 0;
    qint64 total = 0;
    for (;;) {
        const qint64 n = applyBatchOf(db, *ix);
        total += n;
        if (n < applyBatch())
            return total;
    }
}

bool applyBeforeFind(const QSqlDatabase &db, const QString &table)
{
    if (isPostgres(db) || inTransaction(db))
        return false;
    try {
        if (pendingCount(db, table, applyBeforeFindFrom() + 1) <= applyBeforeFindFrom())
            return false;
        // Another seat's write is waited for a short while only.
        const QVariant wait = scalar(db, QStringLiteral("pragma busy_timeout"));
        exec(db, QStringLiteral("pragma busy_timeout = 200"));
        const auto restore = qScopeGuard([&] {
            try {
                exec(db, QStringLiteral("pragma busy_timeout = %1").arg(wait.toInt()));
            } catch (const Error &e) {
                // an interrupted connection is not used again
                qWarning("busy timeout not restored: %s", qPrintable(e.message()));
            }
        });
        applyPending(db, table);
        return true;
    } catch (const Error &) {
        return false; // busy, or interrupted: the search reads the pending lines themselves
    }
}

void createSearchIndexes(const QSqlDatabase &db)
{
    createTrigramIndexes(db);
    createFindTables(db);
}

void createTrigramIndexes(const QSqlDatabase &db)
{
    if (!isPostgres(db) || !pgTrigramReady(db))
        return;
    for (const Indexed &ix : kIndexed)
        createPgIndexes(db, ix);
}

void createFindTables(const QSqlDatabase &db)
{
    if (isPostgres(db))
        return;
    for (const Indexed &ix : kIndexed)
        createSqliteTables(db, ix);
}

} // namespace tv::search
