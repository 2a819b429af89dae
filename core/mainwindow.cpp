/*
 * Opens the local database and then the main connection on the frame window's first show event,
 * and ends the program with a message if either fails.
 */
#include "mainwindow.h"
#include "dbhouse.h"
#include "error.h"
#include "ui.h"

#include <QApplication>
#include <QShowEvent>
#include <QTimer>

namespace tv {

TFormmain::TFormmain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Formmain"));
    setWindowTitle(QStringLiteral("Tenvora"));
    resize(1024, 700);
}

void TFormmain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    try {
        dbhouse->openLocal();
    } catch (const Error &) {
        ui::error(this, QStringLiteral("ACCESS数据库出错"));
        // Queued rather than called, because a quit asked for before the event loop runs would be
        // lost.
        QTimer::singleShot(0, qApp, &QApplication::quit);
        return;
    }
    try {
        dbhouse->openMainOnLocal();
    } catch (const Error &) {
        ui::error(this, QStringLiteral("data error"));
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }
}

} // namespace tv
