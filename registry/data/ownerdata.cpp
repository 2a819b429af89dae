/*
 * Saves and deletes owners in zf_yzb and builds the queries that list them. The saves and deletes
 * check the operator's region against the stored rows inside the transaction that writes. The
 * query functions return only the from and where part with its parameters; ownerList and
 * ownerPickerList add the columns and turn that part into a statement.
 */
#include "registry/data/ownerdata.h"

#include "core/base/error.h"
#include "core/data/db.h"
#include "registry/data/refusedfields.h"

namespace tv {

namespace {
// Qt binds a null QString as SQL NULL. This turns it into empty text, so an optional field left
// unset is stored as ''.
QString nn(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

qint64 saveOwner(const QSqlDatabase &db, OwnerFields f, const Operator &op)
{
    op.require(kRightAdd);
    f.name = f.name.trimmed();
    if (f.region.isEmpty())
        throw FieldError(QStringLiteral("所属区域不能空！"), registry::fields::kRegion);
    if (f.name.isEmpty())
        throw FieldError(QStringLiteral("业主姓名不能为空！"), registry::fields::kOwnerName);
    if (f.region == kAllRegions)
        throw FieldError(QStringLiteral("所属区域不能为管理所有区域！"), registry::fields::kRegion);
    const RegionLimit limit = op.limit();
    if (!limit.allows(f.region))
        throw Error(kNoRightMessage);
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        // The name is the key of a save, and several rows may carry it. With ids 4 and 9 under one
        // name, the update below changes both and 4, the lowest, is returned.
        Query q(db, QStringLiteral("select ssqy, iid from zf_yzb where yzxm = :n order by iid"));
        q.bind(QStringLiteral("n"), f.name).exec();
        bool exists = false;
        qint64 iid = 0;
        while (q.next()) {
            if (!exists)
                iid = q.value(1).toLongLong();
            exists = true;
            // An operator limited to a region may not take over an owner of another region.
            if (!limit.allows(q.str(0)))
                throw FieldError(QStringLiteral("该业主已登记在其他区域，不能保存！"), registry::fields::kOwnerName);
        }
        // The select is finished before the next statement runs on the same connection.
        q.raw().finish();
        const Params ps{{QStringLiteral("n"), f.name},
                        {QStringLiteral("dh"), nn(f.phone)},
                        {QStringLiteral("dz"), nn(f.address)},
                        {QStringLiteral("bz"), nn(f.remark)},
                        {QStringLiteral("qy"), f.region}};
        if (exists)
            exec(db,
                 QStringLiteral(
                     "update zf_yzb set dh = :dh, dz = :dz, bzsm = :bz, ssqy = :qy where yzxm = :n"),
                 ps);
        else
            iid = insertReturningId(
                db,
                QStringLiteral(
                    "insert into zf_yzb (yzxm, dh, dz, bzsm, ssqy) values (:n, :dh, :dz, :bz, :qy)"),
                ps);
        tx.commit();
        return iid;
    });
}

void deleteOwner(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    op.require(kRightEdit);
    retryOnConflict(db, [&] {
        Transaction tx(db);
        Query q(db, QStringLiteral("select ssqy from zf_yzb where iid = :i"), {{QStringLiteral("i"), iid}});
        q.exec();
        // An owner of another region is refused, not passed over as if it had gone.
        if (q.next() && !op.limit().allows(q.str(0)))
            throw Error(kNoRightMessage);
        q.raw().finish();
        exec(db, QStringLiteral("delete from zf_yzb where iid = :i"), {{QStringLiteral("i"), iid}});
        tx.commit();
    });
}

// The chosen region and the operator's limit are separate conditions joined by "and". A box set to
// region A under a limit to B therefore lists nothing, and a box without a choice still lists only
// B. With neither, there is no where clause.
SqlPart ownerListQuery(const QString &region, const RegionLimit &limit)
{
    SqlPart p;
    QStringList conds;
    if (!region.isEmpty() && region != kAllRegions) {
        conds << QStringLiteral("ssqy = :qy");
        p.params.append({QStringLiteral("qy"), region});
    }
    if (limit.limited()) {
        conds << QStringLiteral("ssqy = :ssqy");
        // The two conditions use different placeholders, :qy and :ssqy, because both may be bound
        // at once with different values.
        p.params.append({QStringLiteral("ssqy"), limit.region});
    }
    p.fromWhere = QStringLiteral("from zf_yzb");
    if (!conds.isEmpty())
        p.fromWhere += QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
    return p;
}

ListStatement ownerList(const QSqlDatabase &db, const QString &region, const RegionLimit &limit)
{
    return listStatement(db, QStringLiteral("*"), ownerListQuery(region, limit));
}

ListStatement ownerPickerList(const QSqlDatabase &db, const SqlPart &list)
{
    return listStatement(db, QStringLiteral("iid, yzxm, dh, dz, bzsm, ssqy"), list);
}

SqlPart ownerLookupQuery(const QString &text)
{
    // Name and phone need a parameter each, as their patterns differ: typing 138 finds names with
    // 138 anywhere but phones only where it comes first. The brackets keep the "or" together if a
    // further condition is added with "and".
    return SqlPart{QStringLiteral("from zf_yzb where (%1 or %2)")
                       .arg(dialect::like(QStringLiteral("yzxm"), QStringLiteral("n")),
                            dialect::like(QStringLiteral("dh"), QStringLiteral("d"))),
                   {{QStringLiteral("n"), dialect::containsPattern(text)},
                    {QStringLiteral("d"), dialect::prefixPattern(text)}}};
}

SqlPart ownerPickerSearchQuery(const QString &text)
{
    // Both columns use the same prefix pattern here, so the one parameter :n serves twice.
    return SqlPart{QStringLiteral("from zf_yzb where (%1 or %2)")
                       .arg(dialect::like(QStringLiteral("yzxm"), QStringLiteral("n")),
                            dialect::like(QStringLiteral("dh"), QStringLiteral("n"))),
                   {{QStringLiteral("n"), dialect::prefixPattern(text)}}};
}

} // namespace tv
