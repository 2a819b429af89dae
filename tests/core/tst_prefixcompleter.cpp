// Choices offered as the operator types: the first values that begin with the typed text,
// case-blind and literal, at most 50, on both engines.
#include "core/base/error.h"
#include "core/data/db.h"
#include "core/data/prefixlookup.h"
#include "core/ui/prefixcompleter.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QTest>

using namespace tv;

// Each test opens its own TestDataModule and inserts the rows it needs, so the expected counts are
// worked out from those inserts alone.
class TestPrefixCompleter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data: Qt Test runs each test function once per row added here, multiplied by the
    // function's own rows.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void matches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected"); // empty: see `count`
        QTest::addColumn<int>("count");
        // All 120 generated names begin with u or U, so the limit decides the size.
        QTest::newRow("many, cut at 50") << QStringLiteral("u") << QStringList() << 50;
        // The numbers run from 1001 to 1120, so 1010 to 1019 match: ten names. Matching by exact
        // case would find just the five even ones.
        QTest::newRow("case-blind") << QStringLiteral("U101") << QStringList() << 10;
        // With % as a wildcard, '50off' would match as well.
        QTest::newRow("percent is literal")
            << QStringLiteral("5%") << QStringList{QStringLiteral("5%off")} << 1;
        // With _ as a wildcard, 'xa1' would match as well.
        QTest::newRow("underscore is literal")
            << QStringLiteral("x_") << QStringList{QStringLiteral("x_1")} << 1;
        QTest::newRow("none") << QStringLiteral("zz") << QStringList() << 0;
    }
    void matches()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QFETCH(int, count);
        tvtest::TestDataModule dm;
        // The letter alternates with n: 1 gives 'u1001', 2 gives 'U1002'.
        exec(dm.db(),
             QStringLiteral("insert into zf_fjb (fjbh, fjmc) with recursive s(n) as (select 1 union all "
                            "select n + 1 from s where n < 120) "
                            "select 'U' || cast(n + 1000 as text), "
                            "case when n % 2 = 0 then 'U' else 'u' end || cast(n + 1000 as text) from s"));
        exec(dm.db(),
             QStringLiteral("insert into zf_fjb (fjbh, fjmc) values ('k1', '5%off'), ('k2', '50off'), "
                            "('k3', 'x_1'), ('k4', 'xa1')"));
        // Declared before the completer, so it is destroyed after it.
        QComboBox box;
        PrefixCompleter c(&box, dm.db(), QStringLiteral("zf_fjb"), QStringLiteral("fjmc"));
        const QStringList got = c.matches(typed);
        QCOMPARE(got.size(), count);
        // The list is compared only where a row names it; elsewhere the count and the prefix check
        // below have to do.
        if (!expected.isEmpty())
            QCOMPARE(got, expected);
        for (const QString &v : got)
            QVERIFY2(v.startsWith(typed, Qt::CaseInsensitive), qPrintable(v));
    }

    // The table and the column are names of the code: anything but a plain name is refused
    // before a statement is written, and the rows stay as they were.
    void onlyPlainNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("statement in the table") << "zf_fjb; delete from zf_fjb" << "fjmc";
        QTest::newRow("subquery as the column") << "zf_fjb" << "(select pd from userk)";
        QTest::newRow("comment in the column") << "zf_fjb" << "fjmc --";
        QTest::newRow("empty column") << "zf_fjb" << "";
        QTest::newRow("qualified table") << "main.zf_fjb" << "fjmc";
    }
    void onlyPlainNames()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        tvtest::TestDataModule dm;
        exec(dm.db(), QStringLiteral("insert into zf_fjb (fjbh, fjmc) values ('k1', 'a1')"));
        // The two empty members are the condition and its parameters.
        const PrefixLookup given{table, column, {}, {}};
        QVERIFY_THROWS_EXCEPTION(Error, given.matches(dm.db(), QStringLiteral("a")));
        // The plain names still find 'a1', so the delete carried in the first data row did not
        // run.
        const PrefixLookup names{QStringLiteral("zf_fjb"), QStringLiteral("fjmc"), {}, {}};
        QCOMPARE(names.matches(dm.db(), QStringLiteral("a")), QStringList{QStringLiteral("a1")});
    }

    // A condition of the code narrows the rows with its own bound parameters.
    void narrowedByACondition()
    {
        tvtest::TestDataModule dm;
        exec(dm.db(), QStringLiteral("insert into zf_fjb (fjbh, fjmc, ssqy) values ('A1', 'x', '东区'), "
                                     "('A2', 'y', '西区'), ('A3', 'z', '东区')"));
        // The typed "a" fits all three codes, so it is the condition that leaves out A2. The
        // parameter key is the placeholder without its colon.
        const PrefixLookup east{QStringLiteral("zf_fjb"), QStringLiteral("fjbh"), QStringLiteral("ssqy = :ssqy"),
                                {{QStringLiteral("ssqy"), QStringLiteral("东区")}}};
        QCOMPARE(east.matches(dm.db(), QStringLiteral("a")), (QStringList{QStringLiteral("A1"), QStringLiteral("A3")}));
    }
};

QTEST_MAIN(TestPrefixCompleter)
#include "tst_prefixcompleter.moc"
