// The per-unit cashier and the settlement dialog driven through their controls, and the
// receipts laid out by the report layer.
#include "support/testdb.h"
#include "support/estate.h"
#include "support/interruptedwrites.h"

#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/data/logincontext.h"
#include "core/data/pairwrite.h"
#include "core/ui/ui.h"
#include "leasing/cashier.h"
#include "leasing/receipts.h"
#include "registry/chargeitem.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using namespace tv;
using namespace tv::leasing;

namespace {

// Unit B-1, let, as the cashier is opened on it.
CashierUnit letUnitB1(const QSqlDatabase &db)
{
    // The last value of the returned unit is the tenant's id; 0 means the cashier is opened
    // without one. The row is written first because the screen works on a unit that exists in
    // zf_fjb.
    exec(db,
         QStringLiteral("insert into zf_fjb (fjbh, fjmc, fjzt, fjydzt) values ('B-1', '房B-1', '已租', '空闲')"));
    return {QStringLiteral("B-1"), QStringLiteral("房B-1"), QString(), QStringLiteral("东区"), 0};
}

// Shows the cashier and picks `item` from its list as the operator does.
bool openOn(TFormfjsf &screen, const QString &item)
{
    // Shown and exposed first, because callers go on to check isVisible() and the keyboard focus,
    // which mean nothing on a window that is not up. Returns false, and picks nothing, when the
    // item is not in the list.
    screen.show();
    if (!QTest::qWaitForWindowExposed(&screen))
        return false;
    const int index = screen.ComboBox1->findText(item);
    if (index < 0)
        return false;
    screen.ComboBox1->setCurrentIndex(index);
    // setCurrentIndex alone never emits activated; Qt reserves that signal for a choice made by
    // the user, so it is sent by hand.
    Q_EMIT screen.ComboBox1->activated(index);
    return true;
}

} // namespace

// Bills are built through the screen's own fields and buttons, then checked through stagedLines
// and the tables. runSettlement stands in for the settlement dialog being shown, so it must be set
// before the settle button is clicked.
class TestCashier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // One bill from start to end: two lines are staged, settled with a reduction, and leave the
    // staging tables. The expected sums build on each other: 500 + 30 = 530, less 30 = 500, paid
    // with 600 gives 100 back.
    void buildAndSettleABill()
    {
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db(), local = dm.local();
        tvtest::answerPrompts(QStringLiteral("no"));
        // The unit's dbds of 7 is the reading from which the electricity line starts further down.
        exec(
            db,
            QStringLiteral(
                "insert into zf_fjb (fjbh, fjmc, fjzt, fjydzt, fjmj, dbds) values ('B-1', '房B-1', '已租', '空闲', 40, 7)"));
        const qint64 tenant =
            insertReturningId(db, QStringLiteral("insert into zf_fkxxb (fkxm, sjhm) values ('李四', '139')"));
        exec(
            db,
            QStringLiteral(
                "insert into zf_sfxmb (sfmc, sflx, dj) values ('押金', '押金', 500), ('电费', '电费', 1.5)"));
        // The fields of CashierUnit go by position: number, name, an empty text, region and the
        // tenant's id.
        TFormfjsf screen(
            db, local,
            {QStringLiteral("B-1"), QStringLiteral("房B-1"), QString(), QStringLiteral("东区"), tenant});
        // Opens on the deposit with its price and quantity 1.
        QCOMPARE(screen.ComboBox1->currentText(), QStringLiteral("押金"));
        QCOMPARE(screen.Edit3->text(), QStringLiteral("500"));
        // Stages the deposit as offered, with nothing typed, which gives the first 500 of the
        // bill.
        screen.spSkinButton13->click();
        // Electricity: the unit's start reading, usage and amount computed live.
        screen.ComboBox1->setCurrentText(QStringLiteral("电费"));
        QCOMPARE(screen.Edit4->text(), QStringLiteral("7"));
        screen.Edit7->setText(QStringLiteral("1.5"));
        // The new reading is enough to fill the rest: usage 27 - 7 = 20, amount 20 x 1.5 = 30. The
        // price is set before it.
        screen.Edit5->setText(QStringLiteral("27"));
        QCOMPARE(screen.Edit6->text(), QStringLiteral("20"));
        QCOMPARE(screen.Edit8->text(), QStringLiteral("30"));
        screen.spSkinButton13->click();
        QCOMPARE(stagedLines(db, local, QStringLiteral("B-1")).size(), 2);
        QVERIFY(screen.sb1->text().contains(QStringLiteral("530")));

        // Runs while the settle button's click is being handled, with the dialog prepared but
        // driven from here. Changing Edit2 and Edit5 must recompute Edit3 and Edit4 at once,
        // without a further button.
        screen.runSettlement = [](TFormjsgl &d) {
            QCOMPARE(d.Edit1->text(), QStringLiteral("530"));
            d.Edit2->setText(QStringLiteral("30"));
            QCOMPARE(d.Edit3->text(), QStringLiteral("500"));
            d.Edit5->setText(QStringLiteral("600"));
            QCOMPARE(d.Edit4->text(), QStringLiteral("100"));
            d.BitBtn1->click();
            QVERIFY(d.confirmed());
            // A second press never writes a second document.
            d.BitBtn1->click();
        };
        screen.spSkinButton3->click();
        QVERIFY(ui::shownMessages().contains(QStringLiteral("收费成功！")));
        // A single row here shows that the second press on BitBtn1 had no effect.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_fjsfhzb")).toInt(), 1);
        // The stored amount is what is left after the reduction, 530 - 30, not the total of the
        // lines and not the 600 handed over.
        QCOMPARE(tvtest::amount(scalar(db, QStringLiteral("select ssje from zf_fjsfhzb"))), 500.0_yuan);
        // Settled lines must be gone from the staging table, or the next bill for B-1 would charge
        // them again.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_fjsfmxlsb")).toInt(), 0);
        QCOMPARE(stagedLines(db, local, QStringLiteral("B-1")).size(), 0);
    }

    // A bill with a write left unsettled (its main half failed, its local half could not be
    // taken back, and the main database still busy): the cashier shows no bill and settles
    // none, saying why, rather than a total that may hold the half; once the half is settled
    // the bill is the lines the main database holds.
    void billWithAnUnsettledWriteIsNeitherShownNorSettled()
    {
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db(), local = dm.local();
        tvtest::answerPrompts(QStringLiteral("no"));
        const CashierUnit unit = letUnitB1(db);
        exec(db, QStringLiteral("insert into zf_sfxmb (sfmc, sflx, dj) values ('押金', '押金', 500)"));
        CashierLineForm deposit;
        deposit.item = QStringLiteral("押金");
        // Form values are texts, as typed on the screen; price and amount get the same one because
        // the quantity is 1.
        deposit.price = deposit.amount = QStringLiteral("500");
        deposit.quantity = QStringLiteral("1");
        // The first line is written whole; the second, the same deposit again, is interrupted. A
        // correct bill is therefore 500 in the end, and 1000 would mean the local half was
        // counted.
        addCashierLine(db, local, unit, deposit, Operator::current());
        QVERIFY(tvtest::runInterrupted(QStringLiteral("main commit fails, undo cut short"), db, local,
                                       [&] { addCashierLine(db, local, unit, deposit, Operator::current()); }));
        // The main database stays busy with another seat's work.
        const auto seatGone = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("tvtest_busy_seat")); });
        const QSqlDatabase seat = dm.openSecondSeat(QStringLiteral("tvtest_busy_seat"));
        // Each engine is blocked in its own way. In PostgreSQL a share lock on tv_committed keeps
        // writers out of that table but lets readers in; in SQLite "begin immediate" takes the
        // single write lock.
        if (isPostgres(seat)) {
            exec(seat, QStringLiteral("begin"));
            exec(seat, QStringLiteral("lock table tv_committed in share mode"));
        } else {
            // Waits at most 200 ms for the lock, so the attempts to settle the half fail soon
            // instead of holding up the test.
            exec(db, QStringLiteral("pragma busy_timeout = 200"));
            exec(seat, QStringLiteral("begin immediate"));
        }
        TFormfjsf screen(db, local, unit);
        bool settlementOpened = false;
        screen.runSettlement = [&](TFormjsgl &) { settlementOpened = true; };
        // Building the screen already tries to read the bill, so the message appears once before
        // anything is clicked.
        QCOMPARE(ui::shownMessages(), QStringList{kUnsettledMessage});
        QCOMPARE(screen.DBGrid1->rowCount(), 0);
        // The caption stands without a number: an amount of 0 would look like an empty bill.
        QCOMPARE(screen.sb1->text(), QStringLiteral("总金额  "));
        screen.spSkinButton3->click();
        QVERIFY(!settlementOpened);
        // The second entry comes from the settle button, which must refuse with the same words and
        // not open the dialog.
        QCOMPARE(ui::shownMessages(), (QStringList{kUnsettledMessage, kUnsettledMessage}));

        // Ending the other seat's transaction releases the lock, so the next reading can settle
        // the half. pg1Change(0) makes the screen read again without being rebuilt.
        exec(seat, QStringLiteral("rollback"));
        screen.pg1Change(0);
        QCOMPARE(screen.DBGrid1->rowCount(), 1);
        // 50000 cents is 500, the first deposit alone; the interrupted line has been dropped.
        QCOMPARE(screen.sb1->text(), QStringLiteral("总金额  ") + Money::fromCents(50000).toString());
        screen.spSkinButton3->click();
        QVERIFY(settlementOpened);
        if (!isPostgres(db))
            exec(db, QStringLiteral("pragma busy_timeout = 10000"));
    }

    // "保存>>" empties the amounts and keeps the item; choosing the same item again from the
    // list fills its price again, so it can be added a second time.
    void sameItemTwice()
    {
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db(), local = dm.local();
        tvtest::answerPrompts(QStringLiteral("no"));
        exec(db, QStringLiteral("insert into zf_fjb (fjbh, fjmc, fjzt, fjydzt) values ('B-1', '房B-1', '已租', '空闲')"));
        exec(db, QStringLiteral("insert into zf_sfxmb (sfmc, sflx, dj) values ('押金', '押金', 500), ('卫生费', '其它', 15)"));
        TFormfjsf screen(db, local, {QStringLiteral("B-1"), QStringLiteral("房B-1"), QString(), QStringLiteral("东区"), 0});
        // For each of the two items the loop stages the line, chooses the item again and stages it
        // once more.
        for (const QString &item : {QStringLiteral("押金"), QStringLiteral("卫生费")}) {
            const int index = screen.ComboBox1->findText(item);
            // The screen opens on the deposit, so in the first round nothing has to be chosen; the
            // other item is picked as a user would.
            if (screen.ComboBox1->currentIndex() != index) {
                screen.ComboBox1->setCurrentIndex(index);
                Q_EMIT screen.ComboBox1->activated(index);
            }
            const QString price = item == QStringLiteral("押金") ? QStringLiteral("500") : QStringLiteral("15");
            for (int n = 0; n < 2; ++n) {
                // In the second pass this is the real test: saving emptied the price, and choosing
                // the item that was already current must have filled it again.
                QCOMPARE(screen.Edit1->text(), price);
                QCOMPARE(screen.Edit3->text(), price);
                screen.spSkinButton13->click();
                QCOMPARE(screen.ComboBox1->currentText(), item);
                QCOMPARE(screen.Edit1->text(), QString());
                Q_EMIT screen.ComboBox1->activated(index); // chosen again from the list
            }
        }
        QCOMPARE(stagedLines(db, local, QStringLiteral("B-1")).size(), 4);
        // Two deposits and two cleaning fees: 2 x 500 + 2 x 15 = 1030, which is 103000 cents.
        QCOMPARE(stagedTotal(db, local, QStringLiteral("B-1")), Money::fromCents(103000));
    }

    // Amount and period fields take numbers only, and Enter walks the panel of the chosen
    // item in its order: the plain panel, or the metered one with its readings.
    void keysAndFocus_data()
    {
        QTest::addColumn<QString>("item");
        // Holds the object names of the fields in the order Enter should visit them; the first is
        // where the walk starts, not a result of a key press.
        QTest::addColumn<QStringList>("order");
        QTest::newRow("plain item") << QStringLiteral("卫生费")
                                    << QStringList{"Edit9", "Edit1", "Edit2", "Edit3", "editnf2", "edityf2"};
        QTest::newRow("metered item") << QStringLiteral("电费")
                                      << QStringList{"Edit10", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8",
                                                     "editnf"};
    }
    void keysAndFocus()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, order);
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db(), local = dm.local();
        tvtest::answerPrompts(QStringLiteral("no"));
        // The items as the charge-item screen enters them.
        registry::saveChargeItem(db, QStringLiteral("卫生费"), QStringLiteral("15"), tvtest::admin());
        registry::saveChargeItem(db, QStringLiteral("电费"), QStringLiteral("1.5"), tvtest::admin());
        TFormfjsf screen(db, local, letUnitB1(db));
        QVERIFY(openOn(screen, item));
        QList<QLineEdit *> fields;
        for (const QString &name : order) {
            auto *f = screen.findChild<QLineEdit *>(name);
            // A field counts as visible only if its panel is too, so this also proves that the
            // right panel was opened for the item.
            QVERIFY2(f && f->isVisible(), qPrintable(name + QStringLiteral(" is not shown")));
            fields << f;
        }
        screen.Edit11->clear();
        // The keys are sent one by one, so an unwanted character is dropped alone and the digits
        // around it stay: "20-2x4" leaves "2024". The amount below also keeps its decimal point.
        QTest::keyClicks(screen.Edit11, QStringLiteral("20-2x4"));
        QCOMPARE(screen.Edit11->text(), QStringLiteral("2024"));
        QLineEdit *amount = item == QStringLiteral("电费") ? screen.Edit7 : screen.Edit1;
        amount->clear();
        QTest::keyClicks(amount, QStringLiteral("1a2.5"));
        QCOMPARE(amount->text(), QStringLiteral("12.5"));
        fields.first()->setFocus();
        for (int k = 1; k < fields.size(); ++k) {
            // The key goes to whatever has the focus now, so one wrong step would lead the rest
            // astray. Six plain fields take five presses, seven metered fields take six.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(screen.focusWidget(), fields[k]);
        }
    }

    // A refused line puts the cursor on the field to correct in the panel shown (both panels
    // edit a price, a quantity, an amount and a period), and stages nothing.
    void lineRefusalFocus_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Messages are compared exactly: the plain panel writes "金额 不能为空！" with a space, the
        // metered panel the same words without one.
        QTest::newRow("plain price") << "卫生费" << "Edit1" << "" << "单价不能为空！";
        QTest::newRow("plain amount") << "卫生费" << "Edit3" << "" << "金额 不能为空！";
        QTest::newRow("plain year") << "卫生费" << "editnf2" << "x" << "费用所属年份不是正确的数字！";
        QTest::newRow("electricity previous") << "电费" << "Edit4" << "" << "上月度数不能为空！";
        QTest::newRow("water current") << "水费" << "Edit5" << "x" << "本月度数不是正确的数字！";
        QTest::newRow("metered usage") << "电费" << "Edit6" << "" << "实际用量不能为空！";
        QTest::newRow("metered price") << "电费" << "Edit7" << "" << "单价不能为空！";
        QTest::newRow("metered amount") << "水费" << "Edit8" << "" << "金额不能为空！";
        QTest::newRow("metered month") << "电费" << "edityf" << "" << "月份不能为空！";
    }
    void lineRefusalFocus()
    {
        QFETCH(QString, item);
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db(), local = dm.local();
        tvtest::answerPrompts(QStringLiteral("no"));
        // All three items cost 2, which keeps the sums below simple for whichever panel opens.
        for (const char *name : {"卫生费", "电费", "水费"})
            registry::saveChargeItem(db, QString::fromUtf8(name), QStringLiteral("2"), tvtest::admin());
        TFormfjsf screen(db, local, letUnitB1(db));
        QVERIFY(openOn(screen, item));
        // Fills the open panel with a valid line first, so that the one field spoiled afterwards
        // is the sole reason for refusal. Metered: (27 - 7) x 2 = 40; plain: 3 x 2 = 6.
        if (screen.psdf->isVisible()) {
            screen.Edit4->setText(QStringLiteral("7"));
            screen.Edit5->setText(QStringLiteral("27"));
            screen.Edit7->setText(QStringLiteral("2"));
            screen.editnf->setText(QStringLiteral("2024"));
            screen.edityf->setText(QStringLiteral("6"));
            QCOMPARE(screen.Edit8->text(), QStringLiteral("40"));
        } else {
            screen.Edit2->setText(QStringLiteral("3"));
            QCOMPARE(screen.Edit3->text(), QStringLiteral("6"));
        }
        auto *field = screen.findChild<QLineEdit *>(control);
        QVERIFY2(field && field->isVisible(), qPrintable(control));
        // Done last, because the fields compute one another and a later reading or price could
        // fill an emptied one again. Text set by code does not come through the keyboard, so even
        // "x" gets into a number field.
        field->setText(text);
        // Moves the cursor away from the field under test, so that finding it there later is the
        // work of the refusal.
        screen.ComboBox1->setFocus();
        ui::shownMessages().clear();
        screen.spSkinButton13->click();
        QCOMPARE(ui::shownMessages(), QStringList{message});
        QTRY_COMPARE(screen.focusWidget(), field);
        QVERIFY(stagedLines(db, local, QStringLiteral("B-1")).isEmpty());
    }

    // Needs no database: both receipts are built from the same Receipt value and read back as
    // plain text, so wording is checked and positions are not.
    void receiptLayout()
    {
        Receipt r;
        r.company = QStringLiteral("安居物业");
        r.fjbh = QStringLiteral("B-1");
        r.fkxm = QStringLiteral("李四");
        r.due = QStringLiteral("530");
        r.received = QStringLiteral("500");
        r.leftMargin = 25;
        // The last two numbers are the readings. The electricity line agrees with them: 27 - 7 =
        // 20 units at 1.5 make 3000 cents, printed as 30.00.
        r.lines << ReceiptLine{QStringLiteral("押金"), 500, 1, Money::fromCents(50000), 0, 0, 0, 0}
                << ReceiptLine{QStringLiteral("电费"), 1.5, 20, Money::fromCents(3000), 0, 0, 7, 27};
        // The time is passed in, which lets the test look for an exact "2024-06-10 09:30:00" on
        // the page.
        auto rep = itemisedReceipt(r, QDateTime(QDate(2024, 6, 10), QTime(9, 30)));
        QCOMPARE(rep->pageLayout().pageSize().id(), QPageSize::JisB5);
        QCOMPARE(rep->pageLayout().orientation(), QPageLayout::Portrait);
        // leftMargin is taken as millimetres, so the 25 set above must come back unchanged in that
        // unit.
        QCOMPARE(rep->pageLayout().margins(QPageLayout::Millimeter).left(), 25.0);
        const QString text = rep->paginate()->plainText();
        for (const QString &s :
             {QStringLiteral("安居物业"), QStringLiteral("收费凭证表"), QStringLiteral("房客姓名:李四"),
              QStringLiteral("电费"), QStringLiteral("30.00"), QStringLiteral("实收金额:500"),
              QStringLiteral("2024-06-10 09:30:00")})
            QVERIFY2(text.contains(s), qPrintable(s));
        // The letting receipt names the rent as its charge type and leaves the lines out, although
        // the same Receipt still holds the electricity line.
        auto single = lettingReceipt(r);
        const QString t2 = single->paginate()->plainText();
        QVERIFY(t2.contains(QStringLiteral("收费类型:房屋租金")));
        QVERIFY(!t2.contains(QStringLiteral("电费")));
        // Writes the receipts as PDF for a look by eye when the variable names a file; unset or
        // empty, nothing is written. A value of r.pdf gives r.pdf and r.pdf.single.pdf.
        const QByteArray out = qgetenv("TENVORA_RECEIPT_PDF");
        if (!out.isEmpty()) {
            rep->exportPdf(QString::fromLocal8Bit(out));
            single->exportPdf(QString::fromLocal8Bit(out) + QStringLiteral(".single.pdf"));
        }
    }
};

// Creates the QApplication before the test object, as widgets cannot exist without one.
QTEST_MAIN(TestCashier)
#include "tst_cashier.moc"
