// What Enter does in the dialogs: no button is pressed by Enter unless the screen says so,
// a picker's search box searches, a picker's grid row is chosen, the owner list never deletes.
#include "support/testdb.h"
#include "unitfixtures.h"

#include "core/admin/userfm.h"
#include "core/data/db.h"
#include "core/grid/finddialog.h"
#include "core/grid/grid.h"
#include "core/ui/pickdate.h"
#include "core/ui/rqts.h"
#include "core/shell/supportwindow.h"
#include "core/ui/ui.h"
#include "registry/chargeitem.h"
#include "registry/owners.h"
#include "registry/pictures.h"
#include "registry/staff.h"
#include "registry/tenantdialogs.h"
#include "registry/tenantscreens.h"
#include "registry/tenantsms.h"
#include "registry/unitdialogs.h"
#include "registry/unitpickers.h"
#include "registry/unitregister.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <map>
#include <memory>

using namespace tv;

namespace {

using Factory = std::function<QDialog *(const QSqlDatabase &)>;

// Every dialog of the registry and of core, and the one button (if any) that Enter presses.
const std::map<QString, std::pair<Factory, QString>> &dialogs()
{
    // TFindDialog works on a grid it is given, and a factory returns just the dialog, so the grid
    // has to be kept somewhere that outlives the call. Being static, it can be used by the lambda
    // without a capture.
    static TGrid *grid = nullptr;
    // Built once, on the first call. The key serves both as the name of the test row and for
    // finding the factory again; the second part of the value is the object name of the button
    // that Enter presses, empty when there is none.
    static const std::map<QString, std::pair<Factory, QString>> all{
        {"TFormxzfjxx", {[](const QSqlDatabase &db) { return new TFormxzfjxx(db); }, {}}},
        {"TFormxgfjxx", {[](const QSqlDatabase &db) { return new TFormxgfjxx(db); }, {}}},
        {"TFormxzwp", {[](const QSqlDatabase &db) { return new TFormxzwp(db, false); }, {}}},
        {"TFormdcfjxx", {[](const QSqlDatabase &db) { return new TFormdcfjxx(db, false); }, {}}},
        {"TFormdchtfj", {[](const QSqlDatabase &db) { return new TFormdchtfj(db, QString()); }, {}}},
        {"TFormdcyzxx",
         {[](const QSqlDatabase &db) { return new TFormdcyzxx(db, ownerLookupQuery(QString())); }, {}}},
        {"TFormdcfkxx",
         {[](const QSqlDatabase &db) {
              return new registry::TFormdcfkxx(db, registry::allTenants(RegionLimit::current()));
          },
          {}}},
        {"TFormfkxx", {[](const QSqlDatabase &db) { return new registry::TFormfkxx(db); }, {}}},
        {"Tformxgfk",
         {[](const QSqlDatabase &db) { return new registry::Tformxgfk(db, registry::Tenant{}); }, {}}},
        {"TFormxgdj", {[](const QSqlDatabase &) { return new registry::TFormxgdj("水费", "1", [](const QString &) {}); }, {}}},
        {"TFormdxts", {[](const QSqlDatabase &) { return new registry::TFormdxts; }, {}}},
        {"TFormxzqy", {[](const QSqlDatabase &) { return new TFormxzqy("东区", "所有"); }, {}}},
        {"TFormxgt", {[](const QSqlDatabase &) { return new TFormxgt("东区"); }, {}}},
        {"TFormxgywy",
         {[](const QSqlDatabase &db) { return new registry::TFormxgywy(db, registry::StaffMember{}); }, {}}},
        {"TFormtpbj", {[](const QSqlDatabase &db) { return new TFormtpbj(db, "A1"); }, {}}},
        {"TFormqttp", {[](const QSqlDatabase &db) { return new TFormqttp(db); }, {}}},
        {"TFormrqts", {[](const QSqlDatabase &) { return new TFormrqts; }, {}}},
        {"TFormmmts", {[](const QSqlDatabase &) { return new TFormmmts; }, "BitBtn1"}},
        {"TBrDateForm", {[](const QSqlDatabase &) { return new TBrDateForm; }, "OKBtn"}},
        {"TFindDialog",
         {[](const QSqlDatabase &) {
              // Frees the grid of the previous call; on the first call the pointer is null and
              // delete does nothing. The dialog made before must be gone by then, so at most one
              // TFindDialog from this factory may be alive at a time.
              delete grid;
              grid = new TGrid;
              return new TFindDialog(grid);
          },
          "BitBtn1"}},
        {"TDialogfm", {[](const QSqlDatabase &) { return new admin::TDialogfm("口令"); }, {}}},
        {"Tmmlr1_fm", {[](const QSqlDatabase &) { return new admin::Tmmlr1_fm; }, {}}},
        {"TFormxgyhm", {[](const QSqlDatabase &) { return new admin::TFormxgyhm("张三"); }, {}}},
        {"TFormxgqx",
         {[](const QSqlDatabase &) { return new admin::TFormxgqx("01", "张三", admin::OperationRights{}); },
          {}}},
        {"TFormxgssqy",
         {[](const QSqlDatabase &) {
              return new admin::TFormxgssqy({"东区", "西区"}, "东区");
          },
          {}}},
    };
    return all;
}

// Presses Enter in whatever modal dialog opens while it lives, and counts them.
class EnterInModals {
public:
    EnterInModals()
    {
        // A modal dialog runs its own event loop and blocks the code that opened it, but timers
        // still fire inside that loop. That is how this handler reaches a dialog while the test
        // itself is stuck in a key press.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || w == m_ignore)
                return;
            // The same dialog can still be open at the next tick; comparing it with the last one
            // seen keeps it from being counted twice.
            if (w != m_last) {
                m_last = w;
                ++opened;
            }
            // The key goes to the child that has the focus, as a real key press would, or to the
            // dialog itself when no child has it.
            QWidget *target = w->focusWidget() ? w->focusWidget() : w;
            QTest::keyClick(target, Qt::Key_Return);
            // If Enter did not close the dialog, it is closed here; otherwise the blocked call
            // would not return and the test would hang.
            if (w->isVisible())
                w->close();
        });
        // Polls every 20 ms from construction on, so the object has to exist before the first key
        // press it should watch.
        m_timer.start(20);
    }
    void ignore(QWidget *w) { m_ignore = w; }
    int opened = 0;

private:
    // Owned by value: when the object goes out of scope the timer dies with it, and the handler,
    // which captures this, cannot run afterwards.
    QTimer m_timer;
    // Used just for comparing addresses and not dereferenced, since the dialog may have been
    // deleted in the meantime.
    QWidget *m_last = nullptr;
    QWidget *m_ignore = nullptr;
};

// Waits until the window is really on screen before activating it, because keyboard focus takes
// effect only in an active window and the tests then ask for the focused widget.
void showAndFocus(QWidget *w, QWidget *focus)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    focus->setFocus();
}

// A table name cannot be a bound parameter, so it is joined into the statement; the callers pass
// fixed names.
int count(const QSqlDatabase &db, const QString &table)
{
    return scalar(db, QStringLiteral("select count(*) from ") + table).toInt();
}

} // namespace

class TestEnterKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void onlyTheNamedButtonIsPressedByEnter_data()
    {
        QTest::addColumn<QString>("dialog");
        // One row per entry of dialogs(), so a dialog added to the map is tested without any
        // change here.
        for (const auto &d : dialogs())
            QTest::newRow(qPrintable(d.first)) << d.first;
    }
    void onlyTheNamedButtonIsPressedByEnter()
    {
        QFETCH(QString, dialog);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        // Binds references into the static map, so they stay valid for the whole test.
        const auto &[make, enterButton] = dialogs().at(dialog);
        // Declared after dm, so the dialog is destroyed first and does not outlive the database it
        // was given.
        std::unique_ptr<QDialog> d(make(dm.db()));
        // Shown before the checks because QDialog may make an autoDefault button the default one
        // on being shown, which a hidden dialog would not reveal.
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        const QList<QPushButton *> buttons = d->findChildren<QPushButton *>();
        // With an empty list the loop below would check nothing and the test would pass for no
        // reason.
        QVERIFY(!buttons.isEmpty());
        for (QPushButton *b : buttons) {
            // A QPushButton in a QDialog is autoDefault unless told otherwise, and such a button
            // takes Enter when it has the focus. It must be off for the named button too, which
            // acts through isDefault alone.
            QVERIFY2(!b->autoDefault(), qPrintable(b->objectName()));
            // The second condition is for dialogs without an Enter button: a button without an
            // object name would otherwise equal the empty enterButton and be expected to be the
            // default.
            QCOMPARE(b->isDefault(), b->objectName() == enterButton && !enterButton.isEmpty());
        }
    }

    // Enter moves along the unit fields; it never opens the owner picker, so two Enters do
    // not copy an owner into the unit.
    void enterInTheUnitDialogsNeverPicksAnOwner_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("new unit") << false;
        QTest::newRow("edit unit") << true;
    }
    void enterInTheUnitDialogsNeverPicksAnOwner()
    {
        QFETCH(bool, edit);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        // One owner is stored so that a picker, if it did open, would have a row for Enter to
        // choose.
        saveOwner(db,
                  OwnerFields{QStringLiteral("张三"), QStringLiteral("139"), QString(), QString(),
                              QStringLiteral("东区")},
                  tv::Operator::current());
        // Both dialogs derive from UnitForm, so the same steps run on the new and the edit
        // version.
        std::unique_ptr<UnitForm> d;
        if (edit)
            d = std::make_unique<TFormxgfjxx>(db);
        else
            d = std::make_unique<TFormxzfjxx>(db);
        auto *number = d->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        auto *remark = d->findChild<QComboBox *>(QStringLiteral("ComboBox5"));
        // Started before the first key press. Any picker that opens is answered with Enter and
        // counted, which is how an unwanted owner would get into the unit.
        EnterInModals modals;
        showAndFocus(d.get(), number);
        // Starts once from the first field and once from the remark. The remark is an editable
        // combo box, so the key has to go to its inner line edit.
        for (QWidget *w : {number, remark->lineEdit()}) {
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Return);
            // The second Enter goes to whichever widget the first one moved the focus to, as when
            // a user presses the key twice.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        // A picker opened later by a posted event would open now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(modals.opened, 0);
        // No owner name was copied into the unit, and the checks below add that Enter neither
        // closed the dialog nor stored a unit.
        QCOMPARE(d->findChild<QLineEdit *>(QStringLiteral("Edit13"))->text(), QString());
        QVERIFY(d->isVisible());
        QCOMPARE(count(db, QStringLiteral("zf_fjb")), 0);
    }

    void enterInTheFittingDialogDoesNotSave()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        TFormxzwp d(db, false);
        d.setUnit(QStringLiteral("A1"), QStringLiteral("一室"));
        // A fitting and a specification are filled in so that the dialog is not empty when Enter
        // is pressed.
        d.findChild<QComboBox *>(QStringLiteral("ComboBox2"))->setCurrentText(QStringLiteral("空调"));
        auto *spec = d.findChild<QLineEdit *>(QStringLiteral("Edit4"));
        showAndFocus(&d, spec);
        QTest::keyClicks(spec, QStringLiteral("1.5"));
        QTest::keyClick(spec, Qt::Key_Return);
        QCOMPARE(count(db, QStringLiteral("zf_fjwpb")), 0);
        // No message either: a save that was tried and then refused with a message would leave the
        // table empty too, and is caught here.
        QVERIFY(ui::shownMessages().isEmpty());
        QVERIFY(d.isVisible());
    }

    // In the search box Enter searches and the picker stays open; on a grid row it chooses it.
    void enterSearchesInTheBoxAndChoosesOnTheGrid_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("found");
        // The typed w is lower case and must still find W1, so the search ignores case.
        QTest::newRow("units") << QStringLiteral("TFormdcfjxx") << QStringLiteral("w")
                               << QStringLiteral("fjbh") << QStringLiteral("W1");
        QTest::newRow("occupied units") << QStringLiteral("TFormdchtfj") << QStringLiteral("w")
                                        << QStringLiteral("fjbh") << QStringLiteral("W1");
        QTest::newRow("owners") << QStringLiteral("TFormdcyzxx") << QStringLiteral("李")
                                << QStringLiteral("yzxm") << QStringLiteral("李四");
    }
    void enterSearchesInTheBoxAndChoosesOnTheGrid()
    {
        QFETCH(QString, picker);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, found);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        // The two units lie in different regions but are both 已租, so the picker for occupied units
        // lists them as well and each picker starts with two rows.
        const int east = tvtest::regionNode(db, 0, QStringLiteral("东区"));
        const int west = tvtest::regionNode(db, 0, QStringLiteral("西区"));
        tvtest::placeUnit(db, QStringLiteral("E1"), east, QStringLiteral("已租"));
        tvtest::placeUnit(db, QStringLiteral("W1"), west, QStringLiteral("已租"));
        for (const char *name : {"张三", "李四"})
            saveOwner(
                db,
                OwnerFields{QString::fromUtf8(name), QString(), QString(), QString(), QStringLiteral("东区")},
                tv::Operator::current());
        // The three pickers share the base RowPicker, so the steps below need to know just the
        // column to look at and the value expected.
        std::unique_ptr<RowPicker> p;
        if (picker == QLatin1String("TFormdcfjxx"))
            p = std::make_unique<TFormdcfjxx>(db, false);
        else if (picker == QLatin1String("TFormdchtfj"))
            p = std::make_unique<TFormdchtfj>(db, QString());
        else
            p = std::make_unique<TFormdcyzxx>(db, ownerLookupQuery(QString()));
        auto *box = p->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        showAndFocus(p.get(), box);
        // Two rows before the search make the single row afterwards proof that Enter filtered the
        // list.
        QCOMPARE(p->grid()->rowCount(), 2);
        // insert() puts the text into the box directly, since 李 has no key of its own that a
        // simulated key press could use.
        box->insert(typed);
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(p->isVisible());
        // A rejected dialog also has the result 0, so this check needs the one above that the
        // picker is still visible.
        QCOMPARE(p->result(), 0);
        QCOMPARE(p->grid()->rowCount(), 1);
        QCOMPARE(p->grid()->value(0, field).toString(), found);

        // Same key, other place: with the focus on the grid, Enter accepts the picker. The search
        // left one row, so that is the row chosen.
        p->grid()->setFocus();
        QTest::keyClick(p->grid(), Qt::Key_Return);
        QCOMPARE(p->result(), int(QDialog::Accepted));
        // The chosen row can still be read after the dialog has closed, which is when a caller
        // needs it.
        QCOMPARE(p->chosen()->value(field).toString(), found);
    }

    void enterInTheTenantPickerSearchBoxSearches()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        // The tenants are inserted straight into the table, with just the name and sfrz filled in.
        for (const char *name : {"张三", "李四"})
            exec(db, QStringLiteral("insert into zf_fkxxb (fkxm, sfrz) values (:n, '否')"),
                 {{QStringLiteral("n"), QString::fromUtf8(name)}});
        registry::TFormdcfkxx p(db, registry::allTenants(RegionLimit::current()));
        showAndFocus(&p, p.Edit1);
        // Both tenants are listed at first, so one row after Enter shows that the search ran and
        // that the picker did not simply close.
        QCOMPARE(p.grid()->rowCount(), 2);
        p.Edit1->insert(QStringLiteral("李"));
        QTest::keyClick(p.Edit1, Qt::Key_Return);
        QVERIFY(p.isVisible());
        QCOMPARE(p.grid()->rowCount(), 1);
        QCOMPARE(p.grid()->value(0, QStringLiteral("fkxm")).toString(), QStringLiteral("李四"));
    }

    // The owner list deletes on a double click only.
    void enterInTheOwnerListDeletesNothing()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        saveOwner(
            db, OwnerFields{QStringLiteral("张三"), QString(), QString(), QString(), QStringLiteral("东区")},
            tv::Operator::current());
        TFormyzcx screen;
        screen.setRights(QStringLiteral("所有"));
        auto *grid = screen.findChild<TGrid *>(QStringLiteral("DBGrid1"));
        showAndFocus(&screen, grid);
        // A current row is set so that a delete on Enter would have something to delete; without
        // it the test would prove nothing.
        grid->setCurrentRowIndex(0);
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(ui::shownMessages().isEmpty());
        QCOMPARE(count(db, QStringLiteral("zf_yzb")), 1);

        // The signal is emitted directly instead of simulating the mouse. It shows that the same
        // row does go away on a double click, so the unchanged count after Enter is not due to a
        // missing right or a missing row.
        Q_EMIT grid->doubleClicked(grid->currentIndex());
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("您确定要删除你选择的这条记录吗？")});
        QCOMPARE(count(db, QStringLiteral("zf_yzb")), 0);
    }

    // After a save the owner list stands on the owner saved (new or updated, deep in a long
    // list); after a delete on the row that took the deleted one's place.
    void ownerListStaysOnTheSavedOwner()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        // The region has to exist before the screen is built, so that its combo box offers 东区;
        // findText would give -1 otherwise.
        tvtest::regionNode(db, 0, QStringLiteral("东区"));
        // Numbers are padded to three digits, so owner i is 业主000 to 业主599 and stands in row i, as
        // the list is ordered by iid.
        for (int i = 0; i < 600; ++i)
            exec(db, QStringLiteral("insert into zf_yzb (yzxm, dh, dz, bzsm, ssqy) values (:n, '', '', '', '东区')"),
                 {{QStringLiteral("n"), QStringLiteral("业主%1").arg(i, 3, 10, QLatin1Char('0'))}});
        TFormyzcx screen;
        screen.setRights(QStringLiteral("所有"));
        auto *grid = screen.findChild<TGrid *>(QStringLiteral("DBGrid1"));
        auto *name = screen.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        auto *phone = screen.findChild<QLineEdit *>(QStringLiteral("Edit2"));
        auto *region = screen.findChild<QComboBox *>(QStringLiteral("ComboBox5"));
        auto *save = screen.findChild<QPushButton *>(QStringLiteral("BitBtn1"));
        region->setCurrentIndex(region->findText(QStringLiteral("东区")));
        struct Case {
            const char *name;
            int row; // where the owner stands in the list (by iid)
        };
        // The new owner comes first and lands in row 600, behind rows 0 to 599, so it does not
        // shift the others. The next two names exist already: saving them is an update, and they
        // must keep rows 450 and 7.
        for (const Case &c : {Case{"新业主", 600}, Case{"业主450", 450}, Case{"业主007", 7}}) {
            name->setText(QString::fromUtf8(c.name));
            phone->setText(QStringLiteral("139"));
            save->click();
            // A refused save would show a message; its text is put into the failure output.
            QVERIFY2(ui::shownMessages().isEmpty(), qPrintable(ui::shownMessages().join(QLatin1Char('|'))));
            QCOMPARE(grid->currentRowIndex(), c.row);
            // The row number alone could be right by chance, so the name in the current row is
            // compared too.
            QCOMPARE(grid->value(QStringLiteral("yzxm")).toString(), QString::fromUtf8(c.name));
        }
        grid->setCurrentRowIndex(300);
        // Read before the delete: the owner in row 301 moves up into row 300 when the current one
        // goes.
        const QString next = grid->value(301, QStringLiteral("yzxm")).toString();
        screen.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
        // The selection must not jump back to the top after the list is reloaded; it stays at 300,
        // which now holds the former row 301.
        QCOMPARE(grid->currentRowIndex(), 300);
        QCOMPARE(grid->value(QStringLiteral("yzxm")).toString(), next);
    }
};

QTEST_MAIN(TestEnterKeys)
#include "tst_enterkeys.moc"
