#pragma once
// The list grid every list screen uses: a QTableView over a lazily fetched query, with the
// row number in the first column, footer sums, sorting by column title (ORDER BY in the
// database), a find dialog, check-box columns written back, red rows by a rule, and export.
#include "db.h"

#include <QColor>
#include <QSqlRecord>
#include <QTableView>
#include <functional>

class QLabel;

namespace tv {

struct GridColumn {
    QString field;          // column (or alias) of the query
    QString caption;
    int width = 80;
    bool visible = true;
    bool readOnly = true;
    bool checkBox = false;  // a boolean column shown as a check box and written back
    bool footerSum = false; // summed in the footer ("合计:")
    QString displayFormat;  // e.g. "0.00"; empty: as the value reads
};

class GridModel;

class TGrid : public QTableView {
    Q_OBJECT
public:
    explicit TGrid(QWidget *parent = nullptr);
    ~TGrid() override;

    // The list: `select` is the column list, `fromWhere` the rest of the statement without
    // ORDER BY ("from zf_fjb where ssqy = :ssqy"), `params` its named parameters. `key` names
    // the column that identifies a row; `order` is the default ORDER BY.
    void setQuery(const QSqlDatabase &db, const QString &select, const QString &fromWhere,
                  const Params &params = {}, const QString &key = QStringLiteral("iid"),
                  const QString &order = QStringLiteral("iid"));
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const;
    // Check-box columns are written back to this table by the key column.
    void setWriteBackTable(const QString &table, const QString &keyColumn = QStringLiteral("iid"));
    // Rows for which the rule returns a valid colour are painted in it (red rows).
    void setRowColorRule(std::function<QColor(const QSqlRecord &)> rule);
    void setEnterMovesToNextCell(bool on);

    // Runs the query again, keeping the current row by its key when it is still there.
    void refresh();
    void clear();

    int rowCount() const;             // every row of the list, not only the fetched ones
    int currentRowIndex() const;      // -1 when none
    QVariant currentKey() const;      // the key of the current row, invalid when none
    QVariant value(const QString &field) const;            // of the current row
    QVariant value(int row, const QString &field) const;
    QSqlRecord record(int row) const;
    bool locateKey(const QVariant &key);
    void setCurrentRowIndex(int row);
    double footerSum(const QString &field) const;

    // The list's statement and parameters, for export and reports.
    QString selectStatement(bool withOrder = true) const;
    const Params &params() const;
    QSqlDatabase database() const;

    // The grid's own export: xls, txt, csv, htm or rtf, by the file's suffix.
    bool exportToFile(const QString &path, QString *error = nullptr);

Q_SIGNALS:
    void currentRowChanged(const QVariant &key);
    void rowActivated(const QVariant &key);  // double-click or Enter on a row
    void checkToggled(int row, const QString &field, bool checked);

protected:
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    struct Private;
    Private *d;
};

} // namespace tv

using tv::TGrid;
