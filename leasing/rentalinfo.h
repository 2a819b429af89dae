#pragma once
// "出租情况信息" (TFormzfxx): a read-only window about one unit, its tenant, its current
// contract with the contract's charges by kind, the contracts it was part of and the open
// charges; each page reads the database when it is entered.
#include "leasing/data/rentalinfo.h"

#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tv {
class TGrid;
}

namespace tv::leasing {

class TFormzfxx : public QDialog {
    Q_OBJECT
public:
    explicit TFormzfxx(const QSqlDatabase &db, QWidget *parent = nullptr);
    // Reads the unit row by number and fills the first page.
    void setUnit(const QString &fjbh);

    QLineEdit *efjbh, *ehtbh;
    QTabWidget *pg1;
    TGrid *DBGrid1, *DBGrid2, *DBGrid3, *DBGrid4, *DBGrid5, *DBGrid6, *DBGrid7;
    QLabel *sb1, *sb3, *sb4, *sb5, *ssbb1;
    QPushButton *BitBtn1, *BitBtn2;
    QHash<QString, QLineEdit *> fields; // "page.column" -> field

    void pg1Change(int page);

private:
    void fillFields(const QString &page, const std::optional<QSqlRecord> &row);
    QSqlDatabase m_db;
};

} // namespace tv::leasing
