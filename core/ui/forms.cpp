/*
 * Creates the common controls of screens, binds controls to data fields and guards operator
 * actions. Bindings are kept as a dynamic property on each control; when an action throws a
 * FieldError, boundControl searches the screen for the field's name and the control found takes
 * the focus. tryAction runs the action and turns its exceptions into a message and a false result,
 * with FailureView choosing the wording and the box.
 */
#include "core/ui/forms.h"

#include "core/base/error.h"
#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/ui/ui.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace tv {

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, QBoxLayout *addTo)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Qt makes buttons in a dialog auto-default unless told otherwise, which would let Enter press
    // them.
    b->setAutoDefault(false);
    b->setDefault(false);
    if (addTo)
        addTo->addWidget(b);
    return b;
}

QPushButton *makeEnterButton(QPushButton *b)
{
    b->setAutoDefault(false);
    b->setDefault(true);
    return b;
}

QLineEdit *makeEdit(QWidget *parent, const QString &name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QLabel *makeHint(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: red"));
    return l;
}

void addFieldRow(QGridLayout *grid, QWidget *owner, int row,
                 std::initializer_list<std::pair<QString, QWidget *>> pairs, int column)
{
    // Each pair takes two columns: from column 0, two pairs put captions in 0 and 2 and fields in
    // 1 and 3.
    for (const auto &[caption, field] : pairs) {
        grid->addWidget(new QLabel(caption, owner), row, column);
        grid->addWidget(field, row, column + 1);
        column += 2;
    }
}

namespace {
constexpr const char *kFieldsProperty = "tvFields";
} // namespace

void bindField(QWidget *control, const QString &field)
{
    // The property holds a list because a control may edit several fields; binding the same field
    // twice adds it once.
    QStringList fields = control->property(kFieldsProperty).toStringList();
    if (!fields.contains(field))
        fields.append(field);
    control->setProperty(kFieldsProperty, fields);
}

void bindFields(std::initializer_list<std::pair<QWidget *, QString>> pairs)
{
    for (const auto &[control, field] : pairs)
        bindField(control, field);
}

QWidget *boundControl(const QWidget *screen, const QString &field)
{
    if (!screen || field.isEmpty())
        return nullptr;
    // A field edited on each of two panels that take turns: the control of the panel shown.
    QWidget *hidden = nullptr;
    const auto controls = screen->findChildren<QWidget *>();
    for (QWidget *w : controls) {
        if (!w->property(kFieldsProperty).toStringList().contains(field))
            continue;
        // isVisibleTo ignores whether the screen itself is shown yet, so a control counts as shown
        // unless it or a parent below the screen is hidden.
        if (w->isVisibleTo(screen))
            return w;
        if (!hidden)
            hidden = w;
    }
    // With no shown match, this is the first hidden one found, or null when the field is unbound.
    return hidden;
}

namespace {

// Recognises the database failures whose own message is fit for the operator, even where a view
// sets a fixed failureText.
bool isPlainFailure(const Error &e)
{
    return dynamic_cast<const DbError *>(&e) &&
           (e.message() == kConnectionLostMessage || e.message() == kDiskFullMessage ||
            e.message() == kConflictMessage);
}

// Number of tryAction calls under way, as an action may itself call tryAction.
int g_actionDepth = 0;

void show(QWidget *screen, ui::Kind kind, const QString &text, const QString &title)
{
    switch (kind) {
    case ui::Kind::Information:
        title.isEmpty() ? ui::information(screen, text) : ui::information(screen, text, title);
        return;
    case ui::Kind::Error:
        title.isEmpty() ? ui::error(screen, text) : ui::error(screen, text, title);
        return;
    default:
        title.isEmpty() ? ui::warning(screen, text) : ui::warning(screen, text, title);
        return;
    }
}

// Picks the wording in order: view.text decides alone, then failureText, then the error's own
// message behind the prefix. A refusal that failureText does not cover calls this again with an
// empty view, which has neither text and so ends in the last case.
void showAs(QWidget *screen, const Error &e, const FailureView &view)
{
    if (view.text) {
        show(screen, view.kind, view.text(e), view.title);
        return;
    }
    if (!view.failureText.isEmpty()) {
        // A lost connection, a full disk or a conflict is said as it is: the operator must
        // know the action can work once the server is back.
        if (isPlainFailure(e))
            show(screen, view.kind, e.message(), view.title);
        else if (dynamic_cast<const DbError *>(&e) || e.message() == view.failureText)
            show(screen, view.kind, view.failureText, view.title);
        else
            showAs(screen, e, FailureView{});
        return;
    }
    if (const auto *fe = dynamic_cast<const FieldError *>(&e)) {
        // The focus moves before the message box opens, so the cursor is waiting in the field when
        // the box closes.
        if (QWidget *w = boundControl(screen, fe->field()))
            w->setFocus();
        else
            qWarning("no control of the screen edits the field %s", qPrintable(fe->field()));
    }
    show(screen, view.kind, view.prefix + e.message(), view.title);
}

} // namespace

void showFailure(QWidget *screen, const Error &e)
{
    showAs(screen, e, FailureView{});
}

bool tryAction(QWidget *screen, const std::function<void()> &action, const FailureView &view)
{
    // Only the outermost call joins the operator's action; nested calls belong to the one already
    // joined.
    if (g_actionDepth == 0)
        ui::joinOperatorAction();
    ++g_actionDepth;
    // Lowers the depth on every way out, including the rethrow below; a count left too high would
    // keep later actions from joining.
    const auto leaving = qScopeGuard([] { --g_actionDepth; });
    // The main connection found lost is opened again first, when the server is back (else
    // the action says it is lost); a write over both databases the loss broke off is settled
    // as it reopens.
    if (dbhouse)
        dbhouse->reconnectIfLost();
    try {
        action();
        return true;
    } catch (const Error &e) {
        // An empty message is the operator's own "no", so nothing is shown, but the caller still
        // gets false.
        if (!e.message().isEmpty() && !view.quiet)
            showAs(screen, e, view);
        return false;
    } catch (const std::exception &e) {
        // Without otherExceptions the exception passes to the caller, so a tryAction call may
        // throw.
        if (!view.otherExceptions)
            throw;
        if (!view.quiet)
            show(screen, view.kind, view.prefix + QString::fromUtf8(e.what()), view.title);
        return false;
    }
}

bool tryAction(QWidget *screen, const std::function<void()> &action)
{
    return tryAction(screen, action, FailureView{});
}

} // namespace tv
