/*
 * Turns the typed conditions of the summary, contract and meter lists into statements, without
 * running them. Each list function gathers its conditions and parameters in one Conditions object
 * and hands both over in a ListStatement; text that can't be read as a date or number is refused
 * at that stage, with the field's key. The helpers for ordering, totals and row checks work on any
 * such statement and pass its parameters along, so their results follow the same filter as the
 * list.
 */
#include "queries/data/summaries.h"

#include "core/base/values.h"
#include "queries/data/refusedfields.h"

namespace tv::queries {

namespace {

// The caption goes into the message, the field key into the error. Blank text is sorted out by the
// caller, for which it means an open end.
QDate dateOf(const QString &text, const QString &caption, const QString &field)
{
    bool ok = false;
    const QDate d = parseDate(text.trimmed(), &ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(caption), field);
    return d;
}

// A typed whole number; empty text gives nothing.
std::optional<int> wholeNumber(const QString &text, const QString &caption, const QString &field)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // toInt refuses "12.5", "12a" and numbers too large for an int. A typed 0 is returned as 0, so
    // it stays distinct from blank text.
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1必须是整数！").arg(caption), field);
    return v;
}

// Collects conditions, to be joined with "and", together with the values they bind. Some
// placeholder names are fixed (unit, d1, d2, ssqy), so the methods that use them can each serve
// one condition in a statement.
class Conditions {
public:
    // The text goes into the statement as it stands, so this is for fixed conditions; a typed
    // value belongs in the overload that binds it.
    void add(const QString &sql) { m_conds << sql; }
    void add(const QString &sql, const QString &name, const QVariant &value)
    {
        m_conds << sql;
        m_params << Param{name, value};
    }
    // The unit number or the unit name begins with the text. With no text every row whose
    // number or name is given (not NULL) stays.
    void unitPrefix(const QString &text)
    {
        // Both halves use the same placeholder, so the pattern is bound once.
        m_conds << QStringLiteral("(%1 or %2)")
                       .arg(dialect::like(QStringLiteral("fjbh"), QStringLiteral("unit")),
                            dialect::like(QStringLiteral("fjmc"), QStringLiteral("unit")));
        m_params << Param{QStringLiteral("unit"), dialect::prefixPattern(text)};
    }
    void exact(const QString &column, const QString &value)
    {
        // Empty text adds no condition. The column name doubles as the placeholder: fkxm gives
        // "fkxm = :fkxm".
        if (!value.isEmpty())
            add(QStringLiteral("%1 = :%1").arg(column), column, value);
    }
    void dateRange(const QString &column, const QString &from, const QString &fromCaption, const QString &to,
                   const QString &toCaption)
    {
        // A blank end becomes a null date and later adds no condition, whereas text that isn't a
        // date throws. The start is read first, so when both are wrong the refusal names the
        // start.
        const QDate first = from.trimmed().isEmpty() ? QDate() : dateOf(from, fromCaption, fields::kFrom);
        const QDate last = to.trimmed().isEmpty() ? QDate() : dateOf(to, toCaption, fields::kTo);
        // A wrong order is reported on the end field.
        requireDateOrder(first, last, fields::kTo);
        if (first.isValid())
            add(QStringLiteral("%1 >= :d1").arg(column), QStringLiteral("d1"), first);
        if (last.isValid())
            add(QStringLiteral("%1 <= :d2").arg(column), QStringLiteral("d2"), last);
    }
    // The operator's own region whatever the screen shows; else the region chosen.
    void region(const QString &chosen, const RegionLimit &limit)
    {
        // For a limited operator the chosen region isn't looked at, not even when it names another
        // region.
        const QString r = limit.limited() ? limit.region : chosen;
        if (!r.isEmpty() && r != kAllRegions)
            add(QStringLiteral("ssqy = :ssqy"), QStringLiteral("ssqy"), r);
    }
    QString where() const
    {
        // The leading space lets callers append this straight to a table name.
        return m_conds.isEmpty() ? QString()
                                 : QStringLiteral(" where ") + m_conds.join(QStringLiteral(" and "));
    }
    const Params &params() const { return m_params; }

private:
    QStringList m_conds;
    Params m_params;
};

} // namespace

QString listText(const ListStatement &s, const QString &order)
{
    // The key follows the wanted order as a tie-break, so rows that are equal in it keep a fixed
    // sequence: "nf, yf" with key "iid" gives "order by nf, yf, iid". Parts are compared whole, so
    // a key is dropped just when it equals the entire order text.
    QStringList by;
    for (const QString &part : {order, s.key})
        if (!part.isEmpty() && !by.contains(part))
            by << part;
    return s.text() +
           (by.isEmpty() ? QString() : QStringLiteral(" order by ") + by.join(QStringLiteral(", ")));
}

Money listTotal(const ListStatement &s, const QString &column)
{
    // A column name can't be bound as a parameter and goes into the text itself, hence the check
    // before the statement is put together.
    if (!isSqlIdentifier(column))
        throw Error(QStringLiteral("no column %1 to sum").arg(column));
    // The whole list becomes a subquery, so computed columns such as expr1001 of contractTotals
    // can be summed too. With no rows the sum is 0 instead of NULL.
    return Money::fromDb(scalar(
        s.db,
        QStringLiteral("select coalesce(sum(%1), 0) as expr1001 from (%2) tv_list").arg(column, s.text()),
        s.params));
}

bool listHasRows(const ListStatement &s)
{
    // Counting needs just the from and where part. The grouping of contractTotals sits inside that
    // part, so its groups are counted there.
    return scalar(s.db, QStringLiteral("select count(*) %1").arg(s.fromWhere), s.params).toInt() > 0;
}

bool anyUnitBeginningWith(const QSqlDatabase &db, const QString &text)
{
    // The same prefix test as unitPrefix, but on the units themselves and with no region limit.
    return scalar(db,
                  QStringLiteral("select count(*) from zf_fjb where %1 or %2")
                      .arg(dialect::like(QStringLiteral("fjbh"), QStringLiteral("p")),
                           dialect::like(QStringLiteral("fjmc"), QStringLiteral("p"))),
                  {{QStringLiteral("p"), dialect::prefixPattern(text)}})
               .toInt() > 0;
}

ListStatement summaryList(const QSqlDatabase &db, const SummaryFilter &f, const RegionLimit &limit)
{
    Conditions c;
    c.unitPrefix(f.unit);
    c.exact(QStringLiteral("fkxm"), f.tenant);
    // The range applies to jzrq, and both ends are included.
    c.dateRange(QStringLiteral("jzrq"), f.from, QStringLiteral("日期从"), f.to, QStringLiteral("日期到"));
    c.region(f.region, limit);
    c.exact(QStringLiteral("czy"), f.czy);
    return {db, QStringLiteral("*"), QStringLiteral("from zf_fjsfhzb") + c.where(), c.params()};
}

// Lines are matched on zdlsh and fjbh together, so when one zdlsh covers several units, just those
// of the given unit are listed.
ListStatement summaryLines(const QSqlDatabase &db, const QString &zdlsh, const QVariant &fjbh)
{
    // A line without a fee name shows its fee type, as the detail report does.
    return {db,
            QStringLiteral(
                "iid, zdlsh, htbh, nf, yf, fjbh, fjmc, fjlx, coalesce(nullif(fymc, ''), fylx) as fymc, "
                "fylx, dj, sl, ssje, sfrq, czy, sgdh"),
            QStringLiteral("from zf_fjsfmxb where zdlsh = :zdlsh and fjbh = :fjbh"),
            Params{{QStringLiteral("zdlsh"), zdlsh}, {QStringLiteral("fjbh"), fjbh}}};
}

// Wraps the list as a subquery with its own parameters, so the list must supply ysfje, zkje and
// ssje. An empty list still gives one row, of zeros.
ListStatement summarySums(const ListStatement &list)
{
    // One row: no key.
    return {list.db,
            QStringLiteral("coalesce(sum(ysfje), 0) as ysfje, coalesce(sum(zkje), 0) as zkje, "
                           "coalesce(sum(ssje), 0) as ssje"),
            QStringLiteral("from (%1) tv_list").arg(list.text()), list.params, QString()};
}

ListStatement contractTotals(const QSqlDatabase &db, const ContractTotalsFilter &f, const RegionLimit &limit)
{
    Conditions c;
    c.unitPrefix(f.unit);
    c.exact(QStringLiteral("fkxm"), f.tenant);
    const QString caption = f.byCollectionDate ? QStringLiteral("收费日期") : QStringLiteral("登记日期");
    // The flag picks the column here and the caption above; the two must change together, or a
    // refusal would name the wrong date.
    c.dateRange(f.byCollectionDate ? QStringLiteral("sfrq") : QStringLiteral("jzrq"), f.from,
                caption + QStringLiteral("从"), f.to, caption + QStringLiteral("到"));
    const std::optional<int> year = wholeNumber(f.year, QStringLiteral("费用所在年份"), fields::kYear);
    // A typed 0 means any year, just like blank text; the month below works the same way.
    if (year && *year != 0)
        c.add(QStringLiteral("nf = :nf"), QStringLiteral("nf"), *year);
    const std::optional<int> month = wholeNumber(f.month, QStringLiteral("费用所在月份"), fields::kMonth);
    if (month && *month != 0)
        c.add(QStringLiteral("yf = :yf"), QStringLiteral("yf"), *month);
    c.region(f.region, limit);
    c.exact(QStringLiteral("czy"), f.czy);
    c.exact(QStringLiteral("htbh"), f.htbh);
    // This filters rows before they are grouped. A contract with 100 and -100 still appears, with
    // total 0, while one whose rows are all 0 doesn't.
    c.add(QStringLiteral("ssje <> 0"));
    // One row per contract and tenant; a missing number or name reads as empty text, so the
    // pair is the row's key (the separator is a control character no key holds).
    return {db, QStringLiteral("htbh, fkxm, expr1001, hzkey"),
            QStringLiteral("from (select coalesce(htbh, '') as htbh, coalesce(fkxm, '') as fkxm, "
                           "coalesce(sum(ssje), 0) as expr1001, "
                           "coalesce(htbh, '') || '\x1f' || coalesce(fkxm, '') as hzkey from zf_fjsfhzb") +
                c.where() + QStringLiteral(" group by coalesce(htbh, ''), coalesce(fkxm, '')) tv_hz"),
            c.params(), QStringLiteral("hzkey")};
}

ListStatement contractLines(const QSqlDatabase &db, const QString &htbh, bool paidOnly,
                            const RegionLimit &limit)
{
    Conditions c;
    // Uses add and not exact, so the condition is there even for an empty number, which would
    // otherwise list the lines of every contract.
    c.add(QStringLiteral("htbh = :htbh"), QStringLiteral("htbh"), htbh);
    if (paidOnly)
        c.add(QStringLiteral("sfsk = :sfsk"), QStringLiteral("sfsk"), QStringLiteral("是"));
    // No region is chosen here, so this adds a condition for a limited operator alone.
    c.region(QString(), limit);
    // A contract's line carries its fee type and no fee name: it shows its type as its name.
    return {db,
            QStringLiteral("iid, zdlsh, nf, yf, sfsk, htbh, fjbh, ssqy, fjmc, fjlx, "
                           "coalesce(nullif(fymc, ''), fylx) as fymc, fylx, fkxm, dj, sl, ssje, jzrq, sfrq, czy, "
                           "sgdh, sjhm, bzsm, qtbzsm"),
            QStringLiteral("from zf_fjsfmxb") + c.where(), c.params()};
}

ListStatement meterLines(const QSqlDatabase &db, const MeterFilter &f, const RegionLimit &limit)
{
    Conditions c;
    c.unitPrefix(f.unit);
    c.exact(QStringLiteral("fkxm"), f.tenant);
    // The test is whether a number was typed, not whether it is nonzero: unlike in contractTotals,
    // a typed 0 looks for nf = 0.
    if (const std::optional<int> year = wholeNumber(f.year, QStringLiteral("年份"), fields::kYear))
        c.add(QStringLiteral("nf = :nf"), QStringLiteral("nf"), *year);
    if (const std::optional<int> month = wholeNumber(f.month, QStringLiteral("月份"), fields::kMonth))
        c.add(QStringLiteral("yf = :yf"), QStringLiteral("yf"), *month);
    // Trimming makes a region of mere spaces count as no choice.
    c.region(f.region.trimmed(), limit);
    // Both meter kinds share the table with other charges and are told apart by fee name; any kind
    // but Electricity reads as water.
    c.add(QStringLiteral("fymc = :fymc"), QStringLiteral("fymc"),
          f.kind == MeterKind::Electricity ? kElectricityName : kWaterName);
    return {db, QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb") + c.where(), c.params()};
}

} // namespace tv::queries
