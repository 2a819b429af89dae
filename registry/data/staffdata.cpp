/*
 * Reads and writes the rows of zf_ywyb. Saving and updating take the same path: the operator's
 * right, then checked() on the input alone, then a transaction that tests the stored rows before
 * it changes them. Names and texts are written from the trimmed copy that checked() returns, not
 * from the caller's member. A region limit is applied both to the region being written and to the
 * rows already stored.
 */
#include "registry/data/staffdata.h"

#include "core/base/error.h"
#include "core/data/db.h"
#include "registry/data/refusedfields.h"

namespace tv::registry {

namespace {

// The region is tested for empty, then kAllRegions, then the operator's limit, so the first two
// are reported against their field before the general refusal. Only xm is trimmed; the other
// values pass as given.
StaffMember checked(const StaffMember &m, const RegionLimit &limit)
{
    StaffMember out = m;
    out.xm = m.xm.trimmed();
    if (out.xm.isEmpty())
        throw FieldError(QStringLiteral("业务员姓名不能为空！"), fields::kStaffName);
    if (out.ssqy.isEmpty())
        throw FieldError(QStringLiteral("所属区域不能空！"), fields::kRegion);
    if (out.ssqy == kAllRegions)
        throw FieldError(QStringLiteral("所属区域不能为管理所有区域！"), fields::kRegion);
    if (!limit.allows(out.ssqy))
        throw Error(kNoRightMessage);
    return out;
}

// A region-limited operator may not take over a name that stands in another region.
void requireNameInOwnRegion(const QSqlDatabase &db, const QString &name, qint64 exceptIid,
                            const RegionLimit &limit)
{
    if (!limit.limited())
        return;
    // coalesce makes a row with a NULL region count as another region; a bare comparison with NULL
    // would skip it. For an operator limited to A, a namesake in A gives 0 and passes, one in B
    // gives 1 and is refused.
    const int others =
        scalar(db,
               QStringLiteral("select count(*) from zf_ywyb where xm = :xm and iid <> :iid and "
                              "coalesce(ssqy, '') <> :ssqy"),
               {{QStringLiteral("xm"), name},
                {QStringLiteral("iid"), exceptIid},
                {QStringLiteral("ssqy"), limit.region}})
            .toInt();
    if (others > 0)
        throw FieldError(QStringLiteral("此业务员姓名已在其他区域登记，不能保存！"), fields::kStaffName);
}

// The remark is cut without an error: of 300 characters the first 252 are kept.
Params rowParams(const StaffMember &m)
{
    return {{QStringLiteral("xm"), m.xm},
            {QStringLiteral("lxdh"), m.lxdh},
            {QStringLiteral("bz"), m.bz.left(kStaffRemarkLength)},
            {QStringLiteral("ssqy"), m.ssqy}};
}

QString rowRegion(const QSqlDatabase &db, qint64 iid, bool *found)
{
    Query q(db, QStringLiteral("select ssqy from zf_ywyb where iid = :iid"), {{QStringLiteral("iid"), iid}});
    q.exec();
    *found = q.next();
    return *found ? q.str(0) : QString();
}

// A row that is gone passes, so found is tested before the empty region that rowRegion returns for
// it.
void requireRowInRegion(const QSqlDatabase &db, qint64 iid, const RegionLimit &limit)
{
    bool found = false;
    const QString region = rowRegion(db, iid, &found);
    if (found && !limit.allows(region))
        throw Error(kNoRightMessage);
}

} // namespace

QStringList staffNames(const QSqlDatabase &db)
{
    return textColumn(db, QStringLiteral("select xm from zf_ywyb order by xm"));
}

ListStatement staffList(const QSqlDatabase &db, const QString &region, const RegionLimit &limit)
{
    // A limit overrides the region asked for, so a limited operator cannot widen the list by
    // passing kAllRegions.
    const QString shown = limit.limited() ? limit.region : region;
    const QString columns = QStringLiteral("iid, ssqy, xm, lxdh, bz");
    if (shown == kAllRegions)
        return listStatement(db, columns, SqlPart{QStringLiteral("from zf_ywyb"), {}});
    return listStatement(
        db, columns, SqlPart{QStringLiteral("from zf_ywyb where ssqy = :ssqy"), {{QStringLiteral("ssqy"), shown}}});
}

qint64 saveStaff(const QSqlDatabase &db, const StaffMember &m, const Operator &op)
{
    op.require(kRightAdd);
    const RegionLimit limit = op.limit();
    const StaffMember row = checked(m, limit);
    return retryOnConflict(db, [&] {
        Transaction tr(db);
        requireNameInOwnRegion(db, row.xm, 0, limit);
        // Deletes the name's rows in whatever region they stand; only the check above keeps a
        // limited operator from removing a namesake elsewhere.
        exec(db, QStringLiteral("delete from zf_ywyb where xm = :xm"), {{QStringLiteral("xm"), row.xm}});
        const qint64 iid = insertReturningId(
            db, QStringLiteral("insert into zf_ywyb (xm, lxdh, bz, ssqy) values (:xm, :lxdh, :bz, :ssqy)"),
            rowParams(row));
        tr.commit();
        return iid;
    });
}

std::optional<StaffMember> loadStaff(const QSqlDatabase &db, qint64 iid)
{
    // The version is read before the values: if the row changes in between, the older version goes
    // with the newer values and a later save is refused instead of overwriting unseen data.
    const RowVersion read = readRowVersion(db, EditedRow::Staff, iid);
    Query q(db, QStringLiteral("select xm, lxdh, bz, ssqy from zf_ywyb where iid = :iid"),
            {{QStringLiteral("iid"), iid}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return StaffMember{iid, q.str(0), q.str(1), q.str(2), q.str(3), read};
}

void updateStaff(const QSqlDatabase &db, const StaffMember &m, const Operator &op)
{
    op.require(kRightEdit);
    const RegionLimit limit = op.limit();
    const StaffMember row = checked(m, limit);
    retryOnConflict(db, [&] {
        Transaction tr(db);
        // The lock comes before the checks, so the row they judge is the one the update writes.
        lockRows(db, QStringLiteral("zf_ywyb"), QStringLiteral("iid = :iid"), {{QStringLiteral("iid"), m.iid}});
        requireRowInRegion(db, m.iid, limit);
        requireNameInOwnRegion(db, row.xm, m.iid, limit);
        requireUnchanged(db, m.read, EditedRow::Staff, m.iid);
        Params p = rowParams(row);
        p << Param{QStringLiteral("iid"), m.iid};
        exec(db,
             QStringLiteral(
                 "update zf_ywyb set xm = :xm, lxdh = :lxdh, bz = :bz, ssqy = :ssqy where iid = :iid"),
             p);
        tr.commit();
    });
}

void deleteStaff(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    op.require(kRightEdit);
    const RegionLimit limit = op.limit();
    retryOnConflict(db, [&] {
        Transaction tr(db);
        requireRowInRegion(db, iid, limit);
        exec(db, QStringLiteral("delete from zf_ywyb where iid = :iid"), {{QStringLiteral("iid"), iid}});
        tr.commit();
    });
}

} // namespace tv::registry
