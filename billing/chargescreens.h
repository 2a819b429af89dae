#pragma once
// The charge management screens on one frame: rent (TFormzjcx), deposits (TFormyjcx) and
// fees by area (TFormwycx). Each lists its lines under the filters with the totals of the
// listed lines, opens the collect dialogs to add, edit or collect a line, deletes lines, and
// keeps the sub-list of the current line (part payments, or refunds of a deposit), which
// follows the current row also when it moves by keyboard. The fee screen marks lines paid:
// the current one, every listed one, or the ticked ones; the ticks are held by the screen.
#include "billing/data/chargefilter.h"
#include "billing/data/chargestore.h"
#include "billing/notices.h"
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
class QProgressBar;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace tv {
class DateField;
class TGrid;
class ValueBar;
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
    // The totals of the listed lines: the sums the grid read with its row count when it shows
    // every amount column, else one aggregate over the filter.
    static ChargeTotals listedTotals(TGrid *grid, ChargeKind kind, const QSqlDatabase &db,
                                     const ChargeFilter &f, const RegionLimit &limit);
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
    // The contract lookup (">>>" beside a contract number field): the contracts whose number
    // begins with the field's text, within the region list's region; the chosen number is
    // written into the field. False when nothing was chosen.
    bool lookupContract(QLineEdit *field, QComboBox *region);
    // Opens the template editor on a template of this screen.
    void designTemplate(const QString &name);
    // Payment slips and dunning notices of the listed lines: 0 the current line, 1 every
    // listed line (line prints), 2 the ticked lines of the first ticked line's contract (one
    // notice; a warning names the contracts left out). Nothing listed: nothing printed.
    void printNotice(Notice n, int scope);
    // The last notice printed (kept until the next one).
    report::Report *lastNotice() const { return m_lastNotice.get(); }

    // Filters.
    QLineEdit *Edit1, *Edit4, *yearEdit;
    QComboBox *monthBox, *ComboBox1, *ComboBox2, *ComboBox3, *cbskfs, *ComboBox5 = nullptr;
    QRadioButton *rb1, *rb2;
    DateField *Edit2, *Edit3;
    QCheckBox *cb1 = nullptr;
    // Lists.
    TGrid *DBGrid1, *subGrid;
    ValueBar *sb1;
    QPushButton *BitBtn3, *BitBtn4, *BitBtn5, *collectButton, *BitBtn6, *BitBtn7, *BitBtn8;
    QPushButton *subAdd, *subDelete, *reprint = nullptr;
    QToolButton *contractButton = nullptr; // ">>>" beside Edit1: BitBtn9 (rent), BitBtn11
    QPushButton *designButton = nullptr;   // 还款单设计 BitBtn15 (fees by area)
    // 打印催款单 and 打印缴款单: BitBtn9 and BitBtn10 on the fee screen, BitBtn10 and BitBtn11 on
    // the utility and other-charge screens; none on rent and deposits.
    QPushButton *printDunning = nullptr, *printPayment = nullptr;
    QMenu *pop1 = nullptr, *pop2 = nullptr; // payment slips and dunning notices
    // The print items: the current line, every listed line, the ticked lines of one contract.
    QAction *N1 = nullptr, *N2 = nullptr, *N7 = nullptr, *N8 = nullptr, *N9 = nullptr, *N10 = nullptr;
    // The template designs (N13 is named N12 and N5 is named N4 on the other-charge screen).
    QAction *N6 = nullptr, *N13 = nullptr, *N11 = nullptr, *N5 = nullptr;
    QTabWidget *pg1 = nullptr;      // rent: the list and the two totals tabs
    QPushButton *BitBtn9 = nullptr; // 返回 (utilities, other charges)
    // The row of action buttons (screens add their print buttons to it).
    QHBoxLayout *buttonRow = nullptr;
    QMenu *pop3 = nullptr;
    QAction *MenuItem1 = nullptr, *MenuItem2 = nullptr, *N3 = nullptr;

protected:
    Operator op() const;
    // The distinct regions of the units, read as the screen opens (its region lists offer
    // them after "管理所有区域", locked on the operator's region when limited).
    QStringList m_regions;
    QSqlDatabase m_db, m_local;
    // The collect dialog of the kind (the utility and other-charge screens give their own).
    virtual std::unique_ptr<CollectDialog> makeCollectDialog();

private:
    void build();
    void buildNoticeMenus();
    void reloadSub();
    void showListTotals();
    void afterDialog();
    std::optional<QSqlRecord> currentLine() const;

    ChargeKind m_kind;
    const ChargeKindInfo &m_info;
    QSet<QString> m_ticks;
    ChargeFilter m_lastFilter;
    std::unique_ptr<report::Report> m_lastNotice;
};

class TFormzjcx : public ChargeScreen {
    Q_OBJECT
public:
    TFormzjcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);

    void BitBtn15Click(); // 查询 (by contract): rebuilds the balance list
    void BitBtn21Click(); // 导出Excel (by contract)
    void BitBtn25Click(); // 查询 (by period)
    void BitBtn26Click(); // 导出Excel (by period)

    // "租金收费情况查询(按合同)"
    QLineEdit *Edit5;
    QComboBox *ComboBox4;
    QToolButton *BitBtn23;
    QPushButton *BitBtn15, *BitBtn21, *BitBtn22;
    QProgressBar *pg2;
    TGrid *DBGrid2;
    ValueBar *sb2;
    // "租金收费情况查询(按时间)"; its region list is the control ComboBox5.
    QLineEdit *enf, *Edit7;
    QComboBox *cbyfc, *cbyfd, *periodRegion;
    QToolButton *BitBtn28;
    QPushButton *BitBtn25, *BitBtn26, *BitBtn27;
    TGrid *DBGrid4;
    ValueBar *sb3;

private:
    void buildTotalsTabs();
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
