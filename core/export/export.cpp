/*
 * Writes a list's rows to .xls or to txt, csv, htm and rtf, and holds the helpers that pick a
 * format from a path, word the closing message and set file permissions. Both writers take the
 * same path: open a QSaveFile, write the captions, construct a RowReader, map the columns to its
 * fields and turn each row into cells. After each row they publish the count and look at the
 * cancel flag. The output replaces the target only at commit(), so a throw before that discards
 * it; permissions are set afterwards, on the file then at the path.
 */
#include "core/export/export.h"
#include "core/data/fieldtext.h"
#include "core/export/biff.h"
#include "core/export/exportrows.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlField>
#include <sys/stat.h>

namespace tv {

namespace {

QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("文件无法写入：%1\n%2").arg(QDir::toNativeSeparators(path), why);
}
} // namespace

bool formatOfPath(const QString &path, FileFormat *format)
{
    // suffix() is what follows the last dot, so "a.2024.XLS" gives "xls", while "a.2024" gives
    // "2024" and fails. On false, *format keeps its old value.
    const QString s = QFileInfo(path).suffix().toLower();
    FileFormat f;
    if (s == QLatin1String("xls"))
        f = FileFormat::Xls;
    else if (s == QLatin1String("txt"))
        f = FileFormat::Txt;
    else if (s == QLatin1String("csv"))
        f = FileFormat::Csv;
    else if (s == QLatin1String("htm") || s == QLatin1String("html"))
        f = FileFormat::Htm;
    else if (s == QLatin1String("rtf"))
        f = FileFormat::Rtf;
    else if (s == QLatin1String("xlsx"))
        f = FileFormat::Xlsx;
    else
        return false;
    // withFilterSuffix passes null, needing only the yes or no.
    if (format)
        *format = f;
    return true;
}

QString withFilterSuffix(const QString &path, const QString &filter)
{
    if (formatOfPath(path, nullptr))
        return path;
    // The first "*.ext" in the filter wins: "(*.htm *.html)" adds ".htm". A filter like "*.*" has
    // no letter or digit after the dot, so the path comes back unchanged.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? path + QLatin1Char('.') + m.captured(1).toLower() : path;
}

QString exportDoneMessage(FileFormat format, const ExportWritten &written, qint64 listed)
{
    return QStringLiteral("数据导出完毕！") + exportNotes(format, written, listed);
}

QString exportNotes(FileFormat format, const ExportWritten &written, qint64 listed)
{
    QString text;
    // A list of 70000 rows of which 65535 were written gets this line; equal counts get none.
    if (format == FileFormat::Xls && listed > written.rows)
        text += QStringLiteral("\n列表共%1行，.xls文件最多容纳%2行，只导出了前%3行。")
                    .arg(listed)
                    .arg(kMaxSheetDataRows)
                    .arg(written.rows);
    if (format == FileFormat::Xlsx && written.sheets > 1)
        text += QStringLiteral("\n共%1行，一张工作表最多容纳%2行，依次写在%3张工作表中（Sheet1至Sheet%3）。")
                    .arg(written.rows)
                    .arg(kMaxXlsxSheetDataRows)
                    .arg(written.sheets);
    // The units differ: .xls counts bytes of the encoded label, .xlsx counts characters.
    if (written.cutCells > 0 && format == FileFormat::Xls)
        text += QStringLiteral("\n有%1个单元格超过255字节，已截断。").arg(written.cutCells);
    else if (written.cutCells > 0 && format == FileFormat::Xlsx)
        text += QStringLiteral("\n有%1个单元格超过%2个字符，已截断。").arg(written.cutCells).arg(kMaxXlsxCellChars);
    return text;
}

namespace {
// -1 means that no mask was handed over. setDocumentUmask stores only 0 to 0777, so a value of 0
// or more is a real mask.
std::atomic<int> g_documentUmask{-1};

// The process's umask, read without changing it (umask() both reads and sets, which another
// thread creating a file at that moment would feel).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}
} // namespace

void setDocumentUmask(unsigned mask)
{
    g_documentUmask = int(mask & 0777);
}

void setDocumentPermissions(const QString &path)
{
    const int remembered = g_documentUmask.load();
    // A mask of 0022 gives the file 0644, and 0077 gives 0600.
    const mode_t mask = remembered >= 0 ? mode_t(remembered) : currentUmask();
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

QList<int> exportFieldIndexes(const RowReader &reader, const ExportSource &src)
{
    // The result runs parallel to src.columns, so one position serves both lists. Since -1 has two
    // meanings, callers test for an empty field name to tell the row number from a missing field.
    QList<int> idx;
    for (const ExportColumn &c : src.columns)
        idx << (c.field.isEmpty() ? -1 : reader.fields().indexOf(c.field));
    return idx;
}

ExportWritten writeXlsFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, qint64 maxRows,
                           ExportProgress *progress)
{
    // Captions take row 0, so 65535 data rows end exactly at XlsWriter::kMaxRow. A larger maxRows
    // is lowered to that, and a negative one means as many as fit.
    const qint64 max = maxRows < 0 ? kMaxSheetDataRows : std::min(maxRows, kMaxSheetDataRows);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(cannotWrite(path, file.errorString()));
    XlsWriter w(&file);
    w.begin();
    // Must follow begin(), which opens the stream and writes the built-in formats; this one is
    // added behind them.
    w.writeFormat(QByteArrayLiteral("yyyy-mm-dd hh:mm:ss"));
    // A cell the format cannot hold (row or column past 16 bits) fails the export.
    auto check = [&](bool written, int row, int col) {
        // Row and column count from 0 here and from 1 in the message: row 0, column 3 is reported
        // as 第1行第4列.
        if (!written)
            throw Error(cannotWrite(path, QStringLiteral("第%1行第%2列").arg(row + 1).arg(col + 1)));
    };
    for (const ExportColumn &c : src.columns)
        check(w.writeLabel(0, c.sheetColumn, c.caption), 0, c.sheetColumn);
    RowReader reader(db, src.sql, src.params, max, 16384, src.keyed, src.fields);
    const QList<int> idx = exportFieldIndexes(reader, src);
    QList<int> types;
    // Types are taken once per column from the result's description. Columns without a field
    // index, the row number among them, count as Int.
    for (int i : idx)
        types << (i >= 0 ? reader.fields().field(i).metaType().id() : int(QMetaType::Int));
    qint64 k = 0;
    while (reader.next()) {
        const int row = int(k + 1);
        for (int c = 0; c < src.columns.size(); ++c) {
            const int col = src.columns[c].sheetColumn;
            // Both tests matter: a named field that the statement lacks also has index -1, but
            // must not turn into a row number. It goes on below as a null value of type Int.
            if (idx[c] == -1 && src.columns[c].field.isEmpty()) {
                check(w.writeInteger(row, col, k + 1), row, col);
                continue;
            }
            const QVariant v = idx[c] >= 0 ? reader.value(idx[c]) : QVariant();
            int t = types[c];
            // When the column has no declared type, each value's own type decides, so such a
            // column can mix numbers and labels.
            if (t == QMetaType::UnknownType || t == QMetaType::QVariant)
                t = v.metaType().id();
            bool written;
            if (isIntegerType(t))
                written = w.writeInteger(row, col, v.isNull() ? 0 : v.toLongLong());
            else if (isFloatType(t))
                written = w.writeNumber(row, col, v.isNull() ? 0.0 : v.toDouble());
            else
                written = w.writeLabel(row, col, gridDisplayText(normalizedValue(v, t)));
            check(written, row, col);
        }
        ++k;
        // The count is published before the cancel test, so it includes the row just written.
        // Relaxed order is enough, as no other data is handed over through these two atomics.
        if (progress) {
            progress->rows.store(k, std::memory_order_relaxed);
            if (progress->cancel.load(std::memory_order_relaxed))
                throw ExportCancelled{};
        }
    }
    // close() must come first, because it pushes the writer's remaining bytes into the file. If it
    // fails, commit() is not reached and the target stays as it was.
    if (!w.close() || !file.commit())
        throw Error(cannotWrite(path, file.errorString()));
    setDocumentPermissions(path);
    return {k, w.cutLabels(), 1};
}

namespace {
void appendCsv(QByteArray &out, const QString &text)
{
    // Only a text holding a comma, quote or line break is quoted, with inner quotes doubled: a"b
    // becomes "a""b".
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        QString q = text;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out += '"' + q.toUtf8() + '"';
    } else {
        out += text.toUtf8();
    }
}

void appendRtf(QByteArray &out, const QString &text)
{
    for (const QChar ch : text) {
        // Backslash and braces are RTF syntax and need a backslash. Dropping \r makes "\r\n" a
        // single \line.
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r') {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}

// A text cell that a spreadsheet would run as a formula ("=HYPERLINK(...)", "+1+2", "@SUM")
// gets the apostrophe that makes it text. A text that reads as a plain number is no formula.
QString guardFormula(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QChar c = text.front();
    if (c != QLatin1Char('=') && c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char('@'))
        return text;
    // The C locale keeps the result independent of the system's settings: "-5" stays as it is,
    // "-5kg" becomes "'-5kg".
    bool number = false;
    QLocale::c().toDouble(text, &number);
    return number ? text : QLatin1Char('\'') + text;
}

QString oneLine(QString s)
{
    // Tabs and line breaks separate cells and rows in txt, so inside a cell they would shift the
    // columns. Each becomes one space, and "\r\n" therefore two.
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}
} // namespace

ExportWritten writeTextFile(const QSqlDatabase &db, const ExportSource &src, const QString &path,
                            FileFormat format, ExportProgress *progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(cannotWrite(path, file.errorString()));
    QByteArray out;
    out.reserve(1 << 17);
    bool ok = true;
    // Rows gather in `out` and are written once it passes 65536 bytes, or at once when forced.
    // After a failed write `ok` stays false, later blocks are dropped, and the error is raised at
    // the end.
    auto flush = [&](bool force) {
        if (force || out.size() > (1 << 16)) {
            if (ok && file.write(out) != out.size())
                ok = false;
            out.clear();
        }
    };
    const int n = int(src.columns.size());
    // \cellx wants the right edge of each cell measured from the row's start, so widths are
    // summed: widths 80 and 10 give 1200 and, with the minimum of 20, 1500.
    QList<int> twips;
    int x = 0;
    for (const ExportColumn &c : src.columns)
        twips << (x += std::max(20, c.width) * 15);
    auto rtfRowStart = [&] {
        // RTF has no table-wide layout; each row repeats its cell definitions. Their number must
        // match the \cell marks that writeRow emits, which is why both follow src.columns.
        out += "\\trowd\\trgaph60";
        for (int t : twips)
            out += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                   QByteArray::number(t);
        out += "\\pard\\intbl ";
    };
    // `right` marks numeric cells, which skip the formula guard. The caption row passes an empty
    // list, and value(i) then yields false, so captions are guarded like text.
    auto writeRow = [&](const QStringList &cells, bool title, const QList<bool> &right) {
        switch (format) {
        case FileFormat::Txt:
            for (int i = 0; i < n; ++i) {
                if (i)
                    out += '\t';
                out += oneLine(right.value(i) ? cells[i] : guardFormula(cells[i])).toUtf8();
            }
            out += "\r\n";
            break;
        case FileFormat::Csv:
            for (int i = 0; i < n; ++i) {
                if (i)
                    out += ',';
                // The guard runs before the quoting, so the apostrophe lands inside the quotes:
                // =a,b becomes "'=a,b".
                appendCsv(out, right.value(i) ? cells[i] : guardFormula(cells[i]));
            }
            out += "\r\n";
            break;
        case FileFormat::Htm:
            out += "<tr>";
            for (int i = 0; i < n; ++i) {
                // Here a formula-like text gets a cell style instead of an apostrophe, so the page
                // shows the text unaltered.
                if (title)
                    out += "<th>";
                else if (right.value(i))
                    out += "<td align=\"right\">";
                else if (guardFormula(cells[i]) != cells[i])
                    out += "<td style=\"mso-number-format:'\\@'\">"; // text, not a formula
                else
                    out += "<td>";
                out += cells[i].toHtmlEscaped().toUtf8();
                out += title ? "</th>" : "</td>";
            }
            out += "</tr>\n";
            break;
        case FileFormat::Rtf:
            rtfRowStart();
            for (int i = 0; i < n; ++i) {
                if (title)
                    out += "\\b ";
                appendRtf(out, cells[i]);
                out += title ? "\\b0\\cell " : "\\cell ";
            }
            out += "\\row\n";
            break;
        default:
            break;
        }
        flush(false);
    };

    // The prologue has to be the first bytes of the file, ahead of the captions. A format not
    // handled here throws before the database is queried, so writeRow's default branch is not
    // reached.
    switch (format) {
    case FileFormat::Txt:
    case FileFormat::Csv:
        out += "\xEF\xBB\xBF";
        break;
    case FileFormat::Htm:
        out +=
            "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n</head>\n"
            "<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n";
        break;
    case FileFormat::Rtf:
        // The group opened by this first brace is closed after the last row.
        out += "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0\\fs20\n";
        break;
    default:
        throw Error(QStringLiteral("不支持的文件格式"));
    }
    QStringList cells;
    for (const ExportColumn &c : src.columns)
        cells << c.caption;
    writeRow(cells, true, {});

    RowReader reader(db, src.sql, src.params, -1, 16384, src.keyed, src.fields);
    const QList<int> idx = exportFieldIndexes(reader, src);
    QList<int> types;
    for (int i : idx)
        types << (i >= 0 ? reader.fields().field(i).metaType().id() : int(QMetaType::Int));
    qint64 k = 0;
    QList<bool> right(n);
    while (reader.next()) {
        cells.clear();
        for (int c = 0; c < n; ++c) {
            if (src.columns[c].field.isEmpty()) {
                cells << QString::number(k + 1);
                right[c] = true;
                continue;
            }
            // A missing field gives an invalid value, which has no numeric type and so is not
            // right-aligned. Unlike the .xls writer, this one applies the column's displayFormat.
            const QVariant v = idx[c] >= 0 ? normalizedValue(reader.value(idx[c]), types[c]) : QVariant();
            cells << gridDisplayText(v, src.columns[c].displayFormat);
            // Judged per row by the value after normalizing, not by the column's declared type.
            right[c] = isIntegerType(v.metaType().id()) || isFloatType(v.metaType().id());
        }
        writeRow(cells, false, right);
        ++k;
        if (progress) {
            progress->rows.store(k, std::memory_order_relaxed);
            if (progress->cancel.load(std::memory_order_relaxed))
                throw ExportCancelled{};
        }
    }
    if (format == FileFormat::Htm)
        out += "</table>\n</body>\n</html>\n";
    else if (format == FileFormat::Rtf)
        out += "}\n";
    // Forced, since the tail is usually below the threshold; it has to reach the file before
    // commit().
    flush(true);
    if (!ok || !file.commit())
        throw Error(cannotWrite(path, file.errorString()));
    setDocumentPermissions(path);
    return {k, 0, 1};
}

} // namespace tv
