/*
 * Reads stored charge lines and takes in or undoes what is booked against them: part payments,
 * deposit refunds and the deletion of a whole line. Payments and refunds go in two phases: a plan
 * function checks the input and asks the operator without a lock, then a record function repeats
 * the decisive checks under locks and writes. What ties the phases together is the LineVersion, a
 * snapshot of the line as the dialog showed it, which must equal the stored line both times. Each
 * writing function runs as one transaction inside retryOnConflict, locks first, reads again, and
 * only then changes rows. A payment moves the line and its summary by the same amount, while a
 * refund gets a negative line of its own.
 */
#include "billing/data/chargestore.h"

#include "billing/data/chargelines.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"

#include <QSqlRecord>

namespace tv::billing {

// Builds the SET part that moves an amount between received (ssje) and unpaid (wsje). The two get
// opposite signs, so their sum stays the same: with 300 received and 700 unpaid, '+' and 100 give
// 400 and 600, and '-' with 100 restores 300 and 700. The value is SQL text, normally a
// placeholder, and appears twice in the result.
QString receivedBy(const QSqlDatabase &db, QChar sign, const QString &value)
{
    const Engine e = engineOf(db);
    return dialect::changeAmount(e, QStringLiteral("ssje"), sign, value) + QStringLiteral(", ") +
           dialect::changeAmount(e, QStringLiteral("wsje"), sign == QLatin1Char('+') ? u'-' : u'+', value);
}

// Adds up the part payments stored against one line. A kind without a part payment table gives
// zero, and so does a line without payments, because coalesce turns the NULL sum of no rows into
// 0.
Money partPaymentSum(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh)
{
    const QString table = partPaymentTable(kind);
    if (table.isEmpty())
        return {};
    // A table name cannot be a bound parameter, so it is put into the text; it comes from the kind
    // and never from input. The document number is bound.
    return Money::fromDb(scalar(
        db, QStringLiteral("select coalesce(sum(hkje),0) as expr1001 from %1 where qkdh = :z").arg(table),
        {{QStringLiteral("z"), zdlsh}}));
}

// ---- Reads ------------------------------------------------------------------------------------

std::optional<QSqlRecord> chargeLine(const QSqlDatabase &db, const QString &zdlsh)
{
    // Should several rows carry the number, the one with the lowest iid is taken, so repeated
    // reads agree on the row.
    Query q(db, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z order by iid"),
            {{QStringLiteral("z"), zdlsh}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.raw().record();
}

// Counts refund rows by djh, the number of the deposit refunded. The number of the refund's own
// line is in yjbh and is not looked at here.
int refundCount(const QSqlDatabase &db, const QString &depositZdlsh)
{
    return scalar(db, QStringLiteral("select count(*) from zf_yjtkb where djh = :z"),
                  {{QStringLiteral("z"), depositZdlsh}})
        .toInt();
}

// Collects what a charge is reckoned from: one unit's number, name and next start, the area of all
// the contract's units, and a unit price. unitsInEntryOrder decides which unit comes first, and
// with it the name, the start date and the price. Without a unit in zf_htfjbr those fields keep
// their defaults.
ContractChargeBasis contractChargeBasis(const QSqlDatabase &db, const QString &htbh, bool unitsInEntryOrder)
{
    ContractChargeBasis b;
    const Params h{{QStringLiteral("h"), htbh}};
    Query u(db,
            unitsInEntryOrder
                ? QStringLiteral("select fjbh, fjmc, wyksrq from zf_htfjbr where htbh = :h order by iid")
                : QStringLiteral("select fjbh, fjmc, wyksrq from zf_htfjbr where htbh = :h order by fjbh"),
            h);
    u.exec();
    if (u.next()) {
        b.fjbh = u.str(QStringLiteral("fjbh"));
        b.fjmc = u.str(QStringLiteral("fjmc"));
        b.nextStart = u.date(QStringLiteral("wyksrq"));
    }
    // The area is summed over every unit row that zf_fjb holds for the contract, not just the
    // first unit. Two units of 40 and 60 give 100, and no units give 0.
    b.area =
        scalar(db, QStringLiteral("select coalesce(sum(fjmj),0) as expr1001 from zf_fjb where htbh = :h"), h)
            .toDouble();
    // The price is that of the first unit found above, so this has to run after b.fjbh is set.
    b.price = scalar(db, QStringLiteral("select mpfwyf from zf_fjb where fjbh = :b"),
                     {{QStringLiteral("b"), b.fjbh}})
                  .toDouble();
    return b;
}

// ---- What an operator saw of a line ----------------------------------------------------------

namespace {

// The columns of a line, besides its money, that a dialog shows or writes: a change of any of
// them since a dialog read the line refuses the dialog's save. Each is compared in one form on
// both engines (a number as its value, a date as ISO text, a NULL text as empty).
enum class Form { Text, Number, Date };
struct VersionColumn {
    const char *name;
    Form form;
};
// The order here is the order of LineVersion::fields, so both sides of a comparison must be built
// from this one table. A column that a dialog starts to show or write has to be added, or a change
// to it by another seat would go unnoticed.
constexpr VersionColumn kVersionColumns[] = {
    {"htbh", Form::Text},     {"fkxm", Form::Text},     {"sjhm", Form::Text}, {"ssqy", Form::Text},
    {"fylx", Form::Text},     {"sfsk", Form::Text},     {"skfs", Form::Text}, {"skr", Form::Text},
    {"czy", Form::Text},      {"sgdh", Form::Text},     {"bzsm", Form::Text}, {"fjbh", Form::Text},
    {"fjmc", Form::Text},     {"qtbzsm", Form::Text},   {"nf", Form::Number}, {"yf", Form::Number},
    {"fkiid", Form::Number},  {"syfs", Form::Number},   {"sl", Form::Number}, {"dj", Form::Number},
    {"scdbsl", Form::Number}, {"bcdbsl", Form::Number}, {"bl", Form::Number}, {"ksrq", Form::Date},
    {"jsrq", Form::Date},     {"jzrq", Form::Date},     {"sfrq", Form::Date},
};

// Turns a database value into the text by which two versions are compared. A NULL gives a null
// string, which Qt holds equal to an empty one, so a NULL text matches ''. A NULL number stays
// different from zero, which gives "0".
QString comparable(const QVariant &v, Form form)
{
    if (v.isNull())
        return {};
    switch (form) {
    case Form::Number:
        // Seventeen significant digits tell any two different doubles apart; fewer could make a
        // small change look like none.
        return QString::number(v.toDouble(), 'g', 17);
    case Form::Date:
        return toDate(v).toString(Qt::ISODate);
    case Form::Text:
        break;
    }
    return v.toString();
}

} // namespace

// Takes the snapshot of a line from its record. The record must hold every column named here and
// in kVersionColumns, as a select * does: QSqlRecord gives an invalid value for an absent column,
// which would pass for NULL and compare wrongly with a full record.
LineVersion lineVersion(const QSqlRecord &r)
{
    LineVersion v;
    v.zdlsh = r.value(QStringLiteral("zdlsh")).toString();
    v.ysfje = Money::fromDb(r.value(QStringLiteral("ysfje")));
    v.ssje = Money::fromDb(r.value(QStringLiteral("ssje")));
    v.wsje = Money::fromDb(r.value(QStringLiteral("wsje")));
    v.wtyjje = Money::fromDb(r.value(QStringLiteral("wtyjje")));
    v.ytyjje = Money::fromDb(r.value(QStringLiteral("ytyjje")));
    for (const VersionColumn &c : kVersionColumns)
        v.fields << comparable(r.value(QLatin1String(c.name)), c.form);
    return v;
}

// ---- Part payments ----------------------------------------------------------------------------

PartPaymentPlan planPartPayment(const QSqlDatabase &db, ChargeKind kind, const LineVersion &shown,
                                const QString &amountText, const QString &remark, const QString &dateText,
                                const Operator &op, const Confirm &confirm)
{
    op.require(kRightAdd);
    const QString table = partPaymentTable(kind);
    if (table.isEmpty())
        throw Error(kindInfo(kind).noPartPaymentMessage);
    // The stored line is read afresh, because the rights to its region and its collected state
    // must be judged on what is stored now and not on what the dialog showed.
    const StoredLine l = requireLine(db, kind, shown.zdlsh);
    op.requireRegion(l.ssqy);
    if (l.sfsk == kNo)
        throw Error(kindInfo(kind).collectFirstMessage);
    if (amountText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("本次还款金额不能为空！"), QStringLiteral("hkje"));
    if (dateText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("登记日期不能为空！"), QStringLiteral("drq"));
    PartPaymentPlan p;
    p.kind = kind;
    p.shown = shown;
    p.remark = remark;
    // The amount is taken to the cent once, so the row, the line and the summary move by
    // exactly the same amount and deleting the row moves it back exactly.
    p.amount = moneyOf(amountText, QStringLiteral("本次还款金额"), QStringLiteral("hkje"));
    p.date = dateOf(dateText, QStringLiteral("登记日期"), QStringLiteral("drq"));
    // The sign is checked after the conversion to cents, so an entry that comes to 0.00 is refused
    // along with negative ones.
    if (p.amount <= Money())
        throw FieldError(QStringLiteral("本次还款金额必须大于0！"), QStringLiteral("hkje"));
    // The question is about the operator's own figures: the unpaid amount the dialog showed,
    // which must still be the line's (compared to the cent, as the amount is: settling an
    // unpaid 400.375 with 400.38 asks nothing).
    if (l.version != shown)
        throw Error(kLineChangedMessage);
    // Paying more than is owed is allowed once confirmed: 120 paid on an unpaid 100 leaves wsje at
    // -20. Paying exactly the unpaid amount asks nothing.
    if (p.amount > shown.wsje &&
        !ask(confirm, QStringLiteral("本次还款金额大于本张单据欠款金额，您确定还要保存吗？")))
        throw Cancelled();
    return p;
}

// Books a planned payment as a row of its own plus a change of the line and its summary. The right
// and the kind are checked again since the plan arrives as a plain value. The whole block may run
// more than once, so it changes nothing outside its transaction.
qint64 recordPartPayment(const QSqlDatabase &db, const PartPaymentPlan &p, const Operator &op)
{
    op.require(kRightAdd);
    const QString table = partPaymentTable(p.kind);
    if (table.isEmpty())
        throw Error(kindInfo(p.kind).noPartPaymentMessage);
    const QString zdlsh = p.shown.zdlsh;
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        // The lock must come before the read. Otherwise two seats could both find the version
        // unchanged and both pay on the same unpaid amount.
        lockDocuments(db, {zdlsh});
        const StoredLine l = readLine(db, zdlsh);
        // A line whose fee type no longer belongs to the plan's kind counts as gone, because the
        // payment would land in the wrong kind's table.
        if (!l.found || !isFeeOf(p.kind, l.fylx))
            throw Error(kLineGoneMessage);
        op.requireRegion(l.ssqy);
        // The plan was checked and asked on the line the dialog showed: a line changed since
        // (another seat paid, collected or edited it) is not paid on.
        if (l.version != p.shown || l.sfsk == kNo)
            throw Error(kLineChangedMessage);
        const qint64 id = insertReturningId(
            db,
            QStringLiteral(
                "insert into %1 (qkdh, htbh, fjbh, fjmc, zy, hkje, drq, czy) values (:z, :h, '', '', :zy, "
                ":a, :d, :czy)")
                .arg(table),
            {{QStringLiteral("z"), zdlsh},
             {QStringLiteral("h"), l.htbh},
             {QStringLiteral("zy"), p.remark},
             {QStringLiteral("a"), p.amount.toDb()},
             {QStringLiteral("d"), p.date},
             {QStringLiteral("czy"), op.name}});
        // The balances are changed relative to the stored values, with the same cents as the
        // inserted row. deletePartPayment relies on this when it takes the row's hkje back out.
        const Params ps{{QStringLiteral("a"), p.amount.toDb()}, {QStringLiteral("z"), zdlsh}};
        exec(db,
             QStringLiteral("update zf_fjsfmxb set %1 where zdlsh = :z")
                 .arg(receivedBy(db, u'+', QStringLiteral(":a"))),
             ps);
        exec(db,
             QStringLiteral("update zf_fjsfhzb set %1 where zdlsh = :z")
                 .arg(receivedBy(db, u'+', QStringLiteral(":a"))),
             ps);
        tx.commit();
        return id;
    });
}

// No lock is held while the operator answers the question. A change made in that time is caught by
// the version check in recordPartPayment.
qint64 addPartPayment(const QSqlDatabase &db, ChargeKind kind, const LineVersion &shown,
                      const QString &amountText, const QString &remark, const QString &dateText,
                      const Operator &op, const Confirm &confirm)
{
    return recordPartPayment(db, planPartPayment(db, kind, shown, amountText, remark, dateText, op, confirm),
                             op);
}

// Removes a part payment and moves its amount back from received to unpaid. It takes no
// LineVersion: the amount comes from the stored row, and the change is relative, so other payments
// made meanwhile stay counted.
void deletePartPayment(const QSqlDatabase &db, ChargeKind kind, qint64 iid, const Operator &op)
{
    op.require(kRightEdit);
    const QString table = partPaymentTable(kind);
    if (table.isEmpty())
        throw Error(kindInfo(kind).noPartPaymentMessage);
    const QString gone = QStringLiteral("这条还款记录已不存在，请重新查询！");
    const QString sql = QStringLiteral("select qkdh, hkje from %1 where iid = :i").arg(table);
    const Params byId{{QStringLiteral("i"), iid}};
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The line the payment belongs to, then (in the one lock order) the line, its summary
        // and the payment; what decides is read after the locks.
        const QString zdlsh =
            scalar(db, QStringLiteral("select qkdh from %1 where iid = :i").arg(table), byId).toString();
        lockDocuments(db, {zdlsh});
        lockRows(db, table, QStringLiteral("iid = :i"), byId);
        // The row is read again now that it is locked. If it was deleted, or belongs to another
        // line than the one locked, the balances to change are not under lock, so the deletion is
        // refused.
        Query q(db, sql, byId);
        q.exec();
        if (!q.next() || q.str(QStringLiteral("qkdh")) != zdlsh)
            throw Error(gone);
        const Money a = Money::fromDb(q.value(QStringLiteral("hkje")));
        const StoredLine l = readLine(db, zdlsh);
        // A payment whose line no longer exists has no region to check. The two updates then match
        // no row and just the payment is deleted.
        if (l.found)
            op.requireRegion(l.ssqy);
        const Params ps{{QStringLiteral("a"), a.toDb()}, {QStringLiteral("z"), zdlsh}};
        exec(db,
             QStringLiteral("update zf_fjsfmxb set %1 where zdlsh = :z")
                 .arg(receivedBy(db, u'-', QStringLiteral(":a"))),
             ps);
        exec(db,
             QStringLiteral("update zf_fjsfhzb set %1 where zdlsh = :z")
                 .arg(receivedBy(db, u'-', QStringLiteral(":a"))),
             ps);
        exec(db, QStringLiteral("delete from %1 where iid = :i").arg(table), byId);
        tx.commit();
    });
}

// ---- Refunds ----------------------------------------------------------------------------------

namespace {

// The deposit a refund may be made of, or the refusal.
StoredLine refundableDeposit(const QSqlDatabase &db, const QString &z, const Operator &op)
{
    const StoredLine l = z.isEmpty() ? StoredLine() : readLine(db, z);
    if (!l.found || l.fylx != kFeeDeposit)
        throw Error(QStringLiteral("请先选择一条押金记录！"));
    // The lines recordRefund writes are also of fee type 押金, so the test above lets them through.
    // They are recognised by their amount due of 0, or by isRefundLine.
    if (l.ysfje <= Money() || isRefundLine(db, z))
        throw Error(QStringLiteral("退押金记录不能再退押金！"));
    op.requireRegion(l.ssqy);
    if (l.sfsk != kYes)
        throw Error(QStringLiteral("押金还没有收款，不能退押金！"));
    return l;
}

} // namespace

// Checks a refund and asks about it, writing nothing. The deposit itself is judged before the
// amount and date, so the operator learns first that this line cannot be refunded at all.
RefundPlan planRefund(const QSqlDatabase &db, const LineVersion &shown, const QString &amountText,
                      const QString &remark, const QString &dateText, const Operator &op,
                      const Confirm &confirm)
{
    op.require(kRightAdd);
    RefundPlan p;
    p.shown = shown;
    p.remark = remark;
    const StoredLine l = refundableDeposit(db, shown.zdlsh.trimmed(), op);
    if (amountText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("退押金金额不能为空！"), QStringLiteral("je"));
    if (dateText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("日期不能为空！"), QStringLiteral("drq"));
    p.amount = moneyOf(amountText, QStringLiteral("退保证金金额"), QStringLiteral("je"));
    p.date = dateOf(dateText, QStringLiteral("日期"), QStringLiteral("drq"));
    if (p.amount <= Money())
        throw FieldError(QStringLiteral("退押金金额必须大于0！"), QStringLiteral("je"));
    // Asked about what the operator saw not yet refunded, which must still be the line's.
    if (l.version != shown)
        throw Error(kLineChangedMessage);
    // The limit is what is not yet refunded, not the full deposit. Of 1000 with 300 refunded, 700
    // passes without a question and 701 asks; confirmed, it leaves wtyjje at -1.
    if (p.amount > shown.wtyjje &&
        !ask(confirm, QStringLiteral("退押金金额大于未退押金金额，您确定还要保存吗？")))
        throw Cancelled();
    return p;
}

// Writes a refund in three places: a negative line with its summary, a row in zf_yjtkb linking
// that line to the deposit, and the deposit's refunded and unrefunded amounts. today goes only
// into the document number; the stored dates are the plan's.
RefundResult recordRefund(const QSqlDatabase &db, const RefundPlan &p, const Operator &op, const QDate &today)
{
    op.require(kRightAdd);
    const QString deposit = p.shown.zdlsh.trimmed();
    return retryOnConflict(db, [&] {
        // The result is created inside the block, so a repeated attempt does not carry over the
        // number of a failed one.
        RefundResult r;
        Transaction tx(db);
        lockDocuments(db, {deposit});
        lockRows(db, QStringLiteral("zf_yjtkb"), QStringLiteral("djh = :z"),
                 {{QStringLiteral("z"), deposit}});
        const StoredLine l = refundableDeposit(db, deposit, op);
        // A deposit refunded, collected or edited since the dialog opened is not refunded on.
        if (l.version != p.shown)
            throw Error(kLineChangedMessage);
        const Contract c = readContract(db, l.htbh);
        const QDate d = p.date;
        saveWithDocumentNumber(
            db, [&](int minSerial) { return NextChargeDocumentNumber(db, op.id, today, minSerial); },
            [&](const QString &number) {
                // The amount is negated for the new line, so received money adds up: a deposit of
                // 1000 and a refund of 300 store ssje 1000 and -300, together 700. Region, unit
                // and customer come from the contract as it is now; payer and phone come from the
                // deposit. The year and month are those of the refund date.
                const Params ps{{QStringLiteral("zdlsh"), number},         {QStringLiteral("htbh"), l.htbh},
                                {QStringLiteral("fkxm"), l.fkxm},          {QStringLiteral("code"), op.code},
                                {QStringLiteral("a"), (-p.amount).toDb()}, {QStringLiteral("ssqy"), c.ssqy},
                                {QStringLiteral("sjhm"), l.sjhm},          {QStringLiteral("fjbh"), c.fjbh},
                                {QStringLiteral("fjmc"), c.fjmc},          {QStringLiteral("d"), d},
                                {QStringLiteral("fkiid"), c.khbh},         {QStringLiteral("nf"), d.year()},
                                {QStringLiteral("yf"), d.month()},         {QStringLiteral("qt"), c.dgfjbh}};
                exec(
                    db,
                    QStringLiteral(
                        "insert into zf_fjsfmxb (zdlsh, htbh, sgdh, fkxm, skfs, skr, czy, sl, dj, ysfje, zkje, ssje, "
                        "wsje, ssqy, sjhm, fjbh, fjmc, jzrq, fkiid, fylx, nf, yf, sfsk, wtyjje, ytyjje, bzsm, sfrq, "
                        "qtbzsm) values (:zdlsh, :htbh, '', :fkxm, '现金', :code, :code, 1, :a, 0, 0, :a, 0, :ssqy, "
                        ":sjhm, :fjbh, :fjmc, :d, :fkiid, '押金', :nf, :yf, '是', 0, 0, '退押金', :d, :qt)"),
                    ps);
                exec(
                    db,
                    QStringLiteral(
                        "insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, wsje, czy, "
                        "jzrq, nf, yf, fkxm, fkiid, ssqy, sjhm, fylx, sfsk, htbh, sfrq) values (:zdlsh, '', "
                        ":fjbh, :fjmc, '', 0, 0, :a, 0, :code, :d, :nf, :yf, :fkxm, :fkiid, :ssqy, :sjhm, "
                        "'押金', '是', :htbh, :d)"),
                    ps);
                // Set after both inserts, so it holds the number under which the line and the
                // summary were actually written.
                r.refundLine = number;
            });
        // This row needs the refund line's number and so follows it. Its amount is positive,
        // unlike the line's, and deleteRefund uses it to restore the deposit.
        r.refundId = insertReturningId(
            db,
            QStringLiteral(
                "insert into zf_yjtkb (djh, yjbh, htbh, fkxm, sjhm, je, bzsm, czy, drq) values (:djh, "
                ":yjbh, :h, :fkxm, :sjhm, :a, :bzsm, :czy, :d)"),
            {{QStringLiteral("djh"), deposit},
             {QStringLiteral("yjbh"), r.refundLine},
             {QStringLiteral("h"), l.htbh},
             {QStringLiteral("fkxm"), l.fkxm},
             {QStringLiteral("sjhm"), l.sjhm},
             {QStringLiteral("a"), p.amount.toDb()},
             {QStringLiteral("bzsm"), p.remark},
             {QStringLiteral("czy"), op.code},
             {QStringLiteral("d"), d}});
        // The deposit's received amount stays as it is; only the split changes. Refunding 300 of
        // an untouched 1000 moves ytyjje from 0 to 300 and wtyjje from 1000 to 700.
        exec(db,
             QStringLiteral("update zf_fjsfmxb set %1, %2 where zdlsh = :z")
                 .arg(dialect::changeAmount(engineOf(db), QStringLiteral("ytyjje"), u'+', QStringLiteral(":a")),
                      dialect::changeAmount(engineOf(db), QStringLiteral("wtyjje"), u'-', QStringLiteral(":a"))),
             {{QStringLiteral("a"), p.amount.toDb()}, {QStringLiteral("z"), deposit}});
        tx.commit();
        return r;
    });
}

RefundResult refundDeposit(const QSqlDatabase &db, const LineVersion &shown, const QString &amountText,
                           const QString &remark, const QString &dateText, const Operator &op,
                           const Confirm &confirm, const QDate &today)
{
    return recordRefund(db, planRefund(db, shown, amountText, remark, dateText, op, confirm), op, today);
}

// Undoes recordRefund: gives the amount back to the deposit, then deletes the refund's line,
// summary and row.
void deleteRefund(const QSqlDatabase &db, qint64 refundId, const Operator &op)
{
    op.require(kRightEdit);
    const Params byId{{QStringLiteral("i"), refundId}};
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The deposit line and the refund line, their summaries, then the refund row.
        Query head(db, QStringLiteral("select djh, yjbh from zf_yjtkb where iid = :i"), byId);
        head.exec();
        const bool known = head.next();
        const QString djh = known ? head.str(QStringLiteral("djh")) : QString();
        const QString yjbh = known ? head.str(QStringLiteral("yjbh")) : QString();
        lockDocuments(db, {djh, yjbh});
        lockRows(db, QStringLiteral("zf_yjtkb"), QStringLiteral("iid = :i"), byId);
        Query q(db, QStringLiteral("select djh, yjbh, je from zf_yjtkb where iid = :i"), byId);
        q.exec();
        if (!q.next() || q.str(QStringLiteral("djh")) != djh || q.str(QStringLiteral("yjbh")) != yjbh)
            throw Error(QStringLiteral("这条退押金记录已不存在，请重新查询！"));
        const Money a = Money::fromDb(q.value(QStringLiteral("je")));
        const StoredLine l = readLine(db, djh);
        if (l.found)
            op.requireRegion(l.ssqy);
        exec(db,
             QStringLiteral("update zf_fjsfmxb set %1, %2 where zdlsh = :z")
                 .arg(dialect::changeAmount(engineOf(db), QStringLiteral("ytyjje"), u'-', QStringLiteral(":a")),
                      dialect::changeAmount(engineOf(db), QStringLiteral("wtyjje"), u'+', QStringLiteral(":a"))),
             {{QStringLiteral("a"), a.toDb()}, {QStringLiteral("z"), djh}});
        // A refund row may name no line of its own. Without this test the deletes would run for an
        // empty number and take any rows stored with one.
        if (!yjbh.isEmpty()) {
            exec(db, QStringLiteral("delete from zf_fjsfmxb where zdlsh = :z"),
                 {{QStringLiteral("z"), yjbh}});
            exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh = :z"),
                 {{QStringLiteral("z"), yjbh}});
        }
        exec(db, QStringLiteral("delete from zf_yjtkb where iid = :i"), byId);
        tx.commit();
    });
}

// ---- Lines ------------------------------------------------------------------------------------

void deleteLine(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh, const Operator &op,
                const std::optional<LineVersion> &read)
{
    op.require(kRightEdit);
    const ChargeKindInfo &k = kindInfo(kind);
    // Run twice, before and after locking, so both passes apply the same rules. The version is
    // compared only if the caller supplies one; otherwise the line is deleted as it stands.
    const auto check = [&] {
        const StoredLine l = requireLine(db, kind, zdlsh);
        op.requireRegion(l.ssqy);
        if (k.refunds) {
            if (isRefundLine(db, zdlsh))
                throw Error(kRefundLineOnly);
            if (refundCount(db, zdlsh) > 0)
                throw Error(QStringLiteral("存在退押金记录，要先把下面的退押金记录先删除，再删除本单据！"));
        }
        if (read && l.version != *read)
            throw Error(kLineChangedMessage);
        return l;
    };
    // This pass also supplies the contract number, needed below to lock the units before the line
    // itself is locked.
    const StoredLine seen = check(); // refused at once, before any lock
    retryOnConflict(db, [&] {
        Transaction tx(db);
        const Params ps{{QStringLiteral("z"), zdlsh}};
        // One lock order: the contract's units, the line, its summary, what hangs on it.
        if (k.rentPeriod)
            lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("htbh = :h"),
                     {{QStringLiteral("h"), seen.htbh}});
        lockDocuments(db, {zdlsh});
        const QString table = k.partPaymentTable;
        if (!table.isEmpty())
            lockRows(db, table, QStringLiteral("qkdh = :z"), ps);
        if (k.refunds)
            lockRows(db, QStringLiteral("zf_yjtkb"), QStringLiteral("djh = :z"), ps);
        // The answer from before the locks may be out of date: a refund or an edit could have come
        // in between. Only this second pass decides.
        const StoredLine l = check();
        if (!table.isEmpty())
            exec(db, QStringLiteral("delete from %1 where qkdh = :z").arg(table), ps);
        // yjrq is cleared on every unit of the contract, not set back to an earlier date. These
        // are the rows locked first above.
        if (k.rentPeriod)
            exec(db, QStringLiteral("update zf_fjb set yjrq = null where htbh = :h"),
                 {{QStringLiteral("h"), l.htbh}});
        exec(db, QStringLiteral("delete from zf_fjsfmxb where zdlsh = :z"), ps);
        exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh = :z"), ps);
        tx.commit();
    });
}

} // namespace tv::billing
