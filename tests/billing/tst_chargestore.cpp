// The charge store: the checks of a save as tables, what each save writes, part payments with
// rounding ties, deposit refunds, deleting lines, marking lines paid, rights and regions, two
// seats paying one line at once, and every action whole or not at all, on both engines.
#include "billingfixtures.h"

#include "billing/data/chargesave.h"
#include "billing/data/chargestore.h"
#include "billing/data/markpaid.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "support/faultinject.h"
#include "support/storedamounts.h"

#include <QTest>
#include <atomic>
#include <thread>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;

// Drives the charge actions (save, part payment, refund, delete, mark paid) against a
// BillingEstate that each test builds for itself, then compares stored lines, summaries and unit
// dates with worked amounts. The data functions pass kinds, modes and form mutations through test
// columns, which is why the two enums are declared as metatypes. Where a refusal must write
// nothing, the test takes a digest of the database just before the action and compares it
// afterwards. Actions that change a stored line's money take the line as last read, so the line
// has to be read again after each change or the action is refused as stale.
Q_DECLARE_METATYPE(tv::billing::ChargeKind)
Q_DECLARE_METATYPE(tv::billing::SaveMode)

namespace {
using Mutation = std::function<void(ChargeForm &)>;

// Gives a complete form that the save accepts for the kind, so a test that changes one field knows
// which field caused the result. The default branch also serves Rent, so an unlisted kind would
// silently get a rent form.
ChargeForm formOf(ChargeKind kind)
{
    switch (kind) {
    case ChargeKind::Deposit:
        return BillingEstate::depositForm();
    case ChargeKind::Property:
        return BillingEstate::propertyForm();
    case ChargeKind::Other: {
        // An other charge starts from the deposit form with an amount of 80, then gets its own
        // period and remark. A change to the deposit form therefore reaches the Other rows too.
        ChargeForm f = BillingEstate::depositForm(QStringLiteral("80"));
        f.ksrq = QStringLiteral("2024-06-01");
        f.jsrq = QStringLiteral("2024-06-30");
        f.bzsm = QStringLiteral("停车费");
        return f;
    }
    default:
        return BillingEstate::rentForm();
    }
}
} // namespace

// Qt Test runs each private slot as a test. It calls the slot's _data function first, then the
// slot once for each row, and repeats that for each global row from initTestCase_data. The helpers
// formOf and Mutation stay outside the class, so they are not taken for tests.
class TestChargeStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added in initTestCase_data are global: every test repeats for each of them, including
    // tests with no _data function of their own. No test here fetches the engine, so expected
    // values must hold on whichever engine is running.
    void initTestCase_data() { tvtest::addEngineRows(); }

    // Each refusal names its field, comes in the order the dialog checks, and writes nothing.
    void saveRefusals_data()
    {
        // Each row streams its values in the order of these addColumn calls, and QFETCH finds them
        // by name. A new column has to be added here, in the row helper below and in saveRefusals.
        QTest::addColumn<ChargeKind>("kind");
        QTest::addColumn<Mutation>("mutate");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        // Taking a Mutation parameter turns a bare lambda into the exact type of the column, which
        // streaming into a row requires. Messages are decoded as UTF-8 because they are Chinese
        // literals, while field names are plain ASCII.
        const auto row = [](const char *name, ChargeKind k, Mutation m, const char *msg, const char *field) {
            QTest::newRow(name) << k << m << QString::fromUtf8(msg) << QString::fromLatin1(field);
        };
        // Several rows spoil two fields at once and expect only the one checked first. Here nf and
        // yf are both empty and nf is reported. A save that checked yf first would return another
        // message and fail the row.
        row(
            "rent year", ChargeKind::Rent,
            [](ChargeForm &f) {
                f.nf.clear();
                f.yf.clear();
            },
            "费用年份不能为空！", "nf");
        row(
            "rent month", ChargeKind::Rent,
            [](ChargeForm &f) {
                f.yf.clear();
                f.htbh.clear();
            },
            "费用月份不能为空！", "yf");
        // Both jzrq and htbh are empty, so the entry date must be checked ahead of the contract.
        // The following rows continue the chain in the same way: htbh before fkxm, fkxm before
        // skfs, skfs before ssqy, ssqy before sfsk.
        row(
            "rent entry date", ChargeKind::Rent,
            [](ChargeForm &f) {
                f.jzrq.clear();
                f.htbh.clear();
            },
            "填单日期不能为空！", "jzrq");
        row(
            "rent contract", ChargeKind::Rent,
            [](ChargeForm &f) {
                f.htbh.clear();
                f.fkxm.clear();
            },
            "合同编号不能为空！", "htbh");
        row(
            "rent tenant", ChargeKind::Rent,
            [](ChargeForm &f) {
                f.fkxm.clear();
                f.skfs.clear();
            },
            "用户姓名不能为空！", "fkxm");
        row(
            "rent method", ChargeKind::Rent,
            [](ChargeForm &f) {
                f.skfs.clear();
                f.ssqy.clear();
            },
            "收款方式不能为空！", "skfs");
        row(
            "rent region", ChargeKind::Rent,
            [](ChargeForm &f) {
                f.ssqy.clear();
                f.sfsk.clear();
            },
            "所属区域不能为空！", "ssqy");
        // The all-regions value is a scope an operator can hold, not a place a charge can belong
        // to. It is not empty, so it passes the check in the row above and needs a refusal of its
        // own.
        row(
            "rent all regions", ChargeKind::Rent, [](ChargeForm &f) { f.ssqy = kAllRegions; },
            "所属区域不能为：管理所有区域！", "ssqy");
        row(
            "rent paid flag", ChargeKind::Rent, [](ChargeForm &f) { f.sfsk.clear(); }, "是否收款不能为空！",
            "sfsk");
        // The rent form carries a received amount by default, so changing only the flag makes the
        // two contradict each other. Tests that want an unpaid line therefore pass both a received
        // amount of 0 and kNo.
        row(
            "rent received but not paid", ChargeKind::Rent, [](ChargeForm &f) { f.sfsk = kNo; },
            "实收金额不为0，是否收款请选“是”", "sfsk");
        row(
            "rent amount not a number", ChargeKind::Rent,
            [](ChargeForm &f) { f.ysfje = QStringLiteral("1.2.3"); }, "应收金额不是有效的数字！", "ysfje");
        row(
            "rent received not a number", ChargeKind::Rent,
            [](ChargeForm &f) { f.ssje = QStringLiteral("abc"); }, "实收金额不是有效的数字！", "ssje");
        // The text has the right shape, but June has 30 days. The date must be checked against the
        // calendar and not only against the pattern.
        row(
            "rent end date", ChargeKind::Rent, [](ChargeForm &f) { f.jsrq = QStringLiteral("2024-06-31"); },
            "租金终止日期不是有效的日期（yyyy-MM-dd）！", "jsrq");
        row(
            "rent year not a number", ChargeKind::Rent, [](ChargeForm &f) { f.nf = QStringLiteral("20x4"); },
            "费用年份不是有效的整数！", "nf");
        // 13 is a whole number, so it passes the kind of check that stops 20x4 in the row above
        // and has to be caught by a separate range check with its own message.
        row(
            "rent month out of range", ChargeKind::Rent, [](ChargeForm &f) { f.yf = QStringLiteral("13"); },
            "费用月份不是有效的月份！", "yf");
        // The field is the same ysfje as on a rent line, but the message calls it by the label
        // used for a deposit. Wording depends on the kind while the field name does not.
        row(
            "deposit amount", ChargeKind::Deposit, [](ChargeForm &f) { f.ysfje = QStringLiteral("-"); },
            "收款金额不是有效的数字！", "ysfje");
        row(
            "deposit paid flag", ChargeKind::Deposit, [](ChargeForm &f) { f.sfsk.clear(); },
            "是否收款不能为空！", "sfsk");
        // The order differs by kind. With sfsk and jzrq both empty, a property charge reports the
        // paid flag, whereas the rent rows place jzrq ahead of the contract and the paid flag
        // behind the region.
        row(
            "property paid flag first", ChargeKind::Property,
            [](ChargeForm &f) {
                f.sfsk.clear();
                f.jzrq.clear();
            },
            "是否收款不能为空！", "sfsk");
        row(
            "property fee type", ChargeKind::Property,
            [](ChargeForm &f) {
                f.fylx.clear();
                f.ssqy.clear();
            },
            "费用类型不能为空！", "fylx");
        row(
            "property collection date", ChargeKind::Property, [](ChargeForm &f) { f.sfrq.clear(); },
            "收费日期不能为空！", "sfrq");
        row(
            "property months", ChargeKind::Property, [](ChargeForm &f) { f.syfs = QStringLiteral("x"); },
            "收费月份数量不是有效的数字！", "syfs");
        // A comma is not accepted as a decimal sign. The text must be refused as a whole, not read
        // as 1 or as 15.
        row(
            "property area", ChargeKind::Property, [](ChargeForm &f) { f.sl = QStringLiteral("1,5"); },
            "面积不是有效的数字！", "sl");
        row(
            "property area too large", ChargeKind::Property,
            [](ChargeForm &f) { f.sl = QStringLiteral("99999999999999999999999999"); },
            "面积的数值太大，整数部分最多12位！", "sl");
        // Exponent notation counts as a number, so this value gets past the number check and is
        // stopped by its size: 1e13 has 14 digits before the decimal point, and a price may have
        // 12.
        row(
            "property price too large", ChargeKind::Property, [](ChargeForm &f) { f.dj = QStringLiteral("1e13"); },
            "单价的数值太大，整数部分最多12位！", "dj");
        // The integer part is only 0, so the size limit does not apply. The 16 significant digits
        // break the separate limit of 15.
        row(
            "property price of too many digits", ChargeKind::Property,
            [](ChargeForm &f) { f.dj = QStringLiteral("0.1234567890123456"); },
            "单价的数字位数太多，最多15位有效数字！", "dj");
        row(
            "rent amount too large", ChargeKind::Rent,
            [](ChargeForm &f) { f.ysfje = QStringLiteral("12345678901234567"); }, "应收金额太大，整数部分最多13位！",
            "ysfje");
        // 1e13 is the smallest amount over the limit, with 14 integer digits where 13 are allowed.
        // Amounts may have one integer digit more than areas and prices.
        row(
            "deposit amount too large", ChargeKind::Deposit, [](ChargeForm &f) { f.ysfje = QStringLiteral("1e13"); },
            "收款金额太大，整数部分最多13位！", "ysfje");
        // 1.5 is a valid number, so it gets a different message from the text x in the months row
        // above. The count of months must be whole and above 0, and the next row covers the 0.
        row(
            "property months not whole", ChargeKind::Property, [](ChargeForm &f) { f.syfs = QStringLiteral("1.5"); },
            "收费月份数量必须是大于0的整数！", "syfs");
        row(
            "property no months", ChargeKind::Property, [](ChargeForm &f) { f.syfs = QStringLiteral("0"); },
            "收费月份数量必须是大于0的整数！", "syfs");
        // The unpaid amount is set to 1100 so that the sum still works out: 1000 due less -100
        // received. Only the sign of the received amount is left to refuse.
        row(
            "rent received negative", ChargeKind::Rent,
            [](ChargeForm &f) {
                f.ssje = QStringLiteral("-100");
                f.wsje = QStringLiteral("1100");
            },
            "实收金额不能小于0！", "ssje");
        row(
            "property received negative", ChargeKind::Property, [](ChargeForm &f) { f.ssje = QStringLiteral("-1"); },
            "实收金额不能小于0！", "ssje");
        row(
            "deposit negative", ChargeKind::Deposit, [](ChargeForm &f) { f.ysfje = QStringLiteral("-500"); },
            "收款金额不能小于0！", "ysfje");
        row(
            "other amount empty", ChargeKind::Other, [](ChargeForm &f) { f.ysfje.clear(); }, "收款金额不能为空！",
            "ysfje");
        row(
            "other amount negative", ChargeKind::Other, [](ChargeForm &f) { f.ysfje = QStringLiteral("-20"); },
            "收款金额不能小于0！", "ysfje");
    }
    // Applies one mutation to a valid form and expects a FieldError with the exact message and
    // field. Only FieldError is caught, so any other exception type ends the test as a failure
    // instead of passing as some refusal.
    void saveRefusals()
    {
        QFETCH(ChargeKind, kind);
        QFETCH(Mutation, mutate);
        QFETCH(QString, message);
        QFETCH(QString, field);
        BillingEstate e;
        ChargeForm f = formOf(kind);
        mutate(f);
        // Taken after the estate is set up and right before the save, so a difference later can
        // only come from the refused save.
        const QString before = tvtest::databaseDigest(e.db);
        try {
            e.save(kind, f);
            QFAIL("the save was not refused");
        } catch (const FieldError &err) {
            QCOMPARE(err.message(), message);
            QCOMPARE(err.field(), field);
        }
        QCOMPARE(tvtest::databaseDigest(e.db), before);
    }

    // What a save of a stored line will write, decided on the locked line before anything is
    // written: the values of the line and the columns it updates in place.
    void savePlans_data()
    {
        // Each row describes one change to a line that is already stored. The moves column holds a
        // single date for two purposes: savePlans compares it with the paid-to date for rent and
        // with the next period's start for other kinds.
        QTest::addColumn<ChargeKind>("kind");
        QTest::addColumn<SaveMode>("mode");
        QTest::addColumn<Mutation>("mutate");
        QTest::addColumn<QStringList>("written");   // columns the plan updates
        QTest::addColumn<QStringList>("untouched"); // columns it leaves as stored
        QTest::addColumn<QString>("amounts");       // due/received/unpaid of the planned line
        QTest::addColumn<QString>("unit");          // the planned line's first unit
        QTest::addColumn<QDate>("moves");           // units paid to, or the next period's start
        // The unpaid 600 is worked out as 1200 due less 600 received. The contract is unchanged,
        // so the unit columns fjbh, fjmc and qtbzsm must not be in the plan.
        QTest::newRow("rent edit changes the rent")
            << ChargeKind::Rent << SaveMode::Edit
            << Mutation([](ChargeForm &f) {
                   f.ysfje = QStringLiteral("1200");
                   f.ssje = QStringLiteral("600");
               })
            << QStringList{"ysfje", "ssje", "wsje", "ksrq", "jsrq", "sgdh", "czy"}
            << QStringList{"fjbh", "fjmc", "qtbzsm", "wtyjje", "fylx", "syfs"} << "1200/600/600"
            << "A-101" << QDate(2024, 6, 30);
        // Compared with the row above, the unit columns are now written, because a line takes its
        // units from its contract: the first unit changes from A-101 to B-201. The money is
        // untouched and stays 1000/1000/0.
        QTest::newRow("rent moved to another contract")
            << ChargeKind::Rent << SaveMode::Edit
            << Mutation([](ChargeForm &f) {
                   f.htbh = QStringLiteral("HT2");
                   f.ssqy = tvtest::kWest;
               })
            << QStringList{"htbh", "fjbh", "fjmc", "qtbzsm", "ssqy"} << QStringList{"wtyjje"}
            << "1000/1000/0"
            << "B-201" << QDate(2024, 6, 30);
        // The form claims 5000 due and another payer, but collecting ignores both. The unpaid part
        // comes from the stored amount, 1000 - 900 = 100; using the form's amount would give 4100.
        QTest::newRow("rent collect keeps the amount due")
            << ChargeKind::Rent << SaveMode::Collect
            << Mutation([](ChargeForm &f) {
                   f.ysfje = QStringLiteral("5000");
                   f.ssje = QStringLiteral("900");
                   f.fkxm = QStringLiteral("李四");
               })
            << QStringList{"ssje", "wsje", "sfsk", "sfrq", "ksrq", "jsrq"}
            << QStringList{"ysfje", "htbh", "fkxm", "nf", "yf", "czy", "sl", "dj"} << "1000/900/100"
            << "A-101" << QDate(2024, 6, 30);
        // Only the end of the period changes. The next period starts on the day after it, so an
        // end of 2024-09-30 gives 2024-10-01, across the month boundary.
        QTest::newRow("property edit moves the next period")
            << ChargeKind::Property << SaveMode::Edit
            << Mutation([](ChargeForm &f) { f.jsrq = QStringLiteral("2024-09-30"); })
            << QStringList{"syfs", "sl", "dj", "fylx", "ksrq", "jsrq"} << QStringList{"sgdh", "wtyjje"}
            << "2880/2880/0"
            << "A-101" << QDate(2024, 10, 1);
    }
    // Follows an edit through its three steps: checkChargeSave validates the form against the line
    // as shown, planChargeSave decides values and columns, and writeChargeSave stores them. The
    // plan is examined before it is written, and the database is then compared with the plan.
    void savePlans()
    {
        QFETCH(ChargeKind, kind);
        QFETCH(SaveMode, mode);
        QFETCH(Mutation, mutate);
        QFETCH(QStringList, written);
        QFETCH(QStringList, untouched);
        QFETCH(QString, amounts);
        QFETCH(QString, unit);
        QFETCH(QDate, moves);
        BillingEstate e;
        ChargeForm f = formOf(kind);
        // The line is stored from the unmutated form, and its number goes back into the form. The
        // mutation comes afterwards, so the form then describes an edit of that stored line.
        f.zdlsh = e.save(kind, f);
        mutate(f);
        const QString before = tvtest::databaseDigest(e.db);
        // Stands for what the operator's dialog has on screen. The check receives it by pointer
        // and compares against it later steps' view of the line.
        const LineVersion read = tvtest::shownLine(e.db, f.zdlsh);
        const CheckedCharge checked = checkChargeSave(e.db, kind, mode, &read, f, e.op, tvtest::answer(true));
        const ChargeSavePlan plan = planChargeSave(e.db, checked, e.op);
        // Neither checking nor planning may write. The digest has to be compared here, before
        // writeChargeSave changes the data on purpose.
        QCOMPARE(tvtest::databaseDigest(e.db), before);
        QCOMPARE(plan.zdlsh, f.zdlsh);
        for (const QString &c : written)
            QVERIFY2(plan.lineColumns.contains(c), qPrintable(c));
        // The columns that must stay out matter as much as the ones written: a column listed in
        // the plan needlessly would be overwritten even if its value happened to be the same.
        for (const QString &c : untouched)
            QVERIFY2(!plan.lineColumns.contains(c), qPrintable(c));
        QCOMPARE(QStringLiteral("%1/%2/%3")
                     .arg(plan.line.ysfje.toString(), plan.line.ssje.toString(), plan.line.wsje.toString()),
                 amounts);
        QCOMPARE(plan.line.fjbh, unit);
        // Each kind fills its own optional date. An absent one becomes an invalid QDate, which
        // then differs from the expected day and fails the comparison instead of reading an empty
        // optional.
        QCOMPARE(kind == ChargeKind::Rent ? plan.unitsPaidTo.value_or(QDate()) : plan.nextPeriodStart.value_or(QDate()),
                 moves);
        // The summary follows the line's money.
        for (const char *c : {"ssje", "wsje"})
            QVERIFY(plan.summaryColumns.contains(QLatin1String(c)));
        // Written, the plan is what the line holds.
        writeChargeSave(e.db, plan, e.op, QDate(2024, 6, 1));
        // Spot checks across both tables: the amount due and the unit from the line, the unpaid
        // amount from its summary. A plan that was right but only half written would show up here.
        QCOMPARE(e.lineValue(f.zdlsh, QStringLiteral("ysfje")), plan.line.ysfje);
        QCOMPARE(e.summaryValue(f.zdlsh, QStringLiteral("wsje")), plan.line.wsje);
        QCOMPARE(e.lineText(f.zdlsh, QStringLiteral("fjbh")), unit);
    }

    // A plan is made on the locked line: a line another seat changed after the check (a part
    // payment, a refund) is refused there, and nothing is written.
    void stalePlansAreRefused_data()
    {
        QTest::addColumn<ChargeKind>("kind");
        QTest::addColumn<QString>("change");
        QTest::newRow("paid in part since") << ChargeKind::Rent << "part payment";
        QTest::newRow("refunded since") << ChargeKind::Deposit << "refund";
        QTest::newRow("deleted since") << ChargeKind::Rent << "delete";
    }
    // The order is the point: the form is checked first, then the line is changed, and only then
    // is the plan made. The earlier check passed, so the refusal must come from planChargeSave
    // looking at the line again.
    void stalePlansAreRefused()
    {
        QFETCH(ChargeKind, kind);
        QFETCH(QString, change);
        BillingEstate e;
        ChargeForm f = formOf(kind);
        // The default rent form is received in full. Receiving 600 leaves 400 owed, so the later
        // part payment of 100 fits within it and needs no confirmation.
        if (kind == ChargeKind::Rent)
            f.ssje = QStringLiteral("600");
        f.zdlsh = e.save(kind, f);
        f.bzsm = QStringLiteral("改过");
        // One reading serves both the check and the change that follows. It is still current when
        // the part payment or refund uses it, and becomes stale only through that change.
        const LineVersion read = tvtest::shownLine(e.db, f.zdlsh);
        const CheckedCharge checked =
            checkChargeSave(e.db, kind, SaveMode::Edit, &read, f, e.op, tvtest::answer(true));
        if (change == QLatin1String("part payment"))
            addPartPayment(e.db, kind, read, QStringLiteral("100"), {}, QStringLiteral("2024-06-05"), e.op);
        else if (change == QLatin1String("refund"))
            refundDeposit(e.db, read, QStringLiteral("100"), {}, QStringLiteral("2024-06-05"), e.op);
        else
            deleteLine(e.db, kind, f.zdlsh, e.op);
        // Taken after the other seat's change, since that change is meant to stay. Only the
        // refused plan must leave no trace.
        const QString before = tvtest::databaseDigest(e.db);
        try {
            planChargeSave(e.db, checked, e.op);
            QFAIL("a plan over a changed line was made");
        } catch (const Error &err) {
            // A deleted line has its own message, so an operator can tell a line that no longer
            // exists from one that merely needs to be read again.
            QCOMPARE(err.message(), change == QLatin1String("delete") ? kLineGoneMessage : kLineChangedMessage);
        }
        QCOMPARE(tvtest::databaseDigest(e.db), before);
    }

    // Rights and regions: refused before anything is written, for every action.
    void rightsAndRegions_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        const QString noRight = kNoRightMessage;
        const QString elsewhere = QStringLiteral("这条记录不属于您管理的区域！");
        // The rows about rights give the operator all regions and some other right, so the missing
        // right is the only ground for refusal. The rows about regions do the reverse, with full
        // rights and the wrong region.
        QTest::newRow("new without add right") << QStringList{kRightEdit} << kAllRegions << "new" << noRight;
        QTest::newRow("edit without edit right")
            << QStringList{kRightAdd} << kAllRegions << "edit" << noRight;
        QTest::newRow("part payment without add right")
            << QStringList{kRightEdit} << kAllRegions << "pay" << noRight;
        QTest::newRow("delete part payment without edit right")
            << QStringList{kRightAdd} << kAllRegions << "unpay" << noRight;
        QTest::newRow("refund without add right")
            << QStringList{kRightEdit} << kAllRegions << "refund" << noRight;
        QTest::newRow("delete line without edit right")
            << QStringList{kRightAdd} << kAllRegions << "delete" << noRight;
        QTest::newRow("mark paid without paid-state right")
            << QStringList{kRightAdd, kRightEdit} << kAllRegions << "mark" << noRight;
        QTest::newRow("mark the current line of another region")
            << QStringList{kRightAll} << tvtest::kWest << "mark current" << elsewhere;
        // Collecting requires the right to add. Holding both the edit right and the paid-state
        // right is not enough.
        QTest::newRow("collect without add right")
            << QStringList{kRightEdit, kRightPaidState} << kAllRegions << "collect" << noRight;
        QTest::newRow("collect in another region")
            << QStringList{kRightAll} << tvtest::kWest << "collect" << elsewhere;
        QTest::newRow("part payment in another region")
            << QStringList{kRightAll} << tvtest::kWest << "pay" << elsewhere;
        QTest::newRow("refund in another region")
            << QStringList{kRightAll} << tvtest::kWest << "refund" << elsewhere;
        QTest::newRow("delete in another region")
            << QStringList{kRightAll} << tvtest::kWest << "delete" << elsewhere;
        QTest::newRow("new in another region")
            << QStringList{kRightAll} << tvtest::kWest << "new" << elsewhere;
        // The form names the operator's own region, but its contract lies in the east. The
        // contract's region has to decide, otherwise typing another region would get around the
        // limit.
        QTest::newRow("new on another region's contract")
            << QStringList{kRightAll} << tvtest::kWest << "new west" << elsewhere;
    }
    // The setup runs with the estate's own operator, and a copy with reduced rights or region then
    // attempts one action. The expected message is compared, so a refusal for some unrelated
    // reason does not count.
    void rightsAndRegions()
    {
        QFETCH(QStringList, rights);
        QFETCH(QString, region);
        QFETCH(QString, action);
        QFETCH(QString, message);
        BillingEstate e;
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        // Brings the line from 600 to 700 received and supplies the id that the unpay action tries
        // to delete.
        const qint64 pp = addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, rent),
                                         QStringLiteral("100"), {}, QStringLiteral("2024-06-05"), e.op);
        const QString deposit = e.save(ChargeKind::Deposit, BillingEstate::depositForm());
        // The property line is left unpaid on purpose. A line that owes nothing would be refused
        // by markPaid as paid up, which would hide the refusal over rights or region.
        const QString property =
            e.save(ChargeKind::Property,
                   BillingEstate::propertyForm(QStringLiteral("2880"), QStringLiteral("0"), kNo));
        // A copy, so the restricted rights do not affect e.op, which did the setup.
        Operator op = e.op;
        op.rights = rights;
        op.region = region;
        const QString before = tvtest::databaseDigest(e.db);
        try {
            ChargeForm f = BillingEstate::rentForm();
            f.zdlsh = rent;
            // Equals what the line already holds, 600 plus the part payment of 100. It stays above
            // the part payments, so edit and collect have no objection to the amount itself.
            f.ssje = QStringLiteral("700");
            if (action == QLatin1String("new west")) {
                ChargeForm west = BillingEstate::rentForm();
                west.ssqy = tvtest::kWest; // the operator's own region typed on an east contract
                saveCharge(e.db, ChargeKind::Rent, west, op, tvtest::answer(true));
            } else if (action == QLatin1String("new"))
                saveCharge(e.db, ChargeKind::Rent, BillingEstate::rentForm(), op, tvtest::answer(true));
            else if (action == QLatin1String("edit"))
                saveCharge(e.db, ChargeKind::Rent, SaveMode::Edit, tvtest::shownLine(e.db, f.zdlsh), f, op,
                           tvtest::answer(true));
            else if (action == QLatin1String("collect"))
                saveCharge(e.db, ChargeKind::Rent, SaveMode::Collect, tvtest::shownLine(e.db, f.zdlsh), f, op,
                           tvtest::answer(true));
            else if (action == QLatin1String("pay"))
                addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, rent), QStringLiteral("10"),
                               {}, QStringLiteral("2024-06-05"), op);
            else if (action == QLatin1String("unpay"))
                deletePartPayment(e.db, ChargeKind::Rent, pp, op);
            else if (action == QLatin1String("refund"))
                refundDeposit(e.db, tvtest::shownLine(e.db, deposit), QStringLiteral("10"), {},
                              QStringLiteral("2024-06-05"), op);
            else if (action == QLatin1String("delete"))
                deleteLine(e.db, ChargeKind::Rent, rent, op);
            else if (action == QLatin1String("mark"))
                markPaid(e.db, chargeScreenLines(e.db, ChargeKind::Property, ChargeFilter{}, QStringList{property}),
                         QDate(2024, 6, 9), op);
            else if (action == QLatin1String("mark current"))
                markPaid(e.db,
                         chargeScreenLines(e.db, ChargeKind::Property, ChargeFilter{}, QStringList{property}, true),
                         QDate(2024, 6, 9), op);
            // Also reached when a row names an action that no branch handles, so a misspelt action
            // fails instead of passing unnoticed.
            QFAIL("the action was not refused");
        } catch (const Error &err) {
            QCOMPARE(err.message(), message);
        }
        QCOMPARE(tvtest::databaseDigest(e.db), before);
    }

    // New and edit come from the opener; the number is taken at save; a rent line collected
    // moves its contract's units forward only; a line saved "否" is owed.
    void rentSaves()
    {
        BillingEstate e;
        const QString first = e.save(ChargeKind::Rent, BillingEstate::rentForm());
        // The first save in the estate ends in 00001. The number is split into two literals to
        // show the fixed prefix and the counter. The missing line further down uses the same
        // prefix with 99999, which these few saves do not reach.
        QCOMPARE(first, QStringLiteral("XZ240601001") + QStringLiteral("00001"));
        QCOMPARE(e.unitDate(QStringLiteral("A-101"), QStringLiteral("dqrq")), QDate(2024, 6, 30));
        // The two units have different yjrq values after the same save, 20 and 25 June, so both
        // are checked. One date written to all units of the contract would fail.
        QCOMPARE(e.unitDate(QStringLiteral("A-101"), QStringLiteral("yjrq")), QDate(2024, 6, 20));
        QCOMPARE(e.unitDate(QStringLiteral("A-102"), QStringLiteral("yjrq")), QDate(2024, 6, 25));
        // A contract with two units stores the first in fjbh and the whole list, joined by
        // semicolons, in qtbzsm.
        QCOMPARE(e.lineText(first, QStringLiteral("fjbh")), QStringLiteral("A-101"));
        QCOMPARE(e.lineText(first, QStringLiteral("qtbzsm")), QStringLiteral("A-101;A-102"));

        // An older period, collected: the units keep their later date.
        ChargeForm may = BillingEstate::rentForm();
        // May is collected after June. Its end, 2024-05-31, lies before the units' 2024-06-30, so
        // the line is stored but the date must not move back.
        may.yf = QStringLiteral("5");
        may.ksrq = QStringLiteral("2024-05-01");
        may.jsrq = QStringLiteral("2024-05-31");
        e.save(ChargeKind::Rent, may);
        QCOMPARE(e.unitDate(QStringLiteral("A-101"), QStringLiteral("dqrq")), QDate(2024, 6, 30));

        // A later period saved unpaid: owed, and the units do not move.
        ChargeForm july = BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("0"), kNo);
        july.wsje = QStringLiteral("0"); // overwritten by hand: an unpaid line owes its amount anyway
        july.ksrq = QStringLiteral("2024-07-01");
        july.jsrq = QStringLiteral("2024-07-31");
        const QString open = e.save(ChargeKind::Rent, july);
        QCOMPARE(e.lineValue(open, QStringLiteral("ssje")), 0.0_yuan);
        QCOMPARE(e.lineValue(open, QStringLiteral("wsje")), 1000.0_yuan);
        QCOMPARE(e.summaryValue(open, QStringLiteral("wsje")), 1000.0_yuan);
        // The July line ends on 2024-07-31, yet the units stay at 30 June because nothing has been
        // collected for it. The later edit to paid is what moves them.
        QCOMPARE(e.unitDate(QStringLiteral("A-101"), QStringLiteral("dqrq")), QDate(2024, 6, 30));

        // Editing keeps the number and zqyf, replaces the values. The cycle mark (no money) is the
        // one a contract's schedule writes, which no charge dialog does.
        exec(e.db, QStringLiteral("update zf_fjsfmxb set zqyf = '1' where zdlsh = :z"),
             {{QStringLiteral("z"), open}});
        // Continues from the July form, so the edit changes the payment fields and keeps the
        // period. With the line now paid, the units can move on to 2024-07-31.
        ChargeForm edit = july;
        edit.zdlsh = open;
        edit.sfsk = kYes;
        edit.ssje = QStringLiteral("1000");
        edit.wsje = QStringLiteral("0");
        edit.sfrq = QStringLiteral("2024-07-02");
        QCOMPARE(e.save(ChargeKind::Rent, edit, SaveMode::Edit), open);
        QCOMPARE(e.lineValue(open, QStringLiteral("ssje")), 1000.0_yuan);
        QCOMPARE(e.lineText(open, QStringLiteral("zqyf")), QStringLiteral("1"));
        // June, May and July: three saves gave three lines and three summaries. The edit changed
        // one of them and added none.
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 3);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfhzb")), 3);
        QCOMPARE(e.unitDate(QStringLiteral("A-102"), QStringLiteral("dqrq")), QDate(2024, 7, 31));

        // Edit of a number that is gone is refused; a new save never replaces a stored one.
        ChargeForm gone = edit;
        gone.zdlsh = QStringLiteral("XZ24060100199999");
        QVERIFY_THROWS_EXCEPTION(Error, e.save(ChargeKind::Rent, gone, SaveMode::Edit));
        ChargeForm again = edit;
        // The form still carries the number of the stored July line, but without a mode the save
        // makes a new line. The number in the form is ignored and a new one taken, so the count
        // rises to 4 and the July line is not overwritten.
        QVERIFY(e.save(ChargeKind::Rent, again) != open);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 4);
    }

    // Collecting takes only the collection fields; part payments stay inside the received
    // amount and the save refuses to drop below them.
    void collectKeepsPartPayments()
    {
        // Starts with 500 of 1000 received and adds a part payment of 300, giving 800. From then
        // on a received amount under 300 would contradict the recorded part payments.
        BillingEstate e;
        const QString z =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("500")));
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), QStringLiteral("300"), {},
                       QStringLiteral("2024-06-05"), e.op);
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 800.0_yuan);

        // Every value here is wrong for a collect in its own way: 5000 due and the other payer
        // must be ignored, while 200 received is below the 300 already paid in parts and must be
        // refused.
        ChargeForm f = BillingEstate::rentForm(QStringLiteral("5000"), QStringLiteral("200"));
        f.zdlsh = z;
        f.fkxm = QStringLiteral("李四");
        f.wsje = QStringLiteral("800");
        try {
            saveCharge(e.db, ChargeKind::Rent, SaveMode::Collect, tvtest::shownLine(e.db, f.zdlsh), f, e.op,
                       tvtest::answer(true));
            QFAIL("a received amount below the part payments was accepted");
        } catch (const FieldError &err) {
            QCOMPARE(err.message(), QStringLiteral("实收金额少于本单据已还款金额300，不能保存！"));
        }
        // 900 is the new total received, not an addition to the 800. It includes the part payments
        // of 300, which stay recorded unchanged, and leaves 1000 - 900 = 100 owed.
        f.ssje = QStringLiteral("900");
        f.wsje = QStringLiteral("100");
        Operator cashier = e.op;
        cashier.rights = {kRightAdd}; // collecting records money: the right to add, not to edit
        saveCharge(e.db, ChargeKind::Rent, SaveMode::Collect, tvtest::shownLine(e.db, f.zdlsh), f, cashier,
                   tvtest::answer(true));
        QCOMPARE(e.lineValue(z, QStringLiteral("ysfje")), 1000.0_yuan); // the amount due is not the collector's
        QCOMPARE(e.lineText(z, QStringLiteral("fkxm")), QStringLiteral("张三"));
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 900.0_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 100.0_yuan);
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Rent, z), 300.0_yuan);
    }

    void depositAndPropertySaves()
    {
        // Takes one deposit through its stages in order: unpaid, collected, partly refunded,
        // edited. Each stage relies on the one before, so the blocks cannot be rearranged.
        BillingEstate e;
        // A deposit saved "否" is owed; collecting it makes it received.
        const QString d =
            e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("2000"), kNo));
        QCOMPARE(e.lineValue(d, QStringLiteral("ssje")), 0.0_yuan);
        QCOMPARE(e.lineValue(d, QStringLiteral("wsje")), 2000.0_yuan);
        // The whole amount stands as not yet refunded even while the deposit is unpaid. That
        // figure alone therefore does not allow a refund, and the attempt just below must still be
        // refused.
        QCOMPARE(e.lineValue(d, QStringLiteral("wtyjje")), 2000.0_yuan);
        QVERIFY(e.lineText(d, QStringLiteral("sfrq")).isEmpty());
        QVERIFY_THROWS_EXCEPTION(Error, refundDeposit(e.db, tvtest::shownLine(e.db, d), QStringLiteral("100"),
                                                      {}, QStringLiteral("2024-06-03"), e.op));
        ChargeForm f = BillingEstate::depositForm(QStringLiteral("2000"));
        f.zdlsh = d;
        e.save(ChargeKind::Deposit, f, SaveMode::Collect);
        QCOMPARE(e.lineValue(d, QStringLiteral("ssje")), 2000.0_yuan);
        QCOMPARE(e.summaryValue(d, QStringLiteral("ssje")), 2000.0_yuan);
        QCOMPARE(e.lineValue(d, QStringLiteral("wsje")), 0.0_yuan);

        // With a refund the amount is kept and the refunded part survives the edit.
        refundDeposit(e.db, tvtest::shownLine(e.db, d), QStringLiteral("500"), {},
                      QStringLiteral("2024-06-03"), e.op);
        // The form asks for 2500, but after a refund the stored 2000 is kept without an error. The
        // open part follows from it: 2000 - 500 = 1500.
        f = BillingEstate::depositForm(QStringLiteral("2500"));
        f.zdlsh = d;
        e.save(ChargeKind::Deposit, f, SaveMode::Edit);
        QCOMPARE(e.lineValue(d, QStringLiteral("ysfje")), 2000.0_yuan);
        QCOMPARE(e.lineValue(d, QStringLiteral("ytyjje")), 500.0_yuan);
        QCOMPARE(e.lineValue(d, QStringLiteral("wtyjje")), 1500.0_yuan);
        // A changed amount is ignored, but turning a deposit with a refund back to unpaid is
        // refused, since money that was paid back must have been received.
        f.sfsk = kNo;
        QVERIFY_THROWS_EXCEPTION(FieldError, e.save(ChargeKind::Deposit, f, SaveMode::Edit));

        // A property line proposes the next period from the day after its end.
        const QString p = e.save(ChargeKind::Property,
                                 BillingEstate::propertyForm(QStringLiteral("2880"), QStringLiteral("1000")));
        QCOMPARE(e.lineValue(p, QStringLiteral("wsje")), 1880.0_yuan);
        QCOMPARE(e.summaryValue(p, QStringLiteral("ssje")), 1000.0_yuan);
        QCOMPARE(e.lineDecimal(p, QStringLiteral("syfs")), 3.0);
        // The period ends on 2024-08-31, so the next one is proposed from 1 September. The date is
        // stored with the contract's units, not on the charge line.
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select max(wyksrq) from zf_htfjbr where htbh = 'HT1'"))),
                 QDate(2024, 9, 1));
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select sfrq from zf_fjsfhzb where zdlsh = :z"),
                               {{QStringLiteral("z"), p}})),
                 QDate(2024, 6, 2));
    }

    // Part payments: the amount to the cent (ties to even), line and summary alike; refused at
    // 0 or less; more than owed asks first; deleting moves exactly the amount back.
    void partPayments_data()
    {
        // The answer column is what the confirmation question returns. With false, any question
        // turns into a refusal, so an accepted row with false also proves that nothing was asked.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<double>("added"); // -1: refused
        QTest::newRow("whole") << "300" << false << 300.0;
        // 0.125 and 0.375 are exact in binary, so they are true ties. 12.5 cents goes to the even
        // 12 and 37.5 cents to the even 38; rounding half up would turn the first into 0.13.
        QTest::newRow("tie down to even") << "0.125" << false << 0.12;
        QTest::newRow("tie up to even") << "0.375" << false << 0.38;
        // The amount is above 0 as typed but rounds to 0.00. The limit has to be applied after
        // rounding, or a payment of nothing would be recorded.
        QTest::newRow("below a cent") << "0.004" << false << -1.0;
        QTest::newRow("zero") << "0" << false << -1.0;
        QTest::newRow("negative") << "-5" << false << -1.0;
        QTest::newRow("not a number") << "abc" << false << -1.0;
        QTest::newRow("more than owed, refused") << "600" << false << -1.0;
        QTest::newRow("more than owed, confirmed") << "600" << true << 600.0;
        // The edge of the confirmation rule: 500 is owed and 500 paid, which must go through
        // without a question.
        QTest::newRow("exactly owed") << "500" << false << 500.0;
    }
    // Both outcomes share one body. A refused row ends in the catch block after the digest check;
    // an accepted row goes on to compare the amounts and then deletes the payment again.
    void partPayments()
    {
        QFETCH(QString, amount);
        QFETCH(bool, answer);
        QFETCH(double, added);
        BillingEstate e;
        const QString z =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("500")));
        const QString before = tvtest::databaseDigest(e.db);
        qint64 id = 0;
        try {
            id = addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), amount,
                                QStringLiteral("还款"), QStringLiteral("2024-06-05"), e.op,
                                tvtest::answer(answer));
            // Runs only if the payment went through, so it fails a row that expected a refusal.
            // The text after the condition is what the failure report shows.
            QVERIFY2(added >= 0, "accepted");
        } catch (const Error &) {
            QVERIFY2(added < 0, "refused");
            QCOMPARE(tvtest::databaseDigest(e.db), before);
            return;
        }
        const Money part = Money::fromDouble(added);
        // Received and unpaid move by the same amount in opposite directions. In the confirmed row
        // of 600 they become 1100 and -100, so an overpayment is stored as a negative unpaid
        // amount and not cut off at 0.
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 500_yuan + part);
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 500_yuan - part);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), 500_yuan + part);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 500_yuan - part);
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Rent, z), part);
        // Reads the table without a condition, which works because the payment just made is its
        // only row.
        QCOMPARE(scalar(e.db, QStringLiteral("select czy from x_hkb")).toString(), QStringLiteral("管理员"));
        deletePartPayment(e.db, ChargeKind::Rent, id, e.op);
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 500.0_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 500.0_yuan);
        QCOMPARE(e.count(QStringLiteral("x_hkb")), 0);
    }

    // Settling what is owed to the cent asks nothing, also when the stored rest has a half cent.
    void settlingTheRestToTheCentAsksNothing()
    {
        BillingEstate e;
        // 800.75 is chosen so that the two halves written below, 400.375 each, still add up to the
        // amount due.
        const QString z = e.save(ChargeKind::Rent,
                                 BillingEstate::rentForm(QStringLiteral("800.75"), QStringLiteral("400")));
        // A half cent as older versions stored it: every write now rounds to cents, so only
        // SQL can leave it.
        exec(e.db, QStringLiteral("update zf_fjsfmxb set ssje = 400.375, wsje = 400.375 where zdlsh = :z"),
             {{QStringLiteral("z"), z}});
        // The summary gets the same half cent as the line, so the two agree before the payment is
        // made.
        exec(e.db, QStringLiteral("update zf_fjsfhzb set ssje = 400.375, wsje = 400.375 where zdlsh = :z"),
             {{QStringLiteral("z"), z}});
        // 400.38 is half a cent more than the stored 400.375. Compared directly it would count as
        // overpaying and ask, and the answer false would refuse it. The owed amount must first be
        // rounded: 40037.5 cents is a tie and goes to the even 40038.
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), QStringLiteral("400.38"),
                       QStringLiteral("结清"), QStringLiteral("2024-06-05"), e.op, tvtest::answer(false));
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Rent, z), 400.38_yuan);
    }

    void partPaymentNeedsACollectedLine()
    {
        BillingEstate e;
        // The line is saved as not paid, so it has no collection yet. Part payments only continue
        // a collection, and the message sends the operator to the button that starts one.
        const QString z = e.save(ChargeKind::Property, BillingEstate::propertyForm(QStringLiteral("100"),
                                                                                   QStringLiteral("0"), kNo));
        try {
            addPartPayment(e.db, ChargeKind::Property, tvtest::shownLine(e.db, z), QStringLiteral("10"), {},
                           QStringLiteral("2024-06-05"), e.op);
            QFAIL("accepted");
        } catch (const Error &err) {
            QCOMPARE(err.message(), QStringLiteral("请先收租金(点击软件界面上的“收物业费”按钮！)"));
        }
        // The kind of the screen must be the kind of the line.
        QVERIFY_THROWS_EXCEPTION(Error, addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z),
                                                       QStringLiteral("10"), {}, QStringLiteral("2024-06-05"),
                                                       e.op));
    }

    // A deposit is received whole and refunded, an other charge is received whole: a part
    // payment on either is refused for that reason (not as a line that is gone), and nothing
    // is written.
    void partPaymentOnAKindWithoutOne_data()
    {
        QTest::addColumn<ChargeKind>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("deposit") << ChargeKind::Deposit
                                 << QStringLiteral("押金是全额收取的，不能还款；退还押金请用“新增退保证金”！");
        QTest::newRow("other") << ChargeKind::Other << QStringLiteral("其它收费收款时收取全部金额，不能还款！");
    }
    void partPaymentOnAKindWithoutOne()
    {
        QFETCH(ChargeKind, kind);
        QFETCH(QString, reason);
        BillingEstate e;
        ChargeForm f = formOf(kind);
        // The line is marked as received with a date, so it cannot be refused for being
        // uncollected. Only the kind is left as a reason.
        f.sfsk = kYes;
        f.sfrq = QStringLiteral("2024-06-01");
        const QString z = e.save(kind, f);
        QVERIFY(!z.isEmpty());
        const QString before = tvtest::databaseDigest(e.db);
        // Adding and deleting must give the same reason. No part payment was made here, so the id
        // 1 refers to nothing; getting the reason for the kind shows that it is checked before the
        // id is looked up.
        for (const auto &attempt : std::initializer_list<std::function<void()>>{
                 [&] {
                     addPartPayment(e.db, kind, tvtest::shownLine(e.db, z), QStringLiteral("10"), {},
                                    QStringLiteral("2024-06-05"), e.op, tvtest::answer(true));
                 },
                 [&] { deletePartPayment(e.db, kind, 1, e.op); }}) {
            try {
                attempt();
                QFAIL("accepted");
            } catch (const Error &err) {
                QCOMPARE(err.message(), reason);
            }
        }
        QCOMPARE(tvtest::databaseDigest(e.db), before);
    }

    // Refunds: 300 of 1000 leaves 700/300 with a negative line; deleting restores 1000/0.
    void refunds()
    {
        BillingEstate e;
        const QString d = e.save(ChargeKind::Deposit, BillingEstate::depositForm());
        // The result carries two keys: refundLine is the number of the negative charge line,
        // refundId the key that deleteRefund needs. The last argument sets the current day, which
        // keeps the test independent of the clock.
        const RefundResult r =
            refundDeposit(e.db, tvtest::shownLine(e.db, d), QStringLiteral("300"), QStringLiteral("退一部分"),
                          QStringLiteral("2024-07-03"), e.op, {}, QDate(2024, 7, 3));
        QCOMPARE(e.lineValue(d, QStringLiteral("wtyjje")), 700.0_yuan);
        QCOMPARE(e.lineValue(d, QStringLiteral("ytyjje")), 300.0_yuan);
        // The refund is a charge line of its own with money going out: -300 received and -300 as
        // price, but 0 due, so it creates no debt. Its month, 7, fits the refund day in July.
        QCOMPARE(e.lineValue(r.refundLine, QStringLiteral("ssje")), -300.0_yuan);
        QCOMPARE(e.lineDecimal(r.refundLine, QStringLiteral("dj")), -300.0);
        QCOMPARE(e.lineValue(r.refundLine, QStringLiteral("ysfje")), 0.0_yuan);
        QCOMPARE(e.lineDecimal(r.refundLine, QStringLiteral("yf")), 7.0);
        QCOMPARE(e.lineText(r.refundLine, QStringLiteral("bzsm")), QStringLiteral("退押金"));
        QCOMPARE(e.summaryValue(r.refundLine, QStringLiteral("ssje")), -300.0_yuan);
        // The refund record links both lines: djh holds the deposit's number and yjbh the number
        // of the refund line.
        QCOMPARE(scalar(e.db, QStringLiteral("select yjbh from zf_yjtkb where djh = :d"),
                        {{QStringLiteral("d"), d}})
                     .toString(),
                 r.refundLine);

        // A refund line is not a deposit to refund, and changes only through the refund list.
        QVERIFY_THROWS_EXCEPTION(Error,
                                 refundDeposit(e.db, tvtest::shownLine(e.db, r.refundLine),
                                               QStringLiteral("1"), {}, QStringLiteral("2024-07-03"), e.op));
        // Deleting the line directly would leave the refund record and the deposit's refunded
        // amount behind. The refund has to be undone through deleteRefund, which handles all of
        // them together.
        QVERIFY_THROWS_EXCEPTION(Error, deleteLine(e.db, ChargeKind::Deposit, r.refundLine, e.op));
        ChargeForm edit = BillingEstate::depositForm();
        edit.zdlsh = r.refundLine;
        QVERIFY_THROWS_EXCEPTION(Error, e.save(ChargeKind::Deposit, edit, SaveMode::Edit));
        // A deposit with refunds cannot be deleted.
        QVERIFY_THROWS_EXCEPTION(Error, deleteLine(e.db, ChargeKind::Deposit, d, e.op));
        // More than is left asks first.
        QVERIFY_THROWS_EXCEPTION(Error,
                                 refundDeposit(e.db, tvtest::shownLine(e.db, d), QStringLiteral("800"), {},
                                               QStringLiteral("2024-07-03"), e.op, tvtest::answer(false)));
        QVERIFY_THROWS_EXCEPTION(Error,
                                 refundDeposit(e.db, tvtest::shownLine(e.db, QString()), QStringLiteral("8"),
                                               {}, QStringLiteral("2024-07-03"), e.op));

        // Undoes the refund as a whole: the deposit gets its 300 back, and the record, the
        // negative line and its summary disappear. One line and one summary remain, those of the
        // deposit.
        deleteRefund(e.db, r.refundId, e.op);
        QCOMPARE(e.lineValue(d, QStringLiteral("wtyjje")), 1000.0_yuan);
        QCOMPARE(e.lineValue(d, QStringLiteral("ytyjje")), 0.0_yuan);
        QCOMPARE(e.count(QStringLiteral("zf_yjtkb")), 0);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 1);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfhzb")), 1);
        // The same call was refused above while a refund existed. It succeeds now only because the
        // refund was deleted first.
        deleteLine(e.db, ChargeKind::Deposit, d, e.op);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 0);
    }

    void deleteRentLine()
    {
        BillingEstate e;
        const QString z =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("500")));
        // The second line shows that the deletion stays within its own number. It must keep its
        // line, its summary and its part payment.
        const QString other = e.save(ChargeKind::Rent, BillingEstate::rentForm());
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), QStringLiteral("100"), {},
                       QStringLiteral("2024-06-05"), e.op);
        // This line is already received in full, so even 1 more is above what is owed and needs
        // the confirming answer.
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, other), QStringLiteral("1"), {},
                       QStringLiteral("2024-06-05"), e.op, tvtest::answer(true));
        deleteLine(e.db, ChargeKind::Rent, z, e.op);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 1);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfhzb")), 1);
        // Each of the two lines had one part payment. The one left belongs to the other line; the
        // deleted line took its own with it.
        QCOMPARE(e.count(QStringLiteral("x_hkb")), 1);
        QVERIFY_THROWS_EXCEPTION(Error, deleteLine(e.db, ChargeKind::Rent, z, e.op));
    }

    // Marking paid: unpaid lines are collected, a collected rest becomes a part payment,
    // settled lines and lines outside the selection stay as they are; a selection that owes
    // nothing is refused.
    void markPaidScopes()
    {
        // Sets up one line for each case: nothing paid, 35.5 still owed, settled, another region,
        // and another kind. Every later count follows from which of these a selection reaches.
        BillingEstate e;
        const QString open =
            e.save(ChargeKind::Property,
                   BillingEstate::propertyForm(QStringLiteral("300"), QStringLiteral("0"), kNo));
        const QString rest = e.save(
            ChargeKind::Property, BillingEstate::propertyForm(QStringLiteral("100"), QStringLiteral("64.5")));
        const QString done = e.save(
            ChargeKind::Property, BillingEstate::propertyForm(QStringLiteral("100"), QStringLiteral("100")));
        ChargeForm westForm = BillingEstate::propertyForm(QStringLiteral("50"), QStringLiteral("0"), kNo);
        westForm.htbh = QStringLiteral("HT2");
        westForm.ssqy = tvtest::kWest;
        const QString west = e.save(ChargeKind::Property, westForm);
        const QString rent = e.save(ChargeKind::Rent,
                                    BillingEstate::rentForm(QStringLiteral("100"), QStringLiteral("0"), kNo));

        // Ticked lines only.
        QCOMPARE(markPaid(e.db, chargeScreenLines(e.db, ChargeKind::Property, ChargeFilter{}, QStringList{west}),
                          QDate(2024, 6, 9), e.op),
                 1);
        QCOMPARE(e.lineText(west, QStringLiteral("sfsk")), kYes);
        QCOMPARE(e.lineText(open, QStringLiteral("sfsk")), kNo);

        // Every listed line of an operator of one region.
        Operator east = e.op;
        // Narrows a copy of the operator to the east. With no ticked list, the selection covers
        // every listed line, and the operator's region then limits what is marked.
        east.region = tvtest::kEast;
        const QString doneBefore = tvtest::databaseDigest(e.db);
        // Two lines count: the open one and the one with a rest. The settled line owes nothing,
        // the west line is outside the region, and the rent line is of another kind.
        QCOMPARE(markPaid(e.db, chargeScreenLines(e.db, ChargeKind::Property, ChargeFilter{}, std::nullopt),
                          QDate(2024, 6, 10), east),
                 2);
        QCOMPARE(e.lineText(open, QStringLiteral("sfsk")), kYes);
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select sfrq from zf_fjsfhzb where zdlsh = :z"),
                               {{QStringLiteral("z"), open}})),
                 QDate(2024, 6, 10));
        QCOMPARE(e.lineValue(open, QStringLiteral("ssje")), 300.0_yuan);
        QCOMPARE(e.lineText(open, QStringLiteral("skr")), QStringLiteral("管理员"));
        QCOMPARE(e.summaryValue(open, QStringLiteral("wsje")), 0.0_yuan);
        QCOMPARE(e.lineValue(rest, QStringLiteral("ssje")), 100.0_yuan);
        QCOMPARE(e.summaryValue(rest, QStringLiteral("wsje")), 0.0_yuan);
        // The rest is 100 - 64.5 = 35.5 and is recorded as a part payment because the line was
        // already collected. The open line was collected directly, which is why the table holds
        // only this one row.
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Property, rest), 35.5_yuan);
        QCOMPARE(e.count(QStringLiteral("x_hkbwy")), 1);
        QCOMPARE(e.lineValue(done, QStringLiteral("ssje")), 100.0_yuan);
        QCOMPARE(e.lineText(rent, QStringLiteral("sfsk")), kNo);
        QCOMPARE(e.lineValue(west, QStringLiteral("ssje")), 50.0_yuan);
        // Nothing left to mark: refused as such, nothing changes.
        const QString after = tvtest::databaseDigest(e.db);
        // Shows that the digest reacts to real changes. Without it, the equality at the end would
        // also hold for a digest that never changed.
        QVERIFY(after != doneBefore);
        QCOMPARE(tvtest::refusal([&] {
                     markPaid(e.db, chargeScreenLines(e.db, ChargeKind::Property, ChargeFilter{}, std::nullopt),
                              QDate(2024, 6, 11), e.op);
                 }),
                 kLinesPaidUpMessage);
        QCOMPARE(tvtest::databaseDigest(e.db), after);
    }

    // Part payments, refunds and marking paid change a stored amount in the statement itself;
    // what they leave is a cent value on both engines. On SQLite's REAL columns 0.05 - 0.02 - 0.03
    // once left 0.0000000000000000035 owing, and marking the line paid then recorded a part
    // payment of 0.00 where it should refuse a line paid up.
    void amountsStayInCents()
    {
        BillingEstate e;
        // Nothing has been received, but the form still counts as collected because kNo is not
        // passed. That is what allows the part payments that follow.
        const QString paidUp = e.save(ChargeKind::Property,
                                      BillingEstate::propertyForm(QStringLiteral("0.05"), QStringLiteral("0")));
        // The line is read again for every payment. Each payment changes it, so a reading from
        // before the loop would be refused as stale the second time.
        for (const QString &a : {QStringLiteral("0.02"), QStringLiteral("0.03")})
            addPartPayment(e.db, ChargeKind::Property, tvtest::shownLine(e.db, paidUp), a, {},
                           QStringLiteral("2024-06-05"), e.op);
        QCOMPARE(tvtest::amountsOffCents(e.db), QString());
        QCOMPARE(tvtest::refusal([&] {
                     markPaid(e.db,
                              chargeScreenLines(e.db, ChargeKind::Property, ChargeFilter{}, QStringList{paidUp}),
                              QDate(2024, 6, 9), e.op);
                 }),
                 kLinesPaidUpMessage);
        // Only the two payments made above. A third row would mean that marking had recorded a
        // payment for a leftover smaller than a cent.
        QCOMPARE(e.count(QStringLiteral("x_hkbwy")), 2);

        // Paid in pieces and given back; then paid in part and the rest marked paid.
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("0.3"), QStringLiteral("0")));
        QList<qint64> ids;
        for (const QString &a : {QStringLiteral("0.1"), QStringLiteral("0.2")})
            ids << addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, rent), a, {},
                                  QStringLiteral("2024-06-05"), e.op);
        QCOMPARE(tvtest::amountsOffCents(e.db), QString());
        // Giving the money back uses the same kind of arithmetic in the other direction, so the
        // unpaid amount has to return to exactly 0.3.
        for (const qint64 id : ids)
            deletePartPayment(e.db, ChargeKind::Rent, id, e.op);
        QCOMPARE(tvtest::amountsOffCents(e.db), QString());
        QCOMPARE(e.lineValue(rent, QStringLiteral("wsje")), 0.3_yuan);
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, rent), QStringLiteral("0.1"), {},
                       QStringLiteral("2024-06-05"), e.op);
        // Here the rest of 0.2 is worked out by markPaid and not typed in, so the rounding has to
        // hold on that path as well.
        QCOMPARE(markPaid(e.db, chargeScreenLines(e.db, ChargeKind::Rent, ChargeFilter{}, QStringList{rent}),
                          QDate(2024, 6, 9), e.op),
                 1);
        QCOMPARE(tvtest::amountsOffCents(e.db), QString());
        QCOMPARE(e.summaryValue(rent, QStringLiteral("ssje")), 0.3_yuan);

        // A deposit refunded in pieces, and the refunds deleted.
        const QString deposit = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("0.3")));
        // The refund ids are kept because refunds are deleted by id. Refunding 0.1 and 0.2 must
        // leave exactly 0 of the 0.3, and deleting both must bring back the full amount.
        QList<qint64> refunds;
        for (const QString &a : {QStringLiteral("0.1"), QStringLiteral("0.2")})
            refunds << refundDeposit(e.db, tvtest::shownLine(e.db, deposit), a, {}, QStringLiteral("2024-07-03"),
                                     e.op, {}, QDate(2024, 7, 3))
                           .refundId;
        QCOMPARE(tvtest::amountsOffCents(e.db), QString());
        QCOMPARE(e.lineValue(deposit, QStringLiteral("wtyjje")), 0.0_yuan);
        for (const qint64 id : refunds)
            deleteRefund(e.db, id, e.op);
        QCOMPARE(tvtest::amountsOffCents(e.db), QString());
        QCOMPARE(e.lineValue(deposit, QStringLiteral("wtyjje")), 0.3_yuan);
    }

    // Two seats pay one line at the same moment. The seat that waits for the other's lock finds
    // the line no longer what its dialog showed and is refused; paid again on the line as it is
    // now, both payments count.
    void concurrentPartPayments()
    {
        // One transaction holds the line with an uncommitted payment while a second thread tries
        // to pay it. The test controls the order: pay, wait until the other seat is blocked,
        // commit, then look at what the other seat got.
        BillingEstate e;
        const QString z =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("100")));
        const QString seat = QStringLiteral("second_seat");
        {
            // The outer transaction keeps the payment made inside it uncommitted, so the line
            // stays locked until commit is called below.
            Transaction held(e.db);
            addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), QStringLiteral("100"), {},
                           QStringLiteral("2024-06-05"), e.op);
            QString otherError;
            // Written by one thread and polled by the other, so it has to be atomic. It only says
            // that the connection is open, not that the seat is already waiting.
            std::atomic<bool> started = false;
            std::thread other([&] {
                {
                    // The connection is opened inside the thread because Qt allows a database
                    // connection to be used only from the thread that created it. The extra braces
                    // end the life of db2 before removeDatabase, which expects no handle to be
                    // left.
                    QSqlDatabase db2 = e.dm.openSecondSeat(seat);
                    started = true;
                    try {
                        addPartPayment(db2, ChargeKind::Rent, tvtest::shownLine(db2, z),
                                       QStringLiteral("250"), {}, QStringLiteral("2024-06-05"), e.op);
                    } catch (const Error &err) {
                        otherError = err.message();
                    }
                    forgetStatements(db2);
                    db2.close();
                }
                QSqlDatabase::removeDatabase(seat);
            });
            // The other seat reads and waits for the line.
            QTRY_VERIFY(started.load());
            // The commit must not come before the second seat is blocked. Otherwise that seat
            // could read the line after the first payment, and its own payment would be accepted
            // instead of refused.
            QTRY_VERIFY_WITH_TIMEOUT(tvtest::anotherSeatWaits(e.db), 10000);
            held.commit();
            // Joining comes before otherError is read. The other thread writes that string without
            // a lock, and the join is what makes reading it here well defined.
            other.join();
            QCOMPARE(otherError, kLineChangedMessage);
        }
        // Only the first payment counts so far: 100 + 100 = 200. The refused 250 left nothing
        // behind.
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 200.0_yuan);
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), QStringLiteral("250"), {},
                       QStringLiteral("2024-06-05"), e.op);
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 450.0_yuan);
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 550.0_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), 450.0_yuan);
        // The sum holds the two later payments, 100 and 250. The first 100 was received when the
        // line was saved and is not a part payment, which is why 450 is received in total.
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Rent, z), 350.0_yuan);
    }

    // The unpaid amount is the amount due less the amount received, whatever was typed; a
    // received amount above the amount due asks first.
    void unpaidIsDueLessReceived_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("typedUnpaid");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<double>("unpaid"); // -1: refused, nothing written
        // The typed 100 is ignored, and 10000 - 4000 = 6000 is stored. No question is asked about
        // the difference, as the answer is false and the save is still accepted.
        QTest::newRow("part received, other rest typed") << "4000" << "100" << false << 6000.0;
        QTest::newRow("nothing typed") << "2500.5" << "" << false << 7499.5;
        QTest::newRow("overpaid, refused") << "10500" << "0" << false << -1.0;
        // A confirmed overpayment is stored as it is: 10000 - 10500 = -500. The unpaid amount is
        // allowed to go below 0.
        QTest::newRow("overpaid, confirmed") << "10500" << "0" << true << -500.0;
    }
    void unpaidIsDueLessReceived()
    {
        QFETCH(QString, received);
        QFETCH(QString, typedUnpaid);
        QFETCH(bool, answer);
        QFETCH(double, unpaid);
        BillingEstate e;
        const QString z =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("10000"), QStringLiteral("0"), kNo));
        ChargeForm f = BillingEstate::rentForm(QStringLiteral("10000"), received);
        f.zdlsh = z;
        f.wsje = typedUnpaid;
        const QString before = tvtest::databaseDigest(e.db);
        try {
            saveCharge(e.db, ChargeKind::Rent, SaveMode::Collect, tvtest::shownLine(e.db, f.zdlsh), f, e.op,
                       tvtest::answer(answer));
            // Compares with exactly -1 and not with the sign, because a negative unpaid amount is
            // a valid result here: the confirmed overpayment expects -500.
            QVERIFY2(unpaid != -1.0, "accepted");
        } catch (const Error &err) {
            QVERIFY2(unpaid == -1.0, qPrintable(err.message()));
            QCOMPARE(tvtest::databaseDigest(e.db), before);
            return;
        }
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), Money::fromDouble(unpaid));
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), Money::fromDouble(unpaid));
        // The rule behind all rows: received and unpaid always add up to the amount due, also when
        // one of them is negative.
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")) + e.lineValue(z, QStringLiteral("wsje")), 10000.0_yuan);
    }

    // Every amount is stored to the cent: a fee by area of 33.33 m² at 8.125 is 270.81, and
    // settling its rest leaves nothing below a cent behind.
    void amountsAreStoredToTheCent()
    {
        BillingEstate e;
        // The exact product, 33.33 × 8.125 = 270.80625, is given as the amount due. It must be
        // stored as 270.81 in the line and the summary, while area and price keep their own
        // digits.
        ChargeForm f = BillingEstate::propertyForm(QStringLiteral("270.80625"), QStringLiteral("0"), kNo);
        f.sl = QStringLiteral("33.33");
        f.dj = QStringLiteral("8.125");
        f.syfs = QStringLiteral("1");
        const QString z = e.save(ChargeKind::Property, f);
        QCOMPARE(e.lineValue(z, QStringLiteral("ysfje")), 270.81_yuan);
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 270.81_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ysfje")), 270.81_yuan);
        QCOMPARE(e.lineDecimal(z, QStringLiteral("dj")), 8.125); // a price keeps its decimals
        QCOMPARE(e.lineDecimal(z, QStringLiteral("sl")), 33.33);
        // Collected with a part, the rest settled ("结清" pays what the list shows as owed).
        ChargeForm c = f;
        c.zdlsh = z;
        c.sfsk = kYes;
        // 100.004 is stored as 100.00, and the rest is taken from the rounded values: 270.81 -
        // 100.00 = 170.81. Subtracting the typed values would leave 170.80225.
        c.ssje = QStringLiteral("100.004");
        c.sfrq = QStringLiteral("2024-06-03");
        saveCharge(e.db, ChargeKind::Property, SaveMode::Collect, tvtest::shownLine(e.db, c.zdlsh), c, e.op,
                   tvtest::answer(false));
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 100.0_yuan);
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 170.81_yuan);
        // Pays exactly the text formatted from the stored rest, with the answer false. If
        // formatting and storage rounded differently, this would either ask a question or leave a
        // remainder.
        addPartPayment(e.db, ChargeKind::Property, tvtest::shownLine(e.db, z),
                       formatAmount(e.lineValue(z, QStringLiteral("wsje"))), QStringLiteral("结清"),
                       QStringLiteral("2024-06-05"), e.op, tvtest::answer(false));
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 0.0_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 0.0_yuan);
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 270.81_yuan);
    }

    // Edit and collect change the stored line in place: its id and every column the dialog does
    // not show (generation marks, the contract's units, the period counter) stay.
    void editAndCollectKeepTheLine_data()
    {
        QTest::addColumn<ChargeKind>("kind");
        // The mode travels as a plain int and is cast back to SaveMode when the line is saved.
        // Four kinds and two modes give eight rows.
        QTest::addColumn<int>("mode");
        for (ChargeKind k : {ChargeKind::Rent, ChargeKind::Deposit, ChargeKind::Property, ChargeKind::Other})
            for (SaveMode m : {SaveMode::Edit, SaveMode::Collect})
                QTest::addRow("%d %s", int(k), m == SaveMode::Edit ? "edit" : "collect") << k << int(m);
    }
    void editAndCollectKeepTheLine()
    {
        QFETCH(ChargeKind, kind);
        QFETCH(int, mode);
        BillingEstate e;
        ChargeForm f = formOf(kind);
        // The line starts unpaid in every kind, so collecting it afterwards is a real change and
        // not a repeat of what is stored.
        f.sfsk = kNo;
        f.ssje = QStringLiteral("0");
        f.sfrq.clear();
        const QString z = e.save(kind, f);
        // What a contract's schedule and the monthly generation write beside the dialog's fields.
        exec(e.db,
             QStringLiteral("update zf_fjsfmxb set zdsc = :t, ydsc = :t, zqyf = '3', qtbzsm = 'A-101;A-102;X', "
                            "djn = '7', dgfjbh = 'D' where zdlsh = :z"),
             {{QStringLiteral("t"), true}, {QStringLiteral("z"), z}});
        // Taken after the SQL update, and used twice: as the reference for the comparison, and as
        // the version the save checks. A record from before the update would make the save stale.
        const QSqlRecord before = tvtest::lineRecord(e.db, z);
        ChargeForm g = f;
        g.zdlsh = z;
        g.sfsk = kYes;
        g.ssje = g.ysfje;
        g.sfrq = QStringLiteral("2024-06-04");
        g.bzsm = kind == ChargeKind::Other ? f.bzsm : QStringLiteral("改过");
        saveCharge(e.db, kind, SaveMode(mode), lineVersion(before), g, e.op, tvtest::answer(true));
        const QSqlRecord after = tvtest::lineRecord(e.db, z);
        // An unchanged iid shows that the row was updated and not deleted and inserted again.
        // Values are compared as text, so the column types of the engines do not matter.
        for (const char *column : {"iid", "zdsc", "ydsc", "zqyf", "qtbzsm", "djn", "dgfjbh", "fylx", "fjbh"})
            QCOMPARE(after.value(QString::fromLatin1(column)).toString(),
                     before.value(QString::fromLatin1(column)).toString());
        QCOMPARE(after.value(QStringLiteral("sfsk")).toString(), kYes);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), tvtest::amount(after.value(QStringLiteral("ssje"))));
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 1);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfhzb")), 1);
    }

    // Every write action commits whole or changes nothing.
    void allOrNothing_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *a : {"new rent", "edit rent", "collect rent", "edit property", "new property",
                              "new deposit", "part payment",
                              "delete part payment", "refund", "delete refund", "delete line", "mark paid"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    // First stores everything that any of the actions could need, then wraps the chosen action in
    // run without calling it. The helper receives the database and the action and decides when to
    // run it.
    void allOrNothing()
    {
        QFETCH(QString, action);
        BillingEstate e;
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("500")));
        const qint64 pp = addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, rent),
                                         QStringLiteral("100"), {}, QStringLiteral("2024-06-05"), e.op);
        const QString deposit = e.save(ChargeKind::Deposit, BillingEstate::depositForm());
        const RefundResult refund =
            refundDeposit(e.db, tvtest::shownLine(e.db, deposit), QStringLiteral("100"), {},
                          QStringLiteral("2024-06-05"), e.op);
        // Together with the next property line this gives markPaid both of its cases: an unpaid
        // line to collect, and a collected one with 100 still owed that becomes a part payment.
        e.save(ChargeKind::Property,
               BillingEstate::propertyForm(QStringLiteral("300"), QStringLiteral("0"), kNo));
        const QString propertyLine =
            e.save(ChargeKind::Property, BillingEstate::propertyForm(QStringLiteral("300"), QStringLiteral("200")));
        const auto yes = tvtest::answer(true);
        std::function<void()> run;
        if (action == QLatin1String("new rent"))
            run = [&] { e.save(ChargeKind::Rent, BillingEstate::rentForm()); };
        else if (action == QLatin1String("edit rent"))
            run = [&] {
                ChargeForm f = BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("700"));
                f.zdlsh = rent;
                // The later end date makes the edit move the contract's units as well as the line
                // and its summary, so more tables take part in the one action.
                f.jsrq = QStringLiteral("2024-12-31");
                e.save(ChargeKind::Rent, f, SaveMode::Edit);
            };
        else if (action == QLatin1String("collect rent"))
            run = [&] {
                ChargeForm f = BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("900"));
                f.zdlsh = rent;
                e.save(ChargeKind::Rent, f, SaveMode::Collect);
            };
        else if (action == QLatin1String("edit property"))
            run = [&] {
                ChargeForm f = BillingEstate::propertyForm(QStringLiteral("300"), QStringLiteral("250"));
                f.zdlsh = propertyLine;
                e.save(ChargeKind::Property, f, SaveMode::Edit);
            };
        else if (action == QLatin1String("new property"))
            run = [&] { e.save(ChargeKind::Property, BillingEstate::propertyForm()); };
        else if (action == QLatin1String("new deposit"))
            run = [&] { e.save(ChargeKind::Deposit, BillingEstate::depositForm()); };
        else if (action == QLatin1String("part payment"))
            run = [&] {
                addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, rent), QStringLiteral("10"),
                               {}, QStringLiteral("2024-06-05"), e.op, yes);
            };
        else if (action == QLatin1String("delete part payment"))
            run = [&] { deletePartPayment(e.db, ChargeKind::Rent, pp, e.op); };
        else if (action == QLatin1String("refund"))
            run = [&] {
                refundDeposit(e.db, tvtest::shownLine(e.db, deposit), QStringLiteral("10"), {},
                              QStringLiteral("2024-06-05"), e.op, yes);
            };
        else if (action == QLatin1String("delete refund"))
            run = [&] { deleteRefund(e.db, refund.refundId, e.op); };
        else if (action == QLatin1String("delete line"))
            run = [&] { deleteLine(e.db, ChargeKind::Rent, rent, e.op); };
        else
            run = [&] {
                markPaid(e.db, chargeScreenLines(e.db, ChargeKind::Property, ChargeFilter{}, std::nullopt),
                         QDate(2024, 6, 9), e.op);
            };
        QVERIFY(tvtest::checkAllOrNothing(e.db, run) > 1);
    }
};

// Generates the main function that runs the class. The moc output has to be included below it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestChargeStore)
#include "tst_chargestore.moc"
