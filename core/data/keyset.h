#pragma once
// Reading a list by key (keyset pages): the rows after a known row are those whose sort keys
// come after that row's keys, so any page costs one index range, however deep it lies. The
// row key is always the last sort key, so rows never tie. NULLs keep the engine's own place
// (SQLite: first when ascending; PostgreSQL: last when ascending) so the plain indexes serve
// the order on both engines; the conditions below follow that placement.
#include "core/data/db.h"

#include <QList>
#include <QVariant>

namespace tv::keyset {

struct Key {
    QString field; // an output column of the list's statement
    bool descending = false;
    bool operator==(const Key &o) const { return field == o.field && descending == o.descending; }
};

// Parses an ORDER BY list of plain columns ("a.fjbh desc, iid"; a table prefix is dropped) and
// appends `rowKey` (in the direction of the last key) when the list does not hold it. False when a part is
// anything else (an expression, a NULLS clause), or `rowKey` is not a plain column.
bool parseOrder(const QString &order, const QString &rowKey, QList<Key> *keys);

// The keys in the opposite order (the list read from its end backwards).
QList<Key> reversed(const QList<Key> &keys);

// "a desc, b asc, iid asc", each column with `prefix` ("tv_q.").
QString orderBy(const QList<Key> &keys, const QString &prefix = QString());

// A list statement without its ORDER BY, and its order by plain columns ending on the row key
// (empty keys: the list cannot be read by key).
struct List {
    QString sql;
    QList<Key> keys;
};

// A condition and its parameters.
struct Piece {
    QString condition;
    Params params;
};

// The rows after the row whose key values are `values` (one per key, in order), with the
// row itself too when `inclusive`. With `split`, a leading key whose NULLs sit on the other
// side of the row gives two pieces that follow each other in the list's order (the bounded
// range first, then the NULLs), so each piece runs on one index range; without, one piece.
QList<Piece> after(Engine e, const QList<Key> &keys, const QList<QVariant> &values, bool inclusive,
                   bool split, const QString &prefix = QString());

} // namespace tv::keyset
