#include "core/ui/prefixcompleter.h"
#include "core/ui/ui.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

namespace tv {

PrefixCompleter::PrefixCompleter(QComboBox *box, const QSqlDatabase &db, const QString &table,
                                 const QString &column, const QString &condition, const Params &params)
    : QObject(box), m_box(box), m_db(db), m_params(params), m_model(new QStringListModel(this))
{
    // Read in the order of the prefix index and cut there; a few more rows than shown allow
    // for repeated values.
    m_sql = QStringLiteral("select %1 from %2 where ").arg(column, table) +
            dialect::like(column, QStringLiteral("tv_prefix")) +
            (condition.isEmpty() ? QString() : QStringLiteral(" and (") + condition + QLatin1Char(')')) +
            QStringLiteral(" limit %1").arg(kMatches * 4);
    box->setEditable(true);
    auto *completer = new QCompleter(m_model, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    box->setCompleter(completer);
    connect(box->lineEdit(), &QLineEdit::textEdited, this, &PrefixCompleter::update);
}

QStringList PrefixCompleter::matches(const QString &prefix) const
{
    Query q(m_db, m_sql, m_params);
    q.bind(QStringLiteral("tv_prefix"), dialect::prefixPattern(prefix));
    q.exec();
    QStringList out;
    while (q.next() && out.size() < kMatches) {
        const QString v = q.value(0).toString();
        if (!v.isEmpty() && !out.contains(v))
            out << v;
    }
    out.sort(Qt::CaseInsensitive);
    return out;
}

void PrefixCompleter::update(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        m_model->setStringList({});
        return;
    }
    try {
        m_model->setStringList(matches(text.trimmed()));
        m_box->completer()->complete();
    } catch (const Error &e) {
        // Said once; the operator types on and the choices stay as they were.
        if (!m_failed)
            ui::error(m_box, e.message());
        m_failed = true;
    }
}

} // namespace tv
