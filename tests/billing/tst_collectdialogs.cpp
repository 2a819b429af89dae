// The collect dialogs offscreen: refusals in order with the focus on the named field and
// nothing written, the follow-ups running on the operator's edits only, a new document saved
// and the dialog ready for the next, collect mode, and receipts only of saved documents.
#include "billingfixtures.h"

#include "billing/collectdialogs.h"
#include "core/data/logincontext.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "leasing/contractpicker.h"
#include "report/preview.h"
#include "support/modal.h"
#include "support/amounts.h"
#include "support/faultinject.h"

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

namespace {

// A rent dialog filled as the operator would for contract HT1, June 2024.
void fillRent(CollectDialog &d)
{
    d.Edit13->setText(QStringLiteral("2024"));
    d.ComboBox4->setCurrentText(QStringLiteral("6"));
    d.Edit3->setText(QStringLiteral("HT1"));
    d.Edit4->setText(QStringLiteral("张三"));
    d.Edit12->setText(QStringLiteral("7"));
    d.Edit5->setText(QStringLiteral("2024-06-01"));
    d.Edit6->setText(QStringLiteral("2024-06-30"));
    d.Edit7->setText(QStringLiteral("1000"));
    d.essje->setText(QStringLiteral("1000"));
    d.ComboBox6->setCurrentText(QStringLiteral("是"));
    d.ComboBox3->setCurrentText(tvtest::kEast);
}

} // namespace

class TestCollectDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // Each refusal names its field, puts the cursor there and writes nothing.
    void refusalsInOrder_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("year") << "Edit13"
                              << ""
                              << "yes"
                              << "费用年份不能为空！"
                              << "Edit13";
        QTest::newRow("entry date") << "Edit2"
                                    << ""
                                    << "yes"
                                    << "填单日期不能为空！"
                                    << "Edit2";
        QTest::newRow("contract") << "Edit3"
                                  << ""
                                  << "yes"
                                  << "合同编号不能为空！"
                                  << "Edit3";
        QTest::newRow("tenant") << "Edit4"
                                << ""
                                << "yes"
                                << "用户姓名不能为空！"
                                << "Edit4";
        QTest::newRow("all regions") << "ComboBox3"
                                     << "管理所有区域"
                                     << "yes"
                                     << "所属区域不能为：管理所有区域！"
                                     << "ComboBox3";
        QTest::newRow("received but not paid") << "ComboBox6"
                                               << "否"
                                               << "yes"
                                               << "实收金额不为0，是否收款请选“是”"
                                               << "ComboBox6";
        QTest::newRow("bad end date") << "Edit6"
                                      << "2024-06-31"
                                      << "yes"
                                      << "租金终止日期不是有效的日期（yyyy-MM-dd）！"
                                      << "Edit6";
        QTest::newRow("bad amount") << "Edit7"
                                    << "1.2.3"
                                    << "yes"
                                    << "应收金额不是有效的数字！"
                                    << "Edit7";
        QTest::newRow("month") << "ComboBox4"
                               << "13"
                               << "yes"
                               << "费用月份不是有效的月份！"
                               << "ComboBox4";
        QTest::newRow("method") << "ComboBox1"
                                << ""
                                << "yes"
                                << "收款方式不能为空！"
                                << "ComboBox1";
        QTest::newRow("bad start date") << "Edit5"
                                        << "2024-13-01"
                                        << "yes"
                                        << "租金开始日期不是有效的日期（yyyy-MM-dd）！"
                                        << "Edit5";
        QTest::newRow("bad collection date") << "Edit15"
                                             << "2024-02-30"
                                             << "yes"
                                             << "收费日期不是有效的日期（yyyy-MM-dd）！"
                                             << "Edit15";
        QTest::newRow("received below 0") << "essje"
                                          << "-1"
                                          << "yes"
                                          << "实收金额不能小于0！"
                                          << "essje";
        // The tenant's id comes with the tenant: its refusal puts the cursor on the name.
        QTest::newRow("tenant id") << "Edit12"
                                   << "7x"
                                   << "yes"
                                   << "用户编号不是有效的整数！"
                                   << "Edit4";
        // Nothing received but paid: the question answered no abandons without a message.
        QTest::newRow("zero received, answered no") << "essje"
                                                    << "0"
                                                    << "no"
                                                    << ""
                                                    << "";
    }
    void refusalsInOrder()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        BillingEstate e;
        tvtest::answerPrompts(answer);
        TFormxzzlje d(e.db, e.dm.local());
        d.openNew();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        fillRent(d);
        if (auto *c = d.findChild<QComboBox *>(field))
            c->setCurrentText(value);
        else
            d.findChild<QLineEdit *>(field)->setText(value);
        ui::shownMessages().clear();
        tvtest::dropFocus();
        tvtest::failOnUnboundField();
        d.BitBtn2->click();
        QStringList expected;
        if (answer == QLatin1String("no"))
            expected << QStringLiteral("实收金额为0，您确定还要保存吗？");
        if (!message.isEmpty())
            expected << message;
        QCOMPARE(ui::shownMessages(), expected);
        if (!focus.isEmpty())
            QCOMPARE(focusedName(), focus);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 0);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfhzb")), 0);
        QVERIFY(d.savedNumbers().isEmpty());
    }

    // The property dialog's own fields: a refusal of one puts the cursor in it.
    void propertyRefusalFocus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("fee type") << "ComboBox6" << "" << "费用类型不能为空！" << "ComboBox6";
        QTest::newRow("paid flag") << "ComboBox5" << "" << "是否收款不能为空！" << "ComboBox5";
        QTest::newRow("months") << "eyfs" << "0" << "收费月份数量必须是大于0的整数！" << "eyfs";
        QTest::newRow("area") << "Edit8" << "1,5" << "面积不是有效的数字！" << "Edit8";
        QTest::newRow("price") << "Edit14" << "1.2.3" << "单价不是有效的数字！" << "Edit14";
        QTest::newRow("start date") << "Edit5" << "2024-13-01" << "开始日期不是有效的日期（yyyy-MM-dd）！"
                                    << "Edit5";
        QTest::newRow("entry date") << "Edit2" << "" << "填单日期不能为空！" << "Edit2";
        QTest::newRow("collection date") << "Edit15" << "" << "收费日期不能为空！" << "Edit15";
    }
    void propertyRefusalFocus()
    {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        BillingEstate e;
        tvtest::answerPrompts();
        TFormxzwyf d(e.db, e.dm.local());
        d.openNew();
        d.Edit13->setText(QStringLiteral("2024"));
        d.ComboBox4->setCurrentText(QStringLiteral("6"));
        d.ComboBox6->setCurrentText(QStringLiteral("物业管理费"));
        d.Edit3->setText(QStringLiteral("HT1"));
        d.Edit4->setText(QStringLiteral("张三"));
        d.Edit12->setText(QStringLiteral("7"));
        d.Edit5->setText(QStringLiteral("2024-06-01"));
        d.eyfs->setText(QStringLiteral("3"));
        d.Edit8->setText(QStringLiteral("120"));
        d.Edit14->setText(QStringLiteral("8"));
        d.essje->setText(QStringLiteral("2880"));
        d.ComboBox5->setCurrentText(kYes);
        d.Edit15->setText(QStringLiteral("2024-06-05"));
        d.ComboBox3->setCurrentText(tvtest::kEast);
        QVERIFY(tvtest::setControl(&d, control, value));
        const tvtest::RefusalSeen seen = tvtest::refusalSeen(&d, [&] { d.BitBtn2->click(); });
        QCOMPARE(seen.messages, QStringList{message});
        QCOMPARE(seen.focus, focus);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 0);
    }

    // A new document is saved, confirmed, and the dialog stands ready for the next one with
    // the year, month, paid flag and collection date kept; the units move to the period end.
    void newRentSavedAndNext()
    {
        BillingEstate e;
        tvtest::answerPrompts();
        TFormxzzlje d(e.db, e.dm.local());
        d.openNew();
        fillRent(d);
        d.Edit15->setText(QStringLiteral("2024-06-02"));
        ui::shownMessages().clear();
        d.BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("新增保存成功！")});
        QCOMPARE(d.savedNumbers().size(), 1);
        const QString no = d.savedNumbers().first();
        QCOMPARE(e.lineValue(no, QStringLiteral("ssje")), 1000.0_yuan);
        QCOMPARE(e.summaryValue(no, QStringLiteral("wsje")), 0.0_yuan);
        QCOMPARE(e.unitDate(QStringLiteral("A-101"), QStringLiteral("dqrq")), QDate(2024, 6, 30));
        QCOMPARE(e.unitDate(QStringLiteral("A-101"), QStringLiteral("yjrq")), QDate(2024, 6, 20));
        QVERIFY(d.isVisible() || d.result() == 0); // still open for the next document
        QVERIFY(d.Edit1->text() != no);
        QCOMPARE(d.Edit3->text(), QString());
        QCOMPARE(d.Edit7->text(), QString());
        QCOMPARE(d.essje->text(), QStringLiteral("0"));
        QCOMPARE(d.Edit13->text(), QStringLiteral("2024"));
        QCOMPARE(d.ComboBox4->currentText(), QStringLiteral("6"));
        QCOMPARE(d.ComboBox6->currentText(), QStringLiteral("是"));
        QCOMPARE(d.Edit15->text(), QStringLiteral("2024-06-02"));
    }

    // Follow-ups run on the operator's edits: unpaid from due and received, the collection
    // date from the paid flag, the fee by area from area, price and months.
    void followUps()
    {
        BillingEstate e;
        TFormxzzlje d(e.db, e.dm.local());
        d.openNew();
        d.Edit7->setText(QStringLiteral("100"));
        d.essje->setText(QStringLiteral("30"));
        QCOMPARE(d.ewsje->text(), QStringLiteral("70"));
        d.essje->setText(QStringLiteral("abc"));
        QCOMPARE(d.ewsje->text(), QStringLiteral("70"));
        TFormxzwyf p(e.db, e.dm.local());
        p.openNew();
        // The rent and the property dialog alike: 是 fills the collection date, 否 clears it.
        for (const auto &[c, paid] : {std::pair<CollectDialog *, QComboBox *>{&d, d.ComboBox6}, {&p, p.ComboBox5}}) {
            paid->setCurrentText(QStringLiteral("否"));
            c->Edit15->setText(QString());
            paid->setCurrentText(QStringLiteral("是"));
            QCOMPARE(c->Edit15->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
            c->Edit15->setText(QStringLiteral("2024-06-02"));
            paid->setCurrentText(QStringLiteral("否"));
            QCOMPARE(c->Edit15->text(), QString());
            paid->setCurrentText(QStringLiteral("是"));
            c->Edit15->setText(QStringLiteral("2024-06-02"));
            paid->setCurrentText(QStringLiteral("是"));
            QCOMPARE(c->Edit15->text(), QStringLiteral("2024-06-02"));
        }

        struct Case {
            const char *start, *months, *end;
        };
        for (const Case &c : {Case{"2024-03-01", "2", "2024-04-30"}, Case{"2024-01-31", "1", "2024-02-28"},
                              Case{"2023-01-31", "1", "2023-02-27"}}) {
            p.Edit5->setText(QString::fromLatin1(c.start));
            p.eyfs->setText(QString::fromLatin1(c.months));
            QCOMPARE(p.Edit6->text(), QString::fromLatin1(c.end));
        }
        p.eyfs->setText(QStringLiteral("3"));
        p.Edit8->setText(QStringLiteral("120"));
        p.Edit14->setText(QStringLiteral("8"));
        QCOMPARE(p.Edit7->text(), QStringLiteral("2880"));
        p.essje->setText(QStringLiteral("1000"));
        QCOMPARE(p.ewsje->text(), QStringLiteral("1880"));
        // A figure a save would refuse shows nothing, never the figure of the digits typed
        // before; a text that is not a number leaves the figures as they are.
        p.Edit8->setText(QStringLiteral("1000000"));
        p.Edit14->setText(QStringLiteral("1000000"));
        QCOMPARE(p.Edit7->text(), QStringLiteral("3000000000000"));
        p.Edit14->setText(QStringLiteral("10000000"));
        QCOMPARE(p.Edit7->text(), QString());
        QCOMPARE(p.ewsje->text(), QString());
        p.Edit14->setText(QStringLiteral("8"));
        QCOMPARE(p.Edit7->text(), QStringLiteral("24000000"));
        QCOMPARE(p.ewsje->text(), QStringLiteral("23999000"));
        p.Edit14->setText(QStringLiteral("8x"));
        QCOMPARE(p.Edit7->text(), QStringLiteral("24000000"));
        p.essje->setText(QStringLiteral("99999999999999"));
        QCOMPARE(p.ewsje->text(), QString());
    }

    // Filling from a stored line shows what is stored, nothing recomputed: a generated fee
    // line without area keeps its amount, and a rent line's received amount holds its part
    // payments.
    void fillShowsStoredValues()
    {
        BillingEstate e;
        ChargeForm pf = BillingEstate::propertyForm(QStringLiteral("500"), QStringLiteral("0"), kNo);
        pf.sl = QStringLiteral("0");
        const QString fee = e.save(ChargeKind::Property, pf);
        TFormxzwyf p(e.db, e.dm.local());
        p.openStored(lineRecord(e.db, fee), SaveMode::Edit);
        QCOMPARE(p.Edit7->text(), QStringLiteral("500"));
        QCOMPARE(p.ewsje->text(), QStringLiteral("500"));
        QCOMPARE(p.Edit6->text(), QStringLiteral("2024-08-31"));

        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, rent), QStringLiteral("150"), {},
                       QStringLiteral("2024-06-10"), e.op);
        TFormxzzlje d(e.db, e.dm.local());
        d.openStored(lineRecord(e.db, rent), SaveMode::Collect);
        QCOMPARE(d.essje->text(), QStringLiteral("750"));
        QCOMPARE(d.ewsje->text(), QStringLiteral("250"));
        // Collecting leaves only the collection fields open.
        QVERIFY(d.Edit7->isReadOnly());
        QVERIFY(d.Edit13->isReadOnly());
        QVERIFY(!d.Edit3->isEnabled());
        QVERIFY(!d.ComboBox4->isEnabled());
        QVERIFY(!d.essje->isReadOnly());
        QVERIFY(d.ComboBox6->isEnabled());
        // Saving it as shown keeps the part payment inside the received amount.
        tvtest::answerPrompts();
        ui::shownMessages().clear();
        d.BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("修改保存成功！")});
        QCOMPARE(e.lineValue(rent, QStringLiteral("ssje")), 750.0_yuan);
        QCOMPARE(e.lineValue(rent, QStringLiteral("wsje")), 250.0_yuan);
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Rent, rent), 150.0_yuan);
    }

    // Amounts are shown to the cent however many digits they have, the unpaid rest after a
    // part payment included, and collecting what was shown stores the amounts unchanged.
    void storedAmountsShownToTheCent_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("rest");
        QTest::newRow("largest amount") << "9999999999999.99" << "1" << "0.01" << "9999999999998.98";
        QTest::newRow("thirteen whole digits") << "1234567890123.45" << "1" << "0.01" << "1234567890122.44";
        QTest::newRow("large part payment") << "1234567890123.45" << "100" << "1234567890000" << "23.45";
        QTest::newRow("tenths") << "0.3" << "0.1" << "0.1" << "0.1";
    }
    void storedAmountsShownToTheCent()
    {
        QFETCH(QString, due);
        QFETCH(QString, received);
        QFETCH(QString, part);
        QFETCH(QString, rest);
        BillingEstate e;
        const QString z = e.save(ChargeKind::Rent, BillingEstate::rentForm(due, received));
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), part, {}, QStringLiteral("2024-06-10"),
                       e.op);
        const Money paid = Money::parse(received) + Money::parse(part);
        TFormxzzlje d(e.db, e.dm.local());
        d.openStored(lineRecord(e.db, z), SaveMode::Collect);
        QCOMPARE(d.Edit7->text(), due);
        QCOMPARE(d.essje->text(), paid.toString());
        QCOMPARE(d.ewsje->text(), rest);
        tvtest::answerPrompts();
        ui::shownMessages().clear();
        d.BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("修改保存成功！")});
        QCOMPARE(tvtest::amount(lineRecord(e.db, z).value(QStringLiteral("ysfje"))), Money::parse(due));
        QCOMPARE(tvtest::amount(lineRecord(e.db, z).value(QStringLiteral("ssje"))), paid);
        QCOMPARE(tvtest::amount(lineRecord(e.db, z).value(QStringLiteral("wsje"))), Money::parse(rest));
    }

    // A deposit with a refund keeps its amount; the operator cannot edit it.
    void depositWithRefundLocksAmount()
    {
        BillingEstate e;
        const QString dep = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("2000")));
        TFormxzyj d(e.db, e.dm.local());
        d.openStored(lineRecord(e.db, dep), SaveMode::Edit);
        QVERIFY(!d.Edit7->isReadOnly());
        refundDeposit(e.db, tvtest::shownLine(e.db, dep), QStringLiteral("500"), {},
                      QStringLiteral("2024-06-10"), e.op);
        TFormxzyj d2(e.db, e.dm.local());
        d2.openStored(lineRecord(e.db, dep), SaveMode::Edit);
        QVERIFY(d2.Edit7->isReadOnly());
        // The key filter keeps the minus sign and letters out.
        d2.Edit7->setReadOnly(false);
        d2.Edit7->clear();
        QTest::keyClicks(d2.Edit7, QStringLiteral("-1a2.5"));
        QCOMPARE(d2.Edit7->text(), QStringLiteral("12.5"));
    }

    // The receipt prints only what is saved: an unsaved document is saved first once the
    // operator agrees (and a refused save prints nothing); a stored document shown unchanged
    // prints without a save or a question.
    void receiptOnlyOfSavedDocuments()
    {
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        tvtest::answerPrompts();
        TFormxzzlje d(e.db, local);
        d.openNew();
        fillRent(d);
        d.Edit3->clear();
        int previews = 0;
        const auto closePreview = [&] {
            tvtest::onModal<report::TReportPreview>([&](report::TReportPreview *p) {
                ++previews;
                p->close();
            });
        };
        closePreview();
        ui::shownMessages().clear();
        d.BitBtn1->click();
        QCOMPARE(ui::shownMessages(), (QStringList{QStringLiteral("打印前要先保存本单据，您确定要保存吗？"),
                                                   QStringLiteral("合同编号不能为空！")}));
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from zf_zjdyb")).toInt(), 0);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 0);

        d.Edit3->setText(QStringLiteral("HT1"));
        d.BitBtn1->click();
        QCOMPARE(previews, 1);
        QCOMPARE(d.savedNumbers().size(), 1);
        const QString no = d.savedNumbers().first();
        QCOMPARE(scalar(local, QStringLiteral("select djh from zf_zjdyb")).toString(), no);
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select je from zf_zjdyb"))), 1000.0_yuan);

        // Reprinting the stored document as shown saves nothing again.
        TFormxzzlje r(e.db, local);
        r.openStored(lineRecord(e.db, no), SaveMode::Collect);
        exec(local, QStringLiteral("delete from zf_zjdyb"));
        closePreview();
        ui::shownMessages().clear();
        r.BitBtn1->click();
        QCOMPARE(previews, 2);
        QCOMPARE(ui::shownMessages(), QStringList{});
        QCOMPARE(scalar(local, QStringLiteral("select djh from zf_zjdyb")).toString(), no);
    }

    // The contract picker for a fee by area: units of the contract give the area, the first
    // unit its price, and a new document starts the day after the last charged day.
    void propertyPickerProposesNextPeriod()
    {
        BillingEstate e;
        tvtest::answerPrompts();
        e.save(ChargeKind::Property, BillingEstate::propertyForm());
        TFormxzwyf p(e.db, e.dm.local());
        p.openNew();
        p.eyfs->setText(QStringLiteral("3"));
        tvtest::onModal<leasing::TFormdchtxx>([](leasing::TFormdchtxx *d) {
            d->grid()->setCurrentRowIndex(0);
            d->BitBtn1->click();
        });
        p.Edit3->setText(QStringLiteral("HT1"));
        p.BitBtn5->click();
        QCOMPARE(p.Edit3->text(), QStringLiteral("HT1"));
        QCOMPARE(p.Edit8->text(), QStringLiteral("120"));
        QCOMPARE(p.Edit14->text(), QStringLiteral("8"));
        QCOMPARE(p.Edit5->text(), QStringLiteral("2024-09-01"));
        QCOMPARE(p.Edit6->text(), QStringLiteral("2024-11-30"));
        QCOMPARE(p.Edit7->text(), QStringLiteral("2880"));
    }

    // A document number that cannot be read is shown as the failure it is; the rest of the
    // dialog is set up all the same.
    void unreadableNumberShown()
    {
        BillingEstate e;
        tvtest::answerPrompts();
        TFormxzzlje d(e.db, e.dm.local());
        ui::shownMessages().clear();
        tvtest::faults::failStatement(e.db.connectionName(), 1);
        d.openNew();
        tvtest::faults::failStatement(e.db.connectionName(), 0);
        QCOMPARE(ui::shownMessages().size(), 1);
        QCOMPARE(d.Edit1->text(), QString());
        QCOMPARE(d.ComboBox2->currentText(), login().CurrentUserName);
        QCOMPARE(d.Edit13->text(), QString::number(QDate::currentDate().year()));
    }

    // An operator of one region has the region fixed and cannot save into another.
    void regionLimitedOperator()
    {
        BillingEstate e;
        tvtest::loginAs(QStringLiteral("wang"), QStringLiteral("新增保存|修改删除|"), tvtest::kWest);
        tvtest::answerPrompts();
        TFormxzzlje d(e.db, e.dm.local());
        d.openNew();
        QVERIFY(!d.ComboBox3->isEnabled());
        QCOMPARE(d.ComboBox3->currentText(), tvtest::kWest);
        fillRent(d);
        d.ComboBox3->setCurrentText(tvtest::kEast);
        ui::shownMessages().clear();
        d.BitBtn2->click();
        QCOMPARE(ui::shownMessages().size(), 1);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 0);
    }
};

QTEST_MAIN(TestCollectDialogs)
#include "tst_collectdialogs.moc"
