// The program's start-up and shutdown as runProgram does them: a fresh home folder and the
// files in it kept private, Qt's own texts in Chinese, screens closed before the connections.
#include "core/admin/data/backup.h"
#include "core/data/dbhouse.h"
#include "core/shell/mainwindow.h"
#include "core/base/settings.h"
#include "core/shell/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace tv::admin {
void registerScreens();
}

using namespace tv;

namespace {
QStringList g_warnings;
void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << text;
}

// The permission bits of a path, or -1 when it does not exist.
int mode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

TFormmain *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TFormmain *>(w))
            return m;
    return nullptr;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { tv::admin::registerScreens(); }

    // A run on a home folder that does not exist yet: a screen is open when the run ends.
    void runFromFreshHome()
    {
        QTemporaryDir base;
        const QString home = base.path() + QStringLiteral("/home");
        const QByteArray oldHome = qgetenv("TENVORA_HOME");
        qputenv("TENVORA_HOME", home.toUtf8());
        QString okText, backup;
        bool screenOpen = false;
        QTimer::singleShot(300, [&] {
            okText = QCoreApplication::translate("QPlatformTheme", "OK");
            TFormmain *w = mainWindow();
            if (w) {
                w->Timer2()->stop(); // no login in this run
                // The main database as a login opens it, and a backup of it.
                dbhouse->openMain(Tdbhouse::mainConnectionFor(QStringLiteral("127.0.0.1")));
                backup = tv::admin::backupMainDatabase(*dbhouse, tv::admin::defaultBackupFolder());
                screenOpen = w->openScreen(QStringLiteral("TFormqtcs"), QStringLiteral("Formqtcs"),
                                           QStringLiteral("其它参数设置"), false) != nullptr;
            }
            QCoreApplication::exit(0);
        });
        g_warnings.clear();
        const QtMessageHandler old = qInstallMessageHandler(keepWarnings);
        int rc = -1;
        QString thrown;
        try {
            rc = runProgram(*qApp);
        } catch (const std::exception &e) {
            thrown = QString::fromUtf8(e.what());
        }
        qInstallMessageHandler(old);
        if (oldHome.isEmpty())
            qunsetenv("TENVORA_HOME");
        else
            qputenv("TENVORA_HOME", oldHome);

        QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
        QCOMPARE(rc, 0);
        QVERIFY(screenOpen);
        if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                          QStringLiteral("/qtbase_zh_CN.qm")))
            QCOMPARE(okText, QStringLiteral("确定"));
        // Nothing complained at shutdown that a connection was still in use.
        for (const QString &w : g_warnings)
            QVERIFY2(!w.contains(QStringLiteral("still in use")), qPrintable(w));

        // Readable by the owner only: the folders and every database and backup file.
        for (const char *folder : {"", "/dat", "/bddat", "/backup"})
            QCOMPARE(mode(home + QString::fromLatin1(folder)), 0700);
        QCOMPARE(backup, home + QStringLiteral("/backup/qmwdemo.db"));
        QStringList files{QStringLiteral("/tenvora.ini"), QStringLiteral("/backup/qmwdemo.db")};
        for (const char *db : {"/dat/qmwdemo.db", "/bddat/qmwdemo.db"})
            for (const char *suffix : {"", "-wal", "-shm"})
                if (QFile::exists(home + QString::fromLatin1(db) + QString::fromLatin1(suffix)) || !*suffix)
                    files << QString::fromLatin1(db) + QString::fromLatin1(suffix);
        for (const QString &f : files)
            QVERIFY2(mode(home + f) == 0600, qPrintable(f + QStringLiteral(" %1").arg(mode(home + f), 0, 8)));
    }

    // Qt's own buttons and dialogs speak Chinese when its translations are installed; a
    // missing translation file is no error.
    void qtTranslations()
    {
        const QString file =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
        if (!QFile::exists(file))
            QSKIP("qt6-translations-l10n is not installed");
        QVERIFY(loadQtTranslations(*qApp));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        // What Qt's translation lacks: the type of a folder in the file dialog.
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("文件夹"));
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Unknown"), QStringLiteral("未知"));
        QTemporaryDir empty;
        QVERIFY(!loadQtTranslations(*qApp, empty.path()));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
