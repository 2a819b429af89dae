/*
 * Exports the rows behind a grid to a spreadsheet, text, HTML or RTF file. The grid is first
 * reduced to an ExportSource, a copy of its statement, parameters and columns, and runExport then
 * works from that copy on a second thread with its own database connection, while the calling
 * thread shows progress in a local event loop. The .xls and text writers query the rows again
 * rather than read them from the grid, and replace the target file only when everything has been
 * written.
 */
#include "export.h"
#include "biff.h"
#include "dbhouse.h"
#include "exportrows.h"
#include "grid.h"
#include "gridmodel.h"
#include "ui.h"

#include <QAtomicInt>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlField>
#include <QThread>
#include <QTimer>

namespace tv {

namespace {
const QString kTooManyRows = QStringLiteral("需要导出的数据过大，Excel最大只能容纳65536行,是否还要继续？");
const QString kAsk = QStringLiteral("询问");

UrlOpener &opener()
{
    static UrlOpener o;
    return o;
}

// Numbers the worker connections, so that two exports running at once don't share a connection
// name.
QAtomicInt g_connections;

bool isIntegerType(int t)
{
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int t)
{
    return t == QMetaType::Double || t == QMetaType::Float;
}

QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("文件无法写入：%1\n%2").arg(QDir::toNativeSeparators(path), why);
}
} // namespace

void setUrlOpener(UrlOpener o)
{
    opener() = std::move(o);
}

void openUrl(const QUrl &url)
{
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

// Looks at the part after the last dot, in any letter case. On false, *format keeps its old value,
// which exportBiff relies on for its default; a null format only asks whether the suffix is known.
bool formatOfPath(const QString &path, FileFormat *format)
{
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
    if (format)
        *format = f;
    return true;
}

// Adds the suffix of the filter's first pattern unless the name already ends in an export format.
// With "Excel files (*.xls)", "report" becomes "report.xls", "report.csv" stays, and "v1.2"
// becomes "v1.2.xls" because "2" is no known suffix.
QString withFilterSuffix(const QString &path, const QString &filter)
{
    if (formatOfPath(path, nullptr))
        return path;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? path + QLatin1Char('.') + m.captured(1).toLower() : path;
}

QString exportDoneMessage(FileFormat format, qint64 cutCells)
{
    QString text = QStringLiteral("数据导出完毕！");
    if (cutCells > 0 && format == FileFormat::Xls)
        text += QStringLiteral("\n有%1个单元格超过255字节，已截断。").arg(cutCells);
    else if (cutCells > 0 && format == FileFormat::Xlsx)
        text += QStringLiteral("\n有%1个单元格超过%2个字符，已截断。").arg(cutCells).arg(kMaxXlsxCellChars);
    return text;
}

namespace {
// Writes the rows in the format `format` names; returns how many cells were cut.
qint64 writeFormat(const QSqlDatabase &db, const ExportSource &src, const QString &path, FileFormat format,
                   qint64 maxRows, ExportProgress *progress)
{
    if (format == FileFormat::Xls)
        return writeXlsFile(db, src, path, maxRows, progress);
    if (format == FileFormat::Xlsx)
        return writeXlsxFile(db, src, path, maxRows, progress);
    // The text formats have no sheet limit and shorten no cells, so maxRows isn't passed on and
    // the count is 0.
    writeTextFile(db, src, path, format, progress);
    return 0;
}
} // namespace

// Copies what the worker needs, so that the export doesn't touch the grid from another thread. If
// column 1 of columns 0 to 2 is hidden, GridIndex puts the visible ones at sheet columns 0 and 2,
// and Packed at 0 and 1.
ExportSource exportSourceOf(const TGrid *grid, int firstColumn, SheetLayout layout)
{
    ExportSource src;
    src.connectionName = grid->database().connectionName();
    src.sql = grid->selectStatement(true);
    src.params = grid->params();
    src.rowCount = grid->rowCount();
    const QList<GridColumn> &cols = grid->columns();
    int packed = 0;
    for (int i = std::max(0, firstColumn); i < cols.size(); ++i) {
        if (!cols[i].visible)
            continue;
        ExportColumn c;
        c.field = cols[i].field;
        c.caption = cols[i].caption;
        c.sheetColumn = layout == SheetLayout::GridIndex ? i : packed++;
        c.displayFormat = cols[i].displayFormat;
        c.width = cols[i].width;
        src.columns << c;
    }
    return src;
}

// Gives each column its position in the query result. -1 stands both for a column without a field,
// which shows the row number, and for a field the query doesn't return, so the writers also look
// at field.isEmpty().
QList<int> exportFieldIndexes(const RowReader &reader, const ExportSource &src)
{
    QList<int> idx;
    for (const ExportColumn &c : src.columns)
        idx << (c.field.isEmpty() ? -1 : reader.fields().indexOf(c.field));
    return idx;
}

qint64 writeXlsFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, qint64 maxRows,
                    ExportProgress *progress)
{
    const qint64 max = maxRows < 0 ? kMaxSheetDataRows : std::min(maxRows, kMaxSheetDataRows);
    // QSaveFile writes to a temporary file until commit(), so an exception below leaves an
    // existing file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(cannotWrite(path, file.errorString()));
    XlsWriter w(&file);
    w.begin();
    w.writeFormat(QByteArrayLiteral("yyyy-mm-dd hh:mm:ss"));
    // A cell the format cannot hold (row or column past 16 bits) fails the export.
    auto check = [&](bool written, int row, int col) {
        if (!written)
            throw Error(cannotWrite(path, QStringLiteral("第%1行第%2列").arg(row + 1).arg(col + 1)));
    };
    for (const ExportColumn &c : src.columns)
        check(w.writeLabel(0, c.sheetColumn, c.caption), 0, c.sheetColumn);
    RowReader reader(db, src.sql, src.params, max);
    const QList<int> idx = exportFieldIndexes(reader, src);
    QList<int> types;
    for (int i : idx)
        types << (i >= 0 ? reader.fields().field(i).metaType().id() : int(QMetaType::Int));
    qint64 k = 0;
    while (reader.next()) {
        // Row 0 holds the captions, so the first record (k = 0) goes to row 1 and also carries the
        // row number 1.
        const int row = int(k + 1);
        for (int c = 0; c < src.columns.size(); ++c) {
            const int col = src.columns[c].sheetColumn;
            if (idx[c] == -1 && src.columns[c].field.isEmpty()) {
                check(w.writeInteger(row, col, k + 1), row, col);
                continue;
            }
            const QVariant v = idx[c] >= 0 ? reader.value(idx[c]) : QVariant();
            int t = types[c];
            // When the column declares no usable type, each row's value decides for itself.
            if (t == QMetaType::UnknownType || t == QMetaType::QVariant)
                t = v.metaType().id();
            bool written;
            // A null in a numeric column is written as 0; in other columns it goes through the
            // display text.
            if (isIntegerType(t))
                written = w.writeInteger(row, col, v.isNull() ? 0 : v.toLongLong());
            else if (isFloatType(t))
                written = w.writeNumber(row, col, v.isNull() ? 0.0 : v.toDouble());
            else
                written = w.writeLabel(row, col, gridDisplayText(normalizedValue(v, t)));
            check(written, row, col);
        }
        ++k;
        if (progress) {
            // Relaxed order is enough: the counter only feeds the progress bar and the flag only
            // asks to stop, so no other data depends on them.
            progress->rows.store(k, std::memory_order_relaxed);
            if (progress->cancel.load(std::memory_order_relaxed))
                throw ExportCancelled{};
        }
    }
    // close() has to come first, since it pushes the last buffered records into the file that
    // commit() then puts in place.
    if (!w.close() || !file.commit())
        throw Error(cannotWrite(path, file.errorString()));
    return w.cutLabels();
}

namespace {
// Quotes a field only when it needs it, doubling inner quotes: a"b,c is written as "a""b,c".
void appendCsv(QByteArray &out, const QString &text)
{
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
    // Parsed in the C locale, so the answer doesn't depend on the machine: "-5" stays as it is,
    // "-5+2" gets the apostrophe.
    bool number = false;
    QLocale::c().toDouble(text, &number);
    return number ? text : QLatin1Char('\'') + text;
}

QString oneLine(QString s)
{
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}
} // namespace

void writeTextFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, FileFormat format,
                   ExportProgress *progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(cannotWrite(path, file.errorString()));
    QByteArray out;
    out.reserve(1 << 17);
    bool ok = true;
    // Writes once more than 65536 bytes have gathered, or when forced. After a failed write ok
    // stays false and the error is raised at the end; the buffer is emptied regardless, so it
    // doesn't keep growing.
    auto flush = [&](bool force) {
        if (force || out.size() > (1 << 16)) {
            if (ok && file.write(out) != out.size())
                ok = false;
            out.clear();
        }
    };
    const int n = int(src.columns.size());
    // Right edges of the cells, added up from the left, because \cellx takes a position and not a
    // width. Widths 100 and 10 give 100 * 15 = 1500 and 1500 + 20 * 15 = 1800, the 10 being raised
    // to 20.
    QList<int> twips;
    int x = 0;
    for (const ExportColumn &c : src.columns)
        twips << (x += std::max(20, c.width) * 15);
    auto rtfRowStart = [&] {
        out += "\\trowd\\trgaph60";
        for (int t : twips)
            out += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                   QByteArray::number(t);
        out += "\\pard\\intbl ";
    };
    // right marks the numeric cells, which are exempt from the formula guard. value(i) gives false
    // past the end of the list, so the caption row can pass an empty list and still have its texts
    // guarded.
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
                appendCsv(out, right.value(i) ? cells[i] : guardFormula(cells[i]));
            }
            out += "\r\n";
            break;
        case FileFormat::Htm:
            out += "<tr>";
            for (int i = 0; i < n; ++i) {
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
        out += "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0\\fs20\n";
        break;
    default:
        throw Error(QStringLiteral("不支持的文件格式"));
    }
    QStringList cells;
    for (const ExportColumn &c : src.columns)
        cells << c.caption;
    writeRow(cells, true, {});

    RowReader reader(db, src.sql, src.params);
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
            const QVariant v = idx[c] >= 0 ? normalizedValue(reader.value(idx[c]), types[c]) : QVariant();
            cells << gridDisplayText(v, src.columns[c].displayFormat);
            // Taken from the value after normalising and not from the column, so alignment and
            // guard follow what this cell really holds.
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
    flush(true);
    if (!ok || !file.commit())
        throw Error(cannotWrite(path, file.errorString()));
}

// Runs work on a new thread and returns when it has ended, keeping the interface alive meanwhile.
// false with an empty *error means the operator cancelled. work has to stay off widgets, since it
// runs outside the GUI thread.
bool runExport(QWidget *parent, const QString &connectionName, qint64 total,
               const std::function<void(const QSqlDatabase &, ExportProgress &)> &work, QString *error)
{
    // The worker writes these locals by reference. failure and cancelled are plain variables, so
    // this thread reads them only after wait().
    ExportProgress progress;
    QString failure;
    bool cancelled = false;
    auto body = [&] {
        const QString name = QStringLiteral("tv_export_%1").arg(g_connections.fetchAndAddRelaxed(1));
        {
            // A QSqlDatabase connection may be used only in the thread that made it, hence the
            // clone. The inner scope destroys db before removeDatabase(), which must not find the
            // connection still in use.
            QSqlDatabase db = QSqlDatabase::cloneDatabase(connectionName, name);
            if (!db.isValid() || !db.open()) {
                failure = db.lastError().text();
                if (failure.trimmed().isEmpty())
                    failure = QStringLiteral("数据库没有连接");
            } else {
                if (!isPostgres(db))
                    prepareSqlite(db);
                try {
                    // An exception that left the thread body would end the program, so the
                    // handlers turn it into a flag or a message.
                    work(db, progress);
                } catch (const ExportCancelled &) {
                    cancelled = true;
                } catch (const Error &e) {
                    failure = e.message();
                } catch (const std::exception &e) {
                    failure = QString::fromLocal8Bit(e.what());
                }
                forgetStatements(db);
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    };

    QThread *thread = QThread::create(body);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    // The parent owns the dialog and can be destroyed while the loop runs; QPointer tells whether
    // the dialog still exists. The total is squeezed into the int range of the progress bar.
    QPointer<QProgressDialog> dialog =
        new QProgressDialog(QStringLiteral("正在导出数据..."), QStringLiteral("取消"), 0,
                            int(std::clamp<qint64>(total, 0, INT_MAX)), parent);
    dialog->setWindowTitle(QStringLiteral("导出"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(500);
    // Otherwise the dialog would close itself on reaching the total, while the worker still has
    // the file to finish.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!dialog)
            return;
        // The worker sees the flag after its current row. The row count is held to the maximum
        // because the query can return more rows than the grid had counted.
        if (dialog->wasCanceled())
            progress.cancel = true;
        else
            dialog->setValue(int(std::min<qint64>(progress.rows.load(), dialog->maximum())));
    });
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    thread->start();
    timer.start();
    if (!thread->isFinished())
        loop.exec();
    // finished is sent shortly before the thread really ends, and a QThread must not be deleted
    // while it is running.
    thread->wait();
    QGuiApplication::restoreOverrideCursor();
    delete thread;
    timer.stop();
    delete dialog.data();

    if (error)
        *error = failure;
    return !cancelled && failure.isEmpty();
}

// Needs a path with a known suffix, as it adds none. Like runExport it returns false with an empty
// *error when the operator backs out, here also by refusing the row limit.
bool exportGridToFile(TGrid *grid, const QString &path, QString *error, qint64 *cutCells)
{
    if (error)
        error->clear();
    if (cutCells)
        *cutCells = 0;
    FileFormat format;
    if (!grid || !formatOfPath(path, &format)) {
        if (error)
            *error = QStringLiteral("不支持的文件格式：%1").arg(QFileInfo(path).suffix());
        return false;
    }
    qint64 max = -1;
    if ((format == FileFormat::Xls || format == FileFormat::Xlsx) && grid->rowCount() > kMaxSheetDataRows) {
        if (!ui::question(grid, kTooManyRows, kAsk))
            return false;
        max = kMaxSheetDataRows;
    }
    const ExportSource src = exportSourceOf(grid, 0, SheetLayout::Packed);
    const qint64 total = max < 0 ? src.rowCount : std::min(max, src.rowCount);
    qint64 cut = 0;
    const bool ok = runExport(
        grid, src.connectionName, total,
        [&](const QSqlDatabase &db, ExportProgress &p) { cut = writeFormat(db, src, path, format, max, &p); },
        error);
    if (cutCells)
        *cutCells = cut;
    return ok;
}

namespace {
// Saves under the name the operator picks and then opens the folder, not the file. In an .xls file
// the columns keep their grid positions, so hidden ones leave empty sheet columns.
void exportBiff(TGrid *grid, int firstColumn)
{
    if (!grid || grid->rowCount() == 0)
        return;
    QString filter;
    QString path = ui::saveFileName(grid, QStringLiteral("导出Excel"), QString(),
                                    QStringLiteral("Excel files (*.xls)"), &filter);
    if (path.trimmed().isEmpty())
        return;
    // The file holds what its name says: a name the operator gave another export format
    // (".xlsx", ".csv") gets that format, any other name gets ".xls".
    path = withFilterSuffix(path, filter);
    FileFormat format = FileFormat::Xls;
    formatOfPath(path, &format);
    if (grid->rowCount() > kMaxSheetDataRows && !ui::question(grid, kTooManyRows, kAsk))
        return;
    const ExportSource src = exportSourceOf(grid, firstColumn, SheetLayout::GridIndex);
    const qint64 max = format == FileFormat::Xls || format == FileFormat::Xlsx ? kMaxSheetDataRows : -1;
    // runExport runs an event loop, in which the grid can be destroyed; g turns null then, while
    // src holds copies.
    QPointer<TGrid> g(grid);
    QString failure;
    qint64 cut = 0;
    const bool ok = runExport(
        grid, src.connectionName, max < 0 ? src.rowCount : std::min(src.rowCount, max),
        [&](const QSqlDatabase &db, ExportProgress &p) { cut = writeFormat(db, src, path, format, max, &p); },
        &failure);
    if (!ok) {
        if (!failure.isEmpty())
            ui::error(g, failure);
        return;
    }
    if (g)
        g->setCurrentRowIndex(0);
    ui::information(g, exportDoneMessage(format, cut));
    openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// Returns true also when the operator leaves the file dialog without a name; false stands for a
// missing grid, a refused question, a cancelled run or an error.
bool exportWorkbook(TGrid *grid, int firstColumn)
{
    if (!grid)
        return false;
    if (grid->rowCount() > kMaxSheetDataRows && !ui::question(grid, kTooManyRows, kAsk))
        return false;
    QString path = ui::saveFileName(nullptr, QStringLiteral("导出Excel"), QString(),
                                    QStringLiteral("Excel文件(*.xlsx)"));
    if (path.trimmed().isEmpty())
        return true;
    // "a.xls" becomes "a.xlsx" and "a.csv" becomes "a.csv.xlsx": the result is a workbook whatever
    // was typed.
    if (path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        path += QLatin1Char('x');
    else if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    // Asked here because the suffix may have been changed after the dialog, so the file to be
    // replaced can differ from the one chosen there.
    if (QFileInfo::exists(path) && !ui::question(nullptr, QStringLiteral("该文件已经存在，要覆盖吗？"), kAsk))
        return false;
    const ExportSource src = exportSourceOf(grid, firstColumn, SheetLayout::Packed);
    QPointer<TGrid> g(grid);
    QString failure;
    qint64 cut = 0;
    const bool ok = runExport(
        grid, src.connectionName, std::min(src.rowCount, kMaxSheetDataRows),
        [&](const QSqlDatabase &db, ExportProgress &p) {
            cut = writeXlsxFile(db, src, path, kMaxSheetDataRows, &p);
        },
        &failure);
    if (!ok) {
        if (!failure.isEmpty())
            ui::error(g, failure);
        return false;
    }
    // The workbook opens in the spreadsheet program; only cut cells are worth a word first.
    if (cut > 0)
        ui::warning(g, exportDoneMessage(FileFormat::Xlsx, cut));
    openUrl(QUrl::fromLocalFile(path));
    return true;
}
} // namespace

void ExportGridToXls(TGrid *grid)
{
    exportBiff(grid, 0);
}
void ExportDBGridToXls(TGrid *grid)
{
    exportBiff(grid, 0);
}
// Grid column 1 keeps sheet column 1, so the first column of an .xls sheet stays empty.
void ExportDBGridToXlsSkipFirstColumn(TGrid *grid)
{
    exportBiff(grid, 1);
}
bool ExportDBGridToExcel(TGrid *grid)
{
    return exportWorkbook(grid, 0);
}
// With the packed layout, the first visible column from grid column 1 on lands in sheet column 0.
bool ExportDBGridToExcelSkipFirstColumn(TGrid *grid)
{
    return exportWorkbook(grid, 1);
}

} // namespace tv
