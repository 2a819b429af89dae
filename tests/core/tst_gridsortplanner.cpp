// The sort planner of the list grid on both engines: which title sorts the engine would sort
// the whole list for, the whole order read as row keys, and rows read back by those keys.
#include "core/data/db.h"
#include "core/grid/sortplanner.h"
#include "gridfixtures.h"
#include "support/testdb.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace tv;
using tvtest::fieldsOf;

namespace {
// 300 lines whose remark and amount columns tie often and hold NULLs.
void fillLines(const QSqlDatabase &db)
{
    exec(db, QStringLiteral(
                 "insert into zf_fjsfmxb (zdlsh, htbh, fjbh, nf, yf, ysfje, ssje, wsje, sfsk, bzsm) "
                 "with recursive s(n) as (select 1 union all select n + 1 from s where n < 300) "
                 "select 'XZ' || cast(n as text), 'HT' || cast((n * 37) % 5 as text), 'F1', 2024, 1, n, "
                 "(n % 3) * 1.5, 0, '否', case when n % 3 = 0 then null else 'R' || cast((n * 11) % 4 as text) end "
                 "from s"));
}

ListStatement lines(const QSqlDatabase &db)
{
    return ListStatement{db, QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb where zdlsh like :p"),
                         {{QStringLiteral("p"), QStringLiteral("XZ%")}}, QStringLiteral("iid")};
}

QList<SortKey> keysOf(const QString &spec)
{
    QList<SortKey> keys;
    for (const QString &part : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList w = part.trimmed().split(QLatin1Char(' '));
        keys << SortKey{w[0], w.value(1) == QLatin1String("desc") ? Qt::DescendingOrder : Qt::AscendingOrder};
    }
    return keys;
}

QList<qint64> orderedKeys(const QSqlDatabase &db, const QString &spec)
{
    QList<qint64> out;
    Query q(db, QStringLiteral("select iid from zf_fjsfmxb order by ") + spec +
                    (spec.endsWith(QLatin1String(" desc")) ? QStringLiteral(", iid desc") : QStringLiteral(", iid")));
    q.exec();
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}
} // namespace

class TestGridSortPlanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void wholeListAndOrder_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("wholeList");
        QTest::newRow("no index, nulls") << QStringLiteral("bzsm desc") << true;
        QTest::newRow("two columns, no index") << QStringLiteral("ssje desc, bzsm") << true;
        QTest::newRow("row key") << QStringLiteral("iid desc") << false;
    }
    void wholeListAndOrder()
    {
        QFETCH(QString, spec);
        QFETCH(bool, wholeList);
        tvtest::TestDataModule dm;
        fillLines(dm.db());
        const ListStatement list = lines(dm.db());
        const SortPlanner planner(list, fieldsOf(list), 64);
        const QString jit =
            isPostgres(dm.db()) ? scalar(dm.db(), QStringLiteral("show jit")).toString() : QString();
        QCOMPARE(planner.sortsWholeList(keysOf(spec)), wholeList);
        // Asking PostgreSQL's planner leaves the connection's planner settings as they were, also
        // when the plan cannot be had (the sort reports that).
        if (isPostgres(dm.db())) {
            QCOMPARE(scalar(dm.db(), QStringLiteral("show enable_sort")).toString(), QStringLiteral("on"));
            QCOMPARE(scalar(dm.db(), QStringLiteral("show jit")).toString(), jit);
            const ListStatement broken{dm.db(), QStringLiteral("*"),
                                       QStringLiteral("from zf_fjsfmxb where nf = :p"),
                                       {{QStringLiteral("p"), QStringLiteral("abc")}}, QStringLiteral("iid")};
            QVERIFY(!SortPlanner(broken, fieldsOf(list), 64).sortsWholeList(keysOf(spec)));
            QCOMPARE(scalar(dm.db(), QStringLiteral("show enable_sort")).toString(), QStringLiteral("on"));
            QCOMPARE(scalar(dm.db(), QStringLiteral("show jit")).toString(), jit);
        }
        const std::vector<qint64> order = planner.readOrder(dm.db(), keysOf(spec));
        QCOMPARE(QList<qint64>(order.begin(), order.end()), orderedKeys(dm.db(), spec));

        // Rows read back by keys come in the keys' order; a row gone since is left out.
        exec(dm.db(), QStringLiteral("delete from zf_fjsfmxb where iid = :i"), {{QStringLiteral("i"), order[5]}});
        const auto rows = planner.readRows(order.data(), order.data() + 10);
        QCOMPARE(int(rows.size()), 9);
        const int ki = fieldsOf(list).indexOf(QStringLiteral("iid"));
        for (int i = 0, k = 0; i < 10; ++i) {
            if (i == 5)
                continue;
            QCOMPARE(rows[size_t(k++)].value(ki).toLongLong(), order[size_t(i)]);
        }
    }

    // What the planner does not sort whole: a field the list does not carry, no sort at all,
    // a list read inside a transaction on PostgreSQL; a cancelled read stops with an error.
    void refusals()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db());
        const ListStatement list = lines(dm.db());
        const SortPlanner planner(list, fieldsOf(list), 64);
        QVERIFY(!planner.sortsWholeList(keysOf(QStringLiteral("nosuchfield"))));
        QVERIFY(!planner.sortsWholeList({}));
        QVERIFY(!planner.sortsWholeList(keysOf(QStringLiteral("bzsm; drop table zf_fjsfmxb"))));
        if (isPostgres(dm.db())) {
            Transaction tx(dm.db());
            QVERIFY(!planner.sortsWholeList(keysOf(QStringLiteral("bzsm"))));
        }
        const std::atomic<bool> cancel{true};
        QVERIFY_THROWS_EXCEPTION(Error, planner.readOrder(dm.db(), keysOf(QStringLiteral("bzsm")), &cancel));
    }
};

QTEST_MAIN(TestGridSortPlanner)
#include "tst_gridsortplanner.moc"
