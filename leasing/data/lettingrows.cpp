/*
 * Turns typed text into numbers, amounts and dates, and carries charge lines between StagedLine
 * and the rows of zf_fjsfmxlsb in the local and the main database. A staged line goes in locally
 * first, because its mirror row stores the local iid in bdiid; both rows hold the same lineid. The
 * last two functions lock a unit or a tenant before reading what they decide on, so they belong
 * inside the caller's transaction.
 */
#include "leasing/data/lettingrows.h"

#include "core/base/values.h"

#include <QUuid>

namespace tv::leasing::lettingrows {

namespace {

// Each name must match a key in lineParams, because placeholders() turns this list into the bound
// names. Keep it free of spaces: the split is on the bare comma, so a space would end up inside a
// placeholder. iid is left out, as each database numbers its own row.
const QString kLineColumns = QStringLiteral(
    "zdlsh,sgdh,fjbh,fjmc,fjlx,sflx,fymc,scdbsl,bcdbsl,scsbsl,bcsbsl,sl,dj,ysfje,zkje,ssje,czy,jzrq,nf,yf,"
    "fkiid,fkxm,ssqy,sjhm,tzbz,lineid");

// Both inserts bind these values, so a line and its mirror cannot differ in them. A new column has
// to be added here, in kLineColumns and in lineFrom.
Params lineParams(const StagedLine &l)
{
    return {{QStringLiteral("zdlsh"), l.zdlsh},   {QStringLiteral("sgdh"), l.sgdh},
            {QStringLiteral("fjbh"), l.fjbh},     {QStringLiteral("fjmc"), l.fjmc},
            {QStringLiteral("fjlx"), l.fjlx},     {QStringLiteral("sflx"), l.sflx},
            {QStringLiteral("fymc"), l.fymc},     {QStringLiteral("scdbsl"), l.scdbsl},
            {QStringLiteral("bcdbsl"), l.bcdbsl}, {QStringLiteral("scsbsl"), l.scsbsl},
            {QStringLiteral("bcsbsl"), l.bcsbsl}, {QStringLiteral("sl"), l.sl},
            {QStringLiteral("dj"), l.dj},         {QStringLiteral("ysfje"), l.ysfje.toDb()},
            {QStringLiteral("zkje"), l.zkje.toDb()}, {QStringLiteral("ssje"), l.ssje.toDb()},
            {QStringLiteral("czy"), l.czy},       {QStringLiteral("jzrq"), l.jzrq},
            {QStringLiteral("nf"), l.nf},         {QStringLiteral("yf"), l.yf},
            {QStringLiteral("fkiid"), l.fkiid},   {QStringLiteral("fkxm"), l.fkxm},
            {QStringLiteral("ssqy"), l.ssqy},     {QStringLiteral("sjhm"), l.sjhm},
            {QStringLiteral("tzbz"), l.tzbz},     {QStringLiteral("lineid"), l.lineid}};
}

// Builds the values list from the column list, so the two keep the same order: "nf,yf" becomes
// ":nf,:yf".
QString placeholders(const QString &columns)
{
    QStringList out;
    for (const QString &c : columns.split(QLatin1Char(',')))
        out << QLatin1Char(':') + c;
    return out.join(QLatin1Char(','));
}

} // namespace

QString notANumber(const QString &caption)
{
    return QStringLiteral("%1不是正确的数字！").arg(caption);
}

QString notADate(const QString &caption)
{
    return QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(caption);
}

double number(const QString &text, const QString &caption, const QString &field)
{
    return decimalOf(text, caption, notANumber(caption), field);
}

Money amount(const QString &text, const QString &caption, const QString &field)
{
    return amountOf(text, caption, notANumber(caption), field);
}

// Surrounding blanks are accepted, so " 12 " gives 12; an empty text, "1.5" or a value beyond the
// range of int is refused.
int integer(const QString &text, const QString &message, const QString &field)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw FieldError(message, field);
    return v;
}

QDate date(const QString &text, const QString &message, const QString &field)
{
    bool ok = false;
    const QDate d = parseDate(text.trimmed(), &ok);
    // Testing validity besides the parser's flag guarantees that callers never receive a null
    // date.
    if (!ok || !d.isValid())
        throw FieldError(message, field);
    return d;
}

// Text of blanks alone counts as empty, but the caller's text is not trimmed by this test.
void require(const QString &text, const QString &message, const QString &field)
{
    if (text.trimmed().isEmpty())
        throw FieldError(message, field);
}

// The id is made before either row exists, so both inserts can carry it.
QString newLineId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Returns a null string when the tenant does not exist. A mobile number of blanks alone counts as
// missing, and the second column is used instead.
QString tenantPhone(const QSqlDatabase &db, qint64 fkiid)
{
    Query q(db, QStringLiteral("select sjhm, dhhm from zf_fkxxb where iid = :iid"),
            {{QStringLiteral("iid"), fkiid}});
    q.exec();
    if (!q.next())
        return QString();
    const QString mobile = q.str(0).trimmed();
    return mobile.isEmpty() ? q.str(1).trimmed() : mobile;
}

qint64 insertLocalLine(LocalHalf &local, const StagedLine &l)
{
    return local.insert(QStringLiteral("zf_fjsfmxlsb"), lineParams(l));
}

// bdiid is appended to the column list and to the parameters alike; the placeholders follow from
// the extended list.
void insertMirror(const QSqlDatabase &db, const StagedLine &l, qint64 bdiid)
{
    const QString cols = kLineColumns + QStringLiteral(",bdiid");
    exec(db, QStringLiteral("insert into zf_fjsfmxlsb(%1) values (%2)").arg(cols, placeholders(cols)),
         lineParams(l) + Params{{QStringLiteral("bdiid"), bdiid}});
}

// The query must already stand on a row. Columns are read by name, so "select *" serves whatever
// the column order; unlike lineParams, this also takes the iid.
StagedLine lineFrom(const Query &q)
{
    StagedLine l;
    l.iid = q.toLongLong(QStringLiteral("iid"));
    l.lineid = q.str(QStringLiteral("lineid"));
    l.zdlsh = q.str(QStringLiteral("zdlsh"));
    l.sgdh = q.str(QStringLiteral("sgdh"));
    l.fjbh = q.str(QStringLiteral("fjbh"));
    l.fjmc = q.str(QStringLiteral("fjmc"));
    l.fjlx = q.str(QStringLiteral("fjlx"));
    l.sflx = q.str(QStringLiteral("sflx"));
    l.fymc = q.str(QStringLiteral("fymc"));
    l.scdbsl = q.toDouble(QStringLiteral("scdbsl"));
    l.bcdbsl = q.toDouble(QStringLiteral("bcdbsl"));
    l.scsbsl = q.toDouble(QStringLiteral("scsbsl"));
    l.bcsbsl = q.toDouble(QStringLiteral("bcsbsl"));
    l.sl = q.toDouble(QStringLiteral("sl"));
    l.dj = q.toDouble(QStringLiteral("dj"));
    l.ysfje = Money::fromDb(q.value(QStringLiteral("ysfje")));
    l.zkje = Money::fromDb(q.value(QStringLiteral("zkje")));
    l.ssje = Money::fromDb(q.value(QStringLiteral("ssje")));
    l.czy = q.str(QStringLiteral("czy"));
    l.jzrq = q.date(QStringLiteral("jzrq"));
    l.nf = q.toInt(QStringLiteral("nf"));
    l.yf = q.toInt(QStringLiteral("yf"));
    l.fkiid = q.toLongLong(QStringLiteral("fkiid"));
    l.fkxm = q.str(QStringLiteral("fkxm"));
    l.ssqy = q.str(QStringLiteral("ssqy"));
    l.sjhm = q.str(QStringLiteral("sjhm"));
    l.tzbz = q.str(QStringLiteral("tzbz"));
    return l;
}

QList<StagedLine> localStagedLines(const QSqlDatabase &local, const QString &fjbh)
{
    QList<StagedLine> out;
    Query q(local, QStringLiteral("select * from zf_fjsfmxlsb where fjbh = :fjbh order by iid"),
            {{QStringLiteral("fjbh"), fjbh}});
    q.exec();
    while (q.next())
        out << lineFrom(q);
    return out;
}

std::optional<QString> lockUnitRegion(const QSqlDatabase &db, const QString &fjbh)
{
    // Locking before the select means the region returned is the one that holds while the lock
    // does. An empty optional means no such unit, which differs from a unit whose region is blank.
    lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh = :fjbh"), {{QStringLiteral("fjbh"), fjbh}});
    Query q(db, QStringLiteral("select ssqy from zf_fjb where fjbh = :fjbh"),
            {{QStringLiteral("fjbh"), fjbh}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.str(0);
}

void moveOutUnlessRenting(const QSqlDatabase &db, qint64 tenantId, const QString &freed)
{
    const Params tenant{{QStringLiteral("iid"), tenantId}};
    lockRows(db, QStringLiteral("zf_fkxxb"), QStringLiteral("iid = :iid"), tenant);
    // The freed unit is excluded by number because its row may still say let: cancelLetting calls
    // this before it frees the unit.
    const QVariant other =
        scalar(db,
               QStringLiteral("select fjbh from zf_fjb where fkiid = :iid and fjzt = :let and fjbh <> :fjbh "
                              "order by fjbh limit 1"),
               tenant + Params{{QStringLiteral("let"), kLet}, {QStringLiteral("fjbh"), freed}});
    if (other.isValid()) {
        // Only a tenant registered at the freed unit is moved to the other one; a registration
        // elsewhere stays as it is.
        exec(db, QStringLiteral("update zf_fkxxb set fjh = :other where iid = :iid and fjh = :fjbh"),
             tenant + Params{{QStringLiteral("other"), other}, {QStringLiteral("fjbh"), freed}});
        return;
    }
    // khbh is compared with the tenant id as text, hence the conversion. A contract in force
    // leaves the tenant's row untouched.
    if (scalar(
            db, QStringLiteral("select 1 from zf_htb where khbh = :khbh and htzt = :in limit 1"),
            {{QStringLiteral("khbh"), QString::number(tenantId)}, {QStringLiteral("in"), kContractInForce}})
            .isValid())
        return;
    exec(db, QStringLiteral("update zf_fkxxb set sfrz = :no, fjh = '' where iid = :iid"),
         tenant + Params{{QStringLiteral("no"), QStringLiteral("否")}});
}

} // namespace tv::leasing::lettingrows
