#pragma once
// The list grid every list screen uses: a QTableView over a lazily fetched query, with the
// row number in the first column, footer sums, sorting by column title (ORDER BY in the
// database), a find dialog, check-box columns written back, red rows by a rule, and export.
//
// Columns: the list given to setColumns(), in that order (model column i is columns()[i]);
// without one, every field of the statement. Row numbers show in the indicator column at the
// left, or, when a column with an empty field is listed (the "序号" column of many screens),
// in that column instead. Rows are read in pages; rowCount() and the footer sums come from
// one aggregate query over the list's conditions, so a list of a million lines opens at once.
// Clicking a title sorts by that column (again: the other direction); Ctrl- or Shift-click
// adds a further sort column. Ctrl+F opens the find dialog.
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/grid/gridmodel.h"

#include <QColor>
#include <QSqlRecord>
#include <QTableView>
#include <functional>

class QLabel;

namespace tv {

class TGrid : public QTableView {
    Q_OBJECT
public:
    explicit TGrid(QWidget *parent = nullptr);
    ~TGrid() override;

    // The list: the statement its data code built (columns, from and conditions, bound
    // parameters, the column that identifies a row) and its default ORDER BY, naming columns as
    // the statement's own ORDER BY would ("a.fjbh desc"), empty for the row key's order (the key is always added as the last sort key, so pages and sorts are
    // stable).
    void setStatement(const ListStatement &statement, const QString &order = QString());
    // The same from its pieces: `select` is the column list, `fromWhere` the rest of the
    // statement without ORDER BY ("from zf_fjb where ssqy = :ssqy"), `params` its named
    // parameters.
    void setQuery(const QSqlDatabase &db, const QString &select, const QString &fromWhere,
                  const Params &params = {}, const QString &key = QStringLiteral("iid"),
                  const QString &order = QStringLiteral("iid"));
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const;
    // Check-box (and other editable) columns are written back to this table by the key column.
    // Without it a tick is kept by the grid only, for the life of the list.
    void setWriteBackTable(const QString &table, const QString &keyColumn = QStringLiteral("iid"));
    // The table whose rows the list shows (its key the list's key): a find in a column of it
    // that has a search index (core/data/searchindex.h) reads the rows the index finds.
    void setFindTable(const QString &table);
    // Rows for which the rule returns a valid colour are painted in it (red rows).
    void setRowColorRule(std::function<QColor(const QSqlRecord &)> rule);
    void setEnterMovesToNextCell(bool on);

    // Runs the query again, keeping the current row by its key when it is still there (also
    // deep in the list). setQuery(), setColumns() and sorting keep it only when it is among
    // the first rows, else they start at the first row.
    void refresh();
    void clear();

    int rowCount() const;                       // every row of the list, not only the fetched ones
    int currentRowIndex() const;                // -1 when none
    QVariant currentKey() const;                // the key of the current row, invalid when none
    QVariant value(const QString &field) const; // of the current row
    QVariant value(int row, const QString &field) const;
    QSqlRecord record(int row) const;
    bool locateKey(const QVariant &key);
    void setCurrentRowIndex(int row);
    // The view holds a window of at most this many rows of the list (20,000 unless set) and
    // slides it as the operator moves; every row number the grid gives or takes is the row in
    // the whole list. A longer list shows a scroll bar of its own ("rowScrollBar").
    void setWindowRows(int rows);
    int windowRows() const;
    // The amount a field sums to over the whole list (any field of the statement).
    Money footerAmount(const QString &field) const;

    // The list's statement and parameters, for export and reports.
    QString selectStatement(bool withOrder = true) const;
    const Params &params() const;
    QSqlDatabase database() const;

    // The grid's own export: xls, txt, csv, htm or rtf, by the file's suffix (every row, the
    // visible columns with their titles; txt and csv in UTF-8 with a byte-order mark). Runs
    // off the window thread with a progress bar and returns when the file is written.
    // *cutCells receives how many cells were cut at the format's limit.
    bool exportToFile(const QString &path, QString *error = nullptr, qint64 *cutCells = nullptr);

    // Further services of the grid.
    GridModel *gridModel() const;
    int columnOfField(const QString &field) const; // -1 when not shown
    void setSortKeys(const QList<SortKey> &keys);  // as clicking the titles does
    QList<SortKey> sortKeys() const;
    void setFooterVisible(bool on); // footer sums shown (default on)
    bool footerVisible() const;
    // A fixed footer text under a column; without any, "合计:" stands under the first shown
    // data column that holds no sum and no check box.
    void setFooterText(const QString &field, const QString &text);
    QString footerText(int column) const; // what the footer shows under a column
    // Moves to the next row (after the current one, wrapping) whose text contains `text`, in
    // `field` or in any shown column; false when there is none.
    bool findNext(const QString &text, const QString &field = QString());
    void showFindDialog();
    QString lastError() const; // of the last query, empty when it worked

Q_SIGNALS:
    void currentRowChanged(const QVariant &key);
    void rowActivated(const QVariant &key); // double-click or Enter on a row
    void checkToggled(int row, const QString &field, bool checked);
    // The count and footer sums were read again (the sums of a long list come in after the
    // rows show: see GridModel::sumPending).
    void totalsChanged();

protected:
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void titleClicked(int column);
    int titleWidth(const QString &caption) const;
    // The width a document or contract number, a telephone number or a tenant name needs in
    // the column of `field`; 0 for other fields.
    int contentWidth(const QString &field, const QString &caption = QString()) const;
    void applyColumnLayout();
    void placeFooter();
    void placeRowBar(bool windowed);
    void keepLastRowShown();
    int listRow(const QModelIndex &viewIndex) const; // the row in the list, -1 when none
    int rowsShown() const;
    void showTopRow(int top);
    int currentColumn() const; // of the current line, also outside the window
    void regainCurrent();
    void reloadList();
    void setCurrentCell(int row, int column);
    void reselect(const QVariant &key);
    void reselectNear(const QVariant &key);
    void showFailures();
    void showSorting(bool on);
    struct Private;
    Private *d;
};

} // namespace tv

using tv::TGrid;
