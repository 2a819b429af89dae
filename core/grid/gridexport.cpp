/*
 * Turns the list a grid shows into a spreadsheet, text, web or rich text file. An entry point asks
 * for the path and settles the format, then exportSourceOf copies the statement, parameters and
 * columns out of the grid. runExport hands that copy to work on another connection and returns
 * once the work has ended, and writeFormat picks the writer there. A cancelled export and a
 * refused question both come back as false with an empty message, so callers show a box only when
 * there is text. After a success the result is described and its folder or the workbook opened.
 */
#include "core/grid/gridexport.h"
#include "core/data/dbhouse.h"
#include "core/export/exportrows.h"
#include "core/grid/grid.h"
#include "core/grid/batch.h"
#include "core/grid/gridmodel.h"
#include "core/grid/sideconnection.h"
#include "core/ui/ui.h"

#include <QAtomicInt>
#include <algorithm>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QSqlError>
#include <QThread>
#include <QTimer>

namespace tv {

namespace {
// The text gives the sheet's full 65536 rows, while acceptsRows compares data rows, of which
// 65,535 fit.
const QString kTooManyRows = QStringLiteral("需要导出的数据过大，Excel最大只能容纳65536行,是否还要继续？");
const QString kAsk = QStringLiteral("询问");

UrlOpener &opener()
{
    // Built on first use, so it is ready whatever the start-up order; returning a reference lets
    // setUrlOpener replace it in place.
    static UrlOpener o;
    return o;
}


// Writes the rows in the format `format` names: .xls at most its 65,535 rows, every other
// format every row.
ExportWritten writeFormat(const QSqlDatabase &db, const ExportSource &src, const QString &path, FileFormat format,
                          ExportProgress *progress)
{
    if (format == FileFormat::Xls)
        return writeXlsFile(db, src, path, kMaxSheetDataRows, progress);
    // The -1 in the row limit's place means no limit.
    if (format == FileFormat::Xlsx)
        return writeXlsxFile(db, src, path, -1, progress);
    return writeTextFile(db, src, path, format, progress);
}

// Only the .xls format stops at 65,535 rows: asked before a longer list is written to it.
bool acceptsRows(QWidget *parent, FileFormat format, qint64 rows)
{
    // The question comes last in the chain, so it appears only when needed: an .xls of 65,535 rows
    // passes silently, one of 65,536 asks, and .xlsx does not ask at any length.
    return format != FileFormat::Xls || rows <= kMaxSheetDataRows || ui::question(parent, kTooManyRows, kAsk);
}

// The rows of the list the export writes in `format`, for its progress bar.
qint64 rowsToWrite(FileFormat format, qint64 listed)
{
    // Keeps the bar's end reachable: for 70,000 listed rows it is 65,535 in .xls and 70,000 in the
    // other formats.
    return format == FileFormat::Xls ? std::min(listed, kMaxSheetDataRows) : listed;
}
} // namespace

void setUrlOpener(UrlOpener o)
{
    opener() = std::move(o);
}

bool hasUrlLauncher()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt's desktop services on X11 and Wayland hand the URL to xdg-open; without it they only
    // print a warning.
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
#else
    return true;
#endif
}

bool openUrl(const QUrl &url)
{
    // A replaced opener gets the URL without the launcher check, and the call counts as opened
    // whatever it does with it.
    if (opener()) {
        opener()(url);
        return true;
    }
    return hasUrlLauncher() && QDesktopServices::openUrl(url);
}

// Copies out all the writer needs, so the work on the other connection does not have to touch the
// grid.
ExportSource exportSourceOf(const TGrid *grid, int firstColumn, SheetLayout layout)
{
    ExportSource src;
    src.connectionName = grid->database().connectionName();
    src.sql = grid->selectStatement(true);
    if (const GridModel *model = grid->gridModel()) {
        // An empty key list means the order cannot be followed by key. The statement comes without
        // its order by, since keysetKeys carries the order separately.
        src.keyed.keys = model->keysetKeys();
        src.keyed.sql = model->statement(false);
    }
    src.params = grid->params();
    src.rowCount = grid->rowCount();
    const QList<GridColumn> &cols = grid->columns();
    int packed = 0;
    // A negative firstColumn counts as 0; one past the last column gives a source with no columns.
    for (int i = std::max(0, firstColumn); i < cols.size(); ++i) {
        if (!cols[i].visible)
            continue;
        ExportColumn c;
        c.field = cols[i].field;
        c.caption = cols[i].caption;
        // With columns 0 to 3 and column 1 hidden, GridIndex places the rest in sheet columns 0, 2
        // and 3 and leaves a gap, while Packed places them in 0, 1 and 2.
        c.sheetColumn = layout == SheetLayout::GridIndex ? i : packed++;
        c.displayFormat = cols[i].displayFormat;
        c.width = cols[i].width;
        src.columns << c;
    }
    // Read by key, only the written columns the statement has and the keys are read; a column
    // the statement lacks stays empty as before.
    if (const GridModel *model = grid->gridModel(); model && !src.keyed.keys.isEmpty()) {
        const QSqlRecord has = model->recordTemplate();
        // Names are compared without case, so a field shown in two columns is listed once.
        QStringList fields;
        for (const ExportColumn &c : std::as_const(src.columns))
            if (has.indexOf(c.field) >= 0 && !fields.contains(c.field, Qt::CaseInsensitive))
                fields << c.field;
        // The sort keys are added even when their columns are hidden, because reading on from a
        // row needs their values.
        for (const keyset::Key &k : std::as_const(src.keyed.keys))
            if (!fields.contains(k.field, Qt::CaseInsensitive))
                fields << k.field;
        // All or nothing: one name that is no plain identifier, or a key the statement lacks,
        // leaves src.fields unset.
        if (std::all_of(fields.cbegin(), fields.cend(), [&](const QString &f) {
                return isSqlIdentifier(f) && has.indexOf(f) >= 0;
            }))
            src.fields = fields;
    }
    return src;
}

bool runExport(QWidget *parent, const QString &connectionName, qint64 total,
               const std::function<void(const QSqlDatabase &, ExportProgress &)> &work, QString *error)
{
    // Shared with the running work: it counts rows here, the bar reads them, and the cancel button
    // sets the flag. The lambdas hold it by reference, which is sound because the call below
    // returns only after the work has ended.
    ExportProgress progress;
    QString failure;
    bool cancelled = false;
    try {
        runOffWindowThread(
            parent, connectionName, QStringLiteral("导出"), QStringLiteral("正在导出数据..."), total,
            [&](const QSqlDatabase &db) { work(db, progress); }, [&] { return progress.rows.load(); },
            [&] { progress.cancel = true; });
    } catch (const ExportCancelled &) {
        // Kept apart from a failure, so the caller gets false with an empty message.
        cancelled = true;
    } catch (const Error &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // Written on success too, which clears any older text.
    if (error)
        *error = failure;
    return !cancelled && failure.isEmpty();
}

bool exportGridToFile(TGrid *grid, const QString &path, QString *error, ExportWritten *written)
{
    if (error)
        error->clear();
    // Cleared before the first return, so a refused export does not leave the caller with earlier
    // figures.
    if (written)
        *written = {};
    FileFormat format;
    if (!grid || !formatOfPath(path, &format)) {
        if (error)
            *error = QStringLiteral("不支持的文件格式：%1").arg(QFileInfo(path).suffix());
        return false;
    }
    // A "no" returns false with *error still empty, the same answer as a cancelled export.
    if (!acceptsRows(grid, format, grid->rowCount()))
        return false;
    const ExportSource src = exportSourceOf(grid, 0, SheetLayout::Packed);
    // Filled by the work and read after runExport returns; it keeps its initial values when the
    // writer throws.
    ExportWritten w;
    const bool ok = runExport(
        grid, src.connectionName, rowsToWrite(format, src.rowCount),
        [&](const QSqlDatabase &db, ExportProgress &p) { w = writeFormat(db, src, path, format, &p); }, error);
    if (written)
        *written = w;
    return ok;
}

bool exportGridToFile(TGrid *grid, const QString &path, QString *error, qint64 *cutCells)
{
    ExportWritten w;
    const bool ok = exportGridToFile(grid, path, error, &w);
    if (cutCells)
        *cutCells = w.cutCells;
    return ok;
}

namespace {
// Shared body of the .xls exports. firstColumn is a grid index, and columns before it are left
// out.
void exportBiff(TGrid *grid, int firstColumn)
{
    if (!grid || grid->rowCount() == 0)
        return;
    QString filter;
    QString path = ui::saveFileName(grid, QStringLiteral("导出Excel"), QString(),
                                    QStringLiteral("Excel 文件 (*.xls)"), &filter);
    if (path.trimmed().isEmpty())
        return;
    // The file holds what its name says: a name the operator gave another export format
    // (".xlsx", ".csv") gets that format, any other name gets ".xls".
    path = withFilterSuffix(path, filter);
    // Given a value first because the result of formatOfPath is not checked here.
    FileFormat format = FileFormat::Xls;
    formatOfPath(path, &format);
    if (!acceptsRows(grid, format, grid->rowCount()))
        return;
    const ExportSource src = exportSourceOf(grid, firstColumn, SheetLayout::GridIndex);
    // Becomes null if the grid is destroyed during the export, so the steps afterwards test it or
    // pass a null parent instead of a dead widget.
    QPointer<TGrid> g(grid);
    QString failure;
    ExportWritten written;
    const bool ok = runExport(
        grid, src.connectionName, rowsToWrite(format, src.rowCount),
        [&](const QSqlDatabase &db, ExportProgress &p) { written = writeFormat(db, src, path, format, &p); },
        &failure);
    if (!ok) {
        // No text means the operator cancelled, and that ends without a box.
        if (!failure.isEmpty())
            ui::error(g, failure);
        return;
    }
    if (g)
        g->setCurrentRowIndex(0);
    ui::information(g, exportDoneMessage(format, written, src.rowCount));
    openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

bool exportWorkbook(TGrid *grid, int firstColumn)
{
    if (!grid)
        return false;
    QString path = ui::saveFileName(nullptr, QStringLiteral("导出Excel"), QString(),
                                    QStringLiteral("Excel文件(*.xlsx)"));
    if (path.trimmed().isEmpty())
        return true;
    // "list.xls" becomes "list.xlsx", and "list.csv" becomes "list.csv.xlsx": the content is a
    // workbook whatever name was typed.
    if (path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        path += QLatin1Char('x');
    else if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    // Tested on the final name, which may differ from the one picked in the dialog.
    if (QFileInfo::exists(path) && !ui::question(nullptr, QStringLiteral("该文件已经存在，要覆盖吗？"), kAsk))
        return false;
    const ExportSource src = exportSourceOf(grid, firstColumn, SheetLayout::Packed);
    QPointer<TGrid> g(grid);
    QString failure;
    ExportWritten written;
    const bool ok = runExport(
        grid, src.connectionName, src.rowCount,
        [&](const QSqlDatabase &db, ExportProgress &p) { written = writeFormat(db, src, path, FileFormat::Xlsx, &p); },
        &failure);
    if (!ok) {
        if (!failure.isEmpty())
            ui::error(g, failure);
        return false;
    }
    // Said as every export says it; then the workbook opens in the spreadsheet program.
    ui::information(g, exportDoneMessage(FileFormat::Xlsx, written, src.rowCount));
    openUrl(QUrl::fromLocalFile(path));
    return true;
}
} // namespace

bool ExportGridAsFile(TGrid *grid, const QString &folder)
{
    if (!grid || grid->rowCount() == 0)
        return false;
    struct Choice {
        const char *suffix;
        QString filter;
    };
    // The first entry is also the fallback when the dialog reports a filter that is not in this
    // list.
    const QList<Choice> choices{{"xls", QStringLiteral("Excel 文档 (*.xls)")},
                                {"txt", QStringLiteral("文本文件 (*.txt)")},
                                {"csv", QStringLiteral("逗号分隔文件 (*.csv)")},
                                {"htm", QStringLiteral("网页文件 (*.htm)")},
                                {"rtf", QStringLiteral("Word 文档 (*.rtf)")}};
    QStringList filters;
    for (const Choice &c : choices)
        filters << c.filter;
    QString chosen;
    QString path = ui::saveFileName(grid, QStringLiteral("导出"), folder, filters.join(QStringLiteral(";;")), &chosen);
    if (path.trimmed().isEmpty())
        return false;
    // A name typed with the suffix of a format written here keeps it and gets that format; any
    // other name gets the suffix of the chosen filter.
    path = withFilterSuffix(path, filters.contains(chosen) ? chosen : filters.constFirst());
    if (QFileInfo::exists(path) &&
        !ui::question(grid, QStringLiteral("文件名已存在，是否覆盖   "), QStringLiteral("提示")))
        return false;
    QPointer<TGrid> g(grid);
    QString error;
    ExportWritten written;
    // Taken before the export, as the grid may be gone by the time the closing message needs the
    // length.
    const qint64 listed = grid->rowCount();
    // The question about a list too long for .xls is asked inside this call, after the one about
    // replacing the file.
    if (!exportGridToFile(grid, path, &error, &written)) {
        if (!error.isEmpty())
            ui::error(g, error, QStringLiteral("错误"));
        return false;
    }
    FileFormat format = FileFormat::Xls;
    formatOfPath(path, &format);
    ui::information(g, QStringLiteral("导出成功  ") + exportNotes(format, written, listed), QStringLiteral("提示"));
    openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    return true;
}

void ExportGridToXls(TGrid *grid)
{
    exportBiff(grid, 0);
}
void ExportDBGridToXls(TGrid *grid)
{
    exportBiff(grid, 0);
}
// Starts at grid column 1, and as columns keep their grid index, sheet column 0 stays unused.
void ExportDBGridToXlsSkipFirstColumn(TGrid *grid)
{
    exportBiff(grid, 1);
}
bool ExportDBGridToExcel(TGrid *grid)
{
    return exportWorkbook(grid, 0);
}
// Starts at grid column 1, but packed, so the first visible column from there lands in sheet
// column 0.
bool ExportDBGridToExcelSkipFirstColumn(TGrid *grid)
{
    return exportWorkbook(grid, 1);
}

} // namespace tv
