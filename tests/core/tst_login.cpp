// The login dialog: the attempt steps in their order, the failure count, menu rights, the
// settings kept after an attempt; and restoring the administrator's access.
#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/data/pairwrite.h"
#include "core/shell/login.h"
#include "core/data/logincontext.h"
#include "core/shell/mainwindow.h"
#include "core/base/passwords.h"
#include "core/data/schema.h"
#include "core/base/settings.h"
#include "core/shell/startup.h"
#include "core/shell/supportwindow.h"
#include "core/ui/ui.h"
#include "support/interruptedwrites.h"
#include "support/logindialog.h"
#include "support/testdb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace tv;

namespace {

// Installs a hook that counts the program's requests to end, so a test can check for them and
// still go on. The destructor sets an empty hook instead of the one that was there before, so two
// of these must not overlap: the inner one going away would also silence the outer one.
struct EndWatch {
    int count = 0;
    EndWatch()
    {
        // The hook holds a pointer to this object, so the watch has to outlive everything that may
        // ask for the end. The tests therefore declare it before the window and the dialog, which
        // are then destroyed first.
        setEndProgramHook([this](int) { ++count; });
    }
    ~EndWatch() { setEndProgramHook({}); }
};

// The user code as the next start reads it from the settings file.
QString savedUserCode()
{
    // A new TGlobal built on the same path shows what was written to the file; the value held in
    // GlobalSettings would look right even if nothing had been saved.
    return TGlobal(GlobalSettings->path()).strjczy;
}

// Logs in as the administrator through the dialog over the main window, as the start does.
void submitAdminLogin(const tvtest::TestDataModule &dm)
{
    // The prompts need their answers set up before the dialog can raise one. The window and the
    // dialog are gone when this returns, so callers check what outlives them: login(),
    // ui::shownMessages() and the databases.
    tvtest::answerPrompts();
    TFormmain w;
    w.setStartUpOnShow(false);
    Tloginfm dialog(&w);
    dialog.show();
    tvtest::submitLogin(dialog, dm.loginServer(), QStringLiteral("admin"), QStringLiteral("8"));
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // These are global rows, so Qt Test runs each test function once per engine, and attempt()
    // once for each pairing of an engine with one of its own rows. The functions read the engine
    // through tvtest::currentEngine().
    void initTestCase_data() { tvtest::addEngineRows(); }
    void attempt_data();
    void attempt();
    void loginTimer();
    void storedPlainPasswordIsReplacedByHash();
    void defaultPasswordHint();
    void defaultPasswordHintFollowsMainDatabase();
    void restoreAdminAccess();
    void newerDatabaseIsRefusedAtLogin();
    void startTellsOfAWriteStillHeld();
};

// The rows follow the order of the checks. The last column, reachedLookup, marks the attempts that
// got as far as looking up the operator; attempt() derives from it whether the password field is
// cleared and the code saved.
void TestLogin::attempt_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<int>("earlierFailures");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("reachedLookup");

    // A placeholder, because the real server text comes from the TestDataModule, which does not
    // exist yet while the rows are built. attempt() swaps in dm.loginServer().
    const QString srv = QStringLiteral("<server>");
    // Empty fields are turned down before anything is counted: this row and the two after it start
    // at 0 failures and stay at 0, and the dialog remains open.
    QTest::newRow("empty server") << QString() << "admin"
                                  << "8" << false << 0 << "服务器名称或IP不能为空！" << 0 << false << false
                                  << false;
    QTest::newRow("empty code") << srv << ""
                                << "8" << false << 0 << "请输和用户名和密码" << 0 << false << false << false;
    QTest::newRow("empty password") << srv << "admin"
                                    << "" << false << 0 << "请输和用户名和密码" << 0 << false << false
                                    << false;
    // The one row that ends the run without a counted failure: a missing database is no wrong
    // password, so the count stays at 0.
    QTest::newRow("unreachable database")
        << srv << "admin"
        << "8" << true << 0 << "SQL数据库连接不对！" << 0 << false << true << false;
    // Starts at 1 and stays at 1: a password that is not a number is refused before the lookup and
    // does not count as a failure.
    QTest::newRow("password not numeric")
        << srv << "admin"
        << "12a" << false << 1 << "密码必须为数字值！" << 1 << false << false << false;
    // An unknown code counts like a wrong password, from 0 to 1, but has its own message.
    QTest::newRow("unknown code") << srv << "nobody"
                                  << "8" << false << 0 << "用户或密码输入不对！" << 1 << false << false
                                  << true;
    // Goes from 1 to 2, still below the limit of three, so the dialog stays open for another try.
    QTest::newRow("wrong password") << srv << "admin"
                                    << "9" << false << 1 << "口令错误!,请核对后重新输入！" << 2 << false
                                    << false << true;
    // The same input as the row above with one more earlier failure: 2 becomes 3, and the run ends
    // after the same message.
    QTest::newRow("third failure ends")
        << srv << "admin"
        << "9" << false << 2 << "口令错误!,请核对后重新输入！" << 3 << false << true << true;
    // Starts at 2 and expects 2 afterwards: a success neither adds to the count nor resets it.
    QTest::newRow("success") << srv << "admin"
                             << "8" << false << 2 << "" << 2 << true << false << true;
    // The code matches regardless of case. The session then carries "admin" as stored, while the
    // settings file keeps "ADMIN" as typed.
    QTest::newRow("success, code in capitals") << srv << "ADMIN"
                                               << "8" << false << 0 << "" << 0 << true << false << true;
}

void TestLogin::attempt()
{
    QFETCH(QString, server);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(bool, unreachable);
    QFETCH(int, earlierFailures);
    QFETCH(QString, message);
    QFETCH(int, failures);
    QFETCH(bool, succeeded);
    QFETCH(bool, ended);
    QFETCH(bool, reachedLookup);

    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    dm.useForLogin();
    // With the fee types emptied, a property-fee row found at the end can only have been added by
    // the attempt.
    exec(dm.db(), QStringLiteral("delete from zf_sfxmb"));
    // A marker written to the file: if it is still there afterwards, the attempt did not save the
    // code.
    GlobalSettings->strjczy = QStringLiteral("before");
    GlobalSettings->SaveSettings();
    if (unreachable) {
        // Changed only after SaveSettings(), so the file keeps the working values. Naming the
        // driver as well makes the connection fail the same way in the SQLite rows.
        GlobalSettings->db_driver = QStringLiteral("postgres");
        GlobalSettings->db_port = QStringLiteral("1");
    }
    EndWatch end;
    tvtest::answerPrompts();

    TFormmain w;
    w.setStartUpOnShow(false);
    Tloginfm dialog(&w);
    dialog.show();
    // The count lives in login() and not in the dialog, so earlier failures can be set directly
    // instead of being played through.
    login().LoginFailureCount = earlierFailures;
    tvtest::submitLogin(dialog, server == QLatin1String("<server>") ? dm.loginServer() : server, code, password);

    // Compares the whole list, so a second message after the expected one fails the test too.
    QCOMPARE(ui::shownMessages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(login().LoginFailureCount, failures);
    QCOMPARE(login().loggedIn(), succeeded);
    // Only whether the end was asked for matters, not how often.
    QCOMPARE(end.count > 0, ended);
    // The dialog closes on success and when the run ends; otherwise it waits for another try.
    QCOMPARE(dialog.isVisible(), !succeeded && !ended);
    // The lookup clears the password field. After "9" it is empty, while "12a", refused earlier,
    // is still there to be corrected. The second condition covers the row where nothing was typed.
    QCOMPARE(dialog.findChild<QLineEdit *>("Edit2")->text().isEmpty(), reachedLookup || password.isEmpty());

    // The menus: exactly the grants after a success, nothing otherwise; help always.
    for (const schema::MenuEntry &m : schema::menuCatalogue())
        if (!m.owner.isEmpty())
            QCOMPARE(w.menuItem(m.name)->isEnabled(), succeeded);
    QVERIFY(w.menuItem("N9")->isEnabled());
    QCOMPARE(w.navButton("spSkinButton13")->isEnabled(), succeeded);

    if (succeeded) {
        // Holds for the "ADMIN" row too, since the session takes the code from the operator's
        // record and not from the field.
        QCOMPARE(login().CurrentUserCode, QStringLiteral("admin"));
        QCOMPARE(login().CurrentUserRegion, kAllRegions);
        QCOMPARE(login().CurrentUserId, QStringLiteral("001"));
        QCOMPARE(w.panelText(1), QStringLiteral("admin所属区域：管理所有区域"));
        QCOMPARE(w.panelText(3), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    } else {
        QVERIFY(login().CurrentUserCode.isEmpty());
        QVERIFY(login().CurrentUserRights.isEmpty());
    }
    // The property-fee item is added once the database is reached, before the password counts.
    const bool connected = !server.isEmpty() && !code.isEmpty() && !password.isEmpty() && !unreachable;
    // The count is 1 even for "12a" or a wrong password, because connecting is enough, and 0 where
    // an empty field stopped the attempt first.
    if (!unreachable)
        QCOMPARE(scalar(dm.db(),
                        QStringLiteral("select count(*) from zf_sfxmb where sfmc = '物业管理费' and dj = 8"))
                     .toInt(),
                 connected ? 1 : 0);
    // The code typed is kept for the next start after every attempt that reached the lookup.
    QCOMPARE(savedUserCode(), reachedLookup ? code : QStringLiteral("before"));
}

// Timer2Timer() opens the login modally and returns only once it is closed. Each answer is
// therefore queued beforehand with a zero timer, which fires inside the dialog's own event loop.
void TestLogin::loginTimer()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    dm.useForLogin();
    EndWatch end;
    TFormmain w;
    w.setStartUpOnShow(false);
    w.show();

    // "退出" ends the run.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<Tloginfm *>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->findChild<QPushButton *>("spSkinButton1")->click();
    });
    w.Timer2Timer();
    // After leaving the dialog the end must have been asked for, and the notices' timer must not
    // have been started.
    QVERIFY(end.count > 0);
    QVERIFY(!w.tgb()->isActive());

    // A login: the operator's rights go to the memo, the notices' timer starts.
    end.count = 0;
    // Set to the opposite of the value checked below, so that the login itself has to change it.
    GlobalSettings->strmj = QStringLiteral("否");
    QTimer::singleShot(0, [&dm] {
        auto *d = qobject_cast<Tloginfm *>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->findChild<QLineEdit *>("Edit3")->setText(dm.loginServer());
        d->findChild<QLineEdit *>("Edit1")->setText(QStringLiteral("admin"));
        d->findChild<QLineEdit *>("Edit2")->setText(QStringLiteral("8"));
        // Return in the password field submits the login, so this path needs no button.
        QTest::keyClick(d->findChild<QLineEdit *>("Edit2"), Qt::Key_Return);
    });
    w.Timer2Timer();
    QCOMPARE(end.count, 0);
    QVERIFY(login().loggedIn());
    QVERIFY(w.tgb()->isActive());
    QCOMPARE(w.tgb()->interval(), 2000);
    QCOMPARE(w.rightsText(), QStringLiteral("所有\n"));
    QCOMPARE(GlobalSettings->strmj, QStringLiteral("是"));
    w.tgb()->stop();
}

// A password still stored as plain text is accepted once and replaced by its hash during that same
// check.
void TestLogin::storedPlainPasswordIsReplacedByHash()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    exec(dm.db(), QStringLiteral("insert into userk (dm, loginuser, pd, userid, qxmc, ssqy) "
                                 "values ('op2', '张三', '4321', '002', '新增保存|', 'A区')"));
    // Capitals and a trailing blank still find 'op2'.
    OperatorCheck c = checkOperator(dm.db(), QStringLiteral("OP2 "), QStringLiteral("4321"));
    QCOMPARE(c.result, OperatorCheck::Succeeded);
    QCOMPARE(c.loginuser, QStringLiteral("张三"));
    const QString stored =
        scalar(dm.db(), QStringLiteral("select pd from userk where dm = 'op2'")).toString();
    QVERIFY(isPasswordHash(stored));
    // This second check runs against the hash the first one stored, which shows that the
    // replacement did not lock the operator out.
    QCOMPARE(checkOperator(dm.db(), QStringLiteral("op2"), QStringLiteral("4321")).result,
             OperatorCheck::Succeeded);
    // One digit more than the right password, so a comparison of the beginning alone would be
    // noticed.
    QCOMPARE(checkOperator(dm.db(), QStringLiteral("op2"), QStringLiteral("43210")).result,
             OperatorCheck::WrongPassword);
}

void TestLogin::defaultPasswordHint()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    TFormmain w;
    w.setStartUpOnShow(false);
    {
        Tloginfm dialog(&w);
        dialog.show();
        auto *hint = dialog.findChild<QLabel *>("lts");
        // The check runs off the window thread: the dialog is up before its answer.
        QTRY_VERIFY(!dialog.checkingDefaultPassword());
        QVERIFY(hint->isVisible());
        QVERIFY(hint->text().contains(QStringLiteral("admin")));
        // The hint may name the account but must not give away the password itself.
        QVERIFY(!hint->text().contains(GlobalSettings->default_password));
        QCOMPARE(dialog.findChild<QLineEdit *>("Edit3")->text(), GlobalSettings->str_server);
        QCOMPARE(dialog.findChild<QLineEdit *>("Edit1")->text(), GlobalSettings->strjczy);
        // Rejecting the dialog can ask for the program's end. A hook that does nothing takes that
        // request, so the test can go on to the second dialog.
        setEndProgramHook([](int) {});
        dialog.reject();
        setEndProgramHook({});
    }
    // With another password stored, a new dialog has to keep its hint hidden.
    exec(dm.db(), QStringLiteral("update userk set pd = :pd where dm = 'admin'"),
         {{QStringLiteral("pd"), hashPassword(QStringLiteral("2468"))}});
    Tloginfm dialog(&w);
    dialog.show();
    // Waiting matters here: while the check is still running the label is hidden anyway, and the
    // next line would prove nothing.
    QTRY_VERIFY(!dialog.checkingDefaultPassword());
    QVERIFY(!dialog.findChild<QLabel *>("lts")->isVisible());
    setEndProgramHook([](int) {});
    dialog.reject();
    setEndProgramHook({});
}

// Before the login the main connection points at the local database, whose copy of userk
// knows nothing of the administrator's real password: the hint follows the main database,
// once the attempt has connected it.
void TestLogin::defaultPasswordHintFollowsMainDatabase()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    dm.useForLogin();
    exec(dm.db(), QStringLiteral("update userk set pd = :pd where dm = 'admin'"),
         {{QStringLiteral("pd"), hashPassword(QStringLiteral("2468"))}});
    dm.house().openMainOnLocal();
    // Makes sure of the setup: the local copy still holds the default password while the main
    // database already has another. Without that difference the hidden hint below would not show
    // which database was asked.
    QVERIFY(verifyPassword(storedAdminPassword(dm.house().bdado()).toString(), GlobalSettings->default_password));
    EndWatch end;
    tvtest::answerPrompts();
    TFormmain w;
    w.setStartUpOnShow(false);
    Tloginfm dialog(&w);
    dialog.show();
    auto *hint = dialog.findChild<QLabel *>("lts");
    QVERIFY(!hint->isVisible());

    // "1357" is wrong both before and after the password is set back, so each attempt connects and
    // fails and the dialog stays open. Two attempts stay below the three failures that end the
    // run.
    auto attempt = [&] {
        tvtest::submitLogin(dialog, dm.loginServer(), QStringLiteral("admin"), QStringLiteral("1357"));
    };
    attempt();
    QCOMPARE(ui::shownMessages().last(), QStringLiteral("口令错误!,请核对后重新输入！"));
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY(!dialog.checkingDefaultPassword());
    QVERIFY(!hint->isVisible());
    // The administrator's password set back to the default on the main database shows it.
    exec(dm.db(), QStringLiteral("update userk set pd = :pd where dm = 'admin'"),
         {{QStringLiteral("pd"), hashPassword(GlobalSettings->default_password)}});
    // The hint is only worked out again by an attempt, so the change made above needs a second one
    // to show.
    attempt();
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY(!dialog.checkingDefaultPassword());
    QVERIFY(hint->isVisible());
    // A dialog closed while its check runs waits for it and goes.
    {
        Tloginfm second(&w);
        second.show();
        // Confirms that the check is still running, so that reject() really meets an unfinished
        // one.
        QVERIFY(second.checkingDefaultPassword());
        second.reject();
    }
    dialog.reject();
}

void TestLogin::restoreAdminAccess()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    const QSqlDatabase db = dm.db();
    // Counts how many of the three grants behind the administrator's access are present: 3 is
    // complete.
    auto granted = [&] {
        return scalar(db,
                      QStringLiteral("select count(*) from yhqxb where loginuser = 'admin' and funcename in "
                                     "('m_xtwh', 's_czygl', 's_sqgl')"))
            .toInt();
    };
    // Removes two of the three and leaves s_czygl, so the restore has to fill gaps beside a grant
    // that already exists.
    exec(db,
         QStringLiteral("delete from yhqxb where loginuser = 'admin' and funcename in ('m_xtwh', 's_sqgl')"));
    QCOMPARE(granted(), 1);

    // Through the support window: not the administrator, a wrong password, then the right one.
    TFormzxbz support;
    tvtest::answerPrompts();
    tvtest::loginAs(QStringLiteral("op1"));
    support.BitBtn4Click();
    QCOMPARE(ui::shownMessages(), QStringList{kNotAdminMessage});

    // Has to be called before BitBtn4Click(), which blocks in the password prompt; the queued
    // function fills in the prompt and presses its confirm or cancel button.
    auto answerPrompt = [](const QString &typed, bool ok) {
        QTimer::singleShot(0, [typed, ok] {
            auto *prompt = qobject_cast<TFormmmts *>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            QCOMPARE(prompt->windowTitle(), QStringLiteral("输入密码"));
            prompt->findChild<QLineEdit *>("Edit1")->setText(typed);
            prompt->findChild<QPushButton *>(ok ? "BitBtn1" : "BitBtn2")->click();
        });
    };
    // The capital letter shows that the administrator is recognised regardless of case.
    tvtest::loginAs(QStringLiteral("Admin"));
    ui::shownMessages().clear();
    // The right password, but cancelled: nothing may be granted and nothing said.
    answerPrompt(QStringLiteral("8"), false);
    support.BitBtn4Click();
    QVERIFY(ui::shownMessages().isEmpty());
    QCOMPARE(granted(), 1);

    answerPrompt(QStringLiteral("9"), true);
    support.BitBtn4Click();
    QCOMPARE(ui::shownMessages(), QStringList{"密码不对！"});
    QCOMPARE(granted(), 1);

    ui::shownMessages().clear();
    answerPrompt(QStringLiteral("8"), true);
    support.BitBtn4Click();
    QCOMPARE(ui::shownMessages(), QStringList{kRestoredMessage});
    // From 1 to 3: the two missing grants were added and the existing one was not doubled.
    QCOMPARE(granted(), 3);
    // The restored row must carry its display name too, not just the key.
    QCOMPARE(scalar(db, QStringLiteral(
                            "select funccname from yhqxb where loginuser = 'admin' and funcename = 's_sqgl'"))
                 .toString(),
             QStringLiteral("操作授权管理"));

    // Run again it adds nothing; a failing insert is reported, not "设置成功".
    tv::restoreAdminAccess(db, QStringLiteral("admin"), QStringLiteral("8"));
    QCOMPARE(granted(), 3);
    // Takes one grant away again so that there is something to insert, then renames the table so
    // that the work must fail.
    exec(db, QStringLiteral("delete from yhqxb where loginuser = 'admin' and funcename = 's_czygl'"));
    exec(db, QStringLiteral("alter table yhqxb rename to yhqxb_gone"));
    QVERIFY_THROWS_EXCEPTION(Error, tv::restoreAdminAccess(db, QStringLiteral("admin"), QStringLiteral("8")));
    exec(db, QStringLiteral("alter table yhqxb_gone rename to yhqxb"));
}

void TestLogin::newerDatabaseIsRefusedAtLogin()
{
    // A database written by a newer program is refused with a message that says so, and
    // the run ends, as with a wrong connection.
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    dm.useForLogin();
    // One version above the program's own is the smallest difference that has to be refused.
    exec(dm.db(), QStringLiteral("update tv_schema set version = :v"),
         {{QStringLiteral("v"), schema::kMainVersion + 1}});
    EndWatch end;
    submitAdminLogin(dm);
    QCOMPARE(ui::shownMessages().size(), 1);
    // Only the beginning is compared, so the message may go on with further details.
    QVERIFY2(ui::shownMessages().first().startsWith(QStringLiteral("数据库版本比本程序新，请升级程序！")),
             qPrintable(ui::shownMessages().first()));
    QVERIFY(!login().loggedIn());
    QVERIFY(end.count > 0);
}

void TestLogin::startTellsOfAWriteStillHeld()
{
    // A write over both databases stopped between its commits, its record in the main database
    // still held by a session the server has not dropped (a workstation without power): the
    // login waits a bounded time for it, logs in anyway and tells the clerk.
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    if (!isPostgres(dm.db()))
        QSKIP("the locks of an SQLite file go with the program that held them: only a server keeps "
              "a stopped workstation's session");
    dm.useForLogin();
    QVERIFY(tvtest::runInterrupted(QStringLiteral("crash"), dm.db(), dm.local(), [&] {
        // The local half inserts one row into x_dxb. The interruption leaves it there with its
        // tv_pending record, which the checks below count.
        writeBoth(dm.db(), dm.local(), [](LocalHalf &half) {
            half.insert(QStringLiteral("x_dxb"), {{QStringLiteral("fkxm"), QStringLiteral("李四")}});
        });
    }));
    // Declared before the seat so that it runs after the seat's handle is destroyed; Qt wants no
    // handle left in use when a connection is removed.
    const auto seatGone = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("tvtest_stopped_seat")); });
    const QSqlDatabase seat = dm.openSecondSeat(QStringLiteral("tvtest_stopped_seat"));
    exec(seat, QStringLiteral("begin"));
    // A share lock blocks inserts, updates and deletes on the table until the transaction ends, so
    // the login cannot settle the write while the seat holds it.
    exec(seat, QStringLiteral("lock table tv_committed in share mode"));
    submitAdminLogin(dm);
    // Released before the checks, so a failing one does not return with the lock still held.
    exec(seat, QStringLiteral("rollback"));
    QCOMPARE(ui::shownMessages(), QStringList{unsettledAtStartNotice(1)});
    QVERIFY(login().loggedIn());
    // The login must leave the record in place, since it could not find out how the write ended.
    QCOMPARE(scalar(dm.local(), QStringLiteral("select count(*) from tv_pending")).toInt(), 1);
    // Once the session is gone, the next settlement takes the half back.
    settlePending(dm.db(), dm.local());
    QCOMPARE(scalar(dm.local(), QStringLiteral("select count(*) from tv_pending")).toInt(), 0);
    // The row is gone along with its record: the half was undone, not completed.
    QCOMPARE(scalar(dm.local(), QStringLiteral("select count(*) from x_dxb")).toInt(), 0);
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
