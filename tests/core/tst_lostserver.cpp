// A lost database server on every screen of the program: the screens of the registry are opened
// with data, the server goes away under them and each of their buttons is pressed: the program
// goes on, says so once in plain words and never shows the engine's text; once the server is
// back, the same buttons work on the screens still open. And the last guard where events are
// delivered: a failure no action caught is told once and never ends the program.
#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/grid/sideconnection.h"
#include "core/grid/grid.h"
#include "core/shell/allscreens.h"
#include "core/ui/childscreen.h"
#include "core/ui/forms.h"
#include "core/ui/lastguard.h"
#include "core/ui/screens.h"
#include "core/ui/ui.h"
#include "queries/chargequeryscreen.h"
#include "support/estate.h"
#include "support/testdb.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <memory>

using namespace tv;
using namespace tvtest;

namespace {

struct Told {
    ui::Kind kind;
    QString text;
};

// What the program said since the responder was set: messages only (questions and file
// dialogs are answered, not counted).
QList<Told> &told()
{
    static QList<Told> list;
    return list;
}

// Answers every prompt: questions with `answer`, file and text prompts cancelled.
void answerWith(const QString &answer)
{
    ui::setResponder([answer](const ui::Prompt &p) -> QString {
        switch (p.kind) {
        case ui::Kind::Question:
            return answer;
        case ui::Kind::Information:
        case ui::Kind::Warning:
        case ui::Kind::Error:
            told().append({p.kind, p.text});
            return QString();
        default:
            return QString();
        }
    });
}

// The engines' and drivers' own words, which the operator must never read.
bool engineText(const QString &text)
{
    static const char *const words[] = {"QPSQL",       "QSQLITE",         "connection to server", "Connection refused",
                                        "server closed", "terminating connection", "not currently accepting",
                                        "unable to open", "FATAL",        "ERROR:",          "no such table",
                                        "could not",   "Driver not loaded", "database is locked", "disk I/O"};
    for (const char *w : words)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

// Lets every read off the window thread end and its answer be delivered, with the messages it
// brings.
void settle()
{
    for (int round = 0; round < 3; ++round) {
        QTRY_VERIFY_WITH_TIMEOUT(sideWorkInFlight() == 0, 30000);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// Closes every modal dialog a button opens (an editor, a picker, a preview) as soon as it
// shows, for as long as it lives; the classes closed are noted.
class ModalCloser {
public:
    ModalCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                m_closed << QString::fromLatin1(d->metaObject()->className());
                d->reject();
            }
        });
        m_timer.start(5);
    }
    QStringList m_closed;

private:
    QTimer m_timer;
};

// One press of the operator's: a button's click, or an entry of the menu a button opens.
struct Press {
    QString name;
    QPointer<QObject> target;
    std::function<void()> run;
};

bool isOwnControl(const QObject *o)
{
    return !o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_"));
}

// The buttons of the screen, the one that closes it left out.
QList<Press> pressesOf(QWidget *screen)
{
    QList<Press> presses;
    for (QAbstractButton *b : screen->findChildren<QAbstractButton *>()) {
        if (!isOwnControl(b) || b->window() != screen->window() || qobject_cast<QTabBar *>(b->parentWidget()))
            continue;
        const QString caption = b->text().remove(QLatin1Char('&'));
        if (caption.contains(QStringLiteral("退出")) || caption.contains(QStringLiteral("关闭")) ||
            caption.contains(QStringLiteral("返回")))
            continue;
        QMenu *menu = nullptr;
        if (auto *p = qobject_cast<QPushButton *>(b))
            menu = p->menu();
        else if (auto *t = qobject_cast<QToolButton *>(b))
            menu = t->menu();
        if (menu) {
            for (QAction *a : menu->actions()) {
                if (a->isSeparator() || a->menu())
                    continue;
                presses.append({b->objectName() + QLatin1Char('/') + a->text(), a, [a] { a->trigger(); }});
            }
            continue;
        }
        presses.append({b->objectName() + QLatin1Char(' ') + caption, b, [b] { b->click(); }});
    }
    return presses;
}

// The server goes away under the program and comes back. PostgreSQL: the database stops
// taking connections and every connection of the program's to it is ended by the server.
// SQLite: the program's connection breaks and the database file cannot be opened (a share
// gone from the network).
class ServerSwitch {
public:
    explicit ServerSwitch(Estate &e)
    {
        if (isPostgres(e.db)) {
            // The server's own database: the test's one cannot refuse connections to itself.
            m_database = scalar(e.db, QStringLiteral("select current_database()")).toString();
            MainConnection server = connectionFromUrl(QString::fromLocal8Bit(qgetenv("TENVORA_TEST_PG")));
            server.catalog = QStringLiteral("postgres");
            m_admin = openConnection(QStringLiteral("tvtest_lostserver_admin"), server);
        } else {
            m_file = e.db.databaseName();
        }
    }
    ~ServerSwitch()
    {
        if (m_lost)
            back();
        m_admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tvtest_lostserver_admin"));
    }

    void lose()
    {
        m_lost = true;
        if (!m_file.isEmpty()) {
            QSqlDatabase db = dbhouse->adoacccon();
            forgetStatements(db);
            db.close();
            for (const char *suffix : {"", "-wal", "-shm"})
                if (QFile::exists(m_file + QLatin1String(suffix)))
                    QVERIFY(QFile::rename(m_file + QLatin1String(suffix), m_file + QLatin1String(suffix) + ".away"));
            QVERIFY(QDir().mkdir(m_file)); // what was the file can no longer be opened as one
            return;
        }
        exec(m_admin, QStringLiteral("alter database \"%1\" allow_connections false").arg(m_database));
        const QString others = QStringLiteral("from pg_stat_activity where datname = '%1'").arg(m_database);
        scalar(m_admin, QStringLiteral("select count(pg_terminate_backend(pid)) ") + others);
        QTRY_COMPARE_WITH_TIMEOUT(scalar(m_admin, QStringLiteral("select count(*) ") + others).toInt(), 0, 20000);
        // The server's end of the connection reaches the workstation (as it has long before an
        // operator's next click).
        QTRY_VERIFY_WITH_TIMEOUT(connectionLost(dbhouse->adoacccon()), 20000);
    }

    void back()
    {
        m_lost = false;
        if (!m_file.isEmpty()) {
            QVERIFY(QDir().rmdir(m_file));
            for (const char *suffix : {"", "-wal", "-shm"})
                if (QFile::exists(m_file + QLatin1String(suffix) + ".away"))
                    QVERIFY(QFile::rename(m_file + QLatin1String(suffix) + ".away", m_file + QLatin1String(suffix)));
            return;
        }
        exec(m_admin, QStringLiteral("alter database \"%1\" allow_connections true").arg(m_database));
    }

private:
    QSqlDatabase m_admin;
    QString m_database, m_file;
    bool m_lost = false;
};

// Lines and a contract dated around today, so that the lists of every screen, which open on the
// days about today, show rows.
void fillEstate(Estate &e)
{
    const QDate today = QDate::currentDate();
    const QString number = QStringLiteral("HT%1001").arg(today.toString(QStringLiteral("yyMMdd")));
    e.addFee(number, number, QStringLiteral("租金"), 10000, 1, formatDate(today.addDays(-40)),
             formatDate(today.addDays(320)));
    e.addFee(number, number, QStringLiteral("物业管理费"), 300, 1, formatDate(today.addDays(-40)),
             formatDate(today.addDays(320)));
    leasing::ContractForm f = e.form(number, number);
    f.drq = formatDate(today.addDays(-40));
    f.ksrq = formatDate(today.addDays(-40));
    f.jsrq = formatDate(today.addDays(320));
    leasing::computeAmounts(f, 0, true);
    leasing::SaveContext c = e.context(true, true);
    c.today = today.addDays(-40);
    leasing::saveContract(e.db, f, e.stage({QStringLiteral("A-101")}, number, number), {}, c);
    for (const char *fee : {"租金", "押金", "物业管理费", "水费", "电费"}) {
        for (const double received : {0.0, 100.0}) {
            enterLine(e.db, LineSpec{.htbh = number,
                                     .fee = QString::fromUtf8(fee),
                                     .year = today.year(),
                                     .month = today.month(),
                                     .due = 100,
                                     .received = received,
                                     .entered = today,
                                     .today = today});
        }
    }
}

// A screen of the registry open on the window, its buttons and the rows its lists showed when
// it opened.
class OpenScreen {
public:
    explicit OpenScreen(const QString &name) : m_name(name) {}
    ~OpenScreen() { close(); }
    OpenScreen(const OpenScreen &) = delete;
    OpenScreen &operator=(const OpenScreen &) = delete;

    QList<Press> presses;

    // Opens it (anew) with the server there, as the main window does, and notes what it says.
    bool open(QStringList &faults)
    {
        close();
        answerWith(QStringLiteral("yes"));
        told().clear();
        QWidget *w = nullptr;
        tryAction(nullptr, [&] { w = createScreen(m_name, nullptr); });
        if (!w) {
            faults << m_name + QStringLiteral(": does not open: ") + told().value(0).text;
            return false;
        }
        m_screen = w;
        // The operator's rights, as the main window hands them to the screens it opens.
        const QString rights = SplitToList(login().CurrentUserRights).join(QLatin1Char('\n'));
        if (auto *child = qobject_cast<ChildScreen *>(w))
            child->setRights(rights);
        else if (auto *memo = w->findChild<QPlainTextEdit *>(QStringLiteral("Memo2")))
            memo->setPlainText(rights);
        w->resize(1200, 700);
        w->show();
        settle();
        if (!told().isEmpty())
            faults << m_name + QStringLiteral(": opens with a message: ") + told().first().text;
        presses = pressesOf(w);
        m_rows.clear();
        for (TGrid *g : w->findChildren<TGrid *>())
            if (g->rowCount() > 0)
                m_rows << g;
        return true;
    }

    // Every list that showed rows when the screen opened still shows them.
    bool showsItsRows() const
    {
        if (!m_screen)
            return false;
        for (const QPointer<TGrid> &g : m_rows)
            if (!g || g->rowCount() == 0)
                return false;
        return true;
    }

    QString where(int i, const QString &phase) const
    {
        return m_name + QLatin1Char(' ') + phase + QLatin1Char(' ') + presses.value(i).name;
    }

    // The operator's click on the i-th button (or menu entry), delivered by the event loop
    // through the last guard; what it said is in told().
    void press(int i, const QString &phase, QStringList &faults)
    {
        told().clear();
        const Press &p = presses.at(i);
        if (!p.target || !m_screen || !m_screen->isVisible())
            return;
        if (auto *b = qobject_cast<QAbstractButton *>(p.target.data()); b && !b->isEnabled())
            return;
        const int uncaught = uncaughtCount();
        bool ran = false;
        ui::beginOperatorAction();
        QMetaObject::invokeMethod(
            p.target.data(),
            [&ran, run = p.run] {
                const auto done = qScopeGuard([&ran] { ran = true; });
                run();
            },
            Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 60000);
        settle();
        if (uncaughtCount() != uncaught)
            faults << where(i, phase) + QStringLiteral(": the failure passed the action guard");
        for (const Told &t : told())
            if (engineText(t.text))
                faults << where(i, phase) + QStringLiteral(": engine text: ") + t.text;
    }

private:
    void close()
    {
        if (m_screen)
            m_screen->close();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_screen.data();
    }

    QString m_name;
    QPointer<QWidget> m_screen;
    QList<QPointer<TGrid>> m_rows;
};

} // namespace

class TestLostServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void initTestCase() { registerAllScreens(); }
    void cleanup() { ui::setResponder({}); }

    // Every registered screen, open with data: the server lost, each button says so once at
    // most, in plain words, and the program goes on; the server back, the same buttons work on
    // the screen still open (no lost connection told).
    void everyScreenSaysALostServerOnceAndWorksWhenItIsBack()
    {
        Estate e;
        fillEstate(e);
        ServerSwitch server(e);
        ModalCloser closer;
        QStringList faults;
        const QStringList screens = registeredScreens();
        QVERIFY(screens.size() > 20);
        for (const QString &name : screens) {
            OpenScreen screen(name);
            if (!screen.open(faults))
                continue;
            const int presses = int(screen.presses.size());
            server.lose();
            answerWith(QStringLiteral("yes")); // go as far as each action goes
            for (int i = 0; i < presses; ++i) {
                // Each button finds the lists as the screen opened them: one that a press before
                // emptied (a query failing) is read again first, the server back for it.
                if (!screen.showsItsRows()) {
                    server.back();
                    if (!screen.open(faults))
                        break;
                    server.lose();
                    answerWith(QStringLiteral("yes"));
                }
                screen.press(i, QStringLiteral("lost"), faults);
                if (told().size() > 1) {
                    QStringList texts;
                    for (const Told &t : told())
                        texts << t.text;
                    faults << screen.where(i, QStringLiteral("lost")) +
                                  QStringLiteral(": %1 messages: ").arg(told().size()) + texts.join(QLatin1Char('|'));
                }
            }
            server.back();
            answerWith(QStringLiteral("no")); // nothing deleted or started over
            for (int i = 0; i < presses; ++i) {
                screen.press(i, QStringLiteral("back"), faults);
                for (const Told &t : told())
                    if (t.text.contains(kConnectionLostMessage))
                        faults << screen.where(i, QStringLiteral("back")) + QStringLiteral(": still lost: ") + t.text;
            }
        }
        // Every fault on a line of its own (the test's warnings are cut after a number).
        for (const QString &f : std::as_const(faults))
            std::fprintf(stderr, "FAULT %s\n", qPrintable(f));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(faults.size())));
    }

    // A failure that reached the last guard (a timer, a queued call, a click whose slot let it
    // through): told once in plain words, logged, and the program goes on.
    void theLastGuardTellsAFailureOnceAndGoesOn_data()
    {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lost connection") << 0 << kConnectionLostMessage;
        QTest::newRow("engine text") << 1 << kDatabaseFailureMessage;
        QTest::newRow("program's refusal") << 2 << QStringLiteral("没有这一行");
        QTest::newRow("library failure") << 3 << kProgramFailureMessage;
        QTest::newRow("operator's no") << 4 << QString();
    }
    void theLastGuardTellsAFailureOnceAndGoesOn()
    {
        QFETCH(int, thrown);
        QFETCH(QString, shown);
        answerWith(QStringLiteral("yes"));
        told().clear();
        const auto fail = [thrown] {
            switch (thrown) {
            case 0:
                throw DbError(kConnectionLostMessage, QStringLiteral("08006"), QStringLiteral("server closed the connection"));
            case 1:
                throw DbError(QStringLiteral("ERROR: relation \"zf_x\" does not exist"), QStringLiteral("42P01"));
            case 2:
                throw Error(QStringLiteral("没有这一行"));
            case 3:
                throw std::runtime_error("vector::_M_range_check");
            default:
                throw Cancelled();
            }
        };
        const int before = uncaughtCount();
        // A timer and a click each: the program goes on after both.
        bool timerRan = false;
        QTimer::singleShot(0, this, [&] {
            timerRan = true;
            fail();
        });
        QTRY_VERIFY(timerRan);
        QPushButton button(QStringLiteral("保存"));
        button.setObjectName(QStringLiteral("BitBtn1"));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&] {
            ++clicks;
            fail();
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QCOMPARE(uncaughtCount(), before + 2);
        QStringList texts;
        for (const Told &t : told())
            texts << t.text;
        const QStringList expected = shown.isEmpty() ? QStringList() : QStringList{shown, shown};
        QCOMPARE(texts, expected);
    }

    // One click whose action and lists fail together on a lost connection says so once; the
    // next click says it again.
    void aLostConnectionIsToldOncePerClick()
    {
        answerWith(QStringLiteral("yes"));
        told().clear();
        QPushButton button(QStringLiteral("查询"));
        button.setObjectName(QStringLiteral("BitBtn3"));
        connect(&button, &QPushButton::clicked, this, [&] {
            tryAction(&button, [] { throw DbError(kConnectionLostMessage); });
            tryAction(&button, [] { throw DbError(kConnectionLostMessage); });
            // A list's read off the window thread failing after the click.
            QTimer::singleShot(0, &button, [&button] {
                ui::error(&button, kConnectionLostMessage + QStringLiteral("\n合计没有读到"));
            });
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        for (int click = 1; click <= 2; ++click) {
            QTest::mouseClick(&button, Qt::LeftButton);
            QCoreApplication::processEvents();
            QCOMPARE(told().size(), click);
            QCOMPARE(told().last().text, kConnectionLostMessage);
        }
    }
};

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    TestLostServer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lostserver.moc"
