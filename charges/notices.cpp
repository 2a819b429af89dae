/*
 * Prepares printed slips and dunning notices: it reads charge lines from the main database, copies
 * them into print tables of the local one and returns a report whose datasets select from those
 * tables. listedLines() chooses the rows and lineParams() converts each for the local insert.
 * lineNotice() prints all chosen lines through one table, while contractNotice() prints a single
 * contract as a head row with its lines. The print tables are emptied for each notice, so they
 * hold one notice at a time.
 */
#include "charges/notices.h"

#include "core/base/error.h"
#include "core/data/db.h"

#include <QSqlRecord>

namespace tv::charges {

using billing::ChargeKind;

QString lineTemplate(ChargeKind kind, Notice n)
{
    // The kind picks the base name and a dunning notice adds "c": other charges give qtdy or
    // qtdyc, the remaining kinds sdqdy or sdqdyc.
    const QString base = kind == ChargeKind::Other ? QStringLiteral("qtdy") : QStringLiteral("sdqdy");
    return n == Notice::Slip ? base : base + QLatin1Char('c');
}

QString contractTemplate(ChargeKind kind, Notice n)
{
    // Same suffix rule as lineTemplate(), with zhdy_qt or zhdy_qtc for other charges and zhdy or
    // zhdyc for the rest.
    const QString base = kind == ChargeKind::Other ? QStringLiteral("zhdy_qt") : QStringLiteral("zhdy");
    return n == Notice::Slip ? base : base + QLatin1Char('c');
}

namespace {

// The listed lines (of the keys, when given), in the list's order.
QList<QSqlRecord> listedLines(const QSqlDatabase &db, ChargeKind kind, const billing::ChargeFilter &filter,
                              const RegionLimit &limit, const std::optional<QStringList> &keys)
{
    // Other charges are found by exclusion: fee types chosen in the filter are dropped and the
    // types of feeTypesNotOther() shut out. For the remaining kinds a chosen fee type stands, and
    // only an empty choice is filled with the types of the kind, so that the list does not spread
    // to other kinds.
    billing::ChargeFilter f = filter;
    if (kind == ChargeKind::Other) {
        f.feeTypes.clear();
        f.feeTypesExcluded = billing::feeTypesNotOther();
    } else if (f.feeTypes.isEmpty()) {
        f.feeTypes = billing::feeTypesOf(kind);
    }
    billing::WhereClause w = billing::chargeWhere(f, limit);
    // No keys at all means the whole list, whereas an empty set of keys means no lines and skips
    // the query. Keys narrow the filter and the region limit rather than replace them, so a key
    // outside either is left out.
    if (keys) {
        if (keys->isEmpty())
            return {};
        // The keys travel as a single bound parameter that the engine's own SQL unpacks, so the
        // statement text does not grow with their number. The leading "and" relies on
        // chargeWhere() having written a condition already.
        w.sql += QStringLiteral(" and zdlsh in (%1)")
                     .arg(dialect::textListValues(engineOf(db), QStringLiteral(":keys")));
        w.params.append({QStringLiteral("keys"), dialect::textListParam(*keys)});
    }
    Query q(db, billing::chargeListSql(w), w.params);
    q.exec();
    // The records are copied out so that they outlast the query; the callers go through them
    // later, while writing to the local database.
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.raw().record();
    return rows;
}

QVariant num(const QSqlRecord &r, const char *field)
{
    // A null becomes 0, so the print tables get a number in these columns.
    const QVariant v = r.value(QString::fromLatin1(field));
    return v.isNull() ? QVariant(0.0) : QVariant(v.toDouble());
}

QVariant dateOrNull(const QSqlRecord &r, const char *field)
{
    // A missing or unreadable date becomes a null of the date type instead of an invalid date.
    const QDate d = toDate(r.value(QString::fromLatin1(field)));
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
}

// The columns a printed line carries, in the local tables' names.
Params lineParams(const QSqlRecord &r, Notice n)
{
    // Two columns do not come straight across: a null bl becomes 1, where num() alone would give
    // 0, and dgfjbh is filled from the column qtbzsm. The names listed here must match the
    // placeholders of the inserts that use them.
    const auto str = [&](const char *f) { return r.value(QString::fromLatin1(f)).toString(); };
    return {{QStringLiteral("zdlsh"), str("zdlsh")},
            {QStringLiteral("htbh"), str("htbh")},
            {QStringLiteral("fkxm"), str("fkxm")},
            {QStringLiteral("ksrq"), dateOrNull(r, "ksrq")},
            {QStringLiteral("jsrq"), dateOrNull(r, "jsrq")},
            {QStringLiteral("skfs"), str("skfs")},
            {QStringLiteral("skr"), str("skr")},
            {QStringLiteral("czy"), str("czy")},
            {QStringLiteral("sl"), num(r, "sl")},
            {QStringLiteral("dj"), num(r, "dj")},
            {QStringLiteral("ysfje"), num(r, "ysfje")},
            {QStringLiteral("ssje"), num(r, "ssje")},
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

} // namespace

std::unique_ptr<report::Report> lineNotice(const QSqlDatabase &db, const QSqlDatabase &local, ChargeKind kind,
                                           const billing::ChargeFilter &filter, const RegionLimit &limit,
                                           const std::optional<QStringList> &keys, Notice n)
{
    const QList<QSqlRecord> rows = listedLines(db, kind, filter, limit, keys);
    // An empty choice returns a null pointer and leaves the print table as it was, so the caller
    // has to test the result before using it.
    if (rows.isEmpty())
        return nullptr;
    auto r = std::make_unique<report::Report>();
    r->load(lineTemplate(kind, n)); // a broken template stops before the print table changes
    {
        // Emptying and filling commit as one, and the block closes the transaction before the
        // report is given its dataset.
        Transaction tx(local);
        exec(local, QStringLiteral("delete from zf_fjsfmxb"));
        // Rows go in one by one in list order, which the dataset's "order by iid" brings back on
        // paper. sgdh and zkje are written as fixed values and not taken from the line.
        for (const QSqlRecord &row : rows)
            exec(
                local,
                QStringLiteral(
                    "insert into zf_fjsfmxb (zdlsh, htbh, sgdh, fkxm, ksrq, jsrq, skfs, skr, czy, sl, dj, ysfje, "
                    "zkje, ssje, ssqy, sjhm, fjbh, fjmc, jzrq, fkiid, fylx, nf, yf, sfsk, sfrq, dgfjbh, syfs, "
                    "scdbsl, bcdbsl, bl, bzsm) values (:zdlsh, :htbh, '', :fkxm, :ksrq, :jsrq, :skfs, :skr, :czy, "
                    ":sl, :dj, :ysfje, 0, :ssje, :ssqy, :sjhm, :fjbh, :fjmc, :jzrq, :fkiid, :fylx, :nf, :yf, "
                    ":sfsk, :sfrq, :dgfjbh, :syfs, :scdbsl, :bcdbsl, :bl, :bzsm)"),
                lineParams(row, n));
        tx.commit();
    }
    r->addDataset(QStringLiteral("qwydy_s"), local, QStringLiteral("select * from zf_fjsfmxb order by iid"));
    return r;
}

std::unique_ptr<report::Report> contractNotice(const QSqlDatabase &db, const QSqlDatabase &local,
                                               ChargeKind kind, const billing::ChargeFilter &filter,
                                               const RegionLimit &limit, const QStringList &ticked, Notice n,
                                               const QDate &today)
{
    // `ticked` always arrives as a given set of keys, so ticking nothing yields no rows, never the
    // whole list. Unlike lineNotice(), this function then still returns a report, over two empty
    // tables.
    const QList<QSqlRecord> rows = listedLines(db, kind, filter, limit, ticked);
    QList<QSqlRecord> lines;
    // The first listed row decides the contract, and rows of other contracts are dropped even if
    // ticked. The loop runs to the end, so rows of contracts A, B, A give both lines of A.
    for (const QSqlRecord &row : rows)
        if (lines.isEmpty() || row.value(QStringLiteral("htbh")).toString() ==
                                   lines.first().value(QStringLiteral("htbh")).toString())
            lines << row;
    auto r = std::make_unique<report::Report>();
    r->load(contractTemplate(kind, n));
    {
        Transaction tx(local);
        exec(local, QStringLiteral("delete from tb_khb"));
        exec(local, QStringLiteral("delete from tb_mxb"));
        if (!lines.isEmpty()) {
            const QSqlRecord &first = lines.first();
            // With one line of 1000 due and 300 received and another of 500 due and nothing
            // received, a slip shows 1500 and a dunning notice 1200. Null amounts count as 0.
            double total = 0;
            // A slip totals what is due; a dunning notice what is still owed.
            for (const QSqlRecord &l : lines)
                total += l.value(QStringLiteral("ysfje")).toDouble() -
                         (n == Notice::Dunning ? l.value(QStringLiteral("ssje")).toDouble() : 0.0);
            // A slip whose first line has no collection date shows today instead. A dunning notice
            // leaves the date null and the payment method and skr empty.
            const QDate paidOn = toDate(first.value(QStringLiteral("sfrq")));
            const bool slip = n == Notice::Slip;
            // The head row takes everything but the total and the dates from the first line,
            // including the document number djh, even when the contract has several lines.
            exec(local,
                 QStringLiteral(
                     "insert into tb_khb (htbh, fkxm, khdh, zje, drq, djh, dgfjbh, zdjh, sfrq, skfs, skr) "
                     "values (:htbh, :fkxm, :khdh, :zje, :drq, :djh, :dgfjbh, '', :sfrq, :skfs, :skr)"),
                 {{QStringLiteral("htbh"), first.value(QStringLiteral("htbh")).toString()},
                  {QStringLiteral("fkxm"), first.value(QStringLiteral("fkxm")).toString()},
                  {QStringLiteral("khdh"), first.value(QStringLiteral("sjhm")).toString()},
                  {QStringLiteral("zje"), total},
                  {QStringLiteral("drq"), today},
                  {QStringLiteral("djh"), first.value(QStringLiteral("zdlsh")).toString()},
                  {QStringLiteral("dgfjbh"), first.value(QStringLiteral("qtbzsm")).toString()},
                  {QStringLiteral("sfrq"), slip ? QVariant(paidOn.isValid() ? paidOn : today)
                                                : QVariant(QMetaType::fromType<QDate>())},
                  {QStringLiteral("skfs"), slip ? first.value(QStringLiteral("skfs")).toString() : QString()},
                  {QStringLiteral("skr"), slip ? first.value(QStringLiteral("skr")).toString() : QString()}});
            for (const QSqlRecord &l : lines) {
                Params ps = lineParams(l, n);
                exec(
                    local,
                    QStringLiteral(
                        "insert into tb_mxb (zdjh, zdlsh, htbh, sgdh, fkxm, ksrq, jsrq, skfs, skr, czy, sl, dj, "
                        "ysfje, zkje, ssje, ssqy, sjhm, fjbh, fjmc, jzrq, fkiid, fylx, nf, yf, sfsk, scdbsl, "
                        "bcdbsl, bzsm, sfrq, syfs) values ('', :zdlsh, :htbh, '', :fkxm, :ksrq, :jsrq, :skfs, "
                        ":skr, :czy, :sl, :dj, :ysfje, 0, :ssje, :ssqy, :sjhm, :fjbh, :fjmc, :jzrq, :fkiid, :fylx, "
                        ":nf, :yf, :sfsk, :scdbsl, :bcdbsl, :bzsm, :sfrq, :syfs)"),
                    [&] {
                        // This insert has no placeholders for bl and dgfjbh, so lineParams()'
                        // values for them are taken out; dgfjbh is in the head row instead.
                        Params used;
                        for (const auto &p : ps)
                            if (p.first != QLatin1String("bl") && p.first != QLatin1String("dgfjbh"))
                                used.append(p);
                        return used;
                    }());
            }
        }
        tx.commit();
    }
    r->addDataset(QStringLiteral("qkh2"), local, QStringLiteral("select * from tb_khb order by iid"));
    r->addDataset(QStringLiteral("qdd2"), local, QStringLiteral("select * from tb_mxb order by iid"));
    // Both tables are written with an empty zdjh, so every line joins the head row. This works
    // because tb_khb never holds more than one row here; with a second contract each head would
    // claim all lines.
    r->setMasterDetail(QStringLiteral("qkh2"), QStringLiteral("qdd2"), QStringLiteral("zdjh"));
    return r;
}

} // namespace tv::charges
