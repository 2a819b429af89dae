// First cut of the grid: a QSqlQueryModel over the list's statement. To be replaced by the
// paged model with footer, sorting, find and export.
#include "grid.h"

#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QWheelEvent>

namespace tv {

// Runs one SQL select and shows its whole result as a table. The statement is kept in parts, and
// refresh joins them, binds the parameters, runs the query and reads it to the end into one
// QSqlQueryModel. The accessors then read that model by row number and field name. Captions and
// hidden columns are applied during refresh, so a column list set afterwards shows at the next
// one. Moving through the rows and double-clicking are both reported with the key of the current
// row.
struct TGrid::Private {
    QSqlDatabase db;
    QString select, fromWhere, key, order;
    Params params;
    QList<GridColumn> columns;
    QSqlQueryModel model;
    QString writeTable, writeKey;
    std::function<QColor(const QSqlRecord &)> colorRule;
    bool enterNext = false;
};

TGrid::TGrid(QWidget *parent) : QTableView(parent), d(new Private)
{
    setModel(&d->model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // setModel has to come first: it creates the selection model connected here, and a later
    // setModel would install another without this connection.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &, const QModelIndex &) { Q_EMIT currentRowChanged(currentKey()); });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &) { Q_EMIT rowActivated(currentKey()); });
}

TGrid::~TGrid() { delete d; }

void TGrid::setQuery(const QSqlDatabase &db, const QString &select, const QString &fromWhere, const Params &params,
                     const QString &key, const QString &order)
{
    d->db = db;
    d->select = select;
    d->fromWhere = fromWhere;
    d->params = params;
    d->key = key;
    d->order = order;
    refresh();
}

void TGrid::setColumns(const QList<GridColumn> &columns) { d->columns = columns; }
const QList<GridColumn> &TGrid::columns() const { return d->columns; }
void TGrid::setWriteBackTable(const QString &table, const QString &keyColumn)
{
    d->writeTable = table;
    d->writeKey = keyColumn;
}
void TGrid::setRowColorRule(std::function<QColor(const QSqlRecord &)> rule) { d->colorRule = std::move(rule); }
void TGrid::setEnterMovesToNextCell(bool on) { d->enterNext = on; }

QString TGrid::selectStatement(bool withOrder) const
{
    // With select "iid", fromWhere "from zf_fjb" and order "iid" this gives "select iid from
    // zf_fjb order by iid".
    QString s = QStringLiteral("select ") + d->select + QLatin1Char(' ') + d->fromWhere;
    if (withOrder && !d->order.isEmpty())
        s += QStringLiteral(" order by ") + d->order;
    return s;
}

const Params &TGrid::params() const { return d->params; }
QSqlDatabase TGrid::database() const { return d->db; }

void TGrid::refresh()
{
    // Read before the model takes the new result, which resets the view and loses its current row.
    const QVariant key = currentKey();
    QSqlQuery q(d->db);
    q.prepare(selectStatement());
    // Names are accepted with or without the colon: "ssqy" and ":ssqy" both bind to :ssqy.
    for (const auto &p : d->params)
        q.bindValue(p.first.startsWith(QLatin1Char(':')) ? p.first : QLatin1Char(':') + p.first, bindable(p.second));
    q.exec();
    d->model.setQuery(std::move(q));
    // The model may hold only the first block of rows after setQuery. Fetching the rest here lets
    // rowCount, locateKey and footerSum cover the whole list.
    while (d->model.canFetchMore())
        d->model.fetchMore();
    for (int c = 0; c < d->model.columnCount(); ++c) {
        const QString f = d->model.record().fieldName(c);
        // Fields match whatever their case; a query column that has no entry here keeps its title
        // and visibility.
        for (const GridColumn &gc : d->columns)
            if (gc.field.compare(f, Qt::CaseInsensitive) == 0) {
                d->model.setHeaderData(c, Qt::Horizontal, gc.caption);
                setColumnHidden(c, !gc.visible);
            }
    }
    if (key.isValid())
        locateKey(key);
}

void TGrid::clear() { d->model.clear(); }
int TGrid::rowCount() const { return d->model.rowCount(); }
int TGrid::currentRowIndex() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
QVariant TGrid::currentKey() const
{
    const int r = currentRowIndex();
    return r < 0 ? QVariant() : value(r, d->key);
}
QVariant TGrid::value(const QString &field) const
{
    const int r = currentRowIndex();
    return r < 0 ? QVariant() : value(r, field);
}
QVariant TGrid::value(int row, const QString &field) const { return d->model.record(row).value(field); }
QSqlRecord TGrid::record(int row) const { return d->model.record(row); }

bool TGrid::locateKey(const QVariant &key)
{
    // Scans from the top, so with duplicate keys the first row wins; without a match the current
    // row stays.
    for (int r = 0; r < d->model.rowCount(); ++r)
        if (d->model.record(r).value(d->key) == key) {
            setCurrentRowIndex(r);
            return true;
        }
    return false;
}

void TGrid::setCurrentRowIndex(int row)
{
    if (row >= 0 && row < d->model.rowCount())
        setCurrentIndex(d->model.index(row, 0));
}

double TGrid::footerSum(const QString &field) const
{
    double s = 0;
    // A NULL or non-numeric value counts as 0: 12.5, NULL and 7.5 give 20.
    for (int r = 0; r < d->model.rowCount(); ++r)
        s += d->model.record(r).value(field).toDouble();
    return s;
}

bool TGrid::exportToFile(const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("not yet");
    return false;
}

void TGrid::wheelEvent(QWheelEvent *e) { QTableView::wheelEvent(e); }
void TGrid::keyPressEvent(QKeyEvent *e) { QTableView::keyPressEvent(e); }

} // namespace tv
