#include "billing/data/markpaid.h"

#include "billing/data/chargestore.h"
#include "core/base/error.h"

namespace tv::billing {

namespace {

// The lines of a clause that owe money.
const QString kOwes = QStringLiteral(" and (coalesce(sfsk, '') = '否' or wsje > 0)");
// The lines of a clause collected with an unpaid rest.
const QString kCollectedWithRest = QStringLiteral(" and coalesce(sfsk, '') <> '否' and wsje > 0");

// The condition of a WhereClause without its leading "where ".
QString conditionOf(const WhereClause &w)
{
    const QString t = w.sql.trimmed();
    return t.startsWith(QLatin1String("where "), Qt::CaseInsensitive) ? t.mid(6) : t;
}

Params withParams(Params ps, std::initializer_list<std::pair<QString, QVariant>> more)
{
    for (const auto &p : more)
        ps.append(p);
    return ps;
}

// The current line alone: it must still be there, be of the operator's region and owe money.
void checkCurrentLine(const QSqlDatabase &db, const WhereClause &w, const Operator &op)
{
    Query q(db, QStringLiteral("select ssqy, sfsk, wsje from zf_fjsfmxb ") + w.sql, w.params);
    q.exec();
    bool found = false, owes = false;
    while (q.next()) {
        found = true;
        op.requireRegion(q.str(QStringLiteral("ssqy")));
        owes = owes || owesMoney(q.str(QStringLiteral("sfsk")), Money::fromDb(q.value(QStringLiteral("wsje"))));
    }
    if (!found)
        throw Error(kLineGoneMessage);
    if (!owes)
        throw Error(kLinePaidUpMessage);
}

} // namespace

bool owesMoney(const QString &sfsk, const Money &wsje)
{
    return sfsk == kNo || wsje > Money();
}

MarkedLines chargeScreenLines(const QSqlDatabase &db, ChargeKind kind, const ChargeFilter &filter,
                              const std::optional<QStringList> &keys, bool current)
{
    ChargeFilter f = filter;
    // Never more than the kind's own lines.
    f.feeTypes = feeTypesOf(kind);
    if (f.feeTypes.isEmpty())
        f.feeTypesExcluded = feeTypesNotOther();
    // The region limit is the marking's own.
    MarkedLines m{chargeWhere(f, RegionLimit{kAllRegions}), current};
    if (keys) {
        m.where.sql += QStringLiteral(" and zdlsh in (%1)")
                           .arg(dialect::textListValues(engineOf(db), QStringLiteral(":keys")));
        m.where.params.append({QStringLiteral("keys"), dialect::textListParam(*keys)});
    }
    return m;
}

int markPaid(const QSqlDatabase &db, const MarkedLines &lines, const QDate &date, const Operator &op)
{
    op.require(kRightPaidState);
    if (!date.isValid())
        throw FieldError(QStringLiteral("收费日期不是有效的日期（yyyy-MM-dd）！"), QStringLiteral("sfrq"));
    WhereClause w = lines.where;
    const RegionLimit limit = op.limit();
    if (!lines.current && limit.limited()) {
        w.sql += limit.condition(QStringLiteral("ssqy"), QStringLiteral("mark_ssqy"));
        w.params.append({QStringLiteral("mark_ssqy"), limit.region});
    }
    const QString owing = w.sql + kOwes;
    const Params dated = withParams(w.params, {{QStringLiteral("mark_d"), date}});

    return retryOnConflict(db, [&] {
        Transaction tx(db);
        // One lock order: the lines, then their summaries. What decides is read after.
        lockRows(db, QStringLiteral("zf_fjsfmxb"), conditionOf(w), w.params);
        lockRows(db, QStringLiteral("zf_fjsfhzb"),
                 QStringLiteral("zdlsh in (select zdlsh from zf_fjsfmxb ") + w.sql + QLatin1Char(')'), w.params);
        if (lines.current)
            checkCurrentLine(db, w, op);

        // A collected line's rest is a part payment of the date, in its kind's table.
        for (const ChargeKind kind : {ChargeKind::Rent, ChargeKind::Property, ChargeKind::Utility}) {
            Params ps = withParams(dated, {{QStringLiteral("mark_name"), op.name}});
            QStringList types;
            const QStringList fees = feeTypesOf(kind);
            for (int i = 0; i < fees.size(); ++i) {
                types << QStringLiteral(":mark_t%1").arg(i);
                ps.append({QStringLiteral("mark_t%1").arg(i), fees.at(i)});
            }
            exec(db,
                 QStringLiteral("insert into %1 (qkdh, htbh, fjbh, fjmc, zy, hkje, drq, czy) select zdlsh, htbh, "
                                "'', '', '', wsje, :mark_d, :mark_name from zf_fjsfmxb ")
                         .arg(partPaymentTable(kind)) +
                     w.sql + kCollectedWithRest + QStringLiteral(" and fylx in (%1)").arg(types.join(u',')),
                 ps);
        }

        // The summaries take what their marked lines receive (a cashier's document, numbered
        // per unit, has a summary per unit), read before the lines change.
        const QString received =
            QStringLiteral("(select coalesce(sum(coalesce(wsje, 0)), 0) from zf_fjsfmxb ") + owing +
            QStringLiteral(" and zdlsh = zf_fjsfhzb.zdlsh and (substr(zf_fjsfhzb.zdlsh, 1, 2) <> 'SF' or "
                           "coalesce(fjbh, '') = coalesce(zf_fjsfhzb.fjbh, '')))");
        exec(db,
             QStringLiteral(
                 "update zf_fjsfhzb set sfrq = case when coalesce(sfsk, '') = '否' then :mark_d else "
                 "sfrq end, sfsk = case when coalesce(sfsk, '') = '否' then '是' else sfsk end, ") +
                 receivedBy(db, u'+', received) +
                 QStringLiteral(" where zdlsh in (select zdlsh from zf_fjsfmxb ") + owing + QLatin1Char(')'),
             dated);

        const int n =
            exec(db,
                 QStringLiteral(
                     "update zf_fjsfmxb set skr = case when coalesce(sfsk, '') = '否' then :mark_name else "
                     "skr end, sfrq = case when coalesce(sfsk, '') = '否' then :mark_d else sfrq end, "
                     "sfsk = case when coalesce(sfsk, '') = '否' then '是' else sfsk end, ") +
                     dialect::changeAmount(engineOf(db), QStringLiteral("ssje"), u'+',
                                           QStringLiteral("coalesce(wsje, 0)")) +
                     QStringLiteral(", wsje = 0 ") + owing,
                 withParams(dated, {{QStringLiteral("mark_name"), op.name}}));
        if (n == 0 && !lines.current &&
            scalar(db, QStringLiteral("select 1 from zf_fjsfmxb ") + w.sql + QStringLiteral(" limit 1"), w.params)
                .isValid())
            throw Error(kLinesPaidUpMessage);
        tx.commit();
        return n;
    });
}

} // namespace tv::billing
