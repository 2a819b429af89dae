#pragma once
// Printing a contract: the fields checked, the local print tables (zf_htdyb, one header row;
// zf_htwpbdy, the item lines of the let units) filled from what the editor shows, the report
// on the built-in templates "htdy" (format one) and "htdy2" (format two), and the dialog
// TFormhttsxx that asks for the use of the premises and a deposit when none was collected.
#include "core/data/db.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tv::report {
class Report;
}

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
// The deposit collected for the contract number (0 when none).
double collectedDeposit(const QSqlDatabase &db, const QString &htbh);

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
// Loads the template and the two print datasets (qkhdb_s, and its detail qdddb_s by htbh).
void loadContractReport(report::Report &r, const QSqlDatabase &local, ContractFormat format);
// The picture file of an export: Exportone/<number>_1.jpg or _2.jpg in the home folder, the
// number reduced to one safe file name.
QString contractPicturePath(const QString &htbh, ContractFormat format);

// Asks for the use of the premises and the deposit printed on the contract.
class TFormhttsxx : public QDialog {
    Q_OBJECT
public:
    explicit TFormhttsxx(QWidget *parent = nullptr);
    // Shows the dialog with the use of the premises from the settings and the deposit of the
    // contract being printed (`contractDeposit`, "0" when it has none); on "确定" stores both
    // settings, writes the settings file and returns the deposit to print. Nothing when the
    // operator cancels.
    static std::optional<QString> ask(QWidget *parent, const QString &contractDeposit);

    QLineEdit *Edit1; // 出租房屋用途
    QLineEdit *Edit2; // 押金金额
    QPushButton *BitBtn1, *BitBtn2;
};

} // namespace tv::leasing
