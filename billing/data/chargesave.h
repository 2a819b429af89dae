#pragma once
// Saving a charge document (saveCharge in chargestore.h) in three steps. The check converts
// and checks the dialog's fields and asks the operator's questions, holding no lock and
// writing nothing. The plan, run after the rows are locked, decides on what is stored now
// what the save writes: a plain value. The write writes exactly the plan. saveCharge runs the
// check, then locks, plans and writes in one transaction.
#include "billing/data/chargestore.h"

#include <optional>

namespace tv::billing {

// The dialog's fields converted, after every check of the input.
struct CheckedForm {
    int nf = 0, yf = 0;
    QDate jzrq, ksrq, jsrq, sfrq;
    Money ysfje, ssje, wsje;
    double syfs = 0, sl = 0, dj = 0, scdbsl = 0, bcdbsl = 0, bl = 1;
    qint64 fkiid = 0;
};

// A save that passed its checks and questions.
struct CheckedCharge {
    ChargeKind kind = ChargeKind::Rent;
    SaveMode mode = SaveMode::New;
    LineVersion read; // edit, collect: the line as the dialog read it
    ChargeForm form;  // as saved: trimmed, and collecting takes the stored fields
    CheckedForm values;
    // What the stored line held when it was checked (edit, collect): the locked line must still
    // hold it.
    int refunds = 0;
    Money refunded;
};

// A line as a save writes it, column by column.
struct ChargeLineValues {
    QString htbh, sgdh, fkxm, skfs, skr, czy, ssqy, sjhm, fjbh, fjmc, fylx, sfsk, bzsm, qtbzsm;
    QDate ksrq, jsrq, jzrq, sfrq;
    int nf = 0, yf = 0;
    qint64 fkiid = 0;
    double sl = 1;
    std::optional<double> dj; // none: one unit priced at the amount due
    Money ysfje, ssje, wsje;
    std::optional<double> syfs, scdbsl, bcdbsl, bl; // none: NULL
    std::optional<Money> wtyjje;                    // deposits: the amount not yet refunded
};

// What a save writes, decided on the locked rows.
struct ChargeSavePlan {
    ChargeKind kind = ChargeKind::Rent;
    SaveMode mode = SaveMode::New;
    QString zdlsh; // edit, collect: the stored line; a new document takes its number on writing
    ChargeLineValues line;
    // Edit, collect: the columns of the line and of its summary updated in place (a new line
    // and summary are written whole).
    QStringList lineColumns, summaryColumns;
    // The summary holds the line's values, with its own date and remark (none: NULL).
    QDate summaryDate;
    std::optional<QString> summaryRemark;
    std::optional<QDate> unitsPaidTo;     // the contract's units are paid up to this day
    std::optional<QDate> nextPeriodStart; // the contract's next period by area starts this day
};

// Step 1: the operator's right and region, every field converted and checked, the questions
// asked (answered no: tv::Cancelled). `read` is what the dialog read of the stored line (edit,
// collect; null for a new document).
CheckedCharge checkChargeSave(const QSqlDatabase &db, ChargeKind kind, SaveMode mode, const LineVersion *read,
                              const ChargeForm &form, const Operator &op, const Confirm &confirm);
// Locks what the save will change, in the one lock order (the contract's units, the contract,
// the line and its summary), inside the caller's transaction.
void lockChargeSave(const QSqlDatabase &db, const CheckedCharge &c);
// Step 2, after lockChargeSave: refuses a line that changed since the dialog read it, or whose
// part payments and refunds no longer fit the form; reads the contract and decides every
// value and column written. Writes nothing.
ChargeSavePlan planChargeSave(const QSqlDatabase &db, const CheckedCharge &c, const Operator &op);
// Step 3: writes the plan (a new document under a fresh number).
SaveResult writeChargeSave(const QSqlDatabase &db, const ChargeSavePlan &plan, const Operator &op,
                           const QDate &today);

} // namespace tv::billing
