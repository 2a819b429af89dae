/*
 * Builds the single row a receipt prints from stored database rows and puts it into a local print
 * table. Each builder loads its stored record, throws Error when the record is missing or lies
 * outside the region limit, and returns the column values with the table, dataset and template
 * that go with them. Rent and deposit receipts share one set of line fields and the amount
 * received on the line, while part payments and refunds take the amount from their own record. The
 * builders write nothing; writeReceiptRow must run before the statement from receiptSelect, which
 * reads whatever row the table then holds.
 */
#include "billing/data/receiptdata.h"

#include "billing/data/chargekinds.h"
#include "core/base/error.h"
#include "core/base/money.h"
#include "core/base/values.h"
#include "core/data/db.h"

namespace tv::billing {

namespace {

const QString kRentTable = QStringLiteral("zf_zjdyb");
const QString kDepositTable = QStringLiteral("zf_yjdyb");

// Returns the query already standing on the line's row, so callers read fields from it without
// calling next() again. If several rows carry the number, the one with the lowest iid is used. The
// region is checked here, before a caller can read an amount or a name from the line.
Query storedLine(const QSqlDatabase &db, const QString &zdlsh, const RegionLimit &limit)
{
    Query q(db, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z order by iid"),
            {{QStringLiteral("z"), zdlsh}});
    q.exec();
    if (!q.next())
        throw Error(QStringLiteral("本单据还没有保存，不能打印！"));
    if (!limit.allows(q.str(QStringLiteral("ssqy"))))
        throw Error(kNotYourRegionMessage);
    return q;
}

// A receipt states money received: a line not collected, or collected with nothing received,
// has none to print.
Money receivedOn(const Query &q)
{
    // Both conditions must hold: a line marked 是 with 0.00 or a negative amount is refused, and so
    // is a line with 500.00 that is not marked.
    const Money je = Money::fromDb(q.value(QStringLiteral("ssje")));
    if (q.str(QStringLiteral("sfsk")) != QStringLiteral("是") || je <= Money())
        throw Error(kNothingReceivedMessage);
    return je;
}

// The print table of a receipt row: one of the two named here, never another name, since it
// is written into the statements.
const QString &printTable(const ReceiptRow &r)
{
    // Callers may fill in a ReceiptRow themselves, so the name is checked each time a statement is
    // built from it and not only where the row is made.
    if (r.table != kRentTable && r.table != kDepositTable)
        throw Error(QStringLiteral("收据打印表不存在：") + r.table);
    return r.table;
}

// Units are read from the contract as it stands now, not from the charge line, so a reprint shows
// the contract's current dgfjbh.
QString contractUnits(const QSqlDatabase &db, const QString &htbh)
{
    return scalar(db, QStringLiteral("select dgfjbh from zf_htb where htbh = :h"),
                  {{QStringLiteral("h"), htbh}})
        .toString();
}

// What a receipt of a stored line prints whatever its kind: the document, contract, tenant,
// the amount received in figures and capitals, how and when it was paid, and the contract's units.
Params lineReceiptFields(const QSqlDatabase &db, Query &q, const QString &zdlsh)
{
    // Comes first so that a line without money received is refused before the contract is queried.
    const Money je = receivedOn(q);
    const QString htbh = q.str(QStringLiteral("htbh"));
    // The names on the left become the column names of the insert in writeReceiptRow, so each must
    // exist in both print tables.
    return {{QStringLiteral("djh"), zdlsh},
            {QStringLiteral("htbh"), htbh},
            {QStringLiteral("khxm"), q.str(QStringLiteral("fkxm"))},
            {QStringLiteral("je"), je.toDb()},
            {QStringLiteral("jedx"), je.toChineseCapitals()},
            {QStringLiteral("bzsm"), q.str(QStringLiteral("bzsm"))},
            {QStringLiteral("skfs"), q.str(QStringLiteral("skfs"))},
            {QStringLiteral("drq"), q.date(QStringLiteral("sfrq"))},
            {QStringLiteral("skr"), q.str(QStringLiteral("skr"))},
            {QStringLiteral("khdh"), q.str(QStringLiteral("sjhm"))},
            {QStringLiteral("dgfjbh"), contractUnits(db, htbh)}};
}

} // namespace

void writeReceiptRow(const QSqlDatabase &local, const ReceiptRow &r)
{
    // Checked before the transaction opens, so an unknown table name is refused with nothing
    // deleted.
    const QString &table = printTable(r);
    Transaction tx(local);
    // The delete has no condition because receiptSelect has none either: a row left behind would
    // be read back along with the new one. Sharing the transaction with the insert keeps the
    // previous row in place until the new one is committed.
    exec(local, QStringLiteral("delete from %1").arg(table));
    QStringList cols, names;
    // Each name serves twice, as column and as placeholder: djh and htbh give "(djh,htbh) values
    // (:djh,:htbh)". The names go into the statement as text, so they have to be fixed names from
    // code; only the values are bound.
    for (const Param &p : r.values) {
        cols << p.first;
        names << QLatin1Char(':') + p.first;
    }
    exec(local,
         QStringLiteral("insert into %1 (%2) values (%3)")
             .arg(table, cols.join(QLatin1Char(',')), names.join(QLatin1Char(','))),
         r.values);
    tx.commit();
}

QString receiptSelect(const ReceiptRow &row)
{
    return QStringLiteral("select * from %1").arg(printTable(row));
}

ReceiptRow rentReceiptRow(const QSqlDatabase &db, const QString &zdlsh, const RegionLimit &limit)
{
    Query q = storedLine(db, zdlsh, limit);
    Params row = lineReceiptFields(db, q, zdlsh);
    // The charge period and its year and month are printed on rent receipts only among the two
    // line receipts; the deposit row goes without these columns.
    row += Params{{QStringLiteral("ksrq"), q.date(QStringLiteral("ksrq"))},
                  {QStringLiteral("jsrq"), q.date(QStringLiteral("jsrq"))},
                  {QStringLiteral("nf"), q.toInt(QStringLiteral("nf"))},
                  {QStringLiteral("yf"), q.toInt(QStringLiteral("yf"))}};
    return {kRentTable, QStringLiteral("qzjdy_s"), QStringLiteral("zjdy"), row};
}

ReceiptRow depositReceiptRow(const QSqlDatabase &db, const QString &zdlsh, const RegionLimit &limit)
{
    Query q = storedLine(db, zdlsh, limit);
    const Params row = lineReceiptFields(db, q, zdlsh);
    return {kDepositTable, QStringLiteral("qyjdy_s"), QStringLiteral("yjdy"), row};
}

ReceiptRow partPaymentReceiptRow(const QSqlDatabase &db, const QString &table, qint64 iid,
                                 const QString &templateName, const QString &payee, const RegionLimit &limit)
{
    // The table name goes into the statement: only a kind's part-payment table is taken.
    bool known = false;
    // The kinds listed are those with a part-payment table; a new kind with such a table must be
    // added here or its receipts are refused.
    for (const ChargeKind k : {ChargeKind::Rent, ChargeKind::Property, ChargeKind::Utility})
        known = known || table == partPaymentTable(k);
    if (!known)
        throw Error(QStringLiteral("还款记录表不存在：") + table);
    // A table name cannot be bound as a parameter, so it is spliced in, which is why the check
    // above has to come first.
    Query p(db, QStringLiteral("select * from %1 where iid = :i").arg(table), {{QStringLiteral("i"), iid}});
    p.exec();
    if (!p.next())
        throw Error(QStringLiteral("这条还款记录已不存在，请重新查询！"));
    // The payment's qkdh is the zdlsh of the charge line it pays; the tenant, period and region
    // all come from that line.
    const QString qkdh = p.str(QStringLiteral("qkdh"));
    const Money je = Money::fromDb(p.value(QStringLiteral("hkje")));
    const QString zy = p.str(QStringLiteral("zy"));
    const QDate drq = p.date(QStringLiteral("drq"));
    // The line data comes from the part payment's own line.
    Query q = storedLine(db, qkdh, limit);
    // The amount is that of this payment, not the line's total received: a payment of 200.00
    // towards a line of 1000.00 prints 200.00. For that reason receivedOn is not used, and the
    // line need not be marked as collected. A line numbered 123 prints as HK123.
    const Params row{{QStringLiteral("djh"), QStringLiteral("HK") + qkdh},
                     {QStringLiteral("htbh"), q.str(QStringLiteral("htbh"))},
                     {QStringLiteral("khxm"), q.str(QStringLiteral("fkxm"))},
                     // The period the paid line charges, as the receipt's 费用期间 says.
                     {QStringLiteral("ksrq"), q.date(QStringLiteral("ksrq"))},
                     {QStringLiteral("jsrq"), q.date(QStringLiteral("jsrq"))},
                     {QStringLiteral("je"), je.toDb()},
                     {QStringLiteral("jedx"), je.toChineseCapitals()},
                     {QStringLiteral("bzsm"), zy},
                     {QStringLiteral("skfs"), QString(QLatin1String(""))},
                     {QStringLiteral("drq"), drq},
                     {QStringLiteral("skr"), payee},
                     {QStringLiteral("khdh"), q.str(QStringLiteral("sjhm"))},
                     {QStringLiteral("nf"), q.toInt(QStringLiteral("nf"))},
                     {QStringLiteral("yf"), q.toInt(QStringLiteral("yf"))},
                     {QStringLiteral("dgfjbh"), contractUnits(db, q.str(QStringLiteral("htbh")))}};
    // Part payments of the three kinds share the rent table and dataset, so only the caller's
    // template tells them apart.
    return {kRentTable, QStringLiteral("qzjdy_s"), templateName, row};
}

ReceiptRow refundReceiptRow(const QSqlDatabase &db, qint64 refundId, const QString &payee,
                            const RegionLimit &limit)
{
    Query r(db, QStringLiteral("select * from zf_yjtkb where iid = :i"), {{QStringLiteral("i"), refundId}});
    r.exec();
    if (!r.next())
        throw Error(QStringLiteral("这条退押金记录已不存在，请重新查询！"));
    // A refund is of the region of the deposit line it refunds (djh is that line's number).
    const QString deposit = r.str(QStringLiteral("djh"));
    // The region has to be looked up on the deposit line by its number, and it is checked before
    // the refund's amount is read.
    if (!limit.allows(scalar(db, QStringLiteral("select ssqy from zf_fjsfmxb where zdlsh = :z"),
                             {{QStringLiteral("z"), deposit}})
                          .toString()))
        throw Error(kNotYourRegionMessage);
    const Money je = Money::fromDb(r.value(QStringLiteral("je")));
    const QString htbh = r.str(QStringLiteral("htbh"));
    // The receipt carries the deposit line's number without a prefix, unlike a part payment, while
    // tenant, phone and amount come from the refund record itself.
    const Params row{{QStringLiteral("djh"), deposit},
                     {QStringLiteral("htbh"), htbh},
                     {QStringLiteral("khxm"), r.str(QStringLiteral("fkxm"))},
                     {QStringLiteral("je"), je.toDb()},
                     {QStringLiteral("jedx"), je.toChineseCapitals()},
                     {QStringLiteral("bzsm"), r.str(QStringLiteral("bzsm"))},
                     {QStringLiteral("skfs"), QString(QLatin1String(""))},
                     {QStringLiteral("drq"), r.date(QStringLiteral("drq"))},
                     {QStringLiteral("skr"), payee},
                     {QStringLiteral("khdh"), r.str(QStringLiteral("sjhm"))},
                     {QStringLiteral("dgfjbh"), contractUnits(db, htbh)}};
    // Same table and dataset as the deposit receipt, so writing one replaces the row of the other;
    // the template makes it a refund.
    return {kDepositTable, QStringLiteral("qyjdy_s"), QStringLiteral("yjdytk"), row};
}

} // namespace tv::billing
