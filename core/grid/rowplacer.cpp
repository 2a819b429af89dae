#include "core/grid/rowplacer.h"

#include <QDebug>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <algorithm>
#include <limits>

namespace tv {

void KnownPlaces::note(int row, const Row &keys, bool provisional)
{
    if (row < 0)
        return;
    m_rows[row] = keys;
    if (provisional)
        m_provisionalRows.insert(row);
    else
        m_provisionalRows.remove(row);
    // Paging through a long list notes two places a page: only those nearest the row noted
    // last are kept (a page further off is reached by key from the nearest kept one).
    while (m_rows.size() > size_t(kMost)) {
        const auto first = m_rows.begin();
        const auto last = std::prev(m_rows.end());
        const auto drop = row - first->first > last->first - row ? first : last;
        m_provisionalRows.remove(drop->first);
        m_rows.erase(drop);
    }
}

const KnownPlaces::Row *KnownPlaces::at(int row) const
{
    const auto it = m_rows.find(row);
    return it == m_rows.end() ? nullptr : &it->second;
}

std::pair<int, int> KnownPlaces::around(int row) const
{
    const auto it = m_rows.lower_bound(row);
    return {it != m_rows.end() ? it->first : -1, it != m_rows.begin() ? std::prev(it)->first : -1};
}

void KnownPlaces::clear()
{
    m_rows.clear();
    m_provisionalRows.clear();
    m_provisionalPages.clear();
}

void KnownPlaces::dropFrom(int row)
{
    m_rows.erase(m_rows.lower_bound(row), m_rows.end());
}

void KnownPlaces::notePage(int pageNo, bool provisional)
{
    if (provisional)
        m_provisionalPages.insert(pageNo);
    else
        m_provisionalPages.remove(pageNo);
}

bool KnownPlaces::pending(int row, int pageSize) const
{
    return m_provisionalRows.contains(row) || m_provisionalPages.contains(row / pageSize);
}

void KnownPlaces::dropProvisional()
{
    m_provisionalRows.clear();
    m_provisionalPages.clear();
}

void KnownPlaces::forgetProvisional()
{
    moveProvisional(0, 0); // moved out of an empty list: gone
    m_provisionalPages.clear();
}

void KnownPlaces::moveProvisional(int delta, int count)
{
    std::vector<std::pair<int, Row>> moved;
    for (int r : std::exchange(m_provisionalRows, {}))
        if (auto it = m_rows.find(r); it != m_rows.end()) {
            moved.emplace_back(r + delta, std::move(it->second));
            m_rows.erase(it);
        }
    for (auto &[r, keys] : moved)
        if (r >= 0 && r < count)
            m_rows[r] = std::move(keys);
}

RowPlacer::RowPlacer(ListStatement list, QList<keyset::Key> keys) : m_list(std::move(list)), m_keys(std::move(keys))
{
}

QString RowPlacer::rowsWhere() const
{
    return m_list.wrapped() + QStringLiteral(" where ");
}

keyset::Piece RowPlacer::side(const Row &keys, bool after, bool inclusive) const
{
    return keyset::after(engineOf(m_list.db), after ? m_keys : keyset::reversed(m_keys), keys, inclusive, false,
                         ListStatement::alias() + QLatin1Char('.'))
        .first();
}

// The rows a condition holds, counting no further than `limit` (none: all).
qint64 RowPlacer::count(const keyset::Piece &piece, qint64 limit) const
{
    const QString rows = rowsWhere() + piece.condition;
    Query q(m_list.db,
            limit < 0 ? QStringLiteral("select count(*)") + rows
                      : QStringLiteral("select count(*) from (select 1") + rows +
                            QStringLiteral(" limit %1) tv_n").arg(limit),
            m_list.params);
    q.bind(piece.params);
    q.exec();
    return q.next() ? q.value(0).toLongLong() : 0;
}

qint64 RowPlacer::countBefore(const Row &keys, qint64 limit) const
{
    return count(side(keys, false), limit);
}

qint64 RowPlacer::countAfter(const Row &keys, qint64 limit) const
{
    return count(side(keys, true), limit);
}

qint64 RowPlacer::countBetween(const Row &first, const Row &last, qint64 limit) const
{
    const keyset::Piece a = side(first, true);
    keyset::Piece b = side(last, false, true);
    // the second piece's values under names of their own
    static const QRegularExpression name(QStringLiteral("\\btv_k(\\d+)\\b"));
    b.condition.replace(name, QStringLiteral("tv_b\\1"));
    keyset::Piece both{QStringLiteral("(") + a.condition + QStringLiteral(") and (") + b.condition + QLatin1Char(')'),
                       a.params};
    for (Param p : b.params) {
        p.first.replace(name, QStringLiteral("tv_b\\1"));
        both.params << p;
    }
    return count(both, limit);
}

// PostgreSQL cannot prepare an EXPLAIN: the estimate is asked for with the values written in,
// outside the cache of prepared statements (each text is used once); never inside a
// transaction, which a failed EXPLAIN would end.
qint64 RowPlacer::estimate(const keyset::Piece &piece) const
{
    if (!isPostgres(m_list.db) || inTransaction(m_list.db))
        return -1;
    Params ps = m_list.params;
    ps += piece.params;
    QSqlQuery plan(m_list.db);
    plan.setForwardOnly(true);
    // The estimate only decides where a row is shown, or which side is counted, until its
    // place is counted: without one the row is placed by counting, and that count, over the
    // same statement and conditions, reports what is wrong with them.
    if (!plan.exec(QStringLiteral("explain select 1") + withLiterals(m_list.db, rowsWhere() + piece.condition, ps)) ||
        !plan.next())
        return -1;
    static const QRegularExpression rows(QStringLiteral("rows=(\\d+)"));
    const QRegularExpressionMatch m = rows.match(plan.value(0).toString());
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

qint64 RowPlacer::estimateBefore(const Row &keys) const
{
    return estimate(side(keys, false));
}

qint64 RowPlacer::estimateAfter(const Row &keys) const
{
    return estimate(side(keys, true));
}

RowPlacer::Placement RowPlacer::place(const Row &keys, const Situation &s, int near, const Row *hintKeys,
                                      int hintRow) const
{
    Placement out;
    const keyset::Piece before = side(keys, false);
    const keyset::Piece after = side(keys, true);
    const bool postgres = isPostgres(m_list.db);
    // The end the rows after are counted from: the count, or while the list is counted again
    // the last one (the place then holds if the count comes out the same, else it moves by the
    // difference).
    const int total = !s.countPending ? s.count : (s.provisional ? s.lastCount : -1);
    // An index range read serially: on PostgreSQL a parallel plan, a scan of the whole table,
    // costs several times the index range it replaces.
    if (postgres)
        exec(m_list.db, QStringLiteral("set max_parallel_workers_per_gather = 0"));
    auto serialOnly = qScopeGuard([&] {
        if (!postgres)
            return;
        try {
            exec(m_list.db, QStringLiteral("reset max_parallel_workers_per_gather"));
        } catch (const Error &e) {
            // a transaction the count failed in: its end undoes the setting too
            qWarning("parallel workers not reset: %s", qPrintable(e.message()));
        }
    });
    auto counted = [&](qint64 row) {
        out.row = int(row);
        return out;
    };
    // A row placed from the last count, which the new count moves by the difference.
    auto fromLastCount = [&](qint64 rowsAfter) {
        out.assumedCount = s.assumedCount >= 0 ? s.assumedCount : total;
        out.provisional = true;
        out.row = int(out.assumedCount - 1 - rowsAfter);
        return out;
    };
    const bool longList = s.countPending || total >= s.longFrom;
    if (s.provisional && s.elsewhere && longList) {
        const qint64 bound = s.bound;
        const qint64 nBefore = count(before, bound);
        if (nBefore < bound)
            return counted(nBefore);
        if (total >= 0) {
            const qint64 nAfter = count(after, bound);
            if (nAfter < bound && nAfter < total)
                return s.countPending ? fromLastCount(nAfter) : counted(std::max<qint64>(0, total - 1 - nAfter));
        }
        qint64 lo = bound, hi = total >= 0 ? total - 1 - bound : std::numeric_limits<int>::max();
        if (hintKeys && hintRow >= 0) {
            // Near the row whose place is known (the current row, for a find): the rows between.
            const qint64 down = countBetween(*hintKeys, keys, bound); // after the hint up to this row
            if (down > 0 && down < bound)
                return counted(hintRow + down);
            if (down >= bound)
                lo = std::max<qint64>(lo, qint64(hintRow) + bound);
            const qint64 up = countBetween(keys, *hintKeys, bound); // after this row up to the hint
            if (up > 0 && up < bound)
                return counted(hintRow - up);
            if (down == 0 && up == 0)
                return counted(hintRow); // the hint itself
            if (up >= bound)
                hi = std::min<qint64>(hi, qint64(hintRow) - bound);
        }
        // Shown at once where it is expected; its side is counted elsewhere.
        hi = std::max(hi, lo);
        qint64 guess = near;
        if (guess < 0)
            guess = estimate(before);
        if (guess < 0)
            guess = total >= 0 ? lo + (hi - lo) / 2 : lo;
        guess = std::clamp<qint64>(guess, lo, hi);
        out.fromEnd = total >= 0 && guess > total / 2;
        out.sideParams = m_list.params;
        out.sideParams += out.fromEnd ? after.params : before.params;
        out.sideCount =
            QStringLiteral("select count(*)") + rowsWhere() + (out.fromEnd ? after.condition : before.condition);
        out.expected = true;
        out.provisional = true;
        return counted(guess);
    }
    bool fromEnd = false;
    if (total >= s.longFrom) {
        if (near >= 0) {
            fromEnd = near > total / 2;
        } else {
            const qint64 rowsAfter = estimate(after);
            fromEnd = rowsAfter >= 0 && rowsAfter < total / 2;
        }
    }
    if (!fromEnd)
        return counted(count(before, -1));
    const qint64 n = count(after, -1);
    if (!s.countPending)
        return counted(std::max<qint64>(0, total - 1 - n));
    if (n >= total) // more rows after it than the whole list had: counted from the start
        return counted(count(before, -1));
    return fromLastCount(n);
}

} // namespace tv
