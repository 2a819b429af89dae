#pragma once
// The data module: the main connection `adoacccon` and the local scratch connection `bdado`.
// Screens and data functions take QSqlDatabase handles from here; each list screen builds
// its own model and queries on them.
#include <QSqlDatabase>
#include <QString>

namespace tv {

struct MainConnection {
    QString driver; // "sqlite" or "postgres"
    QString server; // PostgreSQL host (with SQLite: the workstation name, stored only)
    int port = 10074;
    QString catalog; // PostgreSQL database
    QString user;
    QString password;
    QString sqliteFile; // the embedded database file
};

class Tdbhouse {
public:
    static inline const QString kMainName = QStringLiteral("adoacccon");
    static inline const QString kLocalName = QStringLiteral("bdado");

    Tdbhouse();
    ~Tdbhouse();
    Tdbhouse(const Tdbhouse &) = delete;
    Tdbhouse &operator=(const Tdbhouse &) = delete;

    QSqlDatabase adoacccon() const;
    QSqlDatabase bdado() const;

    // Opens the local database (created when missing). Throws tv::DbError.
    void openLocal(const QString &file = QString());
    // Points the main connection at the local file, as before the login.
    void openMainOnLocal();
    // Opens the main database (schema created when missing). Throws tv::DbError.
    void openMain(const MainConnection &c);
    // The main connection the settings describe, for the server typed at login.
    static MainConnection mainConnectionFor(const QString &server);
    // Reopens the main connection on the stored server; failures leave it closed, silently
    // (logged). The connection is opened again in place, so that the handles the open screens
    // hold work again. Then settles the writes over both databases left pending, as openMain.
    void ReconnectMainDatabase();
    // Reconnects when the main connection is lost (closed, found broken, or ended by the
    // server) and no transaction is open on it; nothing before the login. What every operator
    // action and every list read runs first, so that a screen works again once the server is
    // back.
    void reconnectIfLost();
    // Completes or takes back the writes over both databases that stopped between their
    // commits (core/data/pairwrite.h); one whose record stays held (after a bounded wait) or
    // that fails is left for the next settlement, logged and counted in unsettledWrites().
    void finishInterruptedWrites();
    // The writes the last opening of the main database left unsettled (0: none, or unknown
    // how many when the settlement failed as a whole: then 1). The start tells the clerk.
    int unsettledWrites() const { return m_unsettled; }
    // Opens a further connection to the main database under a name of its own (a worker
    // thread's connection). The caller removes it with QSqlDatabase::removeDatabase.
    QSqlDatabase cloneMain(const QString &connectionName) const;
    const MainConnection &mainSettings() const { return m_main; }
    // True while the main connection points at the local file (before the login).
    bool mainOnLocal() const { return m_mainOnLocal; }
    void closeAll();

private:
    MainConnection m_main;
    bool m_mainOnLocal = false;
    int m_unsettled = 0;
};

// The data module of the run.
extern Tdbhouse *dbhouse;

// Opens a connection by the description (used by the data module and by tests).
QSqlDatabase openConnection(const QString &name, const MainConnection &c);
// The PostgreSQL connection a URL describes (postgresql://user:password@host:port/database):
// port 5432 when the URL names none, the database from the path (empty when it has none).
MainConnection connectionFromUrl(const QString &url);
// Applies the settings every SQLite connection uses: WAL, busy timeout, foreign keys off.
// Throws tv::DbError when one does not take (a database that cannot use WAL).
void prepareSqlite(const QSqlDatabase &db);

} // namespace tv
