// The read-only charge lists: the charge summary with its lines and list report, the amounts
// received per contract and tenant with the lines of a contract, and the utility lines, each
// with its filters, its total and the region limit, on a small fixture.
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/docnumbers.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "queries/data/summaries.h"
#include "queries/summaryscreens.h"
#include "support/faultinject.h"
#include "support/modal.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tv::queries;

// Checks the charge summary, contract total and utility queries directly, through the list
// statements they return, and through the three screens that run them. addSummaries() writes the
// documents and keeps their generated numbers in g_numbers; addLines() files its lines under those
// numbers, so it must come second where a test uses both. Expectations name documents by labels
// such as D1, which numbered() turns into the stored numbers before comparing. The data-driven
// tests pass a filter to a query and compare its rows; the screen tests set edits, click and read
// the grids. The metatype declarations let the filters be columns of the test tables.
Q_DECLARE_METATYPE(SummaryFilter)
Q_DECLARE_METATYPE(ContractTotalsFilter)
Q_DECLARE_METATYPE(MeterFilter)

namespace {

// addSummaries() spells both region names out as plain literals in its table, while the lines and
// filters use these constants. The two spellings must stay equal, or the region tests find
// nothing.
const QString kEast = QStringLiteral("东区");
const QString kWest = QStringLiteral("西区");
const tv::RegionLimit kAll{tv::kAllRegions};

// One row of the fixture table. Apart from name, which is only the tests' label, the fields carry
// the column names of zf_fjsfhzb. The texts are plain pointers so that nullptr can stand for a
// database null, and the dates are ISO text.
struct Summary {
    const char *name, *htbh, *fjbh, *fjmc, *fkxm, *ssqy;
    double ysfje, zkje, ssje;
    const char *jzrq, *sfrq, *czy;
    int nf, yf;
};

// The numbers the program gave the documents of the fixture, by the names the tests call
// them: "D1" to "D5" (charge documents), "E1", "E2" (electricity) and "W1" (water).
QHash<QString, QString> g_numbers;

QString numberOf(const QString &name)
{
    // A label without a number gives a readable placeholder instead of an empty string, so a
    // mistyped label makes the comparison fail with its name in the output.
    return g_numbers.value(name, QStringLiteral("(no document %1)").arg(name));
}

// Rows as the lists show them ("number/amount") from the same rows naming the documents.
QStringList numbered(const QStringList &rows)
{
    QStringList out;
    for (const QString &r : rows) {
        // Only the part before the first slash is a label: "D1/1000" becomes the number of D1
        // followed by "/1000". Without a slash the index is -1, for which left() returns the whole
        // string, and nothing is appended.
        const qsizetype slash = r.indexOf(QLatin1Char('/'));
        out << numberOf(r.left(slash)) + (slash < 0 ? QString() : r.mid(slash));
    }
    return out;
}

// Five charge documents: one contract with two tenant names and an unpaid document, one in
// the other region, and one without a unit. They are written as rows, numbered as the charge
// screens number them (by entry day and operator), because they hold what no charge screen
// writes together: discounts on contract documents, one tenant's document under another's
// name, and lines whose unit differs from their summary's.
void addSummaries(const QSqlDatabase &db)
{
    // The rows differ so that each filter picks a distinct set. D2 is unpaid: nothing received and
    // no collection date. D3 is the only one with a discount, 600 less 100 giving 500, and was
    // entered in February but collected in March. D4 alone has the other region and the year 2023.
    const Summary rows[] = {
        {"D1", "H1", "A1", "甲室", "张三", "东区", 1000, 0, 1000, "2024-03-05", "2024-03-06", "op1", 2024, 3},
        {"D2", "H1", "A1", "甲室", "张三", "东区", 1000, 0, 0, "2024-03-10", nullptr, "op1", 2024, 4},
        {"D3", "H1", "A1", "甲室", "赵四", "东区", 600, 100, 500, "2024-02-20", "2024-03-15", "op2", 2024, 2},
        {"D4", "H2", "B1", "乙室", "王五", "西区", 300, 0, 300, "2024-03-01", "2024-03-01", "op2", 2023, 12},
        {"D5", nullptr, nullptr, nullptr, "赵六", "东区", 50, 0, 50, "2024-03-02", "2024-03-02", "op1", 2024, 3},
    };
    // Labels left from an earlier test would make addLine() believe that E1, E2 and W1 are already
    // numbered, so the map starts empty with each new set of documents.
    g_numbers.clear();
    for (const Summary &s : rows) {
        // Both helpers turn a null pointer into a null value: D5 gets no contract, unit number or
        // unit name, and D2 no collection date. The date helper keeps the date type even for the
        // null.
        auto text = [](const char *t) { return t ? QVariant(QString::fromUtf8(t)) : QVariant(); };
        auto date = [](const char *t) {
            return t ? QVariant(QDate::fromString(QString::fromLatin1(t), Qt::ISODate)) : QVariant(QDate());
        };
        // The operator's user id: op1 is 001, op2 002.
        const QString userId = QStringLiteral("00") + QString::fromLatin1(s.czy).right(1);
        // The number depends on the entry day and the operator, so it is known only at run time
        // and has to be stored under the label for the later comparisons.
        const QString number = tv::NextChargeDocumentNumber(db, userId, date(s.jzrq).toDate());
        g_numbers.insert(QString::fromLatin1(s.name), number);
        // The value z is bound once and used twice, so zdlsh and sgdh hold the same document
        // number.
        tv::exec(
            db,
            QStringLiteral("insert into zf_fjsfhzb (zdlsh, htbh, fjbh, fjmc, fkxm, ssqy, ysfje, zkje, ssje, "
                           "jzrq, sfrq, czy, nf, yf, sgdh) values (:z, :h, :b, :m, :k, :q, :y, :zk, :s, :j, "
                           ":f, :c, :nf, :yf, :z)"),
            {{QStringLiteral("z"), number},
             {QStringLiteral("h"), text(s.htbh)},
             {QStringLiteral("b"), text(s.fjbh)},
             {QStringLiteral("m"), text(s.fjmc)},
             {QStringLiteral("k"), text(s.fkxm)},
             {QStringLiteral("q"), text(s.ssqy)},
             {QStringLiteral("y"), s.ysfje},
             {QStringLiteral("zk"), s.zkje},
             {QStringLiteral("s"), s.ssje},
             {QStringLiteral("j"), date(s.jzrq)},
             {QStringLiteral("f"), date(s.sfrq)},
             {QStringLiteral("c"), text(s.czy)},
             {QStringLiteral("nf"), s.nf},
             {QStringLiteral("yf"), s.yf}});
    }
}

// A line of a document named `name`: one of addSummaries() or, when it has none yet, a
// metered document of its unit numbered as the cashier numbers them.
void addLine(const QSqlDatabase &db, const QString &name, const QString &htbh, const QString &fjbh,
             const QString &fymc, int nf, int yf, double ssje, const QString &sfsk, const QString &ssqy)
{
    // A label is numbered only at its first use, from the unit and the first day of the fee month.
    // After addSummaries() the labels D1 to D4 are known already, so their lines join the existing
    // documents. In a test that calls addLines() alone, numbers from an earlier test may be
    // reused; the expected rows read the same map, so they still agree.
    if (!g_numbers.contains(name))
        g_numbers.insert(name, tv::NextRoomChargeDocumentNumber(db, fjbh, QStringLiteral("001"), QDate(nf, yf, 1)));
    // The unit number also fills the unit name, and the fee always goes into fylx. An empty htbh
    // marks a cashier's line, which gets the fee in fymc as well; with a contract number fymc
    // stays a typed null, so the queries must fall back to the fee type.
    tv::exec(
        db,
        QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fjmc, fymc, nf, yf, ssje, sfsk, ssqy, "
                       "fylx) values (:z, :h, :b, :b, :n, :nf, :yf, :s, :k, :q, :m)"),
        {{QStringLiteral("z"), numberOf(name)},
         {QStringLiteral("h"), htbh},
         {QStringLiteral("b"), fjbh},
         {QStringLiteral("m"), fymc},
         // A contract's lines carry their fee type only; the cashier's lines their fee name.
         {QStringLiteral("n"), htbh.isEmpty() ? QVariant(fymc) : QVariant(QMetaType::fromType<QString>())},
         {QStringLiteral("nf"), nf},
         {QStringLiteral("yf"), yf},
         {QStringLiteral("s"), ssje},
         {QStringLiteral("k"), sfsk},
         {QStringLiteral("q"), ssqy}});
}

// The lines of the contracts' documents, and the electricity and water lines.
void addLines(const QSqlDatabase &db)
{
    // Each line repeats the received amount and fee month of its document. The paid flag is "否"
    // for D2 alone, which is what separates it from the others when the screen lists by collection
    // date.
    addLine(db, QStringLiteral("D1"), QStringLiteral("H1"), QStringLiteral("A1"), QStringLiteral("租金"), 2024, 3,
            1000, QStringLiteral("是"), kEast);
    addLine(db, QStringLiteral("D2"), QStringLiteral("H1"), QStringLiteral("A1"), QStringLiteral("租金"), 2024, 4,
            0, QStringLiteral("否"), kEast);
    // The lines of D3 carry another unit number than their summary.
    addLine(db, QStringLiteral("D3"), QStringLiteral("H1"), QStringLiteral("A9"), QStringLiteral("租金"), 2024, 2,
            500, QStringLiteral("是"), kEast);
    addLine(db, QStringLiteral("D4"), QStringLiteral("H2"), QStringLiteral("B1"), QStringLiteral("租金"), 2023, 12,
            300, QStringLiteral("是"), kWest);
    // E1 and E2 differ in unit, month and region, so every utility filter can tell them apart. W1
    // shares unit, month and region with E1 and differs by its fee name, so only the kind of meter
    // separates these two.
    addLine(db, QStringLiteral("E1"), QString(), QStringLiteral("A1"), kElectricityName, 2024, 3, 120,
            QStringLiteral("是"), kEast);
    addLine(db, QStringLiteral("E2"), QString(), QStringLiteral("B1"), kElectricityName, 2024, 4, 80,
            QStringLiteral("是"), kWest);
    addLine(db, QStringLiteral("W1"), QString(), QStringLiteral("A1"), kWaterName, 2024, 3, 30,
            QStringLiteral("是"), kEast);
}

// Runs the statement in the given order and joins the named fields of each row with slashes, the
// form numbered() produces for expected rows. With a single field there is no slash at all.
QStringList rowsOf(const tv::ListStatement &s, const QString &order, const QStringList &fields)
{
    tv::Query q(s.db, listText(s, order), s.params);
    q.exec();
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (const QString &f : fields) {
            // Floating point amounts go through Money, which gives them one fixed text form: a
            // received amount of 1000 compares as "1000" whichever of the two floating types the
            // driver returns.
            const QVariant v = q.value(f);
            cells << (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float
                          ? tv::Money::fromDb(v).toString() // the amounts of the lists
                          : v.toString());
        }
        out << cells.join(QLatin1Char('/'));
    }
    return out;
}

// Reads one field from the grid row by row, so the result shows the order on the screen as well as
// the content.
QStringList gridRows(tv::TGrid *grid, const QString &field)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, field).toString();
    return out;
}

} // namespace

// Each test opens its own TestDataModule and fills it itself, so none relies on rows written by
// another. A slot ending in _data supplies the table for the slot of the same name without that
// ending.
class TestSummaries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here form Qt Test's global data table: every test function runs once for each of
    // them, combined with the rows of its own table.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void summaryList_data()
    {
        // As the rows below use them, the filter's fields are in order: unit number or name,
        // tenant, entry date from, entry date to, region and operator. The rows fill them by
        // position, so reordering the struct would change what they test.
        QTest::addColumn<SummaryFilter>("filter");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<double>("total");
        // The summary without a unit number or name never shows.
        QTest::newRow("nothing set") << SummaryFilter{} << tv::kAllRegions
                                     << QStringList{"D3", "D1", "D2", "D4"} << 1800.0;
        // The range applies to the entry date, not the collection date: D3 was collected on
        // 2024-03-15 but entered on 2024-02-20, so it stays out. The total is 1000 + 0 + 300. D4
        // comes last although it was entered before D1, so the list is not ordered by entry date
        // alone.
        QTest::newRow("entry dates") << SummaryFilter{{}, {}, "2024-03-01", "2024-03-31", {}, {}}
                                     << tv::kAllRegions << QStringList{"D1", "D2", "D4"} << 1300.0;
        // The lower-case "a" has to find unit A1. D2 is listed but adds nothing, so the total is
        // 1000 + 500.
        QTest::newRow("unit number, any case") << SummaryFilter{"a", {}, {}, {}, {}, {}} << tv::kAllRegions
                                               << QStringList{"D3", "D1", "D2"} << 1500.0;
        QTest::newRow("unit name") << SummaryFilter{"乙", {}, {}, {}, {}, {}} << tv::kAllRegions
                                   << QStringList{"D4"} << 300.0;
        // Both documents of 张三 are listed, and the total of 1000 comes from D1 alone because
        // nothing was received on D2.
        QTest::newRow("tenant exactly") << SummaryFilter{{}, "张三", {}, {}, {}, {}} << tv::kAllRegions
                                        << QStringList{"D1", "D2"} << 1000.0;
        QTest::newRow("tenant prefix finds none")
            << SummaryFilter{{}, "张", {}, {}, {}, {}} << tv::kAllRegions << QStringList{} << 0.0;
        QTest::newRow("region") << SummaryFilter{{}, {}, {}, {}, kWest, {}} << tv::kAllRegions
                                << QStringList{"D4"} << 300.0;
        // The operator op2 entered D3 and D4, so the total is 500 + 300 across both regions.
        QTest::newRow("operator") << SummaryFilter{{}, {}, {}, {}, {}, "op2"} << tv::kAllRegions
                                  << QStringList{"D3", "D4"} << 800.0;
        // A limited operator gets the own region whatever the filter names.
        QTest::newRow("region limit") << SummaryFilter{{}, {}, {}, {}, kWest, {}} << kEast
                                      << QStringList{"D3", "D1", "D2"} << 1500.0;
    }
    void summaryList()
    {
        QFETCH(SummaryFilter, filter);
        QFETCH(QString, limit);
        QFETCH(QStringList, documents);
        QFETCH(double, total);
        tvtest::TestDataModule dm;
        addSummaries(dm.db());
        // The query needs its full name here: inside the class, summaryList alone would find the
        // test slot that hides it.
        const tv::ListStatement s = tv::queries::summaryList(dm.db(), filter, tv::RegionLimit{limit});
        QCOMPARE(rowsOf(s, kSummaryOrder, {QStringLiteral("zdlsh")}), numbered(documents));
        // The total comes from its own statement over the same list, not from adding up the rows
        // read above, so it has to apply the same filter. Comparing as Money avoids comparing raw
        // floating point values.
        QCOMPARE(listTotal(s, QStringLiteral("ssje")), tv::Money::fromDouble(total));
    }

    void badDatesAndNumbersAreRefused()
    {
        // Returns the text of the error the call raises, or an empty string if it raises none, so
        // a filter wrongly accepted fails the comparison instead of passing unnoticed.
        const auto message = [](const std::function<void()> &f) {
            try {
                f();
            } catch (const tv::Error &e) {
                return e.message();
            }
            return QString();
        };
        // The database handed over is an empty connection, so the refusal must come from checking
        // the filter before any statement runs. 2024-02-30 has the right form but is no day of the
        // calendar.
        QVERIFY(message([] {
                    tv::queries::summaryList(QSqlDatabase(), {{}, {}, "2024-02-30", {}, {}, {}}, kAll);
                }).startsWith(QStringLiteral("日期从")));
        ContractTotalsFilter f{};
        // With this flag the dates mean the collection date, and the message has to name that
        // field; the summary list above speaks of a plain date.
        f.byCollectionDate = true;
        f.to = QStringLiteral("x");
        QVERIFY(message([&] {
                    tv::queries::contractTotals(QSqlDatabase(), f, kAll);
                }).startsWith(QStringLiteral("收费日期到")));
        // The reset also drops the bad end date, so that the year is the only thing left to
        // refuse.
        f = {};
        f.year = QStringLiteral("20x4");
        QCOMPARE(message([&] { tv::queries::contractTotals(QSqlDatabase(), f, kAll); }),
                 QStringLiteral("费用所在年份必须是整数！"));
        MeterFilter m;
        m.month = QStringLiteral("三");
        QCOMPARE(message([&] { tv::queries::meterLines(QSqlDatabase(), m, kAll); }),
                 QStringLiteral("月份必须是整数！"));
    }

    void summaryLinesAndViewer()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        addSummaries(dm.db());
        addLines(dm.db());
        // The lines are looked up by document number and unit number together, and both match for
        // D1.
        QCOMPARE(rowsOf(tv::queries::summaryLines(dm.db(), numberOf(QStringLiteral("D1")), QStringLiteral("A1")),
                        kSummaryOrder, {QStringLiteral("zdlsh"), QStringLiteral("ssje")}),
                 numbered({QStringLiteral("D1/1000")}));

        // The screen is built after the rows are written, yet its list stays empty until the query
        // button is clicked.
        TFormsfhzcx screen(dm.db());
        // Opened: nothing listed, no total, the last 30 days.
        QCOMPARE(screen.DBGrid1->rowCount(), 0);
        QCOMPARE(screen.sb1Total->text(), QString());
        QCOMPARE(screen.Edit2->date(), QDate::currentDate().addDays(-30));
        // Export, print and lines do nothing before a query.
        screen.spSkinButton1Click();
        screen.spSkinButton4Click();
        QCOMPARE(tv::ui::shownMessages(), QStringList());

        // Without this the opening range of the last 30 days would leave out the documents of
        // 2024.
        screen.Edit2->setText(QString());
        screen.Edit3->setText(QString());
        screen.spSkinButton3Click();
        QCOMPARE(gridRows(screen.DBGrid1, QStringLiteral("zdlsh")),
                 numbered({"D3", "D1", "D2", "D4"}));
        QCOMPARE(screen.sb1Total->text(), QStringLiteral("1800"));

        // The lines of D3 carry another unit: nothing to show.
        screen.DBGrid1->setCurrentRowIndex(0);
        // Row 0 is D3, whose summary names unit A1 while its line is stored under A9. The lookup
        // by number and unit therefore finds nothing, and a message takes the place of the viewer.
        screen.spSkinButton1Click();
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("没有您需要查询的数据！")});
        tv::ui::shownMessages().clear();
        // A line without a fee name shows its fee type under "收费名称".
        tv::exec(dm.db(), QStringLiteral("update zf_fjsfmxb set fymc = null where zdlsh = :z"),
                 {{QStringLiteral("z"), numberOf(QStringLiteral("D1"))}});
        QStringList shown, names;
        // The handler has to be in place before the click, because the viewer opens as a modal
        // window. It copies the grid contents out while the window exists, and the checks run
        // afterwards on the copies.
        tvtest::onModal<TFormdcmx>([&](TFormdcmx *v) {
            shown = gridRows(v->DBGrid2, QStringLiteral("zdlsh"));
            names = gridRows(v->DBGrid2, QStringLiteral("fymc"));
        });
        // Row 1 is D1 in the order checked above.
        screen.DBGrid1->setCurrentRowIndex(1);
        screen.spSkinButton1Click();
        QCOMPARE(shown, numbered({QStringLiteral("D1")}));
        QCOMPARE(names, QStringList{QStringLiteral("租金")});

        // A date that does not parse empties the list and its total.
        screen.Edit2->setText(QStringLiteral("2024-13-01"));
        screen.spSkinButton3Click();
        QCOMPARE(screen.DBGrid1->rowCount(), 0);
        QCOMPARE(screen.sb1Total->text(), QString());
        QVERIFY(tv::ui::shownMessages().last().startsWith(QStringLiteral("日期从")));

        // Nothing found: told, and the total is 0.
        screen.Edit2->setText(QString());
        screen.Edit4->setText(QStringLiteral("无人"));
        screen.spSkinButton3Click();
        QCOMPARE(tv::ui::shownMessages().last(), QStringLiteral("没有您需要查询的数据！"));
        // A query that ran and found nothing totals "0", whereas a refused query leaves the total
        // blank, as checked just before. The two cases must stay distinguishable.
        QCOMPARE(screen.sb1Total->text(), QStringLiteral("0"));
    }

    void regionLimitedScreens()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        addSummaries(dm.db());
        addLines(dm.db());
        // The login comes before the screens are built, since each is expected to open with its
        // region box already disabled.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), kWest);

        TFormsfhzcx summary(dm.db());
        QVERIFY(!summary.ComboBox1->isEnabled());
        QCOMPARE(summary.ComboBox1->currentText(), kWest);
        // Setting the text from code works even on a disabled box. The query must take the region
        // from the login and still list only D4, the one document of the west region.
        summary.ComboBox1->setEditText(kEast); // what the box shows does not widen the query
        summary.Edit2->setText(QString());
        summary.spSkinButton3Click();
        QCOMPARE(gridRows(summary.DBGrid1, QStringLiteral("zdlsh")), numbered({QStringLiteral("D4")}));

        TFormhzmxcx totals(dm.db());
        QVERIFY(!totals.ComboBox2->isEnabled());
        // Choosing all regions must not lift the limit either: only H2, the western contract, may
        // appear.
        totals.ComboBox2->setEditText(tv::kAllRegions);
        totals.Edit2->clear();
        totals.spSkinButton3Click();
        QCOMPARE(gridRows(totals.DBGrid1, QStringLiteral("htbh")), QStringList{QStringLiteral("H2")});

        TFormsdcx meters(dm.db());
        QVERIFY(!meters.ComboBox1->isEnabled());
        meters.ComboBox1->setEditText(kEast);
        meters.Edit2->clear();
        meters.Edit3->clear();
        meters.spSkinButton3Click();
        // E2 is the only utility line in the west. E1 would show if the text put into the box
        // counted.
        QCOMPARE(gridRows(meters.DBGrid4, QStringLiteral("zdlsh")), numbered({QStringLiteral("E2")}));
    }

    void contractTotals_data()
    {
        QTest::addColumn<ContractTotalsFilter>("filter");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<double>("total");
        // Unpaid documents (received 0) never count; one contract with two tenant names gives
        // two rows.
        QTest::newRow("nothing set") << ContractTotalsFilter{}
                                     << QStringList{"H1/张三/1000", "H1/赵四/500", "H2/王五/300"} << 1800.0;
        // With collection dates from 1 to 10 March, D4 on the 1st and D1 on the 6th count, so the
        // first day is included. D3, collected on the 15th, falls out.
        ContractTotalsFilter f{};
        f.byCollectionDate = true;
        f.from = QStringLiteral("2024-03-01");
        f.to = QStringLiteral("2024-03-10");
        QTest::newRow("collection dates") << f << QStringList{"H1/张三/1000", "H2/王五/300"} << 1300.0;
        // The same range by entry date gives the same rows for other reasons: D3 falls out because
        // it was entered in February, and D2, entered on the 10th, because nothing was received on
        // it.
        f = {};
        f.from = QStringLiteral("2024-03-01");
        f.to = QStringLiteral("2024-03-10");
        QTest::newRow("entry dates") << f << QStringList{"H1/张三/1000", "H2/王五/300"} << 1300.0;
        f = {};
        // A zero month or year means no restriction. The year 2024 leaves out D4, which belongs to
        // December 2023; in the next case month 12 with year 0 finds just that document.
        f.year = QStringLiteral("2024");
        f.month = QStringLiteral("0");
        QTest::newRow("year, month 0") << f << QStringList{"H1/张三/1000", "H1/赵四/500"} << 1500.0;
        f.year = QStringLiteral("0");
        f.month = QStringLiteral("12");
        QTest::newRow("month") << f << QStringList{"H2/王五/300"} << 300.0;
        f = {};
        // "H" is the start of both contract numbers and must still find nothing.
        f.htbh = QStringLiteral("H");
        QTest::newRow("contract exactly") << f << QStringList{} << 0.0;
        // The contract filter alone would give both tenants of H1. The operator op2 narrows this
        // to D3, so 500 remains.
        f.htbh = QStringLiteral("H1");
        f.czy = QStringLiteral("op2");
        QTest::newRow("contract and operator") << f << QStringList{"H1/赵四/500"} << 500.0;
        f = {};
        f.region = kWest;
        QTest::newRow("region") << f << QStringList{"H2/王五/300"} << 300.0;
        // Naming all regions in the filter has to act like naming none. The unit filter "甲" is
        // only a part of the name 甲室, while the tenant is given in full.
        f.region = tv::kAllRegions;
        f.tenant = QStringLiteral("赵四");
        f.unit = QStringLiteral("甲");
        QTest::newRow("all regions, tenant, unit name") << f << QStringList{"H1/赵四/500"} << 500.0;
    }
    void contractTotals()
    {
        QFETCH(ContractTotalsFilter, filter);
        QFETCH(QStringList, rows);
        QFETCH(double, total);
        tvtest::TestDataModule dm;
        addSummaries(dm.db());
        const tv::ListStatement s = tv::queries::contractTotals(dm.db(), filter, kAll);
        QCOMPARE(rowsOf(s, kContractTotalsOrder,
                        {QStringLiteral("htbh"), QStringLiteral("fkxm"), QStringLiteral("expr1001")}),
                 rows);
        // The field expr1001 holds the amount received per contract and tenant, so its total must
        // equal the sum of the rows.
        QCOMPARE(listTotal(s, QStringLiteral("expr1001")), tv::Money::fromDouble(total));
    }

    void summaryAndDetailScreen()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        addSummaries(dm.db());
        addLines(dm.db());
        // Three units in two regions, the western one first. The region box must offer each region
        // once and in its own order, which with the entry for all regions makes three items. The
        // rows must exist before the screen is built, as the box is checked right after.
        tv::exec(dm.db(),
                 QStringLiteral("insert into zf_fjb (fjbh, ssqy) values ('B1', :w), ('A1', :e), ('C1', :e)"),
                 {{QStringLiteral("w"), kWest}, {QStringLiteral("e"), kEast}});
        TFormhzmxcx screen(dm.db());
        QCOMPARE(screen.DBGrid1->rowCount(), 0);
        QCOMPARE(screen.DBGrid2->rowCount(), 0);
        QCOMPARE(screen.ComboBox2->currentText(), tv::kAllRegions);
        QCOMPARE(screen.ComboBox2->count(), 3);
        QCOMPARE(screen.ComboBox2->itemText(1), kEast);
        QCOMPARE(screen.ComboBox2->itemText(2), kWest);

        screen.Edit2->clear();
        screen.Edit3->clear();
        screen.spSkinButton3Click();
        QCOMPARE(screen.Edit5->text(), QStringLiteral("0"));
        // H1 has a row for each tenant name, and both come before H2. The first row is the current
        // one after a query, and it decides what the lower grid shows.
        QCOMPARE(gridRows(screen.DBGrid1, QStringLiteral("fkxm")),
                 (QStringList{QStringLiteral("张三"), QStringLiteral("赵四"), QStringLiteral("王五")}));
        QCOMPARE(screen.sb1Total->text(), QStringLiteral("1800"));
        // Under the first row: every line of its contract, of any date.
        QCOMPARE(gridRows(screen.DBGrid2, QStringLiteral("zdlsh")),
                 numbered({QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3")}));
        // A contract's line names its fee by its type.
        QCOMPARE(gridRows(screen.DBGrid2, QStringLiteral("fymc")),
                 (QStringList{QStringLiteral("租金"), QStringLiteral("租金"), QStringLiteral("租金")}));
        // A click on the other contract shows its lines.
        screen.DBGrid1->setCurrentRowIndex(2);
        // The test moves the current row from code and then calls the handler itself, in place of
        // a mouse click.
        screen.showContractLines();
        QCOMPARE(gridRows(screen.DBGrid2, QStringLiteral("zdlsh")), numbered({QStringLiteral("D4")}));

        // By collection date the lines below are the paid ones.
        screen.rb2->setChecked(true);
        // The new query makes the first row current again, so the lower grid returns from H2 to
        // H1. D2 is now missing because its line is flagged as unpaid.
        screen.spSkinButton3Click();
        QCOMPARE(gridRows(screen.DBGrid2, QStringLiteral("zdlsh")),
                 numbered({QStringLiteral("D1"), QStringLiteral("D3")}));

        // Nothing found: told, and nothing below.
        tv::ui::shownMessages().clear();
        screen.Edit7->setText(QStringLiteral("H9"));
        screen.spSkinButton3Click();
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("没有您需要查询的数据！")});
        QCOMPARE(screen.DBGrid1->rowCount(), 0);
        QCOMPARE(screen.DBGrid2->rowCount(), 0);
        QCOMPARE(screen.sb1Total->text(), QStringLiteral("0"));

        // A refused date or range leaves no earlier answer on the screen.
        const QString reversed = QStringLiteral("结束日期不能早于开始日期！");
        // The first case is a day that does not exist, the second two valid days in the wrong
        // order. The collection date is still chosen from above, which is why the first message
        // names it. One message is given in full and one only by its start, so the check compares
        // the beginning.
        for (const auto &[from, to, message] :
             {std::tuple{QStringLiteral("2024-02-30"), QString(), QStringLiteral("收费日期从")},
              std::tuple{QStringLiteral("2024-05-01"), QStringLiteral("2024-04-30"), reversed}}) {
            // Every pass first runs a query that succeeds, so that both grids are filled and an
            // empty grid afterwards can only come from the refusal. The contract number H9 of the
            // step before would prevent that, so it is cleared too.
            screen.Edit7->clear();
            screen.Edit2->clear();
            screen.Edit3->clear();
            screen.spSkinButton3Click();
            QCOMPARE(screen.DBGrid1->rowCount(), 3);
            QVERIFY(screen.DBGrid2->rowCount() > 0);
            tv::ui::shownMessages().clear();
            screen.Edit2->setText(from);
            screen.Edit3->setText(to);
            screen.spSkinButton3Click();
            // Exactly one message: the refusal must not be followed by a second one saying that
            // nothing was found.
            QCOMPARE(tv::ui::shownMessages().size(), 1);
            QVERIFY2(tv::ui::shownMessages().constFirst().startsWith(message),
                     qPrintable(tv::ui::shownMessages().constFirst()));
            QCOMPARE(screen.DBGrid1->rowCount(), 0);
            QCOMPARE(screen.DBGrid2->rowCount(), 0);
            QCOMPARE(screen.sb1Total->text(), QString());
        }
    }

    void meterLines_data()
    {
        // The month is compared as a number, so "03" and "3" mean the same. An empty year or month
        // does not restrict the list, and the last field chooses between electricity and water.
        QTest::addColumn<MeterFilter>("filter");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("electricity, month with zero")
            << MeterFilter{{}, {}, "2024", "03", {}, MeterKind::Electricity} << tv::kAllRegions
            << QStringList{"E1/120"};
        QTest::newRow("water") << MeterFilter{{}, {}, "2024", "3", {}, MeterKind::Water} << tv::kAllRegions
                               << QStringList{"W1/30"};
        QTest::newRow("no month") << MeterFilter{{}, {}, "2024", {}, {}, MeterKind::Electricity}
                                  << tv::kAllRegions << QStringList{"E1/120", "E2/80"};
        QTest::newRow("typed region") << MeterFilter{{}, {}, {}, {}, kWest, MeterKind::Electricity}
                                      << tv::kAllRegions << QStringList{"E2/80"};
        QTest::newRow("unit") << MeterFilter{"b", {}, {}, {}, {}, MeterKind::Electricity} << tv::kAllRegions
                              << QStringList{"E2/80"};
        // The filter asks for the west but the limit is the east, so the limit wins and E1 is
        // found instead of E2.
        QTest::newRow("region limit")
            << MeterFilter{{}, {}, {}, {}, kWest, MeterKind::Electricity} << kEast << QStringList{"E1/120"};
    }
    void meterLines()
    {
        QFETCH(MeterFilter, filter);
        QFETCH(QString, limit);
        QFETCH(QStringList, lines);
        tvtest::TestDataModule dm;
        // No summaries are written here, so the utility query has to work from the lines alone.
        // The rent lines are in the same table and must not appear.
        addLines(dm.db());
        const tv::ListStatement s = tv::queries::meterLines(dm.db(), filter, tv::RegionLimit{limit});
        QCOMPARE(rowsOf(s, kMeterOrder, {QStringLiteral("zdlsh"), QStringLiteral("ssje")}), numbered(lines));
    }

    void utilityScreen()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        addLines(dm.db());
        TFormsdcx screen(dm.db());
        QCOMPARE(screen.DBGrid4->rowCount(), 0);
        QCOMPARE(screen.Edit3->text(), QDate::currentDate().toString(QStringLiteral("MM")));
        // Year and month are set first because switching between electricity and water below runs
        // the query at once with whatever the edits hold.
        screen.Edit2->setText(QStringLiteral("2024"));
        screen.Edit3->setText(QStringLiteral("03"));
        // Water: the query runs again and the water readings show instead of electricity's.
        screen.rb4->setChecked(true);
        QCOMPARE(gridRows(screen.DBGrid4, QStringLiteral("zdlsh")), numbered({QStringLiteral("W1")}));
        QCOMPARE(screen.sb1Total->text(), QStringLiteral("30"));
        // The electricity reading may be absent from the grid or merely hidden; a negative index
        // means that no such column exists.
        QVERIFY(screen.DBGrid4->isColumnHidden(screen.DBGrid4->columnOfField(QStringLiteral("scdbsl"))) ||
                screen.DBGrid4->columnOfField(QStringLiteral("scdbsl")) < 0);
        // The index is tested first, so the hidden state is only asked for a column that exists.
        QVERIFY(screen.DBGrid4->columnOfField(QStringLiteral("bcsbsl")) >= 0 &&
                !screen.DBGrid4->isColumnHidden(screen.DBGrid4->columnOfField(QStringLiteral("bcsbsl"))));
        screen.rb3->setChecked(true);
        QCOMPARE(gridRows(screen.DBGrid4, QStringLiteral("zdlsh")), numbered({QStringLiteral("E1")}));
        // A month that is no number: told, and the list is empty.
        screen.Edit3->setText(QStringLiteral("x"));
        screen.spSkinButton3Click();
        QCOMPARE(screen.DBGrid4->rowCount(), 0);
        QCOMPARE(tv::ui::shownMessages().last(), QStringLiteral("月份必须是整数！"));
    }

    // The total under a list failing is shown, never left as a stale or empty figure.
    void totalFailuresAreShown()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        addSummaries(dm.db());
        addLines(dm.db());
        const QString name = dm.db().connectionName();
        TFormsfhzcx summary(dm.db());
        TFormhzmxcx totals(dm.db());
        TFormsdcx meters(dm.db());
        // The functions refer to the screens declared above, which stay alive for the whole test.
        // The names are plain character pointers because the failure message of the check takes
        // that type.
        const QList<std::pair<const char *, std::function<void()>>> queries{
            {"summary", [&] { summary.spSkinButton3Click(); }},
            {"totals", [&] { totals.spSkinButton3Click(); }},
            {"meters", [&] { meters.spSkinButton3Click(); }}};
        for (const auto &[what, run] : queries) {
            // A first run without a fault counts the statements of one query. The loop then
            // repeats the query once per statement and makes the first, the second and so on fail
            // in turn.
            tvtest::faults::resetCount(name);
            run();
            const int statements = tvtest::faults::statementCount(name);
            int totalsFailed = 0;
            for (int n = 1; n <= statements; ++n) {
                tv::ui::shownMessages().clear();
                tvtest::faults::failStatement(name, n);
                run();
                // The failed text is read before the fault is switched off. Statements are counted
                // from 1, so 0 matches none and the next pass starts clean.
                const QString failedSql = tvtest::faults::failedStatement(name);
                tvtest::faults::failStatement(name, 0);
                // Of all the failing statements, only those that wrap the list as a subquery named
                // tv_list matter here; the others are passed over.
                if (!failedSql.contains(QLatin1String(") tv_list")))
                    continue;
                ++totalsFailed;
                QVERIFY2(tvtest::injectedFailureShown(), what);
            }
            // Requiring exactly one keeps the loop honest: if the subquery were renamed, no
            // statement would match, every pass would be skipped and the test would otherwise
            // succeed without checking anything.
            QCOMPARE(totalsFailed, 1);
        }
    }

    void summaryReport()
    {
        tvtest::TestDataModule dm;
        addSummaries(dm.db());
        const tv::ListStatement s = tv::queries::summaryList(dm.db(), {}, kAll);
        auto rep = tv::queries::summaryReport(s);
        // The report is laid out in pages and read back as text, so the check covers what would be
        // printed. Receivable is 1000 + 1000 + 600 + 300 = 2900, the discount is the 100 of D3,
        // and D5 is left out as in the list.
        const QString text = rep->paginate()->plainText();
        // Receivable, discount and received over the list, in that order.
        QVERIFY2(text.contains(QStringLiteral("合计栏：  2900.00    100.00    1800.00")), qPrintable(text));
        QVERIFY(text.indexOf(numberOf(QStringLiteral("D3"))) < text.indexOf(numberOf(QStringLiteral("D4"))));
        // When the environment variable is set, its value is the path to which the report is also
        // written as a PDF to look at. The result of the test does not depend on it.
        if (!qEnvironmentVariableIsEmpty("TENVORA_KEEP_PDF"))
            rep->exportPdf(qEnvironmentVariable("TENVORA_KEEP_PDF"));
    }
};

// Supplies main() with the application object that the screens need as widgets. The include below
// it is required because a class with Q_OBJECT is defined in a source file, so its generated code
// has to be compiled in here.
QTEST_MAIN(TestSummaries)
#include "tst_summaries.moc"
