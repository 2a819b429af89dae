// GridModel: a sort no index serves, read once as the row keys of the whole list.
#include "core/grid/gridmodel.h"
#include "core/grid/sortplanner.h"

#include <algorithm>

namespace tv {

bool GridModel::sortNeedsWholeList(const QList<SortKey> &keys) const
{
    if (!m_active || keys.isEmpty() || m_template.isEmpty())
        return false;
    // The rows counted so far may tell already that the list is long: the count is not
    // waited for then.
    const int from = offThreadSortFrom();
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
    const size_t most = size_t(pageSize());
    // The engine keeps only a page's worth of rows while it sorts for them: the first keys
    // come long before the whole order. Their rows are read there too, by their keys as the
    // pages of the whole order are: the window does not wait for them beside the sort.
    auto rows = std::make_shared<std::vector<Row>>();
    m_sortPageRead = SideRead::start(
        list().db, QStringLiteral("tv_sortpage"),
        [planner, keys, most, rows](const QSqlDatabase &db) {
            std::vector<qint64> first = planner.readOrder(db, keys, nullptr, most, most);
            *rows = planner.readRows(first.data(), first.data() + first.size(), db);
            return first;
        },
        this, [this, rows](const std::shared_ptr<SideRead> &read) { applySortedFirstPage(read, std::move(*rows)); });
}

void GridModel::applySortedFirstPage(const std::shared_ptr<SideRead> &read, std::vector<Row> rows)
{
    if (!read || read != m_sortPageRead)
        return; // sorted, reloaded or changed since
    m_sortPageRead.reset();
    read->letGo(list().db);
    if (!read->error().isEmpty())
        return; // the rows shown stay; the whole order being read reports what is wrong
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
