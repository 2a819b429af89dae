// A long list whose count and footer sums are read off the window thread: the footer and the
// count come from one aggregate, the last row is reached before the count is in, and a sort
// that no index serves shows its first rows before the whole order is read.
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "support/testdb.h"

#include <QProgressDialog>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tv;

namespace {
// Receivable lines iid 1..count of 2024, amounts in a repeating pattern.
void fillLines(const QSqlDatabase &db, int count, int firstMonth = 1)
{
    exec(db,
         QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, nf, yf, ysfje, ssje, wsje, sfsk, bzsm) "
                        "with recursive s(n) as (select 1 union all select n + 1 from s where n < :count) "
                        "select 'XZ' || cast(n + 1000000 as text), 'HT' || cast((n * 7919) % 1000 as text), "
                        "'F1', 2024, :m, (n % 1000) * 0.25, (n % 400) * 0.5, 0, '否', "
                        "'R' || cast((n * 13) % 97 as text) from s"),
         {{QStringLiteral("count"), count}, {QStringLiteral("m"), firstMonth}});
}

QList<GridColumn> columns()
{
    GridColumn due = gridColumn(QStringLiteral("ysfje"), QStringLiteral("应收费金额"));
    due.footerSum = true;
    GridColumn got = gridColumn(QStringLiteral("ssje"), QStringLiteral("金额"));
    got.footerSum = true;
    return {gridColumn(QStringLiteral("iid"), QStringLiteral("iid")), due, got,
            gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注说明"))};
}

Money sumOf(const QSqlDatabase &db, const QString &field)
{
    return Money::fromDb(scalar(db, QStringLiteral("select sum(%1) from zf_fjsfmxb").arg(field)));
}

struct AsyncFrom {
    int before = GridModel::asyncTotalsFrom();
    explicit AsyncFrom(int rows) { GridModel::setAsyncTotalsFrom(rows); }
    ~AsyncFrom() { GridModel::setAsyncTotalsFrom(before); }
};
} // namespace

class TestGridLongList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // The count and the footer sums are one answer: when the rows past those counted at once
    // come in, the footer holds its sums already.
    void countAndSumsTogether()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        AsyncFrom async(1000);
        TGrid g;
        g.setColumns(columns());
        GridModel *m = g.gridModel();
        bool summedWhenCounted = false;
        Money dueWhenCounted = Money::fromCents(-1);
        connect(m, &QAbstractItemModel::rowsInserted, this, [&] {
            summedWhenCounted = !m->sumPending(QStringLiteral("ysfje")) && !m->sumPending(QStringLiteral("ssje"));
            dueWhenCounted = m->amount(QStringLiteral("ysfje"));
        });
        for (int pass = 0; pass < 2; ++pass) { // opened, then refreshed after a change
            summedWhenCounted = false;
            if (pass == 0)
                g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
            else
                g.refresh();
            QVERIFY(m->countPending());
            QTRY_VERIFY_WITH_TIMEOUT(!m->countPending(), 20000);
            QCOMPARE(m->rowCount(), 3000 + pass * 10);
            QVERIFY(summedWhenCounted);
            QCOMPARE(dueWhenCounted, sumOf(dm.db(), QStringLiteral("ysfje")));
            QVERIFY(!m->sumPending());
            QCOMPARE(m->amount(QStringLiteral("ssje")), sumOf(dm.db(), QStringLiteral("ssje")));
            fillLines(dm.db(), 10, 2);
        }
    }

    // Ctrl+End before the count is in shows the last row at once, read from the end, at the
    // expected end (the rows counted so far when the list was never counted; its last count
    // when it is read again); the count moves it to its true place when it comes in.
    void lastRowBeforeTheCount_data()
    {
        QTest::addColumn<bool>("counted"); // the list was counted before (a refresh)
        QTest::addColumn<int>("added");    // rows added since
        QTest::newRow("never counted") << false << 0;
        QTest::newRow("read again, same rows") << true << 0;
        QTest::newRow("read again, rows added") << true << 7;
    }
    void lastRowBeforeTheCount()
    {
        QFETCH(bool, counted);
        QFETCH(int, added);
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        AsyncFrom async(1000);
        TGrid g;
        g.resize(600, 400);
        g.setColumns(columns());
        GridModel *m = g.gridModel();
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        if (counted) {
            QTRY_VERIFY_WITH_TIMEOUT(!m->countPending(), 20000);
            if (added)
                fillLines(dm.db(), added, 2);
            g.refresh();
        }
        const int total = 3000 + added;
        const int expectedEnd = counted ? 3000 : 1024;
        QVERIFY(m->countPending());
        QSignalSpy moved(m, &GridModel::placesMoved);
        g.setFocus();
        QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(m->countPending()); // not waited for
        QCOMPARE(g.currentRowIndex(), expectedEnd - 1);
        QCOMPARE(g.currentKey().toInt(), total);
        QCOMPARE(m->value(expectedEnd - 2, QStringLiteral("iid")).toInt(), total - 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m->countPending(), 20000);
        QCOMPARE(m->rowCount(), total);
        QCOMPARE(g.currentRowIndex(), total - 1);
        QCOMPARE(g.currentKey().toInt(), total);
        QCOMPARE(moved.size(), total == expectedEnd ? 0 : 1);
        for (int r : {0, 255, 256, 1023, 1024, total - 300, total - 2, total - 1})
            QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), r + 1);
    }

    // A sort that no index serves shows its first rows, read on their own, while the whole
    // order is still being read; the rows then follow the whole order.
    void unindexedSortShowsFirstRows()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 600);
        const int threshold = GridModel::offThreadSortFrom();
        GridModel::setOffThreadSortFrom(0);
        auto restore = qScopeGuard([threshold] { GridModel::setOffThreadSortFrom(threshold); });
        TGrid g;
        g.resize(600, 400);
        g.setColumns(columns());
        GridModel *m = g.gridModel();
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        const QList<SortKey> keys{{QStringLiteral("bzsm"), Qt::DescendingOrder}};
        QVERIFY(m->sortNeedsWholeList(keys));
        QList<int> expected;
        {
            Query q(dm.db(), QStringLiteral("select iid from zf_fjsfmxb order by bzsm desc, iid desc"));
            q.exec();
            while (q.next())
                expected << q.value(0).toInt();
        }
        // Looked at while the busy indicator waits for the whole order.
        QList<int> shownMeanwhile;
        bool orderedMeanwhile = true;
        QTimer::singleShot(0, &g, [&] {
            orderedMeanwhile = m->hasSortedOrder();
            for (int r = 0; r < 20; ++r)
                shownMeanwhile << m->value(r, QStringLiteral("iid")).toInt();
        });
        g.setSortKeys(keys);
        QVERIFY(!orderedMeanwhile);
        QCOMPARE(shownMeanwhile, expected.mid(0, 20));
        QVERIFY(m->hasSortedOrder());
        for (int r : {0, 19, 300, 599})
            QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), expected[r]);
    }

    // Paged through from the top to the end and back, the list keeps a bounded number of row
    // places, and every page still reads its own rows.
    void pagedThroughKeepsBoundedPlaces()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 20000);
        AsyncFrom async(1000000); // counted at once
        TGrid g;
        g.setColumns(columns());
        GridModel *m = g.gridModel();
        m->setPageSize(16);
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        QCOMPARE(m->rowCount(), 20000);
        for (int r = 0; r < 20000; r += 16)
            QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), r + 1);
        QCOMPARE(m->placesKnown(), GridModel::kMostKnownPlaces);
        for (int r : {19999, 10007, 3, 15000, 64, 19000})
            QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), r + 1);
        QVERIFY(m->placesKnown() <= GridModel::kMostKnownPlaces);
    }
};

QTEST_MAIN(TestGridLongList)
#include "tst_gridlonglist.moc"
