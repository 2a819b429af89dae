#include "core/grid/sideconnection.h"

#include "core/data/db.h"
#include "core/data/dbhouse.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QThreadPool>
#include <sqlite3.h>

namespace tv {

namespace {
// The side reads run on threads of the grid's own, never queued behind other work: the
// program's global pool has as many threads as cores (two on an office PC), and a list may
// have its count and totals, a row's place and its first sorted page read at once, with a
// read let go of still stopping beside them, in each of a few lists open together.
constexpr int kSideThreads = 8;
Q_GLOBAL_STATIC(QThreadPool, g_sidePool)

QThreadPool &sidePool()
{
    QThreadPool *pool = g_sidePool();
    static const bool sized = [pool] {
        pool->setMaxThreadCount(kSideThreads);
        // A thread keeps its connections open while lists are used (see takeSide), and ends,
        // closing them, after ten minutes without a read; all end before the program does.
        pool->setExpiryTimeout(10 * 60 * 1000);
        qAddPostRoutine(closeSideConnections);
        return true;
    }();
    Q_UNUSED(sized);
    return *pool;
}

// A side read's connection is kept open on its worker thread for the next read of the same
// database: a new PostgreSQL session costs 80-110 ms (the server starts a process and the
// session loads its catalogue), several times the count or sum it serves. A thread keeps a few,
// the last used first; they close when closeSideConnections() is called, as the program ends. A read that failed or was stopped leaves
// its connection closed: the next one opens afresh.
constexpr int kKeptPerThread = 4;
// Side connections in use and side reads not yet delivered (sideWorkInFlight).
std::atomic<int> g_alive{0};
struct KeptSide {
    QString database; // the kind of read and what the connection copies: engine, server, database, user
    std::unique_ptr<SideConnection> side;
};
// The connections each thread keeps, all listed here so that they can be closed before the
// program's connections go (a thread of the pool may outlast them).
QMutex g_keptLock;
std::vector<std::shared_ptr<std::vector<KeptSide>>> g_allKept;
bool g_keepingClosed = false;
thread_local std::shared_ptr<std::vector<KeptSide>> t_kept;

QString identityOf(const QSqlDatabase &db, const QString &prefix)
{
    return QStringList{prefix, db.driverName(), db.hostName(), QString::number(db.port()), db.databaseName(),
                       db.userName(), db.connectOptions()}
        .join(QChar(0x1f));
}

// An open connection to `database` kept on this thread, else a new one (not open yet).
std::unique_ptr<SideConnection> takeSide(const QString &database, const QString &connection, const QString &prefix)
{
    QMutexLocker lock(&g_keptLock);
    if (t_kept)
        for (auto it = t_kept->begin(); it != t_kept->end(); ++it)
            if (it->database == database) {
                std::unique_ptr<SideConnection> side = std::move(it->side);
                t_kept->erase(it);
                ++g_alive; // in use again
                // A session the server ended while it was kept (a restart, the server lost and
                // back) serves no read: the read opens a new one.
                if (!connectionLost(side->database()))
                    return side;
                forgetLostConnection(side->database().connectionName());
                lock.unlock();
                side.reset();
                break;
            }
    return std::make_unique<SideConnection>(connection, prefix);
}

// Keeps a connection whose read went well for the next read, with the session's settings as
// they were when it opened (a read may have changed some for its statement).
void keepSide(const QString &database, std::unique_ptr<SideConnection> side)
{
    if (!side->readyForNext())
        return;
    QMutexLocker lock(&g_keptLock);
    if (g_keepingClosed)
        return;
    if (!t_kept) {
        t_kept = std::make_shared<std::vector<KeptSide>>();
        g_allKept.push_back(t_kept);
    }
    t_kept->insert(t_kept->begin(), KeptSide{database, std::move(side)});
    --g_alive; // idle until the next read takes it
    if (t_kept->size() > size_t(kKeptPerThread)) {
        ++g_alive; // its destructor counts it out
        t_kept->pop_back();
    }
}
} // namespace

void closeSideConnections()
{
    // The connections kept are idle (a read takes its connection out of the list), and none
    // is taken while they close.
    QMutexLocker lock(&g_keptLock);
    g_keepingClosed = true;
    for (const auto &kept : g_allKept) {
        g_alive += int(kept->size()); // their destructors count them out
        kept->clear();
    }
    g_allKept.clear();
}

bool canReadElsewhere(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || inTransaction(db))
        return false;
    if (isPostgres(db))
        return true;
    const QString file = db.databaseName();
    return !file.isEmpty() && file != QLatin1String(":memory:") && !file.startsWith(QLatin1String("file:"));
}

void setPlanCompiling(const QSqlDatabase &db, bool on)
{
    exec(db, on ? QStringLiteral("select set_config('jit', reset_val, false) from pg_settings where name = 'jit'")
                : QStringLiteral("select set_config('jit', 'off', false) from pg_settings where name = 'jit'"));
}

int sideWorkInFlight()
{
    return g_alive.load();
}

SideConnection::SideConnection(const QString &mainConnection, const QString &prefix) : m_main(mainConnection)
{
    ++g_alive;
    static QAtomicInt serial;
    m_name = QStringLiteral("%1_%2").arg(prefix).arg(serial.fetchAndAddRelaxed(1));
}

SideConnection::~SideConnection()
{
    {
        QMutexLocker lock(&m_lock);
        m_handle = nullptr;
    }
    if (m_db.isValid()) {
        if (m_db.isOpen()) {
            forgetStatements(m_db);
            m_db.close();
        }
        m_db = QSqlDatabase();
    }
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    --g_alive;
}

bool SideConnection::readyForNext()
{
    if (m_interrupted || !m_db.isValid() || !m_db.isOpen())
        return false;
    try {
        if (isPostgres(m_db)) {
            exec(m_db, QStringLiteral("reset all"));
            setPlanCompiling(m_db, false);
        }
    } catch (const Error &) {
        return false; // a connection that fails here is not used again
    }
    return true;
}

bool SideConnection::open()
{
    if (m_db.isValid() && m_db.isOpen())
        return true; // kept open from an earlier read
    m_db = QSqlDatabase::cloneDatabase(m_main, m_name);
    if (!m_db.isValid() || !m_db.open()) {
        // The server gone is said in plain words; the engine's go to the log.
        m_error = openFailure(m_db).message();
        return false;
    }
    try {
        if (isPostgres(m_db)) {
            m_backend = scalar(m_db, QStringLiteral("select pg_backend_pid()")).toLongLong();
            // A read of a whole long list costs more than the bound above which PostgreSQL
            // compiles a plan to machine code; a session of its own loads the compiler anew
            // for every read (a tenth of a second of the server's cores, which the window's
            // own reads wait for), and the compiled code saves less than that.
            setPlanCompiling(m_db, false);
        } else {
            prepareSqlite(m_db);
            const QVariant h = m_db.driver()->handle();
            if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
                QMutexLocker lock(&m_lock);
                m_handle = *static_cast<sqlite3 *const *>(h.constData());
            }
        }
    } catch (const Error &e) {
        m_error = e.message();
        return false;
    }
    if (m_interrupted) { // asked before it was open
        m_error = QStringLiteral("已取消");
        return false;
    }
    return true;
}

void SideConnection::interrupt(const QSqlDatabase &control)
{
    if (m_interrupted.exchange(true))
        return;
    if (const qint64 pid = m_backend.load()) {
        if (control.isValid() && control.isOpen())
            try {
                scalar(control, QStringLiteral("select pg_cancel_backend(:p)"), {{QStringLiteral("p"), pid}});
            } catch (const Error &e) {
                // The worker stops at its next rows anyway.
                qWarning("cancel not sent: %s", qPrintable(e.message()));
            }
        return;
    }
    QMutexLocker lock(&m_lock);
    if (m_handle)
        sqlite3_interrupt(m_handle);
}

std::shared_ptr<SideRead> SideRead::start(const QSqlDatabase &db, const QString &prefix, Work work, QObject *owner,
                                          Delivery delivered)
{
    auto read = std::make_shared<SideRead>();
    read->m_owner = owner;
    const QString connection = db.connectionName();
    const QString database = identityOf(db, prefix);
    ++g_alive; // until the answer is posted
    // The answer is posted while the owner is known to live; an owner deleted before it is
    // delivered drops it with its other events.
    sidePool().start([read, connection, database, prefix, work = std::move(work),
                      delivered = std::move(delivered)] {
        std::vector<qint64> values;
        QString error;
        {
            std::unique_ptr<SideConnection> side = takeSide(database, connection, prefix);
            bool wanted = false;
            {
                QMutexLocker lock(&read->m_lock);
                wanted = read->m_owner != nullptr;
                if (wanted)
                    read->m_side = side.get();
            }
            bool worked = false;
            if (wanted) {
                if (!side->open()) {
                    error = side->error();
                } else {
                    try {
                        values = work(side->database());
                        worked = true;
                    } catch (const Error &e) {
                        error = e.message();
                    }
                }
            }
            {
                QMutexLocker lock(&read->m_lock);
                read->m_side = nullptr;
            }
            if (worked || !wanted)
                keepSide(database, std::move(side));
        }
        QMutexLocker lock(&read->m_lock);
        read->m_values = std::move(values);
        read->m_error = error;
        read->m_finished = true;
        read->m_done.wakeAll();
        if (QObject *o = read->m_owner)
            QMetaObject::invokeMethod(o, [read, delivered] { delivered(read); }, Qt::QueuedConnection);
        --g_alive;
    });
    return read;
}

bool SideRead::finished() const
{
    QMutexLocker lock(&m_lock);
    return m_finished;
}

void SideRead::wait() const
{
    QMutexLocker lock(&m_lock);
    while (!m_finished)
        m_done.wait(&m_lock);
}

std::vector<qint64> SideRead::values() const
{
    QMutexLocker lock(&m_lock);
    return m_values;
}

QString SideRead::error() const
{
    QMutexLocker lock(&m_lock);
    return m_error;
}

void SideRead::letGo(const QSqlDatabase &control)
{
    QMutexLocker lock(&m_lock);
    m_owner = nullptr;
    if (m_side)
        m_side->interrupt(control);
}

} // namespace tv
