// The row placer of the list grid on both engines: a row's place by counting one side of it,
// bounded in a long list; a row far from both ends expected where it stood while its side is
// counted by a statement of its own; a row near a known one placed from it; a row of a list
// being counted again placed from the last count.
#include "core/data/db.h"
#include "core/grid/rowplacer.h"
#include "support/testdb.h"

#include <QTest>

using namespace tv;

namespace {
constexpr int kRows = 1000;

// Lines whose contract column ties in 7 values.
void fillLines(const QSqlDatabase &db)
{
    exec(db,
         QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, nf, yf, ysfje, ssje, wsje, sfsk) "
                        "with recursive s(n) as (select 1 union all select n + 1 from s where n < :n) "
                        "select 'XZ' || cast(n as text), 'HT' || cast((n * 37) % 7 as text), 'F1', 2024, 1, n, "
                        "0, 0, '否' from s"),
         {{QStringLiteral("n"), kRows}});
}

ListStatement lines(const QSqlDatabase &db)
{
    return ListStatement{db, QStringLiteral("iid, htbh"), QStringLiteral("from zf_fjsfmxb where nf = :nf"),
                         {{QStringLiteral("nf"), 2024}}, QStringLiteral("iid")};
}

QList<keyset::Key> byContract()
{
    QList<keyset::Key> keys;
    keyset::parseOrder(QStringLiteral("htbh desc"), QStringLiteral("iid"), &keys);
    return keys;
}

// The sort key values of each row, in the list's order.
QList<RowPlacer::Row> orderedRows(const QSqlDatabase &db)
{
    QList<RowPlacer::Row> out;
    Query q(db, QStringLiteral("select htbh, iid from zf_fjsfmxb where nf = 2024 order by htbh desc, iid desc"));
    q.exec();
    while (q.next())
        out << RowPlacer::Row{q.value(0), q.value(1)};
    return out;
}
} // namespace

class TestGridRowPlacer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void counts()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db());
        const QList<RowPlacer::Row> rows = orderedRows(dm.db());
        const RowPlacer placer(lines(dm.db()), byContract());
        for (int at : {0, 1, 437, kRows - 1}) {
            QCOMPARE(placer.countBefore(rows[at]), qint64(at));
            QCOMPARE(placer.countAfter(rows[at]), qint64(kRows - 1 - at));
            QCOMPARE(placer.countBefore(rows[at], 100), qint64(std::min(at, 100)));
        }
        QCOMPARE(placer.countBetween(rows[200], rows[260], 1000), qint64(60));
        QCOMPARE(placer.countBetween(rows[200], rows[260], 25), qint64(25));
        QCOMPARE(placer.countBetween(rows[260], rows[200], 1000), qint64(0));
        // The planner's estimate on PostgreSQL (none on SQLite).
        QCOMPARE(placer.estimateBefore(rows[500]) >= 0, isPostgres(dm.db()));
        QCOMPARE(placer.estimateAfter(rows[500]) >= 0, isPostgres(dm.db()));
    }

    void place_data()
    {
        QTest::addColumn<int>("at");           // the row's true place
        QTest::addColumn<bool>("longList");    // long enough to be counted only up to the bound
        QTest::addColumn<bool>("provisional"); // a place may be only expected
        QTest::addColumn<bool>("countPending");
        QTest::addColumn<int>("near");         // where it stood before (-1: unknown)
        QTest::addColumn<int>("hint");         // a row whose place is known (-1: none)
        QTest::addColumn<bool>("expected");    // shown where expected, its side counted elsewhere
        QTest::addColumn<bool>("exact");       // placed where it belongs at once
        QTest::newRow("short list") << 612 << false << true << false << -1 << -1 << false << true;
        QTest::newRow("long list, near the top") << 30 << true << true << false << -1 << -1 << false << true;
        QTest::newRow("long list, near the end") << 980 << true << true << false << -1 << -1 << false << true;
        QTest::newRow("long list, far from both ends")
            << 612 << true << true << false << 700 << -1 << true << false;
        QTest::newRow("long list, near a known row") << 612 << true << true << false << -1 << 590 << false << true;
        QTest::newRow("long list, at the known row") << 612 << true << true << false << -1 << 612 << false << true;
        QTest::newRow("long list, counted from the end")
            << 900 << true << false << false << 800 << -1 << false << true;
        QTest::newRow("being counted again, near the end")
            << 985 << true << true << true << -1 << -1 << false << true;
    }
    void place()
    {
        QFETCH(int, at);
        QFETCH(bool, longList);
        QFETCH(bool, provisional);
        QFETCH(bool, countPending);
        QFETCH(int, near);
        QFETCH(int, hint);
        QFETCH(bool, expected);
        QFETCH(bool, exact);
        tvtest::TestDataModule dm;
        fillLines(dm.db());
        const QList<RowPlacer::Row> rows = orderedRows(dm.db());
        const RowPlacer placer(lines(dm.db()), byContract());
        RowPlacer::Situation s;
        s.count = countPending ? 256 : kRows; // counted up to a bound so far
        s.countPending = countPending;
        s.lastCount = kRows;
        s.provisional = provisional;
        s.elsewhere = true;
        s.longFrom = longList ? 100 : 2 * kRows;
        s.bound = 50;
        const RowPlacer::Placement p =
            placer.place(rows[at], s, near, hint >= 0 ? &rows[hint] : nullptr, hint);
        QCOMPARE(p.expected, expected);
        if (exact)
            QCOMPARE(p.row, at);
        QCOMPARE(p.provisional, expected || countPending);
        QCOMPARE(p.assumedCount, countPending ? kRows : -1);
        if (expected) {
            // Shown where it stood, within the rows the bound leaves; its side's count gives
            // its place.
            QCOMPARE(p.row, near);
            Query q(dm.db(), p.sideCount, p.sideParams);
            q.exec();
            QVERIFY(q.next());
            const qint64 counted = q.value(0).toLongLong();
            QCOMPARE(p.fromEnd ? kRows - 1 - counted : counted, qint64(at));
        }
    }
};

QTEST_MAIN(TestGridRowPlacer)
#include "tst_gridrowplacer.moc"
