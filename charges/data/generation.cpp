/*
 * Writes a month's receivables from the fee lines of contracts in force, and clears a day's
 * generated lines again. Generation reads fees, units and existing lines first, works out in
 * memory what is missing, then writes a detail line and a summary for each under one document
 * number. Clearing is a two-step exchange: generatedRun gives the figures, clearQuestion words
 * them for the user, and clearGeneratedOn deletes only if they still hold. Both writes run in one
 * transaction inside a retry, and the ydsc mark set by the first is how the second finds its
 * lines.
 */
#include "charges/data/generation.h"

#include "billing/data/chargekinds.h"
#include "core/base/money.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "leasing/data/schedule.h"

#include <QHash>
#include <QSet>

namespace tv::charges {

namespace {

const QString kInForce = QStringLiteral("生效");
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

// One fee line joined with its contract. khbh is a QVariant so that it can carry NULL for a tenant
// id that is not a number.
struct FeeRow {
    QString htbh, fymc, khxm, khdh, ssqy;
    QVariant khbh;
    Money je;
};

// fee points into the list of fee rows read earlier, so that list must not grow or be changed
// while these entries are in use.
struct NewLine {
    const FeeRow *fee;
    QString fjbh, fjmc;
    double area = 0; // of the contract's units
};

// The separator character keeps the two parts apart: contract "A1" with "2x" and contract "A" with
// "12x" would otherwise give the same key.
QString duplicateKey(const QString &htbh, const QString &bzsm)
{
    return htbh + QChar(0x1f) + bzsm;
}

// The tenant id of a contract as the lines store it (NULL when it is not a number).
QVariant tenantId(const QString &khbh)
{
    bool ok = false;
    const qint64 id = khbh.trimmed().toLongLong(&ok);
    return ok ? QVariant(id) : QVariant(QMetaType(QMetaType::LongLong));
}

} // namespace

// Turns the typed form into numbers or throws a FieldError naming the field at fault. Empty fields
// are all reported before any value is judged, in the order year, month, paid.
GenerationPeriod checkGenerationForm(const GenerationForm &form)
{
    const QString year = form.year.trimmed();
    const QString month = form.month.trimmed();
    const QString paid = form.paid.trimmed();
    if (year.isEmpty())
        throw FieldError(QStringLiteral("年份不能为空！"), QStringLiteral("nf"));
    if (month.isEmpty())
        throw FieldError(QStringLiteral("月份不能为空！"), QStringLiteral("yf"));
    if (paid.isEmpty())
        throw FieldError(QStringLiteral("是否已收费不能为空！"), QStringLiteral("sfsk"));
    GenerationPeriod p;
    bool ok = false;
    p.year = year.toInt(&ok);
    // toInt gives 0 on failure, but ok is tested first, so text and out-of-range years such as 24
    // get the same message.
    if (!ok || p.year < 1900 || p.year > 9999)
        throw FieldError(QStringLiteral("年份必须是四位数的年份！"), QStringLiteral("nf"));
    p.month = month.toInt(&ok);
    if (!ok || p.month < 1 || p.month > 12)
        throw FieldError(QStringLiteral("月份必须是1到12之间的整数！"), QStringLiteral("yf"));
    if (paid != kYes && paid != kNo)
        throw FieldError(QStringLiteral("是否已收费只能选“是”或“否”！"), QStringLiteral("sfsk"));
    p.paid = paid == kYes;
    return p;
}

// Writes the missing lines for the period and returns how many fee lines were found, skipped and
// written. Running it again for the same month adds only fees that have no line yet. The date
// passed as today becomes the entry date, and for paid lines the payment date too.
GenerationResult generateReceivables(const QSqlDatabase &db, const GenerationForm &form, const Generator &op,
                                     const QDate &today, const std::function<void(int, int)> &progress)
{
    // The right is checked before the form, so an operator without it gets that refusal whatever
    // was typed.
    op.require(kRightAdd);
    const GenerationPeriod period = checkGenerationForm(form);
    const RegionLimit limit = op.limit();
    // Goes with limit.condition() in the queries below: the parameter is present exactly when the
    // operator is limited.
    const Params region = limit.limited() ? Params{{QStringLiteral("ssqy"), limit.region}} : Params{};

    // Everything read or counted below lives inside this block, so a repeated attempt starts again
    // from the current data.
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        // Two seats generating at once would both find a month's line missing; on PostgreSQL they
        // take turns here (SQLite's write transaction already serialises them).
        if (isPostgres(db))
            exec(db, QStringLiteral("select pg_advisory_xact_lock(cast(:k as bigint))"),
                 {{QStringLiteral("k"), qint64(0x74765f7a647363LL)}}); // "tv_zdsc"

        // The fee lines of the contracts in force, in the contracts' order.
        QList<FeeRow> fees;
        {
            // The fee lines hang on the contract by djh, while units and charge lines refer to it
            // by htbh; this join yields the htbh needed later.
            Query q(
                db,
                QStringLiteral("select h.htbh, m.fymc, m.je, h.khxm, h.khdh, h.khbh, h.ssqy from zf_myysb m "
                               "join zf_htb h on h.djh = m.djh where h.htzt = :eff") +
                    limit.condition(QStringLiteral("h.ssqy")) + QStringLiteral(" order by m.djh, m.iid"),
                Params{{QStringLiteral("eff"), kInForce}} + region);
            q.exec();
            while (q.next()) {
                FeeRow f;
                f.htbh = q.str(0);
                f.fymc = q.str(1);
                f.je = Money::fromDb(q.value(2));
                f.khxm = q.str(3);
                f.khdh = q.str(4);
                f.khbh = tenantId(q.str(5));
                f.ssqy = q.str(6);
                fees.append(f);
            }
        }
        // Each contract's first unit by unit number, and the area of its units.
        QHash<QString, std::pair<QString, QString>> firstUnit;
        // A contract without units gets no entry in either hash, and the lookups below then give
        // empty unit texts and an area of 0.
        QHash<QString, double> area;
        {
            // The order by unit number matters: the loop keeps the first row it sees for each
            // contract, and that is the one the charge is stored under.
            Query q(db,
                    QStringLiteral(
                        "select u.htbh, u.fjbh, u.fjmc, u.fjmj from zf_htfjbr u join zf_htb h on h.htbh = u.htbh "
                        "where h.htzt = :eff") +
                        limit.condition(QStringLiteral("h.ssqy")) +
                        QStringLiteral(" order by u.htbh, u.fjbh"),
                    Params{{QStringLiteral("eff"), kInForce}} + region);
            q.exec();
            while (q.next()) {
                if (!firstUnit.contains(q.str(0)))
                    firstUnit.insert(q.str(0), {q.str(1), q.str(2)});
                // Runs for every unit, not just the first: units of 50 and 70.5 give the contract
                // 120.5.
                area[q.str(0)] += q.toDouble(QStringLiteral("fjmj"));
            }
        }
        // The lines the month already has, by contract and fee: a line of that fee type, or a
        // hand-entered line with the fee's name as its remark. A generated line whose remark was
        // edited since is still the month's line of its fee.
        QSet<QString> existing;
        {
            // Read for the whole month without a region condition; keys of contracts outside the
            // region simply match nothing.
            Query q(db, QStringLiteral("select htbh, bzsm, fylx from zf_fjsfmxb where nf = :nf and yf = :yf"),
                    {{QStringLiteral("nf"), period.year}, {QStringLiteral("yf"), period.month}});
            q.exec();
            while (q.next()) {
                // Each line leaves two keys, one by remark and one by fee type, and either is
                // enough to skip the fee.
                existing.insert(duplicateKey(q.str(0), q.str(1)));
                existing.insert(duplicateKey(q.str(0), q.str(2)));
            }
        }

        // feeLines counts all fees read, so on return it equals skipped plus written.
        GenerationResult result;
        result.feeLines = int(fees.size());
        QList<NewLine> lines;
        for (const FeeRow &f : fees) {
            const QString key = duplicateKey(f.htbh, f.fymc);
            if (existing.contains(key)) {
                ++result.skipped;
                continue;
            }
            // Adding the key at once also covers repeats within this run: if a contract lists the
            // same fee name twice, the first gives a line and the second counts as skipped.
            existing.insert(key);
            const auto unit = firstUnit.value(f.htbh);
            lines.append(NewLine{&f, unit.first, unit.second, area.value(f.htbh)});
        }

        // With nothing missing no document number is requested, and the result reports 0 written.
        if (!lines.isEmpty()) {
            // The mark ydsc is set through :gen, and remark and fee type both take the fee's name,
            // which is what the duplicate check above looks for next time.
            const QString detail = QStringLiteral(
                "insert into zf_fjsfmxb(zdlsh,htbh,sgdh,fkxm,ksrq,jsrq,skfs,skr,czy,sl,dj,ysfje,zkje,ssje,wsje,ssqy,"
                "sjhm,fjbh,fjmc,jzrq,fkiid,fylx,nf,yf,sfsk,bzsm,sfrq,ydsc,syfs) values (:zdlsh,:htbh,'',:fkxm,:nodate,"
                ":nodate,:skfs,'',:czy,:sl,:dj,:je,0,:ssje,:wsje,:ssqy,:sjhm,:fjbh,:fjmc,:jzrq,:fkiid,:fymc,:nf,:yf,"
                ":sfsk,:fymc,:sfrq,:gen,:syfs)");
            const QString summary = QStringLiteral(
                "insert into zf_fjsfhzb(zdlsh,sgdh,fjbh,fjmc,fjlx,ysfje,zkje,ssje,wsje,czy,jzrq,nf,yf,fkxm,fkiid,ssqy,"
                "sjhm,fylx,sfsk,bzsm,htbh,sfrq) values (:zdlsh,'',:fjbh,:fjmc,'',:je,0,:ssje,:wsje,:czy,:jzrq,:nf,"
                ":yf,:fkxm,:fkiid,:ssqy,:sjhm,:fymc,:sfsk,:fymc,:htbh,:sfrq)");
            const QString sfsk = period.paid ? kYes : kNo;
            // An unpaid line gets an empty date, matching the clearing condition further down that
            // wants sfrq to be NULL.
            const QDate sfrq = period.paid ? today : QDate();
            // The first callback finds the starting number, the second receives it and does all
            // the inserts, so nothing that depends on the number is prepared outside.
            saveWithDocumentNumber(
                db, [&](int minSerial) { return NextChargeDocumentNumber(db, op.id, today, minSerial); },
                [&](const QString &first) {
                    // Consecutive from the first free one, passing over numbers that part
                    // payments or refunds of lines deleted before still carry.
                    const QStringList numbers = chargeDocumentNumbersFrom(db, first, int(lines.size()));
                    // Both statements are set up once and bound again for each row.
                    Query line(db, detail);
                    Query sum(db, summary);
                    for (int i = 0; i < lines.size(); ++i) {
                        const FeeRow &f = *lines[i].fee;
                        // Each fee line is a document of its own, and its detail and summary share
                        // the number.
                        const QString &number = numbers[i];
                        // Only names that occur in both statements are bound here. The amount goes
                        // wholly to one side: a fee of 500 gives ssje 500 and wsje 0 when paid,
                        // ssje 0 and wsje 500 when not.
                        for (Query *q : {&line, &sum}) {
                            q->bind(QStringLiteral("zdlsh"), number)
                                .bind(QStringLiteral("htbh"), f.htbh)
                                .bind(QStringLiteral("fkxm"), f.khxm)
                                .bind(QStringLiteral("czy"), op.code)
                                .bind(QStringLiteral("je"), f.je.toDb())
                                .bind(QStringLiteral("ssje"), (period.paid ? f.je : Money()).toDb())
                                .bind(QStringLiteral("wsje"), (period.paid ? Money() : f.je).toDb())
                                .bind(QStringLiteral("ssqy"), f.ssqy)
                                .bind(QStringLiteral("sjhm"), f.khdh)
                                .bind(QStringLiteral("fjbh"), lines[i].fjbh)
                                .bind(QStringLiteral("fjmc"), lines[i].fjmc)
                                .bind(QStringLiteral("jzrq"), today)
                                .bind(QStringLiteral("fkiid"), f.khbh)
                                .bind(QStringLiteral("fymc"), f.fymc)
                                .bind(QStringLiteral("nf"), period.year)
                                .bind(QStringLiteral("yf"), period.month)
                                .bind(QStringLiteral("sfsk"), sfsk)
                                .bind(QStringLiteral("sfrq"), sfrq);
                        }
                        // A fee by area is a month of it over the contract's area.
                        const leasing::FeeQuantities qty = leasing::feeQuantities(
                            f.je, billing::isFeeOf(billing::ChargeKind::Property, f.fymc), lines[i].area, 1);
                        // These names exist only in the detail statement, so they stay out of the
                        // shared loop. syfs is bound as a typed NULL when the fee has no such
                        // quantity.
                        line.bind(QStringLiteral("sl"), qty.sl)
                            .bind(QStringLiteral("dj"), qty.dj)
                            .bind(QStringLiteral("syfs"), qty.syfs ? QVariant(*qty.syfs)
                                                                   : QVariant(QMetaType::fromType<double>()))
                            .bind(QStringLiteral("nodate"), QDate())
                            .bind(QStringLiteral("skfs"), QStringLiteral("现金"))
                            .bind(QStringLiteral("gen"), true);
                        line.exec();
                        sum.exec();
                        // Reports after every 256 lines and after the last. With 10 skipped and
                        // 600 to write the calls are 266, 522 and 610 of 610. The skipped fees are
                        // counted in, so the last call reaches the total. These calls come before
                        // the commit.
                        if (progress && (i % 256 == 255 || i + 1 == lines.size()))
                            progress(result.skipped + i + 1, result.feeLines);
                    }
                });
        }
        // Set after the inserts have gone through; the lines become permanent only with the commit
        // that follows.
        result.written = int(lines.size());
        tx.commit();
        return result;
    });
}

// Counts by entry date, not by the month charged: lines for any period count if they were
// generated that day. They count whether or not they have been paid or edited since.
int countGeneratedOn(const QSqlDatabase &db, const QDate &day, const RegionLimit &limit)
{
    Params ps{{QStringLiteral("gen"), true}, {QStringLiteral("d"), day}};
    if (limit.limited())
        ps.append({QStringLiteral("ssqy"), limit.region});
    return scalar(
               db,
               QStringLiteral("select count(*) as expr1001 from zf_fjsfmxb where ydsc = :gen and jzrq = :d") +
                   limit.condition(),
               ps)
        .toInt();
}

namespace {

// The lines of a day's generation within the region, as a condition on the line table under
// `a`.
QString generatedOn(const QString &a, const RegionLimit &limit)
{
    // The text only names its parameters: whoever uses it must bind :gen and :d, and :ssqy when
    // the operator is limited.
    return QStringLiteral("%1.ydsc = :gen and %1.jzrq = :d").arg(a) +
           limit.condition(a + QStringLiteral(".ssqy"));
}

// A line still as the generation wrote it: owed in full with nothing received, no discount, no
// part payment or refund against its document, and its amount the contract's fee of that name
// to the cent (an amount edited since differs from it).
QString untouched(const QString &a)
{
    // Also needs :no bound. The tolerance absorbs rounding in stored amounts but not a cent:
    // 100.00 against 100.01 differs by 0.01 and counts as edited. A line generated as already paid
    // fails the first test, and so does not qualify. The fee must still be on the contract under
    // the same name, so removing or renaming it there keeps the line as well.
    return QStringLiteral(
               "%1.sfsk = :no and coalesce(%1.ssje, 0) = 0 and %1.wsje = %1.ysfje and %1.sfrq is null "
               "and coalesce(%1.zkje, 0) = 0 "
               "and exists (select 1 from zf_myysb m join zf_htb h on h.djh = m.djh where h.htbh = %1.htbh "
               "and m.fymc = %1.fylx and abs(m.je - %1.ysfje) < 0.00501) "
               "and not exists (select 1 from x_hkb p where p.qkdh = %1.zdlsh) "
               "and not exists (select 1 from x_hkbwy p where p.qkdh = %1.zdlsh) "
               "and not exists (select 1 from x_hkbsdq p where p.qkdh = %1.zdlsh) "
               "and not exists (select 1 from zf_yjtkb r where r.djh = %1.zdlsh or r.yjbh = %1.zdlsh)")
        .arg(a);
}

} // namespace

namespace {

// The conditions and parameters of a day's run within the region.
struct RunQuery {
    // One parameter set serves the run's conditions and the stricter ones of gone(), which is why
    // it holds :no too.
    Params ps;
    QString run;
    RunQuery(const QDate &day, const RegionLimit &limit)
    {
        ps = {{QStringLiteral("gen"), true}, {QStringLiteral("d"), day}, {QStringLiteral("no"), kNo}};
        if (limit.limited())
            ps.append({QStringLiteral("ssqy"), limit.region});
        // The alias is fixed as l, so a statement using run or gone() must name the line table l.
        run = generatedOn(QStringLiteral("l"), limit);
    }
    // The lines of the run a clear deletes.
    QString gone() const { return run + QStringLiteral(" and ") + untouched(QStringLiteral("l")); }
};

// Takes both figures in one statement, so total and clearable describe the same moment. A day
// without lines gives 0 for both, because coalesce replaces the empty sum. The clear uses this
// function again after locking, so question and deletion count by the same rule.
GenerationRun runFigures(const QSqlDatabase &db, const QDate &day, const RegionLimit &limit)
{
    const RunQuery q(day, limit);
    Query counts(db,
                 QStringLiteral("select count(*), coalesce(sum(case when ") + untouched(QStringLiteral("l")) +
                     QStringLiteral(" then 1 else 0 end), 0) from zf_fjsfmxb l where ") + q.run,
                 q.ps);
    counts.exec();
    GenerationRun r;
    r.day = day;
    if (counts.next()) {
        r.lines = counts.value(0).toInt();
        r.clearable = counts.value(1).toInt();
    }
    return r;
}

} // namespace

// The result is meant to be kept by the caller and handed back to clearGeneratedOn unchanged, as
// the record of what the user was asked.
GenerationRun generatedRun(const QSqlDatabase &db, const QDate &day, const RegionLimit &limit)
{
    return runFigures(db, day, limit);
}

// The shorter text is used when nothing will be kept, which includes a day with no lines at all.
QString clearQuestion(const GenerationRun &run)
{
    if (run.clearable == run.lines)
        return QStringLiteral("今天自动生成的应收款共%1条，删除后不能恢复，您确定执行此操作吗？").arg(run.lines);
    // The numbers fill in order total, kept, deleted: a run of 10 lines with 7 clearable reads 10,
    // 3 and 7.
    return QStringLiteral("今天自动生成的应收款共%1条，其中%2条已收费、有还款或退款、或已修改过，不会删除；"
                          "将删除%3条，删除后不能恢复，您确定执行此操作吗？")
        .arg(run.lines)
        .arg(run.lines - run.clearable)
        .arg(run.clearable);
}

// Deletes the untouched lines of the shown run and the summaries left without lines. The day comes
// from the shown figures, not from the clock, so a confirmation given after midnight still
// concerns the day it named.
ClearResult clearGeneratedOn(const QSqlDatabase &db, const GenerationRun &shown, const Generator &op)
{
    op.require(kRightEdit);
    const RegionLimit limit = op.limit();
    const QDate day = shown.day;
    const RunQuery q(day, limit);
    // Covers the summaries of the whole run, not only those to be deleted, since which lines
    // qualify is settled after locking.
    const QString runDocs =
        QStringLiteral("zdlsh in (select l.zdlsh from zf_fjsfmxb l where ") + q.run + QStringLiteral(")");
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        // The run's lines, their summaries and what hangs on them, in the one lock order; what
        // a line is now is decided after that.
        lockRows(db, QStringLiteral("zf_fjsfmxb"),
                 QStringLiteral("iid in (select l.iid from zf_fjsfmxb l where ") + q.run + QStringLiteral(")"),
                 q.ps);
        lockRows(db, QStringLiteral("zf_fjsfhzb"), runDocs, q.ps);
        // These are the part payment tables that untouched() looks into; their rows are found by
        // the document number they carry in qkdh.
        for (const char *table : {"x_hkb", "x_hkbwy", "x_hkbsdq"})
            lockRows(db, QString::fromLatin1(table), QStringLiteral("qkdh in (select l.zdlsh from zf_fjsfmxb l where ") + q.run + QStringLiteral(")"),
                     q.ps);
        // Counted again under the locks and compared with what the user confirmed, before anything
        // is deleted.
        const GenerationRun now = runFigures(db, day, limit);
        requireAsStated(shown, now);
        ClearResult r;
        // The summaries have to be deleted before the lines, because their delete finds the
        // documents through those lines. If a document holds two lines and only one qualifies, the
        // other keeps its summary in place.
        const QString gone = q.gone();
        // A summary goes with the last line of its document.
        exec(
            db,
            QStringLiteral("delete from zf_fjsfhzb where zdlsh in (select l.zdlsh from zf_fjsfmxb l where ") +
                gone +
                QStringLiteral(
                    ") and not exists (select 1 from zf_fjsfmxb o where o.zdlsh = zf_fjsfhzb.zdlsh and "
                    "o.iid not in (select l.iid from zf_fjsfmxb l where ") +
                gone + QStringLiteral("))"),
            q.ps);
        // The condition is evaluated once more here, and the number of rows actually deleted is
        // what gets compared with the confirmed figure.
        r.cleared = exec(
            db,
            QStringLiteral("delete from zf_fjsfmxb where iid in (select l.iid from zf_fjsfmxb l where ") +
                gone + QStringLiteral(")"),
            q.ps);
        // A line another seat wrote after the locks is not deleted unseen.
        if (r.cleared != shown.clearable)
            throw Error(kStatedChangedMessage);
        // With 10 lines in the run and 7 deleted, 3 are reported as kept.
        r.kept = now.lines - r.cleared;
        // Reached only when the count agreed; a mismatch throws before this, so the deletions
        // above are not committed.
        tx.commit();
        return r;
    });
}

} // namespace tv::charges
