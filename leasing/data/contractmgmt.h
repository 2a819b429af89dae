#pragma once
// The contract register as data: the search of the management list, the lower pages of one
// contract with their totals, the attachments kept with a stored contract, and the operations
// that end or undo a contract (deletion, termination, the admin deletions of its charge lines
// and inspection records). Each operation that writes runs in one transaction and throws
// tv::Error with the message to show.
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/stated.h"
#include "leasing/data/contractdata.h"
#include "leasing/data/lists.h"
#include "registry/data/unitdata.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tv::leasing {

// ---- The contract list -------------------------------------------------------------------------
struct ContractFilter {
    QString khxm;     // customer name, prefix (empty: every name, but never a missing one)
    QString htbh;     // contract number, prefix (empty: no condition)
    QString status;   // "所有": no condition; any other text, also empty, must equal htzt
    QString region;   // "管理所有区域": no condition
    QString from, to; // signing dates as typed ("yyyy-MM-dd"), empty: no bound
};
// The list's statement. A region-limited operator sees only his region whatever is typed.
// A date that does not parse throws tv::Error naming the field.
LeasingList contractList(const ContractFilter &f, const RegionLimit &limit);
// The list's order (the grid adds the key).
inline const QString kContractListOrder = QStringLiteral("drq, htbh");

// ---- The pages under the list ------------------------------------------------------------------
enum class ContractPage { Units, Rent, Deposit, Utilities, PropertyFees, Other, Files };
// The fee types (fylx) a charge page shows; empty for the units and files pages.
const QStringList &pageFeeTypes(ContractPage page);
// The rows of a page for one contract number.
LeasingList pageRows(ContractPage page, const QString &htbh);
struct PageTotals {
    Money ysfje, ssje, wsje;
};
// Sums of the page's charge lines (one aggregate over the same conditions).
PageTotals pageTotals(const QSqlDatabase &db, ContractPage page, const QString &htbh);

// ---- One contract ------------------------------------------------------------------------------
struct ContractKeys {
    QString djh, htbh, khxm, khbh, ssqy, htzt;
};
std::optional<ContractKeys> contractKeys(const QSqlDatabase &db, const QString &djh);

// What a deletion takes with it that holds money: charge lines with money received (marked
// paid or part paid) and deposit refunds, under the contract number the questions name. The
// questions before a deletion state it; deleteContract takes it back (core/data/stated.h).
struct DeletionImpact {
    static constexpr StatedSite site = StatedSite::ContractDeletion;
    QString htbh;
    int paidLines = 0;
    int refunds = 0;
    bool holdsMoney() const { return paidLines > 0 || refunds > 0; }
    bool operator==(const DeletionImpact &) const = default;
};
// What deleting the contract of that internal number would take with it (nothing, and no
// number, when it is gone).
DeletionImpact deletionImpact(const QSqlDatabase &db, const QString &djh);
// The question asked before such a deletion.
QString deletionQuestion(const DeletionImpact &impact);
// The first question before a contract is deleted, naming it by number and tenant.
QString contractDeletionQuestion(const QString &htbh, const QString &khxm);

// Deletes the contract of that internal number with its deposit refunds, inspection records,
// unit rows, attachments, charge lines and summaries and recurring fee lines; its units become
// free; its tenant moves out unless another contract in force or a let unit still holds him.
// Needs "修改删除"; refuses a contract outside the operator's region. Part payments and refunds
// of its lines go with them. Only units still let under the contract are freed. Nothing happens
// when it is gone already. `shown` is what the questions stated (deletionImpact): when the
// locked contract holds other figures or another number, nothing is deleted
// (kStatedChangedMessage).
void deleteContract(const QSqlDatabase &db, const QString &djh, const DeletionImpact &shown, const Operator &op);

// What the question before a termination names: the contract's number and its state.
struct TerminationFigures {
    static constexpr StatedSite site = StatedSite::ContractTermination;
    QString htbh;
    QString htzt;
    bool operator==(const TerminationFigures &) const = default;
};
// Those of the contract of that internal number (empty when it is gone).
TerminationFigures terminationFigures(const QSqlDatabase &db, const QString &djh);
QString terminationQuestion(const TerminationFigures &f);
// Marks the contract "终止" and frees its units (tenant, dates and meter readings cleared);
// the tenant moves out as above. Charge lines, fee lines, unit rows, attachments and
// inspection records stay. Needs "终止合同" and the contract's region; only units still let
// under the contract are freed. Refused when the contract is gone ("此合同已不存在！") or its
// number or state is no longer what the question named (`shown`, kStatedChangedMessage).
void terminateContract(const QSqlDatabase &db, const QString &djh, const TerminationFigures &shown,
                       const Operator &op);

// The admin deletions, for the operator "admin" only (any letter case; others are refused
// with "您不是admin操作员，没有此功能！"). Charge lines and summaries of the contract number:
// all, or only those with no money received. Inspection records of the internal number: all,
// or only those not done. Part payments and refunds of deleted lines go with them. Return the
// number of rows deleted.
int deleteContractCharges(const QSqlDatabase &db, const QString &htbh, bool onlyUnpaid, const Operator &op);
// What those deletions would take now: the charge lines, the inspection records.
int contractChargeCount(const QSqlDatabase &db, const QString &htbh, bool onlyUnpaid);
int contractInspectionCount(const QSqlDatabase &db, const QString &djh, bool onlyUndone);
int deleteContractInspections(const QSqlDatabase &db, const QString &djh, bool onlyUndone,
                              const Operator &op);
QString notAdminMessage();

// ---- Attachments of a stored contract ----------------------------------------------------------
LeasingList contractAttachments(const QString &htbh);
// Stores an attachment with the contract (its htbh and djh as given): "新增保存" and the
// contract's region.
qint64 addContractAttachment(const QSqlDatabase &db, const Attachment &a, const Operator &op);
// Deletes one: "修改删除" and the contract's region.
void deleteContractAttachment(const QSqlDatabase &db, qint64 iid, const Operator &op);
std::optional<Attachment> contractAttachment(const QSqlDatabase &db, qint64 iid);

} // namespace tv::leasing
