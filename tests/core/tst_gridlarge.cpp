// The grid on a list of 200,000 charge lines, on both engines: the rows the database orders
// read by pages, totals from SQL over the whole list, sorting by titles, a row far below the
// pages read located by key, and a check box written back and kept across a refresh.
#include "core/data/db.h"
#include "gridfixtures.h"
#include "support/testdb.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using namespace tv;
using tvtest::fillLines;
using tvtest::lineColumns;

namespace {
int rowOfModel(TGrid &g, int row, const QString &field)
{
    return g.value(row, field).toInt();
}
} // namespace

class TestGridLarge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void largeList()
    {
        tvtest::TestDataModule dm;
        fillLines(dm.db(), 200000);
        TGrid g;
        g.resize(800, 400);
        g.setColumns(lineColumns());
        g.setWriteBackTable(QStringLiteral("zf_fjsfmxb"));
        g.setQuery(dm.db(), QStringLiteral("*"), QStringLiteral("from zf_fjsfmxb where nf = :nf"),
                   {{QStringLiteral("nf"), 2024}});
        g.show();
        QVERIFY(g.lastError().isEmpty());
        QCOMPARE(g.rowCount(), 200000);
        QCOMPARE(g.currentRowIndex(), 0);

        // Totals come from SQL over the whole list, not from the fetched rows.
        const Money due = Money::fromDb(scalar(dm.db(), QStringLiteral("select sum(ysfje) from zf_fjsfmxb")));
        const Money got = Money::fromDb(scalar(dm.db(), QStringLiteral("select sum(ssje) from zf_fjsfmxb")));
        QCOMPARE(g.footerAmount(QStringLiteral("ysfje")), due);
        QCOMPARE(g.footerAmount(QStringLiteral("ssje")), got);
        QCOMPARE(g.footerText(5), due.toFixed());
        QCOMPARE(g.footerText(2), QStringLiteral("合计:")); // first plain column left of the sums
        QCOMPARE(g.footerText(1), QString());
        QVERIFY(g.verticalHeader()->isHidden()); // the "序号" column numbers the rows

        // Sorting by a title: the database orders (key last), row numbers restart at 1.
        QHeaderView *h = g.horizontalHeader();
        const QPoint title(h->sectionViewportPosition(3) + h->sectionSize(3) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(g.sortKeys().size(), 1);
        const QString first = scalar(dm.db(), QStringLiteral("select min(htbh) from zf_fjsfmxb")).toString();
        const int firstIid =
            scalar(dm.db(), QStringLiteral("select min(iid) from zf_fjsfmxb where htbh = :h"),
                   {{QStringLiteral("h"), first}})
                .toInt();
        QCOMPARE(g.value(0, QStringLiteral("htbh")).toString(), first);
        QCOMPARE(rowOfModel(g, 0, QStringLiteral("iid")), firstIid);
        QCOMPARE(g.gridModel()->data(g.gridModel()->index(0, 0)).toInt(), 1);
        QCOMPARE(g.gridModel()->data(g.gridModel()->index(199999, 0)).toInt(), 200000);
        QVERIFY(g.gridModel()->headerData(3, Qt::Horizontal).toString().endsWith(QStringLiteral("▲")));
        const QString last = scalar(dm.db(), QStringLiteral("select max(htbh) from zf_fjsfmxb")).toString();
        QCOMPARE(g.value(199999, QStringLiteral("htbh")).toString(), last);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, title); // again: descending
        QCOMPARE(g.value(0, QStringLiteral("htbh")).toString(), last);
        QCOMPARE(g.footerAmount(QStringLiteral("ysfje")), due);

        // Several columns: contract ascending, then received amount descending.
        g.setSortKeys(
            {{QStringLiteral("htbh"), Qt::AscendingOrder}, {QStringLiteral("ssje"), Qt::DescendingOrder}});
        const Money maxGot = Money::fromDb(scalar(
            dm.db(), QStringLiteral("select max(ssje) from zf_fjsfmxb where htbh = :h"), {{QStringLiteral("h"), first}}));
        QCOMPARE(Money::fromDb(g.value(0, QStringLiteral("ssje"))), maxGot);
        QVERIFY(g.gridModel()->headerData(5, Qt::Horizontal).toString() == QStringLiteral("应收费金额"));
        QVERIFY(g.gridModel()->headerData(6, Qt::Horizontal).toString().endsWith(QStringLiteral("▼2")));

        // A row far below the fetched pages: located by key through SQL.
        const int target = 150001;
        QVERIFY(g.locateKey(target));
        QCOMPARE(g.currentKey().toInt(), target);
        const int at = g.currentRowIndex();
        QVERIFY(at > 0);

        // The check box is written back by key and the row keeps its place after a refresh.
        const QModelIndex tick = g.gridModel()->index(at, 1);
        const bool was = toBool(scalar(dm.db(), QStringLiteral("select sfxz from zf_fjsfmxb where iid = :i"),
                                       {{QStringLiteral("i"), target}}));
        QSignalSpy toggled(&g, &TGrid::checkToggled);
        QVERIFY(g.gridModel()->setData(tick, was ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(2).toBool(), !was);
        QCOMPARE(toBool(scalar(dm.db(), QStringLiteral("select sfxz from zf_fjsfmxb where iid = :i"),
                               {{QStringLiteral("i"), target}})),
                 !was);
        QCOMPARE(g.gridModel()->data(tick, Qt::CheckStateRole).toInt(), int(was ? Qt::Unchecked : Qt::Checked));
        g.refresh();
        QCOMPARE(g.currentKey().toInt(), target);
        QCOMPARE(g.gridModel()->data(g.gridModel()->index(g.currentRowIndex(), 1), Qt::CheckStateRole).toInt(),
                 int(was ? Qt::Unchecked : Qt::Checked));
    }
};

QTEST_MAIN(TestGridLarge)
#include "tst_gridlarge.moc"
