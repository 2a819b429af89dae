#include "core/data/searchindex.h"

#include "core/data/db.h"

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

bool indexable(const QString &text)
{
    // Characters, not UTF-16 units: the trigram tokenizer counts code points.
    return text.toUcs4().size() >= 3;
}

bool hasIndex(const QSqlDatabase &db, const QString &table, const QString &column)
{
    if (!indexedColumns(table).contains(column.toLower()) || !isPostgres(db))
        return false;
    return scalar(
               db,
               QStringLiteral("select count(*) from pg_indexes where schemaname = current_schema() "
                              "and tablename = :t and indexname = :i"),
               {{QStringLiteral("t"), table.toLower()}, {QStringLiteral("i"), trigramIndex(table, column)}})
               .toInt() > 0;
}

void createSearchIndexes(const QSqlDatabase &db)
{
    if (!isPostgres(db) || !pgTrigramReady(db))
        return;
    for (const Indexed &ix : kIndexed)
        createPgIndexes(db, ix);
}

} // namespace tv::search
