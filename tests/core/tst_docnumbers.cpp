/*
 * Checks how contract and charge document numbers are proposed and how saveWithDocumentNumber
 * turns a proposal into a stored document. A number is a prefix, the day as yymmdd, a three-digit
 * operator and a serial, with three digits for HT and five for XZ and SF. Proposing reads what is
 * stored, so two seats can arrive at the same number; the rejected insert reveals it, and the save
 * runs again with a new proposal. Helpers store rows directly to set up a day's history, and
 * runSeats plays several workstations with one thread and one connection apiece. Expected numbers
 * are literals, so they hold only for the fixed day kDay.
 */
#include "core/data/db.h"
#include "core/data/docnumbers.h"
#include "support/testdb.h"

#include <QTest>
#include <QThread>
#include <functional>
#include <latch>
#include <thread>

namespace {
// Appears as 261216 in the literal numbers below; changing the day means changing them all.
const QDate kDay(2026, 12, 16);

// Opens no transaction, so the row joins whatever transaction the caller has open. A number that
// is already taken surfaces as an exception from this insert.
void storeSummary(const QSqlDatabase &db, const QString &zdlsh, const QString &fjbh = QStringLiteral("A-1"))
{
    tv::exec(db, "insert into zf_fjsfhzb (zdlsh, fjbh) values (:z, :f)", {{"z", zdlsh}, {"f", fjbh}});
}
void storeContract(const QSqlDatabase &db, const QString &djh)
{
    // The same number goes into both columns from one bound value.
    tv::exec(db, "insert into zf_htb (djh, htbh) values (:d, :d)", {{"d", djh}});
}

// A charge document saved the way the program's data functions save one: its own
// transaction (joining the caller's), a summary row and a line.
void saveChargeDocument(const QSqlDatabase &db, const QString &zdlsh)
{
    // If the summary's number is taken, storeSummary throws before the line is written and tx is
    // abandoned, so neither row stays.
    tv::Transaction tx(db);
    storeSummary(db, zdlsh);
    tv::exec(db, "insert into zf_fjsfmxb (zdlsh, fjbh) values (:z, 'A-1')", {{"z", zdlsh}});
    tx.commit();
}

// Runs `work` on a connection of its own in each of `seats` threads, started together.
// Returns the error message each seat ended with (empty when none).
QStringList runSeats(const tv::MainConnection &conn, int seats,
                     const std::function<void(const QSqlDatabase &db, int seat)> &work)
{
    // Sized before the threads start: each writes only its own slot, so no lock is needed.
    QStringList errors(seats);
    // Released when every seat has opened its connection, so that slow connecting does not spread
    // out the starts and hide collisions.
    std::latch start(seats);
    std::vector<std::thread> threads;
    // The thread takes i by value, because the loop goes on changing it; the other captures are
    // references that stay valid until the joins below.
    for (int i = 0; i < seats; ++i)
        threads.emplace_back([&, i] {
            const QString name = QStringLiteral("docnumbers_seat%1").arg(i);
            {
                // Opened inside the thread that uses it, as Qt requires. The block ends the
                // handle's life before removeDatabase(), which expects no handle to be left.
                QSqlDatabase db = tv::openConnection(name, conn);
                start.arrive_and_wait();
                // An exception leaving a thread function would end the whole program, so a failed
                // save becomes a message for the test to compare.
                try {
                    work(db, i);
                } catch (const tv::Error &e) {
                    errors[i] = e.message();
                }
                tv::forgetStatements(db);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
    // Nothing may return before this: the threads still refer to errors, start and work.
    for (auto &t : threads)
        t.join();
    return errors;
}
} // namespace

class TestDocNumbers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void nextNumbers_data()
    {
        QTest::addColumn<QString>("kind");       // HT, XZ or SF
        QTest::addColumn<QStringList>("stored"); // numbers stored before (SF: number@unit)
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first contract of the day") << "HT" << QStringList{} << "001"
                                                   << ""
                                                   << "HT261216001001";
        // The lower number is stored last, so the result must follow the highest serial and not
        // the newest row.
        QTest::newRow("007 -> 008") << "HT" << QStringList{"HT261216001007", "HT261216001003"} << "001"
                                    << ""
                                    << "HT261216001008";
        // The serial grows as a number and is padded again: 099 becomes 100, not 0100.
        QTest::newRow("099 -> 100") << "HT" << QStringList{"HT261216001099"} << "001"
                                    << ""
                                    << "HT261216001100";
        QTest::newRow("yesterday does not count") << "HT" << QStringList{"HT261215001005"} << "001"
                                                  << ""
                                                  << "HT261216001001";
        QTest::newRow("first charge document") << "XZ" << QStringList{} << "002"
                                               << ""
                                               << "XZ26121600200001";
        QTest::newRow("charge 00099 -> 00100") << "XZ" << QStringList{"XZ26121600200099"} << "002"
                                               << ""
                                               << "XZ26121600200100";
        // Operator 001 has reached 00007, but serials run per operator, so 002 still begins at
        // 00001.
        QTest::newRow("two operators") << "XZ" << QStringList{"XZ26121600100007"} << "002"
                                       << ""
                                       << "XZ26121600200001";
        // SF serials run per unit: A-1 already has 00001, and B-2 gets the very same number. An SF
        // number therefore identifies a document only together with its unit.
        QTest::newRow("SF per unit, first") << "SF" << QStringList{"SF26121600100001@A-1"} << "001"
                                            << "B-2"
                                            << "SF26121600100001";
        QTest::newRow("SF per unit, next")
            << "SF" << QStringList{"SF26121600100001@A-1", "SF26121600100001@B-2"} << "001"
            << "A-1"
            << "SF26121600100002";
        QTest::newRow("SF ignores XZ") << "SF" << QStringList{"XZ26121600100009@A-1"} << "001"
                                       << "A-1"
                                       << "SF26121600100001";
    }
    void nextNumbers()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, stored);
        QFETCH(QString, user);
        QFETCH(QString, unit);
        QFETCH(QString, expected);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        for (const QString &s : stored) {
            // "SF26121600100001@A-1" splits into the number and the unit. An XZ entry has no @, so
            // its second part is empty and the row is stored with an empty unit.
            if (kind == QLatin1String("HT"))
                storeContract(db, s);
            else
                storeSummary(db, s.section(QLatin1Char('@'), 0, 0), s.section(QLatin1Char('@'), 1, 1));
        }
        QString got;
        if (kind == QLatin1String("HT"))
            got = tv::NextContractAutoNumber(db, user, kDay);
        else if (kind == QLatin1String("XZ"))
            got = tv::NextChargeDocumentNumber(db, user, kDay);
        else
            got = tv::NextRoomChargeDocumentNumber(db, unit, user, kDay);
        QCOMPARE(got, expected);
    }

    // A number some row still carries (a line whose summary is gone, a part payment or a
    // refund left behind by a deleted line) is passed over: the next document would inherit
    // them.
    void numbersStillCarriedAreNotTakenAgain_data()
    {
        QTest::addColumn<QString>("unit");      // empty: an "XZ" number
        QTest::addColumn<QStringList>("rows");  // table:column=number[@unit]
        QTest::addColumn<QString>("expected");
        // 00001 has its summary and 00002 survives only in the part payment, so 00003 is the first
        // free one.
        QTest::newRow("part payment of a deleted line")
            << "" << QStringList{"zf_fjsfhzb:zdlsh=XZ26121600100001", "x_hkb:qkdh=XZ26121600100002"}
            << "XZ26121600100003";
        // The two columns of the refund table count separately: yjbh holds 00001, djh holds 00002,
        // and both are passed over.
        QTest::newRow("refund of a deleted deposit")
            << "" << QStringList{"zf_yjtkb:yjbh=XZ26121600100001", "zf_yjtkb:djh=XZ26121600100002"}
            << "XZ26121600100003";
        // 00001 and 00003 are carried but 00002 is not, so 00002 is the answer. Carried numbers
        // are skipped one by one; the search does not jump past the highest of them.
        QTest::newRow("line without its summary")
            << "" << QStringList{"zf_fjsfmxb:zdlsh=XZ26121600100001", "x_hkbsdq:qkdh=XZ26121600100003"}
            << "XZ26121600100002";
        // The part payment names no unit and no document explains 00002, so the number is held
        // back for A-1 too.
        QTest::newRow("unit's part payment left")
            << "A-1" << QStringList{"zf_fjsfhzb:zdlsh=SF26121600100001@A-1", "x_hkbwy:qkdh=SF26121600100002"}
            << "SF26121600100003";
        // Here the part payment's number belongs to a document of B-2, so it does not block A-1,
        // which may use 00001 for itself.
        QTest::newRow("another unit's document is its own")
            << "A-1"
            << QStringList{"zf_fjsfhzb:zdlsh=SF26121600100001@B-2", "zf_fjsfmxb:zdlsh=SF26121600100001@B-2",
                           "x_hkb:qkdh=SF26121600100001"}
            << "SF26121600100001";
    }
    void numbersStillCarriedAreNotTakenAgain()
    {
        QFETCH(QString, unit);
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        for (const QString &r : rows) {
            // Takes a row description apart. "zf_fjsfhzb:zdlsh=SF26121600100001@A-1" gives the
            // table before the colon, the column up to the equals sign, then the number and the
            // unit on either side of the @.
            const QString table = r.section(QLatin1Char(':'), 0, 0);
            const QString column = r.section(QLatin1Char(':'), 1).section(QLatin1Char('='), 0, 0);
            const QString value = r.section(QLatin1Char('='), 1);
            const QString number = value.section(QLatin1Char('@'), 0, 0);
            const QString fjbh = value.section(QLatin1Char('@'), 1, 1);
            // Only the tables with this prefix are given a unit; the others are filled by number
            // alone. Table and column names go in as text because SQL cannot bind identifiers.
            if (table.startsWith(QLatin1String("zf_fjsf")))
                tv::exec(db, QStringLiteral("insert into %1 (%2, fjbh) values (:z, :f)").arg(table, column),
                         {{"z", number}, {"f", fjbh}});
            else
                tv::exec(db, QStringLiteral("insert into %1 (%2) values (:z)").arg(table, column), {{"z", number}});
        }
        const QString got = unit.isEmpty() ? tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kDay)
                                           : tv::NextRoomChargeDocumentNumber(db, unit, QStringLiteral("001"), kDay);
        QCOMPARE(got, expected);
    }

    void overflowIsRefused()
    {
        tvtest::TestDataModule dm;
        // 999 and 99999 are the last serials that fit their widths. One more would lengthen the
        // number, so an exception is expected in place of a wrapped or longer value.
        storeContract(dm.db(), QStringLiteral("HT261216001999"));
        storeSummary(dm.db(), QStringLiteral("XZ26121600199999"));
        QVERIFY_THROWS_EXCEPTION(tv::Error, tv::NextContractAutoNumber(dm.db(), QStringLiteral("001"), kDay));
        QVERIFY_THROWS_EXCEPTION(tv::Error,
                                 tv::NextChargeDocumentNumber(dm.db(), QStringLiteral("001"), kDay));
        // The other operator still numbers.
        QCOMPARE(tv::NextContractAutoNumber(dm.db(), QStringLiteral("002"), kDay),
                 QStringLiteral("HT261216002001"));
    }

    void collisionIsRetriedWithTheNextNumber_data()
    {
        QTest::addColumn<bool>("ownTransaction"); // the save opens its own Transaction
        QTest::newRow("save inside the caller's transaction") << false;
        QTest::newRow("save with its own transaction") << true;
    }
    void collisionIsRetriedWithTheNextNumber()
    {
        QFETCH(bool, ownTransaction);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Another seat saves 00001 between our proposal and our insert: the first proposal
        // is taken from a stale read, so the unique index rejects it and the save retries.
        int proposals = 0;
        // The first callback proposes a number and the second saves under it. A rejected save is
        // undone and both run again; the number finally stored is returned.
        const QString used = tv::saveWithDocumentNumber(
            db,
            [&](int minSerial) {
                ++proposals;
                if (proposals == 1) {
                    // The number is stored here and then returned all the same, so the save that
                    // follows must collide with it.
                    const QString n =
                        tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kDay, minSerial);
                    storeSummary(db, n); // stands in for the other seat
                    return n;
                }
                // By now 00001 is visible in the table, so the second proposal is 00002. minSerial
                // is handed on unchanged, as the save function expects to steer the search with
                // it.
                return tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kDay, minSerial);
            },
            [&](const QString &n) {
                // In this variant the rejected insert also abandons a Transaction opened inside
                // the save. That must not doom the action, or the retry could not commit.
                if (ownTransaction) {
                    saveChargeDocument(db, n);
                    return;
                }
                storeSummary(db, n);
                tv::exec(db, "insert into zf_fjsfmxb (zdlsh, fjbh) values (:z, 'A-1')", {{"z", n}});
            });
        QCOMPARE(used, QStringLiteral("XZ26121600100002"));
        QCOMPARE(proposals, 2);
        QVERIFY(!tv::inTransaction(db));
        // One summary is the other seat's 00001 and one is ours, 00002. The row stored while
        // proposing thus outlives the undone attempt, so undoing covers the save callback only.
        QCOMPARE(tv::scalar(db, "select count(*) from zf_fjsfhzb").toInt(), 2);
        // The failed attempt left nothing of its own behind.
        QCOMPARE(tv::scalar(db, "select count(*) from zf_fjsfmxb").toInt(), 1);
        QCOMPARE(tv::scalar(db, "select zdlsh from zf_fjsfmxb").toString(), used);
    }

    void failuresReachTheCallerAndUndoTheSave_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("takenEveryTime"); // another seat takes each number first
        QTest::addColumn<QString>("message");
        // The save's own transaction is abandoned without an exception: the commit refuses.
        QTest::newRow("commit refused") << 50 << false << QStringLiteral("操作没有完成，所有修改已撤消");
        // Another seat wins every time: a plain message, never the database's text.
        QTest::newRow("always taken")
            << 3 << true << QStringLiteral("单据号被其他工作站同时占用，保存没有完成，请重新保存！");
    }
    void failuresReachTheCallerAndUndoTheSave()
    {
        QFETCH(int, attempts);
        QFETCH(bool, takenEveryTime);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        int proposals = 0;
        QString shown;
        try {
            tv::saveWithDocumentNumber(
                db,
                [&](int minSerial) {
                    ++proposals;
                    const QString n =
                        tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kDay, minSerial);
                    // The row is stored for unit 'other' while the save uses A-1, and it still
                    // collides: unlike an SF number, an XZ number is taken whatever the unit.
                    if (takenEveryTime)
                        tv::exec(db, "insert into zf_fjsfhzb (zdlsh, fjbh) values (:z, 'other')", {{"z", n}});
                    return n;
                },
                [&](const QString &n) {
                    tv::Transaction tx(db);
                    storeSummary(db, n);
                    tv::exec(db, "insert into zf_fjsfmxb (zdlsh, fjbh) values (:z, 'A-1')", {{"z", n}});
                    // Without the commit, tx ends abandoned though no exception was thrown, which
                    // is the "commit refused" case.
                    if (takenEveryTime)
                        tx.commit();
                },
                attempts);
            QFAIL("the save must fail");
        } catch (const tv::Error &e) {
            shown = e.message();
        }
        QCOMPARE(shown, message);
        // attempts counts the retries after the first try: with 3, there are 4 proposals before
        // the error reaches the caller.
        QCOMPARE(proposals, takenEveryTime ? attempts + 1 : 1);
        QVERIFY(!tv::inTransaction(db));
        // The rows stored while proposing are gone as well, so a final failure undoes the whole
        // action and not just the last attempt.
        QCOMPARE(tv::scalar(db, "select count(*) from zf_fjsfhzb").toInt(), 0);
        QCOMPARE(tv::scalar(db, "select count(*) from zf_fjsfmxb").toInt(), 0);
    }

    void seatsSavingAtOnceAllSucceedWithGaplessNumbers()
    {
        // One operator saving at two seats (and two more operators beside): every save
        // succeeds, and each operator's numbers of the day run 1..n without a gap.
        tvtest::TestDataModule dm;
        constexpr int kSeats = 3;
        constexpr int kSaves = 150;
        // Seats 0 and 1 share operator 001 and compete for the same serials; seat 2 has a series
        // of its own.
        const QString users[kSeats] = {QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("002")};
        QStringList numbers[kSeats];
        const QStringList errors = runSeats(dm.connection(), kSeats, [&](const QSqlDatabase &db, int seat) {
            // Each seat appends only to its own list, and the lists are read after runSeats has
            // joined the threads.
            for (int i = 0; i < kSaves; ++i)
                numbers[seat] << tv::saveWithDocumentNumber(
                    db,
                    [&](int minSerial) {
                        return tv::NextChargeDocumentNumber(db, users[seat], kDay, minSerial);
                    },
                    [&](const QString &n) {
                        saveChargeDocument(db, n);
                        // Sleeping inside the callback keeps the save unfinished for longer, so
                        // the seats overlap more often.
                        QThread::usleep(100); // the rest of the save
                    });
        });
        QCOMPARE(errors, QStringList(kSeats));
        // How the two seats interleave is unpredictable, so only their union is checked. The
        // numbers have equal length, so sorting them as text gives numeric order, and the 300
        // expected ones run from 00001 to 00300.
        QStringList first = numbers[0] + numbers[1];
        first.sort();
        QStringList expected;
        for (int i = 1; i <= 2 * kSaves; ++i)
            expected << QStringLiteral("XZ261216001%1").arg(i, 5, 10, QLatin1Char('0'));
        QCOMPARE(first, expected);
        QCOMPARE(numbers[2].size(), kSaves);
        QCOMPARE(numbers[2].last(), QStringLiteral("XZ26121600200150"));
        // 3 seats with 150 saves make 450 different numbers; a number used twice would lower the
        // distinct count.
        QCOMPARE(tv::scalar(dm.db(), "select count(distinct zdlsh) from zf_fjsfmxb").toInt(), 3 * kSaves);
    }

    void lookupReadsAnIndex_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("table");
        QTest::newRow("contract") << "HT"
                                  << "zf_htb";
        QTest::newRow("charge document") << "XZ"
                                         << "zf_fjsfhzb";
        QTest::newRow("unit charge document") << "SF"
                                              << "zf_fjsfhzb";
    }
    void lookupReadsAnIndex()
    {
        QFETCH(QString, kind);
        QFETCH(QString, table);
        if (tvtest::currentEngine() != QLatin1String("postgres"))
            QSKIP("SQLite compares bytes on its plain indexes");
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // With sequential scans priced out, the lookup scans the table only when no index
        // serves its byte-wise comparison. The counters are those this connection has not
        // reported yet, so the lookup's own are the difference.
        auto scans = [&] {
            tv::Query q(db, "select seq_scan, idx_scan from pg_stat_xact_user_tables where relname = :t",
                        {{"t", table}});
            q.exec();
            // A missing row is reported as -1, which no real counter can be, so the caller can
            // tell it from a table with no scans.
            if (!q.next())
                return std::pair<qint64, qint64>{-1, -1};
            return std::pair<qint64, qint64>{q.toLongLong("seq_scan"), q.toLongLong("idx_scan")};
        };
        // "set local" lasts until the transaction ends, so one must be open first. It is never
        // committed, and the setting goes with it.
        tv::Transaction tx(db);
        tv::exec(db, "set local enable_seqscan = off");
        const auto before = scans();
        // The proposed number is ignored; the call matters only for the scans it adds to the
        // counters.
        if (kind == QLatin1String("HT"))
            tv::NextContractAutoNumber(db, QStringLiteral("001"), kDay);
        else if (kind == QLatin1String("XZ"))
            tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kDay);
        else
            tv::NextRoomChargeDocumentNumber(db, QStringLiteral("A-1"), QStringLiteral("001"), kDay);
        const auto after = scans();
        // Needed before the next check: if the table had no counters, -1 less -1 would be 0 and
        // look like a lookup without sequential scans.
        QVERIFY(before.first >= 0);
        QCOMPARE(after.first - before.first, 0);
        QVERIFY(after.second > before.second);
    }

    void twoSeatsTakeDifferentNumbers()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase a = dm.db();
        const QSqlDatabase b = dm.openSecondSeat(QStringLiteral("seat2"));
        // Builds a proposal callback for one seat. The inner lambda copies the handle, because the
        // reference parameter is gone when the callback runs; the copy still means the same
        // connection.
        auto next = [](const QSqlDatabase &db) {
            return [db](int minSerial) {
                return tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kDay, minSerial);
            };
        };
        const QString n1 =
            tv::saveWithDocumentNumber(a, next(a), [&](const QString &n) { storeSummary(a, n); });
        // The first save is complete by now, so this seat reads 00001 and proposes 00002 without a
        // collision. That shows numbers are shared between connections and not kept per seat.
        const QString n2 =
            tv::saveWithDocumentNumber(b, next(b), [&](const QString &n) { storeSummary(b, n); });
        QVERIFY(n1 != n2);
        QCOMPARE(n2, QStringLiteral("XZ26121600100002"));
        QSqlDatabase::database(QStringLiteral("seat2")).close();
    }

    void aFailureOtherThanACollisionIsNotRetried()
    {
        tvtest::TestDataModule dm;
        int calls = 0;
        QVERIFY_THROWS_EXCEPTION(
            tv::DbError,
            tv::saveWithDocumentNumber(
                dm.db(),
                [&](int) {
                    // The number is fixed and unused, so the missing table is the only cause of
                    // failure. A second call would mean that any database error is taken for a
                    // collision.
                    ++calls;
                    return QStringLiteral("XZ26121600100001");
                },
                [&](const QString &) { tv::exec(dm.db(), "insert into no_such_table (x) values (1)"); }));
        QCOMPARE(calls, 1);
        QCOMPARE(tv::scalar(dm.db(), "select count(*) from zf_fjsfhzb").toInt(), 0);
    }
};

QTEST_MAIN(TestDocNumbers)
#include "tst_docnumbers.moc"
