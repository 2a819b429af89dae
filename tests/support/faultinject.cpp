/*
 * Makes a chosen database statement fail and checks that an action then leaves the data as it was.
 * A FaultObserver installed in the data layer counts statements per connection name and throws at
 * the armed one; the functions in faults set and read its state under one mutex. runAllOrNothing()
 * arms statement 1, 2 and so on, runs the action each time and compares digests of the databases
 * taken before and after. checkAllOrNothing() turns a problem found there into a test failure.
 */
#include "faultinject.h"

#include "core/base/error.h"
#include "core/data/db.h"
#include "core/ui/ui.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTest>
#include <algorithm>

namespace tvtest {

namespace faults {
namespace {

struct FaultState {
    int count = 0;
    // 0 means that nothing is armed; the statements are still counted.
    int failAt = 0;
    bool asConflict = false;
    int lastCommit = 0; // the count of the last outermost COMMIT that succeeded
    QString failedSql;  // the statement that was made to fail
};

// Counts the statements of the connections a test named and makes the armed one fail.
class FaultObserver : public tv::StatementObserver {
public:
    void beforeStatement(const QSqlDatabase &db, const QString &sql) override
    {
        bool fail = false;
        bool asConflict = false;
        {
            QMutexLocker lock(&mutex);
            auto it = states.find(db.connectionName());
            if (it == states.end())
                return;
            FaultState &st = it.value();
            ++st.count;
            // Equality makes the fault strike once: statements the action runs after the failure,
            // such as a rollback or an error report, are counted but go through.
            fail = st.failAt > 0 && st.count == st.failAt;
            if (fail)
                st.failedSql = sql;
            asConflict = st.asConflict;
        }
        if (!fail)
            return;
        // The lock is released by now. No function of the marker's name is expected in the
        // database, so the database itself rejects this query and puts the name in its message.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT %1()").arg(injectedMarker()))) {
            const QSqlError e = q.lastError();
            QString text = e.databaseText();
            if (text.isEmpty())
                text = e.text();
            // The rejected query has run in this case too, so the connection is in the state a
            // failure leaves. Only the reported message and code are replaced; 40001 is the
            // SQLSTATE for a serialization failure.
            if (asConflict)
                throw tv::DbError(tv::kConflictMessage, QStringLiteral("40001"),
                                  QStringLiteral("could not serialize access due to concurrent update"));
            throw tv::DbError(text.trimmed(), e.nativeErrorCode());
        }
        // Reached only if the database accepted the query; the armed statement must fail even
        // then.
        throw tv::DbError(injectedMarker());
    }
    void afterCommit(const QSqlDatabase &db) override
    {
        QMutexLocker lock(&mutex);
        auto it = states.find(db.connectionName());
        // Stores the position of the commit in the count, which runAllOrNothing() compares with
        // the number of the failing statement.
        if (it != states.end())
            it->lastCommit = it->count;
    }
    void betweenCommits() override
    {
        std::function<void()> hook;
        {
            QMutexLocker lock(&mutex);
            // Copied under the lock and called outside it: QMutex is not recursive, so a hook that
            // calls failStatement() or statementCount() would otherwise deadlock.
            hook = between;
        }
        if (hook)
            hook();
    }

    QMutex mutex;
    QHash<QString, FaultState> states;
    std::function<void()> between;
};

FaultObserver &observer()
{
    // The static initialiser runs once, so the observer is installed a single time, at the first
    // call that needs it.
    static FaultObserver *o = [] {
        auto *made = new FaultObserver; // lives as long as the test program
        tv::setStatementObserver(made);
        return made;
    }();
    return *o;
}

} // namespace

void failStatement(const QString &connectionName, int n, bool asConflict)
{
    FaultObserver &o = observer();
    QMutexLocker lock(&o.mutex);
    FaultState armed;
    armed.failAt = n > 0 ? n : 0;
    armed.asConflict = asConflict;
    // Replaces the whole state, so arming and disarming also clear the count, the last commit and
    // the failed statement. After disarming with 0 the connection stays in the map and is still
    // counted.
    o.states[connectionName] = armed;
}

namespace {
FaultState stateOf(const QString &connectionName)
{
    FaultObserver &o = observer();
    QMutexLocker lock(&o.mutex);
    // value() gives a default state for an unknown name without adding it, so asking does not
    // start the counting.
    return o.states.value(connectionName);
}
} // namespace

int statementCount(const QString &connectionName)
{
    return stateOf(connectionName).count;
}

int lastCommitAt(const QString &connectionName)
{
    return stateOf(connectionName).lastCommit;
}

QString failedStatement(const QString &connectionName)
{
    return stateOf(connectionName).failedSql;
}

void resetCount(const QString &connectionName)
{
    FaultObserver &o = observer();
    QMutexLocker lock(&o.mutex);
    // operator[] adds the connection if it is new, which starts its counting. An armed failAt is
    // kept, so its number then counts from here.
    FaultState &st = o.states[connectionName];
    st.count = 0;
    st.lastCommit = 0;
    st.failedSql.clear();
}

QString injectedMarker()
{
    return QStringLiteral("tv_injected_fault");
}

void setBetweenCommits(std::function<void()> hook)
{
    FaultObserver &o = observer();
    QMutexLocker lock(&o.mutex);
    o.between = std::move(hook);
}

} // namespace faults

namespace {
QStringList tablesOf(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // In LIKE an underscore matches any character, so it is escaped to leave out only names that
    // really begin with "sqlite_".
    const bool ok =
        tv::isPostgres(db)
            ? q.exec(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                    "table_schema = current_schema() AND table_type = 'BASE TABLE'"))
            : q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                    "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    if (!ok)
        throw tv::Error(q.lastError().text());
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    std::sort(names.begin(), names.end());
    return names;
}

QString cellText(const QVariant &v)
{
    // Keeps NULL apart from an empty string, so a change from one to the other alters the digest.
    if (v.isNull())
        return QStringLiteral("\\N");
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough to tell any two different doubles apart.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

QString digestOf(const QList<QSqlDatabase> &dbs)
{
    QStringList parts;
    for (const QSqlDatabase &db : dbs)
        parts << db.connectionName() + QLatin1Char('{') + databaseDigest(db) + QLatin1Char('}');
    return parts.join(QLatin1Char(' '));
}

// The tables whose part of two digests differ, for the message.
QString differingTables(const QString &before, const QString &after)
{
    const QStringList a = before.split(QLatin1Char(' '));
    const QStringList b = after.split(QLatin1Char(' '));
    QStringList out;
    // Undoes the format of digestOf() and databaseDigest(): from "main{orders:3:0a1b" the first
    // section gives "main{orders" and the second "orders".
    for (const QString &p : b)
        if (!a.contains(p))
            out << p.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('{'), -1);
    return out.join(QStringLiteral(", "));
}
} // namespace

QString databaseDigest(const QSqlDatabase &db)
{
    QStringList out;
    for (const QString &table : tablesOf(db)) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT * FROM %1").arg(table)))
            throw tv::Error(q.lastError().text());
        // Rows in the order of their text, which is the key order wherever the key leads,
        // and the same order for the same rows whatever order the database returns them in.
        QStringList rows;
        const int columns = q.record().count();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < columns; ++i)
                cells << cellText(q.value(i));
            // The unit separator between cells and the record separator between rows keep the
            // cells "ab", "c" from hashing like "a", "bc".
            rows << cells.join(QChar(0x1f));
        }
        std::sort(rows.begin(), rows.end());
        const QByteArray hash =
            QCryptographicHash::hash(rows.join(QChar(0x1e)).toUtf8(), QCryptographicHash::Sha1)
                .toHex()
                .left(16);
        // Table name, row count and the first 16 hex digits of the hash, joined by colons;
        // differingTables() relies on this form.
        out << QStringLiteral("%1:%2:%3").arg(table).arg(rows.size()).arg(QString::fromLatin1(hash));
    }
    return out.join(QLatin1Char(' '));
}

bool injectedFailureShown()
{
    const QString marker = faults::injectedMarker();
    const QStringList &shown = tv::ui::shownMessages();
    return std::any_of(shown.begin(), shown.end(), [&](const QString &m) { return m.contains(marker); });
}

AllOrNothingResult runAllOrNothing(const QList<QSqlDatabase> &armed, const std::function<void()> &action,
                                   const std::function<bool()> &failureShown,
                                   const QList<QSqlDatabase> &alsoWatched)
{
    AllOrNothingResult result;
    const QList<QSqlDatabase> &dbs = armed;
    const QList<QSqlDatabase> watched = armed + alsoWatched;
    for (int d = 0; d < dbs.size(); ++d) {
        const QString name = dbs[d].connectionName();
        // The loop ends when a run gets by with fewer than n statements. For an action of three,
        // runs 1 to 3 each have a failure, and run 4 counts only 3 and is the successful one.
        for (int n = 1;; ++n) {
            // Taken anew for each run, because the data may rightly have changed since the last
            // one: through a read that failed after the commit, or the successful run for the
            // previous database.
            const QString before = digestOf(watched);
            tv::ui::shownMessages().clear();
            QString thrown;
            faults::failStatement(name, n);
            try {
                action();
            } catch (const tv::Error &e) {
                // An empty message gets a substitute, because a non-empty `thrown` is what marks
                // that an exception came.
                thrown = e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
            } catch (...) {
                // Disarmed before the exception goes on, so that the fault does not strike a later
                // statement of the test.
                faults::failStatement(name, 0);
                throw;
            }
            // These three must be read before the disarming below, which clears them.
            const int executed = faults::statementCount(name);
            const int committedAt = faults::lastCommitAt(name);
            const QString failedSql = faults::failedStatement(name).trimmed();
            faults::failStatement(name, 0);
            if (executed < n) {
                // Nothing was made to fail: this run is the action as it runs for real.
                if (!thrown.isEmpty()) {
                    result.problem =
                        QStringLiteral("the action failed without an injected failure: %1").arg(thrown);
                    return result;
                }
                if (d == 0)
                    result.statements = executed;
                break;
            }
            const QString where = QStringLiteral("statement %1 of %2 on %3").arg(n).arg(executed).arg(name);
            // Checked before the digest: inside a transaction left open the digest would see
            // uncommitted changes, and on PostgreSQL an aborted one rejects the reads.
            for (const QSqlDatabase &db : watched)
                if (tv::inTransaction(db)) {
                    result.problem = QStringLiteral("%1 failed, and a transaction was left open on %2")
                                         .arg(where, db.connectionName());
                    return result;
                }
            QString after;
            try {
                after = digestOf(watched);
            } catch (const tv::Error &e) {
                result.problem = QStringLiteral("%1 failed, and the data could not be read after it: %2")
                                     .arg(where, e.message());
                return result;
            }
            // A read that fails after the action's transaction committed (a screen showing the
            // saved rows again) finds the data changed whole: the write is done, and the failure
            // of the read must still be shown.
            // A session setting a read makes for its plan (set enable_sort = off) is part of the read.
            const bool isRead = failedSql.startsWith(QLatin1String("select"), Qt::CaseInsensitive) ||
                                failedSql.startsWith(QLatin1String("explain"), Qt::CaseInsensitive) ||
                                failedSql.startsWith(QLatin1String("set "), Qt::CaseInsensitive) ||
                                failedSql.startsWith(QLatin1String("reset "), Qt::CaseInsensitive);
            // With the commit at 5, a SELECT failing as statement 6 may find changed data. With
            // the failure at 3 and the commit at 6 it may not: the action went on after the error
            // and saved something.
            const bool readAfterCommit = committedAt > 0 && committedAt < n && isRead;
            if (after != before && !readAfterCommit) {
                result.problem = QStringLiteral("%1 (%3) failed, yet data changed in: %2")
                                     .arg(where, differingTables(before, after), failedSql.left(60));
                return result;
            }
            // Without a `failureShown` function only a thrown tv::Error counts as reporting the
            // failure.
            const bool shown = !thrown.isEmpty() || (failureShown && failureShown());
            if (!shown) {
                result.problem =
                    QStringLiteral("%1 failed, and the failure was neither thrown nor shown").arg(where);
                return result;
            }
        }
    }
    return result;
}

int checkAllOrNothing(const QList<QSqlDatabase> &dbs, const std::function<void()> &action,
                      const std::function<bool()> &failureShown, const QList<QSqlDatabase> &alsoWatched)
{
    const AllOrNothingResult r = runAllOrNothing(dbs, action, failureShown, alsoWatched);
    if (!r.problem.isEmpty()) {
        // qFail() records the failure but does not leave the calling test function, so the caller
        // learns of it from the -1.
        QTest::qFail(qPrintable(r.problem), __FILE__, __LINE__);
        return -1;
    }
    return r.statements;
}

int checkAllOrNothing(const QSqlDatabase &db, const std::function<void()> &action,
                      const std::function<bool()> &failureShown)
{
    // Nothing is passed for `alsoWatched`, so only this one database is compared.
    return checkAllOrNothing(QList<QSqlDatabase>{db}, action, failureShown);
}

} // namespace tvtest
