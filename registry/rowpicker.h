#pragma once
// The part every lookup dialog shares: a list grid whose current row is the choice.
// "确定" (or a double click / Enter in the grid, where a picker allows it) on an empty
// list chooses nothing.
#include "core/grid/grid.h"
#include "registry/data/unitdata.h"

#include <QDialog>
#include <QSqlRecord>
#include <optional>

namespace tv {

// Grid columns of a unit list: the shown ones in order, every other column of zf_fjb hidden.
QList<GridColumn> unitGridColumns(const QList<GridColumn> &shown);

class RowPicker : public QDialog {
    Q_OBJECT
public:
    RowPicker(const QSqlDatabase &db, const QString &objectName, const QString &caption, QWidget *parent);
    // Shows the rows of the list in the order.
    void showList(const ListStatement &list, const QString &order);
    void confirm();
    std::optional<QSqlRecord> chosen() const { return m_chosen; }
    TGrid *grid() const { return m_grid; }

protected:
    QSqlDatabase m_db;
    TGrid *m_grid;

private:
    std::optional<QSqlRecord> m_chosen;
};

} // namespace tv
