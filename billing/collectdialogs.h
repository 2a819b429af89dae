#pragma once
// The collect dialogs of rent (TFormxzzlje), deposits (TFormxzyj) and fees by floor area
// (TFormxzwyf) on one frame: the fields of a charge document, their follow-ups, the contract
// picker, the save through the charge store and the receipt of the saved document. The
// opener decides whether a new document is entered, a stored one edited or collected.
#include "billing/data/chargestore.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tv {
class DateField;
class Error;
} // namespace tv

namespace tv::billing {

// A question of the charge actions, titled "询问".
Confirm askOperator(QWidget *parent);
// Whether the operator agrees to save `what` (the document, the payment typed) so that its
// receipt can be printed: a print button never saves money unasked.
bool askSaveBeforePrint(QWidget *parent, const QString &what);

class CollectDialog : public QDialog {
    Q_OBJECT
public:
    CollectDialog(ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent);

    ChargeKind kind() const { return m_kind; }
    SaveMode mode() const { return m_mode; }

    // Fresh document: lists, today's dates, cleared fields (year, month, paid flag and
    // collection date keep what they hold).
    virtual void iniClick();
    // A new document for the current year and month.
    void openNew();
    // A stored line (a row of the management screen's list), edited or collected. The
    // fields show the stored values; nothing is recomputed until the operator edits.
    virtual void openStored(const QSqlRecord &line, SaveMode mode);

    void BitBtn2Click();         // 保存
    void BitBtn1Click();         // 打印: the saved document's receipt (saving first when needed)
    void BitBtn8Click();         // 报表设计
    virtual void BitBtn5Click(); // contract picker

    virtual ChargeForm form() const;
    // What the dialog read of the stored line it was opened on (edit, collect): its save is
    // refused when the line changed since.
    const LineVersion &read() const { return m_read; }
    // The documents saved through this opening, in order.
    const QStringList &savedNumbers() const { return m_saved; }

    QLineEdit *Edit13 = nullptr;    // year
    QComboBox *ComboBox4 = nullptr; // month
    QLineEdit *Edit1 = nullptr;     // document number
    DateField *Edit2 = nullptr;     // entry date
    QLineEdit *Edit3 = nullptr;     // contract number
    QPushButton *BitBtn5 = nullptr;
    QCheckBox *cb1 = nullptr;
    QLineEdit *Edit4 = nullptr;  // tenant
    QLineEdit *Edit9 = nullptr;  // phone
    DateField *Edit5 = nullptr;  // period start (rent, property)
    DateField *Edit6 = nullptr;  // period end
    QLineEdit *eyfs = nullptr;   // months (property)
    QLineEdit *Edit8 = nullptr;  // invoice (rent) / area (property)
    QLineEdit *Edit14 = nullptr; // remark (rent, deposit) / price (property)
    QLineEdit *Edit16 = nullptr; // remark (property)
    QLineEdit *Edit7 = nullptr;  // amount due / deposit amount
    QLineEdit *essje = nullptr, *ewsje = nullptr;
    QComboBox *ComboBox1 = nullptr; // payment method
    QComboBox *ComboBox6 = nullptr; // paid (rent, deposit) / fee type (property)
    QComboBox *ComboBox5 = nullptr; // paid (property)
    DateField *Edit15 = nullptr;    // collection date
    QComboBox *ComboBox2 = nullptr; // payee
    QComboBox *ComboBox3 = nullptr; // region
    QLineEdit *Edit10 = nullptr, *Edit11 = nullptr, *Edit12 = nullptr; // hidden unit and tenant id
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn8 = nullptr;

Q_SIGNALS:
    // A document was saved (the opener refreshes its list).
    void saved(const QString &zdlsh);

protected:
    // For dialogs of the family that lay out their own fields (utilities, other charges):
    // nothing is built; the subclass builds its controls, sets the shared ones above and
    // overrides iniClick, openStored, form, applyMode and BitBtn5Click. Saving (BitBtn2Click)
    // runs through the frame.
    struct OwnLayout {};
    CollectDialog(ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent,
                  OwnLayout);
    QComboBox *paidBox() const;
    QLineEdit *remarkEdit() const;
    virtual void applyMode();
    // Sets a text as the program does (no follow-up runs).
    void setQuiet(const std::function<void()> &fill);
    // Marks the fields as showing a fresh (false) or the stored (true) document.
    void setShowsStored(bool stored)
    {
        m_dirty = false;
        m_stored = stored;
    }
    bool filling() const { return m_filling; }
    void setMode(SaveMode mode) { m_mode = mode; }
    const QSqlDatabase &mainDb() const { return m_db; }
    const QSqlDatabase &localDb() const { return m_local; }

    // What every dialog of the family builds alike. The window: name, title, fixed size and
    // the outer layout.
    QVBoxLayout *setUpWindow(const QString &name, const QString &title);
    // The head fields, created in this order (the order the focus takes): year, month,
    // document number, entry date, contract number with its picker and the tick that hides
    // terminated contracts (captioned `hideEnded`), tenant, phone.
    void makeHeadFields(const QString &hideEnded);
    // The contract number, its picker and the tick as one row of the grid.
    QWidget *contractRow();
    // The hidden unit and tenant ids.
    void makeHiddenIds();
    // 打印, 保存 and 返回 in a row below the fields: 保存 saves through the frame, 返回 closes.
    QHBoxLayout *makeButtons(QVBoxLayout *outer);
    // The number a new document will probably get; when it cannot be read, the reason is shown
    // and it is empty (the save takes its number again).
    QString previewNumber();
    // The lists of a fresh document: the regions (the operator's own, locked, for a
    // region-limited operator), the payees with the operator chosen, payment in cash.
    void fillLists(const QStringList &regions, const QStringList &payees);
    // The fields every kind shows of a stored line alike.
    void showStoredCommon(const QSqlRecord &line);
    // The fields every kind saves alike.
    ChargeForm commonForm() const;
    // The contract chosen in the picker: its region (unless locked), number, tenant and phone.
    void takeContract(const QSqlRecord &contract);
    // The unpaid rest from the amount due and the amount received.
    void unpaidClick();
    // Figures computed as the operator types that a save would refuse show nothing.
    static void clearFigures(std::initializer_list<QLineEdit *> figures);
    // The collection-date follow-up of every dialog of the family: when the operator chooses
    // 是 in `paid`, an empty `date` becomes today; any other choice clears it.
    void followPaidFlag(QComboBox *paid, DateField *date);
    // Ties the fields every kind saves alike, the paid flag `paid` and the collection date
    // `collected` to the columns the charge store's refusals name.
    void bindCommonFields(QComboBox *paid, DateField *collected);

private:
    void build();
    // Saves the form through the charge store (the refusal is shown); the number saved.
    bool saveForm(QString &number);
    void amountClick();  // property: amount due from area, price and months
    void endDateClick(); // property: end date from start and months
    bool isPropertyKind() const { return m_info.priced(); }

    ChargeKind m_kind;
    const ChargeKindInfo &m_info;
    QSqlDatabase m_db, m_local;
    SaveMode m_mode = SaveMode::New;
    bool m_filling = false;
    bool m_dirty = false;  // the operator changed a field since the last save or fill
    bool m_stored = false; // the number shown is a saved document
    QStringList m_saved;
    LineVersion m_read;    // the stored line as it was opened (edit, collect)
};

class TFormxzzlje : public CollectDialog {
    Q_OBJECT
public:
    TFormxzzlje(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : CollectDialog(ChargeKind::Rent, db, local, parent)
    {
    }
};

class TFormxzyj : public CollectDialog {
    Q_OBJECT
public:
    TFormxzyj(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : CollectDialog(ChargeKind::Deposit, db, local, parent)
    {
    }
};

class TFormxzwyf : public CollectDialog {
    Q_OBJECT
public:
    TFormxzwyf(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : CollectDialog(ChargeKind::Property, db, local, parent)
    {
    }
};

} // namespace tv::billing
