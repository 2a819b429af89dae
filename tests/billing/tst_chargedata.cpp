// The per-kind description of charge lines and the amounts the charge dialogs compute, without
// widgets or a database: every fee type belongs to exactly one kind, the tables and templates
// each kind names, and the amount formulas on tables of typed values.
#include "billing/data/chargeamounts.h"
#include "billing/data/chargekinds.h"
#include "support/amounts.h"

#include <QTest>

using namespace tv::billing;
using tv::Money;

namespace {
const QList<ChargeKind> kAllKinds{ChargeKind::Rent, ChargeKind::Deposit, ChargeKind::Property, ChargeKind::Utility,
                                  ChargeKind::Other};
}

class TestChargeData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each named fee type belongs to exactly one kind; a type no kind names (and only such a
    // type) is an other charge; an empty type belongs to none.
    void feeTypesPartitionTheLines()
    {
        QStringList named = feeTypesNotOther();
        named << QStringLiteral("停车费") << QStringLiteral("卫生费") << QString();
        for (const QString &fylx : named) {
            int owners = 0;
            for (ChargeKind k : kAllKinds)
                owners += isFeeOf(k, fylx) ? 1 : 0;
            QCOMPARE(owners, fylx.isEmpty() ? 0 : 1);
            QCOMPARE(isFeeOf(ChargeKind::Other, fylx), !fylx.isEmpty() && !feeTypesNotOther().contains(fylx));
        }
        QCOMPARE(feeTypesNotOther().size(), 12);
        QVERIFY(feeTypesOf(ChargeKind::Other).isEmpty());
        // A new document's fee type is the kind's own one, or chosen in the dialog where the
        // kind has several.
        for (ChargeKind k : kAllKinds) {
            const ChargeKindInfo &i = kindInfo(k);
            QCOMPARE(i.kind, k);
            if (i.feeTypes.size() == 1)
                QCOMPARE(i.newFeeType, i.feeTypes.first());
            if (!i.newFeeType.isEmpty())
                QVERIFY(isFeeOf(k, i.newFeeType));
        }
    }

    // The part-payment tables, one per kind that has part payments, and what each kind's
    // screens and documents are.
    void kindsNameTheirTablesAndDocuments_data()
    {
        QTest::addColumn<ChargeKind>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<QString>("notice");
        QTest::newRow("rent") << ChargeKind::Rent << "x_hkb" << "Formzjcx" << "zjdy" << "";
        QTest::newRow("deposit") << ChargeKind::Deposit << "" << "Formyjcx" << "zjdy" << "";
        QTest::newRow("property") << ChargeKind::Property << "x_hkbwy" << "Formwycx" << "zjdy_hwy" << "wyfdy";
        QTest::newRow("utility") << ChargeKind::Utility << "x_hkbsdq" << "Formsdqcx" << "zjdy_hsdq" << "sdqdy";
        QTest::newRow("other") << ChargeKind::Other << "" << "formqtsfcx" << "zjdy" << "qtdy";
    }
    void kindsNameTheirTablesAndDocuments()
    {
        QFETCH(ChargeKind, kind);
        QFETCH(QString, table);
        QFETCH(QString, screen);
        QFETCH(QString, receipt);
        QFETCH(QString, notice);
        const ChargeKindInfo &k = kindInfo(kind);
        QCOMPARE(partPaymentTable(kind), table);
        QCOMPARE(k.screenName, screen);
        QCOMPARE(k.partPaymentReceiptTemplate, receipt);
        QCOMPARE(k.lineNoticeTemplate, notice);
        // A kind with part payments asks for the line to be collected first and has a dialog for them.
        QCOMPARE(!k.collectFirstMessage.isEmpty(), !table.isEmpty());
        QCOMPARE(!k.partPaymentName.isEmpty(), !table.isEmpty());
        // Exactly one way of taking the money in.
        QCOMPARE(int(k.refunds) + int(k.byArea) + int(k.metered) + int(k.wholeAmount) + int(k.rentPeriod), 1);
    }

    void areaFees_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("months");
        QTest::addColumn<bool>("computed");
        QTest::addColumn<bool>("refused"); // not computed, as a save would refuse it: shown as nothing
        QTest::addColumn<Money>("amount");
        QTest::newRow("plain") << "80" << "2.5" << "3" << true << false << 600.0_yuan;
        QTest::newRow("half to even, down") << "0.5" << "0.25" << "1" << true << false << 0.12_yuan; // 0.125
        QTest::newRow("half to even, up") << "0.5" << "0.75" << "1" << true << false << 0.38_yuan;   // 0.375
        QTest::newRow("down") << "10.01" << "1.2345" << "1" << true << false << 12.36_yuan;   // 12.357345
        QTest::newRow("empty months read as one") << "50" << "3" << "" << true << false << 150.0_yuan;
        QTest::newRow("empty area reads as none") << "" << "3" << "2" << true << false << 0.0_yuan;
        QTest::newRow("negative price") << "10" << "-1.5" << "1" << true << false << -15.0_yuan;
        QTest::newRow("not a number") << "8o" << "2" << "1" << false << false << 0.0_yuan;
        // An amount beyond 13 whole digits is not offered: the field shows nothing.
        QTest::newRow("too large an amount") << "999999999999" << "999999999999" << "1" << false << true << 0_yuan;
        QTest::newRow("just beyond an amount") << "1000000" << "10000000" << "1" << false << true << 0_yuan;
        QTest::newRow("largest amount") << "999999999999.999" << "10" << "1" << true << false << 9999999999999.99_yuan;
        QTest::newRow("area of too many digits") << "1.0000000000000001" << "2" << "1" << false << true << 0_yuan;
    }
    void areaFees()
    {
        QFETCH(QString, area);
        QFETCH(QString, price);
        QFETCH(QString, months);
        QFETCH(bool, computed);
        QFETCH(bool, refused);
        QFETCH(Money, amount);
        bool said = !refused;
        const auto a = areaFeeAmount(area, price, months, &said);
        QCOMPARE(a.has_value(), computed);
        QCOMPARE(said, refused);
        if (computed)
            QCOMPARE(*a, amount);
    }

    void meteredCharges_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("multiplier");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("computed");
        QTest::addColumn<bool>("refused"); // not computed, as a save would refuse it: shown as nothing
        QTest::addColumn<double>("usage");
        QTest::addColumn<Money>("amount");
        QTest::newRow("plain") << "100" << "150" << "1" << "0.8" << true << false << 50.0 << 40.0_yuan;
        QTest::newRow("multiplier") << "1200" << "1234.5" << "40" << "0.6" << true << false << 1380.0 << 828.0_yuan;
        QTest::newRow("empty multiplier reads as one") << "10" << "20" << "" << "1.255" << true << false << 10.0 << 12.55_yuan;
        QTest::newRow("amount half to even") << "0" << "1" << "0.5" << "0.25" << true << false << 0.5 << 0.12_yuan; // 0.125
        QTest::newRow("meter ran back") << "90" << "10" << "1" << "2" << true << false << -80.0 << -160.0_yuan;
        QTest::newRow("empty readings") << "" << "" << "1" << "2" << true << false << 0.0 << 0.0_yuan;
        QTest::newRow("not a number") << "10" << "2O" << "1" << "2" << false << false << 0.0 << 0.0_yuan;
        QTest::newRow("too large an amount") << "0" << "999999999999" << "999999" << "999999999999" << false << true << 0.0
                                             << 0_yuan;
        QTest::newRow("amount beyond 13 digits") << "0" << "999999999999" << "1" << "1000" << false << true << 0.0 << 0_yuan;
        // A usage the usage field would refuse is not offered either, even at a price of 0.
        QTest::newRow("usage beyond a decimal") << "0" << "999999999999" << "999999" << "0" << false << true << 0.0 << 0_yuan;
    }
    void meteredCharges()
    {
        QFETCH(QString, previous);
        QFETCH(QString, current);
        QFETCH(QString, multiplier);
        QFETCH(QString, price);
        QFETCH(bool, computed);
        QFETCH(bool, refused);
        QFETCH(double, usage);
        QFETCH(Money, amount);
        bool said = !refused;
        const auto m = meteredAmount(previous, current, multiplier, price, &said);
        QCOMPARE(m.has_value(), computed);
        QCOMPARE(said, refused);
        if (computed) {
            QCOMPARE(m->usage, usage);
            QCOMPARE(m->amount, amount);
        }
    }

    void unpaidRest_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("received");
        QTest::addColumn<bool>("computed");
        QTest::addColumn<bool>("refused"); // not computed, as a save would refuse it: shown as nothing
        QTest::addColumn<Money>("rest");
        QTest::newRow("part") << "1000" << "600.5" << true << false << 399.5_yuan;
        QTest::newRow("cents exact") << "0.3" << "0.1" << true << false << 0.2_yuan;
        QTest::newRow("more received") << "100" << "120" << true << false << -20.0_yuan;
        QTest::newRow("nothing typed") << "" << "5" << false << false << 0.0_yuan;
        QTest::newRow("not a number") << "10" << "x" << false << false << 0.0_yuan;
        QTest::newRow("beyond an amount") << "9999999999999.99" << "-1e3" << false << true << 0.0_yuan;
        QTest::newRow("typed beyond an amount") << "12345678901234567" << "0" << false << true << 0.0_yuan;
        QTest::newRow("largest") << "9999999999999.99" << "-0" << true << false << 9999999999999.99_yuan;
    }
    void unpaidRest()
    {
        QFETCH(QString, due);
        QFETCH(QString, received);
        QFETCH(bool, computed);
        QFETCH(bool, refused);
        QFETCH(Money, rest);
        bool said = !refused;
        const auto r = unpaidAmount(due, received, &said);
        QCOMPARE(r.has_value(), computed);
        QCOMPARE(said, refused);
        if (computed)
            QCOMPARE(*r, rest);
    }
};

QTEST_GUILESS_MAIN(TestChargeData)
#include "tst_chargedata.moc"
