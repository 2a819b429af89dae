#pragma once
// The staff list (zf_ywyb): the screen TFormywycx and its edit dialog TFormxgywy.
#include "core/ui/childscreen.h"
#include "registry/data/staffdata.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tv {
class TGrid;
}

namespace tv::registry {

class TFormxgywy : public QDialog {
    Q_OBJECT
public:
    TFormxgywy(const QSqlDatabase &db, const StaffMember &m, QWidget *parent = nullptr);

    QLineEdit *Edit1, *Edit2, *Edit3;
    QComboBox *ComboBox5;
    QPushButton *BitBtn1, *BitBtn2;

public Q_SLOTS:
    void BitBtn1Click(); // 确定: saves the change

private:
    QSqlDatabase m_db;
    StaffMember m_member;
};

class TFormywycx : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormywycx(const QSqlDatabase &db, QWidget *parent = nullptr);

    QLineEdit *Edit1, *Edit2, *Edit3;
    QComboBox *ComboBox5;
    TGrid *DBGrid1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6;

public Q_SLOTS:
    void BitBtn1Click(); // 保存
    void BitBtn2Click(); // 删除
    void BitBtn3Click(); // 导出Excel
    void BitBtn5Click(); // 所有记录
    void BitBtn6Click(); // 修改

private:
    void clearFields();
    QSqlDatabase m_db;
};

} // namespace tv::registry
