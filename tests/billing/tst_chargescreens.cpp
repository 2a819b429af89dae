// The charge management screens offscreen: totals of the listed lines, the sub-list following
// the current row also by keyboard, refusals that change nothing, mark-paid of the ticked lines
// only, and a part payment taken back from the screen.
#include "billingfixtures.h"

#include "billing/chargescreens.h"
#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "core/ui/rqts.h"
#include "core/ui/ui.h"
#include "support/modal.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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
} // namespace

class TestChargeScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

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
};

QTEST_MAIN(TestChargeScreens)
#include "tst_chargescreens.moc"
