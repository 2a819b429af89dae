#pragma once
// The management screens of metered utilities (TFormsdqcx) and other charges (Tformqtsfcx) on
// the charge-screen frame, with their own collect dialogs; the frame gives them the print
// menus of payment slips and dunning notices (billing/notices.h).
#include "billing/chargescreens.h"

namespace tv::charges {

class NoticeScreen : public billing::ChargeScreen {
    Q_OBJECT
public:
    NoticeScreen(billing::ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local,
                 QWidget *parent);

    QPushButton *BitBtn10 = nullptr, *BitBtn11 = nullptr; // 打印催款单, 打印缴款单

protected:
    std::unique_ptr<billing::CollectDialog> makeCollectDialog() override;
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
