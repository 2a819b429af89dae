// The reminder list and the alarm list's receivables page name each charge as the notices do:
// an other charge by its item name, every other line by its fee type.
#include "utilityfixtures.h"

#include "charges/data/reminders.h"
#include "charges/reminderscreens.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "support/testdb.h"

#include <QtTest>

using namespace tv;
using namespace tv::billing;
using namespace tv::charges;

namespace {

// The texts a grid shows in the column with that caption, row by row.
QStringList shownUnder(TGrid *grid, const QString &caption)
{
    QAbstractItemModel *m = grid->model();
    int column = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == caption)
            column = c;
    if (column < 0)
        return {QStringLiteral("no column ") + caption};
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << m->data(m->index(r, column)).toString();
    return out;
}

} // namespace

class TestReminderList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void cleanup() { ui::setResponder({}); }

    void chargeNames_data()
    {
        QTest::addColumn<QString>("fylx");
        QTest::addColumn<QString>("bzsm");
        QTest::addColumn<QString>("name");
        QTest::newRow("other charge") << "其它" << "停车费" << "停车费";
        QTest::newRow("other charge without item") << "其它" << " " << "其它";
        QTest::newRow("rent with a remark") << "租金" << "六月房租" << "租金";
        QTest::newRow("contract fee with an edited remark") << "停车费" << "补缴" << "停车费";
    }
    // One rule, in code and in the statement the lists show.
    void chargeNames()
    {
        QFETCH(QString, fylx);
        QFETCH(QString, bzsm);
        QFETCH(QString, name);
        QCOMPARE(chargeName(fylx, bzsm), name);
        tvtest::BillingEstate e;
        // Lines no charge screen writes (an other charge without item, a generated fee line) are
        // written as the older data holds them.
        exec(e.db,
             QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, ssqy, nf, yf, ysfje, ssje, wsje, sfsk, "
                            "fylx, bzsm) values ('Z1', 'HT1', 'A-101', :r, 2024, 6, 100, 0, 100, :no, :f, :b)"),
             {{QStringLiteral("r"), tvtest::kEast},
              {QStringLiteral("no"), kNo},
              {QStringLiteral("f"), fylx},
              {QStringLiteral("b"), bzsm}});
        const ListStatement q = unpaidReceivables(e.db, QDate(2024, 6, 30), RegionLimit{kAllRegions});
        Query r(e.db, q.text(), q.params);
        r.exec();
        QVERIFY(r.next());
        QCOMPARE(r.value(kChargeNameColumn).toString(), name);
        QVERIFY(!r.next());
    }

    void otherChargesGoByTheirItemName()
    {
        tvtest::BillingEstate e;
        // Unpaid lines of June 2024 (listed in any later month), entered at their screens.
        e.save(ChargeKind::Rent, tvtest::BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("0"),
                                                                 QStringLiteral("否")));
        e.save(ChargeKind::Other, tvtest::otherForm(QStringLiteral("300"), kNo, QStringLiteral("停车费")));
        e.save(ChargeKind::Other, tvtest::otherForm(QStringLiteral("80"), kNo, QStringLiteral("垃圾清运费")));
        tvtest::loginAs(QStringLiteral("admin"));
        tvtest::answerPrompts();
        QStringList expected{QStringLiteral("停车费"), QStringLiteral("垃圾清运费"), QStringLiteral("租金")};
        expected.sort();

        TFormyskts reminders(e.db, e.dm.local());
        QCOMPARE(reminders.dbgrid3->rowCount(), 3);
        QStringList shown = shownUnder(reminders.dbgrid3, QStringLiteral("费用名称"));
        shown.sort();
        QCOMPARE(shown, expected);
        // The item name stays the line's remark too.
        shown = shownUnder(reminders.dbgrid3, QStringLiteral("备注说明"));
        QVERIFY(shown.contains(QStringLiteral("停车费")));

        TFormfjbjxx alarms(e.db);
        QCOMPARE(alarms.dbgrid3->rowCount(), 3);
        shown = shownUnder(alarms.dbgrid3, QStringLiteral("费用名称"));
        shown.sort();
        QCOMPARE(shown, expected);
    }
};

QTEST_MAIN(TestReminderList)
#include "tst_reminderlist.moc"
