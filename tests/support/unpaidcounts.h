#pragma once
// The counts of unpaid receivable lines that the main database keeps per region and period
// (tv_unpaid_lines), checked against the same counts taken from the lines.
#include "core/data/db.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tvtest {

// Every region and period whose kept count differs from the number of its unpaid lines, as
// "region year-month: kept k, lines n"; empty when they agree. Kept rows at 0 count as none.
// Lines without a region count under '', without a month under month 99, without a year not.
inline QString unpaidCountsDiffer(const QSqlDatabase &db)
{
    auto read = [&](const QString &sql, const tv::Params &params) {
        QMap<QString, qint64> out;
        tv::Query q(db, sql, params);
        q.exec();
        while (q.next())
            out[QStringLiteral("%1 %2-%3").arg(q.str(0), q.str(1), q.str(2))] = q.value(3).toLongLong();
        return out;
    };
    const QMap<QString, qint64> kept =
        read(QStringLiteral("select ssqy, nf, yf, n from tv_unpaid_lines where n <> 0"), {});
    const QMap<QString, qint64> lines =
        read(QStringLiteral(
                 "select coalesce(ssqy, ''), nf, coalesce(yf, 99), count(*) from zf_fjsfmxb "
                 "where sfsk = :no and nf is not null group by coalesce(ssqy, ''), nf, coalesce(yf, 99)"),
             {{QStringLiteral("no"), QStringLiteral("否")}});
    QStringList out;
    QStringList keys = kept.keys() + lines.keys();
    keys.removeDuplicates();
    keys.sort();
    for (const QString &k : keys)
        if (kept.value(k) != lines.value(k))
            out << QStringLiteral("%1: kept %2, lines %3").arg(k).arg(kept.value(k)).arg(lines.value(k));
    return out.join(QStringLiteral("; "));
}

// The statements that take the kept counts and their triggers away again, leaving a main
// database as it was before it kept them ("sqlite:"/"pg:" name the engine a statement is for).
inline QStringList withoutUnpaidCounts()
{
    return {QStringLiteral("sqlite: drop trigger tv_unpaid_lines_insert"),
            QStringLiteral("sqlite: drop trigger tv_unpaid_lines_delete"),
            QStringLiteral("sqlite: drop trigger tv_unpaid_lines_update"),
            QStringLiteral("pg: drop function tv_count_unpaid_lines() cascade"),
            QStringLiteral("pg: drop function tv_add_unpaid_changes() cascade"),
            QStringLiteral("pg: drop table tv_unpaid_changes"),
            QStringLiteral("pg: drop table tv_unpaid_flush"),
            QStringLiteral("drop table tv_unpaid_lines")};
}

} // namespace tvtest
