#pragma once
// The letting dialog "房屋出租管理" (TFormczxzgl): one free unit let out without a contract.
#include "leasing/letting.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tv::leasing {

class TFormczxzgl : public QDialog {
    Q_OBJECT
public:
    TFormczxzgl(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);
    // The board's hand-over: the unit row's fields; the price kind follows czlx.
    void setUnit(const QString &fjbh, const QString &fjmc, const QString &fjlx, const QString &ssqy,
                 const QString &czlx, std::optional<double> reservationDeposit);
    // True once the letting is committed.
    bool saved() const { return m_saved; }
    bool takeOverReservation = false;
    // The cashier is opened here after a save (a test replaces it).
    std::function<void(const CashierUnit &)> openCashier;

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11,
        *Edit12, *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19, *Edit20, *editfkiid;
    QLabel *ldj, *Label10, *Label17;
    QRadioButton *rb1, *rb2, *rb3;
    QComboBox *ComboBox1;
    QPushButton *BitBtn1, *spSkinButton8, *spSkinButton9;

    void setKind(PriceKind kind);
    void recompute();
    void spSkinButton8Click(); // "保存"

private:
    QSqlDatabase m_db, m_local;
    PriceKind m_kind = PriceKind::Month;
    bool m_saved = false;
};

} // namespace tv::leasing
