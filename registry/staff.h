#pragma once
// The staff list (zf_ywyb): the screen TFormywycx and its edit dialog TFormxgywy.
#include "core/ui/childscreen.h"
#include "core/data/logincontext.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tv {
class TGrid;
}

namespace tv::registry {

struct StaffMember {
    qint64 iid = 0;
    QString xm, lxdh, bz, ssqy;
};

// The region values of the value list "所属区域".
QStringList staffRegions(const QSqlDatabase &db);
// Every staff name, by name (the payees the charge dialogs offer).
QStringList staffNames(const QSqlDatabase &db);

// Saves a staff member by name: the rows of that name are replaced by one new row. A
// region-limited operator saves only in the own region, and not a name that stands in
// another region. One transaction; returns the new iid. Throws tv::Error.
qint64 saveStaff(const QSqlDatabase &db, const StaffMember &m, const RegionLimit &limit);
// Changes the row `m.iid` with the same checks as the save.
void updateStaff(const QSqlDatabase &db, const StaffMember &m, const RegionLimit &limit);
void deleteStaff(const QSqlDatabase &db, qint64 iid, const RegionLimit &limit);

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
