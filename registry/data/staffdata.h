#pragma once
// The staff (zf_ywyb): saving, changing and deleting a member, and the lists the staff screen
// and the charge dialogs read.
#include "core/data/logincontext.h"
#include "registry/data/unitdata.h"

#include <QSqlDatabase>
#include <QStringList>
#include <optional>

namespace tv::registry {

// The longest remark a member keeps.
constexpr int kStaffRemarkLength = 252;

struct StaffMember {
    qint64 iid = 0;
    QString xm, lxdh, bz, ssqy;
    RowVersion read = {}; // an edit: the row as loadStaff read it (EditedRow::Staff)
};
// A stored member as the edit dialog opens it, with its version; none when gone.
std::optional<StaffMember> loadStaff(const QSqlDatabase &db, qint64 iid);

// Every staff name, by name (the payees the charge dialogs offer).
QStringList staffNames(const QSqlDatabase &db);
// The staff of a region ("管理所有区域": every region) as the list shows them; a
// region-limited operator sees the own region only.
ListStatement staffList(const QSqlDatabase &db, const QString &region, const RegionLimit &limit);

// Saves a staff member by name: the rows of that name are replaced by one new row. Needs the
// right to add. A region-limited operator saves only in the own region, and not a name that
// stands in another region. One transaction; returns the new iid. Throws tv::Error.
qint64 saveStaff(const QSqlDatabase &db, const StaffMember &m, const Operator &op);
// Changes the row `m.iid` with the same checks as the save; needs the right to edit. Refused
// with kStaleSaveMessage when the row is no longer as `m.read` holds it.
void updateStaff(const QSqlDatabase &db, const StaffMember &m, const Operator &op);
// Needs the right to edit and a member of the operator's region.
void deleteStaff(const QSqlDatabase &db, qint64 iid, const Operator &op);

} // namespace tv::registry
