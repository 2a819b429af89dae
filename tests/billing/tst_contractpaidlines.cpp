// A contract's own writes over lines collected at the charge screens: a save after a period
// was paid keeps the paid line and bills only what is open, the deposit is booked once, a fee
// line deleted keeps its paid lines, and deleting, terminating and the admin deletions keep or
// take the money rows as they promise, each whole or not at all, on both engines.
#include "support/contractscreens.h"
#include "support/estate.h"

#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "leasing/data/contractdata.h"
#include "leasing/contracteditor.h"
#include "leasing/data/contractmgmt.h"
#include "leasing/contractmgmtscreen.h"
#include "leasing/contractprint.h"
#include "report/report.h"
#include "support/faultinject.h"
#include "support/modal.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace tv;
using namespace tv::leasing;
using tv::billing::ChargeForm;
using tv::billing::ChargeKind;
using tvtest::Estate;
using tvtest::lineOf;
using tvtest::openLines;
using tvtest::pay;

namespace {
// Serves as both djh and htbh in these tests, which is why leftOver can be given the same value
// twice.
const QString kNo1 = QStringLiteral("HT240301001001");
const QString kNo2 = QStringLiteral("HT240301001002");

// Starts from the fixture's operator and swaps the code alone, so two rows of adminDeletions
// differ in the one field the admin check is tested on.
Operator coded(const QString &code)
{
    Operator o = Estate::op();
    o.code = code;
    return o;
}

// Changes the amount of the first contract's fee line of that name, as its edit dialog does.
void setFee(Estate &e, const QString &name, double je)
{
    // Read once, before the first change, and handed on by pointer: it stands for the state of the
    // contract when the dialog was opened.
    RowVersion read = tvtest::openedContract(e.db, kNo1);
    // Each fee line is taken by value because je is changed on it before updateFeeLine writes it
    // back under its iid. A name that matches no line changes nothing and reports nothing, so the
    // name has to be spelled as the line was added.
    for (FeeLine l : feeLines(e.db, kNo1))
        if (l.fymc == name) {
            l.je = Money::fromDouble(je);
            updateFeeLine(e.db, l.iid, l, Estate::op(), &read);
        }
}

// A saved contract on with rent and property-fee lines and its inspections, the
// March rent collected, April's rent collected in part, the deposit collected and 500 of it
// refunded, a paid utility line and attachments.
void saveFullContract(Estate &e)
{
    e.saveContractWithRecords(kNo1);
    pay(e.db, kNo1, kRent, 2024, 3);
    // 100 is less than the month's rent, so this line ends up part paid. The deletion tests count
    // it among the lines holding money.
    tvtest::collect(e.db, ChargeKind::Rent, lineOf(e.db, kNo1, kRent, 2024, 4), 100);
    // The key is looked up once under March 2024 and used for both the collection and the refund.
    const QString deposit = lineOf(e.db, kNo1, kDeposit, 2024, 3);
    tvtest::collect(e.db, ChargeKind::Deposit, deposit, 5000);
    // Must follow the collection: the refund is given the line as shownLine reads it at this
    // point, already paid. The callback answers yes to whatever the refund asks.
    billing::refundDeposit(
        e.db, tvtest::shownLine(e.db, deposit), QStringLiteral("500"), {}, QStringLiteral("2024-03-22"),
        Estate::op(), [](const QString &) { return true; }, tvtest::kCollectDay);
    // A failing QVERIFY returns from this helper only, not from the test that called it. Callers
    // therefore look at QTest::currentTestFailed() right afterwards and stop.
    QVERIFY(!tvtest::enterLine(e.db, ChargeKind::Utility, kNo1, QStringLiteral("电费(商业用电)"), 3, 80, 80).isEmpty());
}

// Rows of the contract left in each table it owns, as "table=count".
QStringList leftOver(Estate &e, const QString &djh, const QString &htbh)
{
    // The first loop counts by djh and the second by htbh. zf_htfjb is counted under both, so its
    // entries read "zf_htfjb=n" and "zf_htfjb.htbh=n".
    QStringList out;
    for (const char *t : {"zf_htb", "zf_xjb", "zf_htfjbr", "zf_htfjb", "zf_myysb"})
        out << QStringLiteral("%1=%2")
                   .arg(QString::fromLatin1(t))
                   .arg(e.count(
                       QStringLiteral("select count(*) from %1 where djh = :d").arg(QString::fromLatin1(t)),
                       {{QStringLiteral("d"), djh}}));
    // zf_fjb has to stay last: terminationKeepsTheRecordsAndFreesTheUnits takes the last entry off
    // and compares the others with their counts from before.
    for (const char *t : {"zf_yjtkb", "zf_fjsfmxb", "zf_fjsfhzb", "zf_htfjb", "zf_fjb"})
        out << QStringLiteral("%1.htbh=%2")
                   .arg(QString::fromLatin1(t))
                   .arg(e.count(
                       QStringLiteral("select count(*) from %1 where htbh = :h").arg(QString::fromLatin1(t)),
                       {{QStringLiteral("h"), htbh}}));
    return out;
}
} // namespace

// Each test builds an Estate of its own, so no rows pass from one to the next. What they do share
// is the prompt responder and the URL opener, which are process-wide and are reset around each
// test.
class TestContractPaidLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added in initTestCase_data are global data to Qt Test: a test function runs once for
    // each of them, and a function with rows of its own runs each of those per global row.
    void initTestCase_data() { tvtest::addEngineRows(); }
    void init() { tvtest::answerYesAndForgetMessages(); }
    // Qt Test calls this after a failed test too, so a responder that captured a test's local
    // variables does not stay in place for the next one.
    void cleanup() { tvtest::restorePromptsAndBrowser(); }

    // Deleting a contract with collected lines at the register asks twice, naming the contract
    // and then the lines holding money; no at the second keeps everything.
    void deletingPaidLinesAsksNamingThem_data() { tvtest::deletionAnswerRows(1); }
    void deletingPaidLinesAsksNamingThem()
    {
        // Both values come from the rows of deletionAnswerRows: what the second question is
        // answered with, and how many contracts must be left after it.
        QFETCH(QString, answer);
        QFETCH(int, contractsLeft);
        Estate e;
        e.addFee(kNo1, kNo1, kRent, 10000);
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101")});
        pay(e.db, kNo1, kRent, 2024, 3);
        pay(e.db, kNo1, kRent, 2024, 4);
        auto s = tvtest::openContractList(e, QStringLiteral("所有"), kNo1);
        QCOMPARE(s->DBGrid1->rowCount(), 1);
        // The first question is always yes; the second gets the answer.
        QStringList asked;
        // Prompts that are not questions get an empty string and are not counted, so asked holds
        // the questions alone, in the order they came.
        ui::setResponder([&](const ui::Prompt &p) {
            if (p.kind != ui::Kind::Question)
                return QString();
            // The text is stored before the size is read, so a size of 1 means that this very
            // question is the first.
            asked << p.text;
            return asked.size() == 1 ? QStringLiteral("yes") : answer;
        });
        s->BitBtn4->click();
        // Two questions are expected for either answer, since the first one is confirmed in both
        // cases.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0], contractDeletionQuestion(kNo1, QStringLiteral("张三")));
        // March and April were paid, hence 2. The failure message joins both questions so that the
        // wording can be read from the log.
        QVERIFY2(asked[1].contains(QStringLiteral("2条已收款")), qPrintable(asked.join(u'|')));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), contractsLeft);
        // The grid is checked as well as the table: the list on screen must have followed the
        // deletion without being opened again.
        QCOMPARE(s->DBGrid1->rowCount(), contractsLeft);
    }

    // While the question "此合同有2条已收款的收费记录…" is up, another seat collects a third
    // line: the yes deletes nothing and says why; clicked again, the question states 3.
    void aDeletionAnsweredOnStaleFiguresIsRefused()
    {
        Estate e;
        e.addFee(kNo1, kNo1, kRent, 10000);
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101")});
        pay(e.db, kNo1, kRent, 2024, 3);
        pay(e.db, kNo1, kRent, 2024, 4);
        // A connection of its own, so that the third payment is written from outside the
        // connection the screen works on.
        QSqlDatabase seatB = e.dm.openSecondSeat(QStringLiteral("seatB"));
        auto s = tvtest::openContractList(e, QStringLiteral("所有"), kNo1);
        QStringList asked;
        ui::setResponder([&](const ui::Prompt &p) {
            if (p.kind != ui::Kind::Question)
                return QString();
            asked << p.text;
            // The payment falls between the two moments that matter: the second question has
            // already been worded with 2, and its yes has not been returned yet. Paying earlier
            // would put 3 in the question and the figures would not be stale.
            if (asked.size() == 2)
                pay(seatB, kNo1, kRent, 2024, 5);
            return QStringLiteral("yes");
        });
        s->BitBtn4->click();
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked[1].contains(QStringLiteral("2条已收款")), qPrintable(asked[1]));
        // The refusal reaches the user as a message, not as a third question, so it is looked for
        // among the shown messages.
        QVERIFY2(ui::shownMessages().contains(kStatedChangedMessage), qPrintable(ui::shownMessages().join(u'|')));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), 1);
        // The figures are read afresh here: March, April and the May line the other seat has just
        // collected make 3.
        QCOMPARE(deletionImpact(e.db, kNo1).paidLines, 3);

        // Emptied so that the checks below see only the questions of the second click.
        asked.clear();
        s->BitBtn4->click();
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked[1].contains(QStringLiteral("3条已收款")), qPrintable(asked[1]));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), 0);
        // The order matters to Qt: removeDatabase warns and leaves queries broken while a handle
        // or a prepared statement still uses the connection. So the statements go first, then the
        // connection is closed, then the local handle is replaced by an empty one, and only then
        // is the name removed.
        forgetStatements(seatB);
        seatB.close();
        seatB = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("seatB"));
    }

    // A contract whose deposit was collected prints the deposit paid at signing without asking
    // for one, whatever was refunded of it since (in part, several times, or all of it); both
    // formats say it in figures and capitals.
    void aCollectedDepositPrintsWithoutTheDialog_data()
    {
        QTest::addColumn<double>("deposit");
        QTest::addColumn<QList<double>>("refunds");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("printed");
        QTest::newRow("collected, format two") << 5000.0 << QList<double>{} << 2 << "押金人民币5000.00元（大写：伍仟元整）";
        // The refunds add up to 8000 and leave 2000 of the deposit, yet 10000 must be printed.
        // Printing what is left would show 2000.00.
        QTest::newRow("three refunds since, format two")
            << 10000.0 << QList<double>{3000, 2000, 3000} << 2 << "押金人民币10000.00元（大写：壹万元整）";
        QTest::newRow("three refunds since, format one")
            << 10000.0 << QList<double>{3000, 2000, 3000} << 1 << "押金人民币10000.00元（大写：壹万元整）";
        QTest::newRow("refunded whole") << 10000.0 << QList<double>{10000} << 2 << "押金人民币10000.00元（大写：壹万元整）";
    }
    void aCollectedDepositPrintsWithoutTheDialog()
    {
        QFETCH(double, deposit);
        QFETCH(QList<double>, refunds);
        QFETCH(int, format);
        QFETCH(QString, printed);
        tvtest::TestHome home;
        Estate e;
        e.addFee(kNo1, kNo1, kRent, 10000);
        ContractForm f = e.form();
        f.yjje = tvtest::amountText(deposit);
        e.save(f, {QStringLiteral("A-101")});
        const QString line = lineOf(e.db, kNo1, kDeposit, 2024, 3);
        tvtest::collect(e.db, ChargeKind::Deposit, line, deposit);
        // An empty list leaves the deposit as collected. Otherwise the refunds are booked one
        // after the other, each as a refund of its own on the same line.
        for (double r : refunds)
            tvtest::refund(e.db, line, r);
        // 3000 differs from both deposits used in the rows, 5000 and 10000. If printing took its
        // amount from this setting, or wrote the deposit into it, one of the checks below would
        // fail.
        GlobalSettings->strjyjje = QStringLiteral("3000");
        TFormxzht editor(e.db, e.local, false);
        editor.iniClick();
        QVERIFY(editor.editContract(kNo1));
        // Replaces the opener with one that does nothing, so the written document is not opened on
        // the machine running the test.
        setUrlOpener([](const QUrl &) {});
        // Should the dialog come up after all, the handler clicks its BitBtn2 and shown() counts
        // it, which turns a wrongly shown dialog into a failed comparison.
        tvtest::DepositDialogWatch watch([](TFormhttsxx *d) { d->BitBtn2->click(); });
        const QString written = editor.printContract(ContractFormat(format), true);
        QCOMPARE(watch.shown(), 0);
        QVERIFY(QFileInfo(written).isFile());
        // The print row in the local database must carry the whole deposit too, because the report
        // below is loaded from that database.
        QCOMPARE(tvtest::amount(scalar(e.local, QStringLiteral("select yjje from zf_htdyb"))), Money::fromDouble(deposit));
        QCOMPARE(GlobalSettings->strjyjje, QStringLiteral("3000"));
        // The page as it prints.
        report::Report r;
        // Loads the report a second time, apart from the file printContract wrote, so that its
        // text can be searched.
        loadContractReport(r, e.local, ContractFormat(format));
        // TENVORA_KEEP_REPORTS=<folder> keeps the pages, to be looked at.
        if (const QString keep = qEnvironmentVariable("TENVORA_KEEP_REPORTS"); !keep.isEmpty())
            r.exportPdf(QStringLiteral("%1/htdy-%2.pdf").arg(keep, QString::fromUtf8(QTest::currentDataTag())));
        QString text = r.paginate()->plainText();
        // Layout can put blanks or line breaks inside the sentence, so all whitespace is taken out
        // before the search. The expected texts are written without blanks for the same reason.
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(text.contains(printed), qPrintable(text));
    }

    // The pages' totals count the lines of their fee types only, as the charge screens wrote
    // them (collected whole, in part or not at all).
    void pageTotalsFollowTheFeeTypes()
    {
        Estate e;
        struct Line {
            const char *htbh, *fylx;
            double ys, ss;
        };
        // C2's 9999 is there to be left out: a total that forgot the contract number would show
        // 10999 received on the rent page instead of 1000.
        const Line lines[] = {
            {"C1", "租金", 1000, 1000}, {"C1", "租金", 1000, 0},         {"C1", "押金", 500, 500},
            {"C1", "气费", 30, 10},     {"C1", "电费(商业用电)", 70, 0}, {"C1", "暖气费", 200, 200},
            {"C1", "其它", 40, 40},     {"C2", "租金", 9999, 9999}};
        for (const Line &l : lines) {
            const QString fee = QString::fromUtf8(l.fylx);
            // kindOf chooses the charge kind from the fee name, so each line is entered as the
            // kind its fee type belongs to. All of them go into month 3.
            QVERIFY(!tvtest::enterLine(e.db, tvtest::kindOf(fee), QString::fromLatin1(l.htbh), fee, 3, l.ys, l.ss)
                         .isEmpty());
        }
        // An owed line of a type no page lists, as older data holds them.
        exec(e.db, QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fylx, ysfje, ssje, wsje, sfsk) "
                                  "values ('OLD1', 'C1', '水费', 5, 0, 5, '否')"));
        struct Expect {
            ContractPage page;
            int rows;
            double ys, ss, ws;
        };
        // The utilities page takes 气费 and 电费(商业用电): due 30 + 70 = 100, received 10 + 0 = 10,
        // unpaid 90. The 5 owed on 水费 must turn up on no page, neither in the row counts nor in
        // the sums.
        const Expect expected[] = {{ContractPage::Rent, 2, 2000, 1000, 1000},
                                   {ContractPage::Deposit, 1, 500, 500, 0},
                                   {ContractPage::Utilities, 2, 100, 10, 90},
                                   {ContractPage::PropertyFees, 1, 200, 200, 0},
                                   {ContractPage::Other, 1, 40, 40, 0}};
        for (const Expect &x : expected) {
            const PageTotals t = pageTotals(e.db, x.page, QStringLiteral("C1"));
            // The rows are counted through the page's own condition, with its parameters, so the
            // list and its totals are checked to cover the same lines.
            const auto p = pageRows(x.page, QStringLiteral("C1"));
            QCOMPARE(scalar(e.db, QStringLiteral("select count(*) ") + p.fromWhere, p.params).toInt(),
                     x.rows);
            QCOMPARE(t.ysfje, Money::fromDouble(x.ys));
            QCOMPARE(t.ssje, Money::fromDouble(x.ss));
            QCOMPARE(t.wsje, Money::fromDouble(x.ws));
        }
    }


    // Covers both ways into saveContract: first a new contract with two units and an attachment,
    // then an edit that meets a changed fee, a paid month and a removed unit. Each has to be
    // written whole or leave the database as it was.
    void aFailureAnywhereInTheSaveChangesNothing()
    {
        Estate e;
        exec(e.db, QStringLiteral("insert into zf_ydb (fjbh, fjmc) values ('A-101', '房A-101')"));
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 9999);
        e.addFee(kNo1, kNo1, QStringLiteral("物业管理费"), 300, 3);
        Attachment a;
        a.wjm = QStringLiteral("合同扫描.pdf");
        a.kzm = QStringLiteral("pdf");
        // The length is given outright: 8 characters of %PDF-1.4, a blank and the 8 of contract
        // make 17, without the terminating null.
        a.tp = QByteArray("%PDF-1.4 contract", 17);
        a.bzsm = QStringLiteral("扫描件");
        ContractForm f = e.form();
        const QList<StagedUnit> units =
            e.stage({QStringLiteral("A-101"), QStringLiteral("A-102")}, f.djh, f.htbh);
        // The action may be run more than once, so it works on a copy of the form made inside it.
        // Otherwise whatever one run changed in the form would be carried into the next.
        const int added = tvtest::checkAllOrNothing(e.db, [&] {
            ContractForm copy = f;
            saveContract(e.db, copy, units, {a}, e.context(true, true));
        });
        QVERIFY(added > 10);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), 1);

        // An edit that regenerates the schedule after a fee changed, with A-102 removed.
        setFee(e, QStringLiteral("租金"), 10500);
        // Paid after the fee changed but before the schedule is rebuilt, so the March line
        // collected here is still the one of 9999.
        pay(e.db, kNo1, QStringLiteral("租金"), 2024, 3);
        ContractForm edit = e.form();
        // Leaving A-102 out of the staged units is what removes it from the contract. The last
        // check expects that it is no longer marked 已租.
        const QList<StagedUnit> kept = e.stage({QStringLiteral("A-101")}, edit.djh, edit.htbh);
        const SaveContext ctx = e.context(false, true);
        QVERIFY(tvtest::checkAllOrNothing(e.db, [&] {
                    ContractForm copy = edit;
                    saveContract(e.db, copy, kept, {}, ctx);
                }) > 10);
        QCOMPARE(
            e.count(QStringLiteral("select count(*) from zf_fjb where fjbh = 'A-102' and fjzt = '已租'")), 0);
    }

    // Saving again rebuilds the same open lines; paid periods are never billed again, also
    // after their fee changed or their remark was edited; hand-entered lines stay.
    void regeneratesOnlyWhatItWrote()
    {
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 9999);
        e.addFee(kNo1, kNo1, QStringLiteral("物业管理费"), 300, 3);
        ContractForm f = e.form();
        QCOMPARE(e.save(f, {QStringLiteral("A-101")}), SaveResult::Added);
        // Nothing is paid yet, so these are all the generated lines. They serve as the reference
        // for the second save and for the number of summaries, one for each line.
        const QStringList first = openLines(e.db, kNo1);
        ContractForm again = e.form();
        QCOMPARE(e.save(again, {QStringLiteral("A-101")}, false), SaveResult::Changed);
        QCOMPARE(openLines(e.db, kNo1), first);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfhzb")), first.size());

        // Hand-entered charges of the contract, one of them in a generated fee and period.
        const QStringList handEntered{
            tvtest::enterLine(e.db, ChargeKind::Other, kNo1, QStringLiteral("电费"), 4, 88, 0),
            tvtest::enterLine(e.db, ChargeKind::Property, kNo1, QStringLiteral("物业管理费"), 5, 10, 0)};
        // Both payments come before the fee changes, so March is collected at the old amounts, 300
        // and 9999. The save that follows has to leave those two as they are.
        pay(e.db, kNo1, QStringLiteral("物业管理费"), 2024, 3);
        pay(e.db, kNo1, QStringLiteral("租金"), 2024, 3);
        setFee(e, QStringLiteral("物业管理费"), 350);
        setFee(e, QStringLiteral("租金"), 10000);
        ContractForm third = e.form();
        e.save(third, {QStringLiteral("A-101")}, false);

        // A count of 2 would mean that March had been billed again at 350 beside the paid line.
        QCOMPARE(e.count(QStringLiteral(
                     "select count(*) from zf_fjsfmxb where fylx = '物业管理费' and nf = 2024 and yf = 3")),
                 1);
        QCOMPARE(tvtest::amount(scalar(
                     e.db, QStringLiteral(
                               "select ysfje from zf_fjsfmxb where fylx = '物业管理费' and nf = 2024 and yf = 3"))),
                 300_yuan);
        // Looked up by their own keys: a line deleted and written again under another key would
        // not pass as kept.
        for (const QString &z : handEntered)
            QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where zdlsh = :z"),
                             {{QStringLiteral("z"), z}}),
                     1);
        // Three months to a period make four lines in the year. March is paid and stays at 300,
        // which leaves three at 350; the hand-entered one of 10 is not among them.
        QCOMPARE(e.count(QStringLiteral(
                     "select count(*) from zf_fjsfmxb where fylx = '物业管理费' and ysfje = 350")),
                 3);
        // Rent: the paid March stays at 9999, ten periods at 10000, the last one balances.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where fylx = '租金'")), 12);
        // The contract's 120000 less the paid 9999 and ten months at 10000 leaves 10001 for
        // February 2025, one more than the monthly rent, so that the lines still add up to the
        // total.
        QCOMPARE(tvtest::amount(scalar(
                     e.db, QStringLiteral("select ysfje from zf_fjsfmxb where fylx = '租金' and nf = 2025 and yf = 2"))),
                 120000_yuan - 9999_yuan - 100000_yuan);
    }

    // The deposit is booked once per contract, whatever month the contract is re-signed in.
    void booksTheDepositOnce()
    {
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101")});
        pay(e.db, kNo1, QStringLiteral("押金"), 2024, 3);
        ContractForm later = e.form();
        // Both the signing month and the amount change, and neither may lead to a second deposit
        // line while the first one is paid.
        later.drq = QStringLiteral("2024-04-02");
        later.yjje = QStringLiteral("6000");
        e.save(later, {QStringLiteral("A-101")}, false);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where fylx = '押金'")), 1);
        // Without a paid one, a changed deposit replaces the open line.
        ContractForm none = e.form();
        // The lookup still goes by March 2024, although the contract was meanwhile saved with an
        // April date: the paid line has stayed in its month. With it gone, the next save has to
        // book the deposit again, at the form's own 5000 and not the 6000 of the save before.
        billing::deleteLine(e.db, ChargeKind::Deposit, lineOf(e.db, kNo1, kDeposit, 2024, 3), Estate::op());
        e.save(none, {QStringLiteral("A-101")}, false);
        QCOMPARE(tvtest::amount(scalar(e.db, QStringLiteral("select wtyjje from zf_fjsfmxb where fylx = '押金'"))),
                 5000_yuan);
    }

    // Deleting a fee line takes its open generated lines; paid ones and other contracts' stay.
    void deletingAFeeLineKeepsPaidLines()
    {
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
        e.addFee(kNo1, kNo1, QStringLiteral("物业管理费"), 300, 3);
        ContractForm f = e.form();
        e.save(f, {QStringLiteral("A-101")});
        const QString other = QStringLiteral("HT240301001002");
        e.addFee(other, other, QStringLiteral("物业管理费"), 200, 3);
        ContractForm g = e.form(other, other);
        e.save(g, {QStringLiteral("A-102")});
        // June is one of the generated quarters, so the fee line to be deleted owns one paid line
        // and three open ones.
        pay(e.db, kNo1, QStringLiteral("物业管理费"), 2024, 6);
        const qint64 iid =
            scalar(e.db, QStringLiteral("select iid from zf_myysb where djh = :d and fymc = '物业管理费'"),
                   {{QStringLiteral("d"), kNo1}})
                .toLongLong();
        RowVersion read = tvtest::openedContract(e.db, kNo1);
        // The contract version is read outside the action and shared by its runs, as a dialog
        // would hold it while the user presses the button.
        QVERIFY(tvtest::checkAllOrNothing(e.db, [&] { deleteFeeLine(e.db, iid, kNo1, Estate::op(), &read); }) > 2);
        // The rent fee line is the one that remains.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_myysb where djh = :d"),
                         {{QStringLiteral("d"), kNo1}}),
                 1);
        // Compares the contract's lines of this fee with the paid ones among them. The counts are
        // equal only if no open line is left.
        QCOMPARE(
            e.count(QStringLiteral("select count(*) from zf_fjsfmxb where htbh = :h and fylx = '物业管理费'"),
                    {{QStringLiteral("h"), kNo1}}),
            e.count(
                QStringLiteral(
                    "select count(*) from zf_fjsfmxb where htbh = :h and fylx = '物业管理费' and sfsk = '是'"),
                {{QStringLiteral("h"), kNo1}}));
        // One paid line of the first contract and the four quarters of the other one. The
        // summaries checked next must show the same 5.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where fylx = '物业管理费'")), 1 + 4);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfhzb where fylx = '物业管理费'")), 1 + 4);
    }

    // The counterpart of termination: here the contract takes its money rows, inspections and
    // attachments with it, and both units must read as never let.
    void deletionRemovesTheContractAndFreesItsUnits()
    {
        Estate e;
        saveFullContract(e);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(e.tenantState(e.tenant), QStringLiteral("是"));
        const DeletionImpact impact = deletionImpact(e.db, kNo1);
        // Paid rent, part-paid rent, the collected deposit and its refund line, the utility line.
        QCOMPARE(impact.paidLines, 5);
        QCOMPARE(impact.refunds, 1);
        QVERIFY(deletionQuestion(impact).contains(QStringLiteral("5条")));

        // The impact is read inside the action, because deleteContract refuses figures that no
        // longer match the database.
        const int n =
            tvtest::checkAllOrNothing(e.db, [&] { deleteContract(e.db, kNo1, deletionImpact(e.db, kNo1), Estate::op()); });
        QVERIFY(n > 10);
        // The equals sign is part of the comparison: a count of 10 gives "=10", which does not end
        // in "=0".
        for (const QString &s : leftOver(e, kNo1, kNo1))
            QVERIFY2(s.endsWith(QStringLiteral("=0")), qPrintable(s));
        // Checks the unit row as a whole, not just its state: the tenant name and all three dates
        // must be cleared as well, on both units.
        QCOMPARE(
            e.count(QStringLiteral("select count(*) from zf_fjb where fjzt = '空闲' and fjydzt = '空闲' and "
                                   "fkxm = '' and ksrq is null and dqrq is null and yjrq is null")),
            2);
        QCOMPARE(e.tenantState(e.tenant), QStringLiteral("否"));
    }

    // Ending a contract touches the units and the status only. The rows the contract owns are
    // counted before and after and have to agree.
    void terminationKeepsTheRecordsAndFreesTheUnits()
    {
        Estate e;
        saveFullContract(e);
        if (QTest::currentTestFailed())
            return;
        const QStringList before = leftOver(e, kNo1, kNo1);
        QVERIFY(tvtest::checkAllOrNothing(
                    e.db, [&] { terminateContract(e.db, kNo1, terminationFigures(e.db, kNo1), Estate::op()); }) > 2);
        QCOMPARE(scalar(e.db, QStringLiteral("select htzt from zf_htb where djh = :d"),
                        {{QStringLiteral("d"), kNo1}})
                     .toString(),
                 kEnded);
        QStringList after = leftOver(e, kNo1, kNo1);
        // The one count that must change: the units no longer point to the contract. It is then
        // dropped from both lists so that the rest can be compared whole.
        QCOMPARE(after.last(), QStringLiteral("zf_fjb.htbh=0"));
        after.removeLast();
        QStringList expected = before;
        expected.removeLast();
        QCOMPARE(after, expected);
        QCOMPARE(e.count(QStringLiteral(
                     "select count(*) from zf_fjb where fjzt = '空闲' and fkxm = '' and fkiid = 0")),
                 2);
        QCOMPARE(e.tenantState(e.tenant), QStringLiteral("否"));
        // Again: no unit changes, the status is set again.
        terminateContract(e.db, kNo1, terminationFigures(e.db, kNo1), Estate::op());
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb where htzt = '终止'")), 1);
    }

    void adminDeletions_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("operatorCode");
        QTest::addColumn<bool>("refused");
        // -1 stands for "as many as before", here and in visitsLeft, so a row states a number only
        // for what its action deletes.
        QTest::addColumn<int>("linesLeft");  // charge lines of the contract
        QTest::addColumn<int>("visitsLeft"); // inspection records
        QTest::newRow("all charges") << "charges"
                                     << "admin" << false << 0 << -1;
        // The 5 are the lines holding money from saveFullContract: March rent, part-paid April,
        // the deposit, its refund line and the utility line. The codes in these rows also vary
        // case and outer blanks, which the admin check has to accept.
        QTest::newRow("unpaid charges keep paid and part paid") << "unpaid"
                                                                << "ADMIN" << false << 5 << -1;
        QTest::newRow("all inspections") << "visits"
                                         << "Admin" << false << -1 << 0;
        QTest::newRow("undone inspections keep the done") << "undone"
                                                          << " admin " << false << -1 << 2;
        // Begins with the admin code but is longer, so a check on the beginning alone would
        // wrongly let it through.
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
        // The undone row expects 2 records to stay. With no more than 2 at the start, it would
        // pass even if nothing were deleted.
        QVERIFY(visits > 2);
        // One action for all rows: what selects the function, and "unpaid" or "undone" sets the
        // flag that spares the paid lines or the done inspections.
        auto run = [&] {
            if (what == QStringLiteral("charges") || what == QStringLiteral("unpaid"))
                deleteContractCharges(e.db, kNo1, what == QStringLiteral("unpaid"), coded(operatorCode));
            else
                deleteContractInspections(e.db, kNo1, what == QStringLiteral("undone"), coded(operatorCode));
        };
        if (refused) {
            // Only tv::Error counts as a refusal, and its text must be the admin message. A
            // refusal for another reason fails the comparison.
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
        // A line that is not paid but has received something, such as the April rent with 100, may
        // stay. coalesce treats a missing amount as nothing received, so such rows count as
        // leftovers too.
        if (what == QStringLiteral("unpaid"))
            QCOMPARE(e.count(QStringLiteral(
                         "select count(*) from zf_fjsfhzb where sfsk = '否' and coalesce(ssje, 0) = 0")),
                     0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_xjb")),
                 visitsLeft < 0 ? visits : visitsLeft);
        // None of these deletions may reach the contract itself or give its units free.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), 1);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjb where fjzt = '已租'")), 2);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the generated .moc has to be included below
// it for the test to link.
QTEST_MAIN(TestContractPaidLines)
#include "tst_contractpaidlines.moc"
