#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/grid/finddialog.h"
#include "core/grid/rowwindow.h"
#include "core/grid/offthreadread.h"
#include "core/grid/sideconnection.h"
#include "core/ui/ui.h"
#include "core/data/dbhouse.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QStyle>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QEventLoop>
#include <QMutex>
#include <QProgressDialog>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

namespace tv {

namespace {
// The footer row under the grid: one cell under each column, aligned with the titles.
class FooterBar : public QWidget {
public:
    explicit FooterBar(TGrid *grid) : QWidget(grid), m_grid(grid) { setObjectName(QStringLiteral("footer")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().mid().color());
        p.drawLine(0, 0, width(), 0);
        const QHeaderView *h = m_grid->horizontalHeader();
        const int offset = m_grid->viewport()->geometry().left() - geometry().left();
        p.setPen(palette().windowText().color());
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QString text = m_grid->footerText(c);
            if (text.isEmpty())
                continue;
            const QRect r(offset + h->sectionViewportPosition(c) + 3, 1, h->sectionSize(c) - 6, height() - 1);
            const bool number = c < m_grid->columns().size() && m_grid->columns()[c].footerSum;
            p.drawText(r, Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft), text);
        }
    }

private:
    TGrid *m_grid;
};

} // namespace

struct TGrid::Private {
    GridModel model;
    // The rows the view holds: a window of the list that slides as the operator moves
    // through it; the scroll bar shown (rowBar) runs over the whole list while the view's
    // own runs over the window.
    RowWindow window{&model};
    QScrollBar *rowBar = nullptr;
    bool syncing = false;
    int topBefore = -1; // the list row at the top while the window moves
    // The current cell while the list moves rows placed before their side was counted: when
    // the current row moves beyond the window, it is made current again at its new place.
    struct {
        int row = -1;
        int column = 0;
    } moving;
    bool keepingCurrent = false; // the same row made current again: no change of row announced
    // The line the operator chose, in the list model: it stays current while the window slides
    // away from it (the scroll bar moves the view, not the current line) and moves with the
    // rows when their places are counted; the view is given it again when its window holds it.
    QPersistentModelIndex current;
    QVariant chosenKey; // its key while rows move: the line, not the row number, stays current
    FooterBar *footer = nullptr;
    bool enterNext = false;
    bool footerOn = true;
    bool inGeometry = false;
    int wheelRest = 0;
    QPointer<TFindDialog> find;
    QHash<QString, QString> footerTexts; // by lower-case field
    QStringList failures;                // query failures not shown yet
    bool showingFailures = false;
    bool finding = false; // a search runs off the window thread
    QLabel *sorting = nullptr; // "正在排序…" over the rows while a sort is read off the window thread
    // The current row when the list was last read again, and its order: locating that row
    // again counts from the nearer end of a long list.
    struct {
        QVariant key;
        int row = -1;
        QList<SortKey> order;
    } before;
    void noteCurrent(const TGrid *g)
    {
        before.key = g->currentKey();
        before.row = g->currentRowIndex();
        before.order = model.sortKeys();
    }
    int placeBefore(const QVariant &key) const
    {
        return key.isValid() && before.key.isValid() && key.toString() == before.key.toString() &&
                       before.order == model.sortKeys()
                   ? before.row
                   : -1;
    }
};

TGrid::TGrid(QWidget *parent) : QTableView(parent), d(new Private)
{
    setModel(&d->window);
    d->rowBar = new QScrollBar(Qt::Vertical, this);
    d->rowBar->setObjectName(QStringLiteral("rowScrollBar"));
    d->rowBar->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (d->syncing)
            return;
        const QScopedValueRollback<bool> syncing(d->syncing, true);
        d->rowBar->setValue(d->window.first() + value);
    });
    connect(d->rowBar, &QScrollBar::valueChanged, this, [this](int top) {
        if (!d->syncing)
            showTopRow(top);
    });
    // The rows on the screen stay where they are when the window moves under them.
    connect(&d->window, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { d->topBefore = d->window.first() + verticalScrollBar()->value(); });
    connect(&d->window, &QAbstractItemModel::layoutChanged, this, [this] {
        regainCurrent();
        if (d->topBefore < 0)
            return;
        const int top = d->topBefore;
        d->topBefore = -1;
        updateGeometries();
        const QScopedValueRollback<bool> syncing(d->syncing, true);
        verticalScrollBar()->setValue(top - d->window.first());
        d->rowBar->setValue(d->window.first() + verticalScrollBar()->value());
    });
    d->footer = new FooterBar(this);
    d->footer->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TGrid::titleClicked);
    connect(horizontalHeader(), &QHeaderView::sectionResized, d->footer, qOverload<>(&QWidget::update));
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                if (now.isValid())
                    d->current = d->window.toList(now);
                if (listRow(now) != listRow(before) && !d->keepingCurrent)
                    Q_EMIT currentRowChanged(currentKey());
            });
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex &) { Q_EMIT rowActivated(currentKey()); });
    d->sorting = new QLabel(QStringLiteral("正在排序…"), this);
    d->sorting->setObjectName(QStringLiteral("sortingStatus"));
    d->sorting->setFrameShape(QFrame::Box);
    d->sorting->setAutoFillBackground(true);
    d->sorting->setMargin(6);
    d->sorting->hide();
    // The first rows of a sort read off the window thread take the place of the rows shown.
    connect(&d->model, &GridModel::firstRowsSorted, this, [this] {
        scrollToTop();
        applyColumnLayout();
    });
    connect(&d->model, &GridModel::totalsChanged, d->footer, qOverload<>(&QWidget::update));
    connect(&d->model, &GridModel::totalsChanged, this, &TGrid::totalsChanged);
    // Rows placed before the count came in moved by a few: the view keeps them where they stood
    // on the screen, and the current row stays current, also when it moved beyond the window
    // (the view lost it then).
    connect(&d->model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
        d->moving.row = currentRowIndex();
        d->moving.column = currentColumn();
        d->chosenKey = d->moving.row < 0 ? QVariant() : d->model.keptValue(d->moving.row, d->model.keyField());
    });
    connect(&d->model, &GridModel::placesMoved, this, [this](int delta) {
        const auto moved = std::exchange(d->moving, {});
        const QVariant chosen = std::exchange(d->chosenKey, {});
        showTopRow(d->window.first() + verticalScrollBar()->value() + delta);
        if (moved.row < 0)
            return;
        // The line chosen stays current: where its rows moved, else where it is among the rows
        // read (a row the places did not move shows another line there now).
        int row = d->current.isValid() ? d->current.row() : moved.row + delta;
        if (chosen.isValid() && d->model.keptValue(row, d->model.keyField()).toString() != chosen.toString())
            if (const int kept = d->model.keptRowOfKey(chosen); kept >= 0)
                row = kept;
        row = std::clamp(row, 0, std::max(0, d->model.rowCount() - 1));
        if (row == currentRowIndex() && currentIndex().isValid())
            return;
        const QScopedValueRollback<bool> keeping(d->keepingCurrent, true);
        setCurrentCell(row, moved.column);
    });
    connect(&d->model, &GridModel::writeFailed, this, [this](const QString &m) { ui::error(this, m); });
    // A failing fetch may come while the view paints or measures; the message shows from the
    // event loop right after (or at the end of the operator's action that caused it).
    connect(&d->model, &GridModel::queryFailed, this, [this](const QString &m) {
        if (d->failures.contains(m))
            return;
        d->failures << m;
        if (d->failures.size() == 1)
            QTimer::singleShot(0, this, [this] { showFailures(); });
    });
    connect(&d->model, &GridModel::valueWritten, this,
            [this](int row, const QString &field, const QVariant &v) {
                const int c = d->model.columnOfField(field);
                if (c >= 0 && d->model.columns()[c].checkBox)
                    Q_EMIT checkToggled(row, field, v.toBool());
            });
}

TGrid::~TGrid()
{
    setModel(nullptr);
    delete d;
}

void TGrid::setQuery(const QSqlDatabase &db, const QString &select, const QString &fromWhere,
                     const Params &params, const QString &key, const QString &order)
{
    setStatement(ListStatement{db, select, fromWhere, params, key}, order);
}

namespace {
// A list read again once the server is back reads on the reopened main connection, under the
// screen's own action guard or not.
void reconnectIfLost(const QSqlDatabase &db)
{
    if (dbhouse && db.connectionName() == Tdbhouse::kMainName)
        dbhouse->reconnectIfLost();
}
} // namespace

void TGrid::setStatement(const ListStatement &statement, const QString &order)
{
    reconnectIfLost(statement.db);
    const QVariant before = currentKey();
    d->noteCurrent(this);
    d->model.setSource(statement, order);
    reloadList();
    applyColumnLayout();
    reselectNear(before);
    showFailures();
}

void TGrid::setColumns(const QList<GridColumn> &columns)
{
    reconnectIfLost(d->model.database());
    const QVariant before = currentKey();
    d->model.setColumns(columns);
    applyColumnLayout();
    reselectNear(before);
    showFailures();
}

const QList<GridColumn> &TGrid::columns() const
{
    return d->model.columns();
}
void TGrid::setWriteBackTable(const QString &table, const QString &keyColumn)
{
    d->model.setWriteBack(table, keyColumn);
}
void TGrid::setFindTable(const QString &table)
{
    d->model.setFindTable(table);
}
void TGrid::setRowColorRule(std::function<QColor(const QSqlRecord &)> rule)
{
    d->model.setRowColorRule(std::move(rule));
}
void TGrid::setEnterMovesToNextCell(bool on)
{
    d->enterNext = on;
}

QString TGrid::selectStatement(bool withOrder) const
{
    return d->model.statement(withOrder);
}
const Params &TGrid::params() const
{
    return d->model.params();
}
QSqlDatabase TGrid::database() const
{
    return d->model.database();
}
GridModel *TGrid::gridModel() const
{
    return &d->model;
}
int TGrid::columnOfField(const QString &field) const
{
    return d->model.columnOfField(field);
}
QString TGrid::lastError() const
{
    return d->model.lastError();
}

int TGrid::titleWidth(const QString &caption) const
{
    const QFontMetrics fm(horizontalHeader()->font());
    return fm.horizontalAdvance(caption) + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) +
           8;
}

namespace {
// The longest text a field of these kinds holds as offices write them: document and contract
// numbers, telephone numbers (by the field, or by a title that names a telephone: "电话号码",
// "业主电话", "手机号"), tenant names (a company name of 24 characters). Empty for any other
// field.
QString longestUsualText(const QString &field, const QString &caption)
{
    static const QStringList numbers{QStringLiteral("zdlsh"), QStringLiteral("djh"), QStringLiteral("htbh"),
                                     QStringLiteral("yjbh"), QStringLiteral("qkdh"), QStringLiteral("zdjh")};
    static const QStringList phones{QStringLiteral("sjhm"), QStringLiteral("khdh"), QStringLiteral("fkdh"),
                                    QStringLiteral("tell"), QStringLiteral("yzdhz"), QStringLiteral("lxdh"),
                                    QStringLiteral("dhhm"), QStringLiteral("yzdh")};
    static const QStringList names{QStringLiteral("fkxm"), QStringLiteral("khxm")};
    const QString f = field.toLower();
    if (numbers.contains(f))
        return QStringLiteral("HT-20261218-000012");
    if (phones.contains(f) || caption.contains(QStringLiteral("电话")) || caption.contains(QStringLiteral("手机")))
        return QStringLiteral("0755-88886666-8888");
    if (names.contains(f))
        return QString(24, QChar(0x56FD));
    return {};
}
} // namespace

int TGrid::contentWidth(const QString &field, const QString &caption) const
{
    const QString text = longestUsualText(field, caption);
    if (text.isEmpty())
        return 0;
    return fontMetrics().horizontalAdvance(text) +
           2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 8;
}

void TGrid::applyColumnLayout()
{
    const QList<GridColumn> &cols = d->model.columns();
    bool rowNumberColumn = false;
    for (int c = 0; c < cols.size(); ++c) {
        setColumnHidden(c, !cols[c].visible);
        // Never narrower than the title: a title cut off reads as another word; nor than a
        // number or name of the field's kind as offices write them.
        if (cols[c].width > 0)
            setColumnWidth(c, std::max({cols[c].width, titleWidth(cols[c].caption),
                                         cols[c].wholeText ? contentWidth(cols[c].field, cols[c].caption) : 0}));
        rowNumberColumn = rowNumberColumn || cols[c].field.isEmpty();
    }
    verticalHeader()->setVisible(!rowNumberColumn);
    updateGeometries();
    d->footer->update();
}

void TGrid::reselect(const QVariant &key)
{
    if (d->model.rowCount() == 0)
        return;
    int row = key.isValid() ? d->model.rowOfKey(key, d->placeBefore(key)) : -1;
    setCurrentRowIndex(row < 0 ? 0 : row);
}

void TGrid::refresh()
{
    reconnectIfLost(d->model.database());
    const QVariant before = currentKey();
    d->noteCurrent(this);
    if (d->model.hasSortedOrder() && canReadElsewhere(d->model.database())) {
        // The sort that no index serves is read again with the rows as they are now.
        const QList<SortKey> keys = d->model.sortKeys();
        std::vector<qint64> order;
        QString error;
        const bool read = readOrderOffThread(this, d->model, keys, &order, &error, [this] { showSorting(true); });
        showSorting(false);
        if (read) {
            d->model.setSortedOrder(keys, std::move(order), true);
            applyColumnLayout();
            reselect(before);
            showFailures();
            return;
        }
        if (!error.isEmpty())
            ui::error(this, error);
        d->model.setSortKeys({}); // cancelled or failed: the list's own order
    }
    reloadList();
    applyColumnLayout();
    reselect(before);
    showFailures();
}

void TGrid::reloadList()
{
    // The first rows of a list that no index orders under its conditions cost a sort of every
    // row the conditions take in: they are read off the window thread, which keeps answering
    // (a wide date range over a large book takes seconds).
    if (d->model.openingSortsWholeList()) {
        GridModel::Opening opening;
        QString error;
        const bool read = readOffThread(
            this, d->model.database(), QStringLiteral("正在查询..."), QStringLiteral("查询"),
            QStringLiteral("listProgress"),
            [&](const QSqlDatabase &db, const std::atomic<bool> &) { opening = d->model.readOpening(db); }, &error);
        if (read) {
            d->model.reload(&opening);
            return;
        }
        if (error.isEmpty()) { // cancelled: nothing is listed
            d->model.clear();
            return;
        }
        // Failed: read here, where the failure is reported as the list's.
    }
    d->model.reload();
}

void TGrid::clear()
{
    d->model.clear();
    applyColumnLayout();
}

int TGrid::rowCount() const
{
    return d->model.exactRowCount();
}
int TGrid::currentRowIndex() const
{
    const int r = listRow(currentIndex());
    return r >= 0 ? r : (d->current.isValid() ? d->current.row() : -1);
}

int TGrid::currentColumn() const
{
    return std::max(0, currentIndex().isValid() ? currentIndex().column()
                                                : (d->current.isValid() ? d->current.column() : 0));
}

void TGrid::regainCurrent()
{
    // The line chosen comes back into the window: the view holds it as current again, without
    // announcing a change of line (there was none).
    if (currentIndex().isValid() || !d->current.isValid() || !d->window.holds(d->current.row()))
        return;
    const QScopedValueRollback<bool> keeping(d->keepingCurrent, true);
    setCurrentIndex(d->window.fromList(d->current.row(), d->current.column()));
}

int TGrid::listRow(const QModelIndex &viewIndex) const
{
    return viewIndex.isValid() ? viewIndex.row() + d->window.first() : -1;
}

void TGrid::setWindowRows(int rows)
{
    const int current = currentRowIndex();
    d->window.setRows(rows);
    updateGeometries();
    if (current >= 0)
        setCurrentRowIndex(current);
}

int TGrid::windowRows() const
{
    return d->window.rows();
}

int TGrid::rowsShown() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

void TGrid::showTopRow(int top)
{
    // The window slides when the rows to show leave it. The view moves, not the current line:
    // it stays current where it is in the list, also when the window no longer holds it.
    const int count = d->model.rowCount();
    const int shown = rowsShown();
    top = std::clamp(top, 0, std::max(0, count - shown));
    if (top < d->window.first() || top + shown > d->window.first() + d->window.size())
        d->window.moveTo(top - (d->window.rows() - shown) / 2);
    executeDelayedItemsLayout();
    const QScopedValueRollback<bool> syncing(d->syncing, true);
    verticalScrollBar()->setValue(top - d->window.first());
    d->rowBar->setValue(top);
}

QVariant TGrid::currentKey() const
{
    const int r = currentRowIndex();
    return r < 0 ? QVariant() : d->model.value(r, d->model.keyField());
}

QVariant TGrid::value(const QString &field) const
{
    const int r = currentRowIndex();
    return r < 0 ? QVariant() : value(r, field);
}

QVariant TGrid::value(int row, const QString &field) const
{
    return d->model.value(row, field);
}
QSqlRecord TGrid::record(int row) const
{
    return d->model.record(row);
}

bool TGrid::locateKey(const QVariant &key)
{
    const int r = d->model.rowOfKey(key, d->placeBefore(key));
    if (r < 0)
        return false;
    setCurrentRowIndex(r);
    return true;
}

void TGrid::setCurrentRowIndex(int row)
{
    if (row < 0 || (row >= d->model.rowCount() && row >= d->model.exactRowCount()))
        return;
    int col = currentIndex().isValid() || d->current.isValid() ? currentColumn() : -1;
    if (col < 0 || isColumnHidden(col)) {
        col = 0;
        while (col < d->model.columnCount() && isColumnHidden(col))
            ++col;
        if (col >= d->model.columnCount())
            col = 0;
    }
    setCurrentCell(row, col);
}

void TGrid::setCurrentCell(int row, int column)
{
    d->window.reach(row, rowsShown() + 1);
    const QModelIndex idx = d->window.fromList(row, std::max(0, column));
    setCurrentIndex(idx);
    scrollTo(idx);
}

Money TGrid::footerAmount(const QString &field) const
{
    return d->model.amount(field);
}

void TGrid::setSortKeys(const QList<SortKey> &keys)
{
    const QVariant before = currentKey();
    if (d->model.sortNeedsWholeList(keys) && canReadElsewhere(d->model.database())) {
        // No index serves this order: it is read once, off the window thread, while the first
        // rows in that order are read on their own (the engine keeps only the first page's
        // worth while it sorts) and shown; cancelled or failed, the list keeps its order.
        // A whole-list order before is not kept: a cancel goes back to the list's own order.
        const QList<SortKey> previous = d->model.hasSortedOrder() ? QList<SortKey>() : d->model.sortKeys();
        const int previousRow = currentRowIndex();
        std::vector<qint64> order;
        QString error;
        // The rows shown stay, marked as being sorted, until the first rows in the new order
        // are read (off the window thread too).
        auto firstPage = [&] {
            d->model.readSortedFirstPage(keys);
            showSorting(true);
        };
        const bool read = readOrderOffThread(this, d->model, keys, &order, &error, firstPage);
        showSorting(false);
        if (!read) {
            d->model.setSortKeys(previous);
            applyColumnLayout();
            if (before.isValid())
                reselect(before);
            else if (previousRow >= 0)
                setCurrentRowIndex(previousRow);
            if (!error.isEmpty())
                ui::error(this, error);
            return;
        }
        d->model.setSortedOrder(keys, std::move(order), false);
    } else {
        d->model.setSortKeys(keys);
    }
    applyColumnLayout();
    reselectNear(before);
    showFailures();
}

void TGrid::reselectNear(const QVariant &key)
{
    // The row stays current when it is among the first rows of the list; otherwise the list
    // starts at its first row (finding a row deep in a long list costs a sort of it).
    if (d->model.rowCount() == 0)
        return;
    int row = 0;
    const int shown = std::min(d->model.rowCount(), d->model.pageSize());
    for (int r = 0; key.isValid() && r < shown; ++r)
        if (d->model.value(r, d->model.keyField()).toString() == key.toString()) {
            row = r;
            break;
        }
    setCurrentRowIndex(row);
}

QList<SortKey> TGrid::sortKeys() const
{
    return d->model.sortKeys();
}

void TGrid::showSorting(bool on)
{
    if (on) {
        d->sorting->adjustSize();
        const QRect vg = viewport()->geometry();
        d->sorting->move(vg.left() + std::max(0, (vg.width() - d->sorting->width()) / 2),
                         vg.top() + std::min(vg.height() / 3, 2 * verticalHeader()->defaultSectionSize()));
        d->sorting->raise();
    }
    d->sorting->setVisible(on);
}

void TGrid::titleClicked(int column)
{
    if (!d->sorting->isHidden())
        return; // one sort at a time: the one being read ends (or is cancelled) first
    const QList<GridColumn> &cols = d->model.columns();
    if (column < 0 || column >= cols.size() || cols[column].field.isEmpty() ||
        !isSqlIdentifier(cols[column].field))
        return;
    const QString field = cols[column].field;
    QList<SortKey> keys = d->model.sortKeys();
    int at = -1;
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].field.compare(field, Qt::CaseInsensitive) == 0)
            at = i;
    auto flip = [](Qt::SortOrder o) {
        return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    if (mods & (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (at >= 0)
            keys[at].order = flip(keys[at].order);
        else
            keys << SortKey{field, Qt::AscendingOrder};
    } else if (keys.size() == 1 && at == 0) {
        keys[0].order = flip(keys[0].order);
    } else {
        keys = {SortKey{field, Qt::AscendingOrder}};
    }
    setSortKeys(keys);
}

void TGrid::setFooterVisible(bool on)
{
    d->footerOn = on;
    updateGeometries();
}

bool TGrid::footerVisible() const
{
    if (!d->footerOn)
        return false;
    for (const GridColumn &c : d->model.columns())
        if (c.footerSum)
            return true;
    return false;
}

QString TGrid::footerText(int column) const
{
    const QList<GridColumn> &cols = d->model.columns();
    if (column < 0 || column >= cols.size() || !footerVisible())
        return {};
    const GridColumn &c = cols[column];
    if (c.footerSum) {
        if (d->model.sumPending(c.field))
            return QStringLiteral("..."); // summed off the window thread; shown when it is in
        const Money sum = d->model.amount(c.field);
        return d->model.sumFailed(c.field) ? QString() : gridDisplayText(sum.toDouble(), c.displayFormat);
    }
    if (!d->footerTexts.isEmpty())
        return d->footerTexts.value(c.field.toLower());
    // "合计:" under the first shown column that holds no sum or check box.
    for (int i = 0; i < cols.size(); ++i) {
        if (!cols[i].visible || cols[i].footerSum || cols[i].checkBox || cols[i].field.isEmpty())
            continue;
        return i == column ? QStringLiteral("合计:") : QString();
    }
    return {};
}

void TGrid::setFooterText(const QString &field, const QString &text)
{
    d->footerTexts.insert(field.toLower(), text);
    d->footer->update();
}

bool TGrid::findNext(const QString &text, const QString &field)
{
    // While a search runs off the window thread the windows stay live: a second request (the
    // find button clicked again) waits for the running one, which moves to its match.
    if (d->finding)
        return true;
    const QScopedValueRollback<bool> finding(d->finding, true);
    GridModel::FindRequest request;
    if ((d->model.countPending() || d->model.rowCount() >= d->model.offThreadSortFrom()) &&
        canReadElsewhere(d->model.database()) &&
        d->model.prepareFind(text, field, currentRowIndex(), &request)) {
        // In a long list the search reads up to the next match, which no index serves: off the
        // window thread (on a connection of its own), and the operator may cancel it.
        std::optional<GridModel::Row> hit;
        QString error;
        if (!readOffThread(
                this, d->model.database(), QStringLiteral("正在查找..."), QStringLiteral("查找"),
                QStringLiteral("findProgress"),
                [&](const QSqlDatabase &db, const std::atomic<bool> &) {
                    hit = d->model.runFind(request, db);
                },
                &error)) {
            if (!error.isEmpty())
                ui::error(this, error);
            return false;
        }
        const int r =
            hit ? d->model.placeFound(*hit, request.current ? &*request.current : nullptr, currentRowIndex())
                : -1;
        if (r < 0)
            return false;
        setCurrentRowIndex(r);
        return true;
    }
    const int r = d->model.findRow(text, field, currentRowIndex());
    if (r < 0)
        return false;
    setCurrentRowIndex(r);
    return true;
}

void TGrid::showFindDialog()
{
    if (!d->find)
        d->find = new TFindDialog(this);
    d->find->show();
    d->find->raise();
    d->find->activateWindow();
}

void TGrid::showFailures()
{
    // One message for the failures gathered so far; failures while it shows wait for the next.
    if (d->showingFailures || d->failures.isEmpty())
        return;
    d->showingFailures = true;
    const QString text = d->failures.join(QLatin1Char('\n'));
    d->failures.clear();
    ui::error(this, text);
    d->showingFailures = false;
    if (!d->failures.isEmpty())
        QTimer::singleShot(0, this, [this] { showFailures(); });
}

bool TGrid::exportToFile(const QString &path, QString *error, qint64 *cutCells)
{
    return exportGridToFile(this, path, error, cutCells);
}

void TGrid::updateGeometries()
{
    if (!d->footer) { // while the constructor sets the model up
        QTableView::updateGeometries();
        return;
    }
    if (d->inGeometry)
        return;
    d->inGeometry = true;
    QTableView::updateGeometries();
    const bool footer = footerVisible();
    const int fh = footer ? fontMetrics().height() + 8 : 0;
    // The base class laid the row header and the vertical range out for the viewport without
    // the footer. The range is set for the viewport with it before the margin takes the
    // footer's room: putting the margin back shows or hides the scroll bars by the range as
    // it stands, and a range that then changes again queues another pass (a grid about a
    // row and a half high laid itself out for ever).
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    const int count = d->window.size();
    auto setRows = [&](int viewportHeight) {
        const int shown = std::max(1, viewportHeight / rowHeight);
        verticalScrollBar()->setPageStep(shown);
        verticalScrollBar()->setRange(0, std::max(0, count - shown));
    };
    // A list longer than the window shows a scroll bar of its own over the whole list.
    const bool windowed = !d->window.whole();
    const Qt::ScrollBarPolicy policy = windowed ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    const int rw = windowed ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    const QMargins m = viewportMargins();
    if (footer)
        setRows(viewport()->height() - (fh - m.bottom()));
    if (m.bottom() != fh || m.right() != rw)
        setViewportMargins(m.left(), m.top(), rw, fh);
    if (footer) {
        const QRect vg = viewport()->geometry();
        QHeaderView *rows = verticalHeader();
        if (!rows->isHidden())
            rows->setGeometry(isRightToLeft() ? vg.right() + 1 : vg.left() - rows->width(), vg.top(),
                              rows->width(), vg.height());
        setRows(viewport()->height());
        keepLastRowShown();
    }
    d->footer->setVisible(footer);
    placeRowBar(windowed);
    d->inGeometry = false;
    placeFooter();
}

void TGrid::placeRowBar(bool windowed)
{
    d->rowBar->setVisible(windowed);
    if (!windowed)
        return;
    const QRect vg = viewport()->geometry();
    d->rowBar->setGeometry(isRightToLeft() ? vg.left() - viewportMargins().left() - d->rowBar->sizeHint().width()
                                           : vg.right() + 1,
                           vg.top(), style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), vg.height());
    const int shown = rowsShown();
    const QScopedValueRollback<bool> syncing(d->syncing, true);
    d->rowBar->setPageStep(shown);
    d->rowBar->setSingleStep(1);
    d->rowBar->setRange(0, std::max(0, d->model.rowCount() - shown));
    d->rowBar->setValue(d->window.first() + verticalScrollBar()->value());
    // Row numbers as wide as the list's last.
    if (!verticalHeader()->isHidden())
        verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance(QString::number(d->model.rowCount())) + 12);
}

void TGrid::placeFooter()
{
    // isHidden, not isVisible: a grid laid out before its window shows places its footer too.
    if (d->footer->isHidden())
        return;
    const QRect vg = viewport()->geometry();
    const int left = frameWidth();
    d->footer->setGeometry(left, vg.bottom() + 1, vg.right() + 1 - left, viewportMargins().bottom());
    d->footer->update();
}

void TGrid::keepLastRowShown()
{
    // At the end of the list the last row stands at the bottom of the rows' area, above the
    // footer; the row header would place it by its own height, which a hidden one (a "序号"
    // column numbers the rows) keeps from before the footer took its room.
    const QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() <= 0 || bar->value() != bar->maximum())
        return;
    QHeaderView *rows = verticalHeader();
    const int offset = std::max(0, rows->length() - viewport()->height());
    if (rows->offset() != offset) {
        rows->setOffset(offset);
        viewport()->update();
    }
}

void TGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy)
        keepLastRowShown();
    if (dx)
        d->footer->update();
}

void TGrid::wheelEvent(QWheelEvent *e)
{
    // Over a focused grid the wheel moves the current row, one row per notch (upward when
    // the wheel turns away from the operator).
    if (!hasFocus() || d->model.rowCount() == 0) {
        if (!d->rowBar->isHidden())
            QCoreApplication::sendEvent(d->rowBar, e); // over the whole list
        else
            QTableView::wheelEvent(e);
        return;
    }
    d->wheelRest += e->angleDelta().y();
    const int steps = d->wheelRest / 120;
    d->wheelRest -= steps * 120;
    if (steps != 0) {
        const int from = std::max(0, currentRowIndex());
        setCurrentRowIndex(std::clamp(from - steps, 0, d->model.rowCount() - 1));
    }
    e->accept();
}

QModelIndex TGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The end of a list still being counted elsewhere: Ctrl+End reads the last rows from the
    // end at once (they move when the count comes in); paging down onto the rows counted so
    // far waits for the count.
    const bool toEnd = (action == MoveEnd || action == MoveHome) && (modifiers & Qt::ControlModifier);
    if (d->model.countPending()) {
        const bool down = action == MoveDown || action == MoveNext || action == MovePageDown;
        if (action == MoveEnd && toEnd)
            d->model.placeEnd();
        else if (down && currentRowIndex() + rowsShown() >= d->model.rowCount() - 1)
            d->model.exactRowCount();
    }
    // The window holds the rows the move may reach (a page either way), or the end it goes to.
    if (toEnd)
        d->window.moveTo(action == MoveHome ? 0 : d->model.rowCount());
    else if (currentRowIndex() >= 0)
        d->window.reach(currentRowIndex(), 2 * rowsShown() + 2);
    if (!currentIndex().isValid() && toEnd && d->window.size() > 0) {
        // The current row was left outside the window: the move starts from the end itself.
        int column = action == MoveHome ? 0 : d->window.columnCount() - 1;
        while (column >= 0 && column < d->window.columnCount() && isColumnHidden(column))
            column += action == MoveHome ? 1 : -1;
        return d->window.index(action == MoveHome ? 0 : d->window.size() - 1, std::max(0, column));
    }
    return QTableView::moveCursor(action, modifiers);
}

void TGrid::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState) {
        if (d->enterNext && currentIndex().isValid()) {
            int row = currentRowIndex();
            int col = currentIndex().column();
            do {
                if (++col >= d->model.columnCount()) {
                    col = 0;
                    if (++row >= d->model.rowCount())
                        return;
                }
            } while (isColumnHidden(col));
            setCurrentCell(row, col);
        } else if (currentRowIndex() >= 0) {
            Q_EMIT rowActivated(currentKey());
        }
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Find)) {
        showFindDialog();
        e->accept();
        return;
    }
    const int first = d->window.first();
    QTableView::keyPressEvent(e);
    if (d->window.first() != first) {
        // The window moved under the current row: it is placed again with the rows laid out.
        executeDelayedItemsLayout();
        scrollTo(currentIndex());
    }
}

} // namespace tv
