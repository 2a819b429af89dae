// The page reader of the list grid on both engines: any range of a list read by key comes out
// as the engine's own order gives it, from the start, from the end or from a known place, with
// ties and NULLs in the order; the known places stay bounded; the page cache keeps the pages
// used last.
#include "core/data/db.h"
#include "core/grid/pagereader.h"
#include "core/grid/rowplacer.h"
#include "gridfixtures.h"
#include "support/testdb.h"

#include <QSqlRecord>
#include <QTest>

using namespace tv;
using tvtest::fieldsOf;

namespace {
// 500 lines whose contract and remark columns tie often; every third remark is NULL.
void fillLines(const QSqlDatabase &db)
{
    exec(db, QStringLiteral(
                 "insert into zf_fjsfmxb (zdlsh, htbh, fjbh, nf, yf, ysfje, ssje, wsje, sfsk, bzsm) "
                 "with recursive s(n) as (select 1 union all select n + 1 from s where n < 500) "
                 "select 'XZ' || cast(n as text), 'HT' || cast((n * 37) % 7 as text), 'F1', 2024, 1, n, "
                 "(n % 3) * 1.5, 0, '否', case when n % 3 = 0 then null else 'R' || cast((n * 11) % 4 as text) end "
                 "from s"));
}

ListStatement lines(const QSqlDatabase &db)
{
    return ListStatement{db, QStringLiteral("iid, htbh, bzsm, ssje"),
                         QStringLiteral("from zf_fjsfmxb where zdlsh like :p"),
                         {{QStringLiteral("p"), QStringLiteral("XZ%")}}, QStringLiteral("iid")};
}

QList<keyset::Key> keysOf(const QString &order)
{
    QList<keyset::Key> keys;
    if (!keyset::parseOrder(order, QStringLiteral("iid"), &keys))
        qFatal("bad order");
    return keys;
}

// The row keys of the list in the engine's own order (the row key last, in the direction of
// the last column).
QList<qint64> orderedKeys(const QSqlDatabase &db, const QList<keyset::Key> &keys)
{
    QList<qint64> out;
    Query q(db, QStringLiteral("select iid from zf_fjsfmxb where zdlsh like 'XZ%' order by ") + keyset::orderBy(keys));
    q.exec();
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

QList<qint64> keysIn(const std::vector<PageReader::Row> &rows)
{
    QList<qint64> out;
    for (const PageReader::Row &r : rows)
        out << r.value(0).toLongLong();
    return out;
}
} // namespace

class TestGridPageReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // A range read from the nearest place: the start, the end (when the count is known), or a
    // place noted before, also one that sits in the range itself.
    void rangesInOrder_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("known"); // a row whose place is noted first (-1: none)
        QTest::addColumn<bool>("endKnown");
        QTest::addColumn<int>("page");
        QTest::newRow("from the start, ties and NULLs")
            << QStringLiteral("bzsm, htbh desc") << 192 << -1 << false << 32;
        QTest::newRow("from the end") << QStringLiteral("htbh desc, bzsm") << 448 << -1 << true << 32;
        QTest::newRow("from a place before") << QStringLiteral("bzsm desc") << 256 << 200 << false << 32;
        QTest::newRow("from a place after") << QStringLiteral("htbh, ssje desc") << 64 << 130 << false << 32;
        QTest::newRow("around a place inside") << QStringLiteral("bzsm, ssje") << 320 << 345 << true << 32;
        QTest::newRow("by the row key") << QStringLiteral("iid desc") << 100 << -1 << true << 32;
        // Rows far from any place are passed a few pages at a time.
        QTest::newRow("forward, in pieces") << QStringLiteral("bzsm, htbh desc") << 400 << -1 << false << 8;
        QTest::newRow("backward from the end, in pieces") << QStringLiteral("htbh desc, bzsm") << 360 << -1 << true << 8;
    }
    void rangesInOrder()
    {
        QFETCH(QString, order);
        QFETCH(int, first);
        QFETCH(int, known);
        QFETCH(bool, endKnown);
        QFETCH(int, page);
        tvtest::TestDataModule dm;
        fillLines(dm.db());
        PageReader reader(lines(dm.db()));
        reader.setPageSize(page);
        reader.setKeys(keysOf(order));
        const QList<qint64> all = orderedKeys(dm.db(), reader.keys());
        QCOMPARE(all.size(), 500);
        KnownPlaces places;
        if (known >= 0) {
            const std::optional<PageReader::Row> keys = reader.keysOfKey(all[known]);
            QVERIFY(keys);
            places.note(known, *keys);
        }
        const int last = std::min(first + page, 500);
        bool provisional = true;
        const std::vector<PageReader::Row> rows =
            reader.readRange(first, last, endKnown ? 500 : -1, places, &provisional);
        QCOMPARE(keysIn(rows), all.mid(first, last - first));
        QVERIFY(!provisional);
        // The page boundaries passed on the way are noted, each with its own keys.
        const QSqlRecord fields = fieldsOf(reader.list());
        for (int r = 0; r < 500; ++r)
            if (const PageReader::Row *noted = places.at(r)) {
                QCOMPARE(noted->last().toLongLong(), all[r]);
                QVERIFY(r % page == 0 || r % page == page - 1 || r == known);
            }
        // The last rows, read backward from the end, and the plan SQLite reads a page with.
        const std::vector<PageReader::Row> tail = reader.readByKey(nullptr, true, false, 3, false);
        QCOMPARE(keysIn(tail), (QList<qint64>{all[499], all[498], all[497]}));
        QCOMPARE(reader.keysOf(rows.front(), fields), reader.keysOfKey(all[first]).value());
        QCOMPARE(reader.plan(reader.keysOf(rows.front(), fields)).isEmpty(), isPostgres(dm.db()));
    }

    // Rows read from a place only expected are provisional too.
    void provisionalPlaces()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db());
        PageReader reader(lines(dm.db()));
        reader.setPageSize(32);
        reader.setKeys(keysOf(QStringLiteral("htbh")));
        KnownPlaces places;
        places.note(300, reader.keysOfKey(250).value(), true); // in the middle of the list
        bool provisional = false;
        QCOMPARE(int(reader.readRange(288, 320, -1, places, &provisional).size()), 32);
        QVERIFY(provisional);
        places.notePage(9, provisional);
        QVERIFY(places.pending(300, 32));
        QVERIFY(places.pending(290, 32)); // on the page read from it
        QVERIFY(!places.pending(320, 32));
        // The count came in 5 rows longer before it: the place moves, the page is dropped.
        QCOMPARE(places.takeProvisionalPages(), QSet<int>{9});
        places.moveProvisional(5, 500);
        QVERIFY(!places.at(300));
        QVERIFY(places.at(305));
        QVERIFY(!places.hasProvisional());
    }

    // However far a list is paged, the places noted stay bounded, the nearest the row noted
    // last kept.
    void knownPlacesBounded()
    {
        KnownPlaces places;
        for (int r = 0; r < 5 * KnownPlaces::kMost; ++r)
            places.note(r, {r});
        QCOMPARE(places.size(), KnownPlaces::kMost);
        QVERIFY(places.at(5 * KnownPlaces::kMost - 1));
        QVERIFY(!places.at(0));
        places.note(0, {0}); // back at the top: the far end goes
        QCOMPARE(places.size(), KnownPlaces::kMost);
        QVERIFY(places.at(0));
        QVERIFY(!places.at(5 * KnownPlaces::kMost - 1));
        const auto [atOrAfter, before] = places.around(1);
        QCOMPARE(before, 0);
        QVERIFY(atOrAfter > 1);
    }

    // The cache keeps 64 pages, the one used longest ago goes first.
    void pageCache()
    {
        auto pageOf = [](int value) {
            PageReader::Page page;
            page.rows.push_back(PageReader::Row{value});
            return page;
        };
        PageReader reader;
        int dropped = 0;
        for (int p = 0; p < 64; ++p) {
            reader.keep(p, pageOf(p), &dropped);
            QCOMPARE(dropped, -1);
        }
        QVERIFY(reader.cached(0)); // used again
        reader.keep(64, pageOf(64), &dropped);
        QCOMPARE(dropped, 1);
        QVERIFY(reader.has(0));
        QVERIFY(!reader.has(1));
        QCOMPARE(reader.cached(64)->rows.front().front().toInt(), 64);
        QCOMPARE(reader.cached(64)->colors.size(), size_t(1));
        QCOMPARE(reader.findKept(0, QStringLiteral("64")), 64 * reader.pageSize());
        reader.dropAllButFirst();
        QVERIFY(reader.has(0));
        QVERIFY(!reader.has(64));
    }
};

QTEST_MAIN(TestGridPageReader)
#include "tst_gridpagereader.moc"
