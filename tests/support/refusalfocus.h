#pragma once
// Where a refusal puts the cursor: a screen's control set to a value its action refuses, the
// messages the action showed and the control that has the focus afterwards.
#include "core/ui/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <functional>

namespace tvtest {

// The object name of the widget that has the focus.
inline QString focusedName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

// Sets the control of `screen` named `name` as the operator would: a line edit's text, an
// editable combo box's text, or the item of a fixed combo box (none for a text it lacks).
// Gives false when the screen has no such control.
inline bool setControl(QWidget *screen, const QString &name, const QString &value)
{
    if (auto *c = screen->findChild<QComboBox *>(name)) {
        if (c->isEditable())
            c->setCurrentText(value);
        else
            c->setCurrentIndex(c->findText(value));
        return true;
    }
    if (auto *e = screen->findChild<QLineEdit *>(name)) {
        e->setText(value);
        return true;
    }
    return false;
}

// Fails the running test function when a refusal names a field that no control of the screen
// showing it edits (the cursor would stay where it was).
inline void failOnUnboundField()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("no control of the screen edits the field")));
}

// Takes the focus from whichever control has it, so that the focus a refusal gives is seen.
inline void dropFocus()
{
    if (QWidget *w = QApplication::focusWidget())
        w->clearFocus();
}

struct RefusalSeen {
    QStringList messages;
    QString focus;               // object name of the control with the focus, empty for none
    QWidget *focused = nullptr; // the control with the focus
};

// Shows `window` (when not yet shown), takes the focus from every control, runs `act` and
// gives what the operator then sees. A refusal naming a field that no control of the screen
// edits fails the test.
inline RefusalSeen refusalSeen(QWidget *window, const std::function<void()> &act)
{
    if (!window->isVisible()) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return {{QStringLiteral("(window not shown)")}, {}};
    }
    window->activateWindow();
    dropFocus();
    failOnUnboundField();
    tv::ui::shownMessages().clear();
    act();
    return {tv::ui::shownMessages(), focusedName(), QApplication::focusWidget()};
}

} // namespace tvtest
