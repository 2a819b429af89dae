// Staff: saving by name replaces the row of that name, refusals, the region limit on the
// list, the save and the edit dialog, and deleting.
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/data/logincontext.h"
#include "core/ui/ui.h"
#include "registry/staff.h"
#include "support/modal.h"
#include "unitfixtures.h"
#include "support/testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tv::registry;

namespace {

// Fills the lookup table with the two regions the cases below work with, under the kind 所属区域.
void addRegions(const QSqlDatabase &db)
{
    tv::exec(db,
             QStringLiteral(
                 "insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', '一区'), ('所属区域', '二区')"));
}

// Reads the table itself in iid order, one "name/phone/region" string per row. A row that was
// deleted and inserted again moves to the end, and a missing phone leaves an empty middle part, as
// in "李四//一区".
QStringList rows(const QSqlDatabase &db)
{
    tv::Query q(db, QStringLiteral("select xm, lxdh, ssqy from zf_ywyb order by iid"));
    q.exec();
    QStringList out;
    while (q.next())
        out << q.str(0) + QLatin1Char('/') + q.str(1) + QLatin1Char('/') + q.str(2);
    return out;
}

// Reads the names the grid shows, top to bottom. With a region limit this differs from rows(),
// which sees the whole table.
QStringList listed(tv::TGrid *grid)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, QStringLiteral("xm")).toString();
    return out;
}

} // namespace

class TestStaff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs each test function once for every row of this global table, so a case has to
    // set up its own database and login instead of building on an earlier run.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void saveReplacesTheNameInItsRegion()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        addRegions(dm.db());
        const tv::Operator all = tvtest::adminOperator();
        const qint64 first = saveStaff(
            dm.db(), {0, QStringLiteral("张三"), QStringLiteral("1"), {}, QStringLiteral("一区")}, all);
        saveStaff(dm.db(), {0, QStringLiteral("李四"), QStringLiteral("2"), {}, QStringLiteral("二区")}, all);
        // The blanks around the name are dropped before it is compared, so this hits the 张三 of
        // line one although phone and region differ. The old row goes and a new one with another
        // iid takes its place.
        const qint64 again = saveStaff(
            dm.db(), {0, QStringLiteral(" 张三 "), QStringLiteral("3"), {}, QStringLiteral("二区")}, all);
        QVERIFY(again != first);
        // 李四 comes first because the replaced 张三 now has the higher iid.
        QCOMPARE(rows(dm.db()), (QStringList{QStringLiteral("李四/2/二区"), QStringLiteral("张三/3/二区")}));

        // A region-limited operator saves in the own region only, and cannot take over a name
        // that stands in another region.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), QStringLiteral("一区"));
        // Operator::current() reflects the login just made, so loginAs has to run before it.
        const tv::Operator own = tv::Operator::current();
        QVERIFY_THROWS_EXCEPTION(
            tv::Error, saveStaff(dm.db(), {0, QStringLiteral("王五"), {}, {}, QStringLiteral("二区")}, own));
        try {
            saveStaff(dm.db(), {0, QStringLiteral("张三"), QStringLiteral("9"), {}, QStringLiteral("一区")},
                      own);
            QFAIL("saved");
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), QStringLiteral("此业务员姓名已在其他区域登记，不能保存！"));
        }
        saveStaff(dm.db(), {0, QStringLiteral("王五"), QStringLiteral("5"), {}, QStringLiteral("一区")}, own);
        // 张三 still has phone 3 and 二区: the refused save must not have removed the old row on its
        // way to replacing it.
        QCOMPARE(rows(dm.db()), (QStringList{QStringLiteral("李四/2/二区"), QStringLiteral("张三/3/二区"),
                                             QStringLiteral("王五/5/一区")}));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << QString() << QStringLiteral("一区")
                                 << QStringLiteral("业务员姓名不能为空！");
        QTest::newRow("no region") << QStringLiteral("张三") << QString()
                                   << QStringLiteral("所属区域不能空！");
        // kAllRegions is a valid limit for an operator but not a region a staff member can belong
        // to.
        QTest::newRow("all regions") << QStringLiteral("张三") << tv::kAllRegions
                                     << QStringLiteral("所属区域不能为管理所有区域！");
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, region);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        addRegions(dm.db());
        tvtest::answerPrompts();
        TFormywycx screen(dm.db());
        screen.setRights(QStringLiteral("所有"));
        // The region box starts on the all-regions text, so saving without choosing a region leads
        // to the third refusal of the table.
        QCOMPARE(screen.ComboBox5->currentText(), tv::kAllRegions);
        screen.Edit1->setText(name);
        screen.ComboBox5->setEditText(region);
        screen.BitBtn1->click();
        // The whole list is compared, so one wrong input must give exactly one message.
        QCOMPARE(tv::ui::shownMessages(), QStringList{message});
        QCOMPARE(rows(dm.db()), QStringList());

        // The edit dialog checks the same.
        const qint64 iid = saveStaff(dm.db(), {0, QStringLiteral("李四"), {}, {}, QStringLiteral("一区")},
                                     tvtest::adminOperator());
        try {
            // The iid and the read value come from the stored row, which leaves the name or region
            // as the only thing wrong with this update.
            updateStaff(dm.db(), {iid, name, {}, {}, region, loadStaff(dm.db(), iid)->read}, tvtest::adminOperator());
            QFAIL("updated");
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(rows(dm.db()), QStringList{QStringLiteral("李四//一区")});
    }

    void screenWithRegionLimit()
    {
        tvtest::TestDataModule dm;
        addRegions(dm.db());
        const tv::Operator all = tvtest::adminOperator();
        saveStaff(dm.db(), {0, QStringLiteral("张三"), {}, {}, QStringLiteral("一区")}, all);
        saveStaff(dm.db(), {0, QStringLiteral("李四"), {}, {}, QStringLiteral("二区")}, all);
        // The login comes before the screen is built, because the box is expected to be locked and
        // the list limited from the start.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), QStringLiteral("一区"));
        tvtest::answerPrompts();
        TFormywycx screen(dm.db());
        screen.setRights(QStringLiteral("所有"));
        QVERIFY(!screen.ComboBox5->isEnabled());
        QCOMPARE(listed(screen.DBGrid1), QStringList{QStringLiteral("张三")});
        screen.BitBtn5->click();
        QCOMPARE(listed(screen.DBGrid1), QStringList{QStringLiteral("张三")});

        // No region is entered, as the box is locked. The new row still lands in 一区, which the
        // table check after the delete confirms.
        screen.Edit1->setText(QStringLiteral("王五"));
        screen.Edit2->setText(QStringLiteral("139"));
        screen.BitBtn1->click();
        QCOMPARE(listed(screen.DBGrid1), (QStringList{QStringLiteral("张三"), QStringLiteral("王五")}));
        QCOMPARE(screen.Edit1->text(), QString());

        // The edit dialog keeps the region locked and saves through the same checks.
        screen.DBGrid1->setCurrentRowIndex(1);
        // The handler is registered before BitBtn6 is clicked, since the click does not return
        // until the modal dialog is closed.
        tvtest::onModal<TFormxgywy>([](TFormxgywy *d) {
            QVERIFY(!d->ComboBox5->isEnabled());
            QCOMPARE(d->Edit1->text(), QStringLiteral("王五"));
            d->Edit1->setText(QStringLiteral("李四")); // stands in 二区
            d->BitBtn1->click();
            QCOMPARE(tv::ui::shownMessages().last(),
                     QStringLiteral("此业务员姓名已在其他区域登记，不能保存！"));
            // The refusal left the dialog open, so the same dialog can be used again with a name
            // that is free.
            d->Edit1->setText(QStringLiteral("王六"));
            d->BitBtn1->click();
        });
        screen.BitBtn6->click();
        QCOMPARE(listed(screen.DBGrid1), (QStringList{QStringLiteral("张三"), QStringLiteral("王六")}));

        screen.DBGrid1->setCurrentRowIndex(0);
        screen.BitBtn2->click();
        QCOMPARE(tv::ui::shownMessages().last(), QStringLiteral("您确定要删除您选择的这条记录吗？"));
        // The edit kept the phone 139 and the region, and 李四, whom this operator cannot see, is
        // untouched by the delete.
        QCOMPARE(rows(dm.db()), (QStringList{QStringLiteral("李四//二区"), QStringLiteral("王六/139/一区")}));

        // These rights replace 所有 and do not cover deleting, so the click ends in the no-right
        // message and both rows stay.
        screen.setRights(QStringLiteral("新增保存"));
        screen.DBGrid1->setCurrentRowIndex(0);
        screen.BitBtn2->click();
        QCOMPARE(tv::ui::shownMessages().last(), tv::kNoRightMessage);
        QCOMPARE(rows(dm.db()).size(), 2);
    }
};

// The class has Q_OBJECT and is declared in a .cpp file, so the generated .moc has to be included
// here, after the class.
QTEST_MAIN(TestStaff)
#include "tst_staff.moc"
