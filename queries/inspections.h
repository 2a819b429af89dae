#pragma once
// The screens of the monthly safety inspections: the management screen TFormxjcx with its list
// and reminder pages, the entry dialog TFormxzxj and the year prompt TFormxunts (their data:
// queries/data/inspections.h).
#include "core/ui/childscreen.h"
#include "queries/data/inspections.h"

#include <QDialog>
#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace tv {
class DateField;
class TGrid;
} // namespace tv

namespace tv::queries {

// The year prompt of the purge: "确定" accepts.
class TFormxunts : public QDialog {
    Q_OBJECT
public:
    explicit TFormxunts(QWidget *parent = nullptr);
    QLineEdit *Edit2;
    QPushButton *BitBtn1, *BitBtn2;
};

class TFormxzxj : public QDialog {
    Q_OBJECT
public:
    // `rights`: the operator's rights as the opening screen holds them; `saved` runs after
    // every save (the screen reloads its list).
    TFormxzxj(const QSqlDatabase &db, const QStringList &rights, std::function<void()> saved = {},
              QWidget *parent = nullptr);

    QLineEdit *Edit1, *Edit3, *Edit4, *Edit5, *Edit6, *Edit8;
    QComboBox *ComboBox1, *ComboBox11, *ComboBox12;
    std::array<QComboBox *, 9> findings; // ComboBox2 .. ComboBox10
    DateField *Edit2, *Edit7;
    QPushButton *BitBtn6, *ini, *BitBtn4, *BitBtn5;

    // Fills the dialog from a stored record (editing it); empty dates stay empty.
    void loadRecord(const QSqlRecord &r);
    qint64 editedIid() const { return m_iid; }

public Q_SLOTS:
    void iniClick();     // 重填
    void BitBtn6Click(); // the unit lookup
    void BitBtn4Click(); // 保存

private:
    void inspectionDateChanged();
    QSqlDatabase m_db;
    QStringList m_rights;
    std::function<void()> m_saved;
    qint64 m_iid = 0;
    RowVersion m_read; // an edit: the record as this dialog read it
};

class TFormxjcx : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormxjcx(const QSqlDatabase &db, QWidget *parent = nullptr);

    QTabWidget *pg1;
    QLineEdit *Edit1, *Edit2;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox5;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8, *BitBtn9;
    TGrid *DBGrid1, *DBGrid2;
    QMenu *PopupMenu1;
    QAction *N1;
    QLabel *sb1Count, *sb2Count;

public Q_SLOTS:
    void BitBtn1Click(); // 查询
    void BitBtn2Click(); // 新增
    void BitBtn3Click(); // 修改
    void BitBtn4Click(); // 删除
    void N1Click();      // 批量删除巡检记录
    void showReminders();

private:
    void pg1Change(int page);
    QSqlDatabase m_db;
};

} // namespace tv::queries
