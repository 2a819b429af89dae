// A long list whose count and footer sums are read off the window thread: the footer and the
// count come from one aggregate, the last row is reached before the count is in, and a sort
// that no index serves shows its first rows before the whole order is read.
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "support/testdb.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMutex>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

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

// Holds the statements its rule picks, on whichever thread runs them, until the rule no longer
// picks them. A statement held longer than a test waits is let go of and noted (timedOut):
// held on the window thread it would otherwise never come back.
class StatementHold : public StatementObserver {
public:
    using Rule = std::function<bool(const QSqlDatabase &, const QString &)>;
    explicit StatementHold(Rule rule) : m_rule(std::move(rule)) { setStatementObserver(this); }
    ~StatementHold() override
    {
        setStatementObserver(nullptr);
        letGoAll();
        QMutexLocker lock(&m_lock);
        while (m_held > 0)
            m_changed.wait(&m_lock);
    }
    void beforeStatement(const QSqlDatabase &db, const QString &sql) override
    {
        QMutexLocker lock(&m_lock);
        if (!m_rule || !m_rule(db, sql))
            return;
        ++m_held;
        ++m_seen;
        m_changed.wakeAll();
        QDeadlineTimer deadline(8000);
        while (m_rule && m_rule(db, sql))
            if (!m_changed.wait(&m_lock, deadline)) {
                m_timedOut = true;
                break;
            }
        --m_held;
        m_changed.wakeAll();
    }
    void setRule(Rule rule)
    {
        QMutexLocker lock(&m_lock);
        m_rule = std::move(rule);
        m_changed.wakeAll();
    }
    void letGoAll() { setRule({}); }
    int held() const
    {
        QMutexLocker lock(&m_lock);
        return m_held;
    }
    int seen() const
    {
        QMutexLocker lock(&m_lock);
        return m_seen;
    }
    bool timedOut() const
    {
        QMutexLocker lock(&m_lock);
        return m_timedOut;
    }

private:
    mutable QMutex m_lock;
    QWaitCondition m_changed;
    Rule m_rule;
    int m_held = 0;
    int m_seen = 0;
    bool m_timedOut = false;
};

// Lists from `rows` rows on counted and summed off the window thread.
struct AsyncFrom {
    GridThresholds values;
    explicit AsyncFrom(int rows) { values.asyncTotalsFrom = rows; }
    void apply(TGrid &g) const { g.gridModel()->setThresholds(values); }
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
        async.apply(g);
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

    // A list that no index orders under its conditions (a wide date range over a large book)
    // costs a sort of every row it takes in before its first rows: opened and read again, the
    // window keeps answering meanwhile (no pause over 100 ms), and then shows the list's first
    // rows in its order.
    void openingUnindexedOrderKeepsTheWindowAnswering()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        TGrid g;
        g.setColumns(columns());
        // The first rows in the list's order are held until the window has answered a while.
        StatementHold hold({});
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer tick;
        // The pauses of the window while the first rows are being read: none depends on how
        // long they take (the fixed work before and after is the list's, whatever its length).
        connect(&tick, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            if (hold.held() > 0)
                longest = std::max(longest, now - last);
            last = now;
            if (now > 300)
                hold.letGoAll();
        });
        Query first(dm.db(), QStringLiteral("select iid from zf_fjsfmxb order by bzsm, iid limit 5"));
        first.exec();
        QList<int> expected;
        while (first.next())
            expected << first.value(0).toInt();
        for (int pass = 0; pass < 2; ++pass) { // opened, then read again
            hold.setRule([](const QSqlDatabase &, const QString &sql) {
                return sql.contains(QLatin1String("order by bzsm")) && !sql.startsWith(QLatin1String("explain"));
            });
            const int seen = hold.seen();
            clock.start();
            last = longest = 0;
            tick.start(5);
            if (pass == 0)
                g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"), {}, QStringLiteral("iid"),
                           QStringLiteral("bzsm"));
            else
                g.refresh();
            tick.stop();
            QCOMPARE(hold.seen(), seen + 1); // the first rows were read, off the window thread
            QVERIFY(!hold.timedOut());
            QVERIFY2(longest < 100, qPrintable(QString::number(longest)));
            QVERIFY(clock.elapsed() >= 300);
            QCOMPARE(g.rowCount(), 3000);
            for (int r = 0; r < expected.size(); ++r)
                QCOMPARE(g.value(r, QStringLiteral("iid")).toInt(), expected[r]);
        }
    }

    // The counts, sums and row places of a long list read again and again run on connections
    // kept open for the next read (a new PostgreSQL session costs more than the read), and a
    // setting one read makes for its statement does not reach the next: each read's answer is
    // the list's.
    void sideReadsReuseTheirConnections()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        struct Sessions : StatementObserver {
            QMutex lock;
            QSet<QString> names; // the side connections statements ran on
            int reads = 0;
            void beforeStatement(const QSqlDatabase &db, const QString &sql) override
            {
                QMutexLocker l(&lock);
                const QString name = db.connectionName();
                if (!name.startsWith(QLatin1String("tv_total")) && !name.startsWith(QLatin1String("tv_place")))
                    return;
                names.insert(name);
                reads += sql.contains(QLatin1String("count(")) ? 1 : 0;
            }
        } sessions;
        setStatementObserver(&sessions);
        const auto unobserved = qScopeGuard([] { setStatementObserver(nullptr); });
        AsyncFrom async(1000);
        TGrid g;
        async.apply(g);
        g.setColumns(columns());
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        GridModel *m = g.gridModel();
        constexpr int kPasses = 12;
        for (int pass = 0; pass < kPasses; ++pass) {
            if (pass > 0)
                g.refresh();
            QTRY_VERIFY_WITH_TIMEOUT(!m->countPending() && !m->sumPending(), 20000);
            QCOMPARE(m->rowCount(), 3000);
            QCOMPARE(m->amount(QStringLiteral("ysfje")), sumOf(dm.db(), QStringLiteral("ysfje")));
            // A line in the middle placed by key, its side counted elsewhere.
            QVERIFY(g.locateKey(1501 + pass));
            m->waitForPlaces();
            QTRY_COMPARE(g.currentRowIndex(), 1500 + pass);
            QCOMPARE(g.currentKey().toInt(), 1501 + pass);
        }
        QMutexLocker l(&sessions.lock);
        QVERIFY2(sessions.reads >= 2 * kPasses, qPrintable(QString::number(sessions.reads)));
        // Of each kind of read at most one connection for each of the side reads' threads,
        // however many reads.
        for (const char *kind : {"tv_total", "tv_place"}) {
            const QStringList names = QStringList(sessions.names.values()).filter(QLatin1String(kind));
            QVERIFY2(!names.isEmpty() && names.size() <= 8, qPrintable(names.join(QLatin1Char(' '))));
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
        async.apply(g);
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

    // The count and the sums of a long list come in while every thread of the program's global
    // pool is busy with other work: the list's reads do not queue behind it.
    void sideReadsBesideABusyGlobalPool()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        AsyncFrom async(1000);
        QThreadPool *global = QThreadPool::globalInstance();
        QSemaphore busy;
        const int threads = global->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            global->start([&busy] { busy.tryAcquire(1, 60000); });
        auto release = qScopeGuard([&] {
            busy.release(threads);
            global->waitForDone();
        });
        TGrid g;
        async.apply(g);
        g.setColumns(columns());
        GridModel *m = g.gridModel();
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        QVERIFY(m->countPending());
        QTRY_VERIFY_WITH_TIMEOUT(!m->countPending() && !m->sumPending(), 20000);
        QCOMPARE(m->rowCount(), 3000);
        QCOMPARE(m->amount(QStringLiteral("ysfje")), sumOf(dm.db(), QStringLiteral("ysfje")));
        QCOMPARE(global->activeThreadCount(), threads); // still busy all along
    }

    // After an edit the list is read again and its current row, deep in it, is shown where it
    // stood while the rows on its side are counted elsewhere. The list's count comes in while
    // that count is still held: the rows come in and the window goes on without waiting for
    // it; the row moves to its place when its side is counted.
    void rowPlacedWhileItsSideIsHeld_data()
    {
        QTest::addColumn<int>("added"); // rows added before the row since the list was read
        QTest::newRow("same rows") << 0;
        QTest::newRow("rows added before it") << 5;
    }
    void rowPlacedWhileItsSideIsHeld()
    {
        QFETCH(int, added);
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        AsyncFrom async(1000);
        TGrid g;
        async.apply(g);
        g.resize(600, 400);
        g.setColumns(columns());
        GridModel *m = g.gridModel();
        // Newest first: rows added come before the current row.
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"), {}, QStringLiteral("iid"),
                   QStringLiteral("iid desc"));
        QTRY_VERIFY_WITH_TIMEOUT(!m->countPending(), 20000);
        g.setCurrentRowIndex(1500);
        const QVariant key = g.currentKey();
        QCOMPARE(key.toInt(), 1500);
        if (added)
            fillLines(dm.db(), added, 2); // new keys, first in the order
        StatementHold hold([](const QSqlDatabase &db, const QString &) {
            return db.connectionName().startsWith(QLatin1String("tv_place"));
        });
        g.refresh();
        QCOMPARE(g.currentKey(), key); // shown at once where it stood
        QCOMPARE(g.currentRowIndex(), 1500);
        QTRY_VERIFY_WITH_TIMEOUT(hold.held() == 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!m->countPending(), 20000);
        QCOMPARE(hold.held(), 1); // the count came in while the row's side was still counted
        QVERIFY(!hold.timedOut());
        QCOMPARE(m->rowCount(), 3000 + added);
        QVERIFY(m->placePending(g.currentRowIndex()));
        hold.letGoAll();
        QTRY_VERIFY_WITH_TIMEOUT(!m->placePending(g.currentRowIndex()), 20000);
        QCOMPARE(g.currentKey(), key);
        QCOMPARE(g.currentRowIndex(), 1500 + added);
        for (int r : {0, 1499 + added, 1500 + added, 1501 + added, 2999 + added})
            QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), 3000 + added - r);
    }

    // A sort that no index serves reads its first rows off the window thread too: the rows
    // shown stay, marked as being sorted, while the window goes on; the first rows of the new
    // order show while the whole order is still being read; the rows then follow the whole
    // order.
    void unindexedSortShowsFirstRows()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 600);
        TGrid g;
        g.gridModel()->setThresholds({.offThreadSortFrom = 0});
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
        // Every read in the new order is held, on whichever thread it runs, until let go of
        // (the question whether an index serves it is not a read).
        auto readsInOrder = [](const QString &sql) {
            return sql.contains(QLatin1String("bzsm desc"), Qt::CaseInsensitive) &&
                   !sql.startsWith(QLatin1String("explain"), Qt::CaseInsensitive);
        };
        StatementHold hold([readsInOrder](const QSqlDatabase &, const QString &sql) { return readsInOrder(sql); });
        auto shown = [m](int rows) {
            QList<int> out;
            for (int r = 0; r < rows; ++r)
                out << m->value(r, QStringLiteral("iid")).toInt();
            return out;
        };
        const QList<int> before = shown(20);
        // Looked at from the window's event loop while the sort is read.
        bool looked = false;
        QTimer::singleShot(0, &g, [&] {
            looked = true;
            QTRY_VERIFY_WITH_TIMEOUT(hold.held() == 2, 20000); // the first page and the whole order
            QVERIFY(!hold.timedOut());
            QCOMPARE(shown(20), before);
            QVERIFY(!g.findChild<QLabel *>(QStringLiteral("sortingStatus"))->isHidden());
            QVERIFY(g.sortKeys().isEmpty());
            // The first page comes in, its rows read by their keys off the window thread too (a
            // read of rows by key on the window thread would be held); the whole order is still
            // held.
            hold.setRule([readsInOrder](const QSqlDatabase &, const QString &sql) {
                return (readsInOrder(sql) && !sql.contains(QLatin1String(" limit "), Qt::CaseInsensitive)) ||
                       (QThread::currentThread() == qApp->thread() &&
                        sql.contains(ListStatement::alias() + QStringLiteral(".iid in (")));
            });
            QTRY_COMPARE_WITH_TIMEOUT(shown(20), expected.mid(0, 20), 20000);
            QCOMPARE(g.sortKeys(), keys);
            QVERIFY(g.horizontalHeader()->model()->headerData(3, Qt::Horizontal).toString().endsWith(
                QStringLiteral("▼")));
            QVERIFY(!m->hasSortedOrder());
            QCOMPARE(hold.held(), 1);
            hold.letGoAll();
        });
        g.setSortKeys(keys);
        QVERIFY(looked);
        QVERIFY(!hold.timedOut());
        QVERIFY(g.findChild<QLabel *>(QStringLiteral("sortingStatus"))->isHidden());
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
        async.apply(g);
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
