#pragma once
// The letting form as the letting dialog fills it for a unit let for three months from
// 2024-06-10: 3000 due, 100 off, 2900 received, meters at 10 and 20.
#include "leasing/data/letting.h"

#include <QString>

namespace tvtest {

inline tv::leasing::LettingForm threeMonthLetting(const QString &fjbh, const QString &fjmc, const QString &region,
                                                  const QString &tenantName, qint64 tenantId)
{
    tv::leasing::LettingForm f;
    f.fjbh = fjbh;
    f.fjmc = fjmc;
    f.fjlx = QStringLiteral("一号楼");
    f.ssqy = region;
    f.zdlsh = QStringLiteral("SF24061000100001");
    f.sgdh = QStringLiteral("M-7");
    f.tenantName = tenantName;
    f.tenantId = QString::number(tenantId);
    f.occupants = QStringLiteral("2");
    f.start = QStringLiteral("2024-06-10");
    f.count = QStringLiteral("3");
    f.end = QStringLiteral("2024-09-09");
    f.expiry = QStringLiteral("2024-09-09");
    f.rent = QStringLiteral("3000");
    f.discount = QStringLiteral("100");
    f.received = QStringLiteral("2900");
    f.electricity = QStringLiteral("10");
    f.water = QStringLiteral("20");
    f.kind = tv::leasing::PriceKind::Month;
    return f;
}

} // namespace tvtest
