/*
 * Reads the units for the board with one query and decides for each which picture its tile shows.
 * boardTiles adds a condition for each filter that is set, then passes each row to tileState with
 * the way the board is being filled. That way matters twice: it selects the column that marks a
 * reservation and the handling of the alarm date, and it sets the order of the tiles.
 */
#include "leasing/data/boarddata.h"

#include "core/data/db.h"
#include "leasing/data/letting.h"

namespace tv::leasing {

TileState tileState(Filling filling, const QString &fjzt, const QString &fjydzt, const QDate &yjrq,
                    const QDate &today)
{
    // These two fillings take the reservation from fjydzt, the other two from fjzt. A reservation
    // is tested first, so with OnShow a unit that is free in fjzt but reserved in fjydzt shows as
    // reserved.
    const bool byFlag = filling == Filling::OnShow || filling == Filling::Refresh;
    if (byFlag ? fjydzt == kReserved : fjzt == kReserved)
        return TileState::Reserved;
    if (fjzt == kFree)
        return TileState::Free;
    switch (filling) {
    case Filling::OnShow:
    case Filling::TreeClick:
        // An empty alarm date counts as reached.
        return !yjrq.isValid() || today >= yjrq ? TileState::Alarm : TileState::Let;
    case Filling::Refresh:
        return TileState::Let;
    case Filling::Search:
        // Unlike above, an empty date gives no alarm here, and the unit must be let. With an alarm
        // date of 10 May, the tile turns to Alarm on 10 May itself.
        return yjrq.isValid() && yjrq <= today && fjzt == kLet ? TileState::Alarm : TileState::Let;
    }
    return TileState::Let;
}

QList<Tile> boardTiles(const QSqlDatabase &db, Filling filling, const BoardFilter &filter, const QDate &today)
{
    QString sql = QStringLiteral("select fjbh, fjyt, fjzt, fjydzt, yjrq from zf_fjb where 1 = 1");
    Params p;
    if (filter.node) {
        // The node may be stored at any level of the tree, so each level column is compared with
        // it; the parentheses keep these alternatives apart from the other conditions.
        QStringList any;
        for (const char *c : {"fid", "jiid", "fid2", "fid3", "fid4", "fid5", "fid6", "fid7", "fid8"})
            any << QString::fromLatin1(c) + QStringLiteral(" = :node");
        sql += QStringLiteral(" and (") + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
        p.append({QStringLiteral("node"), *filter.node});
    }
    if (filter.number) {
        sql += QStringLiteral(" and fjbh = :fjbh");
        p.append({QStringLiteral("fjbh"), filter.number->trimmed()});
    }
    if (filter.state) {
        sql += QStringLiteral(" and fjzt = :fjzt");
        p.append({QStringLiteral("fjzt"), *filter.state});
    }
    if (filter.limit.limited()) {
        sql += QStringLiteral(" and ssqy = :ssqy");
        p.append({QStringLiteral("ssqy"), filter.limit.region});
    }
    // iid settles the order of units that share a number, so that it doesn't change between
    // fillings.
    sql += filling == Filling::TreeClick ? QStringLiteral(" order by iid")
                                         : QStringLiteral(" order by fjbh, iid");
    Query q(db, sql, p);
    q.exec();
    QList<Tile> tiles;
    while (q.next()) {
        Tile t;
        // The positions 0 to 4 follow the select list above and have to change with it.
        t.fjbh = q.str(0).trimmed();
        t.caption = t.fjbh + QLatin1Char(' ') + q.str(1).trimmed();
        t.state = tileState(filling, q.str(2), q.str(3), toDate(q.value(4)), today);
        tiles << t;
    }
    return tiles;
}

QStringList unitNumbers(const QSqlDatabase &db, const RegionLimit &limit)
{
    Query u(db, QStringLiteral("select fjbh from zf_fjb where 1 = 1") + limit.condition() +
                    QStringLiteral(" order by fjbh"));
    limit.bind(u);
    u.exec();
    QStringList out;
    while (u.next())
        out << u.str(0);
    return out;
}

} // namespace tv::leasing
