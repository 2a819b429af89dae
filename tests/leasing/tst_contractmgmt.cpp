// The contract register's data: the list's search conditions, the pages' totals by fee type,
// and deleting, terminating and the admin deletions of a contract's charges and inspections,
// each whole or not at all, on both engines.
#include "contractfixtures.h"

#include "core/base/error.h"
#include "leasing/contractmgmt.h"
#include "support/faultinject.h"

#include <QTest>

using namespace tv;
using namespace tv::leasing;
using tvtest::Estate;

namespace {
// The administrator limited to one region, and an operator of every right under another code.
Operator inRegion(const QString &region)
{
    Operator o = Estate::op();
    o.region = region;
    return o;
}
Operator coded(const QString &code)
{
    Operator o = Estate::op();
    o.code = code;
    return o;
}

const QString kNo1 = QStringLiteral("HT240301001001");
const QString kNo2 = QStringLiteral("HT240301001002");

// A saved contract on with rent and property-fee lines, its inspections, one
// rent line paid, one part paid, a deposit refund, a utility line and an attachment.
void saveFullContract(Estate &e)
{
    e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
    e.addFee(kNo1, kNo1, QStringLiteral("物业管理费"), 300, 3);
    Attachment a;
    a.wjm = QStringLiteral("扫描件");
    a.kzm = QStringLiteral(".pdf");
    a.tp = QByteArray("%PDF-1.4", 8);
    ContractForm f = e.form();
    QCOMPARE(e.save(f, {QStringLiteral("A-101"), QStringLiteral("A-102")}, true, true, {a}),
             SaveResult::Added);
    exec(e.db,
         QStringLiteral("update zf_fjsfmxb set sfsk = '是', ssje = ysfje, wsje = 0 where htbh = :h and "
                        "fylx = '租金' and nf = 2024 and yf = 3"),
         {{QStringLiteral("h"), kNo1}});
    exec(e.db,
         QStringLiteral("update zf_fjsfmxb set ssje = 100, wsje = ysfje - 100 where htbh = :h and "
                        "fylx = '租金' and nf = 2024 and yf = 4"),
         {{QStringLiteral("h"), kNo1}});
    exec(e.db, QStringLiteral("update zf_xjb set sfxj = '是' where djh = :d and nf = 2024 and yf = 3"),
         {{QStringLiteral("d"), kNo1}});
    exec(e.db, QStringLiteral("insert into zf_yjtkb (djh, htbh, fkxm, je) values ('TK1', :h, '张三', 500)"),
         {{QStringLiteral("h"), kNo1}});
    exec(e.db,
         QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fylx, ysfje, ssje, wsje, sfsk) "
                        "values ('SD1', :h, '电费(商业用电)', 80, 80, 0, '是')"),
         {{QStringLiteral("h"), kNo1}});
    // An attachment stored with the number alone, as older data holds them.
    Attachment loose = a;
    loose.htbh = kNo1;
    addContractAttachment(e.db, loose, Estate::op());
}

// Rows of the contract left in each table it owns, as "table=count".
QStringList leftOver(Estate &e, const QString &djh, const QString &htbh)
{
    QStringList out;
    for (const char *t : {"zf_htb", "zf_xjb", "zf_htfjbr", "zf_htfjb", "zf_myysb"})
        out << QStringLiteral("%1=%2")
                   .arg(QString::fromLatin1(t))
                   .arg(e.count(
                       QStringLiteral("select count(*) from %1 where djh = :d").arg(QString::fromLatin1(t)),
                       {{QStringLiteral("d"), djh}}));
    for (const char *t : {"zf_yjtkb", "zf_fjsfmxb", "zf_fjsfhzb", "zf_htfjb", "zf_fjb"})
        out << QStringLiteral("%1.htbh=%2")
                   .arg(QString::fromLatin1(t))
                   .arg(e.count(
                       QStringLiteral("select count(*) from %1 where htbh = :h").arg(QString::fromLatin1(t)),
                       {{QStringLiteral("h"), htbh}}));
    return out;
}

QString tenantState(Estate &e, qint64 id)
{
    return scalar(e.db, QStringLiteral("select sfrz from zf_fkxxb where iid = :i"),
                  {{QStringLiteral("i"), id}})
        .toString();
}
} // namespace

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
        QTest::addColumn<QString>("found");
        const QString all = QStringLiteral("所有");
        const QString any = kAllRegions;
        QTest::newRow("everything with a name") << ""
                                                << "" << all << any << ""
                                                << "" << any << "C1 C2 C3 C4";
        QTest::newRow("name prefix, case-blind") << "li"
                                                 << "" << all << any << ""
                                                 << "" << any << "C3";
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
        QTest::newRow("signed range, both ends kept") << ""
                                                      << "" << all << any << "2024-02-01"
                                                      << "2024-03-01" << any << "C2 C3";
        QTest::newRow("region chosen") << ""
                                       << "" << all << "西区"
                                       << ""
                                       << "" << any << "C2";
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
        const Row rows[] = {{"C1", "张三", "生效", "东区", "2024-01-10"},
                            {"C2", "王五", "终止", "西区", "2024-02-01"},
                            {"C3", "Li Si", "生效", "东区", "2024-03-01"},
                            {"C4", "赵六", "", "东区", "2024-03-02"}};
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
        const SqlPart p = contractList(f, RegionLimit{limit});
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
        f.status = QStringLiteral("所有");
        f.region = kAllRegions;
        f.from = QStringLiteral("2024-02-30");
        try {
            contractList(f, RegionLimit{kAllRegions});
            QFAIL("no refusal");
        } catch (const Error &e) {
            QVERIFY(e.message().contains(QStringLiteral("签定日期从")));
        }
    }

    void pageTotalsFollowTheFeeTypes()
    {
        Estate e;
        struct Line {
            const char *htbh, *fylx;
            double ys, ss;
        };
        const Line lines[] = {
            {"C1", "租金", 1000, 1000}, {"C1", "租金", 1000, 0},         {"C1", "押金", 500, 500},
            {"C1", "气费", 30, 10},     {"C1", "电费(商业用电)", 70, 0}, {"C1", "暖气费", 200, 200},
            {"C1", "其它", 40, 40},     {"C2", "租金", 9999, 9999},      {"C1", "水费", 5, 5}};
        for (const Line &l : lines)
            exec(e.db,
                 QStringLiteral(
                     "insert into zf_fjsfmxb (htbh, fylx, ysfje, ssje, wsje, sfsk) values (:h, :f, :y, :s, "
                     ":w, '否')"),
                 {{QStringLiteral("h"), QString::fromLatin1(l.htbh)},
                  {QStringLiteral("f"), QString::fromUtf8(l.fylx)},
                  {QStringLiteral("y"), l.ys},
                  {QStringLiteral("s"), l.ss},
                  {QStringLiteral("w"), l.ys - l.ss}});
        struct Expect {
            ContractPage page;
            int rows;
            double ys, ss, ws;
        };
        const Expect expected[] = {{ContractPage::Rent, 2, 2000, 1000, 1000},
                                   {ContractPage::Deposit, 1, 500, 500, 0},
                                   {ContractPage::Utilities, 2, 100, 10, 90},
                                   {ContractPage::PropertyFees, 1, 200, 200, 0},
                                   {ContractPage::Other, 1, 40, 40, 0}};
        for (const Expect &x : expected) {
            const PageTotals t = pageTotals(e.db, x.page, QStringLiteral("C1"));
            const SqlPart p = pageRows(x.page, QStringLiteral("C1"));
            QCOMPARE(scalar(e.db, QStringLiteral("select count(*) ") + p.fromWhere, p.params).toInt(),
                     x.rows);
            QCOMPARE(t.ysfje, x.ys);
            QCOMPARE(t.ssje, x.ss);
            QCOMPARE(t.wsje, x.ws);
        }
    }

    void deletionRemovesTheContractAndFreesItsUnits()
    {
        Estate e;
        saveFullContract(e);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(tenantState(e, e.tenant), QStringLiteral("是"));
        const DeletionImpact impact = deletionImpact(e.db, kNo1);
        QCOMPARE(impact.paidLines, 3); // paid rent, part-paid rent, paid utility line
        QCOMPARE(impact.refunds, 1);
        QVERIFY(deletionQuestion(impact).contains(QStringLiteral("3条")));

        const int n =
            tvtest::checkAllOrNothing(e.db, [&] { deleteContract(e.db, kNo1, Estate::op()); });
        QVERIFY(n > 10);
        for (const QString &s : leftOver(e, kNo1, kNo1))
            QVERIFY2(s.endsWith(QStringLiteral("=0")), qPrintable(s));
        QCOMPARE(
            e.count(QStringLiteral("select count(*) from zf_fjb where fjzt = '空闲' and fjydzt = '空闲' and "
                                   "fkxm = '' and ksrq is null and dqrq is null and yjrq is null")),
            2);
        QCOMPARE(tenantState(e, e.tenant), QStringLiteral("否"));
    }

    // The tenant is released by id, and only when nothing else holds him.
    void tenantsAreReleasedByIdAndOnlyWhenFree()
    {
        Estate e;
        saveFullContract(e);
        if (QTest::currentTestFailed())
            return;
        const qint64 namesake = insertReturningId(
            e.db, QStringLiteral("insert into zf_fkxxb (fkxm, sfrz) values ('张三', '是')"));
        // The same tenant also rents A-103 under a second contract in force.
        e.addUnit(QStringLiteral("A-103"), 0);
        e.addFee(kNo2, kNo2, QStringLiteral("租金"), 10000);
        ContractForm second = e.form(kNo2, kNo2);
        QCOMPARE(e.save(second, {QStringLiteral("A-103")}), SaveResult::Added);

        deleteContract(e.db, kNo1, Estate::op());
        QCOMPARE(tenantState(e, e.tenant), QStringLiteral("是"));
        QCOMPARE(tenantState(e, namesake), QStringLiteral("是"));
        QCOMPARE(
            e.count(QStringLiteral("select count(*) from zf_fjb where fjbh = 'A-103' and fjzt = '已租'")), 1);

        terminateContract(e.db, kNo2, Estate::op());
        QCOMPARE(tenantState(e, e.tenant), QStringLiteral("否"));
        QCOMPARE(tenantState(e, namesake), QStringLiteral("是"));
    }

    void deletionKeepsLinesOfUnnumberedRows()
    {
        Estate e;
        exec(e.db,
             QStringLiteral(
                 "insert into zf_htb (djh, htbh, khxm, htzt, ssqy) values ('D1', '', 'x', '生效', '东区')"));
        exec(e.db, QStringLiteral(
                       "insert into zf_fjsfmxb (zdlsh, htbh, fylx, ysfje) values ('Z1', '', '其它', 5)"));
        deleteContract(e.db, QStringLiteral("D1"), Estate::op());
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), 0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 1);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjb where fjzt = '空闲'")), 2);
    }

    void terminationKeepsTheRecordsAndFreesTheUnits()
    {
        Estate e;
        saveFullContract(e);
        if (QTest::currentTestFailed())
            return;
        const QStringList before = leftOver(e, kNo1, kNo1);
        QVERIFY(tvtest::checkAllOrNothing(
                    e.db, [&] { terminateContract(e.db, kNo1, Estate::op()); }) > 2);
        QCOMPARE(scalar(e.db, QStringLiteral("select htzt from zf_htb where djh = :d"),
                        {{QStringLiteral("d"), kNo1}})
                     .toString(),
                 kEnded);
        QStringList after = leftOver(e, kNo1, kNo1);
        QCOMPARE(after.last(), QStringLiteral("zf_fjb.htbh=0"));
        after.removeLast();
        QStringList expected = before;
        expected.removeLast();
        QCOMPARE(after, expected);
        QCOMPARE(e.count(QStringLiteral(
                     "select count(*) from zf_fjb where fjzt = '空闲' and fkxm = '' and fkiid = 0")),
                 2);
        QCOMPARE(tenantState(e, e.tenant), QStringLiteral("否"));
        // Again: no unit changes, the status is set again.
        terminateContract(e.db, kNo1, Estate::op());
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb where htzt = '终止'")), 1);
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
        exec(e.db,
             QStringLiteral("update zf_fjb set fjzt = '已租', fkxm = '李四', fkiid = :t, htbh = :h "
                            "where fjbh = 'A-102'"),
             {{QStringLiteral("t"), other}, {QStringLiteral("h"), kNo1}});
        if (deleting)
            deleteContract(e.db, kNo1, Estate::op());
        else
            terminateContract(e.db, kNo1, Estate::op());
        QCOMPARE(scalar(e.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'A-101'")).toString(),
                 QStringLiteral("空闲"));
        QCOMPARE(scalar(e.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'A-102'")).toString(),
                 QStringLiteral("已租"));
        QCOMPARE(scalar(e.db, QStringLiteral("select fkiid from zf_fjb where fjbh = 'A-102'")).toLongLong(), other);
        QCOMPARE(tenantState(e, other), QStringLiteral("是"));
        QCOMPARE(tenantState(e, e.tenant), QStringLiteral("否"));
    }

    // Each operation checks the operator's right itself.
    void rightsAreCheckedByTheOperations()
    {
        Estate e;
        saveFullContract(e);
        if (QTest::currentTestFailed())
            return;
        Operator none = Estate::op();
        none.rights = {kRightAdd};
        const QString before = tvtest::contractTablesDigest(e.db);
        QVERIFY_THROWS_EXCEPTION(Error, deleteContract(e.db, kNo1, none));
        QVERIFY_THROWS_EXCEPTION(Error, terminateContract(e.db, kNo1, none));
        const qint64 file = scalar(e.db, QStringLiteral("select min(iid) from zf_htfjb")).toLongLong();
        QVERIFY_THROWS_EXCEPTION(Error, deleteContractAttachment(e.db, file, none));
        QVERIFY_THROWS_EXCEPTION(Error, deleteContractAttachment(e.db, file, inRegion(QStringLiteral("西区"))));
        Attachment a;
        a.htbh = kNo1;
        a.wjm = QStringLiteral("x");
        QVERIFY_THROWS_EXCEPTION(Error, addContractAttachment(e.db, a, inRegion(QStringLiteral("西区"))));
        QCOMPARE(tvtest::contractTablesDigest(e.db), before);
        Operator ender = Estate::op();
        ender.rights = {kRightEndContract};
        terminateContract(e.db, kNo1, ender);
        QCOMPARE(scalar(e.db, QStringLiteral("select htzt from zf_htb")).toString(), kEnded);
    }

    void outsideTheRegionIsRefused()
    {
        Estate e;
        saveFullContract(e);
        if (QTest::currentTestFailed())
            return;
        QVERIFY_THROWS_EXCEPTION(Error, deleteContract(e.db, kNo1, inRegion(QStringLiteral("西区"))));
        QVERIFY_THROWS_EXCEPTION(Error, terminateContract(e.db, kNo1, inRegion(QStringLiteral("西区"))));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb where htzt = '生效'")), 1);
    }

    void adminDeletions_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("operatorCode");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("linesLeft");  // charge lines of the contract
        QTest::addColumn<int>("visitsLeft"); // inspection records
        QTest::newRow("all charges") << "charges"
                                     << "admin" << false << 0 << -1;
        QTest::newRow("unpaid charges keep paid and part paid") << "unpaid"
                                                                << "ADMIN" << false << 3 << -1;
        QTest::newRow("all inspections") << "visits"
                                         << "Admin" << false << -1 << 0;
        QTest::newRow("undone inspections keep the done") << "undone"
                                                          << " admin " << false << -1 << 2;
        QTest::newRow("another operator") << "charges"
                                          << "admin2" << true << -1 << -1;
        QTest::newRow("another operator, inspections") << "visits"
                                                       << "001" << true << -1 << -1;
    }
    void adminDeletions()
    {
        QFETCH(QString, what);
        QFETCH(QString, operatorCode);
        QFETCH(bool, refused);
        QFETCH(int, linesLeft);
        QFETCH(int, visitsLeft);
        Estate e;
        saveFullContract(e);
        if (QTest::currentTestFailed())
            return;
        const int lines = e.count(QStringLiteral("select count(*) from zf_fjsfmxb"));
        const int visits = e.count(QStringLiteral("select count(*) from zf_xjb"));
        QVERIFY(visits > 2);
        auto run = [&] {
            if (what == QStringLiteral("charges") || what == QStringLiteral("unpaid"))
                deleteContractCharges(e.db, kNo1, what == QStringLiteral("unpaid"), coded(operatorCode));
            else
                deleteContractInspections(e.db, kNo1, what == QStringLiteral("undone"), coded(operatorCode));
        };
        if (refused) {
            try {
                run();
                QFAIL("not refused");
            } catch (const Error &err) {
                QCOMPARE(err.message(), notAdminMessage());
            }
            QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), lines);
            QCOMPARE(e.count(QStringLiteral("select count(*) from zf_xjb")), visits);
            return;
        }
        QVERIFY(tvtest::checkAllOrNothing(e.db, run) >= 1);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")),
                 linesLeft < 0 ? lines : linesLeft);
        if (what == QStringLiteral("unpaid"))
            QCOMPARE(e.count(QStringLiteral(
                         "select count(*) from zf_fjsfhzb where sfsk = '否' and coalesce(ssje, 0) = 0")),
                     0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_xjb")),
                 visitsLeft < 0 ? visits : visitsLeft);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), 1);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjb where fjzt = '已租'")), 2);
    }
};

QTEST_MAIN(TestContractManagement)
#include "tst_contractmgmt.moc"
