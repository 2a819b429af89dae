#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/base/settings.h"
#include "support/testdb.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTest>

class TestDbhouse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void reconnectReopensTheLastMainDatabase()
    {
        tvtest::TestDataModule dm;
        tv::exec(dm.db(), "insert into zf_cwb (bz, je) values ('收入', 5)");
        dm.db().close();
        QVERIFY(!dm.house().adoacccon().isOpen());
        dm.house().ReconnectMainDatabase();
        QVERIFY(dm.house().adoacccon().isOpen());
        QCOMPARE(tv::scalar(dm.house().adoacccon(), "select count(*) from zf_cwb").toInt(), 1);
    }

    void aFailedOpenKeepsTheLastGoodDatabaseForReconnecting()
    {
        tvtest::TestDataModule dm;
        tv::MainConnection bad = dm.connection();
        bad.driver = QStringLiteral("postgres");
        bad.server = QStringLiteral("127.0.0.1");
        bad.port = 1; // nothing listens there
        QVERIFY_THROWS_EXCEPTION(tv::DbError, dm.house().openMain(bad));
        dm.house().ReconnectMainDatabase();
        QVERIFY(dm.house().adoacccon().isOpen());
        QCOMPARE(tv::scalar(dm.house().adoacccon(), "select count(*) from userk").toInt(), 1);
    }

    void reconnectToAnUnreachableServerStaysSilent()
    {
        tvtest::TestDataModule dm;
        tv::GlobalSettings->db_driver = QStringLiteral("postgres");
        tv::GlobalSettings->db_port = QStringLiteral("1");
        tv::GlobalSettings->str_server = QStringLiteral("127.0.0.1");
        tv::Tdbhouse fresh;            // no main database opened yet: the settings decide
        fresh.ReconnectMainDatabase(); // no exception, no message
        QVERIFY(!fresh.adoacccon().isOpen());
    }

    // Every SQLite connection logs ahead (WAL) and waits for a lock: a setting that does not
    // take fails the open instead of showing later as reads waiting on writes.
    void sqliteSettingsThatDoNotTakeAreReported()
    {
        const QString name = QStringLiteral("tvtest_settings");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:")); // keeps its journal in memory, no WAL
            QVERIFY(db.open());
            QVERIFY_THROWS_EXCEPTION(tv::DbError, tv::prepareSqlite(db));
            db.close(); // nothing to run the settings on
            QVERIFY_THROWS_EXCEPTION(tv::DbError, tv::prepareSqlite(db));
        }
        QSqlDatabase::removeDatabase(name);

        tvtest::TestDataModule dm;
        if (tvtest::currentEngine() == QLatin1String("sqlite")) {
            QCOMPARE(tv::scalar(dm.db(), "pragma journal_mode").toString(), QStringLiteral("wal"));
            QCOMPARE(tv::scalar(dm.db(), "pragma busy_timeout").toInt(), 10000);
        }
    }

    void beforeLoginTheMainConnectionReadsTheLocalFile()
    {
        tvtest::TestDataModule dm;
        dm.house().openMainOnLocal();
        QCOMPARE(dm.house().adoacccon().databaseName(), dm.house().bdado().databaseName());
        // The local file carries an operator table with the administrator.
        QCOMPARE(tv::scalar(dm.house().adoacccon(), "select count(*) from userk where dm = 'admin'").toInt(),
                 1);
        QVERIFY(QFile::exists(tv::homePath(QStringLiteral("bddat/qmwdemo.db"))));
    }
};

QTEST_MAIN(TestDbhouse)
#include "tst_dbhouse.moc"
