// Export of a full sheet (65,535 lines × 20 columns) to .xls and .xlsx, beside bare loops
// that read the same rows with a plain prepared statement and write the same cells (the .xls
// one checked to write the program's file).
#include "core/export/biff.h"
#include "core/data/db.h"
#include "core/data/fieldtext.h"
#include "core/grid/gridexport.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace {

// Writes one filled table to .xls and .xlsx files, through the program's exporters and through
// hand-driven writers, and times each way. fill() makes the rows once per database; source()
// describes them to the exporters, and bareQuery() gives the baselines the same select. Headings,
// select list and sheet columns all come from kFields, so both sides agree on the column order.
// The files share one temporary folder under different names, which lets the .xls baseline compare
// its result with the program's after the timing.
constexpr int kRows = 65535;
// The order here is the column order in the sheet. The baselines loop to a literal 20, so a change
// in the number of fields must be made there too.
const char *const kFields[20] = {"zdlsh", "htbh",  "fjbh", "fjmc", "fkxm", "sjhm", "ssqy",
                                 "fylx",  "bzsm",  "nf",   "yf",   "ksrq", "jsrq", "sl",
                                 "dj",    "ysfje", "ssje", "wsje", "jzrq", "sfsk"};

QTemporaryDir &folder()
{
    // Created at the first call and kept for the whole run; QTemporaryDir deletes the folder with
    // its files when the program ends.
    static QTemporaryDir dir;
    return dir;
}

void fill(const QSqlDatabase &db)
{
    const tv::Engine e = tv::engineOf(db);
    tv::Transaction tx(db);
    // The doubled percent signs become single before arg() runs, which then fills only %1 to %3
    // and leaves the SQL remainders alone. For i = 1234 the row has the number XZ1001234, contract
    // HT1234, unit A-434 and month 11. Every row has the year 2024, so the export's condition on
    // nf keeps them all.
    tv::exec(db,
             QStringLiteral(
                 "insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fjmc, fkxm, sjhm, ssqy, fylx, bzsm, nf, yf, "
                 "ksrq, jsrq, sl, dj, ysfje, ssje, wsje, jzrq, sfsk) select "
                 "'XZ' || cast(i + 1000000 as text), 'HT' || cast(i %% 3000 as text), "
                 "'A-' || cast(i %% 800 as text), '商铺' || cast(i %% 800 as text), "
                 "'租户' || cast(i %% 5000 as text), '1380000' || cast(i %% 10000 as text), 'A区', '租金', "
                 "'二〇二四年房租 第' || cast(i as text) || '期', 2024, i %% 12 + 1, %1, %2, "
                 "1, 1500.5, 1500.5, i %% 1000 * 1.25, 0, %3, '是' from ")
                     .replace(QStringLiteral("%%"), QStringLiteral("%"))
                     .arg(tv::dialect::addDays(e, QStringLiteral("'2024-01-01'"), QStringLiteral("i % 365")),
                          tv::dialect::addDays(e, QStringLiteral("'2024-01-31'"), QStringLiteral("i % 365")),
                          tv::dialect::addDays(e, QStringLiteral("'2024-02-01'"), QStringLiteral("i % 30"))) +
                 tvbench::rowSeries(db, kRows));
    // The commit has to come before the next statement: PostgreSQL refuses VACUUM inside a
    // transaction block.
    tx.commit();
    tv::exec(db, e == tv::Engine::Postgres ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

QSqlDatabase database(int engine)
{
    return tvbench::filledDatabase(engine, QStringLiteral("export"), fill);
}

QString selectList()
{
    QStringList f;
    for (const char *n : kFields)
        f << QString::fromLatin1(n);
    return f.join(QStringLiteral(", "));
}

tv::ExportSource source(const QSqlDatabase &db)
{
    tv::ExportSource s;
    s.connectionName = db.connectionName();
    // Ordering by iid fixes the row order. bareQuery() must keep the same text, or the byte
    // comparison of the .xls files would fail.
    s.sql = QStringLiteral("select ") + selectList() +
            QStringLiteral(" from zf_fjsfmxb where nf = :nf order by iid");
    s.params = {{QStringLiteral("nf"), 2024}};
    int i = 0;
    for (const char *n : kFields) {
        tv::ExportColumn c;
        c.field = QString::fromLatin1(n);
        // The caption is the bare field name because the .xls baseline writes its heading row
        // straight from kFields.
        c.caption = c.field;
        c.sheetColumn = i++;
        s.columns << c;
    }
    s.rowCount = kRows;
    return s;
}

QSqlQuery bareQuery(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // Forward-only spares the query from keeping rows already passed; it has to be set before the
    // statement runs. The query is returned prepared and bound but not executed, so each caller
    // runs it inside its own transaction.
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select ") + selectList() +
              QStringLiteral(" from zf_fjsfmxb where nf = :nf order by iid"));
    q.bindValue(QStringLiteral(":nf"), 2024);
    return q;
}

void BM_ExportXls(benchmark::State &state)
{
    // The database and the source are made before the loop, so neither the fill nor the
    // description of the columns is timed.
    const QSqlDatabase db = database(int(state.range(0)));
    const tv::ExportSource src = source(db);
    const QString path = folder().filePath(QStringLiteral("list.xls"));
    for (auto _ : state)
        tv::writeXlsFile(db, src, path, tv::kMaxSheetDataRows);
    state.SetLabel(std::to_string(QFileInfo(path).size()) + " bytes");
}

// The same file by the shortest path: the rows read by one bare statement in one transaction,
// each column's cell kind taken once from the result, the cells' texts as the program shows
// them, and the records written by the sheet writer into one file; checked to be the
// program's file byte for byte.
void BM_ExportXls_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    const QString path = folder().filePath(QStringLiteral("bare.xls"));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw tv::Error(file.errorString());
        tv::XlsWriter w(&file);
        w.begin();
        w.writeFormat(QByteArrayLiteral("yyyy-mm-dd hh:mm:ss"));
        for (int c = 0; c < 20; ++c)
            w.writeLabel(0, c, QString::fromLatin1(kFields[c]));
        tv::Transaction tr(db);
        QSqlQuery q = bareQuery(db);
        q.exec();
        // The record is read after exec(), when the result's columns are known. Its types hold for
        // all rows, so they are looked up 20 times and not once per cell.
        const QSqlRecord rec = q.record();
        int types[20];
        for (int c = 0; c < 20; ++c)
            types[c] = rec.field(c).metaType().id();
        // Row 0 holds the headings, so the data takes rows 1 to 65,535 and fills the 65,536 rows
        // an .xls sheet can have.
        int row = 1;
        while (q.next() && row <= kRows) {
            for (int c = 0; c < 20; ++c) {
                const QVariant v = q.value(c);
                // A copy for this cell only: where the column gives no definite type, the value's
                // own type decides, and types[c] stays as it was for the next row.
                int t = types[c];
                if (t == QMetaType::UnknownType || t == QMetaType::QVariant)
                    t = v.metaType().id();
                // Null in an integer or float column is written as zero, not as an empty cell. All
                // other kinds go out as the text the grid would show.
                if (tv::isIntegerType(t))
                    w.writeInteger(row, c, v.isNull() ? 0 : v.toLongLong());
                else if (tv::isFloatType(t))
                    w.writeNumber(row, c, v.isNull() ? 0.0 : v.toDouble());
                else
                    w.writeLabel(row, c, tv::gridDisplayText(tv::normalizedValue(v, t)));
            }
            ++row;
        }
        // Finished before the commit, so that no open result outlives its transaction.
        q.finish();
        tr.commit();
        if (!w.close())
            throw tv::Error(file.errorString());
    }
    // The program's file of the same rows, for the check.
    const QString program = folder().filePath(QStringLiteral("check.xls"));
    // Written once, outside the timed loop, with the same row limit as BM_ExportXls.
    tv::writeXlsFile(db, source(db), program, tv::kMaxSheetDataRows);
    QFile a(path), b(program);
    // A file that cannot be opened counts as a difference too. The error takes the place of the
    // timing, so a baseline that has drifted from the program's output cannot pass for a valid
    // comparison.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
        state.SkipWithError("the file differs from the program's");
    state.SetLabel(std::to_string(QFileInfo(path).size()) + " bytes");
}

void BM_ExportXlsx(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    const tv::ExportSource src = source(db);
    const QString path = folder().filePath(QStringLiteral("list.xlsx"));
    for (auto _ : state)
        tv::writeXlsxFile(db, src, path, tv::kMaxSheetDataRows);
    state.SetLabel(std::to_string(QFileInfo(path).size()) + " bytes");
}

// libxlsxwriter driven directly, the rows read by one bare statement.
void BM_ExportXlsx_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    // The library takes a plain C string, so the name is encoded as the file system expects. The
    // byte array lives outside the loop because its pointer is used in every pass.
    const QByteArray path = QFile::encodeName(folder().filePath(QStringLiteral("bare.xlsx")));
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In this mode the library flushes each row when a later one begins, so cells must be
        // written in row order: headings first, then the data downwards.
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        // The format belongs to its workbook and is freed with it, so each pass makes a new one.
        lxw_format *text = workbook_add_format(wb);
        format_set_num_format(text, "@");
        db.driver()->beginTransaction();
        QSqlQuery q = bareQuery(db);
        q.exec();
        for (int c = 0; c < 20; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), kFields[c], text);
        lxw_row_t row = 1;
        while (q.next() && row <= lxw_row_t(kRows)) {
            // Every cell is written as text, numbers and dates included.
            for (int c = 0; c < 20; ++c)
                worksheet_write_string(ws, row, lxw_col_t(c), q.value(c).toString().toUtf8().constData(),
                                       text);
            ++row;
        }
        q.finish();
        db.driver()->commitTransaction();
        // Closing assembles the .xlsx package, writes it to disk and frees the workbook. It
        // belongs inside the timed loop, since there is no finished file before it.
        workbook_close(wb);
    }
}

} // namespace

BENCHMARK(BM_ExportXls)->Apply(tvbench::engines);
BENCHMARK(BM_ExportXls_Baseline)->Apply(tvbench::engines);
BENCHMARK(BM_ExportXlsx)->Apply(tvbench::engines);
BENCHMARK(BM_ExportXlsx_Baseline)->Apply(tvbench::engines);

TENVORA_BENCHMARK_MAIN()
