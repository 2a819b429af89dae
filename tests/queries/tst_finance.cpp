// The income and expense book: entering lines (checks, remembered descriptions, the region
// limit, all-or-nothing), the entry dialog, the management screen's list and totals, and the
// statistics per description.
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "queries/finance.h"
#include "support/faultinject.h"
#include "support/modal.h"
#include "support/refusalfocus.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace tv::queries;

namespace {

// The two regions used throughout. A line or operator in one must stay out of reach of an operator
// limited to the other.
const QString kEast = QStringLiteral("东区");
const QString kWest = QStringLiteral("西区");

// Two units lie in kEast and one in kWest, so a region list built from the units has to show kEast
// once although it occurs twice.
void addUnits(const QSqlDatabase &db)
{
    tv::exec(db,
             QStringLiteral("insert into zf_fjb (fjbh, fjmc, ssqy) values ('A1', 'a', :e), ('B1', 'b', :w), "
                            "('A2', 'a2', :e)"),
             {{QStringLiteral("e"), kEast}, {QStringLiteral("w"), kWest}});
}

// Writes straight to zf_cwb, past saveLedgerLine: no check is made, no description is remembered
// in zf_cwsmb, and the operator is 'x'. Tests use it for lines with chosen dates and regions when
// the saving itself is not under test.
void addLine(const QSqlDatabase &db, const QString &kind, const QString &sm, double je, const QDate &rq,
             const QString &region)
{
    tv::exec(db,
             QStringLiteral(
                 "insert into zf_cwb (bz, sm, rq, je, czy, ssqy) values (:bz, :sm, :rq, :je, 'x', :ssqy)"),
             {{QStringLiteral("bz"), kind},
              {QStringLiteral("sm"), sm},
              {QStringLiteral("rq"), rq},
              {QStringLiteral("je"), je},
              {QStringLiteral("ssqy"), region}});
}

// Gives each stored line as one text in the order of insertion, for example
// 收入/停车费/100/2024-03-15/op/东区, so a single comparison covers every column but the iid. The amount
// goes through Money, which makes the expected text 100 or -20.5, without padding zeros.
QStringList lines(const QSqlDatabase &db)
{
    // The indexes passed to str() below follow this column order: 0 bz, 1 sm, 4 czy, 5 ssqy.
    // Amount and date are read by name, so a change to the select list must keep both in step.
    tv::Query q(db, QStringLiteral("select bz, sm, je, rq, czy, ssqy from zf_cwb order by iid"));
    q.exec();
    QStringList out;
    while (q.next())
        out << QStringList{q.str(0),
                           q.str(1),
                           tv::Money::fromDb(q.value(QStringLiteral("je"))).toString(),
                           tv::formatDate(q.date(QStringLiteral("rq"))),
                           q.str(4),
                           q.str(5)}
                   .join(QLatin1Char('/'));
    return out;
}

// Gives the remembered descriptions as kind:description in the order they were added. An empty
// description shows as the kind and a bare colon, so it can be told from no entry at all.
QStringList remembered(const QSqlDatabase &db)
{
    tv::Query q(db, QStringLiteral("select bz, sm from zf_cwsmb order by iid"));
    q.exec();
    QStringList out;
    while (q.next())
        out << q.str(0) + QLatin1Char(':') + q.str(1);
    return out;
}

// Reads one column from top to bottom as the grid holds it, so comparisons check the order of the
// rows as well as their content.
QStringList listed(tv::TGrid *grid, const QString &field)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, field).toString();
    return out;
}

QStringList items(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// An operator "op" with every right, of every region or of one.
tv::Operator clerk(const QString &region = tv::kAllRegions, const QStringList &rights = {tv::kRightAll})
{
    // The values are matched to the members of Operator by position. The "op" given here is what
    // lines() later shows as the operator of a saved line.
    return tv::Operator{QStringLiteral("op"), QStringLiteral("op"), QStringLiteral("001"), region, rights};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. Each test builds its own TestDataModule and fills in what it needs, so
// none relies on lines left by another.
class TestFinance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added in initTestCase_data are global: Qt Test repeats every test function for each of
    // them, combined with that function's own data rows.
    void initTestCase_data() { tvtest::addEngineRows(); }

    // Each row breaks one rule and leaves the other fields valid, so the message can come from
    // that rule alone. The last row breaks two on purpose, to fix which is reported first.
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("message");
        const QString today = QStringLiteral("2024-03-15");
        QTest::newRow("no region") << kIncome << "10" << today << QString()
                                   << QStringLiteral("所属区域不能为空！");
        // kAllRegions is a choice for filtering and for operators, but a line has to belong to one
        // real region, so it gets a message of its own.
        QTest::newRow("all regions") << kIncome << "10" << today << tv::kAllRegions
                                     << QStringLiteral("不能选择管理所有区域！");
        QTest::newRow("no amount") << kIncome << "" << today << kEast << QStringLiteral("金额不能为空！");
        QTest::newRow("no date") << kIncome << "10"
                                 << "" << kEast << QStringLiteral("日期不能为空！");
        // The text has the right shape but names a day that does not exist, so checking the
        // pattern alone would let it through.
        QTest::newRow("bad date") << kIncome << "10"
                                  << "2024-02-30" << kEast << QStringLiteral("日期格式不对！");
        // Only characters that can occur in a number are used, so a filter on characters would not
        // catch this; the text has to be parsed as a whole.
        QTest::newRow("income not a number")
            << kIncome << "1-2" << today << kEast << QStringLiteral("金额不是正确的数字！");
        QTest::newRow("income too large")
            << kIncome << "12345678901234567" << today << kEast << QStringLiteral("金额太大，整数部分最多13位！");
        // -1e13 is 10000000000000 with a minus sign: 14 integer digits, one over the limit. It is
        // short as text, so the limit has to apply to the value, and being negative it does not
        // trip the sign rule for expenses.
        QTest::newRow("expense too large")
            << kExpense << "-1e13" << today << kEast << QStringLiteral("金额太大，整数部分最多13位！");
        QTest::newRow("expense above 0")
            << kExpense << "5" << today << kEast << QStringLiteral("支出金额应小于0");
        // The expense amount is read before the date is looked at.
        QTest::newRow("expense not a number, no date")
            << kExpense << "--"
            << "" << kEast << QStringLiteral("金额不是正确的数字！");
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, region);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        // QFAIL returns from the test when the save goes through. Otherwise the exact message is
        // compared, so a refusal for some different reason fails too.
        try {
            saveLedgerLine(dm.db(), {kind, QStringLiteral("租金"), amount, date, region}, clerk());
            QFAIL("saved");
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), message);
        }
        // Neither table may hold anything after a refusal: the description 租金 must not be
        // remembered for a line that was never stored.
        QCOMPARE(lines(dm.db()), QStringList());
        QCOMPARE(remembered(dm.db()), QStringList());
    }

    void savingRemembersEachDescriptionOncePerKind()
    {
        tvtest::TestDataModule dm;
        const auto save = [&](const QString &kind, const QString &sm, const QString &amount) {
            saveLedgerLine(dm.db(), {kind, sm, amount, QStringLiteral("2024-03-15"), kEast}, clerk());
        };
        // The four saves cover the accepted edges: a repeated description, a negative income, an
        // expense of exactly 0 (only amounts above 0 are refused), and an empty description.
        save(kIncome, QStringLiteral("停车费"), QStringLiteral("100"));
        save(kIncome, QStringLiteral("停车费"), QStringLiteral("-5"));
        save(kExpense, QStringLiteral("停车费"), QStringLiteral("0"));
        save(kExpense, QString(), QStringLiteral("-20.5"));
        QCOMPARE(lines(dm.db()), (QStringList{QStringLiteral("收入/停车费/100/2024-03-15/op/东区"),
                                              QStringLiteral("收入/停车费/-5/2024-03-15/op/东区"),
                                              QStringLiteral("支出/停车费/0/2024-03-15/op/东区"),
                                              QStringLiteral("支出//-20.5/2024-03-15/op/东区")}));
        // Four lines leave three entries. The second income adds none, the same text under expense
        // counts separately, and the empty description is remembered like any other.
        QCOMPARE(remembered(dm.db()), (QStringList{QStringLiteral("收入:停车费"),
                                                   QStringLiteral("支出:停车费"), QStringLiteral("支出:")}));
        // The empty entry comes first although it was saved last, and it appears once.
        QCOMPARE(ledgerDescriptions(dm.db(), kExpense, true),
                 (QStringList{QString(), QStringLiteral("停车费")}));

        // Forgetting a description leaves the lines that use it.
        forgetDescription(dm.db(), kIncome, QStringLiteral("停车费"), clerk());
        // Only the income entry goes. The expense entry with the same text stays, because kind and
        // description together identify an entry.
        QCOMPARE(remembered(dm.db()), (QStringList{QStringLiteral("支出:停车费"), QStringLiteral("支出:")}));
        QCOMPARE(lines(dm.db()).size(), 4);
    }

    void saveIsWholeOrNothing()
    {
        tvtest::TestDataModule dm;
        // The save runs inside the helper, which checks that it leaves either everything or
        // nothing and returns the number of statements.
        const int statements = tvtest::checkAllOrNothing(dm.db(), [&] {
            saveLedgerLine(
                dm.db(),
                {kIncome, QStringLiteral("新说明"), QStringLiteral("8"), QStringLiteral("2024-03-15"), kEast},
                clerk());
        });
        // Storing the line and remembering its description take at least two statements. With
        // fewer, there would be no halfway state for this test to check.
        QVERIFY(statements >= 2);
        // The description is remembered with its line, never without it.
        QCOMPARE(remembered(dm.db()), QStringList{QStringLiteral("收入:新说明")});
        // The line saved above is still in the table, so the new one is picked by the highest iid.
        addLine(dm.db(), kIncome, QStringLiteral("x"), 1, QDate(2024, 3, 1), kEast);
        const qint64 iid = tv::scalar(dm.db(), QStringLiteral("select max(iid) from zf_cwb")).toLongLong();
        tvtest::checkAllOrNothing(dm.db(), [&] { deleteLedgerLine(dm.db(), iid, clerk()); });
    }

    // The data functions check the operator's right and region themselves, whoever calls them.
    void rightsAndRegionHoldOnSaveAndDelete_data()
    {
        // The line and description acted on are always in kWest. The rows with kEast have every
        // right, so only the region can refuse them; the others cover all regions, so only the
        // missing right can.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("message");
        const QStringList all{tv::kRightAll};
        QTest::newRow("save in another region") << "save" << kEast << all << tv::kNotYourRegionMessage;
        QTest::newRow("save without 新增保存")
            << "save" << tv::kAllRegions << QStringList{tv::kRightEdit} << tv::kNoRightMessage;
        // Forgetting a description needs the right to add, not the right to edit and delete: an
        // operator holding only kRightEdit is refused.
        QTest::newRow("forget without 新增保存")
            << "forget" << tv::kAllRegions << QStringList{tv::kRightEdit} << tv::kNoRightMessage;
        QTest::newRow("delete in another region") << "delete" << kEast << all << tv::kNotYourRegionMessage;
        QTest::newRow("delete without 修改删除")
            << "delete" << tv::kAllRegions << QStringList{tv::kRightAdd} << tv::kNoRightMessage;
        QTest::newRow("no login, no rights")
            << "save" << tv::kAllRegions << QStringList{} << tv::kNoRightMessage;
    }
    void rightsAndRegionHoldOnSaveAndDelete()
    {
        QFETCH(QString, action);
        QFETCH(QString, region);
        QFETCH(QStringList, rights);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        // Set up through saveLedgerLine by an unrestricted operator, not through addLine, because
        // the forget case needs a remembered description that could be lost.
        saveLedgerLine(
            dm.db(), {kIncome, QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("2024-03-01"), kWest},
            clerk());
        const qint64 west = tv::scalar(dm.db(), QStringLiteral("select iid from zf_cwb")).toLongLong();
        // Both tables are recorded before the attempt, so one comparison afterwards serves all
        // three actions, whether they would add or remove something.
        const QStringList before = lines(dm.db());
        const QStringList rememberedBefore = remembered(dm.db());
        const tv::Operator op = clerk(region, rights);
        try {
            // The attempted save uses the new description y, so a write that slipped through would
            // show in both tables.
            if (action == QLatin1String("save"))
                saveLedgerLine(
                    dm.db(),
                    {kIncome, QStringLiteral("y"), QStringLiteral("2"), QStringLiteral("2024-03-01"), kWest},
                    op);
            else if (action == QLatin1String("forget"))
                forgetDescription(dm.db(), kIncome, QStringLiteral("x"), op);
            else
                deleteLedgerLine(dm.db(), west, op);
            QFAIL("accepted");
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(lines(dm.db()), before);
        QCOMPARE(remembered(dm.db()), rememberedBefore);
    }

    void entryDialog()
    {
        tvtest::TestDataModule dm;
        addUnits(dm.db());
        // The login has to come before the dialog is built, since the region boxes are already
        // locked to the operator's region when the constructor returns.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), kEast);
        tvtest::answerPrompts();
        int saves = 0;
        // The callback is how the opener learns of a save; here it only counts. Income uses
        // ComboBox1, ComboBox3, Edit1, Edit2 and spSkinButton3; expense uses ComboBox2, ComboBox4,
        // Edit3, Edit4 and spSkinButton1. The button numbers run opposite to the others.
        TFormxzcw dlg(dm.db(), [&] { ++saves; });
        // A region-limited operator keeps the own region in both groups.
        QVERIFY(!dlg.ComboBox3->isEnabled() && !dlg.ComboBox4->isEnabled());
        QCOMPARE(dlg.ComboBox4->currentText(), kEast);
        // The locked box still lists every region, and kEast once for its two units.
        QCOMPARE(items(dlg.ComboBox3), (QStringList{tv::kAllRegions, kEast, kWest}));
        QCOMPARE(dlg.Edit2->date(), QDate::currentDate());

        dlg.ComboBox2->setEditText(QStringLiteral("水费"));
        dlg.Edit3->setText(QStringLiteral("-30"));
        dlg.spSkinButton1->click();
        QCOMPARE(saves, 1);
        QCOMPARE(tv::ui::shownMessages(), QStringList());
        // After an expense the description and the date are emptied, the amount stays; a
        // second save without a date is refused.
        QCOMPARE(dlg.ComboBox2->currentText(), QString());
        // The description just saved is offered in the list at once, without reopening the dialog.
        QCOMPARE(items(dlg.ComboBox2), QStringList{QStringLiteral("水费")});
        QCOMPARE(dlg.Edit3->text(), QStringLiteral("-30"));
        QVERIFY(dlg.Edit4->text().isEmpty());
        // The amount -30 left from the first save is still valid, so the emptied date is the only
        // reason to refuse. The callback must not run for a refused save.
        dlg.spSkinButton1->click();
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("日期不能为空！")});
        QCOMPARE(saves, 1);

        // After an income the amount is emptied and the date stays.
        dlg.ComboBox1->setEditText(QStringLiteral("租金"));
        dlg.Edit1->setText(QStringLiteral("50"));
        dlg.spSkinButton3->click();
        QCOMPARE(dlg.Edit1->text(), QString());
        QCOMPARE(dlg.Edit2->date(), QDate::currentDate());
        // One expense and one income: the refused second expense left nothing behind.
        QCOMPARE(lines(dm.db()).size(), 2);

        // "删除" forgets the description shown.
        dlg.ComboBox1->setEditText(QStringLiteral("租金"));
        dlg.BitBtn3->click();
        QCOMPARE(items(dlg.ComboBox1), QStringList());
        // Only the income description is forgotten; the expense one was saved in the other group
        // and stays.
        QCOMPARE(remembered(dm.db()), QStringList{QStringLiteral("支出:水费")});
    }

    // Income and expense each have an amount and a date: a refusal puts the cursor in the
    // field of the group that was saved, and nothing is stored.
    void entryDialogRefusalFocus_data()
    {
        // The last column is the name of the field expected to have the focus. In the two date
        // rows the amount is valid for its kind, 50 or -30, so the check gets as far as the date.
        QTest::addColumn<bool>("income");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("income amount") << true << "" << "2024-03-15" << "金额不能为空！" << "Edit1";
        QTest::newRow("income amount not a number") << true << "1x" << "2024-03-15" << "金额不是正确的数字！"
                                                    << "Edit1";
        QTest::newRow("income date") << true << "50" << "2024-02-30" << "日期格式不对！" << "Edit2";
        QTest::newRow("expense amount") << false << "30" << "2024-03-15" << "支出金额应小于0" << "Edit3";
        QTest::newRow("expense date") << false << "-30" << "" << "日期不能为空！" << "Edit4";
    }
    void entryDialogRefusalFocus()
    {
        QFETCH(bool, income);
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        tvtest::TestDataModule dm;
        addUnits(dm.db());
        // Logging in with a region fills the region of both groups, so no row can be refused for a
        // missing region before its amount or date is looked at.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), kEast);
        tvtest::answerPrompts();
        TFormxzcw dlg(dm.db());
        (income ? dlg.ComboBox1 : dlg.ComboBox2)->setEditText(QStringLiteral("租金"));
        (income ? dlg.Edit1 : dlg.Edit3)->setText(amount);
        (income ? dlg.Edit2 : dlg.Edit4)->setText(date);
        // The click has to happen inside the helper, which reports the messages shown and the
        // field left with the focus.
        const tvtest::RefusalSeen seen =
            tvtest::refusalSeen(&dlg, [&] { (income ? dlg.spSkinButton3 : dlg.spSkinButton1)->click(); });
        QCOMPARE(seen.messages, QStringList{message});
        QCOMPARE(seen.focus, focus);
        QVERIFY(lines(dm.db()).isEmpty());
    }

    void managementListAndTotals()
    {
        tvtest::TestDataModule dm;
        addUnits(dm.db());
        const QDate today = QDate::currentDate();
        addLine(dm.db(), kIncome, QStringLiteral("租金A"), 100, today, kEast);
        addLine(dm.db(), kIncome, QStringLiteral("租金B"), 50, today.addDays(-10), kWest);
        addLine(dm.db(), kIncome, QStringLiteral("旧"), 1000, today.addDays(-31), kEast);
        addLine(dm.db(), kExpense, QStringLiteral("水费"), -30, today.addDays(-1), kEast);
        addLine(dm.db(), kExpense, QStringLiteral("水电"), -7, today, kWest);
        addLine(dm.db(), kExpense, QStringLiteral("电费"), -3, today, kEast);
        tvtest::answerPrompts();

        TFormcwgl screen(dm.db());
        screen.setRights(QStringLiteral("所有"));
        // Opens on the income of the last 30 days in every region.
        QCOMPARE(listed(screen.DBGrid1, QStringLiteral("sm")),
                 (QStringList{QStringLiteral("租金A"), QStringLiteral("租金B")}));
        QCOMPARE(screen.sb1Label->text(), QStringLiteral("收入合计"));
        // 100 + 50 = 150, from both regions; the old line is left out.
        QCOMPARE(screen.sb1Total->text(), QStringLiteral("150"));

        // Expense with a typed description: the lines that begin with it.
        screen.rb2->click();
        QVERIFY(screen.ComboBox2->isEnabled() && !screen.ComboBox1->isEnabled());
        screen.ComboBox2->setEditText(QStringLiteral("水"));
        screen.spSkinButton3->click();
        // 水费 and 水电 begin with 水, while 电费 does not, so the total is -30 - 7 = -37. The rows come
        // in the order they were added, not by date: 水费 is from yesterday and 水电 from today.
        QCOMPARE(listed(screen.DBGrid1, QStringLiteral("sm")),
                 (QStringList{QStringLiteral("水费"), QStringLiteral("水电")}));
        QCOMPARE(screen.sb1Label->text(), QStringLiteral("支出合计"));
        QCOMPARE(screen.sb1Total->text(), QStringLiteral("-37"));

        // Both kinds: the balance, whatever description the boxes hold.
        screen.rb3->click();
        screen.spSkinButton3->click();
        // Two incomes and three expenses in the period give 150 - 40 = 110. ComboBox2 still holds
        // 水, which would have hidden most of these rows had it been applied.
        QCOMPARE(screen.DBGrid1->rowCount(), 5);
        QCOMPARE(screen.sb1Label->text(), QStringLiteral("结余"));
        QCOMPARE(screen.sb1Total->text(), QStringLiteral("110"));

        // A date that does not parse is refused, naming the field.
        screen.Edit1->setText(QStringLiteral("2024-13-01"));
        screen.spSkinButton3->click();
        QVERIFY(tv::ui::shownMessages().last().startsWith(QStringLiteral("日期从")));

        // Dates in the wrong order are refused, not answered with an empty list and 0.
        screen.Edit1->setText(tv::formatDate(today));
        screen.Edit2->setText(tv::formatDate(today.addDays(-1)));
        screen.spSkinButton3->click();
        QCOMPARE(tv::ui::shownMessages().last(), QStringLiteral("结束日期不能早于开始日期！"));
    }

    void regionLimitedOperatorSeesOwnBalance()
    {
        tvtest::TestDataModule dm;
        addUnits(dm.db());
        const QDate today = QDate::currentDate();
        // The kWest income would raise the balance from 100 - 30 = 70 to 120, so a leak between
        // regions shows in the total as well as in the rows.
        addLine(dm.db(), kIncome, QStringLiteral("a"), 100, today, kEast);
        addLine(dm.db(), kIncome, QStringLiteral("b"), 50, today, kWest);
        addLine(dm.db(), kExpense, QStringLiteral("c"), -30, today, kEast);
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), kEast);
        tvtest::answerPrompts();
        // The position is taken from the login when the screen is built, so it has to be set
        // before the constructor runs.
        tv::login().ChildFormLeft = 7;
        tv::login().ChildFormTop = 11;
        TFormcwgl screen(dm.db());
        QCOMPARE(screen.pos(), QPoint(7, 11)); // at the top left of the work area
        QVERIFY(!screen.ComboBox3->isEnabled());
        QCOMPARE(screen.ComboBox3->currentText(), kEast);
        screen.rb3->click();
        // Even a region typed into the locked box does not widen the list.
        screen.ComboBox3->setEditText(tv::kAllRegions);
        screen.spSkinButton3->click();
        QCOMPARE(listed(screen.DBGrid1, QStringLiteral("ssqy")), (QStringList{kEast, kEast}));
        QCOMPARE(screen.sb1Total->text(), QStringLiteral("70"));
    }

    void rightsAndDelete()
    {
        tvtest::TestDataModule dm;
        addUnits(dm.db());
        addLine(dm.db(), kIncome, QStringLiteral("a"), 100, QDate::currentDate(), kEast);
        addLine(dm.db(), kIncome, QStringLiteral("b"), 40, QDate::currentDate(), kEast);
        // This operator may add but not delete, so the same screen has to refuse one button and
        // accept the other.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("新增保存"));
        tvtest::answerPrompts();
        TFormcwgl screen(dm.db());
        screen.setRights(QStringLiteral("新增保存"));
        screen.spSkinButton5->click();
        QCOMPARE(tv::ui::shownMessages(), QStringList{tv::kNoRightMessage});
        QCOMPARE(lines(dm.db()).size(), 2);

        // Adding is allowed; a save in the dialog recomputes the list and its total at once.
        bool opened = false;
        // The handler is registered before the click that opens the dialog, because a modal dialog
        // holds up the click until it is closed; the reject() at the end lets the test go on. The
        // flag shows that the handler ran, since otherwise its checks would be skipped without a
        // failure.
        tvtest::onModal<TFormxzcw>([&](TFormxzcw *dlg) {
            opened = true;
            dlg->ComboBox3->setEditText(kEast);
            dlg->ComboBox1->setEditText(QStringLiteral("c"));
            dlg->Edit1->setText(QStringLiteral("60"));
            dlg->spSkinButton3->click();
            // Checked while the dialog is still open: 100 + 40 + 60 = 200 has to appear on the
            // save, not on closing.
            QCOMPARE(screen.DBGrid1->rowCount(), 3);
            QCOMPARE(screen.sb1Total->text(), QStringLiteral("200"));
            dlg->reject();
        });
        screen.spSkinButton2->click();
        QVERIFY(opened);

        // With the right to delete: the question, then the current line goes.
        screen.setRights(QStringLiteral("修改删除"));
        tv::ui::shownMessages().clear();
        tvtest::answerPrompts(QStringLiteral("no"));
        // Row 0 is line a with 100. Answering no keeps all three lines and leaves that row
        // current, so the second click, answered yes, removes the same line and 40 + 60 = 100
        // remains.
        screen.DBGrid1->setCurrentRowIndex(0);
        screen.spSkinButton5->click();
        QCOMPARE(lines(dm.db()).size(), 3);
        tvtest::answerPrompts(QStringLiteral("yes"));
        screen.spSkinButton5->click();
        QCOMPARE(listed(screen.DBGrid1, QStringLiteral("sm")),
                 (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(screen.sb1Total->text(), QStringLiteral("100"));
    }

    void statisticsByDescriptionAndPeriod()
    {
        tvtest::TestDataModule dm;
        addUnits(dm.db());
        const QDate today = QDate::currentDate();
        // 租金 appears in both regions, on two days and under both kinds, so each filter changes its
        // sum. 租金押 begins with the same text but has to keep a row of its own.
        addLine(dm.db(), kIncome, QStringLiteral("租金"), 100, today, kEast);
        addLine(dm.db(), kIncome, QStringLiteral("租金"), 25.5, today, kWest);
        addLine(dm.db(), kIncome, QStringLiteral("租金押"), 7, today, kEast);
        addLine(dm.db(), kIncome, QStringLiteral("租金"), 900, today.addDays(-2), kEast);
        addLine(dm.db(), kExpense, QStringLiteral("租金"), -40, today, kEast);
        addLine(dm.db(), kExpense, QStringLiteral("维修"), -10, today, kEast);
        tvtest::answerPrompts();
        TFormfltj dlg(dm.db());
        // The lines came from addLine, which remembers no descriptions, so the box is empty while
        // the statistics still find them.
        QCOMPARE(items(dlg.combobox4), QStringList()); // nothing remembered yet
        // Runs the query and gives each row as description=sum. The sum is in the column expr1001,
        // so the query and the grid have to keep that name.
        const auto stat = [&] {
            dlg.BitBtn1->click();
            QStringList out;
            for (int r = 0; r < dlg.DBGrid1->rowCount(); ++r)
                out << dlg.DBGrid1->value(r, QStringLiteral("sm")).toString() + QLatin1Char('=') +
                           tv::Money::fromDb(dlg.DBGrid1->value(r, QStringLiteral("expr1001"))).toString();
            // By description in the database's collation (pinyin on a Chinese server).
            out.sort();
            return out;
        };
        // Opened today, it sums today's income only.
        QCOMPARE(stat(), (QStringList{QStringLiteral("租金=125.5"), QStringLiteral("租金押=7")}));
        // 100 + 25.5 = 125.5 for 租金, plus 7 makes 132.5. The 900 from two days ago and the
        // expenses are left out.
        QCOMPARE(dlg.sb1Total->text(), QStringLiteral("132.5"));

        dlg.Edit1->setDate(today.addDays(-5));
        dlg.rb3->click();
        // With both kinds, income and expense of one description are netted in one row: 100 + 25.5
        // + 900 - 40 = 985.5. The total is 985.5 + 7 - 10 = 982.5.
        QCOMPARE(stat(), (QStringList{QStringLiteral("租金=985.5"), QStringLiteral("租金押=7"),
                                      QStringLiteral("维修=-10")}));
        QCOMPARE(dlg.sb1Total->text(), QStringLiteral("982.5"));

        dlg.rb2->click();
        dlg.combobox4->setEditText(QStringLiteral("维"));
        // Part of a description is enough to select it: 维 finds 维修, and the 租金 expense of -40
        // drops out.
        QCOMPARE(stat(), QStringList{QStringLiteral("维修=-10")});
        QCOMPARE(dlg.sb1Total->text(), QStringLiteral("-10"));

        // An empty description means no filter. The period still starts five days back, but the
        // 900 belongs to kEast, so kWest leaves only 25.5.
        dlg.rb1->click();
        dlg.combobox4->setEditText(QString());
        dlg.ComboBox3->setEditText(kWest);
        QCOMPARE(stat(), QStringList{QStringLiteral("租金=25.5")});

        // Dates in the wrong order are refused, not answered with an empty list and 0.
        tv::ui::shownMessages().clear();
        // The start is still five days back, so an end six days back is one day too early. Only
        // the message counts here; the rows returned by stat() are ignored.
        dlg.Edit2->setDate(today.addDays(-6));
        stat();
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("结束日期不能早于开始日期！")});
    }
};

// Supplies main() with the application object that the dialogs need. The moc file is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestFinance)
#include "tst_finance.moc"
