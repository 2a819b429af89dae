#pragma once
// Reading a list in pages. A list whose order is plain columns ending on the row key is read
// by key: each page continues after the last row of its neighbour (or before the first), or
// from the nearest row whose place is known, so a page costs one index range however deep it
// lies; other lists are read by position. The pages read are kept, at most a bounded number,
// the least recently used going first. Nothing holds a cursor open between pages, so it works
// alike on SQLite and on PostgreSQL (whose driver reads a whole result at once).
#include "core/data/keyset.h"
#include "core/data/liststatement.h"

#include <QColor>
#include <QHash>
#include <QSqlRecord>
#include <optional>
#include <vector>

namespace tv {

class KnownPlaces;

// PostgreSQL plans a statement it has prepared for any values after a few runs; in such a plan
// a contains search looks no more selective than a default guess, and a page of a date range
// sorts the whole range. While this lives, statements on the connection are planned for their
// values.
class PlanForValues {
public:
    PlanForValues(const QSqlDatabase &db, bool on);
    ~PlanForValues();
    PlanForValues(const PlanForValues &) = delete;
    PlanForValues &operator=(const PlanForValues &) = delete;

private:
    QSqlDatabase m_db;
    bool m_on;
};

class PageReader {
public:
    using Row = QList<QVariant>;
    struct Page {
        std::vector<Row> rows;
        mutable std::vector<std::optional<QColor>> colors; // painted by a rule, when asked
        quint64 lastUse = 0;
    };

    PageReader() = default;
    explicit PageReader(ListStatement list);
    const ListStatement &list() const { return m_list; }
    // The list's order as plain output columns ending on the row key (empty: it is read by
    // position).
    void setKeys(QList<keyset::Key> keys) { m_keys = std::move(keys); }
    const QList<keyset::Key> &keys() const { return m_keys; }
    bool byKey() const { return !m_keys.isEmpty(); }
    // "tv_q.a, tv_q.iid": the key columns of the order.
    QString keyColumns() const;
    // The sort key values of a row read with every field in `fields`.
    Row keysOf(const Row &values, const QSqlRecord &fields) const;

    // Up to `limit` rows after (`backward`: before, in reverse order) the row whose key values
    // are `anchor` (with it when `inclusive`), or from the start (end) of the list when there is
    // none; `narrow` reads only the key values; `extraCondition` (with `extra`) narrows the
    // rows. Read on `on` when given (another connection, from any thread), else on the list's.
    std::vector<Row> readByKey(const Row *anchor, bool backward, bool inclusive, qint64 limit, bool narrow,
                               const QString &extraCondition = QString(), const Params &extra = {},
                               const QSqlDatabase *on = nullptr) const;
    // The statements of such a read: each piece's condition holds a whole statement.
    QList<keyset::Piece> statements(const Row *anchor, bool backward, bool inclusive, bool narrow,
                                    const QString &extraCondition) const;
    // The rows [first, last) of the list in its order, read from the nearest row whose place is
    // known in `known` (or from either end; `end` is the count, -1 while it is not known). A
    // range far from them all is reached by reading the key values alone up to it, noting
    // the place of every page boundary on the way. *provisional: read from a place that is
    // only expected.
    std::vector<Row> readRange(qint64 first, qint64 last, qint64 end, KnownPlaces &known,
                               bool *provisional = nullptr) const;
    // The rows [offset, offset + limit) in the order `orderBy`, by position; *fields receives
    // the statement's fields.
    std::vector<Row> readByPosition(const QString &orderBy, qint64 offset, int limit,
                                    QSqlRecord *fields = nullptr) const;
    // The sort key values of the row whose row key is `key`; none when the list lacks it.
    std::optional<Row> keysOfKey(const QVariant &key) const;
    // SQLite's plan for reading the page after the row with key values `keys` (one line a step).
    QStringList plan(const Row &keys) const;

    // The pages kept.
    void setPageSize(int rows) { m_pageSize = rows; }
    int pageSize() const { return m_pageSize; }
    // A kept page (now the most recently used), else nullptr.
    const Page *cached(int pageNo) const;
    Page *find(int pageNo);
    bool has(int pageNo) const { return m_pages.contains(pageNo); }
    // Keeps a page read; when too many are kept, the least recently used goes (*dropped: its
    // number, else -1).
    const Page &keep(int pageNo, Page page, int *dropped = nullptr) const;
    void drop(int pageNo) { m_pages.remove(pageNo); }
    void dropAll() { m_pages.clear(); }
    void dropAllButFirst();
    // The place of the kept row whose value at `field` is `key` as text; -1 when none.
    int findKept(int field, const QString &key) const;
    void clearColors();

private:
    ListStatement m_list;
    QList<keyset::Key> m_keys;
    int m_pageSize = 256;
    int m_maxPages = 64;
    mutable QHash<int, Page> m_pages;
    mutable quint64 m_useClock = 0;
};

} // namespace tv
