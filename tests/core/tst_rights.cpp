#include "core/ui/childscreen.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/ui/rights.h"
#include "core/ui/ui.h"
#include "support/testdb.h"

#include <QTest>

class TestRights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        tv::login().clear();
        tv::ui::setResponder({});
    }

    void hasRight_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("granted");
        QTest::newRow("all") << "所有|"
                             << "收费状态修改" << true;
        QTest::newRow("exact word") << "新增保存|修改删除|"
                                    << "修改删除" << true;
        QTest::newRow("other word") << "新增保存|修改删除|"
                                    << "收费状态修改" << false;
        QTest::newRow("word inside another") << "终止合同修改|"
                                             << "终止合同" << false;
        QTest::newRow("blank around") << " 所有 |"
                                      << "新增保存" << false;
        QTest::newRow("empty") << ""
                               << "新增保存" << false;
    }
    void hasRight()
    {
        QFETCH(QString, rights);
        QFETCH(QString, word);
        QFETCH(bool, granted);
        QCOMPARE(tv::hasRight(tv::SplitToList(rights), word), granted);
    }

    void checkRightUsesTheScreensMemoAndRefuses()
    {
        tvtest::loginAs(QStringLiteral("zhang"), QStringLiteral("所有|"));
        tv::ChildScreen screen(QStringLiteral("Formx"), QStringLiteral("x"), true);
        screen.setRights(QStringLiteral("新增保存\n"));
        tvtest::answerPrompts();
        QVERIFY(tv::checkRight(&screen, tv::kRightAdd));
        QVERIFY(!tv::checkRight(&screen, tv::kRightEdit));
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("您没有此权限！")});
    }

    void noRightsBeforeLogin()
    {
        tv::login().clear();
        tvtest::answerPrompts();
        QVERIFY(tv::login().CurrentUserCode.isEmpty());
        QVERIFY(tv::login().CurrentUserRights.isEmpty());
        QVERIFY(!tv::checkRight(nullptr, tv::kRightAdd));
        // A region-less context sees no business rows.
        QVERIFY(tv::RegionLimit::current().limited());
        QVERIFY(!tv::RegionLimit::current().allows(QStringLiteral("A区")));
    }

    void isAdmin_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("admin");
        QTest::newRow("admin") << "admin" << true;
        QTest::newRow("ADMIN") << "ADMIN" << true;
        QTest::newRow("Admin padded") << " Admin " << true;
        QTest::newRow("admin1") << "admin1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isAdmin()
    {
        QFETCH(QString, code);
        QFETCH(bool, admin);
        QCOMPARE(tv::isAdmin(code), admin);
    }

    void regionLimit_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("allowsA");
        QTest::addColumn<bool>("allowsB");
        QTest::newRow("all regions") << "管理所有区域"
                                     << "" << true << true;
        QTest::newRow("one region") << "A区"
                                    << " and ssqy = :ssqy" << true << false;
    }
    void regionLimit()
    {
        QFETCH(QString, region);
        QFETCH(QString, condition);
        QFETCH(bool, allowsA);
        QFETCH(bool, allowsB);
        const tv::RegionLimit r{region};
        QCOMPARE(r.condition(), condition);
        QCOMPARE(r.allows(QStringLiteral("A区")), allowsA);
        QCOMPARE(r.allows(QStringLiteral("B区")), allowsB);
    }
};

QTEST_MAIN(TestRights)
#include "tst_rights.moc"
