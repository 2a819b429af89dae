#include "core/shell/startup.h"
#include "core/data/dbhouse.h"
#include "core/export/export.h"
#include "core/shell/mainwindow.h"
#include "core/base/settings.h"
#include "core/ui/ui.h"

#include <QApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLockFile>
#include <QTimer>
#include <QTranslator>
#include <memory>

#include <sys/stat.h>

namespace tv {

namespace {
EndProgramHook &endHook()
{
    static EndProgramHook h;
    return h;
}
} // namespace

void setEndProgramHook(EndProgramHook hook)
{
    endHook() = std::move(hook);
}

void endProgram(int code)
{
    if (endHook()) {
        endHook()(code);
        return;
    }
    // Leaves every running event loop (a modal dialog's included); queued as well, for a
    // request made before the main loop has started.
    QCoreApplication::exit(code);
    QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
}

namespace {
// Texts of Qt's file dialogs that Qt's Chinese translation lacks (the file type column names
// folders "Folder"): answered here, every other text by Qt's translation.
class QtTextGaps : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileSystemModel") != 0)
            return QString();
        static const QHash<QByteArray, QString> texts{{"Folder", QStringLiteral("文件夹")},
                                                      {"Drive", QStringLiteral("驱动器")},
                                                      {"Unknown", QStringLiteral("未知")},
                                                      {"Shortcut", QStringLiteral("快捷方式")},
                                                      {"Alias", QStringLiteral("替身")}};
        return texts.value(QByteArray(source));
    }
};
} // namespace

bool loadQtTranslations(QCoreApplication &app, const QString &folder)
{
    static QtTextGaps *gaps = nullptr;
    if (!gaps) {
        gaps = new QtTextGaps(&app);
        QCoreApplication::installTranslator(gaps);
    }
    auto *translator = new QTranslator(&app);
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), dir)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

int runProgram(QApplication &app)
{
    // Everything the program creates (home folder, databases with their logs, backups) is
    // the owner's alone: they hold password hashes, ID numbers and photos.
    // Exported sheets are documents to pass on: they keep the umask the program was started with.
    setDocumentUmask(::umask(077));
    loadQtTranslations(app);
    // One instance per home folder.
    QLockFile lock(homePath(QStringLiteral("tenvora.lock")));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(100)) {
        ui::error(nullptr, QStringLiteral("Tenvora 已经在运行（同一个数据目录只能打开一个程序）。"));
        return 1;
    }
    auto settings = std::make_unique<TGlobal>();
    GlobalSettings = settings.get();
    app.setApplicationName(QStringLiteral("Tenvora"));
    app.setApplicationDisplayName(QStringLiteral("Tenvora"));
    int rc = 0;
    {
        Tdbhouse data;
        auto window = std::make_unique<TFormmain>();
        window->showMaximized();
        rc = app.exec();
        // The screens hold queries on the connections: they go before the data module.
        window->CloseChildForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
    }
    settings.reset(); // writes tenvora.ini
    return rc;
}

} // namespace tv
