// GridModel: the count and footer sums (at once or off the window thread), and the places
// of rows placed before their side was counted.
#include "core/grid/gridmodel.h"
#include "core/grid/listtotals.h"

#include <algorithm>

namespace tv {

qint64 GridModel::openingCountBound() const
{
    return std::max<qint64>(pageSize(), (qint64(asyncTotalsFrom()) + pageSize() - 1) / pageSize() * pageSize());
}

void GridModel::computeTotals(bool withCount, const int *counted)
{
    // The sums read again alone (a value written back) keep a count being read, and a place
    // being counted.
    const bool counting = !withCount && m_countPending;
    const int assumed = m_assumedCount;
    std::shared_ptr<SideRead> place = withCount ? nullptr : std::exchange(m_placeRead, {});
    const int placedAt = m_placedAt;
    dropTotalsJob();
    if (place) {
        m_placeRead = std::move(place);
        m_placedAt = placedAt;
    }
    if (counting) {
        m_countPending = true;
        m_assumedCount = assumed;
    }
    m_sums.clear();
    m_failedSums.clear();
    if (!m_active)
        return;
    QStringList sumFields;
    for (const GridColumn &c : m_explicit)
        if (c.footerSum && isSqlIdentifier(c.field) && !sumFields.contains(c.field))
            sumFields << c.field;
    if (!canReadElsewhere(list().db)) {
        m_countPending = m_countPending && !counting; // the rows counted so far stay
        computeTotalsAtOnce(withCount, sumFields);
        return;
    }
    if (withCount) {
        // The rows up to a bound are counted at once (an index range at most that long); a
        // longer list shows that many rows while its whole count is read elsewhere.
        const qint64 bound = openingCountBound();
        try {
            m_count = counted ? *counted : ListTotals(list(), m_template).boundedCount(bound);
        } catch (const Error &) {
            for (const QString &f : sumFields) // the footer does not ask for them one by one
                m_failedSums.insert(f.toLower());
            throw;
        }
        m_countPending = m_count >= bound;
    }
    if (!m_countPending && (sumFields.isEmpty() || m_count < asyncTotalsFrom())) {
        computeTotalsAtOnce(false, sumFields);
        return;
    }
    startTotals(m_countPending, sumFields);
}

// The count (with `withCount`) and the sums of `sumFields` in one aggregate, now.
void GridModel::computeTotalsAtOnce(bool withCount, const QStringList &sumFields)
{
    if (!withCount && sumFields.isEmpty())
        return;
    ListTotals::Totals totals;
    try {
        totals = ListTotals(list(), m_template).readNow(withCount, sumFields);
    } catch (const Error &) {
        // The caller reports it; the footer does not ask for these totals one by one.
        for (const QString &f : sumFields)
            m_failedSums.insert(f.toLower());
        throw;
    }
    if (withCount)
        m_count = int(std::min<qint64>(totals.count, std::numeric_limits<int>::max()));
    for (int i = 0; i < sumFields.size() && size_t(i) < totals.sums.size(); ++i)
        m_sums.insert(sumFields[i].toLower(), totals.sums[size_t(i)]);
}

void GridModel::startTotals(bool withCount, const QStringList &sumFields)
{
    m_pendingSums.clear();
    for (const QString &f : sumFields)
        m_pendingSums << f.toLower();
    m_totalsCount = withCount;
    ListStatement source = list();
    source.db = QSqlDatabase(); // the worker reads on a connection of its own
    // The count and the sums in one aggregate: one pass over the list, not one for each.
    m_totalsRead = SideRead::start(
        list().db, QStringLiteral("tv_total"),
        [source, sumFields, withCount](const QSqlDatabase &db) {
            // Passed on as whole numbers: the count first (when asked), then the sums in cents.
            const ListTotals::Totals t = ListTotals(source).read(db, withCount, sumFields);
            std::vector<qint64> values;
            if (withCount)
                values.push_back(t.count);
            for (const Money &m : t.sums)
                values.push_back(m.cents());
            return values;
        },
        this, [this](const std::shared_ptr<SideRead> &read) { applySums(read); });
}

// The count read elsewhere: the rows after the lower bound shown so far come in (or, when
// rows were deleted in between, the surplus goes).
void GridModel::applyCount(const std::shared_ptr<SideRead> &read) const
{
    if (!read || read != m_totalsRead || !m_countPending || !m_totalsCount || !read->finished())
        return;
    const QString error = read->error();
    const std::vector<qint64> values = read->values();
    m_countPending = false;
    if (!error.isEmpty() || values.empty()) {
        // The rows counted at once stay, and the rows placed so far where they were put.
        m_assumedCount = -1;
        m_places.dropProvisional();
        reportFailure(DbError(error.isEmpty() ? QStringLiteral("行数没有读到") : error));
        return;
    }
    auto *self = const_cast<GridModel *>(this);
    const int n = int(std::min<qint64>(values.front(), std::numeric_limits<int>::max()));
    m_lastCount = n;
    if (n > m_count) {
        self->beginInsertRows(QModelIndex(), m_count, n - 1);
        m_count = n;
        self->endInsertRows();
    }
    // A row placed where it was expected moves to its place within the rows there are before
    // and after; while the rows on its side are still counted, it moves when they are in
    // (applyPlace): the window never waits for them.
    if (!m_placeRead || m_placeRead->finished())
        settlePlaces(n);
    if (n < m_count) {
        self->beginRemoveRows(QModelIndex(), n, m_count - 1);
        m_count = n;
        m_places.dropFrom(n);
        self->endRemoveRows();
    }
    Q_EMIT self->totalsChanged();
}

int GridModel::exactRowCount() const
{
    const std::shared_ptr<SideRead> read = m_totalsRead;
    if (read && m_countPending) {
        read->wait();
        applyCount(read);
    }
    return m_count;
}

void GridModel::applySums(const std::shared_ptr<SideRead> &read) const
{
    if (!read || read != m_totalsRead)
        return; // a later statement has taken its place
    const QString readError = read->error();
    std::vector<qint64> values = read->values();
    const QString countError = m_totalsCount ? readError : QString();
    if (m_totalsCount && !values.empty())
        values.erase(values.begin());
    QString error;
    if (readError.isEmpty() && values.size() == size_t(m_pendingSums.size())) {
        for (int i = 0; i < m_pendingSums.size(); ++i)
            m_sums.insert(m_pendingSums[i], Money::fromCents(values[size_t(i)]));
    } else {
        error = readError.isEmpty() ? QStringLiteral("合计没有读到") : readError;
    }
    if (!error.isEmpty())
        for (const QString &f : std::as_const(m_pendingSums))
            m_failedSums.insert(f);
    const bool summed = !m_pendingSums.isEmpty();
    m_pendingSums.clear();
    applyCount(read); // the rows come in with the sums already in the footer
    m_totalsRead.reset();
    read->letGo(list().db);
    Q_EMIT const_cast<GridModel *>(this)->totalsChanged();
    if (!error.isEmpty() && summed && error != countError) // a failed count was reported already
        reportFailure(DbError(error));
}

void GridModel::dropTotalsJob() const
{
    const std::shared_ptr<SideRead> read = std::exchange(m_totalsRead, {});
    m_pendingSums.clear();
    m_countPending = false;
    m_assumedCount = -1; // places stay where they were put
    dropPlaceJob();
    if (read)
        read->letGo(list().db);
}

bool GridModel::sumPending(const QString &field) const
{
    return m_totalsRead && (field.isEmpty() || m_pendingSums.contains(field.toLower()));
}

void GridModel::waitForTotals() const
{
    const std::shared_ptr<SideRead> read = m_totalsRead;
    if (!read)
        return;
    read->wait();
    applySums(read);
}

void GridModel::setThresholds(const GridThresholds &thresholds)
{
    m_thresholds.asyncTotalsFrom = std::max(0, thresholds.asyncTotalsFrom);
    m_thresholds.offThreadSortFrom = std::max(0, thresholds.offThreadSortFrom);
}

// The count is in: the places put from the count the list had before move by the difference
// (rows came or went before them), with the pages read from them and the view's rows there.
void GridModel::settlePlaces(int count) const
{
    int delta = m_assumedCount < 0 ? 0 : count - m_assumedCount;
    m_assumedCount = -1;
    if (const std::shared_ptr<SideRead> read = std::exchange(m_placeRead, {})) {
        read->letGo(list().db);
        const QString error = read->error();
        const std::vector<qint64> values = read->values();
        if (error.isEmpty()) {
            const qint64 counted = values.empty() ? 0 : values.front();
            delta = int(std::clamp<qint64>(m_placeFromEnd ? count - 1 - counted : counted, 0,
                                           std::max(0, count - 1))) -
                    m_placedAt;
        }
        m_placedAt = -1;
        if (!error.isEmpty()) { // the row stays where it was put
            m_places.dropProvisional();
            reportFailure(DbError(error));
            return;
        }
    }
    if (delta == 0 || !m_places.hasProvisional()) {
        m_places.dropProvisional();
        return;
    }
    auto *self = const_cast<GridModel *>(this);
    Q_EMIT self->layoutAboutToBeChanged();
    const QModelIndexList from = self->persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &i : from) {
        const int r = i.row() + delta;
        to << (!m_places.pending(i.row(), pageSize()) ? i
                                                      : (r >= 0 && r < count ? index(r, i.column()) : QModelIndex()));
    }
    self->changePersistentIndexList(from, to);
    for (int p : m_places.takeProvisionalPages())
        m_reader.drop(p);
    m_places.moveProvisional(delta, count);
    Q_EMIT self->layoutChanged();
    Q_EMIT self->placesMoved(delta);
}

void GridModel::startPlace(const QString &sql, const Params &params, bool fromEnd) const
{
    const bool postgres = isPostgres(list().db);
    m_placeFromEnd = fromEnd;
    m_placeRead = SideRead::start(
        list().db, QStringLiteral("tv_place"),
        [sql, params, postgres](const QSqlDatabase &db) {
            // An index range read serially (see RowPlacer).
            if (postgres)
                exec(db, QStringLiteral("set max_parallel_workers_per_gather = 0"));
            Query q(db, sql, params);
            q.exec();
            return std::vector<qint64>{q.next() ? q.value(0).toLongLong() : 0};
        },
        const_cast<GridModel *>(this), [this](const std::shared_ptr<SideRead> &read) { applyPlace(read); });
}

// The rows on the row's side are counted: once the count is in too, the row goes to its place.
void GridModel::applyPlace(const std::shared_ptr<SideRead> &read) const
{
    if (!read || read != m_placeRead || m_countPending)
        return; // dropped, or the count's arrival settles it
    settlePlaces(m_count);
}

void GridModel::waitForPlace() const
{
    if (const std::shared_ptr<SideRead> read = m_placeRead)
        read->wait();
}

void GridModel::dropPlaceJob() const
{
    const std::shared_ptr<SideRead> read = std::exchange(m_placeRead, {});
    m_placedAt = -1;
    if (read)
        read->letGo(list().db);
}

// A row placed at `row`: while the list is still being counted, at least the rows up to it are
// there and the view gets them now; false when the list (counted) is shorter.
bool GridModel::reachRow(int row) const
{
    if (row < m_count)
        return true;
    if (!m_countPending)
        return false;
    auto *self = const_cast<GridModel *>(this);
    self->beginInsertRows(QModelIndex(), m_count, row);
    m_count = row + 1;
    self->endInsertRows();
    return true;
}

bool GridModel::placePending(int row) const
{
    return (m_placeRead || m_assumedCount >= 0) && m_places.pending(row, pageSize());
}

void GridModel::waitForPlaces() const
{
    if (m_countPending)
        exactRowCount(); // settles what waits for the count
    if (m_placeRead) {
        waitForPlace();
        settlePlaces(m_count);
    }
}

void GridModel::placeEnd() const
{
    if (!m_countPending)
        return;
    // A list read by position, or with a row at an expected place still being counted, has
    // its end from the count.
    if (m_ordered || !keysetReady() || m_placeRead) {
        exactRowCount();
        return;
    }
    try {
        const std::vector<Row> last = m_reader.readByKey(nullptr, true, false, 1, true);
        if (last.empty()) {
            exactRowCount();
            return;
        }
        if (m_assumedCount < 0) {
            // The end is expected where the list ended when last counted, else after the rows
            // counted so far. The rows read past the first page may disagree with it: they are
            // read again when needed.
            m_assumedCount = std::max(m_count, m_lastCount);
            m_reader.dropAllButFirst();
            m_places.dropFrom(pageSize());
            m_places.dropProvisional();
        }
        reachRow(m_assumedCount - 1);
        remember(m_assumedCount - 1, last.front(), true);
    } catch (const Error &e) {
        reportFailure(e);
    }
}

// PostgreSQL compares every index entry it counts in the database's collation, and counts in
// a place's condition test the row key too: 20,000 entries of the unit register take 9-11 ms
// there, against 1-2 ms on SQLite. It counts about a sixth as far and shows a row further from the
// ends at the planner's estimate, which is close, until its side is counted elsewhere.
int GridModel::placeCountBound(const QSqlDatabase &db, int longFrom)
{
    constexpr int kPostgresPlaceBound = 3072;
    return isPostgres(db) ? std::min(longFrom, kPostgresPlaceBound) : longFrom;
}

} // namespace tv
