#pragma once
// The screens of the office's book of other income and expense: the entry dialog TFormxzcw,
// the list TFormcwgl and the statistics dialog TFormfltj (their data: queries/data/finance.h).
#include "core/ui/childscreen.h"
#include "queries/data/finance.h"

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
    // The income and the expense group: each binds its own amount and date.
    QWidget *m_incomeBox = nullptr, *m_expenseBox = nullptr;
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
