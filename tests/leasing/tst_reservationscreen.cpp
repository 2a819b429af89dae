// The reservation screen TFormfjyd: rights, saving and deleting through the buttons, the unit
// search with its refusals, the deposit field following the unit, the region limit and total,
// the export without the row-number column and the receipt TFormyddy.
#include "support/amounts.h"
#include "support/modal.h"
#include "support/testdb.h"

#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "leasing/reservationscreen.h"
#include "registry/unitpickers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace tv;
using namespace tv::leasing;

namespace {

// A1, A2, B1 and B2 lie in kEast and W1 alone in kWest, so a result that reaches just W1 shows
// that the region was respected.
const QString kEast = QStringLiteral("东区");
const QString kWest = QStringLiteral("西区");

// The name is 房 followed by the number, so W1 is called 房W1, which the search and receipt tests
// rely on. The state goes into fjzt, while fjydzt is written as 空闲 for each unit, so a let unit is
// still one without a reservation.
void addUnit(const QSqlDatabase &db, const QString &fjbh, const QString &region,
             const QString &state = QStringLiteral("空闲"))
{
    exec(
        db,
        QStringLiteral("insert into zf_fjb (fjbh, fjmc, ssqy, fjzt, fjydzt) values (:b, :m, :r, :s, '空闲')"),
        {{QStringLiteral("b"), fjbh},
         {QStringLiteral("m"), QStringLiteral("房") + fjbh},
         {QStringLiteral("r"), region},
         {QStringLiteral("s"), state}});
}

// Members are initialised in the order declared, so dm must stay above db, which is taken from it.
// Tests declare the Fixture before the screen, so the screen is destroyed first, while the
// database still exists.
struct Fixture {
    tvtest::TestDataModule dm;
    QSqlDatabase db = dm.db();
    Fixture()
    {
        // The searches depend on this set: "A2" finds one let unit, "w" one free unit, "B" two
        // units and "Q" none. Another unit with one of these letters could change which branch a
        // test reaches.
        addUnit(db, QStringLiteral("A1"), kEast);
        addUnit(db, QStringLiteral("A2"), kEast, QStringLiteral("已租"));
        addUnit(db, QStringLiteral("B1"), kEast);
        addUnit(db, QStringLiteral("B2"), kEast);
        addUnit(db, QStringLiteral("W1"), kWest);
        // Prompts are confirmed unless a test asks for another answer. The message list is shared
        // by all tests, so it is emptied here; value(0) then is the first message of the current
        // test.
        tvtest::answerPrompts(QStringLiteral("yes"));
        ui::shownMessages().clear();
    }
    std::unique_ptr<TFormfjyd> open(const QString &rights = QStringLiteral("所有"))
    {
        auto s = std::make_unique<TFormfjyd>(db);
        s->setRights(rights);
        return s;
    }
    // Enters a complete reservation apart from the deposit, taking the unit through the search
    // button instead of typing into Edit1. Callers set Edit5 afterwards, because taking a unit
    // empties that field, as depositFollowsTheUnit checks.
    static void fill(TFormfjyd &s, const QString &fjbh)
    {
        s.Edit6->setText(fjbh);
        s.spSkinButton1->click();
        s.Edit4->setDate(QDate::currentDate().addYears(1)); // the start is today
        s.Edit7->setText(QStringLiteral("13800000000"));
    }
    // Counts the rows of zf_ydb directly, so the result does not depend on the grid having been
    // refreshed.
    int reservations() const { return scalar(db, QStringLiteral("select count(*) from zf_ydb")).toInt(); }
};

} // namespace

class TestReservationScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once to build the global data table. The test functions then run once for
    // each row of it, and refusalFocus combines those rows with its own.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Runs after each test and each data row, also when a failed check has left the test early, so
    // a responder set in one test does not answer the prompts of the next.
    void cleanup() { ui::setResponder({}); }

    void saveNeedsTheRightAndClearsTheEntry()
    {
        Fixture f;
        tvtest::loginAs(QStringLiteral("wang"));
        // Rights are passed as one string with a line break between them. This one holds searching
        // and deleting but not 新增保存, the right that saving asks for.
        auto s = f.open(QStringLiteral("查询\n修改删除"));
        Fixture::fill(*s, QStringLiteral("A1"));
        s->spSkinButton8->click();
        QCOMPARE(ui::shownMessages().value(0), kNoRightMessage);
        QCOMPARE(f.reservations(), 0);

        // The refused save left the entry in place: only the right and the deposit are set before
        // the second attempt succeeds. setRights replaces the earlier list, which is why the
        // deletion further down is refused at first.
        s->setRights(QStringLiteral("新增保存"));
        s->Edit5->setText(QStringLiteral("600"));
        s->spSkinButton8->click();
        QCOMPARE(f.reservations(), 1);
        QCOMPARE(s->DBGrid1->rowCount(), 1);
        QCOMPARE(s->panelText(0), QStringLiteral("押金合计"));
        QCOMPARE(s->panelText(1), QStringLiteral("600"));
        QVERIFY(s->Edit1->text().isEmpty());
        QVERIFY(s->Edit5->text().isEmpty());
        QVERIFY(s->Edit7->text().isEmpty());
        // A successful save returns the form to its starting state, with the start date on today
        // and the region back on 东区, not merely emptied.
        QCOMPARE(s->Edit3->date(), QDate::currentDate());
        QCOMPARE(s->ComboBox1->currentText(), kEast);

        // Deleting needs its own right, asks, and takes the deposit document with it.
        s->DBGrid1->setCurrentRowIndex(0);
        ui::shownMessages().clear();
        s->spSkinButton4->click();
        QCOMPARE(ui::shownMessages().value(0), kNoRightMessage);
        s->setRights(QStringLiteral("修改删除"));
        // Answering no must leave the row in place; the same click with yes then removes it, so
        // the prompt alone decides.
        tvtest::answerPrompts(QStringLiteral("no"));
        s->spSkinButton4->click();
        QCOMPARE(f.reservations(), 1);
        tvtest::answerPrompts(QStringLiteral("yes"));
        s->spSkinButton4->click();
        QCOMPARE(f.reservations(), 0);
        QCOMPARE(scalar(f.db, QStringLiteral("select count(*) from zf_fjsfhzb")).toInt(), 0);
        QCOMPARE(s->panelText(1), QStringLiteral("0"));
    }

    // A refused save or search puts the cursor on the field to correct; nothing is reserved.
    void refusalFocus_data()
    {
        // Each row spoils one field of an otherwise complete form for A1, so that field is the
        // only possible reason for the refusal. The control column holds the object name of the
        // field, which is also where the cursor must end up.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("no number") << "Edit1" << "" << "编号不能为空！";
        QTest::newRow("a let unit") << "Edit1" << "A2" << kUnitLetMessage;
        QTest::newRow("no start") << "Edit3" << "" << "租期开始日期不能为空！";
        QTest::newRow("end before start") << "Edit4" << "2001-01-01" << "租期结束日期不能早于租期开始日期！";
        QTest::newRow("negative deposit") << "Edit5" << "-1" << "押金不能小于0！";
        QTest::newRow("no phone") << "Edit7" << "" << "联系电话不能为空！";
        // The one row that goes through the search button; all the others press save.
        QTest::newRow("a let unit searched") << "Edit6" << "A2" << kUnitLetMessage;
    }
    void refusalFocus()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Fixture f;
        tvtest::loginAs(QStringLiteral("wang"));
        auto s = f.open();
        // Keyboard focus needs a window that is on screen, so the test waits until it is exposed
        // before moving the focus about.
        s->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.get()));
        Fixture::fill(*s, QStringLiteral("A1"));
        auto *field = s->findChild<QLineEdit *>(control);
        QVERIFY(field);
        field->setText(text);
        // Edit8 is not the expected field of any row, so the check on the focus passes only if the
        // refusal itself moved it.
        s->Edit8->setFocus();
        ui::shownMessages().clear();
        (control == QLatin1String("Edit6") ? s->spSkinButton1 : s->spSkinButton8)->click();
        // Comparing the whole list also proves that a single message appeared, not a second one
        // after the first.
        QCOMPARE(ui::shownMessages(), QStringList{message});
        // The focus may arrive through the event loop, so the check is retried for a while instead
        // of being made once.
        QTRY_COMPARE(s->focusWidget(), field);
        QCOMPARE(f.reservations(), 0);
    }

    void unitSearch()
    {
        Fixture f;
        tvtest::loginAs(QStringLiteral("wang"));
        auto s = f.open();
        // Exactly one unit that is let: refused, nothing taken.
        s->Edit6->setText(QStringLiteral("A2"));
        s->spSkinButton1->click();
        QCOMPARE(ui::shownMessages().value(0), kUnitLetMessage);
        QVERIFY(s->Edit1->text().isEmpty());
        // No unit.
        ui::shownMessages().clear();
        s->Edit6->setText(QStringLiteral("Q"));
        s->spSkinButton1->click();
        QCOMPARE(ui::shownMessages().value(0), QStringLiteral("没有您需要查询的数据！"));
        // Exactly one free unit: taken with its name and region.
        s->Edit6->setText(QStringLiteral("w"));
        // The lower-case "w" has to find W1, so the search must ignore case.
        s->spSkinButton1->click();
        QCOMPARE(s->Edit1->text(), QStringLiteral("W1"));
        QCOMPARE(s->Edit2->text(), QStringLiteral("房W1"));
        QCOMPARE(s->ComboBox1->currentText(), kWest);
        // Several: the picker; leaving it unconfirmed changes nothing.
        s->Edit6->setText(QStringLiteral("B"));
        bool shown = false;
        // The handler must be in place before the click, because a modal dialog holds up click()
        // until it is closed. The shown flag proves that the picker opened; without it, a search
        // that did nothing would pass as well.
        tvtest::onModal<TFormdcfjxx>([&](TFormdcfjxx *d) {
            shown = true;
            d->reject();
        });
        s->spSkinButton1->click();
        QVERIFY(shown);
        QCOMPARE(s->Edit1->text(), QStringLiteral("W1"));
        // Confirming the picker's first unit takes it.
        // Confirming a unit of the picker takes it.
        QString picked;
        tvtest::onModal<TFormdcfjxx>([&](TFormdcfjxx *d) {
            // Takes the last row and reads its number from the grid, so the test does not depend
            // on the order in which the picker lists B1 and B2.
            d->grid()->setCurrentRowIndex(d->grid()->rowCount() - 1);
            picked = d->grid()->value(QStringLiteral("fjbh")).toString();
            d->confirm();
        });
        s->spSkinButton1->click();
        QVERIFY(!picked.isEmpty());
        QCOMPARE(s->Edit1->text(), picked);
    }

    void depositFollowsTheUnit()
    {
        Fixture f;
        tvtest::loginAs(QStringLiteral("wang"));
        auto s = f.open();
        Fixture::fill(*s, QStringLiteral("A1"));
        s->Edit5->setText(QStringLiteral("750"));
        // isVisibleTo asks whether the field would be visible if the screen were shown. The screen
        // is not shown here, so isVisible would be false in any case.
        QVERIFY(s->Edit5->isVisibleTo(s.get()));
        s->spSkinButton8->click();
        QCOMPARE(tvtest::amount(scalar(f.db, QStringLiteral("select yj from zf_ydb"))), 750.0_yuan);

        // Saving has emptied the entry, so the values checked below can only come from the grid
        // row. The click handler is called directly after the row is made current.
        s->DBGrid1->setCurrentRowIndex(0);
        s->DBGrid1CellClick();
        QCOMPARE(s->Edit1->text(), QStringLiteral("A1"));
        QCOMPARE(s->Edit5->text(), QStringLiteral("750"));
        QCOMPARE(s->Edit7->text(), QStringLiteral("13800000000"));
        QCOMPARE(s->Edit4->date(), QDate::currentDate().addYears(1));
        // Taking another unit does not carry the clicked row's deposit over.
        s->Edit6->setText(QStringLiteral("W1"));
        s->spSkinButton1->click();
        QCOMPARE(s->Edit1->text(), QStringLiteral("W1"));
        QVERIFY(s->Edit5->text().isEmpty());
    }

    void regionLimitedOperator()
    {
        Fixture f;
        tvtest::loginAs(QStringLiteral("admin"));
        Operator c;
        c.rights = {QStringLiteral("所有")};
        c.id = QStringLiteral("001");
        c.region = kAllRegions;
        // A1 gets a deposit of 100 and W1 one of 40. An operator who saw both regions would get
        // two rows and a total of 140 instead of one row and 40.
        for (const QString &unit : {QStringLiteral("A1"), QStringLiteral("W1")}) {
            ReservationForm r;
            r.fjbh = unit;
            r.ksrq = r.jsrq = QStringLiteral("2024-07-01");
            r.tell = QStringLiteral("1");
            r.yj = unit == QStringLiteral("A1") ? QStringLiteral("100") : QStringLiteral("40");
            // Both forms name 东区, even the one for W1, yet the operator of 西区 finds W1 in the
            // list. The region entered on the form therefore does not decide who sees the
            // reservation.
            r.region = kEast;
            saveReservation(f.db, r, c);
        }
        // The third argument ties the operator to 西区. Holding the right 所有 does not lift that
        // limit.
        tvtest::loginAs(QStringLiteral("li"), QStringLiteral("所有|"), kWest);
        auto s = f.open();
        QVERIFY(!s->ComboBox1->isEnabled());
        QCOMPARE(s->ComboBox1->currentText(), kWest);
        QCOMPARE(s->DBGrid1->rowCount(), 1);
        QCOMPARE(s->DBGrid1->value(0, QStringLiteral("fjbh")).toString(), QStringLiteral("W1"));
        QCOMPARE(s->panelText(1), QStringLiteral("40"));
        // A unit of another region cannot be typed in.
        s->Edit1->setText(QStringLiteral("B1"));
        s->Edit4->setDate(QDate::currentDate().addYears(1));
        s->Edit7->setText(QStringLiteral("2"));
        ui::shownMessages().clear();
        s->spSkinButton8->click();
        // B1 exists and is free, but it lies in 东区, so this operator gets the same refusal as for
        // an unknown number. The count stays at the two reservations saved above.
        QCOMPARE(ui::shownMessages().value(0), kUnitUnknownMessage);
        QCOMPARE(f.reservations(), 2);
    }

    void exportAndReceipt()
    {
        Fixture f;
        tvtest::loginAs(QStringLiteral("wang"));
        // These values come back in the receipt: the name and telephone number as text, and zleft
        // as the left margin of 15 mm.
        exec(f.db, QStringLiteral("update zf_dyszb set gsmc = '安居物业', gsdh = '0571-1234', zleft = 15"));
        auto s = f.open();
        Fixture::fill(*s, QStringLiteral("A1"));
        s->Edit5->setText(QStringLiteral("300"));
        s->Edit8->setText(QStringLiteral("下周签约"));
        s->spSkinButton8->click();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("yd.xlsx"));
        tvtest::answerPrompts(QStringLiteral("yes"), path);
        // The opener is replaced by one that does nothing, so no program starts for the exported
        // workbook. It is put back before the next check, since a failing check would leave the
        // function with the replacement still set.
        setUrlOpener([](const QUrl &) {});
        s->spSkinButton3->click();
        setUrlOpener({});
        QProcess unzip;
        // An xlsx workbook is a zip archive, and -p writes the contents of all its entries to
        // standard output. The test needs the unzip program on the search path.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path});
        QVERIFY(unzip.waitForFinished());
        const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
        // The two positive checks give the last one its meaning: empty output would not contain 序号
        // either.
        QVERIFY(xml.contains(QStringLiteral("编号")));
        QVERIFY(xml.contains(QStringLiteral("13800000000")));
        QVERIFY(!xml.contains(QStringLiteral("序号")));

        // The receipt needs a unit and its name.
        ui::shownMessages().clear();
        s->spSkinButton5->click();
        QCOMPARE(ui::shownMessages().value(0), QStringLiteral("房屋编号不能为空！"));
        s->DBGrid1->setCurrentRowIndex(0);
        s->DBGrid1CellClick();
        QString html;
        int pages = 0;
        QPageLayout layout;
        // Stands in for the display of the receipt. The report is passed by reference, so whatever
        // the checks need is copied out during the call.
        s->showReceipt = [&](report::Report &r) {
            html = r.renderHtml().join(QString());
            pages = r.pageCount();
            layout = r.pageLayout();
            // Setting this variable to a path also keeps the receipt as a PDF to look at; the
            // checks do not depend on it.
            if (!qEnvironmentVariableIsEmpty("TENVORA_RECEIPT_PDF"))
                r.exportPdf(qEnvironmentVariable("TENVORA_RECEIPT_PDF"));
        };
        s->spSkinButton5->click();
        for (const QString &text :
             {QStringLiteral("预租凭证表"), QStringLiteral("安居物业"), QStringLiteral("A1"),
              QStringLiteral("房A1"), QStringLiteral("300"), QStringLiteral("wang"),
              QStringLiteral("下周签约"), QStringLiteral("0571-1234")})
            QVERIFY2(html.contains(text), qPrintable(text));
        QCOMPARE(pages, 1);
        QCOMPARE(layout.pageSize().id(), QPageSize::JisB5);
        // The margin is converted between units and may come back slightly off 15, so it is
        // rounded before the comparison.
        QCOMPARE(qRound(layout.margins(QPageLayout::Millimeter).left()), 15);
    }
};

// The screens are widgets and need a QApplication, which this macro creates. The moc include below
// is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestReservationScreen)
#include "tst_reservationscreen.moc"
