#include "testdb.h"

#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/schema.h"
#include "core/base/settings.h"
#include "core/ui/ui.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tvtest {

namespace {
QString pgUrl()
{
    return qEnvironmentVariable("TENVORA_TEST_PG");
}

tv::MainConnection pgConnection(const QString &database)
{
    tv::MainConnection c = tv::connectionFromUrl(pgUrl());
    c.catalog = database;
    return c;
}

// The database named in the URL, "postgres" when it names none.
QString adminDatabase()
{
    const QString named = tv::connectionFromUrl(pgUrl()).catalog;
    return named.isEmpty() ? QStringLiteral("postgres") : named;
}

// The test databases are created and dropped through one server connection a thread keeps for
// the whole program: a new server connection costs far more than the statement it runs.
QString adminConnectionName()
{
    return QStringLiteral("tvtest_admin_%1").arg(quintptr(QThread::currentThreadId()));
}

void closeAdminConnection()
{
    const QString name = adminConnectionName();
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase adminConnection()
{
    const QString name = adminConnectionName();
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isOpen()) {
        const bool first = !QSqlDatabase::contains(name);
        db = tv::openConnection(name, pgConnection(adminDatabase()));
        if (first && QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            qAddPostRoutine(closeAdminConnection); // after the template database is dropped
    }
    return db;
}

void adminExec(const QString &sql)
{
    QSqlDatabase db = adminConnection();
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        const QString text = q.lastError().text();
        q = QSqlQuery();
        db.close(); // opened again by the next statement
        throw std::runtime_error(text.toStdString());
    }
}

// How a test database is copied from the template. A server from version 15 on copies it block
// by block through its log unless told to copy the files, which costs several times more.
QString copyStrategy()
{
    static const QString strategy = [] {
        QSqlQuery q(adminConnection());
        if (q.exec(QStringLiteral("SHOW server_version_num")) && q.next() && q.value(0).toInt() >= 150000)
            return QStringLiteral(" STRATEGY FILE_COPY");
        return QString();
    }();
    return strategy;
}

QAtomicInt g_counter;

// Creating the schema costs far more than copying it. The first data module of a test program
// keeps copies of its new databases (with the default password they were seeded with), and
// every later module starts from copies of them: the same tables, indexes and seed rows.
struct Templates {
    QTemporaryDir dir;
    QString password; // the default password the copies were seeded with
    bool local = false;
    bool main = false;
    QString pgName; // the PostgreSQL template database, empty until made
};

Templates &templates()
{
    static Templates t;
    return t;
}

QString templateFile(const char *name)
{
    return templates().dir.filePath(QString::fromLatin1(name));
}

// Copies a kept database to `target` (a file not yet opened); false when there is none to copy.
bool copyTemplate(bool kept, const char *name, const QString &target)
{
    if (!kept || templates().password != tv::GlobalSettings->default_password)
        return false;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::copy(templateFile(name), target);
}

// Keeps a copy of the database open on `db` (just created, nothing else in it yet).
bool keepTemplate(const QSqlDatabase &db, const char *name)
{
    try {
        tv::exec(db, QStringLiteral("VACUUM INTO :f"), {{QStringLiteral("f"), templateFile(name)}});
        templates().password = tv::GlobalSettings->default_password;
        return true;
    } catch (const tv::Error &) {
        return false; // the next module creates its databases again
    }
}

void dropPgTemplate()
{
    if (templates().pgName.isEmpty())
        return;
    try {
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(templates().pgName));
    } catch (...) {
        // Left on the private test server, it goes with the server.
    }
}

// A PostgreSQL database with the main schema, made once per test program and closed, so that
// CREATE DATABASE ... TEMPLATE can copy it.
QString pgTemplate()
{
    Templates &t = templates();
    if (!t.pgName.isEmpty() && t.password == tv::GlobalSettings->default_password)
        return t.pgName;
    if (!t.pgName.isEmpty())
        return QString(); // made with another default password: create this one anew
    const QString name = QStringLiteral("tvt_tmpl_%1").arg(QCoreApplication::applicationPid());
    adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    adminExec(QStringLiteral("CREATE DATABASE %1").arg(name));
    const QString conn = QStringLiteral("tvtest_template");
    {
        QSqlDatabase db = tv::openConnection(conn, pgConnection(name));
        tv::schema::ensureMain(db, tv::GlobalSettings->default_password);
        tv::forgetStatements(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    t.pgName = name;
    t.password = tv::GlobalSettings->default_password;
    qAddPostRoutine(dropPgTemplate);
    return name;
}
} // namespace

QStringList engines()
{
    // TENVORA_TEST_ENGINE names one engine: CTest runs each database test once per engine,
    // as two programs side by side. A PostgreSQL run without a server is skipped.
    const QString only = qEnvironmentVariable("TENVORA_TEST_ENGINE");
    if (only == QLatin1String("sqlite"))
        return {only};
    if (only == QLatin1String("postgres")) {
        if (pgUrl().isEmpty()) {
            std::fputs("TENVORA_TEST_PG is not set: skipped\n", stderr);
            std::exit(kSkipExitCode);
        }
        return {only};
    }
    QStringList e{QStringLiteral("sqlite")};
    if (!pgUrl().isEmpty())
        e << QStringLiteral("postgres");
    return e;
}

void addEngineRows()
{
    QTest::addColumn<QString>("engine");
    for (const QString &e : engines())
        QTest::newRow(e.toUtf8().constData()) << e;
}

QString currentEngine()
{
    // Needs addEngineRows() in the test's initTestCase_data().
    return *static_cast<QString *>(QTest::qGlobalData("engine", qMetaTypeId<QString>()));
}

TestHome::TestHome()
{
    m_old = qgetenv("TENVORA_HOME");
    qputenv("TENVORA_HOME", m_dir.path().toUtf8());
}

TestHome::~TestHome()
{
    if (m_old.isEmpty())
        qunsetenv("TENVORA_HOME");
    else
        qputenv("TENVORA_HOME", m_old);
}

TestDataModule::TestDataModule(const QString &engine, bool loginAsAdmin) : m_engine(engine)
{
    m_settings = std::make_unique<tv::TGlobal>(m_home.path() + QStringLiteral("/tenvora.ini"));
    tv::GlobalSettings = m_settings.get();
    m_house = std::make_unique<tv::Tdbhouse>();
    tv::dbhouse = m_house.get();
    Templates &t = templates();
    const bool localCopied =
        copyTemplate(t.local, "local.db", m_home.path() + QStringLiteral("/bddat/qmwdemo.db"));
    m_house->openLocal();
    if (!localCopied && !t.local)
        t.local = keepTemplate(m_house->bdado(), "local.db");
    bool mainCopied = false;
    if (engine == QLatin1String("postgres")) {
        m_pgDatabase = QStringLiteral("tvt_%1_%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(g_counter.fetchAndAddRelaxed(1));
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_pgDatabase));
        const QString from = pgTemplate();
        adminExec(QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase) +
                  (from.isEmpty() ? QString() : QStringLiteral(" TEMPLATE ") + from + copyStrategy()));
        m_conn = pgConnection(m_pgDatabase);
    } else {
        m_conn = tv::Tdbhouse::mainConnectionFor(QStringLiteral("127.0.0.1"));
        m_conn.driver = QStringLiteral("sqlite");
        mainCopied = copyTemplate(t.main, "main.db", m_conn.sqliteFile);
    }
    m_house->openMain(m_conn);
    if (engine != QLatin1String("postgres") && !mainCopied && !t.main)
        t.main = keepTemplate(m_house->adoacccon(), "main.db");
    tv::login().clear();
    if (loginAsAdmin)
        loginAs(QStringLiteral("admin"));
}

TestDataModule::~TestDataModule()
{
    tv::ui::setResponder({});
    tv::login().clear();
    m_house.reset();
    m_settings.reset();
    if (!m_pgDatabase.isEmpty()) {
        try {
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
        } catch (...) {
            // A destructor must not throw; a database left behind on the private test server
            // goes with the server.
        }
    }
}

QSqlDatabase TestDataModule::db() const
{
    return m_house->adoacccon();
}
QSqlDatabase TestDataModule::local() const
{
    return m_house->bdado();
}

void TestDataModule::useForLogin() const
{
    tv::GlobalSettings->db_driver = m_conn.driver;
    tv::GlobalSettings->db_port = QString::number(m_conn.port);
    tv::GlobalSettings->db_catalog = m_conn.catalog;
    tv::GlobalSettings->db_user = m_conn.user;
    tv::GlobalSettings->db_password = m_conn.password;
}

QString TestDataModule::loginServer() const
{
    return m_conn.driver == QLatin1String("postgres") ? m_conn.server : QStringLiteral("127.0.0.1");
}

QSqlDatabase TestDataModule::openSecondSeat(const QString &name) const
{
    return tv::openConnection(name, m_conn);
}

TestDataModule::Seat::~Seat()
{
    tv::forgetStatements(db);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void loginAs(const QString &code, const QString &rights, const QString &region, const QString &userId)
{
    auto &l = tv::login();
    l.clear();
    l.CurrentUserCode = code;
    l.CurrentUserName = code;
    l.CurrentUserRights = rights;
    l.CurrentUserRegion = region;
    l.CurrentUserId = userId;
    l.LoginSucceeded = true;
}

bool anotherSeatWaits(const QSqlDatabase &db)
{
    if (!tv::isPostgres(db))
        return true;
    // A fresh look at the server's activity, not the snapshot this transaction took.
    tv::scalar(db, QStringLiteral("select pg_stat_clear_snapshot()"));
    return tv::scalar(db, QStringLiteral("select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid "
                                         "where not l.granted and a.datname = current_database()"))
               .toInt() > 0;
}

void answerPrompts(const QString &answer, const QString &path)
{
    tv::ui::setResponder([answer, path](const tv::ui::Prompt &p) -> QString {
        switch (p.kind) {
        case tv::ui::Kind::Question:
            return answer;
        case tv::ui::Kind::OpenFile:
        case tv::ui::Kind::SaveFile:
        case tv::ui::Kind::Folder:
            return path;
        case tv::ui::Kind::Text:
            return p.initial;
        default:
            return QString();
        }
    });
}

} // namespace tvtest
