#pragma once
// Placing rows of a list read by key. The place of a row is the count of the rows before it in
// the list's order, which an index of the order bounds; in a long list the rows on either side
// are counted only up to a bound, and a row further from both ends is shown where it is
// expected while its side is counted on a connection of its own. KnownPlaces keeps the sort
// key values of a bounded number of placed rows, from which pages are read by key.
#include "core/data/keyset.h"
#include "core/data/liststatement.h"

#include <QSet>
#include <map>

namespace tv {

// Rows whose places are known, with their sort key values: at most kMost, those nearest the
// row noted last, however long the list. A place only expected (see RowPlacer) is provisional,
// and so are the pages read from one.
class KnownPlaces {
public:
    using Row = QList<QVariant>;
    static constexpr int kMost = 1024;

    void note(int row, const Row &keys, bool provisional = false);
    const Row *at(int row) const;
    int size() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    // The nearest known rows around `row`: the first at or after it and the last before it
    // (-1 when none).
    std::pair<int, int> around(int row) const;
    void clear();
    void dropFrom(int row); // the places of `row` and after
    bool isProvisional(int row) const { return m_provisionalRows.contains(row); }

    void notePage(int pageNo, bool provisional);
    void forgetPage(int pageNo) { m_provisionalPages.remove(pageNo); }
    // True when `row` stands at a provisional place, or on a page read from one.
    bool pending(int row, int pageSize) const;
    bool hasProvisional() const { return !m_provisionalRows.isEmpty() || !m_provisionalPages.isEmpty(); }
    void dropProvisional(); // the places stay; they are no longer provisional
    void forgetProvisional(); // the provisional places go; their pages are taken first
    QSet<int> takeProvisionalPages() { return std::exchange(m_provisionalPages, {}); }
    // The provisional places move by `delta`; those that leave [0, count) go.
    void moveProvisional(int delta, int count);

private:
    std::map<int, Row> m_rows;
    QSet<int> m_provisionalRows;
    QSet<int> m_provisionalPages;
};

class RowPlacer {
public:
    using Row = QList<QVariant>;
    // `keys`: the list's order, ending on the row key.
    RowPlacer(ListStatement list, QList<keyset::Key> keys);

    // The rows before (after) the row whose sort key values are `keys`, counting no further
    // than `limit` (none: all).
    qint64 countBefore(const Row &keys, qint64 limit = -1) const;
    qint64 countAfter(const Row &keys, qint64 limit = -1) const;
    // The rows after `first` up to and including `last`, counting no further than `limit`.
    qint64 countBetween(const Row &first, const Row &last, qint64 limit) const;
    // The planner's estimate of the rows before the row (PostgreSQL; -1 on SQLite, inside a
    // transaction, or when the planner cannot say).
    qint64 estimateBefore(const Row &keys) const;
    qint64 estimateAfter(const Row &keys) const;

    // What is known of the list when a row is placed.
    struct Situation {
        int count = 0;             // the rows of the list (a lower bound while it is counted)
        bool countPending = false; // the list is being counted elsewhere
        int lastCount = -1;        // its count when last known (-1: none)
        int assumedCount = -1;     // the count places are being put from (-1: none)
        bool provisional = false;  // a place may be only expected (the caller shows it so)
        bool elsewhere = false;    // another connection can count the rows
        qint64 longFrom = 0;       // lists at least this long are long
        qint64 bound = 0;          // how far a long list is counted for a place
    };
    struct Placement {
        int row = 0;
        bool provisional = false; // moved when the count (or the side's count) comes in
        int assumedCount = -1;    // the count a provisional place was put from (-1: none)
        // Shown where expected while the rows on one side are counted elsewhere with
        // `sideCount` (after the row when `fromEnd`, else before it).
        bool expected = false;
        bool fromEnd = false;
        QString sideCount;
        Params sideParams;
    };
    // The place of the row with sort key values `keys`. In a long list whose count is known the
    // rows after it are counted instead when fewer are expected there (`near`, where the row
    // stood before the list was read again, says so; else on PostgreSQL the planner's
    // estimate). With `provisional` and another connection, a long list is counted only up to
    // the bound on either side (a row near an end is placed at once; `hintKeys` at `hintRow`, a
    // row whose place is known, places a row near it); any other row is expected where it stood
    // (`near`), else at the planner's estimate (PostgreSQL), else in the middle, while its side
    // is counted elsewhere. A list still being counted places a row near its end from its last
    // count, moved by the difference when the new count is in.
    Placement place(const Row &keys, const Situation &s, int near = -1, const Row *hintKeys = nullptr,
                    int hintRow = -1) const;

private:
    keyset::Piece side(const Row &keys, bool after, bool inclusive = false) const;
    qint64 count(const keyset::Piece &piece, qint64 limit) const;
    qint64 estimate(const keyset::Piece &piece) const;
    QString rowsWhere() const;

    ListStatement m_list;
    QList<keyset::Key> m_keys;
};

} // namespace tv
