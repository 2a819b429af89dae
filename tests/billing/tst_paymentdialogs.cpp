// The part-payment and refund dialogs offscreen: refusals with the focus on the named field
// and nothing written, settling, rights, and receipts only of saved payments and refunds.
#include "billingfixtures.h"

#include "billing/paymentdialogs.h"
#include "core/data/logincontext.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "report/preview.h"
#include "support/modal.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;
using tvtest::focusedName;
using tvtest::lineRecord;

class TestPaymentDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void partPaymentRefusals_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("focus");
        QTest::newRow("empty amount") << ""
                                      << "2024-06-10"
                                      << "yes" << QStringList{"本次还款金额不能为空！"} << "Edit3";
        QTest::newRow("empty date") << "10"
                                    << ""
                                    << "yes" << QStringList{"登记日期不能为空！"} << "Edit10";
        QTest::newRow("zero") << "0"
                              << "2024-06-10"
                              << "yes" << QStringList{"本次还款金额必须大于0！"} << "Edit3";
        QTest::newRow("negative") << "-5"
                                  << "2024-06-10"
                                  << "yes" << QStringList{"本次还款金额必须大于0！"} << "Edit3";
        QTest::newRow("not a number") << "1,5"
                                      << "2024-06-10"
                                      << "yes" << QStringList{"本次还款金额不是有效的数字！"} << "Edit3";
        QTest::newRow("bad date") << "10"
                                  << "2024-02-30"
                                  << "yes" << QStringList{"登记日期不是有效的日期（yyyy-MM-dd）！"}
                                  << "Edit10";
        QTest::newRow("above unpaid, answered no")
            << "401"
            << "2024-06-10"
            << "no" << QStringList{"本次还款金额大于本张单据欠款金额，您确定还要保存吗？"} << "";
    }
    void partPaymentRefusals()
    {
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, answer);
        QFETCH(QStringList, messages);
        QFETCH(QString, focus);
        BillingEstate e;
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        tvtest::answerPrompts(answer);
        TFormxzhzj d(e.db, e.dm.local());
        d.fill(lineRecord(e.db, rent));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.Edit3->setText(amount);
        d.Edit10->setText(date);
        ui::shownMessages().clear();
        d.BitBtn2->click();
        QCOMPARE(ui::shownMessages(), messages);
        if (!focus.isEmpty())
            QCOMPARE(focusedName(), focus);
        QCOMPARE(e.count(QStringLiteral("x_hkb")), 0);
        QCOMPARE(e.lineValue(rent, QStringLiteral("ssje")), 600.0);
        QCOMPARE(e.summaryValue(rent, QStringLiteral("wsje")), 400.0);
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
        QFETCH(int, kind);
        const auto k = ChargeKind(kind);
        BillingEstate e;
        const QString no =
            k == ChargeKind::Rent
                ? e.save(k, BillingEstate::rentForm(QStringLiteral("1000.125"), QStringLiteral("600")))
                : e.save(k, BillingEstate::propertyForm(QStringLiteral("1000.125"), QStringLiteral("600")));
        tvtest::answerPrompts();
        std::unique_ptr<PartPaymentDialog> d(
            k == ChargeKind::Rent ? static_cast<PartPaymentDialog *>(new TFormxzhzj(e.db, e.dm.local()))
                                  : new TFormxzhzjwy(e.db, e.dm.local()));
        d->fill(lineRecord(e.db, no));
        QCOMPARE(d->Edit4->text(), QStringLiteral("400.12"));
        d->BitBtn4Click();
        QCOMPARE(d->Edit3->text(), QStringLiteral("400.12"));
        ui::shownMessages().clear();
        d->BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("保存成功！")});
        QVERIFY(d->savedId() > 0);
        QCOMPARE(partPaymentSum(e.db, k, no).toDouble(), 400.12);
        QCOMPARE(e.lineValue(no, QStringLiteral("wsje")), 0.0);
        QCOMPARE(e.lineValue(no, QStringLiteral("ssje")), e.summaryValue(no, QStringLiteral("ssje")));
        QCOMPARE(e.lineValue(no, QStringLiteral("wsje")), e.summaryValue(no, QStringLiteral("wsje")));
        QVERIFY(std::abs(e.lineValue(no, QStringLiteral("ssje")) - 1000.12) < 1e-9);
    }

    // Without the right to add, nothing is recorded.
    void rightsAreChecked()
    {
        BillingEstate e;
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        const QString dep = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("1000")));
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
        QCOMPARE(ui::shownMessages().size(), 2);
        QCOMPARE(e.count(QStringLiteral("x_hkb")), 0);
        QCOMPARE(e.count(QStringLiteral("zf_yjtkb")), 0);
    }

    // Refunds: 300 of 1000 leaves 700/300 and books the negative line; the checks refuse in
    // order and write nothing; the key filter keeps the minus sign out.
    void refund()
    {
        BillingEstate e;
        const QString dep = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("1000")));
        tvtest::answerPrompts(QStringLiteral("no"));
        TFormxztyj t(e.db, e.dm.local());
        t.fill(lineRecord(e.db, dep));
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        struct Case {
            const char *amount, *date, *message, *focus;
        };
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
            if (*c.focus)
                QCOMPARE(focusedName(), QString::fromUtf8(c.focus));
            QCOMPARE(e.count(QStringLiteral("zf_yjtkb")), 0);
            QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 1);
        }
        // What is typed is checked, not silently dropped: a "-" or a letter is named.
        for (const Case &c : {Case{"-3a00", "2024-06-10", "退保证金金额不是有效的数字！", "Edit5"},
                              Case{"-", "2024-06-10", "退保证金金额不是有效的数字！", "Edit5"},
                              Case{"-300", "2024-06-10", "退押金金额必须大于0！", "Edit5"}}) {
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
        QCOMPARE(e.lineValue(dep, QStringLiteral("wtyjje")), 700.0);
        QCOMPARE(e.lineValue(dep, QStringLiteral("ytyjje")), 300.0);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 2);
    }

    // The print buttons save first and print the saved row; a refused save prints nothing.
    void receiptsOfSavedRowsOnly()
    {
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        const QString dep = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("1000")));
        tvtest::answerPrompts();
        int previews = 0;
        const auto closePreview = [&] {
            tvtest::onModal<report::TReportPreview>([&](report::TReportPreview *p) {
                ++previews;
                p->close();
            });
        };
        TFormxzhzj d(e.db, local);
        d.fill(lineRecord(e.db, rent));
        d.Edit3->setText(QStringLiteral("0"));
        d.BitBtn5->click();
        QCOMPARE(previews, 0);
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from zf_zjdyb")).toInt(), 0);
        closePreview();
        d.Edit3->setText(QStringLiteral("150"));
        d.BitBtn5->click();
        QCOMPARE(previews, 1);
        QCOMPARE(e.count(QStringLiteral("x_hkb")), 1);
        QCOMPARE(scalar(local, QStringLiteral("select djh from zf_zjdyb")).toString(),
                 QStringLiteral("HK") + rent);
        QCOMPARE(scalar(local, QStringLiteral("select je from zf_zjdyb")).toDouble(), 150.0);

        TFormxztyj t(e.db, local);
        t.fill(lineRecord(e.db, dep));
        t.Edit5->setText(QStringLiteral("300"));
        closePreview();
        t.BitBtn4->click();
        QCOMPARE(previews, 2);
        QCOMPARE(scalar(local, QStringLiteral("select djh from zf_yjdyb")).toString(), dep);
        QCOMPARE(scalar(local, QStringLiteral("select je from zf_yjdyb")).toDouble(), 300.0);
        QCOMPARE(e.count(QStringLiteral("zf_yjtkb")), 1);
    }
};

QTEST_MAIN(TestPaymentDialogs)
#include "tst_paymentdialogs.moc"
