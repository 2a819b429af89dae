#pragma once
// Backup and restore of the main database in use. With SQLite the database file is copied
// online (VACUUM INTO) to qmwdemo.db in the backup folder, and a restore is checked first
// (it opens, passes the integrity check and holds the system's tables), then put in place
// of the working file in one rename while the main connection is closed. With PostgreSQL
// pg_dump writes qmwdemo.dump (custom format) and pg_restore puts it back in one
// transaction. A backup file is complete before it replaces an older one.
#include <QString>

namespace tv {
class Tdbhouse;
}

namespace tv::admin {

// The backup folder beside the program's data: <home>/backup.
QString defaultBackupFolder();
// The folder of the working database file (<home>/dat); no backup goes there.
QString workingFolder(const Tdbhouse &house);
// True when the folder (as typed: relative, dotted or through links) is one that holds one of
// the program's databases: the folder of the main database file, <home>/dat, and the folder
// of the local database, <home>/bddat. A backup written there would overwrite a database.
bool isDatabaseFolder(const Tdbhouse &house, const QString &folder);
// "qmwdemo.db" or "qmwdemo.dump", by the engine of the main database.
QString backupFileName(const Tdbhouse &house);
// The filter of the restore file dialog, naming the real file kind.
QString backupFileFilter(const Tdbhouse &house);

// Writes the backup into the folder (created when missing). Returns the file written.
// Throws tv::Error with the reason when the copy fails; an older backup then stays. A folder
// of the program's databases is refused with "不是系统备份路径，错误的路径!".
QString backupMainDatabase(Tdbhouse &house, const QString &folder);
// Checks the backup and puts it in place of the main database, then reopens the main
// connection; the workstation's staged cashier lines then follow the restored database
// (followRestoredMain, core/data/pairwrite.h). Throws tv::Error with the reason; the database
// is then unchanged (or, when only the staged lines could not follow, restored, and says so).
void restoreMainDatabase(Tdbhouse &house, const QString &file);

} // namespace tv::admin
