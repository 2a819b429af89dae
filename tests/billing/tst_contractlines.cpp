// The lines of a contract's receivable schedule through the charge dialogs: collecting a rent
// line, editing only its remark, then saving the contract again unchanged keeps one line per
// period and the contract's rent total, on both engines.
#include "billing/collectdialogs.h"
#include "billing/data/chargestore.h"
#include "core/base/values.h"
#include "core/ui/datefield.h"
#include "core/data/db.h"
#include "leasing/data/contractdata.h"
#include "support/estate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSqlRecord>
#include <QTest>

using namespace tv;
using namespace tv::billing;

namespace {

Operator cashier()
{
    Operator op;
    op.code = QStringLiteral("admin");
    op.name = QStringLiteral("管理员");
    op.id = QStringLiteral("001");
    op.rights = {kRightAll};
    return op;
}

QSqlRecord line(const QSqlDatabase &db, const QString &zdlsh)
{
    Query q(db, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z"), {{QStringLiteral("z"), zdlsh}});
    q.exec();
    return q.next() ? q.raw().record() : QSqlRecord();
}

// The contract's rent lines in period order: document number, year, month.
QStringList rentLines(const QSqlDatabase &db, const QString &htbh)
{
    Query q(db,
            QStringLiteral("select zdlsh, nf, yf from zf_fjsfmxb where htbh = :h and fylx = '租金' "
                           "order by nf, yf, iid"),
            {{QStringLiteral("h"), htbh}});
    q.exec();
    QStringList out;
    while (q.next())
        out << q.str(QStringLiteral("zdlsh"));
    return out;
}

} // namespace

class TestContractLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void collectedAndEditedLinesStayTheContractsPeriods()
    {
        tvtest::Estate e;
        leasing::ContractForm f = e.form();
        e.addFee(f.djh, f.htbh, QStringLiteral("租金"), 10000);
        e.save(f, {QStringLiteral("A-101")});
        const QString htbh = f.htbh;
        const QStringList before = rentLines(e.db, htbh);
        QCOMPARE(before.size(), 12);
        const auto rentTotal = [&] {
            return scalar(e.db,
                          QStringLiteral("select coalesce(sum(ysfje), 0) from zf_fjsfmxb where htbh = :h and "
                                         "fylx = '租金'"),
                          {{QStringLiteral("h"), htbh}})
                .toDouble();
        };
        QCOMPARE(rentTotal(), 120000.0);
        const QSqlRecord first = line(e.db, before[0]);
        const qint64 firstId = first.value(QStringLiteral("iid")).toLongLong();

        // The first period collected as the rent screen's "收租金" opens it ...
        {
            TFormxzzlje d(e.db, e.local);
            d.openStored(first, SaveMode::Collect);
            d.essje->setText(formatAmount(first.value(QStringLiteral("ysfje")).toDouble()));
            d.ComboBox6->setCurrentText(kYes);
            d.Edit15->setText(QStringLiteral("2024-03-16"));
            saveCharge(e.db, ChargeKind::Rent, SaveMode::Collect, d.read(), d.form(), cashier(), {},
                       QDate(2024, 3, 16));
        }
        // ... and only the remark of the second changed through "修改".
        {
            TFormxzzlje d(e.db, e.local);
            d.openStored(line(e.db, before[1]), SaveMode::Edit);
            d.Edit14->setText(QStringLiteral("四月份"));
            saveCharge(e.db, ChargeKind::Rent, SaveMode::Edit, d.read(), d.form(), cashier(), {},
                       QDate(2024, 3, 16));
        }
        QCOMPARE(line(e.db, before[1]).value(QStringLiteral("bzsm")).toString(), QStringLiteral("四月份"));
        QVERIFY(toBool(line(e.db, before[1]).value(QStringLiteral("zdsc"))));

        // The contract saved again unchanged: the same twelve periods, the same total.
        leasing::ContractForm again = e.form();
        e.save(again, {QStringLiteral("A-101")}, false);
        const QStringList after = rentLines(e.db, htbh);
        QCOMPARE(rentTotal(), 120000.0);
        QCOMPARE(after.size(), 12);
        QCOMPARE(scalar(e.db,
                        QStringLiteral("select count(*) from (select nf, yf from zf_fjsfmxb where htbh = :h and "
                                       "fylx = '租金' group by nf, yf having count(*) > 1) d"),
                        {{QStringLiteral("h"), htbh}})
                     .toInt(),
                 0);
        QVERIFY(after.contains(before[0]));
        QCOMPARE(line(e.db, before[0]).value(QStringLiteral("ssje")).toDouble(),
                 first.value(QStringLiteral("ysfje")).toDouble());
        // The collected and the edited line are the lines the schedule wrote, changed in place.
        const QSqlRecord collected = line(e.db, before[0]);
        QCOMPARE(collected.value(QStringLiteral("iid")).toLongLong(), firstId);
        QCOMPARE(collected.value(QStringLiteral("sfsk")).toString(), kYes);
        QVERIFY(toBool(collected.value(QStringLiteral("zdsc"))));
        QCOMPARE(collected.value(QStringLiteral("qtbzsm")).toString(),
                 first.value(QStringLiteral("qtbzsm")).toString());
        // The line edited through "修改" keeps its period and its remark: the contract save
        // changes an open line only where the contract differs.
        const QSqlRecord edited = line(e.db, before[1]);
        QCOMPARE(edited.value(QStringLiteral("bzsm")).toString(), QStringLiteral("四月份"));
        // Every line keeps its summary.
        QCOMPARE(scalar(e.db,
                        QStringLiteral("select count(*) from zf_fjsfmxb m where htbh = :h and not exists (select 1 "
                                       "from zf_fjsfhzb s where s.zdlsh = m.zdlsh)"),
                        {{QStringLiteral("h"), htbh}})
                     .toInt(),
                 0);
    }
};

QTEST_MAIN(TestContractLines)
#include "tst_contractlines.moc"
