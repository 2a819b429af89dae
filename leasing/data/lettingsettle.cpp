/*
 * Turns the lines staged for a unit into a numbered document, voids such documents and builds the
 * receipts for both. billFigures gives the figures a caller shows; settleBill takes them back,
 * reads the staged lines again with the unit locked, compares, and then writes line rows and one
 * summary row under a single number. The same write deletes the mirror rows, frees the unit on a
 * move-out and removes the staged lines from the local database. A bill's receipt therefore has to
 * be built before settling, while its lines are still staged; afterwards documentReceipt reads the
 * saved rows instead.
 */
#include "leasing/data/letting.h"
#include "leasing/data/lettingrows.h"

#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "core/data/lookups.h"
#include "core/data/pairwrite.h"

#include <QHash>

namespace tv::leasing {

using namespace lettingrows;

// ---- Settlement ---------------------------------------------------------------------------------------

namespace {

// The figures of a bill of those staged lines: how many, how many still mirrored, their total.
BillFigures figuresOf(const QSqlDatabase &db, const QString &fjbh, const QList<StagedLine> &lines)
{
    BillFigures f;
    f.fjbh = fjbh;
    f.lines = int(lines.size());
    for (const StagedLine &l : lines) {
        f.due += l.ssje;
        // A line with an empty lineid is looked up by its local iid together with its number.
        // settleBill deletes mirrors by the same two keys, so the counting and the deleting have
        // to change together.
        const QVariant mirrored =
            l.lineid.isEmpty()
                ? scalar(db, QStringLiteral("select 1 from zf_fjsfmxlsb where bdiid = :bdiid and zdlsh = :zdlsh limit 1"),
                         {{QStringLiteral("bdiid"), l.iid}, {QStringLiteral("zdlsh"), l.zdlsh}})
                : scalar(db, QStringLiteral("select 1 from zf_fjsfmxlsb where lineid = :id limit 1"),
                         {{QStringLiteral("id"), l.lineid}});
        if (mirrored.isValid())
            ++f.mirrors;
    }
    return f;
}

} // namespace

// The result is what settleBill expects as `shown`. Both go through figuresOf, so a difference
// between them means that the staged lines or their mirrors changed, not that they were counted
// differently.
BillFigures billFigures(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh)
{
    return figuresOf(db, fjbh, stagedLines(db, local, fjbh));
}

// The form is taken by value because blank fields are filled in on the copy. The checks down to
// the conversion of the amounts run before any lock is taken or row written.
SettlementResult settleBill(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh,
                            const BillFigures &shown, SettlementForm f, const Operator &op, const QDate &today)
{
    op.require(kRightAdd);
    // This read serves to refuse an empty bill early. The rows written below come from a second
    // read inside the write, whose `lines` hides this one.
    const QList<StagedLine> lines = stagedLines(db, local, fjbh);
    if (lines.isEmpty())
        throw Error(QStringLiteral("没有收费记录要结算！"));
    require(f.due, QStringLiteral("应收金额不能为空！"), QStringLiteral("ysfje"));
    // A blank discount means payment in full: the discount becomes 0 and the received amount is
    // replaced by the due amount. With due 600 and discount blank, received becomes 600; with
    // discount 50, received stays as it was entered.
    if (f.discount.trimmed().isEmpty()) {
        f.discount = QStringLiteral("0");
        f.received = f.due;
    }
    // Checked after the default above, so a form with both discount and received blank passes. It
    // is refused when a discount was given but no received amount.
    require(f.received, QStringLiteral("实收金额不能为空！"), QStringLiteral("ssje"));
    const Money due = amount(f.due, QStringLiteral("应收金额"), QStringLiteral("ysfje"));
    const Money discount = amount(f.discount, QStringLiteral("折扣金额"), QStringLiteral("zkje"));
    const Money received = amount(f.received, QStringLiteral("实收金额"), QStringLiteral("ssje"));

    SettlementResult result;
    retryOnConflict(db, [&] {
        // The body may run again after a conflict. Starting from an empty result keeps a number or
        // a unitFreed flag of the failed attempt from reaching the caller.
        result = SettlementResult{};
        writeBoth(db, local, [&](LocalHalf &half) {
            // The bill as it stands once the unit is locked (its mirrors go only under that
            // lock) and the local write has begun.
            const QList<StagedLine> lines = localStagedLines(local, fjbh);
            // The lines found by the first read can be gone by now, for example settled from
            // another window, so the check is repeated on the list that is really written.
            if (lines.isEmpty())
                throw Error(QStringLiteral("没有收费记录要结算！"));
            // The last line stands for the whole bill in the summary row, and its iid bounds the
            // local removal at the end. That removal covers every line read here only if the list
            // ends with the highest iid.
            const StagedLine &last = lines.last();
            // The unit's own region decides whether the operator may settle. The region stored on
            // the last staged line is used when the lock yields none.
            op.requireRegion(lockUnitRegion(db, fjbh).value_or(last.ssqy));
            // The figures are counted again under the lock and held against those the operator
            // saw. Without this, a line added after the display would be settled with amounts
            // agreed for a shorter bill.
            requireAsStated(shown, figuresOf(db, fjbh, lines));
            bool moveOut = false;
            // One line with tzbz "1" anywhere in the bill makes the whole settlement a move-out.
            for (const StagedLine &l : lines)
                moveOut = moveOut || l.tzbz == QStringLiteral("1");
            result.sgdh = last.sgdh;
            // Remembers each tenant's phone, so that a bill of ten lines for one tenant asks the
            // database once. It lives inside the attempt, and a retry reads the phones afresh.
            QHash<qint64, QString> phones;
            auto phone = [&](qint64 fkiid) {
                auto it = phones.find(fkiid);
                if (it == phones.end())
                    it = phones.insert(fkiid, tenantPhone(db, fkiid));
                return *it;
            };
            // The bill keeps the number of its first line unless a document of the unit took it.
            auto next = [&](int minSerial) {
                // The number counts as taken only when a summary row has it for this same unit;
                // the same number under another unit does not matter. A blank number on the first
                // line goes straight to a new one.
                const QString first = lines.first().zdlsh.trimmed();
                if (!first.isEmpty() &&
                    !scalar(db,
                            QStringLiteral(
                                "select 1 from zf_fjsfhzb where zdlsh = :zdlsh and fjbh = :fjbh limit 1"),
                            {{QStringLiteral("zdlsh"), first}, {QStringLiteral("fjbh"), fjbh}})
                         .isValid())
                    return first;
                return NextRoomChargeDocumentNumber(db, fjbh, op.id, today, minSerial);
            };
            // Lines and summary take the number from the callback's argument, never from the
            // staged lines, so that they stay one document when a new number replaces the staged
            // one. Each line keeps its own amounts with discount 0, because the discount belongs
            // to the summary: lines of 500 and 100 with a discount of 50 are saved as 500 and 100,
            // while the summary says due 600, discount 50, received 550.
            result.zdlsh = saveWithDocumentNumber(db, next, [&](const QString &number) {
                for (const StagedLine &l : lines)
                    exec(
                        db,
                        QStringLiteral(
                            "insert into zf_fjsfmxb(zdlsh,sgdh,fjbh,fjmc,fjlx,sflx,fymc,scdbsl,bcdbsl,scsbsl,"
                            "bcsbsl,sl,dj,ysfje,zkje,ssje,czy,jzrq,sfrq,nf,yf,fkiid,fkxm,ssqy,sjhm) values "
                            "(:zdlsh,:sgdh,:fjbh,:fjmc,:fjlx,:sflx,:fymc,:scdbsl,:bcdbsl,:scsbsl,:bcsbsl,:sl,:dj,"
                            ":ysfje,0,:ssje,:czy,:jzrq,:sfrq,:nf,:yf,:fkiid,:fkxm,:ssqy,:sjhm)"),
                        {{QStringLiteral("zdlsh"), number},    {QStringLiteral("sgdh"), l.sgdh},
                         {QStringLiteral("fjbh"), l.fjbh},     {QStringLiteral("fjmc"), l.fjmc},
                         {QStringLiteral("fjlx"), l.fjlx},     {QStringLiteral("sflx"), l.sflx},
                         {QStringLiteral("fymc"), l.fymc},     {QStringLiteral("scdbsl"), l.scdbsl},
                         {QStringLiteral("bcdbsl"), l.bcdbsl}, {QStringLiteral("scsbsl"), l.scsbsl},
                         {QStringLiteral("bcsbsl"), l.bcsbsl}, {QStringLiteral("sl"), l.sl},
                         {QStringLiteral("dj"), l.dj},         {QStringLiteral("ysfje"), l.ysfje.toDb()},
                         {QStringLiteral("ssje"), l.ssje.toDb()}, {QStringLiteral("czy"), op.code},
                         {QStringLiteral("jzrq"), l.jzrq},     {QStringLiteral("sfrq"), today},
                         {QStringLiteral("nf"), l.nf},         {QStringLiteral("yf"), l.yf},
                         {QStringLiteral("fkiid"), l.fkiid},   {QStringLiteral("fkxm"), l.fkxm},
                         {QStringLiteral("ssqy"), l.ssqy},     {QStringLiteral("sjhm"), phone(l.fkiid)}});
                // The amounts come from the form, the descriptive columns from the last line. Here
                // jzrq is the day of settling, whereas each line row keeps its staged jzrq and has
                // today in sfrq.
                exec(db,
                     QStringLiteral(
                         "insert into zf_fjsfhzb(zdlsh,sgdh,fjbh,fjmc,fjlx,ysfje,zkje,ssje,czy,jzrq,nf,"
                         "yf,fkxm,fkiid,ssqy,sjhm) values (:zdlsh,:sgdh,:fjbh,:fjmc,:fjlx,:ysfje,:zkje,"
                         ":ssje,:czy,:jzrq,:nf,:yf,:fkxm,:fkiid,:ssqy,:sjhm)"),
                     {{QStringLiteral("zdlsh"), number},
                      {QStringLiteral("sgdh"), last.sgdh},
                      {QStringLiteral("fjbh"), last.fjbh},
                      {QStringLiteral("fjmc"), last.fjmc},
                      {QStringLiteral("fjlx"), last.fjlx},
                      {QStringLiteral("ysfje"), due.toDb()},
                      {QStringLiteral("zkje"), discount.toDb()},
                      {QStringLiteral("ssje"), received.toDb()},
                      {QStringLiteral("czy"), op.code},
                      {QStringLiteral("jzrq"), today},
                      {QStringLiteral("nf"), last.nf},
                      {QStringLiteral("yf"), last.yf},
                      {QStringLiteral("fkxm"), last.fkxm},
                      {QStringLiteral("fkiid"), last.fkiid},
                      {QStringLiteral("ssqy"), last.ssqy},
                      {QStringLiteral("sjhm"), phone(last.fkiid)}});
            });
            // Every settled line's mirror goes, found by the id it shares with the line (lines
            // staged before the id existed by their iid and number).
            for (const StagedLine &l : lines) {
                if (!l.lineid.isEmpty())
                    exec(db, QStringLiteral("delete from zf_fjsfmxlsb where lineid = :id"),
                         {{QStringLiteral("id"), l.lineid}});
                else
                    exec(db,
                         QStringLiteral("delete from zf_fjsfmxlsb where bdiid = :bdiid and zdlsh = :zdlsh"),
                         {{QStringLiteral("bdiid"), l.iid}, {QStringLiteral("zdlsh"), l.zdlsh}});
            }
            if (moveOut) {
                // Clears the tenant, the readings and the counts, and sets both state columns to
                // free. It belongs to the same write as the document, so the unit is not freed
                // unless its last bill is saved. The dates ksrq and dqrq are left as they are.
                exec(db,
                     QStringLiteral(
                         "update zf_fjb set fkxm = '', bzsm = '', dbds = 0, sbds = 0, yfsl = 0, zqts = 0, "
                         "rs = 0, fkiid = 0, fjzt = :free, fjydzt = :free where fjbh = :fjbh"),
                     {{QStringLiteral("free"), kFree}, {QStringLiteral("fjbh"), fjbh}});
                result.unitFreed = true;
            }
            // Bounded by the last iid read instead of taking all lines of the unit: a line with a
            // higher iid is not part of this document and stays staged for the next one.
            half.remove(QStringLiteral("zf_fjsfmxlsb"), QStringLiteral("fjbh = :fjbh and iid <= :last"),
                        {{QStringLiteral("fjbh"), fjbh}, {QStringLiteral("last"), last.iid}});
        });
    });
    return result;
}

void voidDocument(const QSqlDatabase &db, const QString &zdlsh, const QString &fjbh, const Operator &op)
{
    op.require(kRightEdit);
    // fjbh has to stay the last entry, because the unit lock below takes it with p.last(), while
    // the other statements need both parameters.
    const Params p{{QStringLiteral("zdlsh"), zdlsh}, {QStringLiteral("fjbh"), fjbh}};
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The unit is locked before its document rows, the order deleteReservation follows as
        // well. Taking the locks the other way round could leave two operators waiting for each
        // other.
        lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh = :fjbh"), {p.last()});
        lockRows(db, QStringLiteral("zf_fjsfmxb"), QStringLiteral("zdlsh = :zdlsh and fjbh = :fjbh"), p);
        lockRows(db, QStringLiteral("zf_fjsfhzb"), QStringLiteral("zdlsh = :zdlsh and fjbh = :fjbh"), p);
        // The document's own region, from its summary (its lines when the summary is gone).
        const QVariant region = scalar(
            db,
            QStringLiteral("select ssqy from zf_fjsfhzb where zdlsh = :zdlsh and fjbh = :fjbh union all "
                           "select ssqy from zf_fjsfmxb where zdlsh = :zdlsh and fjbh = :fjbh limit 1"),
            p);
        // Neither a summary nor a line is left, for example because another operator voided the
        // document while this one waited for the lock.
        if (!region.isValid())
            throw Error(QStringLiteral("本单据已不存在！"));
        // The region is checked on the rows read under the lock and before anything is deleted, so
        // a refusal leaves the document whole.
        op.requireRegion(region.toString());
        // Contract receivables are not documents of the cashier; they are voided where they belong.
        if (scalar(db,
                   QStringLiteral("select 1 from zf_fjsfmxb where zdlsh = :zdlsh and fjbh = :fjbh and "
                                  "coalesce(htbh, '') <> '' limit 1"),
                   p)
                .isValid())
            throw Error(QStringLiteral("此单据属于合同收费，不能在这里删除！"));
        // Lines and summary go in one transaction, since either alone would be half a document.
        // The unit's row is locked but not changed.
        exec(db, QStringLiteral("delete from zf_fjsfmxb where zdlsh = :zdlsh and fjbh = :fjbh"), p);
        exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh = :zdlsh and fjbh = :fjbh"), p);
        tx.commit();
    });
}

// ---- Receipts ----------------------------------------------------------------------------------------

namespace {
QString periodText(const QDate &from, const QDate &to)
{
    return QStringLiteral("租赁日期从：") + formatDate(from) + QStringLiteral("到") + formatDate(to);
}
} // namespace

void addPrintSettings(const QSqlDatabase &db, Receipt &r)
{
    // The columns are read by position below, so their order in the select matters. Without a
    // settings row the receipt keeps its defaults and is still usable.
    Query q(db, QStringLiteral("select gsmc, gsdh, gsdz, gsqt, zleft from zf_dyszb order by iid limit 1"));
    q.exec();
    if (!q.next())
        return;
    r.company = q.str(0);
    r.phone = q.str(1);
    r.address = q.str(2);
    r.notes = q.str(3);
    r.leftMargin = q.toInt(QStringLiteral("zleft"));
}

// The amounts are printed as the caller passes them and are not recomputed from the lines, so a
// discount being entered shows before it is saved.
Receipt billReceipt(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh,
                    const SettlementForm &amounts, const QString &remark, const QString &operatorCode,
                    bool lastVoucher)
{
    Receipt r;
    addPrintSettings(db, r);
    r.fjbh = fjbh;
    Query u(db, QStringLiteral("select fjmc, fkxm, ksrq, dqrq from zf_fjb where fjbh = :fjbh"),
            {{QStringLiteral("fjbh"), fjbh}});
    u.exec();
    // When the unit's row is missing, its name, tenant and period stay empty and the lines are
    // still listed.
    if (u.next()) {
        r.fjmc = u.str(0);
        r.fkxm = u.str(1);
        r.period = periodText(u.date(QStringLiteral("ksrq")), u.date(QStringLiteral("dqrq")));
    }
    r.due = amounts.due;
    r.discount = amounts.discount;
    r.received = amounts.received;
    r.remark = remark;
    r.operatorCode = operatorCode;
    const QList<StagedLine> lines = stagedLines(db, local, fjbh);
    // The lines of one bill can carry different sgdh values. With lastVoucher the receipt shows
    // the one that settleBill stores in the summary.
    if (!lines.isEmpty())
        r.sgdh = lastVoucher ? lines.last().sgdh : lines.first().sgdh;
    for (const StagedLine &l : lines)
        r.lines << ReceiptLine{l.fymc, l.dj, l.sl, l.ssje, l.scsbsl, l.bcsbsl, l.scdbsl, l.bcdbsl};
    return r;
}

Receipt documentReceipt(const QSqlDatabase &db, const QString &zdlsh, const QString &fjbh,
                        const QString &operatorCode)
{
    Receipt r;
    addPrintSettings(db, r);
    r.fjbh = fjbh;
    r.operatorCode = operatorCode;
    Query q(
        db,
        QStringLiteral("select fymc, dj, sl, ssje, scsbsl, bcsbsl, scdbsl, bcdbsl, sgdh, fjmc, fkxm, fkiid "
                       "from zf_fjsfmxb where zdlsh = :zdlsh and fjbh = :fjbh order by iid"),
        {{QStringLiteral("zdlsh"), zdlsh}, {QStringLiteral("fjbh"), fjbh}});
    q.exec();
    Money total;
    // Stays 0 when neither a line nor a summary is found; the history lookup below then matches
    // only rows whose fkiid is 0.
    qint64 tenantId = 0;
    while (q.next()) {
        // The heading comes from the first line as a fallback and is overwritten below when the
        // document has a summary.
        if (r.lines.isEmpty()) {
            r.sgdh = q.str(QStringLiteral("sgdh"));
            r.fjmc = q.str(QStringLiteral("fjmc"));
            r.fkxm = q.str(QStringLiteral("fkxm"));
            tenantId = q.toLongLong(QStringLiteral("fkiid"));
        }
        ReceiptLine l{q.str(0),
                      q.toDouble(QStringLiteral("dj")),
                      q.toDouble(QStringLiteral("sl")),
                      Money::fromDb(q.value(QStringLiteral("ssje"))),
                      q.toDouble(QStringLiteral("scsbsl")),
                      q.toDouble(QStringLiteral("bcsbsl")),
                      q.toDouble(QStringLiteral("scdbsl")),
                      q.toDouble(QStringLiteral("bcdbsl"))};
        total += l.ssje;
        r.lines << l;
    }
    // Without a summary the lines' ssje total serves as both due and received, and the discount is
    // not set.
    r.due = total.toString();
    r.received = r.due;
    // The document's summary holds what was settled: due, discount, received and the tenant.
    Query s(db,
            QStringLiteral("select ysfje, zkje, ssje, fjmc, fkxm, fkiid from zf_fjsfhzb "
                           "where zdlsh = :zdlsh and fjbh = :fjbh"),
            {{QStringLiteral("zdlsh"), zdlsh}, {QStringLiteral("fjbh"), fjbh}});
    s.exec();
    // The summary wins because the lines do not know the discount. For lines of 500 and 100
    // settled with a discount of 50, the fallback would print 600 as received, the summary 550.
    if (s.next()) {
        r.due = Money::fromDb(s.value(QStringLiteral("ysfje"))).toString();
        r.discount = Money::fromDb(s.value(QStringLiteral("zkje"))).toString();
        r.received = Money::fromDb(s.value(QStringLiteral("ssje"))).toString();
        r.fjmc = s.str(QStringLiteral("fjmc"));
        r.fkxm = s.str(QStringLiteral("fkxm"));
        tenantId = s.toLongLong(QStringLiteral("fkiid"));
    }
    // The lease period of the document's own tenant in this unit, from the letting history.
    Query h(db,
            QStringLiteral("select ksrq, dqrq from zf_fjczbakb where fjbh = :fjbh and fkiid = :fkiid "
                           "order by iid desc limit 1"),
            {{QStringLiteral("fjbh"), fjbh}, {QStringLiteral("fkiid"), tenantId}});
    // If the tenant let this unit more than once, the history row with the highest iid supplies
    // the period. Without one the period stays empty.
    h.exec();
    if (h.next())
        r.period = periodText(h.date(QStringLiteral("ksrq")), h.date(QStringLiteral("dqrq")));
    return r;
}

} // namespace tv::leasing
