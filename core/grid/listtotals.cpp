#include "core/grid/listtotals.h"
#include "core/base/money.h"
#include "core/data/fieldtext.h"
#include "core/grid/sideconnection.h"

#include <QSqlRecord>
#include <QSqlField>
#include <QThread>
#include <algorithm>
#include <optional>
#include <thread>

namespace tv {

namespace {
const QString &kWrapAlias = ListStatement::alias();

// The count and the sums of one aggregate row. PostgreSQL sums numeric amounts exactly and
// gives each sum as its decimal text, read as it is; SQLite adds the binary fractions of its
// REAL columns, whose sum may miss the cents by a little: rounded to cents by the one rule.
ListTotals::Totals totalsOf(const Query &q, bool withCount, qsizetype sums)
{
    ListTotals::Totals t;
    int i = 0;
    if (withCount)
        t.count = q.value(i++).toLongLong();
    for (qsizetype s = 0; s < sums; ++s)
        t.sums.push_back(Money::fromDb(q.value(i++)));
    return t;
}
} // namespace

ListTotals::ListTotals(ListStatement list, QSqlRecord fields) : m_list(std::move(list)), m_fields(std::move(fields))
{
}

QString ListTotals::columns(bool withCount, const QStringList &sumFields)
{
    QStringList parts;
    if (withCount)
        parts << QStringLiteral("count(*)");
    for (const QString &f : sumFields)
        if (isSqlIdentifier(f))
            parts << QStringLiteral("coalesce(sum(%1),0)").arg(f);
    return parts.join(QStringLiteral(", "));
}

ListTotals::Totals ListTotals::read(const QSqlDatabase &db, bool withCount, const QStringList &sumFields) const
{
    const QString cols = columns(withCount, sumFields);
    if (cols.isEmpty())
        return {};
    Query q(db, QStringLiteral("select ") + cols + m_list.wrapped(), m_list.params);
    q.raw().setNumericalPrecisionPolicy(QSql::HighPrecision);
    q.exec();
    if (!q.next()) // an aggregate gives its one row even over no rows
        throw DbError(QStringLiteral("合计没有读到"));
    return totalsOf(q, withCount, sumFields.size());
}

ListTotals::Totals ListTotals::readNow(bool withCount, const QStringList &sumFields) const
{
    const QString cols = columns(withCount, sumFields);
    if (cols.isEmpty())
        return {};
    Totals totals;
    if (parallelAggregate(cols, withCount, totals))
        return totals;
    return read(m_list.db, withCount, sumFields);
}

int ListTotals::boundedCount(qint64 limit) const
{
    Query q(m_list.db,
            QStringLiteral("select count(*) from (select 1 as tv_one") + m_list.wrapped() +
                QStringLiteral(" limit %1) tv_c").arg(limit),
            m_list.params);
    q.exec();
    return q.next() ? int(q.value(0).toLongLong()) : 0;
}

// On a large SQLite list that no index bounds, the aggregate is split into ranges of the
// (integer) key, each summed on a connection of its own at the same time; SQLite runs one
// statement on one core. False (and nothing done) when the list does not qualify or a part
// fails: the caller then reads the whole aggregate as one statement, which reports what is
// wrong with the list if anything is.
bool ListTotals::parallelAggregate(const QString &columns, bool withCount, Totals &totals) const
{
    constexpr qint64 kParallelFrom = 100000;
    const int parts = std::min(4, QThread::idealThreadCount());
    const QString file = m_list.db.databaseName();
    // Other connections would not see the rows of a transaction still open on this one.
    if (isPostgres(m_list.db) || parts < 2 || inTransaction(m_list.db) || !isSqlIdentifier(m_list.key) || file.isEmpty() ||
        file == QLatin1String(":memory:") || file.startsWith(QLatin1String("file:")))
        return false;
    // A grouped list is not split: its key names groups, not rows with an integer key.
    if (m_list.text().contains(QLatin1String("group by"), Qt::CaseInsensitive))
        return false;
    const QString key = m_list.key.toLower();
    const int keyField = m_fields.indexOf(key);
    if (keyField >= 0 && !isIntegerType(m_fields.field(keyField).metaType().id()))
        return false;
    const QString from = m_list.wrapped();
    // Only a list that SQLite would scan whole gains from the split: one that an index bounds
    // (a prefix search, a filter on an indexed column) counts fastest as one range, and split
    // into key ranges it would become several scans.
    try {
        Query plan(m_list.db, QStringLiteral("explain query plan select ") + columns + from, m_list.params);
        plan.exec();
        while (plan.next()) {
            const QString detail = plan.value(plan.raw().record().count() - 1).toString();
            if (detail.startsWith(QLatin1String("SEARCH")) || detail.contains(QLatin1String("USING INDEX")) ||
                detail.contains(QLatin1String("COVERING INDEX")))
                return false;
        }
    } catch (const Error &) {
        return false; // no plan, no split: the one aggregate runs and reports the failure
    }
    bool okLo = false, okHi = false;
    qint64 lo = 0, hi = 0;
    try {
        Query range(m_list.db, QStringLiteral("select min(%1), max(%1)").arg(m_list.key) + from, m_list.params);
        range.exec();
        if (!range.next())
            return false;
        const QVariant a = range.value(0);
        const QVariant b = range.value(1);
        if (a.isNull() || b.isNull() || !isNumericType(a.metaType().id()) ||
            !isNumericType(b.metaType().id()))
            return false;
        lo = a.toLongLong(&okLo);
        hi = b.toLongLong(&okHi);
    } catch (const Error &) {
        return false; // no key range, no split: the one aggregate runs and reports the failure
    }
    if (!okLo || !okHi || hi - lo < kParallelFrom)
        return false;
    const QString sql = QStringLiteral("select ") + columns + from +
                        QStringLiteral(" where %1.%2 >= :tv_lo and %1.%2 < :tv_hi").arg(kWrapAlias, m_list.key);
    const qint64 step = (hi - lo) / parts + 1;
    std::vector<std::optional<Totals>> results(static_cast<size_t>(parts));
    const qsizetype sums = columns.count(QLatin1String("sum("));
    std::vector<char> failed(static_cast<size_t>(parts), 0); // one element per thread
    auto run = [&](const QSqlDatabase &db, int part) {
        Query q(db, sql, m_list.params);
        q.bind(QStringLiteral("tv_lo"), lo + step * part);
        q.bind(QStringLiteral("tv_hi"), lo + step * (part + 1));
        q.exec();
        if (q.next())
            results[size_t(part)] = totalsOf(q, withCount, sums);
    };
    const QString original = m_list.db.connectionName();
    std::vector<std::thread> workers;
    for (int part = 1; part < parts; ++part)
        workers.emplace_back([&, part] {
            SideConnection conn(original, QStringLiteral("tv_total"));
            try {
                if (!conn.open())
                    throw Error(conn.error());
                run(conn.database(), part);
            } catch (const Error &) {
                failed[size_t(part)] = 1; // the one aggregate runs instead
            }
        });
    try {
        run(m_list.db, 0);
    } catch (const Error &) {
        failed[0] = 1; // the one aggregate runs instead, and reports the failure
    }
    for (std::thread &t : workers)
        t.join();
    for (int part = 0; part < parts; ++part)
        if (failed[size_t(part)] || !results[size_t(part)])
            return false;
    totals = Totals{0, std::vector<Money>(size_t(sums))};
    for (const auto &r : results) {
        totals.count += r->count;
        for (size_t i = 0; i < r->sums.size() && i < totals.sums.size(); ++i)
            totals.sums[i] += r->sums[i];
    }
    return true;
}

} // namespace tv
