#pragma once
// Test fixtures: a private home folder, and a fresh main database on each engine
// (SQLite always; PostgreSQL when TENVORA_TEST_PG holds a connection URL).
#include "core/base/settings.h"
#include "core/data/dbhouse.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace tvtest {

// The exit code CTest reads as "skipped".
constexpr int kSkipExitCode = 77;

// The engines to run on: "sqlite", and "postgres" when TENVORA_TEST_PG is set; only the one
// TENVORA_TEST_ENGINE names when it is set.
QStringList engines();
// For initTestCase_data(): a column "engine" with one row per engine, so that every test
// function of the program runs on each engine.
void addEngineRows();
// The engine of the current global data row.
QString currentEngine();

// A private home folder ($TENVORA_HOME) for the life of the object.
class TestHome {
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// A fresh, empty main database with the schema created, on the given engine, opened as the
// data module's main connection (`adoacccon`), and a fresh local database (`bdado`).
// The settings object and login context of the run are set up too; the login context is
// filled as admin unless told otherwise.
class TestDataModule {
public:
    explicit TestDataModule(const QString &engine = currentEngine(), bool loginAsAdmin = true);
    ~TestDataModule();
    QSqlDatabase db() const;    // adoacccon
    QSqlDatabase local() const; // bdado
    tv::Tdbhouse &house() { return *m_house; }
    tv::MainConnection connection() const { return m_conn; }
    QString engine() const { return m_engine; }
    // Points the settings the login reads (db_driver, db_port, db_catalog, db_user,
    // db_password) at this database; loginServer() is what to type as the server.
    void useForLogin() const;
    QString loginServer() const;
    // A second, independent connection to the same main database (another seat).
    QSqlDatabase openSecondSeat(const QString &name) const;

    // Another seat on the same main database for the length of a scope: its connection is
    // closed and removed at the end.
    struct Seat {
        QString name;
        QSqlDatabase db;
        Seat(const TestDataModule &dm, const QString &n) : name(n), db(dm.openSecondSeat(n)) {}
        ~Seat();
        Seat(const Seat &) = delete;
        Seat &operator=(const Seat &) = delete;
    };

private:
    QString m_engine;
    TestHome m_home;
    // Saved into m_home when it goes, so it goes first.
    std::unique_ptr<tv::TGlobal> m_settings;
    std::unique_ptr<tv::Tdbhouse> m_house;
    tv::MainConnection m_conn;
    QString m_pgDatabase;
};

// Whether another connection to this test's database is waiting for a lock (PostgreSQL; other
// tests sharing the server do not count). On SQLite, where a second writer waits for the
// whole database as soon as it begins, there is nothing to observe: true.
bool anotherSeatWaits(const QSqlDatabase &db);

// Logs a context in as this operator (no database lookup).
void loginAs(const QString &code, const QString &rights = QStringLiteral("所有|"),
             const QString &region = QStringLiteral("管理所有区域"),
             const QString &userId = QStringLiteral("001"));

// Answers every prompt: questions with `answer` ("yes"/"no"), file dialogs with `path`.
// The messages shown are in tv::ui::shownMessages().
void answerPrompts(const QString &answer = QStringLiteral("yes"), const QString &path = QString());

} // namespace tvtest
