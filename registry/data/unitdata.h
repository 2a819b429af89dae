#pragma once
// Units (zf_fjb): their lists, placement in the region tree, saving, the value lists the
// unit dialogs learn, and the fittings of a unit (zf_fjwpb).
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"
#include "core/data/rowversion.h"

#include <QByteArray>
#include <QSqlRecord>
#include <optional>

namespace tv {

inline const QString kUnitFree = QStringLiteral("空闲");
inline const QString kUnitLet = QStringLiteral("已租");
inline const QString kUnitReserved = QStringLiteral("预订");

// A unit list: the conditions every unit screen and picker combines, within the region limit
// the caller is given.
struct UnitListFilter {
    explicit UnitListFilter(const RegionLimit &regionLimit) : limit(regionLimit) {}
    enum class State { Any, NotLet, NotFree };
    std::optional<int> node; // units under this tree node (0, the root: no condition)
    // The ids of `node` and of the nodes below it as the tree in memory holds them (units are
    // then found by jiid alone, on its index); empty: the subtree is read from the tree table.
    QList<int> nodeIds;
    QString prefix; // unit number (and, with prefixOnName, name) begins with
    bool prefixOnName = false;
    QString region; // chosen region; "" or "管理所有区域": any
    QString remark; // bzsm contains
    State state = State::Any;
    RegionLimit limit;
};
struct SqlPart {
    QString fromWhere;
    Params params;
};
SqlPart unitListQuery(const UnitListFilter &f);
// A list's statement from its parts, its rows identified by iid.
ListStatement listStatement(const QSqlDatabase &db, const QString &select, const SqlPart &part);
// The units the filter lists, every column of zf_fjb.
ListStatement unitList(const QSqlDatabase &db, const UnitListFilter &f);
// True when the list holds a row.
bool hasRows(const QSqlDatabase &db, const SqlPart &part);

// The columns of zf_fjb, the key first.
QStringList unitColumnNames();

// The typed fields of a unit, as text.
struct UnitFields {
    QString fjbh, fjmc, fjlx, fjmj, fjzxqk, fjsb, fjyt, bjts, rzjg, yzjg, nzjg, dbds, sbds, czlx, bzsm,
        mpfwyf, yzxm, yzdh, fwzl, yzz, yzdhz, ssqy;
    RowVersion read = {}; // an edit: the unit as its editor read it (loadUnit)
};
UnitFields unitFieldsFromRecord(const QSqlRecord &r);
// A stored unit as its editor opens it, with its version (EditedRow::Unit); none when gone.
std::optional<UnitFields> loadUnit(const QSqlDatabase &db, const QString &fjbh);

// Where a unit placed on a node lies: the node, its ancestors and the region (caption of
// the top-level ancestor).
struct Placement {
    int jiid = 0;
    int fid[7] = {0, 0, 0, 0, 0, 0, 0}; // fid, fid2 ... fid7 (fid[0] = fid); fid8 stays empty
    QString region;
    QString caption;
};
// Walks up from the node. Throws "数据有误！" below level 8, "所在区域不能为所有！" for the
// root or a region named "所有".
Placement placeOnNode(const QSqlDatabase &db, int nodeId);

// Value lists (zf_fjfzszb).
void learnValue(const QSqlDatabase &db, const QString &title, const QString &value);

struct UnitPicture {
    QByteArray jpeg; // empty: none
    QString name;
};

// Saves a new unit on the node with its picture and learned value lists, in one transaction.
// Needs the right to add, and a node of the operator's region. Trims number and name in `f`.
// Throws tv::Error with the message to show.
qint64 insertUnit(const QSqlDatabase &db, UnitFields &f, int nodeId, const Operator &op,
                  const UnitPicture &picture = {});
// Saves the descriptive fields of a unit (placement, state, tenancy untouched); a let unit's
// alarm date follows its rent-due date less the alarm days. The node is checked as on insert.
// Needs the right to edit and a unit of the operator's region. Refused with kStaleSaveMessage
// when the unit is no longer as `f.read` holds it (another seat saved it since).
void updateUnit(const QSqlDatabase &db, UnitFields &f, int nodeId, const Operator &op);
// The unit with the highest iid.
std::optional<UnitFields> lastUnit(const QSqlDatabase &db);

// Fittings.
struct FittingFields {
    QString fjbh, fjmc, wpmc, wpgg, dw, sl, dj, je, bzsm;
    RowVersion read = {}; // an edit of a fitting: the fitting as its dialog read it (loadFitting)
};
// A stored fitting as its edit dialog opens it, and its version (EditedRow::Fitting) in `read`;
// none when gone.
std::optional<QSqlRecord> loadFitting(const QSqlDatabase &db, qint64 iid, RowVersion *read);
// Refuses a region-limited operator a unit of another region (what hangs on a unit: its
// fittings and pictures). Throws tv::Error.
void requireUnitOfRegion(const QSqlDatabase &db, const QString &unitNumber, const Operator &op);

// The fittings of a unit, as a list shows them.
ListStatement fittingList(const QSqlDatabase &db, const QString &unitNumber);
// Replaces the unit's fitting of that item name and size (wpgg), in one transaction. A new
// fitting needs the right to add, replacing one the right to edit; the unit must be of the
// operator's region. An edit (`f.read` taken) is refused with kStaleSaveMessage when the fitting
// it read is no longer the unit's fitting of that name and size as it was read.
void saveFitting(const QSqlDatabase &db, const FittingFields &f, const Operator &op);
// Needs the right to edit and a unit of the operator's region.
void deleteFitting(const QSqlDatabase &db, qint64 iid, const Operator &op);
QStringList distinctFittingValues(const QSqlDatabase &db, const QString &column); // wpmc or dw
// "数量" × "单价", rounded to cents once; nullopt when either is not a number (the amount is left
// as it is), or with *refused set when either or the amount is beyond what its field takes (the
// amount shows nothing).
std::optional<Money> fittingAmount(const QString &quantity, const QString &price, bool *refused = nullptr);

} // namespace tv
