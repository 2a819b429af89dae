/*
 * Saves a contract from its editor form together with its units, attachments and payment schedule.
 * The form is first checked and turned into typed values, and a very long term is put to the user
 * before any transaction starts. Inside the transaction the rows are locked, then a plan is made
 * from what is stored now, then the plan is written. That order matters: the plan's decisions hold
 * only under the locks, and the previous contract number found while locking is needed to reach
 * rows still stored under it.
 */
#include "leasing/data/contractsave.h"
#include "leasing/data/contractinput.h"
#include "leasing/data/rowwrites.h"

#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/base/values.h"
#include "leasing/data/schedule.h"

#include <QSet>

namespace tv::leasing {

using namespace contractinput;

// The 50 in this text and the two 50s passed to spansMoreThanYears in checkContract have to change
// together.
QString longTermQuestion()
{
    return QStringLiteral("合同或每月应交费用的期限超过50年，将生成很多收费记录，您确定要保存吗？");
}

// Completes the form as well as checking it: the trimmed number, the defaults and the computed
// amounts stay in f, even when a later check throws. The first failure ends the run, and its error
// carries the key of the field concerned.
ContractInput checkContract(const QSqlDatabase &db, ContractForm &f, const QList<StagedUnit> &units,
                            const SaveContext &ctx)
{
    using namespace fields;
    const Operator &op = ctx.op;
    f.htbh = f.htbh.trimmed();
    if (f.htbh.isEmpty())
        throw FieldError(QStringLiteral("合同编号不能为空！"), kNumber);
    if (f.drq.trimmed().isEmpty())
        throw FieldError(QStringLiteral("签约日期不能为空！"), kSigned);
    if (f.khxm.trimmed().isEmpty())
        throw FieldError(QStringLiteral("客户名称不能为空！"), kTenantName);
    if (f.ksrq.trimmed().isEmpty())
        throw FieldError(QStringLiteral("起租日期不能为空！"), kStart);
    if (f.jsrq.trimmed().isEmpty())
        throw FieldError(QStringLiteral("止租日期不能为空！"), kEnd);
    defaultTo(f.htzt, kEffective);
    if (f.ssqy.trimmed().isEmpty() || f.ssqy == kAllRegionsName)
        throw FieldError(QStringLiteral("所属区域不能为:管理所有区域"), kRegion);
    // The typed region must lie within the operator's own limit; planContract applies the same
    // limit to each unit and also checks the region already stored.
    if (!op.limit().allows(f.ssqy))
        throw FieldError(QStringLiteral("所属区域只能是%1！").arg(op.region), kRegion);
    if (f.zqyf.trimmed().isEmpty())
        throw FieldError(QStringLiteral("收费周期不能为空！"), kCycle);
    defaultTo(f.htzje, QStringLiteral("0"));
    // This tests the total as typed. It is tested again after computeAmounts, which is handed the
    // form and may change it.
    if (amount(f.htzje, QStringLiteral("合同总金额"), kTotal).isZero())
        throw FieldError(QStringLiteral("合同总金额不能为0"), kTotal);
    // Fee lines are counted in the database, not in the form, so they must be stored before the
    // contract is saved. Looking them up by djh finds them even when the contract number has just
    // been changed.
    if (scalar(db, QStringLiteral("select count(*) as expr1001 from zf_myysb where djh = :djh"),
               {{QStringLiteral("djh"), f.djh}})
            .toInt() == 0)
        throw FieldError(QStringLiteral("最下面的每月应交费用，设置的记录数为0，请先添加至少一条记录"), kFeeLineName);
    // Blank amounts become "0" before computeAmounts runs. For the monthly rent this is no way
    // past the check: if it is still zero afterwards, it is refused below.
    defaultTo(f.yfs, QStringLiteral("1"));
    defaultTo(f.yzj, QStringLiteral("0"));
    defaultTo(f.yjje, QStringLiteral("0"));
    for (QString &y : f.zje)
        defaultTo(y, QStringLiteral("0"));
    // Whatever the form held is overwritten; contractRow likewise writes a fixed 0 to this column.
    f.nzzl = QStringLiteral("0");
    double area = 0;
    // Units of 40 and 25.5 give an area of 65.5. Without units the area passed on is 0, since the
    // check for an empty list comes later.
    for (const StagedUnit &u : units)
        area += u.fjmj;
    computeAmounts(f, area, ctx.autoAmounts, ctx.today);
    ContractInput in;
    in.total = amount(f.htzje, QStringLiteral("合同总金额"), kTotal);
    if (in.total.isZero())
        throw FieldError(QStringLiteral("合同总金额，不能为空！"), kTotal);
    in.monthly = amount(f.yzj, QStringLiteral("月租金"), kMonthlyRent);
    if (in.monthly.isZero())
        throw FieldError(QStringLiteral("月租金不能为空！"), kMonthlyRent);
    // contractRow depends on this check: it calls units.first(), which must not be called on an
    // empty list.
    if (units.isEmpty())
        throw FieldError(QStringLiteral("至少要添加一个编号/位置！"), kUnits);

    in.signing = date(f.drq, QStringLiteral("签定日期"), kSigned);
    in.start = date(f.ksrq, QStringLiteral("起租日期"), kStart);
    in.end = date(f.jsrq, QStringLiteral("止租日期"), kEnd);
    // Equal dates pass, so a contract may start and end on the same day.
    if (in.start.isValid() && in.end.isValid() && in.end < in.start)
        throw FieldError(QStringLiteral("止租日期不能早于起租日期！"), kEnd);
    in.inspection = date(f.xjrq, QStringLiteral("安全巡检日期"), kInspection);
    in.term = number(f.yfs, QStringLiteral("租期"), kTerm);
    // Text, caption and field key share the index i. Index 0 ends up in the column zje, index 1 in
    // zje2, and so on to index 9 in zje10.
    for (int i = 0; i < 10; ++i)
        in.yearly[size_t(i)] = amount(f.zje[size_t(i)], yearlyRentCaptions()[i], yearlyRent(i));
    in.rate = number(f.mpfzj, QStringLiteral("平均每平方每天租金"), kDailyRate);
    in.deposit = amount(f.yjje, QStringLiteral("押金金额"), kDepositAmount);
    if (in.deposit < Money())
        throw FieldError(QStringLiteral("押金金额不能小于0！"), kDepositAmount);
    in.cycle = cycle(f.zqyf, kCycle);
    bool idOk = false;
    in.tenantId = f.khbh.trimmed().toLongLong(&idOk);
    // Blank or non-numeric text fails the conversion, while "0" and "-3" convert but are refused
    // by the range test.
    if (!idOk || in.tenantId <= 0)
        throw FieldError(QStringLiteral("客户编号无效，请点“>>>”重新选择客户！"), kTenantId);
    in.longTerm = spansMoreThanYears(in.start, in.end, 50);
    Query q(db, QStringLiteral("select zqyf, ksrq, jsrq from zf_myysb where djh = :djh"),
            {{QStringLiteral("djh"), f.djh}});
    q.exec();
    while (q.next()) {
        // Each stored fee line's cycle is checked too, not only the contract's, because the lines
        // were written before this save.
        if (!isAllowedCycle(q.toInt(QStringLiteral("zqyf"))))
            throw FieldError(cycleRefusal(), kFeeLineCycle);
        // Once set, the flag stays set: one fee line beyond the limit is enough to raise the
        // question even when the contract itself is short. The loop still runs on, so the cycles
        // of the remaining lines are checked.
        in.longTerm = in.longTerm ||
                      spansMoreThanYears(q.date(QStringLiteral("ksrq")), q.date(QStringLiteral("jsrq")), 50);
    }
    return in;
}

// Returns the number the contract is stored under when it differs from the typed one, otherwise an
// empty list. A contract stored as A1 and now typed as A2 gives {A1}, and both numbers are locked;
// a new or unrenamed contract gives an empty list. planContract and, through the plan,
// writeContract need this result to find rows that still carry the old number.
QStringList lockContract(const QSqlDatabase &db, const ContractForm &f, const QList<StagedUnit> &units)
{
    const QString previous = scalar(db, QStringLiteral("select htbh from zf_htb where djh = :djh"),
                                    {{QStringLiteral("djh"), f.djh}})
                                 .toString();
    const QStringList others = previous.isEmpty() || previous == f.htbh ? QStringList{} : QStringList{previous};
    QStringList unitNumbers;
    for (const StagedUnit &u : units)
        unitNumbers << u.fjbh;
    lockContractRows(db, f.djh, QStringList{f.htbh} + others, unitNumbers);
    return others;
}

namespace {

// Builds the column values of the contract row without djh, because writeContract uses that as the
// key of an update and adds it itself for an insert. Requires at least one unit.
Params contractRow(const ContractForm &f, const ContractInput &in, const QList<StagedUnit> &units,
                   const Operator &op)
{
    // Some values are stored more than once and must stay in step: the end date goes to jsrq, dqrq
    // and htdqrq, and both dates are also split, so a start of 2024-03-15 gives ksnf 2024 and ksyf
    // 3.
    return {{QStringLiteral("htbh"), f.htbh},
            {QStringLiteral("drq"), in.signing},
            {QStringLiteral("htzt"), f.htzt},
            {QStringLiteral("khxm"), f.khxm},
            {QStringLiteral("khdh"), f.khdh},
            {QStringLiteral("ksrq"), in.start},
            {QStringLiteral("jsrq"), in.end},
            {QStringLiteral("yfs"), in.term},
            {QStringLiteral("yzj"), in.monthly.toDb()},
            {QStringLiteral("zje"), in.yearly[0].toDb()},
            {QStringLiteral("zje2"), in.yearly[1].toDb()},
            {QStringLiteral("zje3"), in.yearly[2].toDb()},
            {QStringLiteral("zje4"), in.yearly[3].toDb()},
            {QStringLiteral("zje5"), in.yearly[4].toDb()},
            {QStringLiteral("zje6"), in.yearly[5].toDb()},
            {QStringLiteral("zje7"), in.yearly[6].toDb()},
            {QStringLiteral("zje8"), in.yearly[7].toDb()},
            {QStringLiteral("zje9"), in.yearly[8].toDb()},
            {QStringLiteral("zje10"), in.yearly[9].toDb()},
            {QStringLiteral("bzsm"), f.bzsm},
            {QStringLiteral("ywy"), f.ywy},
            {QStringLiteral("czy"), op.code},
            {QStringLiteral("ssqy"), f.ssqy},
            {QStringLiteral("ksnf"), in.start.year()},
            {QStringLiteral("ksyf"), in.start.month()},
            {QStringLiteral("jsnf"), in.end.year()},
            {QStringLiteral("jsyf"), in.end.month()},
            {QStringLiteral("khbh"), QString::number(in.tenantId)},
            {QStringLiteral("dqrq"), in.end},
            {QStringLiteral("htdqrq"), in.end},
            {QStringLiteral("mpfzj"), in.rate},
            {QStringLiteral("htzje"), in.total.toDb()},
            {QStringLiteral("nzzl"), 0.0},
            {QStringLiteral("yjje"), in.deposit.toDb()},
            {QStringLiteral("firstr"), f.firstr},
            {QStringLiteral("twor"), f.twor},
            {QStringLiteral("zqyf"), in.cycle},
            {QStringLiteral("xjrq"), in.inspection},
            {QStringLiteral("dgfjbh"), unitListText(units)},
            {QStringLiteral("dgfjmc"), units.first().fjmc}};
}

} // namespace

// Issues no write statements of its own, so a refusal here leaves nothing for the contract half
// written. It has to run after lockContract in the same transaction; otherwise the rows it judged
// could change before writeContract acts on them.
ContractPlan planContract(const QSqlDatabase &db, const ContractForm &f, const ContractInput &in,
                          const QList<StagedUnit> &units, const QList<Attachment> &attachments,
                          const QStringList &others, const SaveContext &ctx)
{
    const Operator &op = ctx.op;
    ContractPlan plan;
    plan.htbh = f.htbh;
    plan.djh = f.djh;
    plan.others = others;
    // The number, the stored contract's region, and the units, as the locks hold them.
    plan.existed = scalar(db, QStringLiteral("select count(*) as expr1001 from zf_htb where htbh = :htbh"),
                          {{QStringLiteral("htbh"), f.htbh}})
                       .toInt() > 0;
    // In an edit the number may stay; it may not be another contract's.
    const bool takenByAnother =
        scalar(db, QStringLiteral("select count(*) from zf_htb where htbh = :htbh and djh <> :djh"),
               {{QStringLiteral("htbh"), f.htbh}, {QStringLiteral("djh"), f.djh}})
            .toInt() > 0;
    // A new contract is refused if the number is stored at all, an edit only if it belongs to a
    // different djh. Editing contract 7 with number A1 passes when A1 is stored under 7 and fails
    // when it is stored under 9.
    if ((ctx.newMode && plan.existed) || takenByAnother)
        throw Error(QStringLiteral("存在相同的合同号，不能保存！"));
    // A new contract never replaces a stored one that took the same internal number.
    Query stored(db, QStringLiteral("select ssqy from zf_htb where djh = :djh"), {{QStringLiteral("djh"), f.djh}});
    stored.exec();
    // This goes by the internal number, whereas existed goes by the contract number. After
    // renaming A1 to A2, inPlace is true although existed is false, and writeContract follows
    // inPlace to update the row instead of adding a second one.
    plan.inPlace = stored.next();
    if (ctx.newMode && plan.inPlace)
        throw Error(QStringLiteral("合同内部编号%1已被其他合同使用，请点“新增”重新录入！").arg(f.djh));
    // checkContract saw only the region typed in the form. Without this check, changing that field
    // would be enough to edit a contract stored under another region.
    if (plan.inPlace)
        op.requireRegion(stored.str(0));
    // Ends the active result set, so the read does not stay open on the connection during the
    // statements that follow.
    stored.raw().finish();
    // An edit writes what its editor read: the contract, its fee lines, units and attachments
    // must be as they were then (as its own fee-line writes left them).
    if (!ctx.newMode)
        requireUnchanged(db, ctx.read ? *ctx.read : RowVersion(), EditedRow::Contract, f.djh);

    // The units: each must still exist within the operator's region and be free, reserved or
    // let to this contract.
    QSet<QString> staged;
    for (const StagedUnit &u : units) {
        Query q(db, QStringLiteral("select fjzt, htbh, bjts, ssqy from zf_fjb where fjbh = :fjbh"),
                {{QStringLiteral("fjbh"), u.fjbh}});
        q.exec();
        if (!q.next())
            throw Error(QStringLiteral("编号/位置%1已不存在，请移除后再保存！").arg(u.fjbh));
        if (!op.limit().allows(q.str(QStringLiteral("ssqy"))))
            throw Error(QStringLiteral("编号/位置%1不属于您管理的区域，不能签约！").arg(u.fjbh));
        const QString owner = q.str(QStringLiteral("htbh"));
        // The previous number counts as this contract's own: while A1 is being renamed to A2, a
        // unit let under A1 passes and one let under B5 is refused.
        if (q.str(QStringLiteral("fjzt")) == QStringLiteral("已租") && owner != f.htbh &&
            (others.isEmpty() || owner != others.first()))
            throw Error(QStringLiteral("编号/位置%1已出租给其他合同，不能保存！").arg(u.fjbh));
        // The alarm lies bjts days before the end: an end of 2025-12-31 with 30 days gives
        // 2025-12-01. The days come from the unit's stored row, not from the staged copy. The
        // false is provisional until the listed rows have been read.
        plan.units << PlannedUnit{u, false, in.end.addDays(-q.toInt(QStringLiteral("bjts")))};
        staged.insert(u.fjbh);
    }
    // The units the contract lists: a staged one is changed in place, one taken out in the
    // editor is released.
    Query listed(db, QStringLiteral("select fjbh from zf_htfjbr where ") + kContractLines, numbersOf(f.htbh, others));
    listed.exec();
    // If the contract lists U1 and U2 and the editor holds U2 and U3, then U2 is kept and updated,
    // U1 is released, and U3 stays unlisted and is inserted.
    QSet<QString> kept;
    while (listed.next()) {
        const QString fjbh = listed.str(0);
        if (staged.contains(fjbh))
            kept.insert(fjbh);
        else
            plan.released << fjbh;
    }
    for (PlannedUnit &u : plan.units)
        u.listed = kept.contains(u.unit.fjbh);
    // Units taken out have no contract end to count back from, so they get a date counted from
    // today: 2025-01-01 gives 2027-06-20.
    plan.releasedAlarm = ctx.today.addDays(900);

    // From here on the plan takes copies of what the write needs, so writeContract works from the
    // plan alone and never sees the form.
    plan.row = contractRow(f, in, units, op);
    plan.khxm = f.khxm;
    plan.khdh = f.khdh;
    plan.bzsm = f.bzsm;
    plan.start = in.start;
    plan.end = in.end;
    plan.inspection = in.inspection;
    plan.tenantId = in.tenantId;
    plan.attachments = attachments;
    plan.attached = ctx.today;

    ScheduleInput &s = plan.schedule;
    s.htbh = f.htbh;
    s.djh = f.djh;
    s.khxm = f.khxm;
    s.khdh = f.khdh;
    s.ssqy = f.ssqy;
    s.cycleText = QString::number(in.cycle);
    s.khbh = in.tenantId;
    s.otherNumbers = others;
    s.signing = in.signing;
    s.start = in.start;
    s.end = in.end;
    s.total = in.total;
    s.deposit = in.deposit;
    // Compared exactly with the status constant. A status left blank also counts as effective,
    // because checkContract has already filled it in.
    s.effective = f.htzt == kEffective;
    s.unitList = unitListText(units);
    s.operatorCode = op.code;
    s.operatorId = op.id;
    s.today = ctx.today;
    plan.inspections = ctx.planInspections;
    return plan;
}

// Opens and commits no transaction itself; the caller must hold one, so that a failure midway does
// not leave a partly written contract committed.
void writeContract(const QSqlDatabase &db, const ContractPlan &plan)
{
    // These parameters bind the contract's present and previous number for the conditions below,
    // so rows saved before a renaming are matched as well.
    const Params numbers = numbersOf(plan.htbh, plan.others);
    // The contract row of the internal number, changed in place (or added).
    if (plan.inPlace)
        updateValues(db, QStringLiteral("zf_htb"), plan.row, QStringLiteral("djh = :djh"),
                     {{QStringLiteral("djh"), plan.djh}});
    else
        insertValues(db, QStringLiteral("zf_htb"),
                     plan.row + Params{{QStringLiteral("djh"), plan.djh}, {QStringLiteral("mysfrq"), QStringLiteral("")}});

    // Units taken out of the contract are released (when still let to it), and no longer carry
    // its number.
    for (const QString &fjbh : plan.released) {
        // The number condition protects a unit that no longer belongs to this contract: the update
        // then matches nothing and the unit keeps its state.
        exec(db,
             QStringLiteral("update zf_fjb set fjzt = :free, yjrq = :yjrq, fkxm = '', fjydzt = :free, "
                            "htbh = '' where fjbh = :fjbh and ") +
                 kContractLines,
             numbers + Params{{QStringLiteral("free"), QStringLiteral("空闲")},
                              {QStringLiteral("yjrq"), plan.releasedAlarm},
                              {QStringLiteral("fjbh"), fjbh}});
        // The contract's listing of the unit is removed even when the update above matched no row.
        exec(db, QStringLiteral("delete from zf_htfjbr where fjbh = :fjbh and ") + kContractLines,
             numbers + Params{{QStringLiteral("fjbh"), fjbh}});
    }
    // The contract's units: a unit row it had is changed in place (what other screens noted on
    // it stays), a new one is added.
    for (const PlannedUnit &p : plan.units) {
        const StagedUnit &u = p.unit;
        // One parameter set serves both the update and the insert. In the update :htbh is the
        // number to be written, while :h1 and :h2 find the row, so a row stored under A1 can be
        // found and given A2 in one statement.
        const Params ps{{QStringLiteral("ssqy"), u.ssqy},     {QStringLiteral("htbh"), plan.htbh},
                        {QStringLiteral("djh"), plan.djh},    {QStringLiteral("fjmc"), u.fjmc},
                        {QStringLiteral("fjlx"), u.fjlx},     {QStringLiteral("fjmj"), u.fjmj},
                        {QStringLiteral("fjzxqk"), u.fjzxqk}, {QStringLiteral("fjsb"), u.fjsb},
                        {QStringLiteral("fjyt"), u.fjyt},     {QStringLiteral("bjts"), u.bjts},
                        {QStringLiteral("yzxm"), u.yzxm},     {QStringLiteral("yzdh"), u.yzdh},
                        {QStringLiteral("bzsm"), u.bzsm},     {QStringLiteral("fkxm"), plan.khxm},
                        {QStringLiteral("khdh"), plan.khdh},  {QStringLiteral("xjrq"), plan.inspection},
                        {QStringLiteral("fjbh"), u.fjbh}};
        if (p.listed)
            exec(db,
                 QStringLiteral(
                     "update zf_htfjbr set ssqy = :ssqy, htbh = :htbh, djh = :djh, fjmc = :fjmc, fjlx = :fjlx, "
                     "fjmj = :fjmj, fjzxqk = :fjzxqk, fjsb = :fjsb, fjyt = :fjyt, bjts = :bjts, yzxm = :yzxm, "
                     "yzdh = :yzdh, bzsm = :bzsm, fkxm = :fkxm, khdh = :khdh, xjrq = :xjrq "
                     "where fjbh = :fjbh and (htbh = :h1 or htbh = :h2)"),
                 ps + numbers);
        else
            exec(db,
                 QStringLiteral(
                     "insert into zf_htfjbr(ssqy,htbh,djh,fjbh,fjmc,fjlx,fjmj,fjzxqk,fjsb,fjyt,bjts,yzxm,yzdh,"
                     "bzsm,fkxm,khdh,xjrq) values (:ssqy,:htbh,:djh,:fjbh,:fjmc,:fjlx,:fjmj,:fjzxqk,:fjsb,"
                     ":fjyt,:bjts,:yzxm,:yzdh,:bzsm,:fkxm,:khdh,:xjrq)"),
                 ps);
    }

    // Attachments: the staged bytes as they are, stamped with the save date.
    exec(db, QStringLiteral("delete from zf_htfjb where ") + kContractLines, numbers);
    // Attachments are replaced as a whole: the rows under either number are gone by now, so
    // whatever the list lacks is removed, and an empty list removes them all.
    for (const Attachment &a : plan.attachments)
        exec(db,
             QStringLiteral("insert into zf_htfjb(htbh,tp,wjm,djh,wjpath,bzsm,drq,kzm) "
                            "values (:htbh,:tp,:wjm,:djh,:wjpath,:bzsm,:drq,:kzm)"),
             {{QStringLiteral("htbh"), plan.htbh},
              {QStringLiteral("tp"), a.tp},
              {QStringLiteral("wjm"), a.wjm},
              {QStringLiteral("djh"), plan.djh},
              {QStringLiteral("wjpath"), a.wjpath},
              {QStringLiteral("bzsm"), a.bzsm},
              {QStringLiteral("drq"), plan.attached},
              {QStringLiteral("kzm"), a.kzm}});

    // The units let, their reservations used up.
    for (const PlannedUnit &p : plan.units) {
        // The where clause tests no status, because planContract has already refused units let to
        // others. The columns set to 0 are reset on each save, edits included, and :dqrq fills
        // both dqrq and htdqrq.
        exec(db,
             QStringLiteral(
                 "update zf_fjb set fkxm = :fkxm, ksrq = :ksrq, dqrq = :dqrq, yjrq = :yjrq, dbds = 0, "
                 "sbds = 0, bzsm = :bzsm, yfsl = 0, zqts = 0, fjzt = :let, rs = 0, fkiid = :fkiid, "
                 "htdqrq = :dqrq, fjydzt = :free, htbh = :htbh, xjrq = :xjrq, khdh = :khdh "
                 "where fjbh = :fjbh"),
             {{QStringLiteral("fkxm"), plan.khxm},
              {QStringLiteral("ksrq"), plan.start},
              {QStringLiteral("dqrq"), plan.end},
              {QStringLiteral("yjrq"), p.alarm},
              {QStringLiteral("bzsm"), plan.bzsm},
              {QStringLiteral("let"), QStringLiteral("已租")},
              {QStringLiteral("fkiid"), plan.tenantId},
              {QStringLiteral("free"), QStringLiteral("空闲")},
              {QStringLiteral("htbh"), plan.htbh},
              {QStringLiteral("xjrq"), plan.inspection},
              {QStringLiteral("khdh"), plan.khdh},
              {QStringLiteral("fjbh"), p.unit.fjbh}});
        // The unit number is the only condition, so all rows of the unit in this table go, whoever
        // they were entered for.
        exec(db, QStringLiteral("delete from zf_ydb where fjbh = :fjbh"), {{QStringLiteral("fjbh"), p.unit.fjbh}});
    }

    // The tenant moves in.
    exec(db, QStringLiteral("update zf_fkxxb set sfrz = :yes where iid = :iid"),
         {{QStringLiteral("yes"), kYes}, {QStringLiteral("iid"), plan.tenantId}});
    // Fee lines follow the contract's number.
    exec(db, QStringLiteral("update zf_myysb set htbh = :htbh where djh = :djh"),
         {{QStringLiteral("htbh"), plan.htbh}, {QStringLiteral("djh"), plan.djh}});

    // Comes after the fee lines have taken over the contract's number, so a lookup by either
    // number finds them.
    generateSchedule(db, plan.schedule);
    if (plan.inspections)
        planInspections(db, plan.htbh, plan.djh, plan.start, plan.end, plan.schedule.ssqy, plan.schedule.unitList);
}

// The form may come back changed whatever the outcome, since checkContract completes it before the
// user can cancel.
SaveResult saveContract(const QSqlDatabase &db, ContractForm &f, const QList<StagedUnit> &units,
                        const QList<Attachment> &attachments, const SaveContext &ctx)
{
    ctx.op.require(ctx.newMode ? kRightAdd : kRightEdit);
    // Nothing is written before every check has passed.
    const ContractInput in = checkContract(db, f, units, ctx);
    // The question comes before the transaction and outside the retry, so no lock is held while
    // the user decides and a repeated attempt does not ask again. Without a confirm callback a
    // long term is saved unasked.
    if (in.longTerm && ctx.confirm && !ctx.confirm(longTermQuestion()))
        return SaveResult::Cancelled;
    // Everything that depends on stored rows sits inside the lambda, so each attempt locks, plans
    // and writes from a fresh read. Only the checked input is carried over.
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        const QStringList others = lockContract(db, f, units);
        const ContractPlan plan = planContract(db, f, in, units, attachments, others, ctx);
        writeContract(db, plan);
        // The editor's version follows its own save once that is committed.
        const RowVersion written = readRowVersion(db, EditedRow::Contract, f.djh);
        tx.commit();
        // The version was read inside the transaction, so it reflects this save and not a later
        // one by someone else. It is handed over only after the commit; a failed commit leaves the
        // editor with its old version.
        if (ctx.read)
            *ctx.read = written;
        // Uses what the plan found before writing; a lookup at this point would find the number in
        // every case.
        return plan.existed ? SaveResult::Changed : SaveResult::Added;
    });
}

} // namespace tv::leasing
