#pragma once
// TFormzdsc ("自动生成应收款"): one month's receivables from the contracts' fee lines, and the
// clearing of what the generation wrote today. The work on data is in generation.h.
#include "core/ui/childscreen.h"

#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tv::charges {

class TFormzdsc : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormzdsc(const QSqlDatabase &db, QWidget *parent = nullptr);

    QLineEdit *Edit5;     // 费用所在年份
    QComboBox *ComboBox1; // 费用所在月份
    QComboBox *ComboBox2; // 是否已收费
    QPushButton *BitBtn1; // 确定
    QPushButton *BitBtn2; // 取消
    QPushButton *BitBtn3; // 清除今天自动生成的应收款
    QProgressBar *pg1;

public Q_SLOTS:
    void BitBtn1Click();
    void BitBtn3Click();

private:
    QSqlDatabase m_db;
};

} // namespace tv::charges
