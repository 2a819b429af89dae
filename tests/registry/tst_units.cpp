// Units: placement in the tree, saving new and changed units, fittings, the unit register's
// lists, region limit and rights.
#include "support/testdb.h"
#include "support/faultinject.h"
#include "support/modal.h"
#include "unitfixtures.h"

#include "core/grid/grid.h"
#include "core/data/lookups.h"
#include "core/ui/ui.h"
#include "registry/unitdialogs.h"
#include "registry/unitregister.h"
#include "registry/unittree.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlRecord>
#include <QTest>
#include <QTreeWidget>

using namespace tv;

namespace {
// Drives unit storage at three levels: insertUnit and saveFitting called directly, the dialogs
// filled through their named widgets, and the register screen TFormfjxx with its region tree and
// grids. Each test builds its own TestDataModule and regions, acts, then checks the tables, the
// grids or the messages collected in ui::shownMessages(). That message list, the login and the
// armed statement fault are shared state, so tests clear or set them just before the step under
// test. Where a test reads or selects tree items, it calls waitForFill() first, because the items
// are there only once the fill has ended.
struct Tree {
    int east, building, unit1, west;
};

// Builds two top regions, 东区 with 1栋 and 1单元 nested below it, and 西区 with nothing below. Parent 0
// means the top level. The nodes are made from the top down because each call needs the id its
// parent was given.
Tree makeTree(const QSqlDatabase &db)
{
    Tree t;
    t.east = tvtest::regionNode(db, 0, QStringLiteral("东区"));
    t.building = tvtest::regionNode(db, t.east, QStringLiteral("1栋"));
    t.unit1 = tvtest::regionNode(db, t.building, QStringLiteral("1单元"));
    t.west = tvtest::regionNode(db, 0, QStringLiteral("西区"));
    return t;
}

// Reads one field from every grid row in display order, so a comparison with the result checks the
// sorting as well as which rows are listed.
QStringList column(const TGrid *g, const QString &field)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << g->value(r, field).toString();
    return out;
}
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. A new test with rows needs both, and the column names must match its
// QFETCH names and types.
class TestUnits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global: Qt Test repeats every test for each of them, and tests with rows
    // of their own run once per combination. A test must therefore hold on each engine listed, or
    // ask currentEngine() first.
    void initTestCase_data() { tvtest::addEngineRows(); }

    // The level is an index into the chain of nodes the test builds. Levels 0 and 9 lie just
    // outside the accepted range of 1 to 8. An empty refusal means that the save must succeed.
    void placesAUnitOnItsNode_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("root") << 0 << QStringLiteral("所在区域不能为所有！");
        QTest::newRow("level 1") << 1 << QString();
        QTest::newRow("level 2") << 2 << QString();
        QTest::newRow("level 8") << 8 << QString();
        QTest::newRow("level 9") << 9 << QStringLiteral("数据有误！");
    }
    // Builds a chain nine regions deep and saves one unit at the given depth, then checks either
    // the refusal or each placement column of the stored row.
    void placesAUnitOnItsNode()
    {
        QFETCH(int, level);
        QFETCH(QString, refusal);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // The leading 0 stands for the root, which makes chain[l] the id of the node at depth l
        // and chain[l - 1] its parent.
        QList<int> chain{0};
        // All nine levels are built for every row, so a shallow unit also has regions below it,
        // and these must not turn up in its ancestor columns.
        for (int l = 1; l <= 9; ++l)
            chain << tvtest::regionNode(db, chain.last(),
                                        l == 1 ? QStringLiteral("东区") : QStringLiteral("L%1").arg(l));
        UnitFields f;
        // The blanks around the number must be gone in the stored row, which is compared with
        // plain A-101.
        f.fjbh = QStringLiteral("  A-101 ");
        f.fjmc = QStringLiteral("一室");
        f.nzjg = QStringLiteral("12000.5");
        if (!refusal.isEmpty()) {
            try {
                insertUnit(db, f, chain[level], tv::Operator::current());
                QFAIL("saved");
            } catch (const Error &e) {
                QCOMPARE(e.message(), refusal);
            }
            // A refused placement must leave no row behind, not even one without a region.
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_fjb")).toInt(), 0);
            return;
        }
        insertUnit(db, f, chain[level], tv::Operator::current());
        Query q(db, QStringLiteral("select * from zf_fjb"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.str(QStringLiteral("fjbh")), QStringLiteral("A-101"));
        // ssqy holds the name of the top region whatever the depth, while lb, checked below, holds
        // the name of the node itself. The two agree only at level 1.
        QCOMPARE(q.str(QStringLiteral("ssqy")), QStringLiteral("东区"));
        QCOMPARE(q.str(QStringLiteral("fjzt")), QStringLiteral("空闲"));
        QCOMPARE(q.str(QStringLiteral("fjydzt")), QStringLiteral("空闲"));
        QCOMPARE(q.toInt(QStringLiteral("jiid")), chain[level]);
        QCOMPARE(q.str(QStringLiteral("lb")),
                 level == 1 ? QStringLiteral("东区") : QStringLiteral("L%1").arg(level));
        // The ancestor ids run from the nearest upwards. At level 2, fid is chain[1] and fid2 is
        // chain[0], which is 0; from fid3 on the index is negative and 0 is expected. At level 8,
        // fid is chain[7] and fid7 is chain[1], so the seven columns are just enough.
        const QStringList fids{QStringLiteral("fid"),  QStringLiteral("fid2"), QStringLiteral("fid3"),
                               QStringLiteral("fid4"), QStringLiteral("fid5"), QStringLiteral("fid6"),
                               QStringLiteral("fid7")};
        for (int i = 0; i < fids.size(); ++i)
            QCOMPARE(q.toInt(fids[i]), level - 1 - i >= 0 ? chain[level - 1 - i] : 0);
        // No accepted depth fills fid8: even at level 8 the ancestors end with fid7.
        QVERIFY(q.value(QStringLiteral("fid8")).isNull());
        QCOMPARE(q.toDouble(QStringLiteral("nzjg")), 12000.5);
    }

    // A1 is already taken when each row runs. The rows named for blanks or letter case show that
    // numbers are compared trimmed and without regard to case. The area rows use the free number
    // A2, so that only the area can cause the refusal.
    void refusesDuplicatesAndBadInputBeforeWriting_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("message");
        QTest::newRow("same number") << QStringLiteral("A1") << QString()
                                     << QStringLiteral("系统已存在相同的编号，不能保存！");
        QTest::newRow("with blanks") << QStringLiteral(" A1  ") << QString()
                                     << QStringLiteral("系统已存在相同的编号，不能保存！");
        QTest::newRow("other letter case")
            << QStringLiteral("a1") << QString() << QStringLiteral("系统已存在相同的编号，不能保存！");
        QTest::newRow("other case, with blanks")
            << QStringLiteral(" a1 ") << QString() << QStringLiteral("系统已存在相同的编号，不能保存！");
        QTest::newRow("empty number")
            << QStringLiteral("  ") << QString() << QStringLiteral("编号不能为空！");
        // A comma is not accepted as a decimal sign, so this must be refused rather than read as
        // 1.5 or 15.
        QTest::newRow("bad area") << QStringLiteral("A2") << QStringLiteral("1,5")
                                  << QStringLiteral("建筑面积必须是数字！");
        QTest::newRow("area of 26 digits") << QStringLiteral("A2") << QStringLiteral("99999999999999999999999999")
                                           << QStringLiteral("建筑面积的数值太大，整数部分最多12位！");
        // The smallest magnitude with 13 integer digits, one more than allowed. The minus sign
        // does not count as a digit and does not get the value past the limit.
        QTest::newRow("area of 13 digits") << QStringLiteral("A2") << QStringLiteral("-1000000000000")
                                           << QStringLiteral("建筑面积的数值太大，整数部分最多12位！");
        // More digits than the column gives back are refused, not cut.
        QTest::newRow("area of 16 digits") << QStringLiteral("A2") << QStringLiteral("1234567.123456789")
                                           << QStringLiteral("建筑面积的数字位数太多，最多15位有效数字！");
    }
    // Tries to save a unit that also brings a picture and a new facing value. All checks must come
    // before the first write, otherwise one of the three tables or lists looked at afterwards
    // would have changed.
    void refusesDuplicatesAndBadInputBeforeWriting()
    {
        QFETCH(QString, number);
        QFETCH(QString, area);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const Tree t = makeTree(db);
        // The existing unit sits on 东区 and the new one is aimed at 1栋, so a number counts as taken
        // across nodes, not just within one.
        tvtest::placeUnit(db, QStringLiteral("A1"), t.east);
        UnitFields f;
        f.fjbh = number;
        f.fjmc = QStringLiteral("新");
        f.fjmj = area;
        // No unit has used this facing before, so finding it in the 朝向 list afterwards would mean
        // the refused save had still written to the list.
        f.fjzxqk = QStringLiteral("南北");
        try {
            insertUnit(db, f, t.building, tv::Operator::current(),
                       UnitPicture{QByteArray("\xff\xd8 jpeg"), QStringLiteral("外观")});
            QFAIL("saved");
        } catch (const Error &e) {
            QCOMPARE(e.message(), message);
        }
        // The one row left is A1, placed before the attempt.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_fjb")).toInt(), 1);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_tpb")).toInt(), 0);
        QVERIFY(!tv::lookups::valueList(db, QStringLiteral("朝向")).contains(QStringLiteral("南北")));
    }

    // Takes the new-unit dialog through a failed save, a good save and copyLast(), checking after
    // each what is stored and what the fields still hold.
    void newUnitDialogSavesAndKeepsFieldsForTheNext()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        const Tree t = makeTree(db);
        TFormxzfjxx dialog(db);
        dialog.setNode(NodeLabels{QStringLiteral("1栋"), QString::number(t.building), QStringLiteral("东区"),
                                  QString::number(t.east)});
        // Looks for a line edit of that name first and takes a combo box otherwise, so the name
        // must belong to one of the two in this dialog.
        auto set = [&](const char *name, const QString &v) {
            if (auto *e = dialog.findChild<QLineEdit *>(QLatin1String(name)))
                e->setText(v);
            else
                dialog.findChild<QComboBox *>(QLatin1String(name))->setCurrentText(v);
        };
        set("Edit1", QStringLiteral("B-1"));
        set("ComboBox7", QStringLiteral("商铺"));
        set("ComboBox2", QStringLiteral("朝东"));
        set("Edit10", QStringLiteral("商业"));
        set("Edit13", QStringLiteral("张三"));
        set("Edit23", QStringLiteral("/nonexistent/pic.jpg"));
        // The missing picture file stops the save before the unit is written. The entries stay in
        // the dialog: the second save succeeds after nothing but the picture path has been
        // cleared.
        QVERIFY(!dialog.save());
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("图片文件不存在！")});
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_fjb")).toInt(), 0);
        set("Edit23", QString());
        QVERIFY(dialog.save());
        QCOMPARE(scalar(db, QStringLiteral("select ssqy from zf_fjb where fjbh = 'B-1'")).toString(),
                 QStringLiteral("东区"));
        // The number is emptied because it has to differ for the next unit, while the other fields
        // checked here carry over for entering a series of similar units.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QString());
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit10"))->text(), QStringLiteral("商业"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit13"))->text(), QStringLiteral("张三"));
        QComboBox *facing = dialog.findChild<QComboBox *>(QStringLiteral("ComboBox2"));
        // The facing typed in by hand must be offered by the combo box at once, without opening
        // the dialog again.
        QVERIFY(facing->findText(QStringLiteral("朝东")) >= 0);
        QVERIFY(tv::lookups::valueList(db, QStringLiteral("备注")).contains(QString()));
        QVERIFY(tv::lookups::valueList(db, QStringLiteral("名称")).contains(QStringLiteral("商铺")));

        // copyLast() brings back the values of the unit just saved, including the number that the
        // save had cleared.
        dialog.copyLast();
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QStringLiteral("B-1"));
        QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("ComboBox8"))->currentText(),
                 QStringLiteral("东区"));
    }

    // Only a let unit gets a new alarm date, the due date less the number of days: 2024-05-31 less
    // 10 days is 2024-05-21, and less 0 days is the due date itself. Without a due date the alarm
    // date becomes empty. In the other states the stored date stays.
    void editKeepsPlacementAndStateAndMovesTheAlarmDate_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QDate>("alarm");
        const QDate due(2024, 5, 31);
        // Must equal the yjrq that the test writes into the row before editing; the rows that keep
        // their alarm date compare against it.
        const QDate old(2020, 1, 1);
        QTest::newRow("let, 10 days")
            << QStringLiteral("已租") << due << QStringLiteral("10") << QDate(2024, 5, 21);
        QTest::newRow("let, 0 days") << QStringLiteral("已租") << due << QStringLiteral("0") << due;
        QTest::newRow("let, no due date")
            << QStringLiteral("已租") << QDate() << QStringLiteral("10") << QDate();
        QTest::newRow("reserved keeps") << QStringLiteral("预订") << due << QStringLiteral("10") << old;
        QTest::newRow("free keeps") << QStringLiteral("空闲") << due << QStringLiteral("10") << old;
    }
    // Loads a stored unit into the edit dialog, changes its name and alarm days, saves, and checks
    // that only what the dialog may change has changed.
    void editKeepsPlacementAndStateAndMovesTheAlarmDate()
    {
        QFETCH(QString, state);
        QFETCH(QDate, due);
        QFETCH(QString, days);
        QFETCH(QDate, alarm);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const Tree t = makeTree(db);
        const qint64 iid = tvtest::placeUnit(db, QStringLiteral("C1"), t.building, state);
        // Writes the lease columns directly, since placeUnit() fills only number, name, node and
        // state. The old yjrq differs from every newly computed date, so a kept date and a moved
        // one can be told apart.
        exec(
            db,
            QStringLiteral("update zf_fjb set dqrq = :d, ksrq = :k, yjrq = :y, fkxm = '李四', nzjg = 1234.56 "
                           "where iid = :i"),
            {{QStringLiteral("d"), due},
             {QStringLiteral("k"), QDate(2024, 1, 1)},
             {QStringLiteral("y"), QDate(2020, 1, 1)},
             {QStringLiteral("i"), iid}});
        Query r(db, QStringLiteral("select * from zf_fjb where iid = :i"));
        r.bind(QStringLiteral("i"), iid).exec();
        QVERIFY(r.next());
        TFormxgfjxx dialog(db);
        // The dialog is given 西区 although the unit stands in 1栋 of 东区. If the save took its
        // placement from this node, the ssqy and jiid checks below would fail.
        dialog.setNode(NodeLabels{QStringLiteral("西区"), QString::number(t.west), QStringLiteral("所有"),
                                  QStringLiteral("0")});
        dialog.load(r.raw().record());
        // Ends the open select before the dialog writes to the same table; the record passed to
        // load() holds its own values.
        r.raw().finish();
        // The price must appear exactly as stored, as a rounded or padded text would be written
        // back by the save.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit4"))->text(), QStringLiteral("1234.56"));
        dialog.findChild<QLineEdit *>(QStringLiteral("Edit5"))->setText(days);
        dialog.findChild<QComboBox *>(QStringLiteral("ComboBox7"))->setCurrentText(QStringLiteral("新名"));
        tvtest::answerPrompts();
        QVERIFY(dialog.save());
        QVERIFY(ui::shownMessages().isEmpty());
        Query q(db, QStringLiteral("select * from zf_fjb where iid = :i"));
        q.bind(QStringLiteral("i"), iid).exec();
        QVERIFY(q.next());
        QCOMPARE(q.str(QStringLiteral("fjmc")), QStringLiteral("新名"));
        QCOMPARE(q.date(QStringLiteral("yjrq")), alarm);
        QCOMPARE(q.str(QStringLiteral("ssqy")), QStringLiteral("东区"));
        QCOMPARE(q.toInt(QStringLiteral("jiid")), t.building);
        QCOMPARE(q.str(QStringLiteral("fjzt")), state);
        QCOMPARE(q.str(QStringLiteral("fkxm")), QStringLiteral("李四"));
        QCOMPARE(q.date(QStringLiteral("dqrq")), due);
        QCOMPARE(q.date(QStringLiteral("ksrq")), QDate(2024, 1, 1));
        QCOMPARE(q.toDouble(QStringLiteral("nzjg")), 1234.56);
    }

    // Saves the same fitting twice for one unit, then tries a bad quantity, checking that there is
    // one row throughout.
    void aFittingIsReplacedWhole()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        TFormxzwp dialog(db, false);
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit5"))->text(), QStringLiteral("0"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit6"))->text(), QStringLiteral("0"));
        dialog.setUnit(QStringLiteral("A1"), QStringLiteral("一室"));
        dialog.findChild<QComboBox *>(QStringLiteral("ComboBox2"))->setCurrentText(QStringLiteral("空调"));
        dialog.findChild<QLineEdit *>(QStringLiteral("Edit4"))->setText(QStringLiteral("1.5匹"));
        dialog.findChild<QLineEdit *>(QStringLiteral("Edit5"))->setText(QStringLiteral("3"));
        dialog.findChild<QLineEdit *>(QStringLiteral("Edit3"))->setText(QStringLiteral("2.5"));
        // The amount follows the two fields without a save: 3 × 2.5 = 7.5. setText() does not emit
        // editingFinished, so the sum has to react to the text change itself.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit6"))->text(), QStringLiteral("7.5"));
        QVERIFY(dialog.save());
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("新增成功！"));
        QVERIFY(
            dialog.findChild<QComboBox *>(QStringLiteral("ComboBox2"))->findText(QStringLiteral("空调")) >=
            0);
        // Unit, item name and specification are the same as before and only the quantity differs.
        // The save must replace the stored row, leaving one row with quantity 2, not add a second
        // or sum up to 5.
        dialog.findChild<QComboBox *>(QStringLiteral("ComboBox2"))->setCurrentText(QStringLiteral("空调"));
        dialog.findChild<QLineEdit *>(QStringLiteral("Edit4"))->setText(QStringLiteral("1.5匹"));
        dialog.findChild<QLineEdit *>(QStringLiteral("Edit5"))->setText(QStringLiteral("2"));
        QVERIFY(dialog.save());
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_fjwpb")).toInt(), 1);
        QCOMPARE(scalar(db, QStringLiteral("select sl from zf_fjwpb")).toDouble(), 2.0);

        // A quantity that is no number leaves the stored fitting as it was.
        QVERIFY_THROWS_EXCEPTION(
            Error, saveFitting(db,
                               FittingFields{QStringLiteral("A1"), QString(), QStringLiteral("空调"),
                                             QStringLiteral("1.5匹"), QString(), QStringLiteral("x"),
                                             QStringLiteral("1"), QStringLiteral("1"), QString()},
                               tv::Operator::current()));
        // Removing the old row before the quantity is checked, with nothing to roll it back, would
        // leave 0 rows here.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_fjwpb")).toInt(), 1);
    }

    // A picture that cannot be read is reported, not shown as no picture; the fields load.
    void unreadablePictureReported()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        const Tree t = makeTree(db);
        const qint64 iid = tvtest::placeUnit(db, QStringLiteral("C1"), t.building);
        Query r(db, QStringLiteral("select * from zf_fjb where iid = :i"));
        r.bind(QStringLiteral("i"), iid).exec();
        QVERIFY(r.next());
        // The record is fetched and the query finished before the fault is armed, so the statement
        // that fails is one that load() runs.
        const QSqlRecord unit = r.raw().record();
        r.raw().finish();
        TFormxgfjxx dialog(db);
        ui::shownMessages().clear();
        // Armed directly before load() and switched off directly after it, so neither the
        // preparation nor the later checks are hit.
        tvtest::faults::failStatement(db.connectionName(), 1);
        dialog.load(unit);
        tvtest::faults::failStatement(db.connectionName(), 0);
        QCOMPARE(ui::shownMessages().size(), 1);
        // The number is there although the picture failed: the error must not break off the
        // loading of the other fields.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QStringLiteral("C1"));
    }

    // A region-limited operator whose region cannot be read gets the reason and no region,
    // not the id left from before, which would read as the top of every region.
    void unreadableOwnRegionLimitsToNothing()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        const Tree t = makeTree(db);
        tvtest::operatorOfRegion(db, QStringLiteral("op1"), QStringLiteral("东区"), t.east);
        tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("东区"));
        // Set after the login to play the id left from before. If start() kept it when the lookup
        // failed, the tree would list 东区 and 西区 below the root.
        login().CurrentRegionId = QStringLiteral("0");
        // Declared before the tree, which holds a pointer to it, so that it is destroyed after the
        // tree.
        QWidget screen;
        UnitTree tree(&screen, db);
        ui::shownMessages().clear();
        // The fault has to be in place before start(), which looks up the operator's region.
        tvtest::faults::failStatement(db.connectionName(), 1);
        tree.start();
        tvtest::faults::failStatement(db.connectionName(), 0);
        tree.utils().waitForFill();
        QCOMPARE(ui::shownMessages().size(), 1);
        QCOMPARE(tree.view()->topLevelItemCount(), 1); // the root
        QCOMPARE(tree.view()->topLevelItem(0)->childCount(), 0);
    }

    // A region-limited operator whose region has no node (no operator row names it, or the row
    // stores "0" because no node carried the name) sees the root alone, never every region.
    void ownRegionWithoutANodeShowsTheRootAlone_data()
    {
        QTest::addColumn<QString>("stored"); // qyid of the operator row; "-": none
        QTest::newRow("no operator row of the region") << QStringLiteral("-");
        QTest::newRow("row without a node") << QStringLiteral("0");
    }
    void ownRegionWithoutANodeShowsTheRootAlone()
    {
        QFETCH(QString, stored);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        // The ids are not needed, but the regions must exist: with an empty table the tree would
        // show the root alone even if the limit did not work.
        makeTree(db);
        // The marker row skips the insert, so the lookup finds nothing; the other row stores qyid
        // "0", the same number that elsewhere means the top of the tree.
        if (stored != QLatin1String("-"))
            tvtest::operatorOfRegion(db, QStringLiteral("op1"), QStringLiteral("南区"), stored.toInt());
        tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("南区"));
        QWidget screen;
        UnitTree tree(&screen, db);
        ui::shownMessages().clear();
        tree.start();
        tree.utils().waitForFill();
        // Nothing failed here, so unlike an unreadable region this case must stay silent.
        QCOMPARE(ui::shownMessages().size(), 0);
        QCOMPARE(tree.view()->topLevelItemCount(), 1); // the root
        QCOMPARE(tree.view()->topLevelItem(0)->childCount(), 0);
    }

    // A tree whose rows cannot be read says why; an empty tree alone would read as a book
    // without regions.
    void treeThatCannotBeReadSaysWhy()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        makeTree(db);
        QWidget screen;
        UnitTree tree(&screen, db);
        ui::shownMessages().clear();
        {
            // Inside an open transaction the tree is read on this connection.
            Transaction tx(db);
            // The fault is tied to this connection's name, so it can only strike when the fill
            // reads on this connection, which the open transaction brings about.
            tvtest::faults::failStatement(db.connectionName(), 1);
            tree.utils().FillTree();
            tvtest::faults::failStatement(db.connectionName(), 0);
        }
        tree.utils().waitForFill();
        QCOMPARE(ui::shownMessages().size(), 1);
        QCOMPARE(tree.view()->topLevelItemCount(), 1);
        QCOMPARE(tree.view()->topLevelItem(0)->childCount(), 0);
    }

    // Both rows run the same steps; the limited one logs in an operator of 东区, who must not see W1
    // by any route.
    void registerListsFollowTheTreeTheSearchAndTheRegionLimit_data()
    {
        QTest::addColumn<bool>("limited");
        QTest::newRow("all regions") << false;
        QTest::newRow("region-limited") << true;
    }
    // E1 stands on 东区 itself, E2 two levels below it on 1单元, and W1 in the other region. Each step
    // narrows or widens the list by node or search and compares the grid with the units expected.
    void registerListsFollowTheTreeTheSearchAndTheRegionLimit()
    {
        QFETCH(bool, limited);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        const Tree t = makeTree(db);
        tvtest::placeUnit(db, QStringLiteral("E1"), t.east);
        tvtest::placeUnit(db, QStringLiteral("E2"), t.unit1);
        tvtest::placeUnit(db, QStringLiteral("W1"), t.west);
        tvtest::operatorOfRegion(db, QStringLiteral("op1"), QStringLiteral("东区"), t.east);
        // The login comes before the screen is built, because the first list is checked without
        // any further action.
        if (limited)
            tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("东区"));
        TFormfjxx screen;
        screen.tree()->utils().waitForFill();
        auto *grid = screen.findChild<TGrid *>(QStringLiteral("DBGrid1"));
        auto *region = screen.findChild<QComboBox *>(QStringLiteral("ComboBox2"));
        const QStringList all =
            limited ? QStringList{QStringLiteral("E1"), QStringLiteral("E2")}
                    : QStringList{QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("W1")};
        QCOMPARE(column(grid, QStringLiteral("fjbh")), all);
        // A limited operator cannot pick another region in the search either.
        QCOMPARE(region->isEnabled(), !limited);

        // The lower-case letter must find E1 and E2, so the search ignores letter case. In the
        // unlimited run it also has to drop W1.
        screen.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("e"));
        screen.search();
        QCOMPARE(column(grid, QStringLiteral("fjbh")),
                 (QStringList{QStringLiteral("E1"), QStringLiteral("E2")}));
        screen.findChild<QLineEdit *>(QStringLiteral("Edit1"))->clear();
        screen.search();
        QCOMPARE(column(grid, QStringLiteral("fjbh")), all);

        // A node lists the units of all levels below it, hence E2 from 1单元, but not those of its
        // parent, hence no E1.
        screen.showNode(t.building);
        QCOMPARE(column(grid, QStringLiteral("fjbh")), QStringList{QStringLiteral("E2")});
        screen.showNode(t.east);
        QCOMPARE(column(grid, QStringLiteral("fjbh")),
                 (QStringList{QStringLiteral("E1"), QStringLiteral("E2")}));
        // The whole tree in memory gives the nodes under the click, and the units are found
        // on the index of jiid; a region-limited tree holds two levels and reads the rest.
        const QList<int> below = screen.tree()->utils().subtreeIds(t.east);
        // Compared as sets because the order of the ids does not matter. For the limited operator
        // the set is empty, yet the list above was still complete, so an empty result must not be
        // taken for a region without units.
        QCOMPARE(QSet<int>(below.begin(), below.end()),
                 limited ? QSet<int>{} : (QSet<int>{t.east, t.building, t.unit1}));
        // The statement prefix below is SQLite's own, so the plan is read only on that engine. It
        // uses the grid's current statement and parameters, which at this point are those of 东区.
        if (!limited && tvtest::currentEngine() == QLatin1String("sqlite")) {
            Query plan(db, QStringLiteral("explain query plan ") + grid->selectStatement(), grid->params());
            plan.exec();
            QStringList steps;
            // Column 3 of SQLite's plan rows is the readable detail, where the name of the index
            // used appears.
            while (plan.next())
                steps << plan.value(3).toString();
            QVERIFY2(steps.join(QLatin1Char('\n')).contains(QLatin1String("ix_zf_fjb_jiid")),
                     qPrintable(steps.join(QLatin1Char('\n'))));
        }
        // Node 0 means everything the operator may see, not everything there is: the limited run
        // still expects only E1 and E2.
        screen.showNode(0);
        QCOMPARE(column(grid, QStringLiteral("fjbh")), all);
        // Asking directly for a node outside the limit must give no rows, even though the id is
        // valid and W1 stands there.
        screen.showNode(t.west);
        QCOMPARE(column(grid, QStringLiteral("fjbh")).size(), limited ? 0 : 1);

        // The fittings follow the current unit, also when it moves by keyboard.
        saveFitting(db,
                    FittingFields{QStringLiteral("E2"), QString(), QStringLiteral("床"),
                                  QStringLiteral("1.8米"), QString(), QStringLiteral("1"),
                                  QStringLiteral("1"), QStringLiteral("1"), QString()},
                    tv::Operator::current());
        // Showing the node again makes E1 the current row, and as E1 has no fittings the lower
        // grid starts empty.
        screen.showNode(t.east);
        auto *fittings = screen.findChild<TGrid *>(QStringLiteral("DBGrid2"));
        QCOMPARE(fittings->rowCount(), 0);
        // Moving the current row without a click (as the arrow keys do).
        grid->setCurrentIndex(grid->model()->index(1, grid->currentIndex().column()));
        QCOMPARE(grid->value(QStringLiteral("fjbh")).toString(), QStringLiteral("E2"));
        QCOMPARE(column(fittings, QStringLiteral("wpmc")), QStringList{QStringLiteral("床")});
    }

    // Five actions under three rights give 15 rows. Adding needs 新增保存, editing and deleting need
    // 修改删除, and 所有 allows each of them. A new action has to be put on the right side of needsAdd.
    void registerChecksOperationRights_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("refused");
        const QStringList actions{QStringLiteral("newUnit"), QStringLiteral("editUnit"),
                                  QStringLiteral("addFitting"), QStringLiteral("editFitting"),
                                  QStringLiteral("deleteFitting")};
        for (const QString &a : actions) {
            const bool needsAdd = a == QLatin1String("newUnit") || a == QLatin1String("addFitting");
            QTest::addRow("%s with 新增保存", qPrintable(a)) << QStringLiteral("新增保存") << a << !needsAdd;
            QTest::addRow("%s with 修改删除", qPrintable(a)) << QStringLiteral("修改删除") << a << needsAdd;
            QTest::addRow("%s with 所有", qPrintable(a)) << QStringLiteral("所有") << a << false;
        }
    }
    // Runs one action under one right and checks whether the refusal message appeared. The unit
    // and its fitting exist so that an allowed action has something to work on.
    void registerChecksOperationRights()
    {
        QFETCH(QString, rights);
        QFETCH(QString, action);
        QFETCH(bool, refused);
        tvtest::TestDataModule dm;
        // Answering no keeps an allowed deletion from going through, so the same count of one
        // fitting can be expected for every row.
        tvtest::answerPrompts(QStringLiteral("no"));
        const QSqlDatabase db = dm.db();
        const Tree t = makeTree(db);
        tvtest::placeUnit(db, QStringLiteral("E1"), t.east);
        saveFitting(db,
                    FittingFields{QStringLiteral("E1"), QString(), QStringLiteral("床"),
                                  QStringLiteral("1.8米"), QString(), QStringLiteral("1"),
                                  QStringLiteral("1"), QStringLiteral("1"), QString()},
                    tv::Operator::current());
        TFormfjxx screen;
        screen.setRights(rights);
        screen.tree()->utils().waitForFill();
        QTreeWidget *view = screen.tree()->view();
        // Selects the region in the tree and then fills the grids for it, since the actions work
        // on a chosen region, unit or fitting.
        view->setCurrentItem(screen.tree()->utils().findNode(t.east));
        screen.showNode(t.east);
        {
            // An allowed action may open a modal dialog, whose own event loop holds up the test.
            // The closer's timer keeps firing in that loop and closes the dialog; it must be alive
            // before the action starts.
            tvtest::ModalCloser closer;
            // Screen and test share a thread, so the call runs directly and returns only when the
            // action and its dialog have ended.
            QMetaObject::invokeMethod(&screen, [&] {
                if (action == QLatin1String("newUnit"))
                    screen.newUnit();
                else if (action == QLatin1String("editUnit"))
                    screen.editUnit();
                else if (action == QLatin1String("addFitting"))
                    screen.addFitting();
                else if (action == QLatin1String("editFitting"))
                    screen.editFitting();
                else
                    screen.deleteFittingRow();
            });
        }
        // Checked in both directions: the message must appear when the right is missing and must
        // not appear when it is there.
        QCOMPARE(ui::shownMessages().contains(kNoRightMessage), refused);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_fjwpb")).toInt(), 1);
    }

    // Goes through adding, refused deletion, renaming and deletion of regions on one screen. The
    // steps build on each other: each sets the current tree item it needs or keeps the one from
    // the step before.
    void regionMenuOfTheRegister()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const Tree t = makeTree(db);
        tvtest::placeUnit(db, QStringLiteral("E1"), t.building);
        tvtest::answerPrompts(QStringLiteral("yes"));
        // The name dialogs are typed into and confirmed as the operator does.
        QString shownName;
        // Prepares the answer for the next name dialog, so it must be called before the action
        // that opens one and then blocks. The name is captured by value because the handler runs
        // after this call has returned.
        auto typeName = [&](const QString &name) {
            tvtest::onModal<QDialog>([&shownName, name](QDialog *d) {
                auto *field = d->findChild<QLineEdit *>(QStringLiteral("Edit1"));
                // The preset text is read before it is overwritten, so that the rename step can
                // check it.
                shownName = field->text();
                field->setText(name);
                d->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
            });
        };
        TFormfjxx screen;
        screen.tree()->utils().waitForFill();
        QTreeWidget *view = screen.tree()->view();
        // No tree item has been chosen yet, so the action must ask for one and open no dialog.
        screen.addSiblingRegion();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("请先选择一个位置!")});
        view->setCurrentItem(screen.tree()->utils().root());
        typeName(QStringLiteral("南区"));
        screen.addSiblingRegion();
        // The root has no siblings, so the new region is placed at the top level, under parent 0.
        QCOMPARE(scalar(db, QStringLiteral("select pid from jf_qyb where caption2 = '南区'")).toInt(), 0);

        view->setCurrentItem(screen.tree()->utils().findNode(t.east));
        ui::shownMessages().clear();
        // 东区 still has 1栋 below it. The refusal must be the only message: the question whether to
        // delete must not come up, as it would be answered yes here.
        screen.deleteRegion();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("此类别下面还有记录，不能删除！")});

        typeName(QStringLiteral("东苑"));
        screen.renameRegion();
        QCOMPARE(shownName, QStringLiteral("东区")); // the rename dialog opens on the current name
        auto *grid = screen.findChild<TGrid *>(QStringLiteral("DBGrid1"));
        // Renaming a top region has to reach the ssqy stored with the units below it, here E1 in
        // 1栋, and the grid must show the new name without a new search.
        QCOMPARE(column(grid, QStringLiteral("ssqy")), QStringList{QStringLiteral("东苑")});

        // 西区 has neither regions nor units below it, so the deletion gets as far as the question,
        // which is answered yes, and the row is gone afterwards.
        view->setCurrentItem(screen.tree()->utils().findNode(t.west));
        ui::shownMessages().clear();
        screen.deleteRegion();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("你确认要删除\"西区\"吗?")});
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from jf_qyb where id = :i"),
                        {{QStringLiteral("i"), t.west}})
                     .toInt(),
                 0);
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUnits)
#include "tst_units.moc"
