#pragma once
// The per-unit cashier "出租收费管理" (TFormfjsf) and its settlement dialog "收费结算" (TFormjsgl).
// The bill lives in the local staging table; every write goes through leasing/letting.h.
#include "leasing/data/letting.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QStatusBar;

namespace tv {
class TGrid;
}

namespace tv::leasing {

class TFormjsgl : public QDialog {
    Q_OBJECT
public:
    TFormjsgl(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);
    // The cashier's hand-over: the unit and the bill's due total.
    // The bill the dialog states; its settlement is refused when the bill changed since.
    void setBill(const BillFigures &bill);
    // True once the document is stored ("确定" passed the commit).
    bool confirmed() const { return m_confirmed; }
    const SettlementResult &result() const { return m_result; }

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *editfjbh;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;

    void BitBtn1Click();
    void BitBtn3Click();

private:
    SettlementForm amounts() const;
    QSqlDatabase m_db, m_local;
    bool m_confirmed = false;
    SettlementResult m_result;
    BillFigures m_bill;
};

class TFormfjsf : public QDialog {
    Q_OBJECT
public:
    TFormfjsf(const QSqlDatabase &db, const QSqlDatabase &local, const CashierUnit &unit,
              QWidget *parent = nullptr);
    // Closes the screen while it is whole: leaving a field fixes its text up, and the amounts
    // follow the fields.
    ~TFormfjsf() override;

    QComboBox *ComboBox1;
    QFrame *pqt, *psdf;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10;
    QLineEdit *editnf, *edityf, *editnf2, *edityf2, *Edit11, *Edit12, *Edit13, *Edit14;
    QPushButton *spSkinButton13, *spSkinButton2, *spSkinButton1, *spSkinButton3, *spSkinButton4,
        *spSkinButton5, *spSkinButton6, *spSkinButton7, *spSkinButton8;
    QRadioButton *rb1, *rb2, *rb3, *rb4;
    QTabWidget *pg1;
    TGrid *DBGrid1, *DBGrid2, *DBGrid3, *DBGrid4;
    QLabel *sb1, *sb2;
    QLineEdit *Edit15, *Edit16, *Edit17, *Edit19, *Edit20, *Edit21, *Edit22, *Edit23, *Edit24, *Edit28,
        *Edit29, *Edit30, *Edit31;

    void ComboBox1Change();
    void spSkinButton13Click(); // "保存>>"
    void BitBtn1Click();        // delete the current staged line
    void spSkinButton3Click();  // settle
    void spSkinButton4Click();  // settled lines in a date range
    void spSkinButton5Click();  // settled utility lines
    void spSkinButton7Click();  // void
    void spSkinButton8Click();  // reprint
    void pg1Change(int page);
    // Settlement dialogs are made here (a test replaces it to drive the dialog).
    std::function<void(TFormjsgl &)> runSettlement;

private:
    void showBill();
    void lookUpPreviousReading();
    void showSettled(const LeasingList &lines);
    QSqlDatabase m_db, m_local;
    CashierUnit m_unit;
    QString m_filledItem; // the item whose fields a text change has just filled
};

} // namespace tv::leasing
