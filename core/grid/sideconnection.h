#pragma once
// A connection of its own to the database of another connection, for a read on another thread
// (a sort, the footer totals, an export) while the window thread keeps using its own. Open and
// use it on the worker thread; interrupt() may be called from any thread and stops the statement
// it runs: SQLite interrupts the connection, PostgreSQL cancels the worker's server process
// (asked on the connection given to interrupt(), which belongs to the calling thread).
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QObject;

struct sqlite3;

namespace tv {

// True when a list can be read on another connection that sees the same rows: not inside a
// transaction, and not an in-memory SQLite database.
bool canReadElsewhere(const QSqlDatabase &db);

// PostgreSQL (from version 11) compiles a plan whose cost passes a bound to machine code,
// loading its compiler into the session the first time (a tenth of a second of the server's
// cores). Turns that off for the session (on: back to the session's default); nothing on a
// server without it.
void setPlanCompiling(const QSqlDatabase &db, bool on);

// Closes the connections side reads keep open for the next read (they close on their own
// threads, once the reads running end); the program's connections closing call it.
void closeSideConnections();
// How many side connections in use and side reads not yet delivered there are (a connection
// kept idle for the next read is not counted): none once every read
// off the window thread (sorts, totals, places, finds, region-tree fills) has ended and the
// answers of the side reads are posted to their owners.
int sideWorkInFlight();

class SideConnection {
public:
    // `prefix` names the connection (a serial number follows).
    SideConnection(const QString &mainConnection, const QString &prefix);
    ~SideConnection(); // closes and removes the connection (on the thread that opened it)
    SideConnection(const SideConnection &) = delete;
    SideConnection &operator=(const SideConnection &) = delete;

    // Opens it with the settings of the program's connections (nothing when it is open);
    // false with error() set.
    bool open();
    // After a read: true when it can serve the next one, its session's settings back as
    // opened; false when it was interrupted or no longer answers.
    bool readyForNext();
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

// A read run on a worker thread on a connection of its own (the footer totals of a list, the
// rows on one side of a row being placed). Its answer is delivered on the owner's thread (a
// queued call) unless the owner let go of it first; the owner may also wait for it.
class SideRead {
public:
    using Work = std::function<std::vector<qint64>(const QSqlDatabase &)>;
    using Delivery = std::function<void(const std::shared_ptr<SideRead> &)>;
    // Runs `work` on a connection of its own to the database of `db` (`prefix` names the
    // connection); `delivered` then runs on `owner`'s thread, unless let go of before. An
    // owner lets go of a read before it is deleted.
    static std::shared_ptr<SideRead> start(const QSqlDatabase &db, const QString &prefix, Work work,
                                           QObject *owner, Delivery delivered);
    bool finished() const;
    void wait() const;
    // Once finished: the values read (counts, places, amounts in cents), or the database's
    // message.
    std::vector<qint64> values() const;
    QString error() const;
    // The owner no longer wants the answer: nothing is delivered, and the statement stops
    // (`control`, a connection of the owner's thread, cancels it on PostgreSQL).
    void letGo(const QSqlDatabase &control);

private:
    mutable QMutex m_lock;
    mutable QWaitCondition m_done;
    bool m_finished = false;
    QObject *m_owner = nullptr;
    SideConnection *m_side = nullptr; // while the worker reads
    std::vector<qint64> m_values;
    QString m_error;
};

} // namespace tv
