#pragma once
// The charge store: every write action on rent, deposit, property-fee and utility lines
// (zf_fjsfmxb) and their receipt summaries (zf_fjsfhzb): saving a document, part payments,
// deposit refunds, deleting a line, marking lines paid. Each action checks the operator's
// right and region and converts and checks every typed value before its first write, then
// writes in one transaction. Amounts that move money on a stored line change relative to the
// stored value (ssje = ssje + :a), so two seats working on one line never lose each other's
// change. A refusal throws tv::Error (tv::FieldError naming the column of the field refused).
#include "billing/data/chargefilter.h"
#include "billing/data/chargekinds.h"
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/rowversion.h"

#include <QDate>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tv::billing {

// Who acts (core/data/logincontext.h).
using tv::Operator;

// Asks the operator a yes/no question; false abandons the action. The screens pass one that
// shows the question through tv::ui; without one every question is answered no.
using Confirm = std::function<bool(const QString &question)>;

// ---- What an operator saw of a line ---------------------------------------------------------

// A stored line as a dialog or a list showed it when the operator began to act on it: its
// document number, its money and every other column a dialog of the line shows or writes. An
// action that carries it is refused when any of that changed since (another seat collected,
// paid in part, refunded, marked or edited the line), so nothing read before is written over a
// later change, and no question is asked on figures the operator never saw.
struct LineVersion {
    QString zdlsh;
    Money ysfje, ssje, wsje, wtyjje, ytyjje;
    QStringList fields; // the other columns, each in one form on both engines
    bool operator==(const LineVersion &) const = default;
};
// The version of a stored line (a row of zf_fjsfmxb with every column, as chargeLine reads it).
LineVersion lineVersion(const QSqlRecord &line);

// The one stale-save refusal every editor of a stored row gives (core/data/rowversion.h).
inline const QString &kLineChangedMessage = kStaleSaveMessage;
inline const QString kLineGoneMessage = QStringLiteral("本单据已不存在，请重新查询！");

// ---- Reads ------------------------------------------------------------------------------------

// A stored line with every column, or none when no line has the number.
std::optional<QSqlRecord> chargeLine(const QSqlDatabase &db, const QString &zdlsh);
// The refunds recorded against a deposit line.
int refundCount(const QSqlDatabase &db, const QString &depositZdlsh);

// What a collect dialog takes from a chosen contract: its first unit (in entry order, or by
// unit number), where that unit's next period starts, the floor area of every unit the
// contract holds and the first unit's price per m².
struct ContractChargeBasis {
    QString fjbh, fjmc;
    QDate nextStart;
    double area = 0, price = 0;
};
ContractChargeBasis contractChargeBasis(const QSqlDatabase &db, const QString &htbh, bool unitsInEntryOrder);

// ---- Saving a document ------------------------------------------------------------------------

// New: a fresh number is taken inside the transaction. Edit: the stored line of the number
// given and its summary are updated in place with the form's fields; every column the dialog
// does not show (its id, the period and generation marks, the contract's units) stays.
// Collect: as edit, but only the collection fields come from the form (received amount, paid
// flag, dates of entry and collection, payment method, payee, invoice number, remark, region);
// the rest stays as stored. The unpaid amount is always the amount due less the received one.
enum class SaveMode { New, Edit, Collect };

// The dialog's fields as typed. Deposits use ysfje for the one amount (收款金额).
struct ChargeForm {
    QString nf, yf, zdlsh, jzrq, htbh, fkxm, sjhm, fkiid;
    QString ksrq, jsrq;        // rent and property periods
    QString ysfje, ssje, wsje; // amount due, received, unpaid
    QString skfs, sfsk, sfrq, sgdh, skr, bzsm, ssqy;
    QString fylx, syfs, sl, dj; // property: fee type, months, area, price per m²
                                // utility: fee type, -, usage, unit price
    QString scdbsl, bcdbsl, bl; // utility: previous and current reading, multiplier
};

struct SaveResult {
    QString zdlsh;
    bool edited = false; // an existing document was replaced
};

// Enters a new document. A save runs in steps (check, plan, write: billing/data/chargesave.h).
SaveResult saveCharge(const QSqlDatabase &db, ChargeKind kind, const ChargeForm &form, const Operator &op,
                      const Confirm &confirm = {}, const QDate &today = QDate::currentDate());
// Edits or collects a stored line: `read` is what the dialog read of it when it opened (the
// line of the form's document number). The save is refused with kLineChangedMessage when the
// line changed since, before any question and again on the locked line. (SaveMode::New enters
// a new document; `read` is not used.)
SaveResult saveCharge(const QSqlDatabase &db, ChargeKind kind, SaveMode mode, const LineVersion &read,
                      const ChargeForm &form, const Operator &op, const Confirm &confirm = {},
                      const QDate &today = QDate::currentDate());

// ---- Part payments --------------------------------------------------------------------------

// Records a part payment against a collected line: the amount, rounded to cents (ties to
// even), is stored in the part-payment row and moved from wsje to ssje of the line and its
// summary. `shown` is the line as the dialog showed it when it opened: when the line changed
// since (another seat paid, collected, edited it), the payment is refused (kLineChangedMessage)
// instead of recorded on figures the operator never saw. Refused at 0 or less; above the
// unpaid amount the dialog showed it asks first. Returns the row's iid.
// It runs in two steps: planPartPayment converts and checks the input and asks its question,
// without holding a lock; recordPartPayment then locks the line and checks it again.
struct PartPaymentPlan {
    ChargeKind kind = ChargeKind::Rent;
    LineVersion shown;
    QString remark;
    QDate date;
    Money amount;
};
PartPaymentPlan planPartPayment(const QSqlDatabase &db, ChargeKind kind, const LineVersion &shown,
                                const QString &amountText, const QString &remark, const QString &dateText,
                                const Operator &op, const Confirm &confirm = {});
qint64 recordPartPayment(const QSqlDatabase &db, const PartPaymentPlan &plan, const Operator &op);
qint64 addPartPayment(const QSqlDatabase &db, ChargeKind kind, const LineVersion &shown,
                      const QString &amountText, const QString &remark, const QString &dateText,
                      const Operator &op, const Confirm &confirm = {});
// Deletes a part payment and moves exactly its amount back from ssje to wsje.
void deletePartPayment(const QSqlDatabase &db, ChargeKind kind, qint64 iid, const Operator &op);
// "ssje = ssje + value, wsje = wsje - value" (sign '+'): a line or summary receiving value
// (an SQL expression) more; sign '-' gives it back. Rounded to the cent where the engine needs it.
QString receivedBy(const QSqlDatabase &db, QChar sign, const QString &value);
// The part payments of a line: sum of their amounts.
Money partPaymentSum(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh);

// ---- Deposit refunds --------------------------------------------------------------------------

struct RefundResult {
    qint64 refundId = 0;
    QString refundLine; // document number of the negative line
};
// Refunds part of a collected deposit: a row of zf_yjtkb, the amount moved from wtyjje to
// ytyjje of the deposit line, and a negative "押金" line with its summary under a new number.
// `shown` is the deposit line as the list showed it when the dialog opened; a refund over a
// line changed since is refused (kLineChangedMessage), and one beyond the amount not refunded
// that the operator saw asks first. Two steps as a part payment: planRefund checks and asks,
// recordRefund locks and checks again.
struct RefundPlan {
    LineVersion shown;
    QString remark;
    QDate date;
    Money amount;
};
RefundPlan planRefund(const QSqlDatabase &db, const LineVersion &shown, const QString &amountText,
                      const QString &remark, const QString &dateText, const Operator &op,
                      const Confirm &confirm = {});
RefundResult recordRefund(const QSqlDatabase &db, const RefundPlan &plan, const Operator &op,
                          const QDate &today = QDate::currentDate());
RefundResult refundDeposit(const QSqlDatabase &db, const LineVersion &shown, const QString &amountText,
                           const QString &remark, const QString &dateText, const Operator &op,
                           const Confirm &confirm = {}, const QDate &today = QDate::currentDate());
// Takes a refund back: the deposit line gets exactly its amount back, the negative line and
// its summary and the refund row are deleted.
void deleteRefund(const QSqlDatabase &db, qint64 refundId, const Operator &op);

// ---- Lines ------------------------------------------------------------------------------------

// Deletes a line with its summary and part payments. A deposit with refunds is refused, and
// so is a refund line (those change only through the refund list). With `read` (what the list
// showed when the operator confirmed) a line whose money changed since is refused.
void deleteLine(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh, const Operator &op,
                const std::optional<LineVersion> &read = std::nullopt);

} // namespace tv::billing
