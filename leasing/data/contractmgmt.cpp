/*
 * Lists contracts and their lower pages, and ends or undoes contracts with all that hangs on them.
 * The lists are only built here as statements, while totals, counts and changes run at once.
 * Deletion and termination share one path: check the right, lock the contract, compare it with
 * what the question stated, note its tenants, change the units and rows, and last release tenants
 * nothing else holds. That order matters, since later steps wipe the data earlier ones read. Most
 * tables are reached by the contract number htbh, others by the internal number djh, and an empty
 * htbh must not be used as a key.
 */
#include "leasing/data/contractmgmt.h"

#include "core/base/error.h"
#include "core/base/values.h"

#include <QSet>

namespace tv::leasing {

namespace {

const QString kFree = QStringLiteral("空闲");
const QString kLet = QStringLiteral("已租");

// A line that holds money: marked paid, or with a part received.
const QString kHoldsMoney = QStringLiteral("(sfsk = :yes or coalesce(ssje, 0) <> 0)");
// The counterpart of kHoldsMoney for lines marked yes or no: a line with sfsk no and ssje 50 holds
// money, one with sfsk no and ssje null does not. It has no "or", so it can follow an "and"
// without brackets.
const QString kNoMoney = QStringLiteral("sfsk = :no and coalesce(ssje, 0) = 0");

QDate filterDate(const QString &text, const QString &caption)
{
    bool ok = false;
    const QDate d = parseDate(text, &ok);
    // A parse that succeeds but yields no real date is refused too, so a null date is never bound
    // as a bound of the list. Callers skip blank text before they get here.
    if (!ok || !d.isValid())
        throw Error(QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(caption));
    return d;
}

// The contract of that internal number with its rows locked in the one lock order, then
// checked against the operator's region; nothing when it is gone.
std::optional<ContractKeys> lockContract(const QSqlDatabase &db, const QString &djh, const Operator &op)
{
    // This first read is made without a lock, just to learn which contract number to lock. What it
    // returned may be stale, so it is read again below and the second reading is the one handed
    // out.
    const auto before = contractKeys(db, djh);
    if (!before)
        return std::nullopt;
    lockContractRows(db, djh, before->htbh.isEmpty() ? QStringList{} : QStringList{before->htbh});
    const auto k = contractKeys(db, djh);
    if (!k)
        return std::nullopt;
    // Example: read as A1, locked as A1, but the second read says B2. The rows under B2 are not
    // locked yet, so they are locked now.
    if (k->htbh != before->htbh) // renumbered meanwhile: its rows are locked under the new number
        lockContractRows(db, djh, QStringList{k->htbh});
    // Checked on the second reading, so a region changed before the lock counts. The throw leaves
    // the caller's transaction before its commit.
    if (!op.limit().allows(k->ssqy))
        throw Error(QStringLiteral("所属区域只能是%1！").arg(op.region));
    return k;
}

// The units let under the contract: those that carry its number and are its units.
const QString kUnitsOfContract =
    QStringLiteral("htbh = :htbh and fjbh in (select fjbh from zf_htfjbr where htbh = :htbh)");

// The tenants the contract holds: its own and those its units name.
QSet<qint64> tenantsOf(const QSqlDatabase &db, const ContractKeys &k)
{
    // Call this before the units are cleared: afterwards their htbh no longer matches and fkiid is
    // gone. The set keeps a tenant once even if the contract and several units name him.
    QSet<qint64> ids;
    bool ok = false;
    const qint64 own = k.khbh.trimmed().toLongLong(&ok);
    // khbh is text, so one that is not a number is passed over, and so is 0, which
    // terminateContract writes into fkiid for "no tenant".
    if (ok && own > 0)
        ids.insert(own);
    if (!k.htbh.isEmpty()) {
        Query q(db, QStringLiteral("select distinct fkiid from zf_fjb where ") + kUnitsOfContract +
                        QStringLiteral(" and fkiid is not null"),
                {{QStringLiteral("htbh"), k.htbh}});
        q.exec();
        while (q.next())
            if (const qint64 id = q.value(0).toLongLong(); id > 0)
                ids.insert(id);
    }
    return ids;
}

// A tenant moves out when no other contract in force and no let unit holds him any more.
void releaseTenants(const QSqlDatabase &db, const QSet<qint64> &ids, const QString &djh)
{
    // Run this after the contract's units have been set free, or they would still count as let and
    // keep the tenant in. The contract itself is left out by djh, so its own state does not
    // matter.
    for (const qint64 id : ids) {
        const int contracts =
            scalar(
                db,
                QStringLiteral("select count(*) from zf_htb where khbh = :k and htzt = :in and djh <> :djh"),
                {{QStringLiteral("k"), QString::number(id)},
                 {QStringLiteral("in"), kEffective},
                 {QStringLiteral("djh"), djh}})
                .toInt();
        const int units =
            scalar(db, QStringLiteral("select count(*) from zf_fjb where fkiid = :id and fjzt = :let"),
                   {{QStringLiteral("id"), id}, {QStringLiteral("let"), kLet}})
                .toInt();
        // Example: a tenant with no other effective contract but one let unit gives 0 and 1, and
        // he stays. Both counts must be 0 before his room is cleared.
        if (contracts == 0 && units == 0)
            exec(db, QStringLiteral("update zf_fkxxb set sfrz = :no, fjh = '' where iid = :id"),
                 {{QStringLiteral("no"), kNo}, {QStringLiteral("id"), id}});
    }
}

} // namespace

// ---- The contract list -------------------------------------------------------------------------

LeasingList contractList(const ContractFilter &f, const RegionLimit &limit)
{
    LeasingList p;
    p.order = kContractListOrder;
    // This condition is there even for an empty name, so all later ones can begin with " and". A
    // null khxm does not match a like, which is why contracts without a name are left out.
    p.fromWhere =
        QStringLiteral("from zf_htb where ") + dialect::like(QStringLiteral("khxm"), QStringLiteral("khxm"));
    p.params.append({QStringLiteral("khxm"), dialect::prefixPattern(f.khxm)});
    if (!f.htbh.isEmpty()) {
        p.fromWhere +=
            QStringLiteral(" and ") + dialect::like(QStringLiteral("htbh"), QStringLiteral("htbh"));
        p.params.append({QStringLiteral("htbh"), dialect::prefixPattern(f.htbh)});
    }
    QString region = f.region;
    if (limit.limited())
        region = limit.region;
    // Only the all-regions name lifts the condition. An empty region is compared as it is and
    // finds contracts whose ssqy is empty, unlike the picker's lists, where empty means no
    // condition.
    if (region != kAllRegions) {
        p.fromWhere += QStringLiteral(" and ssqy = :ssqy");
        p.params.append({QStringLiteral("ssqy"), region});
    }
    if (!f.from.trimmed().isEmpty()) {
        p.fromWhere += QStringLiteral(" and drq >= :rq0");
        // Both bounds are inclusive. Once either is set, contracts with a null drq drop out,
        // because a comparison with null is not true.
        p.params.append({QStringLiteral("rq0"), filterDate(f.from, QStringLiteral("签定日期从"))});
    }
    if (!f.to.trimmed().isEmpty()) {
        p.fromWhere += QStringLiteral(" and drq <= :rq1");
        p.params.append({QStringLiteral("rq1"), filterDate(f.to, QStringLiteral("签定日期到"))});
    }
    if (f.status != QStringLiteral("所有")) {
        p.fromWhere += QStringLiteral(" and htzt = :htzt");
        p.params.append({QStringLiteral("htzt"), f.status});
    }
    return p;
}

// ---- The pages -----------------------------------------------------------------------------------

const QStringList &pageFeeTypes(ContractPage page)
{
    // The lists are static because a reference is returned; it stays valid after the call.
    static const QStringList none;
    static const QStringList rent{kRent};
    static const QStringList deposit{kDeposit};
    static const QStringList utilities{QStringLiteral("水费(生活用水)"), QStringLiteral("水费(商业用水)"),
                                       QStringLiteral("电费(生活用电)"), QStringLiteral("电费(商业用电)"),
                                       QStringLiteral("气费")};
    static const QStringList property{QStringLiteral("物业管理费"), QStringLiteral("空调费"),
                                      QStringLiteral("暖气费")};
    static const QStringList other{QStringLiteral("其它")};
    switch (page) {
    case ContractPage::Rent:
        return rent;
    case ContractPage::Deposit:
        return deposit;
    case ContractPage::Utilities:
        return utilities;
    case ContractPage::PropertyFees:
        return property;
    case ContractPage::Other:
        return other;
    case ContractPage::Units:
    case ContractPage::Files:
        break;
    }
    // Units and Files end here with the empty list, which pageTotals takes as "nothing to sum".
    return none;
}

LeasingList pageRows(ContractPage page, const QString &htbh)
{
    LeasingList p;
    p.params.append({QStringLiteral("htbh"), htbh});
    p.order = QStringLiteral("nf, yf");
    if (page == ContractPage::Units) {
        p.order = QStringLiteral("iid");
        p.fromWhere = QStringLiteral("from zf_htfjbr where htbh = :htbh");
        return p;
    }
    // Attachments come from another table with their own columns, so the statement begun above is
    // dropped.
    if (page == ContractPage::Files)
        return contractAttachments(htbh);
    const QStringList &types = pageFeeTypes(page);
    QStringList names;
    // One placeholder per type: the property page gives "fylx in (:f0,:f1,:f2)". Every page that
    // gets here has at least one type, so the brackets are never empty.
    for (int i = 0; i < types.size(); ++i) {
        names << QStringLiteral(":f%1").arg(i);
        p.params.append({QStringLiteral("f%1").arg(i), types[i]});
    }
    p.fromWhere = QStringLiteral("from zf_fjsfmxb where htbh = :htbh and fylx in (%1)").arg(names.join(u','));
    return p;
}

PageTotals pageTotals(const QSqlDatabase &db, ContractPage page, const QString &htbh)
{
    PageTotals t;
    // Needed because the units and files statements read tables other than the charge lines, where
    // these sums have no meaning.
    if (pageFeeTypes(page).isEmpty())
        return t;
    const LeasingList p = pageRows(page, htbh);
    // A sum over no rows is null; coalesce makes it 0, so a page without lines shows zero totals.
    Query q(
        db,
        QStringLiteral("select coalesce(sum(ysfje), 0), coalesce(sum(ssje), 0), coalesce(sum(wsje), 0) ") +
            p.fromWhere,
        p.params);
    q.exec();
    if (q.next()) {
        t.ysfje = Money::fromDb(q.value(0));
        t.ssje = Money::fromDb(q.value(1));
        t.wsje = Money::fromDb(q.value(2));
    }
    return t;
}

// ---- One contract ------------------------------------------------------------------------------

std::optional<ContractKeys> contractKeys(const QSqlDatabase &db, const QString &djh)
{
    Query q(db, QStringLiteral("select djh, htbh, khxm, khbh, ssqy, htzt from zf_htb where djh = :djh"),
            {{QStringLiteral("djh"), djh}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    ContractKeys k;
    k.djh = q.str(QStringLiteral("djh"));
    // A number of blanks becomes empty here, and the isEmpty tests before each use of htbh rely on
    // it.
    k.htbh = q.str(QStringLiteral("htbh")).trimmed();
    k.khxm = q.str(QStringLiteral("khxm"));
    k.khbh = q.str(QStringLiteral("khbh"));
    k.ssqy = q.str(QStringLiteral("ssqy"));
    k.htzt = q.str(QStringLiteral("htzt"));
    return k;
}

namespace {

// The figures of a deletion of the contract numbered `htbh`.
DeletionImpact impactOf(const QSqlDatabase &db, const QString &htbh)
{
    DeletionImpact d;
    d.htbh = htbh;
    // Without a number the deletion leaves the charge lines and refunds alone, so both counts stay
    // 0.
    if (htbh.isEmpty())
        return d;
    d.paidLines =
        scalar(db, QStringLiteral("select count(*) from zf_fjsfmxb where htbh = :h and ") + kHoldsMoney,
               {{QStringLiteral("h"), htbh}, {QStringLiteral("yes"), kYes}})
            .toInt();
    d.refunds = scalar(db, QStringLiteral("select count(*) from zf_yjtkb where htbh = :h"),
                       {{QStringLiteral("h"), htbh}})
                    .toInt();
    return d;
}

} // namespace

DeletionImpact deletionImpact(const QSqlDatabase &db, const QString &djh)
{
    const auto k = contractKeys(db, djh);
    return k ? impactOf(db, k->htbh) : DeletionImpact{};
}

QString deletionQuestion(const DeletionImpact &impact)
{
    return QStringLiteral("此合同有%1条已收款的收费记录和%2条押金退款记录，删除合同会把它们一并删除，"
                          "您确定要删除吗？")
        .arg(impact.paidLines)
        .arg(impact.refunds);
}

QString contractDeletionQuestion(const QString &htbh, const QString &khxm)
{
    // Both texts go into one arg call, so a "%2" inside the number is not replaced by the customer
    // name.
    return QStringLiteral("您确定要删除合同编号为“%1”（客户：%2）的这份合同吗？").arg(htbh.trimmed(), khxm.trimmed());
}

void deleteContract(const QSqlDatabase &db, const QString &djh, const DeletionImpact &shown, const Operator &op)
{
    op.require(kRightEdit);
    // The body may run again after a conflict, so everything it decides on is read inside it, in
    // the new transaction.
    retryOnConflict(db, [&] {
        Transaction tx(db);
        const auto found = lockContract(db, djh, op);
        if (!found)
            return;
        const ContractKeys &k = *found;
        // Compared only once the rows are locked. Example: the question said 2 paid lines and a
        // payment has since made it 3, so the figures differ and nothing is deleted.
        requireAsStated(shown, impactOf(db, k.htbh));
        const Params byDjh{{QStringLiteral("djh"), k.djh}};
        const Params byHtbh{{QStringLiteral("htbh"), k.htbh}};
        // An empty number would match every line and free unit that belongs to no contract.
        const bool numbered = !k.htbh.isEmpty();
        // Taken first, while the units still carry the contract number and the tenant's id.
        const QSet<qint64> tenants = tenantsOf(db, k);
        // Must come before the zf_htfjbr rows are deleted: kUnitsOfContract looks the units up
        // there, and with those rows gone no unit would be freed.
        if (numbered)
            exec(db,
                 QStringLiteral(
                     "update zf_fjb set fjzt = :free, fjydzt = :free, fkxm = '', htbh = '', yjrq = null, "
                     "ksrq = null, dqrq = null, fkiid = null, htdqrq = null where ") +
                     kUnitsOfContract,
                 byHtbh + Params{{QStringLiteral("free"), kFree}});
        exec(db, QStringLiteral("delete from zf_xjb where djh = :djh"), byDjh);
        exec(db, QStringLiteral("delete from zf_htfjbr where djh = :djh"), byDjh);
        exec(db, QStringLiteral("delete from zf_htfjb where djh = :djh"), byDjh);
        if (numbered) {
            // The deletes by djh above reach rows stored under the internal number; these also
            // take rows that carry the contract number under another djh.
            exec(db, QStringLiteral("delete from zf_htfjbr where htbh = :htbh"), byHtbh);
            exec(db, QStringLiteral("delete from zf_htfjb where htbh = :htbh"), byHtbh);
            deleteChargeLines(db, QStringLiteral("htbh = :htbh"), byHtbh);
            exec(db, QStringLiteral("delete from zf_fjsfhzb where htbh = :htbh"), byHtbh);
            exec(db, QStringLiteral("delete from zf_yjtkb where htbh = :htbh"), byHtbh);
        }
        exec(db, QStringLiteral("delete from zf_myysb where djh = :djh"), byDjh);
        exec(db, QStringLiteral("delete from zf_htb where djh = :djh"), byDjh);
        // Last, when the units are free and the contract row is gone, so what still counts for a
        // tenant is held elsewhere.
        releaseTenants(db, tenants, k.djh);
        tx.commit();
    });
}

TerminationFigures terminationFigures(const QSqlDatabase &db, const QString &djh)
{
    const auto k = contractKeys(db, djh);
    return k ? TerminationFigures{k->htbh, k->htzt} : TerminationFigures{};
}

QString terminationQuestion(const TerminationFigures &f)
{
    return QStringLiteral("您确定要终止您选择的这条记录的合同吗（结束出租）？合同号为:") + f.htbh;
}

void terminateContract(const QSqlDatabase &db, const QString &djh, const TerminationFigures &shown,
                       const Operator &op)
{
    op.require(kRightEndContract);
    retryOnConflict(db, [&] {
        Transaction tx(db);
        const auto found = lockContract(db, djh, op);
        // Unlike deletion, where a missing contract is already the wanted result, here the
        // operator is told.
        if (!found)
            throw Error(QStringLiteral("此合同已不存在！"));
        const ContractKeys &k = *found;
        // A contract ended by someone else after the question has another htzt and is refused, so
        // it is not terminated twice.
        requireAsStated(shown, TerminationFigures{k.htbh, k.htzt});
        const QSet<qint64> tenants = tenantsOf(db, k);
        // The zf_htfjbr rows stay, but clearing htbh on the unit is enough: kUnitsOfContract asks
        // for both, so a later deletion of this contract leaves a unit let anew under another
        // number untouched.
        if (!k.htbh.isEmpty())
            exec(db,
                 QStringLiteral("update zf_fjb set fkxm = '', dbds = 0, sbds = 0, bzsm = '', yfsl = 0, zqts = 0, "
                                "rs = 0, fkiid = 0, fjzt = :free, fjydzt = :free, yjrq = null, htbh = '', "
                                "htdqrq = null, ksrq = null, dqrq = null where ") +
                     kUnitsOfContract,
                 {{QStringLiteral("free"), kFree}, {QStringLiteral("htbh"), k.htbh}});
        exec(db, QStringLiteral("update zf_htb set htzt = :htzt where djh = :djh"),
             {{QStringLiteral("htzt"), kEnded}, {QStringLiteral("djh"), k.djh}});
        releaseTenants(db, tenants, k.djh);
        tx.commit();
    });
}

QString notAdminMessage()
{
    return QStringLiteral("您不是admin操作员，没有此功能！");
}

int contractChargeCount(const QSqlDatabase &db, const QString &htbh, bool onlyUnpaid)
{
    Params ps{{QStringLiteral("htbh"), htbh}};
    QString only;
    if (onlyUnpaid) {
        // The same condition as in deleteContractCharges; change both together, or the count shown
        // differs from what is deleted.
        only = QStringLiteral(" and ") + kNoMoney;
        ps.append({QStringLiteral("no"), kNo});
    }
    return scalar(db, QStringLiteral("select count(*) from zf_fjsfmxb where htbh = :htbh") + only, ps).toInt();
}

int contractInspectionCount(const QSqlDatabase &db, const QString &djh, bool onlyUndone)
{
    Params ps{{QStringLiteral("djh"), djh}};
    QString only;
    if (onlyUndone) {
        only = QStringLiteral(" and sfxj = :sfxj");
        ps.append({QStringLiteral("sfxj"), kNo});
    }
    return scalar(db, QStringLiteral("select count(*) from zf_xjb where djh = :djh") + only, ps).toInt();
}

int deleteContractCharges(const QSqlDatabase &db, const QString &htbh, bool onlyUnpaid, const Operator &op)
{
    op.requireAdmin(notAdminMessage());
    // A blank number would match lines that belong to no contract, so it ends here before anything
    // is locked.
    if (htbh.trimmed().isEmpty())
        return 0;
    Params ps{{QStringLiteral("htbh"), htbh}};
    QString only;
    if (onlyUnpaid) {
        only = QStringLiteral(" and ") + kNoMoney;
        ps.append({QStringLiteral("no"), kNo});
    }
    // Condition and binds depend on the arguments alone, so they are built once and serve every
    // retry.
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        lockContractRows(db, QString(), {htbh});
        const int n = deleteChargeLines(db, QStringLiteral("htbh = :htbh") + only, ps);
        // The same condition is applied to the summary's own sfsk and ssje, so a summary with
        // money received stays. These rows are not added to n, which counts what deleteChargeLines
        // reports.
        exec(db, QStringLiteral("delete from zf_fjsfhzb where htbh = :htbh") + only, ps);
        tx.commit();
        return n;
    });
}

int deleteContractInspections(const QSqlDatabase &db, const QString &djh, bool onlyUndone,
                              const Operator &op)
{
    op.requireAdmin(notAdminMessage());
    if (djh.trimmed().isEmpty())
        return 0;
    Params ps{{QStringLiteral("djh"), djh}};
    QString only;
    if (onlyUndone) {
        // A record whose sfxj is null is not matched and stays.
        only = QStringLiteral(" and sfxj = :sfxj");
        ps.append({QStringLiteral("sfxj"), kNo});
    }
    Transaction tx(db);
    const int n = exec(db, QStringLiteral("delete from zf_xjb where djh = :djh") + only, ps);
    tx.commit();
    return n;
}

// ---- Attachments ---------------------------------------------------------------------------------

LeasingList contractAttachments(const QString &htbh)
{
    LeasingList l;
    l.select = QStringLiteral("iid, htbh, djh, wjm, kzm, wjpath, bzsm, drq");
    l.fromWhere = QStringLiteral("from zf_htfjb where htbh = :htbh");
    l.params = {{QStringLiteral("htbh"), htbh}};
    return l;
}

namespace {
// The region of the contract an attachment belongs to (by its contract number, or the
// internal number for one stored before the contract); empty when there is none.
QString attachmentRegion(const QSqlDatabase &db, const QString &htbh, const QString &djh)
{
    // The two keys can match different contracts; the lowest iid then decides, so the answer does
    // not vary between calls.
    return scalar(db, QStringLiteral("select ssqy from zf_htb where htbh = :h or djh = :d order by iid limit 1"),
                  {{QStringLiteral("h"), htbh}, {QStringLiteral("d"), djh}})
        .toString();
}
} // namespace

qint64 addContractAttachment(const QSqlDatabase &db, const Attachment &a, const Operator &op)
{
    op.require(kRightAdd);
    Transaction tx(db);
    // An attachment may be stored before its contract, and then there is no region to compare.
    if (const QString region = attachmentRegion(db, a.htbh, a.djh); !region.isEmpty())
        op.requireRegion(region);
    // The main database's attachment table has the staging table's columns.
    const qint64 iid = stageAttachment(db, a);
    tx.commit();
    return iid;
}

void deleteContractAttachment(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    op.require(kRightEdit);
    Transaction tx(db);
    const auto a = contractAttachment(db, iid);
    // Already gone counts as done: no error, and nothing is written.
    if (!a)
        return;
    // The region comes from the stored row's own numbers, so the caller needs to pass no more than
    // the iid.
    if (const QString region = attachmentRegion(db, a->htbh, a->djh); !region.isEmpty())
        op.requireRegion(region);
    unstageAttachment(db, iid);
    tx.commit();
}

std::optional<Attachment> contractAttachment(const QSqlDatabase &db, qint64 iid)
{
    Query q(db, QStringLiteral("select * from zf_htfjb where iid = :iid"), {{QStringLiteral("iid"), iid}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return attachmentOf(q);
}

} // namespace tv::leasing
