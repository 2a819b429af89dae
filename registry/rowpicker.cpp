/*
 * Gives lookup dialogs their shared grid and the step from current row to chosen record. A picker
 * calls showList to fill the grid, then confirm closes the dialog and keeps a copy of the record.
 */
#include "rowpicker.h"

#include "core/grid/grid.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"

namespace tv {

QList<GridColumn> unitGridColumns(const QList<GridColumn> &shown)
{
    QList<GridColumn> cols = shown;
    for (const QString &n : unitColumnNames()) {
        bool listed = false;
        for (const GridColumn &c : shown)
            listed = listed || c.field == n;
        // The column is added hidden, so its value is still part of the grid's definition without
        // being displayed.
        if (!listed) {
            GridColumn c;
            c.field = n;
            c.caption = n;
            c.visible = false;
            cols.append(c);
        }
    }
    return cols;
}

RowPicker::RowPicker(const QSqlDatabase &db, const QString &objectName, const QString &caption,
                     QWidget *parent)
    : QDialog(parent), m_db(db)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    m_grid = new TGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
}

void RowPicker::showList(const ListStatement &list, const QString &order)
{
    if (!tryAction(this, [&] { m_grid->setStatement(list, order); }))
        return;
    // Preselects the first row so that confirming at once has a choice.
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentRowIndex(0);
}

void RowPicker::confirm()
{
    const int row = m_grid->currentRowIndex();
    if (row < 0) {
        // Drops a choice left from an earlier run, so chosen() is empty after a rejection here.
        m_chosen.reset();
        reject();
        return;
    }
    m_chosen = m_grid->record(row);
    accept();
}

} // namespace tv
