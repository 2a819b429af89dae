/*
 * Feeds an editable combo box with database choices while the operator types. An edit of the text
 * leads to a lookup, the result replaces the list of the shared model, and the completer opens its
 * popup over that list. The object is a child of the box and goes away with it.
 */
#include "core/ui/prefixcompleter.h"
#include "core/ui/forms.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

namespace tv {

PrefixCompleter::PrefixCompleter(QComboBox *box, const QSqlDatabase &db, const QString &table,
                                 const QString &column, const QString &condition, const Params &params)
    : QObject(box), m_box(box), m_db(db), m_lookup{table, column, condition, params},
      m_model(new QStringListModel(this))
{
    // Done first, since a box that is not editable has no line edit to take the completer or the
    // signal.
    box->setEditable(true);
    auto *completer = new QCompleter(m_model, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The lookup has already chosen the values, so the completer shows the model as it is.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    box->setCompleter(completer);
    // textEdited is sent for the operator's typing, not when code sets the text.
    connect(box->lineEdit(), &QLineEdit::textEdited, this, &PrefixCompleter::update);
}

QStringList PrefixCompleter::matches(const QString &prefix) const
{
    return m_lookup.matches(m_db, prefix);
}

void PrefixCompleter::update(const QString &text)
{
    // Blank text empties the choices without a query.
    if (text.trimmed().isEmpty()) {
        m_model->setStringList({});
        return;
    }
    // A failure is said once; the operator types on and the choices stay as they were.
    const bool ran = tryAction(
        m_box,
        [&] {
            // When matches() throws, this line is left before the model is touched.
            m_model->setStringList(matches(text.trimmed()));
            m_box->completer()->complete();
        },
        {.kind = ui::Kind::Error, .quiet = m_failed});
    // Once set it stays set, so later failures of this object are passed as quiet.
    m_failed = m_failed || !ran;
}

} // namespace tv
