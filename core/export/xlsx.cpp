// Workbooks written with libxlsxwriter: the captions in the first row of each sheet, every cell
// as text with the number format "@", rows streamed (constant memory mode), a further sheet
// when one is full.
#include "core/export/export.h"
#include "core/data/fieldtext.h"
#include "core/export/exportrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlField>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <xlsxwriter.h>

namespace tv {

namespace {
QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("文件无法写入：%1\n%2").arg(QDir::toNativeSeparators(path), why);
}

constexpr int kBatchRows = 2048;

struct Batch {
    qint64 firstRow = 1;
    int rows = 0;
    std::vector<QByteArray> cells; // row by row
    std::vector<bool> blank;       // NULL values: a formatted blank cell
};

// Batches from the reading thread to the writing one, at most a few in flight.
class BatchPipe {
public:
    // False when the writing side gave up.
    bool push(Batch &&b)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_queue.size() < 4 || m_aborted; });
        if (m_aborted)
            return false;
        m_queue.push_back(std::move(b));
        m_ready.notify_one();
        return true;
    }
    bool pop(Batch &out)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_queue.empty() || m_finished || m_aborted; });
        if (m_aborted || m_queue.empty())
            return false;
        out = std::move(m_queue.front());
        m_queue.pop_front();
        m_room.notify_one();
        return true;
    }
    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.notify_all();
    }
    void abort()
    {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
        m_ready.notify_all();
        m_room.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<Batch> m_queue;
    bool m_finished = false;
    bool m_aborted = false;
};

// The cell text as UTF-8, cut at the format's limit of characters (counted in UTF-16 units, as
// spreadsheet programs count them, never splitting a pair); *cut tells whether it was.
QByteArray cellBytes(const QString &text, bool *cut)
{
    *cut = text.size() > kMaxXlsxCellChars;
    if (!*cut)
        return text.toUtf8();
    qsizetype n = kMaxXlsxCellChars;
    if (text[n - 1].isHighSurrogate())
        --n;
    return text.left(n).toUtf8();
}

QString cellFailure(lxw_row_t row, lxw_col_t col, lxw_error err)
{
    return QStringLiteral("第%1行第%2列：%3")
        .arg(row + 1)
        .arg(col + 1)
        .arg(QString::fromUtf8(lxw_strerror(err)));
}

// A workbook closed (and freed) on every path out.
struct Workbook {
    lxw_workbook *wb = nullptr;
    ~Workbook()
    {
        if (wb)
            workbook_close(wb);
    }
};
} // namespace

ExportWritten writeXlsxFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, qint64 maxRows,
                            ExportProgress *progress, qint64 sheetRows)
{
    const QFileInfo target(path);
    // A name of our own beside the target: the workbook is renamed over it when complete.
    QString temp;
    {
        QTemporaryFile t(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                         QStringLiteral(".XXXXXX"));
        t.setAutoRemove(false);
        if (!t.open())
            throw Error(cannotWrite(path, t.errorString()));
        temp = t.fileName();
    }
    const QByteArray tempName = QFile::encodeName(temp);
    bool done = false;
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
    options.constant_memory = LXW_TRUE;
    Workbook book;
    book.wb = workbook_new_opt(tempName.constData(), &options);
    if (!book.wb)
        throw Error(cannotWrite(path, QStringLiteral("workbook")));
    lxw_format *text = workbook_add_format(book.wb);
    if (!text)
        throw Error(cannotWrite(path, QStringLiteral("workbook")));
    format_set_num_format(text, "@");
    sheetRows = std::max<qint64>(1, std::min(sheetRows, kMaxXlsxSheetDataRows));
    // A sheet with the column widths and the captions in its first row: the first one now,
    // each further one when the rows before it have filled the last.
    std::vector<lxw_worksheet *> sheets;
    qint64 captionCuts = 0;
    auto addSheet = [&]() -> QString {
        lxw_worksheet *sheet = workbook_add_worksheet(book.wb, nullptr);
        if (!sheet)
            return QStringLiteral("workbook");
        for (int c = 0; c < src.columns.size(); ++c) {
            const lxw_col_t col = lxw_col_t(src.columns[c].sheetColumn);
            if (const lxw_error err =
                    worksheet_set_column(sheet, col, col, std::max(8.0, src.columns[c].width / 7.0), nullptr))
                return cellFailure(0, col, err);
        }
        for (const ExportColumn &c : src.columns) {
            bool cut = false;
            const QByteArray caption = cellBytes(c.caption, &cut);
            captionCuts += cut;
            if (const lxw_error err =
                    worksheet_write_string(sheet, 0, lxw_col_t(c.sheetColumn), caption.constData(), text))
                return cellFailure(0, lxw_col_t(c.sheetColumn), err);
        }
        sheets.push_back(sheet);
        return {};
    };
    if (const QString failure = addSheet(); !failure.isEmpty())
        throw Error(cannotWrite(path, failure));
    qint64 cutCells = 0;

    // The database is read on this thread while another one feeds libxlsxwriter, so the
    // two overlap; rows pass between them in batches.
    RowReader reader(db, src.sql, src.params, maxRows, 16384, src.keyed, src.fields);
    const QList<int> idx = exportFieldIndexes(reader, src);
    QList<int> types;
    for (int i : idx)
        types << (i >= 0 ? reader.fields().field(i).metaType().id() : int(QMetaType::Int));
    const int n = int(src.columns.size());
    std::vector<lxw_col_t> sheetCols;
    for (const ExportColumn &c : src.columns)
        sheetCols.push_back(lxw_col_t(c.sheetColumn));
    BatchPipe pipe;
    QString writeFailure; // set by the writing thread, read after it has been joined
    std::thread writer([&] {
        Batch b;
        while (pipe.pop(b)) {
            size_t i = 0;
            for (int r = 0; r < b.rows; ++r) {
                // Data row d (from 0) is row d % sheetRows + 1 of sheet d / sheetRows.
                const qint64 d = b.firstRow + r - 1;
                while (size_t(d / sheetRows) >= sheets.size()) {
                    writeFailure = addSheet();
                    if (!writeFailure.isEmpty()) {
                        pipe.abort();
                        return;
                    }
                }
                lxw_worksheet *sheet = sheets[size_t(d / sheetRows)];
                const lxw_row_t row = lxw_row_t(d % sheetRows + 1);
                for (int c = 0; c < n; ++c, ++i) {
                    const lxw_col_t col = sheetCols[size_t(c)];
                    const lxw_error err =
                        b.blank[i] ? worksheet_write_blank(sheet, row, col, text)
                                   : worksheet_write_string(sheet, row, col, b.cells[i].constData(), text);
                    if (err != LXW_NO_ERROR) {
                        writeFailure = cellFailure(row, col, err);
                        pipe.abort();
                        return;
                    }
                }
            }
        }
    });
    qint64 k = 0;
    try {
        Batch batch;
        bool writing = true;
        auto send = [&] {
            if (batch.rows > 0)
                writing = pipe.push(std::move(batch));
            batch = Batch();
            batch.firstRow = k + 1;
        };
        send();
        while (reader.next()) {
            for (int c = 0; c < n; ++c) {
                QVariant v;
                if (src.columns[c].field.isEmpty())
                    v = k + 1;
                else if (idx[c] >= 0)
                    v = normalizedValue(reader.value(idx[c]), types[c]);
                batch.blank.push_back(v.isNull());
                bool cut = false;
                batch.cells.push_back(v.isNull() ? QByteArray() : cellBytes(gridDisplayText(v), &cut));
                cutCells += cut;
            }
            ++batch.rows;
            ++k;
            if (batch.rows == kBatchRows)
                send();
            if (!writing)
                break;
            if (progress) {
                progress->rows.store(k, std::memory_order_relaxed);
                if (progress->cancel.load(std::memory_order_relaxed))
                    throw ExportCancelled{};
            }
        }
        send();
        pipe.finish();
        writer.join();
    } catch (...) {
        // Stop the writing thread before the exception leaves; the caller reports it.
        pipe.abort();
        writer.join();
        throw;
    }
    if (!writeFailure.isEmpty())
        throw Error(cannotWrite(path, writeFailure));
    const lxw_error err = workbook_close(book.wb);
    book.wb = nullptr;
    if (err != LXW_NO_ERROR)
        throw Error(cannotWrite(path, QString::fromUtf8(lxw_strerror(err))));
    setDocumentPermissions(temp);
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw Error(cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno))));
    done = true;
    return {k, cutCells + captionCuts, int(sheets.size())};
}

} // namespace tv
