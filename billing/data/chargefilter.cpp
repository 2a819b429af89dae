/*
 * Translates a charge filter into a where clause with bound parameters and runs or prepares the
 * queries on zf_fjsfmxb that use it. The totals, the list and the document numbers all take their
 * condition from chargeWhere, so for the same filter and region limit they cover the same lines. A
 * condition added there reaches all three at once.
 */
#include "billing/data/chargefilter.h"

namespace tv::billing {

// A text that matches none of the three, an empty one included, sets no restriction.
// PaidState::Empty has no text here, so a caller has to set it directly.
PaidState paidStateFromText(const QString &text)
{
    const QString t = text.trimmed();
    if (t == QStringLiteral("是"))
        return PaidState::Yes;
    if (t == QStringLiteral("否"))
        return PaidState::No;
    if (t == QStringLiteral("部分收款"))
        return PaidState::Partial;
    return PaidState::All;
}

// Collects conditions in c and their values in w.params side by side; each placeholder needs a
// parameter of the same name. The fee type and contract number steps both add a condition in every
// case, so the text after "where" is never empty.
WhereClause chargeWhere(const ChargeFilter &f, const RegionLimit &limit)
{
    WhereClause w;
    QStringList c;
    // Fee types first: the (fylx, nf, yf) index bounds the scan.
    QStringList names;
    // One placeholder for each type: two types give :f0 and :f1, and later "fylx in (:f0,:f1)".
    for (int i = 0; i < f.feeTypes.size(); ++i) {
        names << QStringLiteral(":f%1").arg(i);
        w.params.append({QStringLiteral("f%1").arg(i), f.feeTypes[i]});
    }
    // Exclusions count only when no type is asked for by name. With neither list filled the
    // condition becomes 1 = 0, so a filter without fee types finds nothing rather than every line.
    if (names.isEmpty() && !f.feeTypesExcluded.isEmpty()) {
        QStringList excluded;
        for (int i = 0; i < f.feeTypesExcluded.size(); ++i) {
            excluded << QStringLiteral(":x%1").arg(i);
            w.params.append({QStringLiteral("x%1").arg(i), f.feeTypesExcluded[i]});
        }
        c << QStringLiteral("fylx <> '' and fylx not in (") + excluded.join(QLatin1Char(',')) +
                 QLatin1Char(')');
    } else if (names.isEmpty())
        c << QStringLiteral("1 = 0");
    else if (names.size() == 1)
        c << QStringLiteral("fylx = ") + names.first();
    else
        c << QStringLiteral("fylx in (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
    if (f.year) {
        c << QStringLiteral("nf = :nf");
        w.params.append({QStringLiteral("nf"), *f.year});
    }
    if (f.month) {
        c << QStringLiteral("yf = :yf");
        w.params.append({QStringLiteral("yf"), *f.month});
    }
    // Lines whose htbh is null stay out in both branches, since a like on null does not hold
    // either.
    if (f.htbhPrefix.trimmed().isEmpty()) {
        c << QStringLiteral("htbh is not null");
    } else {
        c << dialect::like(QStringLiteral("htbh"), QStringLiteral(":htbh"));
        w.params.append({QStringLiteral("htbh"), dialect::prefixPattern(f.htbhPrefix.trimmed())});
    }
    if (!f.fkxm.isEmpty()) {
        c << QStringLiteral("fkxm = :fkxm");
        w.params.append({QStringLiteral("fkxm"), f.fkxm});
    }
    // A date range of the screens keeps most of a fee type's lines (a year of several). Said to
    // SQLite's planner, it reads a list's first page along the list's order and stops after
    // the page, instead of sorting every line of the range; the totals still read the range.
    const QString dateCol = f.byCollectionDate ? QStringLiteral("sfrq") : QStringLiteral("jzrq");
    // Each bound works alone and includes its own day. Once one is set, lines without a date in
    // the chosen column drop out, because a comparison with null is not true. likelihood only
    // informs the planner and leaves the result of the comparison unchanged; SQLite requires its
    // second argument to be a constant.
    if (f.from.isValid()) {
        c << QStringLiteral("likelihood(%1 >= :d1, 0.9)").arg(dateCol);
        w.params.append({QStringLiteral("d1"), f.from});
    }
    if (f.to.isValid()) {
        c << QStringLiteral("likelihood(%1 <= :d2, 0.9)").arg(dateCol);
        w.params.append({QStringLiteral("d2"), f.to});
    }
    // For a limited operator the limit's region replaces the one chosen in the filter, so the
    // choice cannot widen what is seen.
    QString region = f.region;
    if (limit.limited())
        region = limit.region;
    if (!region.isEmpty() && region != kAllRegions) {
        c << QStringLiteral("ssqy = :ssqy");
        w.params.append({QStringLiteral("ssqy"), region});
    }
    if (!f.czy.isEmpty()) {
        c << QStringLiteral("czy = :czy");
        w.params.append({QStringLiteral("czy"), f.czy});
    }
    if (!f.skfs.isEmpty() && f.skfs != QStringLiteral("所有")) {
        c << QStringLiteral("skfs = :skfs");
        w.params.append({QStringLiteral("skfs"), f.skfs});
    }
    switch (f.paid) {
    case PaidState::Yes:
        c << QStringLiteral("sfsk = :sfsk");
        w.params.append({QStringLiteral("sfsk"), QStringLiteral("是")});
        break;
    case PaidState::No:
        c << QStringLiteral("sfsk = :sfsk");
        w.params.append({QStringLiteral("sfsk"), QStringLiteral("否")});
        break;
    // Part payment is read from the amounts, not from sfsk: 1000 due with ssje 400 and wsje 600
    // matches, while a line with either at 0 does not.
    case PaidState::Partial:
        c << QStringLiteral("wsje > 0 and ssje > 0");
        break;
    case PaidState::Empty:
        c << QStringLiteral("(sfsk is null or sfsk = '')");
        break;
    case PaidState::All:
        break;
    }
    w.sql = QStringLiteral("where ") + c.join(QStringLiteral(" and "));
    return w;
}

ChargeTotals chargeTotals(const QSqlDatabase &db, const ChargeFilter &f, const RegionLimit &limit)
{
    const WhereClause w = chargeWhere(f, limit);
    // A sum over no lines is null in SQL, hence the coalesce: an empty selection gives 0 for each
    // amount.
    Query q(
        db,
        QStringLiteral("select count(*) as n, coalesce(sum(ysfje),0) as expr1001, coalesce(sum(ssje),0) as "
                       "expr1002, coalesce(sum(wsje),0) as expr1003, coalesce(sum(ytyjje),0) as expr1004, "
                       "coalesce(sum(wtyjje),0) as expr1005 from zf_fjsfmxb ") +
            w.sql,
        w.params);
    q.exec();
    ChargeTotals t;
    if (q.next()) {
        t.lines = q.toLongLong(QStringLiteral("n"));
        t.ysfje = Money::fromDb(q.value(QStringLiteral("expr1001")));
        t.ssje = Money::fromDb(q.value(QStringLiteral("expr1002")));
        t.wsje = Money::fromDb(q.value(QStringLiteral("expr1003")));
        t.ytyjje = Money::fromDb(q.value(QStringLiteral("expr1004")));
        t.wtyjje = Money::fromDb(q.value(QStringLiteral("expr1005")));
    }
    return t;
}

// Nothing runs here. The statement carries only the from and where parts with their parameters;
// columns, order and paging are not set.
ListStatement chargeList(const QSqlDatabase &db, ChargeKind, const ChargeFilter &f, const RegionLimit &limit)
{
    const WhereClause w = chargeWhere(f, limit);
    ListStatement s;
    s.db = db;
    s.fromWhere = QStringLiteral("from zf_fjsfmxb ") + w.sql;
    s.params = w.params;
    return s;
}

// Refunds are found by djh in zf_yjtkb, part payments by qkdh in the kind's own table. A table
// name cannot be a bound parameter, so it is put into the text, while the document number is bound
// as :z.
ListStatement lineSubList(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh)
{
    const ChargeKindInfo &k = kindInfo(kind);
    ListStatement s;
    s.db = db;
    s.params = {{QStringLiteral("z"), zdlsh}};
    // Only the kind's own table is ever named (never input).
    s.fromWhere = k.refunds ? QStringLiteral("from zf_yjtkb where djh = :z")
                            : QStringLiteral("from %1 where qkdh = :z").arg(k.partPaymentTable);
    return s;
}

// The statement has neither distinct nor order by, so it yields one zdlsh for each matching line,
// in no promised order.
QStringList listedDocuments(const QSqlDatabase &db, const ChargeFilter &f, const RegionLimit &limit)
{
    const WhereClause w = chargeWhere(f, limit);
    return textColumn(db, QStringLiteral("select zdlsh from zf_fjsfmxb ") + w.sql, w.params);
}

} // namespace tv::billing
