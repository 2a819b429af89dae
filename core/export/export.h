#pragma once
// The export writers: they read every row of a list's statement on the connection they are
// given and write .xls (the built-in BIFF2 writer), .xlsx (libxlsxwriter) or txt, csv, htm
// and rtf. Files are written beside the target and renamed over it at the end, so a failed
// export leaves an existing file intact. They never ask or show anything; the prompts and
// the progress bar are the grid's (core/grid/gridexport.h).
#include "core/data/db.h"
#include "core/data/keyset.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace tv {

// One column of an export; an empty field writes the row number (1, 2, ...).
struct ExportColumn {
    QString field;
    QString caption;
    int sheetColumn = 0;
    QString displayFormat;
    int width = 80;
};

// What an export reads: the list's statement (with its ORDER BY) and the columns to write.
struct ExportSource {
    QString connectionName; // the grid's connection; the export opens a clone of it
    QString sql;
    Params params;
    QList<ExportColumn> columns;
    qint64 rowCount = 0; // as the grid counted them
    keyset::List keyed;  // the same list without its order, when it can be read by key
    // The statement's columns to read when it is read by key (the written ones and the keys;
    // empty: every column): a screen's statement selects whole rows and shows a few columns.
    QStringList fields;
};

// GridIndex: each grid column keeps its own index as sheet column (hidden and skipped
// columns leave theirs empty); Packed: the written columns side by side from 0.
enum class SheetLayout { GridIndex, Packed };
struct ExportProgress {
    std::atomic<qint64> rows{0};
    std::atomic<bool> cancel{false};
};

// Thrown inside a writer when the operator cancelled.
struct ExportCancelled {};

enum class FileFormat { Xls, Txt, Csv, Htm, Rtf, Xlsx };
// By the file's suffix (case-blind); false when it names no format.
bool formatOfPath(const QString &path, FileFormat *format);

// The path the operator typed, with the suffix of the chosen filter ("Excel (*.xls)") added
// when its own suffix names no export format ("租户" and "租户.2024" get ".xls").
QString withFilterSuffix(const QString &path, const QString &filter);
// The BIFF2 rows of a spreadsheet: row 0 the captions, then at most this many data rows.
constexpr qint64 kMaxSheetDataRows = 65535;
// The data rows of one workbook sheet (1,048,576 rows with the captions); a longer list goes
// on in further sheets, each with the captions in its first row.
constexpr qint64 kMaxXlsxSheetDataRows = 1048575;
// The most characters a workbook cell holds; longer texts are cut there.
constexpr int kMaxXlsxCellChars = 32767;

// What a writer wrote: the data rows, the cells cut at the format's limit, the sheets.
struct ExportWritten {
    qint64 rows = 0;
    qint64 cutCells = 0;
    int sheets = 1;
};

// The closing message of an export of a list of `listed` rows: "数据导出完毕！", then what the
// file does not hold as the list did: rows left out at the .xls limit, rows spread over
// several workbook sheets, cells cut at the format's limit.
QString exportDoneMessage(FileFormat format, const ExportWritten &written, qint64 listed);
// Those lines alone (each after a line break), empty when the file holds the list as shown.
QString exportNotes(FileFormat format, const ExportWritten &written, qint64 listed);

// Gives a written export the permissions a new file normally gets (0666 less the umask): an
// exported sheet is a document to pass on, unlike the program's own files.
// The umask is the one the program started under (setDocumentUmask, before the program narrows
// its own), else the process's.
void setDocumentPermissions(const QString &path);
void setDocumentUmask(unsigned mask);

// The writers. They read the rows of `src` on `db` (at most `maxRows`, < 0 for all) and
// write `path`; they throw tv::Error with the message to show.
// Each returns what it wrote; the cells cut are those past the format's limit (kMaxLabelBytes
// of the BIFF2 writer, kMaxXlsxCellChars).
// .xls through the BIFF2 writer: integers as INTEGER (NUMBER outside 0..65535), floats as
// NUMBER, NULL numbers as 0, everything else as LABEL text.
ExportWritten writeXlsFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, qint64 maxRows,
                           ExportProgress *progress = nullptr);
// .xlsx: every cell text with the number format "@" (text), `sheetRows` data rows a sheet (the
// sheets named Sheet1, Sheet2, ...); a libxlsxwriter failure throws with the row and column
// (numbered from 1) of the cell.
ExportWritten writeXlsxFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, qint64 maxRows,
                            ExportProgress *progress = nullptr, qint64 sheetRows = kMaxXlsxSheetDataRows);
// txt (tab-separated) and csv in UTF-8 with a byte-order mark, htm, rtf: every row.
ExportWritten writeTextFile(const QSqlDatabase &db, const ExportSource &src, const QString &path,
                            FileFormat format, ExportProgress *progress = nullptr);

} // namespace tv
