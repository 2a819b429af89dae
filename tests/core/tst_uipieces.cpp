#include "core/base/error.h"
#include "core/data/db.h"
#include "core/ui/forms.h"
#include "core/ui/regionbox.h"
#include "core/ui/statusbar.h"
#include "core/ui/ui.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace tv;

class TestUiPieces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        tvtest::answerPrompts();
        ui::shownMessages().clear();
    }

    // The region box as each operator finds it.
    void regionBox_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("count");
        QTest::newRow("all, first") << kAllRegions << int(RegionStart::First) << false << "东区" << true << 2;
        QTest::newRow("all, all regions") << kAllRegions << int(RegionStart::AllRegions) << false << kAllRegions
                                          << true << 3;
        QTest::newRow("all, nothing") << kAllRegions << int(RegionStart::Nothing) << true << "" << true << 2;
        QTest::newRow("limited, listed") << "西区" << int(RegionStart::AllRegions) << false << "西区" << false << 2;
        // A region the list lacks is added, so the limited operator still sees his own.
        QTest::newRow("limited, not listed") << "南区" << int(RegionStart::First) << true << "南区" << false << 3;
    }
    void regionBox()
    {
        QFETCH(QString, limit);
        QFETCH(int, start);
        QFETCH(bool, editable);
        QFETCH(QString, chosen);
        QFETCH(bool, enabled);
        QFETCH(int, count);
        QComboBox box;
        box.setEditable(editable);
        box.addItem("stale");
        fillRegionBox(&box, {"东区", "西区"}, RegionLimit{limit}, RegionStart(start));
        QCOMPARE(box.currentText(), chosen);
        QCOMPARE(box.isEnabled(), enabled);
        QCOMPARE(box.count(), count);
        QCOMPARE(box.findText("stale"), -1);
    }

    // Filled from the database: the list's regions behind the leading entries; a limited
    // operator's box is locked to his region; a failing read is shown and leaves his region.
    void regionBoxFromDatabase()
    {
        QFETCH_GLOBAL(QString, engine);
        tvtest::TestDataModule dm(engine);
        const QSqlDatabase db = dm.db();
        exec(db, "delete from zf_fjfzszb where fzbz = '所属区域'");
        for (const char *r : {"管理所有区域", "东区", "西区"})
            exec(db, "insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', :n)", {{"n", QString::fromUtf8(r)}});
        QWidget screen;
        QComboBox box(&screen);
        QVERIFY(fillRegionBox(&screen, &box, db, RegionSource::ValueList, RegionLimit{kAllRegions},
                              RegionStart::Nothing, {QString()}));
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.itemText(0), QString());
        QCOMPARE(box.itemText(1), QStringLiteral("东区"));
        QVERIFY(box.isEnabled());

        // A limited operator still has the whole list in the box, his region chosen and locked.
        QVERIFY(fillRegionBox(&screen, &box, db, RegionSource::ValueList, RegionLimit{"西区"}));
        QCOMPARE(box.currentText(), QStringLiteral("西区"));
        QVERIFY(!box.isEnabled());

        exec(db, "drop table zf_fjfzszb");
        QVERIFY(!fillRegionBox(&screen, &box, db, RegionSource::ValueList, RegionLimit{"西区"}));
        QCOMPARE(ui::shownMessages().size(), 1);
        QCOMPARE(box.count(), 1);
        QCOMPARE(box.currentText(), QStringLiteral("西区"));
        QVERIFY(!box.isEnabled());
    }

    // The one action guard: what ran, what is shown, what is not.
    void guard_data()
    {
        QTest::addColumn<int>("throws"); // 0 nothing, 1 Error, 2 FieldError, 3 Cancelled, 4 empty Error
        QTest::addColumn<bool>("ran");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("focused");
        QTest::newRow("runs") << 0 << true << "" << false;
        QTest::newRow("refusal") << 1 << false << "不能保存！" << false;
        QTest::newRow("field") << 2 << false << "金额不对！" << true;
        QTest::newRow("cancelled") << 3 << false << "" << false;
        QTest::newRow("answered no") << 4 << false << "" << false;
        QTest::newRow("database") << 5 << false << "no such table" << false;
    }
    void guard()
    {
        QFETCH(int, throws);
        QFETCH(bool, ran);
        QFETCH(QString, shown);
        QFETCH(bool, focused);
        QWidget screen;
        auto *other = new QLineEdit(&screen);
        auto *field = new QLineEdit(&screen);
        field->setObjectName("Edit3");
        screen.show();
        other->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        const bool result = tryAction(&screen, [&] {
            switch (throws) {
            case 1:
                throw Error("不能保存！");
            case 2:
                throw FieldError("金额不对！", "Edit3");
            case 3:
                throw Cancelled();
            case 4:
                throw Error(QString());
            case 5:
                throw DbError("no such table", "1");
            default:
                break;
            }
        });
        QCOMPARE(result, ran);
        if (shown.isEmpty()) {
            QVERIFY(ui::shownMessages().isEmpty());
        } else {
            QCOMPARE(ui::shownMessages().size(), 1);
            QVERIFY2(ui::shownMessages().first().contains(shown), qPrintable(ui::shownMessages().first()));
        }
        QCOMPARE(field->hasFocus(), focused);
    }

    void valueBar()
    {
        QWidget screen;
        auto *bar = new ValueBar(&screen, "sb1");
        QCOMPARE(bar->objectName(), QStringLiteral("sb1"));
        QVERIFY(!bar->isSizeGripEnabled());
        QCOMPARE(bar->addPair("合计应收", "0", 120), 0);
        QCOMPARE(bar->addPair("合计实收"), 1);
        bar->setValue(0, "3400.5");
        bar->setValue(1, "12");
        bar->setValue(7, "past the end"); // ignored
        QCOMPARE(bar->pairs(), 2);
        QCOMPARE(bar->value(0), QStringLiteral("3400.5"));
        QCOMPARE(bar->caption(1), QStringLiteral("合计实收"));
        QCOMPARE(bar->value(7), QString());
        QCOMPARE(bar->valueLabel(0)->minimumWidth(), 120);
        // The panels keep the names and places screens and tests find them by.
        QCOMPARE(screen.findChild<QLabel *>("sb1_3")->text(), QStringLiteral("12"));
        QCOMPARE(panelText(bar, 2), QStringLiteral("合计实收"));
        auto *named = new ValueBar(&screen, "sb2", "%1Panel%2");
        named->addPair("总记录数：", QString(), 0, 1);
        named->setValue(0, "7");
        QCOMPARE(screen.findChild<QLabel *>("sb2Panel1")->text(), QStringLiteral("7"));
        named->setCaption(0, "总人数");
        QCOMPARE(screen.findChild<QLabel *>("sb2Panel0")->text(), QStringLiteral("总人数"));
    }

    void initTestCase_data() { tvtest::addEngineRows(); }
};

QTEST_MAIN(TestUiPieces)
#include "tst_uipieces.moc"
