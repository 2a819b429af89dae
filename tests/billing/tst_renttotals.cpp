// The rent totals of the rent management screen: the balance of each contract (only collected
// rent counts as received, the list rebuilt whole each time), the totals by period as a table
// of filters (months, year, region, contract, the region limit), and both tabs on the screen.
#include "billingfixtures.h"

#include "billing/chargescreens.h"
#include "billing/data/renttotals.h"
#include "core/base/values.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/ui/statusbar.h"
#include "core/ui/ui.h"
#include "leasing/contractpicker.h"
#include "support/modal.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;

namespace {

// HT1 (东区, total 12000): rent of 2023-04 900 collected, 2024-03 1000 collected (its unpaid
// amount overwritten with 999, which no total may read), 2024-04 1000 of which 600 received,
// 2024-05 1000 not collected, and a deposit of 3000; HT2 (西区, total 5000): rent of 2024-04
// 500 not collected; HT3 (东区, total 8000): no line at all.
struct RentEstate : BillingEstate {
    RentEstate()
    {
        addUnit(QStringLiteral("A-103"), 0, 40, tvtest::kEast);
        addContract(QStringLiteral("HT3"), tvtest::kEast, {QStringLiteral("A-103")}, 8000);
        rent(2023, 4, QStringLiteral("900"), QStringLiteral("900"));
        const QString march = rent(2024, 3, QStringLiteral("1000"), QStringLiteral("1000"));
        // A damaged unpaid amount no screen writes: the totals must not read it.
        exec(db, QStringLiteral("update zf_fjsfmxb set wsje = 999 where zdlsh = :z"),
             {{QStringLiteral("z"), march}});
        rent(2024, 4, QStringLiteral("1000"), QStringLiteral("600"));
        rent(2024, 5, QStringLiteral("1000"), QStringLiteral("0"), kNo);
        save(ChargeKind::Deposit, depositForm(QStringLiteral("3000")));
        tv::billing::ChargeForm west = rentForm(QStringLiteral("500"), QStringLiteral("0"), kNo);
        west.yf = QStringLiteral("4");
        west.htbh = QStringLiteral("HT2");
        west.ssqy = tvtest::kWest;
        save(ChargeKind::Rent, west);
    }
    QString rent(int year, int month, const QString &due, const QString &received, const QString &paid = kYes)
    {
        tv::billing::ChargeForm f = rentForm(due, received, paid);
        f.nf = QString::number(year);
        f.yf = QString::number(month);
        f.jzrq = QStringLiteral("%1-%2-01").arg(year).arg(month, 2, 10, QLatin1Char('0'));
        f.ksrq = f.jzrq;
        f.jsrq = QString();
        return save(ChargeKind::Rent, f);
    }
};

QStringList balanceRows(const QSqlDatabase &local)
{
    QStringList out;
    Query q(local, QStringLiteral("select htbh, htzje, yfkje, wfkje from zf_htjeb order by htbh"));
    q.exec();
    while (q.next())
        out << QStringLiteral("%1 %2/%3/%4")
                   .arg(q.str(QStringLiteral("htbh")), tvtest::amount(q.value(QStringLiteral("htzje"))).toString(),
                        tvtest::amount(q.value(QStringLiteral("yfkje"))).toString(),
                        tvtest::amount(q.value(QStringLiteral("wfkje"))).toString());
    return out;
}

QString gridRow(TGrid *g, int row)
{
    return QStringLiteral("%1 %2 %3/%4/%5")
        .arg(g->value(row, QStringLiteral("htbh")).toString(),
             g->value(row, QStringLiteral("fjbh")).toString(),
             tvtest::amount(g->value(row, QStringLiteral("expr1001"))).toString(),
             tvtest::amount(g->value(row, QStringLiteral("expr1002"))).toString(),
             tvtest::amount(g->value(row, QStringLiteral("expr1003"))).toString());
}

QString panel(QStatusBar *bar, int i)
{
    return bar->findChild<QLabel *>(QStringLiteral("%1_%2").arg(bar->objectName()).arg(i))->text();
}

} // namespace

class TestRentTotals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void balanceByContract_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("operatorRegion");
        QTest::addColumn<QStringList>("rows");
        const QString ht1 = QStringLiteral("HT1 12000/2500/9500");
        const QString ht2 = QStringLiteral("HT2 5000/0/5000");
        const QString ht3 = QStringLiteral("HT3 8000/0/8000");
        QTest::newRow("every contract")
            << QString() << kAllRegions << kAllRegions << QStringList{ht1, ht2, ht3};
        QTest::newRow("region") << QString() << tvtest::kEast << kAllRegions << QStringList{ht1, ht3};
        QTest::newRow("prefix, case-blind")
            << QStringLiteral("ht2") << kAllRegions << kAllRegions << QStringList{ht2};
        QTest::newRow("limit holds over the list")
            << QString() << kAllRegions << tvtest::kWest << QStringList{ht2};
        QTest::newRow("nothing") << QStringLiteral("%") << kAllRegions << kAllRegions << QStringList{};
    }

    // Received is what the collected rent lines received (not the uncollected line, not the
    // deposit); outstanding is the contract's total less that. A second run gives the same list.
    void balanceByContract()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, region);
        QFETCH(QString, operatorRegion);
        QFETCH(QStringList, rows);
        RentEstate e;
        const ContractBalanceFilter f{prefix, region};
        QList<int> steps;
        for (int run = 0; run < 2; ++run) {
            const int n = rebuildContractBalances(e.db, e.dm.local(), f, RegionLimit{operatorRegion},
                                                  [&](int done, int total) {
                                                      QCOMPARE(total, int(rows.size()));
                                                      steps << done;
                                                  });
            QCOMPARE(n, int(rows.size()));
            QCOMPARE(balanceRows(e.dm.local()), rows);
        }
        QCOMPARE(steps.last(), int(rows.size()));
        Money total;
        for (const QString &r : rows)
            total += Money::parse(r.section(QLatin1Char(' '), 1).section(QLatin1Char('/'), 0, 0));
        QCOMPARE(contractBalanceTotals(e.dm.local()).htzje, total);
    }

    void totalsByPeriod_data()
    {
        QTest::addColumn<int>("year"); // 0: empty
        QTest::addColumn<int>("from"); // 0: "所有"
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("operatorRegion");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("totals");
        const QString all = kAllRegions;
        QTest::newRow("a year") << 2024 << 0 << 0 << all << QString() << all
                                << QStringList{QStringLiteral("HT1 A-101 3000/1600/1400"),
                                               QStringLiteral("HT2 B-201 500/0/500")}
                                << QStringLiteral("3500/1600/1900");
        QTest::newRow("months of a year")
            << 2024 << 3 << 4 << all << QString() << all
            << QStringList{QStringLiteral("HT1 A-101 2000/1600/400"), QStringLiteral("HT2 B-201 500/0/500")}
            << QStringLiteral("2500/1600/900");
        QTest::newRow("a month of every year")
            << 0 << 4 << 4 << all << QString() << all
            << QStringList{QStringLiteral("HT1 A-101 1900/1500/400"), QStringLiteral("HT2 B-201 500/0/500")}
            << QStringLiteral("2400/1500/900");
        QTest::newRow("first month after the last")
            << 2024 << 5 << 3 << all << QString() << all << QStringList{} << QStringLiteral("0/0/0");
        QTest::newRow("region") << 2024 << 0 << 0 << tvtest::kWest << QString() << all
                                << QStringList{QStringLiteral("HT2 B-201 500/0/500")}
                                << QStringLiteral("500/0/500");
        QTest::newRow("contract prefix")
            << 0 << 0 << 0 << all << QStringLiteral("ht1") << all
            << QStringList{QStringLiteral("HT1 A-101 3900/2500/1400")} << QStringLiteral("3900/2500/1400");
        QTest::newRow("limit holds over the list")
            << 2024 << 0 << 0 << tvtest::kWest << QString() << tvtest::kEast
            << QStringList{QStringLiteral("HT1 A-101 3000/1600/1400")} << QStringLiteral("3000/1600/1400");
    }

    // The grouped list on the screen and its totals agree, paid and unpaid lines count alike,
    // and outstanding is due less received whatever the lines' own unpaid amounts hold.
    void totalsByPeriod()
    {
        QFETCH(int, year);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, region);
        QFETCH(QString, prefix);
        QFETCH(QString, operatorRegion);
        QFETCH(QStringList, rows);
        QFETCH(QString, totals);
        RentEstate e;
        login().CurrentUserRegion = operatorRegion;
        TFormzjcx s(e.db, e.dm.local());
        QCOMPARE(s.periodRegion->isEnabled(), operatorRegion == kAllRegions);
        s.enf->setText(year ? QString::number(year) : QString());
        s.cbyfc->setCurrentText(from ? QString::number(from) : QStringLiteral("所有"));
        s.cbyfd->setCurrentText(to ? QString::number(to) : QStringLiteral("所有"));
        if (s.periodRegion->isEnabled())
            s.periodRegion->setCurrentText(region);
        s.Edit7->setText(prefix);
        s.BitBtn25->click();
        QStringList shown;
        for (int r = 0; r < s.DBGrid4->rowCount(); ++r)
            shown << gridRow(s.DBGrid4, r);
        QCOMPARE(shown, rows);
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(panel(s.sb3, 1), panel(s.sb3, 3), panel(s.sb3, 5)), totals);
        login().CurrentUserRegion = kAllRegions;
    }

    // The balance tab on the screen, a year that is not a number, and the contract lookup of a
    // totals tab (nothing found is said; a chosen contract fills the field).
    void tabsOnTheScreen()
    {
        RentEstate e;
        tvtest::answerPrompts();
        TFormzjcx s(e.db, e.dm.local());
        QCOMPARE(s.pg1->count(), 3);
        QCOMPARE(s.enf->text(), QString::number(QDate::currentDate().year()));
        QCOMPARE(s.DBGrid2->rowCount(), 0);
        s.BitBtn15->click();
        QCOMPARE(s.DBGrid2->rowCount(), 3);
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(panel(s.sb2, 1), panel(s.sb2, 3), panel(s.sb2, 5)),
                 QStringLiteral("25000/2500/22500"));
        QCOMPARE(s.pg2->value(), 0);

        for (int i = 0; i < s.pg1->count(); ++i)
            if (s.pg1->widget(i)->isAncestorOf(s.enf))
                s.pg1->setCurrentIndex(i);
        s.enf->setText(QStringLiteral("20x4"));
        const tvtest::RefusalSeen seen = tvtest::refusalSeen(&s, [&] { s.BitBtn25->click(); });
        QCOMPARE(seen.messages, QStringList{QStringLiteral("年份必须是整数！")});
        QCOMPARE(seen.focus, QStringLiteral("enf"));
        QCOMPARE(s.DBGrid4->rowCount(), 0);

        ui::shownMessages().clear();
        s.Edit7->setText(QStringLiteral("ZZ"));
        s.BitBtn28->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("没有查询到您需要的记录！")});
        s.Edit7->setText(QStringLiteral("ht"));
        s.periodRegion->setCurrentText(tvtest::kWest);
        int offered = 0;
        tvtest::onModal<leasing::TFormdchtxx>([&](leasing::TFormdchtxx *p) {
            offered = p->grid()->rowCount();
            p->grid()->setCurrentRowIndex(0);
            p->confirm();
        });
        s.BitBtn28->click();
        QCOMPARE(offered, 1);
        QCOMPARE(s.Edit7->text(), QStringLiteral("HT2"));
    }
};

QTEST_MAIN(TestRentTotals)
#include "tst_renttotals.moc"
