#pragma once
// The error every data function throws: it carries the message to show the operator.
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace tv {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A failure reported by the database. The message is what the operator is told: the
// database's own text, or for a lost connection, a full disk and a conflict with another seat
// a plain message of the program's (the database's text then goes to the log and stays in
// engineText()).
class DbError : public Error {
public:
    DbError(const QString &message, const QString &nativeCode = {}, const QString &engineText = {})
        : Error(message), m_nativeCode(nativeCode), m_engineText(engineText.isEmpty() ? message : engineText)
    {
    }
    const QString &nativeCode() const { return m_nativeCode; }
    // The database's own words.
    const QString &engineText() const { return m_engineText; }
    // True when the statement broke a unique index or primary key.
    bool isUniqueViolation() const;
    // True when the database broke the statement off to end a deadlock or a serialization
    // conflict with another seat, or found the database locked by one: running the whole
    // action again may succeed.
    bool isConflict() const;
    // True when the connection to the database server is gone (or was never there).
    bool isConnectionLost() const;
    // True when the disk of the database is full.
    bool isDiskFull() const;

private:
    QString m_nativeCode;
    QString m_engineText;
};

// A refusal about one input field. `field` names the data field (the column the data function
// checked, such as "ksrq"); each screen binds its controls to the fields they edit (bindField in
// core/ui/forms.h), so the screen that shows the message puts the cursor where the operator must
// correct it.
class FieldError : public Error {
public:
    FieldError(const QString &message, const QString &field) : Error(message), m_field(field) {}
    const QString &field() const { return m_field; }

private:
    QString m_field;
};

// A field the refusals of a data library name: the key its FieldErrors carry, the caption the
// operator knows it by and the data functions that refuse it. Each data library lists all of
// its own in one table (`refusedFields()` in its "refusedfields.h"), and its refusals take the
// keys from there; the screens' tests walk that table, so a field refused by a data function
// and bound to no control of a screen that calls it fails them.
struct RefusedField {
    QString key;
    QString caption;
    QStringList functions;
};

// The operator answered a question "no" or closed a dialog: the action ends, changes nothing
// and shows nothing (an Error with an empty message is taken the same way).
class Cancelled : public Error {
public:
    Cancelled() : Error(QString()) {}
};

} // namespace tv
