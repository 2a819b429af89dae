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
// opening of the main database (the start, a reconnect) finds the undo and looks for the id in
// the main database: present, the write is complete and only the undo goes; absent, the local
// half is taken back. So after either, the two databases agree again. It looks for the id by
// inserting it, which waits for a transaction still committing it (a killed program's COMMIT
// the server is still running). The undo names its main database by the identity that
// database carries, so any name or port of the server finds it. A complete write forgets its
// undo and id as soon as the action is over.
//
// A write whose local half could not be taken back fails with a plain Error, never a conflict
// (DbError::isConflict): running it again would apply the local half twice.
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

// Runs `write` with a transaction open on each database and commits them as described above.
// Throws what `write` or a commit throws; nothing of the action stays then.
void writeBoth(const QSqlDatabase &main, const QSqlDatabase &local,
               const std::function<void(LocalHalf &)> &write);

// Completes or takes back the writes over both databases that stopped between their commits
// (see above), and forgets the undo of complete ones. Run once the main database of the
// workstation is open. Returns how many local halves were taken back.
int finishInterruptedWrites(const QSqlDatabase &main, const QSqlDatabase &local);

} // namespace tv
