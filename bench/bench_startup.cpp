// Program start to the login dialog, as the program starts: the data module, the main window
// shown (its start-up opens the local database, checks its schema, puts the main connection on
// it, starts the one-second timer), then the login dialog built and shown. Once on a new home
// folder (the databases created) and on one already in use. Beside it, the bare work of the
// same start: the database file opened and its schema version read on one connection.
#include "core/base/settings.h"
#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/data/logincontext.h"
#include "core/shell/allscreens.h"
#include "core/shell/login.h"
#include "core/shell/mainwindow.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

namespace {

void registerOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    tv::registerAllScreens();
}

// Starts the program's window on the home folder and returns the milliseconds until the login
// dialog shows; the dialog is then answered as a successful login so the window goes on.
double startToLogin()
{
    auto settings = std::make_unique<tv::TGlobal>();
    tv::GlobalSettings = settings.get();
    double ms = -1;
    {
        QElapsedTimer clock;
        clock.start();
        tv::Tdbhouse data;
        auto window = std::make_unique<tv::TFormmain>();
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            auto *dialog = qobject_cast<tv::Tloginfm *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            ms = double(clock.nsecsElapsed()) / 1e6;
            poll.stop();
            tv::LoginContext &ctx = tv::login();
            ctx.CurrentUserCode = QStringLiteral("admin");
            ctx.LoginSucceeded = true;
            dialog->done(QDialog::Accepted);
            loop.quit();
        });
        poll.start();
        window->show();
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        window->CloseChildForms();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tv::login().clear();
    }
    tv::GlobalSettings = nullptr;
    return ms;
}

void BM_StartToLoginDialog(benchmark::State &state)
{
    registerOnce();
    const bool newHome = state.range(0) == 0;
    QTemporaryDir home;
    qputenv("TENVORA_HOME", home.path().toUtf8());
    if (!newHome && startToLogin() < 0) // the first start creates the databases
        state.SkipWithError("no login dialog");
    for (auto _ : state) {
        std::unique_ptr<QTemporaryDir> fresh;
        if (newHome) {
            state.PauseTiming();
            fresh = std::make_unique<QTemporaryDir>();
            qputenv("TENVORA_HOME", fresh->path().toUtf8());
            state.ResumeTiming();
        }
        const double ms = startToLogin();
        if (ms < 0) {
            state.SkipWithError("no login dialog");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters["beyond_timer_ms"] = ms - 1000.0;
    }
    qunsetenv("TENVORA_HOME");
}

// The bare start: the database file opened and its schema version read.
void BM_StartToLoginDialog_Baseline(benchmark::State &state)
{
    QTemporaryDir home;
    qputenv("TENVORA_HOME", home.path().toUtf8());
    startToLogin(); // creates the databases
    const QString file = home.path() + QStringLiteral("/bddat/qmwdemo.db");
    for (auto _ : state) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare_start"));
            db.setDatabaseName(file);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("select max(version) from tv_schema"));
            q.next();
            benchmark::DoNotOptimize(q.value(0));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bare_start"));
    }
    qunsetenv("TENVORA_HOME");
}

} // namespace

BENCHMARK(BM_StartToLoginDialog)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToLoginDialog_Baseline)->Unit(benchmark::kMillisecond);

TENVORA_BENCHMARK_WIDGETS_MAIN()
