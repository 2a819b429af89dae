#pragma once
// Shared helpers: document numbers, amounts in Chinese capitals, rounding, numeric fields.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QValidator>
#include <functional>

class QLineEdit;

namespace tv {

// Document numbers: prefix + yymmdd + the operator's three-character user id + a serial.
// Each returns the number after the highest stored one of the same prefix (and unit, for
// "SF"), never below `minSerial`. A serial past its width is refused with tv::Error.
QString NextContractAutoNumber(const QSqlDatabase &db, const QString &userId,
                               const QDate &today = QDate::currentDate(), int minSerial = 1);
QString NextChargeDocumentNumber(const QSqlDatabase &db, const QString &userId,
                                 const QDate &today = QDate::currentDate(), int minSerial = 1);
QString NextRoomChargeDocumentNumber(const QSqlDatabase &db, const QString &unitNumber, const QString &userId,
                                     const QDate &today = QDate::currentDate(), int minSerial = 1);

// The serial part of a document number (0 when it holds none).
int documentSerial(const QString &number, int width);

// Saves a document under a fresh number inside the caller's transaction (one is opened when
// none is): `next(minSerial)` proposes a number, `save(number)` writes the document (it may
// open its own Transaction). When the unique index rejects the number because another seat
// took it, the attempt is undone to a savepoint (the caller's transaction goes on) and
// retried with the number after the one now stored; a rejection by another unique key is
// passed on as it is. After `attempts` collisions the save is refused with tv::Error.
// Returns the number used.
QString saveWithDocumentNumber(const QSqlDatabase &db, const std::function<QString(int minSerial)> &next,
                               const std::function<void(const QString &number)> &save, int attempts = 50);

// An amount in Chinese capital numerals: "壹仟伍佰元整".
QString AmountToChineseCapitals(const QString &amountText);
// A stored amount: written with at most two decimals first.
QString AmountToChineseCapitals(double amount);

// Rounds half to even on value × 10^decimals computed in long double.
double RoundTo(int decimals, double value);

// Amount fields: "-", ".", digits (and Escape for the other filter). As validators they also
// filter pasted text.
bool NumericKeyFilter(QChar &key);
bool NumericKeyFilterWithEscape(QChar &key);

class NumericFilterValidator : public QValidator {
    Q_OBJECT
public:
    explicit NumericFilterValidator(QObject *parent = nullptr) : QValidator(parent) {}
    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

// Installs the filter on an edit field (amount, area and meter fields; password fields).
void installNumericFilter(QLineEdit *edit);
void installNumericFilterWithEscape(QLineEdit *edit);

// Parsing typed numbers and dates with fixed formats (C locale, "yyyy-MM-dd").
// Empty text gives 0 / a null date; text that does not parse gives ok = false.
double parseAmount(const QString &text, bool *ok);
QDate parseDate(const QString &text, bool *ok);
QString formatDate(const QDate &d);
// An amount as text with up to 15 significant digits.
QString formatAmount(double v);

} // namespace tv
