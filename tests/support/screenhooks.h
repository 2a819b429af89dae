#pragma once
// What tests of screens set up around each test: the answers to the program's prompts, the
// messages it showed, the browser that would open an exported file, and the head of a file
// written.
#include "support/testdb.h"

#include "core/grid/gridexport.h"
#include "core/ui/ui.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

namespace tvtest {

// Before a test: every question answered yes, no message shown yet.
inline void answerYesAndForgetMessages()
{
    answerPrompts(QStringLiteral("yes"));
    tv::ui::shownMessages().clear();
}

// Before a test of exports: no browser opens the files written.
inline void keepBrowserClosed()
{
    tv::setUrlOpener([](const QUrl &) {});
}

// After a test: the program's own prompts and browser again.
inline void restorePromptsAndBrowser()
{
    tv::ui::setResponder({});
    tv::setUrlOpener({});
}

// The first `n` bytes of a file (empty when it cannot be read).
inline QByteArray fileHead(const QString &path, int n = 4)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

} // namespace tvtest
