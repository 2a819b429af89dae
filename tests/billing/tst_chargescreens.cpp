// The charge management screens offscreen: the filters as a table (the lines each lists, totals
// equal to the listed lines, the region limit), totals of the listed lines, the sub-list
// following the current row also by keyboard, refusals that change nothing, mark-paid of the
// ticked lines only, a part payment taken back from the screen, and the template designs.
#include "billingfixtures.h"

#include "billing/chargescreens.h"
#include "core/base/values.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "report/editor.h"
#include "core/ui/datefield.h"
#include "core/ui/rqts.h"
#include "core/ui/ui.h"
#include "support/modal.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;

namespace {
QString panel(ChargeScreen &s, int i)
{
    return s.sb1->findChild<QLabel *>(QStringLiteral("sb1_%1").arg(i))->text();
}

// Sets the screen's filter controls from "control=value" pairs ("rb2" checks that button).
void setControls(ChargeScreen &s, const QStringList &settings)
{
    for (const QString &setting : settings) {
        const QString name = setting.section(QLatin1Char('='), 0, 0);
        const QString value = setting.section(QLatin1Char('='), 1);
        if (auto *rb = s.findChild<QRadioButton *>(name))
            rb->setChecked(true);
        else if (auto *edit = s.findChild<QLineEdit *>(name))
            edit->setText(value);
        else if (auto *box = s.findChild<QComboBox *>(name))
            box->setCurrentText(value);
        else
            QFAIL(qPrintable(QStringLiteral("no control ") + name));
    }
}
} // namespace

class TestChargeScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void filtersListAndTotal_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("operatorRegion");
        QTest::addColumn<QStringList>("listed"); // names of the rent lines below
        const auto row = [&](const char *name, const QStringList &settings, const QStringList &listed,
                             const QString &region = kAllRegions) {
            QTest::newRow(name) << settings << region << listed;
        };
        row("nothing given", {}, {"r1", "r2", "r3", "r4"});
        row("year", {"Edit6=2024"}, {"r1", "r2", "r3"});
        row("month", {"cbyf=7"}, {"r2"});
        row("collected", {"ComboBox3=是"}, {"r1", "r2", "r4"});
        row("not collected", {"ComboBox3=否"}, {"r3"});
        row("part collected", {"ComboBox3=部分收款"}, {"r2"});
        row("payment method", {"cbskfs=银行"}, {"r2"});
        row("contract prefix, case-blind", {"Edit1=ht2"}, {"r3"});
        row("tenant, exactly", {"Edit4=李四"}, {"r3"});
        row("tenant, not a prefix", {"Edit4=李"}, {});
        row("entry dates", {"Edit2=2024-06-01", "Edit3=2024-06-30"}, {"r1", "r3"});
        row("collection dates", {"rb2", "Edit2=2024-06-01"}, {"r1", "r2"});
        row("region", {"ComboBox1=西区"}, {"r3"});
        row("operator", {"ComboBox2=nobody"}, {});
        row("region limit over the list", {"ComboBox1=西区"}, {"r1", "r2", "r4"}, tvtest::kEast);
    }

    // Each filter lists exactly its rent lines (never the fee or deposit lines), and the status
    // bar holds the totals of exactly the listed lines.
    void filtersListAndTotal()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, operatorRegion);
        QFETCH(QStringList, listed);
        BillingEstate e;
        QHash<QString, QString> names;
        ChargeForm f = BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("1000"));
        names[e.save(ChargeKind::Rent, f)] = QStringLiteral("r1");
        f = BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("400"));
        f.yf = QStringLiteral("7");
        f.jzrq = QStringLiteral("2024-07-01");
        f.sfrq = QStringLiteral("2024-07-02");
        f.skfs = QStringLiteral("银行");
        names[e.save(ChargeKind::Rent, f)] = QStringLiteral("r2");
        f = BillingEstate::rentForm(QStringLiteral("500"), QStringLiteral("0"), kNo);
        f.htbh = QStringLiteral("HT2");
        f.fkxm = QStringLiteral("李四");
        f.ssqy = tvtest::kWest;
        names[e.save(ChargeKind::Rent, f)] = QStringLiteral("r3");
        f = BillingEstate::rentForm(QStringLiteral("800"), QStringLiteral("800"));
        f.nf = QStringLiteral("2023");
        f.jzrq = QStringLiteral("2023-06-01");
        f.sfrq = QStringLiteral("2023-06-02");
        names[e.save(ChargeKind::Rent, f)] = QStringLiteral("r4");
        e.save(ChargeKind::Property, BillingEstate::propertyForm());
        e.save(ChargeKind::Deposit, BillingEstate::depositForm());

        login().CurrentUserRegion = operatorRegion;
        TFormzjcx s(e.db, e.dm.local());
        QCOMPARE(s.ComboBox1->isEnabled(), operatorRegion == kAllRegions);
        s.yearEdit->clear();
        s.Edit2->setText(QString());
        s.Edit3->setText(QString());
        setControls(s, settings);
        s.BitBtn3->click();
        login().CurrentUserRegion = kAllRegions;
        QStringList shown;
        double due = 0, received = 0, open = 0;
        for (int r = 0; r < s.DBGrid1->rowCount(); ++r) {
            shown << names.value(s.DBGrid1->value(r, QStringLiteral("zdlsh")).toString(),
                                 QStringLiteral("?"));
            due += s.DBGrid1->value(r, QStringLiteral("ysfje")).toDouble();
            received += s.DBGrid1->value(r, QStringLiteral("ssje")).toDouble();
            open += s.DBGrid1->value(r, QStringLiteral("wsje")).toDouble();
        }
        shown.sort();
        QCOMPARE(shown, listed);
        QCOMPARE(panel(s, 1), formatAmount(due));
        QCOMPARE(panel(s, 3), formatAmount(received));
        QCOMPARE(panel(s, 5), formatAmount(open));
        // The aggregate a list without footer sums falls back to says the same.
        const ChargeTotals t = chargeTotals(e.db, s.filter(), RegionLimit{operatorRegion});
        QCOMPARE(t.lines, qint64(listed.size()));
        QCOMPARE(formatAmount(t.ysfje), formatAmount(due));
        QCOMPARE(formatAmount(t.wsje), formatAmount(open));
    }

    void totalsAndSubListFollowRow()
    {
        BillingEstate e;
        const QString a =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        const QString b =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("500"), QStringLiteral("500")));
        e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("3000")));
        addPartPayment(e.db, ChargeKind::Rent, b, QStringLiteral("0.5"), {}, QStringLiteral("2024-06-10"),
                       e.op, tvtest::answer(true));
        addPartPayment(e.db, ChargeKind::Rent, a, QStringLiteral("100"), {}, QStringLiteral("2024-06-10"),
                       e.op);
        TFormzjcx s(e.db, e.dm.local());
        s.yearEdit->setText(QStringLiteral("2024"));
        s.Edit2->setText(QString());
        s.BitBtn3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 2);
        QCOMPARE(panel(s, 1), QStringLiteral("1500"));
        QCOMPARE(panel(s, 3), QStringLiteral("1200.5"));
        QCOMPARE(panel(s, 5), QStringLiteral("299.5"));
        // Moving by keyboard moves the key and the part payments with the row.
        s.DBGrid1->setFocus();
        s.DBGrid1->setCurrentRowIndex(0);
        const QString first = s.currentZdlsh();
        QCOMPARE(login().CurrentRowKey, first);
        QTest::keyClick(s.DBGrid1, Qt::Key_Down);
        const QString second = s.currentZdlsh();
        QVERIFY(second != first);
        QCOMPARE(login().CurrentRowKey, second);
        QCOMPARE(s.subGrid->rowCount(), 1);
        QCOMPARE(s.subGrid->value(0, QStringLiteral("qkdh")).toString(), second);
        // A filter that lists nothing gives zero totals.
        s.Edit1->setText(QStringLiteral("XX"));
        s.BitBtn3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 0);
        QCOMPARE(panel(s, 1), QStringLiteral("0"));
    }

    // Deleting a part payment from the screen moves exactly its amount back; deleting a line
    // without the right is refused and changes nothing.
    void deletesAndRights()
    {
        BillingEstate e;
        const QString a =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        addPartPayment(e.db, ChargeKind::Rent, a, QStringLiteral("100.25"), {}, QStringLiteral("2024-06-10"),
                       e.op);
        tvtest::answerPrompts();
        TFormzjcx s(e.db, e.dm.local());
        s.memo()->setPlainText(QStringLiteral("新增保存"));
        s.Edit2->setText(QString());
        s.yearEdit->clear();
        s.BitBtn3->click();
        s.DBGrid1->setCurrentRowIndex(0);
        ui::shownMessages().clear();
        s.BitBtn6->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("您没有此权限！")});
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 1);
        s.memo()->setPlainText(QStringLiteral("所有"));
        s.subGrid->setCurrentRowIndex(0);
        s.subDelete->click();
        QCOMPARE(e.lineValue(a, QStringLiteral("ssje")), 600.0);
        QCOMPARE(e.summaryValue(a, QStringLiteral("wsje")), 400.0);
        QCOMPARE(e.count(QStringLiteral("x_hkb")), 0);
    }

    // Marking the ticked lines paid touches only those, ticks live in the screen only, and a
    // cancelled date prompt writes nothing.
    void markTickedPaid()
    {
        BillingEstate e;
        const QString a = e.save(ChargeKind::Property, BillingEstate::propertyForm(QStringLiteral("100"),
                                                                                   QStringLiteral("0"), kNo));
        const QString b = e.save(ChargeKind::Property, BillingEstate::propertyForm(QStringLiteral("200"),
                                                                                   QStringLiteral("0"), kNo));
        tvtest::answerPrompts();
        TFormwycx s(e.db, e.dm.local());
        s.memo()->setPlainText(QStringLiteral("收费状态修改"));
        s.Edit2->setText(QString());
        s.BitBtn3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 2);
        s.setTicked(b, true);
        tvtest::onModal<TFormrqts>([](TFormrqts *p) { p->reject(); });
        s.N3->trigger();
        QCOMPARE(e.lineText(b, QStringLiteral("sfsk")), kNo);
        tvtest::onModal<TFormrqts>([](TFormrqts *p) { p->accept(); });
        s.setTicked(b, true);
        ui::shownMessages().clear();
        s.N3->trigger();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("修改成功！")});
        QCOMPARE(e.lineText(b, QStringLiteral("sfsk")), kYes);
        QCOMPARE(e.lineValue(b, QStringLiteral("ssje")), 200.0);
        QCOMPARE(e.lineText(a, QStringLiteral("sfsk")), kNo);
        QCOMPARE(scalar(e.db, QStringLiteral("select count(*) from zf_fjsfmxb where sfxz = :t"),
                        {{QStringLiteral("t"), true}})
                     .toInt(),
                 0);
    }

    // The design items of the area-fee screen open the template editor on their own template,
    // and only for an operator with the right to edit.
    void templateDesigns()
    {
        BillingEstate e;
        tvtest::answerPrompts();
        TFormwycx s(e.db, e.dm.local());
        const QList<std::pair<std::function<void()>, QString>> items{
            {[&] { s.designButton->click(); }, QStringLiteral("zjdy_hwy")},
            {[&] { s.N6->trigger(); }, QStringLiteral("wyfdy")},
            {[&] { s.N13->trigger(); }, QStringLiteral("zhdy_wy")},
            {[&] { s.N11->trigger(); }, QStringLiteral("wyfdyc")},
            {[&] { s.N5->trigger(); }, QStringLiteral("zhdy_wyc")}};
        s.memo()->setPlainText(QStringLiteral("修改删除"));
        for (const auto &[act, name] : items) {
            QString title;
            tvtest::onModal<report::TReportEditor>([&](report::TReportEditor *d) {
                title = d->windowTitle();
                d->reject();
            });
            act();
            QCOMPARE(title, QStringLiteral("报表设计 - ") + name);
        }
        s.memo()->setPlainText(QStringLiteral("新增保存"));
        ui::shownMessages().clear();
        s.N13->trigger();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("您没有此权限！")});
    }
};

QTEST_MAIN(TestChargeScreens)
#include "tst_chargescreens.moc"
