// The contract picker: its searches, the status filter the caller passes, the region limit,
// and what it returns to the caller.
#include "support/modal.h"
#include "support/testdb.h"

#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "leasing/contractpicker.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tv;
using namespace tv::leasing;

namespace {
// Each row is there for a case below. D2 has no customer name and is terminated, D4 has an
// underscore in its number, and B-7 stands at the end of D1's unit list while D3 holds B-701.
// Changing a value here changes the expected lists of several tests.
void addContracts(const QSqlDatabase &db)
{
    exec(db, QStringLiteral("insert into zf_htb (djh, htbh, khxm, khbh, ssqy, htzt, dgfjbh) values "
                            "('D1', 'HT001', '张三', '7', '东区', '生效', 'A-101;B-7'), "
                            "('D2', 'HT002', null, '8', '东区', '终止', 'A-102'), "
                            "('D3', 'ZL003', '李四', '9', '西区', '生效', 'B-701'), "
                            "('D4', 'HT_04', '王五', '10', '西区', '生效', 'C-1')"));
}

// The contract numbers listed, sorted (the list's own order follows the server's collation).
QStringList numbers(const TGrid *g)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << g->value(r, QStringLiteral("htbh")).toString();
    out.sort();
    return out;
}

// Gives -1 when the contract is not listed.
int rowOf(const TGrid *g, const QString &htbh)
{
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->value(r, QStringLiteral("htbh")).toString() == htbh)
            return r;
    return -1;
}
} // namespace

// Each test fills a fresh TestDataModule with the same four contracts. They cover the way from
// contractsByNumber, which builds the first list, through the dialog's own search to the row that
// pick hands back.
class TestContractPicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Removes the answers a test has installed, so the next one does not inherit them.
    void cleanup() { ui::setResponder({}); }

    void searches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("everything") << ""
                                    << ""
                                    << "管理所有区域"
                                    << "" << QStringList{"HT001", "HT002", "HT_04", "ZL003"};
        QTest::newRow("customer name prefix") << "张"
                                              << ""
                                              << "管理所有区域"
                                              << "" << QStringList{"HT001"};
        // HT_04 is not found, because its third character is an underscore and not 0. The small
        // letters still match.
        QTest::newRow("number prefix, any case") << "ht0"
                                                 << ""
                                                 << "管理所有区域"
                                                 << "" << QStringList{"HT001", "HT002"};
        // D2's name is null, and a comparison with null is never true in SQL. The contract must
        // still be found through the number.
        QTest::newRow("no name: only by number") << "HT002"
                                                 << ""
                                                 << "管理所有区域"
                                                 << "" << QStringList{"HT002"};
        // In a LIKE pattern an underscore stands for any one character, so without escaping HT_
        // would also bring HT001 and HT002.
        QTest::newRow("underscore is literal") << "HT_"
                                               << ""
                                               << "管理所有区域"
                                               << "" << QStringList{"HT_04"};
        QTest::newRow("effective only") << ""
                                        << "生效"
                                        << "管理所有区域"
                                        << "" << QStringList{"HT001", "HT_04", "ZL003"};
        QTest::newRow("region") << ""
                                << ""
                                << "东区"
                                << "" << QStringList{"HT001", "HT002"};
        // The unit is looked for as a piece of text in dgfjbh: B-7 is found after the semicolon in
        // A-101;B-7 and also at the start of B-701.
        QTest::newRow("unit anywhere in the list") << ""
                                                   << ""
                                                   << "管理所有区域"
                                                   << "B-7" << QStringList{"HT001", "ZL003"};
        // 三 is the second character of 张三. The search text must begin the name or the number,
        // unlike the unit, so nothing is found.
        QTest::newRow("name not in the middle") << "三"
                                                << ""
                                                << "管理所有区域"
                                                << "" << QStringList{};
    }
    void searches()
    {
        QFETCH(QString, text);
        QFETCH(QString, status);
        QFETCH(QString, region);
        QFETCH(QString, unit);
        QFETCH(QStringList, found);
        tvtest::TestDataModule dm;
        addContracts(dm.db());
        // The first list is left wide open and the status goes to the dialog itself, so what
        // remains after the click is the work of the search alone.
        TFormdchtxx dlg(dm.db(), contractsByNumber(dm.db(), QString(), false, RegionLimit{kAllRegions}),
                        status);
        dlg.Edit1->setText(text);
        dlg.ComboBox1->setCurrentText(region);
        dlg.Edit3->setText(unit);
        dlg.BitBtn3->click();
        QCOMPARE(numbers(dlg.grid()), found);
    }

    // The caller's first list: by number, effective ones when asked, the chosen region for an
    // operator of every region, the own region for a limited one whatever was chosen.
    void firstLists_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("onlyEffective");
        QTest::addColumn<QString>("operatorRegion");
        QTest::addColumn<QString>("chosenRegion");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("every contract")
            << "" << false << kAllRegions << "" << QStringList{"HT001", "HT002", "HT_04", "ZL003"};
        // The same letters without a 0 match all three HT numbers, in either case.
        QTest::newRow("number prefix")
            << "ht" << false << kAllRegions << kAllRegions << QStringList{"HT001", "HT002", "HT_04"};
        QTest::newRow("effective") << "HT" << true << kAllRegions << "" << QStringList{"HT001", "HT_04"};
        // The blanks around the region must be dropped, otherwise no contract would match.
        QTest::newRow("chosen region")
            << "" << false << kAllRegions << " 西区 " << QStringList{"HT_04", "ZL003"};
        QTest::newRow("limited: own region") << "" << false << "东区"
                                             << "" << QStringList{"HT001", "HT002"};
        // The operator's own region wins over the one chosen, here and when all regions are chosen
        // in the next row.
        QTest::newRow("limited: another chosen") << "" << false << "东区"
                                                 << "西区" << QStringList{"HT001", "HT002"};
        QTest::newRow("limited: all chosen")
            << "" << false << "东区" << kAllRegions << QStringList{"HT001", "HT002"};
        QTest::newRow("nothing") << "XX" << false << kAllRegions << "" << QStringList{};
    }
    void firstLists()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, onlyEffective);
        QFETCH(QString, operatorRegion);
        QFETCH(QString, chosenRegion);
        QFETCH(QStringList, found);
        tvtest::TestDataModule dm;
        addContracts(dm.db());
        const ListStatement list =
            contractsByNumber(dm.db(), prefix, onlyEffective, RegionLimit{operatorRegion}, chosenRegion);
        QStringList listed;
        // wrapped() supplies what follows the column list, so a caller picks its own columns. The
        // statement's params must go along with it, because the text refers to them.
        Query q(dm.db(), QStringLiteral("select htbh") + list.wrapped(), list.params);
        q.exec();
        while (q.next())
            listed << q.str(0);
        listed.sort();
        QCOMPARE(listed, found);
        // hasContracts must agree with the rows really read, since an empty first list is meant to
        // open no dialog.
        QCOMPARE(hasContracts(list), !found.isEmpty());
    }

    // A region-limited operator's first list and every search stay in the region.
    void keepsToTheOperatorsRegion()
    {
        tvtest::TestDataModule dm;
        addContracts(dm.db());
        // The limit comes from the operator logged in, so the login has to precede
        // RegionLimit::current().
        tvtest::loginAs(QStringLiteral("u1"), QStringLiteral("所有|"), QStringLiteral("西区"));
        const ListStatement first =
            contractsByNumber(dm.db(), QStringLiteral("h"), true, RegionLimit::current());
        TFormdchtxx dlg(dm.db(), first, QString());
        // 西区 has two effective contracts, HT_04 and ZL003, and the prefix h leaves the first.
        QCOMPARE(numbers(dlg.grid()), QStringList{"HT_04"});
        QVERIFY(!dlg.ComboBox1->isEnabled());
        QCOMPARE(dlg.ComboBox1->currentText(), QStringLiteral("西区"));
        // A disabled box can still be set from code. The search has to keep to the region even if
        // the box were to name all of them.
        dlg.ComboBox1->setCurrentText(kAllRegions);
        dlg.BitBtn3->click();
        // ZL003 appears now because the search goes by its own fields, which are empty, and does
        // not keep the prefix of the first list.
        QCOMPARE(numbers(dlg.grid()), (QStringList{"HT_04", "ZL003"}));
    }

    // The caller gets the whole chosen row; an empty list gives nothing, and an empty first
    // list opens no dialog.
    void returnsTheChosenContract()
    {
        tvtest::TestDataModule dm;
        addContracts(dm.db());
        tvtest::answerPrompts();
        // The handler is set up before pick(), which does not return until the dialog has closed.
        tvtest::onModal<TFormdchtxx>([](TFormdchtxx *d) {
            // Asking for effective contracts only also sets the status that the dialog's searches
            // use.
            QCOMPARE(d->Edit2->text(), QStringLiteral("生效"));
            d->grid()->setCurrentRowIndex(rowOf(d->grid(), QStringLiteral("HT_04")));
            d->BitBtn1->click();
        });
        const auto row = TFormdchtxx::pick(nullptr, dm.db(), QStringLiteral("HT"), true);
        QVERIFY(row);
        QCOMPARE(row->value(QStringLiteral("htbh")).toString(), QStringLiteral("HT_04"));
        // The customer number is compared as well as the contract number, to show that the caller
        // gets more than the key. 10 belongs to HT_04 alone.
        QCOMPARE(row->value(QStringLiteral("khbh")).toString(), QStringLiteral("10"));

        // The search leaves no row, so confirming has nothing to return and pick() gives an empty
        // result.
        tvtest::onModal<TFormdchtxx>([](TFormdchtxx *d) {
            d->Edit1->setText(QStringLiteral("nobody"));
            d->BitBtn3->click();
            d->BitBtn1->click();
        });
        QVERIFY(!TFormdchtxx::pick(nullptr, dm.db(), QStringLiteral("HT"), false));

        // Forgets earlier messages, so the comparison below sees only what the call with the
        // unmatched prefix XX reports.
        ui::shownMessages().clear();
        QVERIFY(!TFormdchtxx::pick(nullptr, dm.db(), QStringLiteral("XX"), false));
        QCOMPARE(ui::shownMessages(), QStringList{"没有查询到您需要的记录！"});
    }
};

QTEST_MAIN(TestContractPicker)
#include "tst_contractpicker.moc"
