#include "core/ui/lastguard.h"

#include "core/data/db.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"

#include <QEvent>
#include <QMessageBox>
#include <QScopeGuard>
#include <QThread>
#include <QWidget>
#include <atomic>

namespace tv {

namespace {
std::atomic<int> g_uncaught{0};

// A click or a key of the operator's (not one answering a message box) begins an action.
bool beginsAction(QObject *receiver, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    if (!event->spontaneous())
        return false;
    auto *w = qobject_cast<QWidget *>(receiver);
    return w && !qobject_cast<QMessageBox *>(w->window());
}
} // namespace

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    ui::actionsEndWithDeliveries();
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    // The window thread's deliveries: one that no other encloses ends the operator's action
    // it carried (a dialog the action opened delivers its events inside it).
    const bool windowThread = QThread::currentThread() == thread();
    if (windowThread && beginsAction(receiver, event))
        ui::beginOperatorAction();
    if (windowThread)
        ++m_depth;
    const auto leaving = qScopeGuard([this, windowThread] {
        if (windowThread && --m_depth == 0)
            ui::endOperatorAction();
    });
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    return false;
}

void reportUncaught(const std::exception_ptr &failure)
{
    ++g_uncaught;
    QWidget *screen = QApplication::activeWindow();
    try {
        std::rethrow_exception(failure);
    } catch (const DbError &e) {
        const bool plain = e.message() == kConnectionLostMessage || e.message() == kDiskFullMessage ||
                           e.message() == kConflictMessage;
        qWarning("failure past the action guard: %s", qPrintable(e.engineText()));
        ui::error(screen, plain ? e.message() : kDatabaseFailureMessage);
    } catch (const Error &e) {
        qWarning("failure past the action guard: %s", qPrintable(e.message()));
        if (!e.message().isEmpty()) // an empty one is the operator's "no"
            showFailure(screen, e);
    } catch (const std::exception &e) {
        qWarning("failure past the action guard: %s", e.what());
        ui::error(screen, kProgramFailureMessage);
    } catch (...) {
        qWarning("failure past the action guard");
        ui::error(screen, kProgramFailureMessage);
    }
}

int uncaughtCount()
{
    return g_uncaught.load();
}

} // namespace tv
