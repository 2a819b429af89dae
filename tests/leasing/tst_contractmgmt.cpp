// The contract register's data: the list's search conditions, the pages' totals by fee type,
// and deleting, terminating and the admin deletions of a contract's charges and inspections,
// each whole or not at all, on both engines.
#include "support/estate.h"

#include "core/base/error.h"
#include "leasing/data/contractmgmt.h"
#include "support/faultinject.h"

#include <QTest>

using namespace tv;
using namespace tv::leasing;
using tvtest::Estate;

namespace {
// The administrator limited to one region.
Operator inRegion(const QString &region)
{
    // Starts from the operator with full rights and narrows only the region, so a refusal in these
    // tests comes from the region and not from a missing right.
    Operator o = Estate::op();
    o.region = region;
    return o;
}

// Used both as the internal number and as the contract number, which is why the calls below often
// pass the same one twice.
const QString kNo1 = QStringLiteral("HT240301001001");
const QString kNo2 = QStringLiteral("HT240301001002");

} // namespace

// Calls the register's data functions directly, without a screen, and reads the tables back
// afterwards. Deleting and terminating take figures fetched beforehand with deletionImpact() or
// terminationFigures(), and each call here fetches them just before it acts.
class TestContractManagement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void searchConditions_data()
    {
        QTest::addColumn<QString>("khxm");
        QTest::addColumn<QString>("htbh");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("limit");
        // The numbers expected, joined by spaces in the order of the list, so a row checks the
        // sorting along with the conditions.
        QTest::addColumn<QString>("found");
        const QString all = QStringLiteral("所有");
        const QString any = kAllRegions;
        // C5 is missing from the result because it has no customer name, even with no condition
        // set.
        QTest::newRow("everything with a name") << ""
                                                << "" << all << any << ""
                                                << "" << any << "C1 C2 C3 C4";
        // Finds "Li Si" from a lower-case beginning, on both engines, whatever their own rules for
        // comparing case.
        QTest::newRow("name prefix, case-blind") << "li"
                                                 << "" << all << any << ""
                                                 << "" << any << "C3";
        // Taken as a wildcard, the percent sign would match every name. No name begins with one,
        // so nothing may be found.
        QTest::newRow("percent typed matches literally") << "%"
                                                         << "" << all << any << ""
                                                         << "" << any << "";
        QTest::newRow("number prefix") << ""
                                       << "C1" << all << any << ""
                                       << "" << any << "C1";
        QTest::newRow("in force") << ""
                                  << ""
                                  << "生效" << any << ""
                                  << "" << any << "C1 C3";
        QTest::newRow("empty status item") << ""
                                           << ""
                                           << "" << any << ""
                                           << "" << any << "C4";
        QTest::newRow("signed from") << ""
                                     << "" << all << any << "2024-02-01"
                                     << "" << any << "C2 C3 C4";
        // C2 is signed on the first day of the range and C3 on the last, and both are kept. C4,
        // one day later, is not.
        QTest::newRow("signed range, both ends kept") << ""
                                                      << "" << all << any << "2024-02-01"
                                                      << "2024-03-01" << any << "C2 C3";
        QTest::newRow("region chosen") << ""
                                       << "" << all << "西区"
                                       << ""
                                       << "" << any << "C2";
        // The box asks for all regions but the operator is limited to 西区, so only C2 comes back.
        QTest::newRow("region lock beats the box") << ""
                                                   << "" << all << any << ""
                                                   << ""
                                                   << "西区"
                                                   << "C2";
    }
    void searchConditions()
    {
        QFETCH(QString, khxm);
        QFETCH(QString, htbh);
        QFETCH(QString, status);
        QFETCH(QString, region);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, limit);
        QFETCH(QString, found);
        Estate e;
        struct Row {
            const char *htbh, *khxm, *htzt, *ssqy, *drq;
        };
        // The dates sit on and right next to the limits used by the search rows above. C2 is the
        // only one in 西区.
        const Row rows[] = {{"C1", "张三", "生效", "东区", "2024-01-10"},
                            {"C2", "王五", "终止", "西区", "2024-02-01"},
                            {"C3", "Li Si", "生效", "东区", "2024-03-01"},
                            {"C4", "赵六", "", "东区", "2024-03-02"}};
        // List rows, no money: states, an empty state and a Latin name no editor save gives together.
        for (const Row &r : rows)
            exec(e.db,
                 QStringLiteral(
                     "insert into zf_htb (djh, htbh, khxm, htzt, ssqy, drq) values (:h, :h, :k, :z, :r, :d)"),
                 {{QStringLiteral("h"), QString::fromUtf8(r.htbh)},
                  {QStringLiteral("k"), QString::fromUtf8(r.khxm)},
                  {QStringLiteral("z"), QString::fromUtf8(r.htzt)},
                  {QStringLiteral("r"), QString::fromUtf8(r.ssqy)},
                  {QStringLiteral("d"), QDate::fromString(QString::fromLatin1(r.drq), Qt::ISODate)}});
        // A contract without a customer name is never listed.
        exec(e.db,
             QStringLiteral(
                 "insert into zf_htb (djh, htbh, htzt, ssqy, drq) values ('C5', 'C5', '生效', '东区', :d)"),
             {{QStringLiteral("d"), QDate(2024, 3, 1)}});
        ContractFilter f{khxm, htbh, status, region, from, to};
        const auto p = contractList(f, RegionLimit{limit});
        // The function under test supplies the from and where part with its parameters; the select
        // list and the order are added here.
        Query q(e.db,
                QStringLiteral("select htbh ") + p.fromWhere + QStringLiteral(" order by ") +
                    kContractListOrder,
                p.params);
        q.exec();
        QStringList got;
        while (q.next())
            got << q.str(0);
        QCOMPARE(got.join(u' '), found);
    }

    void aFilterDateThatIsNoDateStopsTheSearch()
    {
        ContractFilter f;
        // The other conditions let everything through, leaving the date as the only thing to
        // refuse.
        f.status = QStringLiteral("所有");
        f.region = kAllRegions;
        // Has the right form but is no day of the calendar, so checking the pattern alone would
        // accept it.
        f.from = QStringLiteral("2024-02-30");
        try {
            contractList(f, RegionLimit{kAllRegions});
            QFAIL("no refusal");
        } catch (const Error &e) {
            // The message has to name the box at fault, which is why the error is caught by hand
            // and not merely expected.
            QVERIFY(e.message().contains(QStringLiteral("签定日期从")));
        }
    }

    // The tenant is released by id, and only when nothing else holds him.
    void tenantsAreReleasedByIdAndOnlyWhenFree()
    {
        Estate e;
        e.saveContractWithRecords(kNo1);
        // Same name, different id. Releasing tenants by name would wrongly free this one too.
        const qint64 namesake = insertReturningId(
            e.db, QStringLiteral("insert into zf_fkxxb (fkxm, sfrz) values ('张三', '是')"));
        // The same tenant also rents A-103 under a second contract in force.
        e.addUnit(QStringLiteral("A-103"), 0);
        // Saving needs at least one fee line, so it is stored before the second contract is saved.
        e.addFee(kNo2, kNo2, QStringLiteral("租金"), 10000);
        ContractForm second = e.form(kNo2, kNo2);
        QCOMPARE(e.save(second, {QStringLiteral("A-103")}), SaveResult::Added);

        deleteContract(e.db, kNo1, deletionImpact(e.db, kNo1), Estate::op());
        // The first contract is gone, but the tenant still holds A-103 under the second and must
        // stay marked as renting.
        QCOMPARE(e.tenantState(e.tenant), QStringLiteral("是"));
        QCOMPARE(e.tenantState(namesake), QStringLiteral("是"));
        QCOMPARE(
            e.count(QStringLiteral("select count(*) from zf_fjb where fjbh = 'A-103' and fjzt = '已租'")), 1);

        // This ends his last contract, and only now does his state change to 否.
        terminateContract(e.db, kNo2, terminationFigures(e.db, kNo2), Estate::op());
        QCOMPARE(e.tenantState(e.tenant), QStringLiteral("否"));
        QCOMPARE(e.tenantState(namesake), QStringLiteral("是"));
    }

    void deletionKeepsLinesOfUnnumberedRows()
    {
        Estate e;
        // A contract without a number and a line without one, as older data holds them: a save
        // refuses an empty number.
        exec(e.db,
             QStringLiteral(
                 "insert into zf_htb (djh, htbh, khxm, htzt, ssqy) values ('D1', '', 'x', '生效', '东区')"));
        exec(e.db, QStringLiteral(
                       "insert into zf_fjsfmxb (zdlsh, htbh, fylx, ysfje) values ('Z1', '', '其它', 5)"));
        // The contract is found by its internal number D1. Its contract number is empty, so
        // deleting charges by that number would also take the unrelated line Z1.
        deleteContract(e.db, QStringLiteral("D1"), deletionImpact(e.db, QStringLiteral("D1")), Estate::op());
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), 0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 1);
        // The units must not be swept up through an empty number either: both are still free.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjb where fjzt = '空闲'")), 2);
    }

    // Ending a contract frees only the units still let under it: a unit it had that is let
    // to someone else now keeps its tenant, also when it still carries the old number (as
    // earlier versions left it).
    void endingFreesOnlyItsOwnUnits_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("terminated") << false;
        QTest::newRow("deleted") << true;
    }
    void endingFreesOnlyItsOwnUnits()
    {
        QFETCH(bool, deleting);
        Estate e;
        e.saveThenTakeOutA102(kNo1);
        const qint64 other = insertReturningId(
            e.db, QStringLiteral("insert into zf_fkxxb (fkxm, sfrz, ssqy) values ('李四', '是', '东区')"));
        // The unit now belongs to another tenant yet still carries this contract's number.
        // Matching on the number alone would free it under him.
        exec(e.db,
             QStringLiteral("update zf_fjb set fjzt = '已租', fkxm = '李四', fkiid = :t, htbh = :h "
                            "where fjbh = 'A-102'"),
             {{QStringLiteral("t"), other}, {QStringLiteral("h"), kNo1}});
        // Both ways of ending a contract must leave the same units and tenants behind, so they
        // share the checks below.
        if (deleting)
            deleteContract(e.db, kNo1, deletionImpact(e.db, kNo1), Estate::op());
        else
            terminateContract(e.db, kNo1, terminationFigures(e.db, kNo1), Estate::op());
        QCOMPARE(scalar(e.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'A-101'")).toString(),
                 QStringLiteral("空闲"));
        QCOMPARE(scalar(e.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'A-102'")).toString(),
                 QStringLiteral("已租"));
        // The tenant's id is checked along with the state: a unit that is still let but has lost
        // its tenant would pass the check above.
        QCOMPARE(scalar(e.db, QStringLiteral("select fkiid from zf_fjb where fjbh = 'A-102'")).toLongLong(), other);
        QCOMPARE(e.tenantState(other), QStringLiteral("是"));
        QCOMPARE(e.tenantState(e.tenant), QStringLiteral("否"));
    }

    // Each operation checks the operator's right itself.
    void rightsAreCheckedByTheOperations()
    {
        Estate e;
        e.saveContractWithRecords(kNo1);
        Operator none = Estate::op();
        // Only the right to add is left, so the deletions and the termination below must be
        // refused.
        none.rights = {kRightAdd};
        // A digest of the contract tables, taken before the refused calls and compared after them,
        // also shows a change made before a refusal was raised.
        const QString before = tvtest::contractTablesDigest(e.db);
        QVERIFY_THROWS_EXCEPTION(Error, deleteContract(e.db, kNo1, deletionImpact(e.db, kNo1), none));
        QVERIFY_THROWS_EXCEPTION(Error, terminateContract(e.db, kNo1, terminationFigures(e.db, kNo1), none));
        const qint64 file = scalar(e.db, QStringLiteral("select min(iid) from zf_htfjb")).toLongLong();
        QVERIFY_THROWS_EXCEPTION(Error, deleteContractAttachment(e.db, file, none));
        // This operator has the rights but the wrong region, so the attachment functions have to
        // look up the contract's region themselves.
        QVERIFY_THROWS_EXCEPTION(Error, deleteContractAttachment(e.db, file, inRegion(QStringLiteral("西区"))));
        Attachment a;
        a.htbh = kNo1;
        a.wjm = QStringLiteral("x");
        QVERIFY_THROWS_EXCEPTION(Error, addContractAttachment(e.db, a, inRegion(QStringLiteral("西区"))));
        QCOMPARE(tvtest::contractTablesDigest(e.db), before);
        Operator ender = Estate::op();
        // The reverse check: this single right is enough to terminate, with no other right needed.
        ender.rights = {kRightEndContract};
        terminateContract(e.db, kNo1, terminationFigures(e.db, kNo1), ender);
        QCOMPARE(scalar(e.db, QStringLiteral("select htzt from zf_htb")).toString(), kEnded);
    }

    void outsideTheRegionIsRefused()
    {
        Estate e;
        e.saveContractWithRecords(kNo1);
        QVERIFY_THROWS_EXCEPTION(Error, deleteContract(e.db, kNo1, deletionImpact(e.db, kNo1), inRegion(QStringLiteral("西区"))));
        QVERIFY_THROWS_EXCEPTION(Error, terminateContract(e.db, kNo1, terminationFigures(e.db, kNo1), inRegion(QStringLiteral("西区"))));
        // Still one contract in force, so neither refused call deleted it or changed its state.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb where htzt = '生效'")), 1);
    }

};

QTEST_MAIN(TestContractManagement)
#include "tst_contractmgmt.moc"
