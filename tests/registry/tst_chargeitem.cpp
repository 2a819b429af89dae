// Charge items: protected names, saving a new or existing name (price only, and only with
// the right to edit), the price dialog with an empty price, and refusals.
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/data/logincontext.h"
#include "core/ui/ui.h"
#include "registry/chargeitem.h"
#include "support/modal.h"
#include "support/testdb.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tv::registry;

namespace {

// Reads the type (sflx) straight from the table, so a check sees what was stored and not what the
// screen shows.
QString itemType(const QSqlDatabase &db, const QString &name)
{
    return tv::scalar(db, QStringLiteral("select sflx from zf_sfxmb where sfmc = :m"),
                      {{QStringLiteral("m"), name}})
        .toString();
}

double price(const QSqlDatabase &db, const QString &name)
{
    return tv::scalar(db, QStringLiteral("select dj from zf_sfxmb where sfmc = :m"),
                      {{QStringLiteral("m"), name}})
        .toDouble();
}

// Counts the whole table. Tests compare the count before and after an action, so rows that are
// already in the database do not matter.
int items(const QSqlDatabase &db)
{
    return tv::scalar(db, QStringLiteral("select count(*) from zf_sfxmb")).toInt();
}

// Looks the name up row by row and makes the first match the current row. It returns false when
// the grid has no such name; callers wrap it in QVERIFY so that a test stops there instead of
// acting on whichever row was current.
bool selectItem(tv::TGrid *grid, const QString &name)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->value(r, QStringLiteral("sfmc")).toString() == name) {
            grid->setCurrentRowIndex(r);
            return true;
        }
    return false;
}

} // namespace

class TestChargeItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global data: Qt Test runs every test function of the class once per row,
    // multiplied by the function's own data rows.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void protectedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Seven names share this text; 管理所有区域 is refused with a different one, so the message
        // column has to travel with each name.
        const QString fee = QStringLiteral("系统默认收费项目，不能删除！");
        for (const char *n : {"物业管理费", "押金", "租金", "电费(生活用电)", "电费(商业用电)",
                              "水费(生活用水)", "水费(商业用水)"})
            QTest::newRow(n) << QString::fromUtf8(n) << fee;
        QTest::newRow("管理所有区域")
            << QStringLiteral("管理所有区域") << QStringLiteral("系统默认项目，不能删除！");
        // An empty message marks a name that may be deleted; protectedNames() branches on it.
        QTest::newRow("气费") << QStringLiteral("气费") << QString();
        // This name starts like the protected 水费(生活用水) but differs before the closing bracket, so
        // a protection that compared only the beginning would fail here.
        QTest::newRow("水费(生活用水+排污费)") << QStringLiteral("水费(生活用水+排污费)") << QString();
    }
    void protectedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        // The answer is needed for the rows that may be deleted, where the screen asks for
        // confirmation first.
        tvtest::answerPrompts(QStringLiteral("yes"));
        // Saving first makes sure there is a row to select, whether or not the database already
        // held the name. The count is taken after it, so a delete must give exactly one less.
        saveChargeItem(dm.db(), name, QStringLiteral("3"), tv::Operator::current());
        const int before = items(dm.db());
        TFormsfmcsz screen(dm.db());
        screen.setRights(QStringLiteral("修改删除"));
        QVERIFY(selectItem(screen.DBGrid1, name));
        screen.spSkinButton1->click();
        if (message.isEmpty()) {
            // The confirmation question is recorded among the shown messages as well, so the list
            // holds that one entry and nothing after it.
            QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("您确定要删除此条记录吗？")});
            QCOMPARE(items(dm.db()), before - 1);
        } else {
            // Comparing the whole list also proves that the confirmation was not asked: a
            // protected name is refused before the question.
            QCOMPARE(tv::ui::shownMessages(), QStringList{message});
            QCOMPARE(items(dm.db()), before);
        }
    }

    void save()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        TFormsfmcsz screen(dm.db());
        screen.setRights(QStringLiteral("新增保存\n修改删除"));

        // A new item's type is its name.
        screen.Edit1->setText(QStringLiteral("卫生费"));
        screen.Edit2->setText(QStringLiteral("12.5"));
        screen.spSkinButton13->click();
        QCOMPARE(itemType(dm.db(), QStringLiteral("卫生费")), QStringLiteral("卫生费"));
        QCOMPARE(price(dm.db(), QStringLiteral("卫生费")), 12.5);
        // A successful save empties the name box, ready for the next item.
        QCOMPARE(screen.Edit1->text(), QString());

        // An existing name changes only its price.
        tv::exec(dm.db(), QStringLiteral("update zf_sfxmb set sflx = '杂费' where sfmc = '卫生费'"));
        QVERIFY(selectItem(screen.DBGrid1, QStringLiteral("卫生费")));
        // Loads the current row into the edit boxes. The handler is called directly because the
        // row was chosen in code and not by a mouse click.
        screen.DBGrid1CellClick();
        QCOMPARE(screen.Edit1->text(), QStringLiteral("卫生费"));
        QCOMPARE(screen.Edit2->text(), QStringLiteral("12.5"));
        screen.Edit2->setText(QStringLiteral("20"));
        screen.spSkinButton13->click();
        QCOMPARE(price(dm.db(), QStringLiteral("卫生费")), 20.0);
        // The type was set to 杂费 directly in the table to make it differ from the name. Had the
        // save written the name into the type again, as it does for a new item, this would read
        // 卫生费.
        QCOMPARE(itemType(dm.db(), QStringLiteral("卫生费")), QStringLiteral("杂费"));
        // Neither the insert nor the price change showed a message. The list is still empty here,
        // which lets the check after the refused save expect exactly one entry.
        QCOMPARE(tv::ui::shownMessages(), QStringList());

        // Adding alone does not let an operator change an existing price.
        screen.setRights(QStringLiteral("新增保存"));
        screen.Edit1->setText(QStringLiteral("卫生费"));
        screen.Edit2->setText(QStringLiteral("1"));
        screen.spSkinButton13->click();
        // The name exists already, so this save counts as an edit and needs 修改删除, which the
        // operator no longer has. The price stays at 20 and does not become 1.
        QCOMPARE(tv::ui::shownMessages(), QStringList{tv::kNoRightMessage});
        QCOMPARE(price(dm.db(), QStringLiteral("卫生费")), 20.0);
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << QString() << QStringLiteral("1")
                                 << QStringLiteral("收费项目名称不能为空！");
        // A name of blanks is refused like an empty one, with the same text.
        QTest::newRow("blank name") << QStringLiteral("  ") << QStringLiteral("1")
                                    << QStringLiteral("收费项目名称不能为空！");
        // Saving an item demands a price, unlike the price dialog, where an empty box is stored as
        // 0 (see priceDialog).
        QTest::newRow("no price") << QStringLiteral("卫生费") << QString()
                                  << QStringLiteral("单价不能为空！");
        QTest::newRow("two points") << QStringLiteral("卫生费") << QStringLiteral("1.2.3")
                                    << QStringLiteral("单价必须为数字！");
        // Too large is said so, not called "not a number".
        QTest::newRow("26 digits") << QStringLiteral("卫生费") << QStringLiteral("99999999999999999999999999")
                                   << QStringLiteral("单价太大，整数部分最多13位！");
    }
    // Calls saveChargeItem directly, without a screen, so a refusal arrives as a tv::Error whose
    // text can be compared.
    void saveRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        const int before = items(dm.db());
        try {
            saveChargeItem(dm.db(), name, price, tv::Operator::current());
            // Reached only when nothing was thrown; it fails the test for a value that should have
            // been refused.
            QFAIL("saved");
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), message);
        }
        // A refusal must come before anything is written, so the number of rows is unchanged.
        QCOMPARE(items(dm.db()), before);
    }

    void priceDialog()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        saveChargeItem(dm.db(), QStringLiteral("卫生费"), QStringLiteral("7"), tv::Operator::current());
        TFormsfmcsz screen(dm.db());
        screen.setRights(QStringLiteral("所有"));
        QVERIFY(selectItem(screen.DBGrid1, QStringLiteral("卫生费")));
        // The handler is registered before the click, because the click opens the dialog and the
        // checks have to run while it is open.
        tvtest::onModal<TFormxgdj>([](TFormxgdj *d) {
            QCOMPARE(d->Edit1->text(), QStringLiteral("卫生费"));
            // The dialog shows the item's name but does not let it be edited; only the price can
            // change here.
            QVERIFY(!d->Edit1->isEnabled());
            QCOMPARE(d->Edit2->text(), QStringLiteral("7"));
            // Confirming with an empty price box stores 0: the price goes from 7 to 0 and the
            // success message appears.
            d->Edit2->clear();
            d->BitBtn1->click();
        });
        screen.spSkinButton3->click();
        QCOMPARE(price(dm.db(), QStringLiteral("卫生费")), 0.0);
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("单价修改成功！")});

        // The second pass types 9 and leaves through BitBtn2, which discards the input, so the
        // price stays at the 0 stored before.
        tvtest::onModal<TFormxgdj>([](TFormxgdj *d) {
            d->Edit2->setText(QStringLiteral("9"));
            d->BitBtn2->click();
        });
        screen.spSkinButton3->click();
        QCOMPARE(price(dm.db(), QStringLiteral("卫生费")), 0.0);
    }
};

QTEST_MAIN(TestChargeItem)
#include "tst_chargeitem.moc"
