/*
 * Gives business screens their shared base: name, title, deletion on close and, on request, a
 * hidden memo holding the operator's rights.
 */
#include "core/ui/childscreen.h"
#include "core/data/logincontext.h"

#include <QPlainTextEdit>

namespace tv {

ChildScreen::ChildScreen(const QString &objectName, const QString &caption, bool withMemo, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    // Closing deletes the screen, so it must be created with new and not used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    if (withMemo) {
        m_memo = new QPlainTextEdit(this);
        m_memo->setObjectName(QStringLiteral("Memo2"));
        m_memo->hide();
    }
}

void ChildScreen::setRights(const QString &linesText)
{
    // Screens built without a memo ignore the rights.
    if (m_memo) {
        m_memo->clear();
        m_memo->setPlainText(linesText);
    }
}

void placeChildScreen(QWidget *screen)
{
    screen->move(login().ChildFormLeft, login().ChildFormTop);
}

} // namespace tv
