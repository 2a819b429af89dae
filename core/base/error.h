#pragma once
// The error every data function throws: it carries the message to show the operator.
#include <QString>
#include <stdexcept>

namespace tv {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A failure reported by the database; the message is the database's own text.
class DbError : public Error {
public:
    DbError(const QString &message, const QString &nativeCode = {}) : Error(message), m_nativeCode(nativeCode)
    {
    }
    const QString &nativeCode() const { return m_nativeCode; }
    // True when the statement broke a unique index or primary key.
    bool isUniqueViolation() const;
    // True when the database broke the statement off to end a deadlock or a serialization
    // conflict with another seat, or found the database locked by one: running the whole
    // action again may succeed.
    bool isConflict() const;

private:
    QString m_nativeCode;
};

// A refusal about one input field; `field` names the control to focus (its object name), so
// the screen that shows the message puts the cursor where the operator must correct it.
class FieldError : public Error {
public:
    FieldError(const QString &message, const QString &field) : Error(message), m_field(field) {}
    const QString &field() const { return m_field; }

private:
    QString m_field;
};

// The operator answered a question "no" or closed a dialog: the action ends, changes nothing
// and shows nothing (an Error with an empty message is taken the same way).
class Cancelled : public Error {
public:
    Cancelled() : Error(QString()) {}
};

} // namespace tv
