// The rental information of a unit: its unit, tenant and contract pages, one list per kind of
// charge with its totals, the unit's contracts and what the contract still owes.
#include "support/estate.h"
#include "support/testdb.h"

#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "leasing/rentalinfo.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

using namespace tv;
using namespace tv::leasing;

class TestRentalInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void pagesShowTheUnitsCharges()
    {
        tvtest::TestDataModule dm;
        QSqlDatabase db = dm.db();
        tvtest::answerPrompts();
        const qint64 tenant = insertReturningId(
            db,
            QStringLiteral("insert into zf_fkxxb (fkxm, sjhm, sfrz) values ('张三', '13800000000', '是')"));
        exec(db,
             QStringLiteral("insert into zf_fjb (fjbh, fjmc, fjzt, fjydzt, htbh, fkiid, fkxm) "
                            "values ('A-1', '房A-1', '已租', '空闲', 'HT1', :t, '张三')"),
             {{QStringLiteral("t"), tenant}});
        // The page reads the ten yearly rents; a row holds distinct ones the editor's save would sum.
        exec(db, QStringLiteral("insert into zf_htb (djh, htbh, khxm, khdh, htzt, htzje, zje, zje2, zje3, zje4, "
                                "zje5, zje6, zje7, zje8, zje9, zje10) values ('D1', 'HT1', '张三', '13800000000', "
                                "'生效', 12000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010)"));
        exec(db, QStringLiteral("insert into zf_htfjbr (htbh, fjbh, fjmc) values ('HT1', 'A-1', '房A-1')"));
        // Each line entered at its charge screen: due, of which collected at once.
        auto line = [&](const char *kind, double due, double got, int month) {
            QVERIFY(!tvtest::enterLine(db, tvtest::LineSpec{.htbh = QStringLiteral("HT1"),
                                                            .fee = QString::fromUtf8(kind),
                                                            .month = month,
                                                            .due = due,
                                                            .received = got})
                         .isEmpty());
        };
        line("租金", 1000, 1000, 1);
        line("租金", 1000, 400, 2);
        line("押金", 300, 300, 1);
        line("电费(生活用电)", 80, 0, 1);
        line("物业管理费", 200, 0, 1);
        line("其它", 50, 50, 1);

        TFormzfxx info(db);
        info.setUnit(QStringLiteral("A-1"));
        QCOMPARE(info.ehtbh->text(), QStringLiteral("HT1"));
        // One list per kind of charge, with its totals.
        struct Page {
            int page;
            TGrid *grid;
            int rows;
            QLabel *bar;
            QString total;
        };
        const QList<Page> pages{
            {3, info.DBGrid3, 2, info.sb1, QStringLiteral("合计应收：2000  合计实收1400  合计未收600")},
            {4, info.DBGrid4, 1, nullptr, {}},
            {5, info.DBGrid5, 1, info.sb3, QStringLiteral("合计应收：80  合计实收0  合计未收80")},
            {6, info.DBGrid6, 1, info.sb4, QStringLiteral("合计应收：200  合计实收0  合计未收200")},
            {7, info.DBGrid7, 1, info.sb5, QStringLiteral("合计金额：50")},
        };
        for (const Page &p : pages) {
            info.pg1->setCurrentIndex(p.page);
            info.pg1Change(p.page);
            QCOMPARE(p.grid->rowCount(), p.rows);
            if (p.bar)
                QCOMPARE(p.bar->text(), p.total);
        }
        // The contract page and the unit's contracts carry the rents of all ten years.
        info.pg1Change(2);
        QCOMPARE(info.fields.value(QStringLiteral("contract.zje10"))->text(), QStringLiteral("1010"));
        QCOMPARE(info.fields.value(QStringLiteral("contract.zje2"))->text(), QStringLiteral("1002"));
        info.pg1Change(8);
        QCOMPARE(info.DBGrid1->rowCount(), 1);
        for (int year = 2; year <= 10; ++year) {
            const QString field = QStringLiteral("zje%1").arg(year);
            const int c = info.DBGrid1->columnOfField(field);
            QVERIFY2(c >= 0, qPrintable(field));
            QCOMPARE(tvtest::amount(info.DBGrid1->value(0, field)), 1000_yuan + Money::fromCents(100 * year));
        }
        QCOMPARE(info.DBGrid1->model()->headerData(info.DBGrid1->columnOfField(QStringLiteral("zje10")),
                                                  Qt::Horizontal)
                     .toString(),
                 QStringLiteral("第十年租金"));
        info.pg1Change(9);
        QCOMPARE(info.DBGrid2->rowCount(), 3);
        QCOMPARE(info.ssbb1->text(), QStringLiteral("合计欠费  880"));
        QVERIFY(tv::ui::shownMessages().isEmpty());
    }

    // The window fits a 1366x768 screen and shows the lists and their totals whole: the
    // charge totals are not cut, and the rent list shows all its columns.
    void fitsTheOfficeScreen()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        TFormzfxx info(dm.db());
        info.setUnit(QStringLiteral("A-1"));
        info.show();
        QVERIFY(QTest::qWaitForWindowExposed(&info));
        QVERIFY2(info.width() >= 1000 && info.width() <= 1366 && info.height() >= 560 && info.height() <= 700,
                 qPrintable(QStringLiteral("%1x%2").arg(info.width()).arg(info.height())));
        info.pg1->setCurrentIndex(3);
        info.sb1->setText(QStringLiteral("合计应收：1234567.89  合计实收1234567.89  合计未收1234567.89"));
        QVERIFY(info.sb1->sizeHint().width() <= info.sb1->width());
        TGrid *g = info.DBGrid3;
        const QHeaderView *h = g->horizontalHeader();
        const int last = h->logicalIndex(h->count() - 1);
        QVERIFY2(h->sectionViewportPosition(last) + h->sectionSize(last) <= g->viewport()->width(),
                 qPrintable(QString::number(g->viewport()->width())));
        // The contract page, twenty-two fields, fits without scrolling.
        info.pg1->setCurrentIndex(2);
        QLineEdit *remark = info.fields.value(QStringLiteral("contract.bzsm"));
        QVERIFY(remark->isVisible());
        const QPoint bottom = remark->mapTo(&info, QPoint(0, remark->height()));
        QVERIFY(bottom.y() <= info.height());
    }
};

QTEST_MAIN(TestRentalInfo)
#include "tst_rentalinfo.moc"
