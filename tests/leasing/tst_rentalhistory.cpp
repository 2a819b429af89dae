// The rental history: the prefix, exact-tenant and region filters with the region lock and the
// order, the contacts by tenant id, the export without the row-number column and the report.
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/ui.h"
#include "leasing/historyscreen.h"
#include "leasing/data/rentalhistory.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace tv;
using namespace tv::leasing;

namespace {

// Builds a fresh database with six past lettings and two tenants who share a name, then checks the
// history from two sides. The filter test turns unit, tenant, region and region limit into a
// statement with historyQuery and runs it through History::list, with no window involved. The
// screen tests log an operator in, build the form over the same data and drive its fields and
// buttons, reading back the grid, the contact label, the exported workbook and the report. The
// login has to come before the form, because the region box is already settled once the form is
// built.
const QString kEast = QStringLiteral("东区");
const QString kWest = QStringLiteral("西区");

// The unit numbers are near matches of each other: A1 twice, A10, a1-2, A2 and A1%. dm must stay
// declared before db, since members are initialised in that order and db is taken from dm.
struct History {
    tvtest::TestDataModule dm;
    QSqlDatabase db = dm.db();
    qint64 zs = 0;

    // Writes one letting that runs three months from start, so 2024-05-01 ends on 2024-08-01.
    // start must be an ISO date. fkiid ties the letting to a tenant record; the default 0 leaves
    // it with the name alone.
    void row(const QString &fjbh, const QString &start, const QString &tenant, const QString &region,
             qint64 fkiid = 0)
    {
        const QDate d = QDate::fromString(start, Qt::ISODate);
        exec(db,
             QStringLiteral(
                 "insert into zf_fjczbakb (fjbh, fjmc, fjlx, ksrq, dqrq, dbds, sbds, fkxm, fkiid, rs, "
                 "ssqy) values (:b, :m, '一号楼', :k, :q, 12.5, 3, :n, :t, 2, :r)"),
             {{QStringLiteral("b"), fjbh},
              {QStringLiteral("m"), QStringLiteral("房") + fjbh},
              {QStringLiteral("k"), d},
              {QStringLiteral("q"), d.addMonths(3)},
              {QStringLiteral("n"), tenant},
              {QStringLiteral("t"), fkiid},
              {QStringLiteral("r"), region}});
    }
    History()
    {
        // This namesake is stored first and its id is dropped. A lookup by name could end at
        // 0571-1, while the row that carries zs has to lead to 0571-2.
        insertReturningId(
            db, QStringLiteral(
                    "insert into zf_fkxxb (fkxm, dhhm, sjhm) values ('张三', '0571-1', '13911111111')"));
        zs = insertReturningId(
            db, QStringLiteral(
                    "insert into zf_fkxxb (fkxm, dhhm, sjhm) values ('张三', '0571-2', '13800138000')"));
        row(QStringLiteral("A1"), QStringLiteral("2024-05-01"), QStringLiteral("张三"), kEast, zs);
        row(QStringLiteral("A10"), QStringLiteral("2024-01-01"), QStringLiteral("李四"), kEast);
        row(QStringLiteral("a1-2"), QStringLiteral("2024-02-01"), QStringLiteral("张三丰"), kEast);
        row(QStringLiteral("A1"), QStringLiteral("2023-01-01"), QStringLiteral("王五"), kEast);
        // The same tenant name in the other region, so that a search by name crosses regions and
        // the region filter has a row to remove.
        row(QStringLiteral("A2"), QStringLiteral("2024-03-01"), QStringLiteral("张三"), kWest);
        row(QStringLiteral("A1%"), QStringLiteral("2024-03-01"), QStringLiteral("赵六"), kWest);
        exec(db,
             QStringLiteral("insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', :e), ('所属区域', :w)"),
             {{QStringLiteral("e"), kEast}, {QStringLiteral("w"), kWest}});
    }
    // Runs the filter under test as the middle of a select, with the bound values from the same
    // HistoryQuery. Rows come back as unit@yyMM in the order the database gave them: the letting
    // of A1 from 2024-05-01 reads A1@2405.
    QStringList list(const HistoryQuery &q) const
    {
        Query r(db,
                QStringLiteral("select fjbh, ksrq ") + q.fromWhere + QStringLiteral(" order by ") +
                    HistoryQuery::order(),
                q.params);
        r.exec();
        QStringList out;
        while (r.next())
            out << r.str(0) + QLatin1Char('@') + formatDate(r.date(QStringLiteral("ksrq")));
        return out;
    }
    // Year before month at a fixed width makes text order equal date order within a century: 2301
    // sorts before 2405.
    static QString formatDate(const QDate &d) { return d.toString(QStringLiteral("yyMM")); }
};

} // namespace

class TestRentalHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test takes this as the global data table, so filters runs once for each pair of a global
    // row and one of its own rows.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Runs after a failed test too, so a responder set for one test does not answer prompts in the
    // next.
    void cleanup() { ui::setResponder({}); }

    void filters_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("nothing given")
            << ""
            << ""
            << "" << kAllRegions
            << QStringList{"A1@2301", "A1@2405", "A1%@2403", "a1-2@2402", "A10@2401", "A2@2403"};
        QTest::newRow("prefix, case-blind, earlier first")
            << "a1"
            << ""
            << "" << kAllRegions << QStringList{"A1@2301", "A1@2405", "A1%@2403", "a1-2@2402", "A10@2401"};
        // As a wildcard the sign would also let in A1, a1-2 and A10.
        QTest::newRow("typed % is literal") << "A1%"
                                            << ""
                                            << "" << kAllRegions << QStringList{"A1%@2403"};
        // 张三丰 begins with the same name and must stay out.
        QTest::newRow("exact tenant") << ""
                                      << "张三"
                                      << "" << kAllRegions << QStringList{"A1@2405", "A2@2403"};
        QTest::newRow("part of a name finds nothing") << ""
                                                      << "张"
                                                      << "" << kAllRegions << QStringList{};
        QTest::newRow("region chosen") << ""
                                       << "张三" << kWest << kAllRegions << QStringList{"A2@2403"};
        // The prefix A fits all six rows and the choice is the east, yet the limit to the west
        // decides which two come back.
        QTest::newRow("region lock wins") << "A"
                                          << "" << kEast << kWest << QStringList{"A1%@2403", "A2@2403"};
    }
    void filters()
    {
        QFETCH(QString, unit);
        QFETCH(QString, tenant);
        QFETCH(QString, region);
        QFETCH(QString, limit);
        QFETCH(QStringList, rows);
        History h;
        QStringList got = h.list(historyQuery(unit, tenant, region, RegionLimit{limit}));
        // Unit numbers order by the engine's collation; within one unit the earlier letting is first.
        QStringList sortedGot = got, sortedRows = rows;
        // Copies are sorted, so got keeps the statement's order for the loop below.
        sortedGot.sort();
        sortedRows.sort();
        QCOMPARE(sortedGot, sortedRows);
        // Compares neighbours whose part before the @ is equal. A1@2301 followed by A1@2405
        // passes; a repeated row fails, because the comparison is strict.
        for (int i = 1; i < got.size(); ++i)
            if (got[i].section(QLatin1Char('@'), 0, 0) == got[i - 1].section(QLatin1Char('@'), 0, 0))
                QVERIFY(got[i - 1] < got[i]);
    }

    void screen()
    {
        History h;
        tvtest::loginAs(QStringLiteral("wang"));
        tvtest::answerPrompts();
        TFormczlscx s(h.db);
        QVERIFY(s.ComboBox2->isEnabled());
        QVERIFY(s.ComboBox2->currentText().isEmpty());
        QCOMPARE(s.DBGrid1->rowCount(), 0);

        s.Edit2->setText(QStringLiteral("张"));
        s.spSkinButton3->click();
        QCOMPARE(ui::shownMessages().value(0), QStringLiteral("没有您需要查询的数据！"));

        s.Edit1->setText(QStringLiteral("A1"));
        s.Edit2->setText(QStringLiteral("张三"));
        // The prefix fits five rows and the name two; they meet in the letting of 2024-05-01, the
        // one that carries zs.
        s.spSkinButton3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 1);
        s.DBGrid1->setCurrentRowIndex(0);
        s.DBGrid1CellClick();
        // By the row's tenant id, not the first tenant of that name.
        QCOMPARE(s.Label6->text(), QStringLiteral("用户联系方式:0571-2   13800138000"));

        // Export: every shown column but the row number.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ls.xlsx"));
        tvtest::answerPrompts(QStringLiteral("yes"), path);
        // The opener does nothing during the click, so a link opened by the export goes nowhere.
        setUrlOpener([](const QUrl &) {});
        s.spSkinButton1->click();
        setUrlOpener({});
        QProcess unzip;
        // A workbook is a zip archive. With -p its parts go to standard output as one text, so the
        // headings are found whichever part holds them. The machine needs the unzip program.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path});
        QVERIFY(unzip.waitForFinished());
        const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
        QVERIFY(xml.contains(QStringLiteral("所属区域")));
        QVERIFY(xml.contains(QStringLiteral("住户人数")));
        QVERIFY(!xml.contains(QStringLiteral("序号")));

        // The report over the same rows.
        s.Edit1->clear();
        s.Edit2->clear();
        s.spSkinButton3->click();
        QString html;
        int pages = 0;
        QPageLayout layout;
        // Replaces the display of the report. The lambda writes to locals by reference, so it may
        // run only while this test does, and the checks below rely on the click having called it
        // before returning.
        s.showReport = [&](report::Report &r) {
            html = r.renderHtml().join(QString());
            pages = r.pageCount();
            layout = r.pageLayout();
            if (!qEnvironmentVariableIsEmpty("TENVORA_HISTORY_PDF"))
                r.exportPdf(qEnvironmentVariable("TENVORA_HISTORY_PDF"));
        };
        s.spSkinButton2->click();
        QVERIFY(html.contains(QStringLiteral("房间编号")));
        QVERIFY(html.contains(QStringLiteral("房A1-2")) || html.contains(QStringLiteral("房a1-2")));
        // With both fields cleared the report spans the regions: 赵六 rents in the west, and
        // 2023-01-01 belongs to an eastern letting.
        QVERIFY(html.contains(QStringLiteral("赵六")));
        QVERIFY(html.contains(QStringLiteral("2023-01-01")));
        QCOMPARE(pages, 1);
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
        QCOMPARE(layout.orientation(), QPageLayout::Portrait);
    }

    // The box is fixed on the operator's region, and a search with empty fields finds A2 and A1%,
    // the two western lettings of six.
    void regionLockedScreen()
    {
        History h;
        tvtest::loginAs(QStringLiteral("li"), QStringLiteral("所有|"), kWest);
        tvtest::answerPrompts();
        TFormczlscx s(h.db);
        QVERIFY(!s.ComboBox2->isEnabled());
        QCOMPARE(s.ComboBox2->currentText(), kWest);
        s.spSkinButton3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(s.DBGrid1->value(i, QStringLiteral("ssqy")).toString(), kWest);
    }
};

QTEST_MAIN(TestRentalHistory)
#include "tst_rentalhistory.moc"
