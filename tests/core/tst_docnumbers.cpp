#include "core/data/db.h"
#include "core/data/docnumbers.h"
#include "support/testdb.h"

#include <QTest>

namespace {
const QDate kDay(2026, 12, 16);

void storeSummary(const QSqlDatabase &db, const QString &zdlsh, const QString &fjbh = QStringLiteral("A-1"))
{
    tv::exec(db, "insert into zf_fjsfhzb (zdlsh, fjbh) values (:z, :f)", {{"z", zdlsh}, {"f", fjbh}});
}
void storeContract(const QSqlDatabase &db, const QString &djh)
{
    tv::exec(db, "insert into zf_htb (djh, htbh) values (:d, :d)", {{"d", djh}});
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
        QTest::newRow("007 -> 008") << "HT" << QStringList{"HT261216001007", "HT261216001003"} << "001"
                                    << ""
                                    << "HT261216001008";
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
        QTest::newRow("two operators") << "XZ" << QStringList{"XZ26121600100007"} << "002"
                                       << ""
                                       << "XZ26121600200001";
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

    void overflowIsRefused()
    {
        tvtest::TestDataModule dm;
        storeContract(dm.db(), QStringLiteral("HT261216001999"));
        storeSummary(dm.db(), QStringLiteral("XZ26121600199999"));
        QVERIFY_THROWS_EXCEPTION(tv::Error, tv::NextContractAutoNumber(dm.db(), QStringLiteral("001"), kDay));
        QVERIFY_THROWS_EXCEPTION(tv::Error,
                                 tv::NextChargeDocumentNumber(dm.db(), QStringLiteral("001"), kDay));
        // The other operator still numbers.
        QCOMPARE(tv::NextContractAutoNumber(dm.db(), QStringLiteral("002"), kDay),
                 QStringLiteral("HT261216002001"));
    }

    void collisionIsRetriedWithTheNextNumber()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Another seat saves 00001 between our proposal and our insert: the first proposal
        // is taken from a stale read, so the unique index rejects it and the save retries.
        int proposals = 0;
        const QString used = tv::saveWithDocumentNumber(
            db,
            [&](int minSerial) {
                ++proposals;
                if (proposals == 1) {
                    const QString n =
                        tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kDay, minSerial);
                    storeSummary(db, n); // stands in for the other seat
                    return n;
                }
                return tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kDay, minSerial);
            },
            [&](const QString &n) {
                storeSummary(db, n);
                tv::exec(db, "insert into zf_fjsfmxb (zdlsh, fjbh) values (:z, 'A-1')", {{"z", n}});
            });
        QCOMPARE(used, QStringLiteral("XZ26121600100002"));
        QCOMPARE(proposals, 2);
        QCOMPARE(tv::scalar(db, "select count(*) from zf_fjsfhzb").toInt(), 2);
        // The failed attempt left nothing of its own behind.
        QCOMPARE(tv::scalar(db, "select count(*) from zf_fjsfmxb").toInt(), 1);
        QCOMPARE(tv::scalar(db, "select zdlsh from zf_fjsfmxb").toString(), used);
    }

    void twoSeatsTakeDifferentNumbers()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase a = dm.db();
        const QSqlDatabase b = dm.openSecondSeat(QStringLiteral("seat2"));
        auto next = [](const QSqlDatabase &db) {
            return [db](int minSerial) {
                return tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kDay, minSerial);
            };
        };
        const QString n1 =
            tv::saveWithDocumentNumber(a, next(a), [&](const QString &n) { storeSummary(a, n); });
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
