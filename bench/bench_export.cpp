// Export of a full sheet (65,535 lines × 20 columns) to .xls and .xlsx, beside bare loops
// that read the same rows with a plain prepared statement and write the same cells.
#include "core/export/biff.h"
#include "core/data/db.h"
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

constexpr int kRows = 65535;
const char *const kFields[20] = {"zdlsh", "htbh",  "fjbh", "fjmc", "fkxm", "sjhm", "ssqy",
                                 "fylx",  "bzsm",  "nf",   "yf",   "ksrq", "jsrq", "sl",
                                 "dj",    "ysfje", "ssje", "wsje", "jzrq", "sfsk"};

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

void fill(const QSqlDatabase &db)
{
    const tv::Engine e = tv::engineOf(db);
    tv::Transaction tx(db);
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
    s.sql = QStringLiteral("select ") + selectList() +
            QStringLiteral(" from zf_fjsfmxb where nf = :nf order by iid");
    s.params = {{QStringLiteral("nf"), 2024}};
    int i = 0;
    for (const char *n : kFields) {
        tv::ExportColumn c;
        c.field = QString::fromLatin1(n);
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
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select ") + selectList() +
              QStringLiteral(" from zf_fjsfmxb where nf = :nf order by iid"));
    q.bindValue(QStringLiteral(":nf"), 2024);
    return q;
}

void BM_ExportXls(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    const tv::ExportSource src = source(db);
    const QString path = folder().filePath(QStringLiteral("list.xls"));
    for (auto _ : state)
        tv::writeXlsFile(db, src, path, tv::kMaxSheetDataRows);
    state.SetLabel(std::to_string(QFileInfo(path).size()) + " bytes");
}

// The same records written by hand into a buffer, the rows read by one bare statement.
void BM_ExportXls_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    const QByteArray path = QFile::encodeName(folder().filePath(QStringLiteral("bare.xls")));
    QStringEncoder gbk("GB18030");
    for (auto _ : state) {
        std::vector<char> buf;
        buf.reserve(8 << 20);
        auto put16 = [&](quint16 v) {
            buf.push_back(char(v & 0xff));
            buf.push_back(char(v >> 8));
        };
        auto cell = [&](quint16 op, int len, int row, int col) {
            put16(op);
            put16(quint16(len));
            put16(quint16(row));
            put16(quint16(col));
            buf.insert(buf.end(), 3, '\0');
        };
        auto label = [&](int row, int col, const QString &s) {
            const QByteArray b = QByteArray(gbk.encode(s)).left(255);
            cell(4, 8 + int(b.size()), row, col);
            buf.push_back(char(b.size()));
            buf.insert(buf.end(), b.begin(), b.end());
        };
        put16(9);
        put16(4);
        put16(5);
        put16(0x10);
        db.driver()->beginTransaction();
        QSqlQuery q = bareQuery(db);
        q.exec();
        const QSqlRecord rec = q.record();
        for (int c = 0; c < 20; ++c)
            label(0, c, rec.fieldName(c));
        int row = 1;
        while (q.next() && row <= kRows) {
            for (int c = 0; c < 20; ++c) {
                const QVariant v = q.value(c);
                const int t = rec.field(c).metaType().id();
                if (t == QMetaType::Int || t == QMetaType::LongLong) {
                    cell(2, 9, row, c);
                    put16(quint16(v.toInt()));
                } else if (t == QMetaType::Double) {
                    cell(3, 15, row, c);
                    const double d = v.toDouble();
                    const char *p = reinterpret_cast<const char *>(&d);
                    buf.insert(buf.end(), p, p + 8);
                } else {
                    label(row, c, v.toString());
                }
            }
            ++row;
        }
        q.finish();
        db.driver()->commitTransaction();
        put16(10);
        put16(0);
        FILE *f = std::fopen(path.constData(), "wb");
        std::fwrite(buf.data(), 1, buf.size(), f);
        std::fclose(f);
    }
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
    const QByteArray path = QFile::encodeName(folder().filePath(QStringLiteral("bare.xlsx")));
    for (auto _ : state) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        lxw_format *text = workbook_add_format(wb);
        format_set_num_format(text, "@");
        db.driver()->beginTransaction();
        QSqlQuery q = bareQuery(db);
        q.exec();
        for (int c = 0; c < 20; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), kFields[c], text);
        lxw_row_t row = 1;
        while (q.next() && row <= lxw_row_t(kRows)) {
            for (int c = 0; c < 20; ++c)
                worksheet_write_string(ws, row, lxw_col_t(c), q.value(c).toString().toUtf8().constData(),
                                       text);
            ++row;
        }
        q.finish();
        db.driver()->commitTransaction();
        workbook_close(wb);
    }
}

} // namespace

BENCHMARK(BM_ExportXls)->Apply(tvbench::engines);
BENCHMARK(BM_ExportXls_Baseline)->Apply(tvbench::engines);
BENCHMARK(BM_ExportXlsx)->Apply(tvbench::engines);
BENCHMARK(BM_ExportXlsx_Baseline)->Apply(tvbench::engines);

TENVORA_BENCHMARK_MAIN()
