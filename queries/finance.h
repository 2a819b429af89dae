#pragma once
// The office's book of other income and expense (zf_cwb) and the descriptions it remembers
// per kind (zf_cwsmb): the entry dialog TFormxzcw, the list TFormcwgl and the statistics
// dialog TFormfltj, with the data functions beside them.
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/ui/childscreen.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tv {
class DateField;
class TGrid;
} // namespace tv

namespace tv::queries {

inline const QString kIncome = QStringLiteral("收入");
inline const QString kExpense = QStringLiteral("支出");

// "管理所有区域" followed by the distinct regions of the units, by name.
QStringList ledgerRegions(const QSqlDatabase &db);
// The remembered descriptions of a kind: every row in entry order, or the distinct values
// by name.
QStringList ledgerDescriptions(const QSqlDatabase &db, const QString &kind, bool distinctByName);

// One line as typed in the entry dialog.
struct LedgerInput {
    QString kind; // kIncome or kExpense
    QString sm, amount, date, region;
};
// Control names the refusals of a save point at (FieldError::field()).
inline const QString kLedgerAmountField = QStringLiteral("amount");
inline const QString kLedgerDateField = QStringLiteral("date");
// Checks the line, stores it and remembers its description under its kind (once), in one
// transaction. Needs "新增保存"; a region-limited operator stores lines of the own region only.
// Returns the new iid; throws tv::Error (FieldError for the amount and the date).
qint64 saveLedgerLine(const QSqlDatabase &db, const LedgerInput &in, const Operator &op);
// Forgets a remembered description of a kind; ledger lines that use it stay. Needs "新增保存"
// (it belongs to the entry dialog).
void forgetDescription(const QSqlDatabase &db, const QString &kind, const QString &sm, const Operator &op);
// Deletes one line. Needs "修改删除"; a region-limited operator deletes lines of the own region
// only.
void deleteLedgerLine(const QSqlDatabase &db, qint64 iid, const Operator &op);

// The conditions of the list and of the statistics.
struct LedgerFilter {
    QString kind;        // kIncome, kExpense, or empty for both
    QString description; // prefix of sm
    QString from, to;    // "yyyy-MM-dd" texts, empty: no bound
    QString region;      // "管理所有区域" or empty: any (the operator's region limit still holds)
};
struct LedgerStatement {
    QString select, fromWhere, order;
    Params params;
};
// The list: every column of the lines, in entry order. Throws for a date that does not parse.
LedgerStatement ledgerList(const LedgerFilter &f, const RegionLimit &limit);
// The total of the list: the sum of the kind, or for both kinds the balance (income plus the
// negative expenses).
double ledgerTotal(const QSqlDatabase &db, const LedgerFilter &f, const RegionLimit &limit);
// Sums per description (sm, expr1001), by description. With no kind, every line counts.
LedgerStatement ledgerStatistics(const LedgerFilter &f, const RegionLimit &limit);

// The entry dialog "收支录入".
class TFormxzcw : public QDialog {
    Q_OBJECT
public:
    // `saved` runs after every save (the management screen re-queries its list and totals).
    TFormxzcw(const QSqlDatabase &db, std::function<void()> saved = {}, QWidget *parent = nullptr);

    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4;
    QLineEdit *Edit1, *Edit3;
    DateField *Edit2, *Edit4;
    QPushButton *spSkinButton1, *spSkinButton2, *spSkinButton3, *BitBtn3, *BitBtn4;

public Q_SLOTS:
    void spSkinButton3Click(); // 保存 income
    void spSkinButton1Click(); // 保存 expense
    void BitBtn3Click();       // 删除 an income description
    void BitBtn4Click();       // 删除 an expense description

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void fillDescriptions();
    bool save(const QString &kind);
    void forget(const QString &kind, QComboBox *box);
    QSqlDatabase m_db;
    std::function<void()> m_saved;
};

// The statistics dialog "财务统计".
class TFormfltj : public QDialog {
    Q_OBJECT
public:
    explicit TFormfltj(const QSqlDatabase &db, QWidget *parent = nullptr);

    QComboBox *combobox4, *ComboBox3;
    DateField *Edit1, *Edit2;
    QRadioButton *rb1, *rb2, *rb3;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
    TGrid *DBGrid1;
    QLabel *sb1Label, *sb1Total;

public Q_SLOTS:
    void BitBtn1Click(); // 统计
    void BitBtn2Click(); // 导出Excel

private:
    void fillDescriptions();
    QSqlDatabase m_db;
};

// The management screen "财务其他收支管理".
class TFormcwgl : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormcwgl(const QSqlDatabase &db, QWidget *parent = nullptr);

    QRadioButton *rb1, *rb2, *rb3;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3;
    DateField *Edit1, *Edit2;
    QPushButton *spSkinButton1, *spSkinButton2, *spSkinButton3, *spSkinButton4, *spSkinButton5,
        *spSkinButton6;
    TGrid *DBGrid1;
    QLabel *sb1Label, *sb1Total;

public Q_SLOTS:
    void BitBtn3Click();       // the query ("查询", the start, after a delete or a save)
    void spSkinButton2Click(); // 新增
    void spSkinButton5Click(); // 删除
    void spSkinButton6Click(); // 分类统计
    void spSkinButton1Click(); // 导出Excel

private:
    void fillDescriptions();
    QSqlDatabase m_db;
};

} // namespace tv::queries
