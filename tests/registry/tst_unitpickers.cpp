// The unit, occupied-unit and owner pickers, and the owner register's save rules.
#include "support/testdb.h"
#include "unitfixtures.h"

#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "registry/owners.h"
#include "registry/unitpickers.h"
#include "registry/unittree.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tv;

namespace {
// Reads the rows from top to bottom, so comparing the result with a list checks the order as well
// as the contents.
QStringList numbers(const RowPicker &p, const QString &field = QStringLiteral("fjbh"))
{
    QStringList out;
    for (int r = 0; r < p.grid()->rowCount(); ++r)
        out << p.grid()->value(r, field).toString();
    return out;
}

// Ids of the region nodes; building lies below east.
struct Units {
    int east, building, west;
};

// E1 hangs directly on 东区, while E2, E3 and XE4 hang on 1栋 below it, and W1 is the only unit in
// 西区. The expected lists of several tests depend on this layout, so a unit added or moved here
// changes them.
Units makeUnits(const QSqlDatabase &db)
{
    Units u;
    u.east = tvtest::regionNode(db, 0, QStringLiteral("东区"));
    u.building = tvtest::regionNode(db, u.east, QStringLiteral("1栋"));
    u.west = tvtest::regionNode(db, 0, QStringLiteral("西区"));
    tvtest::placeUnit(db, QStringLiteral("E1"), u.east);
    tvtest::placeUnit(db, QStringLiteral("E2"), u.building, QStringLiteral("已租"));
    // A reserved unit appears in both pickers: it is not let, so the unit picker offers it with
    // freeOnly set, and it is not free, so the occupied picker lists it too.
    tvtest::placeUnit(db, QStringLiteral("E3"), u.building, QStringLiteral("预订"));
    // The E is not at the start of this number, so a search for "e" must leave the unit out.
    tvtest::placeUnit(db, QStringLiteral("XE4"), u.building);
    tvtest::placeUnit(db, QStringLiteral("W1"), u.west, QStringLiteral("已租"));
    return u;
}
} // namespace

// The pickers are driven without being run modally: each test builds one, calls its search or
// clicks its button, and reads the grid and the chosen row. Where an operator is limited to 东区,
// the login comes before the picker is built.
class TestUnitPickers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // "opening" is the list before any search, "searchE" the list after searching for "e", and
    // "building" the list for node 1栋. All are in order of unit number, which puts W1 before XE4.
    void unitPickerOffersWhatTheCallerAsks_data()
    {
        QTest::addColumn<bool>("freeOnly");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QStringList>("opening");
        QTest::addColumn<QStringList>("searchE");
        QTest::addColumn<QStringList>("building");
        QTest::newRow("all units") << false << false << QStringList{"E1", "E2", "E3", "W1", "XE4"}
                                   << QStringList{"E1", "E2", "E3"} << QStringList{"E2", "E3", "XE4"};
        QTest::newRow("not let") << true << false << QStringList{"E1", "E3", "XE4"} << QStringList{"E1", "E3"}
                                 << QStringList{"E3", "XE4"};
        // Same lists as without the limit, because W1, the only unit outside 东区, is let and
        // already left out. The limit shows in the next row, where W1 drops out of the full list.
        QTest::newRow("not let, limited") << true << true << QStringList{"E1", "E3", "XE4"}
                                          << QStringList{"E1", "E3"} << QStringList{"E3", "XE4"};
        QTest::newRow("all, limited") << false << true << QStringList{"E1", "E2", "E3", "XE4"}
                                      << QStringList{"E1", "E2", "E3"} << QStringList{"E2", "E3", "XE4"};
    }
    void unitPickerOffersWhatTheCallerAsks()
    {
        QFETCH(bool, freeOnly);
        QFETCH(bool, limited);
        QFETCH(QStringList, opening);
        QFETCH(QStringList, searchE);
        QFETCH(QStringList, building);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const Units u = makeUnits(db);
        // Done for the unlimited rows too; it is the login below that puts the limit into effect.
        tvtest::operatorOfRegion(db, QStringLiteral("op1"), QStringLiteral("东区"), u.east);
        if (limited)
            tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("东区"));
        TFormdcfjxx picker(db, freeOnly);
        picker.tree()->utils().waitForFill();
        QCOMPARE(numbers(picker), opening);
        // The lower-case letter must find E1, E2 and E3, so the search ignores case and matches
        // from the start of the number.
        picker.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("e"));
        picker.search();
        QCOMPARE(numbers(picker), searchE);
        // XE4 is back although Edit1 still holds "e": choosing a node lists all its units
        // regardless of the search text. E1 is absent because it hangs on the parent node.
        picker.showNode(u.building);
        QCOMPARE(numbers(picker), building);
        // Node 0 is the parent of the top regions and brings back the opening list, still within
        // the operator's limit.
        picker.showNode(0);
        QCOMPARE(numbers(picker), opening);
        // Every opening list has at least two entries, so row 1 exists and differs from the first
        // row; the unit returned must be opening[1], that is E2 or E3.
        picker.grid()->setCurrentRowIndex(1);
        picker.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(picker.chosen()->value(QStringLiteral("fjbh")).toString(), opening[1]);
    }

    void emptyListsCannotBeConfirmed()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        makeUnits(db);
        TFormdcfjxx units(db, true);
        units.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("nothing"));
        units.search();
        units.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QVERIFY(!units.chosen());
        // Rejected is also the result of a dialog that was never closed, so this checks that the
        // button did not accept an empty list.
        QCOMPARE(units.result(), int(QDialog::Rejected));

        TFormdchtfj occupied(db, QStringLiteral("zz"));
        QCOMPARE(occupied.grid()->rowCount(), 0);
        occupied.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QVERIFY(!occupied.chosen());
        // No dialog handler is set here, so pick() has to come back by itself when nothing
        // matches.
        QVERIFY(!TFormdchtfj::pick(nullptr, db, QStringLiteral("zz")));

        TFormdcyzxx owners(db, ownerLookupQuery(QStringLiteral("nobody")));
        owners.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QVERIFY(!owners.chosenOwner());
    }

    void occupiedPickerListsUnitsThatAreNotFree_data()
    {
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << false << QString() << QStringList{"E2", "E3", "W1"};
        QTest::newRow("limited") << true << QString() << QStringList{"E2", "E3"};
        // W1 is found by a text that is not in its number and differs in case, so the search also
        // covers the name and ignores case.
        QTest::newRow("by name") << false << QStringLiteral("房w") << QStringList{"W1"};
        // E1 exists but is free, and naming it exactly must not bring it into the list.
        QTest::newRow("free never") << false << QStringLiteral("E1") << QStringList{};
    }
    void occupiedPickerListsUnitsThatAreNotFree()
    {
        QFETCH(bool, limited);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        makeUnits(db);
        // The limit to 东区 reaches units on nodes below it: E2 and E3 hang on 1栋 and stay, W1 goes.
        if (limited)
            tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("东区"));
        TFormdchtfj picker(db, text);
        QCOMPARE(numbers(picker), expected);
    }

    void ownerPickerSearchesEveryRegion()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        saveOwner(db,
                  OwnerFields{
                      QStringLiteral("王五"), QStringLiteral("13900000001"), {}, {}, QStringLiteral("西区")},
                  tv::Operator::current());
        saveOwner(db,
                  OwnerFields{
                      QStringLiteral("老王"), QStringLiteral("13800000002"), {}, {}, QStringLiteral("东区")},
                  tv::Operator::current());
        saveOwner(
            db,
            OwnerFields{QStringLiteral("赵六"), QStringLiteral("1390_0003"), {}, {}, QStringLiteral("东区")},
            tv::Operator::current());
        // The owners are saved before this login. From here the operator is limited to 东区, yet 王五
        // of 西区 must still be found.
        tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("东区"));
        TFormdcyzxx picker(db, ownerLookupQuery(QStringLiteral("王")));
        QStringList found = numbers(picker, QStringLiteral("yzxm"));
        // Sorted because the order of the matches is not part of what is checked.
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("王五"), QStringLiteral("老王")}));
        // The underscore has to be taken literally. As an SQL LIKE wildcard it would stand for any
        // character, and "1390_" would match 王五's 13900000001 as well.
        picker.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("1390_"));
        picker.search();
        QCOMPARE(numbers(picker, QStringLiteral("yzxm")), QStringList{QStringLiteral("赵六")});
        picker.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(picker.chosenOwner()->phone, QStringLiteral("1390_0003"));
    }

    // An empty message means the save must succeed; otherwise it is the exact text of the expected
    // error.
    void ownersAreSavedByName_data()
    {
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("message");
        QTest::newRow("no region") << false << QStringLiteral("甲") << QString()
                                   << QStringLiteral("所属区域不能空！");
        // A name of one blank counts as empty.
        QTest::newRow("no name") << false << QStringLiteral(" ") << QStringLiteral("东区")
                                 << QStringLiteral("业主姓名不能为空！");
        QTest::newRow("all regions") << false << QStringLiteral("甲") << kAllRegions
                                     << QStringLiteral("所属区域不能为管理所有区域！");
        QTest::newRow("moves the owner")
            << false << QStringLiteral("王五") << QStringLiteral("东区") << QString();
        QTest::newRow("limited: other region's owner")
            << true << QStringLiteral("王五") << QStringLiteral("东区")
            << QStringLiteral("该业主已登记在其他区域，不能保存！");
        QTest::newRow("limited: new owner")
            << true << QStringLiteral("甲") << QStringLiteral("东区") << QString();
    }
    void ownersAreSavedByName()
    {
        QFETCH(bool, limited);
        QFETCH(QString, name);
        QFETCH(QString, region);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Saved before the limited login, so the register already holds one owner in 西区 when the
        // save under test runs.
        saveOwner(db,
                  OwnerFields{QStringLiteral("王五"),
                              QStringLiteral("1"),
                              QStringLiteral("旧址"),
                              {},
                              QStringLiteral("西区")},
                  tv::Operator::current());
        if (limited)
            tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("东区"));
        // saveOwner() reports a refusal by throwing. Without an exception the expected message
        // must be empty, and with one the texts must match, so both a missing and an unexpected
        // refusal fail the test.
        try {
            saveOwner(db, OwnerFields{name, QStringLiteral("2"), QStringLiteral("新址"), {}, region},
                      tv::Operator::current());
            QVERIFY(message.isEmpty());
        } catch (const Error &e) {
            QCOMPARE(e.message(), message);
        }
        const int rows = scalar(db, QStringLiteral("select count(*) from zf_yzb")).toInt();
        // One row exists from the setup. Only a successful save under a new name makes it two;
        // saving 王五 again updates his row, and a refused save adds nothing.
        QCOMPARE(rows, message.isEmpty() && name != QStringLiteral("王五") ? 2 : 1);
        const QString wangRegion =
            scalar(db, QStringLiteral("select ssqy from zf_yzb where yzxm = '王五'")).toString();
        // 王五 moves to 东区 only when his own save succeeds. In every other row he stays in 西区, so a
        // refusal must leave the stored owner untouched.
        QCOMPARE(wangRegion, message.isEmpty() && name == QStringLiteral("王五") ? QStringLiteral("东区")
                                                                                 : QStringLiteral("西区"));
    }
};

QTEST_MAIN(TestUnitPickers)
#include "tst_unitpickers.moc"
