// Receipts print what was saved: the print row comes from the stored line, part payment or
// refund (a part payment's receipt from its own line), and the built-in templates render.
#include "billingfixtures.h"

#include "billing/data/chargestore.h"
#include "billing/collectdialogs.h"
#include "billing/receipts.h"
#include "core/base/error.h"
#include "core/ui/ui.h"
#include "support/faultinject.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;

// Saves documents and then calls the receipt functions directly, with one dialog opened for the
// refusal a user sees. Making a receipt leaves a row in a print table of the local database,
// zf_zjdyb or zf_yjdyb, and returns a report that can be rendered as HTML or PDF. The tests look
// at both: the row for number, amount and amount in words, the pages for the same texts. Where a
// receipt is refused, the print tables must be as they were before the call.
class TestReceipts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // All three tests run once for each global row added here.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void receiptsOfSavedDocuments()
    {
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        // 1200.5 received now and 99.5 by the part payment below make 1300 of the 1500 due. The
        // receipt of the line must state that total, the receipt of the payment just its 99.5.
        const QString rent = e.save(
            ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1500"), QStringLiteral("1200.5")));
        const QString other =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("90"), QStringLiteral("90")));
        const qint64 pp =
            addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, rent), QStringLiteral("99.5"),
                           QStringLiteral("第二次"), QStringLiteral("2024-06-20"), e.op);
        const QString deposit =
            e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("3000")));
        // 300 of the 3000 goes back before any receipt is made, so the deposit's receipt must
        // still state the 3000 received and not the 2700 left.
        const RefundResult refund =
            refundDeposit(e.db, tvtest::shownLine(e.db, deposit), QStringLiteral("300"),
                          QStringLiteral("退部分"), QStringLiteral("2024-07-01"), e.op);
        // With the environment variable set, the PDFs are written below that directory and kept
        // for a look; otherwise the temporary directory is removed with its files at the end.
        QTemporaryDir dir(qEnvironmentVariable("TENVORA_TEST_OUTPUT", QDir::tempPath()) +
                          QStringLiteral("/receipt-XXXXXX"));
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("TENVORA_TEST_OUTPUT"));

        // make is a function and not a finished report, because the cases share two print tables.
        // Each receipt has to be made, and its row read, before the next one takes its place.
        struct Case {
            const char *name;
            std::function<std::unique_ptr<report::Report>()> make;
            const char *table;
            QString djh;
            double je;
            const char *jedx;
        };
        // The part payment has "HK" before the rent number, while the refund goes by the number of
        // its deposit; there the amount, 300 against 3000, tells the two apart.
        const QList<Case> cases{
            {"rent", [&] { return rentReceipt(e.db, local, rent, e.op.limit()); }, "zf_zjdyb", rent, 1300, "壹仟叁佰元整"},
            {"part payment",
             [&] {
                 return partPaymentReceipt(e.db, local, QStringLiteral("x_hkb"), pp, QStringLiteral("zjdy"),
                                           e.op.name, e.op.limit());
             },
             "zf_zjdyb", QStringLiteral("HK") + rent, 99.5, "玖拾玖元伍角整"},
            {"deposit", [&] { return depositReceipt(e.db, local, deposit, e.op.limit()); }, "zf_yjdyb", deposit, 3000,
             "叁仟元整"},
            {"refund", [&] { return refundReceipt(e.db, local, refund.refundId, e.op.name, e.op.limit()); }, "zf_yjdyb",
             deposit, 300, "叁佰元整"},
        };
        for (const Case &c : cases) {
            auto r = c.make();
            // Two cases write to each table, so a count of 1 for the second of them shows that the
            // earlier row was replaced and not added to.
            QCOMPARE(
                scalar(local, QStringLiteral("select count(*) from %1").arg(QLatin1String(c.table))).toInt(),
                1);
            QCOMPARE(
                scalar(local, QStringLiteral("select djh from %1").arg(QLatin1String(c.table))).toString(),
                c.djh);
            // Both sides are compared as Money, so the double in the case table plays no part in
            // the comparison itself.
            QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select je from %1").arg(QLatin1String(c.table)))),
                     Money::fromDouble(c.je));
            QCOMPARE(
                scalar(local, QStringLiteral("select jedx from %1").arg(QLatin1String(c.table))).toString(),
                QString::fromUtf8(c.jedx));
            const QString html = r->renderHtml().join(QString());
            QVERIFY2(html.contains(c.djh), c.name);
            QVERIFY2(html.contains(QString::fromUtf8(c.jedx)), c.name);
            const QString pdf = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
            r->exportPdf(pdf);
            // A file that merely exists is not enough; the size rules out an empty or barely
            // started PDF.
            QVERIFY(QFileInfo(pdf).size() > 1000);
        }
        // The part payment is counted in the line it paid; its receipt takes that line, not another.
        auto r =
            partPaymentReceipt(e.db, local, QStringLiteral("x_hkb"), pp, QStringLiteral("zjdy"), e.op.name, e.op.limit());
        QVERIFY(!r->renderHtml().join(QString()).contains(other));
        // Its period is the paid line's: both dates, never "至" alone.
        QVERIFY(r->renderHtml().join(QString()).contains(QStringLiteral("2024-06-01 至 2024-06-30")));
        // Nothing prints for a number never saved.
        QVERIFY_THROWS_EXCEPTION(Error, rentReceipt(e.db, local, QStringLiteral("XZ24060100199999"), e.op.limit()));

        // A table name goes into a statement only when it is a part-payment table or one of the
        // two print tables: anything else is refused and the print table keeps its row.
        const QString printed = tvtest::databaseDigest(local);
        // No payment has the id pp + 1000, but the condition inside the name would match the
        // stored one if it reached the statement. The error therefore has to come from the check
        // of the name.
        QVERIFY_THROWS_EXCEPTION(Error, partPaymentReceipt(e.db, local, QStringLiteral("x_hkb where iid > 0 or iid = :i union select * from x_hkb"),
                                                           pp + 1000, QStringLiteral("zjdy"), e.op.name, e.op.limit()));
        // Starts from a good row and changes the table alone, so nothing else can be the reason
        // for the refusal. Writing and selecting are tried separately, since each builds a
        // statement from the name.
        ReceiptRow foreign = rentReceiptRow(e.db, rent, e.op.limit());
        foreign.table = QStringLiteral("zf_fjsfmxb");
        QVERIFY_THROWS_EXCEPTION(Error, writeReceiptRow(local, foreign));
        QVERIFY_THROWS_EXCEPTION(Error, receiptSelect(foreign));
        QCOMPARE(tvtest::databaseDigest(local), printed);

        // The documents are of the east: a clerk of the west prints none of them.
        const RegionLimit west{tvtest::kWest};
        const QList<std::function<void()>> prints{
            [&] { rentReceipt(e.db, local, rent, west); },
            [&] { partPaymentReceipt(e.db, local, QStringLiteral("x_hkb"), pp, QStringLiteral("zjdy"), e.op.name, west); },
            [&] { depositReceipt(e.db, local, deposit, west); },
            [&] { refundReceipt(e.db, local, refund.refundId, e.op.name, west); }};
        // The text of the error is compared too, which is why this is a try block and not the
        // throwing macro used above. If print() returns normally, QFAIL ends the test.
        for (const auto &print : prints) {
            try {
                print();
                QFAIL("a receipt of another region's document");
            } catch (const Error &err) {
                QCOMPARE(err.message(), kNotYourRegionMessage);
            }
        }
        // The region must be checked before the print row is written, or a refused receipt would
        // already have replaced the last one.
        QCOMPARE(tvtest::databaseDigest(local), printed);
    }

    // A receipt states money received: a deposit or a rent line saved "否" has none, and "打印"
    // in the dialog of such a line says so instead of printing 0.00 or the amount owed.
    void receiptsStateMoneyReceived()
    {
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        const QString deposit =
            e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("2000"), kNo));
        const QString rent =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("0"), kNo));
        // Both refusals must come before anything is written: the counts below expect the two
        // print tables to be still empty.
        for (const auto &make : std::initializer_list<std::function<void()>>{
                 [&] { depositReceipt(e.db, local, deposit, e.op.limit()); }, [&] { rentReceipt(e.db, local, rent, e.op.limit()); }}) {
            try {
                make();
                QFAIL("a receipt of money never received");
            } catch (const Error &err) {
                QCOMPARE(err.message(), kNothingReceivedMessage);
            }
        }
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from zf_yjdyb")).toInt(), 0);
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from zf_zjdyb")).toInt(), 0);

        // The calls above get their region limit as an argument; the dialog is passed none, so a
        // login with all rights and regions is set up for it.
        tvtest::loginAs(QStringLiteral("admin"), QStringLiteral("所有"), kAllRegions, QStringLiteral("001"));
        tvtest::answerPrompts();
        TFormxzzlje d(e.db, local);
        // The line is opened and left unchanged, so print has nothing to save first and the
        // refusal is the one message expected.
        d.openStored(tvtest::lineRecord(e.db, rent), SaveMode::Edit);
        const QString before = tvtest::databaseDigest(e.db);
        ui::shownMessages().clear();
        d.BitBtn1Click();
        QCOMPARE(ui::shownMessages(), QStringList{kNothingReceivedMessage});
        QCOMPARE(tvtest::databaseDigest(e.db), before);

        // Collected, the deposit's receipt states the 2,000 received.
        ChargeForm f = BillingEstate::depositForm(QStringLiteral("2000"));
        // The form carries the number of the stored deposit, so that collecting applies to that
        // document and its receipt can be made under the same number.
        f.zdlsh = deposit;
        e.save(ChargeKind::Deposit, f, SaveMode::Collect);
        auto r = depositReceipt(e.db, local, deposit, e.op.limit());
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select je from zf_yjdyb"))), 2000.0_yuan);
        QVERIFY(r->renderHtml().join(QString()).contains(QStringLiteral("贰仟元整")));
    }

    // The part-payment receipts of fees by area and utilities, and the per-contract slips and
    // notices of the fee screen, render their rows (each contract on its own page with its lines).
    void officeTemplatesRender()
    {
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        // 1000 of 2880 is received at first and 880 is paid later. The receipts must state the 880
        // of that payment, not the 1880 received in all.
        const QString fee = e.save(ChargeKind::Property, BillingEstate::propertyForm(QStringLiteral("2880"),
                                                                                     QStringLiteral("1000")));
        const qint64 pp =
            addPartPayment(e.db, ChargeKind::Property, tvtest::shownLine(e.db, fee), QStringLiteral("880"),
                           QStringLiteral("物业还款"), QStringLiteral("2024-06-20"), e.op);
        QTemporaryDir dir(qEnvironmentVariable("TENVORA_TEST_OUTPUT", QDir::tempPath()) +
                          QStringLiteral("/office-XXXXXX"));
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("TENVORA_TEST_OUTPUT"));
        // Both templates print the same payment from the property table; the template name changes
        // the layout and must not change number or amounts.
        for (const char *name : {"zjdy_hwy", "zjdy_hsdq"}) {
            auto r = partPaymentReceipt(e.db, local, QStringLiteral("x_hkbwy"), pp, QString::fromLatin1(name),
                                        e.op.name, e.op.limit());
            const QString html = r->renderHtml().join(QString());
            QVERIFY2(html.contains(QStringLiteral("HK") + fee), name);
            QVERIFY2(html.contains(QStringLiteral("捌佰捌拾元整")), name);
            QVERIFY2(html.contains(QStringLiteral("880.00")), name);
            r->exportPdf(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".pdf")));
        }
        for (const char *name : {"zhdy_wy", "zhdy_wyc"}) {
            report::Report r;
            r.load(QString::fromLatin1(name));
            // One master row per contract, with the amount still open in zje: for HT1 2880 - 1000
            // plus 300 - 300 is 1880, for HT2 240 - 0 is 240. The rows are given here directly and
            // not read from the database.
            r.addRows(
                QStringLiteral("qkh2"),
                QList<QVariantMap>{{{"htbh", "HT1"}, {"fkxm", "张三"}, {"zdjh", "HT1_1"}, {"zje", 1880.0}},
                                   {{"htbh", "HT2"}, {"fkxm", "李四"}, {"zdjh", "HT2_1"}, {"zje", 240.0}}});
            r.addRows(QStringLiteral("qdd2"),
                      QList<QVariantMap>{
                          {{"zdjh", "HT1_1"}, {"fylx", "物业管理费"}, {"ysfje", 2880.0}, {"ssje", 1000.0}},
                          {{"zdjh", "HT1_1"}, {"fylx", "空调费"}, {"ysfje", 300.0}, {"ssje", 300.0}},
                          {{"zdjh", "HT2_1"}, {"fylx", "暖气费"}, {"ysfje", 240.0}, {"ssje", 0.0}}});
            // zdjh ties the lines to their contract: HT1_1 has two and HT2_1 has one. The values
            // must match in both row sets for a line to appear under its contract.
            r.setMasterDetail(QStringLiteral("qkh2"), QStringLiteral("qdd2"), QStringLiteral("zdjh"));
            // Two contracts make two pages, and the count must agree with the number of pages
            // really rendered.
            QCOMPARE(r.pageCount(), 2);
            const QStringList pages = r.renderHtml();
            QCOMPARE(pages.size(), 2);
            // The first page has to show its own line and also lack the other contract's, since a
            // missing link between the row sets could print all three lines on both pages.
            QVERIFY(pages[0].contains(QStringLiteral("空调费")) &&
                    !pages[0].contains(QStringLiteral("暖气费")));
            // The words are those of 240, the open amount of the second contract.
            QVERIFY(pages[1].contains(QStringLiteral("暖气费")) &&
                    pages[1].contains(QStringLiteral("贰佰肆拾元整")));
            r.exportPdf(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".pdf")));
        }
    }
};

// Needs the moc include below it, as the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(TestReceipts)
#include "tst_receipts.moc"
