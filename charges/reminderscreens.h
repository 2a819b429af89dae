#pragma once
// The receivable reminders TFormyskts ("应收款提示查询") and the rent-due and receivable alarm
// list TFormfjbjxx ("房屋租金到期预警/应收款报警"), both with SMS to the tenants. The work on
// data is in charges/data/reminders.h.
#include "charges/data/reminders.h"
#include "core/devices/sms.h"
#include "core/ui/childscreen.h"

#include <QSqlDatabase>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tv {
class TGrid;
class ValueBar;
}

namespace tv::charges {

// Throws tv::Error(kNoEntryMessage) when the logged-in operator lacks the menu entry `item`.
void requireEntry(const QSqlDatabase &db, const QString &item);

// Sends the messages off the window thread behind a progress dialog; `skipped` (recipients
// without a usable number) is carried into the counts. *refused receives the indexes of the
// messages the device refused.
SendCounts sendBatch(QWidget *parent, const QList<sms::Message> &messages, int skipped,
                     QList<int> *refused = nullptr);

class TFormyskts : public ChildScreen {
    Q_OBJECT
public:
    TFormyskts(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);

    // Total and list, as when the screen is shown.
    void refresh();
    QString totalText() const;

    QPushButton *BitBtn1; // 导出Excel
    QPushButton *BitBtn2; // 返回
    QPushButton *BitBtn4; // 单个记录发短信
    QPushButton *BitBtn5; // 全部记录发短信
    QProgressBar *pg1;
    TGrid *dbgrid3;
    ValueBar *sb1;

public Q_SLOTS:
    void BitBtn1Click();
    void BitBtn4Click();
    void BitBtn5Click();

private:
    QSqlDatabase m_db, m_local;
    QLabel *m_total;
};

class TFormfjbjxx : public ChildScreen {
    Q_OBJECT
public:
    TFormfjbjxx(const QSqlDatabase &db, QWidget *parent = nullptr);

    void refresh();

    QTabWidget *pg1;
    // First page: rent-due alarms.
    TGrid *DBGrid2;
    QLabel *lfs;
    QLabel *lts;
    QPushButton *spSkinButton1; // 导出Excel
    QPushButton *spSkinButton3; // 单个发短信
    QPushButton *spSkinButton4; // 批量发短信
    QPushButton *spSkinButton2; // 返回
    QWidget *Panel2;
    QPlainTextEdit *Memo1;
    QPushButton *BitBtn7; // 清空
    QPushButton *BitBtn8; // 隐藏
    // Second page: unpaid receivables.
    QPushButton *BitBtn1; // 导出Excel
    QPushButton *BitBtn2; // 返回
    TGrid *dbgrid3;
    ValueBar *sb1;
    QLabel *totalLabel;

public Q_SLOTS:
    void DBGrid2CellClick();
    void spSkinButton1Click();
    void spSkinButton3Click();
    void spSkinButton4Click();
    void BitBtn1Click();

private:
    void addFailure(const QString &name, const QString &mobile);
    QSqlDatabase m_db;
    // The day and region limit the rent-due list was read with: a batch goes to its units.
    QDate m_alarmDay;
    RegionLimit m_alarmLimit;
};

} // namespace tv::charges
