#pragma once
// A connection of its own to the database of another connection, for a read on another thread
// (a sort, the footer totals, an export) while the window thread keeps using its own. Open and
// use it on the worker thread; interrupt() may be called from any thread and stops the statement
// it runs: SQLite interrupts the connection, PostgreSQL cancels the worker's server process
// (asked on the connection given to interrupt(), which belongs to the calling thread).
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <atomic>

struct sqlite3;

namespace tv {

// True when a list can be read on another connection that sees the same rows: not inside a
// transaction, and not an in-memory SQLite database.
bool canReadElsewhere(const QSqlDatabase &db);

class SideConnection {
public:
    // `prefix` names the connection (a serial number follows).
    SideConnection(const QString &mainConnection, const QString &prefix);
    ~SideConnection(); // closes and removes the connection (on the thread that opened it)
    SideConnection(const SideConnection &) = delete;
    SideConnection &operator=(const SideConnection &) = delete;

    // Opens it with the settings of the program's connections; false with error() set.
    bool open();
    QString error() const { return m_error; }
    QSqlDatabase database() const { return m_db; }

    // Stops the statement running on it, and every later one; `control` sends the
    // cancellation to a PostgreSQL server.
    void interrupt(const QSqlDatabase &control);
    bool interrupted() const { return m_interrupted.load(); }

private:
    QString m_main, m_name, m_error;
    QSqlDatabase m_db;
    QMutex m_lock;
    sqlite3 *m_handle = nullptr;
    std::atomic<qint64> m_backend{0};
    std::atomic<bool> m_interrupted{false};
};

} // namespace tv
