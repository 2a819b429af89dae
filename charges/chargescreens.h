#pragma once
// The management screens of metered utilities (TFormsdqcx) and other charges (Tformqtsfcx) on
// the charge-screen frame: their own collect dialogs, and the print menus of payment slips
// and dunning notices for the current, the listed or the ticked lines of one contract.
#include "billing/chargescreens.h"
#include "charges/notices.h"

class QMenu;

namespace tv::charges {

class NoticeScreen : public billing::ChargeScreen {
    Q_OBJECT
public:
    NoticeScreen(billing::ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local,
                 QWidget *parent);

    // 0 the current line, 1 every listed line, 2 the ticked lines of one contract.
    void printNotice(Notice n, int scope);
    void designNotice(const QString &templateName);

    QPushButton *BitBtn10 = nullptr, *BitBtn11 = nullptr; // 打印催款单, 打印缴款单

protected:
    std::unique_ptr<billing::CollectDialog> makeCollectDialog() override;

private:
    QSqlDatabase m_db, m_local;
};

class TFormsdqcx : public NoticeScreen {
    Q_OBJECT
public:
    TFormsdqcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : NoticeScreen(billing::ChargeKind::Utility, db, local, parent)
    {
    }
};

class Tformqtsfcx : public NoticeScreen {
    Q_OBJECT
public:
    Tformqtsfcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr)
        : NoticeScreen(billing::ChargeKind::Other, db, local, parent)
    {
    }
};

} // namespace tv::charges
