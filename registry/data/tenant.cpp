/*
 * Keeps the tenants in zf_fkxxb and their photos in zf_fktpb, and builds the statements that list
 * them. The writes check the operator's right first, and do their database work in one transaction
 * handed to retryOnConflict. The lists are made in two steps: a function such as searchTenants
 * fills a TenantList with the condition, parameters and order, and tenantRegisterList,
 * tenantPickerList or tenantRecipients puts a column list in front of it. A photo belongs to a
 * trimmed document number, not to a tenant's iid, so tenants with the same number share it.
 */
#include "registry/data/tenant.h"
#include "registry/data/pinyin.h"
#include "registry/data/refusedfields.h"

#include <QRegularExpression>

namespace tv::registry {

namespace {

// loadTenant reads these columns by name, so their order is free, but a column it reads must be
// named here.
const QString kColumns = QStringLiteral(
    "iid, fkxm, mz, zjlx, zjhm, xb, fkhj, dhhm, sjhm, zy, zzdw, bzsm, djrq, pyzjh, sfrz, picpath, fjh, ssqy, "
    "frxm, frsfzh, yyzh, gysm, bz2");

void requireName(const Tenant &t)
{
    if (t.fkxm.isEmpty())
        throw FieldError(QStringLiteral("姓名不能为空！"), fields::kTenantName);
}

// Takes a region rather than a tenant because an update has two to test: the one being written and
// the one stored.
void requireRegion(const Operator &op, const QString &region)
{
    if (!op.limit().allows(region))
        throw Error(kNoRightMessage);
}

// Text columns hold empty text rather than NULL.
QString text(const QString &s)
{
    // A null QString can reach the database as NULL, which comparisons such as sfrz = '' or fjh =
    // '' would not match.
    return s.isNull() ? QStringLiteral("") : s;
}

// The editable columns and their values.
Params editableParams(const Tenant &t)
{
    // pyzjh is worked out from fkxm here, so whatever the caller put in t.pyzjh is ignored and the
    // initials follow the name on each save. bz2, djrq and picpath are left out because the insert
    // and the update treat them differently.
    Params p{{QStringLiteral("fkxm"), t.fkxm},     {QStringLiteral("mz"), t.mz},
             {QStringLiteral("zjlx"), t.zjlx},     {QStringLiteral("zjhm"), t.zjhm},
             {QStringLiteral("xb"), t.xb},         {QStringLiteral("fkhj"), t.fkhj},
             {QStringLiteral("dhhm"), t.dhhm},     {QStringLiteral("sjhm"), t.sjhm},
             {QStringLiteral("zy"), t.zy},         {QStringLiteral("zzdw"), t.zzdw},
             {QStringLiteral("bzsm"), t.bzsm},     {QStringLiteral("pyzjh"), GetNameInitials(t.fkxm)},
             {QStringLiteral("sfrz"), t.sfrz},     {QStringLiteral("fjh"), t.fjh},
             {QStringLiteral("ssqy"), t.ssqy},     {QStringLiteral("frxm"), t.frxm},
             {QStringLiteral("frsfzh"), t.frsfzh}, {QStringLiteral("yyzh"), t.yyzh},
             {QStringLiteral("gysm"), t.gysm}};
    // This turns each value into text, so only text columns belong in the list above. Callers
    // append dates and ids afterwards, which keeps their types.
    for (Param &x : p)
        x.second = text(x.second.toString());
    return p;
}

} // namespace

// This and the three lists below are built once, on first use, and live until the program ends, so
// callers may keep the reference.
const QStringList &nationList()
{
    static const QStringList list{
        QStringLiteral("汉族"),     QStringLiteral("蒙古族"),   QStringLiteral("回族"),
        QStringLiteral("藏族"),     QStringLiteral("维吾尔族"), QStringLiteral("苗族"),
        QStringLiteral("壮族"),     QStringLiteral("布依族"),   QStringLiteral("朝鲜族"),
        QStringLiteral("满族"),     QStringLiteral("侗族"),     QStringLiteral("瑶族"),
        QStringLiteral("白族"),     QStringLiteral("土家族"),   QStringLiteral("啥尼族"),
        QStringLiteral("傣族"),     QStringLiteral("黎族"),     QStringLiteral("高山族"),
        QStringLiteral("拉祜族"),   QStringLiteral("水族"),     QStringLiteral("东乡族"),
        QStringLiteral("纳西族"),   QStringLiteral("景颇族"),   QStringLiteral("柯尔克孜族"),
        QStringLiteral("布朗族"),   QStringLiteral("撒拉族"),   QStringLiteral("毛难族"),
        QStringLiteral("仡佬族"),   QStringLiteral("锡伯族"),   QStringLiteral("阿昌族"),
        QStringLiteral("普米族"),   QStringLiteral("塔吉克族"), QStringLiteral("怒族"),
        QStringLiteral("俄罗斯族"), QStringLiteral("鄂温克族"), QStringLiteral("德昂族"),
        QStringLiteral("保安族"),   QStringLiteral("裕固族"),   QStringLiteral("京族"),
        QStringLiteral("塔塔尔族"), QStringLiteral("独龙族"),   QStringLiteral("基诺族"),
    };
    return list;
}

const QStringList &documentTypes()
{
    static const QStringList list{QStringLiteral("身份证"), QStringLiteral("军官证"),
                                  QStringLiteral("驾驶证"), QStringLiteral("学生证")};
    return list;
}

const QStringList &sexes()
{
    static const QStringList list{QStringLiteral("男"), QStringLiteral("女")};
    return list;
}

// These words are also what sfrz stores: insertTenant writes the second, and deleteTenant compares
// with the first. Changing one here means changing the stored rows and those tests too.
const QStringList &yesNo()
{
    static const QStringList list{QStringLiteral("是"), QStringLiteral("否")};
    return list;
}

QStringList unitNumbers(const QSqlDatabase &db, const RegionLimit &limit)
{
    // "where 1 = 1" gives the limit's condition a clause to continue, whether or not it adds
    // anything.
    Query q(db, QStringLiteral("select fjbh from zf_fjb where 1 = 1") + limit.condition() +
                    QStringLiteral(" order by iid"));
    limit.bind(q);
    q.exec();
    QStringList out;
    while (q.next())
        out << q.str(0);
    return out;
}

// Tests length and digits only, so 00000000000 passes while a number with a space, a dash or a
// leading +86 fails.
bool isElevenDigitMobile(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{11}$"));
    return re.match(text).hasMatch();
}

qint64 insertTenant(const QSqlDatabase &db, const Tenant &t, const QByteArray &photoJpeg, const Operator &op,
                    const QDate &today)
{
    op.require(kRightAdd);
    requireName(t);
    if (t.sjhm.isEmpty())
        throw FieldError(QStringLiteral("手机号不能为空！"), fields::kTenantMobile);
    if (!isElevenDigitMobile(t.sjhm))
        throw FieldError(QStringLiteral("手机号码为11位"), fields::kTenantMobile);
    requireRegion(op, t.ssqy);
    // The photo key is trimmed while the tenant row keeps zjhm as typed: " 123 " is stored with
    // its spaces and its photo under "123". tenantPhotoBytes trims the same way, so the two must
    // change together.
    const QString photoKey = t.zjhm.trimmed();
    const QByteArray photoBytes = photoKey.isEmpty() ? QByteArray() : photoJpeg;

    // A new tenant starts as not moved in and without a unit, whatever the caller filled in. The
    // parameters are built outside the transaction body, so a repeated run inserts the same
    // values.
    Tenant row = t;
    row.sfrz = QStringLiteral("否");
    row.fjh.clear();
    Params p = editableParams(row);
    p << Param{QStringLiteral("djrq"), today} << Param{QStringLiteral("picpath"), text(QString())};

    return retryOnConflict(db, [&] {
        Transaction tr(db);
        const qint64 iid = insertReturningId(
            db,
            QStringLiteral(
                "insert into zf_fkxxb (fkxm, mz, zjlx, zjhm, xb, fkhj, dhhm, sjhm, zy, zzdw, bzsm, djrq, pyzjh, "
                "sfrz, picpath, fjh, ssqy, frxm, frsfzh, yyzh, gysm) values (:fkxm, :mz, :zjlx, :zjhm, :xb, "
                ":fkhj, :dhhm, :sjhm, :zy, :zzdw, :bzsm, :djrq, :pyzjh, :sfrz, :picpath, :fjh, :ssqy, :frxm, "
                ":frsfzh, :yyzh, :gysm)"),
            p);
        // Deleting before inserting replaces a photo already stored under the number, and with an
        // empty photo it just removes the old one. It runs in the tenant's transaction, so a
        // failure here also undoes the new tenant row.
        if (!photoKey.isEmpty()) {
            exec(db, QStringLiteral("delete from zf_fktpb where sfzh = :sfzh"),
                 {{QStringLiteral("sfzh"), photoKey}});
            if (!photoBytes.isEmpty())
                exec(db, QStringLiteral("insert into zf_fktpb (sfzh, tp) values (:sfzh, :tp)"),
                     {{QStringLiteral("sfzh"), photoKey}, {QStringLiteral("tp"), photoBytes}});
        }
        tr.commit();
        return iid;
    });
}

Tenant loadTenant(const QSqlDatabase &db, qint64 iid)
{
    // Read ahead of the values on purpose: a change that lands between the two reads leaves an
    // older version in t.read, and the next save is refused. In the other order that change could
    // be overwritten unnoticed.
    const RowVersion read = readRowVersion(db, EditedRow::Tenant, iid);
    Query q(db, QStringLiteral("select ") + kColumns + QStringLiteral(" from zf_fkxxb where iid = :iid"),
            {{QStringLiteral("iid"), iid}});
    q.exec();
    Tenant t;
    // A missing row gives a default Tenant; callers recognise it by iid 0.
    if (!q.next())
        return t;
    t.read = read;
    t.iid = q.toLongLong(QStringLiteral("iid"));
    t.fkxm = q.str(QStringLiteral("fkxm"));
    t.mz = q.str(QStringLiteral("mz"));
    t.zjlx = q.str(QStringLiteral("zjlx"));
    t.zjhm = q.str(QStringLiteral("zjhm"));
    t.xb = q.str(QStringLiteral("xb"));
    t.fkhj = q.str(QStringLiteral("fkhj"));
    t.dhhm = q.str(QStringLiteral("dhhm"));
    t.sjhm = q.str(QStringLiteral("sjhm"));
    t.zy = q.str(QStringLiteral("zy"));
    t.zzdw = q.str(QStringLiteral("zzdw"));
    t.bzsm = q.str(QStringLiteral("bzsm"));
    t.djrq = q.date(QStringLiteral("djrq"));
    t.pyzjh = q.str(QStringLiteral("pyzjh"));
    t.sfrz = q.str(QStringLiteral("sfrz"));
    t.picpath = q.str(QStringLiteral("picpath"));
    t.fjh = q.str(QStringLiteral("fjh"));
    t.ssqy = q.str(QStringLiteral("ssqy"));
    t.frxm = q.str(QStringLiteral("frxm"));
    t.frsfzh = q.str(QStringLiteral("frsfzh"));
    t.yyzh = q.str(QStringLiteral("yyzh"));
    t.gysm = q.str(QStringLiteral("gysm"));
    t.bz2 = q.str(QStringLiteral("bz2"));
    return t;
}

void updateTenant(const QSqlDatabase &db, const Tenant &t, const Operator &op)
{
    op.require(kRightEdit);
    requireName(t);
    requireRegion(op, t.ssqy);
    retryOnConflict(db, [&] {
        Transaction tr(db);
        // Locked before it is loaded, so the region and version checks below hold for the row the
        // update then writes.
        lockRows(db, QStringLiteral("zf_fkxxb"), QStringLiteral("iid = :iid"), {{QStringLiteral("iid"), t.iid}});
        const Tenant old = loadTenant(db, t.iid);
        if (old.iid == 0)
            throw Error(QStringLiteral("此用户已不存在！"));
        // The stored region is tested as well as the new one. Without this, an operator limited to
        // A could take over a tenant of B by sending the row with region A.
        requireRegion(op, old.ssqy);
        requireUnchanged(db, t.read, EditedRow::Tenant, t.iid);
        Params p = editableParams(t);
        // bz2 is written only by an edit; the insert has no such column.
        p << Param{QStringLiteral("bz2"), text(t.bz2)} << Param{QStringLiteral("iid"), t.iid};
        exec(db,
             QStringLiteral(
                 "update zf_fkxxb set fkxm = :fkxm, mz = :mz, zjlx = :zjlx, zjhm = :zjhm, xb = :xb, "
                 "fkhj = :fkhj, dhhm = :dhhm, sjhm = :sjhm, zy = :zy, zzdw = :zzdw, bzsm = :bzsm, "
                 "pyzjh = :pyzjh, sfrz = :sfrz, fjh = :fjh, ssqy = :ssqy, bz2 = :bz2, frxm = :frxm, "
                 "frsfzh = :frsfzh, yyzh = :yyzh, gysm = :gysm where iid = :iid"),
             p);
        tr.commit();
    });
}

void deleteTenant(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    op.require(kRightEdit);
    retryOnConflict(db, [&] {
        Transaction tr(db);
        const Tenant t = loadTenant(db, iid);
        // A tenant already gone counts as deleted: the body ends without an error and without
        // having written anything.
        if (t.iid == 0)
            return;
        // These two checks give the precise message from the row as loaded; that row is not
        // locked, so the delete below repeats the sfrz test in its own condition. The NULL case is
        // spelled out there because sfrz <> '是' is not true for NULL.
        requireRegion(op, t.ssqy);
        if (t.sfrz == QStringLiteral("是"))
            throw Error(QStringLiteral("此用户为入住状态不能删除！"));
        // Only a tenant who is still not moved in goes, whatever another seat did meanwhile.
        if (exec(db,
                 QStringLiteral("delete from zf_fkxxb where iid = :iid and (sfrz is null or sfrz <> :yes)"),
                 {{QStringLiteral("iid"), iid}, {QStringLiteral("yes"), QStringLiteral("是")}}) == 0)
            throw Error(QStringLiteral("此用户为入住状态不能删除！"));
        tr.commit();
    });
}

// An empty result stands for a blank number and for a number without a photo alike.
QByteArray tenantPhotoBytes(const QSqlDatabase &db, const QString &documentNumber)
{
    const QString key = documentNumber.trimmed();
    if (key.isEmpty())
        return {};
    Query q(db, QStringLiteral("select tp from zf_fktpb where sfzh = :sfzh"),
            {{QStringLiteral("sfzh"), key}});
    q.exec();
    if (!q.next())
        return {};
    return q.bytes(QStringLiteral("tp"));
}

TenantList allTenants(const RegionLimit &limit)
{
    TenantList l;
    // When the operator is limited, the condition names :ssqy, so its parameter is added under the
    // same test. The two must stay paired here and in the other lists that append
    // limit.condition().
    l.fromWhere = QStringLiteral("from zf_fkxxb where 1 = 1") + limit.condition();
    if (limit.limited())
        l.params << Param{QStringLiteral("ssqy"), limit.region};
    return l;
}

TenantList searchTenants(const TenantSearch &s, const RegionLimit &limit)
{
    TenantList l;
    // By unit number, a missing one first on both engines (which place NULLs apart): the list
    // carries coalesce(fjh, '') as fjhkey, and an index on that expression serves the order
    // and the pages read by key.
    l.order = QStringLiteral("fjhkey, iid");
    l.orderColumns = QStringLiteral("coalesce(fjh, '') as fjhkey");
    // The brackets hold the three alternatives together, so each "and" added below narrows all of
    // them. Searching "138" with sfrz "是" finds moved-in tenants whose name, mobile or phone
    // starts with 138; without the brackets the last condition would bind to dhhm alone.
    l.fromWhere = QStringLiteral("from zf_fkxxb where (") +
                  dialect::like(QStringLiteral("fkxm"), QStringLiteral("p")) + QStringLiteral(" or ") +
                  dialect::like(QStringLiteral("sjhm"), QStringLiteral("p")) + QStringLiteral(" or ") +
                  dialect::like(QStringLiteral("dhhm"), QStringLiteral("p")) + QStringLiteral(")");
    l.params << Param{QStringLiteral("p"), dialect::prefixPattern(s.text)};
    if (!s.sfrz.isEmpty()) {
        l.fromWhere += QStringLiteral(" and sfrz = :sfrz");
        l.params << Param{QStringLiteral("sfrz"), s.sfrz};
    }
    // An empty region is a filter of its own: coalesce makes it match tenants whose region is NULL
    // or empty. A caller that wants every region has to pass kAllRegions, since a default
    // TenantSearch has an empty one.
    const QString region = limit.limited() ? limit.region : s.region;
    if (region != kAllRegions) {
        l.fromWhere += QStringLiteral(" and coalesce(ssqy, '') = :ssqy");
        l.params << Param{QStringLiteral("ssqy"), region};
    }
    if (!s.cardNumber.isEmpty()) {
        l.fromWhere += QStringLiteral(" and bz2 = :bz2");
        l.params << Param{QStringLiteral("bz2"), s.cardNumber};
    }
    return l;
}

// Matches the stored initials in pyzjh, so a tenant can be found by typing Latin letters. Unlike
// searchTenants it sets no order and keeps the default, iid.
TenantList pickerSearch(const QString &text, const RegionLimit &limit)
{
    TenantList l;
    l.fromWhere = QStringLiteral("from zf_fkxxb where (") +
                  dialect::like(QStringLiteral("fkxm"), QStringLiteral("p")) + QStringLiteral(" or ") +
                  dialect::like(QStringLiteral("pyzjh"), QStringLiteral("p")) + QStringLiteral(")") +
                  limit.condition();
    l.params << Param{QStringLiteral("p"), dialect::prefixPattern(text)};
    if (limit.limited())
        l.params << Param{QStringLiteral("ssqy"), limit.region};
    return l;
}

TenantList tenantsNotMovedIn(const RegionLimit &limit)
{
    TenantList l;
    l.fromWhere = QStringLiteral("from zf_fkxxb where sfrz = :sfrz") + limit.condition();
    l.params << Param{QStringLiteral("sfrz"), QStringLiteral("否")};
    if (limit.limited())
        l.params << Param{QStringLiteral("ssqy"), limit.region};
    return l;
}

namespace {
const QString kRegisterColumns = QStringLiteral(
    "iid, fjh, fkxm, mz, zjlx, zjhm, xb, fkhj, dhhm, sjhm, zy, zzdw, bzsm, djrq, sfrz, ssqy, bz2, frxm, frsfzh, "
    "yyzh, gysm");
const QString kPickerColumns = QStringLiteral("iid, fkxm, mz, zjlx, zjhm, fkhj, dhhm, sjhm, zy, sfrz, bzsm");

ListStatement tenantStatement(const QSqlDatabase &db, const QString &columns, const TenantList &list)
{
    // The order may name an alias such as fjhkey, which exists only if the statement selects it,
    // so the list's extra columns are added to the grid's own.
    const QString select =
        list.orderColumns.isEmpty() ? columns : columns + QStringLiteral(", ") + list.orderColumns;
    return listStatement(db, select, list);
}
} // namespace

ListStatement tenantRegisterList(const QSqlDatabase &db, const TenantList &list)
{
    return tenantStatement(db, kRegisterColumns, list);
}

ListStatement tenantPickerList(const QSqlDatabase &db, const TenantList &list)
{
    return tenantStatement(db, kPickerColumns, list);
}

QList<SmsRecipient> tenantRecipients(const QSqlDatabase &db, const TenantList &list, int limit)
{
    QList<SmsRecipient> out;
    // Zero or less returns an empty list without a query, so a negative number never reaches the
    // limit clause.
    if (limit <= 0)
        return out;
    // The order columns are selected though never read, because the order by clause refers to
    // their alias. Tenants without a mobile number are not filtered out: they count towards the
    // limit and come back with an empty mobile.
    Query q(db, QStringLiteral("select iid, fkxm, sjhm") +
                    (list.orderColumns.isEmpty() ? QString() : QStringLiteral(", ") + list.orderColumns) +
                    QLatin1Char(' ') + list.fromWhere + QStringLiteral(" order by ") + list.order +
                    QStringLiteral(" limit :tv_limit"));
    q.bind(list.params);
    q.bind(QStringLiteral("tv_limit"), limit);
    q.exec();
    while (q.next())
        out.append(SmsRecipient{q.toLongLong(QStringLiteral("iid")), q.str(QStringLiteral("fkxm")),
                                q.str(QStringLiteral("sjhm"))});
    return out;
}

// Returns a bare condition without "where" or "and", which the caller has to join on. An empty
// part means no restriction, not an empty choice.
SqlPart tenantUnitChoices(const RegionLimit &limit)
{
    if (!limit.limited())
        return {};
    return SqlPart{QStringLiteral("ssqy = :ssqy"), {{QStringLiteral("ssqy"), limit.region}}};
}

} // namespace tv::registry
