#pragma once
// Document numbers, taken inside the saving transaction.
#include <QDate>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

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

// Whether a row still carries that charge document number: a line, a summary, a part
// payment or a refund. With `unit`, the number is one of that unit's ("SF") documents.
bool documentNumberInUse(const QSqlDatabase &db, const QString &number, const QString &unit = QString());
// Of `numbers` (charge document numbers, no unit's), those some row still carries, read in
// one statement.
QSet<QString> documentNumbersInUse(const QSqlDatabase &db, const QStringList &numbers);
// `count` charge document numbers from `first` on: consecutive, passing over those a row still
// carries. Past the day's last serial the save is refused with tv::Error.
QStringList chargeDocumentNumbersFrom(const QSqlDatabase &db, const QString &first, int count);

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

} // namespace tv
