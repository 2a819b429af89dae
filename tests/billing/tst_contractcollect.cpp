// A contract's schedule beside the charge screens' work on its lines: lines collected, part
// paid or edited there are the contract's periods when it is saved again, and deleting the
// contract takes their part payments and refunds along, on both engines.
#include "support/estate.h"

#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "leasing/data/contractdata.h"
#include "leasing/data/contractmgmt.h"

#include <QTest>

using namespace tv;
using namespace tv::leasing;
using tv::billing::ChargeForm;
using tv::billing::ChargeKind;
using tv::billing::SaveMode;
using tvtest::Estate;
using tvtest::collect;
using tvtest::formOf;
using tvtest::lineOf;

namespace {
// Both the fees and the queries below use this number, so it has to be the one the contract from
// e.form() is saved under; with any other, the sums would come out 0.
const QString kNo1 = QStringLiteral("HT240301001001");
// Passed as the current day to the charge saves and the refund, so these steps do not take the
// machine's date.
const QDate kToday(2024, 3, 1);

// Sums the amounts due over the contract's rent lines, paid or not; coalesce turns the null sum of
// a contract without rent lines into 0.
Money rentTotal(const Estate &e)
{
    return tvtest::amount(scalar(e.db,
                                 QStringLiteral("select coalesce(sum(ysfje), 0) from zf_fjsfmxb where htbh = :h and "
                                                "fylx = '租金'"),
                                 {{QStringLiteral("h"), kNo1}}));
}
// Counts the fee and month groups that hold more than one line, so three lines for one month count
// once. The fee type is part of the group because rent and deposit may share a month.
int periodsBilledTwice(const Estate &e)
{
    return e.count(QStringLiteral("select count(*) from (select fylx, nf, yf from zf_fjsfmxb where htbh = :h "
                                  "group by fylx, nf, yf having count(*) > 1) t"),
                   {{QStringLiteral("h"), kNo1}});
}
} // namespace

class TestContractCollect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs each test function once per row of this global table, and again for each of the
    // function's own data rows, so every case gets a new Estate on each engine.
    void initTestCase_data() { tvtest::addEngineRows(); }

    // However a period's line was handled at the charge screens, saving the contract again
    // neither bills the period again nor lets the rent drift from the contract total.
    void resavingKeepsWhatTheChargeScreensDid_data()
    {
        QTest::addColumn<double>("monthly");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        // Selects the branch in the test: "collect" and "part" are matched by name, and any other
        // value falls through to the remark edit.
        QTest::addColumn<QString>("how");
        QTest::newRow("collected") << 10000.0 << 2024 << 4 << "collect";
        QTest::newRow("part collected, then a part payment") << 10000.0 << 2024 << 4 << "part";
        QTest::newRow("remark edited") << 10000.0 << 2024 << 4 << "remark";
        // Twelve times 9999 is 119988, yet the rent must total 120000, so the lines have to take
        // up 12 yuan beyond the monthly rent. This row collects the final period, where a rounded
        // schedule can differ from the rest.
        QTest::newRow("last period paid in advance") << 9999.0 << 2025 << 2 << "collect";
    }
    void resavingKeepsWhatTheChargeScreensDid()
    {
        QFETCH(double, monthly);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, how);
        Estate e;
        e.addFee(kNo1, kNo1, kRent, monthly);
        ContractForm f = e.form();
        QCOMPARE(e.save(f, {QStringLiteral("A-101")}), SaveResult::Added);
        QCOMPARE(rentTotal(e), 120000_yuan);

        // Document number of the scheduled line the case works on; an empty one means the save
        // wrote no rent line for that month, and the test stops there.
        const QString z = lineOf(e.db, kNo1, kRent, year, month);
        QVERIFY(!z.isEmpty());
        // Read from the stored line instead of taken from monthly, as a period's amount need not
        // equal the monthly rent.
        const Money due = tvtest::amount(
            scalar(e.db, QStringLiteral("select ysfje from zf_fjsfmxb where zdlsh = :z"), {{QStringLiteral("z"), z}}));
        if (how == QStringLiteral("collect")) {
            collect(e.db, ChargeKind::Rent, z, due);
        } else if (how == QStringLiteral("part")) {
            // 4000 of the 10000 due is collected first. The line is then read again through
            // shownLine, so the payment of 300 starts from the row as the collection left it.
            collect(e.db, ChargeKind::Rent, z, 4000);
            billing::addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), QStringLiteral("300"),
                                    {}, QStringLiteral("2024-03-21"), Estate::op());
        } else {
            // Only the remark changes; every other field goes back as it was loaded. The lambda
            // answers yes to whatever the save asks.
            ChargeForm r = formOf(e.db, z);
            r.bzsm = QStringLiteral("四月租金，房东同意月底再付");
            billing::saveCharge(
                e.db, ChargeKind::Rent, SaveMode::Edit, tvtest::shownLine(e.db, r.zdlsh), r, Estate::op(),
                [](const QString &) { return true; }, kToday);
        }
        // Taken before the contract is saved again and over all its fees, so money lost from or
        // added to any line shows up in the loop below.
        const Money received = tvtest::amount(scalar(
            e.db, QStringLiteral("select coalesce(sum(ssje), 0) from zf_fjsfmxb where htbh = :h"), {{QStringLiteral("h"), kNo1}}));

        // The second pass saves what the first one wrote, which catches a drift that only builds
        // up with repetition. The form is loaded afresh each time.
        for (int i = 0; i < 2; ++i) {
            ContractForm again = e.form();
            QCOMPARE(e.save(again, {QStringLiteral("A-101")}, false), SaveResult::Changed);
            // Twelve lines alone could hide one month billed twice and another missing, so the
            // count is checked together with the duplicates and the total.
            QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where htbh = :h and fylx = '租金'"),
                             {{QStringLiteral("h"), kNo1}}),
                     12);
            QCOMPARE(periodsBilledTwice(e), 0);
            QCOMPARE(rentTotal(e), 120000_yuan);
            QCOMPARE(tvtest::amount(scalar(e.db,
                                           QStringLiteral("select coalesce(sum(ssje), 0) from zf_fjsfmxb where htbh = :h"),
                                           {{QStringLiteral("h"), kNo1}})),
                     received);
            // Every line equals its summary.
            QCOMPARE(e.count(QStringLiteral(
                         "select count(*) from zf_fjsfmxb m join zf_fjsfhzb h on h.zdlsh = m.zdlsh where "
                         "m.htbh = :h and (h.ysfje <> m.ysfje or h.wsje <> m.wsje or h.ssje <> m.ssje)"),
                             {{QStringLiteral("h"), kNo1}}),
                     0);
        }
        // Looking the remark up by z also shows that the line kept its document number through
        // both saves.
        if (how == QStringLiteral("remark"))
            QCOMPARE(scalar(e.db, QStringLiteral("select bzsm from zf_fjsfmxb where zdlsh = :z"),
                            {{QStringLiteral("z"), z}})
                         .toString(),
                     QStringLiteral("四月租金，房东同意月底再付"));
    }

    // Deleting a contract, or the administrator deleting its charges, takes the part payments
    // and refunds of its lines along: the next document of the day, which may take a freed
    // number, inherits none of them.
    void deletionsTakePartPaymentsAndRefunds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("contract deleted") << "contract";
        QTest::newRow("admin deletes the charges") << "charges";
    }
    void deletionsTakePartPaymentsAndRefunds()
    {
        QFETCH(QString, how);
        Estate e;
        e.addFee(kNo1, kNo1, kRent, 10000);
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101")});
        const QString rent = lineOf(e.db, kNo1, kRent, 2025, 2); // the highest number of the day
        const QString deposit = lineOf(e.db, kNo1, kDeposit, 2024, 3);
        collect(e.db, ChargeKind::Rent, rent, 1000);
        billing::addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, rent), QStringLiteral("300"),
                                {}, QStringLiteral("2024-03-21"), Estate::op());
        // The deposit has to be collected before part of it can be refunded: 5000 comes in, then
        // 500 goes back.
        collect(e.db, ChargeKind::Deposit, deposit, 5000);
        billing::refundDeposit(
            e.db, tvtest::shownLine(e.db, deposit), QStringLiteral("500"), {}, QStringLiteral("2024-03-22"),
            Estate::op(), [](const QString &) { return true; }, kToday);
        // Proves that there is one row in each table to delete; otherwise the zero counts further
        // down would pass without testing anything.
        QCOMPARE(e.count(QStringLiteral("select count(*) from x_hkb")), 1);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_yjtkb")), 1);

        if (how == QStringLiteral("contract"))
            deleteContract(e.db, kNo1, deletionImpact(e.db, kNo1), Estate::op());
        else
            deleteContractCharges(e.db, kNo1, false, Estate::op());
        // These counts have no contract filter: the estate holds only this contract's charges, so
        // the tables must be empty.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from x_hkb")), 0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_yjtkb")), 0);

        // The next rent document of the day owes its whole amount.
        ChargeForm next = formOf(e.db, QString());
        next.nf = QStringLiteral("2024");
        next.yf = QStringLiteral("3");
        next.jzrq = QStringLiteral("2024-03-01");
        // A different contract number, so old payments could reach this document only through its
        // document number.
        next.htbh = QStringLiteral("HT-OTHER");
        next.fkxm = QStringLiteral("李四");
        next.ksrq = QStringLiteral("2024-03-01");
        next.jsrq = QStringLiteral("2024-03-31");
        next.ysfje = QStringLiteral("2000");
        // Nothing is received yet, so any part payment found for the new document must be a
        // leftover.
        next.ssje = QStringLiteral("0");
        next.wsje = QStringLiteral("2000");
        next.skfs = QStringLiteral("现金");
        next.sfsk = QStringLiteral("否");
        next.ssqy = tvtest::kRegion;
        const QString z =
            billing::saveCharge(
                e.db, ChargeKind::Rent, next, Estate::op(), [](const QString &) { return true; }, kToday)
                .zdlsh;
        QCOMPARE(billing::partPaymentSum(e.db, ChargeKind::Rent, z), 0.0_yuan);
        // A refund row can refer to a document through either column, so both are searched.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_yjtkb where yjbh = :z or djh = :z"),
                         {{QStringLiteral("z"), z}}),
                 0);
    }
};

QTEST_MAIN(TestContractCollect)
#include "tst_contractcollect.moc"
