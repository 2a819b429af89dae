// The contract management screen TFormhtcx offscreen: rights and refusals, the pages and
// their totals following the current contract (also by keyboard), red rows, the editor
// filled for a change, deletion asking with the contract named, the admin items, and
// attachments stored with the contract.
#include "support/contractscreens.h"
#include "support/estate.h"

#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "core/ui/pickdate.h"
#include "core/ui/ui.h"
#include "leasing/contracteditor.h"
#include "leasing/contractmgmtscreen.h"
#include "support/modal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace tv;
using namespace tv::leasing;
using tvtest::Estate;

namespace {
// The test contracts use one value for both htbh and djh, as addAttachmentRow and the form of kNo2
// show, so a query by either column finds the same contract.
const QString kNo1 = QStringLiteral("HT240301001001");
const QString kNo2 = QStringLiteral("HT240301001002");

// Two contracts: kNo1 on A-101 (rent 10000 a month), kNo2 on A-102 (rent 5000 a month).
void twoContracts(Estate &e)
{
    e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
    ContractForm f = e.form();
    QCOMPARE(e.save(f, {QStringLiteral("A-101")}), SaveResult::Added);
    e.addFee(kNo2, kNo2, QStringLiteral("租金"), 5000);
    ContractForm g = e.form(kNo2, kNo2);
    // The form's total is replaced by 60000, twelve months at 5000, and computeAmounts then brings
    // the amounts that depend on it into line before the save. Later tests look for 60000 in the
    // editor and on the rent page, so fee and total must be changed together.
    g.zje[0] = QStringLiteral("60000");
    computeAmounts(g, 0, true);
    QCOMPARE(e.save(g, {QStringLiteral("A-102")}), SaveResult::Added);
}

// The rights text decides what the buttons allow, and the tests that expect a button to act use
// the default. Callers declare the Estate before the screen, so the screen is destroyed first,
// while the database is still there.
std::unique_ptr<TFormhtcx> openScreen(Estate &e, const QString &rights = QStringLiteral("所有"))
{
    return tvtest::openContractList(e, rights);
}

using tvtest::rowOf;
} // namespace

// Each test builds its own Estate, opens the screen on it, drives the real widgets and then
// compares three things: what the widgets show, the texts gathered in ui::shownMessages() and the
// rows left in the tables. A modal dialog blocks the click that opens it, so its handler is
// registered with onModal before the click. Widget checks alone would not notice a screen that
// differs from its tables, which is why most changes are also counted by SQL.
class TestContractManagementScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test takes the rows added here as global data and runs the test functions once for each
    // of them, combined with a function's own rows.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Runs before each data row, so prompts are answered yes unless a test sets other answers, and
    // messages of an earlier row cannot reach a comparison.
    void init() { tvtest::answerYesAndForgetMessages(); }
    void cleanup() { tvtest::restorePromptsAndBrowser(); }

    // Each row leaves out the one right its button needs and grants others, so a button that
    // accepted just any right would fail. Rights are separated by line breaks. Adding a file needs
    // the same right as a new contract, and deleting a file the same as changing or deleting a
    // contract.
    void buttonsNeedTheirRights_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("shown");
        const QString none = QStringLiteral("您没有此权限！");
        QTest::newRow("new without 新增保存") << "BitBtn2"
                                              << "修改删除\n终止合同" << none;
        QTest::newRow("change without 修改删除") << "BitBtn3"
                                                 << "新增保存\n终止合同" << none;
        QTest::newRow("delete without 修改删除") << "BitBtn4"
                                                 << "新增保存\n终止合同" << none;
        QTest::newRow("terminate without 终止合同") << "BitBtn11"
                                                    << "新增保存\n修改删除" << none;
        QTest::newRow("add file without 新增保存") << "spSkinButton10"
                                                   << "修改删除" << none;
        QTest::newRow("delete file without 修改删除") << "spSkinButton11"
                                                      << "新增保存" << none;
    }
    void buttonsNeedTheirRights()
    {
        QFETCH(QString, button);
        QFETCH(QString, rights);
        QFETCH(QString, shown);
        Estate e;
        twoContracts(e);
        // The delete-file button needs a row to act on. With an empty attachment page the click
        // could end for lack of a row and say nothing about the right.
        addAttachmentRow(e);
        auto s = openScreen(e, rights);
        s->pg1->setCurrentIndex(6);
        QVERIFY(s->DBGrid9->rowCount() > 0);
        // The digest is taken once the screen is open, so the later comparison covers the click
        // alone.
        const QString before = tvtest::contractTablesDigest(e.db);
        ui::shownMessages().clear();
        s->findChild<QPushButton *>(button)->click();
        // The whole list is compared: the refusal must be the only message, with no question asked
        // before it.
        QCOMPARE(ui::shownMessages(), QStringList{shown});
        QCOMPARE(tvtest::contractTablesDigest(e.db), before);
    }

    void aTerminatedContractIsNotChanged()
    {
        Estate e;
        twoContracts(e);
        // The contract is terminated before the screen opens, so the list already loads it in that
        // state.
        terminateContract(e.db, kNo1, terminationFigures(e.db, kNo1), Estate::op());
        auto s = openScreen(e);
        s->DBGrid1->setCurrentRowIndex(rowOf(s->DBGrid1, kNo1));
        // Any dialog that opens is closed and counted; the watch ends with the test.
        bool opened = false;
        // If the editor did open, click() would sit in the dialog's own event loop and the test
        // would hang. The timer still fires inside that loop, rejects the dialog and sets the
        // flag, which turns a hang into a failed check.
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                opened = true;
                d->reject();
            }
        });
        watch.start(5);
        s->BitBtn3->click();
        // An editor opened by a posted event would show now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!opened);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("此合同已经终止，不能修改了！")});
        // Red text for it, black for the one in force.
        auto *m = s->DBGrid1->model();
        const QColor red = m->data(m->index(rowOf(s->DBGrid1, kNo1), 1), Qt::ForegroundRole).value<QColor>();
        const QVariant other = m->data(m->index(rowOf(s->DBGrid1, kNo2), 1), Qt::ForegroundRole);
        QCOMPARE(red, QColor(Qt::red));
        // An invalid variant means the model names no colour and the view uses its default, so
        // that counts as not red too.
        QVERIFY(!other.isValid() || other.value<QColor>() != QColor(Qt::red));
    }

    void pickingTheFirstDateMovesToTheSecond()
    {
        Estate e;
        auto s = openScreen(e);
        // Focus can only be followed in a window that is really shown, so the test waits until it
        // is exposed before it sets the focus.
        s->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.get()));
        s->Edit4->edit()->setFocus();
        tvtest::onModal<TBrDateForm>([](TBrDateForm *d) {
            d->setDate(QDate(2024, 1, 1));
            d->accept();
        });
        s->Edit4->button()->click();
        QCOMPARE(s->Edit4->date(), QDate(2024, 1, 1));
        // The focus may move only when later events are handled, after click() has returned, so
        // the comparison is retried instead of made once.
        QTRY_COMPARE(s->focusWidget(), s->Edit5->edit());
    }

    void changeOpensTheEditorFilled()
    {
        Estate e;
        twoContracts(e);
        auto s = openScreen(e);
        s->DBGrid1->setCurrentRowIndex(rowOf(s->DBGrid1, kNo2));
        // The values are copied out while the editor is open and compared after it has closed. An
        // empty number afterwards means that the handler never ran, and the check then prints the
        // screen's messages as the likely reason.
        QString number, customer, total;
        bool readOnly = false;
        tvtest::onModal<TFormxzht>([&](TFormxzht *ed) {
            number = ed->Edit1->text();
            readOnly = ed->Edit1->isReadOnly();
            customer = ed->Edit5->text();
            total = ed->Edit20->text();
            ed->reject();
        });
        s->BitBtn3->click();
        QVERIFY2(!number.isEmpty(), qPrintable(ui::shownMessages().join(u'|')));
        QCOMPARE(number, kNo2);
        QVERIFY(readOnly);
        QCOMPARE(customer, QStringLiteral("张三"));
        QCOMPARE(total, QStringLiteral("60000"));
        QCOMPARE(s->DBGrid1->value(QStringLiteral("htbh")).toString(), kNo2); // found again after the editor
    }

    // The rent page's rows and totals are those of the current contract after a click, a
    // page change and a move by keyboard.
    void pagesFollowTheCurrentContract()
    {
        Estate e;
        twoContracts(e);
        auto s = openScreen(e);
        QCOMPARE(s->DBGrid1->rowCount(), 2);
        QCOMPARE(TFormhtcx::panelText(s->ssbb1, 1), QStringLiteral("2"));
        s->DBGrid1->setCurrentRowIndex(rowOf(s->DBGrid1, kNo1));
        s->pg1->setCurrentIndex(1);
        QCOMPARE(s->currentPage(), ContractPage::Rent);
        // Twelve months at 10000 for kNo1. The other contract gives 60000, so a page left on the
        // wrong contract shows in the total.
        QCOMPARE(TFormhtcx::panelText(s->sb1, 1), QStringLiteral("120000"));
        QCOMPARE(s->DBGrid3->value(0, QStringLiteral("htbh")).toString(), kNo1);
        s->DBGrid1->setFocus();
        const int target = rowOf(s->DBGrid1, kNo2);
        // The order of the list is not assumed. With two rows one key press reaches the other: if
        // kNo1 is in row 0 and kNo2 in row 1, 1 > 0 chooses Down, otherwise Up.
        QTest::keyClick(s->DBGrid1, target > s->DBGrid1->currentRowIndex() ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(s->DBGrid1->currentRowIndex(), target);
        QCOMPARE(TFormhtcx::panelText(s->sb1, 1), QStringLiteral("60000"));
        QCOMPARE(TFormhtcx::panelText(s->sb1, 5), QStringLiteral("60000"));
        QCOMPARE(s->DBGrid3->value(0, QStringLiteral("htbh")).toString(), kNo2);
        s->pg1->setCurrentIndex(2);
        QCOMPARE(TFormhtcx::panelText(s->sb2, 1), QStringLiteral("0")); // the deposit is owed, not received
        QCOMPARE(s->DBGrid4->rowCount(), 1);
    }

    // The question before a deletion names the contract, by number and tenant.
    void deletingAContractNamesIt_data() { tvtest::deletionAnswerRows(2); }
    void deletingAContractNamesIt()
    {
        QFETCH(QString, answer);
        QFETCH(int, contractsLeft);
        Estate e;
        twoContracts(e);
        auto s = openScreen(e);
        s->DBGrid1->setCurrentRowIndex(rowOf(s->DBGrid1, kNo2));
        // Replaces the yes that init() set, so that the refusing answers are tried as well.
        tvtest::answerPrompts(answer);
        ui::shownMessages().clear();
        s->BitBtn4->click();
        QCOMPARE(ui::shownMessages(),
                 QStringList{QStringLiteral("您确定要删除合同编号为“HT240301001002”（客户：张三）的这份合同吗？")});
        // Table and grid must both come to contractsLeft, so the list has to be read again after a
        // deletion. kNo1 stays whatever the answer is.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), contractsLeft);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb where htbh = :h"), {{QStringLiteral("h"), kNo1}}),
                 1);
        QCOMPARE(s->DBGrid1->rowCount(), contractsLeft);
    }

    // At 1366x768 the list shows a whole contract number and large amounts uncut: each of
    // these cells' text fits its column.
    void numbersAndAmountsFitTheirColumns()
    {
        Estate e;
        e.addFee(kNo1, kNo1, QStringLiteral("租金"), 100000);
        ContractForm f = e.form();
        // Long amounts are set before computeAmounts, so the amounts derived from them grow too
        // and the columns are tested with wide text.
        f.zje[0] = QStringLiteral("98765432.16");
        f.yjje = QStringLiteral("12345678.95");
        computeAmounts(f, 0, true);
        QCOMPARE(e.save(f, {QStringLiteral("A-101")}), SaveResult::Added);
        auto s = openScreen(e);
        s->resize(1366, 768 - 40);
        s->show();
        // Column widths are read only after the window has been shown at its final size.
        QVERIFY(QTest::qWaitForWindowExposed(s.get()));
        const QString out = qEnvironmentVariable("TENVORA_TEST_OUTPUT");
        if (!out.isEmpty())
            s->grab().save(QDir(out).filePath(QStringLiteral("contractlist-1366x768.png")));
        TGrid *g = s->DBGrid1;
        QCOMPARE(g->rowCount(), 1);
        for (const char *field : {"htbh", "yzj", "htzje", "zje", "yjje"}) {
            const int c = g->columnOfField(QString::fromLatin1(field));
            QVERIFY(c >= 0);
            const QModelIndex i = g->model()->index(0, c);
            const QString text = i.data(Qt::DisplayRole).toString();
            QVERIFY2(!text.isEmpty(), field);
            // The cell's text with the style's margins on both sides.
            const int needed = g->fontMetrics().horizontalAdvance(text) +
                               2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
            QVERIFY2(g->columnWidth(c) >= needed, qPrintable(QStringLiteral("%1 \"%2\": %3 < %4")
                                                                 .arg(QString::fromLatin1(field), text)
                                                                 .arg(g->columnWidth(c))
                                                                 .arg(needed)));
        }
    }

    void adminItemsRefuseOtherOperators_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("admin") << "admin" << true;
        // The operator code is compared without regard to case.
        QTest::newRow("capitals") << "ADMIN" << true;
        QTest::newRow("clerk") << "clerk" << false;
    }
    void adminItemsRefuseOtherOperators()
    {
        QFETCH(QString, code);
        QFETCH(bool, allowed);
        Estate e;
        twoContracts(e);
        tvtest::loginAs(code);
        auto s = openScreen(e);
        s->DBGrid1->setCurrentRowIndex(rowOf(s->DBGrid1, kNo1));
        // Counted before the deletion, because the success message must name exactly this number
        // of lines.
        const int lines = e.count(QStringLiteral("select count(*) from zf_fjsfmxb where htbh = :h"),
                                  {{QStringLiteral("h"), kNo1}});
        QVERIFY(lines > 0);
        ui::shownMessages().clear();
        s->N2->trigger();
        // Only the last message is compared, since a question asked before the deletion would be
        // recorded in the same list.
        QCOMPARE(ui::shownMessages().last(),
                 allowed ? QStringLiteral("删除成功！共删除%1条费用记录。").arg(lines)
                         : QStringLiteral("您不是admin操作员，没有此功能！"));
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where htbh = :h"),
                         {{QStringLiteral("h"), kNo1}}),
                 allowed ? 0 : lines);
        // The lines of the other contract stay in both cases: the item clears the current
        // contract, not the whole table.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where htbh = :h"),
                         {{QStringLiteral("h"), kNo2}}) > 0,
                 true);
    }

    void attachmentsAddedHereCarryTheContract()
    {
        Estate e;
        twoContracts(e);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("租约.pdf"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4 lease");
        }
        auto s = openScreen(e);
        s->DBGrid1->setCurrentRowIndex(rowOf(s->DBGrid1, kNo2));
        s->pg1->setCurrentIndex(6);
        tvtest::onModal<TFormxzddwj>([&](TFormxzddwj *d) {
            d->epath->setText(file);
            d->Edit2->setText(QStringLiteral("租约"));
            d->accept();
        });
        s->spSkinButton10->click();
        QCOMPARE(s->DBGrid9->rowCount(), 1);
        // One bound value serves both htbh and djh, so the row must carry the chosen contract in
        // both columns. The list holds two contracts, and taking the wrong one would give 0 here.
        QCOMPARE(e.count(QStringLiteral(
                             "select count(*) from zf_htfjb where htbh = :h and djh = :h and wjm = '租约'"),
                         {{QStringLiteral("h"), kNo2}}),
                 1);
        s->spSkinButton11->click();
        QCOMPARE(s->DBGrid9->rowCount(), 0);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htfjb")), 0);
    }

private:
    // Stores the attachment through the data function and not through the screen, so it works in a
    // test whose screen lacks the right to add. It is no slot, so Qt Test does not run it as a
    // test. The name goes in wjm without its extension, which goes in kzm with the dot.
    void addAttachmentRow(Estate &e)
    {
        Attachment a;
        a.htbh = kNo1;
        a.djh = kNo1;
        a.wjm = QStringLiteral("x");
        a.kzm = QStringLiteral(".pdf");
        addContractAttachment(e.db, a, Estate::op());
    }
};

// Supplies main() with the application object that the widgets need. The .moc file is included
// below because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestContractManagementScreen)
#include "tst_contractmgmtscreen.moc"
