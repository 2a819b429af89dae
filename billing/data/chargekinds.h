#pragma once
// The kinds of charge lines (zf_fjsfmxb) and what each kind is: its fee types, its tables,
// the screens and dialogs that show it, the templates that print it and the rules its
// documents follow. Every place that treats the kinds differently reads it here.
#include <QString>
#include <QStringList>

namespace tv::billing {

inline const QString kFeeRent = QStringLiteral("租金");
inline const QString kFeeDeposit = QStringLiteral("押金");
inline const QString kFeeProperty = QStringLiteral("物业管理费");
inline const QString kFeeAircon = QStringLiteral("空调费");
inline const QString kFeeHeating = QStringLiteral("暖气费");
inline const QString kFeeOther = QStringLiteral("其它");
inline const QString kYes = QStringLiteral("是");
inline const QString kNo = QStringLiteral("否");
inline const QString kRefundRemark = QStringLiteral("退押金");

// Other: every line whose fee type is none of the other kinds' (and not empty): the other
// charges and the lines generated from the contracts' own fees.
enum class ChargeKind { Rent, Deposit, Property, Utility, Other };

struct ChargeKindInfo {
    ChargeKind kind = ChargeKind::Rent;

    // ---- Lines ----
    // The fee types the kind's screens list ("租金"; "押金"; the three fees by area; the seven
    // metered types). Other lists none by name: it is every type but feeTypesNotOther().
    QStringList feeTypes;
    // The fee type a new document of the kind takes; empty: the one chosen in the dialog.
    QString newFeeType;
    // The part-payment table (x_hkb, x_hkbwy, x_hkbsdq); empty: the kind has none.
    QString partPaymentTable;
    // Deposits: collected lines are refunded in part (zf_yjtkb), the amount typed is the
    // amount received, and the list sums what was refunded and what is left.
    bool refunds = false;
    // Fees by area: amount = area × price per m² × months; the contract's next period moves.
    bool byArea = false;
    // Utilities: amount = usage × multiplier × unit price from two meter readings.
    bool metered = false;
    // Other charges: the whole amount is received when the line is collected (no received
    // amount is typed, no part payments); the line's remark names the fee.
    bool wholeAmount = false;
    // Rent: the invoice number is kept, the rent period stays the collector's to correct, a
    // collected period moves the contract's units forward, the summary is dated by the entry.
    bool rentPeriod = false;
    // A typed received amount (all but deposits and other charges).
    bool receivedTyped() const { return !refunds && !wholeAmount; }
    // The dialog shows a fee type, a quantity and a price (fees by area, utilities).
    bool priced() const { return byArea || metered; }
    // The screens are laid out as the fee screens (fees by area, utilities, other charges).
    bool feeScreen() const { return !rentPeriod && !refunds; }

    // ---- Screens and dialogs ----
    QString screenName, screenTitle; // the management screen (object name without "T")
    QString listCaption;             // the list's frame
    QString subListCaption;          // the part payments' (or refunds') frame
    QString collectCaption;          // the collect button
    // Refusal of a part payment on a line not collected yet.
    QString collectFirstMessage;
    // Refusal of a part payment on a line of a kind that has none (partPaymentTable empty).
    QString noPartPaymentMessage;
    QString dialogName, dialogTitle; // the collect dialog of the frame (empty: its own)
    QString partPaymentName, partPaymentTitle;
    // "水电气" / "其它" in the print menus' captions.
    QString noticeWhat;

    // ---- Printing ----
    QString receiptTemplate;            // the collect dialog's receipt (rent, deposits)
    QString partPaymentReceiptTemplate; // the part-payment receipt
    // Payment slips of lines and of one contract's lines; a dunning notice adds "c".
    QString lineNoticeTemplate, contractNoticeTemplate;
    // The list's own order (before any sort by a column title).
    QString listOrder;
};

// The description of a kind.
const ChargeKindInfo &kindInfo(ChargeKind kind);

// The fee types of the kind (kindInfo(kind).feeTypes).
QStringList feeTypesOf(ChargeKind kind);
// The twelve fee types of rent, deposits, fees by area and metered utilities.
QStringList feeTypesNotOther();
// Whether a line of that fee type belongs to the kind.
bool isFeeOf(ChargeKind kind, const QString &fylx);
// The part-payment table of a kind (x_hkb, x_hkbwy, x_hkbsdq); deposits and other charges have none.
QString partPaymentTable(ChargeKind kind);

} // namespace tv::billing
