// Every administration action that writes commits whole or changes nothing: each is run with
// its first statement failing, then its second, ... and the data must stay as it was and the
// failure must reach the operator (thrown by a data function, shown by a screen).
#include "core/admin/dysz.h"
#include "core/admin/data/initialise.h"
#include "core/admin/data/operators.h"
#include "core/admin/data/parameters.h"
#include "core/admin/qtcs.h"
#include "core/admin/data/rights.h"
#include "core/admin/yhsqglfm.h"
#include "core/data/db.h"
#include "core/ui/ui.h"
#include "support/faultinject.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>

using namespace tv::admin;

namespace {
// Units (one let, one free), an operator with grants, and staging lines in the local database:
// something for every action to change.
void seed(tvtest::TestDataModule &dm)
{
    const QSqlDatabase db = dm.db();
    tv::exec(db,
             "insert into zf_fjb (fjbh, fjmc, fjzt, dqrq, bjts, ssqy) values "
             "('A1', '房A1', '已租', :d, 5, '东区'), ('A2', '房A2', '空闲', null, 5, '东区')",
             {{"d", QDate(2024, 3, 31)}});
    tv::exec(db, "insert into userk (dm, loginuser, pd, userid, qxmc, grant1, ssqy, qyid) "
                 "values ('u1', '甲', '', '101', '所有|', '', '管理所有区域', '0')");
    grantTopMenu(db, "u1", topMenus(db).first().name);
    tv::exec(dm.local(), "insert into zf_fjsfmxlsb (fjbh, fymc, ssje) values ('A1', '水费', 12.5)");
}

OperatorFields operatorFields(const QString &code, const QString &userId)
{
    OperatorFields f;
    f.code = code;
    f.name = "乙" + code;
    f.userId = userId;
    f.rights.add = true;
    f.region = "管理所有区域";
    return f;
}
} // namespace

class TestAllOrNothing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void cleanup()
    {
        tvtest::faults::failStatement("adoacccon", 0);
        tvtest::faults::failStatement("bdado", 0);
    }

    void actionCommitsWholeOrNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("atLeast"); // statements of the successful run
        QTest::newRow("add operator") << "addOperator" << 3;
        QTest::newRow("change operator code with its grants") << "updateOperator" << 4;
        QTest::newRow("delete operator") << "deleteOperator" << 4;
        QTest::newRow("grant top menu") << "grantTopMenu" << 4;
        QTest::newRow("grant function") << "grantFunction" << 4;
        QTest::newRow("grant everything") << "grantAll" << 5;
        QTest::newRow("revoke everything") << "revokeAll" << 1;
        QTest::newRow("screen: grant everything") << "screenGrantAll" << 5;
        QTest::newRow("initialise") << "initialise" << 5;
        QTest::newRow("print settings") << "printSettings" << 1;
        QTest::newRow("screen: print settings") << "screenPrintSettings" << 1;
        QTest::newRow("advance-warning days") << "advanceDays" << 4;
        QTest::newRow("screen: advance-warning days") << "screenAdvanceDays" << 4;
    }
    void actionCommitsWholeOrNothing()
    {
        QFETCH(QString, action);
        QFETCH(int, atLeast);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        seed(dm);
        tvtest::answerPrompts();
        int run = 0;
        QList<QSqlDatabase> dbs{db};
        QList<QSqlDatabase> watched;
        std::function<void()> fn;
        std::function<bool()> shown;
        // Screens live through every run, as on the desktop.
        std::unique_ptr<QWidget> screen;
        if (action == "addOperator") {
            fn = [&] {
                ++run;
                addOperator(
                    db, operatorFields(QString("n%1").arg(run), QString("2%1").arg(run, 2, 10, QChar('0'))),
                    "123");
            };
        } else if (action == "updateOperator") {
            const qint64 iid = tv::scalar(db, "select iid from userk where dm = 'u1'").toLongLong();
            // A new code every run, so that the grants move every time.
            fn = [&, iid] {
                OperatorFields f = operatorFields(QString("v%1").arg(++run), "101");
                f.read = tv::readRowVersion(db, tv::EditedRow::Operator, iid);
                updateOperator(db, iid, f, "admin");
            };
        } else if (action == "deleteOperator") {
            // A failed run leaves the operator; only the successful one deletes it.
            const qint64 iid = tv::scalar(db, "select iid from userk where dm = 'u1'").toLongLong();
            fn = [&, iid] { deleteOperator(db, iid); };
        } else if (action == "grantTopMenu") {
            const QList<MenuItem> tops = topMenus(db);
            fn = [&, tops] { grantTopMenu(db, "u1", tops.at(++run % tops.size()).name); };
            tv::exec(db, "delete from yhqxb where loginuser = 'u1'");
        } else if (action == "grantFunction") {
            const MenuItem top = topMenus(db).last();
            const QList<MenuItem> fs = functionsOf(db, top.name);
            QVERIFY(!fs.isEmpty());
            fn = [&, top, fs] { grantFunction(db, "u1", top.name, fs.at(++run % fs.size()).name); };
            tv::exec(db, "delete from yhqxb where loginuser = 'u1'");
        } else if (action == "grantAll") {
            fn = [&] { grantAll(db, "u1"); };
        } else if (action == "revokeAll") {
            fn = [&] { revokeAll(db, "u1"); };
        } else if (action == "screenGrantAll") {
            auto *s = new Tyhsqglfm;
            screen.reset(s);
            auto *user = s->findChild<QComboBox *>("ComboBox1");
            QVERIFY(user);
            user->setCurrentText("u1");
            fn = [s] { s->sb2Click(); };
            shown = tvtest::injectedFailureShown;
        } else if (action == "initialise") {
            // The local staging lines are watched while the main statements fail; the local
            // statements are taken in initialiseLocalFailure().
            watched << dm.local();
            fn = [&] { initialiseSystem(db, dm.local()); };
        } else if (action == "printSettings") {
            fn = [&] {
                savePrintSettings(db, {"公司", "电话", "地址", QString::number(++run), "3", readPrintSettings(db).read});
            };
        } else if (action == "screenPrintSettings") {
            auto *s = new TFormdysz;
            screen.reset(s);
            const QList<QLineEdit *> edits = s->findChildren<QLineEdit *>();
            QVERIFY(!edits.isEmpty());
            fn = [&, s, edits] {
                edits.first()->setText(QString("公司%1").arg(++run));
                s->saveClick();
            };
            shown = tvtest::injectedFailureShown;
        } else if (action == "advanceDays") {
            fn = [&] { applyAdvanceWarningDays(db, ++run); };
        } else if (action == "screenAdvanceDays") {
            auto *s = new TFormqtcs;
            screen.reset(s);
            auto *days = s->findChild<QLineEdit *>("Edit5");
            QVERIFY(days);
            fn = [&, s, days] {
                days->setText(QString::number(++run));
                s->spSkinButton6Click();
            };
            shown = tvtest::injectedFailureShown;
        }
        QVERIFY2(fn, qPrintable(action));
        const int n = tvtest::checkAllOrNothing(dbs, fn, shown, watched);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(n >= atLeast, qPrintable(QString("%1 statements").arg(n)));
    }

    // Initialisation clears two databases, which cannot commit as one: the local statements
    // come first, so that their failure changes nothing, and the local commit comes after the
    // main one; when it fails, the staging lines are cleared on their own and the action ends
    // whole.
    void initialiseLocalFailure_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("local begin") << 1 << false;
        QTest::newRow("local delete") << 2 << false;
        QTest::newRow("local commit") << 3 << true;
    }
    void initialiseLocalFailure()
    {
        QFETCH(int, failAt);
        QFETCH(bool, cleared);
        tvtest::TestDataModule dm;
        seed(dm);
        const QString before = tvtest::databaseDigest(dm.db()) + tvtest::databaseDigest(dm.local());
        tvtest::faults::failStatement("bdado", failAt);
        QString error;
        try {
            initialiseSystem(dm.db(), dm.local());
        } catch (const tv::Error &e) {
            error = e.message();
        }
        tvtest::faults::failStatement("bdado", 0);
        QVERIFY(!tv::inTransaction(dm.db()) && !tv::inTransaction(dm.local()));
        const int units = tv::scalar(dm.db(), "select count(*) from zf_fjb").toInt();
        const int lines = tv::scalar(dm.local(), "select count(*) from zf_fjsfmxlsb").toInt();
        if (cleared) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(units, 0);
            QCOMPARE(lines, 0);
        } else {
            QVERIFY(error.contains(tvtest::faults::injectedMarker()));
            QCOMPARE(tvtest::databaseDigest(dm.db()) + tvtest::databaseDigest(dm.local()), before);
        }
    }
};

QTEST_MAIN(TestAllOrNothing)
#include "tst_allornothing.moc"
