#include "core/data/db.h"
#include "core/base/passwords.h"
#include "core/data/schema.h"
#include "support/testdb.h"

#include <QSqlRecord>
#include <QTest>

class TestSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void createdFromNothingWithEveryTableAndSeed()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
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
        const int catalogue = int(tv::schema::menuCatalogue().size());
        QCOMPARE(tv::scalar(db, "select count(*) from fcd").toInt() +
                     tv::scalar(db, "select count(*) from scd").toInt(),
                 catalogue);
        QCOMPARE(tv::scalar(db, "select count(*) from yhqxb where loginuser = 'admin'").toInt(), catalogue);

        // The admin row holds a hash of the default password, never the password.
        tv::Query q(db, "select pd, userid, ssqy, qxmc from userk where dm = 'admin'");
        q.exec();
        QVERIFY(q.next());
        QVERIFY(tv::isPasswordHash(q.str("pd")));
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
        tv::exec(db, "update zf_dyszb set gsmc = 'kept'");
        tv::exec(db, "delete from zf_sfxmb");
        const QString pd = tv::scalar(db, "select pd from userk where dm = 'admin'").toString();
        tv::schema::ensureMain(db, QStringLiteral("8"));
        tv::schema::ensureMain(db, QStringLiteral("8"));
        QCOMPARE(tv::scalar(db, "select count(*) from zf_dyszb").toInt(), 1);
        QCOMPARE(tv::scalar(db, "select gsmc from zf_dyszb").toString(), QStringLiteral("kept"));
        QCOMPARE(tv::scalar(db, "select count(*) from zf_sfxmb").toInt(), 0);
        QCOMPARE(tv::scalar(db, "select count(*) from userk").toInt(), 1);
        QCOMPARE(tv::scalar(db, "select pd from userk where dm = 'admin'").toString(), pd);
    }

    void uniqueIndexesHold_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("unit number") << "insert into zf_fjb (fjbh) values ('A-1')"
                                     << "insert into zf_fjb (fjbh) values ('A-1')" << true;
        QTest::newRow("user code any case")
            << "insert into userk (dm, userid) values ('zhang', '002')"
            << "insert into userk (dm, userid) values ('ZHANG', '003')" << true;
        QTest::newRow("user id") << "insert into userk (dm, userid) values ('a', '002')"
                                 << "insert into userk (dm, userid) values ('b', '002')" << true;
        QTest::newRow("XZ document")
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('XZ26121600100001', 'A')"
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('XZ26121600100001', 'B')" << true;
        QTest::newRow("SF same unit")
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('SF26121600100001', 'A')"
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('SF26121600100001', 'A')" << true;
        QTest::newRow("SF other unit")
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('SF26121600100001', 'A')"
            << "insert into zf_fjsfhzb (zdlsh, fjbh) values ('SF26121600100001', 'B')" << false;
        QTest::newRow("grant") << "insert into yhqxb (loginuser, funcename) values ('u', 'N3')"
                               << "insert into yhqxb (loginuser, funcename) values ('u', 'N3')" << true;
    }
    void uniqueIndexesHold()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, rejected);
        tvtest::TestDataModule dm;
        tv::exec(dm.db(), first);
        bool threw = false;
        try {
            tv::exec(dm.db(), second);
        } catch (const tv::DbError &e) {
            threw = true;
            QVERIFY2(e.isUniqueViolation(), qPrintable(e.message()));
        }
        QCOMPARE(threw, rejected);
    }
};

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
