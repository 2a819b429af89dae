#include "core/grid/listfinder.h"
#include "core/data/searchindex.h"

namespace tv {

namespace {
const QString &kWrapAlias = ListStatement::alias();
}

ListFinder::ListFinder(const PageReader &reader, QString findTable)
    : m_reader(reader), m_findTable(isSqlIdentifier(findTable) ? std::move(findTable) : QString())
{
}

QString ListFinder::condition(const QStringList &fields)
{
    QStringList conds;
    for (const QString &f : fields)
        conds << dialect::like(QStringLiteral("cast(%1.%2 as text)").arg(kWrapAlias, f), QStringLiteral("tv_find"));
    return conds.join(QStringLiteral(" or "));
}

bool ListFinder::prepare(const QStringList &fields, const QString &text, const QString &field,
                         FindRequest *request) const
{
    if (text.isEmpty() || fields.isEmpty() || !m_reader.byKey())
        return false;
    for (const QString &f : fields)
        if (!isSqlIdentifier(f))
            return false; // a column the statement cannot test: searched in the rows read
    request->condition = condition(fields);
    request->params = {{QStringLiteral("tv_find"), dialect::containsPattern(text)}};
    request->indexed.clear();
    request->probe.clear();
    request->probeParams.clear();
    request->applyFirst.clear();
    request->planForValues = false;
    request->current.reset();
    if (!field.isEmpty() && fields.size() == 1)
        useSearchIndex(field, text, request);
    return true;
}

// A find in one column of the find table that has a search index. The index finds the rows of
// the table that hold the text (`probe`, at most indexedFindMost() + 1 of them); when there are
// few, the list is read among them, else in its order up to the first match.
// PostgreSQL: the trigram index serves lower(column) LIKE itself, in a statement planned for
// its values; the planner takes any contains pattern for rare (never rarer than 1 in 10,000
// rows), so in a long list it walks the list's order rather than read the index, and the keys
// are read first.
// SQLite: the FTS table gives the keys of the rows whose indexed value holds the text, with
// the pending keys (lines changed since their entries were written) whose line holds it; the
// column's own condition stays, so that entries of lines changed since drop out and the rows
// are those the list itself matches (the FTS table folds the case of every letter, SQLite's
// LIKE that of ASCII letters only).
void ListFinder::useSearchIndex(const QString &field, const QString &text, FindRequest *request) const
{
    const ListStatement &list = m_reader.list();
    if (m_findTable.isEmpty() || !isSqlIdentifier(list.key) || !search::indexable(text))
        return;
    const QString column = field.toLower();
    try {
        if (!search::hasIndex(list.db, m_findTable, column))
            return;
    } catch (const Error &) {
        return; // the catalogue could not be read: the list is read as without the index
    }
    const qint64 most = indexedFindMost() + 1;
    if (!isPostgres(list.db)) {
        request->probe = search::sqliteProbe(
            m_findTable, column,
            dialect::like(QStringLiteral("cast(tv_m.%1 as text)").arg(column), QStringLiteral("tv_find")), most);
        request->probeParams = {{QStringLiteral("tv_fts"), search::ftsPattern(text)}};
        request->indexed = QStringLiteral("%1.%2 in (select value from json_each(:tv_keys)) and (%3)")
                               .arg(kWrapAlias, list.key, request->condition);
        request->applyFirst = m_findTable;
        return;
    }
    request->planForValues = true;
    request->probe = QStringLiteral("select tv_s.%1 from %2 tv_s where %3 limit %4")
                         .arg(list.key, m_findTable,
                              dialect::like(QStringLiteral("cast(tv_s.%1 as text)").arg(column),
                                            QStringLiteral("tv_find")))
                         .arg(most);
    request->indexed = QStringLiteral("%1.%2 = any(cast(:tv_keys as bigint[])) and (%3)")
                           .arg(kWrapAlias, list.key, request->condition);
}

std::optional<ListFinder::Row> ListFinder::run(const FindRequest &request, const QSqlDatabase &db) const
{
    QString condition = request.condition;
    Params params = request.params;
    const PlanForValues planned(db, request.planForValues);
    if (!request.probe.isEmpty()) {
        if (!request.applyFirst.isEmpty())
            search::applyBeforeFind(db, request.applyFirst);
        // The keys of the rows of the table the index finds.
        Query q(db, request.probe, request.params + request.probeParams);
        q.exec();
        QStringList found;
        while (q.next())
            found << QString::number(q.value(0).toLongLong());
        if (found.isEmpty())
            return std::nullopt; // no row of the table holds the text
        if (found.size() <= indexedFindMost()) {
            condition = request.indexed;
            const bool pg = isPostgres(db);
            params << Param{QStringLiteral("tv_keys"),
                            QLatin1Char(pg ? '{' : '[') + found.join(QLatin1Char(',')) + QLatin1Char(pg ? '}' : ']')};
        }
    }
    std::vector<Row> hit;
    if (request.current)
        hit = m_reader.readByKey(&*request.current, false, false, 1, true, condition, params, &db);
    if (hit.empty())
        hit = m_reader.readByKey(nullptr, false, false, 1, true, condition, params, &db);
    if (hit.empty())
        return std::nullopt;
    return hit.front();
}

QSet<qint64> ListFinder::matchingKeys(const QStringList &fields, const QString &text) const
{
    const ListStatement &list = m_reader.list();
    Query q(list.db,
            QStringLiteral("select %1.%2").arg(kWrapAlias, list.key) + list.wrapped() + QStringLiteral(" where ") +
                condition(fields),
            list.params);
    q.bind(QStringLiteral("tv_find"), dialect::containsPattern(text));
    q.exec();
    QSet<qint64> hits;
    while (q.next())
        hits.insert(q.value(0).toLongLong());
    return hits;
}

} // namespace tv
