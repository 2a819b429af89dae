#pragma once
// The charge management screens on one frame: rent (TFormzjcx), deposits (TFormyjcx) and
// fees by area (TFormwycx). Each lists its lines under the filters with the totals of the
// listed lines, opens the collect dialogs to add, edit or collect a line, deletes lines, and
// keeps the sub-list of the current line (part payments, or refunds of a deposit), which
// follows the current row also when it moves by keyboard. The fee screen marks lines paid:
// the current one, every listed one, or the ticked ones; the ticks are held by the screen.
#include "billing/chargefilter.h"
#include "billing/chargestore.h"
#include "core/ui/childscreen.h"

#include <QSet>
#include <QSqlDatabase>
#include <memory>

class QAction;
class QHBoxLayout;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace tv {
class DateField;
class TGrid;
} // namespace tv

namespace tv::billing {

class CollectDialog;

class ChargeScreen : public ChildScreen {
    Q_OBJECT
public:
    ChargeScreen(ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent);

    ChargeKind kind() const { return m_kind; }
    // The filter the controls describe (throws tv::FieldError on a bad year or date).
    ChargeFilter filter() const;
    // The list statement of the filter: what the grid shows and the totals sum.
    static void applyFilter(TGrid *grid, const QSqlDatabase &db, ChargeKind kind, const ChargeFilter &f,
                            const RegionLimit &limit);
    // The document numbers the operator ticked (held by the screen, never stored).
    const QSet<QString> &ticks() const { return m_ticks; }
    // The filter of the last query: the lines the list shows.
    const ChargeFilter &lastFilter() const { return m_lastFilter; }
    void setTicked(const QString &zdlsh, bool on);
    QString currentZdlsh() const;

    void BitBtn3Click(); // 查询
    void addClick();     // 新增
    void editClick();    // 修改
    void collectClick(); // 收租金 / 收保证金 / 收物业费
    void deleteClick();  // 删除
    void exportClick();  // 导出Excel
    void subAddClick();  // 新增还款 / 新增退保证金
    void subDeleteClick();
    void reprintClick();      // 重打印还款单 (rent, fees)
    void markPaid(int scope); // 0 the current line, 1 every listed line, 2 the ticked lines
    void cb1Click();          // 全选

    // Filters.
    QLineEdit *Edit1, *Edit4, *yearEdit;
    QComboBox *monthBox, *ComboBox1, *ComboBox2, *ComboBox3, *cbskfs, *ComboBox5 = nullptr;
    QRadioButton *rb1, *rb2;
    DateField *Edit2, *Edit3;
    QCheckBox *cb1 = nullptr;
    // Lists.
    TGrid *DBGrid1, *subGrid;
    QStatusBar *sb1;
    QPushButton *BitBtn3, *BitBtn4, *BitBtn5, *collectButton, *BitBtn6, *BitBtn7, *BitBtn8;
    QPushButton *subAdd, *subDelete, *reprint = nullptr;
    QPushButton *BitBtn9 = nullptr; // 返回 (utilities, other charges)
    // The row of action buttons (screens add their print buttons to it).
    QHBoxLayout *buttonRow = nullptr;
    QMenu *pop3 = nullptr;
    QAction *MenuItem1 = nullptr, *MenuItem2 = nullptr, *N3 = nullptr;

protected:
    // The collect dialog of the kind (the utility and other-charge screens give their own).
    virtual std::unique_ptr<CollectDialog> makeCollectDialog();

private:
    void build();
    void reloadSub();
    void afterDialog();
    std::optional<QSqlRecord> currentLine() const;
    Operator op() const;

    ChargeKind m_kind;
    QSqlDatabase m_db, m_local;
    QSet<QString> m_ticks;
    ChargeFilter m_lastFilter;
};

class TFormzjcx : public ChargeScreen {
    Q_OBJECT
public:
    TFormzjcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : ChargeScreen(ChargeKind::Rent, db, local, parent)
    {
    }
};

class TFormyjcx : public ChargeScreen {
    Q_OBJECT
public:
    TFormyjcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : ChargeScreen(ChargeKind::Deposit, db, local, parent)
    {
    }
};

class TFormwycx : public ChargeScreen {
    Q_OBJECT
public:
    TFormwycx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : ChargeScreen(ChargeKind::Property, db, local, parent)
    {
    }
};

} // namespace tv::billing
