#pragma once
// A small estate for billing tests: region "东区" with contract HT1 (units A-101 with 10 alarm
// days and 50 m² at 8 per m², A-102 with 5 alarm days and 70 m²) and region "西区" with
// contract HT2 (unit B-201); helpers to fill the dialogs' forms and to read lines back. The
// contracts are register rows without a receivable schedule (their units let to them), so
// that every line a test sees is one it entered through the charge store (save()) or the
// money functions of support/estate.h.
#include "support/estate.h"
#include "support/testdb.h"

#include "billing/data/chargestore.h"
#include "core/base/error.h"
#include "core/data/db.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QSqlRecord>
#include <QWidget>
#include <functional>

namespace tvtest {

struct BillingEstate {
    TestDataModule dm;
    QSqlDatabase db = dm.db();
    tv::billing::Operator op;

    BillingEstate()
    {
        addUnit(QStringLiteral("A-101"), 10, 50, kEast, QStringLiteral("HT1"));
        addUnit(QStringLiteral("A-102"), 5, 70, kEast, QStringLiteral("HT1"));
        addUnit(QStringLiteral("B-201"), 0, 30, kWest, QStringLiteral("HT2"));
        addContract(QStringLiteral("HT1"), kEast, QStringLiteral("A-101;A-102"), {"A-101", "A-102"});
        addContract(QStringLiteral("HT2"), kWest, QStringLiteral("B-201"), {"B-201"});
        op = admin();
    }

    void addUnit(const QString &fjbh, int bjts, double area, const QString &region, const QString &htbh)
    {
        tv::exec(db,
                 QStringLiteral("insert into zf_fjb (fjbh, fjmc, fjmj, bjts, ssqy, fjzt, htbh, mpfwyf) "
                                "values (:b, :m, :a, :j, :r, '已租', :h, 8)"),
                 {{QStringLiteral("b"), fjbh},
                  {QStringLiteral("m"), QStringLiteral("房") + fjbh},
                  {QStringLiteral("a"), area},
                  {QStringLiteral("j"), bjts},
                  {QStringLiteral("r"), region},
                  {QStringLiteral("h"), htbh}});
    }

    void addContract(const QString &htbh, const QString &region, const QString &units,
                     std::initializer_list<const char *> unitNumbers)
    {
        tv::exec(db,
                 QStringLiteral("insert into zf_htb (djh, htbh, htzt, khbh, khxm, khdh, ssqy, dgfjbh, zje) "
                                "values (:h, :h, '生效', '7', '张三', '13800000000', :r, :u, 12000)"),
                 {{QStringLiteral("h"), htbh}, {QStringLiteral("r"), region}, {QStringLiteral("u"), units}});
        for (const char *u : unitNumbers)
            tv::exec(db,
                     QStringLiteral("insert into zf_htfjbr (htbh, djh, fjbh, fjmc) values (:h, :h, :b, :m)"),
                     {{QStringLiteral("h"), htbh},
                      {QStringLiteral("b"), QString::fromUtf8(u)},
                      {QStringLiteral("m"), QStringLiteral("房") + QString::fromUtf8(u)}});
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
        bool ok = false;
        f.wsje = QString::number(due.toDouble(&ok) - received.toDouble());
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

    QString save(tv::billing::ChargeKind kind, const tv::billing::ChargeForm &f,
                 tv::billing::SaveMode mode = tv::billing::SaveMode::New)
    {
        return tv::billing::saveCharge(
                   db, kind, mode, f, op, [](const QString &) { return true; }, QDate(2024, 6, 1))
            .zdlsh;
    }

    double lineValue(const QString &zdlsh, const QString &column) const
    {
        return tv::scalar(db, QStringLiteral("select %1 from zf_fjsfmxb where zdlsh = :z").arg(column),
                          {{QStringLiteral("z"), zdlsh}})
            .toDouble();
    }
    double summaryValue(const QString &zdlsh, const QString &column) const
    {
        return tv::scalar(db, QStringLiteral("select %1 from zf_fjsfhzb where zdlsh = :z").arg(column),
                          {{QStringLiteral("z"), zdlsh}})
            .toDouble();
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

// The object name of the widget that has the focus.
inline QString focusedName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

} // namespace tvtest
