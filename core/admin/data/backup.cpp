/*
 * Backs up and restores the main database, either as an SQLite file or through the PostgreSQL
 * client tools, chosen each time by mainIsPostgres. Backups, and the SQLite restore, first write a
 * part file beside the target and rename it into place at the end, so a failure on the way leaves
 * the existing file as it was. A restore examines the backup while the main connection is still
 * open, then closes the connection, swaps the data and reopens it whether or not the swap worked.
 * Last of all, the local database is brought into step with the restored main one.
 */
#include "backup.h"

#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/data/pairwrite.h"
#include "core/base/error.h"
#include "core/data/schema.h"
#include "core/base/settings.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tv::admin {

namespace {

// Thirty minutes, 1,800,000 ms, the longest one run of pg_dump or pg_restore may take before it is
// killed.
constexpr int kToolTimeoutMs = 30 * 60 * 1000;

// The configured driver is asked as well as the connection, so either of them is enough to choose
// the PostgreSQL path.
bool mainIsPostgres(const Tdbhouse &house)
{
    return isPostgres(house.adoacccon()) || house.mainSettings().driver == QLatin1String("postgres");
}

QString workingFile(const Tdbhouse &house)
{
    const QString name = house.adoacccon().databaseName();
    return name.isEmpty() ? house.mainSettings().sqliteFile : name;
}

// A file beside `target` for writing a copy before it takes the target's name.
QString partFileFor(const QString &target)
{
    // The part file lies in the target's own folder because rename cannot move a file between file
    // systems. For /b/qmwdemo.db the name is /b/.qmwdemo.db.part- followed by 12 hex digits, new
    // at each call.
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".part-") +
           QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Replaces `target` by `part` in one step (rename(2) replaces an existing file atomically).
void replaceFile(const QString &part, const QString &target)
{
    // Backups and restored databases are the owner's alone, as the databases are.
    makePrivateFile(part);
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        // The reason is read before the part file is removed, since that call may change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        throw Error(QStringLiteral("文件不能替换（%1）").arg(reason));
    }
}

// Removes a database file together with the log files SQLite may keep beside it. A file that does
// not exist is no error here.
void removeSqliteFiles(const QString &file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    QFile::remove(file + QStringLiteral("-journal"));
}

// A connection of its own to a database file, closed and removed when it goes out of scope.
class FileConnection {
public:
    FileConnection(const QString &file, bool readOnly)
    {
        // Qt knows connections by name, and reusing a name would replace the connection that holds
        // it, so each object takes the next number: tv_backup_0, tv_backup_1 and so on.
        static QAtomicInt counter;
        m_name = QStringLiteral("tv_backup_%1").arg(counter.fetchAndAddRelaxed(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw Error(QStringLiteral("数据库文件打不开（%1）").arg(db.lastError().text()));
    }
    ~FileConnection()
    {
        // The false keeps Qt from opening the database just to close it. The temporary handle is
        // gone by the next line, as removeDatabase expects no handle to be in use.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // The returned handle must not outlive this object, because the destructor removes the
    // connection beneath it.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Accepts a database when SQLite's own check answers "ok" and every table of the main schema is
// present by name; columns are not compared. It throws otherwise.
void checkOpenDatabase(const QSqlDatabase &db)
{
    try {
        const QString result = scalar(db, QStringLiteral("pragma integrity_check")).toString();
        if (result != QLatin1String("ok"))
            throw Error(QStringLiteral("备份文件已损坏（%1）").arg(result));
        for (const schema::Table &t : schema::mainTables()) {
            const int n = scalar(db,
                                 QStringLiteral(
                                     "select count(*) from sqlite_master where type = 'table' and name = :t"),
                                 {{QStringLiteral("t"), t.name}})
                              .toInt();
            if (n == 0)
                throw Error(QStringLiteral("备份文件不是本系统的数据库（缺少表 %1）").arg(t.name));
        }
    } catch (const DbError &e) {
        // SQLite can open a file that is no database at all and fails only at the first read, so
        // that case arrives here as a DbError and gets a message about the backup file. The Errors
        // thrown above pass through unchanged.
        throw Error(QStringLiteral("备份文件不是有效的数据库（%1）").arg(e.message()));
    }
}

// Runs a PostgreSQL client tool with the main connection's settings; the password goes in
// the environment, never on the command line.
QString runPgTool(const Tdbhouse &house, const QString &tool, QStringList args)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        throw Error(QStringLiteral("找不到程序 %1").arg(tool));
    const MainConnection &c = house.mainSettings();
    QStringList conn;
    if (!c.server.trimmed().isEmpty())
        conn << QStringLiteral("--host=%1").arg(c.server.trimmed());
    conn << QStringLiteral("--port=%1").arg(c.port) << QStringLiteral("--username=%1").arg(c.user)
         << QStringLiteral("--no-password");
    // The connection options go in front, so a file name at the end of the caller's arguments
    // stays last.
    args = conn + args;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), c.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted())
        throw Error(QStringLiteral("%1 不能运行（%2）").arg(tool, p.errorString()));
    // The tool sees end of input at once; together with --no-password it cannot sit waiting for an
    // answer nobody can type.
    p.closeWriteChannel();
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        // Waits for the killed process to end before its QProcess object is destroyed.
        p.waitForFinished();
        throw Error(QStringLiteral("%1 超时").arg(tool));
    }
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // A crash counts as a failure as well as a nonzero exit code; the code itself is reported when
    // the tool wrote nothing to its error output.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw Error(
            QStringLiteral("%1 失败（%2）").arg(tool, err.isEmpty() ? QString::number(p.exitCode()) : err));
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QString backupSqlite(Tdbhouse &house, const QString &target)
{
    const QString part = partFileFor(target);
    try {
        // VACUUM INTO writes a compact, consistent copy while the main connection stays open. It
        // refuses a target that already has content, which the fresh part name avoids, and it
        // cannot run inside a transaction.
        exec(house.adoacccon(), QStringLiteral("vacuum into :f"), {{QStringLiteral("f"), part}});
        {
            // The copy stands on its own: no write-ahead log beside it.
            FileConnection copy(part, false);
            exec(copy.db(), QStringLiteral("pragma journal_mode = delete"));
            // The copy is checked before it takes the target's name, so a bad copy does not
            // replace the previous backup. The block's end closes the connection ahead of the
            // rename.
            checkOpenDatabase(copy.db());
        }
        replaceFile(part, target);
    } catch (const Error &) {
        removeSqliteFiles(part);
        throw;
    }
    return target;
}

QString backupPostgres(Tdbhouse &house, const QString &target)
{
    const QString part = partFileFor(target);
    try {
        // The custom format is one that pg_restore can list and restore. runPgTool throws unless
        // pg_dump exits with 0, so the previous dump is replaced only after a complete run.
        runPgTool(house, QStringLiteral("pg_dump"),
                  {QStringLiteral("--format=custom"), QStringLiteral("--file=%1").arg(part),
                   QStringLiteral("--dbname=%1").arg(house.mainSettings().catalog)});
        replaceFile(part, target);
    } catch (const Error &) {
        QFile::remove(part);
        throw;
    }
    return target;
}

// The main connection as it was opened, for opening it again.
MainConnection currentConnection(const Tdbhouse &house)
{
    MainConnection c = house.mainSettings();
    // Without a configured driver the connection counts as SQLite on the file now in use. This has
    // to be read before the main connection is closed and reopened.
    if (c.driver.isEmpty()) {
        c.driver = QStringLiteral("sqlite");
        c.sqliteFile = workingFile(house);
    }
    return c;
}

void restoreSqlite(Tdbhouse &house, const QString &file)
{
    const MainConnection conn = currentConnection(house);
    const QString working = conn.sqliteFile;
    const QString part = partFileFor(working);
    try {
        FileConnection source(file, true);
        checkOpenDatabase(source.db());
        // The backup is copied into a part file beside the working database, so the backup itself
        // is only read and the main database is untouched up to here.
        exec(source.db(), QStringLiteral("vacuum into :f"), {{QStringLiteral("f"), part}});
    } catch (const Error &) {
        removeSqliteFiles(part);
        throw;
    }
    house.adoacccon().close();
    QString failure;
    try {
        // The closed database leaves no log behind; one left by another seat would not
        // belong to the restored file.
        QFile::remove(working + QStringLiteral("-wal"));
        QFile::remove(working + QStringLiteral("-shm"));
        replaceFile(part, working);
    } catch (const Error &e) {
        removeSqliteFiles(part);
        // The error is kept rather than thrown, so that openMain below runs in both cases and the
        // program is not left without its main database.
        failure = e.message();
    }
    house.openMain(conn);
    if (!failure.isEmpty())
        throw Error(failure);
}

void restorePostgres(Tdbhouse &house, const QString &file)
{
    const QString list = runPgTool(house, QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    // Looks for the table userk in the archive's contents. An entry such as "215; 1259 16390 TABLE
    // public userk owner" matches, while "TABLE DATA public userk" does not, because one word
    // alone may stand between TABLE and userk.
    static const QRegularExpression userTable(QStringLiteral("\\bTABLE\\s+\\S+\\s+userk\\b"));
    if (!userTable.match(list).hasMatch())
        throw Error(QStringLiteral("备份文件不是本系统的数据库"));
    const MainConnection conn = currentConnection(house);
    // The program's own session is ended first, so it holds no locks on the tables that --clean
    // drops.
    house.adoacccon().close();
    QString failure;
    try {
        // Dropping and reloading happen in a single transaction that stops at the first error, so
        // a failed restore rolls back to the earlier data.
        runPgTool(house, QStringLiteral("pg_restore"),
                  {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
                   QStringLiteral("--no-acl"), QStringLiteral("--single-transaction"),
                   QStringLiteral("--exit-on-error"), QStringLiteral("--dbname=%1").arg(conn.catalog), file});
    } catch (const Error &e) {
        failure = e.message();
    }
    house.openMain(conn);
    if (!failure.isEmpty())
        throw Error(failure);
}

} // namespace

QString defaultBackupFolder()
{
    return homeFolder() + QStringLiteral("/backup");
}

QString workingFolder(const Tdbhouse &house)
{
    if (mainIsPostgres(house))
        return homeFolder() + QStringLiteral("/dat");
    return QFileInfo(workingFile(house)).absolutePath();
}

bool isDatabaseFolder(const Tdbhouse &house, const QString &folder)
{
    // Folders are compared by their canonical paths, so links and "." or ".." parts name the
    // folder they lead to; a folder not made yet counts by its nearest existing parent.
    const auto resolved = [](const QString &p) {
        // canonicalFilePath is empty for a path that does not exist, so the loop moves trailing
        // parts into rest until a parent exists. If /a/link leads to /srv/db, then /a/link/new/x
        // becomes /srv/db/new/x.
        const QFileInfo fi(p.trimmed());
        QString path = fi.canonicalFilePath();
        if (!path.isEmpty())
            return path;
        path = QDir::cleanPath(fi.absoluteFilePath());
        QString rest;
        while (!path.isEmpty() && path != QLatin1String("/")) {
            const QString c = QFileInfo(path).canonicalFilePath();
            if (!c.isEmpty())
                return c + rest;
            const int cut = path.lastIndexOf(QLatin1Char('/'));
            rest = path.mid(cut) + rest;
            path = path.left(cut);
        }
        return path + rest;
    };
    if (folder.trimmed().isEmpty())
        return false;
    const QString target = resolved(folder);
    QStringList held{homeFolder() + QStringLiteral("/dat"), homeFolder() + QStringLiteral("/bddat"),
                     workingFolder(house)};
    for (const QSqlDatabase &db : {house.adoacccon(), house.bdado()})
        if (db.isValid() && !isPostgres(db) && !db.databaseName().isEmpty())
            held << QFileInfo(db.databaseName()).absolutePath();
    // The comparison is for equality: the database folder itself matches, a subfolder of it does
    // not.
    for (const QString &p : held)
        if (resolved(p) == target)
            return true;
    return false;
}

QString backupFileName(const Tdbhouse &house)
{
    // The name is fixed, so a new backup in the same folder replaces the one before it.
    return mainIsPostgres(house) ? QStringLiteral("qmwdemo.dump") : QStringLiteral("qmwdemo.db");
}

QString backupFileFilter(const Tdbhouse &house)
{
    return mainIsPostgres(house) ? QStringLiteral("PostgreSQL备份文件 (*.dump);;所有文件 (*)")
                                 : QStringLiteral("SQLite数据库文件 (*.db);;所有文件 (*)");
}

QString backupMainDatabase(Tdbhouse &house, const QString &folder)
{
    // Tested before makePrivateFolder, so a refused folder is neither created nor changed.
    if (isDatabaseFolder(house, folder))
        throw Error(QStringLiteral("不是系统备份路径，错误的路径!"));
    if (!makePrivateFolder(folder))
        throw Error(QStringLiteral("路径不存在，不能备份！"));
    const QString target = QDir(folder).absoluteFilePath(backupFileName(house));
    return mainIsPostgres(house) ? backupPostgres(house, target) : backupSqlite(house, target);
}

void restoreMainDatabase(Tdbhouse &house, const QString &file)
{
    if (!QFileInfo(file).isFile())
        throw Error(QStringLiteral("以前备份的路径或文件找不到,不能恢复！"));
    if (mainIsPostgres(house))
        restorePostgres(house, file);
    else
        restoreSqlite(house, file);
    // Reopening settled the writes over both databases left pending against the restored
    // database; the staged cashier lines now follow it too.
    if (!house.bdado().isOpen() || house.mainOnLocal())
        return;
    try {
        // By now the main database is restored and open again, so an error here must not read as a
        // failed restore; the message says that only the local staged records lag behind.
        followRestoredMain(house.adoacccon(), house.bdado());
    } catch (const Error &e) {
        throw Error(QStringLiteral("数据已经恢复，但本机暂存的收费记录没有随之更新（%1），请再恢复一次！")
                        .arg(e.message()));
    }
}

} // namespace tv::admin
