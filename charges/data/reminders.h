#pragma once
// Receivable reminders and the rent-due alarms: the unpaid receivable lines up to the current
// period (year and month compared as one period), their totals, the reminder texts per
// contract, the SMS queue x_dxb of the local database, and the let units whose alarm date has
// come. Contacts are looked up by tenant id. No widgets; refusals throw tv::Error.
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tv::charges {

// A list's conditions: "from <table> where ..." and its parameters.
struct ListQuery {
    QString fromWhere;
    Params params;
};

// The name a receivable line's charge goes by, as the notices print it: an other charge
// (fee type "其它") by its item name, kept in its remark bzsm; every other line by its fee type.
QString chargeName(const QString &fylx, const QString &bzsm);
// The output column of the unpaid lists that holds chargeName() of each line.
inline const QString kChargeNameColumn = QStringLiteral("tv_fymc");

// Unpaid lines (sfsk "否") of the period of `today` or an earlier one, within the region limit:
// every column of the line and its charge name (kChargeNameColumn); listed in kUnpaidOrder.
ListStatement unpaidReceivables(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit);
inline const QString kUnpaidOrder = QStringLiteral("htbh, fjbh");
// The total of the listed lines' receivable amounts (ysfje), or of what they still owe (wsje).
enum class UnpaidAmount { Receivable, Owed };
Money unpaidTotal(const ListStatement &q, UnpaidAmount amount = UnpaidAmount::Receivable);

// Let units (fjzt "已租") whose alarm date yjrq has come, within the region limit; listed in
// kAlarmOrder.
ListStatement rentAlarms(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit);
inline const QString kAlarmOrder = QStringLiteral("fjbh");
// The tenants of the first `count` units of that list, in its order: name as the unit holds it,
// mobile from the tenant register by the unit's tenant id ("" when none).
struct Recipient {
    QString name, mobile;
};
QList<Recipient> rentAlarmRecipients(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit,
                                     int count);

// One reminder: a contract, its tenant and what the contract's listed lines still owe.
struct Reminder {
    QString htbh, name, mobile;
    Money amount;
    QString text;
};
// "您好，您有:" + amount + "元金额没有缴纳，请及时缴费！" + signature.
QString oneReminderText(Money amount, const QString &signature);
// "您好:" + name + " 您有:" + amount + "元金额没有缴纳，请及时缴费！" + signature.
QString allReminderText(const QString &name, Money amount, const QString &signature);
// The amount as the messages write it: no thousands separators, no trailing zeros.
QString amountText(Money amount);

// The reminders of the listed lines, one per contract in contract order; with `htbh` only that
// contract's. The amount is what the lines still owe (wsje, or ysfje where a line has none);
// the addressee is the contract's tenant (name from the contract, mobile from the tenant
// register by the contract's tenant id). Each text ends with `signature` (the SMS signature).
QList<Reminder> reminders(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit,
                          const QString &signature, const QString &htbh = QString(),
                          bool oneRecordText = false);

// The SMS queue: emptied, filled with the reminders and read back in order, in one
// transaction on the local database.
QList<Reminder> queueReminders(const QSqlDatabase &local, const QList<Reminder> &list);

// A number the reminders go to: exactly 11 digits.
bool isReminderMobile(const QString &mobile);

// The tenant's contact numbers by id: telephone and mobile ("" when none).
struct Contact {
    QString phone, mobile;
};
Contact tenantContact(const QSqlDatabase &db, qint64 tenantId);

// Whether the operator may open a screen behind the menu item `item` (a row of yhqxb).
bool entryGranted(const QSqlDatabase &db, const QString &userCode, const QString &item);

// The counts a batch of messages ends with.
struct SendCounts {
    int sent = 0, failed = 0, skipped = 0;
    bool cancelled = false;
};
QString sendReport(const SendCounts &c);

// The menu items that grant the reminders and alarms, and the arrears (the cashier's lines).
inline const QString kReminderEntry = QStringLiteral("s_bjxx");
inline const QString kArrearsEntry = QStringLiteral("s_czxzgl");
inline const QString kNoEntryMessage = QStringLiteral("您没有此操作权限");

} // namespace tv::charges
