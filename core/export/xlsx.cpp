// Workbooks written with libxlsxwriter: one sheet, the captions in the first row, every cell
// as text with the number format "@", rows streamed (constant memory mode).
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
    void push(Batch &&b)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_queue.size() < 4 || m_aborted; });
        if (m_aborted)
            return;
        m_queue.push_back(std::move(b));
        m_ready.notify_one();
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

void writeXlsxFile(const QSqlDatabase &db, const ExportSource &src, const QString &path, qint64 maxRows,
                   ExportProgress *progress)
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
    lxw_worksheet *sheet = workbook_add_worksheet(book.wb, nullptr);
    lxw_format *text = workbook_add_format(book.wb);
    format_set_num_format(text, "@");
    for (int c = 0; c < src.columns.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(src.columns[c].sheetColumn),
                             lxw_col_t(src.columns[c].sheetColumn), std::max(8.0, src.columns[c].width / 7.0),
                             nullptr);
    for (const ExportColumn &c : src.columns)
        worksheet_write_string(sheet, 0, lxw_col_t(c.sheetColumn), c.caption.toUtf8().constData(), text);

    // The database is read on this thread while another one feeds libxlsxwriter, so the
    // two overlap; rows pass between them in batches.
    RowReader reader(db, src.sql, src.params, maxRows);
    const QList<int> idx = exportFieldIndexes(reader, src);
    QList<int> types;
    for (int i : idx)
        types << (i >= 0 ? reader.fields().field(i).metaType().id() : int(QMetaType::Int));
    const int n = int(src.columns.size());
    std::vector<lxw_col_t> sheetCols;
    for (const ExportColumn &c : src.columns)
        sheetCols.push_back(lxw_col_t(c.sheetColumn));
    BatchPipe pipe;
    std::thread writer([&] {
        Batch b;
        while (pipe.pop(b)) {
            size_t i = 0;
            for (int r = 0; r < b.rows; ++r)
                for (int c = 0; c < n; ++c, ++i) {
                    const lxw_row_t row = lxw_row_t(b.firstRow + r);
                    if (b.blank[i])
                        worksheet_write_blank(sheet, row, sheetCols[size_t(c)], text);
                    else
                        worksheet_write_string(sheet, row, sheetCols[size_t(c)], b.cells[i].constData(),
                                               text);
                }
        }
    });
    try {
        qint64 k = 0;
        Batch batch;
        auto send = [&] {
            if (batch.rows > 0)
                pipe.push(std::move(batch));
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
                batch.cells.push_back(v.isNull() ? QByteArray() : gridDisplayText(v).toUtf8());
            }
            ++batch.rows;
            ++k;
            if (batch.rows == kBatchRows)
                send();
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
        pipe.abort();
        writer.join();
        throw;
    }
    const lxw_error err = workbook_close(book.wb);
    book.wb = nullptr;
    if (err != LXW_NO_ERROR)
        throw Error(cannotWrite(path, QString::fromUtf8(lxw_strerror(err))));
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw Error(cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno))));
    done = true;
}

} // namespace tv
