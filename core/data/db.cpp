/*
 * Runs SQL on SQLite and PostgreSQL through Qt with one behaviour for both. A Query takes a
 * statement from a cache kept per thread, fits its text to the engine, binds the values and throws
 * DbError on failure; exec, scalar and the other helpers are built on it. Transaction and
 * Savepoint share a table of nesting state by connection name, through which an inner scope left
 * without a commit makes the outer commit fail. Statement failures go through plainError, which
 * words them for the operator and notes lost connections for connectionLost. The dialect functions
 * supply SQL that differs between the engines.
 */
#include "core/data/db.h"

#include "core/base/money.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <atomic>
#include <libpq-fe.h>

namespace tv {

bool DbError::isUniqueViolation() const
{
    // PostgreSQL: SQLSTATE 23505. SQLite: extended code 2067 (unique) or 1555 (primary key),
    // plain 19 (constraint) with a message naming UNIQUE.
    if (m_nativeCode == QLatin1String("23505") || m_nativeCode == QLatin1String("2067") ||
        m_nativeCode == QLatin1String("1555"))
        return true;
    // The engine's text is searched, not the message, because plainError may have put words for
    // the operator in the message.
    return engineText().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive) ||
           engineText().contains(QLatin1String("duplicate key"), Qt::CaseInsensitive);
}

bool DbError::isConflict() const
{
    // PostgreSQL: SQLSTATE 40P01 (deadlock), 40001 (serialization), 55P03 (lock not available).
    // SQLite: 5 (busy, also its extended codes 261, 517), 6 (locked).
    static const QStringList codes{QStringLiteral("40P01"), QStringLiteral("40001"), QStringLiteral("55P03"),
                                   QStringLiteral("5"),     QStringLiteral("261"),   QStringLiteral("517"),
                                   QStringLiteral("6")};
    if (codes.contains(m_nativeCode))
        return true;
    return engineText().contains(QLatin1String("deadlock detected"), Qt::CaseInsensitive) ||
           engineText().contains(QLatin1String("could not serialize"), Qt::CaseInsensitive);
}

namespace {
const QString kNotConnected = QStringLiteral("数据库没有连接");

bool saysAnyOf(const QString &text, std::initializer_list<const char *> phrases)
{
    for (const char *p : phrases)
        if (text.contains(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

bool DbError::isConnectionLost() const
{
    // PostgreSQL: SQLSTATE class 08 (connection exception), 57P01..57P03 (the server shut the
    // connection down or cannot take it). libpq reports a connection that broke under a
    // statement without a SQLSTATE, in its own words.
    if (m_nativeCode.startsWith(QLatin1String("08")) || m_nativeCode == QLatin1String("57P01") ||
        m_nativeCode == QLatin1String("57P02") || m_nativeCode == QLatin1String("57P03"))
        return true;
    // requireOpen raises kNotConnected without a native code, so only this comparison makes a
    // closed connection count as lost.
    return engineText() == kNotConnected ||
           saysAnyOf(engineText(), {"server closed the connection", "no connection to the server",
                                    "terminating connection", "connection to server was lost",
                                    "could not receive data from server", "could not send data to server",
                                    "connection not open"});
}

bool DbError::isDiskFull() const
{
    // SQLite: 13 (full). PostgreSQL: SQLSTATE 53100 (disk full).
    if (m_nativeCode == QLatin1String("13") || m_nativeCode == QLatin1String("53100"))
        return true;
    return saysAnyOf(engineText(), {"database or disk is full", "No space left on device"});
}

// PostgreSQL keeps row locks until the transaction ends, so this has to be called inside a
// Transaction. table and where become part of the SQL text; values belong in params.
void lockRows(const QSqlDatabase &db, const QString &table, const QString &where, const Params &params)
{
    if (!isPostgres(db))
        return; // the immediate write transaction holds the whole database
    // Locking in iid order lets two transactions with overlapping rows wait for one another
    // instead of deadlocking.
    Query q(db, QStringLiteral("select iid from %1 where %2 order by iid for update").arg(table, where), params);
    q.exec();
    // Read to the end, since a forward-only query may receive its rows one by one, and the caller
    // relies on the whole set being locked.
    while (q.next()) {
    }
}

Engine engineOf(const QSqlDatabase &db)
{
    // Any driver other than QPSQL is treated as SQLite.
    return db.driverName() == QLatin1String("QPSQL") ? Engine::Postgres : Engine::SQLite;
}

bool isPostgres(const QSqlDatabase &db)
{
    return engineOf(db) == Engine::Postgres;
}

QVariant bindable(const QVariant &v)
{
    // The SQL drivers do not know the Money type, so an amount is bound as its double.
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toDb();
    // An invalid date becomes a null of type QDate, so the column receives NULL.
    if (v.metaType().id() == QMetaType::QDate && !v.toDate().isValid())
        return QVariant(QMetaType::fromType<QDate>());
    return v;
}

namespace {
QMutex g_lostMutex;
// Shared by all threads, hence the mutex. A name stays here until forgetLostConnection removes it.
QSet<QString> g_lost; // names of the connections found broken

// The failure as the operator is told it: a lost connection, a full disk and a conflict with
// another seat in plain words, the database's own text in the log.
DbError plainError(const QSqlDatabase &db, const DbError &e, const QString &sql)
{
    QString plain;
    if (e.isConnectionLost()) {
        plain = kConnectionLostMessage;
        QMutexLocker lock(&g_lostMutex);
        g_lost.insert(db.connectionName());
    } else if (e.isDiskFull())
        plain = kDiskFullMessage;
    else if (e.isConflict())
        plain = kConflictMessage;
    else
        return e;
    qWarning("database failure (%s): %s [%s]", qPrintable(plain), qPrintable(e.engineText()),
             qPrintable(sql.left(200)));
    // The native code and the engine's text go along, so isConflict, isDiskFull and
    // isConnectionLost still answer correctly on the reworded error.
    return DbError(plain, e.nativeCode(), e.engineText());
}

// A statement on a connection that is not open fails as the lost connection it is.
void requireOpen(const QSqlDatabase &db, const QString &sql)
{
    if (!db.isOpen())
        throw plainError(db, DbError(kNotConnected), sql);
}

DbError errorOf(const QSqlDatabase &db, const QSqlError &e, const QString &sql)
{
    // databaseText is the engine's own wording, which the phrase searches in DbError look for; the
    // general text stands in only when it is empty.
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    if (text.isEmpty())
        text = QStringLiteral("数据库错误");
    return plainError(db, DbError(text.trimmed(), e.nativeErrorCode()), sql);
}

// Not owned: whoever sets an observer must clear it before destroying it. The release store and
// acquire loads let other threads see the object fully built.
std::atomic<StatementObserver *> g_observer{nullptr};

// Tells the observer where the outermost transaction of a connection committed.
void noteCommit(const QSqlDatabase &db)
{
    if (StatementObserver *o = g_observer.load(std::memory_order_acquire))
        o->afterCommit(db);
}

// Tells the observer of a statement about to run on the connection.
void countStatement(const QSqlDatabase &db, const QString &sql)
{
    if (StatementObserver *o = g_observer.load(std::memory_order_acquire))
        o->beforeStatement(db, sql);
}
} // namespace

// A QSqlQuery together with the driver it was made on. The QPointer turns null when the driver is
// deleted, which shows that the query's connection is gone. inUse keeps a second Query with the
// same text from taking over a result that is still being read.
struct Query::Statement {
    QSqlQuery query;
    QPointer<QSqlDriver> driver;
    bool prepared = false;
    bool inUse = false;
    explicit Statement(const QSqlDatabase &db) : query(db), driver(db.driver())
    {
        query.setForwardOnly(true);
    }
};

namespace {
// Prepared statements of this thread, by connection and text. An entry whose connection is
// gone (its driver deleted) is dropped when met.
struct StatementCache {
    QHash<QString, std::shared_ptr<Query::Statement>> entries;
};
// One cache per thread needs no lock, as each connection is used by one thread.
thread_local StatementCache t_cache;
constexpr int kMaxCachedStatements = 256;

QString cacheKey(const QSqlDatabase &db, const QString &sql)
{
    // The separator ends the connection name, so the prefix used in forgetStatements for "a" does
    // not match the keys of "ab".
    return db.connectionName() + QChar(0x1f) + sql;
}
} // namespace

Query::Query(const QSqlDatabase &db, const QString &sql) : m_db(db), m_sql(sql)
{
    requireOpen(db, sql);
    const QString key = cacheKey(db, sql);
    auto it = t_cache.entries.find(key);
    if (it != t_cache.entries.end()) {
        const auto &st = it.value();
        // A connection removed and added again under the same name has a new driver; a statement
        // of the old one cannot be used on it.
        if (st->driver.isNull() || st->driver.data() != db.driver()) {
            t_cache.entries.erase(it);
        } else if (!st->inUse) {
            m_stmt = st;
        }
    }
    // Either nothing usable was cached or the cached statement is in use, as when the same SQL
    // runs inside a loop over its own rows. In the second case the new statement stays out of the
    // cache and ends with this Query.
    if (!m_stmt) {
        m_stmt = std::make_shared<Statement>(db);
        if (!t_cache.entries.contains(key)) {
            // A full cache is emptied at once. Statements still in use live on through the
            // shared_ptr of their Query.
            if (t_cache.entries.size() >= kMaxCachedStatements)
                t_cache.entries.clear();
            t_cache.entries.insert(key, m_stmt);
        }
    }
    m_stmt->inUse = true;
}

// Since it delegates, the object counts as built before bind runs, so the destructor gives the
// statement back even if bind throws.
Query::Query(const QSqlDatabase &db, const QString &sql, const Params &params) : Query(db, sql)
{
    bind(params);
}

Query::~Query()
{
    if (m_stmt) {
        // finish frees the result but keeps the preparation for the next Query with this text. It
        // is skipped when the driver is gone.
        if (!m_stmt->driver.isNull())
            m_stmt->query.finish();
        m_stmt->inUse = false;
    }
}

// The source is left without a statement, so its destructor does nothing and the statement is
// given back once, by the new owner.
Query::Query(Query &&other) noexcept
    : m_stmt(std::move(other.m_stmt)), m_db(other.m_db), m_sql(std::move(other.m_sql)),
      m_binds(std::move(other.m_binds))
{
}

QSqlQuery &Query::q() const
{
    return m_stmt->query;
}

// Reaches only the calling thread's cache, so it has to run on the thread that uses the
// connection.
void forgetStatements(const QSqlDatabase &db)
{
    const QString prefix = db.connectionName() + QChar(0x1f);
    for (auto it = t_cache.entries.begin(); it != t_cache.entries.end();) {
        if (it.key().startsWith(prefix))
            it = t_cache.entries.erase(it);
        else
            ++it;
    }
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    // The name may come with or without its colon; both forms mean the same parameter, and binding
    // it again replaces the value.
    const QString key = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    for (auto &b : m_binds)
        if (b.first == key) {
            b.second = bindable(value);
            return *this;
        }
    m_binds.append({key, bindable(value)});
    return *this;
}

Query &Query::bind(const Params &params)
{
    // Taken only while nothing is bound, because the hash would not know names bound earlier.
    if (m_binds.isEmpty() && params.size() > 16) {
        // Many values at once (the rows of a multi-row insert): a name bound again is found
        // through a hash, not by comparing it with every name bound before.
        QHash<QString, qsizetype> at;
        at.reserve(params.size());
        m_binds.reserve(params.size());
        for (const auto &p : params) {
            const QString key = p.first.startsWith(QLatin1Char(':')) ? p.first : QLatin1Char(':') + p.first;
            if (const auto it = at.constFind(key); it != at.cend()) {
                m_binds[*it].second = bindable(p.second);
            } else {
                at.insert(key, m_binds.size());
                m_binds.append({key, bindable(p.second)});
            }
        }
        return *this;
    }
    for (const auto &p : params)
        bind(p.first, p.second);
    return *this;
}

Query &Query::exec()
{
    countStatement(m_db, m_sql);
    QSqlQuery &query = q();
    // A statement without parameters runs as it is (PostgreSQL cannot prepare DDL);
    // one with parameters is prepared once and every value bound.
    if (m_binds.isEmpty()) {
        // Running the text directly replaces what the QSqlQuery had prepared, so a later run with
        // values has to prepare again.
        m_stmt->prepared = false;
        if (!query.exec(dialect::forEngine(engineOf(m_db), m_sql)))
            throw errorOf(m_db, query.lastError(), m_sql);
        return *this;
    }
    if (!m_stmt->prepared) {
        if (!query.prepare(dialect::forEngine(engineOf(m_db), m_sql)))
            throw errorOf(m_db, query.lastError(), m_sql);
        m_stmt->prepared = true;
    }
    // m_binds outlives the run, so the same Query can be executed again after binding only the
    // values that change.
    for (const auto &b : m_binds)
        query.bindValue(b.first, b.second);
    if (!query.exec()) {
        const QSqlError e = query.lastError();
        // The failure may lie in a preparation the server no longer accepts; the next run prepares
        // afresh instead of meeting it again.
        m_stmt->prepared = false;
        throw errorOf(m_db, e, m_sql);
    }
    return *this;
}

// This and the readers below take the current row, so next() must have returned true. A NULL reads
// as an empty string, 0, a null date or false.
QString Query::str(const QString &name) const
{
    return q().value(name).toString();
}
QString Query::str(int i) const
{
    return q().value(i).toString();
}
int Query::toInt(const QString &name) const
{
    return q().value(name).toInt();
}
qint64 Query::toLongLong(const QString &name) const
{
    return q().value(name).toLongLong();
}
double Query::toDouble(const QString &name) const
{
    return q().value(name).toDouble();
}
QDate Query::date(const QString &name) const
{
    return toDate(q().value(name));
}
bool Query::toBool(const QString &name) const
{
    // The qualifier is needed: inside the class the plain name would find this member and not the
    // free function.
    return tv::toBool(q().value(name));
}
QByteArray Query::bytes(const QString &name) const
{
    return q().value(name).toByteArray();
}

int exec(const QSqlDatabase &db, const QString &sql, const Params &params)
{
    Query q(db, sql, params);
    q.exec();
    // Meaningful only for statements that change rows, not for a select.
    return q.numRowsAffected();
}

// Gives the first column of the first row. No row gives an invalid variant and a NULL column a
// null one; isNull() is true for both.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const Params &params)
{
    Query q(db, sql, params);
    q.exec();
    if (q.next())
        return q.value(0);
    return {};
}

qint64 countUpTo(const QSqlDatabase &db, const QString &fromWhere, const Params &params, qint64 most)
{
    if (most <= 0)
        return 0;
    Params ps = params;
    // The name tv_most is taken: a parameter of that name in params would have its value replaced.
    ps.append({QStringLiteral("tv_most"), most});
    // The inner limit stops the scan early. With 5000 matching rows and most = 100 the answer is
    // 100, which then means "at least 100". fromWhere has to begin with "from".
    return scalar(db, QStringLiteral("select count(*) from (select 1 %1 limit :tv_most) tv_c").arg(fromWhere), ps)
        .toLongLong();
}

QStringList textColumn(const QSqlDatabase &db, const QString &sql, const Params &params)
{
    Query q(db, sql, params);
    q.exec();
    QStringList out;
    while (q.next())
        out << q.str(0);
    return out;
}

qint64 insertReturningId(const QSqlDatabase &db, const QString &sql, const Params &params)
{
    // The clause is appended to the text, so sql must be an insert without a closing semicolon or
    // a RETURNING of its own, into a table with an iid column.
    Query q(db, sql + QStringLiteral(" RETURNING iid"), params);
    q.exec();
    if (!q.next())
        throw DbError(QStringLiteral("新记录没有返回编号"));
    return q.value(0).toLongLong();
}

QDate toDate(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // A date held as text is cut to its first ten characters to drop a time: "2025-01-05 08:30:00"
    // gives 2025-01-05. Text that is not a date gives an invalid one.
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return {};
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    return d;
}

bool toBool(const QVariant &v)
{
    if (v.isNull())
        return false;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    // The number 1 arrives here as "1". Other values, 2 included, are false.
    const QString s = v.toString().trimmed().toLower();
    return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
}

// Transaction depth per connection name. Connections belong to one thread each; the mutex
// guards the table only and is never held while the database is waited for (a BEGIN
// IMMEDIATE may wait for another connection's commit).
namespace {
// The state of one connection: depth counts its open Transaction objects, savepoints its open
// Savepoint objects. doomed means that some inner work ended without a commit, so the outermost
// commit must roll back.
struct TxState {
    int depth = 0;
    int savepoints = 0;
    bool doomed = false;
};
QMutex g_txMutex;
QHash<QString, TxState> &txStates()
{
    static QHash<QString, TxState> h;
    return h;
}

void runOrThrow(const QSqlDatabase &db, const QString &sql, bool counted = true)
{
    if (counted)
        countStatement(db, sql);
    requireOpen(db, sql);
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw errorOf(db, q.lastError(), sql);
}
} // namespace

Transaction::Transaction(const QSqlDatabase &db) : m_db(db)
{
    const QString name = db.connectionName();
    bool outer = false;
    {
        QMutexLocker lock(&g_txMutex);
        // Only the first Transaction on a connection opens a real one; those nested in it just
        // raise the depth.
        outer = txStates().value(name).depth == 0;
    }
    if (outer) {
        requireOpen(m_db, QStringLiteral("BEGIN"));
        if (engineOf(m_db) == Engine::SQLite) {
            // Qt's transaction() sends a plain BEGIN, which takes the write lock only at the first
            // write. IMMEDIATE takes it now, so waiting for another writer happens before any work
            // is done.
            runOrThrow(m_db, QStringLiteral("BEGIN IMMEDIATE"));
        } else {
            countStatement(m_db, QStringLiteral("BEGIN"));
            if (!m_db.transaction())
                throw errorOf(m_db, m_db.lastError(), QStringLiteral("BEGIN"));
        }
    }
    // The state changes only after BEGIN has succeeded. If it throws, depth stays 0, and no
    // destructor runs to lower it.
    QMutexLocker lock(&g_txMutex);
    TxState &st = txStates()[name];
    if (outer) {
        st = TxState{};
        m_outer = true;
    }
    ++st.depth;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    {
        QMutexLocker lock(&g_txMutex);
        TxState &st = txStates()[m_db.connectionName()];
        // An inner transaction cannot undo its own part alone, so it leaves the mark that makes
        // the outermost commit roll everything back.
        if (!m_outer) {
            --st.depth;
            st.doomed = true;
            return;
        }
        st = TxState{};
    }
    m_db.rollback();
}

void Transaction::commit()
{
    if (m_done)
        return;
    // From here the destructor does nothing, so each failing path below has to roll back itself.
    m_done = true;
    bool doomed = false;
    {
        QMutexLocker lock(&g_txMutex);
        TxState &st = txStates()[m_db.connectionName()];
        // An inner commit writes nothing; its work stands or falls with the outermost transaction.
        if (!m_outer) {
            --st.depth;
            return;
        }
        doomed = st.doomed;
        st = TxState{};
    }
    if (doomed) {
        m_db.rollback();
        throw DbError(QStringLiteral("操作没有完成，所有修改已撤消"));
    }
    try {
        countStatement(m_db, QStringLiteral("COMMIT"));
        requireOpen(m_db, QStringLiteral("COMMIT"));
    } catch (const DbError &) {
        m_db.rollback();
        throw;
    }
    if (!m_db.commit()) {
        // Read before the rollback, which could replace the driver's last error.
        const QSqlError e = m_db.lastError();
        m_db.rollback();
        throw errorOf(m_db, e, QStringLiteral("COMMIT"));
    }
    // Reached only when the outermost commit has succeeded, so the observer hears of no inner or
    // failed one.
    noteCommit(m_db);
}

Savepoint::Savepoint(const QSqlDatabase &db) : m_db(db)
{
    int level = 0;
    {
        QMutexLocker lock(&g_txMutex);
        TxState &st = txStates()[db.connectionName()];
        if (st.depth == 0)
            throw DbError(QStringLiteral("保存点只能在事务中使用"));
        // Kept so that rollback() can clear a mark set after this point without losing an earlier
        // one.
        m_doomedBefore = st.doomed;
        // The count gives the name: tv_sp1, and tv_sp2 inside it. Savepoints therefore have to end
        // in reverse order, or a new one could take a name still open.
        level = ++st.savepoints;
    }
    m_name = QStringLiteral("tv_sp%1").arg(level);
    try {
        runOrThrow(m_db, QStringLiteral("SAVEPOINT ") + m_name);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the count is taken back here.
        QMutexLocker lock(&g_txMutex);
        --txStates()[db.connectionName()].savepoints;
        throw;
    }
}

Savepoint::~Savepoint()
{
    if (m_done)
        return;
    // An exception must not leave a destructor, so a failed undo is turned into the mark that
    // stops the outer commit.
    try {
        rollback();
    } catch (const Error &) {
        // The work since the savepoint could not be undone: the action must not commit.
        QMutexLocker lock(&g_txMutex);
        txStates()[m_db.connectionName()].doomed = true;
    }
}

void Savepoint::release()
{
    if (m_done)
        return;
    m_done = true;
    {
        QMutexLocker lock(&g_txMutex);
        --txStates()[m_db.connectionName()].savepoints;
    }
    // The changes since the savepoint are kept and become part of the enclosing transaction.
    runOrThrow(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

void Savepoint::rollback()
{
    if (m_done)
        return;
    m_done = true;
    {
        QMutexLocker lock(&g_txMutex);
        --txStates()[m_db.connectionName()].savepoints;
    }
    try {
        // The observer is not told of these two statements; an exception from it here would keep
        // the undo from running.
        runOrThrow(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name, false);
        // ROLLBACK TO undoes the work but leaves the savepoint itself open, so it is released as
        // well.
        runOrThrow(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_name, false);
    } catch (...) {
        QMutexLocker lock(&g_txMutex);
        txStates()[m_db.connectionName()].doomed = true;
        throw;
    }
    // What the abandoned inner work did is gone, and with it the reason to fail the action.
    QMutexLocker lock(&g_txMutex);
    txStates()[m_db.connectionName()].doomed = m_doomedBefore;
}

namespace {
// Whether a PostgreSQL server has ended the connection (shut down, restarted, or ended the
// session): what it sent and the closed socket are read without a round trip, so an idle
// connection the server ended is known before a statement fails on it.
bool endedByServer(const QSqlDatabase &db)
{
    if (!isPostgres(db) || !db.driver())
        return false;
    const QVariant h = db.driver()->handle();
    // The QPSQL driver's handle is libpq's connection (its type named "PGconn*" or, by the
    // structure libpq declares, "pg_conn*").
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return false;
    // The variant holds the pointer, and constData() points at that pointer, hence the second
    // level. The cast is unchecked, which is why the type name is compared first.
    PGconn *conn = *static_cast<PGconn *const *>(h.constData());
    if (!conn)
        return false;
    // The server's farewell message comes first, the end of the connection on a later read.
    for (int read = 0; read < 3; ++read)
        if (PQconsumeInput(conn) == 0)
            return true;
    // PQstatus answers from libpq's local state without asking the server.
    return PQstatus(conn) == CONNECTION_BAD;
}
} // namespace

bool connectionLost(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return true;
    {
        QMutexLocker lock(&g_lostMutex);
        // A connection once noted as lost is reported so even while Qt still calls it open.
        if (g_lost.contains(db.connectionName()))
            return true;
    }
    // Inside a transaction the socket is not looked at; a loss then shows when a statement fails.
    if (inTransaction(db) || !endedByServer(db))
        return false;
    qWarning("the server ended the connection %s", qPrintable(db.connectionName()));
    QMutexLocker lock(&g_lostMutex);
    g_lost.insert(db.connectionName());
    return true;
}

// To be called when a connection of this name works again; until then connectionLost answers true
// from the recorded name.
void forgetLostConnection(const QString &connectionName)
{
    QMutexLocker lock(&g_lostMutex);
    g_lost.remove(connectionName);
}

DbError openFailure(const QSqlDatabase &db)
{
    const QSqlError e = db.lastError();
    QString text = e.text().trimmed();
    if (text.isEmpty())
        text = kNotConnected;
    qWarning("database not opened (%s): %s", qPrintable(db.connectionName()), qPrintable(text));
    // When the driver gives no code, the one put in its place starts with 08, so isConnectionLost
    // is true for the result.
    return DbError(kConnectionLostMessage, e.nativeErrorCode().isEmpty() ? QStringLiteral("08001") : e.nativeErrorCode(),
                   text);
}

bool inTransaction(const QSqlDatabase &db)
{
    QMutexLocker lock(&g_txMutex);
    return txStates().value(db.connectionName()).depth > 0;
}

void setStatementObserver(StatementObserver *observer)
{
    g_observer.store(observer, std::memory_order_release);
}

StatementObserver *statementObserver()
{
    return g_observer.load(std::memory_order_acquire);
}

namespace dialect {

// Both forms number new rows themselves and still accept an iid given in the insert.
QString autoKey(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral("bigint generated by default as identity primary key")
                                 : QStringLiteral("integer primary key autoincrement");
}
QString textType(Engine)
{
    return QStringLiteral("text");
}
QString integerType(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral("integer") : QStringLiteral("integer");
}
QString realType(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral("double precision") : QStringLiteral("real");
}
// SQLite has no date or boolean storage; it accepts these words as column types and keeps text or
// numbers, which toDate and toBool read.
QString dateType(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral("date") : QStringLiteral("date");
}
QString boolType(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral("boolean") : QStringLiteral("boolean");
}
QString blobType(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral("bytea") : QStringLiteral("blob");
}

QString like(const QString &column, const QString &param)
{
    const QString p = param.startsWith(QLatin1Char(':')) ? param : QLatin1Char(':') + param;
    // lower() on both sides makes PostgreSQL's LIKE ignore case. forEngine recognises exactly this
    // shape, so the two have to change together.
    return QStringLiteral("lower(%1) LIKE lower(%2) ESCAPE '\\'").arg(column, p);
}

QString forEngine(Engine e, const QString &sql)
{
    if (e != Engine::SQLite || !sql.contains(QLatin1String(") LIKE lower(:")))
        return sql;
    // The column may hold one level of parentheses ("cast(x as text)").
    static const QRegularExpression re(
        QStringLiteral("lower\\(([^()]*(?:\\([^()]*\\)[^()]*)*)\\) LIKE lower\\((:\\w+)\\) ESCAPE '\\\\'"));
    // SQLite's LIKE ignores the case of ASCII letters by default, so lower() is taken off:
    // "lower(name) LIKE lower(:p)" becomes "name LIKE :p", with the ESCAPE part kept. The text
    // between matches is copied unchanged.
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += sql.mid(last, m.capturedStart() - last);
        out += m.captured(1) + QStringLiteral(" LIKE ") + m.captured(2) + QStringLiteral(" ESCAPE '\\'");
        last = m.capturedEnd();
    }
    out += sql.mid(last);
    return out;
}

QString escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // The backslash is escaped too, since it is the escape character itself: "50%_a" becomes
        // "50\%\_a". This holds only in a LIKE with the ESCAPE clause that like() writes.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString prefixPattern(const QString &text)
{
    return escapeLike(text) + QLatin1Char('%');
}
QString containsPattern(const QString &text)
{
    return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
}

QString addDays(Engine e, const QString &dateExpr, const QString &daysExpr)
{
    if (e == Engine::Postgres)
        return QStringLiteral("(CAST(%1 AS date) + CAST(%2 AS integer))").arg(dateExpr, daysExpr);
    // SQLite takes the shift as text with a sign, which %+d writes: 30 gives "+30 days" and -5
    // gives "-5 days". arg() fills only the numbered places and leaves %+d alone.
    return QStringLiteral("date(%1, printf('%+d days', %2))").arg(dateExpr, daysExpr);
}

// Builds an assignment for the SET part of an update; a NULL in the column counts as 0.
QString changeAmount(Engine e, const QString &column, QChar sign, const QString &value)
{
    Q_ASSERT(sign == QLatin1Char('+') || sign == QLatin1Char('-'));
    const QString sum = QStringLiteral("coalesce(%1, 0) %2 %3").arg(column, QString(sign), value);
    if (e == Engine::Postgres)
        return column + QStringLiteral(" = ") + sum;
    // A REAL sum can drift from the cent: 0.1 + 0.2 gives 0.30000000000000004, which round brings
    // back to 0.3. PostgreSQL's numeric adds exactly and needs no rounding.
    return QStringLiteral("%1 = round(%2, 2)").arg(column, sum);
}

// PostgreSQL compares text by the database's locale unless told otherwise; SQLite compares bytes
// by default.
QString byteWise(Engine e, const QString &expr)
{
    return e == Engine::Postgres ? expr + QStringLiteral(" collate \"C\"") : expr;
}

// The whole list travels as one JSON parameter made by textListParam, so the SQL text, and with it
// the cached statement, is the same for any number of values. An empty list gives no rows.
QString textListValues(Engine e, const QString &param)
{
    if (e == Engine::Postgres)
        return QStringLiteral("select json_array_elements_text(cast(%1 as json))").arg(param);
    return QStringLiteral("select value from json_each(%1)").arg(param);
}

QString textListParam(const QStringList &values)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// For March 2025, December 2024 passes by its year and March 2025 by its month; April 2025 fails
// on the month and January 2026 on the first term.
QString notAfterPeriod(const QString &yearCol, const QString &monthCol, const QString &yearParam,
                       const QString &monthParam)
{
    // The first term bounds an index range on the year; the second settles the last year.
    return QStringLiteral("(%1 <= %3 AND (%1 < %3 OR %2 <= %4))")
        .arg(yearCol, monthCol, yearParam, monthParam);
}

} // namespace dialect
} // namespace tv
