/*
 * Checks the lookup functions that fill the program's choice lists: regions, parameter values,
 * operator codes, fee types with their prices and kinds, and payment methods. Each test that reads
 * the database gets its own data module, clears the standing rows that would disturb its result,
 * inserts a few through the helpers and compares the returned list. Order is compared where a list
 * follows the order of entry; where the engine sorts the text, both sides are sorted first,
 * because engines differ in collation.
 */
#include "core/data/db.h"
#include "core/data/lookups.h"
#include "support/testdb.h"

#include <QTest>

using namespace tv;

namespace {
// Reference rows as the parameter and fee-type screens keep them.
void addListEntry(const QSqlDatabase &db, const QString &list, const QString &entry)
{
    exec(db, "insert into zf_fjfzszb (fzbz, fznr) values (:b, :n)", {{"b", list}, {"n", entry}});
}
// The region is a QVariant so that a unit can be given SQL null as well as an empty text.
void addUnit(const QSqlDatabase &db, const QString &number, const QVariant &region)
{
    exec(db, "insert into zf_fjb (fjbh, fjmc, ssqy) values (:b, :b, :r)", {{"b", number}, {"r", region}});
}
void addFee(const QSqlDatabase &db, const QString &name, const QString &kind, double price)
{
    exec(db, "insert into zf_sfxmb (sfmc, sflx, dj) values (:m, :k, :dj)", {{"m", name}, {"k", kind}, {"dj", price}});
}
} // namespace

class TestLookups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void regionLists_data()
    {
        // A row gives the operator's limit, whether the entry for all regions is asked for, and
        // the result expected from each function. 南区 appears only among the units and 北区 only in
        // the parameter list, so mixing up the two sources would show.
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("withAll");
        QTest::addColumn<QStringList>("listed"); // regions()
        QTest::addColumn<QStringList>("ofUnits"); // unitRegions()
        QTest::newRow("all") << kAllRegions << false << QStringList{"东区", "西区", "北区"}
                             << QStringList{"东区", "南区", "西区"};
        QTest::newRow("all with entry") << kAllRegions << true
                                        << QStringList{kAllRegions, "东区", "西区", "北区"}
                                        << QStringList{kAllRegions, "东区", "南区", "西区"};
        QTest::newRow("limited") << "西区" << false << QStringList{"西区"} << QStringList{"西区"};
        // A limited operator never gets the entry for all regions.
        QTest::newRow("limited with entry") << "西区" << true << QStringList{"西区"} << QStringList{"西区"};
    }
    void regionLists()
    {
        QFETCH(QString, limit);
        QFETCH(bool, withAll);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, ofUnits);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Clears the regions already present, so the expected list is exactly what is inserted
        // next.
        exec(db, "delete from zf_fjfzszb where fzbz = :b", {{"b", lookups::kRegionList}});
        // The entry for all regions is stored here as an ordinary row on purpose: it must not come
        // back as a region, and when asked for it must appear once, at the front.
        for (const char *r : {"东区", "管理所有区域", "西区", "北区"})
            addListEntry(db, lookups::kRegionList, QString::fromUtf8(r));
        // Belongs to another list and must not turn up among the regions.
        addListEntry(db, "楼层", "一楼");
        addUnit(db, "A-1", "西区");
        addUnit(db, "A-2", "东区");
        // A second unit in 西区, which must still be listed once.
        addUnit(db, "A-3", "西区");
        addUnit(db, "A-4", "南区");
        // Null, empty and the all-regions text are not regions of a unit: seven units give just
        // 东区, 南区 and 西区.
        addUnit(db, "A-5", QVariant(QMetaType::fromType<QString>()));
        addUnit(db, "A-6", "");
        addUnit(db, "A-7", kAllRegions);
        const auto all = withAll ? lookups::AllRegions::With : lookups::AllRegions::Without;
        QCOMPARE(lookups::regions(db, RegionLimit{limit}, all), listed);
        QStringList units = lookups::unitRegions(db, RegionLimit{limit}, all);
        // Text order is the engine's; the members are what matters.
        if (withAll && !units.isEmpty() && units.first() == kAllRegions) {
            units.removeFirst();
            // The leading entry is checked by position and taken off both lists before sorting,
            // which would otherwise lose its place.
            QCOMPARE(ofUnits.first(), kAllRegions);
            ofUnits.removeFirst();
        }
        units.sort();
        ofUnits.sort();
        QCOMPARE(units, ofUnits);
    }

    void valueListsAndCodes()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        addListEntry(db, "楼层", "三楼");
        addListEntry(db, "朝向", "南");
        addListEntry(db, "楼层", "一楼");
        // 三楼 was entered before 一楼 and stays first; 朝向, entered between them, is left out.
        QCOMPARE(lookups::valueList(db, "楼层"), (QStringList{"三楼", "一楼"}));
        QCOMPARE(lookups::valueList(db, "没有"), QStringList{});

        exec(db, "delete from userk");
        // Stored with blanks on both sides; the code is expected back as "zs".
        exec(db, "insert into userk (dm, loginuser) values (' zs ', '张三')");
        exec(db, "insert into userk (dm, loginuser) values ('admin', '管理员')");
        QCOMPARE(lookups::operatorCodes(db), (QStringList{"zs", "admin"}));
    }

    void feeTypes()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        exec(db, "delete from zf_sfxmb");
        addFee(db, "水费", "水费", 3.5);
        addFee(db, "卫生费", "其它", 12.25);
        addFee(db, "电费", "电费", 0.58);
        QCOMPARE(lookups::feeTypes(db), (QStringList{"水费", "卫生费", "电费"}));
        // The names passed in are left out of the result.
        QCOMPARE(lookups::feeTypes(db, {"水费", "电费"}), QStringList{"卫生费"});
        // By name: the engine's text order, each name once.
        QStringList byName = lookups::feeTypes(db, {}, lookups::FeeOrder::ByName);
        byName.sort();
        QStringList expected{"水费", "卫生费", "电费"};
        expected.sort();
        QCOMPARE(byName, expected);
        // 12.25 has an exact binary form, so comparing for equality is sound here.
        QCOMPARE(lookups::feePrice(db, "卫生费"), std::optional<double>(12.25));
        // An unknown fee gives no value at all, which differs from a price of 0.
        QCOMPARE(lookups::feePrice(db, "没有"), std::optional<double>());
        QCOMPARE(lookups::feeKind(db, "电费"), QStringLiteral("电费"));
        QCOMPARE(lookups::feeKind(db, "没有"), QString());
    }

    void paymentMethods()
    {
        QCOMPARE(lookups::paymentMethods(),
                 (QStringList{"现金", "银行", "支票", "支付宝", "微信", "其它"}));
    }
};

QTEST_MAIN(TestLookups)
#include "tst_lookups.moc"
