// The counts of unpaid receivable lines that the main database keeps per region and period
// (tv_unpaid_lines) stay equal to the lines after every shape of write: statements of each
// kind on one line and on many, rolled-back work, the upgrade step that counts a book already
// there, and the program's own writers (the generation and its clearing, the charge store's
// save and collect, the charge query's marking and deletion). The login notice's count is
// read from them and equals the count of the lines.
#include "billing/billingfixtures.h"

#include "billing/data/chargestore.h"
#include "charges/data/generation.h"
#include "core/data/db.h"
#include "core/data/duecounts.h"
#include "core/data/logincontext.h"
#include "core/data/schema.h"
#include "queries/data/chargequery.h"
#include "support/testdb.h"
#include "support/unpaidcounts.h"

#include <QTest>

using namespace tv;
using tvtest::BillingEstate;
using tvtest::kEast;
using tvtest::kWest;

namespace {

const QString kSouth = QStringLiteral("南区");

// The kept counts must follow every write to the lines, whoever makes it, so these tests write
// the table with SQL as well as through the charge store.
// A line written straight into the table; a null region, year or month where given as such.
void addLine(const QSqlDatabase &db, const QString &zdlsh, const QVariant &region, const QVariant &year,
             const QVariant &month, const QString &paid)
{
    exec(db,
         QStringLiteral("insert into zf_fjsfmxb (zdlsh, ssqy, nf, yf, sfsk, ysfje, ssje, wsje) "
                        "values (:z, :r, :nf, :yf, :s, 100, 0, 100)"),
         {{QStringLiteral("z"), zdlsh},
          {QStringLiteral("r"), region},
          {QStringLiteral("nf"), year},
          {QStringLiteral("yf"), month},
          {QStringLiteral("s"), paid}});
}

// Lines of each kind the counts must tell apart: unpaid and paid, two regions and none, past,
// present and future periods, and lines without a year or a month.
void addBook(const QSqlDatabase &db)
{
    const QString no = QStringLiteral("否"), yes = QStringLiteral("是");
    const QVariant none(QMetaType::fromType<int>());
    const QVariant noRegion(QMetaType::fromType<QString>());
    addLine(db, QStringLiteral("L1"), kEast, 2024, 5, no);
    addLine(db, QStringLiteral("L2"), kEast, 2024, 5, no);
    addLine(db, QStringLiteral("L3"), kEast, 2024, 6, yes);
    addLine(db, QStringLiteral("L4"), kWest, 2024, 6, no);
    addLine(db, QStringLiteral("L5"), noRegion, 2024, 4, no);
    addLine(db, QStringLiteral("L6"), kEast, none, 6, no);
    addLine(db, QStringLiteral("L7"), kWest, 2024, none, no);
    addLine(db, QStringLiteral("L8"), kEast, 2025, 1, no);
    addLine(db, QStringLiteral("L9"), kWest, 2023, 12, yes);
}

// The count the login notice showed before the counts were kept: the lines themselves.
int directCount(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit)
{
    Query q(db, QStringLiteral("select count(*) from zf_fjsfmxb where sfsk = :no and ") +
                    dialect::notAfterPeriod(QStringLiteral("nf"), QStringLiteral("yf"), QStringLiteral(":nf"),
                                            QStringLiteral(":yf")) +
                    limit.condition());
    q.bind(QStringLiteral("no"), QStringLiteral("否"));
    q.bind(QStringLiteral("nf"), today.year());
    q.bind(QStringLiteral("yf"), today.month());
    limit.bind(q);
    q.exec();
    return q.next() ? q.value(0).toInt() : -1;
}

// Empty when the kept counts equal the lines and the login notice's count equals the count of
// the lines for every region limit and a few days; otherwise what differs.
QString countsProblem(const QSqlDatabase &db)
{
    QStringList problems;
    const QString differ = tvtest::unpaidCountsDiffer(db);
    if (!differ.isEmpty())
        problems << differ;
    for (const QDate &day : {QDate(2023, 12, 31), QDate(2024, 5, 1), QDate(2024, 6, 15), QDate(2030, 1, 1)})
        for (const QString &region : {kAllRegions, kEast, kWest, kSouth}) {
            const RegionLimit limit{region};
            const int kept = countUnpaidReceivables(db, day, limit);
            const int lines = directCount(db, day, limit);
            if (kept != lines)
                problems << QStringLiteral("%1 %2: counted %3, lines %4")
                                .arg(day.toString(Qt::ISODate), region)
                                .arg(kept)
                                .arg(lines);
        }
    return problems.join(QLatin1Char('\n'));
}

// A rows source of n numbered rows (column i) both engines read.
QString series(int n)
{
    return QStringLiteral("(with recursive s(i) as (select 0 union all select i + 1 from s where i < %1) "
                          "select i from s) g")
        .arg(n - 1);
}

} // namespace

class TestUnpaidCounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // Each row's statements run in one transaction on the book of addBook().
    void countsFollowEveryWrite_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("nothing written") << QStringList{};
        QTest::newRow("paid and unpaid lines inserted")
            << QStringList{"insert into zf_fjsfmxb (zdlsh, ssqy, nf, yf, sfsk) values "
                           "('N1', '东区', 2024, 5, '否'), ('N2', '南区', 2024, 7, '否'), "
                           "('N3', '东区', 2024, 5, '是'), ('N4', null, 2024, 5, '否')"};
        QTest::newRow("a line paid") << QStringList{"update zf_fjsfmxb set sfsk = '是' where zdlsh = 'L1'"};
        QTest::newRow("a payment undone")
            << QStringList{"update zf_fjsfmxb set sfsk = '否' where zdlsh = 'L3'"};
        QTest::newRow("part payment: amounts only") << QStringList{
            "update zf_fjsfmxb set ssje = ssje + 10, wsje = wsje - 10 where zdlsh in ('L1', 'L4')"};
        QTest::newRow("the same values written again")
            << QStringList{"update zf_fjsfmxb set sfsk = sfsk, nf = nf, yf = yf, ssqy = ssqy"};
        QTest::newRow("lines deleted")
            << QStringList{"delete from zf_fjsfmxb where zdlsh in ('L1', 'L3', 'L5', 'L6')"};
        QTest::newRow("a line moved to another period")
            << QStringList{"update zf_fjsfmxb set nf = 2023, yf = 11 where zdlsh = 'L2'"};
        QTest::newRow("a year's lines moved a month on")
            << QStringList{"update zf_fjsfmxb set yf = yf + 1 where nf = 2024"};
        QTest::newRow("a region renamed")
            << QStringList{"update zf_fjsfmxb set ssqy = '南区' where ssqy = '东区'"};
        QTest::newRow("region taken away and given")
            << QStringList{"update zf_fjsfmxb set ssqy = case when ssqy is null then '东区' end "
                           "where zdlsh in ('L4', 'L5')"};
        QTest::newRow("year and month taken away and given")
            << QStringList{"update zf_fjsfmxb set nf = case when nf is null then 2024 end "
                           "where zdlsh in ('L1', 'L6')",
                           "update zf_fjsfmxb set yf = 3 where zdlsh = 'L7'"};
        QTest::newRow("paid state flipped on every line")
            << QStringList{"update zf_fjsfmxb set sfsk = case when sfsk = '否' then '是' else '否' end"};
        QTest::newRow("paid state emptied")
            << QStringList{"update zf_fjsfmxb set sfsk = null where zdlsh = 'L4'"};
        QTest::newRow("inserted, paid and deleted in one transaction") << QStringList{
            "insert into zf_fjsfmxb (zdlsh, ssqy, nf, yf, sfsk) values ('N1', '西区', 2024, 6, '否')",
            "update zf_fjsfmxb set sfsk = '是' where zdlsh in ('N1', 'L2')",
            "update zf_fjsfmxb set sfsk = '否' where zdlsh = 'N1'",
            "delete from zf_fjsfmxb where zdlsh in ('L1', 'L4')"};
        const QString bulk =
            QStringLiteral("insert into zf_fjsfmxb (zdlsh, ssqy, nf, yf, sfsk) select 'B' || i, "
                           "case i % 3 when 0 then '东区' when 1 then '西区' end, 2020 + i % 7, 1 + i % 12, "
                           "case when i % 5 = 0 then '是' else '否' end from ") +
            series(3000);
        QTest::newRow("many lines inserted by one statement") << QStringList{bulk};
        QTest::newRow("many lines changed by one statement")
            << QStringList{bulk, "update zf_fjsfmxb set sfsk = '是', nf = nf + 1 where nf < 2024 and yf > 6"};
        QTest::newRow("every line deleted") << QStringList{bulk, "delete from zf_fjsfmxb"};
    }
    void countsFollowEveryWrite()
    {
        QFETCH(QStringList, statements);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        addBook(db);
        QCOMPARE(countsProblem(db), QString());
        {
            Transaction tx(db);
            for (const QString &sql : statements)
                exec(db, sql);
            tx.commit();
        }
        QCOMPARE(countsProblem(db), QString());
    }

    // Work that is rolled back, whole or to a savepoint, leaves the counts as the lines are.
    void rolledBackWorkLeavesTheCounts()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        addBook(db);
        const QString before = tvtest::unpaidCountsDiffer(db) +
                               scalar(db, "select count(*) || '/' || sum(n) from tv_unpaid_lines").toString();
        {
            Transaction tx(db);
            exec(db,
                 "insert into zf_fjsfmxb (zdlsh, ssqy, nf, yf, sfsk) values ('N1', '东区', 2024, 5, '否')");
            exec(db, "update zf_fjsfmxb set sfsk = '是' where zdlsh = 'L2'");
            exec(db, "delete from zf_fjsfmxb where zdlsh = 'L4'");
        } // not committed
        QCOMPARE(tvtest::unpaidCountsDiffer(db) +
                     scalar(db, "select count(*) || '/' || sum(n) from tv_unpaid_lines").toString(),
                 before);
        {
            Transaction tx(db);
            exec(db,
                 "insert into zf_fjsfmxb (zdlsh, ssqy, nf, yf, sfsk) values ('N2', '西区', 2024, 6, '否')");
            {
                Savepoint sp(db);
                exec(db, "update zf_fjsfmxb set sfsk = '是' where zdlsh in ('L1', 'N2')");
                exec(db, "update zf_fjsfmxb set ssqy = '南区' where ssqy = '东区'");
                sp.rollback();
            }
            exec(db, "delete from zf_fjsfmxb where zdlsh = 'L8'");
            tx.commit();
        }
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(countUnpaidReceivables(db, QDate(2024, 6, 1), RegionLimit{kWest}), 2); // L4 and N2
    }

    // The upgrade step counts the lines a database already holds, also when it meets counts
    // that are there already (a step run again); a new database counts from its first line,
    // and the local database's staging lines are not counted.
    void upgradeCountsTheLinesThere_data()
    {
        QTest::addColumn<QStringList>("undo"); // statements that make the database as before the step
        QTest::newRow("from version 13") << tvtest::withoutUnpaidCounts();
        QTest::newRow("counts there but wrong")
            << QStringList{"update tv_unpaid_lines set n = n + 5",
                           "pg: insert into tv_unpaid_changes (ssqy, nf, yf, d) values ('东区', 2024, 5, 7)"};
    }
    void upgradeCountsTheLinesThere()
    {
        QFETCH(QStringList, undo);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        addBook(db);
        for (QString sql : undo) {
            const bool pgOnly = sql.startsWith(QLatin1String("pg: "));
            const bool sqliteOnly = sql.startsWith(QLatin1String("sqlite: "));
            if ((pgOnly && !isPostgres(db)) || (sqliteOnly && isPostgres(db)))
                continue;
            exec(db, sql.section(QLatin1String(": "), pgOnly || sqliteOnly ? 1 : 0));
        }
        exec(db, "update tv_schema set version = 13");
        // Lines written while the database is at the older version.
        exec(db, "update zf_fjsfmxb set sfsk = '否' where zdlsh = 'L3'");
        exec(db, QStringLiteral("insert into zf_fjsfmxb (zdlsh, ssqy, nf, yf, sfsk) select 'B' || i, "
                                "case i % 2 when 0 then '东区' end, 2024, 1 + i % 12, '否' from ") +
                     series(50));
        schema::ensureMain(db, QStringLiteral("8"));
        QCOMPARE(schema::version(db), schema::kMainVersion);
        QCOMPARE(countsProblem(db), QString());
        // And kept from then on.
        exec(db, "update zf_fjsfmxb set sfsk = '是' where zdlsh like 'B1%'");
        QCOMPARE(countsProblem(db), QString());

        // The local database's staging lines have their own table, without counts.
        exec(dm.local(),
             "insert into zf_fjsfmxb (zdlsh, ssqy, nf, yf, sfsk) values ('S1', '东区', 2024, 5, '否')");
        QVERIFY(!dm.local().tables().contains(QStringLiteral("tv_unpaid_lines")));
        QCOMPARE(countsProblem(db), QString());
    }

    // Two seats writing lines of one region and period do not wait for each other: the counts
    // change when each commits, and end equal to the lines. (SQLite lets one writer at a time.)
    void seatsWritingOnePeriodDoNotWait()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        if (!isPostgres(db))
            QSKIP("SQLite has one writer at a time");
        addBook(db);
        const QSqlDatabase other = dm.openSecondSeat(QStringLiteral("tst_unpaidcounts_seat2"));
        exec(other, "set statement_timeout = 5000");
        {
            Transaction tx(db);
            exec(db,
                 "insert into zf_fjsfmxb (zdlsh, ssqy, nf, yf, sfsk) values ('N1', '东区', 2024, 5, '否')");
            exec(db, "update zf_fjsfmxb set sfsk = '是' where zdlsh = 'L1'");
            // The other seat writes and commits lines of the same counts meanwhile.
            {
                Transaction tx2(other);
                exec(other, "insert into zf_fjsfmxb (zdlsh, ssqy, nf, yf, sfsk) values "
                            "('M1', '东区', 2024, 5, '否'), ('M2', '东区', 2024, 5, '否')");
                exec(other, "delete from zf_fjsfmxb where zdlsh = 'L2'");
                tx2.commit();
            }
            QCOMPARE(countUnpaidReceivables(other, QDate(2024, 5, 1), RegionLimit{kEast}), 3); // L1, M1, M2
            tx.commit();
        }
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(countUnpaidReceivables(db, QDate(2024, 5, 1), RegionLimit{kEast}), 3); // N1, M1, M2
        QCOMPARE(scalar(db, "select count(*) from tv_unpaid_changes").toInt() +
                     scalar(db, "select count(*) from tv_unpaid_flush").toInt(),
                 0);
        forgetStatements(other);
        QSqlDatabase::database(QStringLiteral("tst_unpaidcounts_seat2"), false).close();
    }

    // The program's writers: each step keeps the counts equal to the lines, and the notice's
    // count moves as the step says it must.
    void programWritersKeepTheCounts()
    {
        BillingEstate e;
        const QSqlDatabase db = e.db;
        exec(db,
             "insert into zf_myysb (djh, htbh, fymc, je, zqyf) values ('HT1', 'HT1', '物业管理费', 300, 1), "
             "('HT1', 'HT1', '卫生费', 50, 1), ('HT2', 'HT2', '物业管理费', 200, 1)");
        const charges::Generator gen{QStringLiteral("admin"),
                                     QStringLiteral("管理员"),
                                     QStringLiteral("001"),
                                     kAllRegions,
                                     {kRightAll}};
        const QDate day(2024, 6, 20);
        const RegionLimit all{kAllRegions}, east{kEast};
        auto due = [&](const RegionLimit &l) { return countUnpaidReceivables(db, day, l); };

        // The generation writes May's lines unpaid and June's paid.
        charges::generateReceivables(db, {QStringLiteral("2024"), QStringLiteral("5"), QStringLiteral("否")},
                                     gen, day);
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(due(all), 3);
        QCOMPARE(due(east), 2);
        charges::generateReceivables(db, {QStringLiteral("2024"), QStringLiteral("6"), QStringLiteral("是")},
                                     gen, day);
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(due(all), 3);

        // A rent saved unpaid, then collected.
        const QString rent = e.save(
            billing::ChargeKind::Rent,
            BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("否")));
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(due(east), 3);
        billing::ChargeForm collect = BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("1000"));
        collect.zdlsh = rent;
        billing::saveCharge(
            db, billing::ChargeKind::Rent, billing::SaveMode::Collect, tvtest::shownLine(db, collect.zdlsh),
            collect, e.op, [](const QString &) { return true; }, QDate(2024, 6, 1));
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(due(east), 2);

        // The charge query marks the east lines paid, one of them unpaid again, deletes it.
        queries::LineSet listed;
        listed.filter = queries::parseDetailFilter({});
        const qint64 west =
            scalar(db, QStringLiteral("select iid from zf_fjsfmxb where ssqy = :r and sfsk = '否'"),
                   {{QStringLiteral("r"), kWest}})
                .toLongLong();
        queries::LineSet westLine;
        westLine.kind = queries::LineSet::One;
        westLine.iid = west;
        QCOMPARE(billing::markPaid(db, queries::markedLines(db, westLine), day, e.op), 1);
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(due(all), 2);
        QCOMPARE(billing::markPaid(db, queries::markedLines(db, listed), day, e.op), 2);
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(due(all), 0);
        QCOMPARE(queries::markLinesUnpaid(db, westLine, e.op), 1);
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(due(all), 1);
        queries::deleteChargeLine(db, west, e.op);
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(due(all), 0);

        // Clearing the day's generation takes its untouched lines with their counts; the lines
        // collected since (May's, June's generated collected) stay.
        charges::generateReceivables(db, {QStringLiteral("2024"), QStringLiteral("4"), QStringLiteral("否")},
                                     gen, day);
        QCOMPARE(due(all), 3);
        const charges::ClearResult cleared = charges::clearGeneratedOn(db, charges::generatedRun(db, day, gen.limit()), gen);
        QCOMPARE(cleared.cleared, 3);
        QCOMPARE(cleared.kept, 5);
        QCOMPARE(countsProblem(db), QString());
        QCOMPARE(due(all), 0);
        QCOMPARE(scalar(db, "select count(*) from zf_fjsfmxb").toInt(), 6); // with the collected rent
    }
};

QTEST_MAIN(TestUnpaidCounts)
#include "tst_unpaidcounts.moc"
