// The query screens' lookups read without widgets: the fee names of the charge detail filter
// (the metered fees no charge item names, the items in entry order, then "非租金") and whether
// any unit begins with a typed prefix (case-blind, "%" and "_" taken literally).
#include "core/data/db.h"
#include "queries/data/chargequery.h"
#include "queries/data/summaries.h"
#include "support/testdb.h"

#include <QTest>

using namespace tv::queries;

namespace {

// Items go in one at a time, so the order of the calls is the entry order feeNames() expects back.
// The price is 1 throughout because the lookup returns names only.
void addItem(const QSqlDatabase &db, const QString &name)
{
    tv::exec(db, QStringLiteral("insert into zf_sfxmb (sfmc, dj) values (:m, 1)"), {{QStringLiteral("m"), name}});
}

void addUnit(const QSqlDatabase &db, const QString &fjbh, const QString &fjmc)
{
    tv::exec(db, QStringLiteral("insert into zf_fjb (fjbh, fjmc) values (:b, :m)"),
             {{QStringLiteral("b"), fjbh}, {QStringLiteral("m"), fjmc}});
}

} // namespace

class TestQueryData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void feeNames_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("expected");
        const QStringList metered{"水费(生活用水)", "水费(生活用水+排污费)", "水费(商业用水)",
                                  "水费(商业用水+排污费)", "电费(生活用电)", "电费(商业用电)", "气费"};
        // The register seeds "物业管理费".
        QTest::newRow("no metered item") << QStringList{"停车费"}
                                         << metered + QStringList{"物业管理费", "停车费", "非租金"};
        // Both added items are metered fees, so they drop out of the seven leading names. Five are
        // left, then come the seeded item and the two added ones in entry order, so "气费" stands
        // before "电费(商业用电)" here.
        QTest::newRow("metered items named once, where the register has them")
            << QStringList{"气费", "电费(商业用电)"}
            << QStringList{"水费(生活用水)", "水费(生活用水+排污费)", "水费(商业用水)", "水费(商业用水+排污费)",
                           "电费(生活用电)", "物业管理费", "气费", "电费(商业用电)", "非租金"};
    }
    void feeNames()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, expected);
        // The second row expects no "停车费", so each row needs a register without the items of the
        // row before.
        tvtest::TestDataModule dm;
        for (const QString &item : items)
            addItem(dm.db(), item);
        QCOMPARE(detailFeeNames(dm.db()), expected);
    }

    void unitPrefix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        // The stored number is "A%1", so this row is found only if the case is ignored.
        QTest::newRow("number, other case") << "a%" << true;
        QTest::newRow("name") << "东楼" << true;
        // An empty prefix begins every value, so one stored unit is enough for true.
        QTest::newRow("nothing typed") << "" << true;
        // As a wildcard the underscore would stand for the "%" in "A%1" and the unit would be
        // found.
        QTest::newRow("underscore is literal") << "A_" << false;
        // As a wildcard the percent sign would cover "A%" and the "1" would match the rest. Taken
        // literally, neither the number nor the name begins with "%1".
        QTest::newRow("percent is literal") << "%1" << false;
        QTest::newRow("no such unit") << "B" << false;
    }
    void unitPrefix()
    {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        tvtest::TestDataModule dm;
        // One unit serves all rows: its number holds a real percent sign, and its name shares no
        // beginning with the number, so a row shows which of the two matched.
        addUnit(dm.db(), QStringLiteral("A%1"), QStringLiteral("东楼一层"));
        QCOMPARE(anyUnitBeginningWith(dm.db(), typed), found);
    }
};

QTEST_MAIN(TestQueryData)
#include "tst_querydata.moc"
