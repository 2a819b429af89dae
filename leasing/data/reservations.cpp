/*
 * Books, cancels and lists reservations of units. Saving writes the reservation, marks the unit as
 * reserved and records the deposit as a charge document; deleting undoes all three. Nothing in the
 * reservation row points to the deposit document, so deleting finds it by phone, booking date,
 * unit and item, and these values must be written the same way in both places. Both operations
 * lock the unit's row before they change anything, which puts two operators working on one unit in
 * sequence.
 */
#include "leasing/data/reservations.h"

#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "leasing/data/letting.h"
#include "registry/data/unitdata.h"

#include <QSqlField>

namespace tv::leasing {

namespace {

void require(const QString &text, const QString &message, const QString &field)
{
    // Text made of blanks counts as empty. The field name goes with the error so that the screen
    // can place the cursor.
    if (text.trimmed().isEmpty())
        throw FieldError(message, field);
}

QDate dateOf(const QString &text, const QString &field)
{
    bool ok = false;
    // Both the parser's flag and the date itself have to be good, so an unparsable text and an
    // impossible date get the same message.
    const QDate d = parseDate(text.trimmed(), &ok);
    if (!ok || !d.isValid())
        throw FieldError(QStringLiteral("日期格式不对！"), field);
    return d;
}

} // namespace

// Returns the new reservation's iid. The form is a copy that is trimmed and completed here, and
// its fields are checked before the transaction starts, so a typing mistake takes no lock.
qint64 saveReservation(const QSqlDatabase &db, ReservationForm f, const Operator &op, const QDate &today)
{
    op.require(kRightAdd);
    if (f.region.trimmed().isEmpty())
        throw FieldError(QStringLiteral("所属区域不能为空！"), QStringLiteral("ssqy"));
    // The entry for all regions is a choice for filtering, not a place where a unit can be. The
    // form's region is checked but not stored: the rows below take the region of the unit.
    if (f.region == kAllRegions)
        throw FieldError(QStringLiteral("所属区域不能为：管理所有区域！"), QStringLiteral("ssqy"));
    f.fjbh = f.fjbh.trimmed();
    require(f.fjbh, QStringLiteral("编号不能为空！"), QStringLiteral("fjbh"));
    require(f.ksrq, QStringLiteral("租期开始日期不能为空！"), QStringLiteral("ksrq"));
    require(f.jsrq, QStringLiteral("租期结束日期不能为空！"), QStringLiteral("jsrq"));
    const QDate start = dateOf(f.ksrq, QStringLiteral("ksrq"));
    const QDate end = dateOf(f.jsrq, QStringLiteral("jsrq"));
    // Start and end may be the same day; an end before the start is refused.
    if (end < start)
        throw FieldError(QStringLiteral("租期结束日期不能早于租期开始日期！"), QStringLiteral("jsrq"));
    f.tell = f.tell.trimmed();
    require(f.tell, QStringLiteral("联系电话不能为空！"), QStringLiteral("tell"));
    // A blank deposit means 0. The deposit document is written in that case too, with zero
    // amounts.
    if (f.yj.trimmed().isEmpty())
        f.yj = QStringLiteral("0");
    const Money deposit = amountOf(f.yj, QStringLiteral("押金"), QStringLiteral("押金不是正确的数字！"), QStringLiteral("yj"));
    if (deposit < Money())
        throw FieldError(QStringLiteral("押金不能小于0！"), QStringLiteral("yj"));

    return retryOnConflict(db, [&] {
        Transaction t(db);
        // The unit row is locked first, so that two seats reserving it one after the other see
        // each other's reservation.
        lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh = :fjbh"),
                 {{QStringLiteral("fjbh"), f.fjbh}});
        Query unit(db, QStringLiteral("select fjbh, fjmc, fjzt, ssqy from zf_fjb where fjbh = :fjbh"),
                   {{QStringLiteral("fjbh"), f.fjbh}});
        unit.exec();
        // A unit outside the operator's region gets the same message as one that does not exist,
        // so its existence is not given away.
        if (!unit.next() || !op.limit().allows(unit.str(QStringLiteral("ssqy"))))
            throw FieldError(kUnitUnknownMessage, QStringLiteral("fjbh"));
        if (unit.str(QStringLiteral("fjzt")) == kLet)
            throw FieldError(kUnitLetMessage, QStringLiteral("fjbh"));
        const QString fjmc = unit.str(QStringLiteral("fjmc"));
        const QString region = unit.str(QStringLiteral("ssqy"));
        // The reservation rows themselves are asked, not the unit's state flag. This has to happen
        // after the lock: of two operators booking the same unit, the second waits and then finds
        // the first one's row.
        if (scalar(db, QStringLiteral("select 1 from zf_ydb where fjbh = :fjbh limit 1"),
                   {{QStringLiteral("fjbh"), f.fjbh}})
                .isValid())
            throw FieldError(QStringLiteral("此编号存在预定记录,不能保存！"), QStringLiteral("fjbh"));

        const qint64 iid = insertReturningId(
            db,
            QStringLiteral(
                "insert into zf_ydb (fjbh, fjmc, ksrq, jsrq, yj, djrq, czy, tell, bz, ssqy) values "
                "(:fjbh, :fjmc, :ksrq, :jsrq, :yj, :djrq, :czy, :tell, :bz, :ssqy)"),
            {{QStringLiteral("fjbh"), f.fjbh},
             {QStringLiteral("fjmc"), fjmc},
             {QStringLiteral("ksrq"), start},
             {QStringLiteral("jsrq"), end},
             {QStringLiteral("yj"), deposit.toDb()},
             {QStringLiteral("djrq"), today},
             {QStringLiteral("czy"), op.code},
             {QStringLiteral("tell"), f.tell},
             {QStringLiteral("bz"), f.bz},
             {QStringLiteral("ssqy"), region}});
        // Both state columns are set to reserved. Cancelling resets them separately, because fjzt
        // may have changed by then.
        exec(db, QStringLiteral("update zf_fjb set fjydzt = :r, fjzt = :r where fjbh = :fjbh"),
             {{QStringLiteral("r"), kReserved}, {QStringLiteral("fjbh"), f.fjbh}});

        // The deposit: one line and its summary, identified later by phone, booking date and unit.
        const Params common{{QStringLiteral("fjbh"), f.fjbh},       {QStringLiteral("fjmc"), fjmc},
                            {QStringLiteral("je"), deposit.toDb()}, {QStringLiteral("czy"), op.code},
                            {QStringLiteral("jzrq"), today},        {QStringLiteral("nf"), today.year()},
                            {QStringLiteral("yf"), today.month()},  {QStringLiteral("tell"), f.tell},
                            {QStringLiteral("ssqy"), region}};
        // The document number is obtained inside the transaction, so the deposit and the
        // reservation are saved together or not at all.
        saveWithDocumentNumber(
            db,
            [&](int minSerial) { return NextRoomChargeDocumentNumber(db, f.fjbh, op.id, today, minSerial); },
            [&](const QString &number) {
                // Starts from a fresh copy of the shared values, so that running the callback
                // again with another number does not add the parameters twice.
                Params p = common;
                p.append({QStringLiteral("zdlsh"), number});
                p.append({QStringLiteral("item"), kDepositItem});
                // No tenant exists yet: fkiid is 0 and the phone number fills both fkxm and sjhm.
                // deleteReservation later looks for sjhm, jzrq, fjbh and fymc, so changing one of
                // these here would leave the deposit behind on cancelling.
                exec(
                    db,
                    QStringLiteral(
                        "insert into zf_fjsfmxb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl, "
                        "scsbsl, bcsbsl, sl, dj, ysfje, zkje, ssje, czy, jzrq, sfrq, nf, yf, fkiid, fkxm, ssqy, "
                        "sjhm) values (:zdlsh, '', :fjbh, :fjmc, '', :item, :item, 0, 0, 0, 0, 1, :je, :je, 0, "
                        ":je, :czy, :jzrq, :jzrq, :nf, :yf, 0, :tell, :ssqy, :tell)"),
                    p);
                // The summary has no :item placeholder. This drops the item, which therefore has
                // to be the last parameter appended above.
                p.removeLast();
                exec(
                    db,
                    QStringLiteral(
                        "insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, czy, jzrq, "
                        "nf, yf, fkxm, fkiid, ssqy, sjhm) values (:zdlsh, '', :fjbh, :fjmc, '', :je, 0, :je, "
                        ":czy, :jzrq, :nf, :yf, :tell, 0, :ssqy, :tell)"),
                    p);
            });
        t.commit();
        return iid;
    });
}

// Returns false, with nothing changed, when the reservation is gone or lies outside the operator's
// region. A missing right is an error instead.
bool deleteReservation(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    op.require(kRightEdit);
    return retryOnConflict(db, [&] {
        Transaction t(db);
        // The unit the reservation holds is locked first, then the reservation is read again
        // under that lock: every write of a reservation locks its unit before it.
        const QVariant unit = scalar(db, QStringLiteral("select fjbh from zf_ydb where iid = :iid"),
                                     {{QStringLiteral("iid"), iid}});
        if (!unit.isValid())
            return false;
        lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh = :fjbh"),
                 {{QStringLiteral("fjbh"), unit.toString()}});
        Query q(db, QStringLiteral("select fjbh, tell, djrq, ssqy from zf_ydb where iid = :iid"),
                {{QStringLiteral("iid"), iid}});
        q.exec();
        // Another operator may have cancelled the reservation between the first read and the lock,
        // so its absence here is an ordinary outcome.
        if (!q.next() || !op.limit().allows(q.str(QStringLiteral("ssqy"))))
            return false;
        // The values come from the stored reservation, not from the caller. fjbh has to stay
        // first, because the unit's update below takes it with key.first().
        const Params key{{QStringLiteral("fjbh"), q.str(QStringLiteral("fjbh"))},
                         {QStringLiteral("tell"), q.str(QStringLiteral("tell"))},
                         {QStringLiteral("djrq"), q.date(QStringLiteral("djrq"))},
                         {QStringLiteral("item"), kDepositItem}};
        // Only the deposit document goes: its line and its summary (found through the line);
        // other documents of the unit booked that day under the same phone stay.
        const QString depositLine =
            QStringLiteral("sjhm = :tell and jzrq = :djrq and fjbh = :fjbh and fymc = :item");
        const QString depositSummary = QStringLiteral(
            "fjbh = :fjbh and zdlsh in (select zdlsh from zf_fjsfmxb where sjhm = :tell and jzrq = :djrq "
            "and fjbh = :fjbh and fymc = :item)");
        lockRows(db, QStringLiteral("zf_fjsfmxb"), depositLine, key);
        lockRows(db, QStringLiteral("zf_fjsfhzb"), depositSummary, key);
        // The summary goes before the line. Its condition finds the document number through the
        // deposit line, so with the line deleted first the subquery would be empty and the summary
        // would stay.
        exec(db, QStringLiteral("delete from zf_fjsfhzb where ") + depositSummary, key);
        exec(db, QStringLiteral("delete from zf_fjsfmxb where ") + depositLine, key);
        // A unit let in the meantime keeps its state; only the reservation flag is cleared.
        exec(db,
             QStringLiteral("update zf_fjb set fjydzt = :free, fjzt = case when fjzt = :reserved then :free "
                            "else fjzt end where fjbh = :fjbh"),
             {{QStringLiteral("free"), kFree},
              {QStringLiteral("reserved"), kReserved},
              {QStringLiteral("fjbh"), key.first().second}});
        exec(db, QStringLiteral("delete from zf_ydb where iid = :iid"), {{QStringLiteral("iid"), iid}});
        t.commit();
        return true;
    });
}

// The list and the total below share this one condition, so the sum matches the rows shown to a
// limited operator.
ListStatement reservationList(const QSqlDatabase &db, const RegionLimit &limit)
{
    ListStatement l;
    l.db = db;
    l.fromWhere = QStringLiteral("from zf_ydb");
    if (limit.limited()) {
        l.fromWhere += QStringLiteral(" where ssqy = :ssqy");
        l.params.append({QStringLiteral("ssqy"), limit.region});
    }
    return l;
}

Money reservationTotal(const QSqlDatabase &db, const RegionLimit &limit)
{
    const ListStatement l = reservationList(db, limit);
    return Money::fromDb(scalar(db, QStringLiteral("select coalesce(sum(yj), 0) ") + l.fromWhere, l.params));
}

UnitSearch findUnitsToReserve(const QSqlDatabase &db, const QString &prefix, const RegionLimit &limit)
{
    UnitListFilter f(limit);
    f.prefix = prefix;
    f.limit = limit;
    const SqlPart part = unitListQuery(f);
    // Two rows are enough to tell a single match from several. A count of 2 therefore means two or
    // more: a prefix that fits 40 units also gives 2.
    Query q(db, QStringLiteral("select * ") + part.fromWhere + QStringLiteral(" order by iid limit 2"),
            part.params);
    q.exec();
    UnitSearch s;
    while (q.next()) {
        if (++s.count == 1)
            s.only = q.raw().record();
    }
    // The record is kept only for a unique match; with several, the first row would be an
    // arbitrary pick.
    if (s.count != 1)
        s.only.reset();
    return s;
}

// An early check on a row already loaded, and it refuses just a let unit. An existing reservation
// is found by saveReservation, which repeats the let check under the lock.
void checkReservable(const QSqlRecord &unit)
{
    if (unit.value(QStringLiteral("fjzt")).toString() == kLet)
        throw FieldError(kUnitLetMessage, QStringLiteral("fjzt"));
}

} // namespace tv::leasing
