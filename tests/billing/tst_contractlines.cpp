// The lines of a contract's receivable schedule through the charge dialogs: collecting a rent
// line, editing only its remark, then saving the contract again unchanged keeps one line per
// period and the contract's rent total, on both engines.
#include "billing/collectdialogs.h"
#include "billing/data/chargeamounts.h"
#include "billing/data/chargestore.h"
#include "billing/notices.h"
#include "core/base/values.h"
#include "core/ui/datefield.h"
#include "core/data/db.h"
#include "core/data/fieldtext.h"
#include "leasing/data/contractdata.h"
#include "queries/chargeslips.h"
#include "queries/data/slipdata.h"
#include "report/report.h"
#include "support/pdftext.h"
#include "support/estate.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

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
            return tvtest::amount(scalar(e.db,
                                         QStringLiteral("select coalesce(sum(ysfje), 0) from zf_fjsfmxb where htbh = :h "
                                                        "and fylx = '租金'"),
                                         {{QStringLiteral("h"), htbh}}));
        };
        QCOMPARE(rentTotal(), 120000_yuan);
        const QSqlRecord first = line(e.db, before[0]);
        const qint64 firstId = first.value(QStringLiteral("iid")).toLongLong();

        // The first period collected as the rent screen's "收租金" opens it ...
        {
            TFormxzzlje d(e.db, e.local);
            d.openStored(first, SaveMode::Collect);
            d.essje->setText(formatAmount(tvtest::amount(first.value(QStringLiteral("ysfje")))));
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
        QCOMPARE(rentTotal(), 120000_yuan);
        QCOMPARE(after.size(), 12);
        QCOMPARE(scalar(e.db,
                        QStringLiteral("select count(*) from (select nf, yf from zf_fjsfmxb where htbh = :h and "
                                       "fylx = '租金' group by nf, yf having count(*) > 1) d"),
                        {{QStringLiteral("h"), htbh}})
                     .toInt(),
                 0);
        QVERIFY(after.contains(before[0]));
        QCOMPARE(tvtest::amount(line(e.db, before[0]).value(QStringLiteral("ssje"))),
                 tvtest::amount(first.value(QStringLiteral("ysfje"))));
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

    // A fee by area written by the contract's schedule carries what its dialog would write:
    // the contract's area, the period's months and the price per m² and month that give the
    // amount; so the dialog shows it as it is, and its slips print an area, a price and months
    // that multiply to the amount. The rent stays a quantity of one at its amount.
    void feesByAreaCarryAreaMonthsAndPrice_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("cycle");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<double>("area");
        QTest::addColumn<QString>("price"); // as the dialog and the slips show it
        QTest::newRow("property fee by the month, one unit")
            << "物业管理费" << 801.25 << 1 << QStringList{QStringLiteral("A-101")} << 50.0 << "16.025";
        QTest::newRow("property fee by the quarter, two units")
            << "物业管理费" << 300.0 << 3 << QStringList{QStringLiteral("A-101"), QStringLiteral("A-102")} << 100.0
            << "1";
        QTest::newRow("heating by the month") << "暖气费" << 450.0 << 1 << QStringList{QStringLiteral("A-101")}
                                              << 50.0 << "9";
    }
    void feesByAreaCarryAreaMonthsAndPrice()
    {
        QFETCH(QString, fee);
        QFETCH(double, amount);
        QFETCH(int, cycle);
        QFETCH(QStringList, units);
        QFETCH(double, area);
        QFETCH(QString, price);
        tvtest::Estate e;
        leasing::ContractForm f = e.form();
        e.addFee(f.djh, f.htbh, QStringLiteral("租金"), 10000);
        e.addFee(f.djh, f.htbh, fee, amount, cycle);
        e.save(f, units);
        const QSqlRecord r = line(e.db, tvtest::lineOf(e.db, f.htbh, fee, 2024, 3));
        QCOMPARE(r.value(QStringLiteral("sl")).toDouble(), area);
        QCOMPARE(r.value(QStringLiteral("syfs")).toDouble(), double(cycle));
        QCOMPARE(formatDecimal(r.value(QStringLiteral("dj")).toDouble()), price);
        QCOMPARE(areaFeeAmount(r.value(QStringLiteral("sl")).toDouble(), r.value(QStringLiteral("dj")).toDouble(),
                               r.value(QStringLiteral("syfs")).toDouble()),
                 Money::fromDouble(amount));
        QCOMPARE(Money::fromDb(r.value(QStringLiteral("ysfje"))), Money::fromDouble(amount));
        const QSqlRecord rent = line(e.db, tvtest::lineOf(e.db, f.htbh, QStringLiteral("租金"), 2024, 3));
        QCOMPARE(rent.value(QStringLiteral("sl")).toDouble(), 1.0);
        QCOMPARE(rent.value(QStringLiteral("dj")).toDouble(), 10000.0);

        // The fee dialog shows the line as it would write it.
        TFormxzwyf d(e.db, e.local);
        d.openStored(r, SaveMode::Edit);
        QCOMPARE(d.Edit8->text(), formatDecimal(area));
        QCOMPARE(d.Edit14->text(), price);
        QCOMPARE(d.eyfs->text(), QString::number(cycle));
        QCOMPARE(d.Edit7->text(), tvtest::amountText(amount));

        // The line's slip prints area, price, months and the amount they make.
        auto slip = lineNotice(e.db, e.local, {ChargeKind::Property, {}, RegionLimit{kAllRegions}, {}},
                               QStringList{r.value(QStringLiteral("zdlsh")).toString()}, Notice::Slip);
        QVERIFY(slip);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("wyfdy.pdf"));
        slip->exportPdf(pdf);
        const QString page = tvtest::pdfPageText(pdf);
        const QString row = QStringLiteral("%1 %2 %3 %4").arg(formatDecimal(area), priceText(price.toDouble())).arg(cycle).arg(Money::fromDouble(amount).toFixed());
        QVERIFY2(page.contains(row), qPrintable(page));

        // The charge query's slip of the contract names a property fee's months.
        queries::fillSlipTables(e.db, e.local, queries::SlipDoc::Slip, queries::SlipScope::Contract,
                                queries::parseDetailFilter({}), RegionLimit{kAllRegions}, {}, f.htbh);
        QCOMPARE(scalar(e.local, QStringLiteral("select bzsm from tb_mxb where zdlsh = :z"),
                        {{QStringLiteral("z"), r.value(QStringLiteral("zdlsh"))}})
                     .toString(),
                 fee == QStringLiteral("物业管理费") ? QStringLiteral("月份数:%1;%2").arg(cycle).arg(fee) : fee);
        // Its page prints the quantity, the price and the amount each whole in its column.
        const QString zhdy = dir.filePath(QStringLiteral("zhdy.pdf"));
        queries::slipReport(e.local, queries::SlipDoc::Slip)->exportPdf(zhdy);
        if (const QString keep = qEnvironmentVariable("TENVORA_KEEP_REPORTS"); !keep.isEmpty())
            QFile::copy(zhdy, QStringLiteral("%1/zhdy-%2.pdf").arg(keep, QString::fromUtf8(QTest::currentDataTag())));
        const QString slipPage = tvtest::pdfPageText(zhdy);
        const QString slipRow = QStringLiteral("%1 %2 %3").arg(formatDecimal(area), priceText(price.toDouble()), Money::fromDouble(amount).toFixed());
        QVERIFY2(slipPage.contains(slipRow), qPrintable(slipPage));

        // Saved again on both units: the open line follows the area, its amount stays.
        leasing::ContractForm again = e.form();
        e.save(again, {QStringLiteral("A-101"), QStringLiteral("A-102")}, false);
        const QSqlRecord after = line(e.db, r.value(QStringLiteral("zdlsh")).toString());
        QCOMPARE(after.value(QStringLiteral("sl")).toDouble(), 100.0);
        QCOMPARE(after.value(QStringLiteral("syfs")).toDouble(), double(cycle));
        QCOMPARE(areaFeeAmount(100, after.value(QStringLiteral("dj")).toDouble(), cycle), Money::fromDouble(amount));
        QCOMPARE(Money::fromDb(after.value(QStringLiteral("ysfje"))), Money::fromDouble(amount));
    }

    // A month the generation billed has no period dates. Collecting or editing it through its
    // dialog states the period it was billed for: a rent line takes its own month (whatever
    // month it is collected in), a fee by area keeps none.
    void generatedMonthsKeepTheirOwnPeriod_data()
    {
        QTest::addColumn<ChargeKind>("kind");
        QTest::addColumn<SaveMode>("mode");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("unitsPaidTo"); // the units' rent-due date after the save
        QTest::newRow("rent collected") << ChargeKind::Rent << SaveMode::Collect << QDate(2025, 5, 1)
                                        << QDate(2025, 5, 31) << QDate(2025, 5, 31);
        QTest::newRow("rent edited") << ChargeKind::Rent << SaveMode::Edit << QDate(2025, 5, 1)
                                     << QDate(2025, 5, 31) << QDate(2025, 5, 31);
        QTest::newRow("fee by area collected")
            << ChargeKind::Property << SaveMode::Collect << QDate() << QDate() << QDate(2025, 3, 14);
    }
    void generatedMonthsKeepTheirOwnPeriod()
    {
        QFETCH(ChargeKind, kind);
        QFETCH(SaveMode, mode);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QDate, unitsPaidTo);
        tvtest::Estate e;
        leasing::ContractForm f = e.form();
        e.addFee(f.djh, f.htbh, QStringLiteral("租金"), 10000);
        e.addFee(f.djh, f.htbh, QStringLiteral("物业管理费"), 300, 3);
        e.save(f, {QStringLiteral("A-101")});
        // May 2025 lies past the term (to 2025-03-14): the schedule has no line for it.
        QCOMPARE(tvtest::generate(e.db, 2025, 5).written, 2);
        const QString fee = kind == ChargeKind::Rent ? QStringLiteral("租金") : QStringLiteral("物业管理费");
        const QString z = tvtest::lineOf(e.db, f.htbh, fee, 2025, 5);
        const QSqlRecord generated = line(e.db, z);
        QVERIFY(generated.value(QStringLiteral("ksrq")).isNull());

        std::unique_ptr<CollectDialog> d;
        if (kind == ChargeKind::Rent)
            d = std::make_unique<TFormxzzlje>(e.db, e.local);
        else
            d = std::make_unique<TFormxzwyf>(e.db, e.local);
        d->openStored(generated, mode);
        QCOMPARE(d->Edit5->date(), start);
        QCOMPARE(d->Edit6->date(), end);
        QComboBox *paid = d->findChild<QComboBox *>(kind == ChargeKind::Rent ? QStringLiteral("ComboBox6")
                                                                             : QStringLiteral("ComboBox5"));
        paid->setCurrentText(kYes);
        d->essje->setText(QStringLiteral("100"));
        d->Edit15->setText(QStringLiteral("2024-06-20"));
        saveCharge(e.db, kind, mode, d->read(), d->form(), cashier(), tvtest::answerYes(), QDate(2024, 6, 20));

        const QSqlRecord saved = line(e.db, z);
        QCOMPARE(saved.value(QStringLiteral("iid")), generated.value(QStringLiteral("iid")));
        QCOMPARE(tvtest::amount(saved.value(QStringLiteral("ssje"))), 100.0_yuan);
        QCOMPARE(toDate(saved.value(QStringLiteral("ksrq"))), start);
        QCOMPARE(toDate(saved.value(QStringLiteral("jsrq"))), end);
        QCOMPARE(saved.value(QStringLiteral("nf")).toInt(), 2025);
        QCOMPARE(saved.value(QStringLiteral("yf")).toInt(), 5);
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select dqrq from zf_fjb where fjbh = 'A-101'"))),
                 unitsPaidTo);
    }
};

QTEST_MAIN(TestContractLines)
#include "tst_contractlines.moc"
