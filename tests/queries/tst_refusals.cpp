// Every refusal about a field in the queries' data code (queries/data/refusedfields.h), refused
// through each screen that calls the refusing function: the finance entry, the finance list and
// statistics, the charge summary, the summary by contract, the meter query and the occupancy.
// The message shows and the cursor is in the control of that field. A field of the table that no
// screen refuses, or a refusal whose field the table lacks, fails the walk.
#include "support/refusalwalk.h"
#include "support/testdb.h"

#include "core/data/logincontext.h"
#include "core/ui/datefield.h"
#include "queries/data/refusedfields.h"
#include "queries/finance.h"
#include "queries/occupancyscreen.h"
#include "queries/summaryscreens.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tv;
using namespace tv::queries;
using namespace tv::queries::fields;
using tvtest::RefusalOutcome;

namespace {

// The region of the one stored unit. The finance entry cases pass it wherever the region is not
// the thing refused.
const QString kEast = QStringLiteral("东区");

// The surroundings of one case: a database with a single unit in kEast, and prompts answered
// without an operator. It is built before the screen and outlives it, as the runners below create
// their screen on the stack from o.dm.
struct Office {
    tvtest::TestDataModule dm;
    Office()
    {
        tv::exec(dm.db(), QStringLiteral("insert into zf_fjb (fjbh, fjmc, ssqy) values ('A1', 'a', :e)"),
                 {{QStringLiteral("e"), kEast}});
        tvtest::answerPrompts();
    }
};

using Case = tvtest::RefusalCase<Office>;

// The finance entry: an income (or an expense) of `amount` on `date` in `region`.
RefusalOutcome entry(Office &o, const QString &field, bool income, const QString &amount, const QString &date,
                     const QString &region)
{
    // The dialog holds two groups with the same fields, one for income and one for expense. The
    // flag picks the control of the same group at each step, so a case fills and saves one group
    // and leaves the other untouched.
    TFormxzcw d(o.dm.db());
    (income ? d.ComboBox1 : d.ComboBox2)->setEditText(QStringLiteral("租金"));
    (income ? d.Edit1 : d.Edit3)->setText(amount);
    (income ? d.Edit2 : d.Edit4)->setText(date);
    QComboBox *box = income ? d.ComboBox3 : d.ComboBox4;
    // findText gives -1 for a text the box does not list, and setCurrentIndex(-1) leaves nothing
    // selected. The case without a region passes an empty string to get there.
    box->setCurrentIndex(box->findText(region));
    // The field is the one of the group (income or expense) the operator saved.
    QPushButton *save = income ? d.spSkinButton3 : d.spSkinButton1;
    // The field is looked for under the parent of the region box, not under the whole dialog,
    // since both groups have an amount, a date and a region and the other group's control would be
    // the wrong answer.
    return tvtest::refusalOutcome(box->parentWidget(), field, [&] { save->click(); });
}

// The finance list, or its statistics, dated from `from` to `to`.
RefusalOutcome ledger(Office &o, const QString &field, const QString &from, const QString &to)
{
    TFormcwgl s(o.dm.db());
    // Of the screens walked here, this is the one whose rights the test sets itself, before the
    // search button is clicked.
    s.setRights(QStringLiteral("所有"));
    s.Edit1->setText(from);
    s.Edit2->setText(to);
    return tvtest::refusalOutcome(&s, field, [&] { s.spSkinButton3->click(); });
}

// The same two dates as in ledger(), but refused by ledgerStatistics, so the table needs cases of
// its own for this dialog.
RefusalOutcome statistics(Office &o, const QString &field, const QString &from, const QString &to)
{
    TFormfltj d(o.dm.db());
    d.Edit1->setText(from);
    d.Edit2->setText(to);
    return tvtest::refusalOutcome(&d, field, [&] { d.BitBtn1->click(); });
}

// The outcome is taken inside the call, while the screen still exists; the screen is destroyed
// when the runner returns.
RefusalOutcome summary(Office &o, const QString &field, const QString &from, const QString &to)
{
    TFormsfhzcx s(o.dm.db());
    s.Edit2->setText(from);
    s.Edit3->setText(to);
    return tvtest::refusalOutcome(&s, field, [&] { s.spSkinButton3->click(); });
}

// 汇总明细查询: dates, year and month as typed.
RefusalOutcome totals(Office &o, const QString &field, const QString &from, const QString &to, const QString &year,
                      const QString &month)
{
    // The dates, the year and the month are all set, also when empty. A case fills only what it is
    // about: the year case passes two empty dates and an empty month, which shows that those are
    // not refused ahead of the year.
    TFormhzmxcx s(o.dm.db());
    s.Edit2->setText(from);
    s.Edit3->setText(to);
    s.Edit5->setText(year);
    s.Edit6->setText(month);
    return tvtest::refusalOutcome(&s, field, [&] { s.spSkinButton3->click(); });
}

// Year and month are separate texts and the cases fill one at a time: "x" as the year with an
// empty month must be refused for the year, and the other way round for the month.
RefusalOutcome meters(Office &o, const QString &field, const QString &year, const QString &month)
{
    TFormsdcx s(o.dm.db());
    s.Edit2->setText(year);
    s.Edit3->setText(month);
    return tvtest::refusalOutcome(&s, field, [&] { s.spSkinButton3->click(); });
}

// This screen needs the workstation's local database besides the main one. The month goes in as
// edit text, so that a value such as "13" or an empty one can be entered whether or not the box
// lists it.
RefusalOutcome occupancy(Office &o, const QString &field, const QString &year, const QString &month)
{
    TFormzcxxgl s(o.dm.db(), o.dm.local());
    s.Edit1->setText(year);
    s.ComboBox1->setEditText(month);
    return tvtest::refusalOutcome(&s, field, [&] { s.BitBtn5->click(); });
}

// The message begins with the caption of the refused field, so the same check reads differently by
// screen: "日期从" gives "日期从不是正确的日期…", while the summary by contract passes "登记日期从".
QString notADate(const QString &caption)
{
    return caption + QStringLiteral("不是正确的日期（格式为yyyy-mm-dd）！");
}

// Built once, on the first call, and never changed after. The rows carry an index into this list
// and the test keeps a reference to an element, so both the order and the storage have to stay the
// same for the whole run.
const QList<Case> &cases()
{
    static const QList<Case> list = [] {
        // "2024-02-30" has the right shape but is no day of the calendar, as February 2024 ends on
        // the 29th. "2024-03-01" is a valid date before "2024-03-15", so the cases that end on it
        // can be refused for the order of the dates alone.
        const QString day = QStringLiteral("2024-03-15"), bad = QStringLiteral("2024-02-30"),
                      earlier = QStringLiteral("2024-03-01");
        // The second member of a case names the refusing function. Together with the field it ties
        // the case to the table of refused fields, so it has to be spelled as the table spells it.
        const QString saveLine = QStringLiteral("saveLedgerLine");
        // One text for the finance list, the statistics and both summaries. Their order cases all
        // expect the cursor in the end date, not in the start date.
        const QString order = QStringLiteral("结束日期不能早于开始日期！");
        // A case is its row name, the refusing function, the field, the message and the runner.
        // The runners capture by value because they are called long after this lambda and its
        // local strings are gone.
        QList<Case> c{
            {"finance entry: no region", saveLine, kRegion, QStringLiteral("所属区域不能为空！"),
             [=](Office &o, const QString &f) { return entry(o, f, true, QStringLiteral("10"), day, QString()); }},
            {"finance entry: every region", saveLine, kRegion, QStringLiteral("不能选择管理所有区域！"),
             [=](Office &o, const QString &f) { return entry(o, f, false, QStringLiteral("-10"), day, kAllRegions); }},
            {"finance entry: no amount", saveLine, kAmount, QStringLiteral("金额不能为空！"),
             [=](Office &o, const QString &f) { return entry(o, f, true, QString(), day, kEast); }},
            {"finance entry: no date", saveLine, kDate, QStringLiteral("日期不能为空！"),
             [=](Office &o, const QString &f) { return entry(o, f, false, QStringLiteral("-10"), QString(), kEast); }},

            {"finance list: from no date", QStringLiteral("ledgerList"), kFrom, notADate(QStringLiteral("日期从")),
             [=](Office &o, const QString &f) { return ledger(o, f, bad, day); }},
            {"finance list: to no date", QStringLiteral("ledgerList"), kTo, notADate(QStringLiteral("日期到")),
             [=](Office &o, const QString &f) { return ledger(o, f, day, bad); }},
            {"finance list: to before from", QStringLiteral("ledgerList"), kTo, order,
             [=](Office &o, const QString &f) { return ledger(o, f, day, earlier); }},
            {"finance statistics: from no date", QStringLiteral("ledgerStatistics"), kFrom,
             notADate(QStringLiteral("日期从")),
             [=](Office &o, const QString &f) { return statistics(o, f, bad, day); }},
            {"finance statistics: to before from", QStringLiteral("ledgerStatistics"), kTo, order,
             [=](Office &o, const QString &f) { return statistics(o, f, day, earlier); }},

            {"charge summary: from no date", QStringLiteral("summaryList"), kFrom, notADate(QStringLiteral("日期从")),
             [=](Office &o, const QString &f) { return summary(o, f, bad, day); }},
            {"charge summary: to before from", QStringLiteral("summaryList"), kTo, order,
             [=](Office &o, const QString &f) { return summary(o, f, day, earlier); }},

            {"summary by contract: from no date", QStringLiteral("contractTotals"), kFrom,
             notADate(QStringLiteral("登记日期从")),
             [=](Office &o, const QString &f) { return totals(o, f, bad, day, {}, {}); }},
            {"summary by contract: to before from", QStringLiteral("contractTotals"), kTo, order,
             [=](Office &o, const QString &f) { return totals(o, f, day, earlier, {}, {}); }},
            {"summary by contract: year no number", QStringLiteral("contractTotals"), kYear,
             QStringLiteral("费用所在年份必须是整数！"),
             [=](Office &o, const QString &f) { return totals(o, f, {}, {}, QStringLiteral("2024年"), {}); }},
            {"summary by contract: month no number", QStringLiteral("contractTotals"), kMonth,
             QStringLiteral("费用所在月份必须是整数！"),
             [=](Office &o, const QString &f) { return totals(o, f, {}, {}, {}, QStringLiteral("三")); }},

            {"meters: year no number", QStringLiteral("meterLines"), kYear, QStringLiteral("年份必须是整数！"),
             [=](Office &o, const QString &f) { return meters(o, f, QStringLiteral("x"), {}); }},
            {"meters: month no number", QStringLiteral("meterLines"), kMonth, QStringLiteral("月份必须是整数！"),
             [=](Office &o, const QString &f) { return meters(o, f, {}, QStringLiteral("x")); }},

            {"occupancy: no year", QStringLiteral("occupancyPeriod"), kYear, QStringLiteral("年份不能为空！"),
             [=](Office &o, const QString &f) { return occupancy(o, f, QString(), QStringLiteral("3")); }},
            {"occupancy: year not four digits", QStringLiteral("occupancyPeriod"), kYear,
             QStringLiteral("年份必须是四位数的年份！"),
             [=](Office &o, const QString &f) { return occupancy(o, f, QStringLiteral("x"), QStringLiteral("3")); }},
            {"occupancy: no month", QStringLiteral("occupancyPeriod"), kMonth, QStringLiteral("月份不能为空！"),
             [=](Office &o, const QString &f) { return occupancy(o, f, QStringLiteral("2024"), QString()); }},
            {"occupancy: month past 12", QStringLiteral("occupancyPeriod"), kMonth,
             QStringLiteral("月份必须是1到12的整数！"),
             [=](Office &o, const QString &f) { return occupancy(o, f, QStringLiteral("2024"), QStringLiteral("13")); }},
        };
        return c;
    }();
    return list;
}

} // namespace

// Both tests read the same list: one compares its functions and fields with the table, the other
// runs each case on a real screen. A refusal added to the table therefore needs just one new entry
// in cases().
class TestQueryRefusals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global data, so QTest repeats each test of the class for each of them.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // QTest calls this after each row, a failed one too, so a responder set for one case does not
    // answer the prompts of the next.
    void cleanup() { ui::setResponder({}); }

    // Every field the table declares is refused through a screen of each function that names
    // it, and every refusal walked below names a field of the table.
    void everyRefusedFieldHasAScreen() { QCOMPARE(tvtest::coverageGaps(refusedFields(), cases()), QStringList()); }

    // One row for each case, fetched below as its index in cases().
    void refusalPutsTheCursorInTheField_data() { tvtest::addCaseRows(cases()); }
    void refusalPutsTheCursorInTheField()
    {
        QFETCH(int, index);
        const Case &c = cases()[index];
        // A new Office for each row, so nothing a screen may have stored reaches the next case.
        Office o;
        // The runner gets the field from the case itself, so the control that is looked for and
        // the field counted for coverage cannot drift apart.
        const RefusalOutcome seen = c.run(o, c.field);
        // The screen is already destroyed at this point; the check works on what the outcome
        // recorded while it was open.
        tvtest::verifyOutcome(seen, c.message);
    }
};

QTEST_MAIN(TestQueryRefusals)
#include "tst_refusals.moc"
