#pragma once
// Writes over both databases: one operator action that changes the main database and the
// workstation's local one (staging lines and their mirror rows). The two cannot share a
// transaction, so the action runs with a transaction open on each and commits them in this
// order:
//
//   1. the local transaction, holding the local changes and their undo (tv_pending, by id);
//   2. the main transaction, holding the main changes and the write's id (tv_committed).
//
// The main commit decides. When it fails, the local half is taken back at once; when the
// program stops between the commits (a crash, a killed process, a lost connection), the next
// opening of the main database (the start, a reconnect), and before it the workstation's next
// write over both databases or read of its staged lines, finds the undo and looks for the id in
// the main database: present, the write is complete and only the undo goes; absent, the local
// half is taken back. So after either, the two databases agree again. It looks for the id by
// inserting it, which waits for a transaction still committing it (a killed program's COMMIT
// the server is still running), for a bounded time: a program that lost its power between the
// commits holds the id until the server drops its session, and the write is settled later.
// The undo names its main database by the identity that database carries, so any name or port
// of the server finds it. A complete write forgets its undo and id as soon as the action is
// over.
//
// A write whose local half could not be taken back fails with kNotDoneMessage, never a conflict
// (DbError::isConflict): the half still stands until the workstation's next write over both
// databases or read of its staged lines settles it first (settlePending), so that nothing
// bills it or applies it twice.
#include "core/data/db.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace tv {

// The local half of a write over both databases. Every change to the local database goes
// through it, so that it can be taken back.
class LocalHalf {
public:
    explicit LocalHalf(const QSqlDatabase &local) : m_local(local) {}
    QSqlDatabase db() const { return m_local; }
    // Inserts a row into a local table (a table name of the program's, never input) with the
    // given columns and values; returns its iid.
    qint64 insert(const QString &table, const Params &values);
    // Deletes the rows of a local table that `where` selects; returns how many.
    int remove(const QString &table, const QString &where, const Params &params = {});
    bool changed() const { return !m_undo.isEmpty(); }
    // The undo, in the order the changes were made.
    const QJsonArray &undo() const { return m_undo; }

private:
    QSqlDatabase m_local;
    QJsonArray m_undo;
};

// What the operator is told when the main half of a write failed and its local half could not
// be taken back at once: the action is not in the database, and what it left on this
// workstation goes before anything reads or writes the staged lines again (settlePending).
// Never the conflict message: that one asks for the action again.
inline const QString kNotDoneMessage = QStringLiteral(
    "本次操作没有完成，数据没有保存。本机上已记下的部分将在下一次操作前自动撤回，请核对后再操作。");
// What a write over both databases, or a read of the staged lines, is refused with while an
// earlier write of this workstation cannot be settled yet (the main database still holds its
// record in a transaction that has not ended). Nothing of the action was done.
inline const QString kUnsettledMessage = QStringLiteral(
    "本机上一次的操作还没有确认完成（数据库仍在处理它），本次操作没有执行，请稍后再试！");
// What the clerk is told at the start when writes were left unsettled.
QString unsettledAtStartNotice(int count);

// Runs `write` with a transaction open on each database and commits them as described above.
// First settles the pending local halves of the workstation (settlePending). Runs only as the
// outermost transaction: a transaction already open on either database would hold the halves'
// commits back and break the order above, so it is refused.
// Throws what `write` or a commit throws; nothing of the action stays then.
void writeBoth(const QSqlDatabase &main, const QSqlDatabase &local,
               const std::function<void(LocalHalf &)> &write);

// How long recovery waits for a transaction that still holds a write's record in the main
// database (a program stopped between its commits whose session the server has not dropped
// yet) before it leaves the write for later.
constexpr int kRecoveryWaitSeconds = 5;

struct PendingOutcome {
    int takenBack = 0; // local halves taken back
    int left = 0;      // still pending: their record held longer than the wait, or a failure
};
// Completes or takes back the writes over both databases that stopped between their commits
// (see above), and forgets the undo of complete ones. Run once the main database of the
// workstation is open. A write whose record stays held is left pending after a bounded wait
// (kRecoveryWaitSeconds), for a later settlement.
PendingOutcome finishInterruptedWrites(const QSqlDatabase &main, const QSqlDatabase &local);

// The one settlement before the workstation's staged lines are written or read: finishes the
// pending local halves of this main database (as finishInterruptedWrites does), so that
// nothing reads or bills a half whose main half did not commit. One read of the local database
// when none are pending. Throws Error(kUnsettledMessage) when one cannot be settled yet.
void settlePending(const QSqlDatabase &main, const QSqlDatabase &local);

// After the main database was restored from a backup, the workstation's staged cashier lines
// follow it: a line staged here whose mirror row the restored database does not hold goes (it
// was staged after the backup), and a line settled or deleted here whose mirror row it holds is
// staged again (it went after the backup), so that the next settlement bills what the restored
// database says is open. One write over both databases.
struct StagedLinesFollowed {
    int removed = 0;
    int restaged = 0;
};
StagedLinesFollowed followRestoredMain(const QSqlDatabase &main, const QSqlDatabase &local);

} // namespace tv
