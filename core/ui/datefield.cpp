/*
 * Joins a line edit and a picker button into one date field. The edit's text is the only stored
 * value: date() parses it on each call, and setDate() and the picker write it back, so each text
 * change reaches dateChanged by the same path. An event filter on both children follows the focus
 * to show or hide the button and to normalise a typed date.
 */
#include "core/ui/datefield.h"
#include "core/base/values.h"
#include "core/ui/pickdate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace tv {

DateField::DateField(QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    l->addWidget(m_edit);
    l->addWidget(m_button);
    m_edit->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    // A whole date always shows, however narrow the layout makes the field.
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 12);
    // This limits only the characters and the length; "2024-" can still be typed, and date()
    // decides whether the text is a date.
    m_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]{0,10}")), m_edit));
    m_button->setText(QStringLiteral(">>>"));
    // A click must give the button the focus, otherwise updateButton would not count it as
    // focused.
    m_button->setFocusPolicy(Qt::StrongFocus);
    m_edit->installEventFilter(this);
    m_button->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, &DateField::pick);
    // Fires on every change of the text, so while a date is half typed the listeners can receive a
    // null date.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { Q_EMIT dateChanged(date()); });
    updateButton();
}

QDate DateField::date() const
{
    bool ok = false;
    return parseDate(m_edit->text(), &ok);
}
void DateField::setDate(const QDate &d)
{
    m_edit->setText(d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString());
}
QString DateField::text() const
{
    return m_edit->text();
}
void DateField::setText(const QString &t)
{
    m_edit->setText(t);
}
bool DateField::isEmpty() const
{
    return m_edit->text().trimmed().isEmpty();
}
bool DateField::isValidInput() const
{
    return isEmpty() || date().isValid();
}
void DateField::setButtonAlwaysVisible(bool on)
{
    m_always = on;
    updateButton();
}
void DateField::setButtonText(const QString &t)
{
    m_button->setText(t);
}

bool DateField::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
        updateButton();
    // A date typed without leading zeros shows in the program's form once the field is left.
    if (o == m_edit && e->type() == QEvent::FocusOut) {
        const QDate d = date();
        // For example, a parsed "2024-1-5" is rewritten as "2024-01-05"; text that is no date is
        // left for isValidInput to report.
        if (d.isValid() && formatDate(d) != m_edit->text())
            setDate(d);
    }
    return QWidget::eventFilter(o, e);
}

void DateField::updateButton()
{
    m_button->setVisible(m_always || m_edit->hasFocus() || m_button->hasFocus());
}

void DateField::pick()
{
    const QDate d = pickDate(window());
    // A cancelled picker returns a null date, and the existing text is then kept.
    if (d.isValid())
        setDate(d);
    // The picker has closed: the button shows again only with the focus.
    m_button->setVisible(m_always);
    // Sent after setDate, so a listener that reads the field already finds the chosen date.
    if (d.isValid())
        Q_EMIT picked(d);
}

DateField *makeDateField(QWidget *parent, const QString &edit, const QString &button)
{
    auto *f = new DateField(parent);
    f->setObjectName(edit + QStringLiteral("Field"));
    f->edit()->setObjectName(edit);
    f->button()->setObjectName(button);
    return f;
}

} // namespace tv
