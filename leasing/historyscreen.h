#pragma once
// The rental history screen TFormczlscx ("房屋出租历史查询"): the lettings without a contract by
// unit number, tenant and region, the tenant's contact numbers, the export and the report
// TFormczlsbb. The work on data is in rentalhistory.h.
#include "core/ui/childscreen.h"
#include "leasing/data/rentalhistory.h"
#include "report/report.h"

#include <QSqlDatabase>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tv {
class TGrid;
}

namespace tv::leasing {

// The report TFormczlsbb (A4 portrait) over the rows of the query, in its order.
std::unique_ptr<report::Report> historyReport(const QSqlDatabase &db, const HistoryQuery &q);

class TFormczlscx : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormczlscx(const QSqlDatabase &db, QWidget *parent = nullptr);

    QLineEdit *Edit1;           // beginning of the unit number
    QLineEdit *Edit2;           // tenant name
    QComboBox *ComboBox2;       // region
    QPushButton *spSkinButton3; // 查询
    QPushButton *spSkinButton1; // 导出Excel
    QPushButton *spSkinButton2; // 打印报表
    QPushButton *spSkinButton4; // 返回
    QLabel *Label6;
    TGrid *DBGrid1;

    // The report is handed here instead of being previewed (tests).
    std::function<void(report::Report &)> showReport;

public Q_SLOTS:
    void spSkinButton3Click();
    void DBGrid1CellClick();
    void spSkinButton1Click();
    void spSkinButton2Click();

private:
    QSqlDatabase m_db;
    HistoryQuery m_query;
};

} // namespace tv::leasing
