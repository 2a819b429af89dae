#include "core/data/keyset.h"

#include <QRegularExpression>

namespace tv::keyset {

namespace {
bool plainName(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// Whether the NULLs of a key come before every value in the list's order.
bool nullsFirst(Engine e, const Key &k)
{
    // SQLite sorts NULL below every value, PostgreSQL above.
    return k.descending == (e == Engine::Postgres);
}

struct Builder {
    Engine e;
    const QList<Key> &keys;
    const QList<QVariant> &values;
    bool inclusive;
    QString prefix;
    Params params;

    QString param(int i)
    {
        const QString name = QStringLiteral("tv_k%1").arg(i);
        params << Param{name, bindable(values[i])};
        return QLatin1Char(':') + name;
    }
    QString column(int i) const { return prefix + keys[i].field; }
    QString last(int i)
    {
        const QString op = keys[i].descending ? QStringLiteral("<") : QStringLiteral(">");
        return column(i) + QLatin1Char(' ') + op + (inclusive ? QStringLiteral("=") : QString()) +
               QLatin1Char(' ') + param(i);
    }
    // Keys i.. after the values, over the non-NULL values of key i (v not NULL).
    QString bounded(int i)
    {
        const QString c = column(i);
        const QString p = param(i);
        const QString op = keys[i].descending ? QStringLiteral("<") : QStringLiteral(">");
        // The first term bounds the index range; the second steps past the equal values.
        return QStringLiteral("(%1 %2= %3 and (%1 %2 %3 or %4))").arg(c, op, p, rest(i + 1));
    }
    QString rest(int i)
    {
        if (i == keys.size() - 1)
            return last(i);
        const QString c = column(i);
        if (!values[i].isNull()) {
            const QString b = bounded(i);
            return nullsFirst(e, keys[i]) ? b : QStringLiteral("(%1 or %2 is null)").arg(b, c);
        }
        if (nullsFirst(e, keys[i]))
            return QStringLiteral("(%1 is not null or (%1 is null and %2))").arg(c, rest(i + 1));
        return QStringLiteral("(%1 is null and %2)").arg(c, rest(i + 1));
    }
};
} // namespace

bool parseOrder(const QString &order, const QString &rowKey, QList<Key> *keys)
{
    keys->clear();
    if (!plainName(rowKey))
        return false;
    for (const QString &part : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        if (words.isEmpty() || words.size() > 2)
            return false;
        const QString field = words[0].section(QLatin1Char('.'), -1);
        if (!plainName(field) || words[0].count(QLatin1Char('.')) > 1)
            return false;
        Key k{field, false};
        if (words.size() == 2) {
            const QString dir = words[1].toLower();
            if (dir == QLatin1String("desc"))
                k.descending = true;
            else if (dir != QLatin1String("asc"))
                return false;
        }
        for (const Key &o : *keys)
            if (o.field.compare(field, Qt::CaseInsensitive) == 0)
                return false;
        keys->append(k);
        if (field.compare(rowKey, Qt::CaseInsensitive) == 0)
            return true; // the row key is unique: nothing after it changes the order
    }
    // The row key breaks ties in the direction of the last key, so that one index of the
    // sort column (which ends on the row key) serves the whole order both ways.
    keys->append(Key{rowKey, !keys->isEmpty() && keys->last().descending});
    return true;
}

QList<Key> reversed(const QList<Key> &keys)
{
    QList<Key> out = keys;
    for (Key &k : out)
        k.descending = !k.descending;
    return out;
}

QString orderBy(const QList<Key> &keys, const QString &prefix)
{
    QStringList parts;
    for (const Key &k : keys)
        parts << prefix + k.field + (k.descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
    return parts.join(QStringLiteral(", "));
}

QList<Piece> after(Engine e, const QList<Key> &keys, const QList<QVariant> &values, bool inclusive,
                   bool split, const QString &prefix)
{
    Q_ASSERT(keys.size() == values.size() && !keys.isEmpty());
    Builder b{e, keys, values, inclusive, prefix, {}};
    if (!split || keys.size() == 1)
        return {Piece{b.rest(0), b.params}};
    const QString c = b.column(0);
    const bool first = nullsFirst(e, keys[0]);
    if (!values[0].isNull()) {
        Piece range{b.bounded(0), b.params};
        if (first)
            return {range};
        return {range, Piece{c + QStringLiteral(" is null"), {}}};
    }
    Piece nulls{QStringLiteral("(%1 is null and %2)").arg(c, b.rest(1)), b.params};
    if (first)
        return {nulls, Piece{c + QStringLiteral(" is not null"), {}}};
    return {nulls};
}

} // namespace tv::keyset
