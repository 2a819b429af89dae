/*
 * Takes a snapshot of the rows an editor works on and tells at saving time whether they have
 * changed since. A static table names, for each kind of editor, the tables, conditions and columns
 * to read. readRowVersion flattens those rows into a list of strings, and requireUnchanged reads
 * them again and compares. The caller keeps the first version and hands it back before writing;
 * the comparison itself takes no lock, so keeping others out until the write is done rests with
 * the caller's transaction.
 */
#include "core/data/rowversion.h"

#include "core/base/error.h"
#include "core/data/db.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>

namespace tv {

namespace {

// The rows of one table a kind covers: those `where` selects with the editor's key bound as :k
// (every row when there is no condition), in `order`, with the columns the editor shows or
// writes.
// Columns other work changes without an editor writing them (the alarm date, the collected
// property-fee start, a password) are left out, so that work never refuses an editor.
struct Part {
    const char *table;
    const char *where;
    // Must fix the order of the rows: values are compared by position, so the same rows in another
    // order would count as a change.
    const char *order;
    // Plain names only: readRowVersion counts the commas to know how many values a row has, so an
    // expression with its own comma, such as coalesce(a, b), would upset the count.
    const char *columns;
};
// Translates the editor's key, a djh, into the htbh these tables are matched by. With no such
// contract the subselect is null and no row matches.
constexpr const char *kByContractNumber = "htbh = (select htbh from zf_htb where djh = :k)";

struct Kind {
    EditedRow kind;
    const char *name;
    QList<Part> parts;
};

const QList<Kind> &kinds()
{
    static const QList<Kind> all{
        {EditedRow::Contract,
         "Contract",
         {{"zf_htb", "djh = :k", "iid",
           "htbh, drq, htzt, khbh, khxm, khdh, ksrq, jsrq, dqrq, htdqrq, ksnf, ksyf, jsnf, jsyf, yfs, yzj, zje, "
           "zje2, zje3, zje4, zje5, zje6, zje7, zje8, zje9, zje10, htzje, mpfzj, nzzl, yjje, zqyf, firstr, twor, "
           "xjrq, ywy, czy, ssqy, bzsm, dgfjbh, dgfjmc"},
          {"zf_myysb", "djh = :k", "iid", "iid, htbh, fymc, je, zqyf, ksrq, jsrq, bzsm"},
          // The units and attachments as the editor stages them: by the contract's number.
          {"zf_htfjbr", kByContractNumber, "iid",
           "iid, htbh, fjbh, fjmc, fjlx, fjmj, fjzxqk, fjsb, fjyt, bjts, yzxm, yzdh, bzsm, ssqy, fkxm, khdh, "
           "xjrq"},
          {"zf_htfjb", kByContractNumber, "iid", "iid, wjm, kzm, bzsm, wjpath"}}},
        {EditedRow::Unit,
         "Unit",
         {{"zf_fjb", "fjbh = :k", "iid",
           "fjmc, fjlx, fjmj, fjzxqk, fjsb, fjyt, bjts, rzjg, yzjg, dbds, sbds, czlx, bzsm, mpfwyf, nzjg, yzxm, "
           "yzdh, fwzl, yzz, yzdhz, ssqy"}}},
        {EditedRow::Fitting, "Fitting", {{"zf_fjwpb", "iid = :k", "iid", "fjbh, fjmc, wpmc, wpgg, dw, sl, dj, je, bzsm"}}},
        {EditedRow::Tenant,
         "Tenant",
         {{"zf_fkxxb", "iid = :k", "iid",
           "fkxm, mz, zjlx, zjhm, xb, fkhj, dhhm, sjhm, zy, zzdw, bzsm, pyzjh, sfrz, fjh, ssqy, bz2, frxm, "
           "frsfzh, yyzh, gysm"}}},
        {EditedRow::Staff, "Staff", {{"zf_ywyb", "iid = :k", "iid", "xm, lxdh, bz, ssqy"}}},
        {EditedRow::ChargeItem, "ChargeItem", {{"zf_sfxmb", "sfmc = :k", "iid", "sflx, dj"}}},
        {EditedRow::Inspection,
         "Inspection",
         {{"zf_xjb", "iid = :k", "iid",
           "nf, yf, fjbh, fjmc, fkxm, fkdh, zd1, zd2, zd3, zd4, zd5, zd6, zd7, zd8, zd9, xjrq, nextrq, xjy, "
           "sfxj, ssqy"}}},
        {EditedRow::Operator, "Operator", {{"userk", "iid = :k", "iid", "dm, loginuser, userid, qxmc, grant1, ssqy, qyid"}}},
        {EditedRow::PrintSettings, "PrintSettings", {{"zf_dyszb", "", "iid", "iid, gsmc, gsdh, gsdz, gsqt, zleft"}}},
    };
    return all;
}

const Kind &kindOf(EditedRow kind)
{
    for (const Kind &k : kinds())
        if (k.kind == kind)
            return k;
    // Reached when a value of EditedRow has no entry in kinds().
    throw Error(QStringLiteral("unknown row kind"));
}

// A value in one form on both engines.
QString comparable(const QVariant &v)
{
    // Null stays distinct from text: an empty string gives "=", and a stored "~" gives "=~".
    if (v.isNull())
        return QStringLiteral("~");
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits tell any two different doubles apart: 0.1 becomes
        // "=0.10000000000000001".
        return QLatin1Char('=') + QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return QLatin1Char('=') + v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return QLatin1Char('=') + v.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QByteArray:
        // A digest keeps the version small: 64 hex digits however long the content.
        return QLatin1Char('#') +
               QString::fromLatin1(QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Sha256).toHex());
    default:
        return QLatin1Char('=') + v.toString();
    }
}

} // namespace

const QList<EditedRow> &editedRows()
{
    static const QList<EditedRow> all = [] {
        QList<EditedRow> l;
        for (const Kind &k : kinds())
            l << k.kind;
        return l;
    }();
    return all;
}

QString editedRowName(EditedRow kind)
{
    return QString::fromLatin1(kindOf(kind).name);
}

RowVersion readRowVersion(const QSqlDatabase &db, EditedRow kind, const QVariant &key)
{
    const Kind &k = kindOf(kind);
    RowVersion v;
    v.m_read = true;
    v.m_kind = kind;
    // Kept as text, so that the number 7 and the string "7" name the same row in requireUnchanged.
    v.m_key = key.toString();
    for (const Part &p : k.parts) {
        const QString where = QString::fromLatin1(p.where);
        QString sql = QStringLiteral("select %1 from %2").arg(QLatin1String(p.columns), QLatin1String(p.table));
        Params ps;
        // Without a condition there is no :k in the statement, so nothing is bound.
        if (!where.isEmpty()) {
            sql += QStringLiteral(" where ") + where;
            ps << Param{QStringLiteral("k"), key};
        }
        sql += QStringLiteral(" order by %1").arg(QLatin1String(p.order));
        Query q(db, sql, ps);
        q.exec();
        const int columns = int(QString::fromLatin1(p.columns).count(QLatin1Char(',')) + 1);
        while (q.next()) {
            v.m_found = true;
            // Marks where a row starts. No value from comparable begins with "|", so rows cannot
            // run together: a ChargeItem row of x and 2.5 gives "|zf_sfxmb", "=x", "=2.5".
            v.m_values << QStringLiteral("|%1").arg(QLatin1String(p.table));
            for (int i = 0; i < columns; ++i)
                v.m_values << comparable(q.value(i));
        }
    }
    return v;
}

RowVersion requireUnchanged(const QSqlDatabase &db, const RowVersion &read, EditedRow kind, const QVariant &key)
{
    // A version of another kind or key is refused before any query runs, with the same message as
    // a changed row.
    if (!read.isRead() || read.kind() != kind || read.key() != key.toString())
        throw Error(kStaleSaveMessage);
    RowVersion now = readRowVersion(db, kind, key);
    if (now != read)
        throw Error(kStaleSaveMessage);
    return now;
}

} // namespace tv
