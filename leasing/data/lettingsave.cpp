/*
 * Lets a unit to a tenant and cancels such a letting, keeping the main database and the local
 * staging lines in step. For a letting, the form is checked and converted once; then, in each
 * attempt, the unit is locked, a plan is built from what the database holds, and the plan is
 * written to both sides. Cancelling locks the unit together with its tenant's other units, checks
 * that it may be freed, and then removes the bill and the history row, moves the tenant out and
 * frees the unit. Both paths lock units before contracts or tenants, and new steps must keep that
 * order.
 */
#include "leasing/data/lettingsave.h"
#include "leasing/data/lettingrows.h"
#include "leasing/data/rowwrites.h"

#include "core/base/values.h"
#include "core/data/pairwrite.h"

namespace tv::leasing {

using namespace lettingrows;

// ---- Letting a unit out -------------------------------------------------------------------------

LettingInput checkLetting(LettingForm &f)
{
    // The checks in the dialog's order; each stops the save with the focus on its field.
    if (f.fjbh.trimmed().isEmpty())
        throw Error(QStringLiteral("房间编号不能为空！"));
    // The default is written back into the caller's form, so it holds the value that is saved. A
    // blank discount is treated the same way below.
    if (f.occupants.trimmed().isEmpty())
        f.occupants = QStringLiteral("1");
    // All presence checks run before the conversions that follow, so a blank end date is reported
    // ahead of a malformed start date.
    require(f.tenantName, QStringLiteral("用户姓名不能为空！"), QStringLiteral("fkxm"));
    require(f.count, QStringLiteral("月份数量不能为空！"), QStringLiteral("yfsl"));
    require(f.start, QStringLiteral("合同起始日期不能为空！"), QStringLiteral("ksrq"));
    require(f.end, QStringLiteral("租赁结束日期不能为空！"), QStringLiteral("dqrq"));
    require(f.electricity, QStringLiteral("开租时电表度数不能为空！您也可以填写0"), QStringLiteral("dbds"));
    require(f.water, QStringLiteral("开租时水表度数不能为空！您也可以填写0"), QStringLiteral("sbds"));
    require(f.rent, QStringLiteral("应收金额不能为空！"), QStringLiteral("ysfje"));
    if (f.discount.trimmed().isEmpty())
        f.discount = QStringLiteral("0");
    require(f.received, QStringLiteral("实收金额不能为空！"), QStringLiteral("ssje"));
    require(f.expiry, QStringLiteral("合同到期日不能为空！"), QStringLiteral("htdqrq"));
    LettingInput in;
    // The expiry is converted ahead of the other values, so a bad expiry is reported before, say,
    // a bad number of occupants.
    in.expiry = date(f.expiry, QStringLiteral("合同到期日不能格式不对！"), QStringLiteral("htdqrq"));

    // Every value converted before the first write.
    in.tenantId = f.tenantId.trimmed().toLongLong();
    // toLongLong gives 0 for text that is not a number, so this one test catches a blank, a
    // malformed and a non-positive id.
    if (in.tenantId <= 0)
        throw FieldError(QStringLiteral("用户姓名不能为空！"), QStringLiteral("fkiid"));
    in.occupants = integer(f.occupants, notANumber(QStringLiteral("用户人数")), QStringLiteral("rs"));
    in.count = integer(f.count, QStringLiteral("数据格式不对！"), QStringLiteral("yfsl"));
    in.start = date(f.start, notADate(QStringLiteral("租赁起始")), QStringLiteral("ksrq"));
    in.end = date(f.end, notADate(QStringLiteral("租赁结束日期")), QStringLiteral("dqrq"));
    // Equal dates pass and make a letting of one day.
    if (in.end < in.start)
        throw FieldError(QStringLiteral("租赁结束日期不能早于租赁起始日期！"), QStringLiteral("dqrq"));
    // Both the first and the last day count: 1 March to 31 March is 30 days apart and gives 31.
    in.days = int(in.start.daysTo(in.end)) + 1;
    in.electricity = number(f.electricity, QStringLiteral("开租时电表度数"), QStringLiteral("dbds"));
    in.water = number(f.water, QStringLiteral("开租时水表度数"), QStringLiteral("sbds"));
    in.rent = amount(f.rent, QStringLiteral("应收租金"), QStringLiteral("ysfje"));
    in.discount = amount(f.discount, QStringLiteral("折扣金额"), QStringLiteral("zkje"));
    in.received = amount(f.received, QStringLiteral("实收金额"), QStringLiteral("ssje"));
    return in;
}

// Only reads and composes; writeLetting does the writing. The caller must hold the lock on the
// unit, or the state checked here could change before the plan is written. A refusal is thrown, so
// no partial plan gets out.
LettingPlan planLetting(const QSqlDatabase &db, const LettingForm &f, const LettingInput &in,
                        const LettingContext &ctx, const QString &lineId)
{
    LettingPlan plan;
    StagedLine &line = plan.line;
    line.lineid = lineId;
    line.zdlsh = f.zdlsh;
    line.sgdh = f.sgdh;
    line.fjbh = f.fjbh.trimmed();
    line.fjmc = f.fjmc;
    line.fjlx = f.fjlx;
    line.sflx = kRentLine;
    line.fymc = kRentLine;
    line.ysfje = in.rent;
    line.zkje = in.discount;
    line.ssje = in.received;
    line.czy = ctx.op.code;
    line.jzrq = ctx.today;
    line.fkiid = in.tenantId;
    line.fkxm = f.tenantName;

    // The column that priceColumn names for the form's kind must be among those selected here,
    // since the unit price is read from this row.
    Query unit(db,
               QStringLiteral("select fjzt, fjydzt, bjts, ssqy, yzjg, rzjg, nzjg from zf_fjb where fjbh = :fjbh"),
               {{QStringLiteral("fjbh"), line.fjbh}});
    unit.exec();
    if (!unit.next())
        throw Error(QStringLiteral("此房间不存在！"));
    // The region is checked before the state, so an operator refused for the region is told
    // nothing about whether the unit is let.
    ctx.op.requireRegion(unit.str(QStringLiteral("ssqy")));
    const QString state = unit.str(QStringLiteral("fjzt"));
    const bool reserved = unit.str(QStringLiteral("fjydzt")) == kReserved;
    // A unit whose fjzt is itself reserved is refused even with takeOverReservation. A free unit
    // marked reserved in fjydzt passes only with that flag. A let unit falls through to the next
    // test and gets the message about renewing instead.
    if (state == kReserved || (state == kFree && reserved && !f.takeOverReservation))
        throw Error(kReservedNotLetMessage);
    if (state != kFree)
        throw Error(QStringLiteral("此房间已租,请进行续租操作！"));
    line.ssqy = unit.str(QStringLiteral("ssqy"));
    // Subtracted from the end date to give yjrq: with an end of 31 March and a value of 5, yjrq is
    // 26 March.
    const int alarmDays = unit.toInt(QStringLiteral("bjts"));
    line.dj = unit.toDouble(priceColumn(f.kind));
    // For a daily price the quantity comes from the dates and the typed count is not used: 1 to 10
    // March gives 10, whatever the count says. Other kinds take the typed count.
    line.sl = f.kind == PriceKind::Day ? in.days : in.count;

    Query tenant(db, QStringLiteral("select iid from zf_fkxxb where iid = :iid"),
                 {{QStringLiteral("iid"), in.tenantId}});
    tenant.exec();
    // The tenant may have been deleted since being picked in the form, so the id is looked up
    // again before anything is written against it.
    if (!tenant.next())
        throw FieldError(QStringLiteral("此用户已不存在，请重新选择！"), QStringLiteral("fkiid"));
    // Taken from the tenant's stored record, not from the form; the same number goes into the
    // unit's khdh.
    line.sjhm = tenantPhone(db, in.tenantId);

    // Lines staged here for the unit whose mirror rows are gone (its letting was cancelled at
    // another workstation) belong to no bill any more: they do not pass to the new tenant.
    plan.mirrored = textColumn(
        db, QStringLiteral("select lineid from zf_fjsfmxlsb where fjbh = :fjbh and lineid is not null"),
        {{QStringLiteral("fjbh"), line.fjbh}});

    // A unit let without a contract belongs to no contract: its old number goes.
    plan.unit = {{QStringLiteral("fkxm"), f.tenantName},
                 {QStringLiteral("ksrq"), in.start},
                 {QStringLiteral("dqrq"), in.end},
                 {QStringLiteral("yjrq"), in.end.addDays(-alarmDays)},
                 {QStringLiteral("dbds"), in.electricity},
                 {QStringLiteral("sbds"), in.water},
                 {QStringLiteral("bzsm"), f.note},
                 {QStringLiteral("yfsl"), in.count},
                 {QStringLiteral("zqts"), in.days},
                 {QStringLiteral("fjzt"), kLet},
                 {QStringLiteral("rs"), in.occupants},
                 {QStringLiteral("fkiid"), in.tenantId},
                 {QStringLiteral("htdqrq"), in.expiry},
                 {QStringLiteral("fjydzt"), kFree},
                 {QStringLiteral("khdh"), line.sjhm},
                 {QStringLiteral("htbh"), QStringLiteral("")}};
    // The history row carries the lineid of the rent line, which ties it to the staged line and
    // its mirror.
    plan.history = {{QStringLiteral("fjbh"), line.fjbh},
                    {QStringLiteral("fjmc"), f.fjmc},
                    {QStringLiteral("fjlx"), f.fjlx},
                    {QStringLiteral("ksrq"), in.start},
                    {QStringLiteral("dqrq"), in.end},
                    {QStringLiteral("dbds"), in.electricity},
                    {QStringLiteral("sbds"), in.water},
                    {QStringLiteral("fkxm"), f.tenantName},
                    {QStringLiteral("fkiid"), in.tenantId},
                    {QStringLiteral("rs"), in.occupants},
                    {QStringLiteral("ssqy"), line.ssqy},
                    {QStringLiteral("lineid"), line.lineid}};
    plan.tenantId = in.tenantId;
    plan.takeOverReservation = f.takeOverReservation;
    return plan;
}

void writeLetting(const QSqlDatabase &db, LocalHalf &half, const LettingPlan &plan)
{
    const Params unitKey{{QStringLiteral("fjbh"), plan.line.fjbh}};
    // This must come before the new line is inserted: plan.mirrored was read earlier and lacks the
    // new lineid, so running it later would delete the line just staged. Rows with a null lineid
    // are named separately because "not in" is never true for null.
    half.remove(QStringLiteral("zf_fjsfmxlsb"),
                QStringLiteral("fjbh = :fjbh and (lineid is null or lineid not in (") +
                    dialect::textListValues(engineOf(half.db()), QStringLiteral(":ids")) + QStringLiteral("))"),
                unitKey + Params{{QStringLiteral("ids"), dialect::textListParam(plan.mirrored)}});
    updateValues(db, QStringLiteral("zf_fjb"), plan.unit, QStringLiteral("fjbh = :key"),
                 {{QStringLiteral("key"), plan.line.fjbh}});
    // The local insert comes first because the mirror row needs its iid.
    const qint64 iid = insertLocalLine(half, plan.line);
    insertMirror(db, plan.line, iid);
    insertValues(db, QStringLiteral("zf_fjczbakb"), plan.history);
    // Registers the tenant at this unit even if fjh named another one before; moveOutUnlessRenting
    // can point it back to a unit still let when this one is freed.
    exec(db, QStringLiteral("update zf_fkxxb set sfrz = :yes, fjh = :fjbh where iid = :iid"),
         {{QStringLiteral("yes"), QStringLiteral("是")},
          {QStringLiteral("fjbh"), plan.line.fjbh},
          {QStringLiteral("iid"), plan.tenantId}});
    // The plan resets the unit's fjydzt in any case; the reservation rows themselves go only when
    // the form asked to take the reservation over.
    if (plan.takeOverReservation)
        exec(db, QStringLiteral("delete from zf_ydb where fjbh = :fjbh"), unitKey);
}

QString saveLetting(const QSqlDatabase &db, const QSqlDatabase &local, LettingForm &f,
                    const LettingContext &ctx)
{
    ctx.op.require(kRightAdd);
    // Kept outside the retry because it depends on the form alone: a refusal costs no lock, and
    // each attempt reuses the same converted values.
    const LettingInput in = checkLetting(f);
    QString saved;
    retryOnConflict(db, [&] {
        // Each attempt gets its own id, and saved is set only once writeBoth has returned, so the
        // caller receives the id of the attempt that went through.
        const QString lineId = newLineId();
        writeBoth(db, local, [&](LocalHalf &half) {
            // Locking before planLetting reads makes a second workstation letting the same unit
            // wait, and then find it already let. The number is trimmed just as planLetting trims
            // it, so both address the same row.
            lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh = :fjbh"),
                     {{QStringLiteral("fjbh"), f.fjbh.trimmed()}});
            writeLetting(db, half, planLetting(db, f, in, ctx, lineId));
        });
        saved = lineId;
    });
    // Reached only after a successful save; a failed one leaves the form's days as they were.
    f.days = QString::number(in.days);
    return saved;
}

// ---- Cancelling a letting ------------------------------------------------------------------------

void cancelLetting(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh, const Operator &op,
                   const QDate &today)
{
    op.requireAdmin(QStringLiteral("您不是admin用户不能使用本功能！"));
    retryOnConflict(db, [&] {
        writeBoth(db, local, [&](LocalHalf &half) {
            // The unit and every other unit of its tenant, in the one order: whether the tenant
            // still rents elsewhere is decided on what they hold under the lock.
            const Params unitKey{{QStringLiteral("fjbh"), fjbh}};
            // Read without a lock, only to learn whose other units belong in the lock below. A
            // missing unit yields 0 here and is reported once the row is read.
            const qint64 tenantSeen =
                scalar(db, QStringLiteral("select fkiid from zf_fjb where fjbh = :fjbh"), unitKey)
                    .toLongLong();
            // The test fkiid > 0 matters when no tenant was seen: with 0, the second condition
            // would otherwise match every unit whose fkiid is 0 and lock them all.
            lockRows(db, QStringLiteral("zf_fjb"),
                     QStringLiteral("fjbh = :fjbh or (fkiid = :t and fkiid > 0)"),
                     unitKey + Params{{QStringLiteral("t"), tenantSeen}});
            Query unit(
                db, QStringLiteral("select fjzt, fjydzt, fkiid, htbh, ssqy from zf_fjb where fjbh = :fjbh"),
                unitKey);
            unit.exec();
            if (!unit.next())
                throw Error(QStringLiteral("此房间不存在！"));
            op.requireRegion(unit.str(QStringLiteral("ssqy")));
            const QString state = unit.str(QStringLiteral("fjzt"));
            if (state == kFree)
                throw Error(QStringLiteral("此编号是空闲状态，不用取消！"));
            // A let unit can carry a reservation mark as well. It is refused because the final
            // update sets fjydzt to free, which would wipe that mark.
            if (state == kReserved || unit.str(QStringLiteral("fjydzt")) == kReserved)
                throw Error(QStringLiteral("此编号已被预订，不能取消出租！"));
            const qint64 tenantId = unit.toLongLong(QStringLiteral("fkiid"));
            // If the tenant changed between the first read and the lock, the units locked are
            // those of the wrong tenant, so the attempt must not go on.
            if (tenantId != tenantSeen)
                throw Error(kConflictMessage);
            const QString htbh = unit.str(QStringLiteral("htbh")).trimmed();
            if (!htbh.isEmpty()) {
                // The contract is locked before its state is read, so it cannot come into force
                // between this check and the end of the write. A number whose contract is not in
                // force does not stop the cancelling.
                lockRows(db, QStringLiteral("zf_htb"), QStringLiteral("htbh = :htbh"),
                         {{QStringLiteral("htbh"), htbh}});
                if (scalar(db,
                           QStringLiteral("select 1 from zf_htb where htbh = :htbh and htzt = :in limit 1"),
                           {{QStringLiteral("htbh"), htbh}, {QStringLiteral("in"), kContractInForce}})
                        .isValid())
                    throw Error(QStringLiteral("此编号由生效的合同出租，不能取消出租！"));
            }

            // The letting's bill: every line staged for the unit and not settled, here and as
            // mirror rows, so that nothing of it lands on the next tenant's bill.
            half.remove(QStringLiteral("zf_fjsfmxlsb"), QStringLiteral("fjbh = :fjbh"), unitKey);
            // Mirror rows go whichever workstation staged them. Local lines left at another
            // workstation then have no mirror, and writeLetting drops them there when it next lets
            // this unit.
            exec(db, QStringLiteral("delete from zf_fjsfmxlsb where fjbh = :fjbh"), unitKey);
            // Its history row.
            const QVariant history =
                scalar(db,
                       QStringLiteral("select iid from zf_fjczbakb where fjbh = :fjbh and fkiid = :fkiid "
                                      "order by iid desc limit 1"),
                       {{QStringLiteral("fjbh"), fjbh}, {QStringLiteral("fkiid"), tenantId}});
            // Only the newest row for this unit and tenant is deleted, so earlier lettings of the
            // unit to the same tenant keep their history.
            if (history.isValid())
                exec(db, QStringLiteral("delete from zf_fjczbakb where iid = :iid"),
                     {{QStringLiteral("iid"), history}});
            // An id of 0 means there is no tenant to move out. The tenant's row is locked inside
            // this call, after the units and the contract.
            if (tenantId > 0)
                moveOutUnlessRenting(db, tenantId, fjbh);
            // The one :free value goes into both fjzt and fjydzt, which is the state planLetting
            // needs to let the unit again without taking over a reservation.
            exec(db,
                 QStringLiteral("update zf_fjb set fjzt = :free, yjrq = :yjrq, fkxm = '', khdh = '', "
                                "fjydzt = :free where fjbh = :fjbh"),
                 {{QStringLiteral("free"), kFree},
                  {QStringLiteral("yjrq"), today.addDays(900)},
                  {QStringLiteral("fjbh"), fjbh}});
        });
    });
}

} // namespace tv::leasing
