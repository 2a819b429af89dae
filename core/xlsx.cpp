// Workbooks written with libxlsxwriter: one sheet, the captions in the first row, every cell
// as text with the number format "@", rows streamed (constant memory mode).
#include "export.h"
#include "exportrows.h"
#include "gridmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlField>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace tv {

namespace {
QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("文件无法写入：%1\n%2").arg(QDir::toNativeSeparators(path), why);
}

// A workbook closed (and freed) on every path out.
struct Workbook {
    // Non-null only while a close is still owed; whoever closes it by hand must reset it, or the
    // destructor closes freed memory.
    lxw_workbook *wb = nullptr;
    ~Workbook()
    {
        if (wb)
            workbook_close(wb);
    }
};
} // namespace

void writeXlsxFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, qint64 maxRows,
                   ExportProgress *progress)
{
    const QFileInfo target(path);
    // A name of our own beside the target: the workbook is renamed over it when complete.
    QString temp;
    {
        // Sits in the target's own folder so that the final rename stays within one file system.
        QTemporaryFile t(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        // The file must outlive this object, which only reserves the name; Cleanup takes over the
        // removal.
        t.setAutoRemove(false);
        if (!t.open())
            throw Error(cannotWrite(path, t.errorString()));
        temp = t.fileName();
    }
    const QByteArray tempName = QFile::encodeName(temp);
    bool done = false;
    // Declared before the workbook and so destroyed after it: on a throw the workbook is closed
    // first, then its unfinished file is removed.
    struct Cleanup {
        const QString &file;
        bool &done;
        ~Cleanup()
        {
            if (!done)
                QFile::remove(file);
        }
    } cleanup{temp, done};

    lxw_workbook_options options{};
    // Constant memory mode writes each row out once the next begins, so rows must go in ascending
    // order, captions first.
    options.constant_memory = LXW_TRUE;
    Workbook book;
    book.wb = workbook_new_opt(tempName.constData(), &options);
    if (!book.wb)
        throw Error(cannotWrite(path, QStringLiteral("workbook")));
    lxw_worksheet *sheet = workbook_add_worksheet(book.wb, nullptr);
    lxw_format *text = workbook_add_format(book.wb);
    format_set_num_format(text, "@");
    // Grid widths are divided by 7 for sheet units with a floor of 8: 140 gives 20, while 40 gives
    // about 5.7 and becomes 8.
    for (int c = 0; c < src.columns.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(src.columns[c].sheetColumn), lxw_col_t(src.columns[c].sheetColumn),
                             std::max(8.0, src.columns[c].width / 7.0), nullptr);
    for (const ExportColumn &c : src.columns)
        worksheet_write_string(sheet, 0, lxw_col_t(c.sheetColumn), c.caption.toUtf8().constData(), text);

    RowReader reader(db, src.sql, src.params, maxRows);
    const QList<int> idx = exportFieldIndexes(reader, src);
    QList<int> types;
    // A column without a result field gets Int as a filler, keeping types parallel to src.columns.
    for (int i : idx)
        types << (i >= 0 ? reader.fields().field(i).metaType().id() : int(QMetaType::Int));
    qint64 k = 0;
    QByteArray bytes;
    while (reader.next()) {
        const lxw_row_t row = lxw_row_t(k + 1);
        for (int c = 0; c < src.columns.size(); ++c) {
            const lxw_col_t col = lxw_col_t(src.columns[c].sheetColumn);
            QVariant v;
            // An unnamed field is the running number, 1 on sheet row 1; a named field absent from
            // the result leaves v null and so a blank cell.
            if (src.columns[c].field.isEmpty())
                v = k + 1;
            else if (idx[c] >= 0)
                v = normalizedValue(reader.value(idx[c]), types[c]);
            if (v.isNull()) {
                worksheet_write_blank(sheet, row, col, text);
                continue;
            }
            bytes = gridDisplayText(v).toUtf8();
            worksheet_write_string(sheet, row, col, bytes.constData(), text);
        }
        ++k;
        if (progress) {
            progress->rows.store(k, std::memory_order_relaxed);
            if (progress->cancel.load(std::memory_order_relaxed))
                throw ExportCancelled{};
        }
    }
    // Closed by hand because the destructor drops the error code, and late write failures surface
    // here.
    const lxw_error err = workbook_close(book.wb);
    book.wb = nullptr;
    if (err != LXW_NO_ERROR)
        throw Error(cannotWrite(path, QString::fromUtf8(lxw_strerror(err))));
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw Error(cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno))));
    done = true;
}

} // namespace tv
