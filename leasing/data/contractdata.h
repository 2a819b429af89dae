#pragma once
// Lease contracts as data: the editor's staging of units and attachments in the local
// database, the amounts derived from the yearly rents, the recurring fee lines (zf_myysb),
// and the save that writes a contract with its units, attachments, unit states, tenant,
// receivable schedule and inspection plan in one transaction. Screens gather the typed text
// and call these; each refusal throws tv::Error with the message to show.
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/rowversion.h"
#include "leasing/data/lists.h"
#include "leasing/data/refusedfields.h"

#include <QByteArray>
#include <QDate>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace tv::leasing {

inline const QString kEffective = QStringLiteral("生效");
inline const QString kEnded = QStringLiteral("终止");
inline const QString kRent = QStringLiteral("租金");
inline const QString kDeposit = QStringLiteral("押金");
inline const QString kYes = QStringLiteral("是");
inline const QString kNo = QStringLiteral("否");

// The condition that a charge line (zf_fjsfmxb, or the alias given) is not a deposit refund.
// A refund is a 押金 line of its own with the amount paid back as a negative received amount,
// named by its refund row (zf_yjtkb.yjbh); it is money the tenant got back, never money paid.
QString notARefund(const QString &line = QStringLiteral("zf_fjsfmxb"));

// ---- The editor's fields, as typed ----------------------------------------------------------
struct ContractForm {
    QString htbh;                // contract number
    QString drq;                 // signing date
    QString djh;                 // internal number
    QString khbh;                // tenant id
    QString khxm;                // tenant name
    QString khdh;                // phone
    QString yfs;                 // term in months
    QString ksrq;                // start
    QString jsrq;                // end
    QString yzj;                 // monthly rent
    std::array<QString, 10> zje; // the ten yearly rents
    QString htzje;               // total
    QString mpfzj;               // rent per m² and day
    QString nzzl;                // growth rate
    QString yjje;                // deposit
    QString firstr, twor;        // first and second rent
    QString zqyf;                // cycle
    QString xjrq;                // inspection date
    QString ywy;                 // salesman
    QString ssqy;                // region
    QString htzt;                // state
    QString bzsm;                // remark
};

// The amount calculation of the editor: the total is the exact sum of the ten yearly rents
// rounded to whole yuan (half to even); empty amounts become "0", an empty term "12", an empty end date the start
// plus a year less a day; with `autoAmounts` the monthly rent is total / term and the rate per
// m² and day total / (area × days), each rounded once. A yearly rent that is not a number throws tv::Error
// naming the field (nothing changed).
void computeAmounts(ContractForm &f, double stagedArea, bool autoAmounts,
                    const QDate &today = QDate::currentDate());
// The end of a term: start plus the months less one day (month ends clamp).
QDate endFromTerm(const QDate &start, int months);
// Rate per m² and day: total / (area × days from start to end, both counted), two decimals;
// nullopt when it cannot be worked out (no area, no dates).
std::optional<double> areaRate(Money total, double area, const QDate &start, const QDate &end);
// The captions of the yearly rent fields, in order ("第一年租金" ...).
const QStringList &yearlyRentCaptions();

// ---- Staging in the local database ------------------------------------------------------------
struct StagedUnit {
    qint64 iid = 0;
    QString ssqy, fjbh, fjmc, fjlx;
    double fjmj = 0;
    QString fjzxqk, fjsb, fjyt;
    int bjts = 0;
    QString yzxm, yzdh, bzsm;
};
struct Attachment {
    qint64 iid = 0;
    QString htbh, djh;
    QByteArray tp;
    QString wjm, kzm, wjpath, bzsm;
    QDate drq;
};

// The attachment of the current row of a query over zf_htfjb (main or staged).
Attachment attachmentOf(const Query &q);

// Empties the local staging of units and attachments.
void clearStaging(const QSqlDatabase &local);
// Stages a unit row of zf_fjb; false (nothing staged) when that unit number is staged already.
bool stageUnit(const QSqlDatabase &local, const QSqlRecord &unit, const QString &djh, const QString &htbh);
void unstageUnit(const QSqlDatabase &local, qint64 iid);
QList<StagedUnit> stagedUnits(const QSqlDatabase &local); // in staging order
double stagedArea(const QSqlDatabase &local);
// The staged unit numbers joined by ";".
QString unitListText(const QList<StagedUnit> &units);

// An attachment from a file: the bytes, the name typed (without extension), the file's
// extension with its dot, a description. Refuses a missing file with "请选择文件".
Attachment attachmentFromFile(const QString &path, const QString &name, const QString &description,
                              const QString &htbh, const QString &djh,
                              const QDate &today = QDate::currentDate());
// Writes or removes an attachment row of zf_htfjb: the local staging table, or (the same
// columns) the main database's table of stored contracts.
qint64 stageAttachment(const QSqlDatabase &db, const Attachment &a);
void unstageAttachment(const QSqlDatabase &db, qint64 iid);
QList<Attachment> stagedAttachments(const QSqlDatabase &local);
std::optional<Attachment> stagedAttachment(const QSqlDatabase &local, qint64 iid);

// Refills the staging from a stored contract (units from zf_htfjbr, attachments with their
// descriptions from zf_htfjb) for an edit. The contract row, or nothing when it is gone. `read`
// takes the contract's version (its row, fee lines, units and attachments: EditedRow::Contract),
// read before the rows, which the editor carries to its fee-line writes and its save.
std::optional<QSqlRecord> stageStoredContract(const QSqlDatabase &db, const QSqlDatabase &local,
                                              const QString &djh, RowVersion *read = nullptr);

// ---- Attachments written out ------------------------------------------------------------------
// A file name reduced to its last path component, without characters a file name cannot
// hold; never empty, never "." or "..".
QString safeFileName(const QString &name);
// Whether a file of this extension (".pdf") is opened with its program: documents and
// pictures; other files are offered for download instead.
bool opensWithProgram(const QString &extension);
// Writes the bytes into `folder` under the reduced name + extension; returns the path.
// Throws tv::Error("文件打开失败！") when it cannot.
QString writeAttachmentInto(const QString &folder, const Attachment &a);
// Writes the bytes to the chosen path (the extension appended when missing); returns it.
// Throws tv::Error("下载文件失败！") when it cannot.
QString downloadAttachment(const QString &path, const Attachment &a);

// ---- Fee lines ----------------------------------------------------------------------------------
struct FeeLine {
    qint64 iid = 0;
    QString djh, htbh, fymc;
    Money je;
    int zqyf = 0;
    QDate ksrq, jsrq;
    QString bzsm;
};
// The fields a refusal about a fee line names (refusedfields.h).
using fields::kFeeLineAmount;
using fields::kFeeLineCycle;
using fields::kFeeLineEnd;
using fields::kFeeLineName;
using fields::kFeeLineStart;
// The fee names offered: the charge items in catalogue order without the metered ones.
QStringList feeNames(const QSqlDatabase &db);
// The unit price of a charge item as text ("8"); empty when the name is not in the catalogue.
QString feePrice(const QSqlDatabase &db, const QString &name);
// Converts and checks a fee line as typed (name, cycle, dates in that order, then the amount
// and cycle values). An empty amount is 0; an end before the start is refused (FieldError on
// kFeeLineEnd).
FeeLine checkFeeLine(const QString &name, const QString &amount, const QString &cycle, const QString &start,
                     const QString &end, const QString &remark);
// Fee-line writes check the operator: a line of a stored contract needs "修改删除" and the
// contract's region, one of a contract being entered "新增保存". A line of a stored contract is
// written from the contract's editor: `contract` is the contract as the editor read it
// (stageStoredContract), and the write is refused with kStaleSaveMessage when another seat
// changed the contract since (or when none is given); after the write it holds the contract as
// the write left it, so the editor's next write and its save go on from there.
// Replaces the contract's line of that name (one transaction).
void saveFeeLine(const QSqlDatabase &db, FeeLine line, const Operator &op, RowVersion *contract = nullptr);
// Changes a line in place (the dialog's "确定"). A name another line of the contract has is
// refused (FieldError on kFeeLineName, duplicateFeeNameRefusal).
void updateFeeLine(const QSqlDatabase &db, qint64 iid, const FeeLine &line, const Operator &op,
                   RowVersion *contract = nullptr);
QString duplicateFeeNameRefusal(const QString &name);
// Deletes a line and the contract's open generated receivables of its fee; paid ones stay.
void deleteFeeLine(const QSqlDatabase &db, qint64 iid, const QString &htbh, const Operator &op,
                   RowVersion *contract = nullptr);
QList<FeeLine> feeLines(const QSqlDatabase &db, const QString &djh);

// ---- The editor's lists ------------------------------------------------------------------------
// The staged units and attachments (local database), the fee lines of the contract's internal
// number by name, and the salesmen's names offered.
LeasingList stagedUnitList();
LeasingList stagedAttachmentList();
LeasingList feeLineList(const QString &djh);
QStringList salesmen(const QSqlDatabase &db);

// ---- The save ----------------------------------------------------------------------------------
struct SaveContext {
    bool newMode = true;          // a new contract: an existing number is refused
    bool autoAmounts = true;      // setting straujs
    bool planInspections = false; // setting s_scxj
    // Who saves: a new contract needs "新增保存", an edit "修改删除"; the contract's region,
    // the region a stored contract had and every unit's region must be the operator's. Its
    // code is written as czy, its id is part of the document numbers.
    Operator op;
    QDate today = QDate::currentDate();
    // Asked before anything is written when the term or a fee line spans more than 50 years;
    // false cancels. Without it the save goes on.
    std::function<bool(const QString &question)> confirm;
    // The contract as the editor read it (stageStoredContract), with the fee lines and units as
    // its own writes left them. An edit is refused with kStaleSaveMessage when another seat
    // changed any of it since (or when none is given); a save that writes leaves here the
    // contract as written, so the editor's next save goes on from there.
    RowVersion *read = nullptr;
};
enum class SaveResult { Added, Changed, Cancelled };

// Checks the form in the editor's order (the amount calculation runs between, and its results
// are left in `form`), converts every field, then writes in one transaction: the contract, its
// units (units taken out of it are released), attachments, unit states, the tenant moved in,
// the fee lines' contract number, the receivable schedule and, when asked, the inspection
// plan. Added when no contract of that number was stored before, Changed otherwise. The steps
// (check, lock, plan, write) are in contractsave.h.
SaveResult saveContract(const QSqlDatabase &db, ContractForm &form, const QList<StagedUnit> &units,
                        const QList<Attachment> &attachments, const SaveContext &ctx);

// The question asked before a very long term is saved.
QString longTermQuestion();

// ---- Charge lines of a contract --------------------------------------------------------------
// Locks, in the one lock order, the rows a write to a contract changes: the units it has, had
// or is given (`unitNumbers`), the contract rows of the internal number and of the numbers,
// their charge lines and summaries and the part payments and refunds hanging on those lines.
// Called first inside the write's transaction (a no-op on SQLite).
void lockContractRows(const QSqlDatabase &db, const QString &djh, const QStringList &numbers,
                      const QStringList &unitNumbers = {});
// Deletes the charge lines `where` selects (a condition on zf_fjsfmxb of the program's own,
// values bound through `params`) with their summaries, part payments and refunds. Returns the
// number of lines deleted.
int deleteChargeLines(const QSqlDatabase &db, const QString &where, const Params &params);

// ---- The receivable schedule and the inspection plan (inside the save's transaction) ---------
struct ScheduleInput {
    QString htbh, djh, khxm, khdh, ssqy, cycleText;
    qint64 khbh = 0;
    QStringList otherNumbers; // earlier numbers of the same contract, whose open lines go too
    QDate signing, start, end; // signing day and term
    Money total, deposit;
    bool effective = true;
    QString unitList;
    QString operatorCode, operatorId;
    QDate today = QDate::currentDate();
};
// Brings the contract's lines to its fee lines: every period of a fee line has one line, found
// by fee and period (year and month, or first day) however it was written or collected; a
// collected one stays as it is, an open one is changed in place, a missing one is added.
// Open lines the schedule wrote for periods it no longer has go. The deposit is booked when
// the contract has none (an open one follows the amount), and the latest open rent period
// balances the contract total against every other rent line within the term (a shortfall is
// refused with tv::Error); rent lines outside the term stay as they are. Returns the number of
// lines added. The steps (plan, write) are in schedulegen.h.
int generateSchedule(const QSqlDatabase &db, const ScheduleInput &in);
// One open inspection record per unit of the contract and month of the term; a month that
// was inspected stays as it is. Returns the number of records written.
int planInspections(const QSqlDatabase &db, const QString &htbh, const QString &djh, const QDate &start,
                    const QDate &end, const QString &ssqy, const QString &unitList);

} // namespace tv::leasing
