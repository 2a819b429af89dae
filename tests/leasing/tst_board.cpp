// The unit board: tile states per way of filling, its fillings, the selection kept by unit
// number, the region limit of the quick search, and the hidden letting and cancel buttons.
#include "support/testdb.h"

#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/ui/ui.h"
#include "leasing/board.h"
#include "leasing/lettingdialog.h"
#include "leasing/rentalinfo.h"
#include "support/modal.h"

#include <QTreeWidget>
#include <QLabel>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tv;
using namespace tv::leasing;

// Makes the enum known to Qt's variant type, which QTest::addColumn and QFETCH need to carry
// TileState values through the data table; the same holds for Filling below.
Q_DECLARE_METATYPE(tv::leasing::TileState)
Q_DECLARE_METATYPE(tv::leasing::Filling)

namespace {
// Passed to tileState as "today", so the state table gives the same result on whatever day it
// runs. Tests that go through a real board cannot pass a date and count from QDate::currentDate()
// instead.
const QDate kToday(2024, 6, 10);
}

// Drives the board through its controls on a database filled by each test itself. The login has to
// come before the board is built, because the first filling, made during construction, already
// obeys the operator's region.
class TestBoard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows added here form Qt Test's global data table, so the test functions below run once per
    // such row, multiplied by the rows of their own _data function.
    void initTestCase_data() { tvtest::addEngineRows(); }

    // Crosses the way of filling with the stored state, the reservation flag and the alarm date.
    // With kToday at 2024-06-10, "tomorrow" is 2024-06-11, the nearest date on which no alarm is
    // due yet.
    void tileStates_data()
    {
        QTest::addColumn<Filling>("filling");
        QTest::addColumn<QString>("fjzt");
        QTest::addColumn<QString>("fjydzt");
        QTest::addColumn<QDate>("yjrq");
        QTest::addColumn<TileState>("state");
        // A default-constructed QDate is null and stands for a unit without an alarm date. It is
        // tested apart from "today" because the ways of filling disagree about it: OnShow and
        // TreeClick raise the alarm for a null date, Search does not.
        const QDate none, today = kToday, tomorrow = kToday.addDays(1);
        const QString let = "已租", free = "空闲", res = "预订";
        struct Row {
            const char *name;
            Filling f;
            QString fjzt, fjydzt;
            QDate yjrq;
            TileState s;
        };
        // The four ways of filling differ on purpose. The reservation flag turns a free unit to
        // Reserved for OnShow and Refresh, while TreeClick and Search leave it Free. Refresh gives
        // Let even when the alarm is due today. Search shows a state that is neither let nor free,
        // here 维修, as Let although its alarm date is reached. A change that merges these rules
        // breaks rows here.
        const Row rows[] = {
            {"show: let, no alarm date", Filling::OnShow, let, free, none, TileState::Alarm},
            {"show: let, alarm today", Filling::OnShow, let, free, today, TileState::Alarm},
            {"show: let, alarm tomorrow", Filling::OnShow, let, free, tomorrow, TileState::Let},
            {"show: free, flag reserved", Filling::OnShow, free, res, tomorrow, TileState::Reserved},
            {"show: free", Filling::OnShow, free, free, none, TileState::Free},
            {"tree: let, no alarm date", Filling::TreeClick, let, free, none, TileState::Alarm},
            {"tree: let, alarm tomorrow", Filling::TreeClick, let, free, tomorrow, TileState::Let},
            {"tree: free, flag reserved", Filling::TreeClick, free, res, none, TileState::Free},
            {"tree: state reserved", Filling::TreeClick, res, free, none, TileState::Reserved},
            {"refresh: let, alarm today", Filling::Refresh, let, free, today, TileState::Let},
            {"refresh: let, no alarm date", Filling::Refresh, let, free, none, TileState::Let},
            {"refresh: free, flag reserved", Filling::Refresh, free, res, none, TileState::Reserved},
            {"search: let, no alarm date", Filling::Search, let, free, none, TileState::Let},
            {"search: let, alarm today", Filling::Search, let, free, today, TileState::Alarm},
            {"search: let, alarm tomorrow", Filling::Search, let, free, tomorrow, TileState::Let},
            {"search: free, flag reserved", Filling::Search, free, res, none, TileState::Free},
            {"search: other state past alarm", Filling::Search, QStringLiteral("维修"), free, today,
             TileState::Let},
        };
        // The values must be streamed in the order of the addColumn calls above, since Qt Test
        // matches them to the columns by position and type.
        for (const Row &r : rows)
            QTest::newRow(r.name) << r.f << r.fjzt << r.fjydzt << r.yjrq << r.s;
    }
    void tileStates()
    {
        QFETCH(Filling, filling);
        QFETCH(QString, fjzt);
        QFETCH(QString, fjydzt);
        QFETCH(QDate, yjrq);
        QFETCH(TileState, state);
        // No database or board is involved: the state follows from the five arguments alone, which
        // is why the date is handed in and not read from the clock.
        QCOMPARE(tileState(filling, fjzt, fjydzt, yjrq, kToday), state);
    }

    // Goes through the fillings in one sitting on one board, so each step starts from what the
    // step before left in the boxes and in the selection.
    void fillingsAndSelection()
    {
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db();
        tvtest::answerPrompts(QStringLiteral("yes"));
        // The alarm date lies 30 days after the real current date, so a let unit added here
        // appears as Let and not as Alarm. The reservation flag stays 空闲.
        auto unit = [&](const char *fjbh, const char *region, const char *state, int jiid) {
            exec(db,
                 QStringLiteral("insert into zf_fjb (fjbh, fjyt, ssqy, fjzt, fjydzt, jiid, yjrq) "
                                "values (:b, '3', :r, :s, '空闲', :j, :y)"),
                 {{QStringLiteral("b"), QString::fromUtf8(fjbh)},
                  {QStringLiteral("r"), QString::fromUtf8(region)},
                  {QStringLiteral("s"), QString::fromUtf8(state)},
                  {QStringLiteral("j"), jiid},
                  {QStringLiteral("y"), QDate::currentDate().addDays(30)}});
        };
        // A-2 goes in before A-1 so that the check on tile 0 proves the board sorts by unit number
        // and does not show the order of insertion.
        unit("A-2", "东区", "已租", 5);
        unit("A-1", "东区", "空闲", 6);
        unit("W-1", "西区", "空闲", 7);
        tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("东区"));
        TFormftgl board(db, dm.local());
        // Three units exist, but W-1 lies in 西区 and the operator is limited to 东区, which leaves
        // two tiles.
        QCOMPARE(board.tiles->rowCount(), 2);
        // The caption is the unit number, a space and the stored fjyt value, here '3'.
        QCOMPARE(board.tileCaption(0), QStringLiteral("A-1 3"));
        // The number box shows a long unit number whole, not 40 pixels of it.
        QVERIFY(board.ComboBox1->minimumSizeHint().width() >
                board.ComboBox1->fontMetrics().horizontalAdvance(QStringLiteral("B12-1203-0501")));
        QCOMPARE(board.tileStateAt(1), TileState::Let);

        // The selected unit stays selected by its number after a refill that moves it.
        board.ImageEnMView1->setCurrentIndex(board.tiles->index(1, 0));
        // Tile 1 is A-2, which is let, so the notice is expected to carry 已租 in its heading.
        board.selectTile(1);
        QVERIFY(board.notice->isVisible() ||
                board.notice->text().contains(QStringLiteral("编号/位置信息(已租)")));
        // The state filter leaves A-2 alone, which moves it from row 1 to row 0. A selection
        // remembered by row would now point past the end; remembered by number it still finds A-2.
        board.ComboBox2->setCurrentText(QStringLiteral("已租"));
        board.stateQuery();
        QCOMPARE(board.tiles->rowCount(), 1);
        QCOMPARE(board.selectedUnit(), QStringLiteral("A-2"));

        // The quick search honours the region limit.
        board.ComboBox1->setCurrentText(QStringLiteral("W-1"));
        board.quickSearch();
        QCOMPARE(board.tiles->rowCount(), 0);
        board.ComboBox1->setCurrentText(QStringLiteral("A-1"));
        board.quickSearch();
        QCOMPARE(board.tiles->rowCount(), 1);

        // The hidden "区域查询" shows the region again; the hidden node panel follows the tree.
        board.spSkinButton3->click();
        QCOMPARE(board.tiles->rowCount(), 2);
        // Waits with the event loop running, so the tree may also be filled after the click has
        // returned. The lines below dereference topLevelItem(0), which is null while the tree is
        // empty.
        QTRY_VERIFY(board.tree1->topLevelItemCount() > 0);
        board.tree1->setCurrentItem(board.tree1->topLevelItem(0));
        QCOMPARE(board.lbCaption->text(), board.tree1->topLevelItem(0)->text(0));
        // A top-level node has no parent, so the parent caption must be empty, not left over from
        // something else.
        QVERIFY(board.lbParentCaption->text().isEmpty());
    }

    // The hidden region box holds "所有" and the value list of regions; a limited operator finds his own
    // chosen and locked, added when the list lacks it. Filling it refreshes nothing, and the
    // unit selected by keys or a click stays selected through a refresh that moves its tile.
    void regionBoxAndSelection_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("locked");
        // The expected order matters, as the lists are compared whole: 所有 first, then kAllRegions,
        // then the two values the test inserts into zf_fjfzszb.
        const QStringList listed{"所有", kAllRegions, "东区", "西区"};
        QTest::newRow("all regions") << kAllRegions << listed << false;
        QTest::newRow("region in the list") << "东区" << listed << true;
        // The test never inserts 北区 into the value list, so the box must add it itself, at the
        // end. The + binds tighter than <<, so the lengthened list is streamed as one value.
        QTest::newRow("region not in the list") << "北区" << listed + QStringList{"北区"} << true;
    }
    void regionBoxAndSelection()
    {
        QFETCH(QString, region);
        QFETCH(QStringList, entries);
        QFETCH(bool, locked);
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db();
        tvtest::answerPrompts(QStringLiteral("yes"));
        for (const char *r : {"东区", "西区"})
            exec(db, QStringLiteral("insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', :r)"),
                 {{QStringLiteral("r"), QString::fromUtf8(r)}});
        auto unit = [&](const QString &fjbh, const QString &unitRegion) {
            exec(db,
                 QStringLiteral(
                     "insert into zf_fjb (fjbh, fjyt, ssqy, fjzt, fjydzt) values (:b, '3', :r, '空闲', "
                     "'空闲')"),
                 {{QStringLiteral("b"), fjbh}, {QStringLiteral("r"), unitRegion}});
        };
        // kAllRegions describes an operator's right and is not where a unit lies, so that row
        // places its units in 东区. The other rows use the operator's own region, or the units would
        // be hidden from him.
        const QString home = region == kAllRegions ? QStringLiteral("东区") : region;
        unit(QStringLiteral("K-2"), home);
        unit(QStringLiteral("K-3"), home);
        tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), region);
        TFormftgl board(db, dm.local());
        QStringList shown;
        for (int i = 0; i < board.cb1->count(); ++i)
            shown << board.cb1->itemText(i);
        QCOMPARE(shown, entries);
        // An unlimited operator starts on 所有, not on kAllRegions, though both stand in the box.
        QCOMPARE(board.cb1->currentText(), locked ? region : QStringLiteral("所有"));
        QCOMPARE(board.cb1->isEnabled(), !locked);
        QCOMPARE(board.tiles->rowCount(), 2);

        // The second tile, reached with the keys.
        board.ImageEnMView1->setCurrentIndex(board.tiles->index(0, 0));
        QTest::keyClick(board.ImageEnMView1, Qt::Key_Right);
        QCOMPARE(board.selectedUnit(), QStringLiteral("K-3"));

        // A unit added in front: "刷新记录" shows it and keeps K-3 selected at its new place.
        unit(QStringLiteral("K-1"), home);
        board.ToolButton5->click();
        QCOMPARE(board.tiles->rowCount(), 3);
        QCOMPARE(board.tileCaption(0), QStringLiteral("K-1 3"));
        QCOMPARE(board.selectedUnit(), QStringLiteral("K-3"));
        QCOMPARE(board.ImageEnMView1->currentIndex().row(), 2);
    }

    // The automatic refresh reads again what the board shows: a node's units, a search's
    // result, or the region's units with the alarm picture of a let unit past its alarm date.
    void autoRefreshKeepsTheView()
    {
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db();
        tvtest::answerPrompts(QStringLiteral("yes"));
        // alarmInDays counts from the real current date: -1 gives yesterday, which is past the
        // alarm date, and 30 a date far enough ahead to stay quiet.
        auto unit = [&](const char *fjbh, const char *state, int jiid, int alarmInDays) {
            exec(db,
                 QStringLiteral("insert into zf_fjb (fjbh, fjyt, ssqy, fjzt, fjydzt, jiid, yjrq) "
                                "values (:b, '3', '东区', :s, '空闲', :j, :y)"),
                 {{QStringLiteral("b"), QString::fromUtf8(fjbh)},
                  {QStringLiteral("s"), QString::fromUtf8(state)},
                  {QStringLiteral("j"), jiid},
                  {QStringLiteral("y"), QDate::currentDate().addDays(alarmInDays)}});
        };
        exec(db, QStringLiteral("insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', '东区')"));
        unit("A-1", "已租", 5, -1); // let, alarm date passed
        unit("A-2", "空闲", 5, 30);
        unit("A-3", "空闲", 6, 30);
        tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("东区"));
        TFormftgl board(db, dm.local());
        QCOMPARE(board.tiles->rowCount(), 3);
        QCOMPARE(board.tileStateAt(0), TileState::Alarm);
        QSignalSpy ticks(board.autoRefresh, &QTimer::timeout);
        // With interval 0 the timer fires as soon as the event loop runs, so a refresh does not
        // cost the normal waiting time.
        board.autoRefresh->setInterval(0);
        // Lets the timer fire at least once and then stops it, so that no refresh slips in between
        // later steps. The count is taken before the start because the spy keeps adding up over
        // the whole test. A failed wait returns from the lambda alone; the test body goes on.
        auto tick = [&] {
            const int before = int(ticks.size());
            board.autoRefresh->start();
            QTRY_VERIFY(ticks.size() > before);
            board.autoRefresh->stop();
        };

        board.ComboBox1->setCurrentText(QStringLiteral("A-2"));
        // Narrows the view to one of three units. If the timer read the region again instead of
        // repeating the search, the row count after the tick would be 3.
        board.quickSearch();
        QCOMPARE(board.tiles->rowCount(), 1);
        tick();
        QCOMPARE(board.tiles->rowCount(), 1);
        QCOMPARE(board.tileCaption(0), QStringLiteral("A-2 3"));

        board.ComboBox2->setCurrentText(QStringLiteral("已租"));
        // The second narrowed view is a state filter, which leaves A-1. Its alarm picture must
        // survive the tick along with the filter.
        board.stateQuery();
        tick();
        QCOMPARE(board.tiles->rowCount(), 1);
        QCOMPARE(board.tileStateAt(0), TileState::Alarm);

        // "刷新记录" reads the region without alarm pictures; the automatic refresh shows them.
        board.ToolButton5->click();
        QCOMPARE(board.tiles->rowCount(), 3);
        QCOMPARE(board.tileStateAt(0), TileState::Let);
        tick();
        QCOMPARE(board.tiles->rowCount(), 3);
        QCOMPARE(board.tileStateAt(0), TileState::Alarm);
    }

    // The selected tile keeps its caption in sight (dark text under its picture).
    void selectedTileShowsItsCaption()
    {
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db();
        tvtest::answerPrompts(QStringLiteral("yes"));
        for (const char *fjbh : {"A-1", "A-2"})
            exec(
                db,
                QStringLiteral("insert into zf_fjb (fjbh, fjyt, ssqy, fjzt, fjydzt) values (:b, '3', '东区', "
                               "'空闲', '空闲')"),
                {{QStringLiteral("b"), QString::fromUtf8(fjbh)}});
        tvtest::loginAs(QStringLiteral("admin"));
        TFormftgl board(db, dm.local());
        board.resize(900, 600);
        board.show();
        // The tile is judged by its painted image, so the window must be on screen and laid out
        // before visualRect and grab give useful results.
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        // Counts the dark pixels in the bottom quarter of a tile, where the caption is drawn. For
        // an image 80 pixels high the rows 60 to 79 are scanned, and a pixel counts when red,
        // green and blue are all below 100.
        auto darkPixelsUnderPicture = [&](int row) {
            const QRect r = board.ImageEnMView1->visualRect(board.tiles->index(row, 0));
            const QImage shot = board.ImageEnMView1->viewport()->grab(r).toImage();
            int dark = 0;
            for (int y = shot.height() * 3 / 4; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    dark += c.red() < 100 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
                }
            return dark;
        };
        const int unselected = darkPixelsUnderPicture(1);
        // Without dark pixels at the start the comparison below would hold for a tile with no
        // caption at all.
        QVERIFY(unselected > 0);
        board.ImageEnMView1->setCurrentIndex(board.tiles->index(1, 0));
        board.selectTile(1);
        // Half of the earlier count is enough, because selection may change the shading around the
        // letters. With 41 dark pixels before, at least 20 must remain.
        QVERIFY2(darkPixelsUnderPicture(1) >= unselected / 2,
                 qPrintable(QStringLiteral("%1 / %2").arg(darkPixelsUnderPicture(1)).arg(unselected)));
    }

    // A double click on a tile opens the unit's rental information as a dialog of its own.
    void doubleClickOpensRentalInformation()
    {
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db();
        tvtest::answerPrompts(QStringLiteral("yes"));
        for (const char *fjbh : {"A-1", "A-2"})
            exec(db,
                 QStringLiteral("insert into zf_fjb (fjbh, fjyt, ssqy, fjzt, fjydzt) values (:b, '3', '东区', "
                                "'空闲', '空闲')"),
                 {{QStringLiteral("b"), QString::fromUtf8(fjbh)}});
        tvtest::loginAs(QStringLiteral("admin"));
        TFormftgl board(db, dm.local());
        const QModelIndex second = board.tiles->index(1, 0);
        board.ImageEnMView1->setCurrentIndex(second);
        QString shown;
        // Has to be registered before the signal is emitted: the dialog's number is read while the
        // dialog is open, and `shown` is compared as soon as the emit returns.
        tvtest::onModal<TFormzfxx>([&](TFormzfxx *info) { shown = info->efjbh->text(); });
        // The signal is emitted directly, so the board need not be on screen. Tile 1 is used and
        // not tile 0, so opening the first unit by default would be noticed.
        emit board.ImageEnMView1->doubleClicked(second);
        QCOMPARE(shown, QStringLiteral("A-2"));
    }

    // Follows one unit through refusal, letting, cancelling and reservation. The order matters:
    // A-1 must still be free when it is let, and must be let before cancelling has anything to
    // undo.
    void hiddenButtonsGuardTheirActions()
    {
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db();
        tvtest::answerPrompts(QStringLiteral("yes"));
        exec(
            db,
            QStringLiteral(
                "insert into zf_fjb (fjbh, fjmc, ssqy, fjzt, fjydzt, yzjg, czlx) values ('A-1', '一', '东区', '空闲', '空闲', 900, '月')"));
        const qint64 tenant =
            insertReturningId(db, QStringLiteral("insert into zf_fkxxb (fkxm, sfrz) values ('李四', '否')"));
        // Runs first, since its clicks are all refused and leave A-1 free. It logs in as admin, so
        // the login of op1 has to follow it.
        QVERIFY(board_hidden(db, dm));
        // An operator of one region lets the unit out through the dialog.
        tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("东区"));
        TFormftgl board(db, dm.local());
        board.ImageEnMView1->setCurrentIndex(board.tiles->index(0, 0));
        // Takes the place of showing the dialog: the board hands over the prepared TFormczxzgl and
        // this code fills and saves it. The unit's yzjg of 900 must already stand in both price
        // fields.
        board.runLetting = [&](TFormczxzgl &d) {
            QCOMPARE(d.ldj->text(), QStringLiteral("月租价"));
            QCOMPARE(d.Edit18->text(), QStringLiteral("900"));
            QCOMPARE(d.Edit11->text(), QStringLiteral("900"));
            d.Edit3->setText(QStringLiteral("李四"));
            d.editfkiid->setText(QString::number(tenant));
            d.Edit20->setText(d.Edit7->text());
            // Replaced by an empty function so that saving the letting does not go on to open a
            // cashier in the middle of the test.
            d.openCashier = [](const CashierUnit &) {};
            d.spSkinButton8->click();
            QVERIFY(d.saved());
        };
        board.ToolButton1->click();
        QCOMPARE(scalar(db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'A-1'")).toString(),
                 QStringLiteral("已租"));
        // The table was checked just above; this checks that the board has also read the unit
        // again after the dialog and kept it selected.
        QCOMPARE(board.tileStateAt(0), TileState::Let);
        QCOMPARE(board.selectedUnit(), QStringLiteral("A-1"));
        // Cancelling is the administrator's.
        ui::shownMessages().clear();
        board.spSkinButton2->click();
        QVERIFY(ui::shownMessages().contains(QStringLiteral("您不是admin用户不能使用本功能！")));
        // The board stays the same while the login changes, so the right to cancel must be looked
        // up at the click and not kept from construction.
        tvtest::loginAs(QStringLiteral("admin"), QStringLiteral("所有|"), QStringLiteral("东区"));
        board.spSkinButton2->click();
        QCOMPARE(scalar(db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'A-1'")).toString(),
                 QStringLiteral("空闲"));
        // Cancelling must also leave no rows in the local zf_fjsfmxlsb, besides setting the unit
        // free.
        QCOMPARE(scalar(dm.local(), QStringLiteral("select count(*) from zf_fjsfmxlsb")).toInt(), 0);

        // A reserved unit is not let, and the operator is told why.
        exec(db, QStringLiteral("update zf_fjb set fjzt = '预订', fjydzt = '预订' where fjbh = 'A-1'"));
        board.refresh();
        board.ImageEnMView1->setCurrentIndex(board.tiles->index(0, 0));
        ui::shownMessages().clear();
        bool opened = false;
        board.runLetting = [&](TFormczxzgl &) { opened = true; };
        board.ToolButton1->click();
        QVERIFY(!opened);
        // Compares the whole list, so a second message beside the reservation one would fail as
        // well.
        QCOMPARE(ui::shownMessages(), QStringList{kReservedNotLetMessage});
    }

private:
    // The buttons are hidden; an operator of every region may not let out; no tile, no action.
    static bool board_hidden(const QSqlDatabase &db, tvtest::TestDataModule &dm)
    {
        // This login names no region and counts as one for all regions, as the last check here
        // shows. The function returns a bool because QVERIFY can only leave a function returning
        // void.
        tvtest::loginAs(QStringLiteral("admin"));
        TFormftgl board(db, dm.local());
        // isHidden() is used since this board is never shown: isVisible() would be false for any
        // child, whether or not it was hidden explicitly.
        if (!board.ToolButton1->isHidden() || !board.spSkinButton2->isHidden())
            return false;
        ui::shownMessages().clear();
        // No tile is chosen yet, so the request for a room comes first. Once a tile is chosen, the
        // same button gets as far as the region check.
        board.ToolButton1->click();
        if (!ui::shownMessages().contains(QStringLiteral("请您先选择一个房间！")))
            return false;
        board.ImageEnMView1->setCurrentIndex(board.tiles->index(0, 0));
        board.ToolButton1->click();
        return ui::shownMessages().contains(
            QStringLiteral("管理所有区域的操作员，不能收费，因为“管理所有区域”，不属于任何一个区域"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBoard)
#include "tst_board.moc"
