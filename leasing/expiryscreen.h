#pragma once
// The contract expiry list TFormhtdqcx ("合同到期报警查询"): let units whose contract runs out
// within the chosen number of days (or has run out), the tenant's contact numbers, the export
// and the renewal reminders by SMS, one or all. The work on data is in expiry.h.
#include "core/ui/childscreen.h"
#include "leasing/data/expiry.h"

#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace tv {
class TGrid;
}

namespace tv::leasing {

class TFormhtdqcx : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormhtdqcx(const QSqlDatabase &db, QWidget *parent = nullptr);

    QString panelText(int panel) const;

    QComboBox *cb1;              // days
    QComboBox *ComboBox1;        // region
    QPushButton *spSkinButton2;  // 查询
    QPushButton *spSkinButton1;  // 导出Excel
    QPushButton *spSkinButton9;  // 单个发短信
    QPushButton *spSkinButton10; // 批量发短信
    QLabel *Label6;
    TGrid *DBGrid2;
    QStatusBar *sb1;

public Q_SLOTS:
    void spSkinButton2Click();
    void DBGrid2CellClick();
    void spSkinButton1Click();
    void spSkinButton9Click();
    void spSkinButton10Click();

private:
    QSqlDatabase m_db;
    ExpiryQuery m_query;
    QLabel *m_count;
};

} // namespace tv::leasing
