#pragma once
// The pieces the letting, cashier and settlement data files share: typed values converted (a
// refusal is a FieldError naming the column), staging lines in the local database and their
// mirror rows, the unit's lock and the tenant moved out.
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/pairwrite.h"
#include "leasing/data/letting.h"

#include <QDate>
#include <QString>
#include <optional>

namespace tv::leasing::lettingrows {

QString notANumber(const QString &caption);
QString notADate(const QString &caption);
// Typed values; text that is not one is refused with a FieldError on `field`.
double number(const QString &text, const QString &caption, const QString &field);
// A typed amount, in whole cents (more decimals are rounded by the one rule).
Money amount(const QString &text, const QString &caption, const QString &field);
int integer(const QString &text, const QString &message, const QString &field);
QDate date(const QString &text, const QString &message, const QString &field);
// An empty text is refused with `message`.
void require(const QString &text, const QString &message, const QString &field);

inline const QString kContractInForce = QStringLiteral("生效");

// A fresh id shared by a staging line and its mirror row.
QString newLineId();
// The tenant's mobile number (the phone when no mobile is stored), by id.
QString tenantPhone(const QSqlDatabase &db, qint64 fkiid);
// The staging line in the local database; returns its iid.
qint64 insertLocalLine(LocalHalf &local, const StagedLine &l);
// The mirror row of a staging line in the main database (`bdiid` the local iid).
void insertMirror(const QSqlDatabase &db, const StagedLine &l, qint64 bdiid);
StagedLine lineFrom(const Query &q);
// The unit's staging lines as the local database holds them now (no pending half settled: for
// reads inside a write over both databases).
QList<StagedLine> localStagedLines(const QSqlDatabase &local, const QString &fjbh);
// Locks the unit (units come first in the one lock order) and reads its region; nothing when
// the unit does not exist.
std::optional<QString> lockUnitRegion(const QSqlDatabase &db, const QString &fjbh);
// The tenant of a unit being freed moves out, unless the tenant still rents another unit (let,
// or under a contract in force): then the tenant stays in, registered at a unit still let.
// The tenant's row is locked first, so two units of one tenant freed at once see each other.
void moveOutUnlessRenting(const QSqlDatabase &db, qint64 tenantId, const QString &freed);

} // namespace tv::leasing::lettingrows
