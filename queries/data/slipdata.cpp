/*
 * Copies the chosen charge lines into local print tables, cut into bills of limited length. The
 * filter, the region limit and the scope are joined into one clause; the lines it finds are read
 * into memory, adjusted for printing, then grouped by contract and cut up. Reading uses the main
 * database and is over before the local transaction starts. The grouping relies on the lines
 * arriving sorted by contract, and the report statements rely on the order in which headers and
 * lines were inserted.
 */
#include "queries/data/slipdata.h"

#include "billing/data/noticedata.h"
#include "core/base/error.h"
#include "core/base/money.h"
#include "core/base/values.h"
#include "leasing/data/contractdata.h"

#include <QHash>
#include <QSqlRecord>

namespace tv::queries {

namespace {

// One charge line held between reading and printing. The map carries the values that go into the
// print table, some of them overwritten on the way; the typed members keep the stored values,
// which the bill headers and totals use.
struct SlipLine {
    qint64 iid = 0;
    QVariantMap v; // the columns of tb_mxb but zdjh
    QString htbh, fkxm, sjhm, zdlsh, skfs, skr;
    QDate jzrq, sfrq;
    Money ssje, owed; // owed: what a notice demands of the line
};

// A property fee gets its number of months before the note: 3 months with note "A" give "月份数:3;A".
QString descriptionOf(const QString &fylx, double syfs, const QString &bzsm)
{
    if (fylx == billing::kFeeProperty)
        return QStringLiteral("月份数:") + QString::number(syfs, 'g', 15) + QLatin1Char(';') + bzsm;
    return bzsm; // an other charge's note is its item name
}

// A null of whatever type is replaced by a null QDate, so the binding gets a date in either case.
QVariant dateOrNull(const QVariant &v)
{
    return bindable(v.isNull() ? QVariant(QDate()) : v);
}

// This one list drives the copying from zf_fjsfmxb, the insert text and the binding. A name added
// here must be a column of tb_mxb, and its value comes from the stored column of the same name
// unless fillSlipTables overwrites it.
const QStringList kLineColumns{
    QStringLiteral("zdlsh"),  QStringLiteral("htbh"),   QStringLiteral("sgdh"), QStringLiteral("fkxm"),
    QStringLiteral("ksrq"),   QStringLiteral("jsrq"),   QStringLiteral("skfs"), QStringLiteral("skr"),
    QStringLiteral("czy"),    QStringLiteral("sl"),     QStringLiteral("dj"),   QStringLiteral("ysfje"),
    QStringLiteral("zkje"),   QStringLiteral("ssje"),   QStringLiteral("ssqy"), QStringLiteral("sjhm"),
    QStringLiteral("fjbh"),   QStringLiteral("fjmc"),   QStringLiteral("jzrq"), QStringLiteral("fkiid"),
    QStringLiteral("fylx"),   QStringLiteral("nf"),     QStringLiteral("yf"),   QStringLiteral("sfsk"),
    QStringLiteral("scdbsl"), QStringLiteral("bcdbsl"), QStringLiteral("bzsm"), QStringLiteral("sfrq"),
    QStringLiteral("syfs"),   QStringLiteral("wsje")};

} // namespace

SlipRun fillSlipTables(const QSqlDatabase &db, const QSqlDatabase &local, SlipDoc doc, SlipScope scope,
                       const DetailFilter &filter, const RegionLimit &limit, const TickSet &ticks,
                       const QString &currentHtbh, const QDate &today)
{
    SlipRun run;
    // The clause already opens with its where, so what follows is added with "and". Text and
    // parameters have to grow together.
    WhereClause w = detailWhere(filter, limit);
    // A bill asks for or acknowledges what the tenant pays: a deposit refund, paid back to the
    // tenant, is on neither.
    w.sql += QStringLiteral(" and ") + leasing::notARefund();
    const bool ticked = scope == SlipScope::TickedContract || scope == SlipScope::TickedContracts;
    // True for both scopes that can print several contracts, the ticked one included. It also
    // decides further down which dates and payment details are printed.
    const bool allContracts = scope == SlipScope::AllContracts || scope == SlipScope::TickedContracts;
    if (ticked)
        w.sql += tickCondition(db, ticks, w.params);
    bool skip = false;
    if (scope == SlipScope::Contract) {
        w.sql += QStringLiteral(" and htbh = :c");
        w.params.append({QStringLiteral("c"), currentHtbh});
        // With no current contract nothing is read, but the print tables are still emptied and the
        // counts stay 0.
        skip = currentHtbh.isEmpty();
    } else if (scope == SlipScope::TickedContract) {
        // This runs before the contract condition is added, so it sees every contract with a
        // ticked line. Ticks on B2 and A1 give the list A1, B2, and A1 is printed.
        Query q(db,
                QStringLiteral("select distinct htbh from zf_fjsfmxb ") + w.sql +
                    QStringLiteral(" and htbh is not null order by htbh"),
                w.params);
        q.exec();
        while (q.next())
            run.tickedContracts << q.str(0);
        skip = run.tickedContracts.isEmpty();
        w.sql += QStringLiteral(" and htbh = :c");
        // For an empty list value(0) gives an empty string instead of failing; skip is set in that
        // case, so the clause isn't run.
        w.params.append({QStringLiteral("c"), run.tickedContracts.value(0)});
    } else {
        // Bills are keyed by contract number, so lines where it is NULL are left out.
        w.sql += QStringLiteral(" and htbh is not null");
    }

    // Read everything first: the print tables change only when the reading worked.
    std::vector<SlipLine> lines;
    if (!skip) {
        // Sorting by htbh puts a contract's lines side by side, as the grouping loop needs; iid
        // fixes their order within it.
        Query q(db,
                QStringLiteral("select * from zf_fjsfmxb ") + w.sql + QStringLiteral(" order by htbh, iid"),
                w.params);
        q.exec();
        while (q.next()) {
            const QSqlRecord r = q.raw().record();
            SlipLine l;
            l.iid = r.value(QStringLiteral("iid")).toLongLong();
            for (const QString &c : kLineColumns)
                l.v[c] = r.value(c);
            l.htbh = r.value(QStringLiteral("htbh")).toString();
            l.fkxm = r.value(QStringLiteral("fkxm")).toString();
            l.sjhm = r.value(QStringLiteral("sjhm")).toString();
            l.zdlsh = r.value(QStringLiteral("zdlsh")).toString();
            l.skfs = r.value(QStringLiteral("skfs")).toString();
            l.skr = r.value(QStringLiteral("skr")).toString();
            l.jzrq = q.date(QStringLiteral("jzrq"));
            l.sfrq = q.date(QStringLiteral("sfrq"));
            l.ssje = Money::fromDb(r.value(QStringLiteral("ssje")));
            // Worked out from the stored record, before the print values below are changed.
            l.owed = billing::dunningAmount(r, today);
            if (doc == SlipDoc::Notice && l.owed <= Money())
                continue; // a notice lists only what is owed by its date
            // On a notice the printed wsje is the sum demanded by the given date; on a slip it is
            // the stored one.
            l.v[QStringLiteral("wsje")] =
                (doc == SlipDoc::Notice ? l.owed : Money::fromDb(r.value(QStringLiteral("wsje")))).toDb();
            // These five columns are printed blank or as zero whatever the stored line holds.
            l.v[QStringLiteral("sgdh")] = QString();
            l.v[QStringLiteral("zkje")] = 0.0;
            l.v[QStringLiteral("fkiid")] = 0;
            l.v[QStringLiteral("nf")] = 0;
            l.v[QStringLiteral("yf")] = 0;
            l.v[QStringLiteral("bzsm")] = descriptionOf(r.value(QStringLiteral("fylx")).toString(),
                                                        r.value(QStringLiteral("syfs")).toDouble(),
                                                        r.value(QStringLiteral("bzsm")).toString());
            // For a single contract the line shows no sfrq, in step with the header, which leaves
            // it empty too.
            if (!allContracts)
                l.v[QStringLiteral("sfrq")] = QVariant();
            lines.push_back(std::move(l));
        }
    }
    // The units of each contract printed.
    QHash<QString, QString> units;
    // One lookup for each contract, however many lines it has, and made before the local
    // transaction opens.
    for (const SlipLine &l : lines)
        if (!units.contains(l.htbh))
            units.insert(l.htbh, scalar(db, QStringLiteral("select dgfjbh from zf_htb where htbh = :h"),
                                        {{QStringLiteral("h"), l.htbh}})
                                     .toString());

    // Names and placeholders come from the same list in the same order, so they can't drift apart.
    QString lineSql = QStringLiteral("insert into tb_mxb (zdjh");
    QString lineValues = QStringLiteral(") values (:zdjh");
    for (const QString &c : kLineColumns) {
        lineSql += QStringLiteral(", ") + c;
        lineValues += QStringLiteral(", :") + c;
    }
    lineSql += lineValues + QLatin1Char(')');
    const QString headerSql =
        QStringLiteral("insert into tb_khb (htbh, fkxm, khdh, zje, drq, djh, dgfjbh, zdjh, sfrq, skfs, skr) "
                       "values (:htbh, :fkxm, :khdh, :zje, :drq, :djh, :dgfjbh, :zdjh, :sfrq, :skfs, :skr)");

    Transaction tx(local);
    // Both tables are emptied even when no line was found, so an earlier print run can't show up
    // again.
    exec(local, QStringLiteral("delete from tb_khb"));
    exec(local, QStringLiteral("delete from tb_mxb"));
    size_t i = 0;
    while (i < lines.size()) {
        // Finds the end of the contract's run; its lines are those from i up to but not including
        // end.
        size_t end = i;
        while (end < lines.size() && lines[end].htbh == lines[i].htbh)
            ++end;
        const SlipLine &head = lines[end - 1]; // the contract's last line printed
        const QString htbh = lines[i].htbh;
        // Division rounded up: 6 lines give 11 / 6 = 1 bill, 13 lines give 18 / 6 = 3.
        const int bills = int((end - i + kLinesPerBill - 1) / kLinesPerBill);
        for (int n = 1; n <= bills; ++n) {
            const QString zdjh = htbh + QLatin1Char('_') + QString::number(n);
            const size_t first = i + size_t(n - 1) * kLinesPerBill;
            // The last bill may be short: with 13 lines from i = 0, bill 3 runs from 12 to min(13,
            // 18) = 13, one line.
            const size_t last = std::min(end, i + size_t(n) * kLinesPerBill);
            // Each bill totals its own lines: received on a slip, owed on a notice.
            Money total;
            for (size_t k = first; k < last; ++k)
                total += doc == SlipDoc::Slip ? lines[k].ssje : lines[k].owed;
            // All bills of a contract share these details and differ in total and zdjh. A
            // single-contract bill carries today's date and no payment details.
            Params hp{{QStringLiteral("htbh"), htbh},
                      {QStringLiteral("fkxm"), head.fkxm},
                      {QStringLiteral("khdh"), head.sjhm},
                      {QStringLiteral("zje"), total.toDb()},
                      {QStringLiteral("drq"), allContracts ? head.jzrq : today},
                      {QStringLiteral("djh"), head.zdlsh},
                      {QStringLiteral("dgfjbh"), units.value(htbh)},
                      {QStringLiteral("zdjh"), zdjh},
                      {QStringLiteral("sfrq"), allContracts ? head.sfrq : QDate()},
                      {QStringLiteral("skfs"), allContracts ? head.skfs : QString()},
                      {QStringLiteral("skr"), allContracts ? head.skr : QString()}};
            exec(local, headerSql, hp);
            for (size_t k = first; k < last; ++k) {
                Params lp{{QStringLiteral("zdjh"), zdjh}};
                for (const QString &c : kLineColumns) {
                    const QVariant v = lines[k].v.value(c);
                    // These columns need a typed null when they hold no date. Another date column
                    // in kLineColumns has to be named here as well.
                    const bool isDate = c == QLatin1String("ksrq") || c == QLatin1String("jsrq") ||
                                        c == QLatin1String("jzrq") || c == QLatin1String("sfrq");
                    lp.append({c, isDate ? dateOrNull(v) : v});
                }
                exec(local, lineSql, lp);
                ++run.lines;
            }
            ++run.bills;
        }
        ++run.contracts;
        i = end;
    }
    tx.commit();
    return run;
}

QString slipHeadersSql()
{
    // The order is by iid and not by zdjh, since as text "_10" would sort before "_2".
    return QStringLiteral("select * from tb_khb order by iid");
}

QString slipLinesSql()
{
    return QStringLiteral("select * from tb_mxb order by iid");
}

QString slipTemplate(SlipDoc doc)
{
    return doc == SlipDoc::Slip ? QStringLiteral("zhdy") : QStringLiteral("zhdyc");
}

} // namespace tv::queries
