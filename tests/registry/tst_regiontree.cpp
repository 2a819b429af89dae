// The region tree: filling the view (all regions, a region-limited operator), adding at
// every level with the depth limits, deleting a subtree, renaming a region everywhere.
#include "support/testdb.h"
#include "unitfixtures.h"

#include "core/data/lookups.h"
#include "core/ui/ui.h"
#include "registry/owners.h"
#include "registry/regiontree.h"

#include <QComboBox>

#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace tv;

namespace {
// Direct children only, in the order of the view, so a comparison with a list checks the sorting
// as well.
QStringList childTexts(const QTreeWidgetItem *it)
{
    QStringList out;
    for (int i = 0; i < it->childCount(); ++i)
        out << it->child(i)->text(0);
    return out;
}

// FillTree returns before the nodes have arrived, because they are loaded off the window thread.
// Reading the view without the wait would find it unfinished.
void fill(TTreeUtils &tu)
{
    tu.FillTree();
    tu.waitForFill();
}
} // namespace

// Most tests set up rows first, fill a tree from them, and then check both the view and the table
// jf_qyb after each edit. An edit that updates just one of the two is the fault they are meant to
// catch.
class TestRegionTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data: each test below runs once for each engine row, on top of any rows of its own.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void fillsEveryRegionOffTheWindowThread()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        QTreeWidget view;
        TTreeUtils tu(&view, db);
        fill(tu);
        // With no regions stored there is still one top-level item, the root. It has no row in
        // jf_qyb; id 0 stands for it.
        QCOMPARE(view.topLevelItemCount(), 1);
        QCOMPARE(view.topLevelItem(0)->text(0), QStringLiteral("所有"));
        QCOMPARE(view.topLevelItem(0)->childCount(), 0);
        // Nothing selected gives -1, which cannot be mistaken for the root's 0. A null item, by
        // contrast, is read as the root.
        QCOMPARE(tu.SelectedId(), -1);
        QCOMPARE(tu.GetNodeData(nullptr).Id, 0);
        QCOMPARE(tu.GetNodeData(nullptr).Caption, QStringLiteral("所有"));

        // B区 is stored before A区, yet the view is expected to show A区 first, so the order follows
        // the names and not the ids.
        const int a = tvtest::regionNode(db, 0, QStringLiteral("B区"));
        const int a1 = tvtest::regionNode(db, a, QStringLiteral("1栋"));
        tvtest::regionNode(db, a1, QStringLiteral("1单元"));
        tvtest::regionNode(db, 0, QStringLiteral("A区"));
        // The spy is connected before the fill starts, so the signal cannot be missed. wait() runs
        // the event loop, which lets the result reach the window thread.
        QSignalSpy spy(&tu, &TTreeUtils::filled);
        tu.FillTree();
        QVERIFY(spy.wait(10000));
        QTreeWidgetItem *root = view.topLevelItem(0);
        // After a fill the root is closed while the region under it is open.
        QVERIFY(!root->isExpanded());
        QCOMPARE(childTexts(root), (QStringList{QStringLiteral("A区"), QStringLiteral("B区")}));
        QTreeWidgetItem *b = root->child(1);
        QVERIFY(b->isExpanded());
        QCOMPARE(childTexts(b), QStringList{QStringLiteral("1栋")});
        QCOMPARE(childTexts(b->child(0)), QStringList{QStringLiteral("1单元")});
        QCOMPARE(tu.GetNodeData(b).Id, a);
    }

    void limitedOperatorSeesOwnRegionAndItsChildren_data()
    {
        QTest::addColumn<bool>("topLevel");
        QTest::newRow("own region is top-level") << true;
        QTest::newRow("own region is deeper") << false;
    }
    // The login always names 东区; what varies is the node id stored with it, either the region's
    // own node or the building below it.
    void limitedOperatorSeesOwnRegionAndItsChildren()
    {
        QFETCH(bool, topLevel);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const int a = tvtest::regionNode(db, 0, QStringLiteral("东区"));
        const int a1 = tvtest::regionNode(db, a, QStringLiteral("1栋"));
        tvtest::regionNode(db, a1, QStringLiteral("1单元"));
        tvtest::regionNode(db, 0, QStringLiteral("西区"));
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有|"), QStringLiteral("东区"));
        // Set after loginAs, so this is the id in force when the tree is filled.
        login().CurrentRegionId = QString::number(topLevel ? a : a1);
        QTreeWidget view;
        TTreeUtils tu(&view, db);
        fill(tu);
        QTreeWidgetItem *root = view.topLevelItem(0);
        if (!topLevel) {
            // With the id of a deeper node, no region at all is shown under the root.
            QCOMPARE(root->childCount(), 0);
            return;
        }
        QCOMPARE(childTexts(root), QStringList{QStringLiteral("东区")});
        QCOMPARE(childTexts(root->child(0)), QStringList{QStringLiteral("1栋")});
        // 1单元 exists in the table but is left out: a limited operator's tree stops at the direct
        // children of the region.
        QCOMPARE(root->child(0)->child(0)->childCount(), 0);
    }

    // The two ways of adding have separate limits. A sibling is refused from level 8 on, a child
    // from level 2 on, each with its own message.
    void addsAtEveryLevelWithTheDepthLimits_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("child");
        QTest::addColumn<QString>("refusal");
        for (int l = 0; l <= 8; ++l)
            QTest::addRow("sibling of level %d", l)
                << l << false << (l >= 8 ? QStringLiteral("最多只能创建8级目录") : QString());
        // A child of level 1 lands on level 2 and is accepted; a child of level 2 would land on
        // level 3 and is refused.
        for (int l = 0; l <= 3; ++l)
            QTest::addRow("child of level %d", l)
                << l << true << (l >= 2 ? QStringLiteral("最多只能创建2级目录") : QString());
    }
    void addsAtEveryLevelWithTheDepthLimits()
    {
        QFETCH(int, level);
        QFETCH(bool, child);
        QFETCH(QString, refusal);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        // chain[l] is the id of the node on level l, with 0 for the root, so eight nested nodes
        // give nine entries. The fixture builds them directly, deeper than AddChildNode would
        // allow.
        QList<int> chain{0};
        for (int l = 1; l <= 8; ++l)
            chain << tvtest::regionNode(db, chain.last(), QStringLiteral("L%1").arg(l));
        QTreeWidget view;
        TTreeUtils tu(&view, db);
        fill(tu);
        // Level 0 is the root, which the tree returns directly because it has no row of its own.
        QTreeWidgetItem *ref = level == 0 ? tu.root() : tu.findNode(chain[level]);
        QVERIFY(ref);
        QCOMPARE(TTreeUtils::levelOf(ref), level);
        // Both calls below leave out the item argument and so work on the current item of the
        // view.
        view.setCurrentItem(ref);
        const int before = scalar(db, QStringLiteral("select count(*) from jf_qyb")).toInt();
        // The apostrophe would end an SQL string early if the name were pasted into a statement;
        // it has to reach the table as part of the name.
        const bool ok =
            child ? tu.AddChildNode(QStringLiteral("新'点")) : tu.AddNode(QStringLiteral("新'点"));
        if (!refusal.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(ui::shownMessages(), QStringList{refusal});
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from jf_qyb")).toInt(), before);
            return;
        }
        QVERIFY(ok);
        // A child goes under the reference node. A sibling shares its parent: for level 3 that is
        // chain[2]. For level 1 it is the root, and level 0 gives the root too, since nothing can
        // stand beside it.
        const int expectedParent = child ? chain[level] : (level <= 1 ? 0 : chain[level - 1]);
        Query q(db, QStringLiteral("select id, pid, kmh, kmm from jf_qyb where caption2 = :c"));
        q.bind(QStringLiteral("c"), QStringLiteral("新'点")).exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toInt(), expectedParent);
        // kmh repeats the id and kmm the caption, so both have to be written along with the node.
        QCOMPARE(q.value(2).toString(), q.value(0).toString());
        QCOMPARE(q.value(3).toString(), QStringLiteral("新'点"));
        // The new node is in the view already, under the right parent, without another fill.
        QTreeWidgetItem *added = tu.findNode(q.value(0).toInt());
        QVERIFY(added);
        QCOMPARE(tu.GetNodeData(added->parent()).Id, expectedParent);
    }

    // Two connections insert in turn. Ten different ids out of ten inserts show that neither one
    // reuses a number the other has taken.
    void newIdsNeverCollideAcrossSeats()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const QSqlDatabase other = dm.openSecondSeat(QStringLiteral("seat2"));
        QSet<int> ids;
        for (int i = 0; i < 5; ++i) {
            // The names differ between the seats (a0, b0 and so on), because a second node of one
            // name under the root would be refused.
            ids.insert(addRegionNode(db, 0, QStringLiteral("a%1").arg(i), tv::Operator::current()));
            ids.insert(addRegionNode(other, 0, QStringLiteral("b%1").arg(i), tv::Operator::current()));
        }
        QCOMPARE(ids.size(), 10);
        // A parent id that does not exist is refused, so no node can be stored outside the tree.
        QVERIFY_THROWS_EXCEPTION(Error,
                                 addRegionNode(db, 999999, QStringLiteral("孤"), tv::Operator::current()));
    }

    void regionLimitedOperatorStaysInsideTheOwnRegion()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        const int own = tvtest::regionNode(db, 0, QStringLiteral("东区"));
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有|"), QStringLiteral("东区"));
        login().CurrentRegionId = QString::number(own);
        QTreeWidget view;
        TTreeUtils tu(&view, db);
        fill(tu);
        QTreeWidgetItem *ownItem = tu.findNode(own);
        // Four edits that reach beyond the region: a new region under the root, a sibling of the
        // own region, which would be a region as well, and renaming or deleting the own region.
        // Each must show one message and leave the single row as it was.
        QVERIFY(!tu.AddChildNode(QStringLiteral("新区"), tu.root()));
        QVERIFY(!tu.AddNode(QStringLiteral("新区"), ownItem));
        QVERIFY(!tu.RenameNode(QStringLiteral("改名"), ownItem));
        QVERIFY(!tu.DeleteNode(ownItem));
        QCOMPARE(ui::shownMessages().size(), 4);
        QCOMPARE(ui::shownMessages().first(), kNoRightMessage);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from jf_qyb")).toInt(), 1);
        // Below the region node the same four operations are allowed. 1栋 becomes 3栋 and is
        // deleted, which leaves 2栋.
        QVERIFY(tu.AddChildNode(QStringLiteral("1栋"), ownItem));
        QTreeWidgetItem *building = ownItem->child(0);
        QVERIFY(tu.AddNode(QStringLiteral("2栋"), building));
        QVERIFY(tu.RenameNode(QStringLiteral("3栋"), building));
        // The item goes with its node, so building must not be used after this.
        QVERIFY(tu.DeleteNode(building));
        QCOMPARE(childTexts(ownItem), QStringList{QStringLiteral("2栋")});
    }

    // A blank name or a second node of one name under one parent is refused before anything
    // is written: renaming a region to another's name would merge the two for good.
    void refusesBlankAndDuplicateNames_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("node"); // the parent for "add", the node for "rename"
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        const QString exists = QStringLiteral("区域名称已存在！");
        const QString blank = QStringLiteral("区域名称不能为空！");
        // The expected refusal is the last column; a null string there means the edit must
        // succeed.
        QTest::newRow("add region of an existing name") << "add"
                                                        << ""
                                                        << "东区" << exists;
        // Blanks around a name are removed before the comparison, so " 东区 " counts as the existing
        // 东区.
        QTest::newRow("add region, name with blanks") << "add"
                                                      << ""
                                                      << " 东区 " << exists;
        QTest::newRow("add blank region") << "add"
                                          << ""
                                          << "  " << blank;
        QTest::newRow("add sibling of an existing name") << "add"
                                                         << "东区"
                                                         << "1栋" << exists;
        QTest::newRow("add blank child") << "add"
                                         << "东区"
                                         << "" << blank;
        // Names have to be unique under one parent only: 1栋 exists in 东区 and may be added to 西区 as
        // well.
        QTest::newRow("same name under another parent") << "add"
                                                        << "西区"
                                                        << "1栋" << QString();
        // The parent is not one of its own children, so its name is free for a child.
        QTest::newRow("a child may carry its region's name") << "add"
                                                             << "东区"
                                                             << "东区" << QString();
        QTest::newRow("rename region to another's name") << "rename"
                                                         << "西区"
                                                         << "东区" << exists;
        QTest::newRow("rename region to blank") << "rename"
                                                << "西区"
                                                << " " << blank;
        QTest::newRow("rename to a sibling's name") << "rename"
                                                    << "2栋"
                                                    << "1栋" << exists;
        // The node itself must be left out of the search for duplicates, or saving an unchanged
        // name would be refused.
        QTest::newRow("rename to the own name") << "rename"
                                                << "西区"
                                                << "西区" << QString();
        QTest::newRow("rename, trimmed") << "rename"
                                         << "西区"
                                         << " 北区 " << QString();
    }
    void refusesBlankAndDuplicateNames()
    {
        QFETCH(QString, op);
        QFETCH(QString, node);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        // Looks up node ids by name. The entry under QString() gives 0, the id of the root, for
        // edits that name no node.
        QHash<QString, int> ids{{QString(), 0}};
        ids[QStringLiteral("东区")] = addRegionNode(db, 0, QStringLiteral("东区"), tv::Operator::current());
        ids[QStringLiteral("1栋")] =
            addRegionNode(db, ids[QStringLiteral("东区")], QStringLiteral("1栋"), tv::Operator::current());
        ids[QStringLiteral("2栋")] =
            addRegionNode(db, ids[QStringLiteral("东区")], QStringLiteral("2栋"), tv::Operator::current());
        ids[QStringLiteral("西区")] = addRegionNode(db, 0, QStringLiteral("西区"), tv::Operator::current());
        // A unit in 西区 shows whether a refused rename has already touched the records that carry
        // the region's name.
        tvtest::placeUnit(db, QStringLiteral("W1"), ids[QStringLiteral("西区")]);
        QTreeWidget view;
        TTreeUtils tu(&view, db);
        fill(tu);
        // A snapshot of the table as parent id and name, for example "0/东区", ordered by id so that
        // two snapshots can be compared directly.
        auto rows = [&] {
            QStringList out;
            Query q(db, QStringLiteral("select pid, caption2 from jf_qyb order by id"));
            q.exec();
            while (q.next())
                out << q.value(0).toString() + QLatin1Char('/') + q.value(1).toString();
            return out;
        };
        const QStringList before = rows();
        QTreeWidgetItem *item = node.isEmpty() ? tu.root() : tu.findNode(ids[node]);
        const bool ok = op == QLatin1String("add") ? tu.AddChildNode(name, item) : tu.RenameNode(name, item);
        if (refusal.isEmpty()) {
            QVERIFY(ok);
            QVERIFY(ui::shownMessages().isEmpty());
            // The view must show the trimmed name: " 北区 " appears as 北区.
            if (op == QLatin1String("rename"))
                QCOMPARE(tu.findNode(ids[node])->text(0), name.trimmed());
            return;
        }
        QVERIFY(!ok);
        QCOMPARE(ui::shownMessages(), QStringList{refusal});
        QCOMPARE(rows(), before);
        QCOMPARE(scalar(db, QStringLiteral("select ssqy from zf_fjb")).toString(), QStringLiteral("西区"));
        // The same edit straight through the data function has to be refused too, so the rule
        // holds for callers that do not go through the tree.
        if (op == QLatin1String("add"))
            QVERIFY_THROWS_EXCEPTION(Error, addRegionNode(db, ids[node], name, tv::Operator::current()));
        else
            QVERIFY_THROWS_EXCEPTION(Error, renameRegionNode(db, ids[node], name, tv::Operator::current()));
        QCOMPARE(rows(), before);
    }

    // The region limit is checked by the operator's region name, whatever node id the
    // operator row stores (an operator row may hold "0").
    void regionLimitFollowsTheRegionName_data()
    {
        QTest::addColumn<QString>("storedNode");
        QTest::newRow("node id 0") << QStringLiteral("0");
        QTest::newRow("node of another region") << QStringLiteral("west");
        QTest::newRow("own node") << QStringLiteral("own");
    }
    // In all three rows the login names 东区, and the expectations are the same; the stored node id
    // must not widen or narrow what is allowed.
    void regionLimitFollowsTheRegionName()
    {
        QFETCH(QString, storedNode);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        const int own = addRegionNode(db, 0, QStringLiteral("东区"), tv::Operator::current());
        const int ownBuilding = addRegionNode(db, own, QStringLiteral("1栋"), tv::Operator::current());
        const int west = addRegionNode(db, 0, QStringLiteral("西区"), tv::Operator::current());
        const int westBuilding = addRegionNode(db, west, QStringLiteral("3栋"), tv::Operator::current());
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有|"), QStringLiteral("东区"));
        login().CurrentRegionId = storedNode == QLatin1String("0")      ? QStringLiteral("0")
                                  : storedNode == QLatin1String("west") ? QString::number(west)
                                                                        : QString::number(own);
        // True only for an Error that carries the no-right message. A call that succeeds or is
        // refused for another reason gives false, so a duplicate name, say, cannot pass for a
        // missing right.
        auto refused = [&](const std::function<void()> &edit) {
            try {
                edit();
            } catch (const Error &e) {
                return e.message() == kNoRightMessage;
            }
            return false;
        };
        const auto name = QStringLiteral("改");
        // The three adds aim at the root, at the other region and at a node inside it, so the
        // check has to climb from a deeper node to its region.
        QVERIFY(refused([&] { addRegionNode(db, 0, name, tv::Operator::current()); }));
        QVERIFY(refused([&] { addRegionNode(db, west, name, tv::Operator::current()); }));
        QVERIFY(refused([&] { addRegionNode(db, westBuilding, name, tv::Operator::current()); }));
        // The own region node is in the list on purpose: the operator may change what lies below
        // it, but not the region itself.
        for (int id : {west, westBuilding, own}) {
            QVERIFY(refused([&] { renameRegionNode(db, id, name, tv::Operator::current()); }));
            QVERIFY(refused([&] { deleteRegionSubtree(db, id, tv::Operator::current()); }));
        }
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from jf_qyb")).toInt(), 4);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from jf_qyb where caption2 = :c"),
                        {{QStringLiteral("c"), name}})
                     .toInt(),
                 0);

        // The tree editor refuses the same, with the message shown.
        exec(db, QStringLiteral("update userk set qyid = '0'"));
        QTreeWidget view;
        TTreeUtils tu(&view, db);
        // This time the login has no node id at all, so the region's name is all the limit can go
        // by.
        login().CurrentRegionId = QString();
        fill(tu);
        for (int id : {west, westBuilding}) {
            // The filled tree need not contain the other region's nodes, so each is tried only if
            // it is found. The check after the loop makes sure at least one attempt was refused;
            // otherwise the loop could pass without testing anything.
            if (QTreeWidgetItem *it = tu.findNode(id)) {
                QVERIFY(!tu.RenameNode(name, it));
                QVERIFY(!tu.DeleteNode(tu.findNode(id)));
            }
        }
        QVERIFY(!ui::shownMessages().isEmpty());
        const QStringList shown = ui::shownMessages();
        // As a set, the messages collapse to one entry however many edits were tried, so any other
        // message among them would show.
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()), QSet<QString>{kNoRightMessage});
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from jf_qyb")).toInt(), 4);

        // Inside the own region everything below the region node may change.
        const int added = addRegionNode(db, ownBuilding, QStringLiteral("1单元"), tv::Operator::current());
        renameRegionNode(db, ownBuilding, QStringLiteral("一号楼"), tv::Operator::current());
        // The return value lists the deleted ids, the node itself first and then what lay below
        // it.
        QCOMPARE(deleteRegionSubtree(db, ownBuilding, tv::Operator::current()),
                 (QList<int>{ownBuilding, added}));
    }

    // A new region is offered at once wherever a region is chosen; deleting it takes it away.
    void aNewRegionJoinsTheRegionList()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        QTreeWidget view;
        TTreeUtils tu(&view, db);
        fill(tu);
        QVERIFY(tu.AddChildNode(QStringLiteral("北区"), tu.root()));
        // The region just added is the root's only child, so its id can be read from the first
        // item.
        const int north = tu.GetNodeData(tu.root()->child(0)).Id;
        // A node below a region is not a region and must stay out of the list of regions.
        QVERIFY(tu.AddChildNode(QStringLiteral("1栋"), tu.findNode(north)));
        const QStringList regions = tv::lookups::valueList(db, QStringLiteral("所属区域"));
        QVERIFY(regions.contains(QStringLiteral("北区")));
        QVERIFY(!regions.contains(QStringLiteral("1栋")));
        {
            // The screen is created after the region was added, and its combo box must offer the
            // new name. The block closes it again before the region is deleted.
            TFormyzcx owners;
            QVERIFY(owners.findChild<QComboBox *>(QStringLiteral("ComboBox5"))
                        ->findText(QStringLiteral("北区")) >= 0);
        }
        // An owner who names the region does not prevent its deletion, whereas a unit does, as the
        // next test shows.
        saveOwner(
            db, OwnerFields{QStringLiteral("张三"), QString(), QString(), QString(), QStringLiteral("北区")},
            tv::Operator::current());
        QVERIFY(tu.DeleteNode(tu.findNode(north)));
        QVERIFY(!tv::lookups::valueList(db, QStringLiteral("所属区域")).contains(QStringLiteral("北区")));
    }

    void deletesASubtreeWholeOrNotAtAll()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        const int a = tvtest::regionNode(db, 0, QStringLiteral("东区"));
        const int a1 = tvtest::regionNode(db, a, QStringLiteral("1栋"));
        const int a11 = tvtest::regionNode(db, a1, QStringLiteral("1单元"));
        const int b = tvtest::regionNode(db, 0, QStringLiteral("西区"));
        // Puts the name in the region list, so that its removal by the delete can be seen at the
        // end.
        learnValue(db, QStringLiteral("所属区域"), QStringLiteral("东区"));
        QTreeWidget view;
        TTreeUtils tu(&view, db);
        fill(tu);

        QVERIFY(!tu.DeleteNode(tu.root()));
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("禁止删除根节点！")});
        // Id 0 is refused by the data function as well; as a subtree it would take in the whole
        // table.
        QVERIFY_THROWS_EXCEPTION(Error, deleteRegionSubtree(db, 0, tv::Operator::current()));

        // A unit deep below blocks the whole delete.
        tvtest::placeUnit(db, QStringLiteral("D1"), a11);
        // The unit stands on 1单元, two levels below the node being deleted. The search for units
        // has to cover the whole subtree, and all four rows must still be there afterwards.
        QVERIFY(!tu.DeleteNode(tu.findNode(a)));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from jf_qyb")).toInt(), 4);
        exec(db, QStringLiteral("delete from zf_fjb"));

        // With the unit gone, 东区, 1栋 and 1单元 go together. Only the row of 西区 remains.
        QVERIFY(tu.DeleteNode(tu.findNode(a)));
        Query q(db, QStringLiteral("select id from jf_qyb"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), b);
        QVERIFY(!q.next());
        QCOMPARE(childTexts(tu.root()), QStringList{QStringLiteral("西区")});
        QVERIFY(!tv::lookups::valueList(db, QStringLiteral("所属区域")).contains(QStringLiteral("东区")));
        Q_UNUSED(a1);
    }

    void renamingARegionCarriesTheNameEverywhere()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        const int a = tvtest::regionNode(db, 0, QStringLiteral("东区"));
        const int a1 = tvtest::regionNode(db, a, QStringLiteral("1栋"));
        const int b = tvtest::regionNode(db, 0, QStringLiteral("西区"));
        tvtest::placeUnit(db, QStringLiteral("E1"), a);
        // E2 stands on the building, not on the region node, but still carries the region's name.
        // That is why two units are expected under the new name later on.
        tvtest::placeUnit(db, QStringLiteral("E2"), a1);
        tvtest::placeUnit(db, QStringLiteral("W1"), b);
        // An operator limited to the region: the limit goes by name, so a rename that missed this
        // row would shut the operator out.
        tvtest::operatorOfRegion(db, QStringLiteral("op1"), QStringLiteral("东区"), a);
        // Rows that name the region, not money: the register lies below the contract and charge stores.
        exec(db, QStringLiteral("insert into zf_htb (htbh, ssqy) values ('HT1', '东区')"));
        exec(db, QStringLiteral("insert into zf_fjsfmxb (zdlsh, ssqy) values ('XZ1', '东区')"));
        learnValue(db, QStringLiteral("所属区域"), QStringLiteral("东区"));
        QTreeWidget view;
        TTreeUtils tu(&view, db);
        fill(tu);

        QVERIFY(!tu.RenameNode(QStringLiteral("根"), tu.root()));
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("禁止修改根节点！")});
        QVERIFY(!tu.RenameNode(QString(), tu.findNode(a)));

        QVERIFY(tu.RenameNode(QStringLiteral("东苑"), tu.findNode(a)));
        QCOMPARE(tu.findNode(a)->text(0), QStringLiteral("东苑"));
        auto count = [&](const QString &sql) { return scalar(db, sql).toInt(); };
        QCOMPARE(count(QStringLiteral("select count(*) from zf_fjb where ssqy = '东苑'")), 2);
        // The unit of the other region keeps its name, so the update is confined to rows that
        // carried the old one.
        QCOMPARE(count(QStringLiteral("select count(*) from zf_fjb where ssqy = '西区'")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from userk where ssqy = '东苑'")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from zf_htb where ssqy = '东苑'")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from zf_fjsfmxb where ssqy = '东苑'")), 1);
        // The region list swaps the name: the new one is in and the old one is out, not both side
        // by side.
        const QStringList regions = tv::lookups::valueList(db, QStringLiteral("所属区域"));
        QVERIFY(regions.contains(QStringLiteral("东苑")));
        QVERIFY(!regions.contains(QStringLiteral("东区")));

        // A sub-node's name is no region: nothing else changes.
        QVERIFY(tu.RenameNode(QStringLiteral("一号楼"), tu.findNode(a1)));
        QCOMPARE(count(QStringLiteral("select count(*) from zf_fjb where ssqy = '东苑'")), 2);

        // A rename that fails changes nothing.
        exec(db, QStringLiteral("delete from jf_qyb where id = :i"), {{QStringLiteral("i"), b}});
        // The row was deleted behind the tree's back, so the item is still in the view but the
        // rename finds nothing to change. It must then leave both the unit's region and the item's
        // text alone.
        QVERIFY(!tu.RenameNode(QStringLiteral("北区"), tu.findNode(b)));
        QCOMPARE(count(QStringLiteral("select count(*) from zf_fjb where ssqy = '西区'")), 1);
        QCOMPARE(tu.findNode(b)->text(0), QStringLiteral("西区"));
    }

    // Closing a screen during a fill must neither crash nor disturb later fills. Twenty regions
    // give the fill some work to be interrupted in.
    void aScreenFreedWhileFillingStopsItsFill()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        for (int i = 0; i < 20; ++i)
            tvtest::regionNode(db, 0, QStringLiteral("R%1").arg(i));
        for (int i = 0; i < 5; ++i) {
            auto *view = new QTreeWidget;
            auto *tu = new TTreeUtils(view, db);
            tu->FillTree();
            // Deleted straight after the start, without waiting. The tree helper goes before the
            // view because it was given a pointer to it.
            delete tu;
            delete view;
        }
        // After five abandoned fills a normal one still has to deliver all twenty regions, each of
        // them once.
        QTreeWidget view;
        TTreeUtils tu(&view, db);
        fill(tu);
        QCOMPARE(tu.root()->childCount(), 20);
    }
};

QTEST_MAIN(TestRegionTree)
#include "tst_regiontree.moc"
