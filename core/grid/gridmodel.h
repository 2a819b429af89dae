#pragma once
// The model behind TGrid, over the parts that do the work: a PageReader reads the list in
// pages by key and keeps them, a RowPlacer places a row by counting the rows on one side of
// it, ListTotals reads the count and the footer sums in one aggregate, SortPlanner decides how
// a sort is read and ListFinder finds a text. The model holds what the view sees: the rows
// counted so far, the places known, the columns, values written back by key, and the answers
// of the reads run off the window thread.
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/fieldtext.h"
#include "core/data/keyset.h"
#include "core/data/liststatement.h"
#include "core/grid/listfinder.h"
#include "core/grid/pagereader.h"
#include "core/grid/rowplacer.h"
#include "core/grid/sideconnection.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QSqlRecord>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tv {

struct GridColumn {
    QString field; // column (or alias) of the query; empty: the row number ("序号")
    QString caption;
    int width = 80;
    bool visible = true;
    bool readOnly = true;   // false: the operator edits (or ticks) it and it is written back
    bool checkBox = false;  // a boolean column shown as a check box and written back
    bool footerSum = false; // an amount summed in the footer ("合计:"), in whole cents
    QString displayFormat;  // e.g. "0.00" or "#,##0.00"; empty: as the value reads
    // Widened to show a document number, telephone number or tenant name of usual length
    // whole; false where a window must show all its columns at once instead.
    bool wholeText = true;
};

// A shown (or hidden) read-only column.
inline GridColumn gridColumn(const QString &field, const QString &caption, int width = 80,
                             bool visible = true)
{
    GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.visible = visible;
    // A price (dj) computed per square metre has more decimals than a list can show.
    if (field.compare(QLatin1String("dj"), Qt::CaseInsensitive) == 0)
        c.displayFormat = kPriceFormat;
    return c;
}

// From how many rows a list reads its count and footer sums, an unindexed sort and a find off
// the window thread. The owner of a model may set others (a test does, to see those reads on a
// short list); the program keeps these.
struct GridThresholds {
    int asyncTotalsFrom = 20000;
    int offThreadSortFrom = 50000;
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject *parent = nullptr);
    ~GridModel() override;

    // A new statement and the list's own order (empty: by the row key); reload() runs it.
    void setSource(const ListStatement &list, const QString &order = QString());
    // Columns in grid order; a column with an empty field shows the row number ("序号").
    // With no columns given, every field of the statement is a column.
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const;
    void setWriteBack(const QString &table, const QString &keyColumn);
    // The table whose rows the list shows, the list's key being that table's key: a find in
    // one of its columns that has a search index (core/data/searchindex.h) uses it. Kept
    // when the statement changes.
    void setFindTable(const QString &table);
    QString findTable() const { return m_findTable; }
    void setRowColorRule(std::function<QColor(const QSqlRecord &)> rule);
    // A check-box column whose ticks the screen holds, not the rows: every row shows ticked
    // exactly when `ticked` says so for the row's value of `byField`, whichever page it is
    // read in. Ticking a row writes nothing (valueWritten tells the screen, which updates what
    // it holds). Kept when the statement changes; an empty field drops the rule.
    void setTickRule(const QString &field, const QString &byField,
                     std::function<bool(const QVariant &)> ticked);
    // Repaints the ticks after the screen changed many at once ("全选").
    void ticksChanged();
    void setPageSize(int rows);
    int pageSize() const { return m_reader.pageSize(); }

    // Sorting by column titles: empty means the list's own order. Reads the first rows in
    // the new order; the count and the totals stay.
    void setSortKeys(const QList<SortKey> &keys);
    const QList<SortKey> &sortKeys() const { return m_sort; }

    // A sort that no index serves makes the engine sort the whole list for every page it
    // reads. Such a sort is read once, as the row keys of the whole list in that order (on
    // another connection, off the window thread), and the pages are then read by those keys.
    // True when `keys` is such a sort for this list: the plan for the first page sorts the
    // list (SQLite: "USE TEMP B-TREE FOR ORDER BY"; PostgreSQL: a Sort node even with sorting
    // priced out, so no index serves the order), the list has at least offThreadSortFrom()
    // rows and integer row keys.
    bool sortNeedsWholeList(const QList<SortKey> &keys) const;
    // The first page of such a sort, read on a connection of its own off the window thread
    // while the whole order is read: the rows shown stay as they are until it comes in, then
    // the list shows its first rows in the order `keys` (firstRowsSorted()). Dropped when the
    // list is sorted, reloaded or changed before.
    void readSortedFirstPage(const QList<SortKey> &keys);
    bool sortedFirstPagePending() const { return m_sortPageRead != nullptr; }
    // The row keys of the whole list in the order `keys`, read on `db`; stops with an error
    // when *cancel is set while the rows are read. Safe to call from another thread while
    // the list is not changed.
    std::vector<qint64> readOrder(const QSqlDatabase &db, const QList<SortKey> &keys,
                                  const std::atomic<bool> *cancel = nullptr) const;
    // Sorts by `keys` in the order read by readOrder(); with `recount`, the totals are read
    // again too (a refresh). The order holds until the list is sorted, reloaded or changed.
    void setSortedOrder(const QList<SortKey> &keys, std::vector<qint64> order, bool recount);
    bool hasSortedOrder() const { return m_ordered; }
    void setThresholds(const GridThresholds &thresholds);
    const GridThresholds &thresholds() const { return m_thresholds; }
    int offThreadSortFrom() const { return m_thresholds.offThreadSortFrom; }

    // What reload() reads first: the rows counted up to the bound a long list is counted to at
    // once, and the first page with the statement's fields.
    struct Opening {
        int counted = 0;
        std::vector<QList<QVariant>> rows;
        QSqlRecord fields;
    };
    // True when those reads take as long as the rows the conditions take in: the engine would
    // sort every one of them for the first page (no index serves the list's order under its
    // conditions). They are then read off the window thread (readOpening, reload(&opening)).
    bool openingSortsWholeList() const;
    // Those reads on `db`, on any thread.
    Opening readOpening(const QSqlDatabase &db) const;
    // Runs the count and totals again and drops every fetched page; `opening`, read elsewhere,
    // takes the place of its reads.
    void reload(const Opening *opening = nullptr);
    void clear();
    bool isActive() const { return m_active; }
    QString lastError() const { return m_lastError; }
    // True when the total of `field` could not be read (the footer then shows nothing).
    bool sumFailed(const QString &field) const;
    // The row count and the footer sums of a long list are read on a connection of their own,
    // off the window thread, while the list shows. True while `field` (any footer field when
    // empty) is still being summed; totalsChanged() follows when done.
    bool sumPending(const QString &field = QString()) const;
    // Waits until the count and the sums being read are in.
    void waitForTotals() const;
    // While the count of a long list is read elsewhere, rowCount() is a lower bound (the rows
    // counted at once, a whole number of pages); the rows after it are inserted when the count
    // comes in, and totalsChanged() follows.
    bool countPending() const { return m_countPending; }
    // Waits until the count is in; the exact number of rows.
    int exactRowCount() const;
    // The last row without waiting for the count: while the list is counted elsewhere, its
    // last rows are read by key from the end and stand at the expected end (where the list
    // ended when last counted, else after the rows counted so far) until the count comes in
    // and moves them by the difference (placesMoved). The last row is rowCount() - 1 after it.
    void placeEnd() const;
    // True while `row` stands at a place that is only expected (see rowOfKey): its row number
    // is not shown until the place is counted and placesMoved() has moved it there.
    bool placePending(int row) const;
    // Waits until the places being counted (and the count) are in; the rows placed at an
    // expected place then stand where they belong.
    void waitForPlaces() const;
    // Lists of at least this many rows have their count and footer sums read off the window
    // thread.
    int asyncTotalsFrom() const { return m_thresholds.asyncTotalsFrom; }
    // How far the rows on either side of a row of a long list are counted on the window
    // thread when it is placed (a row nearer an end than this is placed at once), for lists
    // summed off the window thread from `longFrom` rows.
    static int placeCountBound(const QSqlDatabase &db, int longFrom = GridThresholds{}.asyncTotalsFrom);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order) override;

    QSqlRecord recordTemplate() const { return m_template; }
    QSqlRecord record(int row) const;
    QVariant value(int row, const QString &field) const;
    // The same when the row's page is read and kept, without reading (invalid otherwise).
    QVariant keptValue(int row, const QString &field) const;
    int columnOfField(const QString &field) const; // -1 when no column shows it
    QString keyField() const { return list().key; }

    // The amount a field sums to over the list's conditions (exact on PostgreSQL, rounded to
    // cents on SQLite); fields summed in the footer come with the count.
    Money amount(const QString &field) const;
    bool isFooterField(const QString &field) const;

    // The statement with its current ORDER BY (the row key last), and its parameters.
    QString statement(bool withOrder = true) const;
    QString orderBy() const;
    const Params &params() const { return list().params; }
    QSqlDatabase database() const { return list().db; }
    // The list's order as plain output columns ending on the row key; empty when the order
    // names anything else (such a list is read by position instead).
    QList<keyset::Key> keysetKeys() const;
    // SQLite's plan for reading the page that follows `row` (one line per step); empty on
    // PostgreSQL and for lists read by position.
    QStringList pagePlan(int row) const;

    // The row (in the current order) whose key equals `key`, -1 when none. `near`: where the
    // row stood before the list was read again, if known. In a long list a row far from both
    // ends is shown at once where it is expected while its place is counted off the window
    // thread (placePending; placesMoved follows).
    int rowOfKey(const QVariant &key, int near = -1) const;
    // The row of `key` among the rows read and kept, without reading (-1 when not kept).
    int keptRowOfKey(const QVariant &key) const;
    // The first row after `afterRow` (wrapping to the top) whose text in `field` (every shown
    // column when empty) contains `text`, case-blind; -1 when none.
    int findRow(const QString &text, const QString &field, int afterRow) const;

    // Find in three steps, for a search run on another connection off the window thread:
    // prepareFind (window thread) notes the condition and the current row's keys, and is false
    // when the list is searched another way (findRow then); runFind reads the first matching
    // row after the current one (else from the top) on `db`, from any thread while the list
    // is not changed; placeFound gives that row's place in the list (-1 when none).
    using Row = QList<QVariant>;
    using FindRequest = tv::FindRequest;
    static constexpr qint64 indexedFindMost() { return ListFinder::indexedFindMost(); }
    bool prepareFind(const QString &text, const QString &field, int afterRow, FindRequest *request) const;
    std::optional<Row> runFind(const FindRequest &request, const QSqlDatabase &db) const;
    // `from`: the row the search started after (the current row) and its keys, when its place
    // is known; a match near it is placed from it.
    int placeFound(const Row &keys, const Row *fromKeys = nullptr, int fromRow = -1) const;

    // The rows whose places (sort key values) are kept to read the pages near them by key:
    // at most kMostKnownPlaces, the nearest the row placed last, however long the list.
    static constexpr int kMostKnownPlaces = KnownPlaces::kMost;
    int placesKnown() const { return m_places.size(); }

    // Writes a value of a row back to its table by key (throws tv::Error).
    void writeValue(int row, const QString &field, const QVariant &value);

Q_SIGNALS:
    void totalsChanged();
    // Rows placed before the count of a list read again came in were placed from the count it
    // had before; the count came out `delta` rows longer (shorter), and those rows (and the
    // current row among them) have moved by `delta`.
    void placesMoved(int delta);
    void writeFailed(const QString &message);
    // A statement of the list failed (opening, counting, a later page, a total, a sort);
    // emitted once per failure with the database's message. After a page failed no further
    // page is asked for, nor a total that failed again, until the list is reloaded or sorted.
    void queryFailed(const QString &message) const;
    void valueWritten(int row, const QString &field, const QVariant &value);
    // The first page of a sort read off the window thread is shown (readSortedFirstPage).
    void firstRowsSorted();

private:
    using Page = PageReader::Page;
    const ListStatement &list() const { return m_reader.list(); }
    const Page *page(int pageNo) const;
    const QList<QVariant> *rowValues(int row) const;
    void remapColumns();
    void computeTotals(bool withCount, const int *counted = nullptr);
    qint64 openingCountBound() const;
    void computeTotalsAtOnce(bool withCount, const QStringList &sumFields);
    void startTotals(bool withCount, const QStringList &sumFields);
    void applyCount(const std::shared_ptr<SideRead> &read) const;
    void applySums(const std::shared_ptr<SideRead> &read) const;
    void dropTotalsJob() const;
    QString keyText(const QList<QVariant> &values) const;
    int scanRows(const std::function<bool(const QList<QVariant> &)> &match, int from, int to) const;
    void dropPages();
    void applyOverrides(Row &vals) const;
    bool keysetReady() const;
    Row keysOf(const Row &vals) const;
    void remember(int row, const Row &keys, bool provisional = false) const;
    int countBefore(const Row &keys, bool *provisional = nullptr, int near = -1,
                    const Row *hintKeys = nullptr, int hintRow = -1) const;
    void settlePlaces(int count) const;
    void startPlace(const QString &sql, const Params &params, bool fromEnd) const;
    void applyPlace(const std::shared_ptr<SideRead> &read) const;
    void waitForPlace() const;
    void dropPlaceJob() const;
    bool reachRow(int row) const;
    void reportFailure(const Error &e) const;
    bool isTickRuleColumn(const GridColumn &c) const;
    std::vector<Row> readOrderedPage(int pageNo) const;
    const Page &keepPage(int pageNo, Page p, bool provisional) const;
    void applySortedFirstPage(const std::shared_ptr<SideRead> &read, std::vector<Row> rows);
    void dropSortPageJob() const;

    // The list's statement, its pages and the places known in it.
    mutable PageReader m_reader;
    QString m_order;
    mutable KnownPlaces m_places;
    mutable bool m_keysResolved = false; // the order by key, resolved when the first page came
    QList<GridColumn> m_explicit;  // as given
    QList<GridColumn> m_effective; // as shown
    QList<int> m_colField;         // record index of each column, -1 for row numbers
    QString m_writeTable, m_writeKey;
    QString m_findTable;
    std::function<QColor(const QSqlRecord &)> m_colorRule;
    QString m_tickField, m_tickBy;
    std::function<bool(const QVariant &)> m_ticked;
    QList<SortKey> m_sort;
    QSqlRecord m_template;
    mutable int m_count = 0;
    mutable bool m_countPending = false; // m_count is a lower bound until the count's answer
    // The exact count of this statement when last known (-1: none). While the list is read
    // again and counted elsewhere, a row near the end is placed from it and the count of the
    // rows after the row; such places are provisional (m_assumedCount) until the new count
    // comes in and moves them by the difference.
    mutable int m_lastCount = -1;
    mutable int m_assumedCount = -1;
    // A row placed in a long list is shown at once where it is expected (m_placedAt) while the
    // rows on one side of it (after it when m_placeFromEnd) are counted elsewhere; with that
    // count (and the list's, when that is read too) settlePlaces moves it to its place.
    mutable std::shared_ptr<SideRead> m_placeRead;
    mutable bool m_placeFromEnd = false;
    mutable int m_placedAt = -1;
    bool m_active = false;
    mutable QHash<QString, Money> m_sums;
    QHash<QString, QHash<QString, QVariant>> m_overrides; // key text -> field -> value
    mutable QString m_lastError;
    mutable bool m_fetchFailed = false; // a page fetch failed since the last reload or sort
    std::vector<qint64> m_sorted;       // row keys in the sorted order (m_ordered)
    bool m_ordered = false;
    mutable QSet<QString> m_failedSums;            // lower-case fields whose total failed
    mutable std::shared_ptr<SideRead> m_totalsRead; // the count and footer sums read elsewhere
    mutable bool m_totalsCount = false;            // it reads the count first
    mutable QStringList m_pendingSums;             // lower-case fields it sums
    mutable std::shared_ptr<SideRead> m_sortPageRead; // the keys of a sort's first page
    QList<SortKey> m_sortPageKeys;                    // that sort
    GridThresholds m_thresholds;
};

} // namespace tv
