// The count and the footer sums of a list on both engines: one aggregate read on the list's
// connection or another, the same when split into key ranges, and a count with a bound.
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/grid/gridmodel.h"
#include "core/grid/listtotals.h"
#include "gridfixtures.h"
#include "support/testdb.h"

#include <QSqlRecord>
#include <QTest>

using namespace tv;
using tvtest::fieldsOf;

namespace {
void fillLines(const QSqlDatabase &db, int count)
{
    exec(db,
         QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, nf, yf, ysfje, ssje, wsje, sfsk) "
                        "with recursive s(n) as (select 1 union all select n + 1 from s where n < :count) "
                        "select 'XZ' || cast(n as text), 'HT1', 'F1', 2023 + n % 2, 1, (n % 1000) * 0.25, "
                        "(n % 400) * 0.5, 0, '否' from s"),
         {{QStringLiteral("count"), count}});
}

ListStatement linesOf(const QSqlDatabase &db, int year)
{
    return ListStatement{db, QStringLiteral("iid, ysfje, ssje"), QStringLiteral("from zf_fjsfmxb where nf = :nf"),
                         {{QStringLiteral("nf"), year}}, QStringLiteral("iid")};
}

// The count and the sums in cents, as one list of numbers to compare.
using Figures = std::vector<qint64>;

Figures expected(const QSqlDatabase &db, int year)
{
    Query q(db, QStringLiteral("select count(*), sum(ysfje), sum(ssje) from zf_fjsfmxb where nf = :nf"),
            {{QStringLiteral("nf"), year}});
    q.exec();
    q.next();
    return {q.value(0).toLongLong(), Money::fromDb(q.value(1)).cents(), Money::fromDb(q.value(2)).cents()};
}

Figures figures(const ListTotals::Totals &t, bool withCount)
{
    Figures out;
    if (withCount)
        out.push_back(t.count);
    for (const Money &m : t.sums)
        out.push_back(m.cents());
    return out;
}
// The amounts the grid's model gives for `fields` (in cents) over the list, its footer summing
// ysfje.
QList<qint64> footerAmounts(const ListStatement &list, const QStringList &fields)
{
    GridModel m;
    GridColumn due = gridColumn(QStringLiteral("ysfje"), QStringLiteral("金额"));
    due.footerSum = true;
    m.setColumns({gridColumn(QStringLiteral("iid"), QStringLiteral("iid")), due});
    m.setSource(list);
    m.reload();
    m.waitForTotals();
    QList<qint64> out;
    for (const QString &f : fields)
        out << m.amount(f).cents();
    return out;
}
} // namespace

class TestGridTotals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // The count and the sums in one answer, alike now, on another connection's behalf and
    // split into key ranges (a key range long enough, on SQLite).
    void oneAggregate_data()
    {
        QTest::addColumn<bool>("farKey"); // a line far along the key: SQLite splits the list
        QTest::newRow("short key range") << false;
        QTest::newRow("long key range") << true;
    }
    void oneAggregate()
    {
        QFETCH(bool, farKey);
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        if (farKey)
            exec(dm.db(), QStringLiteral("insert into zf_fjsfmxb (iid, zdlsh, htbh, fjbh, nf, yf, ysfje, ssje, wsje, "
                                         "sfsk) values (250000, 'XZF', 'HT1', 'F1', 2024, 1, 7.25, 1.5, 0, '否')"));
        const ListStatement list = linesOf(dm.db(), 2024);
        const ListTotals totals(list, fieldsOf(list));
        const QStringList sums{QStringLiteral("ysfje"), QStringLiteral("ssje")};
        const Figures want = expected(dm.db(), 2024);
        QCOMPARE(figures(totals.read(dm.db(), true, sums), true), want);
        QCOMPARE(figures(totals.readNow(true, sums), true), want);
        QCOMPARE(figures(totals.readNow(false, sums), false), Figures(want.begin() + 1, want.end()));
        QCOMPARE(figures(totals.readNow(true, {}), true), Figures{want[0]});
        QVERIFY(totals.readNow(false, {}).sums.empty());
    }

    void boundedCount_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("counted");
        QTest::newRow("bound below the rows") << 1000 << 1000;
        QTest::newRow("bound past the rows") << 5000 << 1500;
    }
    void boundedCount()
    {
        QFETCH(int, limit);
        QFETCH(int, counted);
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 3000);
        QCOMPARE(ListTotals(linesOf(dm.db(), 2024)).boundedCount(limit), counted);
    }

    // Sums of amounts are amounts: whole cents, the cents of the exact sum of the lines,
    // however the engine adds them up (binary fractions on SQLite, exact numbers on PostgreSQL),
    // read now, for another connection, or by the grid's footer.
    void sumsInCents_data()
    {
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<qint64>("sumCents");
        QTest::newRow("two") << QList<double>{0.1, 0.2} << qint64(30);
        QTest::newRow("ten tenths") << QList<double>(10, 0.1) << qint64(100);
        QTest::newRow("large and small") << QList<double>{1234567.89, 0.07, 0.1, 0.2, 98765.43, 0.01}
                                         << qint64(133333370);
    }
    void sumsInCents()
    {
        QFETCH(QList<double>, amounts);
        QFETCH(qint64, sumCents);
        tvtest::TestDataModule dm;
        for (double a : amounts)
            exec(dm.db(),
                 QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, nf, yf, ysfje, ssje, wsje, sfsk) "
                                "values ('XZ', 'HT1', 'F1', 2024, 1, :a, :a, 0, '否')"),
                 {{QStringLiteral("a"), a}});
        const Money want = Money::fromCents(sumCents);
        const ListStatement list = linesOf(dm.db(), 2024);
        const QStringList fields{QStringLiteral("ysfje")};
        const ListTotals::Totals read = ListTotals(list, fieldsOf(list)).read(dm.db(), true, fields);
        QCOMPARE(read.count, qint64(amounts.size()));
        QCOMPARE(read.sums.size(), size_t(1));
        QCOMPARE(read.sums[0].cents(), sumCents);
        const ListTotals::Totals now = ListTotals(list, fieldsOf(list)).readNow(false, fields);
        QCOMPARE(now.sums.size(), size_t(1));
        QCOMPARE(now.sums[0].cents(), sumCents);

        QCOMPARE(footerAmounts(list, {QStringLiteral("ysfje"), QStringLiteral("ssje")}), // ssje: not in the footer
                 (QList<qint64>{want.cents(), want.cents()}));
    }

    // Sums up to the largest amount, exact on both engines, read by the aggregate now, for
    // another connection and by the grid's footer; a sum beyond an amount is refused with the
    // too-large message, never given as a wrapped or rounded figure.
    void sumsBeyondDoubles()
    {
        QFETCH_GLOBAL(QString, engine);
        tvtest::TestDataModule dm(engine);
        const auto add = [&](const QString &a) { // as text, so that PostgreSQL stores the number as written
            exec(dm.db(),
                 QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, nf, yf, ysfje, ssje, wsje, sfsk) "
                                "values ('XZ', 'HT1', 'F1', 2024, 1, :a, 0, 0, '否')"),
                 {{QStringLiteral("a"), a}});
        };
        add(QStringLiteral("4999999999999.99"));
        add(QStringLiteral("4999999999999.98"));
        const qint64 want = 999999999999997;
        const ListStatement list = linesOf(dm.db(), 2024);
        const QStringList fields{QStringLiteral("ysfje")};
        QCOMPARE(ListTotals(list, fieldsOf(list)).read(dm.db(), false, fields).sums.at(0).cents(), want);
        QCOMPARE(ListTotals(list, fieldsOf(list)).readNow(true, fields).sums.at(0).cents(), want);
        QCOMPARE(footerAmounts(list, {QStringLiteral("ysfje")}), QList<qint64>{want});
        add(QStringLiteral("0.03"));
        QString refusal;
        try {
            ListTotals(list, fieldsOf(list)).read(dm.db(), false, fields);
        } catch (const tv::Error &e) {
            refusal = e.message();
        }
        QCOMPARE(refusal, QStringLiteral("金额太大，整数部分最多13位！"));
    }
};

QTEST_MAIN(TestGridTotals)
#include "tst_gridtotals.moc"
