#pragma once
// The data-access layer: prepared statements with named parameters that are always bound,
// typed results, one transaction object per operator action, and the few places where
// SQLite and PostgreSQL still differ (namespace dialect).
#include "core/base/error.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <utility>

namespace tv {

enum class Engine { SQLite, Postgres };
Engine engineOf(const QSqlDatabase &db);
bool isPostgres(const QSqlDatabase &db);

using Param = std::pair<QString, QVariant>;
using Params = QList<Param>;

// Converts a value for binding: invalid dates become NULL dates, booleans stay booleans, a
// tv::Money (QVariant::fromValue) becomes the double of its cent value (Money::toDb).
QVariant bindable(const QVariant &v);

// A statement on a connection. Statements with parameters are prepared once per connection
// and thread and reused by later Query objects with the same text.
class Query {
public:
    Query(const QSqlDatabase &db, const QString &sql);
    Query(const QSqlDatabase &db, const QString &sql, const Params &params);
    ~Query();
    Query(Query &&other) noexcept;
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;
    Query &operator=(Query &&) = delete;

    // Binds a named parameter (with or without its leading colon).
    Query &bind(const QString &name, const QVariant &value);
    Query &bind(const Params &params);
    Query &exec(); // throws DbError

    bool next() { return q().next(); }
    bool first() { return q().first(); }
    QVariant value(int i) const { return q().value(i); }
    QVariant value(const QString &name) const { return q().value(name); }
    QString str(const QString &name) const;
    QString str(int i) const;
    int toInt(const QString &name) const;
    qint64 toLongLong(const QString &name) const;
    double toDouble(const QString &name) const;
    QDate date(const QString &name) const;
    bool toBool(const QString &name) const;
    QByteArray bytes(const QString &name) const;
    int numRowsAffected() const { return q().numRowsAffected(); }
    QSqlQuery &raw() { return q(); }
    const QString &sql() const { return m_sql; }

    struct Statement;

private:
    QSqlQuery &q() const;
    std::shared_ptr<Statement> m_stmt;
    QSqlDatabase m_db;
    QString m_sql;
    QList<std::pair<QString, QVariant>> m_binds;
};

// Drops the prepared statements this thread keeps for the connection (before closing it).
void forgetStatements(const QSqlDatabase &db);

// Runs a statement; returns the number of rows it changed.
int exec(const QSqlDatabase &db, const QString &sql, const Params &params = {});
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const Params &params = {});
// The rows of "from ... [where ...]" (`fromWhere`), counted no further than `most`: reads at
// most that many rows (an index range at most that long).
qint64 countUpTo(const QSqlDatabase &db, const QString &fromWhere, const Params &params, qint64 most);
// The first column of every row as text, in the order read.
QStringList textColumn(const QSqlDatabase &db, const QString &sql, const Params &params = {});
// Runs an INSERT and returns the new row's iid (appends RETURNING iid).
qint64 insertReturningId(const QSqlDatabase &db, const QString &sql, const Params &params = {});

// Reading values that differ in form between the engines.
QDate toDate(const QVariant &v);
bool toBool(const QVariant &v);

// One operator action. Commits when told; rolls back when it leaves scope without a commit
// (an exception included). A transaction opened while another is open on the same
// connection joins it: only the outermost one talks to the database, and a joined one that
// is abandoned makes the whole action roll back (unless a Savepoint around it is rolled back).
// On SQLite it starts with BEGIN IMMEDIATE, so that it waits (busy timeout) for another
// seat's write instead of failing with "database is locked" when it first reads, then writes.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    bool isOutermost() const { return m_outer; }

private:
    QSqlDatabase m_db;
    bool m_outer = false;
    bool m_done = false;
};

// A step of the open transaction that can be undone on its own. rollback() (or leaving scope
// without release(), an exception included) undoes what ran since it was opened; a
// transaction joined and abandoned inside it then no longer dooms the action, which can go
// on and commit. Needs an open Transaction on the connection.
class Savepoint {
public:
    explicit Savepoint(const QSqlDatabase &db);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    void release();  // keeps the work
    void rollback(); // undoes the work

private:
    QSqlDatabase m_db;
    QString m_name;
    bool m_doomedBefore = false;
    bool m_done = false;
};

// True while a transaction is open on the connection.
bool inTransaction(const QSqlDatabase &db);

// True when the connection is closed, or a statement on it found the connection to the server
// gone (DbError::isConnectionLost) since it was opened under its name, or (PostgreSQL, outside
// a transaction) the server has ended it: seen from what it sent, without a round trip.
bool connectionLost(const QSqlDatabase &db);
// Forgets that the connection of that name broke (it is being opened anew).
void forgetLostConnection(const QString &connectionName);
// The failure of opening `db` (QSqlDatabase::open gave false) as the operator is told it: a
// server that cannot be reached, or refuses the connection, and a database file that cannot be
// opened are a lost connection (kConnectionLostMessage); the engine's words go to the log and
// stay in engineText().
DbError openFailure(const QSqlDatabase &db);

// What the operator is told when another seat's work kept an action from finishing twice.
inline const QString kConflictMessage = QStringLiteral("其他操作员正在修改相同的数据，请稍后重试！");
// What the operator is told when the connection to the database is gone, and when its disk is
// full (DbError::isConnectionLost, isDiskFull); the database's own words go to the log.
inline const QString kConnectionLostMessage =
    QStringLiteral("数据库连接已断开，请检查网络和数据库服务器后重试！");
inline const QString kDiskFullMessage = QStringLiteral("磁盘空间不足，本次操作没有完成，请清理磁盘后重试！");

// Runs an operator action that opens its own Transaction. When the database breaks the action
// off to end a deadlock or a serialization conflict with another seat (DbError::isConflict),
// the action, rolled back whole, runs once more; a second conflict throws
// tv::Error(kConflictMessage), never the database's own text. Inside an open transaction the
// action runs once and a conflict passes up to the outermost action, which alone can retry.
template <class Action>
decltype(auto) retryOnConflict(const QSqlDatabase &db, Action &&action)
{
    if (inTransaction(db))
        return action();
    try {
        return action();
    } catch (const DbError &e) {
        if (!e.isConflict())
            throw;
    }
    try {
        return action();
    } catch (const DbError &e) {
        if (!e.isConflict())
            throw;
        throw Error(kConflictMessage);
    }
}

// The one lock order of every write that changes rows of several of these tables: units
// (zf_fjb), then contracts (zf_htb), then charge lines (zf_fjsfmxb), then their summaries
// (zf_fjsfhzb), then the rows that hang on lines (part payments, refunds). Such a write locks
// what it will change in this order at its start, inside its transaction, and decides on what
// it reads after locking. lockRows locks the rows of `table` (a table name of the program's,
// never input) that `where` selects, in key order: SELECT ... FOR UPDATE on PostgreSQL; on
// SQLite the immediate write transaction already holds the whole database.
void lockRows(const QSqlDatabase &db, const QString &table, const QString &where, const Params &params = {});

// An observer of the statements the data layer runs: the extension point for tracing,
// counting or making a chosen statement fail (tests use it to prove that an action commits
// whole or changes nothing). It sees every Query::exec (and so tv::exec, scalar,
// insertReturningId), and the BEGIN, COMMIT, SAVEPOINT and RELEASE SAVEPOINT of Transaction
// and Savepoint, before they run; not the rollbacks (ROLLBACK, ROLLBACK TO SAVEPOINT), which
// are how a failure is undone. beforeStatement() may throw (a DbError) to stop the statement:
// the caller then takes the path a failure of the database takes. The calls come from the
// thread that runs the statement. Without an observer each statement costs one atomic load.
class StatementObserver {
public:
    virtual ~StatementObserver() = default;
    // Before a statement runs on the connection.
    virtual void beforeStatement(const QSqlDatabase &db, const QString &sql) = 0;
    // After the outermost transaction on the connection committed.
    virtual void afterCommit(const QSqlDatabase &db) { Q_UNUSED(db); }
    // Between the two commits of a write over both databases (core/data/pairwrite.h), after
    // the local half committed and before the main half commits. An exception thrown here
    // stops the write there, as a crash between the commits would.
    virtual void betweenCommits() {}
};
// Installs the observer (nullptr removes it); the caller keeps it alive while installed.
void setStatementObserver(StatementObserver *observer);
StatementObserver *statementObserver();

namespace dialect {
// Column types of the schema.
QString autoKey(Engine e); // iid
QString textType(Engine e);
QString integerType(Engine e);
QString realType(Engine e);
QString dateType(Engine e);
QString boolType(Engine e);
QString blobType(Engine e);

// A case-blind LIKE: "lower(col) LIKE lower(:param) ESCAPE '\'". SQLite's LIKE and lower()
// both fold ASCII case only, so on SQLite the statement runs as a plain LIKE (three times
// faster on large tables, same rows): see forEngine().
QString like(const QString &column, const QString &param);
// The statement as the engine runs it.
QString forEngine(Engine e, const QString &sql);
// Patterns that match the operator's text literally (%, _ and \ escaped).
QString escapeLike(const QString &text);
QString prefixPattern(const QString &text);
QString containsPattern(const QString &text);
// date + days as an SQL expression (both operands are SQL expressions).
QString addDays(Engine e, const QString &dateExpr, const QString &daysExpr);
// A text expression compared byte by byte (document numbers, whose ranges are bounded with
// characters a Chinese collation ignores). SQLite compares bytes already; PostgreSQL gets
// COLLATE "C", which an index on the same expression serves.
QString byteWise(Engine e, const QString &expr);
// A list of texts bound as one parameter: textListParam() gives the value to bind, and
// textListValues() the subquery that yields its members ("col in (<that>)").
QString textListValues(Engine e, const QString &param);
QString textListParam(const QStringList &values);
// An amount column changed by the statement itself: "column = column + value" (sign '+') or
// "column = column - value" (sign '-'), the column's null taken as 0. SQLite's REAL columns
// hold cent values only, and the sum of two of them can leave a rest below a cent
// (0.1 + 0.2): the result is rounded to cents there. PostgreSQL's numeric columns are exact.
QString changeAmount(Engine e, const QString &column, QChar sign, const QString &value);
// The period condition "year/month not after :nf/:yf".
QString notAfterPeriod(const QString &yearCol, const QString &monthCol, const QString &yearParam,
                       const QString &monthParam);
} // namespace dialect

} // namespace tv
