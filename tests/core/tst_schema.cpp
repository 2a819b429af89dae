/*
 * Tests how the main and local databases are created, seeded and upgraded, on each engine. The
 * upgrade tests share one pattern: take a database that is up to date, undo by hand what later
 * steps brought, set back the recorded version, run ensureMain and compare the result with what a
 * new database has. The comparison rests on describe, which turns a schema into sorted text, so a
 * missing index or a column of another type shows as a differing line. Other tests cover a
 * repeated start, a database newer than the program, two connections creating the same database at
 * once, and the unique indexes.
 */
#include "core/data/db.h"
#include "core/base/money.h"
#include "core/base/passwords.h"
#include "core/data/schema.h"
#include "support/unpaidcounts.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <latch>
#include <thread>

namespace {
// What a schema consists of: tables with their columns and types, indexes with their
// definitions, and the recorded version.
QStringList describe(const QSqlDatabase &db)
{
    // Each object becomes one line of text. PostgreSQL has to be asked for columns, indexes,
    // functions and triggers separately, and the function line includes the body, so a changed
    // body shows too. SQLite keeps the create statement of each object, so there even the place of
    // a column in its table counts. The coalesce is needed because joining a null to text gives
    // null for the whole line.
    const QString sql =
        tv::isPostgres(db)
            ? "select 'column ' || table_name || '.' || column_name || ' ' || data_type "
              "from information_schema.columns where table_schema = current_schema() "
              "union all select 'index ' || indexdef from pg_indexes "
              "where schemaname = current_schema() union all select 'function ' || "
              "cast(cast(p.oid as regprocedure) as text) || ' ' || p.prosrc from pg_proc p join "
              "pg_namespace n on n.oid = p.pronamespace where n.nspname = current_schema() "
              "union all select 'trigger ' || pg_get_triggerdef(t.oid) from pg_trigger t join pg_class c "
              "on c.oid = t.tgrelid join pg_namespace n on n.oid = c.relnamespace "
              "where n.nspname = current_schema() and not t.tgisinternal"
            : "select type || ' ' || name || ' ' || coalesce(sql, '') from sqlite_master "
              "where name not like 'sqlite_%'";
    QStringList out;
    tv::Query q(db, sql);
    q.exec();
    while (q.next())
        out << q.str(0);
    // The queries set no order, so the lines are sorted to make two descriptions comparable. The
    // version goes in after sorting and stays the last line.
    out.sort();
    out << QStringLiteral("version %1").arg(tv::schema::version(db));
    return out;
}

// The secondary indexes (not those of primary keys).
QStringList secondaryIndexes(const QSqlDatabase &db)
{
    // The names returned here are meant to be dropped one by one. PostgreSQL names the index of a
    // primary key with the ending _pkey by default; SQLite's automatic indexes have no create
    // statement and cannot be dropped, hence the test for null.
    QStringList out;
    tv::Query q(db, tv::isPostgres(db)
                        ? "select indexname from pg_indexes where schemaname = current_schema() "
                          "and indexname not like '%_pkey'"
                        : "select name from sqlite_master where type = 'index' and sql is not null");
    q.exec();
    while (q.next())
        out << q.str(0);
    return out;
}
} // namespace

class TestSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs each test below once for each engine row added here.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void createdFromNothingWithEveryTableAndSeed()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // The expected tables and columns come from the same list the schema is described by, so a
        // table added there is checked here without a change. A record is empty when the table
        // does not exist.
        for (const auto &t : tv::schema::mainTables()) {
            const QSqlRecord rec = db.record(t.name);
            QVERIFY2(!rec.isEmpty(), qPrintable(t.name));
            QVERIFY2(rec.contains(t.key), qPrintable(t.name));
            for (const auto &c : t.columns)
                QVERIFY2(rec.contains(c.name), qPrintable(t.name + QLatin1Char('.') + c.name));
        }
        for (const auto &t : tv::schema::localTables())
            QVERIFY2(!dm.local().record(t.name).isEmpty(), qPrintable(t.name));

        QCOMPARE(tv::schema::version(db), tv::schema::kMainVersion);
        QCOMPARE(tv::scalar(db, "select count(*) from zf_dyszb").toInt(), 1);
        QCOMPARE(tv::scalar(db, "select count(*) from zf_sdfdjb").toInt(), 1);
        QCOMPARE(
            tv::scalar(db, "select dj from zf_sfxmb where sfmc = :m", {{"m", QStringLiteral("物业管理费")}})
                .toDouble(),
            8.0);
        QCOMPARE(tv::scalar(db, "select count(*) from zf_fjfzszb where fzbz = :b and fznr = :n",
                            {{"b", QStringLiteral("所属区域")}, {"n", QStringLiteral("管理所有区域")}})
                     .toInt(),
                 1);
        // The menu entries are spread over two tables, fcd and scd, which together must hold the
        // catalogue exactly once.
        const int catalogue = int(tv::schema::menuCatalogue().size());
        QCOMPARE(tv::scalar(db, "select count(*) from fcd").toInt() +
                     tv::scalar(db, "select count(*) from scd").toInt(),
                 catalogue);
        // The administrator starts with one grant for each menu entry.
        QCOMPARE(tv::scalar(db, "select count(*) from yhqxb where loginuser = 'admin'").toInt(), catalogue);

        // The admin row holds a hash of the default password, never the password.
        tv::Query q(db, "select pd, userid, ssqy, qxmc from userk where dm = 'admin'");
        q.exec();
        QVERIFY(q.next());
        QVERIFY(tv::isPasswordHash(q.str("pd")));
        // The hash must differ from the plain password and accept it, while refusing another one.
        QVERIFY(q.str("pd") != QStringLiteral("8"));
        QVERIFY(tv::verifyPassword(q.str("pd"), QStringLiteral("8")));
        QVERIFY(!tv::verifyPassword(q.str("pd"), QStringLiteral("9")));
        QCOMPARE(q.str("userid"), QStringLiteral("001"));
        QCOMPARE(q.str("ssqy"), QStringLiteral("管理所有区域"));
    }

    void secondStartChangesNothing()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Changes of the kind a user makes: an edited row and an emptied seed table. Both must
        // survive the next starts, so seeding may not take an empty table as a sign of a new
        // database.
        tv::exec(db, "update zf_dyszb set gsmc = 'kept'");
        tv::exec(db, "delete from zf_sfxmb");
        // Kept to show that the stored password hash is not written again, even though ensureMain
        // is given the default password each time.
        const QString pd = tv::scalar(db, "select pd from userk where dm = 'admin'").toString();
        tv::schema::ensureMain(db, QStringLiteral("8"));
        tv::schema::ensureMain(db, QStringLiteral("8"));
        QCOMPARE(tv::scalar(db, "select count(*) from zf_dyszb").toInt(), 1);
        QCOMPARE(tv::scalar(db, "select gsmc from zf_dyszb").toString(), QStringLiteral("kept"));
        QCOMPARE(tv::scalar(db, "select count(*) from zf_sfxmb").toInt(), 0);
        QCOMPARE(tv::scalar(db, "select count(*) from userk").toInt(), 1);
        QCOMPARE(tv::scalar(db, "select pd from userk where dm = 'admin'").toString(), pd);
    }

    void olderDatabaseIsUpgradedToWhatANewOneIs_data()
    {
        QTest::addColumn<int>("from");          // the version recorded (0: no version table)
        QTest::addColumn<QStringList>("drop");  // indexes the older database lacks ("*": all)
        QTest::addColumn<QStringList>("extra"); // statements that make the older database
                                                // ("pg: ", "sqlite: ": on that engine only)
        QTest::newRow("version 1") << 1 << QStringList{"*"} << QStringList{};
        // Each row undoes what the steps after its version bring, as far as the names listed go.
        // The upgrade then has to run all later steps, since the recorded version is the one it
        // starts from.
        QTest::newRow("version 2") << 2 << QStringList{"ix_zf_htb_djh_c", "ix_zf_fjsfhzb_zdlsh_c"}
                                   << QStringList{};
        // The indexes are listed because they go before the columns: SQLite refuses to drop a
        // column that an index still uses.
        QTest::newRow("version 3") << 3
                                   << QStringList{"ix_zf_fjsfmxb_schedule", "ix_zf_fjsfmxb_period",
                                                  "ix_zf_fjsfmxb_ydsc", "ix_zf_fjsfmxb_entry"}
                                   << QStringList{"alter table zf_fjsfmxb drop column ydsc",
                                                  "alter table zf_fjsfmxb drop column zdsc",
                                                  "alter table zf_fjsfhzb drop column zdsc"};
        QTest::newRow("version 4") << 4 << QStringList{"ix_zf_fjsfmxb_ssqy",      "ix_zf_fjsfmxb_ssqy_htbh",
                                                       "ix_zf_fjsfmxb_ssqy_fjbh", "ix_zf_fjsfmxb_ssqy_ysfje",
                                                       "ix_zf_fjsfmxb_ssqy_jzrq", "ix_zf_fjb_fjmc",
                                                       "ix_zf_fjb_lower_fjbh",    "ix_zf_fkxxb_fjh"}
                                   << QStringList{};
        QTest::newRow("version 5") << 5
                                   << QStringList{"ix_zf_fjsfmxlsb_lineid", "ix_zf_fjczbakb_lineid",
                                                  "ix_zf_fjb_fjydzt"}
                                   << QStringList{"alter table zf_fjsfmxlsb drop column lineid",
                                                  "alter table zf_fjczbakb drop column lineid"};
        QTest::newRow("version 6") << 6
                                   << QStringList{"ix_zf_cwb_bz_rq", "ix_zf_xjb_list", "ix_zf_xjb_remind"}
                                   << QStringList{};
        QTest::newRow("version 7") << 7 << QStringList{"ix_zf_fkxxb_fjhkey", "ix_zf_fkxxb_dhhm_ci"}
                                   << QStringList{};
        QTest::newRow("version 8") << 8 << QStringList{"ix_zf_fjsfmxb_list"} << QStringList{};
        QTest::newRow("version 9") << 9 << QStringList{"ix_zf_fjsfmxb_period", "ix_zf_fjsfmxb_entry"}
                                   << QStringList{"alter table zf_fjsfmxb drop column ydsc"};
        // On SQLite the extra statement is skipped, and only the indexes and the version differ
        // from a new database.
        QTest::newRow("version 10") << 10 << QStringList{"ix_zf_fjsfmxb_feedate", "ix_zf_fjsfmxb_unitorder"}
                                    << QStringList{"pg: drop function likelihood(boolean, double precision)"};
        QTest::newRow("version 11") << 11 << QStringList{"ix_zf_fjsfmxb_htbh_ci"} << QStringList{};
        // The reverse case: an index that a new database does not have is created, and the upgrade
        // has to remove it. The create has no "if not exists", so it would fail if a new database
        // had that index.
        QTest::newRow("version 12")
            << 12 << QStringList{"ix_zf_fjsfmxb_entry"}
            << QStringList{"create index ix_zf_fjsfmxb_ydsc on zf_fjsfmxb (jzrq, ydsc, ssqy)"};
        QTest::newRow("version 13") << 13 << QStringList{} << tvtest::withoutUnpaidCounts();
        // The cascade also takes away what depends on the extension, and the upgrade must bring
        // that back. On SQLite nothing but the version changes.
        QTest::newRow("version 14") << 14 << QStringList{}
                                    << QStringList{"pg: drop extension pg_trgm cascade"};
        // Here PostgreSQL is the engine where only the version changes. The triggers go before the
        // tables they write to.
        QTest::newRow("version 15") << 15 << QStringList{}
                                    << QStringList{"sqlite: drop trigger tv_find_zf_fjsfmxb_insert",
                                                   "sqlite: drop trigger tv_find_zf_fjsfmxb_delete",
                                                   "sqlite: drop trigger tv_find_zf_fjsfmxb_update",
                                                   "sqlite: drop table tv_find_zf_fjsfmxb",
                                                   "sqlite: drop table tv_find_pending_zf_fjsfmxb"};
        // Without this table the database has no identity, and the upgrade has to give it one; the
        // last check of the test counts it.
        QTest::newRow("version 18") << 18 << QStringList{} << QStringList{"drop table tv_database"};
        QTest::newRow("version 19") << 19 << QStringList{"ix_zf_yjtkb_yjbh"} << QStringList{};
        QTest::newRow("version 21") << 21 << QStringList{"ix_zf_fjsfmxb_feeorder"} << QStringList{};
        // Tables are there but nothing tells their version, so ensureMain has to recognise a
        // database that is not new and bring it up to date without seeding a second user.
        QTest::newRow("tables without a version")
            << 0 << QStringList{"*"} << QStringList{"drop table tv_schema"};
    }
    void olderDatabaseIsUpgradedToWhatANewOneIs()
    {
        QFETCH(int, from);
        QFETCH(QStringList, drop);
        QFETCH(QStringList, extra);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Taken before anything is dropped, as the measure for the upgraded database. The list of
        // indexes is read in full first as well, so the drops do not disturb a running query.
        const QStringList fresh = describe(db);
        const QStringList existing = secondaryIndexes(db);
        for (const QString &ix : existing)
            if (drop.contains(ix) || drop.contains(QStringLiteral("*")))
                tv::exec(db, QStringLiteral("drop index %1").arg(ix));
        // Has to come before the extra statements, because one row drops tv_schema and the update
        // would then fail.
        tv::exec(db, "update tv_schema set version = :v", {{"v", from}});
        for (const QString &sql : extra)
            if (sql.startsWith(QLatin1String("pg: "))) {
                // Cuts off the four characters of the "pg: " mark; the SQLite mark below has
                // eight.
                if (tv::isPostgres(db))
                    tv::exec(db, sql.mid(4));
            } else if (sql.startsWith(QLatin1String("sqlite: "))) {
                if (!tv::isPostgres(db))
                    tv::exec(db, sql.mid(8));
            } else {
                tv::exec(db, sql);
            }
        // Guards the test itself: if the statements had changed nothing, the comparison after the
        // upgrade would prove nothing.
        QVERIFY(describe(db) != fresh);
        tv::schema::ensureMain(db, QStringLiteral("8"));
        QCOMPARE(describe(db), fresh);
        // The upgrade changes the one version row instead of adding another, and does not seed the
        // users twice.
        QCOMPARE(tv::scalar(db, "select count(*) from tv_schema").toInt(), 1);
        QCOMPARE(tv::scalar(db, "select count(*) from userk").toInt(), 1);
        // It carries an identity of its own, once.
        QCOMPARE(tv::scalar(db, "select count(*) from tv_database where id <> ''").toInt(), 1);
    }

    // Steps 18 and 21: a database whose amounts were double precision on PostgreSQL gets numeric
    // amount columns with every value kept to the cent (rounded half to even where a rest below
    // a cent was stored); SQLite keeps its REAL columns, its values rounded to the cent the same
    // way; prices keep their decimals; sums over a list are exact.
    void amountColumnsBecomeExact()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const bool pg = tv::isPostgres(db);
        const QStringList fresh = describe(db);
        if (pg) {
            // Walks the schema's own list, so an amount column added later is turned back here
            // too. This is done on PostgreSQL only, where the column type is what the step
            // changes.
            for (const tv::schema::Table &t : tv::schema::mainTables())
                for (const tv::schema::Column &c : t.columns)
                    if (c.type == tv::schema::ColType::Amount)
                        tv::exec(db, QStringLiteral("alter table %1 alter column %2 type double precision")
                                         .arg(t.name, c.name));
            QVERIFY(describe(db) != fresh);
        }
        // Step 18 is the first to run from here, followed by all later ones.
        tv::exec(db, "update tv_schema set version = 17");
        struct Row {
            double stored;
            const char *kept;
        };
        // 0.125 and -12.125 are exact in binary and lie halfway between two cents, so they go to
        // the even one: 0.12 and -12.12. 2.675 has no exact double; the stored value is slightly
        // below it, so the result is 2.67, not 2.68. 270.80625 is past the half and goes up to
        // 270.81. 0.1 + 0.2 carries a tiny rest that must disappear.
        const Row rows[] = {{1234.5, "1234.50"}, {0.1 + 0.2, "0.30"},    {270.80625, "270.81"}, {2.675, "2.67"},
                            {0.125, "0.12"},     {-12.125, "-12.12"},   {98765432109.87, "98765432109.87"},
                            {0, "0.00"}};
        int n = 0;
        // The rows are numbered XZ1 to XZ8 in the order of the table. The price 0.5833 goes in
        // beside each amount, to show that rounding to the cent leaves it alone.
        for (const Row &r : rows)
            tv::exec(db, "insert into zf_fjsfmxb (zdlsh, ssje, dj) values (:z, :a, :dj)",
                     {{"z", QStringLiteral("XZ%1").arg(++n)}, {"a", r.stored}, {"dj", 0.5833}});
        tv::exec(db, "insert into zf_htb (djh, htbh, zje, mpfzj) values ('D1', 'H1', 0.1, 1.23456)");
        tv::schema::ensureMain(db, QStringLiteral("8"));
        QCOMPARE(describe(db), fresh);
        // Counts again from the start, so that each row is looked up by the key it was inserted
        // with.
        n = 0;
        for (const Row &r : rows) {
            const QVariant v = tv::scalar(db, "select ssje from zf_fjsfmxb where zdlsh = :z",
                                          {{"z", QStringLiteral("XZ%1").arg(++n)}});
            // The cast to text shows what the column holds, with its two decimals, before the
            // driver turns it into a double. SQLite stores doubles, so there the value must be the
            // very double that the kept text gives.
            if (pg) {
                QCOMPARE(tv::scalar(db, "select cast(ssje as text) from zf_fjsfmxb where zdlsh = :z",
                                    {{"z", QStringLiteral("XZ%1").arg(n)}})
                             .toString(),
                         QString::fromLatin1(r.kept));
                QCOMPARE(tv::Money::fromDb(v).toFixed(), QString::fromLatin1(r.kept));
            } else {
                QCOMPARE(v.toDouble(), tv::Money::parse(QString::fromLatin1(r.kept)).toDouble());
            }
        }
        // Prices keep their decimals on both engines.
        QCOMPARE(tv::scalar(db, "select dj from zf_fjsfmxb where zdlsh = 'XZ1'").toDouble(), 0.5833);
        // Rounded to the cent this would be 1.23, so the comparison fails if a price is treated as
        // an amount.
        QCOMPARE(tv::scalar(db, "select mpfzj from zf_htb where djh = 'D1'").toDouble(), 1.23456);
        // A bound amount is stored exactly, and a sum over many is exact on PostgreSQL.
        for (int i = 0; i < 1000; ++i)
            tv::exec(db, "insert into zf_htb (djh, htbh, zje) values (:d, :d, :a)",
                     {{"d", QStringLiteral("S%1").arg(i)}, {"a", QVariant::fromValue(tv::Money::fromCents(10))}});
        // A thousand rows of 10 cents make 10000 cents. The pattern leaves out row D1 with its own
        // 0.1. Adding 0.1 a thousand times as plain doubles ends slightly off 100, which is why
        // the PostgreSQL checks below ask for exactly 100.
        const QVariant sum = tv::scalar(db, "select sum(zje) from zf_htb where djh like 'S%'");
        QCOMPARE(tv::Money::fromDb(sum).cents(), 10000);
        if (pg) {
            QCOMPARE(tv::scalar(db, "select cast(sum(zje) as text) from zf_htb where djh like 'S%'").toString(),
                     QStringLiteral("100.00"));
            // The driver gives numeric amounts as doubles (its low-precision policy), so lists,
            // footer sums and exports read them as they read REAL columns.
            QCOMPARE(sum.metaType().id(), int(QMetaType::Double));
            QCOMPARE(sum.toDouble(), 100.0);
        }
    }

    // SQLite, step 16: the search entries of the lines there are written, none pending, and
    // the lines written afterwards noted.
    void findTablesFilledFromTheLines()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        if (tv::isPostgres(db))
            QSKIP("SQLite only");
        // Back to version 15: the triggers go first, so that the lines inserted next leave no
        // trace, and the upgrade has to find them in zf_fjsfmxb itself.
        for (const char *sql :
             {"drop trigger tv_find_zf_fjsfmxb_insert", "drop trigger tv_find_zf_fjsfmxb_delete",
              "drop trigger tv_find_zf_fjsfmxb_update", "drop table tv_find_zf_fjsfmxb",
              "drop table tv_find_pending_zf_fjsfmxb", "update tv_schema set version = 15"})
            tv::exec(db, sql);
        // Writes 500 lines whose four texts all contain n, so an entry attached to the wrong line
        // cannot match in the join below.
        tv::exec(db, "insert into zf_fjsfmxb (zdlsh, fjbh, fkxm, htbh) with recursive s(n) as (select 1 "
                     "union all select n + 1 from s where n < 500) select 'XZ' || n, 'A-' || n, '租户' || n, "
                     "'HT' || n from s");
        tv::schema::ensureMain(db, QStringLiteral("8"));
        QCOMPARE(tv::schema::version(db), tv::schema::kMainVersion);
        // Zero pending means the upgrade wrote the entries itself and left none for later.
        QCOMPARE(tv::scalar(db, "select count(*) from tv_find_pending_zf_fjsfmxb").toInt(), 0);
        // An entry is tied to its line by rowid = iid, and all four texts must agree. A count of
        // 500 therefore means that no line lacks an entry and none has a wrong text.
        QCOMPARE(tv::scalar(
                     db, "select count(*) from tv_find_zf_fjsfmxb f join zf_fjsfmxb m on m.iid = f.rowid "
                         "and m.zdlsh = f.zdlsh and m.fjbh = f.fjbh and m.fkxm = f.fkxm and m.htbh = f.htbh")
                     .toInt(),
                 500);
        // Matches 租户12 and 租户120 to 租户129, eleven in all. 租户112 does not match, since 户 must stand
        // directly before 12.
        QCOMPARE(tv::scalar(db, "select count(*) from tv_find_zf_fjsfmxb where fkxm like '%户12%'").toInt(),
                 11);
        // Shows that the triggers are back: a new line is noted as pending.
        tv::exec(db, "insert into zf_fjsfmxb (zdlsh) values ('XZ9999')");
        QCOMPARE(tv::scalar(db, "select count(*) from tv_find_pending_zf_fjsfmxb").toInt(), 1);
    }

    void newerDatabaseIsRefused_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("main") << false;
        QTest::newRow("local") << true;
    }
    void newerDatabaseIsRefused()
    {
        QFETCH(bool, local);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = local ? dm.local() : dm.db();
        // One above the highest version this program knows, which is the smallest version it has
        // to refuse.
        const int newer = (local ? tv::schema::kLocalVersion : tv::schema::kMainVersion) + 1;
        tv::exec(db, "update tv_schema set version = :v", {{"v", newer}});
        // Stays empty if nothing is thrown, and the check of the beginning below then fails.
        QString message;
        try {
            if (local)
                tv::schema::ensureLocal(db, QStringLiteral("8"));
            else
                tv::schema::ensureMain(db, QStringLiteral("8"));
        } catch (const tv::Error &e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith(QStringLiteral("数据库版本比本程序新，请升级程序！")),
                 qPrintable(message));
        // The refusal must leave the recorded version alone; writing the program's own version
        // would make the database look older than it is.
        QCOMPARE(tv::schema::version(db), newer);
    }

    void twoSeatsCreateANewDatabaseTogether()
    {
        tvtest::TestDataModule dm;
        // A copy of the test's connection settings, pointed below at a database that has no tables
        // yet.
        tv::MainConnection conn = dm.connection();
        // Holds the SQLite file and deletes it at the end of the function, after both threads have
        // finished.
        QTemporaryDir dir;
        const bool pg = tvtest::currentEngine() == QLatin1String("postgres");
        // The process number in the name keeps test runs on one server apart. A database left
        // behind under the same name is dropped first.
        const QString fresh = QStringLiteral("tvt_fresh_%1").arg(QCoreApplication::applicationPid());
        if (pg) {
            tv::exec(dm.db(), QStringLiteral("drop database if exists %1").arg(fresh));
            tv::exec(dm.db(), QStringLiteral("create database %1").arg(fresh));
            conn.catalog = fresh;
        } else {
            conn.sqliteFile = dir.filePath(QStringLiteral("fresh.db"));
        }
        constexpr int kSeats = 2;
        // Sized before the threads start, so that each seat writes only its own element and no
        // list grows meanwhile. The main thread reads them after the joins, so no lock is needed.
        QStringList errors(kSeats);
        QList<int> admins(kSeats), menus(kSeats);
        {
            // Lets neither seat go on until both have an open connection, so that the two calls of
            // ensureMain really meet. It is declared before the threads and lives until they are
            // joined.
            std::latch start(kSeats);
            std::vector<std::thread> seats;
            for (int i = 0; i < kSeats; ++i)
                seats.emplace_back([&, i] {
                    const QString name = QStringLiteral("tst_schema_seat%1").arg(i);
                    {
                        // Opened inside the thread, because Qt allows a connection to be used only
                        // by the thread that created it; for the same reason each seat has a name
                        // of its own.
                        QSqlDatabase db = tv::openConnection(name, conn);
                        start.arrive_and_wait();
                        try {
                            tv::schema::ensureMain(db, QStringLiteral("8"));
                            admins[i] = tv::scalar(db, "select count(*) from userk").toInt();
                            menus[i] = tv::scalar(db, "select count(*) from fcd").toInt() +
                                       tv::scalar(db, "select count(*) from scd").toInt();
                        } catch (const tv::Error &e) {
                            // Kept as text for the main thread to compare. An exception that left
                            // the thread function would end the whole program.
                            errors[i] = e.message();
                        }
                        tv::forgetStatements(db);
                        db.close();
                    }
                    // Stands outside the inner block, because Qt wants no QSqlDatabase object of
                    // that name alive when the connection is removed.
                    QSqlDatabase::removeDatabase(name);
                });
            for (auto &t : seats)
                t.join();
        }
        // Comes before the comparisons, since a failing QCOMPARE returns at once and would leave
        // the database on the server. The force option ends connections that are still open.
        if (pg)
            tv::exec(dm.db(), QStringLiteral("drop database if exists %1 with (force)").arg(fresh));
        // Two empty texts: neither seat failed, so the one that came second waited or found the
        // work done.
        QCOMPARE(errors, QStringList(kSeats));
        const int catalogue = int(tv::schema::menuCatalogue().size());
        // Each seat counts one user and one full catalogue. Seeding by both would show as two
        // users or a doubled menu.
        QCOMPARE(admins, (QList<int>{1, 1}));
        QCOMPARE(menus, (QList<int>{catalogue, catalogue}));
    }

    void uniqueIndexesHold_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("unit number") << "insert into zf_fjb (fjbh) values ('A-1')"
                                     << "insert into zf_fjb (fjbh) values ('A-1')" << true;
        // The two user ids differ, so the refusal can only come from the code, compared without
        // regard to case.
        QTest::newRow("user code any case")
            << "insert into userk (dm, userid) values ('zhang', '002')"
            << "insert into userk (dm, userid) values ('ZHANG', '003')" << true;
        // Here the codes differ and the id is what collides.
        QTest::newRow("user id") << "insert into userk (dm, userid) values ('a', '002')"
                                 << "insert into userk (dm, userid) values ('b', '002')" << true;
        // A number beginning with XZ may occur once, whatever the unit.
        QTest::newRow("XZ document")
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('XZ26121600100001', 'A')"
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('XZ26121600100001', 'B')" << true;
        // For numbers beginning with SF, number and unit together must be unique: the same pair is
        // refused, while the next row shows one number shared by units A and B.
        QTest::newRow("SF same unit")
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('SF26121600100001', 'A')"
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('SF26121600100001', 'A')" << true;
        QTest::newRow("SF other unit")
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('SF26121600100001', 'A')"
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('SF26121600100001', 'B')" << false;
        // A user can hold a grant for a function only once.
        QTest::newRow("grant") << "insert into yhqxb (loginuser, funcename) values ('u', 'N3')"
                               << "insert into yhqxb (loginuser, funcename) values ('u', 'N3')" << true;
    }
    void uniqueIndexesHold()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, rejected);
        tvtest::TestDataModule dm;
        // Outside the try on purpose: the first insert has to succeed, and an error here is not
        // taken for the expected rejection.
        tv::exec(dm.db(), first);
        bool threw = false;
        try {
            tv::exec(dm.db(), second);
        } catch (const tv::DbError &e) {
            threw = true;
            // An error of another kind, such as a missing column, fails the test instead of
            // counting as a duplicate.
            QVERIFY2(e.isUniqueViolation(), qPrintable(e.message()));
        }
        // Checks both directions: a duplicate that gets in fails as much as an allowed row that is
        // refused.
        QCOMPARE(threw, rejected);
    }
};

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
