// Exports that must not lose data quietly or hand a spreadsheet something it runs: cells cut
// at a format's limit are counted and said, workbook write errors fail the export, text cells
// that read as formulas are written as text, and a file always holds what its name says.
#include "core/export/biff.h"
#include "core/data/db.h"
#include "core/grid/gridexport.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "registry/listexport.h"
#include "support/screenhooks.h"
#include "support/testdb.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;

namespace {
GridColumn col(const QString &field, const QString &caption)
{
    GridColumn c;
    c.field = field;
    c.caption = caption;
    return c;
}

// Rows for the export to write, not money: the export lies below the charge store.
// Lines with the given names (fkxm) and remarks (bzsm); ysfje holds -12.5.
void showLines(TGrid &g, const QSqlDatabase &db, const QList<std::pair<QString, QString>> &lines)
{
    for (const auto &[name, remark] : lines)
        exec(db, QStringLiteral("insert into zf_fjsfmxb (fkxm, bzsm, ysfje) values (:a, :b, -12.5)"),
             {{QStringLiteral("a"), name}, {QStringLiteral("b"), remark}});
    g.setColumns({col(QString(), QStringLiteral("序号")),
                  col(QStringLiteral("fkxm"), QStringLiteral("房客姓名")),
                  col(QStringLiteral("ysfje"), QStringLiteral("应收金额")),
                  col(QStringLiteral("bzsm"), QStringLiteral("备注"))});
    g.setQuery(db, QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
}

// Answers file dialogs with `path` (a second line names the chosen filter), questions with
// "yes"; keeps the texts of the other prompts.
QStringList g_said;
void respond(const QString &path)
{
    g_said.clear();
    ui::setResponder([path](const ui::Prompt &p) -> QString {
        if (p.kind == ui::Kind::SaveFile)
            return path;
        g_said << p.text;
        return p.kind == ui::Kind::Question ? QStringLiteral("yes") : QString();
    });
}

QString unzipSheet(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("unzip"),
            {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

const QByteArray kBiff = QByteArray::fromHex("09000400"); // BOF record
const QByteArray kZip = QByteArrayLiteral("PK\x03\x04");
} // namespace

class TestExportSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void init() { tvtest::keepBrowserClosed(); }
    void cleanup() { tvtest::restorePromptsAndBrowser(); }

    // A text longer than a format holds is cut at its limit, counted, and the closing
    // message says how many cells were cut.
    void longCellsAreCutAndSaid_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("said");
        QTest::newRow("xls") << "xls"
                             << "list.xls"
                             << "数据导出完毕！\n有2个单元格超过255字节，已截断。";
        QTest::newRow("workbook") << "excel"
                                  << "book.xlsx"
                                  << "数据导出完毕！\n有1个单元格超过32767个字符，已截断。";
        QTest::newRow("list screen xlsx") << "list"
                                          << "list.xlsx"
                                          << "数据导出完毕！\n有1个单元格超过32767个字符，已截断。";
        QTest::newRow("list screen xls") << "list"
                                         << "list.xls"
                                         << "数据导出完毕！\n有2个单元格超过255字节，已截断。";
    }

    void longCellsAreCutAndSaid()
    {
        QFETCH(QString, entry);
        QFETCH(QString, file);
        QFETCH(QString, said);
        tvtest::TestDataModule dm;
        TGrid g;
        const QString huge = QString(39999, QLatin1Char('x')) + QStringLiteral("尾");
        showLines(g, dm.db(),
                  {{QStringLiteral("张三"), huge}, {QStringLiteral("李四"), QString(300, QLatin1Char('y'))}});
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        respond(path);
        if (entry == "xls")
            ExportDBGridToXls(&g);
        else if (entry == "excel")
            QVERIFY(ExportDBGridToExcel(&g));
        else
            exportGridToFile(nullptr, &g);
        QCOMPARE(g_said, QStringList{said});
        if (file.endsWith(QLatin1String(".xlsx"))) {
            const QString sheet = unzipSheet(path);
            QVERIFY(sheet.contains(QString(32767, QLatin1Char('x')) + QStringLiteral("</t>")));
            QVERIFY(!sheet.contains(QStringLiteral("尾")));
        } else {
            QCOMPARE(tvtest::fileHead(path), kBiff);
        }
    }

    // A cell the workbook library refuses fails the export, naming the cell; no file is left.
    void workbookWriteErrorFails()
    {
        tvtest::TestDataModule dm;
        TGrid g;
        showLines(g, dm.db(), {{QStringLiteral("张三"), QStringLiteral("备注")}});
        ExportSource src = exportSourceOf(&g, 0, SheetLayout::Packed);
        src.columns[1].sheetColumn = 20000; // past the last column a sheet has
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.xlsx"));
        try {
            writeXlsxFile(dm.db(), src, path, -1);
            QFAIL("the export reported success");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("第1行第20001列")), qPrintable(e.message()));
        }
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        try {
            writeXlsFile(dm.db(), src, dir.filePath(QStringLiteral("bad.xls")), -1);
        } catch (const Error &) {
            QFAIL("a BIFF2 column of 16 bits holds 20000");
        }
    }

    // Text and CSV: a text cell a spreadsheet would run as a formula starts with an
    // apostrophe; numbers (also a text that is a plain number) stay as they are.
    void formulaTextIsNotRun_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("sep");
        QTest::newRow("csv") << "csv"
                             << ",";
        QTest::newRow("txt") << "txt"
                             << "\t";
    }

    void formulaTextIsNotRun()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, sep);
        tvtest::TestDataModule dm;
        TGrid g;
        showLines(g, dm.db(),
                  {{QStringLiteral("=HYPERLINK(\"http://x.example/\";\"y\")"), QStringLiteral("+1+2")},
                   {QStringLiteral("@SUM(A1)"), QStringLiteral("-x")},
                   {QStringLiteral("-12.5"), QStringLiteral("a=b")}});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.") + suffix);
        QString error;
        QVERIFY2(g.exportToFile(path, &error), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
        const QString hyperlink = suffix == "csv"
                                      ? QStringLiteral("\"'=HYPERLINK(\"\"http://x.example/\"\";\"\"y\"\")\"")
                                      : QStringLiteral("'=HYPERLINK(\"http://x.example/\";\"y\")");
        QCOMPARE(lines.value(1), QStringList({"1", hyperlink, "-12.5", "'+1+2"}).join(sep));
        QCOMPARE(lines.value(2), QStringList({"2", "'@SUM(A1)", "-12.5", "'-x"}).join(sep));
        QCOMPARE(lines.value(3), QStringList({"3", "-12.5", "-12.5", "a=b"}).join(sep));
    }

    // A page opened by a spreadsheet: a formula-like text cell is marked as text and shows as
    // typed; other cells stay plain.
    void formulaTextInHtmIsMarkedText()
    {
        tvtest::TestDataModule dm;
        TGrid g;
        showLines(g, dm.db(), {{QStringLiteral("=1+1"), QStringLiteral("备注")}});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.htm"));
        QString error;
        QVERIFY2(g.exportToFile(path, &error), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray html = f.readAll();
        QVERIFY(html.contains("<td style=\"mso-number-format:'\\@'\">=1+1</td>"));
        QVERIFY(html.contains(QStringLiteral("<td>备注</td>").toUtf8()));
    }

    // A name typed without a suffix gets the chosen filter's; the bytes always match the
    // suffix the file ends up with.
    void contentMatchesTheName_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("xls, no suffix") << "xls"
                                        << "租户"
                                        << "租户.xls" << kBiff;
        QTest::newRow("xls, xlsx typed") << "xls"
                                         << "租户.xlsx"
                                         << "租户.xlsx" << kZip;
        QTest::newRow("xls, other dot") << "xls"
                                        << "租户.2024"
                                        << "租户.2024.xls" << kBiff;
        QTest::newRow("skip first, xlsx typed") << "skip"
                                                << "租户.XLSX"
                                                << "租户.XLSX" << kZip;
        QTest::newRow("workbook, no suffix") << "excel"
                                             << "book"
                                             << "book.xlsx" << kZip;
        QTest::newRow("list, no suffix, xls filter") << "list"
                                                     << "list\nExcel (*.xls)"
                                                     << "list.xls" << kBiff;
        QTest::newRow("list, no suffix, xlsx filter") << "list"
                                                      << "list\nExcel 2007 (*.xlsx)"
                                                      << "list.xlsx" << kZip;
    }

    void contentMatchesTheName()
    {
        QFETCH(QString, entry);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QByteArray, magic);
        tvtest::TestDataModule dm;
        TGrid g;
        showLines(g, dm.db(), {{QStringLiteral("张三"), QStringLiteral("备注")}});
        QTemporaryDir dir;
        respond(dir.filePath(typed));
        if (entry == "xls")
            ExportDBGridToXls(&g);
        else if (entry == "skip")
            ExportDBGridToXlsSkipFirstColumn(&g);
        else if (entry == "excel")
            QVERIFY(ExportDBGridToExcel(&g));
        else
            exportGridToFile(nullptr, &g);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
        QCOMPARE(tvtest::fileHead(dir.filePath(written)), magic);
        if (entry != "excel")
            QCOMPARE(g_said, QStringList{QStringLiteral("数据导出完毕！")});
    }
};

QTEST_MAIN(TestExportSafety)
#include "tst_export_safety.moc"
