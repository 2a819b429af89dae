#pragma once
// Letting a unit out without a contract and the bill of a let unit: the staging lines of the
// local database with their mirror rows in the main one, the settlement of a bill into one
// charge document, its void and reprint, and the cancellation of a letting. Screens gather
// the typed text and call these; each refusal throws tv::Error with the message to show.
//
// A staging line and its mirror row carry the same `lineid`, made when the line is staged:
// local iids of two workstations collide, so mirrors are found and deleted by it. Writes that
// touch both databases are writes over both databases (core/data/pairwrite.h): after a failed
// commit or a crash between the commits, the two databases agree again. Every write checks the
// operator's right and the unit's region itself and locks the unit first.
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/stated.h"
#include "leasing/data/lists.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <functional>
#include <optional>

namespace tv::leasing {

inline const QString kFree = QStringLiteral("空闲");
inline const QString kLet = QStringLiteral("已租");
inline const QString kReserved = QStringLiteral("预订");
inline const QString kRentLine = QStringLiteral("房租租金");
inline const QString kElectricity = QStringLiteral("电费");
inline const QString kWater = QStringLiteral("水费");
inline const QString kPropertyFee = QStringLiteral("物业管理费");
inline const QString kReservedNotLetMessage =
    QStringLiteral("此房间已被预订，不能出租！请先删除它的预订记录。");

// The row of the unit with that number; nothing when there is none.
std::optional<QSqlRecord> unitRow(const QSqlDatabase &db, const QString &fjbh);

// ---- Letting periods ---------------------------------------------------------------------------
enum class PriceKind { Month, Day, Year };
struct LettingPeriod {
    QDate end;
    int days = 0;
};
// The end of n periods from the start (months clamp to the month's end) and the days counted
// from start to end, both included.
LettingPeriod lettingPeriod(PriceKind kind, const QDate &start, int count);
// The rent due: n × month price, days × day price, n × year price, in cents.
Money lettingRent(PriceKind kind, int count, int days, double monthPrice, double dayPrice, double yearPrice);
// The unit's price column of a kind (yzjg, rzjg, nzjg).
QString priceColumn(PriceKind kind);
// The kind a unit is let by, from its letting type czlx: "年", "月", anything else by day.
PriceKind priceKindOf(const QString &czlx);
// The days from start to end, both included.
int daysIncluded(const QDate &start, const QDate &end);
// The unit's price of a kind; nothing for an unknown unit.
std::optional<double> unitPrice(const QSqlDatabase &db, const QString &fjbh, PriceKind kind);
// The rent offered for letting the unit: lettingRent over its prices; nothing for an unknown unit.
std::optional<Money> unitRent(const QSqlDatabase &db, const QString &fjbh, PriceKind kind, int count, int days);

// What the board checks before the letting dialog opens for a unit: a unit in the middle of
// moving out ("此房间已进入退租状态，需先进行退租结算处理"), a reserved one (kReservedNotLetMessage)
// and one already let ("此房间已租,请进行续租操作！") are refused. Nothing for an unknown unit.
struct LettingStart {
    QString fjmc, fjlx, ssqy, czlx;
    bool reserved = false;           // booked by a guest: fjydzt is not free
    bool booking = false;            // its booking row was found
    QString guestPhone, guestNote;   // of the booking
    Money guestDeposit;
};
std::optional<LettingStart> lettingStart(const QSqlDatabase &db, const QString &fjbh);

// ---- Letting a unit out -------------------------------------------------------------------------
struct LettingForm {
    QString fjbh, fjmc, fjlx, ssqy;   // set by the board
    QString zdlsh;                    // document number of the staged line
    QString sgdh;                     // manual number
    QString tenantName;
    QString tenantId;
    QString occupants;
    QString start, count, end;
    QString days;
    QString expiry;
    QString rent, discount, received;
    QString electricity, water;       // start readings
    QString note;
    PriceKind kind = PriceKind::Month;
    bool takeOverReservation = false; // the reserved guest takes the unit: its reservation goes
};
struct LettingContext {
    Operator op;
    QDate today = QDate::currentDate();
};
// Checks the form in the dialog's order (filling the defaults it gives: occupants 1, discount
// 0), converts every value, then writes in one action: the unit let to the tenant (with the
// tenant's phone), no longer of any contract, the rent line staged with its mirror, the history
// row, the tenant moved in, and, when asked, the unit's reservation removed. Needs "新增保存"
// and the unit's region. A unit that is no longer free is refused, and so is a reserved one
// (kReservedNotLetMessage) unless its reservation is taken over.
// Returns the id of the staged line once everything is committed. The steps (check, plan,
// write) are in lettingsave.h.
QString saveLetting(const QSqlDatabase &db, const QSqlDatabase &local, LettingForm &form,
                    const LettingContext &ctx);

// The start readings offered for a new letting: the current reading of the unit's last settled
// line of the utility not after the year, "0" without such lines, empty when they all lie later.
QString startReading(const QSqlDatabase &db, const QString &fjbh, const QString &utility, int year);

// ---- Cancelling a letting ------------------------------------------------------------------------
// Only the administrator (isAdmin), in the unit's region. Refuses a free unit ("此编号是空闲状态，
// 不用取消！"), a unit let by a contract in force and a reserved one. In one action removes what
// the letting left unsettled: every staged line of the unit (the local lines of this
// workstation and the mirror rows) and its history row; moves the tenant (by id) out unless the
// tenant still rents another unit, and frees the unit. Settled documents stay.
void cancelLetting(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh, const Operator &op,
                   const QDate &today = QDate::currentDate());

// ---- Staging lines ----------------------------------------------------------------------------------
struct StagedLine {
    qint64 iid = 0;
    QString lineid, zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc;
    double scdbsl = 0, bcdbsl = 0, scsbsl = 0, bcsbsl = 0, sl = 0, dj = 0; // readings, quantity, price
    Money ysfje, zkje, ssje;
    QString czy;
    QDate jzrq;
    int nf = 0, yf = 0;
    qint64 fkiid = 0;
    QString fkxm, ssqy, sjhm, tzbz;
};
// The unit's staged lines on this workstation, in iid order. Every read of the staged lines
// (these, stagedLineList, billReceipt) first settles a write over both databases left pending
// (settlePending, core/data/pairwrite.h), so that it never shows or bills a line whose main
// half did not commit; it throws kUnsettledMessage while one cannot be settled yet.
QList<StagedLine> stagedLines(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh);
Money stagedTotal(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh);

// What the cashier's input panels hold when "保存>>" is pressed.
struct CashierLineForm {
    QString item;
    bool metered = false;                          // psdf shown
    QString sgdh, price, quantity, amount, nf, yf;
    QString previous, current, usage; // of a metered item
};
struct CashierUnit {
    QString fjbh, fjmc, fjlx, ssqy;
    qint64 fkiid = 0;
};
// Checks the panel in the cashier's order, converts, and stages the line with its mirror
// under a fresh "SF" number of the unit. Needs "新增保存" and the unit's region. Returns the
// staged line.
StagedLine addCashierLine(const QSqlDatabase &db, const QSqlDatabase &local, const CashierUnit &unit,
                          CashierLineForm form, const Operator &op,
                          const QDate &today = QDate::currentDate());
// Removes a staged line and its mirror (a line whose mirror is gone is still removed). Needs
// "修改删除" and the unit's region.
void deleteStagedLine(const QSqlDatabase &db, const QSqlDatabase &local, qint64 localIid, const Operator &op);

// ---- Amounts of the cashier ------------------------------------------------------------------------
// Figures computed as the operator types: nullopt when either field is empty or not a number
// (the figure is left as it is), an empty text when the figure would be refused on saving (a
// field or the result beyond what its field takes: the figure shows nothing).
// The amount of a price and a quantity (or usage): price × quantity rounded once to cents, as
// the line will keep it.
std::optional<QString> liveProduct(const QString &price, const QString &quantity);
// Two amounts less one another, exactly (received = due − discount, change = cash − received).
std::optional<QString> liveAmountDifference(const QString &a, const QString &b);
// Two meter readings less one another (the usage), as the shortest text.
std::optional<QString> liveDifference(const QString &a, const QString &b);
// The previous reading of a metered item: the current reading of the unit's last settled line
// of the utility not after the year (with its price), the unit's start reading when there is
// none, nothing when they all lie in later years.
struct PreviousReading {
    QString reading;
    std::optional<QString> price; // set only from a settled line
};
// What choosing a non-metered item puts into the panel: its price, and for the property fee
// charged by area (setting strmj "是") the unit's area as quantity with area × price (rounded
// once to cents) as amount.
struct ItemFill {
    QString price;
    std::optional<QString> quantity, amount;
};
ItemFill itemFill(const QSqlDatabase &db, const QString &fjbh, const QString &item, bool feeByArea);
PreviousReading previousReading(const QSqlDatabase &db, const QString &fjbh, const QString &utility,
                                int year);

// ---- The cashier's lists -------------------------------------------------------------------------------
// The unit's staged lines on this workstation (local database); of one utility when given.
// Settles first, as stagedLines does.
LeasingList stagedLineList(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh,
                           const std::optional<QString> &utility = std::nullopt);
// The settled lines of the unit and tenant; with both dates, those charged from `from` to `to`.
LeasingList settledLineList(const QString &fjbh, qint64 fkiid, const QDate &from = {}, const QDate &to = {});
// The settled lines of one utility of the unit and tenant, of the year and month when given, by month.
LeasingList utilityLineList(const QString &fjbh, qint64 fkiid, const QString &utility, std::optional<int> year,
                            std::optional<int> month);
// The deposit of the unit's booking; nothing without one.
std::optional<Money> bookingDeposit(const QSqlDatabase &db, const QString &fjbh);

// ---- Settlement ---------------------------------------------------------------------------------------
struct SettlementForm {
    QString due, discount, received;
};
struct SettlementResult {
    QString zdlsh;
    QString sgdh; // the last line's manual number
    bool unitFreed = false;
};
// The bill the settlement dialog states ("应收金额"): the unit's staged lines on this workstation,
// how many of them still have their mirror in the main database (another seat's arrears
// deletion takes the mirror), and their total (core/data/stated.h).
struct BillFigures {
    static constexpr StatedSite site = StatedSite::Settlement;
    QString fjbh;
    int lines = 0;
    int mirrors = 0;
    Money due;
    bool operator==(const BillFigures &) const = default;
};
BillFigures billFigures(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh);
// Writes the unit's staged bill as one charge document (a line per staged line, one summary)
// under the first line's number (the next free one when another document took it), removes
// the mirror of every settled line and, for a bill holding a move-out line, frees the unit;
// and the staged lines go, all as one write over both databases. Needs "新增保存" and the unit's
// region. Refuses an empty bill ("没有收费记录要结算！"), an empty due or received amount; an
// empty discount is 0 and then received = due. `shown` is the bill the dialog stated
// (billFigures): when the bill holds other lines or mirrors once the unit is locked, nothing is
// written (kStatedChangedMessage).
SettlementResult settleBill(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh,
                            const BillFigures &shown, SettlementForm form, const Operator &op,
                            const QDate &today = QDate::currentDate());

// Voids a settled document of the unit (lines and summary) in one transaction; needs "修改删除"
// and the document's region.
void voidDocument(const QSqlDatabase &db, const QString &zdlsh, const QString &fjbh, const Operator &op);

// ---- Receipts ----------------------------------------------------------------------------------------
struct ReceiptLine {
    QString fymc;
    double dj = 0, sl = 0;
    Money ssje;
    double scsbsl = 0, bcsbsl = 0, scdbsl = 0, bcdbsl = 0;
};
struct Receipt {
    QString company, fjbh, fjmc, fkxm, period, due, discount, received, sgdh, operatorCode, remark;
    QString phone, address, notes;
    int leftMargin = 0; // mm
    QList<ReceiptLine> lines;
};
// The receipt of a bill being settled: the unit's staged lines, the dialog's amounts.
Receipt billReceipt(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh,
                    const SettlementForm &amounts, const QString &remark, const QString &operatorCode,
                    bool lastVoucher);
// The receipt of a settled document, from its own lines and summary (never the staging table
// or the unit's current tenant): due, discount, received and tenant as the summary holds
// them (without a summary: due and received the sum of the lines); the first line's voucher.
Receipt documentReceipt(const QSqlDatabase &db, const QString &zdlsh, const QString &fjbh,
                        const QString &operatorCode);
// Fills the company lines and margin from the print settings.
void addPrintSettings(const QSqlDatabase &db, Receipt &r);

} // namespace tv::leasing
