/*
 * Translates between a list model and the slice of it on show: indexes going down have the
 * window's first row added, change signals coming up are clipped to the window and have it taken
 * off. Changes that shift rows under the window run as a layout change from beginMove() to
 * endMove(), which carry persistent indexes across by their list rows; growth or loss at the tail
 * goes out as a plain insert or remove. The handler run before a row change leaves its choice in
 * m_moving or m_removeTo, and the handler run after it finishes accordingly.
 */
#include "core/grid/rowwindow.h"

#include <algorithm>

namespace tv {

RowWindow::RowWindow(QAbstractItemModel *list, QObject *parent) : QAbstractTableModel(parent), m_list(list)
{
    // `list` is read here already, so it must not be null. From now on m_size changes only between
    // the begin and end calls of a reset, move, insert or remove.
    m_size = sizeAt(0);
    connect(list, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(list, &QAbstractItemModel::modelReset, this, [this] {
        m_first = 0;
        m_size = sizeAt(0);
        endResetModel();
    });
    connect(list, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginMove(); });
    connect(list, &QAbstractItemModel::layoutChanged, this, [this] { endMove(m_first); });
    connect(list, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex &, int from, int) {
        if (from < m_first + m_size)
            beginMove(); // before the window's end: the rows in it move
    });
    connect(list, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_moving)
            endMove(m_first);
        else
            listRowsInserted();
    });
    connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int from, int to) { listRowsAboutToBeRemoved(from, to); });
    connect(list, &QAbstractItemModel::rowsRemoved, this, [this] { listRowsRemoved(); });
    connect(list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles) {
                // With list rows 100 to 149 held, a change of rows 90 to 120 goes out as window
                // rows 0 to 20; with no overlap, top ends up below bottom and nothing is sent.
                const int top = std::max(tl.row(), m_first);
                const int bottom = std::min(br.row(), m_first + m_size - 1);
                if (top <= bottom)
                    Q_EMIT dataChanged(index(top - m_first, tl.column()), index(bottom - m_first, br.column()), roles);
            });
    connect(list, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int from, int to) {
        if (o == Qt::Horizontal) {
            Q_EMIT headerDataChanged(o, from, to);
            return;
        }
        const int top = std::max(from, m_first);
        const int bottom = std::min(to, m_first + m_size - 1);
        if (top <= bottom)
            Q_EMIT headerDataChanged(o, top - m_first, bottom - m_first);
    });
    // A column change resets the views but leaves m_first and m_size as they were.
    connect(list, &QAbstractItemModel::columnsAboutToBeInserted, this, [this] { beginResetModel(); });
    connect(list, &QAbstractItemModel::columnsInserted, this, [this] { endResetModel(); });
    connect(list, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this] { beginResetModel(); });
    connect(list, &QAbstractItemModel::columnsRemoved, this, [this] { endResetModel(); });
}

int RowWindow::sizeAt(int first) const
{
    return std::clamp(m_list->rowCount() - first, 0, m_rows);
}

void RowWindow::setRows(int rows)
{
    rows = std::max(1, rows);
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = rows;
    m_first = 0;
    m_size = sizeAt(0);
    endResetModel();
}

void RowWindow::beginMove()
{
    // Sent before the persistent indexes are read, since a view may create some in answer to it.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_moving = true;
    m_held = persistentIndexList();
    m_heldInList.clear();
    m_heldInList.reserve(m_held.size());
    // Persistent in the list, so the list's own change moves them with their rows; one whose row
    // is removed turns invalid.
    for (const QModelIndex &i : std::as_const(m_held))
        m_heldInList.emplace_back(m_list->index(i.row() + m_first, i.column()));
}

void RowWindow::endMove(int first)
{
    // The last start that still fills the window: 1000000 rows with a window of 20000 stop at
    // 980000, and a shorter list gives 0.
    m_first = std::clamp(first, 0, std::max(0, m_list->rowCount() - m_rows));
    m_size = sizeAt(m_first);
    QModelIndexList to;
    to.reserve(m_held.size());
    // holds() and index() go by m_first and m_size, which must be set by now. Each held index gets
    // an entry, as the two lists are paired by position; an invalid one voids an index whose row
    // left the window.
    for (const QPersistentModelIndex &i : m_heldInList)
        to << (i.isValid() && holds(i.row()) ? index(i.row() - m_first, i.column()) : QModelIndex());
    changePersistentIndexList(m_held, to);
    m_held.clear();
    m_heldInList.clear();
    m_moving = false;
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RowWindow::moveTo(int listRow)
{
    const int first = std::clamp(listRow, 0, std::max(0, m_list->rowCount() - m_rows));
    if (first == m_first && m_size == sizeAt(first))
        return;
    beginMove();
    endMove(first);
}

void RowWindow::reach(int listRow, int margin)
{
    const int count = m_list->rowCount();
    const int top = std::max(0, listRow - margin);
    const int bottom = std::min(count - 1, listRow + margin);
    if (top >= m_first && bottom < m_first + m_size)
        return;
    // With rows 0 to 19999 of a long list held, row 19990 and a margin of 50 need row 20040, so
    // the window moves to start at 9990.
    moveTo(listRow - m_rows / 2);
}

void RowWindow::listRowsInserted()
{
    // The new rows came at or past the window's end, so the rows held stay put and only a window
    // not yet full grows: 5 rows held and 3 appended insert rows 5 to 7.
    const int size = sizeAt(m_first);
    if (size <= m_size)
        return;
    beginInsertRows(QModelIndex(), m_size, size - 1);
    m_size = size;
    endInsertRows();
}

void RowWindow::listRowsAboutToBeRemoved(int from, int to)
{
    m_removeTo = -1;
    if (from >= m_first + m_size)
        return; // after the window
    if (from >= m_first) {
        // The window's tail goes (or rows within it, the rows after them moving up).
        const int left = std::clamp(m_list->rowCount() - (to - from + 1) - m_first, 0, m_rows);
        // For a full window of 100 at row 0: removing rows 90 to 109 of 110 leaves 90, so window
        // rows 90 to 99 go; removing 90 to 119 of 150 leaves it full, so it is handled as a move.
        if (to >= m_first + m_size - 1 && left < m_size) {
            beginRemoveRows(QModelIndex(), left, m_size - 1);
            m_removeTo = left;
            return;
        }
    }
    beginMove();
}

void RowWindow::listRowsRemoved()
{
    if (m_removeTo >= 0) {
        // The new length must be in place before endRemoveRows(), when views ask for rowCount()
        // again.
        m_size = m_removeTo;
        m_removeTo = -1;
        endRemoveRows();
        return;
    }
    if (m_moving)
        endMove(m_first);
    else if (sizeAt(m_first) != m_size) {
        beginMove();
        endMove(m_first);
    }
}

QModelIndex RowWindow::toList(const QModelIndex &i) const
{
    return i.isValid() ? m_list->index(i.row() + m_first, i.column()) : QModelIndex();
}

QModelIndex RowWindow::fromList(int listRow, int column) const
{
    return holds(listRow) ? index(listRow - m_first, column) : QModelIndex();
}

int RowWindow::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_size;
}

int RowWindow::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_list->columnCount();
}

QVariant RowWindow::data(const QModelIndex &i, int role) const
{
    return m_list->data(toList(i), role);
}

QVariant RowWindow::headerData(int section, Qt::Orientation o, int role) const
{
    // Row titles follow the list: with first() at 9990, the window's row 0 asks for section 9990.
    return m_list->headerData(o == Qt::Vertical ? section + m_first : section, o, role);
}

Qt::ItemFlags RowWindow::flags(const QModelIndex &i) const
{
    return i.isValid() ? m_list->flags(toList(i)) : Qt::NoItemFlags;
}

bool RowWindow::setData(const QModelIndex &i, const QVariant &value, int role)
{
    return i.isValid() && m_list->setData(toList(i), value, role);
}

void RowWindow::sort(int column, Qt::SortOrder order)
{
    // Nothing is moved here; the signals the list sends while sorting bring the window along.
    m_list->sort(column, order);
}

} // namespace tv
