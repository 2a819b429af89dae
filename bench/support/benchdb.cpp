/*
 * Opens SQLite and PostgreSQL books for benchmarks under connection names made of tag plus engine
 * number, and cleans up when the run ends. filledDatabase looks in its own cache, then for a kept
 * book, and otherwise has freshDatabase rebuild the book before calling the fill. Two static lists
 * record the opened connections and the created databases; runBenchmarks has dropCreatedDatabases
 * work through both while the Qt application still exists.
 */
#include "benchdb.h"

#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/base/error.h"
#include "core/data/schema.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace tvbench {

namespace {

QString serverUrl()
{
    return qEnvironmentVariable("TENVORA_TEST_PG");
}

// Made at the first call and removed with its contents when the program exits; with a keep folder
// set, sqliteFileOf does not call it.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The folder of the books kept between runs; empty when they are not kept.
QString keptFolder()
{
    return qEnvironmentVariable("TENVORA_BENCH_KEEP");
}

QString sqliteFileOf(const QString &tag)
{
    const QString name = tag + QStringLiteral(".db");
    return keptFolder().isEmpty() ? folder().filePath(name) : QDir(keptFolder()).filePath(name);
}

// What marks a book whose fill finished.
const QString kFilledMark = QStringLiteral("tvbench_filled");

// The connections freshDatabase opened, and the PostgreSQL databases it created.
QStringList &openedConnections()
{
    static QStringList names;
    return names;
}

QStringList &createdDatabases()
{
    static QStringList names;
    return names;
}

// Runs a statement on the server's own database (the URL's, "postgres" when it names none).
void serverExec(const QString &sql)
{
    const QString name = QStringLiteral("tvbench_admin");
    // Carries the message out of the block below, so that the connection is removed before
    // anything is thrown for a failed statement.
    QString error;
    {
        tv::MainConnection c = tv::connectionFromUrl(serverUrl());
        if (c.catalog.isEmpty())
            c.catalog = QStringLiteral("postgres");
        QSqlDatabase db = tv::openConnection(name, c);
        QSqlQuery q(db);
        if (!q.exec(sql))
            error = q.lastError().text();
        q.finish();
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, hence the
    // inner block that ends the life of db and q first.
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw tv::DbError(error);
}

void dropCreatedDatabases()
{
    for (const QString &name : openedConnections())
        if (QSqlDatabase::contains(name)) {
            // The false keeps Qt from reopening a connection that is already closed just to close
            // it again.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            tv::forgetStatements(db);
            db.close();
        }
    for (const QString &database : createdDatabases()) {
        try {
            // FORCE ends sessions still connected to the database, which would otherwise make the
            // drop fail.
            serverExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        } catch (const tv::Error &e) {
            // Cleanup at the end of a run goes on with the other databases; one left behind
            // goes with the private server, and the reason is said.
            qWarning("could not drop benchmark database %s: %s", qPrintable(database), qPrintable(e.message()));
        }
    }
    createdDatabases().clear();
}

// The kept book of tag on the engine when its fill finished in an earlier run, open; else an
// invalid connection.
QSqlDatabase keptDatabase(int engine, const QString &tag)
{
    const QString name = tag + QString::number(engine);
    tv::MainConnection c;
    if (engine == 0) {
        c.driver = QStringLiteral("sqlite");
        c.sqliteFile = sqliteFileOf(tag);
        // SQLite by default creates a missing file on opening, so the check has to come before
        // openConnection.
        if (!QFile::exists(c.sqliteFile))
            return {};
    } else {
        if (!postgresAvailable())
            return {};
        c = tv::connectionFromUrl(serverUrl());
        c.catalog = QStringLiteral("tenvora_bench_") + tag;
    }
    QSqlDatabase db;
    try {
        db = tv::openConnection(name, c);
    } catch (const tv::Error &) {
        return {}; // no such database yet
    }
    // Recorded before the mark is looked for, so the connection is known to the final cleanup even
    // when the book turns out to be unfinished.
    if (!openedConnections().contains(name))
        openedConnections() << name;
    if (!db.tables().contains(kFilledMark)) {
        db.close();
        return {};
    }
    return db;
}

} // namespace

bool postgresAvailable()
{
    return !serverUrl().isEmpty();
}

QSqlDatabase freshDatabase(int engine, const QString &tag, const QString &defaultPassword)
{
    const QString name = tag + QString::number(engine);
    tv::MainConnection c;
    if (engine == 0) {
        c.driver = QStringLiteral("sqlite");
        c.sqliteFile = sqliteFileOf(tag);
        // The old file must not be held open by an earlier connection of the same name while it is
        // deleted and created again.
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase old = QSqlDatabase::database(name, false);
            tv::forgetStatements(old);
            old.close();
        }
        // The write-ahead log and its shared-memory index belong to the old file; left behind,
        // they could be taken for those of the new one.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(c.sqliteFile + QLatin1String(suffix));
    } else {
        if (!postgresAvailable())
            throw tv::Error(QStringLiteral("TENVORA_TEST_PG not set"));
        const QString database = QStringLiteral("tenvora_bench_") + tag;
        // The name goes in unquoted, and PostgreSQL folds such names to lower case while the
        // connection below uses it as written, so a tag has to be lower-case letters, digits and
        // underscores. Drop and create are separate calls because neither may run inside a
        // transaction block.
        serverExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        serverExec(QStringLiteral("CREATE DATABASE %1").arg(database));
        // With a keep folder the database is not listed, which is what lets it survive
        // dropCreatedDatabases.
        if (!createdDatabases().contains(database) && keptFolder().isEmpty())
            createdDatabases() << database;
        c = tv::connectionFromUrl(serverUrl());
        c.catalog = database;
    }
    QSqlDatabase db = tv::openConnection(name, c);
    if (!openedConnections().contains(name))
        openedConnections() << name;
    tv::schema::ensureMain(db, defaultPassword);
    return db;
}

QSqlDatabase filledDatabase(int engine, const QString &tag, const std::function<void(const QSqlDatabase &db)> &fill,
                            const QString &defaultPassword)
{
    static QHash<QString, QSqlDatabase> filled;
    // A new key gives an invalid, closed connection, so the first call falls through to the
    // filling. The reference points into the hash: fill must not call filledDatabase for another
    // book, since an insertion may move the entries.
    QSqlDatabase &db = filled[tag + QString::number(engine)];
    if (db.isOpen())
        return db;
    if (!keptFolder().isEmpty()) {
        db = keptDatabase(engine, tag);
        if (db.isValid())
            return db;
    }
    db = freshDatabase(engine, tag, defaultPassword);
    fill(db);
    // Written only after fill has returned; a fill that throws leaves no mark, and the next run's
    // keptDatabase rejects the book.
    if (!keptFolder().isEmpty())
        tv::exec(db, QStringLiteral("create table %1 (done integer)").arg(kFilledMark));
    return db;
}

void fillEarlierLines(const QSqlDatabase &db, int stored)
{
    tv::Transaction tx(db);
    // Both tables get the same rows, so each line and its summary share a charge number. Row i =
    // 500 has contract F1 (500 / 480), year 2006 (500 % 26 = 6) and month 9 (500 % 12 = 8). The
    // space after each modulo sign keeps arg() from reading it as a place marker.
    for (const char *table : {"zf_fjsfmxb", "zf_fjsfhzb"})
        tv::exec(db,
                 QStringLiteral(
                     "insert into %1 (zdlsh, htbh, fylx, bzsm, nf, yf, ysfje, wsje, ssje, sfsk, zdsc, fjbh, czy, "
                     "ssqy) select 'XZ9' || i, 'F' || (i / 480), :f, :f, 2000 + i % 26, 1 + i % 12, 100, 100, 0, "
                     ":no, :gen, 'B-' || (i % 1000), 'x', :r from %2")
                     .arg(QString::fromLatin1(table), rowSeries(db, stored)),
                 {{QStringLiteral("f"), QStringLiteral("租金")},
                  {QStringLiteral("no"), QStringLiteral("否")},
                  {QStringLiteral("gen"), true},
                  {QStringLiteral("r"), QStringLiteral("东区")}});
    tx.commit();
}

QString rowSeries(const QSqlDatabase &db, int n)
{
    // Both forms end in the alias g with a column i. For n = 3 the recursion adds a row from 0 and
    // from 1, stops at 2, and so gives 0, 1, 2.
    const QString series =
        tv::engineOf(db) == tv::Engine::Postgres
            ? QStringLiteral("generate_series(0, %1 - 1) as g(i)")
            : QStringLiteral("(with recursive s(i) as (select 0 union all select i + 1 from s "
                             "where i < %1 - 1) select i from s) g");
    return series.arg(n);
}

void engines(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond);
    for (int e = 0; e < (postgresAvailable() ? 2 : 1); ++e)
        b->Args({e});
}

void bothEngines(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond);
    b->Arg(0);
    b->Arg(1);
}

bool skipWithoutServer(benchmark::State &state)
{
    if (state.range(0) == 1 && !postgresAvailable()) {
        // This stops the iterations but does not leave the benchmark function, so the caller has
        // to return when it gets true.
        state.SkipWithError("TENVORA_TEST_PG not set");
        return true;
    }
    return false;
}

int runBenchmarks(int &argc, char **argv, bool widgets)
{
    std::unique_ptr<QCoreApplication> app;
    if (widgets) {
        // QApplication picks its platform plugin while it is constructed, so the variable must be
        // set before that.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Qt has already taken its own options out of argc and argv here; the benchmark library then
    // takes out those it knows.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dropCreatedDatabases();
    return 0;
}

int bareDueCount(benchmark::State &state, const QSqlDatabase &db, const QString &sql, bool limited)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The condition is appended as text, so sql must already end inside a where clause.
    q.prepare(sql + (limited ? QStringLiteral(" and ssqy = :ssqy") : QString()));
    // The flag is bound only when the statement names it, as sums over the period may not.
    const bool flag = sql.contains(QLatin1String(":no"));
    auto run = [&] {
        if (flag)
            q.bindValue(QStringLiteral(":no"), QStringLiteral("否"));
        q.bindValue(QStringLiteral(":nf"), 2026);
        q.bindValue(QStringLiteral(":yf"), 12);
        if (limited)
            q.bindValue(QStringLiteral(":ssqy"), QStringLiteral("B区"));
        q.exec();
        q.next();
        return q.value(0).toInt();
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(run());
    // One more run outside the timed loop supplies the count to return.
    return run();
}

} // namespace tvbench
