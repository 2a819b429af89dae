#pragma once
// Reservations of units: the reservation row, the unit marked reserved and the deposit booked
// as a charge document of the unit ("SF" number, one line and its summary), saved and deleted
// in one transaction each. Screens gather the typed text and call these; every refusal throws
// tv::Error (a FieldError naming the field to correct) with the message to show.
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <optional>

namespace tv::leasing {

inline const QString kDepositItem = QStringLiteral("押金");

// What the entry fields hold when "保存" is pressed.
struct ReservationForm {
    QString fjbh;
    QString fjmc;   // the unit's own name is stored
    QString ksrq;
    QString jsrq;
    QString yj;     // empty is 0
    QString tell;
    QString bz;
    QString region;
};

// Needs "新增保存" of `op`. Checks the form in the screen's order (an end before the start and
// a negative deposit are refused), then, with the unit's row locked, the unit: it must exist
// within the operator's region, must not be let, and must not be reserved already. In one
// transaction writes the reservation (with the unit's own name and region, booked `today` by
// `op`), marks the unit reserved and books the deposit under a fresh "SF" number of the unit.
// Returns the new reservation's iid.
qint64 saveReservation(const QSqlDatabase &db, ReservationForm form, const Operator &op,
                       const QDate &today = QDate::currentDate());

// Deletes a reservation with its deposit document (found by phone, booking date and unit) and
// frees the unit, in one transaction. Needs "修改删除" of `op`; a reservation outside the
// operator's region is not found. Returns false when there was no such reservation.
bool deleteReservation(const QSqlDatabase &db, qint64 iid, const Operator &op);

// The list of the screen: reservations of the operator's region (all for "管理所有区域"),
// every column of zf_ydb, identified by iid.
ListStatement reservationList(const QSqlDatabase &db, const RegionLimit &limit);
// The sum of the deposits of the reservations the operator may see.
Money reservationTotal(const QSqlDatabase &db, const RegionLimit &limit);

// Finding a unit by the beginning of its number (every unit for an empty prefix), within the
// operator's region. `only` is set when exactly one unit matches.
struct UnitSearch {
    int count = 0; // 0, 1 or 2 (meaning "more than one")
    std::optional<QSqlRecord> only;
};
UnitSearch findUnitsToReserve(const QSqlDatabase &db, const QString &prefix, const RegionLimit &limit);
// Refuses a unit that is let ("此编号已出租，不能预定！").
void checkReservable(const QSqlRecord &unit);

inline const QString kUnitLetMessage = QStringLiteral("此编号已出租，不能预定！");
inline const QString kUnitUnknownMessage = QStringLiteral("没有此编号的房间，不能预定！");

} // namespace tv::leasing
