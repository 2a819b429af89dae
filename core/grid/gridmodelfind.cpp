// GridModel: a row's place by its key, and finding a text in the list.
#include "core/grid/gridmodel.h"
#include "core/base/values.h"
#include "core/data/fieldtext.h"

#include <algorithm>

namespace tv {

int GridModel::scanRows(const std::function<bool(const QList<QVariant> &)> &match, int from, int to) const
{
    for (int r = std::max(0, from); r < std::min(to, m_count); ++r) {
        const QList<QVariant> *vals = rowValues(r);
        if (vals && match(*vals))
            return r;
    }
    return -1;
}

// The place of the row with sort key values `keys` (see RowPlacer::place). With `provisional`
// given and another connection to count on, a row of a long list may be shown at a place only
// expected while its side is counted elsewhere (*provisional is set); settlePlaces then moves
// the row, and the rows read from it, to the place counted.
int GridModel::countBefore(const Row &keys, bool *provisional, int near, const Row *hintKeys,
                           int hintRow) const
{
    if (provisional)
        *provisional = false;
    const bool elsewhere = provisional && canReadElsewhere(list().db);
    if (elsewhere && (m_placeRead || m_assumedCount >= 0)) {
        // One row at a time is placed provisionally: the place put before settles first.
        if (m_countPending) {
            exactRowCount();
        } else if (m_placeRead && !m_placeRead->finished()) {
            // Still being counted: where that row goes no longer matters. Its place and the
            // pages read from it are forgotten rather than waited for.
            dropPlaceJob();
            m_assumedCount = -1;
            for (int p : m_places.takeProvisionalPages())
                m_reader.drop(p);
            m_places.forgetProvisional();
        } else {
            settlePlaces(m_count);
        }
    }
    RowPlacer::Situation s;
    s.count = m_count;
    s.countPending = m_countPending;
    s.lastCount = m_lastCount;
    s.assumedCount = m_assumedCount;
    s.provisional = provisional != nullptr;
    s.elsewhere = elsewhere;
    s.longFrom = asyncTotalsFrom();
    s.bound = placeCountBound(list().db, asyncTotalsFrom());
    RowPlacer::Placement placed = RowPlacer(list(), m_reader.keys()).place(keys, s, near, hintKeys, hintRow);
    // The first page stays with the rows it holds, and the row is not among them: an estimate
    // within it would show another line there as the row.
    if (placed.expected && placed.row < pageSize())
        placed.row = pageSize();
    if (placed.assumedCount >= 0)
        m_assumedCount = placed.assumedCount;
    if (placed.expected) {
        startPlace(placed.sideCount, placed.sideParams, placed.fromEnd);
        m_placedAt = placed.row;
        // The rows read so far past the first page may disagree with a place that is only
        // expected: they are read again when needed (the first page is read from the start).
        m_reader.dropAllButFirst();
        m_places.dropFrom(pageSize());
        m_places.dropProvisional();
    }
    if (provisional)
        *provisional = placed.provisional;
    return placed.row;
}

int GridModel::keptRowOfKey(const QVariant &key) const
{
    const int ki = m_template.indexOf(list().key);
    if (!m_active || !key.isValid() || ki < 0)
        return -1;
    if (m_ordered) {
        bool ok = false;
        const qint64 k = key.toLongLong(&ok);
        const auto at = ok ? std::find(m_sorted.begin(), m_sorted.end(), k) : m_sorted.end();
        return at == m_sorted.end() ? -1 : int(at - m_sorted.begin());
    }
    return m_reader.findKept(ki, key.toString());
}

int GridModel::rowOfKey(const QVariant &key, int near) const
{
    if (!m_active || !key.isValid())
        return -1;
    const int ki = m_template.indexOf(list().key);
    if (ki < 0)
        return -1;
    const QString wanted = key.toString();
    if (m_ordered) {
        bool ok = false;
        const qint64 k = key.toLongLong(&ok);
        const auto at = ok ? std::find(m_sorted.begin(), m_sorted.end(), k) : m_sorted.end();
        return at == m_sorted.end() ? -1 : int(at - m_sorted.begin());
    }
    if (const int kept = m_reader.findKept(ki, wanted); kept >= 0)
        return kept;
    if (keysetReady()) {
        try {
            const std::optional<Row> keys = m_reader.keysOfKey(key);
            if (!keys)
                return -1;
            bool provisional = false;
            const int r = countBefore(*keys, &provisional, near);
            if (!reachRow(r))
                return -1; // came after the list was counted
            remember(r, *keys, provisional);
            return r;
        } catch (const Error &e) {
            reportFailure(e);
            return -1;
        }
    }
    return scanRows([&](const QList<QVariant> &v) { return v.value(ki).toString() == wanted; }, 0, m_count);
}

bool GridModel::prepareFind(const QString &text, const QString &field, int afterRow,
                            FindRequest *request) const
{
    if (!m_active || text.isEmpty() || m_count == 0 || m_ordered || !keysetReady())
        return false;
    QStringList fields;
    for (const GridColumn &c : m_effective) {
        if (c.field.isEmpty() || !c.visible ||
            (!field.isEmpty() && c.field.compare(field, Qt::CaseInsensitive) != 0))
            continue;
        if (m_template.indexOf(c.field) < 0)
            return false; // a column the statement cannot test: searched in the rows read
        fields << c.field;
    }
    if (!ListFinder(m_reader, m_findTable).prepare(fields, text, field, request))
        return false;
    if (afterRow >= 0)
        if (const QList<QVariant> *current = rowValues(afterRow))
            request->current = keysOf(*current);
    return true;
}

std::optional<GridModel::Row> GridModel::runFind(const FindRequest &request, const QSqlDatabase &db) const
{
    return ListFinder(m_reader, m_findTable).run(request, db);
}

// The place of a found row: the count of the rows before it.
int GridModel::placeFound(const Row &keys, const Row *fromKeys, int fromRow) const
{
    try {
        if (fromKeys && (fromRow < 0 || placePending(fromRow) || !rowValues(fromRow) ||
                         keysOf(*rowValues(fromRow)) != *fromKeys))
            fromRow = -1; // not where it was: placed without it
        bool provisional = false;
        const int r = countBefore(keys, &provisional, -1, fromRow >= 0 ? fromKeys : nullptr, fromRow);
        if (!reachRow(r))
            return -1;
        remember(r, keys, provisional);
        return r;
    } catch (const Error &e) {
        reportFailure(e);
        return -1;
    }
}

int GridModel::findRow(const QString &text, const QString &field, int afterRow) const
{
    if (!m_active || text.isEmpty() || exactRowCount() == 0)
        return -1;
    QStringList fields;
    for (const GridColumn &c : m_effective)
        if (!c.field.isEmpty() && c.visible &&
            (field.isEmpty() || c.field.compare(field, Qt::CaseInsensitive) == 0))
            fields << c.field;
    if (fields.isEmpty())
        return -1;
    bool plain = true;
    for (const QString &f : fields)
        plain = plain && isSqlIdentifier(f) && m_template.indexOf(f) >= 0;
    if (plain && m_ordered) {
        // The keys of every matching row (one pass over the list), then the first of them in
        // the sorted order after the current row.
        try {
            const QSet<qint64> hits = ListFinder(m_reader, m_findTable).matchingKeys(fields, text);
            if (hits.isEmpty())
                return -1;
            const int n = int(m_sorted.size());
            for (int i = 1; i <= n; ++i) {
                const int r = (std::max(afterRow, -1) + i) % n;
                if (hits.contains(m_sorted[size_t(r)]))
                    return r;
            }
            return -1;
        } catch (const Error &e) {
            reportFailure(e);
            return -1;
        }
    }
    if (plain && keysetReady()) {
        FindRequest request;
        if (prepareFind(text, field, afterRow, &request))
            try {
                const std::optional<Row> hit = runFind(request, list().db);
                return hit ? placeFound(*hit) : -1;
            } catch (const Error &e) {
                reportFailure(e);
                return -1;
            }
    }
    QList<int> idx;
    QList<QString> fmts;
    for (const GridColumn &c : m_effective)
        if (fields.contains(c.field)) {
            idx << m_template.indexOf(c.field);
            fmts << c.displayFormat;
        }
    auto match = [&](const QList<QVariant> &v) {
        for (int i = 0; i < idx.size(); ++i)
            if (idx[i] >= 0 && gridDisplayText(v.value(idx[i]), fmts[i]).contains(text, Qt::CaseInsensitive))
                return true;
        return false;
    };
    int r = scanRows(match, afterRow + 1, m_count);
    if (r < 0)
        r = scanRows(match, 0, afterRow + 1);
    return r;
}

} // namespace tv
