#pragma once
// Small pieces every screen uses when it builds its controls and runs an operator action.
#include "core/ui/ui.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tv {

// A push button with the control name as object name (added to `addTo` when given). It is
// neither auto-default nor default, so Enter in a field of a dialog never presses it.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption,
                        QBoxLayout *addTo = nullptr);
// Makes `b` the button that Enter presses in its dialog; only for the buttons a screen
// explicitly runs on Enter.
QPushButton *makeEnterButton(QPushButton *b);
// A line edit with the control name as object name (and a maximum length when > 0).
QLineEdit *makeEdit(QWidget *parent, const QString &name, int maxLength = 0);
// A hint to the operator, in red.
QLabel *makeHint(QWidget *parent, const QString &text);
// Caption and field pairs side by side in one row of a grid, from column `column` on: each
// caption (a label of `owner`) in its column, its field in the next.
void addFieldRow(QGridLayout *grid, QWidget *owner, int row,
                 std::initializer_list<std::pair<QString, QWidget *>> pairs, int column = 0);

class Error;

// Ties `control` to the data field it edits (the column name a data function names in a
// tv::FieldError): a refusal about that field puts the cursor in this control. A control may
// edit several fields; a field is bound to one control of a screen, or to one control on each of
// panels the screen shows in turn (the control the screen shows is the one that takes the cursor).
void bindField(QWidget *control, const QString &field);
void bindFields(std::initializer_list<std::pair<QWidget *, QString>> pairs);
// The control of `screen` bound to `field` (a shown one before a hidden one), or null.
QWidget *boundControl(const QWidget *screen, const QString &field);

// Shows the refusal or failure of an action to the operator; for a FieldError, the control
// bound to the field it names gets the focus first.
void showFailure(QWidget *screen, const Error &e);
// The one guard of an operator action: runs it and gives true when it ran through. A tv::Error
// it throws is shown (showFailure: a FieldError's field gets the focus) and gives false; a
// cancel (tv::Cancelled, or any Error with an empty message: the operator said "no") shows
// nothing and gives false.
bool tryAction(QWidget *screen, const std::function<void()> &action);

// How an action's failure is shown when not as a plain warning "提示".
struct FailureView {
    ui::Kind kind = ui::Kind::Warning; // Information, Warning or Error
    QString title = {};                // empty: the box's usual title
    QString prefix = {};               // put before the error's message
    // When not empty: the action's own failure, shown in this box with this text. A DbError
    // says it in place of the database's words, an Error with this very text says it too, and
    // any other Error is a refusal shown as showFailure shows it.
    QString failureText = {};
    // Picks the text by the error itself (a schema of a newer program says its own message,
    // any other failure a fixed one); given, it decides the text alone.
    std::function<QString(const Error &)> text = {};
    // A std::exception that is no tv::Error (a device, the standard library) is shown too,
    // by its own words; otherwise it goes on to the caller.
    bool otherExceptions = false;
    // Nothing is shown; the action still gives false (a failure already said once, a
    // calculation run while typing).
    bool quiet = false;
};
// The same guard, the failure shown as `view` says.
bool tryAction(QWidget *screen, const std::function<void()> &action, const FailureView &view);

} // namespace tv
