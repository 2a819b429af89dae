#pragma once
// Driving modal dialogs from a test: the action runs on the next modal dialog of type T as
// soon as it shows (its exec() is running), so the code that opened it goes on afterwards.
// A dialog the action leaves open (a failed check returned early) is closed, so a failing
// test ends instead of waiting.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace tvtest {

template <class T> void onModal(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            QPointer<T> dialog(w);
            act(w);
            if (dialog && dialog->isVisible())
                dialog->close();
        }
    });
    timer->start(5);
}

// Closes every modal dialog of type T as soon as it shows, for as long as the returned timer
// lives: for screens whose action ends in a window the test does not look at (a preview).
template <class T> std::unique_ptr<QTimer> closeEveryModal()
{
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()))
            w->close();
    });
    timer->start(5);
    return timer;
}

} // namespace tvtest
