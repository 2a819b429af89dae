#pragma once
// A small estate for billing tests: region "东区" with contract HT1 (total 12000; units A-101
// with 10 alarm days and 50 m² at 8 per m², A-102 with 5 alarm days and 70 m²) and region
// "西区" with contract HT2 (total 5000; unit B-201), both of January to May 2024 (so that the
// rent the tests collect, June on, moves the units' paid-up dates on) and of the tenant 张三;
// helpers to fill the dialogs' forms and to read lines back. Units, tenant and contracts are
// registered and saved through the program's data functions; the contracts keep no receivable
// line, so that every line a test sees is one it entered through the charge store (save()) or
// the money functions of support/estate.h.
#include "support/estate.h"
#include "support/refusalfocus.h"
#include "support/testdb.h"

#include "billing/data/chargestore.h"
#include "core/base/error.h"
#include "core/data/db.h"
#include "registry/data/regiondata.h"
#include "registry/data/tenant.h"
#include "registry/data/unitdata.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QSqlRecord>
#include <QWidget>
#include <functional>

namespace tvtest {

struct BillingEstate {
    TestDataModule dm;
    QSqlDatabase db = dm.db();
    QSqlDatabase local = dm.local();
    tv::billing::Operator op = admin();
    int eastNode = 0, westNode = 0;
    qint64 tenant = 0;

    BillingEstate()
    {
        eastNode = tv::addRegionNode(db, 0, kEast, op);
        westNode = tv::addRegionNode(db, 0, kWest, op);
        tv::registry::Tenant t;
        t.fkxm = QStringLiteral("张三");
        t.sjhm = QStringLiteral("13800000000");
        t.ssqy = kEast;
        tenant = tv::registry::insertTenant(db, t, QByteArray(), op, QDate(2023, 1, 1));
        addUnit(QStringLiteral("A-101"), 10, 50, kEast);
        addUnit(QStringLiteral("A-102"), 5, 70, kEast);
        addUnit(QStringLiteral("B-201"), 0, 30, kWest);
        addContract(QStringLiteral("HT1"), kEast, {QStringLiteral("A-101"), QStringLiteral("A-102")}, 12000);
        addContract(QStringLiteral("HT2"), kWest, {QStringLiteral("B-201")}, 5000);
    }

    // A free unit at 8 per m² for property fees, registered as the unit screen does.
    void addUnit(const QString &fjbh, int bjts, double area, const QString &region)
    {
        tv::UnitFields f;
        f.fjbh = fjbh;
        f.fjmc = QStringLiteral("房") + fjbh;
        f.fjmj = tv::formatDecimal(area);
        f.bjts = QString::number(bjts);
        f.mpfwyf = QStringLiteral("8");
        tv::insertUnit(db, f, region == kWest ? westNode : eastNode, op);
    }

    // A contract of January to May 2024 of the tenant on registered units, saved as the editor
    // saves it, with no receivable line (see saveContractWithoutLines).
    void addContract(const QString &htbh, const QString &region, const QStringList &units, double total)
    {
        saveContractWithoutLines(db, local, htbh, htbh, region, tenant, QStringLiteral("张三"), units,
                                 QStringLiteral("生效"), total, QDate(2024, 1, 1), QDate(2024, 5, 31), op);
    }

    // A rent form of contract HT1 for June 2024, as the dialog holds it.
    static tv::billing::ChargeForm rentForm(const QString &due = QStringLiteral("1000"),
                                            const QString &received = QStringLiteral("1000"),
                                            const QString &paid = QStringLiteral("是"))
    {
        tv::billing::ChargeForm f;
        f.nf = QStringLiteral("2024");
        f.yf = QStringLiteral("6");
        f.jzrq = QStringLiteral("2024-06-01");
        f.htbh = QStringLiteral("HT1");
        f.fkxm = QStringLiteral("张三");
        f.sjhm = QStringLiteral("13800000000");
        f.fkiid = QStringLiteral("7");
        f.ksrq = QStringLiteral("2024-06-01");
        f.jsrq = QStringLiteral("2024-06-30");
        f.ysfje = due;
        f.ssje = received;
        f.wsje = (tv::Money::parse(due) - tv::Money::parse(received)).toString();
        f.skfs = QStringLiteral("现金");
        f.sfsk = paid;
        f.sfrq = paid == QStringLiteral("是") ? QStringLiteral("2024-06-02") : QString();
        f.skr = QStringLiteral("管理员");
        f.ssqy = kEast;
        return f;
    }

    static tv::billing::ChargeForm depositForm(const QString &amount = QStringLiteral("1000"),
                                               const QString &paid = QStringLiteral("是"))
    {
        tv::billing::ChargeForm f = rentForm(amount, amount, paid);
        f.ksrq.clear();
        f.jsrq.clear();
        f.ssje.clear();
        f.wsje.clear();
        return f;
    }

    static tv::billing::ChargeForm propertyForm(const QString &due = QStringLiteral("2880"),
                                                const QString &received = QStringLiteral("2880"),
                                                const QString &paid = QStringLiteral("是"))
    {
        tv::billing::ChargeForm f = rentForm(due, received, paid);
        f.fylx = QStringLiteral("物业管理费");
        f.syfs = QStringLiteral("3");
        f.sl = QStringLiteral("120");
        f.dj = QStringLiteral("8");
        f.ksrq = QStringLiteral("2024-06-01");
        f.jsrq = QStringLiteral("2024-08-31");
        return f;
    }

    // Saves a form answering every question yes; a stored line (edit, collect) as a dialog opened
    // on it just now would.
    QString save(tv::billing::ChargeKind kind, const tv::billing::ChargeForm &f,
                 tv::billing::SaveMode mode = tv::billing::SaveMode::New)
    {
        const auto yes = [](const QString &) { return true; };
        if (mode == tv::billing::SaveMode::New)
            return tv::billing::saveCharge(db, kind, f, op, yes, QDate(2024, 6, 1)).zdlsh;
        return tv::billing::saveCharge(db, kind, mode, shownLine(db, f.zdlsh.trimmed()), f, op, yes,
                                       QDate(2024, 6, 1))
            .zdlsh;
    }

    // An amount of the line or of its summary row.
    tv::Money lineValue(const QString &zdlsh, const QString &column) const
    {
        return tvtest::amount(tv::scalar(db, QStringLiteral("select %1 from zf_fjsfmxb where zdlsh = :z").arg(column),
                                         {{QStringLiteral("z"), zdlsh}}));
    }
    // A decimal of the line that is not an amount (a price, a quantity, a reading, a month).
    double lineDecimal(const QString &zdlsh, const QString &column) const
    {
        return tv::scalar(db, QStringLiteral("select %1 from zf_fjsfmxb where zdlsh = :z").arg(column),
                          {{QStringLiteral("z"), zdlsh}})
            .toDouble();
    }
    tv::Money summaryValue(const QString &zdlsh, const QString &column) const
    {
        return tvtest::amount(tv::scalar(db, QStringLiteral("select %1 from zf_fjsfhzb where zdlsh = :z").arg(column),
                                         {{QStringLiteral("z"), zdlsh}}));
    }
    QString lineText(const QString &zdlsh, const QString &column) const
    {
        return tv::scalar(db, QStringLiteral("select %1 from zf_fjsfmxb where zdlsh = :z").arg(column),
                          {{QStringLiteral("z"), zdlsh}})
            .toString();
    }
    QDate unitDate(const QString &fjbh, const QString &column) const
    {
        return tv::toDate(tv::scalar(db, QStringLiteral("select %1 from zf_fjb where fjbh = :b").arg(column),
                                     {{QStringLiteral("b"), fjbh}}));
    }
    int count(const QString &table) const
    {
        return tv::scalar(db, QStringLiteral("select count(*) from %1").arg(table)).toInt();
    }
};

inline tv::billing::Confirm answer(bool yes)
{
    return [yes](const QString &) { return yes; };
}

// The stored line of a document number as a list row hands it to a dialog (empty when gone).
inline QSqlRecord lineRecord(const QSqlDatabase &db, const QString &zdlsh)
{
    tv::Query q(db, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z"),
                {{QStringLiteral("z"), zdlsh}});
    q.exec();
    return q.next() ? q.raw().record() : QSqlRecord();
}

// The message of the refusal `action` throws: empty when it was not refused, "(abandoned)" when
// the operator answered a question no.
inline QString refusal(const std::function<void()> &action)
{
    try {
        action();
    } catch (const tv::Error &e) {
        return e.message().isEmpty() ? QStringLiteral("(abandoned)") : e.message();
    }
    return QString();
}

} // namespace tvtest
