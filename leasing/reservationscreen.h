#pragma once
// The reservation screen TFormfjyd ("编号/位置预定管理"): the reservations of the operator's
// region with the deposit total, the unit search and picker, save, delete, export and the
// reservation receipt TFormyddy. The work on data is in leasing/data/reservations.h.
#include "core/ui/childscreen.h"
#include "leasing/data/reservations.h"
#include "report/report.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace tv {
class DateField;
class TGrid;
} // namespace tv

namespace tv::leasing {

// What the reservation receipt shows.
struct ReservationReceipt {
    QString fjbh, fjmc, deposit, operatorCode, remark;
    QString company, phone, address, notes;
    int leftMargin = 0; // mm
};
// The receipt TFormyddy (B5 portrait, the left margin of the print settings).
std::unique_ptr<report::Report> reservationReceipt(const ReservationReceipt &r,
                                                   const QDateTime &printed = QDateTime::currentDateTime());

class TFormfjyd : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormfjyd(const QSqlDatabase &db, QWidget *parent = nullptr);

    // The text of a panel of the status bar (0 "押金合计", 1 the total).
    QString panelText(int panel) const;

    QLineEdit *Edit1; // unit number
    QLineEdit *Edit2; // unit name
    DateField *Edit3, *Edit4;
    QLineEdit *Edit5; // deposit
    QLineEdit *Edit7; // phone
    QLineEdit *Edit8; // remark
    QComboBox *ComboBox1;
    QLineEdit *Edit6;           // search
    QPushButton *spSkinButton1; // 查询
    QPushButton *spSkinButton2; // 全部浏览
    QPushButton *spSkinButton8; // 保存
    QPushButton *spSkinButton4; // 删除
    QPushButton *spSkinButton3; // 导出Excel
    QPushButton *spSkinButton6; // 重填
    QPushButton *spSkinButton7; // 返回
    QPushButton *spSkinButton5; // 打印预览 (hidden)
    TGrid *DBGrid1;
    QStatusBar *StatusBar1;

    // The receipt is handed here instead of being previewed (tests).
    std::function<void(report::Report &)> showReceipt;

public Q_SLOTS:
    void findUnits(bool all); // 查询 / 全部浏览
    void spSkinButton8Click();
    void spSkinButton4Click();
    void spSkinButton3Click();
    void spSkinButton6Click();
    void spSkinButton5Click();
    void DBGrid1CellClick();

private:
    void openScreen();
    void reload();
    void clearEntry(bool dates);
    void takeUnit(const QSqlRecord &unit);

    QSqlDatabase m_db;
    QLabel *m_total;
};

} // namespace tv::leasing
