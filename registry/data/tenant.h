#pragma once
// Tenants (zf_fkxxb) and their photos (zf_fktpb, JPEG bytes): the work the tenant dialogs,
// the tenant register and the tenant picker do on the data.
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/rowversion.h"
#include "registry/data/unitdata.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv::registry {

// A row of zf_fkxxb.
struct Tenant {
    qint64 iid = 0;
    QString fkxm, mz, zjlx, zjhm, xb, fkhj, dhhm, sjhm, zy, zzdw, bzsm;
    QDate djrq;
    QString pyzjh, sfrz, picpath, fjh, ssqy, frxm, frsfzh, yyzh, gysm, bz2;
    RowVersion read = {}; // the row as loadTenant read it (EditedRow::Tenant)
};

// The value lists of the tenant dialogs.
const QStringList &nationList();    // 民族
const QStringList &documentTypes(); // 证件
const QStringList &sexes();         // 性别
const QStringList &yesNo();         // 是否入住: "是", "否"

// The unit numbers, by iid; only the region's units for a region-limited operator.
QStringList unitNumbers(const QSqlDatabase &db, const RegionLimit &limit);

// True when the text is a mobile number of exactly 11 digits.
bool isElevenDigitMobile(const QString &text);

// Registers a new tenant: name and an 11-digit mobile number are required; djrq = today,
// pyzjh = the name's pinyin initials, sfrz = "否", picpath and fjh empty. The photo row
// under the trimmed document number is replaced by the photo (JPEG bytes; removed when
// empty); nothing is done to photos without a document number. Needs the right to add and a
// region of the operator's. One transaction. Returns the new iid. Throws tv::Error with the
// message to show.
qint64 insertTenant(const QSqlDatabase &db, const Tenant &t, const QByteArray &photoJpeg, const Operator &op,
                    const QDate &today);

// Saves the edit of a tenant (by iid): the name is required, pyzjh follows the name; djrq,
// picpath and the photo stay. Needs the right to edit; the tenant's region, before and after,
// must be the operator's. Refused with kStaleSaveMessage when the row is no longer as `t.read`
// holds it (another seat saved it since its editor loaded it).
void updateTenant(const QSqlDatabase &db, const Tenant &t, const Operator &op);

// Deletes a tenant who is not moved in (the photo row stays). Needs the right to edit and a
// tenant of the operator's region.
void deleteTenant(const QSqlDatabase &db, qint64 iid, const Operator &op);

// The tenant row with its version, or iid 0 when there is none.
Tenant loadTenant(const QSqlDatabase &db, qint64 iid);

// The stored photo of a document number (trimmed); empty when there is none.
QByteArray tenantPhotoBytes(const QSqlDatabase &db, const QString &documentNumber);

// A list of tenants as a grid shows it: the rest of the statement after the column list,
// its parameters and its order.
struct TenantList : SqlPart {
    QString order = QStringLiteral("iid");
    // Columns the order names beyond the table's own ("coalesce(fjh, '') as fjhkey"); a
    // statement over the list selects them too.
    QString orderColumns;
};

// The register's list: every tenant (of the operator's region), by iid.
TenantList allTenants(const RegionLimit &limit);

struct TenantSearch {
    QString text;       // prefix of name, mobile or phone
    QString sfrz;       // "是"/"否"; empty: any
    QString region;     // "管理所有区域": any; else that region (empty: tenants without one)
    QString cardNumber; // bz2; empty: any
};
// The register's search, ordered by fjh (then iid). A region-limited operator always searches the
// own region.
TenantList searchTenants(const TenantSearch &s, const RegionLimit &limit);

// The picker's search: name or pinyin initials starting with the text.
TenantList pickerSearch(const QString &text, const RegionLimit &limit);
// The tenants who are not moved in (of the operator's region).
TenantList tenantsNotMovedIn(const RegionLimit &limit);

// The register's and the picker's statements of a list of tenants, with the columns each
// shows.
ListStatement tenantRegisterList(const QSqlDatabase &db, const TenantList &list);
ListStatement tenantPickerList(const QSqlDatabase &db, const TenantList &list);

// A tenant an SMS goes to.
struct SmsRecipient {
    qint64 iid = 0;
    QString name;
    QString mobile;
};

// The first `limit` tenants of a list, in its order, with their mobile numbers.
QList<SmsRecipient> tenantRecipients(const QSqlDatabase &db, const TenantList &list, int limit);

// The unit numbers a tenant may be placed in, as a prefix completion offers them: the
// condition and its parameters over zf_fjb (none for an operator of every region).
SqlPart tenantUnitChoices(const RegionLimit &limit);

} // namespace tv::registry
