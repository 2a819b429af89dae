#pragma once
// A small estate for the charges tests: contracts in force in "东区" and "西区" with their
// units, tenants and recurring fee lines, a terminated contract and a fee line without one.
// Contracts are saved and receivable lines entered through the program's own data functions
// (support/estate.h).
#include "support/estate.h"
#include "support/testdb.h"

#include "core/data/db.h"
#include "core/data/logincontext.h"

#include <QDate>

namespace tvtest {

struct ChargesEstate {
    TestDataModule dm;
    QSqlDatabase db = dm.db();
    QSqlDatabase local = dm.local();
    int eastNode = 0, westNode = 0;

    // A tenant written by hand: the reminders want mobile numbers the tenant screen refuses
    // (ten digits), as older data holds them.
    qint64 tenant(const QString &name, const QString &mobile, const QString &phone = QString())
    {
        return tv::insertReturningId(
            db, QStringLiteral("insert into zf_fkxxb (fkxm, sjhm, dhhm) values (:n, :m, :p)"),
            {{QStringLiteral("n"), name}, {QStringLiteral("m"), mobile}, {QStringLiteral("p"), phone}});
    }
    // A contract of 2020 to 2030 saved as the editor saves it on its units (registered in its
    // region when new; none given: one unit "U-" and its number), in force unless `state` says
    // otherwise, with no receivable line of its own.
    void contract(const QString &htbh, const QString &region, qint64 tenantId, const QString &name,
                  QStringList units = {}, const QString &state = QStringLiteral("生效"))
    {
        if (units.isEmpty())
            units << QStringLiteral("U-") + htbh;
        for (const QString &u : units)
            if (count(QStringLiteral("select count(*) from zf_fjb where fjbh = :b"), {{QStringLiteral("b"), u}}) == 0)
                unit(u, region);
        saveContractWithoutLines(db, local, QStringLiteral("D") + htbh, htbh, region, tenantId, name, units, state,
                                 12000, QDate(2020, 1, 1), QDate(2030, 12, 31));
    }
    // A contract without units, as older versions left them: the editor refuses to save one.
    void olderContract(const QString &htbh, const QString &region, qint64 tenantId, const QString &name)
    {
        tv::exec(db,
                 QStringLiteral("insert into zf_htb (djh, htbh, htzt, khbh, khxm, khdh, ssqy) "
                                "values (:d, :h, '生效', :k, :n, '13900000000', :r)"),
                 {{QStringLiteral("d"), QStringLiteral("D") + htbh},
                  {QStringLiteral("h"), htbh},
                  {QStringLiteral("k"), QString::number(tenantId)},
                  {QStringLiteral("n"), name},
                  {QStringLiteral("r"), region}});
    }
    // A free unit on the region's node, registered as the unit screen does.
    void unit(const QString &fjbh, const QString &region)
    {
        int &node = region == kWest ? westNode : eastNode;
        if (!node)
            node = tv::addRegionNode(db, 0, region, admin());
        tv::UnitFields f;
        f.fjbh = fjbh;
        f.fjmc = QStringLiteral("房") + fjbh;
        f.fjmj = QStringLiteral("50");
        tv::insertUnit(db, f, node, admin());
    }
    // A recurring fee line of the contract, entered as the contract editor does.
    void fee(const QString &htbh, const QString &name, double amount, int cycle = 1)
    {
        addFeeLine(db, QStringLiteral("D") + htbh, htbh, name, amount, cycle, QStringLiteral("2020-01-01"),
                   QStringLiteral("2030-12-31"));
    }
    // A receivable line of a contract entered at its charge screen: owed, or collected whole
    // when `paid` is "是". Returns its number.
    QString line(const QString &htbh, const QString &region, int year, int month, double due,
                 const QString &paid = QStringLiteral("否"), const QString &fee = QStringLiteral("租金"))
    {
        return enterLine(db, LineSpec{.htbh = htbh,
                                      .fee = fee,
                                      .year = year,
                                      .month = month,
                                      .due = due,
                                      .received = paid == QStringLiteral("是") ? due : 0,
                                      .region = region});
    }
    // An owed line as older versions left them, which no charge screen writes: an unpaid
    // amount apart from the amount due (`unpaid`; a null QVariant leaves it empty).
    void olderLine(const QString &htbh, const QString &region, int year, int month, double due,
                   const QVariant &unpaid)
    {
        static int serial = 0;
        tv::exec(
            db,
            QStringLiteral(
                "insert into zf_fjsfmxb (zdlsh, htbh, fjbh, ssqy, nf, yf, ysfje, ssje, wsje, sfsk, "
                "fylx, bzsm, jzrq) values (:z, :h, :b, :r, :nf, :yf, :a, 0, :w, '否', '租金', '租金', :d)"),
            {{QStringLiteral("z"), QStringLiteral("T%1").arg(++serial, 6, 10, QLatin1Char('0'))},
             {QStringLiteral("h"), htbh},
             {QStringLiteral("b"), QStringLiteral("U-") + htbh},
             {QStringLiteral("r"), region},
             {QStringLiteral("nf"), year},
             {QStringLiteral("yf"), month},
             {QStringLiteral("a"), due},
             {QStringLiteral("w"), unpaid},
             {QStringLiteral("d"), QDate(year, month, 1)}});
    }
    int count(const QString &sql, const tv::Params &ps = {}) const { return tv::scalar(db, sql, ps).toInt(); }
};

} // namespace tvtest
