#include "core/data/dbhouse.h"
#include "core/data/pairwrite.h"
#include "core/data/db.h"
#include "core/base/settings.h"
#include "core/data/schema.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>

namespace tv {

Tdbhouse *dbhouse = nullptr;

namespace {
QString defaultPassword()
{
    return GlobalSettings ? GlobalSettings->default_password : QStringLiteral("8");
}
} // namespace

void prepareSqlite(const QSqlDatabase &db)
{
    // A setting is checked by its answer where it gives one: journal_mode answers the mode the
    // database is in (an in-memory database stays "memory"), busy_timeout the time it set.
    const auto set = [&db](const QString &setting, const QString &answer) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA ") + setting)) {
            const QString text = q.lastError().text().trimmed();
            throw DbError(QStringLiteral("数据库设置%1失败: %2")
                              .arg(setting, text.isEmpty() ? QStringLiteral("数据库没有连接") : text));
        }
        if (!answer.isEmpty()) {
            const QString got = q.next() ? q.value(0).toString() : QString();
            if (got.compare(answer, Qt::CaseInsensitive) != 0)
                throw DbError(QStringLiteral("数据库设置%1失败: 结果为%2").arg(setting, got));
        }
    };
    set(QStringLiteral("journal_mode=WAL"), QStringLiteral("wal"));
    set(QStringLiteral("synchronous=NORMAL"), QString());
    set(QStringLiteral("busy_timeout=10000"), QStringLiteral("10000"));
}

MainConnection connectionFromUrl(const QString &url)
{
    const QUrl u(url);
    MainConnection c;
    c.driver = QStringLiteral("postgres");
    c.server = u.host();
    c.port = u.port(5432);
    c.user = u.userName();
    c.password = u.password();
    c.catalog = u.path().mid(1);
    return c;
}

QSqlDatabase openConnection(const QString &name, const MainConnection &c)
{
    if (QSqlDatabase::contains(name)) {
        forgetStatements(QSqlDatabase::database(name, false));
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    forgetLostConnection(name);
    QSqlDatabase db;
    if (c.driver == QLatin1String("postgres")) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(c.server);
        db.setPort(c.port);
        db.setDatabaseName(c.catalog);
        db.setUserName(c.user);
        db.setPassword(c.password);
        // Keepalives on both ends: the program finds a server gone within about a minute, and
        // the server drops the session of a workstation that lost its power (a transaction
        // it left open holds its rows until then) within about two, not the system's two hours.
        db.setConnectOptions(QStringLiteral(
            "connect_timeout=10;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;"
            "options='-c tcp_keepalives_idle=60 -c tcp_keepalives_interval=10 -c tcp_keepalives_count=6'"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        makePrivateFolder(QFileInfo(c.sqliteFile).absolutePath());
        db.setDatabaseName(c.sqliteFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    if (!db.open())
        throw openFailure(db);
    if (c.driver != QLatin1String("postgres")) {
        try {
            prepareSqlite(db);
        } catch (const DbError &) {
            db.close(); // a failed open leaves the connection closed
            throw;
        }
        // The database and its log files are the owner's alone.
        for (const char *suffix : {"", "-wal", "-shm"})
            makePrivateFile(c.sqliteFile + QLatin1String(suffix));
    }
    return db;
}

Tdbhouse::Tdbhouse()
{
    if (!dbhouse)
        dbhouse = this;
}

Tdbhouse::~Tdbhouse()
{
    closeAll();
    if (dbhouse == this)
        dbhouse = nullptr;
}

QSqlDatabase Tdbhouse::adoacccon() const
{
    return QSqlDatabase::database(kMainName, false);
}
QSqlDatabase Tdbhouse::bdado() const
{
    return QSqlDatabase::database(kLocalName, false);
}

void Tdbhouse::openLocal(const QString &file)
{
    MainConnection c;
    c.driver = QStringLiteral("sqlite");
    c.sqliteFile = file.isEmpty() ? homePath(QStringLiteral("bddat/qmwdemo.db")) : file;
    const QSqlDatabase db = openConnection(kLocalName, c);
    schema::ensureLocal(db, defaultPassword());
}

void Tdbhouse::openMainOnLocal()
{
    MainConnection c;
    c.driver = QStringLiteral("sqlite");
    c.sqliteFile = bdado().databaseName();
    openConnection(kMainName, c);
    m_mainOnLocal = true;
}

MainConnection Tdbhouse::mainConnectionFor(const QString &server)
{
    MainConnection c;
    const TGlobal *g = GlobalSettings;
    c.driver = g && g->db_driver.trimmed().toLower() == QLatin1String("postgres") ? QStringLiteral("postgres")
                                                                                  : QStringLiteral("sqlite");
    c.server = server;
    c.port = g ? g->db_port.toInt() : 10074;
    if (c.port <= 0)
        c.port = 10074;
    c.catalog = g ? g->db_catalog : QStringLiteral("pelvun");
    c.user = g ? g->db_user : QStringLiteral("sa");
    c.password = g ? g->db_password : QString();
    c.sqliteFile = homePath(QStringLiteral("dat/qmwdemo.db"));
    return c;
}

void Tdbhouse::openMain(const MainConnection &c)
{
    const QSqlDatabase db = openConnection(kMainName, c);
    m_main = c;
    m_mainOnLocal = false;
    schema::ensureMain(db, defaultPassword());
    finishInterruptedWrites();
}

void Tdbhouse::finishInterruptedWrites()
{
    m_unsettled = 0;
    if (!bdado().isOpen() || !adoacccon().isOpen() || m_mainOnLocal)
        return;
    try {
        m_unsettled = tv::finishInterruptedWrites(adoacccon(), bdado()).left;
    } catch (const Error &e) {
        // Still pending: the next write over both databases, reconnect or start tries again.
        qWarning("interrupted writes not finished: %s", qPrintable(e.message()));
        m_unsettled = 1;
    }
}

namespace {
// Whether the connection is the one the description makes (not one a failed open left behind).
bool describes(const QSqlDatabase &db, const MainConnection &c)
{
    if (c.driver == QLatin1String("postgres"))
        return db.driverName() == QLatin1String("QPSQL") && db.hostName() == c.server && db.port() == c.port &&
               db.databaseName() == c.catalog && db.userName() == c.user;
    return db.driverName() == QLatin1String("QSQLITE") && db.databaseName() == c.sqliteFile;
}
} // namespace

void Tdbhouse::ReconnectMainDatabase()
{
    try {
        MainConnection c = m_main;
        if (c.driver.isEmpty())
            c = mainConnectionFor(GlobalSettings ? GlobalSettings->str_server : QString());
        QSqlDatabase db = adoacccon();
        if (db.isValid() && !m_mainOnLocal && describes(db, c)) {
            // Opened again in place: the screens keep their handles of the connection, and
            // every one of them works again.
            forgetStatements(db);
            db.close();
            forgetLostConnection(kMainName);
            if (!db.open())
                throw openFailure(db);
            if (c.driver != QLatin1String("postgres")) {
                try {
                    prepareSqlite(db);
                } catch (const DbError &) {
                    db.close();
                    throw;
                }
            }
        } else {
            openConnection(kMainName, c);
        }
        m_main = c;
    } catch (const Error &e) {
        // The screen's own queries report the closed connection.
        qWarning("main database not reconnected: %s", qPrintable(e.message()));
        return;
    }
    // A write over both databases the lost connection broke off is settled now, not at the
    // next start.
    finishInterruptedWrites();
}

void Tdbhouse::reconnectIfLost()
{
    if (m_mainOnLocal || m_main.driver.isEmpty())
        return;
    const QSqlDatabase db = adoacccon();
    if (db.isValid() && connectionLost(db) && !inTransaction(db))
        ReconnectMainDatabase();
}

QSqlDatabase Tdbhouse::cloneMain(const QString &connectionName) const
{
    if (m_mainOnLocal || m_main.driver.isEmpty()) {
        MainConnection c;
        c.driver = QStringLiteral("sqlite");
        c.sqliteFile = adoacccon().databaseName();
        return openConnection(connectionName, c);
    }
    return openConnection(connectionName, m_main);
}

void Tdbhouse::closeAll()
{
    for (const QString &name : {kMainName, kLocalName}) {
        if (QSqlDatabase::contains(name)) {
            forgetStatements(QSqlDatabase::database(name, false));
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

} // namespace tv
