#pragma once
// Proof that an action commits whole or changes nothing: it is run with its first statement
// failing, then its second, ... and after every failed run the data must be as before, and
// the failure must have been shown or thrown, never reported as success.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace tvtest {

// Makes a chosen statement fail as the database would. Statements are counted per connection
// name through the data layer's statement observer (tv::setStatementObserver, installed at
// the first use of these): every statement the observer sees. The failing statement is a real
// one: a statement the database rejects runs in its place (on PostgreSQL this aborts the open
// transaction, as any real failure does) and its DbError is thrown, so the caller takes the
// path a real failure takes. Only connections named to failStatement()/resetCount() are
// counted; other names (clones for exports, tree fill) are untouched.
namespace faults {
// From now on, the nth statement (1-based) executed on the connection fails with a DbError; 0 disarms.
// As a conflict, the DbError is one the database gives when it breaks a transaction off to
// end a serialization conflict with another seat (DbError::isConflict).
void failStatement(const QString &connectionName, int n, bool asConflict = false);
// Statements executed on the connection since the last failStatement()/resetCount().
int statementCount(const QString &connectionName);
void resetCount(const QString &connectionName);
// The statement count at which the last outermost transaction committed (0: none since the
// last failStatement()/resetCount()), and the text of the statement that was made to fail.
int lastCommitAt(const QString &connectionName);
QString failedStatement(const QString &connectionName);
// The name of the function the failing statement calls; it appears in the database's message.
QString injectedMarker();
// Runs between the two commits of every write over both databases. An exception it throws
// stops the write there as a crash would: the main transaction is abandoned and nothing is
// taken back until finishInterruptedWrites(). An empty function disarms it.
void setBetweenCommits(std::function<void()> hook);
} // namespace faults

// A digest of every table of the database (row counts and a hash of all rows, in key order), so two
// digests compare equal exactly when the data is the same. Lists the tables from the database itself.
// The digest reads with plain statements, which the fault switch does not count.
QString databaseDigest(const QSqlDatabase &db);

struct AllOrNothingResult {
    int statements = 0; // statements of the successful run (on the first database)
    QString problem;    // empty when every failed run changed nothing and was shown
};

// Runs `action` with statement 1 failing, then 2, ... until a run executes fewer statements than the armed
// number (that last run succeeded, unarmed, and its changes stay). After every failed run the digest of the
// database must equal the digest before it, and `failureShown()` (when given) must return true: a screen must
// show the error, never report success. An action that throws tv::Error has shown its failure.
// Before each run the messages of tv::ui::shownMessages() are cleared.
// With several databases, the statements of each are made to fail in turn and the digests of all
// are compared; the action then succeeds once per database, so it must be one that can be repeated.
// The databases of `alsoWatched` are compared too, but their statements are not made to fail.
// A SELECT that fails after the action's transaction committed (a screen reading the saved rows
// again) may find the data changed: the write was whole; its failure must still be shown.
AllOrNothingResult runAllOrNothing(const QList<QSqlDatabase> &dbs, const std::function<void()> &action,
                                   const std::function<bool()> &failureShown = {},
                                   const QList<QSqlDatabase> &alsoWatched = {});

// As runAllOrNothing(), recording a test failure that names the problem. Returns the number of
// statements the successful run executed, or -1 after a failure.
int checkAllOrNothing(const QSqlDatabase &db, const std::function<void()> &action,
                      const std::function<bool()> &failureShown = {});
int checkAllOrNothing(const QList<QSqlDatabase> &dbs, const std::function<void()> &action,
                      const std::function<bool()> &failureShown = {},
                      const QList<QSqlDatabase> &alsoWatched = {});

// True when a message naming the injected failure was shown through tv::ui.
bool injectedFailureShown();

} // namespace tvtest
