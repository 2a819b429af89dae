#pragma once
// The billing test estate (contracts HT1 in "东区" and HT2 in "西区") with the forms of the
// utility and other-charge dialogs as the operator fills them.
#include "billing/billingfixtures.h"

namespace tvtest {

inline const QString kPower = QStringLiteral("电费(商业用电)");
inline const QString kGas = QStringLiteral("气费");

// Electricity of HT1 for June 2024: 1200 to 1350 at multiplier 2 and price 1.1 (330 due).
inline tv::billing::ChargeForm utilityForm(const QString &received = QStringLiteral("0"),
                                           const QString &paid = QStringLiteral("否"))
{
    tv::billing::ChargeForm f = BillingEstate::rentForm(QStringLiteral("330"), received, paid);
    f.fylx = kPower;
    f.scdbsl = QStringLiteral("1200");
    f.bcdbsl = QStringLiteral("1350");
    f.bl = QStringLiteral("2");
    f.sl = QStringLiteral("300");
    f.dj = QStringLiteral("1.1");
    f.bzsm = QStringLiteral("六月电费");
    return f;
}

// An other charge of HT1: item name, amount, paid or not.
inline tv::billing::ChargeForm otherForm(const QString &amount = QStringLiteral("300"),
                                         const QString &paid = QStringLiteral("否"),
                                         const QString &item = QStringLiteral("停车费"))
{
    tv::billing::ChargeForm f = BillingEstate::rentForm(amount, QString(), paid);
    f.ssje.clear();
    f.wsje.clear();
    f.bzsm = item;
    f.sfrq = paid == QStringLiteral("是") ? QStringLiteral("2024-05-10") : QString();
    return f;
}

} // namespace tvtest
