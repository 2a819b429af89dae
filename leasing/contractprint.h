#pragma once
// Printing a contract from the editor: the report on the contract templates and the dialog
// TFormhttsxx that asks for the use of the premises and a deposit when none was collected.
// The print tables and their checks are in data/contractprint.h.
#include "leasing/data/contractprint.h"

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

// Loads the template and the two print datasets (qkhdb_s, and its detail qdddb_s by htbh).
void loadContractReport(report::Report &r, const QSqlDatabase &local, ContractFormat format);
// The two print datasets alone, as the template designer shows them.
void addContractDatasets(report::Report &r, const QSqlDatabase &local);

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
