// Saving a contract: the checks, the contract with its units, tenant and deposit, the
// receivable schedule (regeneration, paid and hand-entered lines, balancing), fee lines and
// the inspection plan, on both engines.
#include "support/estate.h"

#include "core/base/error.h"
#include "core/data/dbhouse.h"
#include "leasing/data/contractdata.h"
#include "leasing/data/contractsave.h"
#include "leasing/data/schedulegen.h"
#include "leasing/data/schedule.h"
#include "support/faultinject.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

using namespace tv;
using namespace tv::leasing;
using tvtest::Estate;
using tvtest::openLines;

namespace {
const QString kNo1 = QStringLiteral("HT240301001001");

// Whether the server backend `pid` waits for a lock.
bool waitsForALock(const QSqlDatabase &db, int pid)
{
    return scalar(db, QStringLiteral("select count(*) from pg_locks where pid = :p and not granted"),
                  {{QStringLiteral("p"), pid}})
               .toInt() > 0;
}

// The deadlocks the server broke off in this test's database so far.
int deadlocksOf(const QSqlDatabase &db)
{
    // A fresh look at the statistics, not the snapshot this transaction took.
    scalar(db, QStringLiteral("select pg_stat_clear_snapshot()"));
    return scalar(db, QStringLiteral("select deadlocks from pg_stat_database where datname = current_database()"))
        .toInt();
}

} // namespace

class TestContractSave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void savesANewContractWithItsEffects()
    {
        Estate e;
        exec(e.db, QStringLiteral("insert into zf_ydb (fjbh, fjmc) values ('A-101', '房A-101')"));
        exec(e.db, QStringLiteral("update zf_fjb set fjzt = '预订', fjydzt = '预订' where fjbh = 'A-101'"));
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 9999);
        e.addFee(kNo1, kNo1, QStringLiteral("物业管理费"), 300, 3);
        ContractForm f = e.form();
        f.xjrq.clear();
        QCOMPARE(e.save(f, {QStringLiteral("A-102"), QStringLiteral("A-101")}, true, true),
                 SaveResult::Added);

        // The contract row, with the amounts worked out and the units in staging order.
        Query c(e.db, QStringLiteral("select * from zf_htb where djh = :d"), {{QStringLiteral("d"), kNo1}});
        c.exec();
        QVERIFY(c.next());
        QCOMPARE(c.toDouble(QStringLiteral("htzje")), 120000.0);
        QCOMPARE(c.toDouble(QStringLiteral("yzj")), 10000.0);
        QCOMPARE(c.str(QStringLiteral("htzt")), QStringLiteral("生效"));
        QCOMPARE(c.str(QStringLiteral("khbh")), QString::number(e.tenant));
        QCOMPARE(c.toInt(QStringLiteral("zqyf")), 1);
        QCOMPARE(c.str(QStringLiteral("dgfjbh")), QStringLiteral("A-102;A-101"));
        QCOMPARE(c.toInt(QStringLiteral("ksnf")) * 100 + c.toInt(QStringLiteral("ksyf")), 202403);
        QVERIFY(c.value(QStringLiteral("xjrq")).isNull());

        // Units let: alarm date = end less alarm days, reservation used up.
        Query u(e.db, QStringLiteral("select * from zf_fjb where fjbh = 'A-101'"));
        u.exec();
        QVERIFY(u.next());
        QCOMPARE(u.str(QStringLiteral("fjzt")), QStringLiteral("已租"));
        QCOMPARE(u.str(QStringLiteral("fjydzt")), QStringLiteral("空闲"));
        QCOMPARE(u.date(QStringLiteral("yjrq")), QDate(2025, 3, 4));
        QCOMPARE(u.date(QStringLiteral("dqrq")), QDate(2025, 3, 14));
        QCOMPARE(u.date(QStringLiteral("htdqrq")), QDate(2025, 3, 14));
        QCOMPARE(u.str(QStringLiteral("bzsm")), QStringLiteral("合同备注"));
        QCOMPARE(u.toLongLong(QStringLiteral("fkiid")), e.tenant);
        QCOMPARE(u.str(QStringLiteral("htbh")), kNo1);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_ydb")), 0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htfjbr where htbh = :h"),
                         {{QStringLiteral("h"), kNo1}}),
                 2);
        QCOMPARE(scalar(e.db, QStringLiteral("select sfrz from zf_fkxxb where iid = :i"),
                        {{QStringLiteral("i"), e.tenant}})
                     .toString(),
                 QStringLiteral("是"));

        // One deposit line, 12 rent and 4 fee periods, each with its summary; rent balances to
        // the total and its last period ends on the contract's end.
        const QStringList lines = openLines(e.db, kNo1);
        QCOMPARE(lines.size(), 1 + 12 + 4);
        QVERIFY(lines.contains(QStringLiteral("押金 2024-3   5000 5000 无")));
        QVERIFY(lines.contains(QStringLiteral("租金 2024-3 2024-03-15 2024-04-15 9999 9999 1")));
        QVERIFY(lines.contains(QStringLiteral("租金 2025-2 2025-02-15 2025-03-14 10011 10011 1")));
        QVERIFY(lines.contains(QStringLiteral("物业管理费 2024-12 2024-12-15 2025-03-15 300 300 1")));
        QCOMPARE(tvtest::amount(scalar(e.db, QStringLiteral("select sum(ysfje) from zf_fjsfhzb where fylx = '租金'"))),
                 120000_yuan);
        QCOMPARE(
            e.count(QStringLiteral("select count(*) from zf_fjsfhzb h join zf_fjsfmxb m on m.zdlsh = h.zdlsh "
                                   "where h.ysfje = m.ysfje and h.wsje = m.wsje and h.fkiid = m.fkiid")),
            17);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where fylx = '租金' and fkiid = :t"),
                         {{QStringLiteral("t"), e.tenant}}),
                 12);
        QCOMPARE(scalar(e.db, QStringLiteral("select min(fjbh) from zf_fjsfmxb")).toString(),
                 QStringLiteral("A-101"));

        // Inspections: two units x twelve months, all open.
        QCOMPARE(e.count(QStringLiteral(
                             "select count(*) from zf_xjb where sfxj = '否' and zd9 = '否' and djh = :d"),
                         {{QStringLiteral("d"), kNo1}}),
                 24);
    }

    // The amounts a save works out and stores, to the cent: the total is the exact sum of the
    // yearly rents rounded once to whole yuan (half to even), the monthly rent total / term
    // rounded once, the rate per m² and day a price of two decimals; the rent periods add up to
    // the total and the deposit line is the deposit typed. Yearly rents of 12000.15 or 12000.05
    // added as doubles drift to the wrong side of the half yuan (120001.4999…, 120000.5000…1);
    // eleven periods of 8333.33 or 9999.99 added as doubles leave a rest below a cent.
    void storesAmountsToTheCent_data()
    {
        QTest::addColumn<QStringList>("yearly");
        QTest::addColumn<QString>("rent");    // the monthly rent fee line
        QTest::addColumn<QString>("deposit"); // as typed
        QTest::addColumn<qint64>("total");    // cents, as are the amounts below
        QTest::addColumn<qint64>("monthly");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("lastRent");
        QTest::addColumn<qint64>("depositLine");
        QTest::newRow("ten yearly rents of 12000.15: 120001.50 to even")
            << QStringList(10, QStringLiteral("12000.15")) << "10000"
            << "5000" << qint64(12000200) << qint64(1000017) << 3.29 << qint64(1000200) << qint64(500000);
        QTest::newRow("ten yearly rents of 12000.05: 120000.50 to even")
            << QStringList(10, QStringLiteral("12000.05")) << "9999.99"
            << "3000.5" << qint64(12000000) << qint64(1000000) << 3.29 << qint64(1000011) << qint64(300050);
        QTest::newRow("one year, 8333.33 a month")
            << QStringList{QStringLiteral("100000")} << "8333.33"
            << "0.1" << qint64(10000000) << qint64(833333) << 2.74 << qint64(833337) << qint64(10);
        QTest::newRow("yearly rents of tenths and fifths")
            << QStringList{QStringLiteral("0.1"), QStringLiteral("0.2"), QStringLiteral("0.2"), QStringLiteral("12000")}
            << "1000" << "1000.125" << qint64(1200000) << qint64(100000) << 0.33 << qint64(100000)
            << qint64(100012);
    }
    void storesAmountsToTheCent()
    {
        QFETCH(QStringList, yearly);
        QFETCH(QString, rent);
        QFETCH(QString, deposit);
        QFETCH(qint64, total);
        QFETCH(qint64, monthly);
        QFETCH(double, rate);
        QFETCH(qint64, lastRent);
        QFETCH(qint64, depositLine);
        Estate e;
        FeeLine fee = checkFeeLine(kRent, rent, QStringLiteral("1"), QStringLiteral("2024-03-15"),
                                   QStringLiteral("2025-03-14"), {});
        fee.djh = kNo1;
        fee.htbh = kNo1;
        saveFeeLine(e.db, fee, Estate::op());
        ContractForm f = e.form();
        for (int i = 0; i < 10; ++i)
            f.zje[size_t(i)] = yearly.value(i);
        f.yjje = deposit;
        QCOMPARE(e.save(f, {QStringLiteral("A-101"), QStringLiteral("A-102")}), SaveResult::Added);

        Query c(e.db, QStringLiteral("select htzje, yzj, mpfzj, yjje from zf_htb where djh = :d"),
                {{QStringLiteral("d"), kNo1}});
        c.exec();
        QVERIFY(c.next());
        QCOMPARE(Money::fromDb(c.value(QStringLiteral("htzje"))).cents(), total);
        QCOMPARE(Money::fromDb(c.value(QStringLiteral("yzj"))).cents(), monthly);
        QCOMPARE(c.toDouble(QStringLiteral("mpfzj")), rate);
        QCOMPARE(Money::fromDb(c.value(QStringLiteral("yjje"))).cents(), depositLine);

        // The rent lines: twelve periods, the latest one balancing, all adding up to the total.
        Query r(e.db,
                QStringLiteral("select ysfje, wsje from zf_fjsfmxb where htbh = :h and fylx = :f order by ksrq"),
                {{QStringLiteral("h"), kNo1}, {QStringLiteral("f"), kRent}});
        r.exec();
        QList<Money> lines;
        Money sum;
        while (r.next()) {
            const Money amount = Money::fromDb(r.value(QStringLiteral("ysfje")));
            QCOMPARE(Money::fromDb(r.value(QStringLiteral("wsje"))), amount);
            lines << amount;
            sum += amount;
        }
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines.last().cents(), lastRent);
        QCOMPARE(sum.cents(), total);
        QCOMPARE(Money::fromDb(scalar(e.db,
                                      QStringLiteral("select ysfje from zf_fjsfmxb where htbh = :h and fylx = :f"),
                                      {{QStringLiteral("h"), kNo1}, {QStringLiteral("f"), kDeposit}}))
                     .cents(),
                 depositLine);
    }

    // Each refusal leaves the database as it was.
    void refusesBeforeWriting_data()
    {
        QTest::addColumn<std::function<void(Estate &, ContractForm &, QStringList &, SaveContext &)>>(
            "change");
        QTest::addColumn<QString>("message");
        using Change = std::function<void(Estate &, ContractForm &, QStringList &, SaveContext &)>;
        QTest::newRow("no number") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            f.htbh = QStringLiteral("  ");
        }) << "合同编号不能为空！";
        QTest::newRow("no tenant") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            f.khxm.clear();
        }) << "客户名称不能为空！";
        QTest::newRow("all regions") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            f.ssqy = QStringLiteral("管理所有区域");
        }) << "所属区域不能为:管理所有区域";
        QTest::newRow("no fee line") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            f.djh = QStringLiteral("HT240301001009");
        }) << "最下面的每月应交费用，设置的记录数为0，请先添加至少一条记录";
        QTest::newRow("no rent") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            f.zje[0] = QStringLiteral("0");
            f.htzje = QStringLiteral("0");
        }) << "合同总金额不能为0";
        QTest::newRow("duplicate number") << Change([](Estate &e, ContractForm &, QStringList &,
                                                       SaveContext &) {
            // Another contract's row under the number, no more: the check reads the numbers alone.
            exec(e.db, QStringLiteral(
                           "insert into zf_htb (djh, htbh) values ('HT240228001001', 'HT240301001001')"));
        }) << "存在相同的合同号，不能保存！";
        QTest::newRow("internal number taken meanwhile")
            << Change([](Estate &e, ContractForm &f, QStringList &, SaveContext &) {
                   // Another seat's contract under the internal number (its row alone, as above).
                   exec(e.db, QStringLiteral("insert into zf_htb (djh, htbh) values (:d, 'OTHER-SEAT')"),
                        {{QStringLiteral("d"), f.djh}});
                   f.htbh = QStringLiteral("MINE-1");
               })
            << "合同内部编号HT240301001001已被其他合同使用，请点“新增”重新录入！";
        QTest::newRow("no unit") << Change([](Estate &, ContractForm &, QStringList &u, SaveContext &) {
            u.clear();
        }) << "至少要添加一个编号/位置！";
        QTest::newRow("impossible signing date")
            << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
                   f.drq = QStringLiteral("2024-02-30");
               })
            << "签定日期不是正确的日期（格式为yyyy-mm-dd）！";
        QTest::newRow("deposit not a number") << Change([](Estate &, ContractForm &f, QStringList &,
                                                           SaveContext &) { f.yjje = QStringLiteral("5千"); })
                                              << "押金金额不是正确的数字！";
        QTest::newRow("deposit too large") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            f.yjje = QStringLiteral("12345678901234567");
        }) << "押金金额太大，整数部分最多13位！";
        // The yearly rents add up beyond an amount: refused, never a wrapped or 17-digit total.
        QTest::newRow("ten largest yearly rents") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            for (QString &y : f.zje)
                y = QStringLiteral("9999999999999.99");
        }) << "金额太大，整数部分最多13位！";
        QTest::newRow("rents that round up beyond") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            f.zje[0] = QStringLiteral(".5");
            f.zje[1] = QStringLiteral("9999999999999");
        }) << "金额太大，整数部分最多13位！";
        // A term so short that the monthly rent is beyond an amount: refused, never shown as 0.
        QTest::newRow("term of 1e-13 months") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            f.zje[0] = QStringLiteral("1000000");
            f.yfs = QStringLiteral("1e-13");
        }) << "金额太大，整数部分最多13位！";
        QTest::newRow("cycle outside the list") << Change([](Estate &, ContractForm &f, QStringList &,
                                                             SaveContext &) { f.zqyf = QStringLiteral("5"); })
                                                << "收费周期只能是1、2、3、6、12或36个月！";
        QTest::newRow("fee line of another cycle")
            << Change([](Estate &e, ContractForm &, QStringList &, SaveContext &) {
                   // A cycle the fee-line dialog refuses, as older data holds it.
                   exec(e.db, QStringLiteral("update zf_myysb set zqyf = 0"));
               })
            << "收费周期只能是1、2、3、6、12或36个月！";
        QTest::newRow("no tenant id")
            << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) { f.khbh.clear(); })
            << "客户编号无效，请点“>>>”重新选择客户！";
        QTest::newRow("unit let meanwhile") << Change([](Estate &e, ContractForm &, QStringList &,
                                                         SaveContext &) {
            exec(e.db,
                 QStringLiteral("update zf_fjb set fjzt = '已租', htbh = 'HT-OTHER' where fjbh = 'A-102'"));
        }) << "编号/位置A-102已出租给其他合同，不能保存！";
        QTest::newRow("unit gone") << Change([](Estate &e, ContractForm &, QStringList &, SaveContext &) {
            exec(e.db, QStringLiteral("delete from zf_fjb where fjbh = 'A-102'"));
        }) << "编号/位置A-102已不存在，请移除后再保存！";
        QTest::newRow("region of another operator")
            << Change([](Estate &, ContractForm &, QStringList &, SaveContext &c) {
                   c.op.region = QStringLiteral("西区");
               })
            << "所属区域只能是西区！";
        QTest::newRow("end before start") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            f.jsrq = QStringLiteral("2024-03-14");
        }) << "止租日期不能早于起租日期！";
        QTest::newRow("negative deposit") << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
            f.yjje = QStringLiteral("-500");
        }) << "押金金额不能小于0！";
        QTest::newRow("total far below the fee lines")
            << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &) {
                   f.zje[0] = QStringLiteral("50000");
               })
            << rentShortfallRefusal(Money::fromCents((11 * 10000 - 50000) * 100));
        QTest::newRow("no right to add") << Change([](Estate &, ContractForm &, QStringList &, SaveContext &c) {
            c.op.rights = {kRightEdit};
        }) << kNoRightMessage;
        QTest::newRow("no right to edit") << Change([](Estate &, ContractForm &, QStringList &, SaveContext &c) {
            c.newMode = false;
            c.op.rights = {kRightAdd};
        }) << kNoRightMessage;
        QTest::newRow("unit of another region")
            << Change([](Estate &e, ContractForm &, QStringList &, SaveContext &c) {
                   exec(e.db, QStringLiteral("update zf_fjb set ssqy = '西区' where fjbh = 'A-102'"));
                   c.op.region = tvtest::kRegion;
               })
            << "编号/位置A-102不属于您管理的区域，不能签约！";
        QTest::newRow("very long term declined")
            << Change([](Estate &, ContractForm &f, QStringList &, SaveContext &c) {
                   f.jsrq = QStringLiteral("2224-03-14");
                   c.confirm = [](const QString &q) { return q != longTermQuestion(); };
               })
            << "";
    }
    void refusesBeforeWriting()
    {
        QFETCH(std::function<void(Estate &, ContractForm &, QStringList &, SaveContext &)>, change);
        QFETCH(QString, message);
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        ContractForm f = e.form();
        QStringList units{QStringLiteral("A-101"), QStringLiteral("A-102")};
        SaveContext ctx = e.context();
        QList<StagedUnit> staged = e.stage(units);
        change(e, f, units, ctx);
        if (units.size() != 2)
            staged.clear();
        const QString before = tvtest::contractTablesDigest(e.db);
        try {
            const SaveResult r = saveContract(e.db, f, staged, {}, ctx);
            QVERIFY2(message.isEmpty(), "saved");
            QCOMPARE(r, SaveResult::Cancelled);
        } catch (const Error &err) {
            QCOMPARE(err.message(), message);
        }
        QCOMPARE(tvtest::contractTablesDigest(e.db), before);
    }

    // An edit whose date does not convert keeps the stored contract whole.
    // A failure at any statement of a save (new or edited contract: contract, units, tenant,
    // deposit, schedule, inspections, attachment) leaves the database as it was.
    void badDateInAnEditKeepsTheStoredContract()
    {
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101")});
        const QString before = tvtest::contractTablesDigest(e.db);
        ContractForm edit = e.form();
        edit.jsrq = QStringLiteral("2025-02-30");
        QVERIFY_THROWS_EXCEPTION(Error, e.save(edit, {QStringLiteral("A-101")}, false));
        QCOMPARE(tvtest::contractTablesDigest(e.db), before);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), 1);
    }

    // Fee lines added under a number the operator then changes follow the saved number.
    void feeLinesFollowTheContractNumber()
    {
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        ContractForm f = e.form(kNo1, QStringLiteral("ZL-2024-007"));
        e.save(f, {QStringLiteral("A-101")});
        QCOMPARE(scalar(e.db, QStringLiteral("select htbh from zf_myysb")).toString(),
                 QStringLiteral("ZL-2024-007"));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where htbh <> 'ZL-2024-007'")), 0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where htbh = 'ZL-2024-007'")), 13);
    }

    // A unit taken out in the editor is released when the contract is saved, not before, and
    // no longer carries the contract's number.
    void releasesARemovedUnitAtSave()
    {
        Estate e;
        e.saveThenTakeOutA102(kNo1);
        QCOMPARE(scalar(e.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'A-102'")).toString(),
                 QStringLiteral("空闲"));
        QCOMPARE(scalar(e.db, QStringLiteral("select htbh from zf_fjb where fjbh = 'A-102'")).toString(), QString());
        QCOMPARE(scalar(e.db, QStringLiteral("select htbh from zf_fjb where fjbh = 'A-101'")).toString(), kNo1);
        QCOMPARE(scalar(e.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'A-101'")).toString(),
                 QStringLiteral("已租"));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htfjbr")), 1);
        QCOMPARE(scalar(e.db, QStringLiteral("select dgfjbh from zf_htb")).toString(),
                 QStringLiteral("A-101"));
    }

    // The plan of an edit that takes a unit out and changes the rent, made under the locks
    // before anything is written: the stored row changed in place with the new amounts, the
    // unit kept changed in place, the one taken out released, the schedule on the new total.
    // A plan for a unit another contract has let is refused. Planning writes nothing.
    void planOfAnEdit()
    {
        Estate e;
        e.sign(kNo1, {QStringLiteral("A-101"), QStringLiteral("A-102")});
        ContractForm edit = e.form();
        edit.zje[0] = QStringLiteral("132000");
        computeAmounts(edit, 0, true);
        const QList<StagedUnit> units = e.stage({QStringLiteral("A-101")}, kNo1, kNo1);
        const SaveContext ctx = e.context(false);
        const QString before = tvtest::contractTablesDigest(e.db);
        const ContractInput in = checkContract(e.db, edit, units, ctx);
        const ContractPlan plan = planContract(e.db, edit, in, units, {}, lockContract(e.db, edit, units), ctx);
        QCOMPARE(tvtest::contractTablesDigest(e.db), before);
        QVERIFY(plan.existed);
        QVERIFY(plan.inPlace);
        QVERIFY(plan.others.isEmpty());
        QCOMPARE(plan.released, QStringList{QStringLiteral("A-102")});
        QCOMPARE(plan.units.size(), 1);
        QCOMPARE(plan.units.first().unit.fjbh, QStringLiteral("A-101"));
        QVERIFY(plan.units.first().listed);
        QCOMPARE(plan.units.first().alarm, QDate(2025, 3, 4)); // ten alarm days before the end
        QCOMPARE(plan.schedule.total, Money::fromCents(13200000));
        QCOMPARE(plan.schedule.unitList, QStringLiteral("A-101"));
        const auto column = [&](const QString &name) {
            for (const Param &p : plan.row)
                if (p.first == name)
                    return p.second;
            return QVariant();
        };
        QCOMPARE(Money::fromDb(column(QStringLiteral("htzje"))), Money::fromCents(13200000));
        QCOMPARE(Money::fromDb(column(QStringLiteral("yzj"))), Money::fromCents(1100000));
        QCOMPARE(column(QStringLiteral("dgfjbh")).toString(), QStringLiteral("A-101"));

        // A new contract planned on A-101, which the contract has let, is refused.
        ContractForm other = e.form(QStringLiteral("HT240301001003"), QStringLiteral("HT240301001003"));
        e.addFee(other.djh, other.htbh, QStringLiteral("租金"), 10000);
        const QList<StagedUnit> taken = e.stage({QStringLiteral("A-101")}, other.djh, other.htbh);
        const ContractInput otherIn = checkContract(e.db, other, taken, e.context());
        QVERIFY_THROWS_EXCEPTION(Error, planContract(e.db, other, otherIn, taken, {}, {}, e.context()));
    }

    // The schedule of an edit that raises the total by 12000 changes only the latest open rent
    // period in place, which balances the total; nothing is added or dropped, nothing written.
    void scheduleOfARaisedTotal()
    {
        Estate e;
        e.sign(kNo1, {QStringLiteral("A-101")});
        ContractForm edit = e.form();
        edit.zje[0] = QStringLiteral("132000");
        computeAmounts(edit, 0, true);
        const QList<StagedUnit> units = e.stage({QStringLiteral("A-101")}, kNo1, kNo1);
        const SaveContext ctx = e.context(false);
        const ContractInput in = checkContract(e.db, edit, units, ctx);
        const ContractPlan plan = planContract(e.db, edit, in, units, {}, lockContract(e.db, edit, units), ctx);
        const QString before = tvtest::contractTablesDigest(e.db);
        const SchedulePlan schedule = planSchedule(e.db, plan.schedule);
        QCOMPARE(tvtest::contractTablesDigest(e.db), before);
        QVERIFY(schedule.added.isEmpty());
        QVERIFY(schedule.dropped.isEmpty());
        QCOMPARE(schedule.changed.size(), 1);
        const ScheduledLine &last = schedule.changed.first();
        QCOMPARE(last.fylx, kRent);
        QCOMPARE(last.amount, Money::fromCents(2200000));
        const QString lastPeriod = scalar(e.db, QStringLiteral("select zdlsh from zf_fjsfmxb where fylx = :f "
                                                               "order by ksrq desc limit 1"),
                                          {{QStringLiteral("f"), kRent}})
                                       .toString();
        QCOMPARE(last.zdlsh, lastPeriod);
    }

    // An inspected month is neither replaced nor doubled; another contract's open record of
    // the month is replaced.
    void replansInspections()
    {
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        exec(e.db, QStringLiteral(
                       "insert into zf_xjb (nf, yf, fjbh, sfxj, djh) values (2024, 5, 'A-101', '否', 'OLD'), "
                       "(2024, 6, 'A-101', '是', 'OLD')"));
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101"), QStringLiteral("A-102")}, true, true);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_xjb")), 24);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_xjb where djh = 'OLD'")), 1);
        QCOMPARE(e.count(QStringLiteral(
                     "select count(*) from zf_xjb where fjbh = 'A-101' and nf = 2024 and yf = 6")),
                 1);
        ContractForm again = e.form();
        e.save(again, {QStringLiteral("A-101"), QStringLiteral("A-102")}, false, true);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_xjb")), 24);
    }

    // What other screens noted on the contract's unit rows (the next property period) stays
    // when the contract is saved again.
    void resavingKeepsTheUnitRows()
    {
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101"), QStringLiteral("A-102")});
        exec(e.db, QStringLiteral("update zf_htfjbr set wyksrq = '2024-06-15' where fjbh = 'A-101'"));
        const qint64 row = scalar(e.db, QStringLiteral("select iid from zf_htfjbr where fjbh = 'A-101'")).toLongLong();
        ContractForm again = e.form();
        again.khdh = QStringLiteral("13900000000");
        e.save(again, {QStringLiteral("A-101"), QStringLiteral("A-102")}, false);
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select wyksrq from zf_htfjbr where fjbh = 'A-101'"))),
                 QDate(2024, 6, 15));
        QCOMPARE(scalar(e.db, QStringLiteral("select iid from zf_htfjbr where fjbh = 'A-101'")).toLongLong(), row);
        QCOMPARE(scalar(e.db, QStringLiteral("select khdh from zf_htfjbr where fjbh = 'A-101'")).toString(),
                 QStringLiteral("13900000000"));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htfjbr")), 2);
    }

    // The monthly generation bills a contract in force whatever its term. Months it billed
    // past the term are left as they are by a later save of the contract: the rent lines
    // within the term still add up to the contract total, and the save is not refused.
    void monthsBilledPastTheTermStayOutOfTheBalance_data()
    {
        QTest::addColumn<QList<int>>("months"); // generated, as year * 100 + month
        QTest::addColumn<QString>("total");     // the first-year rent of the save that follows
        QTest::addColumn<double>("last");       // the latest period within the term
        QTest::newRow("one month past the end") << QList<int>{202504} << "120000" << 10000.0;
        // The term ends on 2025-03-14: its last period covers those days, March is not within it.
        QTest::newRow("the month the term ends in") << QList<int>{202503} << "120000" << 10000.0;
        QTest::newRow("half a year past the end")
            << QList<int>{202503, 202504, 202505, 202506, 202507, 202508, 202509} << "120000" << 10000.0;
        QTest::newRow("a higher total") << QList<int>{202504, 202505} << "126000" << 16000.0;
    }
    void monthsBilledPastTheTermStayOutOfTheBalance()
    {
        QFETCH(QList<int>, months);
        QFETCH(QString, total);
        QFETCH(double, last);
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101")});
        for (const int ym : months)
            QCOMPARE(tvtest::generate(e.db, ym / 100, ym % 100).written, 1);

        ContractForm again = e.form();
        again.zje[0] = total;
        computeAmounts(again, 0, true);
        try {
            QCOMPARE(e.save(again, {QStringLiteral("A-101")}, false), SaveResult::Changed);
        } catch (const Error &err) {
            QFAIL(qPrintable(err.message()));
        }

        const auto rent = [&](const QString &where) {
            return tvtest::amount(scalar(e.db,
                                         QStringLiteral("select coalesce(sum(ysfje), 0) from zf_fjsfmxb where htbh = :h "
                                                        "and fylx = '租金' and ") +
                                             where,
                                         {{QStringLiteral("h"), kNo1}}));
        };
        const QString inTerm = QStringLiteral("ksrq is not null");
        QCOMPARE(rent(inTerm), Money::parse(total));
        QCOMPARE(e.count(QStringLiteral(
                     "select count(*) from zf_fjsfmxb where fylx = '租金' and ksrq is not null")),
                 12);
        QCOMPARE(rent(QStringLiteral("nf = 2025 and yf = 2")), Money::fromDouble(last));
        QCOMPARE(rent(QStringLiteral("ksrq is not null and ysfje <> 10000 and not (nf = 2025 and yf = 2)")),
                 0_yuan);
        // The months billed past the term keep their fee and stay without period dates.
        QCOMPARE(rent(QStringLiteral("ksrq is null")), Money::fromCents(1000000 * months.size()));
        QCOMPARE(e.count(QStringLiteral(
                     "select count(*) from zf_fjsfmxb where fylx = '租金' and ksrq is null")),
                 int(months.size()));
    }

    // A region-limited operator can neither take another region's contract into his own nor
    // change it.
    void anotherRegionsContractStaysItsOwn()
    {
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        exec(e.db, QStringLiteral("update zf_fjb set ssqy = '西区'"));
        ContractForm f = e.form();
        f.ssqy = QStringLiteral("西区");
        e.save(f, {QStringLiteral("A-101")});
        exec(e.db, QStringLiteral("update zf_fjb set ssqy = :r where fjbh = 'A-102'"),
             {{QStringLiteral("r"), tvtest::kRegion}});
        const QString before = tvtest::contractTablesDigest(e.db);
        ContractForm moved = e.form(); // region 东区, on a unit of 东区
        SaveContext ctx = e.context(false);
        ctx.op.region = tvtest::kRegion;
        try {
            saveContract(e.db, moved, e.stage({QStringLiteral("A-102")}), {}, ctx);
            QFAIL("another region's contract was taken");
        } catch (const Error &err) {
            QCOMPARE(err.message(), kNotYourRegionMessage);
        }
        QCOMPARE(tvtest::contractTablesDigest(e.db), before);
    }

    // Two seats open one contract in the editor. A changes it (and saves, unless the change is a
    // fee-line write of its editor, which is stored at once); then B, whose editor was open
    // before, saves a change of another field: B is refused with the stale-save message and
    // nothing of A's change is lost. B's editor opened again saves, and saves once more after
    // its own save.
    void aStaleEditIsRefused_data()
    {
        using AChange = std::function<void(Estate &, ContractForm &, QStringList &, RowVersion *)>;
        QTest::addColumn<AChange>("change");
        QTest::addColumn<bool>("saveA");
        QTest::newRow("deposit raised") << AChange([](Estate &, ContractForm &f, QStringList &, RowVersion *) {
            f.yjje = QStringLiteral("6000");
        }) << true;
        QTest::newRow("remark written") << AChange([](Estate &, ContractForm &f, QStringList &, RowVersion *) {
            f.bzsm = QStringLiteral("甲座位的备注");
        }) << true;
        QTest::newRow("unit added") << AChange([](Estate &, ContractForm &, QStringList &units, RowVersion *) {
            units << QStringLiteral("A-102");
        }) << true;
        QTest::newRow("fee line changed")
            << AChange([](Estate &e, ContractForm &, QStringList &, RowVersion *read) {
                   FeeLine l = feeLines(e.db, kNo1).first();
                   l.bzsm = QStringLiteral("甲座位改的");
                   updateFeeLine(e.db, l.iid, l, Estate::op(), read);
               })
            << false;
        QTest::newRow("fee line added, then saved")
            << AChange([](Estate &e, ContractForm &, QStringList &, RowVersion *read) {
                   FeeLine l = checkFeeLine(QStringLiteral("物业管理费"), QStringLiteral("300"), QStringLiteral("1"),
                                            QStringLiteral("2024-03-15"), QStringLiteral("2025-03-14"), {});
                   l.djh = kNo1;
                   l.htbh = kNo1;
                   saveFeeLine(e.db, l, Estate::op(), read);
               })
            << true;
    }
    void aStaleEditIsRefused()
    {
        QFETCH(std::function<void(Estate &, ContractForm &, QStringList &, RowVersion *)>, change);
        QFETCH(bool, saveA);
        Estate e;
        e.sign(kNo1, {QStringLiteral("A-101")});
        tvtest::TestDataModule::Seat b(e.dm, QStringLiteral("contractsave_seat_b"));
        // Both editors open the contract.
        RowVersion readA, readB;
        QVERIFY(stageStoredContract(e.db, e.local, kNo1, &readA));
        QVERIFY(stageStoredContract(b.db, e.local, kNo1, &readB));
        ContractForm a = e.form();
        QStringList unitsA{QStringLiteral("A-101")};
        change(e, a, unitsA, &readA);
        SaveContext ctxA = e.context(false);
        ctxA.read = &readA;
        if (saveA)
            QCOMPARE(saveContract(e.db, a, e.stage(unitsA, kNo1, kNo1), {}, ctxA), SaveResult::Changed);
        const QString afterA = tvtest::contractTablesDigest(e.db);

        ContractForm stale = e.form();
        stale.twor = QStringLiteral("李四");
        SaveContext ctxB = e.context(false);
        ctxB.read = &readB;
        try {
            saveContract(b.db, stale, e.stage({QStringLiteral("A-101")}, kNo1, kNo1), {}, ctxB);
            QFAIL("a stale edit was saved over the other seat's change");
        } catch (const Error &err) {
            QCOMPARE(err.message(), kStaleSaveMessage);
        }
        QCOMPARE(tvtest::contractTablesDigest(e.db), afterA);
        // B's fee-line dialog is refused alike.
        FeeLine line = feeLines(b.db, kNo1).first();
        line.bzsm = QStringLiteral("乙座位改的");
        try {
            updateFeeLine(b.db, line.iid, line, Estate::op(), &readB);
            QFAIL("a stale fee-line write was saved over the other seat's change");
        } catch (const Error &err) {
            QCOMPARE(err.message(), kStaleSaveMessage);
        }
        QCOMPARE(tvtest::contractTablesDigest(e.db), afterA);
        if (QTest::currentDataTag() == QLatin1String("deposit raised")) {
            QCOMPARE(Money::fromDb(scalar(e.db, QStringLiteral("select yjje from zf_htb"))), Money::fromCents(600000));
            QCOMPARE(Money::fromDb(scalar(e.db, QStringLiteral("select ysfje from zf_fjsfmxb where fylx = :f"),
                                          {{QStringLiteral("f"), kDeposit}})),
                     Money::fromCents(600000));
        }

        // B opens the contract again and saves its change over A's; then saves once more.
        QVERIFY(stageStoredContract(b.db, e.local, kNo1, &readB));
        ContractForm fresh = a;
        fresh.twor = QStringLiteral("李四");
        QCOMPARE(saveContract(b.db, fresh, e.stage(unitsA, kNo1, kNo1), {}, ctxB), SaveResult::Changed);
        QCOMPARE(scalar(e.db, QStringLiteral("select twor from zf_htb")).toString(), QStringLiteral("李四"));
        fresh.ywy = QStringLiteral("王五");
        QCOMPARE(saveContract(b.db, fresh, e.stage(unitsA, kNo1, kNo1), {}, ctxB), SaveResult::Changed);
        QCOMPARE(scalar(e.db, QStringLiteral("select ywy from zf_htb")).toString(), QStringLiteral("王五"));
        // A's editor, open since before B's saves, is refused in its turn.
        QVERIFY_THROWS_EXCEPTION(Error, saveContract(e.db, a, e.stage(unitsA, kNo1, kNo1), {}, ctxA));
    }

    // A fee line's dates in the wrong order are refused naming the field; a fee line renamed
    // to the name of another line of the contract is refused.
    void feeLineChecks()
    {
        try {
            checkFeeLine(QStringLiteral("租金"), QStringLiteral("1000"), QStringLiteral("1"),
                         QStringLiteral("2024-03-15"), QStringLiteral("2024-03-14"), {});
            QFAIL("a fee line ending before it starts was accepted");
        } catch (const FieldError &err) {
            QCOMPARE(err.message(), QStringLiteral("结束日期不能早于开始日期！"));
            QCOMPARE(err.field(), kFeeLineEnd);
        }
        QCOMPARE(checkFeeLine(QStringLiteral("租金"), QStringLiteral("1000"), QStringLiteral("36"),
                              QStringLiteral("2024-03-15"), QStringLiteral("2030-03-14"), {})
                     .zqyf,
                 36);
        // The amount is stored in cents, half to even.
        QCOMPARE(checkFeeLine(QStringLiteral("租金"), QStringLiteral("10.125"), QStringLiteral("1"),
                              QStringLiteral("2024-03-15"), QStringLiteral("2024-04-14"), {})
                     .je,
                 Money::fromCents(1012));

        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        e.addFee(kNo1, kNo1, QStringLiteral("物业管理费"), 300, 3);
        const QList<FeeLine> lines = feeLines(e.db, kNo1);
        QCOMPARE(lines.size(), 2);
        FeeLine renamed = lines[1];
        renamed.fymc = QStringLiteral("租金");
        try {
            updateFeeLine(e.db, lines[1].iid, renamed, Estate::op());
            QFAIL("two fee lines of one name");
        } catch (const FieldError &err) {
            QCOMPARE(err.message(), duplicateFeeNameRefusal(QStringLiteral("租金")));
        }
        QCOMPARE(feeLines(e.db, kNo1)[1].fymc, QStringLiteral("物业管理费"));
        // Its own name, or a free one, is fine; another contract's lines do not count.
        e.addFee(QStringLiteral("HT-OTHER"), QStringLiteral("HT-OTHER"), QStringLiteral("空调费"), 50);
        renamed.fymc = QStringLiteral("空调费");
        renamed.zqyf = 2;
        updateFeeLine(e.db, lines[1].iid, renamed, Estate::op());
        QCOMPARE(feeLines(e.db, kNo1)[1].zqyf, 2);
    }

    // Writing a fee line of a stored contract is an edit of it: the right and the region are
    // checked by the write itself; a line of a contract not saved yet is part of entering it.
    void feeLineWritesCheckTheOperator_data()
    {
        QTest::addColumn<QString>("write");
        for (const char *w : {"save", "update", "delete"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void feeLineWritesCheckTheOperator()
    {
        QFETCH(QString, write);
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        e.addFee(kNo1, kNo1, QStringLiteral("物业管理费"), 300, 3);
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101")});
        e.addFee(QStringLiteral("HT-NEW"), QStringLiteral("HT-NEW"), QStringLiteral("租金"), 1);
        const auto run = [&](const QString &djh, const Operator &op) {
            const FeeLine line = feeLines(e.db, djh).last();
            FeeLine changed = line;
            changed.je = Money::fromCents(35000);
            RowVersion read = tvtest::openedContract(e.db, djh);
            if (write == QStringLiteral("save"))
                saveFeeLine(e.db, changed, op, &read);
            else if (write == QStringLiteral("update"))
                updateFeeLine(e.db, line.iid, changed, op, &read);
            else
                deleteFeeLine(e.db, line.iid, line.htbh, op, &read);
        };
        Operator adder = Estate::op();
        adder.rights = {kRightAdd};
        Operator west = Estate::op();
        west.region = QStringLiteral("西区");
        const QString before = tvtest::contractTablesDigest(e.db);
        for (const Operator &op : {adder, west}) {
            try {
                run(kNo1, op);
                QFAIL("a fee line of a stored contract written without the right or outside the region");
            } catch (const Error &err) {
                QVERIFY2(err.message() == kNoRightMessage || err.message() == kNotYourRegionMessage,
                         qPrintable(err.message()));
            }
        }
        QCOMPARE(tvtest::contractTablesDigest(e.db), before);
        // The region's own operator may; so may one entering a new contract.
        Operator east = Estate::op();
        east.region = tvtest::kRegion;
        run(kNo1, east);
        QVERIFY(tvtest::contractTablesDigest(e.db) != before);
        run(QStringLiteral("HT-NEW"), adder);
        if (write == QStringLiteral("delete"))
            QCOMPARE(feeLines(e.db, QStringLiteral("HT-NEW")).size(), 0);
        else
            QCOMPARE(feeLines(e.db, QStringLiteral("HT-NEW"))[0].je, Money::fromCents(35000));
    }

    // Three seats on PostgreSQL. This seat holds a line of the contract, a third holds the
    // contract row; the save locks the unit and waits for the contract row. This seat then
    // waits for the units, and only once it waits does the third seat let the contract row go:
    // the save goes on to the line and closes the circle itself, so its own deadlock check is
    // the one that finds it (this seat never checks) and the database breaks off the save. The
    // save runs again once this seat is done, and completes; the operator never sees the
    // database's text.
    void aDeadlockedSaveRunsAgain()
    {
        Estate e;
        if (!isPostgres(e.db))
            QSKIP("row locks are taken on PostgreSQL only");
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101")});
        const QList<StagedUnit> units = e.stage({QStringLiteral("A-101")}, kNo1, kNo1);
        const QString line =
            scalar(e.db, QStringLiteral("select min(zdlsh) from zf_fjsfmxb where fylx = '租金'")).toString();
        const int deadlocksBefore = deadlocksOf(e.db);

        Transaction other(e.db);
        exec(e.db, QStringLiteral("set local deadlock_timeout = '1h'"));
        exec(e.db, QStringLiteral("select iid from zf_fjsfmxb where zdlsh = :z for update"),
             {{QStringLiteral("z"), line}});
        const int thisSeat = scalar(e.db, QStringLiteral("select pg_backend_pid()")).toInt();

        std::atomic<bool> contractHeld = false;
        QString gateFailure;
        std::thread gate([&] {
            const QString name = QStringLiteral("contractsave_gate");
            {
                QSqlDatabase db = openConnection(name, e.dm.connection());
                try {
                    Transaction t(db);
                    exec(db, QStringLiteral("select iid from zf_htb where htbh = :h for update"),
                         {{QStringLiteral("h"), kNo1}});
                    contractHeld = true;
                    QDeadlineTimer deadline(20000);
                    while (!waitsForALock(db, thisSeat) && !deadline.hasExpired())
                        QThread::msleep(10);
                    if (deadline.hasExpired())
                        gateFailure = QStringLiteral("this seat never waited for the unit");
                    t.commit();
                } catch (const Error &err) {
                    gateFailure = err.message();
                }
                forgetStatements(db);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        QTRY_VERIFY_WITH_TIMEOUT(contractHeld, 10000);

        QString failure;
        SaveResult result = SaveResult::Cancelled;
        RowVersion read = tvtest::openedContract(e.db, kNo1);
        std::atomic<int> savingSeat = 0;
        std::thread seat([&] {
            const QString name = QStringLiteral("contractsave_seat");
            {
                QSqlDatabase db = openConnection(name, e.dm.connection());
                savingSeat = scalar(db, QStringLiteral("select pg_backend_pid()")).toInt();
                ContractForm again = e.form();
                again.bzsm = QStringLiteral("另一个座位改的");
                SaveContext ctx = e.context(false);
                ctx.read = &read;
                try {
                    result = saveContract(db, again, units, {}, ctx);
                } catch (const Error &err) {
                    failure = err.message();
                }
                forgetStatements(db);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        // The save has the unit and waits for the contract row.
        QTRY_VERIFY_WITH_TIMEOUT(savingSeat != 0 && waitsForALock(e.db, savingSeat), 10000);
        // This seat waits for the units the save holds: the table, so that once the save is
        // broken off this seat has them before the save runs again (a row lock would let the
        // save's second run take the unit first and meet this seat again). Returns when the
        // database has broken off the save.
        exec(e.db, QStringLiteral("lock table zf_fjb in exclusive mode"));
        exec(e.db, QStringLiteral("update zf_fjb set bzsm = '本座位' where fjbh = 'A-101'"));
        other.commit();
        seat.join();
        gate.join();
        QCOMPARE(gateFailure, QString());
        QCOMPARE(failure, QString());
        QCOMPARE(result, SaveResult::Changed);
        QCOMPARE(scalar(e.db, QStringLiteral("select bzsm from zf_htb")).toString(), QStringLiteral("另一个座位改的"));
        // It ran again after this seat's change to the unit: the unit carries the save's remark.
        QCOMPARE(scalar(e.db, QStringLiteral("select bzsm from zf_fjb where fjbh = 'A-101'")).toString(),
                 QStringLiteral("另一个座位改的"));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where fylx = '租金'")), 12);
        // The database did break off one transaction, and it was not this seat's: the save's.
        QTRY_COMPARE_WITH_TIMEOUT(deadlocksOf(e.db), deadlocksBefore + 1, 10000);
    }

    // A save writes its receivable schedule in a few statements whatever its length (a number
    // check and two inserts per line made a ten-year contract's save three times as slow as
    // writing its rows), and its lines still take consecutive numbers passing over those older
    // rows carry: a part payment, a refund or a line left without its summary.
    void writesALongScheduleInFewStatements()
    {
        struct Run {
            int statements = 0;
            QStringList lines, summaries;
        };
        const auto save = [](const QString &propertyEnd, const QStringList &carried) {
            Estate e;
            // Rows a deleted line left behind in older versions; no data function leaves them now.
            for (const QString &c : carried)
                exec(e.db,
                     QStringLiteral("insert into %1 (%2) values (:z)")
                         .arg(c.section(QLatin1Char(':'), 0, 0), c.section(QLatin1Char(':'), 1, 1)),
                     {{QStringLiteral("z"), c.section(QLatin1Char(':'), 2)}});
            e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
            e.addFee(kNo1, kNo1, QStringLiteral("物业管理费"), 300, 1, QStringLiteral("2024-03-15"), propertyEnd);
            ContractForm f = e.form();
            const QList<StagedUnit> units = e.stage({QStringLiteral("A-101")}, f.djh, f.htbh);
            tvtest::faults::resetCount(e.db.connectionName());
            saveContract(e.db, f, units, {}, e.context());
            Run r;
            r.statements = tvtest::faults::statementCount(e.db.connectionName());
            const Params h{{QStringLiteral("h"), kNo1}};
            r.lines = textColumn(e.db, QStringLiteral("select zdlsh from zf_fjsfmxb where htbh = :h order by zdlsh"), h);
            r.summaries =
                textColumn(e.db, QStringLiteral("select zdlsh from zf_fjsfhzb where htbh = :h order by zdlsh"), h);
            return r;
        };
        const Run year = save(QStringLiteral("2025-03-14"), {});
        QCOMPARE(year.lines.size(), 1 + 12 + 12);
        const QStringList carried{QStringLiteral("x_hkb:qkdh:XZ24030100100003"),
                                  QStringLiteral("zf_yjtkb:djh:XZ24030100100007"),
                                  QStringLiteral("zf_yjtkb:yjbh:XZ24030100100008"),
                                  QStringLiteral("zf_fjsfmxb:zdlsh:XZ24030100100040"),
                                  QStringLiteral("x_hkbsdq:qkdh:XZ24030100100100")};
        const Run decade = save(QStringLiteral("2034-03-14"), carried);
        QSet<QString> taken;
        for (const QString &c : carried)
            taken.insert(c.section(QLatin1Char(':'), 2));
        QStringList expected;
        for (int serial = 1; expected.size() < 1 + 12 + 120; ++serial) {
            const QString number = QStringLiteral("XZ240301001%1").arg(serial, 5, 10, QLatin1Char('0'));
            if (!taken.contains(number))
                expected << number;
        }
        QCOMPARE(decade.lines, expected);
        QCOMPARE(decade.summaries, expected);
        const qsizetype moreLines = decade.lines.size() - year.lines.size();
        QVERIFY2(decade.statements - year.statements < moreLines / 4,
                 qPrintable(QStringLiteral("%1 statements for %2 lines, %3 for %4")
                                .arg(year.statements)
                                .arg(year.lines.size())
                                .arg(decade.statements)
                                .arg(decade.lines.size())));
    }

    // A very long term goes ahead when the operator says yes.
    void asksBeforeAVeryLongTerm()
    {
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000, 12, QStringLiteral("2024-03-15"),
                 QStringLiteral("2084-03-14"));
        ContractForm f = e.form();
        f.zje[0] = QStringLiteral("600000"); // the sixty yearly lines
        SaveContext ctx = e.context();
        QStringList asked;
        ctx.confirm = [&](const QString &q) {
            asked << q;
            return true;
        };
        QCOMPARE(saveContract(e.db, f, e.stage({QStringLiteral("A-101")}), {}, ctx), SaveResult::Added);
        QCOMPARE(asked, QStringList{longTermQuestion()});
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where fylx = '租金'")), 60);
    }
};

QTEST_MAIN(TestContractSave)
#include "tst_contractsave.moc"
