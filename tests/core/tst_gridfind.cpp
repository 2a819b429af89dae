// Find in a list of charge lines on the search indexes (pg_trgm GIN indexes on PostgreSQL; on
// SQLite an FTS5 trigram table written in batches from the keys of the lines changed): the same
// row as the list read in order, the indexes kept by the writes whatever is pending, the
// batches whole and losing no key, the plans that use them, and a PostgreSQL database where
// pg_trgm may not be created.
#include "core/data/db.h"
#include "core/data/schema.h"
#include "core/data/searchindex.h"
#include "core/grid/grid.h"
#include "core/grid/listfinder.h"
#include "support/faultinject.h"
#include "support/testdb.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <thread>

using namespace tv;

namespace {

const QString kTable = QStringLiteral("zf_fjsfmxb");

// 60 lines (line i has iid i + 1) with a few texts that hold LIKE's special characters, mixed
// case and Chinese; beside each special text another line that the text would match if its
// characters were taken as wildcards or escapes.
void fillLines(const QSqlDatabase &db)
{
    for (int i = 0; i < 60; ++i) {
        QString zdlsh = QStringLiteral("XZ%1").arg(1000 + i);
        QString fkxm = QStringLiteral("租户%1").arg(i % 5);
        const QHash<int, QString> docs{{5, QStringLiteral("AB1CD")},   {30, QStringLiteral("AB%CD")},
                                       {6, QStringLiteral("EFxGH")},   {31, QStringLiteral("EF_GH")},
                                       {8, QStringLiteral("IJKL")},    {32, QStringLiteral("IJ\\KL")},
                                       {33, QStringLiteral("Q\"R\"S")}};
        zdlsh = docs.value(i, zdlsh);
        if (i == 12)
            fkxm = QStringLiteral("Wang Xiaoming");
        if (i == 40)
            fkxm = QStringLiteral("WANG XIAOMING");
        if (i == 44)
            fkxm = QStringLiteral("张三丰");
        exec(db,
             QStringLiteral("insert into zf_fjsfmxb (zdlsh, fjbh, fkxm, htbh, fjmc, ssqy, sfsk) "
                            "values (:z, :b, :x, :h, :m, :q, :s)"),
             {{QStringLiteral("z"), zdlsh},
              {QStringLiteral("b"), QStringLiteral("A-%1").arg(i % 7)},
              {QStringLiteral("x"), fkxm},
              {QStringLiteral("h"), QStringLiteral("HT%1").arg(100 + i % 10)},
              {QStringLiteral("m"), QStringLiteral("房间%1").arg(i)},
              {QStringLiteral("q"), QStringLiteral("A区")},
              {QStringLiteral("s"), QStringLiteral("否")}});
    }
}

const QStringList kShown{QStringLiteral("zdlsh"), QStringLiteral("fjbh"), QStringLiteral("fkxm"),
                         QStringLiteral("htbh"), QStringLiteral("fjmc")};

// The list of a charge screen: the lines of a region in contract and unit order.
void openList(TGrid &g, const QSqlDatabase &db, bool withFindTable)
{
    QList<GridColumn> cols;
    for (const QString &f : kShown)
        cols << gridColumn(f, f);
    g.setColumns(cols);
    if (withFindTable)
        g.setFindTable(kTable);
    g.setQuery(db, QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb where ssqy = :q"),
               {{QStringLiteral("q"), QStringLiteral("A区")}}, QStringLiteral("iid"),
               QStringLiteral("htbh, fjbh"));
}

// The row a find should reach, from the rows as the list shows them: the first after `start`
// (wrapping) whose text in `field` (any shown column when empty) holds `text`, case-blind.
int expectedRow(TGrid &g, const QString &text, const QString &field, int start)
{
    const int n = g.rowCount();
    for (int i = 1; i <= n; ++i) {
        const int r = (std::max(start, -1) + i) % n;
        for (const QString &f : kShown)
            if ((field.isEmpty() || f == field) &&
                g.value(r, f).toString().contains(text, Qt::CaseInsensitive))
                return r;
    }
    return -1;
}

// The row the grid's find reaches from `start`, -1 when it finds none.
int foundRow(TGrid &g, const QString &text, const QString &field, int start)
{
    g.setCurrentRowIndex(start);
    if (!g.findNext(text, field))
        return -1;
    g.gridModel()->waitForPlaces(); // a row far from the ends is moved to its place
    return g.currentRowIndex();
}

bool usesIndex(const GridModel::FindRequest &r)
{
    return !r.indexed.isEmpty() || r.planForValues;
}

qint64 pending(const QSqlDatabase &db)
{
    return search::pendingCount(db, kTable, 1000000000);
}

// SQLite: the lines whose entry in the FTS table differs from the line (values, or a line or
// an entry missing) and whose key is not pending; none when nothing can be found wrong.
qint64 entriesWrong(const QSqlDatabase &db)
{
    const QString same = QStringLiteral("f.zdlsh is m.zdlsh and f.fjbh is m.fjbh and f.fkxm is m.fkxm and "
                                        "f.htbh is m.htbh");
    return scalar(db, QStringLiteral(
                          "select (select count(*) from zf_fjsfmxb m where m.iid not in (select iid from "
                          "tv_find_pending_zf_fjsfmxb) and not exists (select 1 from tv_find_zf_fjsfmxb f "
                          "where f.rowid = m.iid and %1)) + (select count(*) from tv_find_zf_fjsfmxb f "
                          "where f.rowid not in (select iid from tv_find_pending_zf_fjsfmxb) and not "
                          "exists (select 1 from zf_fjsfmxb m where m.iid = f.rowid and %1))")
                          .arg(same))
        .toLongLong();
}

} // namespace

class TestGridFind : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // The finder on its own: the first match after a row in the list's order, else from the
    // top, read on another connection, with or without the search index; the keys of every
    // match; a column name that is not a plain column is refused.
    void finderOnItsOwn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("one column, indexed") << QStringLiteral("fkxm");
        QTest::newRow("every shown column") << QString();
    }
    void finderOnItsOwn()
    {
        QFETCH(QString, field);
        tvtest::TestDataModule dm;
        fillLines(dm.db());
        PageReader reader(ListStatement{dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb where ssqy = :q"),
                                        {{QStringLiteral("q"), QStringLiteral("A区")}}, QStringLiteral("iid")});
        QList<keyset::Key> keys;
        QVERIFY(keyset::parseOrder(QStringLiteral("htbh, fjbh"), QStringLiteral("iid"), &keys));
        reader.setKeys(keys);
        const ListFinder finder(reader, kTable);
        const QStringList fields = field.isEmpty() ? kShown : QStringList{field};
        FindRequest request;
        QVERIFY(finder.prepare(fields, QStringLiteral("wang"), field, &request));
        QCOMPARE(!request.probe.isEmpty(), !field.isEmpty() && search::hasIndex(dm.db(), kTable, field));
        const QSqlDatabase other = dm.openSecondSeat(QStringLiteral("finder"));
        // "WANG XIAOMING" (iid 41, contract HT100) comes before "Wang Xiaoming" (iid 13, HT102).
        QList<qint64> found;
        for (int i = 0; i < 3; ++i) {
            const std::optional<ListFinder::Row> hit = finder.run(request, other);
            QVERIFY(hit);
            found << hit->last().toLongLong();
            request.current = *hit;
        }
        QCOMPARE(found, (QList<qint64>{41, 13, 41}));
        QCOMPARE(finder.matchingKeys(fields, QStringLiteral("wang")), (QSet<qint64>{13, 41}));
        QVERIFY(finder.prepare(fields, QStringLiteral("没有的"), field, &request));
        QVERIFY(!finder.run(request, other));
        QVERIFY(!finder.prepare({QStringLiteral("fkxm) or (1=1")}, QStringLiteral("wang"), QString(), &request));
    }

    // The same row with the search index as without it and as the rows read in order, on the
    // window thread (a short list) and off it (a long one). Texts with LIKE's wildcards, its
    // escape character and FTS5's quotes, mixed case and Chinese.
    void sameRowAsWithoutIndex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("start"); // the current row, -1 for none
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<bool>("found");
        QTest::newRow("after the current row") << "XZ1045"
                                               << "zdlsh" << 3 << true << true;
        QTest::newRow("no current row") << "租户2"
                                        << "fkxm" << -1 << true << true;
        QTest::newRow("wraps to the top") << "租户1"
                                          << "fkxm" << 59 << true << true;
        QTest::newRow("no match") << "XZ9999"
                                  << "zdlsh" << 10 << true << false;
        QTest::newRow("percent literally") << "B%C"
                                           << "zdlsh" << 0 << true << true;
        QTest::newRow("underscore literally") << "F_G"
                                              << "zdlsh" << 0 << true << true;
        QTest::newRow("backslash literally") << "J\\K"
                                             << "zdlsh" << 0 << true << true;
        QTest::newRow("double quotes") << "Q\"R"
                                       << "zdlsh" << 0 << true << true;
        QTest::newRow("mixed case") << "wANG xIAO"
                                    << "fkxm" << 20 << true << true;
        QTest::newRow("Chinese") << "张三丰"
                                 << "fkxm" << 0 << true << true;
        QTest::newRow("three characters, many rows") << "z10"
                                                     << "zdlsh" << 7 << true << true;
        QTest::newRow("unit number") << "A-6"
                                     << "fjbh" << 0 << true << true;
        QTest::newRow("contract number") << "ht105"
                                         << "htbh" << 30 << true << true;
        QTest::newRow("short text") << "Z1"
                                    << "zdlsh" << 5 << false << true;
        QTest::newRow("column without an index") << "房间4"
                                                 << "fjmc" << 5 << false << true;
        QTest::newRow("all columns") << "XZ1050"
                                     << "" << 5 << false << true;
    }
    void sameRowAsWithoutIndex()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(int, start);
        QFETCH(bool, indexed);
        QFETCH(bool, found);
        tvtest::TestDataModule dm;
        fillLines(dm.db());
        search::applyPending(dm.db(), kTable); // SQLite: read from the FTS table, none pending
        QCOMPARE(pending(dm.db()), 0);
        for (const bool offThread : {false, true}) {
            for (const bool withIndex : {true, false}) {
                TGrid g;
                if (offThread)
                    g.gridModel()->setThresholds({.offThreadSortFrom = 10});
                openList(g, dm.db(), withIndex);
                QCOMPARE(g.rowCount(), 60);
                GridModel::FindRequest request;
                QVERIFY(g.gridModel()->prepareFind(text, field, start, &request));
                QCOMPARE(usesIndex(request), withIndex && indexed);
                const int expected = expectedRow(g, text, field, start);
                QCOMPARE(expected >= 0, found);
                QCOMPARE(foundRow(g, text, field, start), expected);
            }
        }
    }

    // The index follows inserts, updates (of a text, of the key) and deletes in their own
    // transactions, and a write rolled back leaves no trace in it. On SQLite with the lines'
    // entries never written (every line pending), written before the writes (the FTS table
    // holds entries of lines changed and deleted since) and written before each find.
    void indexKeptByWrites_data()
    {
        QTest::addColumn<int>("applied"); // 0: never, 1: before the writes, 2: before each find
        QTest::newRow("nothing applied") << 0;
        QTest::newRow("applied before the writes") << 1;
        QTest::newRow("applied before each find") << 2;
    }
    void indexKeptByWrites()
    {
        QFETCH(int, applied);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        if (isPostgres(db) && applied > 0)
            QSKIP("SQLite only: PostgreSQL's indexes are written by the writes");
        fillLines(db);
        if (applied > 0)
            search::applyPending(db, kTable);
        auto findKey = [&](const QString &text, const QString &field) -> QVariant {
            if (applied == 2)
                search::applyPending(db, kTable);
            TGrid g;
            openList(g, db, true);
            GridModel::FindRequest request;
            if (!g.gridModel()->prepareFind(text, field, -1, &request) || !usesIndex(request))
                return QStringLiteral("index not used");
            const int r = foundRow(g, text, field, -1);
            if (r != expectedRow(g, text, field, -1))
                return QStringLiteral("differs from the rows");
            return r < 0 ? QVariant() : g.value(r, QStringLiteral("iid"));
        };
        QCOMPARE(findKey(QStringLiteral("XZ1034"), QStringLiteral("zdlsh")).toInt(), 35);
        const qint64 added = insertReturningId(
            db, QStringLiteral("insert into zf_fjsfmxb (zdlsh, ssqy) values ('NEWDOC123', :q)"),
            {{QStringLiteral("q"), QStringLiteral("A区")}});
        QCOMPARE(findKey(QStringLiteral("wdoc12"), QStringLiteral("zdlsh")).toLongLong(), added);

        exec(db, QStringLiteral("update zf_fjsfmxb set zdlsh = 'CHANGED-9', fkxm = '李四光' where iid = 10"));
        QVERIFY(findKey(QStringLiteral("XZ1009"), QStringLiteral("zdlsh")).isNull());
        QCOMPARE(findKey(QStringLiteral("anged-9"), QStringLiteral("zdlsh")).toInt(), 10);
        QCOMPARE(findKey(QStringLiteral("李四光"), QStringLiteral("fkxm")).toInt(), 10);

        // A line given another key: found under the new key only.
        exec(db, QStringLiteral("update zf_fjsfmxb set iid = 500 where iid = 12"));
        QCOMPARE(findKey(QStringLiteral("XZ1011"), QStringLiteral("zdlsh")).toInt(), 500);

        // Marking lines paid changes no indexed text and notes no key.
        const qint64 before = pending(db);
        exec(db, QStringLiteral("update zf_fjsfmxb set sfsk = '是', ssje = 1 where iid <= 30"));
        QCOMPARE(pending(db), before);
        QCOMPARE(findKey(QStringLiteral("XZ1017"), QStringLiteral("zdlsh")).toInt(), 18);

        exec(db, QStringLiteral("delete from zf_fjsfmxb where iid = 21"));
        QVERIFY(findKey(QStringLiteral("XZ1020"), QStringLiteral("zdlsh")).isNull());

        // A line written twice in one transaction (its key noted twice).
        {
            Transaction tx(db);
            const qint64 twice = insertReturningId(
                db, QStringLiteral("insert into zf_fjsfmxb (zdlsh, ssqy) values ('FIRST-1', 'A区')"));
            exec(db, QStringLiteral("update zf_fjsfmxb set zdlsh = 'SECOND-2' where iid = :k"),
                 {{QStringLiteral("k"), twice}});
            exec(db, QStringLiteral("update zf_fjsfmxb set fkxm = '王五' where iid = :k"),
                 {{QStringLiteral("k"), twice}});
            tx.commit();
            QVERIFY(findKey(QStringLiteral("FIRST-1"), QStringLiteral("zdlsh")).isNull());
            QCOMPARE(findKey(QStringLiteral("cond-2"), QStringLiteral("zdlsh")).toLongLong(), twice);
        }

        {
            Transaction tx(db);
            exec(db, QStringLiteral("insert into zf_fjsfmxb (zdlsh, ssqy) values ('GHOST777', 'A区')"));
            exec(db, QStringLiteral("update zf_fjsfmxb set zdlsh = 'PHANTOM22' where iid = 22"));
            exec(db, QStringLiteral("delete from zf_fjsfmxb where iid = 23"));
        } // rolled back
        QVERIFY(findKey(QStringLiteral("GHOST777"), QStringLiteral("zdlsh")).isNull());
        QVERIFY(findKey(QStringLiteral("PHANTOM"), QStringLiteral("zdlsh")).isNull());
        QCOMPARE(findKey(QStringLiteral("XZ1021"), QStringLiteral("zdlsh")).toInt(), 22);
        QCOMPARE(findKey(QStringLiteral("XZ1022"), QStringLiteral("zdlsh")).toInt(), 23);
        if (!isPostgres(db)) {
            QCOMPARE(entriesWrong(db), 0);
            search::applyPending(db, kTable);
            QCOMPARE(pending(db), 0);
            QCOMPARE(entriesWrong(db), 0);
            exec(db, QStringLiteral(
                         "insert into tv_find_zf_fjsfmxb (tv_find_zf_fjsfmxb) values ('integrity-check')"));
        }
    }

    // Writing the pending entries commits whole or changes nothing (the FTS table, the pending
    // keys).
    void applyIsWhole()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        if (isPostgres(db))
            QSKIP("SQLite only");
        fillLines(db);
        search::applyPending(db, kTable);
        exec(db, QStringLiteral("insert into zf_fjsfmxb (zdlsh, ssqy) values ('NEWDOC123', 'A区')"));
        exec(db, QStringLiteral("update zf_fjsfmxb set fjbh = 'B-9' where iid = 5"));
        exec(db, QStringLiteral("delete from zf_fjsfmxb where iid = 6"));
        QCOMPARE(pending(db), 3);
        QVERIFY(tvtest::checkAllOrNothing(db, [&] { search::applyPending(db, kTable); }) > 0);
        QCOMPARE(pending(db), 0);
        QCOMPARE(entriesWrong(db), 0);
    }

    // Another seat writes lines while this one writes the pending entries again and again: no
    // key noted meanwhile is lost, so the FTS table and the pending keys together always
    // describe the lines. And with the other seat's write open, a find does not wait for it:
    // it leaves the keys pending and still finds what this seat can see.
    void noKeyLostBesideOtherWrites()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        if (isPostgres(db))
            QSKIP("SQLite only");
        fillLines(db);
        search::applyPending(db, kTable);
        const QString seat = QStringLiteral("fts_second_seat");
        std::atomic<bool> done{false};
        QString otherError;
        std::thread other([&] {
            {
                QSqlDatabase db2 = dm.openSecondSeat(seat);
                try {
                    for (int i = 0; i < 300; ++i) {
                        Transaction tx(db2);
                        exec(db2, QStringLiteral("insert into zf_fjsfmxb (zdlsh, ssqy) values (:z, 'A区')"),
                             {{QStringLiteral("z"), QStringLiteral("OTHER%1").arg(i)}});
                        exec(db2, QStringLiteral("update zf_fjsfmxb set htbh = :h where iid = :k"),
                             {{QStringLiteral("h"), QStringLiteral("HT-OTHER%1").arg(i)},
                              {QStringLiteral("k"), 1 + i % 60}});
                        if (i % 7 == 0)
                            exec(db2, QStringLiteral("delete from zf_fjsfmxb where zdlsh = :z"),
                                 {{QStringLiteral("z"), QStringLiteral("OTHER%1").arg(i - 7)}});
                        tx.commit();
                    }
                } catch (const Error &err) {
                    otherError = err.message();
                }
                done = true;
                forgetStatements(db2);
                db2.close();
            }
            QSqlDatabase::removeDatabase(seat);
        });
        int batches = 0;
        while (!done) {
            if (search::applyPending(db, kTable) > 0)
                ++batches;
            if (entriesWrong(db) != 0)
                break;
        }
        other.join();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(batches > 1);
        QCOMPARE(entriesWrong(db), 0);
        search::applyPending(db, kTable);
        QCOMPARE(pending(db), 0);
        QCOMPARE(entriesWrong(db), 0);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from tv_find_zf_fjsfmxb")).toInt(),
                 scalar(db, QStringLiteral("select count(*) from zf_fjsfmxb")).toInt());

        // Many keys pending and the other seat's write transaction open: the find leaves them.
        exec(db, QStringLiteral("update zf_fjsfmxb set fjbh = fjbh || '-'"));
        exec(db,
             QStringLiteral("insert into zf_fjsfmxb (zdlsh, fjbh, ssqy) select 'MANY' || cast(iid as text), "
                            "'M-1', 'A区' from zf_fjsfmxb"));
        for (const char *prefix : {"MORE", "EVEN"})
            exec(db,
                 QStringLiteral("insert into zf_fjsfmxb (zdlsh, fjbh, ssqy) select :p || cast(iid as text), "
                                "'M-2', 'A区' from zf_fjsfmxb"),
                 {{QStringLiteral("p"), QString::fromLatin1(prefix)}});
        const qint64 many = pending(db);
        QVERIFY(many > search::applyBeforeFindFrom());
        QSqlDatabase db2 = dm.openSecondSeat(seat);
        auto closeSeat = qScopeGuard([&] {
            forgetStatements(db2);
            db2.close();
            db2 = QSqlDatabase();
            QSqlDatabase::removeDatabase(seat);
        });
        {
            Transaction held(db2);
            exec(db2, QStringLiteral("insert into zf_fjsfmxb (zdlsh, ssqy) values ('UNSEEN1', 'A区')"));
            QElapsedTimer t;
            t.start();
            QVERIFY(!search::applyBeforeFind(db, kTable));
            QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
            QCOMPARE(pending(db), many);
            TGrid g;
            openList(g, db, true);
            for (const QString &text :
                 {QStringLiteral("OTHER299"), QStringLiteral("MORE1"), QStringLiteral("UNSEEN1")}) {
                const int expected = expectedRow(g, text, QStringLiteral("zdlsh"), 0);
                QCOMPARE(expected >= 0, text != QLatin1String("UNSEEN1"));
                QCOMPARE(foundRow(g, text, QStringLiteral("zdlsh"), 0), expected);
            }
            held.commit();
        }
        // Free again: the find writes them first.
        TGrid g;
        openList(g, db, true);
        const int expected = expectedRow(g, QStringLiteral("UNSEEN1"), QStringLiteral("zdlsh"), 0);
        QVERIFY(expected >= 0);
        QCOMPARE(foundRow(g, QStringLiteral("UNSEEN1"), QStringLiteral("zdlsh"), 0), expected);
        QCOMPARE(pending(db), 0);
        QCOMPARE(entriesWrong(db), 0);
    }

    // A find in a long list reads the index. PostgreSQL: planned for the values, it reads the
    // keys from the trigram index, then the lines by key. SQLite: the keys from the FTS table by
    // its index and the pending lines by key, then the lines by key; the find writes the
    // entries of the many lines pending first.
    void planUsesIndex()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        exec(db, QStringLiteral(
                     "insert into zf_fjsfmxb (zdlsh, fjbh, fkxm, htbh, ssqy) "
                     "with recursive s(n) as (select 1 union all select n + 1 from s where n < 100000) "
                     "select 'XZ' || cast(n + 1000000 as text), 'A-' || cast(n % 800 as text), "
                     "'租户' || cast(n % 5003 as text), 'HT' || cast(n % 9000 as text), 'A区' from s"));
        exec(db, isPostgres(db) ? QStringLiteral("analyze zf_fjsfmxb") : QStringLiteral("analyze"));
        TGrid g;
        openList(g, db, true);
        const QString text = QStringLiteral("xz1062345");
        GridModel::FindRequest request;
        QVERIFY(g.gridModel()->prepareFind(text, QStringLiteral("zdlsh"), 3, &request));
        QVERIFY(usesIndex(request));
        const QString list =
            QStringLiteral("select tv_q.iid from (select * from zf_fjsfmxb where ssqy = 'A区') "
                           "tv_q where tv_q.iid > 4 and (%1) order by tv_q.iid limit 1");
        const Params pattern{{QStringLiteral("tv_find"), QStringLiteral("%xz1062345%")}};
        if (isPostgres(db)) {
            auto planOf = [&](const QString &sql, const Params &params) {
                // EXPLAIN takes no parameters: the statement prepared, then explained as run.
                QString plan;
                QString prepared = sql;
                QStringList types, values;
                for (const Param &p : params) {
                    prepared.replace(QLatin1Char(':') + p.first, QStringLiteral("$%1").arg(types.size() + 1));
                    types << QStringLiteral("text");
                    values << QLatin1Char('\'') + p.second.toString() + QLatin1Char('\'');
                }
                static int n = 0;
                const QString name = QStringLiteral("tvt_plan%1").arg(++n);
                exec(db,
                     QStringLiteral("prepare %1(%2) as ").arg(name, types.join(QLatin1Char(','))) + prepared);
                Query q(db,
                        QStringLiteral("explain execute %1(%2)").arg(name, values.join(QLatin1Char(','))));
                q.exec();
                while (q.next())
                    plan += q.str(0) + QLatin1Char('\n');
                return plan;
            };
            exec(db, QStringLiteral("set plan_cache_mode = force_custom_plan"));
            QString plan = planOf(request.probe, pattern);
            QVERIFY2(plan.contains(QLatin1String("Bitmap Index Scan on ix_zf_fjsfmxb_zdlsh_trgm")),
                     qPrintable(plan));
            plan = planOf(list.arg(request.indexed),
                          {pattern[0], {QStringLiteral("tv_keys"), QStringLiteral("{62345}")}});
            QVERIFY2(plan.contains(QLatin1String("iid = ANY")), qPrintable(plan));
            exec(db, QStringLiteral("reset plan_cache_mode"));
        } else {
            auto planOf = [&](const QString &sql, const Params &params) {
                QString plan;
                Query q(db, QStringLiteral("explain query plan ") + sql, params);
                q.exec();
                while (q.next())
                    plan += q.str(3) + QLatin1Char('\n');
                return plan;
            };
            QString plan = planOf(request.probe, pattern + request.probeParams);
            QVERIFY2(plan.contains(QLatin1String("SCAN tv_find_zf_fjsfmxb VIRTUAL TABLE INDEX")),
                     qPrintable(plan));
            QVERIFY2(plan.contains(QLatin1String("SEARCH tv_m USING INTEGER PRIMARY KEY")), qPrintable(plan));
            plan = planOf(list.arg(request.indexed),
                          {pattern[0], {QStringLiteral("tv_keys"), QStringLiteral("[62345]")}});
            QVERIFY2(plan.contains(QLatin1String("SEARCH zf_fjsfmxb USING INTEGER PRIMARY KEY (rowid=?)")),
                     qPrintable(plan));
            QVERIFY(pending(db) > search::applyBeforeFindFrom());
        }
        const int expected = expectedRow(g, text, QStringLiteral("zdlsh"), 3);
        QVERIFY(expected >= 0);
        QCOMPARE(foundRow(g, text, QStringLiteral("zdlsh"), 3), expected);
        if (!isPostgres(db))
            QCOMPARE(pending(db), 0);
    }

    // A database user who may not create pg_trgm: the schema step still succeeds, without the
    // trigram indexes, and a find reads the list as without them.
    void withoutTrigramRights()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        if (!isPostgres(db))
            QSKIP("PostgreSQL only");
        fillLines(db);
        const QString role = QStringLiteral("tvt_clerk_%1").arg(QCoreApplication::applicationPid());
        exec(db, QStringLiteral("drop extension pg_trgm cascade"));
        exec(db, QStringLiteral("create role %1").arg(role));
        auto dropRole = qScopeGuard([&] {
            exec(db, QStringLiteral("reset role"));
            exec(db, QStringLiteral("drop owned by %1").arg(role));
            exec(db, QStringLiteral("drop role %1").arg(role));
        });
        exec(db, QStringLiteral("grant usage, create on schema public to %1").arg(role));
        exec(db, QStringLiteral("grant all on all tables in schema public to %1").arg(role));
        exec(db, QStringLiteral("set role %1").arg(role));
        {
            Transaction tx(db);
            search::createSearchIndexes(db);
            tx.commit();
        }
        exec(db, QStringLiteral("reset role"));
        QVERIFY(!search::hasIndex(db, kTable, QStringLiteral("zdlsh")));
        QCOMPARE(
            scalar(db, QStringLiteral("select count(*) from pg_extension where extname = 'pg_trgm'")).toInt(),
            0);
        TGrid g;
        openList(g, db, true);
        GridModel::FindRequest request;
        QVERIFY(g.gridModel()->prepareFind(QStringLiteral("XZ1045"), QStringLiteral("zdlsh"), 0, &request));
        QVERIFY(!usesIndex(request));
        const int expected = expectedRow(g, QStringLiteral("XZ1045"), QStringLiteral("zdlsh"), 0);
        QVERIFY(expected >= 0);
        QCOMPARE(foundRow(g, QStringLiteral("XZ1045"), QStringLiteral("zdlsh"), 0), expected);
    }
};

QTEST_MAIN(TestGridFind)
#include "tst_gridfind.moc"
