#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/base/settings.h"
#include "support/testdb.h"

#include <QFile>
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
