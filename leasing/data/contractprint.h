#pragma once
// Printing a contract, its data: the fields checked, the local print tables (zf_htdyb, one
// header row; zf_htwpbdy, the item lines of the let units) filled from what the editor shows,
// the rows the built-in templates "htdy" (format one) and "htdy2" (format two) read. No widgets.
#include "core/base/money.h"
#include "core/data/db.h"

#include <QSqlDatabase>
#include <QString>

namespace tv::leasing {

enum class ContractFormat { One = 1, Two = 2 };

// The editor's fields a print reads, as typed.
struct ContractPrint {
    QString htbh, drq, khxm, ksrq, jsrq, htzt, ssqy;
    QString djh;   // the internal number, which the staged and stored unit rows carry
    QString yfs;   // lease months
    QString yzj;   // monthly rent
    QString zje;   // first-year rent
    QString htzje; // contract total
};

// The editor's checks, in its order; an empty status becomes "生效". Throws tv::Error.
void checkPrintFields(ContractPrint &p);
// Empty months become "1", an empty monthly and first-year rent "0".
void defaultPrintFields(ContractPrint &p);
// The deposit collected for the contract number (0 when none): what the tenant paid in, however
// much of it was refunded since.
Money collectedDeposit(const QSqlDatabase &db, const QString &htbh);

struct PrintSettings {
    QString lessor;  // strdydw, the letting party
    QString use;     // strjyc, the use of the premises
    QString deposit; // printed when no deposit was collected: the amount the dialog confirmed
};

// Empties and refills the print tables of the local database in one transaction. Every value
// is converted first (a refusal names the field and changes nothing). The units' text and
// area come from the units staged for this contract (by its internal number, so that a
// number changed after the units were added still finds them); the item lines from the staged
// units with a placeholder line for a unit without items, except for the format-two print,
// which lists the items of the stored contract's units in the main database.
void fillPrintTables(const QSqlDatabase &db, const QSqlDatabase &local, const ContractPrint &p,
                     ContractFormat format, bool forPrint, const PrintSettings &settings);
// The template name of a format ("htdy", "htdy2").
QString contractTemplate(ContractFormat format);
// The rows the contract templates read from the local database: the header row (dataset
// qkhdb_s) and the item lines (qdddb_s, its detail by htbh).
QString contractHeaderSelect();
QString contractItemSelect();
// The picture file of an export: Exportone/<number>_1.jpg or _2.jpg in the home folder, the
// number reduced to one safe file name.
QString contractPicturePath(const QString &htbh, ContractFormat format);

} // namespace tv::leasing
