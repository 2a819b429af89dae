// Export of list grids on both engines: the BIFF2 file read back record by record, the
// workbook read back from its sheet XML, the 65535-row limit and its questions, failures
// that must be reported (and leave an existing file alone), and the grid's own formats.
#include "core/export/biff.h"
#include "core/data/db.h"
#include "core/grid/gridexport.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "support/testdb.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <cstring>
#include <sys/stat.h>

using namespace tv;

namespace {
// One record of a BIFF stream with its 4-byte header already taken off: op is the record type and
// data is the payload that followed.
struct Record {
    quint16 op;
    QByteArray data;
};

// Walks the stream by the header of each record, a little-endian 16-bit type and then a 16-bit
// payload length. The bytes 09 00 04 00 05 00 10 00 give op 9 with the data 05001000, and the next
// record starts at offset 8. The walk ends when fewer than 4 bytes are left, so trailing bytes too
// short for a header are ignored.
QList<Record> readRecords(const QByteArray &bytes)
{
    QList<Record> out;
    for (int i = 0; i + 4 <= bytes.size();) {
        const quint16 op = qFromLittleEndian<quint16>(bytes.constData() + i);
        const quint16 len = qFromLittleEndian<quint16>(bytes.constData() + i + 2);
        out << Record{op, bytes.mid(i + 4, len)};
        i += 4 + len;
    }
    return out;
}

// A file that cannot be opened gives an empty list, which the callers notice through their checks
// on record or cell counts.
QList<Record> readRecordsOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return readRecords(f.readAll());
}

// A cell record decoded for comparison. The defaults, op 0 and position -1, belong to no decoded
// record, so a lookup that finds nothing fails a check on op.
struct Cell {
    quint16 op = 0;
    int row = -1, col = -1;
    QVariant value;  // INTEGER and NUMBER values
    QByteArray text; // LABEL bytes
    QByteArray attrs;
};

// Keys the cell records by (row, column). A second record for the same position replaces the first
// in the hash but still adds to count, so comparing count with the size of the hash shows whether
// a cell was written twice.
QHash<QPair<int, int>, Cell> cellsOf(const QList<Record> &recs, int *count = nullptr)
{
    QHash<QPair<int, int>, Cell> cells;
    int n = 0;
    for (const Record &r : recs) {
        // INTEGER is 2, NUMBER is 3 and LABEL is 4; the other records (start, code page, formats,
        // end) hold no cell.
        if (r.op != 2 && r.op != 3 && r.op != 4)
            continue;
        Cell c;
        c.op = r.op;
        // The three cell types share their first seven bytes: row at 0, column at 2, attributes at
        // 4 to 6. The value starts at offset 7, as 2 bytes for an INTEGER, 8 for a NUMBER, or a
        // length byte followed by the text for a LABEL.
        c.row = qFromLittleEndian<quint16>(r.data.constData());
        c.col = qFromLittleEndian<quint16>(r.data.constData() + 2);
        c.attrs = r.data.mid(4, 3);
        if (r.op == 2) {
            c.value = qFromLittleEndian<quint16>(r.data.constData() + 7);
        } else if (r.op == 3) {
            double d;
            // The eight bytes go through an integer so that their order is converted for the host,
            // and memcpy then moves the bit pattern into the double without an aliasing cast.
            const quint64 bits = qFromLittleEndian<quint64>(r.data.constData() + 7);
            std::memcpy(&d, &bits, 8);
            c.value = d;
        } else {
            // The length is one unsigned byte. Where char is signed, a label of 255 bytes, which
            // writerLimits() makes, would read as -1 without the cast.
            c.text = r.data.mid(8, uchar(r.data[7]));
        }
        cells.insert({c.row, c.col}, c);
        ++n;
    }
    if (count)
        *count = n;
    return cells;
}

using Cells = QHash<QPair<int, int>, Cell>;
// A missing cell comes back as a default Cell whose text is empty, just like that of an empty
// label. Tests that must tell the two apart look at op, at has() or at the number of cells.
Cell at(const Cells &cells, int row, int col)
{
    return cells.value({row, col});
}
bool has(const Cells &cells, int row, int col)
{
    return cells.contains({row, col});
}

// Rows for the export to write, not money: the export lies below the charge store.
// Two lines that carry each kind of value, the second with NULLs and out-of-range integers.
void fillFixture(const QSqlDatabase &db)
{
    // The blank text is bound as a typed null QVariant, so the column receives NULL and not an
    // empty string.
    exec(db,
         QStringLiteral("insert into zf_fjsfmxb (fkxm, nf, ysfje, jzrq, bzsm, fjbh, fkiid, sfxz) "
                        "values (:a, :b, :c, :d, :e, :f, :g, :h)"),
         {{QStringLiteral("a"), QStringLiteral("张三")},
          {QStringLiteral("b"), 2024},
          {QStringLiteral("c"), 12.5},
          {QStringLiteral("d"), QDate(2024, 3, 1)},
          {QStringLiteral("e"), QVariant(QMetaType::fromType<QString>())},
          {QStringLiteral("f"), QStringLiteral("A1")},
          {QStringLiteral("g"), 7},
          {QStringLiteral("h"), true}});
    // 70000 is above 65535 and -5 is below 0, so neither fits the unsigned 16-bit value of an
    // INTEGER cell. The name holds a comma, quotes and angle brackets, so that CSV, HTML and sheet
    // XML all have something to escape.
    exec(db,
         QStringLiteral("insert into zf_fjsfmxb (fkxm, nf, ysfje, jzrq, bzsm, fjbh, fkiid, sfxz) "
                        "values (:a, :b, null, null, :e, :f, :g, :h)"),
         {{QStringLiteral("a"), QStringLiteral("Li, \"Si\" <b>")},
          {QStringLiteral("b"), 70000},
          {QStringLiteral("e"), QStringLiteral("备注")},
          {QStringLiteral("f"), QStringLiteral("A2")},
          {QStringLiteral("g"), -5},
          {QStringLiteral("h"), false}});
}

// An empty field makes the column show the row number, as the checks on the 序号 column expect.
GridColumn col(const QString &field, const QString &caption, bool visible = true)
{
    GridColumn c;
    c.field = field;
    c.caption = caption;
    c.visible = visible;
    return c;
}

// The positions matter to the tests: index 6 (编号) is hidden. An export that keeps grid positions
// leaves sheet column 6 empty, while a packed one moves 房客 from 7 to 6 and 选择 from 8 to 7.
QList<GridColumn> fixtureColumns()
{
    return {col(QString(), QStringLiteral("序号")),
            col(QStringLiteral("fkxm"), QStringLiteral("房客姓名")),
            col(QStringLiteral("nf"), QStringLiteral("年份")),
            col(QStringLiteral("ysfje"), QStringLiteral("应收金额")),
            col(QStringLiteral("jzrq"), QStringLiteral("登记日期")),
            col(QStringLiteral("bzsm"), QStringLiteral("备注")),
            col(QStringLiteral("fjbh"), QStringLiteral("编号"), false),
            col(QStringLiteral("fkiid"), QStringLiteral("房客")),
            col(QStringLiteral("sfxz"), QStringLiteral("选择"))};
}

// The fixture lines in a grid with the fixture's columns.
void showFixture(TGrid &g, const QSqlDatabase &db)
{
    fillFixture(db);
    g.setColumns(fixtureColumns());
    g.setQuery(db, QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
}

// The expected bytes come from the writer's own conversion, so comparisons made with this helper
// check the choice and place of a text. The encoding itself is pinned by the literal hex values,
// such as d5c5c8fd for 张三.
QByteArray gbk(const char *utf8)
{
    return XlsWriter::gbkLabelBytes(QString::fromUtf8(utf8));
}

// A recursive query makes the rows inside the database, which avoids one insert per row from the
// client. Row n gets the name 客n, the year n % 100 and the amount n * 0.5, so row 3 is 客3, 3, 1.5.
// The recursion starts from 1, so a count of 0 would still insert one row.
void fillMany(const QSqlDatabase &db, int count)
{
    exec(db,
         QStringLiteral("insert into zf_fjsfmxb (fkxm, nf, ssje) "
                        "with recursive s(n) as (select 1 union all select n + 1 from s where n < :count) "
                        "select '客' || cast(n as text), n % 100, n * 0.5 from s"),
         {{QStringLiteral("count"), count}});
}

// Answers file dialogs with `path` and questions with `answer`; keeps every other prompt's text.
QStringList g_said;
// Installs a new responder and forgets the texts kept so far, so a test calls it before each step
// whose messages it wants to compare. The strings are captured by value because the responder
// outlives this call.
void respond(const QString &answer, const QString &path)
{
    g_said.clear();
    ui::setResponder([answer, path](const ui::Prompt &p) -> QString {
        // File dialogs are answered but not recorded, so an empty g_said after an export means
        // that no message and no question appeared. An empty path stands for a cancelled dialog.
        if (p.kind == ui::Kind::SaveFile || p.kind == ui::Kind::OpenFile || p.kind == ui::Kind::Folder)
            return path;
        g_said << p.text;
        return p.kind == ui::Kind::Question ? answer : QString();
    });
}

// A failed QVERIFY here marks the test as failed but returns from this helper alone; the calling
// test goes on to its next line. The file is closed when f goes out of scope.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Uses the unzip program, found through PATH, to print the first sheet to standard output. If it
// cannot run or the entry is missing, the result is an empty string and the caller's comparisons
// fail.
QString unzipSheet(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("unzip"),
            {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The same for any entry of the archive, such as a later sheet or the style table.
QString unzipEntry(const QString &path, const QString &entry)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, entry});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The inline strings of a sheet by cell reference ("B2").
QHash<QString, QString> sheetTexts(const QString &xml)
{
    QHash<QString, QString> out;
    // The self-closing form has to be its own alternative. Without it the pattern would run from a
    // blank cell on to the end tag of the next cell and take that cell's text as its own.
    static const QRegularExpression re(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"[^>]*?(?:/>|>(.*?)</c>)"));
    static const QRegularExpression t(QStringLiteral("<t[^>]*>(.*?)</t>"));
    for (auto it = re.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        const auto tm = t.match(m.captured(2));
        QString text = tm.hasMatch() ? tm.captured(1) : QString();
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        // The ampersand is decoded last. If it came first, the escaped text &amp;lt; would turn
        // into &lt; and then wrongly into an angle bracket.
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // A cell without text is stored with an empty string, so contains() tells a blank cell
        // that was written from one that is absent.
        out.insert(m.captured(1), text);
    }
    return out;
}
} // namespace

// The tests share the recorded URLs, the prompt texts in g_said and two process-wide hooks, the
// URL opener and the prompt responder. init() and cleanup() set up and take down the hooks around
// each run, while respond() or the test itself clears the texts.
class TestExport : public QObject {
    Q_OBJECT
private:
    // The URLs the code under test asked to open, in order, since the start of the current run.
    QList<QUrl> m_opened;

private Q_SLOTS:
    // Qt Test takes these rows as global data: each test function runs once for each engine row,
    // and those with data of their own run once for each pair of engine row and own row.
    void initTestCase_data() { tvtest::addEngineRows(); }
    void init()
    {
        m_opened.clear();
        // The recording opener stands in for the real one, so an export that opens its result
        // starts no program on the machine running the tests.
        setUrlOpener([this](const QUrl &u) { m_opened << u; });
    }
    void cleanup()
    {
        // Qt Test calls cleanup() after a failed test too. Both hooks must go here, because the
        // opener refers to this object and the responder of exportAsFile() refers to locals that
        // no longer exist by then.
        setUrlOpener({});
        ui::setResponder({});
    }

    // Covers the export that keeps grid positions: the fixed head of the file by record index,
    // then the cells by position, then the variant without the first column, and last the cases in
    // which nothing may be written.
    void biffReadBack()
    {
        tvtest::TestDataModule dm;
        TGrid g;
        showFixture(g, dm.db());
        // The current row is moved off the first one so that the check after the export means
        // something: the export is expected to leave the grid on row 0.
        g.setCurrentRowIndex(1);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list")); // the default suffix is added
        respond(QStringLiteral("yes"), path);
        ExportDBGridToXls(&g);
        QCOMPARE(g_said, QStringList{QStringLiteral("数据导出完毕！")});
        // This export opens the folder that holds the file; the workbook export opens the file
        // itself.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
        QCOMPARE(g.currentRowIndex(), 0);

        const QList<Record> recs = readRecordsOf(path + QStringLiteral(".xls"));
        // The size is checked first because the lines below index the leading records directly.
        QVERIFY(recs.size() > 30);
        QCOMPARE(recs[0].op, quint16(0x0009));
        QCOMPARE(recs[0].data, QByteArray::fromHex("05001000"));
        QCOMPARE(recs[1].op, quint16(0x0042)); // CODEPAGE 936 (GBK)
        QCOMPARE(qFromLittleEndian<quint16>(recs[1].data.constData()), quint16(936));
        QCOMPARE(recs[2].op, quint16(0x001F));
        // The payload is 0x15, or 21, which is the index of the last of the 22 format records that
        // follow when they are counted from zero.
        QCOMPARE(recs[2].data, QByteArray::fromHex("1500"));
        for (int i = 3; i < 25; ++i)
            QCOMPARE(recs[i].op, quint16(0x001E));
        QCOMPARE(recs[3].data, QByteArray("\x07General"));
        // The first byte of a format record is the length of its text, skipped here with mid(1).
        // In the neighbouring checks it is part of the literal: \x07 for the seven letters of
        // General, \x13 for the 19 characters of the date and time format.
        QCOMPARE(recs[10].data.mid(1), QByteArray("/\"$/\"#,##0.00_);//(/\"$/\"#,##0.00//)"));
        QCOMPARE(recs[23].data, QByteArray("\x0dm/d/yy// h:mm"));
        QCOMPARE(recs[24].data, QByteArray("\x13yyyy-mm-dd hh:mm:ss"));
        QCOMPARE(recs.last().op, quint16(0x000A));
        QVERIFY(recs.last().data.isEmpty());

        int count = 0;
        const auto cells = cellsOf(recs, &count);
        // Eight of the nine columns are visible, in a caption row and two data rows, which makes
        // 24 records.
        QCOMPARE(count, 3 * 8); // captions and two rows, the hidden column left out
        // Captions first, in row 0, each at its grid column; the hidden one leaves a gap.
        for (int i = 25; i < 25 + 8; ++i)
            QCOMPARE(cellsOf({recs[i]}).begin()->row, 0);
        QCOMPARE(at(cells, 0, 1).text, gbk("房客姓名"));
        QVERIFY(!has(cells, 0, 6) && !has(cells, 1, 6) && !has(cells, 2, 6));
        QCOMPARE(at(cells, 0, 8).text, gbk("选择"));
        for (const Cell &c : cells)
            QCOMPARE(c.attrs, QByteArray(3, '\0'));

        QCOMPARE(at(cells, 1, 0).op, quint16(2)); // the row number
        QCOMPARE(at(cells, 1, 0).value.toInt(), 1);
        QCOMPARE(at(cells, 1, 1).op, quint16(4));
        QCOMPARE(at(cells, 1, 1).text, QByteArray::fromHex("d5c5c8fd")); // 张三 in GBK
        QCOMPARE(at(cells, 1, 2).op, quint16(2));
        QCOMPARE(at(cells, 1, 2).value.toInt(), 2024);
        QCOMPARE(at(cells, 1, 3).op, quint16(3));
        QCOMPARE(at(cells, 1, 3).value.toDouble(), 12.5);
        QCOMPARE(at(cells, 1, 4).op, quint16(4));
        QCOMPARE(at(cells, 1, 4).text, QByteArray("2024-03-01"));
        // The op is compared as well as the text, because at() would also give an empty text for a
        // cell that was not written.
        QCOMPARE(at(cells, 1, 5).op, quint16(4)); // NULL text: an empty label
        QCOMPARE(at(cells, 1, 5).text, QByteArray());
        QCOMPARE(at(cells, 1, 8).text, QByteArray("True"));
        QCOMPARE(at(cells, 2, 2).op, quint16(3)); // 70000 does not fit an INTEGER cell
        QCOMPARE(at(cells, 2, 2).value.toDouble(), 70000.0);
        // The kind of column decides what NULL becomes: a float gives the number 0, while the text
        // and date columns give an empty label.
        QCOMPARE(at(cells, 2, 3).op, quint16(3)); // NULL float: 0
        QCOMPARE(at(cells, 2, 3).value.toDouble(), 0.0);
        QCOMPARE(at(cells, 2, 4).text, QByteArray());
        QCOMPARE(at(cells, 2, 7).op, quint16(3)); // negative: NUMBER
        QCOMPARE(at(cells, 2, 7).value.toDouble(), -5.0);
        QCOMPARE(at(cells, 2, 8).text, QByteArray("False"));

        // Leaving out the first grid column leaves sheet column 0 empty; the file is replaced.
        respond(QStringLiteral("yes"), path + QStringLiteral(".xls"));
        ExportDBGridToXlsSkipFirstColumn(&g);
        const auto skipped = cellsOf(readRecordsOf(path + QStringLiteral(".xls")), &count);
        // Seven columns remain over three rows, 21 cells. They keep their grid positions, so 张三 is
        // still found in sheet column 1 below.
        QCOMPARE(count, 3 * 7);
        for (const Cell &c : skipped)
            QVERIFY(c.col != 0 && c.col != 6);
        QCOMPARE(at(skipped, 1, 1).text, QByteArray::fromHex("d5c5c8fd"));

        // Cancelled file dialog and an empty list: nothing happens.
        respond(QStringLiteral("yes"), QString());
        ExportGridToXls(&g);
        QVERIFY(g_said.isEmpty());
        TGrid empty;
        // No fixture row has a negative iid, so this list has no rows.
        empty.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb where iid < 0"));
        respond(QStringLiteral("yes"), path);
        ExportGridToXls(&empty);
        QVERIFY(g_said.isEmpty());
    }

    // Drives the writer directly at the edges of the format: the 16-bit integer, the 255-byte
    // label and the last row number, 65535.
    void writerLimits()
    {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        XlsWriter w(&buf);
        w.begin();
        QVERIFY(w.writeInteger(1, 0, 65535));
        // A value outside 0 to 65535 is not refused. The call succeeds and stores a NUMBER cell,
        // as the op checks below show for 65536 and -1.
        QVERIFY(w.writeInteger(1, 1, 65536));
        QVERIFY(w.writeInteger(1, 2, -1));
        QVERIFY(w.writeLabel(1, 3, QStringLiteral("a") + QString(200, QChar(0x4e2d))));
        QVERIFY(w.writeLabel(1, 4, QString(200, QChar(0x4e2d))));
        // U+20000 lies outside the 16-bit range, so it takes two QChars in the string and four
        // bytes in GB18030. Cutting by QChar or by byte could split it.
        const QString wide = QString::fromUcs4(U"\U00020000");
        QVERIFY(w.writeLabel(1, 5, QStringLiteral("ab") + wide.repeated(100)));
        QVERIFY(w.writeLabel(65535, 0, QStringLiteral("last")));
        // The row field has 16 bits, so row 65536 would wrap to 0 and land on the caption row. The
        // writer has to refuse it and return false.
        QVERIFY(!w.writeLabel(65536, 0, QStringLiteral("past")));
        QVERIFY(!w.writeInteger(65536, 0, 1));
        QVERIFY(w.close());
        const auto cells = cellsOf(readRecords(buf.data()));
        QCOMPARE(at(cells, 1, 0).op, quint16(2));
        QCOMPARE(at(cells, 1, 0).value.toInt(), 65535);
        QCOMPARE(at(cells, 1, 1).op, quint16(3));
        QCOMPARE(at(cells, 1, 1).value.toDouble(), 65536.0);
        QCOMPARE(at(cells, 1, 2).op, quint16(3));
        QCOMPARE(at(cells, 1, 2).value.toDouble(), -1.0);
        // The whole text needs 1 + 200 * 2 = 401 bytes, and 1 + 127 * 2 = 255 fills the limit
        // exactly.
        QCOMPARE(at(cells, 1, 3).text.size(), 255); // "a" + 127 two-byte characters
        QCOMPARE(at(cells, 1, 3).text, gbk("a") + QByteArray::fromHex("d6d0").repeated(127));
        // Without the leading single byte, 127 characters take 254 bytes and a further one would
        // need 256, so one byte of the limit stays unused.
        QCOMPARE(at(cells, 1, 4).text.size(), 254);        // not half a character
        // After "ab", 63 characters end at byte 254; a 64th would end at 258.
        QCOMPARE(at(cells, 1, 5).text.size(), 2 + 63 * 4); // four-byte GB18030 characters
        QCOMPARE(at(cells, 65535, 0).text, QByteArray("last"));
        // Seven writes were accepted. A refused one that had wrapped round to row 0 would show up
        // here as an eighth cell.
        QCOMPARE(cells.size(), 7);
    }

    // Uses two rows more than an .xls sheet can hold below its captions, then exactly as many as
    // fit. The sheet has 65536 rows and the captions take one, which leaves 65535.
    void rowLimits()
    {
        tvtest::TestDataModule dm;
        fillMany(dm.db(), 65537);
        TGrid g;
        g.setColumns({col(QString(), QStringLiteral("序号")),
                      col(QStringLiteral("fkxm"), QStringLiteral("姓名")),
                      col(QStringLiteral("nf"), QStringLiteral("年份"))});
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        QTemporaryDir dir;
        const QString xls = dir.filePath(QStringLiteral("big.xls"));
        const QString xlsx = dir.filePath(QStringLiteral("big.xlsx"));
        const QString tooMany = QStringLiteral("需要导出的数据过大，Excel最大只能容纳65536行,是否还要继续？");

        respond(QStringLiteral("no"), xls);
        ExportDBGridToXls(&g);
        QCOMPARE(g_said, QStringList{tooMany});
        // Answering no stops the export before any file is made.
        QVERIFY(!QFile::exists(xls));

        respond(QStringLiteral("yes"), xls);
        ExportDBGridToXls(&g);
        // The end says the file holds fewer rows than the list.
        QCOMPARE(g_said, (QStringList{tooMany, QStringLiteral("数据导出完毕！\n列表共65537行，.xls文件最多容纳65535行，"
                                                              "只导出了前65535行。")}));
        int count = 0;
        const auto cells = cellsOf(readRecordsOf(xls), &count);
        QCOMPARE(count, cells.size()); // no cell written twice
        // The caption row and 65535 data rows, three cells in each.
        QCOMPARE(count, 3 * 65536);
        QCOMPARE(at(cells, 65535, 0).value.toInt(), 65535);
        // The expected name is read back from the table by iid, so the check follows what the
        // engine stored in that row.
        const QString last =
            scalar(dm.db(), QStringLiteral("select fkxm from zf_fjsfmxb where iid = 65535")).toString();
        QCOMPARE(at(cells, 65535, 1).text, XlsWriter::gbkLabelBytes(last));

        // The workbook and the text formats hold every row, without a question: the rows
        // counted in the written files.
        respond(QStringLiteral("yes"), xlsx);
        QVERIFY(ExportDBGridToExcel(&g));
        QCOMPARE(g_said, QStringList{QStringLiteral("数据导出完毕！")});
        const QString sheet = unzipSheet(xlsx);
        QCOMPARE(sheet.count(QStringLiteral("<row r=")), 1 + 65537);
        QVERIFY(sheet.contains(QStringLiteral("<row r=\"65538\"")));
        // The captions take row 1, so record n is in sheet row n + 1 and the last one, 65537, is
        // in row 65538. The first character of the name read above is the shared prefix 客.
        QCOMPARE(sheetTexts(sheet).value(QStringLiteral("B65538")), last.left(1) + QStringLiteral("65537"));
        QCOMPARE(m_opened.last(), QUrl::fromLocalFile(xlsx));
        // The answer is no and the file already exists, so a question about the size or about
        // replacing it would show up in g_said and stop the export. The suffix of the name decides
        // the format here, not the button.
        respond(QStringLiteral("no"), xlsx);
        ExportDBGridToXls(&g); // the .xls button, a name ending in .xlsx
        QCOMPARE(g_said, QStringList{QStringLiteral("数据导出完毕！")});
        QCOMPARE(unzipSheet(xlsx).count(QStringLiteral("<row r=")), 1 + 65537);
        const QString csv = dir.filePath(QStringLiteral("big.csv"));
        respond(QStringLiteral("no"), csv);
        QString error;
        QVERIFY2(g.exportToFile(csv, &error), qPrintable(error));
        QVERIFY(g_said.isEmpty());
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Each line, the captions included, ends in CR LF, so the line ends count the rows.
        QCOMPARE(f.readAll().count("\r\n"), 1 + 65537);

        // 65535 records: no question, nothing cut.
        exec(dm.db(), QStringLiteral("delete from zf_fjsfmxb where iid in (1, 2)"));
        // The grid has to read the list again after the delete so that the export sees 65535
        // records, the largest number that fits under the captions.
        g.refresh();
        respond(QStringLiteral("yes"), xls);
        ExportDBGridToXls(&g);
        QCOMPARE(g_said, QStringList{QStringLiteral("数据导出完毕！")});
    }

    // Past a sheet's rows the workbook goes on in further sheets, each with the captions, and
    // the end says so; the exported files get the permissions of a new file under the umask
    // (the program's own files stay the owner's).
    void sheetsAndPermissions()
    {
        tvtest::TestDataModule dm;
        fillMany(dm.db(), 7);
        TGrid g;
        g.setColumns({col(QString(), QStringLiteral("序号")), col(QStringLiteral("fkxm"), QStringLiteral("姓名"))});
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sheets.xlsx"));
        // The last argument sets the data rows per sheet to 3, so seven rows spread over sheets of
        // 3, 3 and 1 without filling a real sheet of more than a million rows.
        const ExportWritten w = writeXlsxFile(dm.db(), exportSourceOf(&g, 0, SheetLayout::Packed), path, -1, nullptr, 3);
        QCOMPARE(w.rows, 7);
        QCOMPARE(w.sheets, 3);
        const QStringList sheetRows{QStringLiteral("1 2 3"), QStringLiteral("4 5 6"), QStringLiteral("7")};
        for (int i = 0; i < 3; ++i) {
            const auto t = sheetTexts(unzipEntry(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1)));
            QCOMPARE(t.value(QStringLiteral("B1")), QStringLiteral("姓名"));
            QStringList numbers;
            // Stops at the first row without a cell in column A, so numbers holds exactly the rows
            // of this sheet. The row numbers run on from one sheet to the next and do not restart
            // at 1.
            for (int r = 2; t.contains(QStringLiteral("A%1").arg(r)); ++r)
                numbers << t.value(QStringLiteral("A%1").arg(r));
            QCOMPARE(numbers.join(u' '), sheetRows[i]);
        }
        // The message names the format's real limit, 1048576 sheet rows less the caption row, and
        // not the 3 passed above.
        QCOMPARE(exportDoneMessage(FileFormat::Xlsx, w, 7),
                 QStringLiteral("数据导出完毕！\n共7行，一张工作表最多容纳1048575行，依次写在3张工作表中（Sheet1至Sheet3）。"));

        // The program narrows its own umask to 077 at the start and keeps the one it was given
        // for the exported files.
        const mode_t before = ::umask(0077);
        // The umask belongs to the whole process and a failed check returns at once, so the guard
        // puts both masks back on every way out.
        const auto restore = qScopeGuard([before] {
            ::umask(before);
            setDocumentUmask(before);
        });
        // For a file owned by the current user Qt reports the owner rights a second time as user
        // rights, so both sets belong to the expected value.
        const auto rwUser = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        const QList<std::pair<unsigned, QFile::Permissions>> masks{
            {0027, rwUser | QFile::ReadGroup},
            {0002, rwUser | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther}};
        // New files start from 0666: mask 0027 leaves 0640 and mask 0002 leaves 0664. The process
        // mask is 0077 at this point and would give 0600, so a match shows that the document mask
        // was used.
        for (const auto &[mask, expected] : masks) {
            setDocumentUmask(mask);
            // The second round writes over the files of the first, so the rights must follow the
            // current mask for a replaced file as well as for a new one.
            for (const char *name : {"p.xls", "p.xlsx", "p.csv", "p.htm"}) {
                const QString file = dir.filePath(QLatin1String(name));
                QString error;
                QVERIFY2(g.exportToFile(file, &error), qPrintable(error));
                QCOMPARE(QFileInfo(file).permissions(), expected);
            }
        }
    }

    // Checks the workbook through its XML: packed columns, text in place of numbers, one style
    // throughout, and then the answers to the overwrite question.
    void workbookReadBack()
    {
        tvtest::TestDataModule dm;
        TGrid g;
        showFixture(g, dm.db());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.xls")); // becomes book.xlsx
        respond(QStringLiteral("yes"), path);
        QVERIFY(ExportDBGridToExcelSkipFirstColumn(&g));
        const QString file = path + QLatin1Char('x');
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        QCOMPARE(g_said, QStringList{QStringLiteral("数据导出完毕！")}); // as every export ends
        const QString xml = unzipSheet(file);
        const auto t = sheetTexts(xml);
        // Visible columns from the second, packed side by side; every value as text.
        QCOMPARE(t.value(QStringLiteral("A1")), QStringLiteral("房客姓名"));
        QCOMPARE(t.value(QStringLiteral("E1")), QStringLiteral("备注"));
        QCOMPARE(t.value(QStringLiteral("F1")), QStringLiteral("房客"));
        QCOMPARE(t.value(QStringLiteral("G1")), QStringLiteral("选择"));
        // Nine columns less the hidden one and the skipped first one leave seven, A to G.
        QVERIFY(!t.contains(QStringLiteral("H1")));
        QCOMPARE(t.value(QStringLiteral("A2")), QStringLiteral("张三"));
        QCOMPARE(t.value(QStringLiteral("B2")), QStringLiteral("2024"));
        QCOMPARE(t.value(QStringLiteral("C2")), QStringLiteral("12.5"));
        QCOMPARE(t.value(QStringLiteral("D2")), QStringLiteral("2024-03-01"));
        QVERIFY(t.contains(QStringLiteral("E2"))); // NULL: a formatted blank
        QCOMPARE(t.value(QStringLiteral("E2")), QString());
        QCOMPARE(t.value(QStringLiteral("A3")), QStringLiteral("Li, \"Si\" <b>"));
        QCOMPARE(t.value(QStringLiteral("B3")), QStringLiteral("70000"));
        QCOMPARE(t.value(QStringLiteral("F3")), QStringLiteral("-5"));
        QVERIFY(!xml.contains(QStringLiteral("<v>"))); // no numeric cell anywhere
        // Every cell carries one style, the text format "@".
        static const QRegularExpression cellStyle(QStringLiteral("<c r=\"[A-Z]+[0-9]+\" s=\"(\\d+)\""));
        QSet<QString> styles;
        int cells = 0;
        for (auto it = cellStyle.globalMatch(xml); it.hasNext(); ++cells)
            styles << it.next().captured(1);
        // The pattern needs a style right after the cell reference, so reaching 3 * 7 = 21 matches
        // shows that no cell lacks one. The set then has to shrink to a single style number.
        QCOMPARE(cells, 3 * 7);
        QCOMPARE(styles.size(), 1);
        const QString stylesXml = unzipEntry(file, QStringLiteral("xl/styles.xml"));
        QVERIFY(stylesXml.contains(QStringLiteral("formatCode=\"@\"")));

        // An existing file: asked; "no" keeps it, "yes" replaces it.
        respond(QStringLiteral("no"), file);
        // Refusing to overwrite returns false, while a cancelled file dialog, tested below,
        // returns true. Callers can tell the two apart by the result.
        QVERIFY(!ExportDBGridToExcel(&g));
        QCOMPARE(g_said, QStringList{QStringLiteral("该文件已经存在，要覆盖吗？")});
        respond(QStringLiteral("yes"), file);
        QVERIFY(ExportDBGridToExcel(&g));
        // This call keeps the first column, so A1 now reads 序号 where the earlier file had 房客姓名.
        // That shows the file was really replaced.
        QCOMPARE(sheetTexts(unzipSheet(file)).value(QStringLiteral("A1")), QStringLiteral("序号"));
        QCOMPARE(sheetTexts(unzipSheet(file)).value(QStringLiteral("A3")), QStringLiteral("2"));
        // A cancelled file dialog is not a failure.
        respond(QStringLiteral("yes"), QString());
        QVERIFY(ExportDBGridToExcel(&g));
        // Hidden files are listed too, so a leftover temporary file would show up, as would a
        // book.xls under the name first given.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("book.xlsx")});
    }

    // Goes through the levels in turn: the grid exports report by message box, exportToFile() by
    // its result and error text, and the file writers by exceptions.
    void failuresAreReported()
    {
        tvtest::TestDataModule dm;
        TGrid g;
        showFixture(g, dm.db());
        const QString nowhere = QStringLiteral("/nonexistent-folder/list.xls");
        respond(QStringLiteral("yes"), nowhere);
        ExportDBGridToXls(&g);
        // Exactly one message, so the failure is not followed by the usual closing message.
        QCOMPARE(g_said.size(), 1);
        QVERIFY(g_said[0].contains(QStringLiteral("文件无法写入")));
        respond(QStringLiteral("yes"), QStringLiteral("/nonexistent-folder/book.xlsx"));
        QVERIFY(!ExportDBGridToExcel(&g));
        QCOMPARE(g_said.size(), 1);
        QVERIFY(g_said[0].contains(QStringLiteral("文件无法写入")));
        QString error;
        QVERIFY(!g.exportToFile(QStringLiteral("/nonexistent-folder/list.csv"), &error));
        QVERIFY(error.contains(QStringLiteral("文件无法写入")));
        QVERIFY(m_opened.isEmpty());

        // A failure half-way leaves the file that was there, and no temporary file.
        QTemporaryDir dir;
        ExportSource broken = exportSourceOf(&g, 0, SheetLayout::Packed);
        // The source is taken from a working grid and only its statement is changed, so the
        // writers get valid columns and fail when the database rejects the query.
        broken.sql = QStringLiteral("select * from no_such_table order by iid");
        const QList<std::pair<QString, std::function<void(const QString &)>>> writers{
            {QStringLiteral("old.xls"), [&](const QString &p) { writeXlsFile(dm.db(), broken, p, -1); }},
            {QStringLiteral("old.xlsx"), [&](const QString &p) { writeXlsxFile(dm.db(), broken, p, -1); }},
            {QStringLiteral("old.csv"),
             [&](const QString &p) { writeTextFile(dm.db(), broken, p, FileFormat::Csv); }},
        };
        for (const auto &[name, write] : writers) {
            const QString p = dir.filePath(name);
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
            f.close();
            // The file is opened again by name after the throw, so the check reads whatever now
            // stands at that path, even if a writer had swapped in a new file.
            QVERIFY_THROWS_EXCEPTION(Error, write(p));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
            f.close();
        }
        // Three old files and nothing else; with hidden files in the list, a temporary file left
        // by a writer would raise the number.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

        // Cancelled by the operator: the old file stays too.
        ExportProgress cancelled;
        // The flag is set before the writers start, so they have to notice it by themselves and
        // leave with ExportCancelled, which is told apart here from the Error of a failed query.
        cancelled.cancel = true;
        const ExportSource good = exportSourceOf(&g, 0, SheetLayout::Packed);
        QVERIFY_THROWS_EXCEPTION(
            ExportCancelled,
            writeXlsFile(dm.db(), good, dir.filePath(QStringLiteral("old.xls")), -1, &cancelled));
        QVERIFY_THROWS_EXCEPTION(
            ExportCancelled,
            writeXlsxFile(dm.db(), good, dir.filePath(QStringLiteral("old.xlsx")), -1, &cancelled));
        QFile old(dir.filePath(QStringLiteral("old.xlsx")));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // exportToFile() packs the shown columns in its .xls, unlike ExportDBGridToXls(), which leaves
    // a gap for the hidden one. 房客 therefore moves from grid column 7 to sheet column 6, and
    // column 8 stays empty.
    void ownXls()
    {
        tvtest::TestDataModule dm;
        TGrid g;
        showFixture(g, dm.db());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("own.xls"));
        QString error;
        QVERIFY2(g.exportToFile(path, &error), qPrintable(error));
        int count = 0;
        const auto cells = cellsOf(readRecordsOf(path), &count);
        QCOMPARE(count, 3 * 8); // the shown columns side by side
        QCOMPARE(at(cells, 0, 6).text, gbk("房客"));
        QCOMPARE(at(cells, 1, 1).text, QByteArray::fromHex("d5c5c8fd"));
        QCOMPARE(at(cells, 2, 6).value.toDouble(), -5.0);
        QVERIFY(!has(cells, 0, 8));
    }

    void ownFormats_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("special");
        QTest::newRow("txt") << "txt" << QByteArray("\xEF\xBB\xBF序号\t房客姓名\t年份")
                             << QByteArray("\tLi, \"Si\" <b>\t");
        QTest::newRow("csv") << "csv" << QByteArray("\xEF\xBB\xBF序号,房客姓名,年份")
                             << QByteArray(",\"Li, \"\"Si\"\" <b>\",");
        QTest::newRow("htm") << "htm" << QByteArray("<th>房客姓名</th>")
                             << QByteArray("<td>Li, &quot;Si&quot; &lt;b&gt;</td>");
        QTest::newRow("rtf") << "rtf" << QByteArray("\\b \\u25151?\\u23458?")
                             << QByteArray("\\u24352?\\u19977?\\cell");
    }

    void ownFormats()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, special);
        tvtest::TestDataModule dm;
        TGrid g;
        showFixture(g, dm.db());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.") + suffix);
        QString error;
        QVERIFY2(g.exportToFile(path, &error), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY2(bytes.contains(title), bytes.left(300).constData());
        QVERIFY2(bytes.contains(special), bytes.constData());
        // A1 is the first row's value in the hidden 编号 column.
        QVERIFY(!bytes.contains("A1")); // the hidden column stays out
    }

    // The list screens' export of every format: Chinese names of the formats, the chosen
    // format's suffix added unless the name has it, a question before replacing a file, the
    // closing message and the folder opened.
    void exportAsFile_data()
    {
        QTest::addColumn<QString>("name");  // as typed
        QTest::addColumn<int>("format");    // the filter chosen
        QTest::addColumn<QString>("file");  // as written
        QTest::addColumn<QByteArray>("starts");
        // The .xls rows are known by the start of the first record: type 9 and payload length 4,
        // both little-endian.
        QTest::newRow("xls") << "list" << 0 << "list.xls" << QByteArray::fromHex("09000400");
        QTest::newRow("capitals kept") << "LIST.XLS" << 0 << "LIST.XLS" << QByteArray::fromHex("09000400");
        QTest::newRow("txt") << "list" << 1 << "list.txt" << QByteArray("\xEF\xBB\xBF序号\t");
        QTest::newRow("csv") << "list.csv" << 2 << "list.csv" << QByteArray("\xEF\xBB\xBF序号,");
        // The name ends in the letters htm but has no dot before them, so it does not count as
        // having the suffix.
        QTest::newRow("htm of a name ending in htm") << "listhtm" << 3 << "listhtm.htm" << QByteArray("<");
        // .doc is not one of the offered formats, so it stays part of the name and .rtf is added
        // after it.
        QTest::newRow("rtf") << "list.doc" << 4 << "list.doc.rtf" << QByteArray("{\\rtf");
        // A known suffix typed by the user wins over the chosen filter, for the content as well as
        // for the name.
        QTest::newRow("typed csv under the xls filter") << "q-charge.csv" << 0 << "q-charge.csv"
                                                        << QByteArray("\xEF\xBB\xBF序号,");
        // The suffix is matched without regard to case, and the name keeps the spelling that was
        // typed.
        QTest::newRow("typed xls under the txt filter") << "q.Xls" << 1 << "q.Xls" << QByteArray::fromHex("09000400");
        QTest::newRow("typed txt under the htm filter") << "q.txt" << 3 << "q.txt" << QByteArray("\xEF\xBB\xBF序号\t");
    }
    void exportAsFile()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(QString, file);
        QFETCH(QByteArray, starts);
        tvtest::TestDataModule dm;
        TGrid g;
        showFixture(g, dm.db());
        QTemporaryDir dir;
        QStringList filters;
        QString answerQuestion = QStringLiteral("yes");
        g_said.clear();
        // The responder captures by reference, so the changes to name and answerQuestion further
        // down steer later prompts without installing it again.
        ui::setResponder([&](const ui::Prompt &p) -> QString {
            if (p.kind == ui::Kind::SaveFile) {
                filters = p.filter.split(QStringLiteral(";;"));
                if (name.isEmpty())
                    return QString(); // cancelled
                // The reply to a save dialog can carry the chosen filter on a second line after
                // the path; that is how the format reaches the export.
                return dir.filePath(name) + QLatin1Char('\n') + filters.value(format);
            }
            g_said << p.title + QLatin1Char('|') + p.text;
            return p.kind == ui::Kind::Question ? answerQuestion : QString();
        });
        QVERIFY(ExportGridAsFile(&g, dir.path()));
        QCOMPARE(filters, (QStringList{QStringLiteral("Excel 文档 (*.xls)"), QStringLiteral("文本文件 (*.txt)"),
                                       QStringLiteral("逗号分隔文件 (*.csv)"), QStringLiteral("网页文件 (*.htm)"),
                                       QStringLiteral("Word 文档 (*.rtf)")}));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(f.readAll().startsWith(starts), qPrintable(file));
        QCOMPARE(g_said, QStringList{QStringLiteral("提示|导出成功  ")});
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});

        // The file exists: "no" keeps it and ends there; cancelling the dialog writes nothing.
        f.close();
        // The content is swapped for a marker that no format produces, so a file written again
        // would be noticed.
        writeBytes(dir.filePath(file), "kept");
        answerQuestion = QStringLiteral("no");
        g_said.clear();
        QVERIFY(!ExportGridAsFile(&g, dir.path()));
        QCOMPARE(g_said, QStringList{QStringLiteral("提示|文件名已存在，是否覆盖   ")});
        // Still the one URL from the successful export; a refused one opens nothing.
        QCOMPARE(m_opened.size(), 1);
        QFile kept(dir.filePath(file));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        name.clear();
        // Cancelling returns false here, unlike ExportDBGridToExcel(), which returns true for a
        // cancelled dialog.
        QVERIFY(!ExportGridAsFile(&g, dir.path()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
        // A failure is shown in a box titled "错误".
        name = QStringLiteral("nosuch/list");
        g_said.clear();
        QVERIFY(!ExportGridAsFile(&g, dir.path()));
        QCOMPARE(g_said.size(), 1);
        QVERIFY2(g_said[0].startsWith(QStringLiteral("错误|")), qPrintable(g_said[0]));
    }

    // Without a program to open files with (no xdg-open), nothing is opened and nothing is
    // printed: no "Unable to detect a launcher" on the terminal. With one on the path (every
    // desktop has it), it is found. Both are asserted while the test's own path is in force.
    void openUrlWithoutALauncher()
    {
        // Removes the recording opener that init() installed, so openUrl() takes its real path.
        setUrlOpener({});
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        // PATH has to come back even after a failed check, because the workbook tests find unzip
        // through it.
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        qputenv("PATH", QFile::encodeName(empty.path()));
        // Qt takes the message handler as a plain function pointer, so the lambda cannot capture
        // and the list must be static. It is cleared because the test runs again for the next
        // engine row.
        static QStringList printed;
        printed.clear();
        {
            const QtMessageHandler before = qInstallMessageHandler(
                [](QtMsgType, const QMessageLogContext &, const QString &m) { printed << m; });
            // The handler is put back at the end of the block, so the checks that follow report
            // through the normal one.
            const auto restoreHandler = qScopeGuard([&] { qInstallMessageHandler(before); });
            QVERIFY(!openUrl(QUrl::fromLocalFile(empty.path())));
        }
        QVERIFY(!hasUrlLauncher());
        QCOMPARE(printed, QStringList());

        QTemporaryDir withLauncher;
        QFile launcher(withLauncher.filePath(QStringLiteral("xdg-open")));
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        launcher.write("#!/bin/sh\nexit 0\n");
        launcher.close();
        // The search wants an executable file, so the script needs the execute right as well as
        // the right name.
        QVERIFY(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(withLauncher.path()));
        // The answer was false a moment ago and must now be true in the same process, so it has to
        // follow the current PATH and not a remembered result.
        QVERIFY(hasUrlLauncher());
    }

    // Exports a sorted list larger than one page of the grid's model, and checks the fields read,
    // the order and count of the lines, and that events are still handled meanwhile.
    void exportReadsEveryRow()
    {
        tvtest::TestDataModule dm;
        fillMany(dm.db(), 20000);
        TGrid g;
        // The last column names a field the query does not have. It is left out of the fields read
        // but keeps its place in the file as an empty value.
        g.setColumns({col(QStringLiteral("fkxm"), QStringLiteral("姓名")),
                      col(QStringLiteral("ssje"), QStringLiteral("金额")),
                      col(QStringLiteral("nosuch"), QStringLiteral("无此列"))});
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb"));
        g.setSortKeys({{QStringLiteral("ssje"), Qt::DescendingOrder}});
        QVERIFY(g.rowCount() > g.gridModel()->pageSize());
        // Only the written columns the statement has and the keys are read, not whole rows.
        QCOMPARE(exportSourceOf(&g, 0, SheetLayout::Packed).fields,
                 (QStringList{QStringLiteral("fkxm"), QStringLiteral("ssje"), QStringLiteral("iid")}));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("all.csv"));
        // The window keeps handling events while the export runs.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        // A timer with interval 0 fires whenever the event loop gets a turn. The test does not run
        // the loop itself, so a tick can come only from events handled during the export.
        timer.start(0);
        QString error;
        QVERIFY2(g.exportToFile(path, &error), qPrintable(error));
        timer.stop();
        QVERIFY(ticks > 0);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 20000 + 2); // title, rows, and the empty piece after the last line end
        // The amount sorts downwards, so row 20000 comes first with 20000 * 0.5 = 10000. The comma
        // at the end belongs to the empty third column, and the \r stays because the split is at
        // \n alone.
        QCOMPARE(lines[1], QByteArray("客20000,10000,\r")); // in the grid's order
        QCOMPARE(lines[20000], QByteArray("客1,0.5,\r"));
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
