#include "core/grid/gridmodel.h"
#include "core/base/values.h"
#include "core/data/fieldtext.h"
#include "core/grid/listtotals.h"
#include "core/grid/sortplanner.h"

#include <QSqlField>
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

int g_asyncTotalsFrom = 20000;
} // namespace


GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}
GridModel::~GridModel()
{
    dropTotalsJob();
    dropSortPageJob();
}

void GridModel::setSource(const ListStatement &source, const QString &order)
{
    dropTotalsJob();
    // The same list asked for again (a screen's query run after an edit) keeps its last count
    // as a guide to places until the new count is in.
    const ListStatement &was = list();
    const bool same = m_active && was.db.connectionName() == source.db.connectionName() &&
                      was.select == source.select && was.fromWhere == source.fromWhere &&
                      was.params == source.params && was.key == source.key && m_order == order;
    if (!same)
        m_lastCount = -1;
    const int pageSize = m_reader.pageSize();
    m_reader = PageReader(source);
    m_reader.setPageSize(pageSize);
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
    dropSortPageJob();
    m_reader.dropAll();
    m_places.clear();
    dropPlaceJob();
    m_reader.setKeys({});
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
    m_reader.clearColors();
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, columnCount() - 1)),
                           {Qt::ForegroundRole});
}

void GridModel::setPageSize(int rows)
{
    m_reader.setPageSize(std::max(16, rows));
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
    if (isSqlIdentifier(list().key) && !used.contains(list().key.toLower()))
        order += (order.isEmpty() ? QString() : QStringLiteral(", ")) + list().key +
                 (order.endsWith(QLatin1String(" desc"), Qt::CaseInsensitive) ? QStringLiteral(" desc")
                                                                              : QString());
    return order;
}

QString GridModel::statement(bool withOrder) const
{
    QString s = list().text();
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
        const qint64 bound = std::max<qint64>(pageSize(), (qint64(g_asyncTotalsFrom) + pageSize() - 1) /
                                                              pageSize() * pageSize());
        try {
            m_count = ListTotals(list(), m_template).boundedCount(bound);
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

void GridModel::setAsyncTotalsFrom(int rows)
{
    g_asyncTotalsFrom = std::max(0, rows);
}

int GridModel::asyncTotalsFrom()
{
    return g_asyncTotalsFrom;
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
    const int keyIdx = m_template.indexOf(list().key);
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
        if (!keyset::parseOrder(parts.join(QLatin1Char(',')), list().key, &keys))
            return {};
    } else if (!keyset::parseOrder(m_order, list().key, &keys)) {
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
        m_reader.setKeys(keysetKeys());
        m_keysResolved = true;
    }
    return m_reader.byKey();
}

GridModel::Row GridModel::keysOf(const Row &vals) const
{
    return m_reader.keysOf(vals, m_template);
}

void GridModel::remember(int row, const Row &keys, bool provisional) const
{
    if (keys.size() == m_reader.keys().size())
        m_places.note(row, keys, provisional);
}

QStringList GridModel::pagePlan(int row) const
{
    const QList<QVariant> *vals = rowValues(row);
    if (!vals || !keysetReady())
        return {};
    return m_reader.plan(keysOf(*vals));
}

const GridModel::Page *GridModel::page(int pageNo) const
{
    if (const Page *kept = m_reader.cached(pageNo))
        return kept;
    if (!m_active)
        return nullptr;
    const int size = pageSize();
    Page p;
    bool provisional = false; // read from a provisional place
    if (m_ordered && !m_template.isEmpty()) {
        p.rows = readOrderedPage(pageNo);
    } else if (m_template.isEmpty() || pageNo == 0 || !keysetReady()) {
        // The first page (which also gives the fields of the statement), and lists ordered on
        // something other than their columns, by position.
        QSqlRecord fields;
        p.rows = m_reader.readByPosition(orderBy(), qint64(pageNo) * size, size, &fields);
        if (m_template.isEmpty()) {
            auto *self = const_cast<GridModel *>(this);
            self->m_template = fields;
            self->remapColumns();
        }
    } else {
        // While the list is still being counted a whole page is read: the rows past those
        // counted so far are there once the count comes in.
        const qint64 first = qint64(pageNo) * size;
        const qint64 last = m_countPending ? first + size : std::min<qint64>(first + size, m_count);
        p.rows = m_reader.readRange(first, last, m_countPending ? -1 : m_count, m_places, &provisional);
    }
    return &keepPage(pageNo, std::move(p), provisional);
}

// A page read: its rows with the values written back, the places of its first and last rows.
const GridModel::Page &GridModel::keepPage(int pageNo, Page p, bool provisional) const
{
    const int size = pageSize();
    for (Row &vals : p.rows)
        applyOverrides(vals);
    if (!p.rows.empty() && !m_ordered && keysetReady()) {
        remember(pageNo * size, keysOf(p.rows.front()), provisional);
        remember(pageNo * size + int(p.rows.size()) - 1, keysOf(p.rows.back()), provisional);
    }
    m_places.notePage(pageNo, provisional);
    int dropped = -1;
    const Page &kept = m_reader.keep(pageNo, std::move(p), &dropped);
    if (dropped >= 0)
        m_places.forgetPage(dropped);
    return kept;
}

const QList<QVariant> *GridModel::rowValues(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int pageNo = row / pageSize();
    if (m_fetchFailed && !m_reader.has(pageNo))
        return nullptr; // reported when the first fetch failed; asked again on the next reload
    try {
        const Page *p = page(pageNo);
        const size_t r = size_t(row % pageSize());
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
        const Page *p = m_reader.find(row / pageSize());
        if (!p)
            return {};
        auto &c = p->colors[size_t(row % pageSize())];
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
            v = parseNumber(text, &ok);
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
        const QString keyCol = m_writeKey.isEmpty() ? list().key : m_writeKey;
        if (!isSqlIdentifier(m_writeTable) || !isSqlIdentifier(field) || !isSqlIdentifier(keyCol))
            throw Error(QStringLiteral("这一列不能修改"));
        int ki = m_template.indexOf(keyCol);
        if (ki < 0)
            ki = m_template.indexOf(list().key);
        if (ki < 0)
            throw Error(QStringLiteral("这一列不能修改"));
        exec(list().db, QStringLiteral("update %1 set %2 = :v where %3 = :k").arg(m_writeTable, field, keyCol),
             {{QStringLiteral("v"), value}, {QStringLiteral("k"), vals->at(ki)}});
    } else {
        const QString k = keyText(*vals);
        if (!k.isEmpty())
            m_overrides[k][field] = value;
    }
    // A changed sort key moves the row in the order: the places noted from other pages no
    // longer hold, those of the pages kept do until the list is read again.
    for (const keyset::Key &k : m_reader.keys())
        if (k.field.compare(field, Qt::CaseInsensitive) == 0) {
            m_places.dropFrom(0);
            break;
        }
    // The page may have been evicted while writing; fetch it again when so.
    Page *p = m_reader.find(row / pageSize());
    if (p && size_t(row % pageSize()) < p->rows.size()) {
        p->rows[size_t(row % pageSize())][fi] = value;
        p->colors[size_t(row % pageSize())].reset();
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
    const int ki = m_template.indexOf(list().key);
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

Money GridModel::amount(const QString &field) const
{
    const QString k = field.toLower();
    if (sumPending(k))
        waitForTotals();
    const auto it = m_sums.constFind(k);
    if (it != m_sums.constEnd())
        return *it;
    if (!m_active || !isSqlIdentifier(field) || m_failedSums.contains(k))
        return {};
    try {
        const ListTotals::Totals total = ListTotals(list(), m_template).read(list().db, false, {field});
        const Money s = total.sums.empty() ? Money() : total.sums.front();
        m_sums.insert(k, s);
        return s;
    } catch (const Error &e) {
        m_failedSums.insert(k);
        reportFailure(e);
        return {};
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
    s.longFrom = g_asyncTotalsFrom;
    s.bound = placeCountBound(list().db);
    const RowPlacer::Placement placed =
        RowPlacer(list(), m_reader.keys()).place(keys, s, near, hintKeys, hintRow);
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
    if (!m_active || keys.isEmpty() || m_template.isEmpty())
        return false;
    // The rows counted so far may tell already that the list is long: the count is not
    // waited for then.
    const int from = SortPlanner::offThreadSortFrom();
    if ((m_countPending && m_count >= from ? m_count : exactRowCount()) < from)
        return false;
    try {
        return SortPlanner(list(), m_template, pageSize()).sortsWholeList(keys);
    } catch (const Error &e) {
        reportFailure(e); // the connection's settings could not be restored
        return false;
    }
}

void GridModel::readSortedFirstPage(const QList<SortKey> &keys)
{
    dropSortPageJob();
    if (!m_active || m_template.isEmpty())
        return;
    m_sortPageKeys = keys;
    ListStatement source = list();
    source.db = QSqlDatabase(); // the worker reads on a connection of its own
    const SortPlanner planner(source, m_template, pageSize());
    const size_t rows = size_t(pageSize());
    // The engine keeps only a page's worth of rows while it sorts for them: the first keys
    // come long before the whole order.
    m_sortPageRead = SideRead::start(
        list().db, QStringLiteral("tv_sortpage"),
        [planner, keys, rows](const QSqlDatabase &db) { return planner.readOrder(db, keys, nullptr, rows, rows); },
        this, [this](const std::shared_ptr<SideRead> &read) { applySortedFirstPage(read); });
}

void GridModel::applySortedFirstPage(const std::shared_ptr<SideRead> &read)
{
    if (!read || read != m_sortPageRead)
        return; // sorted, reloaded or changed since
    m_sortPageRead.reset();
    read->letGo(list().db);
    if (!read->error().isEmpty())
        return; // the rows shown stay; the whole order being read reports what is wrong
    const std::vector<qint64> keys = read->values();
    std::vector<Row> rows;
    try {
        // Read by their keys, as the pages of the whole order are.
        rows = SortPlanner(list(), m_template, pageSize()).readRows(keys.data(), keys.data() + keys.size());
    } catch (const Error &e) {
        reportFailure(e);
        return;
    }
    beginResetModel();
    m_sort = m_sortPageKeys;
    m_ordered = false;
    m_sorted.clear();
    dropPages();
    m_fetchFailed = false;
    m_lastError.clear();
    Page p;
    p.rows = std::move(rows);
    keepPage(0, std::move(p), false);
    endResetModel();
    Q_EMIT firstRowsSorted();
}

void GridModel::dropSortPageJob() const
{
    if (const std::shared_ptr<SideRead> read = std::exchange(m_sortPageRead, {}))
        read->letGo(list().db);
}

std::vector<qint64> GridModel::readOrder(const QSqlDatabase &db, const QList<SortKey> &keys,
                                         const std::atomic<bool> *cancel) const
{
    return SortPlanner(list(), m_template, pageSize()).readOrder(db, keys, cancel, size_t(std::max(0, m_count)));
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
    const size_t first = size_t(pageNo) * size_t(pageSize());
    const size_t last = std::min(first + size_t(pageSize()), m_sorted.size());
    if (last <= first)
        return {};
    return SortPlanner(list(), m_template, pageSize())
        .readRows(m_sorted.data() + first, m_sorted.data() + last);
}

} // namespace tv
