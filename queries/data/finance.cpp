/*
 * Turns typed ledger entries and filters into statements on zf_cwb, and keeps the descriptions
 * used for them in zf_cwsmb. The list and the statistics collect their conditions through
 * addKindConditions, while the total picks its own kinds and joins them at addCommonConditions, so
 * the three read dates and region the same way. Saving and deleting check the operator's right
 * first, then work inside one transaction that retryOnConflict may run again. Expenses are stored
 * negative, which lets a plain sum give the balance.
 */
#include "queries/data/finance.h"

#include "core/base/error.h"
#include "core/base/money.h"
#include "core/base/values.h"
#include "queries/data/refusedfields.h"

namespace tv::queries {

namespace {


// Callers test for an empty box first, because an empty text means "no bound" there and is not a
// date to convert. The caption goes into the message, the field name tells the screen which box to
// mark.
QDate filterDate(const QString &text, const QString &caption, const QString &field)
{
    bool ok = false;
    const QDate d = parseDate(text.trimmed(), &ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(caption), field);
    return d;
}

// The conditions the list, its total and the statistics share (kind excluded).
void addCommonConditions(const LedgerFilter &f, const RegionLimit &limit, QStringList &conds, Params &ps)
{
    // The typed text travels as a bound pattern, so the SQL text is the same whatever was typed.
    if (!f.description.isEmpty()) {
        conds << dialect::like(QStringLiteral("sm"), QStringLiteral("sm"));
        ps << Param{QStringLiteral("sm"), dialect::prefixPattern(f.description)};
    }
    const QDate from =
        f.from.trimmed().isEmpty() ? QDate() : filterDate(f.from, QStringLiteral("日期从"), fields::kFrom);
    const QDate to = f.to.trimmed().isEmpty() ? QDate() : filterDate(f.to, QStringLiteral("日期到"), fields::kTo);
    // Checked after both dates are converted, so a malformed date is reported before a wrong
    // order; the refusal names the end date's box.
    requireDateOrder(from, to, fields::kTo);
    // Both bounds are inclusive: from 2024-03-01 to 2024-03-31 takes the lines of both days.
    if (from.isValid()) {
        conds << QStringLiteral("rq >= :rq1");
        ps << Param{QStringLiteral("rq1"), from};
    }
    if (to.isValid()) {
        conds << QStringLiteral("rq <= :rq2");
        ps << Param{QStringLiteral("rq2"), to};
    }
    // The operator's own region whatever the box shows; else the region chosen.
    const QString region = limit.limited() ? limit.region : f.region;
    if (!region.isEmpty() && region != kAllRegions) {
        conds << QStringLiteral("ssqy = :ssqy");
        ps << Param{QStringLiteral("ssqy"), region};
    }
}

// The kind (when one is chosen) and the common conditions.
void addKindConditions(const LedgerFilter &f, const RegionLimit &limit, QStringList &conds, Params &ps)
{
    // With no kind there is no condition on bz, so lines of kinds other than income and expense
    // come through as well.
    if (!f.kind.isEmpty()) {
        conds << QStringLiteral("bz = :bz");
        ps << Param{QStringLiteral("bz"), f.kind};
    }
    addCommonConditions(f, limit, conds, ps);
}

// The text brings its own leading space, since callers append it directly to a table name. No
// conditions give an empty text, not a bare "where"; two give " where bz = :bz and rq >= :rq1".
QString whereOf(const QStringList &conds)
{
    return conds.isEmpty() ? QString() : QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
}

} // namespace

QStringList ledgerDescriptions(const QSqlDatabase &db, const QString &kind, bool distinctByName)
{
    // The distinct form sorts by its one output column, as iid is not in the select list and could
    // not order distinct rows. A null description reads as an empty text in both forms.
    return textColumn(
        db,
        distinctByName
            ? QStringLiteral("select distinct coalesce(sm, '') as sm from zf_cwsmb where bz = :bz order by 1")
            : QStringLiteral("select coalesce(sm, '') as sm from zf_cwsmb where bz = :bz order by iid"),
        {{QStringLiteral("bz"), kind}});
}

// The checks run from cheap to binding and stop at the first refusal, before anything is written.
// The description is stored as typed, without trimming, and may be empty.
qint64 saveLedgerLine(const QSqlDatabase &db, const LedgerInput &in, const Operator &op)
{
    op.require(kRightAdd);
    const QString region = in.region.trimmed();
    if (region.isEmpty())
        throw FieldError(QStringLiteral("所属区域不能为空！"), fields::kRegion);
    // "All regions" is a choice for filters; a stored line has to belong to one region.
    if (region == kAllRegions)
        throw FieldError(QStringLiteral("不能选择管理所有区域！"), fields::kRegion);
    op.requireRegion(region);
    if (in.amount.trimmed().isEmpty())
        throw FieldError(QStringLiteral("金额不能为空！"), fields::kAmount);
    bool ok = false, tooLarge = false;
    // Rounded to cents once, as it is stored.
    const Money amount = Money::parse(in.amount, &ok, &tooLarge);
    // Prepared here because two places below may throw it: an expense reports a bad amount before
    // its date is looked at, other kinds only after the date has passed.
    const QString notANumber = tooLarge ? amountTooLargeMessage(QStringLiteral("金额")) : QStringLiteral("金额不是正确的数字！");
    if (in.kind == kExpense) {
        // An expense is typed with its minus sign; 0 is accepted.
        if (!ok)
            throw FieldError(notANumber, fields::kAmount);
        // -50 and 0 pass, 50 is refused. The sign is kept as typed and not turned round, because
        // the totals rely on negative expenses.
        if (amount > Money())
            throw FieldError(QStringLiteral("支出金额应小于0"), fields::kAmount);
    }
    if (in.date.trimmed().isEmpty())
        throw FieldError(QStringLiteral("日期不能为空！"), fields::kDate);
    bool dateOk = false;
    const QDate rq = parseDate(in.date.trimmed(), &dateOk);
    if (!dateOk)
        throw FieldError(QStringLiteral("日期格式不对！"), fields::kDate);
    if (!ok)
        throw FieldError(notANumber, fields::kAmount);

    // The body may run more than once, so it only uses values converted above and starts its own
    // transaction each time.
    return retryOnConflict(db, [&] {
        Transaction tr(db);
        const qint64 iid = insertReturningId(
            db,
            QStringLiteral(
                "insert into zf_cwb (bz, sm, rq, je, czy, ssqy) values (:bz, :sm, :rq, :je, :czy, :ssqy)"),
            {{QStringLiteral("bz"), in.kind},
             {QStringLiteral("sm"), in.sm},
             {QStringLiteral("rq"), rq},
             {QStringLiteral("je"), amount.toDb()},
             {QStringLiteral("czy"), op.code},
             {QStringLiteral("ssqy"), region}});
        // A pair of kind and description already remembered inserts nothing, so saving "电费" twice
        // under one kind leaves one row. It shares the transaction with the ledger line: both are
        // stored or neither.
        exec(db,
             QStringLiteral("insert into zf_cwsmb (bz, sm) select :bz, :sm where not exists "
                            "(select 1 from zf_cwsmb where bz = :bz and sm = :sm)"),
             {{QStringLiteral("bz"), in.kind}, {QStringLiteral("sm"), in.sm}});
        tr.commit();
        return iid;
    });
}

void forgetDescription(const QSqlDatabase &db, const QString &kind, const QString &sm, const Operator &op)
{
    op.require(kRightAdd);
    // Matches by kind and text, not by row id, so repeated rows of the same description go
    // together.
    exec(db, QStringLiteral("delete from zf_cwsmb where bz = :bz and sm = :sm"),
         {{QStringLiteral("bz"), kind}, {QStringLiteral("sm"), sm}});
}

void deleteLedgerLine(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    op.require(kRightEdit);
    retryOnConflict(db, [&] {
        Transaction tr(db);
        const Params ps{{QStringLiteral("iid"), iid}};
        // The row is locked before its region is read, so the region that was checked still holds
        // when the row is deleted.
        lockRows(db, QStringLiteral("zf_cwb"), QStringLiteral("iid = :iid"), ps);
        const QVariant region =
            scalar(db, QStringLiteral("select coalesce(ssqy, '') from zf_cwb where iid = :iid"), ps);
        // Invalid means no such row: the region check is skipped, the delete affects nothing, and
        // the call ends without an error. A null region was turned into an empty text and is
        // checked like a stored one.
        if (region.isValid())
            op.requireRegion(region.toString());
        exec(db, QStringLiteral("delete from zf_cwb where iid = :iid"), ps);
        tr.commit();
    });
}

ListStatement ledgerList(const QSqlDatabase &db, const LedgerFilter &f, const RegionLimit &limit)
{
    QStringList conds;
    Params ps;
    addKindConditions(f, limit, conds, ps);
    return {db, QStringLiteral("iid, bz, sm, je, rq, czy, ssqy"),
            QStringLiteral("from zf_cwb") + whereOf(conds), ps};
}

Money ledgerTotal(const QSqlDatabase &db, const LedgerFilter &f, const RegionLimit &limit)
{
    QStringList conds;
    Params ps;
    // One kind sums its own lines. Without a kind, income of 500.00 and an expense of -120.00 give
    // 380.00.
    if (!f.kind.isEmpty()) {
        conds << QStringLiteral("bz = :bz");
        ps << Param{QStringLiteral("bz"), f.kind};
    } else {
        // The balance: income plus expense (stored negative); lines of other kinds do not count.
        conds << QStringLiteral("bz in (:bz1, :bz2)");
        ps << Param{QStringLiteral("bz1"), kIncome} << Param{QStringLiteral("bz2"), kExpense};
    }
    // Works on a copy, as the caller's filter is const and must keep its description.
    LedgerFilter common = f;
    if (f.kind.isEmpty())
        common.description.clear(); // "所有" lists by date and region only
    addCommonConditions(common, limit, conds, ps);
    // A sum over no lines is null in SQL; coalesce makes it 0 before the conversion.
    return Money::fromDb(
        scalar(db, QStringLiteral("select coalesce(sum(je), 0) as expr1001 from zf_cwb") + whereOf(conds), ps));
}

ListStatement ledgerStatistics(const QSqlDatabase &db, const LedgerFilter &f, const RegionLimit &limit)
{
    QStringList conds;
    Params ps;
    addKindConditions(f, limit, conds, ps);
    // Grouping happens in a derived table, so that sm and expr1001 are plain columns to the list
    // around it. Null and empty descriptions fall into one group, which keeps sm unique as the row
    // key.
    return {
        db, QStringLiteral("sm, expr1001"),
        QStringLiteral("from (select coalesce(sm, '') as sm, coalesce(sum(je), 0) as expr1001 from zf_cwb") +
            whereOf(conds) + QStringLiteral(" group by coalesce(sm, '')) tv_stat"),
        ps, QStringLiteral("sm")};
}

} // namespace tv::queries
