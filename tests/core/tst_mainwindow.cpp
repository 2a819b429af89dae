// The main window: menus and navigation panel, opening screens with the operator's rights,
// and the notices of the working day.
#include "core/ui/childscreen.h"
#include "core/data/db.h"
#include "core/shell/login.h"
#include "core/data/logincontext.h"
#include "core/shell/mainwindow.h"
#include "core/shell/navigation.h"
#include "core/shell/notices.h"
#include "core/base/passwords.h"
#include "core/data/schema.h"
#include "core/ui/screens.h"
#include "core/base/settings.h"
#include "core/devices/sms.h"
#include "core/grid/gridexport.h"
#include "core/shell/startup.h"
#include "core/ui/ui.h"
#include "support/testdb.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <stdexcept>

using namespace tv;

namespace {

// Opens URLs for the test instead of the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Each URL that open() receives, in order. helpOpensHelpFolder reads it to see how many
    // folders were opened and which one.
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &u) { urls.append(u); }
};

// Stands for a device that answers. The string returned by connect() is the model name, which the
// start-up test expects to find again in the status bar as "芯片为:SIM800C"; messages sent through it
// are dropped.
class FakeModem : public sms::Device {
public:
    QString connect(const QString &, int) override { return QStringLiteral("SIM800C"); }
    void send(const QString &, const QString &) override {}
    void disconnect() override {}
};

// Connects but reports no model.
class NamelessModem : public sms::Device {
public:
    QString connect(const QString &, int) override { return QString(); }
    void send(const QString &, const QString &) override {}
    void disconnect() override {}
};

// Fails with the program's own Error on connecting and on sending, the ordinary case of a device
// that isn't there. BrokenModem derives from it and changes only the kind of exception that
// connect() throws.
class SilentModem : public sms::Device {
public:
    QString connect(const QString &, int) override { throw Error(QStringLiteral("no answer")); }
    void send(const QString &, const QString &) override { throw Error(QStringLiteral("no answer")); }
    void disconnect() override {}
};

// A device whose port fails in a way the SMS layer does not expect: the start-up says so.
class BrokenModem : public SilentModem {
public:
    QString connect(const QString &, int) override { throw std::runtime_error("port gone"); }
};

// A screen with a page control, as the inspection screen has.
class PagedScreen : public ChildScreen {
public:
    // The first argument becomes the name by which the tests recognise the open screen
    // ("Formxjcx"), while the registry knows the same screen by its class name "TFormxjcx".
    explicit PagedScreen(QWidget *parent)
        : ChildScreen(QStringLiteral("Formxjcx"), QStringLiteral("安全巡检管理"), false, parent)
    {
        auto *pg = new QTabWidget(this);
        // The tests look the page control up by this object name, so it must stay "pg1".
        pg->setObjectName(QStringLiteral("pg1"));
        pg->addTab(new QWidget, QStringLiteral("安全巡检管理"));
        pg->addTab(new QWidget, QStringLiteral("安全巡检提醒"));
        // Starts on the second page on purpose: the menu item N25 is expected to show page 0, and
        // that holds only if the main window turns the page itself after creating the screen.
        pg->setCurrentIndex(1);
    }
};

// Adds one row to userk and one row to yhqxb for each granted function. The code serves as both dm
// and loginuser. The userid is made from the length of the code, so "op1" gives 3 + 10 and thus
// "013"; two codes of equal length in one database would share an id.
void addOperator(const QSqlDatabase &db, const QString &code, const QString &rights, const QString &region,
                 const QStringList &functions)
{
    exec(db,
         QStringLiteral("insert into userk (dm, loginuser, pd, userid, qxmc, grant1, ssqy, qyid) "
                        "values (:dm, :dm, :pd, :id, :qx, '', :qy, '0')"),
         {{QStringLiteral("dm"), code},
          {QStringLiteral("pd"), hashPassword(QStringLiteral("123"))},
          {QStringLiteral("id"), QStringLiteral("0%1").arg(code.size() + 10)},
          {QStringLiteral("qx"), rights},
          {QStringLiteral("qy"), region}});
    // The function name goes into both name columns. Callers pass the object names of menu items,
    // such as "s_fjxxgl", since those are what the rights are matched against.
    for (const QString &f : functions)
        exec(db, QStringLiteral("insert into yhqxb (loginuser, funcename, funccname) values (:u, :f, :f)"),
             {{QStringLiteral("u"), code}, {QStringLiteral("f"), f}});
}

// Adds one receivable line for a month. Only the year, month, paid mark ("是" or "否") and region
// vary, because the counts under test depend on these; number and amount are fixed.
void addReceivable(const QSqlDatabase &db, int year, int month, const QString &paid, const QString &region)
{
    exec(
        db,
        QStringLiteral(
            "insert into zf_fjsfmxb (zdlsh, nf, yf, sfsk, ssqy, ysfje) values ('XZ1', :nf, :yf, :sk, :qy, 100)"),
        {{QStringLiteral("nf"), year},
         {QStringLiteral("yf"), month},
         {QStringLiteral("sk"), paid},
         {QStringLiteral("qy"), region}});
}

// The inspection counterpart of addReceivable: done is "是" or "否", and unit and receipt number are
// the same in each row.
void addInspection(const QSqlDatabase &db, int year, int month, const QString &done, const QString &region)
{
    exec(db,
         QStringLiteral(
             "insert into zf_xjb (nf, yf, fjbh, sfxj, ssqy, djh) values (:nf, :yf, 'A-101', :xj, :qy, 'D1')"),
         {{QStringLiteral("nf"), year},
          {QStringLiteral("yf"), month},
          {QStringLiteral("xj"), done},
          {QStringLiteral("qy"), region}});
}

// Logs the operator in as the login dialog leaves things: context, menu rights, memo.
void logIn(TFormmain &w, const QSqlDatabase &db, const QString &code, const QString &rights,
           const QString &region)
{
    // The order matters. ApplyMenuRights enables nothing while no operator is logged in, so the
    // context has to be set first; afterLogin then takes the rights text from that context. The
    // timer is stopped last so that notices appear only when a test calls tgbTimer itself.
    tvtest::loginAs(code, rights, region);
    ApplyMenuRights(w.MainMenu1(), db);
    w.afterLogin();
    w.tgb()->stop();
}

} // namespace

// Each test builds its own data module and, apart from noticeCounts, its own main window, so
// database rows and open screens don't carry over. The screen registry, the SMS device, the hooks
// and GlobalSettings are shared by the whole program, and a test that changes them has to keep the
// later ones in mind.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Data added here is global in Qt Test: each test function runs once per engine row, and
    // functions with their own data table run for each combination of engine and row.
    void initTestCase_data() { tvtest::addEngineRows(); }
    void initTestCase()
    {
        registerScreen(QStringLiteral("TFormxjcx"), [](QWidget *parent) { return new PagedScreen(parent); });
    }

    void layoutBeforeLogin();
    void startUpOpensDatabasesAndDevice_data();
    void startUpOpensDatabasesAndDevice();
    void menuRightsFollowGrants();
    void navigationChecksRightsAndReopensFresh();
    void helpOpensHelpFolder();
    void noticeCounts();
    void noticesShowAndClickOpensScreen();
    void reminderButtonAndAlarmItem();
    void screenThatFailsToOpenIsReported_data();
    void screenThatFailsToOpenIsReported();
};

void TestMainWindow::layoutBeforeLogin()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    TFormmain w;
    // Must come before show(), which otherwise runs the start-up: opening the databases,
    // connecting the device and starting the login timer. Only startUpOpensDatabasesAndDevice
    // leaves this call out.
    w.setStartUpOnShow(false);
    w.show();

    // Menus in order, built from the catalogue, with the help menu last.
    QStringList tops;
    for (QAction *a : w.MainMenu1()->actions())
        tops << a->objectName();
    QCOMPARE(tops,
             (QStringList{"m_jcsjgl", "m_fjydgl", "m_fjsfgl", "m_cxgl", "m_xtwh", "m_xtcshgl", "About"}));
    // Entries without an owner are the top menus; the rest are items inside them and must be
    // disabled until someone logs in. N9 and N4 are checked as enabled further down, so they can't
    // be catalogue items with an owner.
    for (const schema::MenuEntry &m : schema::menuCatalogue()) {
        QAction *a = w.menuItem(m.name);
        QVERIFY2(a, qPrintable(m.name));
        QCOMPARE(a->text(), m.caption);
        if (!m.owner.isEmpty())
            QVERIFY2(!a->isEnabled(), qPrintable(m.name));
    }
    // These items exist and can be found by name, yet are not among the actions of their owner
    // menu. They still take part in the rights: reminderButtonAndAlarmItem opens s_bjxx through
    // openEntry.
    const QStringList hiddenItems{"s_dyxxsz",   "s_czxzgl", "N20",      "s_bjxx",
                                  "s_fjczlscx", "s_sdcx",   "s_sfhzcx", "s_sjbf"};
    for (const schema::MenuEntry &m : schema::menuCatalogue())
        if (!m.owner.isEmpty())
            QCOMPARE(w.findChild<QMenu *>(m.owner)->actions().contains(w.menuItem(m.name)),
                     !hiddenItems.contains(m.name));
    // The help entries need no login and no grant, unlike the catalogue items above.
    QVERIFY(w.menuItem("N9")->isEnabled());
    QCOMPARE(w.menuItem("N9")->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(w.menuItem("N4")->isEnabled());
    QCOMPARE(w.menuItem(kQuitItem)->text(), QStringLiteral("退出"));
    for (const char *sep : {"N12", "N14", "N5", "N21", "N19", "N6", "N8", "N23", "N1"})
        QVERIFY2(w.menuItem(sep) && w.menuItem(sep)->isSeparator(), sep);

    // The panel: visible buttons in order, hidden ones hidden, all disabled before a login.
    QWidget *panel = w.findChild<QWidget *>("Pcssz");
    QVERIFY(panel);
    // children() lists widgets in the order they were added, so this list also fixes the order of
    // the buttons. The disabled check comes before the visibility check and therefore covers the
    // hidden buttons too.
    QStringList visible;
    for (QObject *o : panel->children())
        if (auto *b = qobject_cast<QAbstractButton *>(o)) {
            QVERIFY(!b->isEnabled());
            if (b->isVisible())
                visible << b->text();
        }
    QCOMPARE(visible,
             (QStringList{"资产信息管理", "资产实时概况", "承租人信息管理", "收费名称设置", "租赁合同管理",
                          "租金收费管理", "保证金管理", "物业收费管理", "水电气费管理", "其他收费管理",
                          "费用查询(打印)", "资产出租情况", "应收款报警信息", "合同到期信息"}));
    // isHidden() is true only for a widget that was itself hidden, whereas isVisible() would also
    // be false because of a hidden parent.
    for (const char *b : {"spSkinButton3", "spSkinButton7", "spSkinButton9", "spSkinButton15"})
        QVERIFY(w.navButton(b)->isHidden());

    // A button cannot act without a login, even when clicked programmatically.
    tvtest::answerPrompts();
    // click() on a disabled button does nothing, so the entry is opened by name. That reaches the
    // rights check behind the button, which has to refuse by itself and leave no screen open.
    w.openEntry(QStringLiteral("spSkinButton8"));
    QCOMPARE(ui::shownMessages(), QStringList{"您没有此操作权限"});
    QVERIFY(w.childScreens().isEmpty());

    // Without an operator the panels show just their labels, with no name or date after them.
    QCOMPARE(w.panelText(0), QStringLiteral("当前操作员："));
    QCOMPARE(w.panelText(2), QStringLiteral("日期："));
    QCOMPARE(w.windowTitle(), QStringLiteral("Tenvora"));
}

void TestMainWindow::startUpOpensDatabasesAndDevice_data()
{
    // "Y" asks the start-up to connect an SMS device, "N" to go without one.
    QTest::addColumn<QString>("strfdxr");
    QTest::addColumn<QString>("modem");         // what the device does when connected
    QTest::addColumn<bool>("connectedEarlier"); // a connection left from before the start-up
    // Expected text of status bar panel 4; it stays empty when no device is wanted.
    QTest::addColumn<QString>("panel4");
    QTest::addColumn<bool>("ready");
    QTest::newRow("no device wanted") << "N"
                                      << "answers" << false << "" << false;
    QTest::newRow("device connected") << "Y"
                                      << "answers" << false << "短信设备连接成功,芯片为:SIM800C!" << true;
    QTest::newRow("device missing") << "Y"
                                    << "silent" << false << "短信设备连接失败!" << false;
    QTest::newRow("device broken") << "Y"
                                   << "broken" << false << "短信设备连接失败!" << false;
    // An empty model name still counts as a successful connection, and the text then shows "GSM"
    // in place of the model.
    QTest::newRow("device without a model name")
        << "Y"
        << "nameless" << false << "短信设备连接成功,芯片为:GSM!" << true;
    // A connection that is still open must not survive a start-up without a device: the model
    // would answer, yet the expected state is not ready.
    QTest::newRow("earlier connection, no device wanted") << "N"
                                                          << "answers" << true << "" << false;
}

void TestMainWindow::startUpOpensDatabasesAndDevice()
{
    QFETCH(QString, strfdxr);
    QFETCH(QString, modem);
    QFETCH(bool, connectedEarlier);
    QFETCH(QString, panel4);
    QFETCH(bool, ready);
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    // Setting and device have to be in place before show(), because the start-up uses them from
    // there.
    GlobalSettings->strfdxr = strfdxr;
    if (modem == QLatin1String("answers"))
        sms::setDevice(std::make_unique<FakeModem>());
    else if (modem == QLatin1String("nameless"))
        sms::setDevice(std::make_unique<NamelessModem>());
    else if (modem == QLatin1String("broken"))
        sms::setDevice(std::make_unique<BrokenModem>());
    else
        sms::setDevice(std::make_unique<SilentModem>());
    // Makes the connection the way earlier work would have left it. The non-empty result confirms
    // that there really is something for the start-up to drop.
    if (connectedEarlier)
        QVERIFY(!sms::Sms_Connection(QStringLiteral("/dev/ttyS0")).isEmpty());
    int ends = 0;
    // Counts requests to end the program instead of letting them take effect. The hook refers to a
    // local variable, so it is cleared again before the function returns.
    setEndProgramHook([&ends](int) { ++ends; });
    {
        TFormmain w;
        // The login waits while a message of the start-up is answered (the timer stands
        // still), and comes a second after it.
        QStringList messages;
        // Records each message together with the state of the login timer. If the timer were
        // running, the text would read "port gone (timer running)", so comparing with plain "port
        // gone" below checks the message and the halted timer at once.
        ui::setResponder([&](const ui::Prompt &p) {
            messages << p.text + (w.Timer2()->isActive() ? QStringLiteral(" (timer running)") : QString());
            return QString();
        });
        w.show();
        tvtest::answerPrompts();
        // Only the unexpected std::runtime_error produces a message. A device that fails with
        // Error is reported in the status bar alone, and neither failure may end the program.
        QCOMPARE(messages, modem == QLatin1String("broken") ? QStringList{"port gone"} : QStringList{});
        QCOMPARE(ends, 0);
        // Before the login the main connection points at the local database.
        QCOMPARE(dm.house().adoacccon().databaseName(), dm.house().bdado().databaseName());
        QVERIFY(dm.house().adoacccon().isOpen());
        QCOMPARE(w.panelText(4), panel4);
        // The status bar, the device and the login context tell the same.
        QCOMPARE(sms::SmsDeviceReady(), ready);
        QCOMPARE(login().SmsDeviceReady, ready);
        QVERIFY(w.Timer2()->isActive());
        QCOMPARE(w.Timer2()->interval(), 1000);
        // Stopped before the second is up, so that the login doesn't open during the test.
        w.Timer2()->stop();
    }
    setEndProgramHook({});
    // The device layer outlives the window and the data module. Disconnecting and installing a
    // silent device keeps the next row or test from inheriting a ready modem.
    sms::Sms_Disconnection();
    sms::setDevice(std::make_unique<SilentModem>());
}

void TestMainWindow::menuRightsFollowGrants()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    // Mixes a top menu (m_jcsjgl), ordinary items and the hidden s_bjxx, to show that a grant
    // works on an item whether or not its menu shows it.
    const QStringList grants{"m_jcsjgl", "s_fjxxgl", "N3", "N24", "s_bjxx"};
    addOperator(dm.db(), QStringLiteral("op1"), QStringLiteral("新增保存|"), QStringLiteral("A区"), grants);
    TFormmain w;
    w.setStartUpOnShow(false);

    // Without a login nothing is enabled, whatever yhqxb holds.
    ApplyMenuRights(w.MainMenu1(), dm.db());
    for (const schema::MenuEntry &m : schema::menuCatalogue())
        if (!m.owner.isEmpty())
            QVERIFY(!w.menuItem(m.name)->isEnabled());

    // The rights text given here differs from the one stored in userk. The memo is expected to
    // show this one, so it comes from the login context and not from the database row.
    logIn(w, dm.db(), QStringLiteral("op1"), QStringLiteral("新增保存|修改删除"), QStringLiteral("A区"));
    QStringList enabled;
    for (const schema::MenuEntry &m : schema::menuCatalogue())
        if (!m.owner.isEmpty() && w.menuItem(m.name)->isEnabled())
            enabled << m.name;
    // The order is the catalogue's, not that of the grants: s_bjxx comes before N24 although it
    // was granted after it. m_jcsjgl is absent because the loop skips entries without an owner.
    QCOMPARE(enabled, (QStringList{"s_fjxxgl", "N3", "s_bjxx", "N24"}));
    for (const char *help : {"N9", "N4", "ifmessageboxhandlembiconquestionormbyesnoidyesthen1"})
        QVERIFY(w.menuItem(help)->isEnabled());
    // Each "|" of the rights text becomes a line break, so "新增保存|修改删除" gives two lines, and a
    // trailing "|" gives a trailing break, as the next test shows.
    QCOMPARE(w.rightsText(), QStringLiteral("新增保存\n修改删除"));
    // Panel buttons are enabled by the login. Whether the operator may use one is checked when it
    // is clicked, as the refusal of spSkinButton17 in the next test shows.
    QVERIFY(w.navButton("spSkinButton13")->isEnabled());
}

void TestMainWindow::navigationChecksRightsAndReopensFresh()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    addOperator(dm.db(), QStringLiteral("op1"), {}, QStringLiteral("A区"), {"s_fjxxgl", "N3", "N25"});
    TFormmain w;
    w.setStartUpOnShow(false);
    w.show();
    logIn(w, dm.db(), QStringLiteral("op1"), QStringLiteral("新增保存|"), QStringLiteral("A区"));
    tvtest::answerPrompts();

    // A button opens its screen with the operator's rights.
    w.navButton("spSkinButton13")->click();
    QCOMPARE(w.childScreens().size(), 1);
    // A QPointer turns null when its widget is destroyed, which lets the test prove later that the
    // old screen was deleted and not just hidden.
    QPointer<QWidget> first = w.childScreens().first();
    QCOMPARE(first->objectName(), QStringLiteral("Formfjxx"));
    QCOMPARE(first->property("screenClass").toString(), QStringLiteral("TFormfjxx"));
    // Memo2 on the opened screen receives the operator's rights in the same form as the main
    // window's memo: "新增保存|" becomes "新增保存\n".
    QCOMPARE(first->findChild<QPlainTextEdit *>("Memo2")->toPlainText(), QStringLiteral("新增保存\n"));
    QVERIFY(w.mdiArea()->subWindowList().first()->isMaximized());

    // "资产出租情况" checks "资产出租情况查询", which this operator lacks: the screen stays.
    w.navButton("spSkinButton17")->click();
    QCOMPARE(ui::shownMessages(), QStringList{"您没有此操作权限"});
    QCOMPARE(w.childScreens(), QList<QWidget *>{first.data()});

    // Choosing the open screen again closes it and opens a fresh one, with the rights now held.
    w.afterLogin();
    // Changes only the login context and then calls afterLogin, without applying the menu rights
    // again. The granted items stay as they were, while the next screen opened must carry the new
    // rights text.
    tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), QStringLiteral("A区"));
    w.afterLogin();
    w.tgb()->stop();
    w.menuItem("s_fjxxgl")->trigger();
    // Closed screens are deleted through deleteLater, which takes effect only in an event loop.
    // The test runs none here, so it delivers the pending deletions itself; without this line the
    // old screen would still exist and first would not be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QCOMPARE(w.childScreens().size(), 1);
    QCOMPARE(w.childScreens().first()->findChild<QPlainTextEdit *>("Memo2")->toPlainText(),
             QStringLiteral("所有\n"));

    // A screen without memo gets none; the inspection item opens the first page.
    w.menuItem("N25")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.childScreens().size(), 1);
    QWidget *insp = w.childScreens().first();
    QCOMPARE(insp->objectName(), QStringLiteral("Formxjcx"));
    // PagedScreen starts on page 1, so 0 shows that the menu item turned the page.
    QCOMPARE(insp->findChild<QTabWidget *>("pg1")->currentIndex(), 0);

    // The support window opens at the top left; any navigation closes it.
    w.menuItem("N4")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.childScreens().size(), 1);
    QCOMPARE(w.childScreens().first()->objectName(), QStringLiteral("Formzxbz"));
    QVERIFY(!w.mdiArea()->subWindowList().first()->isMaximized());
    QCOMPARE(w.mdiArea()->subWindowList().first()->pos(), QPoint(0, 0));
    // The support window counts as a child screen like the others: opening the contract screen
    // replaces it, leaving exactly one.
    w.navButton("spSkinButton4")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.childScreens().size(), 1);
    QCOMPARE(w.childScreens().first()->objectName(), QStringLiteral("Formhtcx"));

    // A screen that closes itself takes its frame window with it.
    w.childScreens().first()->close();
    // Done in stages: the first pass deletes the screen, processEvents runs whatever that deletion
    // queued, and the second pass deletes what was scheduled in the meantime, so that the frame
    // window is gone as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.childScreens().isEmpty());
    QVERIFY(w.mdiArea()->subWindowList().isEmpty());

    // "退出" does nothing.
    w.menuItem(kQuitItem)->trigger();
    QVERIFY(w.isVisible());
}

void TestMainWindow::helpOpensHelpFolder()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    tvtest::answerPrompts();
    UrlCatcher catcher;
    // The lambda keeps a reference to the local catcher, so the opener has to be reset before
    // catcher goes out of scope.
    setUrlOpener([&catcher](const QUrl &u) { catcher.open(u); });
    TFormmain w;
    w.setStartUpOnShow(false);
    const QString folder = homeFolder() + QStringLiteral("/帮助说明");
    // No help folder: the operator is told so, and no empty folder is made and shown.
    w.menuItem("N9")->trigger();
    QCOMPARE(catcher.urls.size(), 0);
    QCOMPARE(ui::shownMessages().size(), 1);
    QVERIFY(ui::shownMessages().first().contains(folder));
    QVERIFY(!QFileInfo::exists(folder));

    QVERIFY(QDir().mkpath(folder));
    QFile page(folder + QStringLiteral("/使用说明.txt"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    w.menuItem("N9")->trigger();
    // Besides releasing the catcher, this brings back the normal way of opening folders, which the
    // last part of the test needs in order to meet a missing launcher.
    setUrlOpener({});
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().toLocalFile(), folder);
    // Still the one message from the first attempt: opening the folder successfully says nothing.
    QCOMPARE(ui::shownMessages().size(), 1);

    // Without a program to open folders with (no xdg-open), nothing is opened and nothing is
    // printed on the terminal ("Unable to detect a launcher").
    QTemporaryDir empty;
    // PATH is pointed at an empty directory so that no launcher can be found, and put back right
    // after the trigger because it applies to the whole process.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    // qInstallMessageHandler takes a plain function pointer, so the lambda can't capture and the
    // list has to be static. It therefore keeps its content between engine rows and is cleared
    // first.
    static QStringList printed;
    printed.clear();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { printed << m; });
    w.menuItem("N9")->trigger();
    qInstallMessageHandler(before);
    qputenv("PATH", path);
    QCOMPARE(printed, QStringList());
    QCOMPARE(ui::shownMessages().size(), 1);
}

void TestMainWindow::noticeCounts()
{
    tvtest::TestDataModule dm;
    const QSqlDatabase db = dm.db();
    // The two limits used throughout: one that covers all regions and one that lets only "A区"
    // through.
    const RegionLimit all{kAllRegions};
    const RegionLimit a{QStringLiteral("A区")};
    const QDate jan(2024, 1, 15);

    // Empty tables must give 0.
    QCOMPARE(countUnpaidReceivables(db, jan, all), 0);
    QCOMPARE(countDueInspections(db, jan, all), 0);

    // A line counts when it is unpaid and its month is not after the given date's. For January
    // 2024 these are December 2023 and January 2024, hence 2, and only the December one lies in
    // A区. December 2023 has a higher month number than January, so year and month must be compared
    // together. On 1 February the third unpaid line joins in.
    addReceivable(db, 2023, 12, QStringLiteral("否"), QStringLiteral("A区")); // last December
    addReceivable(db, 2024, 1, QStringLiteral("否"), QStringLiteral("B区"));
    addReceivable(db, 2024, 2, QStringLiteral("否"), QStringLiteral("A区")); // next month
    addReceivable(db, 2023, 5, QStringLiteral("是"), QStringLiteral("A区")); // paid
    QCOMPARE(countUnpaidReceivables(db, jan, all), 2);
    QCOMPARE(countUnpaidReceivables(db, jan, a), 1);
    QCOMPARE(countUnpaidReceivables(db, QDate(2024, 2, 1), all), 3);

    // The same rule for inspections: November 2023 is overdue and not done, January 2024 is done,
    // and January 2025 is still to come although its month number matches. That leaves 1, in B区,
    // and so 0 for A区.
    addInspection(db, 2023, 11, QStringLiteral("否"), QStringLiteral("B区"));
    addInspection(db, 2024, 1, QStringLiteral("是"), QStringLiteral("A区"));
    addInspection(db, 2025, 1, QStringLiteral("否"), QStringLiteral("A区"));
    QCOMPARE(countDueInspections(db, jan, all), 1);
    QCOMPARE(countDueInspections(db, jan, a), 0);

    // A unit raises the alarm when it is "已租" and its yjrq has been reached, the day itself
    // included. A-1 and B-2 qualify; A-2 falls due one day later and B-1 is "空闲". That makes 2 in
    // all and 1 in A区.
    exec(db,
         QStringLiteral(
             "insert into zf_fjb (fjbh, fjzt, yjrq, ssqy) values ('A-1', '已租', :d, 'A区'), "
             "('A-2', '已租', :later, 'A区'), ('B-1', '空闲', :d, 'B区'), ('B-2', '已租', :d, 'B区')"),
         {{QStringLiteral("d"), jan}, {QStringLiteral("later"), jan.addDays(1)}});
    QCOMPARE(countRentAlarms(db, jan, all), 2);
    QCOMPARE(countRentAlarms(db, jan, a), 1);
}

void TestMainWindow::noticesShowAndClickOpensScreen()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    TFormmain w;
    w.setStartUpOnShow(false);
    w.show();
    logIn(w, dm.db(), QStringLiteral("admin"), QStringLiteral("所有|"), kAllRegions);
    // Any value other than "0" will do: the check below shows that tgbTimer resets it even when
    // there is nothing to report.
    GlobalSettings->str_tqs = QStringLiteral("1.5");

    // Nothing due: no notice.
    w.tgbTimer();
    QVERIFY(!w.MSNPopUp()->isVisible());
    QVERIFY(!w.MSNPopUp2()->isVisible());
    QCOMPARE(GlobalSettings->str_tqs, QStringLiteral("0"));

    const QDate today = QDate::currentDate();
    const QDate lastYear = today.addYears(-1);
    // December of last year lies in the past whatever the current month is, so together with this
    // month's line the count is 2 on any day the test runs.
    addReceivable(dm.db(), lastYear.year(), 12, QStringLiteral("否"), QStringLiteral("A区"));
    addReceivable(dm.db(), today.year(), today.month(), QStringLiteral("否"), QStringLiteral("B区"));
    addInspection(dm.db(), today.year(), today.month(), QStringLiteral("否"), QStringLiteral("A区"));
    // Opens a screen first, so that the click on the notice has one to close.
    w.navButton("spSkinButton4")->click();
    w.tgbTimer();
    QVERIFY(w.MSNPopUp()->isVisible());
    QCOMPARE(w.MSNPopUp()->title(), QStringLiteral("本月应收款如下"));
    QCOMPARE(w.MSNPopUp()->text(), QStringLiteral("共有应收款记录:2条记录未处理请点击进入\n\n"));
    QVERIFY(w.MSNPopUp2()->isVisible());
    QCOMPARE(w.MSNPopUp2()->title(), QStringLiteral("到期提示(有巡检到期)"));
    QCOMPARE(w.MSNPopUp2()->text(), QStringLiteral("到期提示:有巡检到期1条\n\n"));
    QCOMPARE(w.MSNPopUp()->size(), QSize(400, 300));

    // A click on the receivable notice closes both notices and the open screen.
    QTest::mouseClick(w.MSNPopUp(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w.MSNPopUp()->isVisible());
    QVERIFY(!w.MSNPopUp2()->isVisible());
    QCOMPARE(w.childScreens().size(), 1);
    QCOMPARE(w.childScreens().first()->objectName(), QStringLiteral("Formyskts"));

    // The inspection notice opens the inspection screen on its reminder page.
    w.tgbTimer();
    // The second tgbTimer call brought both notices back. Clicking this one must also take away
    // the receivable notice and replace the screen opened by the previous click.
    QTest::mouseClick(w.MSNPopUp2(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w.MSNPopUp()->isVisible());
    QCOMPARE(w.childScreens().size(), 1);
    QCOMPARE(w.childScreens().first()->objectName(), QStringLiteral("Formxjcx"));
    QCOMPARE(w.childScreens().first()->findChild<QTabWidget *>("pg1")->currentIndex(), 1);

    // An operator of region B sees only that region's lines and no inspection.
    w.CloseChildForms();
    // The region limit comes from the login context, so logging in again is enough to change it.
    // Of the rows above only the receivable of B区 remains, and the inspection belongs to A区.
    logIn(w, dm.db(), QStringLiteral("admin"), QStringLiteral("所有|"), QStringLiteral("B区"));
    w.tgbTimer();
    QCOMPARE(w.MSNPopUp()->text(), QStringLiteral("共有应收款记录:1条记录未处理请点击进入\n\n"));
    QVERIFY(!w.MSNPopUp2()->isVisible());
}

void TestMainWindow::reminderButtonAndAlarmItem()
{
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    addOperator(dm.db(), QStringLiteral("op1"), {}, kAllRegions, {"N3"});
    TFormmain w;
    w.setStartUpOnShow(false);
    w.show();
    logIn(w, dm.db(), QStringLiteral("op1"), QStringLiteral("所有|"), kAllRegions);
    tvtest::answerPrompts();

    // Nothing unpaid: the open screen stays and the operator is told.
    w.navButton("spSkinButton4")->click();
    // Kept to compare by address below: the very same screen must still be open, not a fresh one
    // of the same kind.
    QWidget *contracts = w.childScreens().first();
    w.navButton("spSkinButton11")->click();
    QCOMPARE(ui::shownMessages(), QStringList{"没有查到有报警或预警信息！"});
    QCOMPARE(w.childScreens(), QList<QWidget *>{contracts});

    // With one unpaid line for the current month, the same button now replaces the open screen
    // with the list of receivables.
    addReceivable(dm.db(), QDate::currentDate().year(), QDate::currentDate().month(), QStringLiteral("否"),
                  kAllRegions);
    w.navButton("spSkinButton11")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.childScreens().size(), 1);
    QCOMPARE(w.childScreens().first()->objectName(), QStringLiteral("Formyskts"));

    // The hidden alarm item: refused while disabled, then told when no unit is due, then opened.
    ui::shownMessages().clear();
    w.openEntry(QStringLiteral("s_bjxx"));
    QCOMPARE(ui::shownMessages(), QStringList{"您没有此操作权限"});
    // Enabled directly, with no grant in yhqxb, because openEntry goes by the state of the menu
    // item. The first call was refused for that reason; this one gets as far as counting the due
    // units and finds none.
    w.menuItem("s_bjxx")->setEnabled(true);
    ui::shownMessages().clear();
    w.openEntry(QStringLiteral("s_bjxx"));
    QCOMPARE(ui::shownMessages(), QStringList{"没有查到有报警或预警信息！"});
    exec(dm.db(),
         QStringLiteral("insert into zf_fjb (fjbh, fjzt, yjrq, ssqy) values ('A-1', '已租', :d, 'A区')"),
         {{QStringLiteral("d"), QDate::currentDate()}});
    w.openEntry(QStringLiteral("s_bjxx"));
    QVERIFY(w.findScreen(QStringLiteral("Formfjbjxx")));
}

void TestMainWindow::screenThatFailsToOpenIsReported_data()
{
    // Class name under which the failing screen is registered; it also decides below which way the
    // screen is opened.
    QTest::addColumn<QString>("screenClass");
    QTest::newRow("receivable notice") << QStringLiteral("TFormyskts");
    QTest::newRow("inspections menu item") << QStringLiteral("TFormxjcx");
}

// A screen whose construction fails leaves the main window going and says why.
void TestMainWindow::screenThatFailsToOpenIsReported()
{
    QFETCH(QString, screenClass);
    tvtest::TestDataModule dm(tvtest::currentEngine(), false);
    TFormmain w;
    w.setStartUpOnShow(false);
    w.show();
    logIn(w, dm.db(), QStringLiteral("admin"), QStringLiteral("所有|"), kAllRegions);
    tvtest::answerPrompts();
    // The factory throws as soon as the main window asks for the screen. The return type is
    // written out because a lambda without a return statement would otherwise be deduced as void.
    registerScreen(screenClass, [](QWidget *) -> QWidget * { throw Error(QStringLiteral("屏幕打不开")); });
    // Two separate ways into the opening code: the handler of the receivable notice, called
    // directly without a notice on show, and an ordinary menu item. Both have to catch the error
    // and show its text.
    if (screenClass == QLatin1String("TFormyskts"))
        w.MSNPopUpClick();
    else
        w.menuItem("N25")->trigger();
    // The registry is put right before the checks, since a failed QCOMPARE returns from the
    // function at once and would leave the throwing factory behind.
    if (screenClass == QLatin1String("TFormxjcx"))
        registerScreen(screenClass, [](QWidget *parent) { return new PagedScreen(parent); });
    else
        registerScreen(screenClass, [](QWidget *) -> QWidget * { return nullptr; });
    QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("屏幕打不开")});
    QVERIFY(w.childScreens().isEmpty());
}

// Creates the QApplication that the widgets need and runs the private slots in their declared
// order. The moc file has to be included here because classes with Q_OBJECT are defined in this
// source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
