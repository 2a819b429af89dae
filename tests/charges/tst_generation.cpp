// The monthly generation of receivables from the contracts' fee lines: one line and summary
// per fee line and month under consecutive numbers, none twice, unpaid or collected lines,
// the region limit, the checks before any write, clearing only what the generation wrote
// today and nobody touched since, each write whole; and the screen TFormzdsc.
#include "chargesfixtures.h"

#include "charges/data/generation.h"
#include "charges/generationscreen.h"
#include "billing/data/chargeamounts.h"
#include "billing/data/chargestore.h"
#include "queries/data/chargequery.h"
#include "core/base/error.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/ui/ui.h"
#include "support/faultinject.h"
#include "support/refusalfocus.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tv;
using namespace tv::charges;
using tvtest::kEast;
using tvtest::kWest;

namespace {

// The run date is passed in, so the data tests don't depend on the clock. It also appears as
// literals: as 260320 in the expected numbers, as '2026-03-20' in a where clause and as the part
// payment's date. Change them together.
const QDate kToday(2026, 3, 20);

// Defaults to an operator without a region limit or missing right, so a test that passes a region
// or a rights list narrows just that one thing.
Generator admin(const QString &region = kAllRegions, const QStringList &rights = {kRightAll})
{
    return Generator{QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("001"), region,
                     rights};
}

// The contracts shared by the tests, built anew in each test. Four fee lines qualify, three of HT1
// and one of HT2, and the counts below rest on that 4. A fee added here shifts the expected
// counts, amounts and consecutive numbers, so a test that needs more fees adds them to its own
// instance.
struct Estate : tvtest::ChargesEstate {
    qint64 zhang = 0, li = 0;
    Estate()
    {
        zhang = tenant(QStringLiteral("张三"), QStringLiteral("13800000001"));
        li = tenant(QStringLiteral("李四"), QStringLiteral("13800000002"));
        // HT1 (east): three fees, one of them quarterly, two units (first by number: A-101).
        contract(QStringLiteral("HT1"), kEast, zhang, QStringLiteral("张三"),
                 {QStringLiteral("A-102"), QStringLiteral("A-101")});
        fee(QStringLiteral("HT1"), QStringLiteral("物业管理费"), 300);
        // The last argument does not space the generated lines out. This fee with 3 and the next
        // with 12 are each expected in both February and March, and in March at the full 50.5 and
        // 120, neither divided nor multiplied.
        fee(QStringLiteral("HT1"), QStringLiteral("卫生费"), 50.5, 3);
        fee(QStringLiteral("HT1"), QStringLiteral("停车费"), 120, 12);
        // HT2 (west): one fee, no units.
        olderContract(QStringLiteral("HT2"), kWest, li, QStringLiteral("李四"));
        fee(QStringLiteral("HT2"), QStringLiteral("物业管理费"), 200);
        // Ended, and a fee line whose contract is gone: nothing for them.
        contract(QStringLiteral("HT3"), kEast, li, QStringLiteral("李四"), {QStringLiteral("C-1")},
                 QStringLiteral("终止"));
        // The amount 999 is used nowhere else, so a line wrongly generated for the ended contract
        // stands out in a failed comparison.
        fee(QStringLiteral("HT3"), QStringLiteral("物业管理费"), 999);
        tv::exec(db,
                 QStringLiteral("insert into zf_myysb (djh, htbh, fymc, je) values ('GONE', 'HT9', 'x', 1)"));
    }
    // Gives each charge line as one string, such as "HT1 卫生费 2026-3 50.5", with the month
    // unpadded. Sorting by number means a comparison also checks the order in which the numbers
    // were handed out. The condition is pasted into the SQL as it stands, so pass literal text
    // only.
    QStringList lines(const QString &where = QStringLiteral("1 = 1")) const
    {
        Query q(db, QStringLiteral("select htbh, fylx, nf, yf, ysfje from zf_fjsfmxb where ") + where +
                        QStringLiteral(" order by zdlsh"));
        q.exec();
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2 %3-%4 %5").arg(q.str(0), q.str(1), q.str(2), q.str(3), q.str(4));
        return out;
    }
};

// The form holds text as typed on the screen, not numbers. Its month is the month charged and is
// independent of the run date: the tests also generate February and April.
GenerationForm march(const QString &paid = QStringLiteral("否"))
{
    return GenerationForm{QStringLiteral("2026"), QStringLiteral("3"), paid};
}

} // namespace

// Most tests call the generation and clearing functions directly with a fixed date; the last two
// drive the screen, which takes the current date. Each test builds its own database contents, so
// their order doesn't matter.
class TestGeneration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows added here are global test data: Qt Test runs each test function once per row,
    // multiplied by the function's own data rows.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Runs after every test function, so a prompt responder installed by one test cannot answer
    // the questions of the next.
    void cleanup() { ui::setResponder({}); }

    // Generates March, repeats it, then generates April on the same run date. Together the three
    // runs show that repeating adds nothing and that numbering follows the run date, not the month
    // charged.
    void oneLinePerContractFeeAndMonthNoneTwice()
    {
        Estate e;
        const GenerationResult r = generateReceivables(e.db, march(), admin(), kToday);
        // Only fee lines that qualify are counted: those of the ended HT3 and of HT9, which has no
        // contract, are left out of the 4.
        QCOMPARE(r.feeLines, 4);
        QCOMPARE(r.written, 4);
        QCOMPARE(e.lines(), (QStringList{"HT1 物业管理费 2026-3 300", "HT1 卫生费 2026-3 50.5",
                                         "HT1 停车费 2026-3 120", "HT2 物业管理费 2026-3 200"}));
        // Consecutive numbers of the operator and day, one summary each, unpaid as owed.
        Query q(e.db,
                QStringLiteral("select m.zdlsh, m.fjbh, m.fjmc, m.ssje, m.wsje, m.sfsk, m.sfrq, m.ydsc, "
                               "m.fkiid, m.czy, m.jzrq, m.bzsm, h.ysfje as hys, h.wsje as hws, h.sfsk as hsf "
                               "from zf_fjsfmxb m join zf_fjsfhzb h on h.zdlsh = m.zdlsh order by m.zdlsh"));
        q.exec();
        QStringList numbers;
        while (q.next()) {
            numbers << q.str(QStringLiteral("zdlsh"));
            QCOMPARE(q.toDouble(QStringLiteral("ssje")), 0.0);
            // The line's outstanding amount is compared with the amount due in the joined summary,
            // so this ties the two tables together as well as showing that nothing was received.
            QCOMPARE(q.toDouble(QStringLiteral("wsje")), q.toDouble(QStringLiteral("hys")));
            QCOMPARE(q.toDouble(QStringLiteral("hws")), q.toDouble(QStringLiteral("hys")));
            QCOMPARE(q.str(QStringLiteral("sfsk")), QStringLiteral("否"));
            QCOMPARE(q.str(QStringLiteral("hsf")), QStringLiteral("否"));
            QVERIFY(q.value(QStringLiteral("sfrq")).isNull());
            // This flag and the run date in jzrq are what a later test filters on to find the
            // lines of a day's run.
            QVERIFY(q.toBool(QStringLiteral("ydsc")));
            QCOMPARE(q.date(QStringLiteral("jzrq")), kToday);
            QCOMPARE(q.str(QStringLiteral("czy")), QStringLiteral("admin"));
        }
        // Also guards the loop above. The inner join drops a line without a summary, and an empty
        // result would skip every check in the loop; four numbers here show that four joined rows
        // were read.
        QCOMPARE(numbers, (QStringList{"XZ26032000100001", "XZ26032000100002", "XZ26032000100003",
                                       "XZ26032000100004"}));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfhzb")), 4);
        // The first unit by number; none for a contract without units; the tenant's id.
        QCOMPARE(
            tv::scalar(e.db, "select fjbh from zf_fjsfmxb where htbh = 'HT1' and bzsm = '卫生费'").toString(),
            QStringLiteral("A-101"));
        QCOMPARE(
            tv::scalar(e.db, "select fjmc from zf_fjsfmxb where htbh = 'HT1' and bzsm = '卫生费'").toString(),
            QStringLiteral("房A-101"));
        // The coalesce lets a null and an empty unit number both pass, since the test only
        // requires that no unit is named.
        QCOMPARE(tv::scalar(e.db, "select coalesce(fjbh, '') from zf_fjsfmxb where htbh = 'HT2'").toString(),
                 QString());
        QCOMPARE(tv::scalar(e.db, "select fkiid from zf_fjsfmxb where htbh = 'HT2'").toLongLong(), e.li);

        // Again for March: nothing. April: the four again, numbered on.
        const GenerationResult again = generateReceivables(e.db, march(), admin(), kToday);
        // The repeated run still looks at the same four fee lines, but reports them as skipped
        // rather than written.
        QCOMPARE(again.written, 0);
        QCOMPARE(again.skipped, 4);
        // A hand-entered April line whose remark is a fee's name stands for that fee.
        e.line(QStringLiteral("HT1"), kEast, 2026, 4, 50.5, QStringLiteral("否"), QStringLiteral("卫生费"));
        // The spaces around the 4 are deliberate: the month must be accepted once trimmed. Of the
        // four fees, 卫生费 is already covered by the line entered above, which leaves three to
        // write.
        const GenerationResult april = generateReceivables(
            e.db, {QStringLiteral("2026"), QStringLiteral(" 4 "), QStringLiteral("否")}, admin(), kToday);
        QCOMPARE(april.written, 3);
        // Three generated lines and the hand-entered one.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where nf = 2026 and yf = 4")), 4);
        // March used 1 to 4 and April goes on with 5 to 7. The repeated March run in between wrote
        // nothing and used up no number.
        QCOMPARE(tv::scalar(e.db, "select max(zdlsh) from zf_fjsfhzb").toString(),
                 QStringLiteral("XZ26032000100007"));
    }

    // A book from before may hold part payments and refunds whose line was deleted long ago:
    // their numbers are passed over, so that no generated line inherits them.
    void numbersCarriedByLeftoverRowsArePassedOver()
    {
        Estate e;
        // Part payments refer to a line by its number in qkdh, so reusing the number would attach
        // this old row to a new line. The next insert does the same for yjbh in the other table.
        tv::exec(e.db, QStringLiteral("insert into x_hkb (qkdh) values ('XZ26032000100002')"));
        tv::exec(e.db, QStringLiteral("insert into zf_yjtkb (yjbh) values ('XZ26032000100003')"));
        QCOMPARE(generateReceivables(e.db, march(), admin(), kToday).written, 4);
        Query q(e.db, QStringLiteral("select zdlsh from zf_fjsfmxb order by zdlsh"));
        q.exec();
        QStringList numbers;
        while (q.next())
            numbers << q.str(0);
        // The first number is free, 2 and 3 are taken by the two leftover rows, and the remaining
        // three lines get 4, 5 and 6. Passing over a number must not cost a line: four are still
        // written.
        QCOMPARE(numbers, (QStringList{"XZ26032000100001", "XZ26032000100004", "XZ26032000100005",
                                       "XZ26032000100006"}));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfhzb where zdlsh in "
                                        "('XZ26032000100002', 'XZ26032000100003')")),
                 0);
    }

    // A generated fee by area is a month of it over the contract's area, as its dialog would
    // write it: area × price × months is its amount; a contract without units has it as one of
    // the month's price. Any other fee is one of its amount, without months.
    void feesByAreaCarryAreaPriceAndMonth_data()
    {
        QTest::addColumn<QString>("htbh");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<double>("sl");
        QTest::addColumn<double>("dj");
        // A plain double column cannot hold a null, so -1 stands for a missing month count and the
        // test maps a database null to the same value.
        QTest::addColumn<double>("syfs"); // -1: none
        // Two units of 50 m² give 100; 100 × 3 × 1 is the fixture's fee of 300. The price is
        // therefore the fee divided by the area, not the fee itself.
        QTest::newRow("property fee over two units of 50 m²") << "HT1" << "物业管理费" << 100.0 << 3.0 << 1.0;
        // Without units there is no area to divide by, so the quantity is 1 and the price is the
        // whole fee: 1 × 200 × 1 = 200.
        QTest::newRow("property fee of a contract without units") << "HT2" << "物业管理费" << 1.0 << 200.0 << 1.0;
        QTest::newRow("cleaning fee") << "HT1" << "卫生费" << 1.0 << 50.5 << -1.0;
    }
    void feesByAreaCarryAreaPriceAndMonth()
    {
        QFETCH(QString, htbh);
        QFETCH(QString, fee);
        QFETCH(double, sl);
        QFETCH(double, dj);
        QFETCH(double, syfs);
        Estate e;
        generateReceivables(e.db, march(), admin(), kToday);
        Query q(e.db, QStringLiteral("select sl, dj, syfs, ysfje from zf_fjsfmxb where htbh = :h and bzsm = :f"),
                {{QStringLiteral("h"), htbh}, {QStringLiteral("f"), fee}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.toDouble(QStringLiteral("sl")), sl);
        QCOMPARE(q.toDouble(QStringLiteral("dj")), dj);
        QCOMPARE(q.value(QStringLiteral("syfs")).isNull() ? -1.0 : q.toDouble(QStringLiteral("syfs")), syfs);
        // Checks that the stored factors multiply back to the stored amount. A fee without months
        // counts as one month here, since the -1 marker would otherwise turn the product negative:
        // 1 × 50.5 × 1 = 50.5. Comparing as Money avoids rounding differences of doubles.
        QCOMPARE(Money::fromDb(q.value(QStringLiteral("ysfje"))),
                 billing::areaFeeAmount(sl, dj, syfs < 0 ? 1 : syfs));
    }

    // With 是 in the form, a line is written as already collected in full: received equals due,
    // nothing is outstanding, and the receipt date is the date of the run. The summary must carry
    // the same received amount.
    void collectedLinesAreReceivedOnTheDay()
    {
        Estate e;
        generateReceivables(e.db, march(QStringLiteral("是")), admin(), kToday);
        Query q(e.db,
                QStringLiteral("select ysfje, ssje, wsje, sfsk, sfrq from zf_fjsfmxb where htbh = 'HT2'"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.toDouble(QStringLiteral("ssje")), 200.0);
        QCOMPARE(q.toDouble(QStringLiteral("wsje")), 0.0);
        QCOMPARE(q.str(QStringLiteral("sfsk")), QStringLiteral("是"));
        QCOMPARE(q.date(QStringLiteral("sfrq")), kToday);
        QCOMPARE(tvtest::amount(tv::scalar(e.db, "select ssje from zf_fjsfhzb where htbh = 'HT2'")), 200.0_yuan);
    }

    // Each row spoils one part of an otherwise valid request, so the expected message can only
    // come from that part. The year of a single space shows that blank input is refused as empty,
    // not as a malformed number.
    void inputAndRightsAreCheckedBeforeAnyWrite_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("message");
        const QStringList all{kRightAll};
        QTest::newRow("no year") << " "
                                 << "3"
                                 << "否" << all << "年份不能为空！";
        QTest::newRow("no month") << "2026"
                                  << ""
                                  << "否" << all << "月份不能为空！";
        QTest::newRow("no paid state") << "2026"
                                       << "3"
                                       << "" << all << "是否已收费不能为空！";
        QTest::newRow("year not a number") << "20x6"
                                           << "3"
                                           << "否" << all << "年份必须是四位数的年份！";
        QTest::newRow("month 13") << "2026"
                                  << "13"
                                  << "否" << all << "月份必须是1到12之间的整数！";
        QTest::newRow("month 0") << "2026"
                                 << "0"
                                 << "否" << all << "月份必须是1到12之间的整数！";
        QTest::newRow("paid state typed") << "2026"
                                          << "3"
                                          << "x" << all << "是否已收费只能选“是”或“否”！";
        // The form itself is valid here. The operator holds only the right to edit, which does not
        // include the right to generate.
        QTest::newRow("without 新增保存") << "2026"
                                          << "3"
                                          << "否" << QStringList{kRightEdit} << "您没有此权限！";
    }
    void inputAndRightsAreCheckedBeforeAnyWrite()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, paid);
        QFETCH(QStringList, rights);
        QFETCH(QString, message);
        Estate e;
        try {
            generateReceivables(e.db, {year, month, paid}, admin(kAllRegions, rights), kToday);
            // Reached only when the call returns normally. It records the failure and leaves the
            // function, so a missing refusal cannot slip by.
            QFAIL("accepted");
        } catch (const Error &err) {
            QCOMPARE(err.message(), message);
        }
        // A refusal must leave no line behind, whichever check raised it.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 0);
    }

    // Builds up nine lines: three for the east, one for the west added by the unrestricted run,
    // four dated the day before for February, and one entered by hand. Clearing may take only the
    // first four, region by region, so five remain at the end.
    void regionLimitAndClearingTakeOnlyWhatTheGenerationWroteToday()
    {
        Estate e;
        // An east operator generates for the east only.
        const GenerationResult east = generateReceivables(e.db, march(), admin(kEast), kToday);
        QCOMPARE(east.written, 3);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where ssqy <> '东区'")), 0);
        // The three eastern lines already exist, so this run adds only the one of HT2.
        generateReceivables(e.db, march(), admin(), kToday);
        // Yesterday's generation, and lines entered today by hand, stay.
        generateReceivables(e.db, {QStringLiteral("2026"), QStringLiteral("2"), QStringLiteral("否")},
                            admin(), kToday.addDays(-1));
        // Entered on the same day and for the same month as the run, so neither of these can be
        // what tells it apart from a generated line. It must be left out of the count below and
        // survive both clearings.
        const QString hand = tvtest::enterLine(e.db, tvtest::LineSpec{.htbh = QStringLiteral("HT1"),
                                                                      .fee = QStringLiteral("杂费"),
                                                                      .year = 2026,
                                                                      .month = 3,
                                                                      .due = 10,
                                                                      .entered = kToday,
                                                                      .today = kToday});
        QCOMPARE(countGeneratedOn(e.db, kToday, RegionLimit{kAllRegions}), 4);
        QCOMPARE(countGeneratedOn(e.db, kToday, RegionLimit{kWest}), 1);

        // Clearing needs 修改删除; the west operator clears the west only.
        try {
            // Clearing takes a run looked up beforehand together with the operator. The right to
            // add alone is not enough, and the counts that follow also show that the refused
            // attempt removed nothing.
            clearGeneratedOn(e.db, generatedRun(e.db, kToday, RegionLimit{kWest}), admin(kWest, {kRightAdd}));
            QFAIL("cleared without the right");
        } catch (const Error &err) {
            QCOMPARE(err.message(), kNoRightMessage);
        }
        QCOMPARE(clearGeneratedOn(e.db, generatedRun(e.db, kToday, RegionLimit{kWest}), admin(kWest, {kRightEdit}))
                     .cleared,
                 1);
        QCOMPARE(e.lines(QStringLiteral("jzrq = '2026-03-20' and ydsc = true")).size(), 3);
        QCOMPARE(clearGeneratedOn(e.db, generatedRun(e.db, kToday, RegionLimit{kAllRegions}), admin()).cleared, 3);
        // Only the hand-entered line is left for March.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where nf = 2026 and yf = 3")), 1);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfhzb where zdlsh = :z"),
                         {{QStringLiteral("z"), hand}}),
                 1);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where yf = 2")), 4);
        // The summaries must go with their lines: four of February and the hand-entered one are
        // left.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfhzb")), 5);
    }

    // Clearing the day's run takes only the lines still as the run wrote them. A line collected
    // since, one collected in part with a part payment for the rest, and one whose amount was
    // changed stay, with their summaries and part payments, and are counted as kept.
    void clearingKeepsLinesTouchedSince()
    {
        Estate e;
        e.fee(QStringLiteral("HT1"), QStringLiteral("租金"), 800);
        e.fee(QStringLiteral("HT2"), QStringLiteral("租金"), 1000);
        const Generator op = admin();
        QCOMPARE(generateReceivables(e.db, march(), op, kToday).written, 6);
        // Finds a line's number by contract and fee name. That pair is unique here because only
        // one month is generated.
        const auto number = [&](const char *htbh, const char *fee) {
            return tv::scalar(e.db, "select zdlsh from zf_fjsfmxb where htbh = :h and fylx = :f",
                              {{QStringLiteral("h"), QString::fromUtf8(htbh)},
                               {QStringLiteral("f"), QString::fromUtf8(fee)}})
                .toString();
        };
        const QString collected = number("HT1", "物业管理费");
        const QString partPaid = number("HT2", "租金");
        const QString changed = number("HT1", "租金");
        // Answers yes to whatever saveCharge asks for confirmation, so that saving the edited line
        // goes through.
        const auto yes = [](const QString &) { return true; };

        // Collected at the detail query.
        queries::LineSet one;
        one.kind = queries::LineSet::One;
        one.iid = tv::scalar(e.db, "select iid from zf_fjsfmxb where zdlsh = :z",
                             {{QStringLiteral("z"), collected}})
                      .toLongLong();
        QCOMPARE(billing::markPaid(e.db, queries::markedLines(e.db, one), kToday, op), 1);
        // Rent collected in part, the rest paid later as a part payment.
        tvtest::collect(e.db, billing::ChargeKind::Rent, partPaid, 450);
        tvtest::payPart(e.db, partPaid, 550, QDate(2026, 3, 20));
        // An amount changed by hand at the rent screen, still unpaid.
        billing::ChargeForm g = tvtest::formOf(e.db, changed);
        // The three amounts must stay consistent: due 900 equals 0 received plus 900 outstanding.
        // The fixture's fee was 800, so only the amount tells this line from an untouched one.
        g.ysfje = QStringLiteral("900");
        g.ssje = QStringLiteral("0");
        g.wsje = QStringLiteral("900");
        billing::saveCharge(e.db, billing::ChargeKind::Rent, billing::SaveMode::Edit,
                            tvtest::shownLine(e.db, g.zdlsh), g, op, yes, kToday);

        // Looked up after the three changes, so that the number of clearable lines already takes
        // them into account: 卫生费 and 停车费 of HT1 and 物业管理费 of HT2.
        const GenerationRun run = generatedRun(e.db, kToday, op.limit());
        QCOMPARE(run.lines, countGeneratedOn(e.db, kToday, op.limit()));
        QCOMPARE(run.clearable, 3);
        const ClearResult r = clearGeneratedOn(e.db, run, op);
        QCOMPARE(r.cleared, 3);
        QCOMPARE(r.kept, run.lines - 3);
        for (const QString &z : {collected, partPaid, changed}) {
            QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where zdlsh = :z"),
                             {{QStringLiteral("z"), z}}),
                     1);
            QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfhzb where zdlsh = :z"),
                             {{QStringLiteral("z"), z}}),
                     1);
        }
        // The line's received amount includes the part payment, 450 + 550, while the payment table
        // below holds only the 550. Clearing must leave both figures as they were.
        QCOMPARE(tvtest::amount(tv::scalar(e.db, "select ssje from zf_fjsfmxb where zdlsh = :z",
                                           {{QStringLiteral("z"), partPaid}})),
                 1000_yuan);
        QCOMPARE(tvtest::amount(tv::scalar(e.db, "select sum(hkje) from x_hkb where qkdh = :z",
                                           {{QStringLiteral("z"), partPaid}})),
                 550_yuan);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 3);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfhzb")), 3);
        // Cleared again: nothing more goes, the touched lines are still counted as kept.
        const ClearResult again = clearGeneratedOn(e.db, generatedRun(e.db, kToday, op.limit()), op);
        QCOMPARE(again.cleared, 0);
        QCOMPARE(again.kept, r.kept);
    }

    // The order matters: clearing works on the lines the first half leaves behind. The counts
    // after each half show that the work was finally carried through.
    void generationAndClearingAreWhole()
    {
        Estate e;
        QVERIFY(tvtest::checkAllOrNothing(e.db,
                                          [&] { generateReceivables(e.db, march(), admin(), kToday); }) > 0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 4);
        // The run is looked up inside the lambda, so each call clears what is in the database at
        // that moment instead of reusing an earlier result.
        QVERIFY(tvtest::checkAllOrNothing(
                    e.db, [&] { clearGeneratedOn(e.db, generatedRun(e.db, kToday, admin().limit()), admin()); }) > 0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 0);
    }

    // The screen puts the cursor in the field a refusal is about.
    void screenRefusalFocus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("no year") << "Edit5" << "" << "年份不能为空！";
        QTest::newRow("year not a number") << "Edit5" << "20x6" << "年份必须是四位数的年份！";
        QTest::newRow("no month") << "ComboBox1" << "" << "月份不能为空！";
        QTest::newRow("month 13") << "ComboBox1" << "13" << "月份必须是1到12之间的整数！";
        QTest::newRow("no paid state") << "ComboBox2" << "" << "是否已收费不能为空！";
    }
    // Sets one control to an unacceptable value, presses the generate button, and checks the
    // message, the control that gets the focus, and that nothing was written.
    void screenRefusalFocus()
    {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Estate e;
        tvtest::loginAs(QStringLiteral("admin"));
        tvtest::answerPrompts(QStringLiteral("yes"));
        TFormzdsc s(e.db);
        s.setRights(QStringLiteral("新增保存\n修改删除"));
        // The paid state starts out empty and would be refused itself, so it is filled first; year
        // and month start with today's. The row about the paid state empties it again on the next
        // line.
        s.ComboBox2->setCurrentText(QStringLiteral("否"));
        QVERIFY(tvtest::setControl(&s, control, value));
        const tvtest::RefusalSeen seen = tvtest::refusalSeen(&s, [&] { s.BitBtn1->click(); });
        // Exactly one message: input is refused before the confirmation question is asked.
        QCOMPARE(seen.messages, QStringList{message});
        QCOMPARE(seen.focus, control);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 0);
    }

    // Follows one operator through a refused attempt, a generation, a full clearing, a clearing
    // with one line collected, and a generation without the right. The recorded messages are
    // emptied between steps, as each comparison expects only its own.
    void screenGeneratesAndClearsAfterQuestions()
    {
        Estate e;
        tvtest::loginAs(QStringLiteral("admin"));
        tvtest::answerPrompts(QStringLiteral("yes"));
        TFormzdsc s(e.db);
        s.setRights(QStringLiteral("新增保存\n修改删除"));
        const QDate today = QDate::currentDate();
        QCOMPARE(s.Edit5->text(), QString::number(today.year()));
        QCOMPARE(s.ComboBox1->currentText(), QString::number(today.month()));
        // The operator has to choose the paid state deliberately; no default is offered.
        QCOMPARE(s.ComboBox2->currentText(), QString());
        s.BitBtn1->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("是否已收费不能为空！")});
        ui::shownMessages().clear();
        s.ComboBox2->setCurrentText(QStringLiteral("否"));
        s.BitBtn1->click();
        QCOMPARE(ui::shownMessages(), (QStringList{QStringLiteral("您确定执行此操作吗？"), kGenerationDone}));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 4);
        ui::shownMessages().clear();
        s.BitBtn3->click();
        QCOMPARE(
            ui::shownMessages(),
            (QStringList{QStringLiteral("今天自动生成的应收款共4条，删除后不能恢复，您确定执行此操作吗？"),
                         QStringLiteral("删除成功！共删除4条。")}));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 0);
        // A line collected since stays, and the message says how many went and how many stayed.
        ui::shownMessages().clear();
        s.BitBtn1->click();
        queries::LineSet one;
        one.kind = queries::LineSet::One;
        // The highest iid picks one of the four lines just generated; which one doesn't matter,
        // since only the counts are checked.
        one.iid = tv::scalar(e.db, "select max(iid) from zf_fjsfmxb").toLongLong();
        billing::markPaid(e.db, queries::markedLines(e.db, one), today, admin());
        ui::shownMessages().clear();
        s.BitBtn3->click();
        // Index 0 is the question and index 1 the result, 3 deleted and 1 kept. Should the second
        // message be absent, value() yields an empty string and the comparison fails without an
        // out-of-range access.
        QCOMPARE(ui::shownMessages().value(1),
                 QStringLiteral("删除成功！共删除3条；另有1条已收费、有还款或退款、或已修改过，没有删除。"));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb")), 1);
        // Without 新增保存 the generation is refused.
        s.setRights(QStringLiteral("修改删除"));
        ui::shownMessages().clear();
        s.BitBtn1->click();
        // The form is still filled in validly, so only the missing right can be the cause, and it
        // is reported without asking the question first.
        QCOMPARE(ui::shownMessages(), QStringList{kNoRightMessage});
    }
};

// Supplies the main function with the application object that the widget tests need. The moc
// output is included after it because the class is declared in a source file.
QTEST_MAIN(TestGeneration)
#include "tst_generation.moc"
