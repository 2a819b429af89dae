/*
 * Shows messages, questions, file dialogs and text prompts, either as real windows or through an
 * installed responder. With a responder, a prompt's text is recorded in shownMessages() and the
 * responder's string is turned into the result the real dialog would give. Messages first pass a
 * filter that drops a plain failure already said in the current operator action;
 * beginOperatorAction(), joinOperatorAction() and endOperatorAction() mark where that action
 * starts and stops. runOffWindowThread() stands apart and keeps windows painting during long work.
 */
#include "core/ui/ui.h"

#include "core/data/db.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>
#include <QInputDialog>
#include <QLineEdit>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QCoreApplication>
#include <utility>

namespace tv::ui {

namespace {
// An empty function here means that real dialogs are shown.
Responder &responder()
{
    static Responder r;
    return r;
}

QString answer(Kind kind, const QString &title, const QString &text, const QString &filter = {},
               const QString &initial = {})
{
    // Recorded before the responder runs, so it already finds its own prompt in the list.
    shownMessages().append(text);
    return responder()(Prompt{kind, title, text, filter, initial});
}

// The plain failures said since the operator's action began.
QStringList &toldInAction()
{
    static QStringList told;
    return told;
}

// False when `text` repeats a plain failure said in this action already.
bool firstTelling(const QString &text)
{
    bool repeated = false;
    for (const QString *plain : {&kConnectionLostMessage, &kDiskFullMessage, &kConflictMessage}) {
        if (!text.contains(*plain))
            continue;
        if (toldInAction().contains(*plain))
            repeated = true;
        else
            toldInAction().append(*plain);
    }
    if (repeated)
        qInfo("said once in this action already: %s", qPrintable(text));
    return !repeated;
}
// The modification times of Qt's own file dialog in Chinese: its model writes them in the
// desktop's locale, which the program leaves alone.
class ChineseTimes : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Column 3 is the modification time in QFileSystemModel. The index belongs to this proxy and
    // must be mapped before the file model can use it. Other columns and roles go through
    // unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == 3 && role == Qt::DisplayRole)
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel()))
                return fileDialogTime(files->lastModified(mapToSource(index)));
        return QIdentityProxyModel::data(index, role);
    }
};

// A file dialog run as the static QFileDialog functions run one, in Chinese.
QString runFileDialog(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                      QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, QString *selectedFilter,
                      QFileDialog::Options options = {})
{
    QFileDialog d(parent, title, dir, filter);
    d.setFileMode(mode);
    d.setAcceptMode(accept);
    d.setOptions(options);
    // `selectedFilter` works both ways: it preselects a filter here and receives the chosen one
    // below, after acceptance. On cancel it is left alone.
    if (selectedFilter && !selectedFilter->isEmpty())
        d.selectNameFilter(*selectedFilter);
    localizeFileDialog(&d);
    if (d.exec() != QDialog::Accepted)
        return QString();
    if (selectedFilter)
        *selectedFilter = d.selectedNameFilter();
    return d.selectedFiles().value(0);
}
} // namespace

QString fileDialogTime(const QDateTime &time)
{
    return QLocale(QLocale::Chinese, QLocale::China).toString(time, QLocale::ShortFormat);
}

// The dialog owns the proxy. The sample time has two digits in month, day, hour and minute, so
// shorter times fit the measured column too. Without a view of that name the width is left as it
// is.
void localizeFileDialog(QFileDialog *dialog)
{
    dialog->setProxyModel(new ChineseTimes(dialog));
    // Qt's own dialog lists the files in a view named "treeView": its time column is made wide
    // enough for the time as written here.
    if (auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView")))
        view->header()->resizeSection(
            3, view->fontMetrics().horizontalAdvance(fileDialogTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58)))) +
                   24);
}

namespace {
bool g_actionUnderWay = false;
// Set by actionsEndWithDeliveries() and not reset afterwards.
bool g_endsWithDeliveries = false; // else when the event loop next runs
} // namespace

// Starts a fresh list of told failures, even while an action is under way. The old flag value
// tells whether an ending is already queued: two calls before the event loop runs queue one timer,
// not two.
void beginOperatorAction()
{
    toldInAction().clear();
    const bool wasUnderWay = std::exchange(g_actionUnderWay, true);
    if (!wasUnderWay && !g_endsWithDeliveries && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { endOperatorAction(); });
}

// Keeps the told list when an action is under way. If one click runs three guarded steps and all
// fail on the connection, the first tells it and the other two find it in the list; starting anew
// at each step would show it three times.
void joinOperatorAction()
{
    if (!g_actionUnderWay)
        beginOperatorAction();
}

// The told list is left standing; the next beginOperatorAction() clears it.
void endOperatorAction()
{
    g_actionUnderWay = false;
}

void actionsEndWithDeliveries()
{
    g_endsWithDeliveries = true;
}

// Installing or removing a responder also empties the record, so a test does not see the messages
// of the one before.
void setResponder(Responder r)
{
    responder() = std::move(r);
    shownMessages().clear();
}

bool hasResponder()
{
    return bool(responder());
}

QStringList &shownMessages()
{
    static QStringList list;
    return list;
}

void information(QWidget *parent, const QString &text, const QString &title)
{
    // Filtered ahead of the responder, so a dropped repeat is missing from shownMessages() as
    // well. warning() and error() keep the same order.
    if (!firstTelling(text))
        return;
    if (hasResponder()) {
        answer(Kind::Information, title, text);
        return;
    }
    QMessageBox::information(parent, title, text);
}

void warning(QWidget *parent, const QString &text, const QString &title)
{
    if (!firstTelling(text))
        return;
    if (hasResponder()) {
        answer(Kind::Warning, title, text);
        return;
    }
    QMessageBox::warning(parent, title, text);
}

void error(QWidget *parent, const QString &text, const QString &title)
{
    if (!firstTelling(text))
        return;
    if (hasResponder()) {
        answer(Kind::Error, title, text);
        return;
    }
    QMessageBox::critical(parent, title, text);
}

// Not filtered for repeats, since the caller needs an answer each time. An answer other than "yes"
// counts as No, which is also the real box's default button.
bool question(QWidget *parent, const QString &text, const QString &title)
{
    if (hasResponder())
        return answer(Kind::Question, title, text) == QLatin1String("yes");
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

QMessageBox::StandardButton questionYesNoCancel(QWidget *parent, const QString &text, const QString &title)
{
    if (hasResponder()) {
        const QString a = answer(Kind::Question, title, text);
        if (a == QLatin1String("yes"))
            return QMessageBox::Yes;
        if (a == QLatin1String("no"))
            return QMessageBox::No;
        // An unknown or empty answer falls to Cancel, the choice that is also the default of the
        // real box.
        return QMessageBox::Cancel;
    }
    return QMessageBox::question(
        parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
}

QString openFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    // The title is passed as the text too, so it is what shownMessages() records for file and
    // folder prompts.
    if (hasResponder())
        return answer(Kind::OpenFile, title, title, filter, dir);
    return runFileDialog(parent, title, dir, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, nullptr);
}

QString saveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                     QString *selectedFilter)
{
    if (hasResponder()) {
        const QString a = answer(Kind::SaveFile, title, title, filter, dir);
        // "out.xlsx\nExcel 2007 (*.xlsx)" splits into the path "out.xlsx" and the filter after the
        // line break.
        const QString path = a.section(QLatin1Char('\n'), 0, 0);
        if (selectedFilter) {
            QString chosen = a.section(QLatin1Char('\n'), 1);
            if (chosen.isEmpty()) {
                const QStringList filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
                // For "out.XLS" the suffix is "xls" and the loop looks for "*.xls)". The closing
                // bracket keeps it from matching "*.xlsx)". When several filters match, the last
                // one is taken.
                const QString suffix = QFileInfo(path).suffix().toLower();
                chosen = filters.value(0);
                for (const QString &f : filters)
                    if (!suffix.isEmpty() &&
                        f.toLower().contains(QStringLiteral("*.") + suffix + QLatin1Char(')')))
                        chosen = f;
            }
            *selectedFilter = chosen;
        }
        return path;
    }
    // The dialog does not ask about an existing file, so its path comes back like that of a new
    // one.
    return runFileDialog(parent, title, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave, selectedFilter,
                         QFileDialog::DontConfirmOverwrite);
}

QString existingFolder(QWidget *parent, const QString &title, const QString &dir)
{
    if (hasResponder())
        return answer(Kind::Folder, title, title, {}, dir);
    return runFileDialog(parent, title, dir, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen, nullptr,
                         QFileDialog::ShowDirsOnly);
}

// `value` is the starting text and receives the result; on cancel it is unchanged. `password`
// hides the typing in the real dialog and is not passed to a responder.
bool getText(QWidget *parent, const QString &title, const QString &label, QString &value, bool password)
{
    if (hasResponder()) {
        const QString a = answer(Kind::Text, title, label, {}, value);
        if (a.isNull())
            return false;
        value = a;
        return true;
    }
    bool ok = false;
    const QString v = QInputDialog::getText(parent, title, label,
                                            password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok)
        value = v;
    return ok;
}

// The caller is held here until `work` returns, so `work` may use the caller's locals by
// reference. It runs outside the window thread and must not touch widgets.
void runOffWindowThread(const std::function<void()> &work)
{
    QThread *thread = QThread::create(work);
    QEventLoop loop;
    // Connected before the start, so that even very short work cannot finish unnoticed and leave
    // the loop waiting.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    thread->start();
    // Windows repaint meanwhile; keys and clicks wait until the work is done, as they would
    // behind work on the window thread. The end of the thread is queued to the loop.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished() is sent while the thread is still winding down, and deleting a running QThread
    // aborts the program.
    thread->wait();
    delete thread;
    QGuiApplication::restoreOverrideCursor();
}

} // namespace tv::ui
