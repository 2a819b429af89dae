#pragma once
// The exports as the list screens run them: the file prompts, the questions, the progress
// bar, and the rows read on a connection of its own off the window thread.
#include "core/export/export.h"

#include <QUrl>
#include <functional>

class QWidget;

namespace tv {

class TGrid;

// Files and folders are opened with the desktop's default program (QDesktopServices),
// never through a command line, and only on a desktop that has a program to open them with
// (xdg-open): without one nothing is opened and nothing is said. False when nothing was
// opened. Tests replace the opener; {} restores QDesktopServices.
using UrlOpener = std::function<void(const QUrl &)>;
void setUrlOpener(UrlOpener opener);
bool openUrl(const QUrl &url);
bool hasUrlLauncher();

ExportSource exportSourceOf(const TGrid *grid, int firstColumn, SheetLayout layout);

// Runs `work` on its own connection (a clone of `connectionName`) off the window thread,
// with a progress bar under `parent`, and returns when it has ended: true when it
// succeeded, false with the message in *error when it failed, false with an empty *error
// when the operator cancelled.
bool runExport(QWidget *parent, const QString &connectionName, qint64 total,
               const std::function<void(const QSqlDatabase &, ExportProgress &)> &work, QString *error);

// The grid's own export (TGrid::exportToFile): the visible columns with their titles, in the
// format the path's suffix names: every row, except .xls, which holds 65,535 and asks first
// when the list is longer. *written receives what was written (*cutCells the cells cut).
bool exportGridToFile(TGrid *grid, const QString &path, QString *error, ExportWritten *written);
bool exportGridToFile(TGrid *grid, const QString &path, QString *error, qint64 *cutCells = nullptr);

// The export of a list screen that offers every format the grid writes: a save dialog in
// `folder` with the five formats (.xls, .txt, .csv, .htm, .rtf), the chosen format's suffix
// added unless the name ends in it (in any case), a question before an existing file is
// replaced, "导出成功  " when written (an error in a box titled "错误"), then the file's folder
// opened. Does nothing for an empty list; true when a file was written.
bool ExportGridAsFile(TGrid *grid, const QString &folder);

// The spreadsheet exports of the list screens. Each does nothing for an empty list. The
// workbook (.xlsx) holds every row; .xls asks first over 65,535 rows and writes that many; the
// closing message says what the file holds when it is not the list as shown.
void ExportGridToXls(TGrid *grid);
void ExportDBGridToXls(TGrid *grid);
void ExportDBGridToXlsSkipFirstColumn(TGrid *grid);
// True when a workbook was written or the operator cancelled the file dialog.
bool ExportDBGridToExcel(TGrid *grid);
bool ExportDBGridToExcelSkipFirstColumn(TGrid *grid);

} // namespace tv
