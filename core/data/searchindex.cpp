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

void createSqliteIndex(const QSqlDatabase &db, const Indexed &ix)
{
    const QString table = QString::fromLatin1(ix.table);
    const QString key = QString::fromLatin1(ix.key);
    const QString fts = ftsTable(table);
    const QStringList cols = indexedColumns(table);
    auto prefixed = [&](const QString &prefix) {
        QStringList out;
        for (const QString &c : cols)
            out << prefix + c;
        return out.join(QStringLiteral(", "));
    };
    const QString names = cols.join(QStringLiteral(", "));
    // No column sizes: they serve ranking, which a find does not do.
    exec(db, QStringLiteral("create virtual table if not exists %1 using fts5(%2, content='%3', "
                            "content_rowid='%4', tokenize='trigram', columnsize=0)")
                 .arg(fts, names, table, key));
    // An update that changes none of the indexed values (marking a line paid) touches nothing.
    QStringList changed{QStringLiteral("old.%1 is not new.%1").arg(key)};
    for (const QString &c : cols)
        changed << QStringLiteral("old.%1 is not new.%1").arg(c);
    const QString add = QStringLiteral("insert into %1 (rowid, %2) values (new.%3, %4);")
                            .arg(fts, names, key, prefixed(QStringLiteral("new.")));
    const QString remove = QStringLiteral("insert into %1 (%1, rowid, %2) values ('delete', old.%3, %4);")
                               .arg(fts, names, key, prefixed(QStringLiteral("old.")));
    const QList<std::pair<QString, QString>> triggers = {
        {fts + QStringLiteral("_insert"), QStringLiteral("after insert on %1 begin %2 end").arg(table, add)},
        {fts + QStringLiteral("_delete"),
         QStringLiteral("after delete on %1 begin %2 end").arg(table, remove)},
        {fts + QStringLiteral("_update"),
         QStringLiteral("after update of %1, %2 on %3 when %4 begin %5 %6 end")
             .arg(key, names, table, changed.join(QStringLiteral(" or ")), remove, add)},
    };
    for (const auto &[name, body] : triggers) {
        exec(db, QStringLiteral("drop trigger if exists %1").arg(name));
        exec(db, QStringLiteral("create trigger %1 ").arg(name) + body);
    }
    // Made again from the rows there are (under the write transaction no line is missed).
    exec(db, QStringLiteral("insert into %1 (%1) values ('rebuild')").arg(fts));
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

QString ftsTable(const QString &table)
{
    return QStringLiteral("tv_find_") + table.toLower();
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
    if (!indexedColumns(table).contains(column.toLower()))
        return false;
    if (isPostgres(db))
        return scalar(db,
                      QStringLiteral("select count(*) from pg_indexes where schemaname = current_schema() "
                                     "and tablename = :t and indexname = :i"),
                      {{QStringLiteral("t"), table.toLower()},
                       {QStringLiteral("i"), trigramIndex(table, column)}})
                   .toInt() > 0;
    return scalar(db, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = :t"),
                  {{QStringLiteral("t"), ftsTable(table)}})
               .toInt() > 0;
}

QString ftsPhrase(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void createSearchIndexes(const QSqlDatabase &db)
{
    const bool pg = isPostgres(db);
    if (pg && !pgTrigramReady(db))
        return;
    for (const Indexed &ix : kIndexed) {
        if (pg)
            createPgIndexes(db, ix);
        else
            createSqliteIndex(db, ix);
    }
}

} // namespace tv::search
