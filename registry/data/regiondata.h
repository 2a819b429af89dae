#pragma once
// The region tree's rows (jf_qyb): reading them, placing them as a tree shows them, the
// operator's region node, and the changes made to them. No widgets.
#include "core/data/logincontext.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

namespace tv {

inline const QString kTreeRootCaption = QStringLiteral("所有");

struct RegionRow {
    int id = 0;
    int pid = 0;
    QString caption;
};

// Reads the tree in one query. With a region node (a region-limited operator) only the rows
// that lie on that node or directly below it are read.
QList<RegionRow> readRegionRows(const QSqlDatabase &db, std::optional<int> regionNode = std::nullopt);

// The rows as the view shows them, depth first below the root: a row is shown when its
// parent is shown and, for a region-limited operator, it is the region node or one of its
// children. Each entry carries its depth (1 = top level).
struct PlacedRow {
    RegionRow row;
    int level = 1;
};
QList<PlacedRow> arrangeRegionRows(const QList<RegionRow> &rows, std::optional<int> regionNode);

// The region node of a region: userk.qyid of the first operator of that region. Nothing when
// no operator row names the region, or when the row names no node ("0", blank or not a
// number): the region then has no node, and a tree limited to it shows the root alone.
std::optional<int> regionNodeOf(const QSqlDatabase &db, const QString &region);
// A node id no region has: the node of a region-limited operator whose region has none (or
// could not be read), so the tree limited to it shows nothing below the root.
constexpr int kNoRegionNode = -1;

// Condition "the unit lies under node :param" over the placement columns of zf_fjb.
QString unitsUnderNodeCondition(const QString &param = QStringLiteral("node"));

// Inserts a node below `parentId` (0: top level) and returns its id. A region-limited operator
// adds only below the own region. Throws tv::Error.
int addRegionNode(const QSqlDatabase &db, int parentId, const QString &name, const Operator &op);
// Renames a node. For a top-level node the region name moves with it: the units under it,
// every other table that stores the region name and the region value list. A region-limited
// operator renames only below the own region. Throws tv::Error. `progress` (when given) is
// told the steps done and the steps in all as the rename goes on.
void renameRegionNode(const QSqlDatabase &db, int id, const QString &name, const Operator &op,
                      const std::function<void(int, int)> &progress = {});
// Deletes a node and every node below it, all or nothing; refused while units lie under it,
// and for a region-limited operator outside the own region. Returns the ids deleted. Throws
// tv::Error.
QList<int> deleteRegionSubtree(const QSqlDatabase &db, int id, const Operator &op);
// True when units lie under the node (any node for the root).
bool regionHasUnits(const QSqlDatabase &db, int id);

} // namespace tv
