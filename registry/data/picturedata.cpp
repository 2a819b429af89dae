/*
 * Stores the pictures of units in zf_tpb and reads them back. Rows are listed without their bytes,
 * which are fetched one picture at a time by id. Adding, renaming and deleting check the unit's
 * region in the same transaction as the write.
 */
#include "registry/data/picturedata.h"

#include "core/base/error.h"
#include "core/data/db.h"

namespace tv {

namespace {
// A picture row holds no region of its own, so the check goes through its unit number (fjbh). An
// operator without a limit returns before any query.
void requirePictureRegion(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    if (!op.limit().limited())
        return;
    requireUnitOfRegion(
        db,
        scalar(db, QStringLiteral("select fjbh from zf_tpb where iid = :i"), {{QStringLiteral("i"), iid}})
            .toString(),
        op);
}
} // namespace

QList<PictureRow> picturesOf(const QSqlDatabase &db, const QString &unitNumber)
{
    // The image column fjtp is left out, which keeps listing a unit cheap however large its
    // pictures are. The order by iid is what firstPictureBytes relies on.
    Query q(db, QStringLiteral("select iid, fjbh, tpmc from zf_tpb where fjbh = :b order by iid"));
    q.bind(QStringLiteral("b"), unitNumber.trimmed()).exec();
    QList<PictureRow> out;
    while (q.next())
        out.append(PictureRow{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    return out;
}

ListStatement pictureList(const QSqlDatabase &db, const QString &unitNumber)
{
    return listStatement(
        db, QStringLiteral("iid, fjbh, tpmc"),
        SqlPart{QStringLiteral("from zf_tpb where fjbh = :b"), {{QStringLiteral("b"), unitNumber}}});
}

qint64 addPicture(const QSqlDatabase &db, const QString &unitNumber, const QString &name,
                  const QByteArray &jpeg, const Operator &op)
{
    // A picture belongs to a unit; without one it could never be listed again.
    const QString unit = unitNumber.trimmed();
    // Checked before the transaction starts, on the trimmed number that is also stored, so the
    // trimmed lookup in picturesOf finds the new row.
    if (unit.isEmpty())
        throw Error(QStringLiteral("请先选择房间！"));
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        requireUnitOfRegion(db, unit, op);
        const qint64 iid = insertReturningId(
            db, QStringLiteral("insert into zf_tpb (fjbh, tpmc, fjtp) values (:b, :m, :p)"),
            {{QStringLiteral("b"), unit}, {QStringLiteral("m"), name}, {QStringLiteral("p"), jpeg}});
        tx.commit();
        return iid;
    });
}

void renamePicture(const QSqlDatabase &db, qint64 iid, const QString &name, const Operator &op)
{
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The check must come before the write and inside the transaction: a refusal throws past
        // the commit, leaving the name as it was.
        requirePictureRegion(db, iid, op);
        exec(db, QStringLiteral("update zf_tpb set tpmc = :m where iid = :i"),
             {{QStringLiteral("m"), name}, {QStringLiteral("i"), iid}});
        tx.commit();
    });
}

void deletePicture(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The unit number is read from the picture's own row, so this has to run before the delete
        // removes it.
        requirePictureRegion(db, iid, op);
        exec(db, QStringLiteral("delete from zf_tpb where iid = :i"), {{QStringLiteral("i"), iid}});
        tx.commit();
    });
}

// A null value converts to an empty array, so callers should be ready for no bytes.
QByteArray pictureBytes(const QSqlDatabase &db, qint64 iid)
{
    return scalar(db, QStringLiteral("select fjtp from zf_tpb where iid = :i"), {{QStringLiteral("i"), iid}})
        .toByteArray();
}

QByteArray firstPictureBytes(const QSqlDatabase &db, const QString &unitNumber)
{
    // First means the lowest id: of pictures 7 and 12 it is 7. This takes two queries, one for the
    // rows and one for the bytes of the row chosen.
    const QList<PictureRow> rows = picturesOf(db, unitNumber);
    return rows.isEmpty() ? QByteArray() : pictureBytes(db, rows.first().iid);
}

} // namespace tv
