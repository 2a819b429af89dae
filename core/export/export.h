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
// The closing message of an export: "数据导出完毕！", and how many cells were cut at the
// format's limit when any were.
QString exportDoneMessage(FileFormat format, qint64 cutCells);

// The BIFF2 rows of a spreadsheet: row 0 the captions, then at most this many data rows.
constexpr qint64 kMaxSheetDataRows = 65535;
// The most characters a workbook cell holds; longer texts are cut there.
constexpr int kMaxXlsxCellChars = 32767;

// The writers. They read the rows of `src` on `db` (at most `maxRows`, < 0 for all) and
// write `path`; they throw tv::Error with the message to show.
// .xls and .xlsx return how many cells were cut at the format's limit (kMaxLabelBytes of
// the BIFF2 writer, kMaxXlsxCellChars).
// .xls through the BIFF2 writer: integers as INTEGER (NUMBER outside 0..65535), floats as
// NUMBER, NULL numbers as 0, everything else as LABEL text.
qint64 writeXlsFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, qint64 maxRows,
                    ExportProgress *progress = nullptr);
// .xlsx: every cell text with the number format "@" (text); a libxlsxwriter failure throws
// with the row and column (numbered from 1) of the cell.
qint64 writeXlsxFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, qint64 maxRows,
                     ExportProgress *progress = nullptr);
// txt (tab-separated) and csv in UTF-8 with a byte-order mark, htm, rtf.
void writeTextFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, FileFormat format,
                   ExportProgress *progress = nullptr);

} // namespace tv
