/*
 * Runs a long database write without freezing the window. runBatch checks that there are lines,
 * asks the questions, writes and reports the number changed. Where another connection can read the
 * data, the write goes through runOffWindowThread, which waits in a local event loop while a
 * worker thread does the work; otherwise it runs directly on the caller's connection.
 */
#include "core/grid/batch.h"
#include "core/base/error.h"
#include "core/grid/sideconnection.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <climits>
#include <exception>

namespace tv {

// The lambdas capture locals by reference, which holds because this function does not return
// before the thread has ended.
void runOffWindowThread(QWidget *parent, const QString &connectionName, const QString &title,
                        const QString &label, qint64 total, const std::function<void(const QSqlDatabase &)> &work,
                        const std::function<qint64()> &rows, const std::function<void()> &cancel)
{
    std::exception_ptr failure;
    auto body = [&] {
        // An exception escaping the thread would end the program, so it is kept here and thrown
        // again in the caller's thread.
        try {
            // Opened inside the thread because a Qt SQL connection may only be used by the thread
            // that created it.
            SideConnection conn(connectionName, QStringLiteral("tv_work"));
            if (!conn.open())
                throw Error(conn.error());
            work(conn.database());
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QThread *thread = QThread::create(body);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    // The parent owns the dialog and may destroy it while the loop runs; the QPointer then turns
    // null, which the timer checks.
    QPointer<QProgressDialog> dialog =
        new QProgressDialog(label, cancel ? QStringLiteral("取消") : QString(), 0,
                            int(std::clamp<qint64>(total, 0, INT_MAX)), parent);
    if (!cancel)
        dialog->setCancelButton(nullptr);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(500);
    // Otherwise the dialog would reset and close on reaching its maximum, with the thread still
    // working.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    QTimer timer;
    timer.setInterval(100);
    bool cancelled = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!dialog)
            return;
        if (cancel && dialog->wasCanceled()) {
            // cancel is called once, on the window thread; the loop still waits for the work to
            // end.
            if (!cancelled)
                cancel();
            cancelled = true;
        } else if (rows && total > 0) {
            dialog->setValue(int(std::min<qint64>(rows(), dialog->maximum())));
        } else if (total == 0) {
            dialog->setValue(0); // a busy bar, moving
        }
    });
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    thread->start();
    timer.start();
    // A finish just after this test still ends the loop, because quit arrives as a queued event.
    if (!thread->isFinished())
        loop.exec();
    // finished is emitted shortly before the thread really stops, and a running QThread must not
    // be deleted.
    thread->wait();
    QGuiApplication::restoreOverrideCursor();
    delete thread;
    timer.stop();
    delete dialog.data();
    // Thrown last, so the cursor, thread and dialog are already cleaned up.
    if (failure)
        std::rethrow_exception(failure);
}

bool batchHasLines(QWidget *parent, qint64 lines, const QString &nothing)
{
    if (lines > 0)
        return true;
    ui::information(parent, nothing);
    return false;
}

void batchDone(QWidget *parent, const QString &done, qint64 changed)
{
    ui::information(parent, done.arg(changed));
}

qint64 runBatch(QWidget *parent, const QSqlDatabase &db, const Batch &batch)
{
    if (!batchHasLines(parent, batch.lines, batch.nothing))
        return -1;
    if (batch.ask && !batch.ask())
        return -1;
    qint64 changed = -1;
    const bool ok = tryAction(parent, [&] {
        if (!canReadElsewhere(db)) {
            // In a transaction of the screen's own, or a database no other connection sees:
            // written where it is.
            changed = batch.write(db);
            return;
        }
        // The total of 0 gives a busy bar; three lines add "（3条）" to the label.
        runOffWindowThread(parent, db.connectionName(), QStringLiteral("请稍候"),
                           batch.working + QStringLiteral("（%1条）").arg(batch.lines), 0,
                           [&](const QSqlDatabase &side) { changed = batch.write(side); });
    });
    if (!ok)
        return -1;
    if (batch.doneText)
        ui::information(parent, batch.doneText(changed));
    else
        batchDone(parent, batch.done, changed);
    return changed;
}

} // namespace tv
