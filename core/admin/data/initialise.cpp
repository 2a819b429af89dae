#include "initialise.h"

#include "core/admin/data/refusedfields.h"
#include "core/data/db.h"
#include "core/base/error.h"
#include "core/data/logincontext.h"

namespace tv::admin {

const QStringList &initialisedTables()
{
    // Fixed list: the names go into the statements as they stand.
    static const QStringList t{
        QStringLiteral("jf_qyb"),
        QStringLiteral("zf_fjfzszb"),
        QStringLiteral("zf_fjb"),
        QStringLiteral("zf_fjczbakb"),
        QStringLiteral("zf_fjsfhzb"),
        QStringLiteral("zf_fjsfmxb"),
        QStringLiteral("zf_fjsfmxlsb"),
        QStringLiteral("zf_fkxxb"),
        QStringLiteral("zf_sdb"),
        QStringLiteral("zf_spjhb"),
        QStringLiteral("zf_ydb"),
        QStringLiteral("zf_htb"),
        QStringLiteral("zf_fjwpb"),
        QStringLiteral("zf_yjtkb"),
        QStringLiteral("zf_ywyb"),
        QStringLiteral("zf_htfjbr"),
        QStringLiteral("zf_htfjb"),
        // Rows that belong to the rows above: numbering restarts on the emptied tables, so
        // these would otherwise attach themselves to new documents with reused numbers.
        QStringLiteral("zf_myysb"),
        QStringLiteral("zf_xjb"),
        QStringLiteral("zf_cwb"),
        QStringLiteral("zf_cwsmb"),
        QStringLiteral("x_hkb"),
        QStringLiteral("x_hkbwy"),
        QStringLiteral("x_hkbsdq"),
        QStringLiteral("zf_tpb"),
        QStringLiteral("zf_fktpb"),
    };
    return t;
}

void initialiseSystem(const QSqlDatabase &main, const QSqlDatabase &local)
{
    // The local statement runs in a transaction that commits only after the main one did.
    Transaction localTx(local);
    exec(local, QStringLiteral("delete from zf_fjsfmxlsb"));
    Transaction tx(main);
    for (const QString &t : initialisedTables())
        exec(main, QStringLiteral("delete from %1").arg(t));
    // The region list's system default, which the parameters screen keeps.
    exec(main, QStringLiteral("insert into zf_fjfzszb (fzbz, fznr) values (:b, :n)"),
         {{QStringLiteral("b"), QStringLiteral("所属区域")}, {QStringLiteral("n"), kAllRegions}});
    tx.commit();
    // The main data is cleared now. The local statement already holds the local write lock,
    // so its commit fails only when the disk does; the staging lines are then deleted once
    // more on their own, so that the initialisation still ends whole. Only when that fails
    // too is the operator told that the staging lines are left.
    try {
        localTx.commit();
    } catch (const Error &) {
        try {
            exec(local, QStringLiteral("delete from zf_fjsfmxlsb"));
        } catch (const Error &e) {
            throw Error(QStringLiteral("业务数据已清除，但本地收款暂存数据没有清除：%1").arg(e.message()));
        }
    }
}

int parseClearingYear(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        throw FieldError(QStringLiteral("年份不能为空！"), fields::kClearingYear);
    bool ok = false;
    const int year = t.toInt(&ok);
    if (!ok || year < 1 || year > 9999)
        throw FieldError(QStringLiteral("年份必须是数字！"), fields::kClearingYear);
    return year;
}

int clearOldUtilityLines(const QSqlDatabase &db, int year)
{
    return exec(db, QStringLiteral("delete from zf_fjsfmxb where sflx in (:s1, :s2, :s3) and nf < :nf"),
                {{QStringLiteral("s1"), QStringLiteral("电费")},
                 {QStringLiteral("s2"), QStringLiteral("水费")},
                 {QStringLiteral("s3"), QStringLiteral("热水费")},
                 {QStringLiteral("nf"), year}});
}

} // namespace tv::admin
