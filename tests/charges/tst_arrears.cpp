// Arrears of the per-unit cashier's mirror rows: the filters of both pages and their totals,
// refused input, deletion of a unit's document with the cashier's staging lines by their
// shared ids (admin only, region, whole on both databases), and the screen TFormqfcx.
#include "chargesfixtures.h"

#include "charges/data/arrears.h"
#include "charges/arrearsscreen.h"
#include "core/base/error.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/pairwrite.h"
#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "core/ui/statusbar.h"
#include "core/ui/ui.h"
#include "support/faultinject.h"
#include "support/interruptedwrites.h"
#include "support/refusalfocus.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

using namespace tv;
using namespace tv::charges;
using tvtest::kEast;
using tvtest::kWest;

namespace {

// The right kRightAll is held whatever the arguments, so a refusal in the deletion test can only
// come from the code or the region passed here, not from a missing right.
Operator admin(const QString &code = QStringLiteral("admin"), const QString &region = kAllRegions)
{
    return Operator{code, code, QStringLiteral("001"), region, {kRightAll}};
}

// Seeds nine mirror rows in the main database and eight in the local one. The totals, row lists
// and counts in the tests below are worked out from these rows, so changing or adding one means
// recalculating them.
struct Estate : tvtest::ChargesEstate {
    int next = 0;
    // A mirror row in the main database and, when staged here, its staging line in the local one.
    void mirror(const QString &zdlsh, const QString &fjbh, const QString &sflx, int year, int month,
                double due, double received, const QString &region = kEast,
                const QString &czy = QStringLiteral("op1"), const QDate &jzrq = QDate(2026, 3, 10),
                bool stagedHere = true)
    {
        // One id goes into both databases, L1 for the first row, L2 for the next. It is the shared
        // key that ties a mirror row to its staging line.
        const QString id = QStringLiteral("L%1").arg(++next);
        // The charge type fills both sflx and fymc.
        const Params ps{{"z", zdlsh},  {"b", fjbh}, {"m", QStringLiteral("房") + fjbh},
                        {"t", sflx},   {"f", sflx}, {"nf", year},
                        {"yf", month}, {"a", due},  {"s", received},
                        {"r", region}, {"c", czy},  {"d", jzrq},
                        {"id", id}};
        const QString sql = QStringLiteral(
            "insert into zf_fjsfmxlsb (zdlsh, fjbh, fjmc, sflx, fymc, nf, yf, ysfje, ssje, ssqy, czy, jzrq, lineid) "
            "values (:z, :b, :m, :t, :f, :nf, :yf, :a, :s, :r, :c, :d, :id)");
        tv::exec(db, sql, ps);
        if (stagedHere)
            tv::exec(local, sql, ps);
    }
    Estate()
    {
        // This line and the next form one document: due 100 + 50 = 150, received 90 + 50 = 140.
        // The screen test expects its totals to drop by these amounts after deletion.
        mirror("SF1", "1", "电费", 2026, 3, 100, 90);
        mirror("SF1", "1", "电费", 2026, 3, 50, 50); // second line of the same document
        // Also the one row of 2025, so it tells a filter on month alone from one on the year, and
        // its unit number 10 begins with 1.
        mirror("SF1", "10", "电费", 2025, 3, 70, 0); // same number, another unit
        mirror("SF2", "101", "电费", 2026, 4, 30, 30, kWest, "op2");
        mirror("SF3", "2", "电费", 2026, 3, 10, 10);
        mirror("SF4", "1", "水费", 2026, 3, 20, 20);
        // The dates of this row and the next two sit on the edges of March 2026: its first day,
        // its last day and the day after.
        mirror("SF5", "1", "房租租金", 2026, 3, 1000, 1000, kEast, "op1", QDate(2026, 3, 1));
        mirror("SF6", "11", "押金", 2026, 3, 500, 500, kWest, "op2", QDate(2026, 3, 31), false);
        mirror("SF7", "12", "物业管理费", 2026, 4, 60, 60, kEast, "op1", QDate(2026, 4, 1));
    }
    // Gives one "document/unit" entry per line, so a document of two lines appears twice. The
    // order by iid keeps the result comparable with a fixed list.
    QStringList listed(const ListStatement &q) const
    {
        Query r(db, QStringLiteral("select zdlsh, fjbh ") + q.fromWhere + QStringLiteral(" order by iid"),
                q.params);
        r.exec();
        QStringList out;
        while (r.next())
            out << r.str(0) + QLatin1Char('/') + r.str(1);
        return out;
    }
};

} // namespace

class TestArrears : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test treats these as global data, so every test function below runs once for each row
    // added here, multiplied by its own data rows.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Runs after each test function and data row, also a failed one, so a responder left by one
    // test does not answer prompts in the next.
    void cleanup() { ui::setResponder({}); }

    // Both "0" and an empty text stand for no restriction on year or month. The last column is the
    // sum of ysfje over the expected rows.
    void utilityPageFilters_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("electricity");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<double>("due");
        const QString all = kAllRegions;
        // Only the electricity rows count: 100 + 50 + 70 + 30 + 10 = 260. Water, rent, deposit and
        // management fee stay out.
        QTest::newRow("everything") << "0"
                                    << "0"
                                    << "" << true << "" << all
                                    << QStringList{"SF1/1", "SF1/1", "SF1/10", "SF2/101", "SF3/2"} << 260.0;
        // 100 + 50 + 70 + 10 = 230; the 70 is the row of March 2025.
        QTest::newRow("month 3 of any year")
            << "0"
            << "3"
            << "" << true << "" << all << QStringList{"SF1/1", "SF1/1", "SF1/10", "SF3/2"} << 230.0;
        QTest::newRow("2026, empty month")
            << "2026"
            << ""
            << "" << true << "" << all << QStringList{"SF1/1", "SF1/1", "SF2/101", "SF3/2"} << 190.0;
        // Units 1, 10 and 101 match and unit 2 does not: 100 + 50 + 70 + 30 = 250.
        QTest::newRow("unit 1 is a prefix")
            << "0"
            << "0"
            << "1" << true << "" << all << QStringList{"SF1/1", "SF1/1", "SF1/10", "SF2/101"} << 250.0;
        QTest::newRow("water") << "0"
                               << "0"
                               << "" << false << "" << all << QStringList{"SF4/1"} << 20.0;
        QTest::newRow("region chosen") << "0"
                                       << "0"
                                       << "" << true << kWest << all << QStringList{"SF2/101"} << 30.0;
        // The chosen region is the western one but the limit is the eastern one. The limit
        // replaces the choice, giving the eastern rows, 100 + 50 + 70 + 10 = 230, and not an empty
        // list.
        QTest::newRow("region limit wins")
            << "0"
            << "0"
            << "" << true << kWest << kEast << QStringList{"SF1/1", "SF1/1", "SF1/10", "SF3/2"} << 230.0;
        // No unit number contains a percent sign, so nothing is found and the total is 0. Passed
        // on as a wildcard it would bring back all five electricity rows.
        QTest::newRow("a % typed matches itself") << "0"
                                                  << "0"
                                                  << "%" << true << "" << all << QStringList{} << 0.0;
    }
    void utilityPageFilters()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, unit);
        QFETCH(bool, electricity);
        QFETCH(QString, region);
        QFETCH(QString, limit);
        QFETCH(QStringList, rows);
        QFETCH(double, due);
        Estate e;
        const ListStatement q =
            utilityArrears({year, month, unit, electricity, region, QString()}, RegionLimit{limit});
        // The list and the total come from the same statement, so a filter that reached only one
        // of them would show up here.
        QCOMPARE(e.listed(q), rows);
        QCOMPARE(arrearsTotals(e.db, q).due, Money::fromDouble(due));
    }

    void otherPageFiltersAndRefusedInput()
    {
        Estate e;
        const RegionLimit all{kAllRegions};
        // Both ends of the range are included: SF5 falls on the first day and SF6 on the last,
        // while SF7 is a day late. SF1 to SF4 are dated within the range too, but electricity and
        // water do not belong to this page.
        QCOMPARE(e.listed(otherArrears({"", "2026-03-01", "2026-03-31", "", ""}, all)),
                 (QStringList{"SF5/1", "SF6/11"}));
        QCOMPARE(e.listed(otherArrears({"", "", "", "", ""}, all)),
                 (QStringList{"SF5/1", "SF6/11", "SF7/12"}));
        // Unit prefix 1 and operator op2 leave SF6 of unit 11. SF2 is also op2's and its unit 101
        // begins with 1, but it is an electricity row.
        const ListStatement op2 = otherArrears({"1", "", "", "", "op2"}, all);
        QCOMPARE(e.listed(op2), QStringList{"SF6/11"});
        QCOMPARE(arrearsTotals(e.db, op2).received, 500.0_yuan);
        // The date has the right form but does not exist. It is refused while the statement is
        // being built, before any query runs, and the error names the field at fault.
        try {
            otherArrears({"", "2026-02-30", "", "", ""}, all);
            QFAIL("accepted");
        } catch (const FieldError &err) {
            QCOMPARE(err.field(), QStringLiteral("jzrq_from"));
        }
        try {
            utilityArrears({"20x6", "0", "", true, "", ""}, all);
            QFAIL("accepted");
        } catch (const FieldError &err) {
            QCOMPARE(err.message(), QStringLiteral("年份必须是整数！"));
        }
    }

    void deletingADocumentTakesItsStagingLinesAlong()
    {
        Estate e;
        // Only the operator "admin", and only within the region.
        QVERIFY_THROWS_EXCEPTION(Error, deleteArrearsDocument(e.db, e.local, "SF1", "1", admin("op1")));
        // Unit 1 lies in the eastern region, so an operator limited to the western one is refused.
        // The count below shows that neither refusal removed a row.
        QVERIFY_THROWS_EXCEPTION(Error,
                                 deleteArrearsDocument(e.db, e.local, "SF1", "1", admin(" Admin ", kWest)));
        QCOMPARE(tv::scalar(e.db, "select count(*) from zf_fjsfmxlsb").toInt(), 9);

        // The result counts mirror rows in the main database: two here, and one for SF6 below,
        // which has no staging line. A document is picked by number and unit together, so the SF1
        // line of unit 10 stays in both databases.
        QCOMPARE(deleteArrearsDocument(e.db, e.local, "SF1", "1", admin()), 2);
        QCOMPARE(tv::scalar(e.db, "select count(*) from zf_fjsfmxlsb where zdlsh = 'SF1'").toInt(), 1);
        QCOMPARE(tv::scalar(e.local, "select count(*) from zf_fjsfmxlsb where zdlsh = 'SF1'").toInt(), 1);
        // Eight staging lines were seeded and two are gone.
        QCOMPARE(tv::scalar(e.local, "select count(*) from zf_fjsfmxlsb").toInt(), 6);
        // A document staged at another workstation: its mirror rows go, nothing here changes.
        QCOMPARE(deleteArrearsDocument(e.db, e.local, "SF6", "11", admin()), 1);
        QCOMPARE(tv::scalar(e.local, "select count(*) from zf_fjsfmxlsb").toInt(), 6);
    }

    void deletionIsWholeOnBothDatabases()
    {
        Estate e;
        const int n = tvtest::checkAllOrNothing(QList<QSqlDatabase>{e.db, e.local}, [&] {
            // Repeated once per database: the second run finds the document gone.
            deleteArrearsDocument(e.db, e.local, "SF1", "1", admin());
        });
        QVERIFY(n > 0);
        // After the simulated failures the deletion must have gone through in the end, on both
        // databases. The unit is part of the condition because SF1 of unit 10 rightly remains.
        QCOMPARE(
            tv::scalar(e.db, "select count(*) from zf_fjsfmxlsb where zdlsh = 'SF1' and fjbh = '1'").toInt(),
            0);
        QCOMPARE(tv::scalar(e.local, "select count(*) from zf_fjsfmxlsb where zdlsh = 'SF1' and fjbh = '1'")
                     .toInt(),
                 0);
    }

    // Stopped between its commits, the deletion leaves both databases agreeing again once the
    // program has started anew: the staging lines are back with their mirror rows.
    void interruptedDeletionAgreesAgain_data() { tvtest::addInterruptionRows(); }
    void interruptedDeletionAgreesAgain()
    {
        QFETCH(QString, interruption);
        Estate e;
        // Captures e by reference, so after the reconnection below the same lambda reads through
        // the new handles.
        auto digest = [&] { return tvtest::databaseDigest(e.db) + tvtest::databaseDigest(e.local); };
        const QString before = digest();
        QVERIFY(tvtest::runInterrupted(interruption, e.db, e.local,
                                       [&] { deleteArrearsDocument(e.db, e.local, "SF1", "1", admin()); }));
        // The copies of the old connections are released before the databases are opened again.
        // The reopening stands for a new program start, and the test makes no repair call of its
        // own: the agreement checked below has to be there once both are open.
        e.db = QSqlDatabase();
        e.local = QSqlDatabase();
        e.dm.house().openLocal();
        e.dm.house().openMain(e.dm.connection());
        e.db = e.dm.db();
        e.local = e.dm.local();
        QCOMPARE(digest(), before);
        QCOMPARE(tv::scalar(e.local, "select count(*) from zf_fjsfmxlsb where zdlsh = 'SF1' and fjbh = '1'")
                     .toInt(),
                 2);
    }

    // A filter the screen refuses puts the cursor in its field, on either page.
    void screenRefusalFocus_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("year") << 0 << "ComboBox1" << "20x6" << "年份必须是整数！";
        QTest::newRow("month") << 0 << "ComboBox2" << "x" << "月份必须是整数！";
        QTest::newRow("from") << 1 << "Edit1" << "2026-02-30" << "登记日期从不是正确的日期！";
        QTest::newRow("to") << 1 << "Edit2" << "2026-13-01" << "登记日期到不是正确的日期！";
    }
    void screenRefusalFocus()
    {
        QFETCH(int, page);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Estate e;
        tvtest::loginAs(QStringLiteral("admin"));
        tvtest::answerPrompts(QStringLiteral("yes"));
        TFormqfcx s(e.db, e.local);
        // The page has to be the current one before the click, since a widget on a hidden tab
        // cannot take the focus.
        s.pg1->setCurrentIndex(page);
        QWidget *expected = nullptr;
        // A DateField is a composite whose inner edit receives the cursor, so that edit is the
        // expected widget. The combo boxes of the first page are expected to take the focus
        // themselves.
        if (auto *date = s.findChild<DateField *>(control)) {
            date->setText(value);
            expected = date->edit();
        } else {
            QVERIFY(tvtest::setControl(&s, control, value));
            expected = s.findChild<QWidget *>(control);
        }
        const tvtest::RefusalSeen seen =
            tvtest::refusalSeen(&s, [&] { (page == 0 ? s.spSkinButton1 : s.spSkinButton4)->click(); });
        QCOMPARE(seen.messages, QStringList{message});
        QCOMPARE(seen.focused, expected);
    }

    void screenQueriesDeletesAndRecomputesTotals()
    {
        Estate e;
        tvtest::loginAs(QStringLiteral("admin"));
        tvtest::answerPrompts(QStringLiteral("yes"));
        TFormqfcx s(e.db, e.local);
        QCOMPARE(s.DBGrid3->rowCount(), 0);
        QCOMPARE(s.Edit2->date(), QDate::currentDate());
        QVERIFY(s.ComboBox7->isEnabled());
        // An emptied year is written back as "0" by the query and lists all years.
        s.ComboBox1->setCurrentText(QString());
        s.spSkinButton1->click();
        QCOMPARE(s.ComboBox1->currentText(), QStringLiteral("0"));
        QCOMPARE(s.DBGrid3->rowCount(), 5);
        QCOMPARE(s.panelText(s.sb1, 1), QStringLiteral("260"));
        // Received over the five rows: 90 + 50 + 0 + 30 + 10 = 180.
        QCOMPARE(s.panelText(s.sb1, 3), QStringLiteral("180"));

        // The selected row is one line of SF1, yet the whole document of unit 1 goes: two rows
        // fewer, due 260 - 150 = 110 and received 180 - 140 = 40.
        s.DBGrid3->setCurrentRowIndex(0);
        s.spSkinButton7->click();
        QCOMPARE(ui::shownMessages(),
                 (QStringList{QStringLiteral("您确定要删除房间号为1名称为 房1;自动流水号 SF1的记录吗？"),
                              QStringLiteral("整张收费单据已删除成功！")}));
        QCOMPARE(s.DBGrid3->rowCount(), 3);
        QCOMPARE(s.panelText(s.sb1, 1), QStringLiteral("110"));
        QCOMPARE(s.panelText(s.sb1, 3), QStringLiteral("40"));

        // A query that fails is shown, never an empty list that looks like "no arrears".
        ui::shownMessages().clear();
        s.ComboBox2->setCurrentText(QStringLiteral("x"));
        s.spSkinButton1->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("月份必须是整数！")});
        ui::shownMessages().clear();
        s.pg1->setCurrentIndex(1);
        // With the table renamed, valid input still fails in the database. The name is restored
        // afterwards because the second screen queries the same table.
        tv::exec(e.db, "alter table zf_fjsfmxlsb rename to zf_gone");
        s.spSkinButton4->click();
        QCOMPARE(ui::shownMessages().size(), 1);
        tv::exec(e.db, "alter table zf_gone rename to zf_fjsfmxlsb");

        // Another operator may not delete; a region-limited one sees the region locked.
        tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), kWest);
        // Built after the new login, because the region lock is already checked before any query
        // runs.
        TFormqfcx w(e.db, e.local);
        QVERIFY(!w.ComboBox8->isEnabled());
        QCOMPARE(w.ComboBox8->currentText(), kWest);
        w.pg1->setCurrentIndex(1);
        w.Edit1->setText(QString());
        w.spSkinButton4->click();
        QCOMPARE(w.DBGrid2->rowCount(), 1);
        ui::shownMessages().clear();
        w.DBGrid2->setCurrentRowIndex(0);
        // The row is in the operator's own region, so the refusal concerns the operator alone. It
        // is the single message shown, which means no confirmation was asked first.
        w.spSkinButton8->click();
        QCOMPARE(ui::shownMessages(), QStringList{kNotAdminMessage});
    }
};

// Supplies the application object the widgets need. The moc include after it is required because
// the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestArrears)
#include "tst_arrears.moc"
