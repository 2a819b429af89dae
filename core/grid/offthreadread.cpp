/*
 * Runs a read on a worker thread while a local event loop keeps the window live, and returns to
 * the caller only once the worker has ended. The worker and the window share a cancel flag, a
 * failure text and a pointer to the worker's connection, the pointer guarded by a mutex.
 * Cancelling sets the flag and interrupts the connection. Reading a list's order is one such read,
 * run through the same path.
 */
#include "core/grid/offthreadread.h"
#include "core/grid/sideconnection.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMutex>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

namespace tv {

bool readOffThread(QWidget *parent, const QSqlDatabase &main, const QString &label, const QString &title,
                   const QString &objectName,
                   const std::function<void(const QSqlDatabase &, const std::atomic<bool> &)> &read,
                   QString *error, const std::function<void()> &meanwhile)
{
    std::atomic<bool> cancel{false};
    QMutex sideLock;
    SideConnection *side = nullptr; // the worker's connection while it reads
    QString failure;
    auto body = [&] {
        SideConnection conn(main.connectionName(), QStringLiteral("tv_read"));
        {
            QMutexLocker lock(&sideLock);
            side = &conn;
        }
        if (!conn.open()) {
            failure = conn.error();
        } else {
            try {
                // A cancel that came before `side` was set had nothing to interrupt; the flag
                // stops the read here instead.
                if (!cancel)
                    read(conn.database(), cancel);
            } catch (const Error &e) {
                failure = e.message();
            }
        }
        // Cleared under the lock while `conn` still exists, so a cancel cannot interrupt a
        // destroyed connection.
        QMutexLocker lock(&sideLock);
        side = nullptr;
    };
    QThread *thread = QThread::create(body);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QPointer<QProgressDialog> dialog = new QProgressDialog(label, QStringLiteral("取消"), 0, 0, parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(300);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    QObject::connect(dialog.data(), &QProgressDialog::canceled, &loop, [&] {
        // The flag is set before `side` is looked at; a repeated cancel does nothing more.
        if (cancel.exchange(true))
            return;
        QMutexLocker lock(&sideLock);
        if (side)
            side->interrupt(main);
    });
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    thread->start();
    if (meanwhile)
        meanwhile(); // on the window thread while the worker reads
    loop.exec(); // the end of the thread is queued to the loop, so it ends however fast it was
    thread->wait();
    QGuiApplication::restoreOverrideCursor();
    delete thread;
    delete dialog.data();
    // Tested before `failure`: an error caused by the interrupt is not reported, and a read that
    // finished despite the cancel still counts as cancelled.
    if (cancel) {
        error->clear();
        return false;
    }
    *error = failure;
    return failure.isEmpty();
}

bool readOrderOffThread(QWidget *parent, const GridModel &model, const QList<SortKey> &keys,
                        std::vector<qint64> *order, QString *error, const std::function<void()> &meanwhile)
{
    const bool ok = readOffThread(
        parent, model.database(), QStringLiteral("正在排序..."), QStringLiteral("排序"),
        QStringLiteral("sortProgress"),
        [&](const QSqlDatabase &db, const std::atomic<bool> &cancel) {
            *order = model.readOrder(db, keys, &cancel);
        },
        error, meanwhile);
    // A cancelled read may already have filled the order.
    if (!ok)
        order->clear();
    return ok;
}

} // namespace tv
