#include "core/grid/gridmodel.h"
#include "core/data/fieldtext.h"
#include "core/data/searchindex.h"
#include "core/base/values.h"
#include "core/grid/sideconnection.h"
#include "core/grid/listtotals.h"
#include "core/grid/sortplanner.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <thread>
#include <algorithm>
#include <limits>
#include <utility>

namespace tv {

namespace {
// The names an ORDER BY list sorts on, lower-cased, without table prefixes or directions.
QStringList orderFields(const QString &order)
{
    QStringList out;
    for (const QString &part : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString f = part.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
        f = f.section(QLatin1Char('.'), -1);
        out << f;
    }
    return out;
}

const QString &kWrapAlias = ListStatement::alias();

int g_asyncTotalsFrom = 20000;
} // namespace

// The footer sums of one statement, read by a worker on a connection of its own. The model
// lets go of a job (model = nullptr) when it no longer wants its answer.
struct GridModel::TotalsJob {
    QMutex lock;
    QWaitCondition done;
    bool finished = false;
    bool countWanted = false; // the row count is read with the sums, in one aggregate
    bool countDone = false;
    qint64 count = 0;
    QString countError;
    const GridModel *model = nullptr;
    SideConnection *side = nullptr; // while the worker reads
    std::vector<double> totals;
    QString error;
};

// The count of the rows on one side of a row placed provisionally, read by a worker on a
// connection of its own.
struct GridModel::PlaceJob {
    QMutex lock;
    QWaitCondition done;
    bool finished = false;
    bool fromEnd = true; // the rows after the row are counted (else those before it)
    qint64 counted = 0;
    QString error;
    const GridModel *model = nullptr;
    SideConnection *side = nullptr; // while the worker reads
};

namespace {
// A worker's connection, noted in its job so that the model can interrupt it; false when the
// model has let go of the job already.
template <class Job> bool attachSide(Job &job, SideConnection *side)
{
    QMutexLocker lock(&job.lock);
    if (!job.model)
        return false;
    job.side = side;
    return true;
}
// The model no longer wants the job's answer; the statement it runs stops.
template <class Job> void letGo(Job &job, const QSqlDatabase &control)
{
    QMutexLocker lock(&job.lock);
    job.model = nullptr;
    if (job.side)
        job.side->interrupt(control);
}
} // namespace


GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}
GridModel::~GridModel()
{
    dropTotalsJob();
}

void GridModel::setSource(const ListStatement &list, const QString &order)
{
    const QSqlDatabase &db = list.db;
    const QString &select = list.select, &fromWhere = list.fromWhere, &key = list.key;
    const Params &params = list.params;
    dropTotalsJob();
    // The same list asked for again (a screen's query run after an edit) keeps its last count
    // as a guide to places until the new count is in.
    const bool same = m_active && m_db.connectionName() == db.connectionName() && m_select == select &&
                      m_fromWhere == fromWhere && m_params == params && m_key == key && m_order == order;
    if (!same)
        m_lastCount = -1;
    m_db = db;
    m_select = select;
    m_fromWhere = fromWhere;
    m_params = params;
    m_key = key;
    m_order = order;
    m_active = true;
    m_template = QSqlRecord();
    m_overrides.clear();
    m_sort.clear();
    m_ordered = false;
    m_sorted.clear();
    dropPages();
}

void GridModel::dropPages()
{
    m_pages.clear();
    m_known.clear();
    m_provisionalPages.clear();
    m_provisionalRows.clear();
    dropPlaceJob();
    m_keys.clear();
    m_keysResolved = false;
}

void GridModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_explicit = columns;
    std::optional<Error> failure;
    if (m_active) {
        try {
            computeTotals(true);
        } catch (const Error &e) {
            failure = e;
        }
    }
    remapColumns();
    endResetModel();
    Q_EMIT totalsChanged();
    if (failure)
        reportFailure(*failure);
}

const QList<GridColumn> &GridModel::columns() const
{
    return m_effective;
}
bool GridModel::hasExplicitColumns() const
{
    return !m_explicit.isEmpty();
}

void GridModel::setWriteBack(const QString &table, const QString &keyColumn)
{
    m_writeTable = table;
    m_writeKey = keyColumn;
}

void GridModel::setFindTable(const QString &table)
{
    m_findTable = isSqlIdentifier(table) ? table : QString();
}

void GridModel::setTickRule(const QString &field, const QString &byField,
                            std::function<bool(const QVariant &)> ticked)
{
    m_tickField = field;
    m_tickBy = byField;
    m_ticked = std::move(ticked);
    ticksChanged();
}

void GridModel::ticksChanged()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, columnCount() - 1)),
                           {Qt::CheckStateRole});
}

bool GridModel::isTickRuleColumn(const GridColumn &c) const
{
    return m_ticked && c.checkBox && !m_tickField.isEmpty() &&
           c.field.compare(m_tickField, Qt::CaseInsensitive) == 0;
}

void GridModel::setRowColorRule(std::function<QColor(const QSqlRecord &)> rule)
{
    m_colorRule = std::move(rule);
    for (auto &p : m_pages)
        std::fill(p.colors.begin(), p.colors.end(), std::nullopt);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, columnCount() - 1)),
                           {Qt::ForegroundRole});
}

void GridModel::setPageSize(int rows)
{
    m_pageSize = std::max(16, rows);
}

void GridModel::setSortKeys(const QList<SortKey> &keys)
{
    QList<SortKey> valid;
    for (const SortKey &k : keys)
        if (isSqlIdentifier(k.field))
            valid << k;
    m_sort = valid;
    m_ordered = false;
    m_sorted.clear();
    // Only the order changes: the count and the totals stay.
    if (!m_active) {
        reload();
        return;
    }
    beginResetModel();
    dropPages();
    m_fetchFailed = false;
    m_lastError.clear();
    std::optional<Error> failure;
    try {
        page(0);
    } catch (const Error &e) {
        failure = e;
        dropTotalsJob();
        m_count = 0;
    }
    endResetModel();
    if (failure)
        reportFailure(*failure);
}

QString GridModel::orderBy() const
{
    QString order;
    QStringList used;
    if (!m_sort.isEmpty()) {
        QStringList parts;
        for (const SortKey &k : m_sort) {
            parts << k.field +
                         (k.order == Qt::DescendingOrder ? QStringLiteral(" desc") : QStringLiteral(" asc"));
            used << k.field.toLower();
        }
        order = parts.join(QStringLiteral(", "));
    } else {
        order = m_order.trimmed();
        used = orderFields(order);
    }
    // The row key last, in the direction of the last sort key (as pages by key read it).
    if (isSqlIdentifier(m_key) && !used.contains(m_key.toLower()))
        order += (order.isEmpty() ? QString() : QStringLiteral(", ")) + m_key +
                 (order.endsWith(QLatin1String(" desc"), Qt::CaseInsensitive) ? QStringLiteral(" desc")
                                                                              : QString());
    return order;
}

QString GridModel::statement(bool withOrder) const
{
    QString s = QStringLiteral("select ") + m_select + QLatin1Char(' ') + m_fromWhere;
    const QString order = withOrder ? orderBy() : QString();
    if (!order.isEmpty())
        s += QStringLiteral(" order by ") + order;
    return s;
}

void GridModel::clear()
{
    dropTotalsJob();
    beginResetModel();
    m_active = false;
    m_ordered = false;
    m_sorted.clear();
    dropPages();
    m_fetchFailed = false;
    m_sums.clear();
    m_failedSums.clear();
    m_count = 0;
    m_lastCount = -1;
    m_template = QSqlRecord();
    m_overrides.clear();
    remapColumns();
    endResetModel();
    Q_EMIT totalsChanged();
}

void GridModel::computeTotals(bool withCount)
{
    // The sums read again alone (a value written back) keep a count being read, and a place
    // being counted.
    const bool counting = !withCount && m_countPending;
    const int assumed = m_assumedCount;
    std::shared_ptr<PlaceJob> place = withCount ? nullptr : std::exchange(m_placeJob, {});
    const int placedAt = m_placedAt;
    dropTotalsJob();
    if (place) {
        m_placeJob = std::move(place);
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
    if (!canReadElsewhere(m_db)) {
        m_countPending = m_countPending && !counting; // the rows counted so far stay
        computeTotalsAtOnce(withCount, sumFields);
        return;
    }
    if (withCount) {
        // The rows up to a bound are counted at once (an index range at most that long); a
        // longer list shows that many rows while its whole count is read elsewhere.
        const qint64 bound = std::max<qint64>(m_pageSize, (qint64(g_asyncTotalsFrom) + m_pageSize - 1) /
                                                              m_pageSize * m_pageSize);
        try {
            m_count = ListTotals(listStatement(), m_template).boundedCount(bound);
        } catch (const Error &) {
            for (const QString &f : sumFields) // the footer does not ask for them one by one
                m_failedSums.insert(f.toLower());
            throw;
        }
        m_countPending = m_count >= bound;
    }
    if (!m_countPending && (sumFields.isEmpty() || m_count < g_asyncTotalsFrom)) {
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
    std::vector<double> totals;
    try {
        totals = ListTotals(listStatement(), m_template).readNow(withCount, sumFields);
    } catch (const Error &) {
        // The caller reports it; the footer does not ask for these totals one by one.
        for (const QString &f : sumFields)
            m_failedSums.insert(f.toLower());
        throw;
    }
    if (totals.size() < size_t(sumFields.size() + (withCount ? 1 : 0)))
        return;
    const size_t first = withCount ? 1 : 0;
    if (withCount)
        m_count = int(std::min<double>(totals[0], std::numeric_limits<int>::max()));
    for (int i = 0; i < sumFields.size(); ++i)
        m_sums.insert(sumFields[i].toLower(), totals[first + size_t(i)]);
}

void GridModel::startTotals(bool withCount, const QStringList &sumFields)
{
    auto job = std::make_shared<TotalsJob>();
    job->model = this;
    job->countWanted = withCount;
    m_totalsJob = job;
    m_pendingSums.clear();
    for (const QString &f : sumFields)
        m_pendingSums << f.toLower();
    ListStatement list = listStatement();
    list.db = QSqlDatabase(); // the worker reads on a connection of its own
    const QString connection = m_db.connectionName();
    // The count and the sums in one aggregate: one pass over the list, not one for each. The
    // answer is posted while the model is known to live; a model deleted before it is
    // delivered drops it with its other events.
    QThreadPool::globalInstance()->start([job, list, sumFields, connection, withCount] {
        std::vector<double> totals;
        qint64 count = 0;
        QString error;
        {
            SideConnection side(connection, QStringLiteral("tv_total"));
            if (attachSide(*job, &side)) {
                if (!side.open()) {
                    error = side.error();
                } else {
                    try {
                        totals = ListTotals(list).read(side.database(), withCount, sumFields);
                        if (withCount && !totals.empty()) {
                            count = qint64(totals.front());
                            totals.erase(totals.begin());
                        }
                    } catch (const Error &e) {
                        error = e.message();
                    }
                }
            }
            QMutexLocker lock(&job->lock);
            job->side = nullptr;
        }
        QMutexLocker lock(&job->lock);
        job->count = count;
        job->countError = withCount ? error : QString();
        job->totals = std::move(totals);
        job->error = error;
        job->finished = true;
        job->countDone = true;
        job->done.wakeAll();
        if (const GridModel *m = job->model)
            QMetaObject::invokeMethod(
                const_cast<GridModel *>(m), [m, job] { m->applySums(job); }, Qt::QueuedConnection);
    });
}

// The count read elsewhere: the rows after the lower bound shown so far come in (or, when
// rows were deleted in between, the surplus goes).
void GridModel::applyCount(const std::shared_ptr<TotalsJob> &job) const
{
    if (!job || job != m_totalsJob || !m_countPending)
        return;
    qint64 count = 0;
    QString error;
    {
        QMutexLocker lock(&job->lock);
        if (!job->countDone)
            return;
        count = job->count;
        error = job->countError;
    }
    m_countPending = false;
    if (!error.isEmpty()) {
        // The rows counted at once stay, and the rows placed so far where they were put.
        m_assumedCount = -1;
        m_provisionalPages.clear();
        m_provisionalRows.clear();
        reportFailure(DbError(error));
        return;
    }
    auto *self = const_cast<GridModel *>(this);
    const int n = int(std::min<qint64>(count, std::numeric_limits<int>::max()));
    m_lastCount = n;
    waitForPlace(); // the rows after a row placed where it stood, read beside the count
    if (n > m_count) {
        self->beginInsertRows(QModelIndex(), m_count, n - 1);
        m_count = n;
        self->endInsertRows();
    }
    settlePlaces(n); // within the rows there are before and after
    if (n < m_count) {
        self->beginRemoveRows(QModelIndex(), n, m_count - 1);
        m_count = n;
        m_known.erase(m_known.lower_bound(n), m_known.end());
        self->endRemoveRows();
    }
    Q_EMIT self->totalsChanged();
}

// The count is in: the places put from the count the list had before move by the difference
// (rows came or went before them), with the pages read from them and the view's rows there.
void GridModel::settlePlaces(int count) const
{
    int delta = m_assumedCount < 0 ? 0 : count - m_assumedCount;
    m_assumedCount = -1;
    if (const std::shared_ptr<PlaceJob> job = std::exchange(m_placeJob, {})) {
        QString error;
        {
            QMutexLocker lock(&job->lock);
            job->model = nullptr;
            if (job->error.isEmpty())
                delta = int(std::clamp<qint64>(job->fromEnd ? count - 1 - job->counted : job->counted, 0,
                                               std::max(0, count - 1))) -
                        m_placedAt;
            else
                error = job->error;
        }
        m_placedAt = -1;
        if (!error.isEmpty()) { // the row stays where it was put
            m_provisionalPages.clear();
            m_provisionalRows.clear();
            reportFailure(DbError(error));
            return;
        }
    }
    const QSet<int> pages = std::exchange(m_provisionalPages, {});
    const QSet<int> rows = std::exchange(m_provisionalRows, {});
    if (delta == 0 || (pages.isEmpty() && rows.isEmpty()))
        return;
    auto *self = const_cast<GridModel *>(this);
    Q_EMIT self->layoutAboutToBeChanged();
    auto moves = [&](int row) { return rows.contains(row) || pages.contains(row / m_pageSize); };
    const QModelIndexList from = self->persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &i : from) {
        const int r = i.row() + delta;
        to << (!moves(i.row()) ? i : (r >= 0 && r < count ? index(r, i.column()) : QModelIndex()));
    }
    self->changePersistentIndexList(from, to);
    for (int p : pages)
        m_pages.remove(p);
    std::vector<std::pair<int, Row>> moved;
    for (int r : rows)
        if (auto it = m_known.find(r); it != m_known.end()) {
            moved.emplace_back(r + delta, std::move(it->second));
            m_known.erase(it);
        }
    for (auto &[r, keys] : moved)
        if (r >= 0 && r < count)
            m_known[r] = std::move(keys);
    Q_EMIT self->layoutChanged();
    Q_EMIT self->placesMoved(delta);
}

void GridModel::startPlace(const QString &sql, const Params &params, bool fromEnd) const
{
    auto job = std::make_shared<PlaceJob>();
    job->model = this;
    job->fromEnd = fromEnd;
    m_placeJob = job;
    const QString connection = m_db.connectionName();
    const bool postgres = isPostgres(m_db);
    QThreadPool::globalInstance()->start([job, sql, params, connection, postgres] {
        qint64 counted = 0;
        QString error;
        {
            SideConnection side(connection, QStringLiteral("tv_place"));
            if (attachSide(*job, &side)) {
                if (!side.open()) {
                    error = side.error();
                } else {
                    try {
                        // An index range read serially (see countBefore).
                        if (postgres)
                            exec(side.database(), QStringLiteral("set max_parallel_workers_per_gather = 0"));
                        Query q(side.database(), sql, params);
                        q.exec();
                        counted = q.next() ? q.value(0).toLongLong() : 0;
                    } catch (const Error &e) {
                        error = e.message();
                    }
                }
            }
            QMutexLocker lock(&job->lock);
            job->side = nullptr;
        }
        QMutexLocker lock(&job->lock);
        job->counted = counted;
        job->error = error;
        job->finished = true;
        job->done.wakeAll();
        if (const GridModel *m = job->model)
            QMetaObject::invokeMethod(
                const_cast<GridModel *>(m), [m, job] { m->applyPlace(job); }, Qt::QueuedConnection);
    });
}

// The rows on the row's side are counted: once the count is in too, the row goes to its place.
void GridModel::applyPlace(const std::shared_ptr<PlaceJob> &job) const
{
    if (!job || job != m_placeJob || m_countPending)
        return; // dropped, or the count's arrival settles it
    settlePlaces(m_count);
}

void GridModel::waitForPlace() const
{
    const std::shared_ptr<PlaceJob> job = m_placeJob;
    if (!job)
        return;
    QMutexLocker lock(&job->lock);
    while (!job->finished)
        job->done.wait(&job->lock);
}

void GridModel::dropPlaceJob() const
{
    const std::shared_ptr<PlaceJob> job = std::exchange(m_placeJob, {});
    m_placedAt = -1;
    if (job)
        letGo(*job, m_db);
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
    return (m_placeJob || m_assumedCount >= 0) &&
           (m_provisionalRows.contains(row) || m_provisionalPages.contains(row / m_pageSize));
}

void GridModel::waitForPlaces() const
{
    if (m_countPending)
        exactRowCount(); // settles what waits for the count
    if (m_placeJob) {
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
    if (m_ordered || !keysetReady() || m_placeJob) {
        exactRowCount();
        return;
    }
    try {
        const std::vector<Row> last = readByKey(nullptr, true, false, 1, true);
        if (last.empty()) {
            exactRowCount();
            return;
        }
        if (m_assumedCount < 0) {
            // The end is expected where the list ended when last counted, else after the rows
            // counted so far. The rows read past the first page may disagree with it: they are
            // read again when needed.
            m_assumedCount = std::max(m_count, m_lastCount);
            for (auto it = m_pages.begin(); it != m_pages.end();)
                it = it.key() == 0 ? std::next(it) : m_pages.erase(it);
            m_known.erase(m_known.lower_bound(m_pageSize), m_known.end());
            m_provisionalPages.clear();
            m_provisionalRows.clear();
        }
        reachRow(m_assumedCount - 1);
        remember(m_assumedCount - 1, last.front(), true);
    } catch (const Error &e) {
        reportFailure(e);
    }
}

int GridModel::exactRowCount() const
{
    const std::shared_ptr<TotalsJob> job = m_totalsJob;
    if (job && m_countPending) {
        {
            QMutexLocker lock(&job->lock);
            while (!job->countDone)
                job->done.wait(&job->lock);
        }
        applyCount(job);
    }
    return m_count;
}

void GridModel::applySums(const std::shared_ptr<TotalsJob> &job) const
{
    if (!job || job != m_totalsJob)
        return; // a later statement has taken its place
    QString error, countError;
    {
        QMutexLocker lock(&job->lock);
        countError = job->countError;
        if (job->error.isEmpty() && job->totals.size() == size_t(m_pendingSums.size())) {
            for (int i = 0; i < m_pendingSums.size(); ++i)
                m_sums.insert(m_pendingSums[i], job->totals[size_t(i)]);
        } else {
            error = job->error.isEmpty() ? QStringLiteral("合计没有读到") : job->error;
        }
    }
    if (!error.isEmpty())
        for (const QString &f : std::as_const(m_pendingSums))
            m_failedSums.insert(f);
    const bool summed = !m_pendingSums.isEmpty();
    m_pendingSums.clear();
    applyCount(job); // the rows come in with the sums already in the footer
    m_totalsJob.reset();
    {
        QMutexLocker lock(&job->lock);
        job->model = nullptr;
    }
    Q_EMIT const_cast<GridModel *>(this)->totalsChanged();
    if (!error.isEmpty() && summed && error != countError) // a failed count was reported already
        reportFailure(DbError(error));
}

void GridModel::dropTotalsJob() const
{
    const std::shared_ptr<TotalsJob> job = std::move(m_totalsJob);
    m_totalsJob.reset();
    m_pendingSums.clear();
    m_countPending = false;
    m_assumedCount = -1; // places stay where they were put
    dropPlaceJob();
    if (job)
        letGo(*job, m_db);
}

bool GridModel::sumPending(const QString &field) const
{
    return m_totalsJob && (field.isEmpty() || m_pendingSums.contains(field.toLower()));
}

void GridModel::waitForTotals() const
{
    const std::shared_ptr<TotalsJob> job = m_totalsJob;
    if (!job)
        return;
    {
        QMutexLocker lock(&job->lock);
        while (!job->finished)
            job->done.wait(&job->lock);
    }
    applySums(job);
}

void GridModel::setAsyncTotalsFrom(int rows)
{
    g_asyncTotalsFrom = std::max(0, rows);
}

int GridModel::asyncTotalsFrom()
{
    return g_asyncTotalsFrom;
}

// PostgreSQL compares every index entry it counts in the database's collation, and counts in
// a place's condition test the row key too: 20,000 entries of the unit register take 9-11 ms
// there, against 1-2 ms on SQLite. It counts about a sixth as far and shows a row further from the
// ends at the planner's estimate, which is close, until its side is counted elsewhere.
int GridModel::placeCountBound(const QSqlDatabase &db)
{
    constexpr int kPostgresPlaceBound = 3072;
    return isPostgres(db) ? std::min(g_asyncTotalsFrom, kPostgresPlaceBound) : g_asyncTotalsFrom;
}

void GridModel::reload()
{
    beginResetModel();
    m_ordered = false;
    m_sorted.clear();
    dropPages();
    m_fetchFailed = false;
    m_sums.clear();
    m_failedSums.clear();
    m_count = 0;
    m_lastError.clear();
    std::optional<Error> failure;
    if (m_active) {
        try {
            computeTotals(true);
            if (!m_countPending)
                m_lastCount = m_count;
            page(0); // the first rows, and the fields of the statement
        } catch (const Error &e) {
            failure = e;
            dropTotalsJob();
            m_count = 0;
            dropPages();
        }
    }
    remapColumns();
    endResetModel();
    Q_EMIT totalsChanged();
    // Reported once the model is whole again: the answer may show a dialog.
    if (failure)
        reportFailure(*failure);
}

void GridModel::reportFailure(const Error &e) const
{
    m_lastError = e.message();
    qWarning("grid: %s", qPrintable(e.message()));
    Q_EMIT queryFailed(e.message());
}

void GridModel::remapColumns()
{
    m_effective.clear();
    m_colField.clear();
    if (!m_explicit.isEmpty()) {
        m_effective = m_explicit;
    } else {
        for (int i = 0; i < m_template.count(); ++i) {
            GridColumn c;
            c.field = m_template.fieldName(i);
            c.caption = c.field;
            m_effective << c;
        }
    }
    for (const GridColumn &c : m_effective)
        m_colField << (c.field.isEmpty() ? -1 : m_template.indexOf(c.field));
}

void GridModel::applyOverrides(Row &vals) const
{
    const int keyIdx = m_template.indexOf(m_key);
    if (m_overrides.isEmpty() || keyIdx < 0)
        return;
    const auto ov = m_overrides.constFind(vals.value(keyIdx).toString());
    if (ov == m_overrides.constEnd())
        return;
    for (auto f = ov->constBegin(); f != ov->constEnd(); ++f) {
        const int fi = m_template.indexOf(f.key());
        if (fi >= 0 && fi < vals.size())
            vals[fi] = f.value();
    }
}

QList<keyset::Key> GridModel::keysetKeys() const
{
    QList<keyset::Key> keys;
    if (!m_sort.isEmpty()) {
        QStringList parts;
        for (const SortKey &k : m_sort)
            parts << k.field + (k.order == Qt::DescendingOrder ? QStringLiteral(" desc") : QString());
        if (!keyset::parseOrder(parts.join(QLatin1Char(',')), m_key, &keys))
            return {};
    } else if (!keyset::parseOrder(m_order, m_key, &keys)) {
        return {};
    }
    for (const keyset::Key &k : keys)
        if (m_template.indexOf(k.field) < 0)
            return {}; // ordered on something the list does not show
    return keys;
}

// True when the list is read by key: its order is plain columns that the rows carry.
bool GridModel::keysetReady() const
{
    if (!m_keysResolved && !m_template.isEmpty()) {
        m_keys = keysetKeys();
        m_keysResolved = true;
    }
    return !m_keys.isEmpty();
}

QString GridModel::keyColumns() const
{
    QStringList cols;
    for (const keyset::Key &k : m_keys)
        cols << kWrapAlias + QLatin1Char('.') + k.field;
    return cols.join(QStringLiteral(", "));
}

GridModel::Row GridModel::keysOf(const Row &vals) const
{
    Row keys;
    for (const keyset::Key &k : m_keys)
        keys << vals.value(m_template.indexOf(k.field));
    return keys;
}

void GridModel::remember(int row, const Row &keys, bool provisional) const
{
    if (row < 0 || keys.size() != m_keys.size())
        return;
    m_known[row] = keys;
    if (provisional)
        m_provisionalRows.insert(row);
    else
        m_provisionalRows.remove(row);
    // Paging through a long list notes two places a page: only those nearest the row noted
    // last are kept (a page further off is reached by key from the nearest kept one).
    while (m_known.size() > size_t(kMostKnownPlaces)) {
        const auto first = m_known.begin();
        const auto last = std::prev(m_known.end());
        const auto drop = row - first->first > last->first - row ? first : last;
        m_provisionalRows.remove(drop->first);
        m_known.erase(drop);
    }
}

// Up to `limit` rows after (`backward`: before, in reverse order) the row whose key values are
// `anchor`, or from the start (end) of the list when there is none; `narrow` reads only the key
// values. Each read is one index range of the order, whatever the depth.
QList<keyset::Piece> GridModel::pageStatements(const Row *anchor, bool backward, bool inclusive, bool narrow,
                                               const QString &extraCondition) const
{
    const QList<keyset::Key> keys = backward ? keyset::reversed(m_keys) : m_keys;
    QList<keyset::Piece> pieces;
    if (anchor)
        pieces = keyset::after(engineOf(m_db), keys, *anchor, inclusive, true, kWrapAlias + QLatin1Char('.'));
    else
        pieces << keyset::Piece{};
    const QString from = QStringLiteral(" from (") + statement(false) + QStringLiteral(") ") + kWrapAlias;
    const QString order = QStringLiteral(" order by ") + keyset::orderBy(keys, kWrapAlias + QLatin1Char('.'));
    for (keyset::Piece &piece : pieces) {
        QStringList conds;
        if (!piece.condition.isEmpty())
            conds << piece.condition;
        if (!extraCondition.isEmpty())
            conds << QLatin1Char('(') + extraCondition + QLatin1Char(')');
        QString sql =
            QStringLiteral("select ") + (narrow ? keyColumns() : kWrapAlias + QStringLiteral(".*")) + from;
        if (!conds.isEmpty())
            sql += QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
        piece.condition = sql + order + QStringLiteral(" limit :tv_limit");
    }
    return pieces;
}

namespace {
// PostgreSQL plans a statement it has prepared for any values after a few runs; in such a
// plan a contains search looks no more selective than a default guess and the list is walked
// in its order instead of being looked up in a trigram index. While this lives, statements on
// the connection are planned for their values.
class PlanForValues {
public:
    PlanForValues(const QSqlDatabase &db, bool on) : m_db(db), m_on(on)
    {
        if (m_on)
            exec(m_db, QStringLiteral("set plan_cache_mode = force_custom_plan"));
    }
    ~PlanForValues()
    {
        if (!m_on)
            return;
        try {
            exec(m_db, QStringLiteral("reset plan_cache_mode"));
        } catch (const Error &) {
            // a connection interrupted while reading: it is not used again
        }
    }
    PlanForValues(const PlanForValues &) = delete;
    PlanForValues &operator=(const PlanForValues &) = delete;

private:
    QSqlDatabase m_db;
    bool m_on;
};
} // namespace

// Up to `limit` rows after (`backward`: before, in reverse order) the row whose key values are
// `anchor`, or from the start (end) of the list when there is none; `narrow` reads only the key
// values. Each read is one index range of the order, whatever the depth.
std::vector<GridModel::Row> GridModel::readByKey(const Row *anchor, bool backward, bool inclusive,
                                                 qint64 limit, bool narrow, const QString &extraCondition,
                                                 const Params &extra, const QSqlDatabase *on) const
{
    std::vector<Row> out;
    if (limit <= 0)
        return out;
    // The list's pages are read by the same statements with other values again and again. On
    // PostgreSQL each is planned for its values: the plan it keeps for any values after a few
    // runs sorted the whole date range of a screen for every page (the rent screen at
    // 2,000,000 lines: 49 ms a page against 4 ms). A find plans its own reads so already.
    const PlanForValues planned(m_db, !on && isPostgres(m_db));
    for (const keyset::Piece &piece : pageStatements(anchor, backward, inclusive, narrow, extraCondition)) {
        Query q(on ? *on : m_db, withLimit(piece.condition, limit - qint64(out.size())), m_params);
        q.bind(piece.params);
        q.bind(extra);
        q.exec();
        const int n = q.raw().record().count();
        while (q.next()) {
            Row vals;
            vals.reserve(n);
            for (int i = 0; i < n; ++i)
                vals << q.value(i);
            out.push_back(std::move(vals));
        }
        if (qint64(out.size()) >= limit)
            break;
    }
    return out;
}

QStringList GridModel::pagePlan(int row) const
{
    QStringList plan;
    const QList<QVariant> *vals = rowValues(row);
    if (!vals || !keysetReady() || isPostgres(m_db))
        return plan;
    const Row keys = keysOf(*vals);
    for (const keyset::Piece &piece : pageStatements(&keys, false, false, false, QString())) {
        Query q(m_db, QStringLiteral("explain query plan ") + withLimit(piece.condition, m_pageSize),
                m_params);
        q.bind(piece.params);
        q.exec();
        while (q.next())
            plan << q.value(q.raw().record().count() - 1).toString();
    }
    return plan;
}

// The rows of a page, read from the nearest row whose keys are known (a neighbouring page, a
// located row, or either end of the list). A page far from all of them is reached by reading
// the key values alone up to it, noting every page boundary on the way.
std::vector<GridModel::Row> GridModel::readPage(int pageNo, bool *provisional) const
{
    const qint64 s = qint64(pageNo) * m_pageSize;
    // While the list is still being counted a whole page is read: the rows past those
    // counted so far are there once the count comes in.
    const qint64 e = m_countPending ? s + m_pageSize : std::min<qint64>(s + m_pageSize, m_count);
    if (e <= s)
        return {};
    // Candidates: the start (-1), the end (m_count) and the rows whose keys are known.
    qint64 best = -1, bestCost = s;
    auto consider = [&](qint64 p) {
        const qint64 cost = p < s ? s - 1 - p : (p >= e ? p - e : 0);
        if (cost < bestCost) {
            best = p;
            bestCost = cost;
        }
    };
    if (!m_countPending) // the end of a list still being counted is not known
        consider(m_count);
    if (!m_known.empty()) {
        auto it = m_known.lower_bound(int(s));
        if (it != m_known.end())
            consider(it->first);
        if (it != m_known.begin())
            consider(std::prev(it)->first);
    }
    const bool fromStart = best == -1, fromEnd = !m_countPending && best == m_count;
    const Row *anchor = fromStart || fromEnd ? nullptr : &m_known.at(int(best));
    // Rows read from a provisional place are provisional too.
    const bool fromProvisional = anchor && m_provisionalRows.contains(int(best));
    if (provisional)
        *provisional = fromProvisional;
    auto noteBoundaries = [&](const std::vector<Row> &keys, qint64 firstRow, int step) {
        for (size_t i = 0; i < keys.size(); ++i) {
            const qint64 r = firstRow + qint64(i) * step;
            if (r % m_pageSize == 0 || r % m_pageSize == m_pageSize - 1)
                remember(int(r), keys[i], fromProvisional);
        }
    };
    if (best < s) { // forward from the row before the page (or from the start)
        Row before;
        if (bestCost > 0) {
            const std::vector<Row> skipped = readByKey(anchor, false, false, bestCost, true);
            if (qint64(skipped.size()) < bestCost)
                return {};
            noteBoundaries(skipped, best + 1, 1);
            before = skipped.back();
            anchor = &before;
        }
        return readByKey(anchor, false, false, e - s, false);
    }
    if (best >= e) { // backward from the row after the page (or from the end)
        Row after;
        if (bestCost > 0) {
            const std::vector<Row> skipped = readByKey(anchor, true, false, bestCost, true);
            if (qint64(skipped.size()) < bestCost)
                return {};
            noteBoundaries(skipped, best - 1, -1);
            after = skipped.back();
            anchor = &after;
        }
        std::vector<Row> rows = readByKey(anchor, true, false, e - s, false);
        std::reverse(rows.begin(), rows.end());
        return rows;
    }
    // The page holds the known row: the rows before it backwards, then it and those after.
    std::vector<Row> rows = readByKey(anchor, true, false, best - s, false);
    std::reverse(rows.begin(), rows.end());
    std::vector<Row> rest = readByKey(anchor, false, true, e - best, false);
    rows.insert(rows.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return rows;
}

const GridModel::Page *GridModel::page(int pageNo) const
{
    auto it = m_pages.find(pageNo);
    if (it != m_pages.end()) {
        it->lastUse = ++m_useClock;
        return &*it;
    }
    if (!m_active)
        return nullptr;
    Page p;
    bool provisional = false; // read from a provisional place
    if (m_ordered && !m_template.isEmpty()) {
        p.rows = readOrderedPage(pageNo);
    } else if (m_template.isEmpty() || pageNo == 0 || !keysetReady()) {
        // The first page (which also gives the fields of the statement), and lists ordered on
        // something other than their columns, by position.
        Query q(m_db,
                statement(true) + QStringLiteral(" limit %1").arg(m_pageSize) +
                    (pageNo > 0 ? QStringLiteral(" offset %1").arg(qint64(pageNo) * m_pageSize) : QString()),
                m_params);
        q.exec();
        const QSqlRecord rec = q.raw().record();
        if (m_template.isEmpty()) {
            auto *self = const_cast<GridModel *>(this);
            self->m_template = rec;
            self->remapColumns();
        }
        const int n = rec.count();
        while (q.next()) {
            Row vals;
            vals.reserve(n);
            for (int i = 0; i < n; ++i)
                vals << q.value(i);
            p.rows.push_back(std::move(vals));
        }
    } else {
        p.rows = readPage(pageNo, &provisional);
    }
    for (Row &vals : p.rows)
        applyOverrides(vals);
    if (!p.rows.empty() && !m_ordered && keysetReady()) {
        remember(pageNo * m_pageSize, keysOf(p.rows.front()), provisional);
        remember(pageNo * m_pageSize + int(p.rows.size()) - 1, keysOf(p.rows.back()), provisional);
    }
    if (provisional)
        m_provisionalPages.insert(pageNo);
    else
        m_provisionalPages.remove(pageNo);
    p.colors.resize(p.rows.size());
    p.lastUse = ++m_useClock;
    if (m_pages.size() >= m_maxPages) {
        auto oldest = m_pages.begin();
        for (auto i = m_pages.begin(); i != m_pages.end(); ++i)
            if (i->lastUse < oldest->lastUse)
                oldest = i;
        m_provisionalPages.remove(oldest.key());
        m_pages.erase(oldest);
    }
    return &*m_pages.insert(pageNo, std::move(p));
}

const QList<QVariant> *GridModel::rowValues(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int pageNo = row / m_pageSize;
    if (m_fetchFailed && !m_pages.contains(pageNo))
        return nullptr; // reported when the first fetch failed; asked again on the next reload
    try {
        const Page *p = page(pageNo);
        const size_t r = size_t(row % m_pageSize);
        if (!p || r >= p->rows.size())
            return nullptr;
        return &p->rows[r];
    } catch (const Error &e) {
        m_fetchFailed = true;
        reportFailure(e);
        return nullptr;
    }
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}
int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_effective.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_effective.size())
        return {};
    const int row = index.row();
    const GridColumn &col = m_effective[index.column()];
    const int fi = m_colField[index.column()];
    if (col.field.isEmpty()) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return placePending(row) ? QVariant() : QVariant(row + 1);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::CheckStateRole:
    case Qt::TextAlignmentRole:
    case Qt::ForegroundRole:
        break;
    default:
        return {};
    }
    const QList<QVariant> *vals = rowValues(row);
    if (!vals)
        return {};
    if (role == Qt::ForegroundRole) {
        if (!m_colorRule)
            return {};
        const Page &p = m_pages[row / m_pageSize];
        auto &c = p.colors[size_t(row % m_pageSize)];
        if (!c)
            c = m_colorRule(record(row));
        return c->isValid() ? QVariant(*c) : QVariant();
    }
    const QVariant v = fi >= 0 && fi < vals->size()
                           ? normalizedValue(vals->at(fi), m_template.field(fi).metaType().id())
                           : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return col.checkBox ? QVariant() : QVariant(gridDisplayText(v, col.displayFormat));
    case Qt::EditRole:
        return v;
    case Qt::CheckStateRole:
        if (!col.checkBox)
            return {};
        if (isTickRuleColumn(col)) {
            const int bi = m_template.indexOf(m_tickBy);
            return bi >= 0 && bi < vals->size() && m_ticked(vals->at(bi)) ? Qt::Checked : Qt::Unchecked;
        }
        return tv::toBool(v) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (col.checkBox)
            return int(Qt::AlignCenter);
        return int((isNumericType(v.metaType().id()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= m_effective.size())
        return {};
    const GridColumn &c = m_effective[section];
    if (role == Qt::DisplayRole) {
        QString text = c.caption;
        for (int i = 0; i < m_sort.size(); ++i)
            if (!c.field.isEmpty() && m_sort[i].field.compare(c.field, Qt::CaseInsensitive) == 0) {
                text += m_sort[i].order == Qt::DescendingOrder ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
                if (m_sort.size() > 1)
                    text += QString::number(i + 1);
            }
        return text;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn &c = m_effective[index.column()];
    if (!c.readOnly && !c.field.isEmpty())
        f |= c.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)))
        return false;
    const GridColumn &c = m_effective[index.column()];
    QVariant v;
    if (c.checkBox) {
        if (role != Qt::CheckStateRole)
            return false;
        v = value.toInt() == Qt::Checked;
        if (isTickRuleColumn(c)) {
            // The screen holds the tick: nothing is written, the row repaints from the rule.
            Q_EMIT valueWritten(index.row(), c.field, v);
            Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
            return true;
        }
    } else {
        if (role != Qt::EditRole)
            return false;
        const int fi = m_template.indexOf(c.field);
        const int type = fi >= 0 ? m_template.field(fi).metaType().id() : QMetaType::QString;
        const QString text = value.toString().trimmed();
        bool ok = true;
        if (value.metaType().id() != QMetaType::QString) {
            v = value;
        } else if (type == QMetaType::QDate) {
            v = parseDate(text, &ok);
        } else if (isNumericType(type)) {
            v = parseAmount(text, &ok);
        } else {
            v = value.toString();
        }
        if (!ok) {
            Q_EMIT writeFailed(QStringLiteral("“%1”的值不对：%2").arg(c.caption, text));
            return false;
        }
    }
    try {
        writeValue(index.row(), c.field, v);
        return true;
    } catch (const Error &e) {
        Q_EMIT writeFailed(e.message());
        return false;
    }
}

void GridModel::writeValue(int row, const QString &field, const QVariant &value)
{
    const QList<QVariant> *vals = rowValues(row);
    const int fi = m_template.indexOf(field);
    if (!vals || fi < 0)
        throw Error(QStringLiteral("没有这一行"));
    if (!m_writeTable.isEmpty()) {
        const QString keyCol = m_writeKey.isEmpty() ? m_key : m_writeKey;
        if (!isSqlIdentifier(m_writeTable) || !isSqlIdentifier(field) || !isSqlIdentifier(keyCol))
            throw Error(QStringLiteral("这一列不能修改"));
        int ki = m_template.indexOf(keyCol);
        if (ki < 0)
            ki = m_template.indexOf(m_key);
        if (ki < 0)
            throw Error(QStringLiteral("这一列不能修改"));
        exec(m_db, QStringLiteral("update %1 set %2 = :v where %3 = :k").arg(m_writeTable, field, keyCol),
             {{QStringLiteral("v"), value}, {QStringLiteral("k"), vals->at(ki)}});
    } else {
        const QString k = keyText(*vals);
        if (!k.isEmpty())
            m_overrides[k][field] = value;
    }
    // A changed sort key moves the row in the order: the places noted from other pages no
    // longer hold, those of the pages kept do until the list is read again.
    for (const keyset::Key &k : m_keys)
        if (k.field.compare(field, Qt::CaseInsensitive) == 0) {
            m_known.clear();
            break;
        }
    // The page may have been evicted while writing; fetch it again when so.
    auto it = m_pages.find(row / m_pageSize);
    if (it != m_pages.end() && size_t(row % m_pageSize) < it->rows.size()) {
        it->rows[size_t(row % m_pageSize)][fi] = value;
        it->colors[size_t(row % m_pageSize)].reset();
    }
    if (isFooterField(field)) {
        std::optional<Error> failure;
        try {
            computeTotals(false); // the rows stay as they are until the list is refreshed
        } catch (const Error &e) {
            failure = e;
        }
        Q_EMIT totalsChanged();
        if (failure)
            reportFailure(*failure);
    }
    Q_EMIT dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    Q_EMIT valueWritten(row, field, value);
}

QString GridModel::keyText(const QList<QVariant> &values) const
{
    const int ki = m_template.indexOf(m_key);
    return ki >= 0 && ki < values.size() ? values[ki].toString() : QString();
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_effective.size() || m_effective[column].field.isEmpty())
        return;
    setSortKeys({SortKey{m_effective[column].field, order}});
}

QSqlRecord GridModel::record(int row) const
{
    QSqlRecord r = m_template;
    const QList<QVariant> *vals = rowValues(row);
    if (!vals) {
        r.clearValues();
        return r;
    }
    for (int i = 0; i < r.count() && i < vals->size(); ++i)
        r.setValue(i, vals->at(i));
    return r;
}

QVariant GridModel::value(int row, const QString &field) const
{
    const QList<QVariant> *vals = rowValues(row);
    const int fi = m_template.indexOf(field);
    if (!vals || fi < 0 || fi >= vals->size())
        return {};
    return vals->at(fi);
}

int GridModel::columnOfField(const QString &field) const
{
    for (int i = 0; i < m_effective.size(); ++i)
        if (!m_effective[i].field.isEmpty() && m_effective[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool GridModel::isFooterField(const QString &field) const
{
    for (const GridColumn &c : m_explicit)
        if (c.footerSum && c.field.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

double GridModel::sum(const QString &field) const
{
    const QString k = field.toLower();
    if (sumPending(k))
        waitForTotals();
    const auto it = m_sums.constFind(k);
    if (it != m_sums.constEnd())
        return *it;
    if (!m_active || !isSqlIdentifier(field) || m_failedSums.contains(k))
        return 0;
    try {
        const double s = scalar(m_db,
                                QStringLiteral("select coalesce(sum(%1),0) from (").arg(field) +
                                    statement(false) + QStringLiteral(") ") + kWrapAlias,
                                m_params)
                             .toDouble();
        m_sums.insert(k, s);
        return s;
    } catch (const Error &e) {
        m_failedSums.insert(k);
        reportFailure(e);
        return 0;
    }
}

bool GridModel::sumFailed(const QString &field) const
{
    return m_failedSums.contains(field.toLower());
}

int GridModel::scanRows(const std::function<bool(const QList<QVariant> &)> &match, int from, int to) const
{
    for (int r = std::max(0, from); r < std::min(to, m_count); ++r) {
        const QList<QVariant> *vals = rowValues(r);
        if (vals && match(*vals))
            return r;
    }
    return -1;
}


// The place of the row with sort key values `keys`: the count of the rows before it, one count
// over an index range (on PostgreSQL without parallel workers, whose plan, a scan of the whole
// table, costs several times the index range it replaces). In a long list whose count is known
// the rows after it are counted instead when fewer rows are expected there (`near`, where the
// row stood before the list was read again, says so; else on PostgreSQL the planner's estimate).
//
// With `provisional` given and another connection to count on, a long list does not count on
// the window thread: the rows on either side of the row are counted up to a bound (a row near
// either end has its place at once), and any other row is shown at once at an estimated place
// (where it stood before; else the planner's estimate on PostgreSQL, the middle of the list on
// SQLite) while a connection of its own counts its side; settlePlaces then moves the row, and
// the rows read from it, to the place counted (*provisional is set). A list being counted again
// may also place a row near its end from its last count, moved by the difference when the new
// count is in.
int GridModel::countBefore(const Row &keys, bool *provisional, int near, const Row *hintKeys,
                           int hintRow) const
{
    if (provisional)
        *provisional = false;
    const QString prefix = kWrapAlias + QLatin1Char('.');
    const QString from = QStringLiteral(" from (") + statement(false) + QStringLiteral(") ") + kWrapAlias +
                         QStringLiteral(" where ");
    const keyset::Piece before =
        keyset::after(engineOf(m_db), keyset::reversed(m_keys), keys, false, false, prefix).first();
    const keyset::Piece after = keyset::after(engineOf(m_db), m_keys, keys, false, false, prefix).first();
    const bool postgres = isPostgres(m_db);
    const bool elsewhere = provisional && canReadElsewhere(m_db);
    if (elsewhere && (m_placeJob || m_assumedCount >= 0)) {
        // One row at a time is placed provisionally: the place put before settles first.
        if (m_countPending) {
            exactRowCount();
        } else {
            waitForPlace();
            settlePlaces(m_count);
        }
    }
    // The end the rows after are counted from: the count, or while the list is counted again
    // the last one (the place then holds if the count comes out the same, else it moves by
    // the difference).
    const int total = !m_countPending ? m_count : (provisional ? m_lastCount : -1);
    // The planner's estimate of the rows a condition holds (PostgreSQL; -1 when none). It
    // cannot prepare an EXPLAIN: asked with the values written in, outside the cache of
    // prepared statements (each text is used once); never inside a transaction, which a failed
    // EXPLAIN would end.
    auto estimated = [&](const keyset::Piece &piece) -> qint64 {
        if (!postgres || inTransaction(m_db))
            return -1;
        Params ps = m_params;
        ps += piece.params;
        QSqlQuery plan(m_db);
        plan.setForwardOnly(true);
        if (!plan.exec(QStringLiteral("explain select 1") + withLiterals(m_db, from + piece.condition, ps)) ||
            !plan.next())
            return -1;
        static const QRegularExpression rows(QStringLiteral("rows=(\\d+)"));
        const QRegularExpressionMatch m = rows.match(plan.value(0).toString());
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    if (postgres)
        exec(m_db, QStringLiteral("set max_parallel_workers_per_gather = 0"));
    auto serialOnly = qScopeGuard([&] {
        if (!postgres)
            return;
        try {
            exec(m_db, QStringLiteral("reset max_parallel_workers_per_gather"));
        } catch (const Error &) {
            // a transaction the count failed in: its end undoes the setting too
        }
    });
    // The rows a condition holds, counting no further than `limit` (none: all).
    auto count = [&](const keyset::Piece &piece, qint64 limit = -1) -> qint64 {
        const QString rows = from + piece.condition;
        Query q(m_db,
                limit < 0 ? QStringLiteral("select count(*)") + rows
                          : QStringLiteral("select count(*) from (select 1") + rows +
                                QStringLiteral(" limit %1) tv_n").arg(limit),
                m_params);
        q.bind(piece.params);
        q.exec();
        return q.next() ? q.value(0).toLongLong() : 0;
    };
    // A row placed from the last count, which the new count moves by the difference.
    auto fromLastCount = [&](qint64 rowsAfter) {
        if (m_assumedCount < 0)
            m_assumedCount = total;
        *provisional = true;
        return int(m_assumedCount - 1 - rowsAfter);
    };
    const bool longList = m_countPending || total >= g_asyncTotalsFrom;
    if (elsewhere && longList) {
        const qint64 bound = placeCountBound(m_db);
        const qint64 nBefore = count(before, bound);
        if (nBefore < bound)
            return int(nBefore);
        if (total >= 0) {
            const qint64 nAfter = count(after, bound);
            if (nAfter < bound && nAfter < total)
                return m_countPending ? fromLastCount(nAfter) : int(std::max<qint64>(0, total - 1 - nAfter));
        }
        qint64 lo = bound, hi = total >= 0 ? total - 1 - bound : std::numeric_limits<int>::max();
        if (hintKeys && hintRow >= 0) {
            // Near the row whose place is known (the current row, for a find): the rows between.
            auto between = [&](const Row &first, const Row &last) {
                const keyset::Piece a =
                    keyset::after(engineOf(m_db), m_keys, first, false, false, prefix).first();
                keyset::Piece b =
                    keyset::after(engineOf(m_db), keyset::reversed(m_keys), last, true, false, prefix)
                        .first();
                // the second piece's values under names of their own
                static const QRegularExpression name(QStringLiteral("\\btv_k(\\d+)\\b"));
                b.condition.replace(name, QStringLiteral("tv_b\\1"));
                keyset::Piece both{QStringLiteral("(") + a.condition + QStringLiteral(") and (") +
                                       b.condition + QLatin1Char(')'),
                                   a.params};
                for (Param p : b.params) {
                    p.first.replace(name, QStringLiteral("tv_b\\1"));
                    both.params << p;
                }
                return count(both, bound);
            };
            const qint64 down = between(*hintKeys, keys); // the rows after the hint up to this one
            if (down > 0 && down < bound)
                return hintRow + int(down);
            if (down >= bound)
                lo = std::max<qint64>(lo, qint64(hintRow) + bound);
            const qint64 up = between(keys, *hintKeys); // the rows after this one up to the hint
            if (up > 0 && up < bound)
                return hintRow - int(up);
            if (down == 0 && up == 0)
                return hintRow; // the hint itself
            if (up >= bound)
                hi = std::min<qint64>(hi, qint64(hintRow) - bound);
        }
        // Shown at once where it is expected; its side is counted elsewhere.
        hi = std::max(hi, lo);
        qint64 guess = near;
        if (guess < 0)
            guess = estimated(before);
        if (guess < 0)
            guess = total >= 0 ? lo + (hi - lo) / 2 : lo;
        guess = std::clamp<qint64>(guess, lo, hi);
        const bool fromEnd = total >= 0 && guess > total / 2;
        Params ps = m_params;
        ps += fromEnd ? after.params : before.params;
        startPlace(QStringLiteral("select count(*)") + from + (fromEnd ? after.condition : before.condition),
                   ps, fromEnd);
        m_placedAt = int(guess);
        // The rows read so far past the first page may disagree with a place that is only
        // expected: they are read again when needed (the first page is read from the start).
        for (auto it = m_pages.begin(); it != m_pages.end();)
            it = it.key() == 0 ? std::next(it) : m_pages.erase(it);
        m_known.erase(m_known.lower_bound(m_pageSize), m_known.end());
        m_provisionalPages.clear();
        m_provisionalRows.clear();
        *provisional = true;
        return m_placedAt;
    }
    bool fromEnd = false;
    if (total >= g_asyncTotalsFrom) {
        if (near >= 0) {
            fromEnd = near > total / 2;
        } else {
            const qint64 rowsAfter = estimated(after);
            fromEnd = rowsAfter >= 0 && rowsAfter < total / 2;
        }
    }
    if (!fromEnd)
        return int(count(before));
    const qint64 n = count(after);
    if (!m_countPending)
        return int(std::max<qint64>(0, total - 1 - n));
    if (n >= total) // more rows after it than the whole list had: counted from the start
        return int(count(before));
    return fromLastCount(n);
}

int GridModel::rowOfKey(const QVariant &key, int near) const
{
    if (!m_active || !key.isValid())
        return -1;
    const int ki = m_template.indexOf(m_key);
    if (ki < 0)
        return -1;
    const QString wanted = key.toString();
    if (m_ordered) {
        bool ok = false;
        const qint64 k = key.toLongLong(&ok);
        const auto at = ok ? std::find(m_sorted.begin(), m_sorted.end(), k) : m_sorted.end();
        return at == m_sorted.end() ? -1 : int(at - m_sorted.begin());
    }
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        for (size_t r = 0; r < it->rows.size(); ++r)
            if (it->rows[r].value(ki).toString() == wanted)
                return it.key() * m_pageSize + int(r);
    if (keysetReady()) {
        try {
            Query q(m_db,
                    QStringLiteral("select ") + keyColumns() + QStringLiteral(" from (") + statement(false) +
                        QStringLiteral(") ") + kWrapAlias +
                        QStringLiteral(" where %1.%2 = :tv_key").arg(kWrapAlias, m_key),
                    m_params);
            q.bind(QStringLiteral("tv_key"), key);
            q.exec();
            if (!q.next())
                return -1;
            Row keys;
            for (int i = 0; i < m_keys.size(); ++i)
                keys << q.value(i);
            bool provisional = false;
            const int r = countBefore(keys, &provisional, near);
            if (!reachRow(r))
                return -1; // came after the list was counted
            remember(r, keys, provisional);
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
    QStringList conds;
    for (const GridColumn &c : m_effective) {
        if (c.field.isEmpty() || !c.visible ||
            (!field.isEmpty() && c.field.compare(field, Qt::CaseInsensitive) != 0))
            continue;
        if (!isSqlIdentifier(c.field) || m_template.indexOf(c.field) < 0)
            return false; // a column the statement cannot test: searched in the rows read
        conds << dialect::like(QStringLiteral("cast(%1.%2 as text)").arg(kWrapAlias, c.field),
                               QStringLiteral("tv_find"));
    }
    if (conds.isEmpty())
        return false;
    request->condition = conds.join(QStringLiteral(" or "));
    request->params = {{QStringLiteral("tv_find"), dialect::containsPattern(text)}};
    request->indexed.clear();
    request->probe.clear();
    request->probeParams.clear();
    request->applyFirst.clear();
    request->planForValues = false;
    if (!field.isEmpty() && conds.size() == 1)
        useSearchIndex(field, text, request);
    request->current.reset();
    if (afterRow >= 0)
        if (const QList<QVariant> *current = rowValues(afterRow))
            request->current = keysOf(*current);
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
void GridModel::useSearchIndex(const QString &field, const QString &text, FindRequest *request) const
{
    if (m_findTable.isEmpty() || !isSqlIdentifier(m_key) || !search::indexable(text))
        return;
    const QString column = field.toLower();
    try {
        if (!search::hasIndex(m_db, m_findTable, column))
            return;
    } catch (const Error &) {
        return; // the catalogue could not be read: the list is read as without the index
    }
    const qint64 most = indexedFindMost() + 1;
    if (!isPostgres(m_db)) {
        request->probe = search::sqliteProbe(
            m_findTable, column,
            dialect::like(QStringLiteral("cast(tv_m.%1 as text)").arg(column), QStringLiteral("tv_find")),
            most);
        request->probeParams = {{QStringLiteral("tv_fts"), search::ftsPattern(text)}};
        request->indexed = QStringLiteral("%1.%2 in (select value from json_each(:tv_keys)) and (%3)")
                               .arg(kWrapAlias, m_key, request->condition);
        request->applyFirst = m_findTable;
        return;
    }
    request->planForValues = true;
    request->probe = QStringLiteral("select tv_s.%1 from %2 tv_s where %3 limit %4")
                         .arg(m_key, m_findTable,
                              dialect::like(QStringLiteral("cast(tv_s.%1 as text)").arg(column),
                                            QStringLiteral("tv_find")))
                         .arg(most);
    request->indexed = QStringLiteral("%1.%2 = any(cast(:tv_keys as bigint[])) and (%3)")
                           .arg(kWrapAlias, m_key, request->condition);
}

// The first match after the current row, else the first from the top.
std::optional<GridModel::Row> GridModel::runFind(const FindRequest &request, const QSqlDatabase &db) const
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
            params << Param{QStringLiteral("tv_keys"), QLatin1Char(pg ? '{' : '[') +
                                                           found.join(QLatin1Char(',')) +
                                                           QLatin1Char(pg ? '}' : ']')};
        }
    }
    std::vector<Row> hit;
    if (request.current)
        hit = readByKey(&*request.current, false, false, 1, true, condition, params, &db);
    if (hit.empty())
        hit = readByKey(nullptr, false, false, 1, true, condition, params, &db);
    if (hit.empty())
        return std::nullopt;
    return hit.front();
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
    QStringList conds;
    for (const QString &f : fields) {
        plain = plain && isSqlIdentifier(f) && m_template.indexOf(f) >= 0;
        conds << dialect::like(QStringLiteral("cast(%1.%2 as text)").arg(kWrapAlias, f),
                               QStringLiteral("tv_find"));
    }
    if (plain && m_ordered) {
        // The keys of every matching row (one pass over the list), then the first of them in
        // the sorted order after the current row.
        try {
            Query q(m_db,
                    QStringLiteral("select %1.%2 from (").arg(kWrapAlias, m_key) + statement(false) +
                        QStringLiteral(") ") + kWrapAlias + QStringLiteral(" where ") +
                        conds.join(QStringLiteral(" or ")),
                    m_params);
            q.bind(QStringLiteral("tv_find"), dialect::containsPattern(text));
            q.exec();
            QSet<qint64> hits;
            while (q.next())
                hits.insert(q.value(0).toLongLong());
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
                const std::optional<Row> hit = runFind(request, m_db);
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


void GridModel::setOffThreadSortFrom(int rows)
{
    SortPlanner::setOffThreadSortFrom(rows);
}

int GridModel::offThreadSortFrom()
{
    return SortPlanner::offThreadSortFrom();
}


bool GridModel::sortNeedsWholeList(const QList<SortKey> &keys) const
{
    if (!m_active || keys.isEmpty() || exactRowCount() < SortPlanner::offThreadSortFrom() || m_template.isEmpty())
        return false;
    return SortPlanner(listStatement(), m_template, m_pageSize).sortsWholeList(keys);
}

std::vector<qint64> GridModel::readOrder(const QSqlDatabase &db, const QList<SortKey> &keys,
                                         const std::atomic<bool> *cancel) const
{
    return SortPlanner(listStatement(), m_template, m_pageSize)
        .readOrder(db, keys, cancel, size_t(std::max(0, m_count)));
}

void GridModel::setSortedOrder(const QList<SortKey> &keys, std::vector<qint64> order, bool recount)
{
    beginResetModel();
    m_sort = keys;
    dropPages();
    m_fetchFailed = false;
    m_lastError.clear();
    std::optional<Error> failure;
    if (recount) {
        try {
            computeTotals(false);
        } catch (const Error &e) {
            failure = e;
        }
    }
    m_sorted = std::move(order);
    m_ordered = true;
    m_countPending = false; // the order read holds every row
    m_assumedCount = -1;
    m_count = int(std::min<size_t>(m_sorted.size(), size_t(std::numeric_limits<int>::max())));
    m_lastCount = m_count;
    endResetModel();
    if (recount)
        Q_EMIT totalsChanged();
    if (failure)
        reportFailure(*failure);
}

// The rows of a page of the sorted order, read by their keys.
std::vector<GridModel::Row> GridModel::readOrderedPage(int pageNo) const
{
    const size_t first = size_t(pageNo) * size_t(m_pageSize);
    const size_t last = std::min(first + size_t(m_pageSize), m_sorted.size());
    if (last <= first)
        return {};
    return SortPlanner(listStatement(), m_template, m_pageSize)
        .readRows(m_sorted.data() + first, m_sorted.data() + last);
}

ListStatement GridModel::listStatement() const
{
    return ListStatement{m_db, m_select, m_fromWhere, m_params, m_key};
}

} // namespace tv
