/*
 * Runs the data layer against a real database and checks what callers rely on: bound values coming
 * back intact, multi-row inserts, LIKE patterns, SQL text adapted to the engine, transactions,
 * savepoints and date arithmetic. Tests that touch the database build a TestDataModule of their
 * own, and expected counts such as 0 or 3 assume the tables used start empty. Functions ending in
 * _data feed rows to the test of the same name, which reads them with QFETCH. The transaction
 * tests depend on scope: a Transaction or Savepoint that goes out of scope unfinished undoes its
 * work, so the inner braces are part of what is tested.
 */
#include "core/data/db.h"
#include "core/data/insertrows.h"
#include "support/faultinject.h"
#include "support/testdb.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

class TestDb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global to the class: Qt Test repeats every test function for each of
    // them, multiplied by the function's own data rows.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void valuesRoundTrip()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Parameter names are given without the colon that the SQL uses. The text with a quote and
        // a semicolon must come back unchanged, which holds only if it is bound and not spliced
        // into the statement.
        const qint64 id = tv::insertReturningId(
            db,
            "insert into zf_fjsfmxb (zdlsh, nf, yf, ysfje, jzrq, sfrq, sfxz, bzsm) values (:z, :nf, :yf, :je, :d, :nd, :x, :b)",
            {{"z", QStringLiteral("XZ1")},
             {"nf", 2026},
             {"yf", 12},
             {"je", 1234.56},
             {"d", QDate(2026, 2, 28)},
             {"nd", QDate()},
             {"x", true},
             {"b", QStringLiteral("租金'; drop table userk; --")}});
        QVERIFY(id > 0);
        tv::Query q(db, "select * from zf_fjsfmxb where iid = :id", {{"id", id}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.toInt("nf"), 2026);
        QCOMPARE(q.toDouble("ysfje"), 1234.56);
        QCOMPARE(q.date("jzrq"), QDate(2026, 2, 28));
        // The invalid QDate() bound above has to arrive as SQL null; an empty string stored in its
        // place would not be null here.
        QVERIFY(q.value("sfrq").isNull());
        QVERIFY(q.toBool("sfxz"));
        QCOMPARE(q.str("bzsm"), QStringLiteral("租金'; drop table userk; --"));
        // Booleans and dates compare in SQL with bound values.
        QCOMPARE(tv::scalar(db, "select count(*) from zf_fjsfmxb where sfxz = :t and jzrq <= :d",
                            {{"t", true}, {"d", QDate(2026, 3, 1)}})
                     .toInt(),
                 1);
        // This call has no parameters at all. Ids must rise with insertion, which the multi-row
        // test depends on when it reads back in iid order.
        const qint64 second = tv::insertReturningId(db, "insert into zf_fjsfmxb (zdlsh) values ('XZ2')");
        QVERIFY(second > id);
    }

    void aRepeatedParameterBindsEveryPlace()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Year and month pairs chosen so that comparing months alone goes wrong: 2025/12 has a
        // later month than 2026/2 yet lies before it, and 2027/1 has an earlier month yet lies
        // after it.
        const int lines[][2] = {{2025, 12}, {2026, 1}, {2026, 2}, {2026, 3}, {2027, 1}};
        for (const auto &l : lines)
            tv::exec(db, "insert into zf_fjsfmxb (nf, yf, sfsk) values (:nf, :yf, '否')",
                     {{"nf", l[0]}, {"yf", l[1]}});
        // The helper receives column names and placeholders as text. Each value is then supplied
        // once, however often the fragment repeats its placeholder.
        const QString sql =
            "select count(*) from zf_fjsfmxb where " + tv::dialect::notAfterPeriod("nf", "yf", ":nf", ":yf");
        QCOMPARE(tv::scalar(db, sql, {{"nf", 2026}, {"yf", 2}}).toInt(), 3); // Dec 2025 counts in Feb 2026
        // For January 2026 only 2025/12 and 2026/1 qualify; 2027/1 has the same month and must
        // drop out by its year.
        QCOMPARE(tv::scalar(db, sql, {{"nf", 2026}, {"yf", 1}}).toInt(), 2);
    }

    // Many rows written in a few statements, each row with its own values in its own place
    // (a name used twice in a row, null dates, quotes), whatever the count.
    void manyRowsGoInFewStatements_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("one") << 1;
        QTest::newRow("a full statement") << 16;
        QTest::newRow("one past it") << 17;
        QTest::newRow("two hundred") << 200;
    }
    void manyRowsGoInFewStatements()
    {
        QFETCH(int, rows);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Odd rows carry a date and even rows a null one, so a value shifted by one row shows up.
        // "unused" has no placeholder in the row template, and insertRows must accept such an
        // extra entry.
        QList<tv::Params> values;
        for (int i = 0; i < rows; ++i)
            values.append({{"z", QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'))},
                           {"nf", 2000 + i},
                           {"je", i + 0.25},
                           {"d", i % 2 ? QDate(2026, 1, 1).addDays(i) : QDate()},
                           {"b", QStringLiteral("第%1期'; --").arg(i)},
                           {"unused", 1}});
        // Zeroed just before the call, so that statements run earlier on this connection do not
        // count against the limit below.
        tvtest::faults::resetCount(db.connectionName());
        QCOMPARE(tv::insertRows(db, "insert into zf_fjsfmxb (zdlsh, nf, ysfje, wsje, jzrq, bzsm, fylx, sfsk) values ",
                                "(:z, :nf, :je, :je, :d, :b, :b, '否')", values),
                 rows);
        // The limit is 1 for one row, 2 for 16 or 17 rows and 21 for 200 rows, far below one
        // statement per row. At 16 rows to a statement, 200 rows take 13.
        QVERIFY(tvtest::faults::statementCount(db.connectionName()) <= 1 + rows / 10);
        // Row i is compared with values[i], so the order of the result matters; iid restores the
        // order of insertion.
        tv::Query q(db, "select zdlsh, nf, ysfje, wsje, jzrq, bzsm, fylx, sfsk from zf_fjsfmxb order by iid");
        q.exec();
        for (int i = 0; i < rows; ++i) {
            QVERIFY(q.next());
            // Entries are picked by position in the list built above: 0 is "z", 3 is "d", 4 is
            // "b". Reordering that list breaks these comparisons.
            QCOMPARE(q.str("zdlsh"), values[i][0].second.toString());
            QCOMPARE(q.toInt("nf"), 2000 + i);
            QCOMPARE(q.toDouble("ysfje"), i + 0.25);
            QCOMPARE(q.toDouble("wsje"), i + 0.25);
            QCOMPARE(q.date("jzrq"), values[i][3].second.toDate());
            QCOMPARE(q.str("bzsm"), values[i][4].second.toString());
            QCOMPARE(q.str("fylx"), values[i][4].second.toString());
            QCOMPARE(q.str("sfsk"), QStringLiteral("否"));
        }
        QVERIFY(!q.next());
    }

    void likeMatchesTypedCharactersLiterally_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("prefixHits");
        QTest::addColumn<int>("containsHits");
        // Taken as a wildcard, the typed % would also match "50off" and give 2 hits. In the same
        // way "A_" would also match "AB1".
        QTest::newRow("percent") << "5%" << 1 << 1;
        QTest::newRow("underscore") << "A_" << 1 << 1;
        QTest::newRow("backslash") << "C\\" << 1 << 1;
        QTest::newRow("case blind") << "ab" << 1 << 1;
        QTest::newRow("case blind underscore") << "a_" << 1 << 1;
        // Only "东区" starts with the character, while "广东" contains it too, so the two patterns
        // must differ here.
        QTest::newRow("chinese") << "东" << 1 << 2;
    }
    void likeMatchesTypedCharactersLiterally()
    {
        QFETCH(QString, typed);
        QFETCH(int, prefixHits);
        QFETCH(int, containsHits);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        for (const char *v : {"5%off", "50off", "A_1", "AB1", "C\\d", "Cxd", "东区", "广东"})
            tv::exec(db, "insert into zf_fjb (fjbh) values (:f)", {{"f", QString::fromUtf8(v)}});
        // One statement serves both checks; only the bound pattern changes, so the escaping of
        // typed characters has to happen in prefixPattern and containsPattern.
        const QString sql = "select count(*) from zf_fjb where " + tv::dialect::like("fjbh", "p");
        QCOMPARE(tv::scalar(db, sql, {{"p", tv::dialect::prefixPattern(typed)}}).toInt(), prefixHits);
        QCOMPARE(tv::scalar(db, sql, {{"p", tv::dialect::containsPattern(typed)}}).toInt(), containsHits);
    }

    void sqliteRunsCaseBlindLikeAsPlainLike_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sqlite");
        QTest::newRow("one") << "select 1 from t where lower(a) LIKE lower(:p) ESCAPE '\\'"
                             << "select 1 from t where a LIKE :p ESCAPE '\\'";
        QTest::newRow("two, nested")
            << "where (lower(cast(x as text)) LIKE lower(:f) ESCAPE '\\' or lower(b) LIKE lower(:f) ESCAPE '\\')"
            << "where (cast(x as text) LIKE :f ESCAPE '\\' or b LIKE :f ESCAPE '\\')";
        // The lower() in the equality must survive, because = is case-sensitive in SQLite and
        // dropping it would change which rows match.
        QTest::newRow("other lower() left alone")
            << "where lower(a) = 'x' and lower(b) LIKE lower(:p) ESCAPE '\\'"
            << "where lower(a) = 'x' and b LIKE :p ESCAPE '\\'";
        QTest::newRow("no like") << "select lower(a) from t"
                                 << "select lower(a) from t";
    }
    void sqliteRunsCaseBlindLikeAsPlainLike()
    {
        QFETCH(QString, sql);
        QFETCH(QString, sqlite);
        // SQLite's LIKE already ignores the case of ASCII letters, so lower() can go on both
        // sides. PostgreSQL's LIKE is case-sensitive, so its text must stay exactly as written.
        QCOMPARE(tv::dialect::forEngine(tv::Engine::SQLite, sql), sqlite);
        QCOMPARE(tv::dialect::forEngine(tv::Engine::Postgres, sql), sql);
    }

    void transactionsCommitWholeOrNothing()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        auto count = [&] { return tv::scalar(db, "select count(*) from zf_cwb").toInt(); };
        // An exception leaves nothing written.
        bool failed = false;
        try {
            tv::Transaction tx(db);
            // This insert succeeds and the next one throws, so commit() is never reached and the
            // destructor of tx has to take the first row back.
            tv::exec(db, "insert into zf_cwb (bz, je) values ('收入', 1)");
            tv::exec(db, "insert into no_such_table values (1)");
            tx.commit();
        } catch (const tv::DbError &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(count(), 0);
        // A nested transaction joins the outer one; an abandoned inner one undoes the whole.
        failed = false;
        try {
            tv::Transaction outer(db);
            tv::exec(db, "insert into zf_cwb (bz, je) values ('收入', 1)");
            {
                // Leaves its scope without commit() and without an exception. The outer
                // transaction has to remember that, since nothing else signals it before
                // outer.commit().
                tv::Transaction inner(db);
                QVERIFY(!inner.isOutermost());
                tv::exec(db, "insert into zf_cwb (bz, je) values ('收入', 2)");
            }
            outer.commit();
            QFAIL("the commit of an action whose inner step failed must throw");
        } catch (const tv::DbError &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(count(), 0);
        {
            tv::Transaction outer(db);
            tv::exec(db, "insert into zf_cwb (bz, je) values ('收入', 1)");
            {
                tv::Transaction inner(db);
                tv::exec(db, "insert into zf_cwb (bz, je) values ('支出', -2)");
                inner.commit();
            }
            outer.commit();
        }
        QCOMPARE(count(), 2);
        // A nesting level left behind would make the next Transaction on this connection join one
        // that no longer exists.
        QVERIFY(!tv::inTransaction(db));
    }

    void savepointUndoesOnlyItsStep_data()
    {
        QTest::addColumn<QString>("step");    // what runs inside the savepoint
        QTest::addColumn<bool>("keepStep");   // release() (true) or rollback()
        QTest::addColumn<QList<int>>("kept"); // amounts stored after the action's commit
        QTest::addColumn<bool>("commits");
        // A joined transaction abandoned by an exception inside a rolled-back savepoint no
        // longer dooms the action (on PostgreSQL the failed statement aborted it too).
        QTest::newRow("failed inner transaction, rolled back") << "fail" << false << QList<int>{1, 3} << true;
        QTest::newRow("inner transaction, rolled back") << "commit" << false << QList<int>{1, 3} << true;
        QTest::newRow("inner transaction, released") << "commit" << true << QList<int>{1, 2, 3} << true;
        // Released, an abandoned inner transaction still dooms the whole action.
        QTest::newRow("abandoned inner transaction, released") << "abandon" << true << QList<int>{} << false;
    }
    void savepointUndoesOnlyItsStep()
    {
        QFETCH(QString, step);
        QFETCH(bool, keepStep);
        QFETCH(QList<int>, kept);
        QFETCH(bool, commits);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        auto add = [&](int je) {
            tv::exec(db, "insert into zf_cwb (bz, je) values ('收入', :je)", {{"je", je}});
        };
        bool committed = true;
        bool stepFailed = false;
        try {
            tv::Transaction outer(db);
            add(1);
            {
                // The inner transaction lives in the try block, so it has ended, committed or
                // abandoned, before the savepoint is released or rolled back.
                tv::Savepoint sp(db);
                try {
                    tv::Transaction inner(db);
                    add(2);
                    // "abandon" matches neither condition: the inner transaction then ends without
                    // a commit and without an exception, and stepFailed stays false.
                    if (step == QLatin1String("fail"))
                        tv::exec(db, "insert into no_such_table values (1)");
                    if (step == QLatin1String("commit"))
                        inner.commit();
                } catch (const tv::DbError &) {
                    stepFailed = true;
                }
                if (keepStep)
                    sp.release();
                else
                    sp.rollback();
            }
            // Also checks that the connection still works after the step: on PostgreSQL a failed
            // statement blocks later ones until the rollback to the savepoint.
            add(3);
            outer.commit();
        } catch (const tv::DbError &) {
            committed = false;
        }
        QCOMPARE(stepFailed, step == QLatin1String("fail"));
        QCOMPARE(committed, commits);
        QVERIFY(!tv::inTransaction(db));
        QList<int> stored;
        tv::Query q(db, "select je from zf_cwb order by je");
        q.exec();
        while (q.next())
            stored << q.value(0).toInt();
        QCOMPARE(stored, kept);
        // Leaving scope without release() rolls back as well; outside a transaction there is
        // no savepoint.
        {
            tv::Transaction tx(db);
            {
                // Destroyed before tx.commit(), so the commit succeeds but has no row 9 to store.
                tv::Savepoint sp(db);
                add(9);
            }
            tx.commit();
        }
        QCOMPARE(tv::scalar(db, "select count(*) from zf_cwb where je = 9").toInt(), 0);
        QVERIFY_THROWS_EXCEPTION(tv::DbError, tv::Savepoint{db});
    }

    void sqliteWriteTransactionWaitsForAnotherSeat()
    {
        // One seat holds a write transaction for a moment; another seat's action reads, then
        // writes. It waits for the first seat (busy timeout) and then sees its row.
        if (tvtest::currentEngine() != QLatin1String("sqlite"))
            QSKIP("PostgreSQL locks rows, not the database");
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const tv::MainConnection conn = dm.connection();
        // Set once the other seat's insert has run, so this thread starts its own transaction
        // while the write lock is held.
        std::atomic<bool> holding{false};
        QString otherError;
        std::thread other([&] {
            const QString name = QStringLiteral("tst_db_other_seat");
            {
                // The thread opens its own connection, because a Qt SQL connection may be used
                // only in the thread that created it. The inner block destroys odb before
                // removeDatabase() is called.
                QSqlDatabase odb = tv::openConnection(name, conn);
                try {
                    tv::Transaction tx(odb);
                    tv::exec(odb, "insert into zf_cwb (bz, je) values ('其他', 1)");
                    holding = true;
                    QThread::msleep(300);
                    tx.commit();
                } catch (const tv::Error &e) {
                    otherError = e.message();
                    // Set on failure as well; otherwise the waiting loop below would never end.
                    holding = true;
                }
                tv::forgetStatements(odb);
                odb.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        while (!holding)
            QThread::msleep(5);
        QString error;
        int seen = -1;
        try {
            tv::Transaction tx(db);
            // Must see 1, so the wait has to come before this read. A read made earlier would see
            // 0, and in WAL mode the write after it would fail because its snapshot is out of
            // date.
            seen = tv::scalar(db, "select count(*) from zf_cwb").toInt();
            tv::exec(db, "insert into zf_cwb (bz, je) values ('收入', 2)");
            tx.commit();
        } catch (const tv::Error &e) {
            error = e.message();
        }
        // Joined before the checks: a failing QCOMPARE returns at once, and destroying a thread
        // that is still joinable ends the program. After the join otherError can also be read
        // without a lock.
        other.join();
        QCOMPARE(otherError, QString());
        QCOMPARE(error, QString());
        QCOMPARE(seen, 1);
        QCOMPARE(tv::scalar(db, "select count(*) from zf_cwb").toInt(), 2);
    }

    void dateArithmetic()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        tv::exec(db, "insert into zf_fjb (fjbh, dqrq, bjts) values ('A', :d, 10)",
                 {{"d", QDate(2026, 3, 5)}});
        // The number of days is an SQL expression worked out per row, here the negated column
        // bjts. 5 March 2026 less 10 days crosses a 28-day February and gives 23 February.
        tv::exec(db, "update zf_fjb set yjrq = " + tv::dialect::addDays(tv::engineOf(db), "dqrq", "-bjts"));
        QCOMPARE(tv::toDate(tv::scalar(db, "select yjrq from zf_fjb")), QDate(2026, 2, 23));
    }
};

QTEST_MAIN(TestDb)
#include "tst_db.moc"
