#pragma once
// The part-payment dialog of a charge line (TFormxzhzj rent, TFormxzhzjwy fees by area,
// TFormxzhzjsdq utilities) and the deposit refund dialog TFormxztyj. Both record through the
// charge store and print the receipt of what they saved.
#include "billing/data/chargestore.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QSqlRecord>

#include <functional>

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tv {
class DateField;
}

namespace tv::billing {

// What the part-payment and refund dialogs share: a column of captioned fields, a row of
// buttons below, and the save that closes the dialog (with the receipt of what it saved).
class SettleDialog : public QDialog {
    Q_OBJECT
protected:
    SettleDialog(const QString &name, const QString &title, QWidget *parent);
    // A caption and its field (and a control beside it) as the next row.
    void addRow(const QString &caption, QWidget *field, QWidget *extra = nullptr);
    // The row of buttons below the fields.
    QHBoxLayout *buttonRow() const { return m_buttons; }
    // Records what the dialog holds; false when it was refused (the refusal is shown).
    virtual bool save() = 0;
    // Saves, tells the operator `done` and closes.
    void saveAndClose(const QString &done);
    // Asks the operator to save `what` (with the amount `typed`, when it is one) first; saves,
    // tells the operator `done`, previews the receipt `print` makes of what was saved and
    // closes. Answered no, nothing is saved or printed.
    void saveAndPrint(const QString &what, const QString &typed, const QString &done,
                      const std::function<void()> &print);

private:
    QGridLayout *m_fields;
    QHBoxLayout *m_buttons;
};

class PartPaymentDialog : public SettleDialog {
    Q_OBJECT
public:
    PartPaymentDialog(ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent);

    // The line paid against (a row of the management screen's list, with every column): the
    // payment is refused when the line changed since.
    void fill(const QSqlRecord &line);

    void BitBtn4Click(); // 结清
    void BitBtn2Click(); // 保存
    void BitBtn5Click(); // 打印收款单: asks, saves, then prints the saved part payment

    // The part payment saved by this opening (0 when none).
    qint64 savedId() const { return m_savedId; }
    // The receipt template of a kind's part payments.
    static QString receiptTemplate(ChargeKind kind);

    QLineEdit *Edit1, *ehth, *Edit2, *Edit12, *Edit5, *Edit4, *Edit3, *Edit8;
    DateField *Edit10;
    QPushButton *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5; // the date button ">>>" is BitBtn1

private:
    bool save() override;
    ChargeKind m_kind;
    QSqlDatabase m_db, m_local;
    LineVersion m_shown;
    qint64 m_savedId = 0;
};

class TFormxzhzj : public PartPaymentDialog {
    Q_OBJECT
public:
    TFormxzhzj(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : PartPaymentDialog(ChargeKind::Rent, db, local, parent)
    {
    }
};

class TFormxzhzjwy : public PartPaymentDialog {
    Q_OBJECT
public:
    TFormxzhzjwy(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : PartPaymentDialog(ChargeKind::Property, db, local, parent)
    {
    }
};

class TFormxzhzjsdq : public PartPaymentDialog {
    Q_OBJECT
public:
    TFormxzhzjsdq(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : PartPaymentDialog(ChargeKind::Utility, db, local, parent)
    {
    }
};

class TFormxztyj : public SettleDialog {
    Q_OBJECT
public:
    TFormxztyj(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);

    // The deposit line refunded (a row of the deposit screen's list, with every column): the
    // refund is refused when the line changed since.
    void fill(const QSqlRecord &line);

    void BitBtn2Click(); // 保存
    void BitBtn4Click(); // 打印: asks, saves, then prints the saved refund
    void BitBtn8Click(); // 报表设计

    qint64 savedId() const { return m_saved.refundId; }

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6;
    DateField *Edit7;
    QPushButton *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn8; // the date button ">>>" is BitBtn1

private:
    bool save() override;
    QSqlDatabase m_db, m_local;
    LineVersion m_shown;
    RefundResult m_saved;
};

} // namespace tv::billing
