// The list grid on both engines: totals and counts off the window thread, rows placed by key,
// keyset pages and sorting, check boxes written back, keys kept across refreshes, keyboard,
// wheel and find. The large list has a program of its own (tst_gridlarge), run beside this one.
#include "core/data/db.h"
#include "core/grid/finddialog.h"
#include "core/ui/ui.h"
#include "gridfixtures.h"
#include "support/faultinject.h"
#include "support/testdb.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <memory>

using namespace tv;
using tvtest::fillLines;
using tvtest::lineColumns;

namespace {
// The thresholds a test gives its grid: from how many rows a list is counted and summed off
// the window thread, and from how many a sort no index serves (and a find) is read there.
struct Thresholds {
    GridThresholds values;
    void totalsFrom(int rows) { values.asyncTotalsFrom = rows; }
    void sortsFrom(int rows) { values.offThreadSortFrom = rows; }
    void apply(TGrid &g) const { g.gridModel()->setThresholds(values); }
};

// 3,000 lines of 2024 in a test database, a list long enough to be counted and summed off
// the window thread (from 1,000 rows on) for the life of the test.
struct LongList : tvtest::TestDataModule {
    Thresholds thresholds;
    LongList()
    {
        fillLines(db(), 3000);
        thresholds.totalsFrom(1000);
    }
};

// Find goes on after the current row in the list's order (a list of 100 numbered lines) and
// wraps to the top.
void findsOnAndWraps(TGrid &g)
{
    g.setCurrentRowIndex(30);
    QVERIFY(g.findNext(QStringLiteral("xz"), QStringLiteral("zdlsh")));
    g.gridModel()->waitForPlaces();
    QCOMPARE(g.currentRowIndex(), 31);
    g.setCurrentRowIndex(99);
    QVERIFY(g.findNext(QStringLiteral("xz"), QStringLiteral("zdlsh")));
    QCOMPARE(g.currentRowIndex(), 0);
}

// 100 lines whose sort columns tie often and hold NULLs: htbh in 5 values, bzsm NULL on every
// third line and otherwise in 4 values, ssje in 3 values.
void fillTies(const QSqlDatabase &db)
{
    exec(
        db,
        QStringLiteral(
            "insert into zf_fjsfmxb (zdlsh, htbh, fjbh, nf, yf, ysfje, ssje, wsje, sfsk, bzsm) "
            "with recursive s(n) as (select 1 union all select n + 1 from s where n < 100) "
            "select 'XZ' || cast(n as text), 'HT' || cast((n * 37) % 5 as text), 'F1', 2024, 1, n, "
            "(n % 3) * 1.5, 0, '否', case when n % 3 = 0 then null else 'R' || cast((n * 11) % 4 as text) end "
            "from s"));
}

QList<SortKey> sortKeysOf(const QString &spec)
{
    QList<SortKey> keys;
    for (const QString &part : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList w = part.trimmed().split(QLatin1Char(' '));
        keys << SortKey{w[0], w.value(1) == QLatin1String("desc") ? Qt::DescendingOrder : Qt::AscendingOrder};
    }
    return keys;
}

// The keys of the list in the database's own order of `spec`, the row key last (breaking ties
// in the direction of the last column).
QList<int> orderedKeys(const QSqlDatabase &db, const QString &spec)
{
    QList<int> out;
    Query q(db, QStringLiteral("select iid from zf_fjsfmxb order by ") + spec +
                    (spec.endsWith(QLatin1String(" desc")) ? QStringLiteral(", iid desc")
                                                           : QStringLiteral(", iid")));
    q.exec();
    while (q.next())
        out << q.value(0).toInt();
    return out;
}
// Counts the grid's layout passes; past `limit` passes it stops laying out, so that a grid
// that would lay itself out for ever lets the test go on and report it.
class CountingGrid : public TGrid {
public:
    int passes = 0;
    int limit = 500; // a grid that settles takes a dozen

protected:
    void updateGeometries() override
    {
        if (++passes > limit)
            return;
        TGrid::updateGeometries();
    }
};
} // namespace

class TestGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // A tick column whose ticks the screen holds: every row shows the screen's tick whichever
    // page it is read in and after a sort, not the stored value; ticking tells the screen and
    // writes nothing, also with a write-back table; many ticks changed at once repaint.
    void ticksHeldByTheScreen()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 1000);
        const QString before = tvtest::databaseDigest(dm.db());
        QSet<qint64> held;
        for (qint64 i = 3; i <= 1000; i += 3)
            held << i;
        TGrid g;
        g.setColumns(lineColumns());
        g.setWriteBackTable(QStringLiteral("zf_fjsfmxb"));
        g.gridModel()->setPageSize(64);
        g.gridModel()->setTickRule(QStringLiteral("sfxz"), QStringLiteral("iid"),
                                   [&held](const QVariant &iid) { return held.contains(iid.toLongLong()); });
        connect(&g, &TGrid::checkToggled, this, [&](int row, const QString &, bool on) {
            const qint64 iid = g.value(row, QStringLiteral("iid")).toLongLong();
            if (on)
                held << iid;
            else
                held.remove(iid);
        });
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        QAbstractItemModel *m = g.model();
        const auto allShownAsHeld = [&] {
            for (int r = 0; r < g.rowCount(); ++r) {
                const bool shown = m->data(m->index(r, 1), Qt::CheckStateRole).toInt() == Qt::Checked;
                if (shown != held.contains(g.value(r, QStringLiteral("iid")).toLongLong()))
                    return false;
            }
            return true;
        };
        QCOMPARE(g.rowCount(), 1000);
        QVERIFY(allShownAsHeld());
        QVERIFY(m->setData(m->index(900, 1), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(m->setData(m->index(3 - 1, 1), Qt::Unchecked, Qt::CheckStateRole)); // iid 3
        QVERIFY(held.contains(901));
        QVERIFY(!held.contains(3));
        QVERIFY(allShownAsHeld());
        QCOMPARE(tvtest::databaseDigest(dm.db()), before);
        g.setSortKeys({{QStringLiteral("htbh"), Qt::DescendingOrder}});
        QVERIFY(allShownAsHeld());
        QSignalSpy repainted(m, &QAbstractItemModel::dataChanged);
        for (qint64 i = 1; i <= 1000; ++i)
            held << i;
        g.gridModel()->ticksChanged();
        QCOMPARE(repainted.size(), 1);
        QVERIFY(allShownAsHeld());
    }

    // Pages read by key in any order of visits give the rows the database orders, however the
    // sort columns tie or hold NULLs; a row is located at its place in that order.
    // The footer sums of a long list are read off the window thread: the list shows at once
    // and "..." in the footer until the sums are in. footerAmount waits for
    // them; a refresh replaces the sums of the statement before; inside a transaction (which
    // another connection would not see) and below the threshold they are read at once; a grid
    // closed while it sums is safe.
    void totalsOffThread()
    {
        LongList dm;
        auto sumOf = [&dm] {
            return Money::fromDb(scalar(dm.db(), QStringLiteral("select sum(ysfje) from zf_fjsfmxb where nf = 2024")));
        };
        auto grid = std::make_unique<TGrid>();
        TGrid &g = *grid;
        dm.thresholds.apply(g);
        g.setColumns(lineColumns());
        const int dueColumn = g.columnOfField(QStringLiteral("ysfje"));
        GridModel *m = g.gridModel();
        QSignalSpy totals(m, &GridModel::totalsChanged);
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb where nf = :nf"),
                   {{QStringLiteral("nf"), 2024}});
        QCOMPARE(g.rowCount(), 3000);
        QCOMPARE(g.value(0, QStringLiteral("iid")).toInt(), 1);
        QVERIFY(m->sumPending(QStringLiteral("ysfje"))); // its answer comes through the event loop
        QCOMPARE(g.footerText(dueColumn), QStringLiteral("..."));
        QTRY_VERIFY_WITH_TIMEOUT(!m->sumPending(), 20000);
        QVERIFY(totals.count() >= 1);
        QCOMPARE(g.footerText(dueColumn), sumOf().toFixed());

        // A refresh after a change: footerAmount waits for the new sums.
        exec(dm.db(), QStringLiteral("update zf_fjsfmxb set ysfje = ysfje + 100 where iid <= 10"));
        g.refresh();
        QCOMPARE(g.footerAmount(QStringLiteral("ysfje")), sumOf());
        QVERIFY(!m->sumPending());
        // Two refreshes in a row: the sums of the later one stand.
        exec(dm.db(), QStringLiteral("update zf_fjsfmxb set ysfje = ysfje + 1 where iid <= 10"));
        g.refresh();
        exec(dm.db(), QStringLiteral("update zf_fjsfmxb set ysfje = ysfje + 1 where iid <= 20"));
        g.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!m->sumPending(), 20000);
        QTest::qWait(50); // the earlier worker's answer, if still queued, changes nothing
        QCOMPARE(g.footerText(dueColumn), sumOf().toFixed());

        {
            Transaction tx(dm.db());
            exec(dm.db(), QStringLiteral("update zf_fjsfmxb set ysfje = ysfje + 5 where iid <= 4"));
            g.refresh();
            QVERIFY(!m->sumPending());
            QCOMPARE(g.footerAmount(QStringLiteral("ysfje")), sumOf());
        }
        dm.thresholds.totalsFrom(4000);
        dm.thresholds.apply(g);
        g.refresh();
        QVERIFY(!m->sumPending());
        QCOMPARE(g.footerAmount(QStringLiteral("ysfje")), sumOf());

        dm.thresholds.totalsFrom(1000);
        dm.thresholds.apply(g);
        g.refresh();
        grid.reset(); // closed while it may still sum
        QTest::qWait(200);
    }

    // The count of a long list is read off the window thread too: the list opens with the rows
    // counted at once (whole pages) and grows to its full length when the count is in. The
    // program's own questions (TGrid::rowCount, a row located past the rows counted so far,
    // Ctrl+End) wait for it; a page deep in the list is read by key from the start meanwhile.
    void countOffThread()
    {
        LongList dm;
        const QString from = QStringLiteral("from zf_fjsfmxb where nf = :nf");
        const Params params{{QStringLiteral("nf"), 2024}};
        TGrid g;
        dm.thresholds.apply(g);
        g.resize(600, 400);
        g.setColumns(lineColumns());
        GridModel *m = g.gridModel();
        QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
        QSignalSpy totals(m, &GridModel::totalsChanged);
        g.setQuery(dm.db(), QStringLiteral("*"), from, params);
        QVERIFY(m->countPending());
        QCOMPARE(m->rowCount(), 1024); // four pages of 256
        QCOMPARE(m->value(1000, QStringLiteral("iid")).toInt(), 1001);
        QVERIFY(!m->value(2000, QStringLiteral("iid")).isValid());
        QTRY_VERIFY_WITH_TIMEOUT(!m->countPending(), 20000);
        QCOMPARE(m->rowCount(), 3000);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1024);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2999);
        QVERIFY(totals.size() >= 1);
        QCOMPARE(m->value(2999, QStringLiteral("iid")).toInt(), 3000);

        // Asked before the count is in: TGrid::rowCount waits for it; a row located past the
        // rows counted so far is shown at once (the rows up to it come in first, the rest with
        // the count); the last row by keyboard waits for the count.
        g.refresh();
        QVERIFY(m->countPending());
        QCOMPARE(g.rowCount(), 3000);
        QVERIFY(!m->countPending());
        g.gridModel()->setSortKeys({{QStringLiteral("ysfje"), Qt::DescendingOrder}});
        QList<int> order; // the keys in the descending order
        {
            Query q(dm.db(), QStringLiteral("select iid from zf_fjsfmxb order by ysfje desc, iid desc"));
            q.exec();
            while (q.next())
                order << q.value(0).toInt();
        }
        for (int row : {2999, 1500}) {
            g.setCurrentRowIndex(0);
            g.refresh();
            QVERIFY(m->countPending());
            QVERIFY(g.locateKey(order[row]));
            QCOMPARE(g.currentKey().toInt(), order[row]);
            QVERIFY(m->rowCount() > g.currentRowIndex());
            m->waitForPlaces(); // a row far from both ends: shown where it is expected first
            QCOMPARE(g.currentRowIndex(), row);
            QTRY_VERIFY_WITH_TIMEOUT(!m->countPending(), 20000);
            QCOMPARE(m->rowCount(), 3000);
            for (int r : {row - 1, row, std::min(row + 1, 2999), 2999})
                QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), order[r]);
            g.refresh(); // the current row is placed again
            QCOMPARE(g.currentRowIndex(), row);
            QCOMPARE(g.currentKey().toInt(), order[row]);
        }
        g.setCurrentRowIndex(0);
        g.refresh();
        QVERIFY(m->countPending());
        g.setFocus();
        QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(g.currentRowIndex(), 2999);
        QCOMPARE(g.currentKey().toInt(), order[2999]);

        // A list that ends within the rows counted at once has its count at once.
        g.setQuery(dm.db(), QStringLiteral("*"), from + QStringLiteral(" and yf = 1"), params);
        QVERIFY(!m->countPending());
        QCOMPARE(m->rowCount(), 250);
        // Inside a transaction (which another connection would not see) the count is read at once.
        Transaction tx(dm.db());
        g.setQuery(dm.db(), QStringLiteral("*"), from, params);
        QVERIFY(!m->countPending());
        QCOMPARE(m->rowCount(), 3000);
    }

    // A list read again after rows came or went before a row, with the row located before the
    // new count is in (a screen's query run after an edit): the row shows at once, and once the
    // count is in it stands at its true place with the rows around it. A row near the end is
    // placed from the count the list had and the rows after it (when it was the current row
    // before; on PostgreSQL also when the planner expects few rows after it); the new count
    // then moves it (and the rows read around it) by the difference.
    void placeWhileRecounted_data()
    {
        QTest::addColumn<int>("change"); // rows added (removed) before the row
        QTest::addColumn<bool>("wasCurrent");
        QTest::addColumn<bool>("rowMoved"); // its own amount changed (it sorts by amount)
        for (bool current : {false, true}) {
            const char *how = current ? ", current before" : "";
            QTest::addRow("the same rows%s", how) << 0 << current << false;
            QTest::addRow("rows added before%s", how) << 7 << current << false;
            QTest::addRow("rows removed before%s", how) << -9 << current << false;
            QTest::addRow("the list now shorter than the row's old place%s", how)
                << -1900 << current << false;
            QTest::addRow("the row moved up the list%s", how) << 0 << current << true;
        }
    }
    void placeWhileRecounted()
    {
        QFETCH(int, change);
        QFETCH(bool, wasCurrent);
        QFETCH(bool, rowMoved);
        LongList dm;
        const QString from = QStringLiteral("from zf_fjsfmxb where nf = :nf");
        const Params params{{QStringLiteral("nf"), 2024}};
        const QString order = QStringLiteral("ysfje desc, iid desc");
        auto keysInOrder = [&] {
            QList<int> keys;
            Query q(dm.db(), QStringLiteral("select iid ") + from + QStringLiteral(" order by ") + order,
                    params);
            q.exec();
            while (q.next())
                keys << q.value(0).toInt();
            return keys;
        };
        TGrid g;
        dm.thresholds.apply(g);
        g.resize(600, 400);
        g.setColumns(lineColumns());
        GridModel *m = g.gridModel();
        g.setQuery(dm.db(), QStringLiteral("*"), from, params, QStringLiteral("iid"), order);
        QCOMPARE(g.rowCount(), 3000);
        const int target = keysInOrder().at(2990);
        if (wasCurrent)
            QVERIFY(g.locateKey(target));

        if (change > 0)
            for (int i = 0; i < change; ++i)
                exec(dm.db(),
                     QStringLiteral(
                         "insert into zf_fjsfmxb (zdlsh, nf, yf, ysfje) values (:z, 2024, 1, 9999)"),
                     {{QStringLiteral("z"), QStringLiteral("NEW%1").arg(i)}});
        else if (change < 0)
            exec(dm.db(),
                 QStringLiteral("delete from zf_fjsfmxb where iid in (select iid ") + from +
                     QStringLiteral(" order by ") + order + QStringLiteral(" limit %1)").arg(-change),
                 params);
        if (rowMoved)
            exec(dm.db(), QStringLiteral("update zf_fjsfmxb set ysfje = 125.1 where iid = :k"),
                 {{QStringLiteral("k"), target}});
        const QList<int> now = keysInOrder();
        const int place = int(now.indexOf(target));
        if (!rowMoved)
            QCOMPARE(place, 2990 + change);

        QSignalSpy moved(m, &GridModel::placesMoved);
        g.setQuery(dm.db(), QStringLiteral("*"), from, params, QStringLiteral("iid"), order);
        QVERIFY(m->countPending());
        QVERIFY(g.locateKey(target));
        QCOMPARE(g.currentKey().toInt(), target);
        const int shown = g.currentRowIndex();
        // The rows read before it while the count is read are its neighbours.
        QCOMPARE(m->value(shown - 1, QStringLiteral("iid")).toInt(), now.at(place - 1));

        QCOMPARE(g.rowCount(), int(now.size())); // waits for the count
        QVERIFY(!m->countPending());
        // The rows on its side, counted elsewhere, are not waited for: it moves when they are in.
        QTRY_VERIFY_WITH_TIMEOUT(!m->placePending(g.currentRowIndex()), 20000);
        QCOMPARE(g.currentRowIndex(), place);
        QCOMPARE(g.currentKey().toInt(), target);
        for (int r : {place - 300, place - 1, place, place + 1, int(now.size()) - 1, 0})
            QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), now.at(r));
        // Shown at once: near the start, where it is; near the end, from the count the list had
        // and the rows after it; else where it stood (it was current) or where it is expected.
        const int rowsAfter = int(now.size()) - 1 - place;
        if (place < 1000)
            QCOMPARE(shown, place);
        else if (rowsAfter < 1000)
            QCOMPARE(shown, 2999 - rowsAfter);
        else if (wasCurrent) // where it stood, as far as the rows counted on either side allow
            QCOMPARE(shown, std::clamp(2990, 1000, 1999));
        QCOMPARE(moved.size(), shown == place ? 0 : 1);
        if (shown != place)
            QCOMPARE(moved.at(0).at(0).toInt(), place - shown);
        // The next time round the count it had is the one just read.
        g.refresh();
        QCOMPARE(g.currentRowIndex(), place);
        QCOMPARE(g.currentKey().toInt(), target);
    }

    // A row located or found far from both ends of a long list whose count is known shows at
    // once where it is expected (its row number blank) while its place is counted elsewhere,
    // then moves there; a row near an end, or near the row a find started from, is placed at
    // once.
    void placeFarFromEnds_data()
    {
        QTest::addColumn<bool>("find");
        QTest::addColumn<int>("from"); // the current row before (-1: none)
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("locate, far from both ends") << false << -1 << 1500 << false;
        QTest::newRow("locate, near the start") << false << -1 << 200 << true;
        QTest::newRow("locate, near the end") << false << -1 << 2700 << true;
        QTest::newRow("find, far from the current row") << true << 100 << 1600 << false;
        QTest::newRow("find, near the current row") << true << 1200 << 1210 << true;
        QTest::newRow("find, wrapped to a row above") << true << 2000 << 1500 << true;
        QTest::newRow("find, the current row itself") << true << 1600 << 1600 << true;
    }
    void placeFarFromEnds()
    {
        QFETCH(bool, find);
        QFETCH(int, from);
        QFETCH(int, target);
        QFETCH(bool, atOnce);
        LongList dm;
        dm.thresholds.sortsFrom(0); // finds read off the window thread
        const QString order = QStringLiteral("ysfje desc, iid desc");
        QList<int> keys;
        QStringList numbers;
        {
            Query q(dm.db(), QStringLiteral("select iid, zdlsh from zf_fjsfmxb order by ") + order);
            q.exec();
            while (q.next()) {
                keys << q.value(0).toInt();
                numbers << q.value(1).toString();
            }
        }
        TGrid g;
        dm.thresholds.apply(g);
        g.resize(600, 400);
        g.setColumns(lineColumns() << gridColumn(QStringLiteral("zdlsh"), QStringLiteral("单号")));
        GridModel *m = g.gridModel();
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"), {}, QStringLiteral("iid"),
                   order);
        QCOMPARE(g.rowCount(), 3000);
        if (from >= 0)
            g.setCurrentRowIndex(from);
        QSignalSpy moved(m, &GridModel::placesMoved);
        QVERIFY(find ? g.findNext(numbers.at(target), QStringLiteral("zdlsh"))
                     : g.locateKey(keys.at(target)));
        QCOMPARE(g.currentKey().toInt(), keys.at(target));
        const int shown = g.currentRowIndex();
        // The rows around it are its neighbours at once.
        QCOMPARE(m->value(shown - 1, QStringLiteral("iid")).toInt(), keys.at(target - 1));
        QCOMPARE(m->value(shown + 1, QStringLiteral("iid")).toInt(), keys.at(target + 1));
        if (atOnce) {
            QCOMPARE(shown, target);
            QVERIFY(!m->placePending(shown));
        } else {
            QVERIFY(shown >= 1000 && shown <= 1999); // not within the rows counted on either side
            QVERIFY(m->placePending(shown));
            QVERIFY(!m->data(m->index(shown, 0)).isValid()); // no row number yet
        }
        m->waitForPlaces();
        QCOMPARE(g.currentRowIndex(), target);
        QCOMPARE(g.currentKey().toInt(), keys.at(target));
        QVERIFY(!m->placePending(target));
        QCOMPARE(m->data(m->index(target, 0)).toInt(), target + 1);
        QCOMPARE(moved.size(), shown == target ? 0 : 1);
        if (shown != target)
            QCOMPARE(moved.at(0).at(0).toInt(), target - shown);
        for (int r : {0, std::max(0, target - 300), target - 1, target, target + 1,
                      std::min(target + 300, 2999), 2999})
            QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), keys.at(r));
    }

    // PostgreSQL counts a shorter way on either side of a row on the window thread than
    // SQLite: a row 4,000 rows from the start of a long list is placed at once on SQLite and
    // shown at the planner's estimate on PostgreSQL, then moved to its place.
    void placeCountBoundPerEngine()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 8000);
        exec(dm.db(), isPostgres(dm.db()) ? QStringLiteral("analyze zf_fjsfmxb") : QStringLiteral("analyze"));
        Thresholds thresholds;
        thresholds.totalsFrom(6000);
        const QString order = QStringLiteral("ysfje desc, iid desc");
        const int key = scalar(dm.db(), QStringLiteral("select iid from zf_fjsfmxb order by ") + order +
                                            QStringLiteral(" limit 1 offset 4000"))
                            .toInt();
        TGrid g;
        thresholds.apply(g);
        g.resize(600, 400);
        g.setColumns(lineColumns());
        GridModel *m = g.gridModel();
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"), {}, QStringLiteral("iid"),
                   order);
        QCOMPARE(g.rowCount(), 8000);
        QVERIFY(g.locateKey(key));
        QCOMPARE(g.currentKey().toInt(), key);
        const int bound = GridModel::placeCountBound(dm.db(), m->asyncTotalsFrom());
        if (isPostgres(dm.db())) {
            QCOMPARE(bound, 3072);
            QVERIFY(m->placePending(g.currentRowIndex()));
            QVERIFY(g.currentRowIndex() >= bound && g.currentRowIndex() <= 8000 - 1 - bound);
        } else {
            QCOMPARE(bound, 6000);
            QCOMPARE(g.currentRowIndex(), 4000);
            QVERIFY(!m->placePending(4000));
        }
        m->waitForPlaces();
        QCOMPARE(g.currentRowIndex(), 4000);
        QCOMPARE(g.currentKey().toInt(), key);
        QCOMPARE(m->data(m->index(4000, 0)).toInt(), 4001);
    }

    // Sums read again while the count of a long list is still read (a summed value written
    // back) keep counting: the list gets all its rows.
    void sumsAgainWhileCounted()
    {
        LongList dm;
        TGrid g;
        dm.thresholds.apply(g);
        g.setColumns(lineColumns());
        g.setWriteBackTable(QStringLiteral("zf_fjsfmxb"));
        GridModel *m = g.gridModel();
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        QVERIFY(m->countPending());
        m->writeValue(3, QStringLiteral("ysfje"), 1000.0);
        QCOMPARE(g.rowCount(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!m->sumPending(), 20000);
        QCOMPARE(m->amount(QStringLiteral("ysfje")),
                 Money::fromDb(scalar(dm.db(), QStringLiteral("select sum(ysfje) from zf_fjsfmxb"))));
    }

    void keysetPages_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::newRow("ties") << QStringLiteral("htbh");
        QTest::newRow("ties descending") << QStringLiteral("htbh desc");
        QTest::newRow("nulls") << QStringLiteral("bzsm");
        QTest::newRow("nulls descending") << QStringLiteral("bzsm desc");
        QTest::newRow("two columns, nulls second") << QStringLiteral("htbh, bzsm desc");
        QTest::newRow("two columns, nulls first") << QStringLiteral("bzsm, ssje desc");
        QTest::newRow("three columns descending") << QStringLiteral("ssje desc, bzsm desc, htbh desc");
        QTest::newRow("key descending") << QStringLiteral("iid desc");
    }
    void keysetPages()
    {
        QFETCH(QString, spec);
        tvtest::TestDataModule dm;
        fillTies(dm.db());
        const QList<int> expected = orderedKeys(dm.db(), spec);
        QCOMPARE(expected.size(), 100);
        // Counted as a long list: off the window thread, and (on PostgreSQL) a row's place
        // from the rows after it where the planner expects fewer of them.
        Thresholds thresholds;
        thresholds.totalsFrom(16);
        TGrid g;
        thresholds.apply(g);
        g.gridModel()->setPageSize(16);
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        QCOMPARE(g.rowCount(), 100);
        g.setSortKeys(sortKeysOf(spec));
        GridModel *m = g.gridModel();

        // Visits: forwards, from the end backwards, and jumps into the middle first.
        const QList<QList<int>> visits{
            [] {
                QList<int> r;
                for (int i = 0; i < 100; ++i)
                    r << i;
                return r;
            }(),
            [] {
                QList<int> r;
                for (int i = 99; i >= 0; --i)
                    r << i;
                return r;
            }(),
            {50, 83, 20, 99, 0, 64, 37, 5, 71, 90, 15, 44, 58, 28},
        };
        for (const QList<int> &rows : visits) {
            g.setSortKeys(sortKeysOf(spec)); // drops the pages read so far
            for (int r : rows)
                QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), expected[r]);
        }
        // Located after the sort, also far from any page read: its place in the order (a row
        // far from both ends once its place is counted).
        for (int r : {0, 17, 42, 63, 99}) {
            g.setSortKeys(sortKeysOf(spec));
            QVERIFY(g.locateKey(expected[r]));
            m->waitForPlaces();
            QCOMPARE(g.currentRowIndex(), r);
            QCOMPARE(g.currentKey().toInt(), expected[r]);
        }
        // Find goes on from the current row in the list's order, and wraps to the top.
        g.setSortKeys(sortKeysOf(spec));
        findsOnAndWraps(g);
    }

    // A sort that no index serves is read once off the window thread (the row keys in that
    // order) and the pages follow it; one that an index serves is read page by page.
    void unindexedSortReadOnce_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("wholeList");
        QTest::newRow("nulls, no index") << QStringLiteral("bzsm") << true;
        QTest::newRow("two columns, no index") << QStringLiteral("ssje desc, bzsm") << true;
        QTest::newRow("row key") << QStringLiteral("iid desc") << false;
    }
    void unindexedSortReadOnce()
    {
        QFETCH(QString, spec);
        QFETCH(bool, wholeList);
        tvtest::TestDataModule dm;
        fillTies(dm.db());
        Thresholds thresholds;
        thresholds.sortsFrom(0);
        TGrid g;
        thresholds.apply(g);
        g.gridModel()->setPageSize(16);
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        GridModel *m = g.gridModel();
        QCOMPARE(m->sortNeedsWholeList(sortKeysOf(spec)), wholeList);
        g.setSortKeys(sortKeysOf(spec));
        QCOMPARE(m->hasSortedOrder(), wholeList);
        QCOMPARE(g.sortKeys(), sortKeysOf(spec));
        const QList<int> expected = orderedKeys(dm.db(), spec);
        QCOMPARE(g.rowCount(), 100);
        for (int r : {99, 0, 50, 17, 64, 98})
            QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), expected[r]);
        for (int r : {0, 42, 99}) {
            QVERIFY(g.locateKey(expected[r]));
            QCOMPARE(g.currentRowIndex(), r);
        }
        // Find goes on after the current row in the sorted order and wraps to the top.
        findsOnAndWraps(g);

        // A refresh reads the order again with the rows as they are now, and keeps the row.
        g.locateKey(expected[60]);
        exec(dm.db(),
             QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, nf, yf, ysfje, ssje, wsje, sfsk, bzsm) "
                            "values ('XZ999', 'HT0', 2024, 1, 1, 0.5, 0, '否', 'R0')"));
        exec(dm.db(), QStringLiteral("delete from zf_fjsfmxb where iid = :i"),
             {{QStringLiteral("i"), expected[10]}});
        g.refresh();
        const QList<int> after = orderedKeys(dm.db(), spec);
        QCOMPARE(m->hasSortedOrder(), wholeList);
        QCOMPARE(g.rowCount(), 100);
        for (int r = 0; r < 100; ++r)
            QCOMPARE(m->value(r, QStringLiteral("iid")).toInt(), after[r]);
        QCOMPARE(g.currentKey().toInt(), expected[60]);
        QCOMPARE(g.footerAmount(QStringLiteral("ysfje")),
                 Money::fromDb(scalar(dm.db(), QStringLiteral("select sum(ysfje) from zf_fjsfmxb"))));
    }

    // Cancelling the sort (the busy indicator's button) leaves the list in its order.
    void unindexedSortCancelled()
    {
        tvtest::TestDataModule dm;
        fillTies(dm.db());
        Thresholds thresholds;
        thresholds.sortsFrom(0);
        TGrid g;
        thresholds.apply(g);
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        g.setCurrentRowIndex(7);
        QTimer::singleShot(0, &g, [&g] {
            auto *busy = g.findChild<QProgressDialog *>(QStringLiteral("sortProgress"));
            QVERIFY(busy);
            auto *button = busy->findChild<QPushButton *>();
            QVERIFY(button);
            button->click();
        });
        int shown = 0;
        tv::ui::setResponder([&](const tv::ui::Prompt &) {
            ++shown;
            return QString();
        });
        g.setSortKeys(sortKeysOf(QStringLiteral("bzsm desc")));
        tv::ui::setResponder({});
        QCOMPARE(shown, 0); // a cancel is no failure
        QVERIFY(g.sortKeys().isEmpty());
        QVERIFY(!g.gridModel()->hasSortedOrder());
        QCOMPARE(g.currentRowIndex(), 7);
        QCOMPARE(g.value(0, QStringLiteral("iid")).toInt(), 1);
    }

    // The large lists read a deep page by key on an index of their order: SQLite neither sorts
    // nor scans the list for it.
    void deepPagePlans_data()
    {
        QTest::addColumn<QString>("fromWhere");
        QTest::addColumn<QString>("spec");
        const QString region = QStringLiteral("from zf_fjsfmxb where ssqy = :ssqy");
        QTest::newRow("lines of a region") << region << QString();
        QTest::newRow("lines by contract") << region << QStringLiteral("htbh");
        QTest::newRow("lines by amount descending") << region << QStringLiteral("ysfje desc");
        QTest::newRow("lines by unit") << region << QStringLiteral("fjbh desc");
        QTest::newRow("lines by date") << region << QStringLiteral("jzrq");
        QTest::newRow("units by name") << QStringLiteral("from zf_fjb") << QStringLiteral("fjmc");
        QTest::newRow("tenants by unit") << QStringLiteral("from zf_fkxxb") << QStringLiteral("fjh desc");
    }
    void deepPagePlans()
    {
        QFETCH(QString, fromWhere);
        QFETCH(QString, spec);
        if (tvtest::currentEngine() != QLatin1String("sqlite"))
            QSKIP("the plan is SQLite's");
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        exec(dm.db(),
             QStringLiteral("update zf_fjsfmxb set ssqy = case when iid % 3 = 0 then 'A' else 'B' end"));
        exec(dm.db(), QStringLiteral("insert into zf_fjb (fjbh, fjmc) select zdlsh, htbh from zf_fjsfmxb"));
        exec(dm.db(), QStringLiteral("insert into zf_fkxxb (fkxm, fjh) select fkxm, fjbh from zf_fjsfmxb"));
        exec(dm.db(), QStringLiteral("analyze"));
        TGrid g;
        g.gridModel()->setPageSize(64);
        const Params params = fromWhere.contains(QLatin1String(":ssqy"))
                                  ? Params{{QStringLiteral("ssqy"), QStringLiteral("A")}}
                                  : Params{};
        g.setQuery(dm.db(), QStringLiteral("*"), fromWhere, params);
        g.setSortKeys(sortKeysOf(spec));
        const QStringList plan = g.gridModel()->pagePlan(500);
        QVERIFY(!plan.isEmpty());
        const QString text = plan.join(QLatin1Char('\n'));
        QVERIFY2(!text.contains(QLatin1String("TEMP B-TREE")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("SEARCH")), qPrintable(text));
    }

    // On both engines a title sort of a large list is read off the window thread exactly when
    // no index serves the order under the list's filter.
    void wholeListSortFollowsIndexes_data()
    {
        QTest::addColumn<QString>("fromWhere");
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("wholeList");
        const QString region = QStringLiteral("from zf_fjsfmxb where ssqy = :ssqy");
        QTest::newRow("lines by contract") << region << QStringLiteral("htbh") << false;
        QTest::newRow("lines by amount descending") << region << QStringLiteral("ysfje desc") << false;
        QTest::newRow("lines by tenant name") << region << QStringLiteral("fkxm") << true;
        QTest::newRow("lines by paid amount") << region << QStringLiteral("ssje desc") << true;
        QTest::newRow("units by name") << QStringLiteral("from zf_fjb") << QStringLiteral("fjmc") << false;
        QTest::newRow("units by area") << QStringLiteral("from zf_fjb") << QStringLiteral("fjmj") << true;
    }
    void wholeListSortFollowsIndexes()
    {
        QFETCH(QString, fromWhere);
        QFETCH(QString, spec);
        QFETCH(bool, wholeList);
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        exec(dm.db(),
             QStringLiteral("update zf_fjsfmxb set ssqy = case when iid % 3 = 0 then 'A' else 'B' end"));
        exec(dm.db(), QStringLiteral(
                          "insert into zf_fjb (fjbh, fjmc, fjmj) select zdlsh, htbh, ssje from zf_fjsfmxb"));
        exec(dm.db(), QStringLiteral("analyze"));
        Thresholds thresholds;
        thresholds.sortsFrom(0);
        TGrid g;
        thresholds.apply(g);
        const Params params = fromWhere.contains(QLatin1String(":ssqy"))
                                  ? Params{{QStringLiteral("ssqy"), QStringLiteral("A")}}
                                  : Params{};
        g.setQuery(dm.db(), QStringLiteral("*"), fromWhere, params);
        QCOMPARE(g.gridModel()->sortNeedsWholeList(sortKeysOf(spec)), wholeList);
        // The plan is asked for without changing how the connection plans later statements.
        if (tvtest::currentEngine() != QLatin1String("sqlite"))
            QCOMPARE(scalar(dm.db(), QStringLiteral("select current_setting('enable_sort')")).toString(),
                     QStringLiteral("on"));
        g.setSortKeys(sortKeysOf(spec));
        QCOMPARE(g.gridModel()->hasSortedOrder(), wholeList);
        QVERIFY(g.lastError().isEmpty());
        // Once past its size, a list is never read whole for a sort.
        thresholds.sortsFrom(g.rowCount() + 1);
        thresholds.apply(g);
        QVERIFY(!g.gridModel()->sortNeedsWholeList(sortKeysOf(spec)));
    }

    // Rows added or removed while the list is shown: the next page goes on after the last row
    // shown, so no row shows twice and none is skipped.
    void keysetPagesAcrossChanges()
    {
        tvtest::TestDataModule dm;
        fillTies(dm.db());
        TGrid g;
        g.gridModel()->setPageSize(16);
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        g.setSortKeys(sortKeysOf(QStringLiteral("htbh, iid desc")));
        const QList<int> before = orderedKeys(dm.db(), QStringLiteral("htbh, iid desc"));
        GridModel *m = g.gridModel();
        QCOMPARE(m->value(15, QStringLiteral("iid")).toInt(), before[15]);
        // One line sorts at the top, and the first line of the next page goes.
        exec(dm.db(), QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, nf, yf, sfsk) "
                                     "values ('XZ999', 'HT', 2024, 1, '否')"));
        exec(dm.db(), QStringLiteral("delete from zf_fjsfmxb where iid = :i"),
             {{QStringLiteral("i"), before[16]}});
        QCOMPARE(m->value(16, QStringLiteral("iid")).toInt(), before[17]);
        QCOMPARE(m->value(31, QStringLiteral("iid")).toInt(), before[32]);
    }

    // A list given as one statement built elsewhere: its joins and aliases, its bound values
    // and a row key other than iid hold for the rows, the key, the sums and the order; without
    // an order it is the key's.
    void statementOfDataCode()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 600);
        ListStatement s;
        s.db = dm.db();
        s.select = QStringLiteral("m.iid as lno, m.htbh, m.ssje, c.n as same");
        s.fromWhere = QStringLiteral("from zf_fjsfmxb m join (select count(*) as n, htbh from zf_fjsfmxb "
                                     "group by htbh) c on c.htbh = m.htbh where m.yf = :yf and m.nf = :nf");
        s.params = {{QStringLiteral("yf"), 3}, {QStringLiteral("nf"), 2024}};
        s.key = QStringLiteral("lno");
        const QString where = QStringLiteral(" from zf_fjsfmxb where yf = 3 and nf = 2024");
        auto keysIn = [&](const QString &order) {
            QList<int> out;
            Query q(dm.db(), QStringLiteral("select iid") + where + QStringLiteral(" order by ") + order);
            q.exec();
            while (q.next())
                out << q.value(0).toInt();
            return out;
        };
        const QList<int> keys = keysIn(QStringLiteral("iid"));
        QCOMPARE(keys.size(), 50);

        TGrid g;
        g.gridModel()->setPageSize(16);
        g.setStatement(s);
        QCOMPARE(g.rowCount(), keys.size());
        QCOMPARE(g.value(0, QStringLiteral("lno")).toInt(), keys.first());
        QCOMPARE(g.value(49, QStringLiteral("lno")).toInt(), keys.last());
        QCOMPARE(g.params(), s.params);
        QVERIFY(g.locateKey(keys[37]));
        QCOMPARE(g.currentRowIndex(), 37);
        QCOMPARE(g.currentKey().toInt(), keys[37]);
        g.gridModel()->waitForTotals();
        QCOMPARE(g.footerAmount(QStringLiteral("ssje")),
                 Money::fromDb(scalar(dm.db(), QStringLiteral("select sum(ssje)") + where)));

        // Its own order (named as in the statement), the key after it.
        g.setStatement(s, QStringLiteral("m.htbh desc"));
        const QList<int> ordered = keysIn(QStringLiteral("htbh desc, iid desc"));
        for (int row : {0, 17, 49})
            QCOMPARE(g.value(row, QStringLiteral("lno")).toInt(), ordered[row]);
        QVERIFY(g.locateKey(ordered[40]));
        QCOMPARE(g.currentRowIndex(), 40);
    }

    // Document and contract numbers, telephone numbers and tenant names as long as offices
    // write them show whole in their columns, whatever narrower width a screen gives; other
    // columns keep the width they are given.
    void numbersAndNamesShowWhole_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text"); // empty: the column keeps its width
        QTest::newRow("document number") << "zdlsh" << "号" << "XZ26121800100001";
        QTest::newRow("contract document") << "djh" << "号" << "HT26121800100001";
        QTest::newRow("contract number") << "htbh" << "号" << "HT-20261218-00012";
        QTest::newRow("mobile") << "sjhm" << "号" << "13812345678";
        QTest::newRow("office phone") << "khdh" << "号" << "0755-88886666-8888";
        QTest::newRow("tenant phone") << "dhhm" << "电话号码" << "0755-86123456-8888";
        QTest::newRow("owner phone") << "yzdh" << "业主电话" << "0755-86123456-8888";
        QTest::newRow("any phone by its title") << "dh" << "电话" << "0755-86123456-8888";
        QTest::newRow("any mobile by its title") << "lxr_sj" << "手机号" << "0755-86123456-8888";
        QTest::newRow("tenant name") << "fkxm" << "号" << "深圳市前海区华信国际贸易发展有限公司南山第一分部";
        QTest::newRow("customer name") << "khxm" << "号" << "深圳市前海区华信国际贸易发展有限公司南山第一分部";
        QTest::newRow("remark") << "bzsm" << "号" << "";
    }
    void numbersAndNamesShowWhole()
    {
        QFETCH(QString, field);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        TGrid g;
        g.setColumns({gridColumn(field, caption, 60)});
        if (text.isEmpty()) {
            QCOMPARE(g.columnWidth(0), 60);
            return;
        }
        QVERIFY2(g.columnWidth(0) > g.fontMetrics().horizontalAdvance(text) + 6,
                 qPrintable(QString::number(g.columnWidth(0))));
    }

    // A price column shows two to four decimals, whatever the stored value holds, and the
    // value read stays the stored one.
    void pricesShowFourDecimals()
    {
        tvtest::TestDataModule dm;
        for (const double dj : {100.0 / 120.5, 8.0, 1.125})
            exec(dm.db(), QStringLiteral("insert into zf_fjsfmxb (dj) values (:d)"), {{QStringLiteral("d"), dj}});
        TGrid g;
        g.setColumns({gridColumn(QStringLiteral("dj"), QStringLiteral("单价"), 60)});
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        g.setSortKeys({{QStringLiteral("iid"), Qt::AscendingOrder}});
        QAbstractItemModel *m = g.model();
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("0.8299"));
        QCOMPARE(m->data(m->index(1, 0)).toString(), QStringLiteral("8.00"));
        QCOMPARE(m->data(m->index(2, 0)).toString(), QStringLiteral("1.125"));
        QCOMPARE(g.value(0, QStringLiteral("dj")).toDouble(), 100.0 / 120.5);
        QVERIFY(g.columnWidth(0) > g.fontMetrics().horizontalAdvance(QStringLiteral("0.8299")));
    }

    void columnsFlagsAndWriteBack()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 30);
        TGrid g;
        g.setColumns(lineColumns());
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        QAbstractItemModel *m = g.model();
        QVERIFY(g.isColumnHidden(4));
        QCOMPARE(g.columnWidth(7), 120);
        // A column set narrower than its title is widened to show the whole title.
        {
            TGrid titled;
            QList<GridColumn> cols = lineColumns();
            cols[6].caption = QStringLiteral("到期提前报警天数");
            titled.setColumns(cols);
            titled.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
            const QFontMetrics fm(titled.horizontalHeader()->font());
            QVERIFY(titled.columnWidth(6) > fm.horizontalAdvance(cols[6].caption));
            QCOMPARE(titled.columnWidth(7), 120);
        }
        QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("合同编号"));
        QVERIFY(!(m->flags(m->index(0, 3)) & Qt::ItemIsEditable)); // read-only
        QVERIFY(m->flags(m->index(0, 7)) & Qt::ItemIsEditable);    // editable remark
        QVERIFY(m->flags(m->index(0, 1)) & Qt::ItemIsUserCheckable);
        QCOMPARE(m->data(m->index(0, 5)).toString(), QStringLiteral("0.25")); // "0.00"
        QCOMPARE(m->data(m->index(0, 1)).toString(), QString());              // a box, no text

        // Without a write-back table the tick stays with the grid.
        QVERIFY(m->setData(m->index(0, 1), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(m->data(m->index(0, 1), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!toBool(scalar(dm.db(), QStringLiteral("select sfxz from zf_fjsfmxb where iid = 1"))));

        // An edited text goes to the table by key; a failing write is reported, not swallowed.
        g.setWriteBackTable(QStringLiteral("zf_fjsfmxb"));
        QVERIFY(m->setData(m->index(2, 7), QStringLiteral("改过")));
        QCOMPARE(scalar(dm.db(), QStringLiteral("select bzsm from zf_fjsfmxb where iid = 3")).toString(),
                 QStringLiteral("改过"));
        tvtest::answerPrompts();
        g.setWriteBackTable(QStringLiteral("no_such_table"));
        QVERIFY(!m->setData(m->index(2, 7), QStringLiteral("再改")));
        QCOMPARE(ui::shownMessages().size(), 1);

        // In key order a key is found by counting the smaller keys; a missing one is not found.
        g.gridModel()->setPageSize(16);
        g.refresh();
        QVERIFY(g.locateKey(25));
        QCOMPARE(g.currentRowIndex(), 24);
        QVERIFY(!g.locateKey(999));
        QCOMPARE(g.currentRowIndex(), 24);
        // A sort keeps the current row when it is among the first rows of the new order.
        g.setSortKeys({{QStringLiteral("iid"), Qt::DescendingOrder}});
        QCOMPARE(g.currentKey().toInt(), 25);
        QCOMPARE(g.currentRowIndex(), 5);
        g.setSortKeys({});

        // Red rows by a rule.
        g.setRowColorRule([](const QSqlRecord &r) {
            return r.value(QStringLiteral("iid")).toInt() == 2 ? QColor(Qt::red) : QColor();
        });
        QCOMPARE(m->data(m->index(1, 3), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(!m->data(m->index(0, 3), Qt::ForegroundRole).isValid());

        // Without columns every field shows, row numbers in the indicator column.
        TGrid plain;
        plain.setQuery(dm.db(), QStringLiteral("iid, htbh, ssje"), QStringLiteral("from zf_fjsfmxb"));
        QCOMPARE(plain.model()->columnCount(), 3);
        QCOMPARE(plain.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("htbh"));
        QCOMPARE(plain.model()->headerData(4, Qt::Vertical).toInt(), 5);
        QVERIFY(!plain.verticalHeader()->isHidden());
        QVERIFY(!plain.footerVisible());

        // A broken statement leaves an empty grid with the database's message.
        TGrid broken;
        broken.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from no_such_table"));
        QCOMPARE(broken.rowCount(), 0);
        QVERIFY(!broken.lastError().isEmpty());
    }

    // A query that fails is shown to the operator with the database's message, once per
    // failure: when the list opens, when a later page is fetched, when counting on refresh,
    // when a total is summed and when sorting by a column the statement lacks.
    void failuresAreShownOnce_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("open") << "open";
        QTest::newRow("later page") << "page";
        QTest::newRow("count on refresh") << "count";
        QTest::newRow("total") << "total";
        QTest::newRow("sort") << "sort";
    }

    void failuresAreShownOnce()
    {
        QFETCH(QString, what);
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 100);
        tvtest::answerPrompts();
        TGrid g;
        g.resize(600, 300);
        g.gridModel()->setPageSize(16);
        g.setColumns(lineColumns());
        const QString from =
            what == "open" ? QStringLiteral("from no_such_table") : QStringLiteral("from zf_fjsfmxb");
        g.setQuery(dm.db(), QStringLiteral("*"), from);
        g.show();
        QCoreApplication::processEvents();
        if (what != "open") {
            QVERIFY(g.lastError().isEmpty());
            QCOMPARE(ui::shownMessages().size(), 0);
        }
        if (what == "page" || what == "count")
            exec(dm.db(), QStringLiteral("drop table zf_fjsfmxb"));
        if (what == "page") {
            // Every cell of the unfetched rows asks; the failure shows once.
            for (int r = 50; r < 60; ++r)
                for (int c = 0; c < g.model()->columnCount(); ++c)
                    g.model()->data(g.model()->index(r, c));
            g.setCurrentRowIndex(80);
        } else if (what == "count") {
            g.refresh();
        } else if (what == "total") {
            g.footerAmount(QStringLiteral("no_such_field"));
            g.footerAmount(QStringLiteral("no_such_field"));
        } else if (what == "sort") {
            g.setSortKeys({{QStringLiteral("no_such_field"), Qt::AscendingOrder}});
        }
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QCOMPARE(ui::shownMessages().size(), 1);
        QVERIFY(!g.lastError().isEmpty());
        QVERIFY2(ui::shownMessages().first().contains(g.lastError()),
                 qPrintable(ui::shownMessages().first()));
    }

    void keyboardWheelAndEnter()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 50);
        TGrid g;
        g.setColumns(lineColumns());
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        g.resize(600, 300);
        g.show();
        g.activateWindow();
        g.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&g));
        QVERIFY(g.hasFocus());
        QSignalSpy changed(&g, &TGrid::currentRowChanged);
        QSignalSpy activated(&g, &TGrid::rowActivated);

        QTest::keyClick(&g, Qt::Key_Down);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().at(0).toInt(), 2);

        // One row per notch: towards the operator goes down.
        auto wheel = [&](int dy) {
            const QPointF pos(g.viewport()->rect().center());
            QWheelEvent e(pos, g.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(g.viewport(), &e);
        };
        wheel(-120);
        QCOMPARE(g.currentRowIndex(), 2);
        wheel(-240);
        QCOMPARE(g.currentRowIndex(), 4);
        wheel(60);
        QCOMPARE(g.currentRowIndex(), 4);
        wheel(60);
        QCOMPARE(g.currentRowIndex(), 3);
        QCOMPARE(changed.last().at(0).toInt(), 4);

        QTest::keyClick(&g, Qt::Key_Return);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.last().at(0).toInt(), 4);

        // Enter moves along the shown cells, past the hidden one, then to the next row.
        g.setEnterMovesToNextCell(true);
        g.setCurrentIndex(g.model()->index(3, 3));
        QTest::keyClick(&g, Qt::Key_Return);
        QCOMPARE(g.currentIndex().column(), 5);
        g.setCurrentIndex(g.model()->index(3, 7));
        QTest::keyClick(&g, Qt::Key_Return);
        QCOMPARE(g.currentIndex().row(), 4);
        QCOMPARE(g.currentIndex().column(), 0);
        QCOMPARE(activated.size(), 1);
    }

    // A grid in a small area (the part-payment list under a charge list, about a row and a
    // half high) settles after a row is chosen: its layout does not start itself again and
    // again (which kept a core busy and the dialogs undrawn).
    void smallGridSettles_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        for (int rows : {2, 3, 6})
            for (int width : {260, 420, 900})
                QTest::addRow("%d rows, %d wide", rows, width) << rows << width;
    }
    void smallGridSettles()
    {
        QFETCH(int, rows);
        QFETCH(int, width);
        tvtest::TestDataModule dm;
        fillLines(dm.db(), rows);
        QStringList looping;
        for (int height = 30; height <= 130; height += 2) {
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            auto *top = new QWidget(&window);
            top->setMinimumHeight(200);
            layout->addWidget(top, 3);
            auto *g = new CountingGrid;
            layout->addWidget(g, 1);
            g->setColumns(lineColumns());
            g->setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
            window.resize(width, 200 + height + 3 * layout->spacing() + 20);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            g->setCurrentRowIndex(1);
            for (int i = 0; i < 50; ++i)
                QCoreApplication::processEvents();
            const int settled = g->passes;
            for (int i = 0; i < 50; ++i)
                QCoreApplication::processEvents();
            if (g->passes > g->limit || g->passes > settled)
                looping << QStringLiteral("%1 high (%2 passes)").arg(g->height()).arg(g->passes);
        }
        QVERIFY2(looping.isEmpty(), qPrintable(looping.join(QStringLiteral(", "))));
    }

    void find()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        TGrid g;
        g.setColumns(lineColumns());
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        // In one column, case-blind, literally (the "%" matches only itself).
        QVERIFY(g.findNext(QStringLiteral("备注2500")));
        QCOMPARE(g.currentKey().toInt(), 2500);
        QVERIFY(g.findNext(QStringLiteral("备注25"), QStringLiteral("bzsm")));
        QCOMPARE(g.currentKey().toInt(), 2501); // the next one after the current row
        QVERIFY(!g.findNext(QStringLiteral("备注%")));
        QVERIFY(g.findNext(QStringLiteral("ht1000")));
        // Wraps to the top.
        g.setCurrentRowIndex(2999);
        QVERIFY(g.findNext(QStringLiteral("备注1")));
        QCOMPARE(g.currentKey().toInt(), 1);

        tvtest::answerPrompts();
        g.showFindDialog();
        auto *dlg = g.findChild<TFindDialog *>();
        QVERIFY(dlg);
        dlg->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("备注2999"));
        dlg->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(g.currentKey().toInt(), 2999);
        dlg->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("没有这样的"));
        dlg->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(ui::shownMessages().size(), 1);
        QCOMPARE(g.currentKey().toInt(), 2999);

        // In a long list the search runs on another connection off the window thread behind a
        // busy indicator; cancelled, the current row stays and no failure is shown.
        Thresholds thresholds;
        thresholds.sortsFrom(1000);
        thresholds.apply(g);
        QVERIFY(g.findNext(QStringLiteral("备注2000")));
        QCOMPARE(g.currentKey().toInt(), 2000);
        g.setCurrentRowIndex(10);
        QTimer::singleShot(0, &g, [&g] {
            auto *busy = g.findChild<QProgressDialog *>(QStringLiteral("findProgress"));
            QVERIFY(busy);
            busy->findChild<QPushButton *>()->click();
        });
        QVERIFY(!g.findNext(QStringLiteral("备注2000")));
        QCOMPARE(g.currentRowIndex(), 10);
        QCOMPARE(ui::shownMessages().size(), 1);
        // A second request while one runs (the button clicked again) starts no second search.
        int nested = 0;
        QTimer::singleShot(0, &g, [&g, &nested] {
            nested += g.findNext(QStringLiteral("备注2999")) ? 1 : 0;
            QVERIFY(g.findChild<QProgressDialog *>(QStringLiteral("findProgress")));
        });
        QVERIFY(g.findNext(QStringLiteral("备注2000")));
        QCOMPARE(nested, 1);
        QCOMPARE(g.currentKey().toInt(), 2000);
    }
};

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
