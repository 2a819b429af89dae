// The fault switch of the data layer and the all-or-nothing helper built on it: a helper that
// let a half-written action pass would make every all-or-nothing test worthless.
#include "core/data/db.h"
#include "core/ui/ui.h"
#include "support/faultinject.h"
#include "support/testdb.h"

#include <QTest>

namespace {
void makeScratch(const QSqlDatabase &db)
{
    tv::exec(db, "create table tst_fi (k integer primary key, v text)");
}
int rows(const QSqlDatabase &db)
{
    return tv::scalar(db, "select count(*) from tst_fi").toInt();
}
} // namespace

class TestFaultInject : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    // A failed check must not leave the main connection armed for the next test.
    void cleanup() { tvtest::faults::failStatement("adoacccon", 0); }

    // Every statement of the layer is counted, the transaction's own included; the armed one
    // fails with the database's own error and the transaction leaves nothing behind.
    void armedStatementFailsAndTransactionUndoes_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QString>("failing");
        // BEGIN, insert, scalar, insert returning, COMMIT
        QTest::newRow("begin") << 1 << "BEGIN";
        QTest::newRow("first write") << 2 << "exec";
        QTest::newRow("read between") << 3 << "scalar";
        QTest::newRow("insert returning") << 4 << "insertReturningId";
        QTest::newRow("commit") << 5 << "COMMIT";
        QTest::newRow("disarmed") << 0 << "";
    }
    void armedStatementFailsAndTransactionUndoes()
    {
        QFETCH(int, failAt);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        makeScratch(db);
        const QString name = db.connectionName();
        tvtest::faults::failStatement(name, failAt);
        QString error;
        try {
            tv::Transaction tx(db);
            tv::exec(db, "insert into tst_fi (k, v) values (1, 'a')");
            tv::scalar(db, "select count(*) from tst_fi");
            tv::insertReturningId(db, "insert into zf_cwb (bz, je) values ('收入', 1)");
            tx.commit();
        } catch (const tv::DbError &e) {
            error = e.message();
        }
        const int executed = tvtest::faults::statementCount(name);
        tvtest::faults::failStatement(name, 0);
        QVERIFY(!tv::inTransaction(db));
        if (failAt == 0) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(executed, 5);
            QCOMPARE(rows(db), 1);
            return;
        }
        QVERIFY2(error.contains(tvtest::faults::injectedMarker()), qPrintable(error));
        QCOMPARE(executed, failAt);
        QCOMPARE(rows(db), 0);
        QCOMPARE(tv::scalar(db, "select count(*) from zf_cwb").toInt(), 0);
        // The connection works on after the failure, and only the armed statement failed.
        tv::exec(db, "insert into tst_fi (k, v) values (2, 'b')");
        QCOMPARE(rows(db), 1);
    }

    // Another connection to the same database is neither counted nor failed; a savepoint's
    // own statements are counted (its rollback is not).
    void otherConnectionsAndSavepoints()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        makeScratch(db);
        {
            QSqlDatabase other = dm.openSecondSeat("tst_fi_other");
            tvtest::faults::failStatement(db.connectionName(), 1);
            tv::exec(other, "insert into tst_fi (k, v) values (1, 'a')");
            QCOMPARE(tvtest::faults::statementCount(db.connectionName()), 0);
            QCOMPARE(tvtest::faults::statementCount(other.connectionName()), 0);
            tvtest::faults::failStatement(db.connectionName(), 0);
            tv::forgetStatements(other);
            other.close();
        }
        QSqlDatabase::removeDatabase("tst_fi_other");
        tvtest::faults::resetCount(db.connectionName());
        {
            tv::Transaction tx(db);
            {
                tv::Savepoint sp(db);
                tv::exec(db, "insert into tst_fi (k, v) values (2, 'b')");
            } // rolled back
            tv::Savepoint kept(db);
            tv::exec(db, "insert into tst_fi (k, v) values (3, 'c')");
            kept.release();
            tx.commit();
        }
        // BEGIN, SAVEPOINT, insert, SAVEPOINT, insert, RELEASE, COMMIT
        QCOMPARE(tvtest::faults::statementCount(db.connectionName()), 7);
        QCOMPARE(rows(db), 2);
    }

    // Two digests are equal exactly when the rows are: the order rows were written in does not
    // matter, one changed value or one more row does.
    void digestFollowsTheData()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        makeScratch(db);
        const QString empty = tvtest::databaseDigest(db);
        tv::exec(db, "insert into tst_fi (k, v) values (1, 'a')");
        tv::exec(db, "insert into tst_fi (k, v) values (2, 'b')");
        const QString two = tvtest::databaseDigest(db);
        QVERIFY(two != empty);
        QVERIFY2(two.contains("tst_fi:2:"), qPrintable(two));
        tv::exec(db, "delete from tst_fi");
        QCOMPARE(tvtest::databaseDigest(db), empty);
        tv::exec(db, "insert into tst_fi (k, v) values (2, 'b')");
        tv::exec(db, "insert into tst_fi (k, v) values (1, 'a')");
        QCOMPARE(tvtest::databaseDigest(db), two);
        tv::exec(db, "update tst_fi set v = 'B' where k = 2");
        QVERIFY(tvtest::databaseDigest(db) != two);
        // Numbers that differ far down their digits differ too (a quantity: amounts are whole
        // cents on PostgreSQL).
        tv::exec(db, "insert into zf_fjwpb (wpmc, sl) values ('桌子', 0.1)");
        const QString tenth = tvtest::databaseDigest(db);
        tv::exec(db, "update zf_fjwpb set sl = 0.1 + 1e-12");
        QVERIFY(tvtest::databaseDigest(db) != tenth);
    }

    // The helper itself: it must catch a half-written action, a swallowed failure and one
    // reported as success, and pass an action that commits whole or not at all.
    void helperCatchesWhatItMust_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("caught");
        QTest::addColumn<QString>("problem");
        QTest::newRow("two writes without a transaction") << "bare" << true << "data changed";
        QTest::newRow("two writes in one transaction") << "transaction" << false << "";
        QTest::newRow("failure swallowed") << "swallowed" << true << "neither thrown nor shown";
        QTest::newRow("failure shown through ui") << "shown" << false << "";
        QTest::newRow("failure shown as success") << "success" << true << "neither thrown nor shown";
        QTest::newRow("transaction left open") << "leftopen" << true << "left open";
        QTest::newRow("saved in two transactions") << "twotx" << true << "data changed";
        QTest::newRow("list read again after the commit, failure shown") << "refresh" << false << "";
        QTest::newRow("list read again after the commit, failure hidden")
            << "refreshhidden" << true << "neither thrown nor shown";
    }
    void helperCatchesWhatItMust()
    {
        QFETCH(QString, action);
        QFETCH(bool, caught);
        QFETCH(QString, problem);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        makeScratch(db);
        tvtest::answerPrompts();
        int next = 0;
        auto write2 = [&] {
            ++next;
            tv::exec(db, "insert into tst_fi (k, v) values (:k, 'a')", {{"k", next * 2}});
            tv::exec(db, "insert into tst_fi (k, v) values (:k, 'b')", {{"k", next * 2 + 1}});
        };
        std::function<void()> run;
        if (action == "bare") {
            run = write2;
        } else if (action == "transaction") {
            run = [&] {
                tv::Transaction tx(db);
                write2();
                tx.commit();
            };
        } else if (action == "swallowed") {
            run = [&] {
                try {
                    tv::Transaction tx(db);
                    write2();
                    tx.commit();
                } catch (const tv::Error &) {
                    // Swallowed on purpose: the check must see the failure the action hid.
                }
            };
        } else if (action == "shown" || action == "success") {
            run = [&, action] {
                try {
                    tv::Transaction tx(db);
                    write2();
                    tx.commit();
                    tv::ui::information(nullptr, "保存成功");
                } catch (const tv::Error &e) {
                    if (action == "shown")
                        tv::ui::error(nullptr, e.message());
                    else
                        tv::ui::information(nullptr, "保存成功");
                }
            };
        } else if (action == "twotx") {
            run = [&] {
                ++next;
                for (int i = 0; i < 2; ++i) {
                    tv::Transaction tx(db);
                    tv::exec(db, "insert into tst_fi (k, v) values (:k, 'a')", {{"k", next * 2 + i}});
                    tx.commit();
                }
            };
        } else if (action == "refresh" || action == "refreshhidden") {
            run = [&, action] {
                try {
                    tv::Transaction tx(db);
                    write2();
                    tx.commit();
                    tv::scalar(db, "select count(*) from tst_fi");
                } catch (const tv::Error &e) {
                    if (action == "refresh")
                        tv::ui::error(nullptr, e.message());
                }
            };
        } else if (action == "leftopen") {
            // A transaction object kept alive past the action (a bug the helper must name).
            static std::unique_ptr<tv::Transaction> kept;
            run = [&] {
                kept.reset();
                kept = std::make_unique<tv::Transaction>(db);
                write2();
            };
            const tvtest::AllOrNothingResult r =
                tvtest::runAllOrNothing({db}, run, tvtest::injectedFailureShown);
            kept.reset();
            QVERIFY2(r.problem.contains(problem), qPrintable(r.problem));
            return;
        }
        const tvtest::AllOrNothingResult r = tvtest::runAllOrNothing({db}, run, tvtest::injectedFailureShown);
        if (caught) {
            QVERIFY2(r.problem.contains(problem), qPrintable(r.problem));
        } else {
            QVERIFY2(r.problem.isEmpty(), qPrintable(r.problem));
            QCOMPARE(r.statements, action == "refresh" ? 5 : 4); // BEGIN, two inserts, COMMIT (, read)
            // The successful run's rows stay; a run that failed reading after its commit keeps its own.
            QCOMPARE(rows(db), action == "refresh" ? 4 : 2);
        }
    }
};

QTEST_MAIN(TestFaultInject)
#include "tst_faultinject.moc"
