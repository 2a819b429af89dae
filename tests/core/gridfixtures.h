#pragma once
// The charge lines and columns the grid tests list.
#include "core/data/db.h"
#include "core/grid/grid.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tvtest {

// Receivable lines iid 1..count: htbh repeats in a scrambled order, every fifth line ticked,
// every seventh without a remark.
inline void fillLines(const QSqlDatabase &db, int count)
{
    // Each line goes into every index of the table: on SQLite a page cache that holds them
    // keeps the fill from spilling pages to the log and reading them back (200,000 lines in
    // about half the time). The connection's own cache size comes back after the fill.
    const bool sqlite = !tv::isPostgres(db);
    const int cache = sqlite ? tv::scalar(db, QStringLiteral("pragma cache_size")).toInt() : 0;
    if (sqlite)
        tv::exec(db, QStringLiteral("pragma cache_size = -131072"));
    tv::exec(
        db,
        QStringLiteral(
            "insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fkxm, nf, yf, ysfje, ssje, wsje, jzrq, sfxz, sfsk, bzsm) "
            "with recursive s(n) as (select 1 union all select n + 1 from s where n < :count) "
            "select 'XZ' || cast(n + 1000000 as text), 'HT' || cast((n * 7919) % 1000 + 1000 as text), "
            "'F' || cast(n % 50 as text), '张三' || cast(n as text), 2024, n % 12 + 1, "
            "(n % 1000) * 0.25, (n % 400) * 0.5, 1.5, :d, n % 5 = 0, '否', "
            "case when n % 7 = 0 then null else '备注' || cast(n as text) end from s"),
        {{QStringLiteral("count"), count}, {QStringLiteral("d"), QDate(2024, 3, 1)}});
    if (sqlite)
        tv::exec(db, QStringLiteral("pragma cache_size = %1").arg(cache));
}

// The output columns of a list's statement.
inline QSqlRecord fieldsOf(const tv::ListStatement &list)
{
    tv::Query q(list.db, list.text() + QStringLiteral(" limit 1"), list.params);
    q.exec();
    return q.raw().record();
}

inline QList<tv::GridColumn> lineColumns()
{
    using tv::GridColumn;
    GridColumn no{QString(), QStringLiteral("序号"), 40, true, true, false, false, {}};
    GridColumn tick{QStringLiteral("sfxz"), QStringLiteral("选择"), 40, true, false, true, false, {}};
    GridColumn paid{QStringLiteral("sfsk"), QStringLiteral("收款否"), 80, true, true, false, false, {}};
    GridColumn contract{QStringLiteral("htbh"), QStringLiteral("合同编号"), 80, true, true, false, false, {}};
    GridColumn hidden{QStringLiteral("fjbh"), QStringLiteral("编号"), 80, false, true, false, false, {}};
    GridColumn due{QStringLiteral("ysfje"), QStringLiteral("应收费金额"), 80, true, true, false, true,
                   QStringLiteral("0.00")};
    GridColumn got{QStringLiteral("ssje"), QStringLiteral("金额"), 80, true, true, false, true, {}};
    GridColumn remark{QStringLiteral("bzsm"), QStringLiteral("备注说明"), 120, true, false, false, false, {}};
    return {no, tick, paid, contract, hidden, due, got, remark};
}

} // namespace tvtest
