#pragma once
// Monthly safety inspections of the let units (zf_xjb): the management screen TFormxjcx with
// its list and reminder pages, the entry dialog TFormxzxj and the year prompt TFormxunts,
// with the data functions beside them.
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/ui/childscreen.h"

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

inline const QString kYes = QStringLiteral("是");
inline const QString kNo = QStringLiteral("否");
inline const QString kAnyChoice = QStringLiteral("所有");

struct InspectionStatement {
    QString fromWhere;
    Params params;
    QString order;
};

// The list of the first page: the unit box (number or name begins with), year, month ("所有":
// any), done flag ("所有": any) and region ("管理所有区域": any; a region-limited operator
// sees the own region only). A year or month that is not a whole number is refused.
struct InspectionFilter {
    QString unit, year, month = kAnyChoice, done = kAnyChoice, region = kAllRegions;
};
InspectionStatement inspectionList(const InspectionFilter &f, const RegionLimit &limit);
// The records not done up to the current month (year and month as one period).
InspectionStatement inspectionReminders(const QDate &today, const RegionLimit &limit);

// One record as the entry dialog holds it (texts as typed).
struct InspectionInput {
    QString nf, yf, fjbh, fjmc, fkxm, fkdh;
    std::array<QString, 9> findings;
    QString xjrq, nextrq, xjy, sfxj, ssqy;
};
enum class InspectionSaved { Added, Changed, Cancelled };
// Saves a record. With `iid` (editing) that record is updated in place, keeping the contract
// number and remark it carries; without, a new record is added. When another record of the same
// unit, year and month exists, `confirmReplace` is asked first: "no" saves nothing (Cancelled),
// "yes" replaces it (an added record then takes the place of the stored one). Needs "新增保存" to
// add and "修改删除" to change; a region-limited operator saves units and records of the own
// region only. One transaction; throws tv::Error (FieldError naming the control).
InspectionSaved saveInspection(const QSqlDatabase &db, const InspectionInput &in, qint64 iid,
                               const QStringList &rights, const RegionLimit &limit,
                               const std::function<bool()> &confirmReplace);
void deleteInspection(const QSqlDatabase &db, qint64 iid, const QStringList &rights,
                      const RegionLimit &limit);
// The records of a year (of the operator's region when limited), and deleting them.
int inspectionsOfYear(const QSqlDatabase &db, int year, const RegionLimit &limit);
int purgeInspections(const QSqlDatabase &db, int year, const QStringList &rights, const RegionLimit &limit);
// A month after the inspection date, clamped to the month's end, as "yyyy-MM-dd"; empty when
// the text is not a date.
QString nextInspectionDate(const QString &inspectionDate);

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
