#include "core/grid/sortplanner.h"
#include "core/data/fieldtext.h"
#include "core/data/keyset.h"
#include "core/grid/sideconnection.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tv {

namespace {
// The order `keys` with the row key last; false when a field is not a plain column.
bool orderOf(const QList<SortKey> &keys, const QString &rowKey, QList<keyset::Key> *order)
{
    QStringList parts;
    for (const SortKey &k : keys) {
        if (!isSqlIdentifier(k.field))
            return false;
        parts << k.field + (k.order == Qt::DescendingOrder ? QStringLiteral(" desc") : QString());
    }
    return keyset::parseOrder(parts.join(QLatin1Char(',')), rowKey, order);
}
} // namespace

SortPlanner::SortPlanner(ListStatement list, QSqlRecord fields, int pageSize)
    : m_list(std::move(list)), m_fields(std::move(fields)), m_pageSize(pageSize)
{
}

bool SortPlanner::sortsWholeList(const QList<SortKey> &keys) const
{
    if (keys.isEmpty() || !isSqlIdentifier(m_list.key))
        return false;
    const QSqlDatabase &db = m_list.db;
    const bool pg = isPostgres(db);
    // Inside an open transaction the list cannot be read on another connection (and a failed
    // statement would end the transaction on PostgreSQL).
    if (pg && inTransaction(db))
        return false;
    const QString &kWrapAlias = ListStatement::alias();
    const int ki = m_fields.indexOf(m_list.key);
    if (ki < 0 || !isNumericType(m_fields.field(ki).metaType().id()))
        return false;
    for (const SortKey &k : keys)
        if (m_fields.indexOf(k.field) < 0)
            return false;
    QList<keyset::Key> order;
    if (!orderOf(keys, m_list.key, &order))
        return false;
    const QString sql = QStringLiteral("select ") + kWrapAlias + QStringLiteral(".*") + m_list.wrapped() +
                        QStringLiteral(" order by ") + keyset::orderBy(order, kWrapAlias + QLatin1Char('.')) +
                        QStringLiteral(" limit %1").arg(m_pageSize);
    return planSorts(m_list.db, sql, m_list.params);
}

bool SortPlanner::planSorts(const QSqlDatabase &db, const QString &sql, const Params &params)
{
    if (isPostgres(db)) {
        // PostgreSQL cannot prepare an EXPLAIN: the plan is asked for with the values written
        // in. With sorting priced out, the planner reads the order from an index whenever one
        // serves it; a Sort left in the plan means that none does, whatever the list's size.
        QString text;
        try {
            text = QStringLiteral("explain ") + withLiterals(db, sql, params);
        } catch (const Error &) {
            return false; // a value missing: the sort itself binds them and reports it
        }
        // Priced out, a sort costs more than the bound above which PostgreSQL compiles a plan
        // to machine code, and only setting the plan up loads the compiler into the session
        // (a tenth of a second, the first time in a session): the plan is only read here.
        exec(db, QStringLiteral("set enable_sort = off"));
        setPlanCompiling(db, false);
        bool sorts = false;
        {
            // Run as it is, outside the cache of prepared statements: each text is used once. A
            // plan that cannot be had leaves the list sorted the usual way; the sort runs the
            // same statement and reports what is wrong with it.
            QSqlQuery q(db);
            q.setForwardOnly(true);
            static const QRegularExpression sortNode(QStringLiteral("^\\s*(->\\s+)?Sort\\s+\\("));
            if (q.exec(text))
                while (!sorts && q.next())
                    sorts = sortNode.match(q.value(0).toString()).hasMatch();
        }
        // The setting must not outlive the question: every later read on the connection would
        // be planned with sorting priced out. Failing to restore it is the connection's failure
        // and is thrown to the caller.
        setPlanCompiling(db, true);
        exec(db, QStringLiteral("reset enable_sort"));
        return sorts;
    }
    try {
        Query q(db, QStringLiteral("explain query plan ") + sql, params);
        q.exec();
        while (q.next()) {
            const QString line = q.value(q.raw().record().count() - 1).toString();
            if (line.contains(QLatin1String("USE TEMP B-TREE FOR ORDER BY")))
                return true;
        }
    } catch (const Error &) {
        return false; // the sort itself reports what is wrong
    }
    return false;
}

std::vector<qint64> SortPlanner::readOrder(const QSqlDatabase &db, const QList<SortKey> &keys,
                                           const std::atomic<bool> *cancel, size_t expected, size_t most) const
{
    const QString &kWrapAlias = ListStatement::alias();
    QList<SortKey> plain;
    for (const SortKey &k : keys)
        if (isSqlIdentifier(k.field))
            plain << k;
    QList<keyset::Key> order;
    if (!orderOf(plain, m_list.key, &order))
        throw Error(QStringLiteral("这一列不能排序"));
    Query q(db,
            QStringLiteral("select %1.%2").arg(kWrapAlias, m_list.key) + m_list.wrapped() +
                QStringLiteral(" order by ") + keyset::orderBy(order, kWrapAlias + QLatin1Char('.')) +
                (most > 0 ? QStringLiteral(" limit %1").arg(most) : QString()),
            m_list.params);
    q.raw().setForwardOnly(true);
    q.exec();
    std::vector<qint64> out;
    out.reserve(expected);
    while (q.next()) {
        if (cancel && (out.size() & 4095) == 0 && cancel->load(std::memory_order_relaxed))
            throw Error(QStringLiteral("已取消"));
        out.push_back(q.value(0).toLongLong());
    }
    return out;
}

std::vector<QList<QVariant>> SortPlanner::readRows(const qint64 *first, const qint64 *last,
                                                   const QSqlDatabase &db) const
{
    const QString &kWrapAlias = ListStatement::alias();
    QStringList names;
    Params p;
    for (const qint64 *k = first; k != last; ++k) {
        const QString n = QStringLiteral("tv_r%1").arg(k - first);
        names << QLatin1Char(':') + n;
        p << Param{n, *k};
    }
    if (names.isEmpty())
        return {};
    Query q(db.isValid() ? db : m_list.db,
            QStringLiteral("select %1.*").arg(kWrapAlias) + m_list.wrapped() +
                QStringLiteral(" where %1.%2 in (").arg(kWrapAlias, m_list.key) + names.join(QStringLiteral(", ")) +
                QLatin1Char(')'),
            m_list.params);
    q.bind(p);
    q.exec();
    const int n = q.raw().record().count();
    int ki = -1;
    QHash<qint64, QList<QVariant>> byKey;
    while (q.next()) {
        if (ki < 0)
            ki = q.raw().record().indexOf(m_list.key);
        QList<QVariant> vals;
        vals.reserve(n);
        for (int i = 0; i < n; ++i)
            vals << q.value(i);
        byKey.insert(vals.value(ki).toLongLong(), std::move(vals));
    }
    std::vector<QList<QVariant>> rows;
    rows.reserve(size_t(last - first));
    for (const qint64 *k = first; k != last; ++k) {
        auto it = byKey.find(*k);
        if (it != byKey.end())
            rows.push_back(std::move(*it));
    }
    return rows;
}

} // namespace tv
