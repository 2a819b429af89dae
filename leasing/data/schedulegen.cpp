/*
 * Brings the stored charge lines of a contract into step with its deposit, fee periods and total,
 * and plans the inspection rows of its units. planSchedule only reads: it matches stored lines to
 * wanted ones, balances the rent and sorts the result into lines to drop, change and add.
 * writeSchedule carries that plan out in the same order, and generateSchedule runs both in one
 * transaction. Lines with money collected are never rewritten or dropped, yet they count when the
 * rent is balanced. planInspections works separately, on the inspection table and in its own
 * transaction.
 */
#include "leasing/data/schedulegen.h"
#include "leasing/data/contractinput.h"

#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "core/data/insertrows.h"
#include "leasing/data/contractmgmt.h"
#include "leasing/data/schedule.h"

#include <QHash>
#include <QSet>

namespace tv::leasing {

using namespace contractinput;

// ---- The receivable schedule ----------------------------------------------------------------

namespace {
// A line of the contract as stored.
struct StoredLine {
    QString zdlsh, fylx;
    int nf = 0, yf = 0;
    QDate ksrq, jsrq;
    Money ysfje;
    bool open = false;      // still wholly owed
    bool generated = false; // written by the schedule (zdsc)
    QStringList values;     // the columns a regeneration refreshes, as text
    // A row without ksrq counts from the first day of its nf/yf month.
    QDate start() const { return ksrq.isValid() ? ksrq : QDate(nf, yf, 1); }
};

// A line as the schedule wants it: new (stored < 0) or refreshing an open stored line.
struct WantedLine {
    // Index into the `stored` list of planSchedule, valid only while that list keeps its order.
    int stored = -1;
    bool deposit = false;
    QString fylx;
    QDate start, end;
    int nf = 0, yf = 0;
    Money amount;
    int months = 0; // a fee's period in months
};

// The columns a regeneration writes into an open line (line and summary), in this order.
const QStringList &refreshedColumns()
{
    // The order must match the parameter list built in planSchedule, because old and new values
    // are compared position by position. The one difference in name is ysfje, which is called "je"
    // there. A column added here needs its parameter at the same place, or every open line would
    // look changed.
    static const QStringList c{QStringLiteral("htbh"), QStringLiteral("fkxm"), QStringLiteral("sjhm"),
                               QStringLiteral("ssqy"), QStringLiteral("fjbh"), QStringLiteral("fjmc"),
                               QStringLiteral("fkiid"), QStringLiteral("dgfjbh"), QStringLiteral("zqyf"),
                               QStringLiteral("jzrq"), QStringLiteral("nf"),    QStringLiteral("yf"),
                               QStringLiteral("ksrq"), QStringLiteral("jsrq"),  QStringLiteral("ysfje"),
                               QStringLiteral("sl"),   QStringLiteral("dj"),    QStringLiteral("syfs")};
    return c;
}

// Brings database values and freshly computed ones to one text form so that they can be compared.
// NULL and an unset date both become empty text, and fractions are rounded to two decimals, so
// 12.341 and 12.344 count as equal and cause no update.
QString asText(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::Double:
    case QMetaType::Float:
        return formatDecimal(RoundTo(2, v.toDouble()));
    default:
        break;
    }
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    // Only text with a decimal point is treated as a number here. Document numbers, phone numbers
    // and other digit strings keep their exact form, leading zeros included.
    if (ok && v.toString().contains(QLatin1Char('.')))
        return formatDecimal(RoundTo(2, d));
    return v.toString();
}

// Whether a stored line answers a period of a fee: same fee, and the period's year and month
// or its first day.
bool answers(const StoredLine &s, const QString &fylx, const Period &p)
{
    // The month test also finds rows that carry no ksrq; the date test finds rows whose nf/yf
    // differ from the month of their first day. A period from 2024-03-02 is answered by a row of
    // 2024/3 or by one starting on that day.
    return s.fylx == fylx && ((s.nf == p.year() && s.yf == p.month()) || (s.ksrq.isValid() && s.ksrq == p.start));
}
} // namespace

// Decides everything before anything is written, so a refused cycle or contract total throws while
// the tables are still untouched. `kept` and `wanted` carry the decisions: a stored line may be
// kept without being wanted (collected, or a deposit left alone), but a wanted line that refers to
// a stored one always has it kept.
SchedulePlan planSchedule(const QSqlDatabase &db, const ScheduleInput &in)
{
    const Params contract = numbersOf(in.htbh, in.otherNumbers);
    SchedulePlan plan;

    // The first unit in unit-number order, and the area of them all.
    QString firstUnit, firstName;
    double area = 0;
    {
        // A contract without units leaves both names empty and the area 0; feeQuantities then uses
        // a quantity of 1.
        Query q(db, QStringLiteral("select fjbh, fjmc from zf_htfjbr where htbh = :h order by fjbh limit 1"),
                {{QStringLiteral("h"), in.htbh}});
        q.exec();
        if (q.next()) {
            firstUnit = q.str(0);
            firstName = q.str(1);
        }
        area = scalar(db, QStringLiteral("select coalesce(sum(fjmj), 0) from zf_htfjbr where htbh = :h"),
                      {{QStringLiteral("h"), in.htbh}})
                   .toDouble();
    }

    // Every line of the contract, however it was written or collected.
    QList<StoredLine> stored;
    {
        // The order by iid matters: where several open lines answer the same period, or several
        // deposits are open, the first one read is the one reused.
        Query q(db,
                QStringLiteral("select zdlsh, fylx, nf, yf, ksrq, ysfje, sfsk, ssje, zdsc, ") +
                    refreshedColumns().join(u',') + QStringLiteral(" from zf_fjsfmxb where ") + kContractLines +
                    QStringLiteral(" order by iid"),
                contract);
        q.exec();
        while (q.next()) {
            StoredLine s;
            s.zdlsh = q.str(QStringLiteral("zdlsh"));
            s.fylx = q.str(QStringLiteral("fylx"));
            s.nf = q.toInt(QStringLiteral("nf"));
            s.yf = q.toInt(QStringLiteral("yf"));
            s.ksrq = q.date(QStringLiteral("ksrq"));
            s.jsrq = q.date(QStringLiteral("jsrq"));
            s.ysfje = Money::fromDb(q.value(QStringLiteral("ysfje")));
            // Both conditions are needed: a line still marked unpaid but with part of its money
            // received is not open, so its amount stays fixed.
            s.open = q.str(QStringLiteral("sfsk")) == kNo && Money::fromDb(q.value(QStringLiteral("ssje"))).isZero();
            s.generated = q.value(QStringLiteral("zdsc")).toBool();
            for (const QString &c : refreshedColumns())
                s.values << asText(q.value(c));
            stored.append(s);
        }
    }
    // Runs parallel to `stored`. A line left false is dropped at the end if it is open and was
    // written by the schedule.
    QList<bool> kept(stored.size(), false);
    QList<WantedLine> wanted;

    // The deposit, once per contract: a deposit line still owed follows the amount.
    {
        int open = -1;
        bool booked = false;
        for (int i = 0; i < stored.size(); ++i) {
            const StoredLine &s = stored[i];
            // A deposit line of zero or a negative amount neither counts as booked nor is reused
            // for the new amount.
            if (s.fylx != kDeposit || s.ysfje <= Money())
                continue;
            // Only the first open deposit is remembered. Further open ones are not marked kept, so
            // those the schedule wrote are dropped.
            if (s.open && open < 0)
                open = i;
            else if (!s.open)
                booked = true;
        }
        // A deposit with money already collected blocks a new one, even if the contract's amount
        // has changed since. Otherwise, raising the deposit from 2000 to 3000 rewrites the open
        // line to 3000, or adds a line if there is none.
        if (!in.deposit.isZero() && !booked) {
            WantedLine l;
            l.stored = open;
            l.deposit = true;
            l.fylx = kDeposit;
            l.nf = in.signing.year();
            l.yf = in.signing.month();
            l.amount = in.deposit;
            wanted.append(l);
        }
        // With the deposit set to 0, an open line written by the schedule goes, while one entered
        // in another way stays. If another deposit is already collected, a kept open line stays
        // with its old amount, since no wanted line was made for it.
        if (open >= 0 && (!in.deposit.isZero() || !stored[open].generated))
            kept[open] = true;
    }

    // Every period of the fee lines: its stored line, or a new one.
    if (in.effective) {
        // Reached for a contract in effect only. For any other, no fee line is marked kept here,
        // so the open lines written by the schedule are dropped; the deposit above is handled
        // either way.
        for (const FeeLine &fee : feeLines(db, in.djh)) {
            // Throws for a cycle outside allowedCycles(), which ends the whole plan.
            for (const Period &p : walkPeriods(fee.ksrq, fee.jsrq, fee.zqyf)) {
                // A collected line answers the period before an open one; an open line the
                // schedule wrote beside it is a duplicate and goes.
                int match = -1;
                for (int i = 0; i < stored.size(); ++i)
                    if (answers(stored[i], fee.fymc, p) && (match < 0 || (stored[match].open && !stored[i].open)))
                        match = i;
                if (match >= 0)
                    kept[match] = true;
                if (match >= 0 && !stored[match].open)
                    continue; // collected: stays as it is
                WantedLine l;
                l.stored = match;
                l.fylx = fee.fymc;
                l.start = p.start;
                l.end = p.end;
                l.nf = p.year();
                l.yf = p.month();
                // Every period first gets the full fee amount; only the balancing below changes
                // one of the rent lines.
                l.amount = fee.je;
                l.months = fee.zqyf;
                wanted.append(l);
            }
        }
    }

    // The latest open rent period takes the contract total less every other rent line of the
    // contract within its term, and ends on the contract's end date. Lines billed for periods
    // outside the term (the monthly generation bills a contract in force whatever its term)
    // are left as they are.
    {
        QList<RentLine> rent;
        // Maps a position in `rent` back to its position in `wanted`, since other fees and periods
        // outside the term are left out of `rent`.
        QList<int> ofWanted;
        QSet<int> refreshed;
        for (int i = 0; i < wanted.size(); ++i) {
            if (wanted[i].fylx != kRent)
                continue;
            // Recorded before the term test, so the old amount of a line about to be rewritten is
            // never counted in the loop over stored lines. New lines add -1, which matches no
            // index.
            refreshed.insert(wanted[i].stored);
            if (!withinTerm(wanted[i].start, wanted[i].end, wanted[i].nf, wanted[i].yf, in.start, in.end))
                continue;
            rent.append(RentLine{wanted[i].start, wanted[i].amount, true});
            ofWanted << i;
        }
        for (int i = 0; i < stored.size(); ++i) {
            const StoredLine &s = stored[i];
            // Adds the rent lines that will still exist but are not being rewritten: collected
            // ones and those entered in another way. Open lines that are about to be dropped must
            // stay out, or the balanced line would come out too low by their amount.
            if (s.fylx == kRent && !refreshed.contains(i) && (kept[i] || !s.open || !s.generated) &&
                withinTerm(s.ksrq, s.jsrq, s.nf, s.yf, in.start, in.end))
                rent.append(RentLine{s.start(), s.ysfje, false});
        }
        // With a total of 12000, two collected lines of 3000 and two open periods of 2900, the
        // later period gets 12000 - 6000 - 2900 = 3100. If the others exceed the total, this
        // throws.
        const RentBalance b = balanceRent(rent, in.total);
        // Without an open rent period in the term there is nothing to adjust, and the total is not
        // checked against the collected lines.
        if (b.index >= 0) {
            // The index always fits `ofWanted`: the wanted lines were put into `rent` first, and
            // only they are marked open, so the chosen line can't be a stored one.
            WantedLine &l = wanted[ofWanted[b.index]];
            l.amount = b.amount;
            l.end = in.end;
        }
    }

    // Open lines the schedule wrote for periods it no longer has go, with what hangs on them.
    for (int i = 0; i < stored.size(); ++i) {
        if (!kept[i] && stored[i].open && stored[i].generated)
            plan.dropped << stored[i].zdlsh;
    }

    const QStringList &byArea = pageFeeTypes(ContractPage::PropertyFees);
    // Must run after the balancing, because price and quantity are worked out from the final
    // amount. The order is that of refreshedColumns(). A deposit has no period dates, customer id
    // 0 and today's date in jzrq, so an open deposit planned again on a later day counts as
    // changed.
    const auto params = [&](const WantedLine &l) {
        // A fee by area over the contract's area and the period's months (feeQuantities).
        const FeeQuantities q = feeQuantities(l.amount, byArea.contains(l.fylx), area, l.months);
        return Params{{QStringLiteral("htbh"), in.htbh},
                      {QStringLiteral("fkxm"), in.khxm},
                      {QStringLiteral("sjhm"), in.khdh},
                      {QStringLiteral("ssqy"), in.ssqy},
                      {QStringLiteral("fjbh"), firstUnit},
                      {QStringLiteral("fjmc"), firstName},
                      {QStringLiteral("fkiid"), l.deposit ? qint64(0) : in.khbh},
                      {QStringLiteral("dgfjbh"), in.unitList},
                      {QStringLiteral("zqyf"), l.deposit ? QStringLiteral("无") : in.cycleText},
                      {QStringLiteral("jzrq"), l.deposit ? in.today : in.signing},
                      {QStringLiteral("nf"), l.nf},
                      {QStringLiteral("yf"), l.yf},
                      {QStringLiteral("ksrq"), l.start},
                      {QStringLiteral("jsrq"), l.end},
                      {QStringLiteral("je"), l.amount.toDb()},
                      {QStringLiteral("sl"), q.sl},
                      {QStringLiteral("dj"), q.dj},
                      {QStringLiteral("syfs"), q.syfs ? QVariant(*q.syfs) : nullDouble()}};
    };

    // Open stored lines are changed in place where they differ; the others are new.
    for (const WantedLine &l : wanted) {
        ScheduledLine line{QString(), l.fylx, l.deposit, l.amount, params(l)};
        if (l.stored < 0) {
            plan.added.append(line);
            continue;
        }
        const StoredLine &s = stored[l.stored];
        QStringList values;
        for (const Param &p : line.values)
            values << asText(p.second);
        // A line whose values all agree is left out of the plan and causes no update.
        if (values == s.values)
            continue;
        line.zdlsh = s.zdlsh;
        plan.changed.append(line);
    }
    return plan;
}

// Expects a plan made for the same `in` within the same transaction, as generateSchedule does,
// since the plan names stored lines by number and relies on their still being open.
void writeSchedule(const QSqlDatabase &db, const ScheduleInput &in, const SchedulePlan &plan)
{
    const Params contract = numbersOf(in.htbh, in.otherNumbers);
    // The contract condition is added to the number, so a line under the same number that belongs
    // to another contract is not deleted.
    for (const QString &zdlsh : plan.dropped)
        deleteChargeLines(db, QStringLiteral("zdlsh = :z and ") + kContractLines,
                          contract + Params{{QStringLiteral("z"), zdlsh}});
    for (const ScheduledLine &l : plan.changed) {
        const Params &ps = l.values;
        Params withKey = ps;
        // Binds the contract's two numbers for kContractLines. Their old values are needed in the
        // where clause because htbh itself is among the columns being set.
        withKey << Param{QStringLiteral("z"), l.zdlsh} << Param{QStringLiteral("h1"), contract[0].second}
                << Param{QStringLiteral("h2"), contract[1].second};
        // ysfje and wsje take the same amount, which holds only because planSchedule puts no line
        // with collected money into plan.changed. wtyjje is filled for a deposit and cleared for
        // any other fee.
        exec(db,
             QStringLiteral(
                 "update zf_fjsfmxb set htbh = :htbh, fkxm = :fkxm, sjhm = :sjhm, ssqy = :ssqy, fjbh = :fjbh, "
                 "fjmc = :fjmc, fkiid = :fkiid, dgfjbh = :dgfjbh, zqyf = :zqyf, jzrq = :jzrq, nf = :nf, yf = :yf, "
                 "ksrq = :ksrq, jsrq = :jsrq, sl = :sl, dj = :dj, syfs = :syfs, ysfje = :je, wsje = :je, "
                 "wtyjje = :wtyjje "
                 "where zdlsh = :z and ") +
                 kContractLines,
             withKey + Params{{QStringLiteral("wtyjje"), l.deposit ? l.amount.toDb() : nullDouble()}});
        Params forSummary = ps;
        // The summary statement has no period dates, quantity, price or months, so their values
        // are removed to leave exactly the parameters it names.
        forSummary.removeIf([](const Param &p) {
            static const QStringList lineOnly{QStringLiteral("ksrq"), QStringLiteral("jsrq"), QStringLiteral("sl"),
                                              QStringLiteral("dj"), QStringLiteral("syfs")};
            return lineOnly.contains(p.first);
        });
        forSummary << Param{QStringLiteral("z"), l.zdlsh};
        // The summary row carries the line's zdlsh and has to follow each change of amount, or the
        // two tables would disagree on what is owed.
        exec(db,
             QStringLiteral(
                 "update zf_fjsfhzb set htbh = :htbh, fkxm = :fkxm, sjhm = :sjhm, ssqy = :ssqy, fjbh = :fjbh, "
                 "fjmc = :fjmc, fkiid = :fkiid, dgfjbh = :dgfjbh, zqyf = :zqyf, jzrq = :jzrq, nf = :nf, yf = :yf, "
                 "ysfje = :je, wsje = :je where zdlsh = :z"),
             forSummary);
    }

    // New lines under consecutive charge document numbers (a number still carried by any row
    // is passed over).
    if (!plan.added.isEmpty()) {
        const QString detail = QStringLiteral(
            "insert into zf_fjsfmxb(zdlsh,htbh,sgdh,fkxm,ksrq,jsrq,skfs,skr,czy,sl,dj,ysfje,zkje,ssje,ssqy,sjhm,fjbh,"
            "fjmc,jzrq,fkiid,fylx,nf,yf,sfsk,bzsm,sfrq,dgfjbh,zqyf,qtbzsm,wtyjje,wsje,zdsc,syfs) values ");
        // The values follow the column list above by position, so both must be edited together.
        // :fylx also fills bzsm, :dgfjbh also fills qtbzsm, and :je fills both ysfje and wsje.
        const QString detailRow = QStringLiteral(
            "(:zdlsh,:htbh,'',:fkxm,:ksrq,:jsrq,:skfs,'',:czy,:sl,:dj,:je,0,0,:ssqy,:sjhm,:fjbh,:fjmc,:jzrq,:fkiid,"
            ":fylx,:nf,:yf,:no,:fylx,:sfrq,:dgfjbh,:zqyf,:dgfjbh,:wtyjje,:je,:gen,:syfs)");
        const QString summary = QStringLiteral(
            "insert into zf_fjsfhzb(zdlsh,sgdh,fjbh,fjmc,fjlx,ysfje,zkje,ssje,czy,jzrq,nf,yf,fkxm,fkiid,ssqy,sjhm,fylx,"
            "sfsk,bzsm,htbh,sfrq,dgfjbh,zqyf,wsje,zdsc) values ");
        const QString summaryRow = QStringLiteral(
            "(:zdlsh,'',:fjbh,:fjmc,'',:je,0,0,:czy,:jzrq,:nf,:yf,:fkxm,:fkiid,:ssqy,:sjhm,:fylx,:no,:fylx,:htbh,"
            ":sfrq,:dgfjbh,:zqyf,:je,:gen)");
        saveWithDocumentNumber(
            db,
            [&](int minSerial) { return NextChargeDocumentNumber(db, in.operatorId, in.today, minSerial); },
            [&](const QString &first) {
                // One number for each added line, in plan order. The rows are built inside this
                // function, so each call numbers all of them anew from the `first` it is given.
                const QStringList numbers = chargeDocumentNumbersFrom(db, first, int(plan.added.size()));
                QList<Params> rows;
                rows.reserve(plan.added.size());
                for (qsizetype i = 0; i < plan.added.size(); ++i) {
                    const ScheduledLine &l = plan.added[i];
                    // :gen sets zdsc, which lets a later plan drop the line again once its period
                    // is gone; :no leaves it uncollected.
                    rows.append(Params(l.values)
                                << Param{QStringLiteral("zdlsh"), numbers[i]}
                                << Param{QStringLiteral("skfs"), QStringLiteral("现金")}
                                << Param{QStringLiteral("czy"), in.operatorCode} << Param{QStringLiteral("fylx"), l.fylx}
                                << Param{QStringLiteral("no"), kNo} << Param{QStringLiteral("sfrq"), QDate()}
                                << Param{QStringLiteral("wtyjje"), l.deposit ? l.amount.toDb() : nullDouble()}
                                << Param{QStringLiteral("gen"), true});
                }
                // Both inserts use the same rows, so a line and its summary share number, amount
                // and unit.
                insertRows(db, detail, detailRow, rows);
                insertRows(db, summary, summaryRow, rows);
            });
    }
}

// Planning happens inside the transaction too, so the lines are judged and written in one unit of
// work; a refusal leaves before the commit. The result counts new lines only, not changed or
// dropped ones.
int generateSchedule(const QSqlDatabase &db, const ScheduleInput &in)
{
    Transaction tx(db);
    const SchedulePlan plan = planSchedule(db, in);
    writeSchedule(db, in, plan);
    tx.commit();
    return int(plan.added.size());
}

// Writes one row per unit and month, replacing those not yet inspected and leaving the rest. Two
// units over 2024-01-01 to 2024-04-01 make 6 rows; if one of them is already inspected, 5 are
// written and 5 is returned.
int planInspections(const QSqlDatabase &db, const QString &htbh, const QString &djh, const QDate &start,
                    const QDate &end, const QString &ssqy, const QString &unitList)
{
    Transaction tx(db);
    struct Unit {
        QString fjbh, fjmc, fkxm, khdh;
    };
    QList<Unit> units;
    {
        Query q(db,
                QStringLiteral("select fjbh, fjmc, fkxm, khdh from zf_htfjbr where htbh = :h order by fjbh"),
                {{QStringLiteral("h"), htbh}});
        q.exec();
        while (q.next())
            units.append(Unit{q.str(0), q.str(1), q.str(2), q.str(3)});
    }
    // The end day is exclusive, as for charge periods. Without units or with an invalid date
    // nothing is written and the result is 0.
    const QList<Period> months = inspectionMonths(start, end);
    int written = 0;
    for (const Unit &u : units) {
        for (const Period &m : months) {
            const Params key{{QStringLiteral("nf"), m.year()},
                             {QStringLiteral("yf"), m.month()},
                             {QStringLiteral("fjbh"), u.fjbh}};
            // The key holds no contract, so an uninspected row of this unit and month is replaced
            // whichever contract it was planned for.
            exec(db,
                 QStringLiteral(
                     "delete from zf_xjb where nf = :nf and yf = :yf and fjbh = :fjbh and sfxj = :no"),
                 key + Params{{QStringLiteral("no"), kNo}});
            // What is left after the delete has an sfxj other than kNo. It is kept, and no second
            // row is added for that unit and month.
            if (scalar(
                    db,
                    QStringLiteral("select count(*) as expr1001 from zf_xjb where nf = :nf and yf = :yf and "
                                   "fjbh = :fjbh"),
                    key)
                    .toInt() > 0)
                continue;
            // The nine zd columns and sfxj all start as kNo and both dates are empty. Since sfxj
            // is kNo, running the plan again replaces this row instead of doubling it.
            exec(db,
                 QStringLiteral(
                     "insert into zf_xjb(nf,yf,fjbh,fjmc,fkxm,fkdh,zd1,zd2,zd3,zd4,zd5,zd6,zd7,zd8,zd9,xjrq,"
                     "nextrq,xjy,sfxj,bzsm,djh,ssqy) values (:nf,:yf,:fjbh,:fjmc,:fkxm,:fkdh,:no,:no,:no,"
                     ":no,:no,:no,:no,:no,:no,:d,:d,'',:no,:bzsm,:djh,:ssqy)"),
                 key + Params{{QStringLiteral("fjmc"), u.fjmc},
                              {QStringLiteral("fkxm"), u.fkxm},
                              {QStringLiteral("fkdh"), u.khdh},
                              {QStringLiteral("no"), kNo},
                              {QStringLiteral("d"), QDate()},
                              {QStringLiteral("bzsm"), unitList},
                              {QStringLiteral("djh"), djh},
                              {QStringLiteral("ssqy"), ssqy}});
            ++written;
        }
    }
    tx.commit();
    return written;
}

} // namespace tv::leasing
