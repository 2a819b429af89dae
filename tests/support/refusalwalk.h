#pragma once
// The walk over a data library's table of refused fields (its refusedfields.h): each field a
// refusing function names is refused through every screen that calls that function, and the
// cursor must then be in the control the screen bound to the field.
//
// A case names the function and the field, the message the operator reads, and how the screen
// is opened with the bad input in place and its action run (refusalOutcome). coverageGaps lists
// what the table declares and no case refuses (a new refusal nobody put on a screen) and what a
// case refuses that the table lacks (a refusal whose key is not in the table).
#include "support/refusalfocus.h"

#include "core/base/error.h"
#include "core/ui/forms.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <functional>

namespace tvtest {

// What the operator saw, taken while the screen still stands.
struct RefusalOutcome {
    QStringList messages;
    QString focus;              // object name of the control with the focus afterwards
    QString bound;              // object name of the control bound to the field; empty: none
    bool boundShown = false;    // that control is shown (a hidden one cannot take the cursor)
    bool focusOnBound = false;  // the control with the focus is that control
};

// Runs `act` on `screen` (shown first, the focus taken from every control) and gives what the
// operator sees, beside the control `screen` binds to `field`.
inline RefusalOutcome refusalOutcome(QWidget *screen, const QString &field, const std::function<void()> &act)
{
    // A dialog just opened by exec() becomes the active window a moment later; the focus it
    // gives is seen once it is.
    QWidget *window = screen->window();
    if (window->isVisible() && !window->isActiveWindow()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return {{QStringLiteral("(window not active)")}, {}, {}, false, false};
    }
    const RefusalSeen seen = refusalSeen(window, act);
    // A dialog the action closed gives the window back its activation (the window system does
    // it on a desktop), and with it the focus the refusal set there.
    if (window->isVisible() && !window->isActiveWindow()) {
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window); // a window that stays inactive shows no focus
    }
    QWidget *focused = QApplication::focusWidget();
    QWidget *bound = tv::boundControl(screen, field);
    return {seen.messages, focused ? focused->objectName() : QString(), bound ? bound->objectName() : QString(),
            bound && bound->isVisible(), bound && focused == bound};
}

template <class Fixture> struct RefusalCase {
    QByteArray name;    // the row's name: the screen and the input refused
    QString function;   // the data function that refuses
    QString field;      // the field its refusal names
    QString message;    // what the operator is told
    // Opens the screen on the fixture with the bad input typed and runs the action that calls
    // `function`: refusalOutcome(screen, field, action).
    std::function<RefusalOutcome(Fixture &, const QString &field)> run;
};

// "function: field" of every pair the table declares that no case refuses, and of every case
// whose pair the table does not declare.
template <class Case> QStringList coverageGaps(const QList<tv::RefusedField> &table, const QList<Case> &cases)
{
    const auto pair = [](const QString &function, const QString &field) {
        return function + QStringLiteral(": ") + field;
    };
    QSet<QString> declared, refused;
    for (const tv::RefusedField &f : table)
        for (const QString &function : f.functions)
            declared.insert(pair(function, f.key));
    for (const Case &c : cases)
        refused.insert(pair(c.function, c.field));
    QStringList gaps;
    for (const QString &p : declared)
        if (!refused.contains(p))
            gaps << QStringLiteral("no screen refuses ") + p;
    for (const QString &p : refused)
        if (!declared.contains(p))
            gaps << QStringLiteral("not in the table of refused fields: ") + p;
    gaps.sort();
    return gaps;
}

// The rows of a walk: one per case (its index in column "index").
template <class Case> void addCaseRows(const QList<Case> &cases)
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name.constData()) << i;
}

// What a case's run must show: its message alone, and the cursor in the control bound to its
// field (a control of the screen must be bound; one the screen keeps hidden cannot take the
// cursor, and the message is enough there).
inline void verifyOutcome(const RefusalOutcome &o, const QString &message)
{
    QCOMPARE(o.messages, QStringList{message});
    QVERIFY2(!o.bound.isEmpty(), "no control of the screen is bound to the field");
    if (o.boundShown) {
        const QByteArray where = "the cursor is in " + (o.focus.isEmpty() ? QByteArray("nothing") : o.focus.toUtf8()) +
                                 ", the field's control is " + o.bound.toUtf8();
        QVERIFY2(o.focusOnBound, where.constData());
    }
}

} // namespace tvtest
