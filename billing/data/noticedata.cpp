/*
 * Prints charge lines by copying them from the charge database into a local database that the
 * notice queries read. Both writers list the lines with the screen's filter, region limit and
 * order, drop those a dunning notice does not ask for, turn each record into a map of values and
 * insert the columns chosen for the kind and document. One writer fills a flat table of lines; the
 * other fills a header and its lines for a single contract. The lines are read before the local
 * transaction starts, and each write replaces what the tables held, so they carry one notice at a
 * time.
 */
#include "billing/data/noticedata.h"

#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/db.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlRecord>

namespace tv::billing {

// A slip uses the kind's base name and a dunning notice the same name with "c" appended, so the
// two templates of a kind must be kept as a pair that differs by this suffix alone.
QString lineTemplate(ChargeKind kind, Notice n)
{
    const QString base = kindInfo(kind).lineNoticeTemplate;
    return n == Notice::Slip ? base : base + QLatin1Char('c');
}

QString contractTemplate(ChargeKind kind, Notice n)
{
    const QString base = kindInfo(kind).contractNoticeTemplate;
    return n == Notice::Slip ? base : base + QLatin1Char('c');
}

QString chargeListOrder(ChargeKind kind)
{
    return kindInfo(kind).listOrder;
}

// The stored wsje decides whenever it is not null; only a null one is worked out as ysfje less
// ssje. The result is never negative: with wsje null, ysfje 100 and ssje 130 the difference is -30
// and zero is returned, so an overpaid or negative line cannot reduce a dunning total.
Money owedAmount(const QSqlRecord &line)
{
    const QVariant wsje = line.value(QStringLiteral("wsje"));
    const Money owed = wsje.isNull() ? Money::fromDb(line.value(QStringLiteral("ysfje"))) -
                                           Money::fromDb(line.value(QStringLiteral("ssje")))
                                     : Money::fromDb(wsje);
    return owed > Money() ? owed : Money();
}

// What a dunning notice asks for on the date. Year and month are compared as one month count: a
// line of 2025-01 is 2025 * 12 + 1 = 24301, and in December 2024 the date gives 24300, so nothing
// is asked yet. A line of the current month is asked for from the month's first day, and one
// without a year (nf 0) whatever the date.
Money dunningAmount(const QSqlRecord &line, const QDate &on)
{
    const Money owed = owedAmount(line);
    if (owed.isZero())
        return {};
    const int nf = line.value(QStringLiteral("nf")).toInt();
    const int yf = line.value(QStringLiteral("yf")).toInt();
    if (nf > 0 && nf * 12 + yf > on.year() * 12 + on.month())
        return {}; // a later month is not asked for yet
    return owed;
}

namespace {

// The grid's ORDER BY when it is plain columns with directions; anything else is not used.
QString safeOrder(const NoticeSource &src)
{
    // The order is joined into the SQL text, where it cannot be a bound value, so each comma part
    // must be one bare column name with an optional asc or desc. A single part that fails drops
    // the whole order for the kind's own: "jzrq desc, zdlsh" is kept, while "jzrq desc," leaves an
    // empty last part and is not used.
    static const QRegularExpression part(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*(\\s+(asc|desc))?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (src.order.trimmed().isEmpty())
        return chargeListOrder(src.kind);
    for (const QString &p : src.order.split(QLatin1Char(',')))
        if (!part.match(p).hasMatch())
            return chargeListOrder(src.kind);
    return src.order;
}

// The listed lines (of the keys, when given), in the list's order.
QList<QSqlRecord> listedLines(const QSqlDatabase &db, const NoticeSource &src,
                              const std::optional<QStringList> &keys)
{
    ChargeFilter f = src.filter;
    // A kind without fee types of its own is selected by excluding the types of the others, so
    // types set in the filter are cleared first. For the other kinds the filter's choice stands,
    // and an empty choice is widened to the kind's types only, not to every line.
    if (kindInfo(src.kind).feeTypes.isEmpty()) {
        f.feeTypes.clear();
        f.feeTypesExcluded = feeTypesNotOther();
    } else if (f.feeTypes.isEmpty()) {
        f.feeTypes = feeTypesOf(src.kind);
    }
    WhereClause w = chargeWhere(f, src.limit);
    if (keys) {
        // An empty list means nothing was ticked and gives no lines; no list at all means the
        // whole filtered list. The two must not be mixed up, or printing nothing would print
        // everything.
        if (keys->isEmpty())
            return {};
        // The text starts with "and", so it relies on chargeWhere having already opened a where
        // clause.
        w.sql += QStringLiteral(" and zdlsh in (%1)")
                     .arg(dialect::textListValues(engineOf(db), QStringLiteral(":keys")));
        w.params.append({QStringLiteral("keys"), dialect::textListParam(*keys)});
    }
    Query q(db,
            QStringLiteral("select * from zf_fjsfmxb ") + w.sql + QStringLiteral(" order by ") +
                safeOrder(src),
            w.params);
    q.exec();
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.raw().record();
    return rows;
}

// A null becomes 0.0, so the printed column holds a number.
QVariant num(const QSqlRecord &r, const char *field)
{
    const QVariant v = r.value(QString::fromLatin1(field));
    return v.isNull() ? QVariant(0.0) : QVariant(v.toDouble());
}

// An amount of the line, in whole cents.
QVariant amount(const QSqlRecord &r, const char *field)
{
    return Money::fromDb(r.value(QString::fromLatin1(field))).toDb();
}

// A missing or invalid date is bound as a null of type QDate, not as an empty text.
QVariant dateOrNull(const QSqlRecord &r, const char *field)
{
    const QDate d = toDate(r.value(QString::fromLatin1(field)));
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
}

// Every value a printed line may carry, in the local tables' names.
QVariantMap lineValues(const QSqlRecord &r, Notice n, const QDate &today)
{
    // Null text comes out as an empty string. The map is wider than one table needs: insertRow
    // picks from it by column name, and a name in a column list without an entry here would be
    // written as null without an error.
    const auto str = [&](const char *f) { return r.value(QString::fromLatin1(f)).toString(); };
    // Some entries do not mirror the stored column of the same name: dgfjbh is taken from qtbzsm,
    // sgdh is left empty and zkje is zero. A null bl becomes 1, so a reading difference multiplied
    // by it stays unchanged.
    return {{QStringLiteral("zdlsh"), str("zdlsh")},
            {QStringLiteral("htbh"), str("htbh")},
            {QStringLiteral("sgdh"), QString()},
            {QStringLiteral("fkxm"), str("fkxm")},
            {QStringLiteral("ksrq"), dateOrNull(r, "ksrq")},
            {QStringLiteral("jsrq"), dateOrNull(r, "jsrq")},
            {QStringLiteral("skfs"), str("skfs")},
            {QStringLiteral("skr"), str("skr")},
            {QStringLiteral("czy"), str("czy")},
            {QStringLiteral("sl"), num(r, "sl")},
            {QStringLiteral("dj"), num(r, "dj")},
            {QStringLiteral("ysfje"), amount(r, "ysfje")},
            {QStringLiteral("zkje"), Money().toDb()},
            {QStringLiteral("ssje"), amount(r, "ssje")},
            // What is still owed: on a dunning notice what it demands by its date.
            {QStringLiteral("wsje"), (n == Notice::Dunning ? dunningAmount(r, today) : owedAmount(r)).toDb()},
            {QStringLiteral("ssqy"), str("ssqy")},
            {QStringLiteral("sjhm"), str("sjhm")},
            {QStringLiteral("fjbh"), str("fjbh")},
            {QStringLiteral("fjmc"), str("fjmc")},
            {QStringLiteral("jzrq"), dateOrNull(r, "jzrq")},
            {QStringLiteral("fkiid"), r.value(QStringLiteral("fkiid")).toLongLong()},
            {QStringLiteral("fylx"), str("fylx")},
            {QStringLiteral("nf"), r.value(QStringLiteral("nf")).toInt()},
            {QStringLiteral("yf"), r.value(QStringLiteral("yf")).toInt()},
            {QStringLiteral("sfsk"), str("sfsk")},
            // A dunning notice asks for money not yet collected: it carries no collection date.
            {QStringLiteral("sfrq"),
             n == Notice::Slip ? dateOrNull(r, "sfrq") : QVariant(QMetaType::fromType<QDate>())},
            {QStringLiteral("scdbsl"), num(r, "scdbsl")},
            {QStringLiteral("bcdbsl"), num(r, "bcdbsl")},
            {QStringLiteral("bl"), r.value(QStringLiteral("bl")).isNull() ? QVariant(1.0) : num(r, "bl")},
            {QStringLiteral("bzsm"), str("bzsm")},
            {QStringLiteral("syfs"), num(r, "syfs")},
            {QStringLiteral("dgfjbh"), str("qtbzsm")}};
}

// Shared by zf_fjsfmxb and tb_mxb of the local database, so a name added here must exist in both
// tables and as a key of lineValues.
const QStringList kCommonColumns{
    QStringLiteral("zdlsh"), QStringLiteral("htbh"), QStringLiteral("sgdh"), QStringLiteral("fkxm"),
    QStringLiteral("ksrq"),  QStringLiteral("jsrq"), QStringLiteral("skfs"), QStringLiteral("skr"),
    QStringLiteral("czy"),   QStringLiteral("sl"),   QStringLiteral("dj"),   QStringLiteral("ysfje"),
    QStringLiteral("zkje"),  QStringLiteral("ssje"), QStringLiteral("ssqy"), QStringLiteral("sjhm"),
    QStringLiteral("fjbh"),  QStringLiteral("fjmc"), QStringLiteral("jzrq"), QStringLiteral("fkiid"),
    QStringLiteral("fylx"),  QStringLiteral("nf"),   QStringLiteral("yf"),   QStringLiteral("sfsk")};

// The columns of a line print into the local zf_fjsfmxb, by screen and document.
QStringList lineColumns(ChargeKind kind, Notice n)
{
    const bool slip = n == Notice::Slip;
    QStringList c = kCommonColumns;
    c << QStringLiteral("wsje");
    const ChargeKindInfo &k = kindInfo(kind);
    // Metered is tested before wholeAmount, so it wins for a kind that has both. A column not
    // added here is left out of the insert and takes the local table's default, as sfrq does on a
    // dunning notice.
    if (k.metered) {
        c << QStringLiteral("scdbsl") << QStringLiteral("bcdbsl");
        if (slip)
            c << QStringLiteral("sfrq");
        c << QStringLiteral("bl") << QStringLiteral("dgfjbh");
    } else if (k.wholeAmount) {
        c << QStringLiteral("bzsm");
        if (slip)
            c << QStringLiteral("sfrq");
        c << QStringLiteral("dgfjbh");
    } else {
        if (slip)
            c << QStringLiteral("sfrq");
        c << QStringLiteral("dgfjbh") << QStringLiteral("syfs");
    }
    return c;
}

// The columns of a per-contract line (tb_mxb); zdjh is left empty, the link of one header.
QStringList contractLineColumns(ChargeKind kind, Notice n)
{
    QStringList c = kCommonColumns;
    c << QStringLiteral("wsje") << QStringLiteral("scdbsl") << QStringLiteral("bcdbsl")
      << QStringLiteral("bzsm");
    // Metered lines get no syfs column; writeContractNotice puts the months of a fee line into
    // bzsm instead. Lines of the other kinds carry no sfrq, and their slip shows the date from the
    // header row.
    if (!kindInfo(kind).metered)
        c << QStringLiteral("syfs");
    else if (n == Notice::Slip)
        c << QStringLiteral("sfrq");
    return c;
}

// The lines a document prints: all of them on a slip, those owing money by `today` on a
// dunning notice.
QList<QSqlRecord> noticeLines(const QList<QSqlRecord> &rows, Notice n, const QDate &today)
{
    if (n == Notice::Slip)
        return rows;
    QList<QSqlRecord> owing;
    for (const QSqlRecord &r : rows)
        if (dunningAmount(r, today) > Money())
            owing << r;
    return owing;
}

// Inserts `values` under the constant column names `columns`, every value bound.
void insertRow(const QSqlDatabase &local, const QString &table, const QStringList &columns,
               const QVariantMap &values, const QString &fixedColumn = QString())
{
    // The two lists must stay in step, since name and mark are paired by position. Column names go
    // into the SQL text unquoted, so they may come only from constants.
    QStringList names = columns, marks;
    Params ps;
    for (const QString &c : columns) {
        marks << QLatin1Char(':') + c;
        ps.append({c, values.value(c)});
    }
    // Put in front of both lists to keep the pairs aligned: columns zdlsh, htbh with the fixed
    // column zdjh give (zdjh, zdlsh, htbh) values ('', :zdlsh, :htbh).
    if (!fixedColumn.isEmpty()) {
        names.prepend(fixedColumn);
        marks.prepend(QStringLiteral("''"));
    }
    exec(local,
         QStringLiteral("insert into %1 (%2) values (%3)")
             .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
         ps);
}

} // namespace

// Returns false when there is nothing to print. The local table then still holds the previous
// notice, so a caller must check the result before printing.
bool writeLineNotice(const QSqlDatabase &db, const QSqlDatabase &local, const NoticeSource &src,
                     const std::optional<QStringList> &keys, Notice n, const QDate &today)
{
    const QList<QSqlRecord> rows = noticeLines(listedLines(db, src, keys), n, today);
    if (rows.isEmpty())
        return false;
    const QStringList columns = lineColumns(src.kind, n);
    Transaction tx(local);
    exec(local, QStringLiteral("delete from zf_fjsfmxb"));
    // The rows go in by list order because lineNoticeSelect reads them back by iid, which is not
    // set here.
    for (const QSqlRecord &row : rows)
        insertRow(local, QStringLiteral("zf_fjsfmxb"), columns, lineValues(row, n, today));
    tx.commit();
    return true;
}

// Writes the notice of one contract, the first in list order, but returns every contract found
// among the lines. Lines of contracts A, B, A store the two lines of A and return A, B, which
// tells the caller that more than one was ticked. An empty result means no line was left to print.
QStringList writeContractNotice(const QSqlDatabase &db, const QSqlDatabase &local, const NoticeSource &src,
                                const QStringList &ticked, Notice n, const QDate &today)
{
    QStringList contracts;
    const QList<QSqlRecord> rows = noticeLines(listedLines(db, src, ticked), n, today);
    QList<QSqlRecord> lines;
    for (const QSqlRecord &row : rows) {
        const QString htbh = row.value(QStringLiteral("htbh")).toString();
        if (!contracts.contains(htbh))
            contracts << htbh;
        // The list cannot be empty here, since the line's own contract was added just above if it
        // was new.
        if (htbh == contracts.first())
            lines << row;
    }
    const QStringList columns = contractLineColumns(src.kind, n);
    {
        Transaction tx(local);
        // Both tables are emptied even when no line is left, unlike in writeLineNotice, so an
        // earlier contract's notice cannot be printed again.
        exec(local, QStringLiteral("delete from tb_khb"));
        exec(local, QStringLiteral("delete from tb_mxb"));
        if (!lines.isEmpty()) {
            // The header takes its document number, payer and payee from the first line, so the
            // list's order decides which line speaks for the contract. For the total, a line with
            // ssje 60 and wsje 40 adds 60 on a slip and, once its month is due, 40 on a dunning
            // notice.
            const QSqlRecord &first = lines.first();
            Money total;
            // A slip totals what was received; a dunning notice what it demands.
            for (const QSqlRecord &l : lines)
                total += n == Notice::Dunning ? dunningAmount(l, today)
                                              : Money::fromDb(l.value(QStringLiteral("ssje")));
            // A slip whose first line has no valid collection date is dated today; a dunning
            // notice gets a null date.
            const QDate paidOn = toDate(first.value(QStringLiteral("sfrq")));
            const bool slip = n == Notice::Slip;
            exec(local,
                 QStringLiteral(
                     "insert into tb_khb (htbh, fkxm, khdh, zje, drq, djh, dgfjbh, zdjh, sfrq, skfs, skr) "
                     "values (:htbh, :fkxm, :khdh, :zje, :drq, :djh, :dgfjbh, '', :sfrq, :skfs, :skr)"),
                 {{QStringLiteral("htbh"), first.value(QStringLiteral("htbh")).toString()},
                  {QStringLiteral("fkxm"), first.value(QStringLiteral("fkxm")).toString()},
                  {QStringLiteral("khdh"), first.value(QStringLiteral("sjhm")).toString()},
                  {QStringLiteral("zje"), total.toDb()},
                  {QStringLiteral("drq"), today},
                  {QStringLiteral("djh"), first.value(QStringLiteral("zdlsh")).toString()},
                  {QStringLiteral("dgfjbh"), first.value(QStringLiteral("qtbzsm")).toString()},
                  {QStringLiteral("sfrq"), slip ? QVariant(paidOn.isValid() ? paidOn : today)
                                                : QVariant(QMetaType::fromType<QDate>())},
                  {QStringLiteral("skfs"), slip ? first.value(QStringLiteral("skfs")).toString() : QString()},
                  {QStringLiteral("skr"), slip ? first.value(QStringLiteral("skr")).toString() : QString()}});
            for (const QSqlRecord &l : lines) {
                // A copy for this line alone, so the note can be changed before the insert. With
                // syfs 1.5 the fee line's bzsm starts "月份数:1.5;" and its stored note follows.
                QVariantMap v = lineValues(l, n, today);
                // A fee line listed on the utility screen says its months before its note.
                if (kindInfo(src.kind).metered &&
                    l.value(QStringLiteral("fylx")).toString() == QStringLiteral("物业管理费"))
                    v[QStringLiteral("bzsm")] = QStringLiteral("月份数:") +
                                                QString::number(v.value(QStringLiteral("syfs")).toDouble(),
                                                                'g', QLocale::FloatingPointShortest) +
                                                QLatin1Char(';') + v.value(QStringLiteral("bzsm")).toString();
                // The empty zdjh matches the one written in the header row, which ties these lines
                // to it.
                insertRow(local, QStringLiteral("tb_mxb"), columns, v, QStringLiteral("zdjh"));
            }
        }
        tx.commit();
    }
    return contracts;
}

QString lineNoticeSelect()
{
    return QStringLiteral("select * from zf_fjsfmxb order by iid");
}

// Gives at most one row, as writeContractNotice stores a single header, and none when it found no
// lines.
QString contractNoticeHeaderSelect()
{
    return QStringLiteral("select * from tb_khb order by iid");
}

QString contractNoticeLinesSelect()
{
    return QStringLiteral("select * from tb_mxb order by iid");
}

} // namespace tv::billing
