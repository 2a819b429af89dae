/*
 * Reads the tenant, contract and charge data around one unit. Single rows are fetched at once,
 * while the lists are returned as descriptions (text, parameters, order) that a grid runs later.
 * chargeSums takes such a description and totals exactly the rows it lists.
 */
#include "leasing/data/rentalinfo.h"

namespace tv::leasing {

const QList<QStringList> &chargePageKinds()
{
    // A page is known by its position here, so reordering the groups moves their charges to other
    // pages.
    static const QList<QStringList> kinds{
        {QStringLiteral("租金")},
        {QStringLiteral("押金")},
        {QStringLiteral("水费(生活用水)"), QStringLiteral("水费(商业用水)"), QStringLiteral("电费(生活用电)"),
         QStringLiteral("电费(商业用电)"), QStringLiteral("气费")},
        {QStringLiteral("物业管理费"), QStringLiteral("空调费"), QStringLiteral("暖气费")},
        {QStringLiteral("其它")}};
    return kinds;
}

namespace {

std::optional<QSqlRecord> firstRow(const QSqlDatabase &db, const QString &sql, const Params &params)
{
    Query q(db, sql, params);
    q.exec();
    if (!q.next())
        return std::nullopt;
    // The record is returned by value and stays usable after the query is gone.
    return q.raw().record();
}

} // namespace

std::optional<QSqlRecord> tenantRow(const QSqlDatabase &db, qint64 iid)
{
    return firstRow(db, QStringLiteral("select * from zf_fkxxb where iid = :iid"),
                    {{QStringLiteral("iid"), iid}});
}

std::optional<QSqlRecord> contractRow(const QSqlDatabase &db, const QString &htbh)
{
    return firstRow(db, QStringLiteral("select * from zf_htb where htbh = :htbh"),
                    {{QStringLiteral("htbh"), htbh}});
}

LeasingList contractChargeLines(const QString &htbh, const QStringList &kinds)
{
    LeasingList l;
    l.params = {{QStringLiteral("htbh"), htbh}};
    QStringList terms;
    // Each kind gets its own placeholder: two kinds give "(fylx = :t0 or fylx = :t1)". The
    // brackets keep the or-terms inside the contract's condition. An empty list adds no condition,
    // so all lines of the contract are returned.
    for (int i = 0; i < kinds.size(); ++i) {
        terms << QStringLiteral("fylx = :t%1").arg(i);
        l.params.append({QStringLiteral("t%1").arg(i), kinds.at(i)});
    }
    l.fromWhere = QStringLiteral("from zf_fjsfmxb where htbh = :htbh");
    if (!terms.isEmpty())
        l.fromWhere += QStringLiteral(" and (") + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
    return l;
}

ChargeSums chargeSums(const QSqlDatabase &db, const LeasingList &lines)
{
    // Reusing the list's conditions and parameters keeps the sums in step with the grid. A list
    // without rows yields zeros through coalesce, not nulls.
    Query s(db,
            QStringLiteral("select coalesce(sum(ysfje),0) as due, coalesce(sum(ssje),0) as received, "
                           "coalesce(sum(wsje),0) as open ") +
                lines.fromWhere,
            lines.params);
    s.exec();
    if (!s.next())
        return {};
    return {Money::fromDb(s.value(QStringLiteral("due"))), Money::fromDb(s.value(QStringLiteral("received"))),
            Money::fromDb(s.value(QStringLiteral("open")))};
}

LeasingList unitContracts(const QString &fjbh)
{
    LeasingList l;
    l.select = QStringLiteral("h.iid as iid, h.htbh as htbh, h.khxm as khxm, h.khdh as khdh, h.ksrq as ksrq, "
                              "h.jsrq as jsrq, h.drq as drq, h.htzje as htzje, h.htzt as htzt, h.zje as zje, "
                              "r.fjbh as fjbh, r.fjmc as fjmc");
    // Adds h.zje2 to h.zje10; the first year's zje is already in the list above.
    for (int year = 2; year <= 10; ++year)
        l.select += QStringLiteral(", h.zje%1 as zje%1").arg(year);
    l.fromWhere = QStringLiteral("from zf_htb h join zf_htfjbr r on r.htbh = h.htbh where r.fjbh = :fjbh");
    l.params = {{QStringLiteral("fjbh"), fjbh}};
    l.order = QStringLiteral("htbh");
    return l;
}

LeasingList openContractLines(const QString &htbh)
{
    LeasingList l;
    // The brackets matter: without them the wsje condition would bring in open lines of every
    // contract. A line marked as collected still appears while its wsje is above 0.
    l.fromWhere = QStringLiteral("from zf_fjsfmxb where htbh = :htbh and (sfsk = :sfsk or wsje > :wsje)");
    l.params = {{QStringLiteral("htbh"), htbh},
                {QStringLiteral("sfsk"), QStringLiteral("否")},
                {QStringLiteral("wsje"), 0}};
    l.order = QStringLiteral("fjbh, nf, yf");
    return l;
}

} // namespace tv::leasing
