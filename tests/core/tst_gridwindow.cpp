// The grid over a list longer than the rows its view holds at once: the window slides as the
// operator moves by keys, the scroll bar, the wheel, a locate or a find, and every row number
// stays the row in the whole list. Keys move exactly as they do over a list shown whole.
#include "core/data/db.h"
#include "gridfixtures.h"
#include "support/testdb.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace tv;
using tvtest::fillLines;
using tvtest::lineColumns;

namespace {
constexpr int kLines = 1000;
constexpr int kWindow = 100;

void openLines(TGrid &g, const QSqlDatabase &db, int window)
{
    g.resize(800, 400);
    g.setWindowRows(window);
    g.setColumns(lineColumns());
    g.setWriteBackTable(QStringLiteral("zf_fjsfmxb"));
    g.setQuery(db, QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
}

QScrollBar *rowBar(TGrid &g)
{
    return g.findChild<QScrollBar *>(QStringLiteral("rowScrollBar"));
}

// The list row shown at the top of the grid, read from the "序号" column as painted.
int topShown(TGrid &g)
{
    const QModelIndex top = g.indexAt(QPoint(2, 2));
    return top.isValid() ? g.model()->data(top.siblingAtColumn(0)).toInt() - 1 : -1;
}

bool currentShown(TGrid &g)
{
    return g.currentIndex().isValid() && g.viewport()->rect().intersects(g.visualRect(g.currentIndex()));
}

using Keys = QList<QPair<Qt::Key, Qt::KeyboardModifiers>>;
} // namespace

class TestGridWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void viewHoldsAWindowOfTheList()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), kLines);
        TGrid g;
        openLines(g, dm.db(), kWindow);
        QCOMPARE(g.rowCount(), kLines);
        QCOMPARE(g.model()->rowCount(), kWindow);
        QCOMPARE(g.verticalHeader()->count(), kWindow);
        QVERIFY(rowBar(g) && rowBar(g)->isVisible());
        QVERIFY(!g.verticalScrollBar()->isVisible());
        QCOMPARE(rowBar(g)->maximum() + rowBar(g)->pageStep(), kLines);

        // A list no longer than the window is shown whole, with the view's own scroll bar.
        TGrid whole;
        openLines(whole, dm.db(), kLines);
        QCOMPARE(whole.model()->rowCount(), kLines);
        QVERIFY(!rowBar(whole)->isVisible());
        QVERIFY(whole.verticalScrollBar()->isVisible());
        QCOMPARE(whole.viewport()->geometry().right() + 1 + whole.frameWidth(), whole.width() - whole.verticalScrollBar()->width());
    }

    void keysMoveAsOverTheWholeList_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<Keys>("keys");
        const auto none = Qt::NoModifier;
        const auto ctrl = Qt::ControlModifier;
        QTest::newRow("down across the edge") << 95 << Keys(10, {Qt::Key_Down, none});
        QTest::newRow("up across the edge") << 105 << Keys(12, {Qt::Key_Up, none});
        QTest::newRow("pages down across windows") << 60 << Keys(12, {Qt::Key_PageDown, none});
        QTest::newRow("pages up to the top") << 420 << Keys(40, {Qt::Key_PageUp, none});
        QTest::newRow("ctrl+end then up") << 3 << Keys{{Qt::Key_End, ctrl}, {Qt::Key_Up, none}, {Qt::Key_Up, none}};
        QTest::newRow("ctrl+end, ctrl+home, down")
            << 500 << Keys{{Qt::Key_End, ctrl}, {Qt::Key_Home, ctrl}, {Qt::Key_Down, none}};
        QTest::newRow("down at the last row") << 999 << Keys(3, {Qt::Key_Down, none});
    }

    void keysMoveAsOverTheWholeList()
    {
        QFETCH(int, start);
        QFETCH(Keys, keys);
        tvtest::TestDataModule dm;
        fillLines(dm.db(), kLines);
        TGrid windowed, whole;
        openLines(windowed, dm.db(), kWindow);
        openLines(whole, dm.db(), kLines);
        QSignalSpy moved(&windowed, &TGrid::currentRowChanged);
        for (TGrid *g : {&windowed, &whole}) {
            g->setFocus();
            g->setCurrentRowIndex(start);
            QCOMPARE(g->currentRowIndex(), start);
        }
        for (const auto &[key, mods] : keys) {
            QTest::keyClick(&windowed, key, mods);
            QTest::keyClick(&whole, key, mods);
            QCOMPARE(windowed.currentRowIndex(), whole.currentRowIndex());
            QCOMPARE(windowed.currentKey(), whole.currentKey());
            QCOMPARE(windowed.currentIndex().column(), whole.currentIndex().column());
            QVERIFY(currentShown(whole));
            QVERIFY(currentShown(windowed));
            QCOMPARE(windowed.value(QStringLiteral("iid")).toInt(), windowed.currentRowIndex() + 1);
        }
        QCOMPARE(topShown(windowed), topShown(whole));
        QCOMPARE(rowBar(windowed)->value(), whole.verticalScrollBar()->value());
        // One change of row announced per row moved to, with the row's key.
        QVERIFY(!moved.isEmpty());
        QCOMPARE(moved.last().at(0).toInt(), windowed.currentKey().toInt());
        QCOMPARE(windowed.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(windowed.selectionModel()->selectedRows().first(), windowed.currentIndex().siblingAtColumn(0));
    }

    void locateAndFindFarAway()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), kLines);
        TGrid g;
        openLines(g, dm.db(), kWindow);
        QVERIFY(g.locateKey(901));
        QCOMPARE(g.currentRowIndex(), 900);
        QCOMPARE(g.currentKey().toInt(), 901);
        QVERIFY(currentShown(g));
        QVERIFY(g.locateKey(5));
        QCOMPARE(g.currentRowIndex(), 4);
        QVERIFY(currentShown(g));

        // Find next: the match beyond the window, then the next one wrapping round the list.
        QVERIFY(g.findNext(QStringLiteral("备注776"), QStringLiteral("bzsm")));
        QCOMPARE(g.currentRowIndex(), 775);
        QVERIFY(currentShown(g));
        QVERIFY(g.findNext(QStringLiteral("备注77"), QStringLiteral("bzsm")));
        QCOMPARE(g.currentKey().toInt(), 778); // line 777 has no remark
        QVERIFY(g.findNext(QStringLiteral("备注12")));
        QCOMPARE(g.currentRowIndex(), 11); // wrapped to the top
        QVERIFY(currentShown(g));
    }

    // A line deep in a list just sorted again (its page not read), located by its key, stands
    // at its row of the whole list once its place is known, and is shown.
    void locateDeepAfterSorting_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("lines");
        QTest::newRow("amount") << "ysfje" << kLines;
        QTest::newRow("remark, no index") << "bzsm" << kLines;
        QTest::newRow("amount, long list") << "ysfje" << 30000;
        // An index serves the order: the line is shown where it is expected, beyond the
        // window, and moves to its place when the lines before it are counted.
        QTest::newRow("contract, index") << "htbh" << kLines;
    }
    void locateDeepAfterSorting()
    {
        QFETCH(QString, field);
        QFETCH(int, lines);
        tvtest::TestDataModule dm;
        fillLines(dm.db(), lines);
        TGrid g;
        // Counted, placed and sorted off the window thread, as a long list is.
        g.gridModel()->setThresholds({.asyncTotalsFrom = 0, .offThreadSortFrom = 0});
        openLines(g, dm.db(), kWindow);
        g.gridModel()->waitForTotals();
        const QList<SortKey> order{{field, Qt::DescendingOrder}};
        g.setSortKeys(order);
        const int row = lines * 2 / 3;
        g.setCurrentRowIndex(row);
        g.gridModel()->waitForPlaces();
        const QVariant key = g.currentKey();
        QVERIFY(key.isValid());
        g.setSortKeys(order);
        QSignalSpy announced(&g, &TGrid::currentRowChanged);
        QVERIFY(g.locateKey(key));
        // The line located is current at once, also where its place is only expected.
        QCOMPARE(g.currentKey(), key);
        QTRY_COMPARE(g.currentRowIndex(), row); // only the window's event loop runs
        QCOMPARE(g.currentKey(), key);
        QVERIFY(currentShown(g));
        // The only line announced is the one located.
        QVERIFY(!announced.isEmpty());
        for (const QList<QVariant> &a : std::as_const(announced))
            QCOMPARE(a.at(0), key);
    }

    void tickKeptAcrossASlide()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), kLines);
        TGrid g;
        openLines(g, dm.db(), kWindow);
        g.setCurrentRowIndex(651); // iid 652: not ticked (every fifth line is)
        QSignalSpy toggled(&g, &TGrid::checkToggled);
        const QModelIndex tick = g.currentIndex().siblingAtColumn(1);
        QCOMPARE(g.model()->data(tick, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(g.model()->setData(tick, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toInt(), 651);
        QVERIFY(toBool(scalar(dm.db(), QStringLiteral("select sfxz from zf_fjsfmxb where iid = 652"))));

        QTest::keyClick(&g, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(g.currentRowIndex(), 0);
        QVERIFY(!g.gridModel()->value(0, QStringLiteral("sfxz")).toBool());
        g.setCurrentRowIndex(651);
        QCOMPARE(g.currentKey().toInt(), 652);
        QCOMPARE(g.model()->data(g.currentIndex().siblingAtColumn(1), Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QCOMPARE(g.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(g.record(651).value(QStringLiteral("iid")).toInt(), 652);
    }

    // The line the operator chose stays current while the scroll bar moves the view, at every
    // length of list (held whole by the view, or through a window far shorter): only the keys,
    // the wheel over the focused grid (one row per notch) and a click move it.
    void scrollBarMovesTheViewNotTheLine_data()
    {
        QTest::addColumn<int>("window");
        QTest::newRow("list longer than the window") << kWindow;
        QTest::newRow("list shown whole") << kLines;
    }
    void scrollBarMovesTheViewNotTheLine()
    {
        QFETCH(int, window);
        tvtest::TestDataModule dm;
        fillLines(dm.db(), kLines);
        TGrid g;
        openLines(g, dm.db(), window);
        g.setFocus();
        QScrollBar *bar = window < kLines ? rowBar(g) : g.verticalScrollBar();
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(g.model()->index(2, 3)).center());
        QCOMPARE(g.currentRowIndex(), 2);
        QSignalSpy moved(&g, &TGrid::currentRowChanged);
        for (int top : {300, 700, 40}) { // drags of the scroll bar
            bar->setValue(top);
            QCOMPARE(topShown(g), top);
            QCOMPARE(g.currentRowIndex(), 2);
            QCOMPARE(g.currentKey().toInt(), 3);
            QCOMPARE(g.value(QStringLiteral("iid")).toInt(), 3);
        }
        QCOMPARE(moved.size(), 0);
        // Back at the top the line shows current and selected.
        bar->setValue(0);
        QVERIFY(currentShown(g));
        QCOMPARE(g.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(g.selectionModel()->selectedRows().first().row(), 2);
        // Dragged away again, a key moves from the line chosen and shows it.
        bar->setValue(600);
        QTest::keyClick(&g, Qt::Key_Down);
        QCOMPARE(g.currentRowIndex(), 3);
        QVERIFY(currentShown(g));
        // So does the wheel over the focused grid, one row per notch.
        bar->setValue(800);
        const QPoint at(g.viewport()->width() / 2, g.viewport()->height() / 2);
        QWheelEvent down(at, g.viewport()->mapToGlobal(at), {}, QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(g.viewport(), &down);
        QCOMPARE(g.currentRowIndex(), 5);
        QCOMPARE(g.currentKey().toInt(), 6);
        QVERIFY(currentShown(g));
        QCOMPARE(moved.size(), 2);
        QCOMPARE(moved.last().at(0).toInt(), 6);
    }

    void scrollBarAndWheelOverTheWholeList()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), kLines);
        TGrid g, whole;
        openLines(g, dm.db(), kWindow);
        openLines(whole, dm.db(), kLines);
        QScrollBar *bar = rowBar(g);
        const int shown = bar->pageStep();
        QVERIFY(shown > 3);
        QCOMPARE(bar->maximum(), whole.verticalScrollBar()->maximum());

        g.setCurrentRowIndex(3); // a click on line 4
        bar->setValue(500); // as a drag to the middle does
        QCOMPARE(topShown(g), 500);
        QCOMPARE(g.currentRowIndex(), 3); // the view moved, not the current line
        QCOMPARE(g.value(QStringLiteral("iid")).toInt(), 4);
        QVERIFY(!currentShown(g));

        bar->setValue(bar->maximum()); // to the end
        whole.verticalScrollBar()->setValue(whole.verticalScrollBar()->maximum());
        QCOMPARE(topShown(g), topShown(whole));
        const QModelIndex last = g.indexAt(QPoint(2, g.viewport()->height() - 2));
        QCOMPARE(g.model()->data(last.siblingAtColumn(0)).toInt(), kLines);

        // The wheel over a grid without focus scrolls the list, across the window's edge too.
        g.clearFocus();
        bar->setValue(kLines - shown - 40);
        const int before = topShown(g);
        const QPoint at(g.viewport()->width() / 2, g.viewport()->height() / 2);
        for (int i = 0; i < 20; ++i) {
            QWheelEvent up(at, g.viewport()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(g.viewport(), &up);
        }
        QVERIFY(topShown(g) < before - 20);
        QCOMPARE(bar->value(), topShown(g));
    }
};

QTEST_MAIN(TestGridWindow)
#include "tst_gridwindow.moc"
