/*
 * Runs SQL through Qt on PostgreSQL or SQLite and turns driver failures into DbError exceptions.
 * The free functions exec, scalar and insertReturningId each build a Query, which collects named
 * values, runs the statement and reads columns by way of the conversions toDate and toBool.
 * Transaction objects on one connection share a TxState, found by connection name under g_txMutex,
 * so nested ones join the transaction that the outermost began. The dialect functions only build
 * SQL text for the engine or pattern at hand.
 */
#include "db.h"

#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace tv {

bool DbError::isUniqueViolation() const
{
    // PostgreSQL: SQLSTATE 23505. SQLite: extended code 2067 (unique) or 1555 (primary key),
    // plain 19 (constraint) with a message naming UNIQUE.
    if (m_nativeCode == QLatin1String("23505") || m_nativeCode == QLatin1String("2067")
        || m_nativeCode == QLatin1String("1555"))
        return true;
    return message().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive)
           || message().contains(QLatin1String("duplicate key"), Qt::CaseInsensitive);
}

// Any driver other than QPSQL counts as SQLite, so the dialect functions have just two cases.
Engine engineOf(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL") ? Engine::Postgres : Engine::SQLite;
}

bool isPostgres(const QSqlDatabase &db) { return engineOf(db) == Engine::Postgres; }

// An invalid QDate becomes a null of date type, so that an empty date is bound as NULL; other
// values pass unchanged.
QVariant bindable(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate && !v.toDate().isValid())
        return QVariant(QMetaType::fromType<QDate>());
    return v;
}

namespace {
DbError errorOf(const QSqlError &e, const QString &sql)
{
    // The database's own text is preferred; Qt's combined text and then a fixed message stand in
    // when it is empty, so the operator never sees a blank error.
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    if (text.isEmpty())
        text = QStringLiteral("数据库错误");
    Q_UNUSED(sql);
    return DbError(text.trimmed(), e.nativeErrorCode());
}
} // namespace

Query::Query(const QSqlDatabase &db, const QString &sql) : m_q(db), m_sql(sql)
{
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库没有连接"));
    // Must be set before the statement runs. Rows are then read once, front to back, and need not
    // be cached.
    m_q.setForwardOnly(true);
}

Query::Query(const QSqlDatabase &db, const QString &sql, const Params &params) : Query(db, sql)
{
    bind(params);
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    // Names are accepted with or without the colon and stored with it. Binding "no" and then ":no"
    // therefore leaves one entry holding the second value, so a query can be bound again with new
    // values.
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
    for (const auto &p : params)
        bind(p.first, p.second);
    return *this;
}

Query &Query::exec()
{
    // A statement without parameters runs as it is (PostgreSQL cannot prepare DDL);
    // one with parameters is prepared and every value bound.
    if (m_binds.isEmpty()) {
        if (!m_q.exec(m_sql))
            throw errorOf(m_q.lastError(), m_sql);
        return *this;
    }
    if (!m_q.prepare(m_sql))
        throw errorOf(m_q.lastError(), m_sql);
    for (const auto &b : m_binds)
        m_q.bindValue(b.first, b.second);
    if (!m_q.exec())
        throw errorOf(m_q.lastError(), m_sql);
    return *this;
}

QString Query::str(const QString &name) const { return m_q.value(name).toString(); }
QString Query::str(int i) const { return m_q.value(i).toString(); }
int Query::toInt(const QString &name) const { return m_q.value(name).toInt(); }
qint64 Query::toLongLong(const QString &name) const { return m_q.value(name).toLongLong(); }
double Query::toDouble(const QString &name) const { return m_q.value(name).toDouble(); }
QDate Query::date(const QString &name) const { return toDate(m_q.value(name)); }
bool Query::toBool(const QString &name) const { return tv::toBool(m_q.value(name)); }
QByteArray Query::bytes(const QString &name) const { return m_q.value(name).toByteArray(); }

// Returns the rows changed; Qt gives -1 when the driver cannot tell.
int exec(const QSqlDatabase &db, const QString &sql, const Params &params)
{
    Query q(db, sql, params);
    q.exec();
    return q.numRowsAffected();
}

// Gives the first column of the first row. Without a row the result is an invalid QVariant, which
// toDate reads as no date and toBool as false.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const Params &params)
{
    Query q(db, sql, params);
    q.exec();
    if (q.next())
        return q.value(0);
    return {};
}

qint64 insertReturningId(const QSqlDatabase &db, const QString &sql, const Params &params)
{
    // The clause is appended to the caller's text, so that must be an INSERT without a RETURNING
    // of its own, into a table with an iid column. An insert that adds no row returns none and
    // throws below.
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
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return {};
    // Ten characters hold the date part of an ISO text: "2024-03-05 10:20:00" gives 5 March 2024.
    // Text in another form gives an invalid date, not an error.
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    return d;
}

bool toBool(const QVariant &v)
{
    if (v.isNull())
        return false;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    // Covers engines that hand booleans over as numbers or text: 1, "T" and " true " are true,
    // while 2 or "yes" is false.
    const QString s = v.toString().trimmed().toLower();
    return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
}

// Transaction depth per connection name. Connections belong to one thread each.
namespace {
// Depth counts the open Transaction objects of a connection. Doomed records that an inner one
// ended without commit, which obliges the outermost to roll back.
struct TxState {
    int depth = 0;
    bool doomed = false;
};
QMutex g_txMutex;
// Callers hold g_txMutex while they use the map or a reference into it, since an insertion by
// another thread may move the entries.
QHash<QString, TxState> &txStates()
{
    static QHash<QString, TxState> h;
    return h;
}
} // namespace

Transaction::Transaction(const QSqlDatabase &db) : m_db(db)
{
    QMutexLocker lock(&g_txMutex);
    TxState &st = txStates()[db.connectionName()];
    if (st.depth == 0) {
        if (!m_db.transaction())
            throw errorOf(m_db.lastError(), QStringLiteral("BEGIN"));
        m_outer = true;
        st.doomed = false;
    }
    // Counted only once BEGIN has succeeded: if it fails, the constructor throws, no destructor
    // runs, and nothing would take the count back.
    ++st.depth;
}

// Leaving a scope without commit(), by an exception or an early return, undoes the work: the
// outermost object rolls back at once, an inner one can only mark the shared transaction.
Transaction::~Transaction()
{
    if (m_done)
        return;
    QMutexLocker lock(&g_txMutex);
    TxState &st = txStates()[m_db.connectionName()];
    --st.depth;
    if (m_outer) {
        m_db.rollback();
        st = TxState{};
    } else {
        // The inner part cannot be undone alone. With depth 2, this leaves depth 1 and the outer
        // commit() will roll everything back and throw.
        st.doomed = true;
    }
}

void Transaction::commit()
{
    if (m_done)
        return;
    QMutexLocker lock(&g_txMutex);
    TxState &st = txStates()[m_db.connectionName()];
    // Set before anything below can throw, so the destructor does not lower the depth or roll back
    // a second time.
    m_done = true;
    --st.depth;
    if (!m_outer)
        return;
    // Copied before the reset, which must happen on every outcome so that the connection's next
    // Transaction starts at depth 0.
    const bool doomed = st.doomed;
    st = TxState{};
    if (doomed) {
        m_db.rollback();
        throw DbError(QStringLiteral("操作没有完成，所有修改已撤消"));
    }
    if (!m_db.commit()) {
        // Taken before the rollback, which may replace the connection's last error.
        const QSqlError e = m_db.lastError();
        m_db.rollback();
        throw errorOf(e, QStringLiteral("COMMIT"));
    }
}

bool inTransaction(const QSqlDatabase &db)
{
    QMutexLocker lock(&g_txMutex);
    // value() yields a default state of depth 0 for an unknown connection and adds no entry.
    return txStates().value(db.connectionName()).depth > 0;
}

namespace dialect {

QString autoKey(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral("bigint generated by default as identity primary key")
                                 : QStringLiteral("integer primary key autoincrement");
}
QString textType(Engine) { return QStringLiteral("text"); }
QString integerType(Engine e) { return e == Engine::Postgres ? QStringLiteral("integer") : QStringLiteral("integer"); }
QString realType(Engine e) { return e == Engine::Postgres ? QStringLiteral("double precision") : QStringLiteral("real"); }
QString dateType(Engine e) { return e == Engine::Postgres ? QStringLiteral("date") : QStringLiteral("date"); }
QString boolType(Engine e) { return e == Engine::Postgres ? QStringLiteral("boolean") : QStringLiteral("boolean"); }
QString blobType(Engine e) { return e == Engine::Postgres ? QStringLiteral("bytea") : QStringLiteral("blob"); }

// Both sides are lowered to ignore case. The backslash named by ESCAPE is the one escapeLike puts
// in, so the bound pattern should come from prefixPattern or containsPattern.
QString like(const QString &column, const QString &param)
{
    const QString p = param.startsWith(QLatin1Char(':')) ? param : QLatin1Char(':') + param;
    return QStringLiteral("lower(%1) LIKE lower(%2) ESCAPE '\\'").arg(column, p);
}

QString escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // The backslash is escaped too, or one typed by the user would swallow the next character.
        // "5%_a" becomes "5\%\_a".
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString prefixPattern(const QString &text) { return escapeLike(text) + QLatin1Char('%'); }
// Empty text gives "%%", which matches every value that is not null.
QString containsPattern(const QString &text) { return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%'); }

QString addDays(Engine e, const QString &dateExpr, const QString &daysExpr)
{
    if (e == Engine::Postgres)
        return QStringLiteral("(CAST(%1 AS date) + CAST(%2 AS integer))").arg(dateExpr, daysExpr);
    // SQLite adds days by a text modifier, and %+d writes its sign: 5 becomes "+5 days", -3
    // becomes "-3 days".
    return QStringLiteral("date(%1, printf('%+d days', %2))").arg(dateExpr, daysExpr);
}

QString notAfterPeriod(const QString &yearCol, const QString &monthCol, const QString &yearParam,
                       const QString &monthParam)
{
    // For year 2024 and month 3, 2023/12 and 2024/3 pass and 2024/4 does not. A row of an earlier
    // year passes even with a null month, since the first comparison alone decides it. The
    // parameters go in as written, so they need their colon.
    return QStringLiteral("(%1 < %3 OR (%1 = %3 AND %2 <= %4))").arg(yearCol, monthCol, yearParam, monthParam);
}

} // namespace dialect
} // namespace tv
