// The part-payment and refund dialogs offscreen: refusals with the focus on the named field
// and nothing written, settling, rights, and receipts only of saved payments and refunds.
#include "billingfixtures.h"

#include "billing/collectdialogs.h"
#include "billing/paymentdialogs.h"
#include "charges/utilityfixtures.h"
#include "core/data/logincontext.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "report/preview.h"
#include "support/faultinject.h"
#include "support/modal.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;
using tvtest::focusedName;
using tvtest::lineRecord;

// Each test saves its own charges through a BillingEstate, fills a dialog from the stored line,
// types into the fields and clicks the buttons. Answers to prompts are set before the click with
// answerPrompts, and the texts shown are read back afterwards from ui::shownMessages(). That list
// is shared and keeps growing until cleared, so it is usually emptied just before the click under
// test. The tests then compare tables, line and summary with the expected result. Handlers that
// close a modal preview have to be registered before the click that opens it.
class TestPaymentDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows added here are global data: QtTest runs every test of the class once per row,
    // combined with the test's own rows where it has some.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void partPaymentRefusals_data()
    {
        // Column names and types must match the QFETCH calls of the test exactly. An empty focus
        // means that the row makes no claim about the focused field.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("focus");
        QTest::newRow("empty amount") << ""
                                      << "2024-06-10"
                                      << "yes" << QStringList{"本次还款金额不能为空！"} << "Edit3";
        // The amount is valid here, as the date is in the amount rows, so that just one check can
        // be the cause of the message.
        QTest::newRow("empty date") << "10"
                                    << ""
                                    << "yes" << QStringList{"登记日期不能为空！"} << "Edit10";
        QTest::newRow("zero") << "0"
                              << "2024-06-10"
                              << "yes" << QStringList{"本次还款金额必须大于0！"} << "Edit3";
        QTest::newRow("negative") << "-5"
                                  << "2024-06-10"
                                  << "yes" << QStringList{"本次还款金额必须大于0！"} << "Edit3";
        // A comma is not taken as a decimal separator, nor is the text cut to 1: the answer is
        // "not a number", not "saved 1 yuan".
        QTest::newRow("not a number") << "1,5"
                                      << "2024-06-10"
                                      << "yes" << QStringList{"本次还款金额不是有效的数字！"} << "Edit3";
        // The text has the right shape but names a day that does not exist, so checking the
        // pattern alone would let it through.
        QTest::newRow("bad date") << "10"
                                  << "2024-02-30"
                                  << "yes" << QStringList{"登记日期不是有效的日期（yyyy-MM-dd）！"}
                                  << "Edit10";
        // 1000 due less 600 received leaves 400 unpaid, so 401 is just over. This is a question
        // and not a refusal, hence the answer "no" and no focus to check.
        QTest::newRow("above unpaid, answered no")
            << "401"
            << "2024-06-10"
            << "no" << QStringList{"本次还款金额大于本张单据欠款金额，您确定还要保存吗？"} << "";
    }
    void partPaymentRefusals()
    {
        // Saves a rent line of 1000 with 600 received, tries the row's amount and date on it, and
        // then checks that line, summary and payment table are as they were.
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, answer);
        QFETCH(QStringList, messages);
        QFETCH(QString, focus);
        BillingEstate e;
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        // The rows with a plain refusal answer "yes", so if nothing is saved there, it is the
        // check that stopped it and not the answer.
        tvtest::answerPrompts(answer);
        TFormxzhzj d(e.db, e.dm.local());
        d.fill(lineRecord(e.db, rent));
        d.show();
        // A field takes the keyboard focus only in a window that is really up, and show() returns
        // before that. Without the wait the focus comparison below could fail at random.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.Edit3->setText(amount);
        d.Edit10->setText(date);
        ui::shownMessages().clear();
        d.BitBtn2->click();
        QCOMPARE(ui::shownMessages(), messages);
        if (!focus.isEmpty())
            QCOMPARE(focusedName(), focus);
        // The line must still show 600 received, the summary 400 unpaid, and savedId() stays 0 as
        // the mark that this dialog has saved nothing.
        QCOMPARE(e.count(QStringLiteral("x_hkb")), 0);
        QCOMPARE(e.lineValue(rent, QStringLiteral("ssje")), 600.0_yuan);
        QCOMPARE(e.summaryValue(rent, QStringLiteral("wsje")), 400.0_yuan);
        QCOMPARE(d.savedId(), 0);
    }

    // "结清" pays the whole rest, for each kind into its own table; line and summary agree, and
    // nothing below a cent is left (an amount due is stored to the cent: 1000.125 is 1000.12).
    void settleEachKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("rent") << int(ChargeKind::Rent);
        QTest::newRow("property") << int(ChargeKind::Property);
    }
    void settleEachKind()
    {
        // 1000.125 due is kept as 1000.12; less 600 received, 400.12 is left. Paying that gives
        // 600 + 400.12 = 1000.12 received and exactly 0 unpaid. Were the third decimal kept
        // anywhere, the rest could not come out at zero.
        QFETCH(int, kind);
        const auto k = ChargeKind(kind);
        BillingEstate e;
        const QString no =
            k == ChargeKind::Rent
                ? e.save(k, BillingEstate::rentForm(QStringLiteral("1000.125"), QStringLiteral("600")))
                : e.save(k, BillingEstate::propertyForm(QStringLiteral("1000.125"), QStringLiteral("600")));
        tvtest::answerPrompts();
        // The cast gives both branches the common base type; two different derived pointers would
        // not compile in one conditional expression. The rest of the test then works through the
        // base class for either kind.
        std::unique_ptr<PartPaymentDialog> d(
            k == ChargeKind::Rent ? static_cast<PartPaymentDialog *>(new TFormxzhzj(e.db, e.dm.local()))
                                  : new TFormxzhzjwy(e.db, e.dm.local()));
        d->fill(lineRecord(e.db, no));
        QCOMPARE(d->Edit4->text(), QStringLiteral("400.12"));
        // This only puts the rest, shown in Edit4, into the amount field Edit3. The saving is done
        // by the separate click on BitBtn2 below.
        d->BitBtn4Click();
        QCOMPARE(d->Edit3->text(), QStringLiteral("400.12"));
        ui::shownMessages().clear();
        d->BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("保存成功！")});
        QVERIFY(d->savedId() > 0);
        // The sum is asked for by kind, so a payment booked in another kind's table would be
        // missing here.
        QCOMPARE(partPaymentSum(e.db, k, no), 400.12_yuan);
        QCOMPARE(e.lineValue(no, QStringLiteral("wsje")), 0.0_yuan);
        // Line and summary hold the same amounts separately, so both are compared with each other
        // as well as with the expected figures.
        QCOMPARE(e.lineValue(no, QStringLiteral("ssje")), e.summaryValue(no, QStringLiteral("ssje")));
        QCOMPARE(e.lineValue(no, QStringLiteral("wsje")), e.summaryValue(no, QStringLiteral("wsje")));
        QCOMPARE(e.lineValue(no, QStringLiteral("ssje")), 1000.12_yuan);
    }

    // Without the right to add, nothing is recorded.
    void rightsAreChecked()
    {
        BillingEstate e;
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        const QString dep = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("1000")));
        // The login changes only after both documents are saved. The rights given cover editing
        // and deleting but not adding, which is what a new payment or refund needs.
        tvtest::loginAs(QStringLiteral("wang"), QStringLiteral("修改删除|"));
        tvtest::answerPrompts();
        TFormxzhzj d(e.db, e.dm.local());
        d.fill(lineRecord(e.db, rent));
        d.Edit3->setText(QStringLiteral("10"));
        ui::shownMessages().clear();
        d.BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("您没有此权限！")});
        TFormxztyj t(e.db, e.dm.local());
        t.fill(lineRecord(e.db, dep));
        t.Edit5->setText(QStringLiteral("10"));
        t.BitBtn2->click();
        // The list was not cleared after the first dialog, so two messages mean one from each
        // dialog.
        QCOMPARE(ui::shownMessages().size(), 2);
        QCOMPARE(e.count(QStringLiteral("x_hkb")), 0);
        QCOMPARE(e.count(QStringLiteral("zf_yjtkb")), 0);
    }

    // Refunds: 300 of 1000 leaves 700/300 and books the negative line; the checks refuse in
    // order and write nothing; the key filter keeps the minus sign out.
    void refund()
    {
        // One dialog goes through all the cases in turn, so each refusal must also leave it fit
        // for the next try. The valid refund comes last, because it changes the deposit that the
        // earlier cases count on.
        BillingEstate e;
        const QString dep = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("1000")));
        // "no" stays in force for the whole test. It turns down the 1200 below, and the final
        // refund of 300 is within the deposit and therefore asks nothing.
        tvtest::answerPrompts(QStringLiteral("no"));
        TFormxztyj t(e.db, e.dm.local());
        t.fill(lineRecord(e.db, dep));
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        struct Case {
            const char *amount, *date, *message, *focus;
        };
        // Each row breaks one rule. 1200 is more than the 1000 still held, which brings a question
        // and so has no field to focus.
        for (const Case &c :
             {Case{"", "2024-06-10", "退押金金额不能为空！", "Edit5"},
              Case{"300", "", "日期不能为空！", "Edit7"},
              Case{"0", "2024-06-10", "退押金金额必须大于0！", "Edit5"},
              Case{"1200", "2024-06-10", "退押金金额大于未退押金金额，您确定还要保存吗？", ""}}) {
            t.Edit5->setText(QString::fromUtf8(c.amount));
            t.Edit7->setText(QString::fromUtf8(c.date));
            ui::shownMessages().clear();
            t.BitBtn2->click();
            QCOMPARE(ui::shownMessages(), QStringList{QString::fromUtf8(c.message)});
            // Tests the first character: an empty string starts with its terminating zero, and the
            // focus is then not compared.
            if (*c.focus)
                QCOMPARE(focusedName(), QString::fromUtf8(c.focus));
            QCOMPARE(e.count(QStringLiteral("zf_yjtkb")), 0);
            // The one row is the deposit's own line; a refund that slipped through would add a
            // second.
            QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 1);
        }
        // What is typed is checked, not silently dropped: a "-" or a letter is named.
        for (const Case &c : {Case{"-3a00", "2024-06-10", "退保证金金额不是有效的数字！", "Edit5"},
                              Case{"-", "2024-06-10", "退保证金金额不是有效的数字！", "Edit5"},
                              Case{"-300", "2024-06-10", "退押金金额必须大于0！", "Edit5"}}) {
            // The characters are sent as key presses because setText would go past any key
            // handling of the field. The comparison that follows proves that nothing was swallowed
            // on the way.
            t.Edit5->clear();
            QTest::keyClicks(t.Edit5, QString::fromUtf8(c.amount));
            QCOMPARE(t.Edit5->text(), QString::fromUtf8(c.amount));
            t.Edit7->setText(QString::fromUtf8(c.date));
            ui::shownMessages().clear();
            t.BitBtn2->click();
            QCOMPARE(ui::shownMessages(), QStringList{QString::fromUtf8(c.message)});
            QCOMPARE(focusedName(), QString::fromUtf8(c.focus));
            QCOMPARE(e.count(QStringLiteral("zf_yjtkb")), 0);
        }
        t.Edit5->setText(QStringLiteral("300"));
        t.Edit7->setText(QStringLiteral("2024-06-10"));
        ui::shownMessages().clear();
        t.BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("本次退押金成功")});
        // 1000 less 300 leaves 700 to return and 300 returned. The line count goes from 1 to 2
        // with the refund's own line.
        QCOMPARE(e.lineValue(dep, QStringLiteral("wtyjje")), 700.0_yuan);
        QCOMPARE(e.lineValue(dep, QStringLiteral("ytyjje")), 300.0_yuan);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 2);
    }

    // A print button prints only what is saved, and never saves silently: with money typed and
    // not saved it asks first. Answered no, nothing is written and nothing printed; answered
    // yes, the money is saved and the saved row printed.
    void printAsksBeforeSaving_data()
    {
        // The dialog column selects the branch that builds the dialog in the test, so its texts
        // must match the ones compared there. "property collect" has no comparison of its own and
        // lands in the final else, as would any misspelt name.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("saved"); // the message of the save
        // The question quotes the amount typed, so the 150 here, and the 300 of the refund row,
        // must agree with what the test types.
        const QString payment = QStringLiteral("打印前要先保存本次还款150元，您确定要保存吗？");
        const QString document = QStringLiteral("打印前要先保存本单据，您确定要保存吗？");
        QTest::newRow("rent part payment") << "rent payment" << payment << "保存成功！";
        QTest::newRow("property part payment") << "property payment" << payment << "保存成功！";
        QTest::newRow("utility part payment") << "utility payment" << payment << "保存成功！";
        QTest::newRow("deposit refund") << "refund"
                                        << "打印前要先保存本次退押金300元，您确定要保存吗？"
                                        << "本次退押金成功";
        QTest::newRow("new rent document") << "rent new" << document << "新增保存成功！";
        QTest::newRow("rent document edited") << "rent edit" << document << "修改保存成功！";
        QTest::newRow("deposit document edited") << "deposit edit" << document << "修改保存成功！";
        QTest::newRow("property document collected") << "property collect" << document << "修改保存成功！";
    }
    // Saves one document for each situation, opens the dialog the row names with something unsaved
    // in it, and clicks print twice: first answered no, then yes. The same dialog serves both
    // clicks, so the first one must not lose what was typed.
    void printAsksBeforeSaving()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, question);
        QFETCH(QString, saved);
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        const QString dep = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("1000")));
        // Saved as not collected, with nothing received, so that there is something left to
        // collect. The property part payment uses paidFee instead, which has 880 of 2880 received
        // and 2000 open.
        const QString fee =
            e.save(ChargeKind::Property,
                   BillingEstate::propertyForm(QStringLiteral("2880"), QStringLiteral("0"), kNo));
        const QString utility = e.save(ChargeKind::Utility, tvtest::utilityForm(QStringLiteral("100"), kYes));
        const QString paidFee = e.save(
            ChargeKind::Property, BillingEstate::propertyForm(QStringLiteral("2880"), QStringLiteral("880")));

        // Declared after the estate and therefore destroyed before it, so the dialog is gone
        // before the databases it was built on.
        std::unique_ptr<QDialog> d;
        QPushButton *print = nullptr;
        // The button's address is taken before the dialog moves into d. It points into the dialog
        // and stays valid as long as d holds it.
        const auto payment = [&](ChargeKind k, const QString &z) {
            auto p = std::make_unique<PartPaymentDialog>(k, e.db, local, nullptr);
            p->fill(lineRecord(e.db, z));
            p->Edit3->setText(QStringLiteral("150"));
            print = p->BitBtn5;
            d = std::move(p);
        };
        const auto collect = [&](std::unique_ptr<CollectDialog> c) {
            print = c->BitBtn1;
            d = std::move(c);
        };
        if (dialog == QLatin1String("rent payment")) {
            payment(ChargeKind::Rent, rent);
        } else if (dialog == QLatin1String("property payment")) {
            payment(ChargeKind::Property, paidFee);
        } else if (dialog == QLatin1String("utility payment")) {
            payment(ChargeKind::Utility, utility);
        } else if (dialog == QLatin1String("refund")) {
            auto t = std::make_unique<TFormxztyj>(e.db, local);
            t->fill(lineRecord(e.db, dep));
            t->Edit5->setText(QStringLiteral("300"));
            print = t->BitBtn4;
            d = std::move(t);
        } else if (dialog == QLatin1String("rent new")) {
            // Nothing is stored for a new document, so the fields are filled by hand; the branches
            // that open a stored line change just the fields that make it unsaved.
            auto c = std::make_unique<TFormxzzlje>(e.db, local);
            c->openNew();
            c->Edit13->setText(QStringLiteral("2024"));
            c->ComboBox4->setCurrentText(QStringLiteral("7"));
            c->Edit3->setText(QStringLiteral("HT1"));
            c->Edit4->setText(QStringLiteral("张三"));
            c->Edit5->setText(QStringLiteral("2024-07-01"));
            c->Edit6->setText(QStringLiteral("2024-07-31"));
            c->Edit7->setText(QStringLiteral("1000"));
            c->essje->setText(QStringLiteral("1000"));
            c->ComboBox6->setCurrentText(kYes);
            c->ComboBox3->setCurrentText(tvtest::kEast);
            collect(std::move(c));
        } else if (dialog == QLatin1String("rent edit")) {
            auto c = std::make_unique<TFormxzzlje>(e.db, local);
            // The line was saved with 600 received; 700 makes it differ from the stored one and so
            // gives print a reason to ask.
            c->openStored(lineRecord(e.db, rent), SaveMode::Edit);
            c->essje->setText(QStringLiteral("700"));
            collect(std::move(c));
        } else if (dialog == QLatin1String("deposit edit")) {
            auto c = std::make_unique<TFormxzyj>(e.db, local);
            c->openStored(lineRecord(e.db, dep), SaveMode::Edit);
            c->Edit7->setText(QStringLiteral("1200"));
            collect(std::move(c));
        } else {
            auto c = std::make_unique<TFormxzwyf>(e.db, local);
            // Collecting marks the fee as paid and enters the full 2880 due.
            c->openStored(lineRecord(e.db, fee), SaveMode::Collect);
            c->ComboBox5->setCurrentText(kYes);
            c->essje->setText(QStringLiteral("2880"));
            collect(std::move(c));
        }
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));

        // Keeps at most one handler waiting for a preview. After the answer "no" no preview comes
        // and the first handler is still waiting, so the second call must not add another. The
        // flag falls before the preview is closed, which allows a new handler afterwards.
        int previews = 0;
        bool waiting = false;
        const auto countPreview = [&] {
            if (waiting)
                return;
            waiting = true;
            tvtest::onModal<report::TReportPreview>([&](report::TReportPreview *p) {
                ++previews;
                waiting = false;
                p->close();
            });
        };
        // One digest stands for the database, so the test need not know which tables each of the
        // eight dialogs would write.
        const QString before = tvtest::databaseDigest(e.db);
        tvtest::answerPrompts(QStringLiteral("no"));
        countPreview();
        ui::shownMessages().clear();
        print->click();
        QCOMPARE(ui::shownMessages(), QStringList{question});
        QCOMPARE(tvtest::databaseDigest(e.db), before);
        QCOMPARE(previews, 0);
        // Answering no must leave the dialog open with its input, since the second click below
        // uses it again.
        QVERIFY(d->isVisible());

        tvtest::answerPrompts(QStringLiteral("yes"));
        countPreview();
        ui::shownMessages().clear();
        print->click();
        // The question has to come first; the message of the save may have others around it, so it
        // is only looked for in the list.
        QCOMPARE(ui::shownMessages().value(0), question);
        QVERIFY2(ui::shownMessages().contains(saved), qPrintable(ui::shownMessages().join(QLatin1Char('|'))));
        QVERIFY(tvtest::databaseDigest(e.db) != before);
        // Retries while events are processed, because the preview may be opened and closed after
        // click() has returned.
        QTRY_COMPARE(previews, 1);
    }

    // The print buttons, answered yes, save first and print the saved row; a refused save prints
    // nothing.
    void receiptsOfSavedRowsOnly()
    {
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        const QString dep = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("1000")));
        tvtest::answerPrompts();
        int previews = 0;
        // Each call serves one preview, so it is repeated before every click that should print. It
        // has to come before the click, as the preview is modal and the handler is what closes it.
        const auto closePreview = [&] {
            tvtest::onModal<report::TReportPreview>([&](report::TReportPreview *p) {
                ++previews;
                p->close();
            });
        };
        TFormxzhzj d(e.db, local);
        d.fill(lineRecord(e.db, rent));
        // An amount of 0 is refused on saving, so the print must stop there: no preview, and no
        // row in the local print table.
        d.Edit3->setText(QStringLiteral("0"));
        d.BitBtn5->click();
        QCOMPARE(previews, 0);
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from zf_zjdyb")).toInt(), 0);
        closePreview();
        d.Edit3->setText(QStringLiteral("150"));
        d.BitBtn5->click();
        QCOMPARE(previews, 1);
        QCOMPARE(e.count(QStringLiteral("x_hkb")), 1);
        // The receipt's number is the rent document's with "HK" in front, and its amount is the
        // 150 just paid, not the 750 received on the line by now.
        QCOMPARE(scalar(local, QStringLiteral("select djh from zf_zjdyb")).toString(),
                 QStringLiteral("HK") + rent);
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select je from zf_zjdyb"))), 150.0_yuan);

        TFormxztyj t(e.db, local);
        t.fill(lineRecord(e.db, dep));
        t.Edit5->setText(QStringLiteral("300"));
        closePreview();
        t.BitBtn4->click();
        // The counter runs on from the payment above, so 2 means one preview for the refund.
        QCOMPARE(previews, 2);
        // A refund is printed under the deposit's own number, without a prefix, and with a
        // positive 300 although its line is booked as negative.
        QCOMPARE(scalar(local, QStringLiteral("select djh from zf_yjdyb")).toString(), dep);
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select je from zf_yjdyb"))), 300.0_yuan);
        QCOMPARE(e.count(QStringLiteral("zf_yjtkb")), 1);
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPaymentDialogs)
#include "tst_paymentdialogs.moc"
