#pragma once
// The letting dialog "房屋出租管理" (TFormczxzgl): one free unit let out without a contract.
#include "leasing/data/letting.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
namespace tv {
class DateField;
}
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tv::leasing {

class TFormczxzgl : public QDialog {
    Q_OBJECT
public:
    TFormczxzgl(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);
    // Closes the dialog while it is whole: leaving a field fixes its text up, and the days and
    // the rent follow the fields.
    ~TFormczxzgl() override;
    // The board's hand-over: the unit row's fields; the price kind follows czlx.
    void setUnit(const QString &fjbh, const QString &fjmc, const QString &fjlx, const QString &ssqy,
                 const QString &czlx, std::optional<Money> reservationDeposit);
    // True once the letting is committed.
    bool saved() const { return m_saved; }
    bool takeOverReservation = false;
    // The cashier is opened here after a save and by its buttons (a test replaces it).
    std::function<void(const CashierUnit &)> openCashier;
    // The receipt preview of "打印单据" (a test replaces it).
    std::function<void(const Receipt &)> previewReceipt;

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11,
        *Edit12, *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19, *Edit20, *editfkiid;
    QLabel *ldj, *Label10, *Label17;
    QRadioButton *rb1, *rb2, *rb3;
    QComboBox *ComboBox1;
    DateField *Edit6Field, *Edit7Field, *Edit20Field; // ">>>": BitBtn2, BitBtn3, BitBtn6
    QPushButton *BitBtn1, *BitBtn4, *BitBtn5, *spSkinButton3, *spSkinButton8, *spSkinButton9, *spSkinButton10;

    void setKind(PriceKind kind);
    // End date and days from the start date and the period count.
    void recompute();
    // Days from the start and end dates as they stand (end − start + 1), when both are dates.
    void recomputeDays();
    void BitBtn4Click();       // "计算租金"
    void BitBtn5Click();       // the cashier of the unit (also the hidden "收费结算")
    void spSkinButton3Click(); // hidden "打印单据": the receipt preview
    void spSkinButton8Click(); // "保存"

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QSqlDatabase m_db, m_local;
    void openCashierFor(const CashierUnit &unit);
    PriceKind m_kind = PriceKind::Month;
    bool m_saved = false;
    QList<QWidget *> m_enterOrder;
};

} // namespace tv::leasing
