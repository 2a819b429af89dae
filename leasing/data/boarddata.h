#pragma once
// The unit board's data: which picture a unit's tile shows for each way of filling the
// board, and the tiles of one filling, read with one query.
#include "core/data/logincontext.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace tv::leasing {

enum class TileState { Free, Let, Alarm, Reserved };
// The ways of filling the board; each reads the unit's state a little differently.
enum class Filling { OnShow, TreeClick, Refresh, Search };

// The picture of a unit: `yjrq` is its alarm date (invalid when empty).
TileState tileState(Filling filling, const QString &fjzt, const QString &fjydzt, const QDate &yjrq,
                    const QDate &today);

struct Tile {
    QString fjbh, caption; // caption: unit number, blank, floor
    TileState state = TileState::Free;
};

struct BoardFilter {
    RegionLimit limit{kAllRegions};
    std::optional<int> node;       // units placed under this region node
    std::optional<QString> number; // the one unit of this number
    std::optional<QString> state;  // units whose fjzt is this
};
// The tiles in the filling's order (by iid for a tree click, else by unit number).
QList<Tile> boardTiles(const QSqlDatabase &db, Filling filling, const BoardFilter &filter,
                       const QDate &today = QDate::currentDate());

// The unit numbers the operator's region holds, in order (the board's search box).
QStringList unitNumbers(const QSqlDatabase &db, const RegionLimit &limit);

} // namespace tv::leasing
