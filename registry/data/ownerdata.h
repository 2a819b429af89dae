#pragma once
// Owners (zf_yzb): saving, deleting and the lists the register and the owner picker show.
#include "core/data/logincontext.h"
#include "registry/data/unitdata.h"

#include <QSqlDatabase>
#include <QString>

namespace tv {

struct OwnerFields {
    QString name, phone, address, remark, region;
};
// Saves an owner by name: an existing name is updated (and moved to the region), a new one
// inserted; returns the owner's id. Needs the right to add; a region-limited operator saves
// only in the own region and takes over no owner of another. Throws tv::Error with the
// message to show.
qint64 saveOwner(const QSqlDatabase &db, OwnerFields f, const Operator &op);
// Needs the right to edit; a region-limited operator deletes only the own region's owners.
void deleteOwner(const QSqlDatabase &db, qint64 iid, const Operator &op);
// The register's list for the region box, within the region limit.
SqlPart ownerListQuery(const QString &region, const RegionLimit &limit);
ListStatement ownerList(const QSqlDatabase &db, const QString &region, const RegionLimit &limit);
// The owners of a picker's list (one of the two below), with the columns the picker shows.
ListStatement ownerPickerList(const QSqlDatabase &db, const SqlPart &list);
// The picker's lists: the callers' search (name contains, phone begins with) and the
// picker's own (both begin with).
SqlPart ownerLookupQuery(const QString &text);
SqlPart ownerPickerSearchQuery(const QString &text);

} // namespace tv
