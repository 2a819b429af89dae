#pragma once
// One small estate for tests that use the screens together: two regions ("东区", "西区") on
// the region tree, their units, tenants, three operators (the administrator, a collector
// limited to "东区" and an operator without rights) and two contracts ready to be signed, all
// made through the program's own data functions. The contract forms and unit staging come
// from the contract fixture (tests/leasing/contractfixtures.h), which also holds the first
// tenant (张三) and the units of "东区".
//
// A test that includes this header includes the folders' headers it calls itself (the test
// build links the libraries of the test's own includes).
#include "leasing/contractfixtures.h"

#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "leasing/data/contractdata.h"
#include "registry/regiontree.h"
#include "registry/tenant.h"
#include "registry/unitdata.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace tvtest {

inline const QString kEastRegion = QStringLiteral("东区");
inline const QString kWestRegion = QStringLiteral("西区");

// A contract as the office signs it: the editor's fields that matter to money and the fee
// lines entered below them ("租金" is the rent line the schedule walks).
struct ContractSpec {
    QString djh, htbh, region;
    qint64 tenant = 0;
    QString tenantName, phone;
    QStringList units;
    QDate signing, start, end;
    double total = 0;   // contract rent total (合同总金额)
    double deposit = 0; // 押金金额
    QList<std::pair<QString, double>> fees; // monthly fee lines, the rent first
    double monthlyRent() const { return fees.isEmpty() ? 0 : fees.first().second; }
};

struct OfficeEstate : Estate {
    tv::Operator admin, eastClerk, noRights;
    int eastNode = 0, westNode = 0;
    qint64 westTenant = 0;  // 李四, tenant of the west contract
    qint64 guest = 0;       // 王五, who takes a unit by letting
    ContractSpec east, west;
    QDate today{2024, 6, 10}; // the office's working day: every action's date

    OfficeEstate()
    {
        admin = operatorOf(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("001"), tv::kAllRegions,
                           {tv::kRightAll});
        eastClerk = operatorOf(QStringLiteral("dq01"), QStringLiteral("东区收费员"), QStringLiteral("002"), kEastRegion,
                               {tv::kRightAdd, tv::kRightEdit, tv::kRightEndContract, tv::kRightPaidState});
        noRights = operatorOf(QStringLiteral("ck01"), QStringLiteral("查询员"), QStringLiteral("003"), tv::kAllRegions, {});

        eastNode = tv::addRegionNode(db, 0, kEastRegion);
        westNode = tv::addRegionNode(db, 0, kWestRegion);
        addRegistryUnit(QStringLiteral("A-103"), eastNode, QStringLiteral("1500"));
        addRegistryUnit(QStringLiteral("B-201"), westNode, QStringLiteral("2000"));
        westTenant = addTenant(QStringLiteral("李四"), QStringLiteral("13900000001"), kWestRegion);
        guest = addTenant(QStringLiteral("王五"), QStringLiteral("13900000002"), kEastRegion);

        // 120,000 over a year at 9,999 a month: the last open month takes the difference.
        east = ContractSpec{.djh = QStringLiteral("HT240301001001"),
                            .htbh = QStringLiteral("HT-E1"),
                            .region = kEastRegion,
                            .tenant = tenant,
                            .tenantName = QStringLiteral("张三"),
                            .phone = QStringLiteral("13800000000"),
                            .units = {QStringLiteral("A-101")},
                            .signing = QDate(2024, 3, 1),
                            .start = QDate(2024, 3, 15),
                            .end = QDate(2025, 3, 14),
                            .total = 120000,
                            .deposit = 5000,
                            .fees = {{tv::leasing::kRent, 9999}}};
        west = ContractSpec{.djh = QStringLiteral("HT240301001002"),
                            .htbh = QStringLiteral("HT-W1"),
                            .region = kWestRegion,
                            .tenant = westTenant,
                            .tenantName = QStringLiteral("李四"),
                            .phone = QStringLiteral("13900000001"),
                            .units = {QStringLiteral("B-201")},
                            .signing = QDate(2024, 3, 20),
                            .start = QDate(2024, 4, 1),
                            .end = QDate(2025, 3, 31),
                            .total = 72000,
                            .deposit = 3000,
                            .fees = {{tv::leasing::kRent, 6000}, {QStringLiteral("物业管理费"), 800}}};
    }

    static tv::Operator operatorOf(const QString &code, const QString &name, const QString &id, const QString &region,
                                   const QStringList &rights)
    {
        tv::Operator op;
        op.code = code;
        op.name = name;
        op.id = id;
        op.region = region;
        op.rights = rights;
        return op;
    }

    qint64 addRegistryUnit(const QString &fjbh, int node, const QString &monthPrice)
    {
        tv::UnitFields f;
        f.fjbh = fjbh;
        f.fjmc = QStringLiteral("房") + fjbh;
        f.fjmj = QStringLiteral("60");
        f.bjts = QStringLiteral("5");
        f.yzjg = monthPrice;
        f.rzjg = QStringLiteral("60");
        f.nzjg = QStringLiteral("18000");
        f.mpfwyf = QStringLiteral("8");
        return tv::insertUnit(db, f, node);
    }

    qint64 addTenant(const QString &name, const QString &mobile, const QString &region)
    {
        tv::registry::Tenant t;
        t.fkxm = name;
        t.sjhm = mobile;
        t.ssqy = region;
        return tv::registry::insertTenant(db, t, QImage(), tv::RegionLimit{tv::kAllRegions}, today);
    }

    // The editor's form of a contract as typed (the amount calculation run as the editor does).
    tv::leasing::ContractForm formOf(const ContractSpec &c) const
    {
        tv::leasing::ContractForm f = form(c.djh, c.htbh);
        f.drq = c.signing.toString(Qt::ISODate);
        f.khbh = QString::number(c.tenant);
        f.khxm = c.tenantName;
        f.khdh = c.phone;
        f.ksrq = c.start.toString(Qt::ISODate);
        f.jsrq = c.end.toString(Qt::ISODate);
        f.yfs = QString::number((c.end.year() - c.start.year()) * 12 + c.end.month() - c.start.month() + 1);
        f.zje = {};
        f.zje[0] = tv::formatAmount(c.total);
        f.yjje = tv::formatAmount(c.deposit);
        f.ssqy = c.region;
        tv::leasing::computeAmounts(f, 0, true, today);
        return f;
    }

    // The fee lines entered under the contract before its first save.
    void enterFees(const ContractSpec &c)
    {
        for (const auto &[name, amount] : c.fees)
            addFee(c.djh, c.htbh, name, amount, 1, c.start.toString(Qt::ISODate), c.end.toString(Qt::ISODate));
    }

    // The save context of an operator.
    tv::leasing::SaveContext contextOf(const tv::Operator &op, bool newMode) const
    {
        tv::leasing::SaveContext ctx;
        ctx.newMode = newMode;
        ctx.op = op;
        ctx.today = today;
        return ctx;
    }
};

} // namespace tvtest
