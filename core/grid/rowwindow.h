#pragma once
// The rows of a list the grid's view holds at one time: a window of at most rows() rows of
// the list model, starting at its row first(). A view keeps a little memory per row it is
// given (its row header sizes every section), so a list of a million rows is shown through a
// window of bounded length that the grid slides as the operator moves through the list.
// Row r of the window is row first() + r of the list; columns, values, ticks, colours and
// titles are the list model's. A list no longer than the window is shown whole (first() 0).
#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <vector>

namespace tv {

class RowWindow : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowWindow(QAbstractItemModel *list, QObject *parent = nullptr);

    void setRows(int rows); // the window's length (at least 1)
    int rows() const { return m_rows; }
    int first() const { return m_first; }
    int size() const { return m_size; }
    // True when the window holds every row of the list.
    bool whole() const { return m_first == 0 && m_size == m_list->rowCount(); }
    bool holds(int listRow) const { return listRow >= m_first && listRow < m_first + m_size; }
    // Moves the window to start at `listRow` (kept within the list); the view's current row
    // and selection keep their list rows when they stay in the window.
    void moveTo(int listRow);
    // Moves the window, if needed, so that it holds the rows from `listRow - margin` to
    // `listRow + margin` (those of them in the list), centring `listRow` when it moves.
    void reach(int listRow, int margin);

    QModelIndex toList(const QModelIndex &index) const;
    QModelIndex fromList(int listRow, int column) const; // invalid outside the window

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order) override;

private:
    int sizeAt(int first) const;
    void beginMove();
    void endMove(int first);
    void listRowsInserted();
    void listRowsAboutToBeRemoved(int from, int to);
    void listRowsRemoved();

    QAbstractItemModel *m_list;
    int m_rows = 20000;
    int m_first = 0;
    int m_size = 0;
    bool m_moving = false;
    int m_removeTo = -1; // the window's length after the rows being removed
    // While the list or the window moves: the list rows of the view's indexes held.
    QModelIndexList m_held;
    std::vector<QPersistentModelIndex> m_heldInList;
};

} // namespace tv
