/*
 * Checks who may do what: how a list of right words grants an action, and how the region of a
 * login limits the rows it may see or write. The login is state shared by the whole process, so
 * tests fill it through loginAs or recordLoginAttempt, then read it back through checkRight,
 * Operator::current and RegionLimit::current, and cleanup empties it again. The pure rules,
 * hasRight, isAdmin and a RegionLimit built from a given region, are tested from tables without
 * any login.
 */
#include "core/ui/childscreen.h"
#include "core/data/db.h"
#include "core/data/login.h"
#include "core/data/logincontext.h"
#include "core/base/error.h"
#include "core/ui/rights.h"
#include "core/ui/ui.h"
#include "support/testdb.h"

#include <QTest>

class TestRights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. Without it, a login or a
    // prompt responder set by one row would still be in force for the next.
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
        // The word 所有 grants a right that the list does not name.
        QTest::newRow("all") << "所有|"
                             << "收费状态修改" << true;
        QTest::newRow("exact word") << "新增保存|修改删除|"
                                    << "修改删除" << true;
        QTest::newRow("other word") << "新增保存|修改删除|"
                                    << "收费状态修改" << false;
        // Words are compared whole: 终止合同 is only the beginning of the word held here, so it is not
        // granted.
        QTest::newRow("word inside another") << "终止合同修改|"
                                             << "终止合同" << false;
        // Blanks are not trimmed, so " 所有 " is not the word that grants everything.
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
        // The login holds every right and the screen only one. The refusal of kRightEdit below
        // therefore shows that the screen's own list decides, not the login's.
        tvtest::loginAs(QStringLiteral("zhang"), QStringLiteral("所有|"));
        tv::ChildScreen screen(QStringLiteral("Formx"), QStringLiteral("x"), true);
        // The screen's list ends its words with a line break, where the login's uses a bar.
        screen.setRights(QStringLiteral("新增保存\n"));
        tvtest::answerPrompts();
        QVERIFY(tv::checkRight(&screen, tv::kRightAdd));
        QVERIFY(!tv::checkRight(&screen, tv::kRightEdit));
        // Exactly one message: the granted check stays silent and the refused one tells the
        // operator.
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("您没有此权限！")});
    }

    void noRightsBeforeLogin()
    {
        tv::login().clear();
        tvtest::answerPrompts();
        QVERIFY(tv::login().CurrentUserCode.isEmpty());
        QVERIFY(tv::login().CurrentUserRights.isEmpty());
        // No screen is given and the login holds no words, so the answer is a refusal.
        QVERIFY(!tv::checkRight(nullptr, tv::kRightAdd));
        // A region-less context sees no business rows.
        QVERIFY(tv::RegionLimit::current().limited());
        QVERIFY(!tv::RegionLimit::current().allows(QStringLiteral("A区")));
    }

    // The operator a write function is given and the limit a list reads with agree on the
    // region of one login, whatever the stored region holds.
    void regionOfALogin_data()
    {
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QStringList>("seen"); // of the rows of regions "A区", "B区" and ""
        const QString a = QStringLiteral("A区");
        const QString all = tv::kAllRegions;
        QTest::newRow("one region") << true << "zhang" << a << QStringList{a};
        QTest::newRow("every region") << true << "zhang" << all << QStringList{a, "B区", ""};
        // An empty region is a region like another: it sees the rows whose region is empty, not
        // all rows.
        QTest::newRow("empty region") << true << "zhang" << QString() << QStringList{""};
        QTest::newRow("admin of every region") << true << "admin" << all << QStringList{a, "B区", ""};
        // The admin code does not widen the region; only the stored region counts.
        QTest::newRow("admin with an empty region") << true << "admin" << QString() << QStringList{""};
        // The check carries every region, yet a failed attempt leaves the login with the empty
        // one.
        QTest::newRow("failed login") << false << "zhang" << all << QStringList{""};
    }
    void regionOfALogin()
    {
        QFETCH(bool, succeeded);
        QFETCH(QString, code);
        QFETCH(QString, region);
        QFETCH(QStringList, seen);
        tv::OperatorCheck c;
        c.result = succeeded ? tv::OperatorCheck::Succeeded : tv::OperatorCheck::WrongPassword;
        c.dm = code;
        c.loginuser = code;
        c.userid = QStringLiteral("001");
        c.qxmc = QStringLiteral("所有|");
        c.ssqy = region;
        // Must come before the two current() calls below, which read the login it fills.
        tv::recordLoginAttempt(tv::login(), c);
        const tv::Operator op = tv::Operator::current();
        const tv::RegionLimit limit = tv::RegionLimit::current();
        QCOMPARE(op.limit().region, limit.region);
        QCOMPARE(op.limit().limited(), limit.limited());
        QCOMPARE(op.limit().condition(), limit.condition());
        for (const QString &row : {QStringLiteral("A区"), QStringLiteral("B区"), QString()}) {
            const bool allowed = seen.contains(row);
            QVERIFY2(limit.allows(row) == allowed, qPrintable(row));
            QVERIFY2(op.limit().allows(row) == allowed, qPrintable(row));
            // For a row outside the region, an Error with another message leaves this false and
            // fails the comparison below.
            bool refused = false;
            try {
                op.requireRegion(row);
            } catch (const tv::Error &e) {
                refused = e.message() == tv::kNotYourRegionMessage;
            }
            QVERIFY2(refused == !allowed, qPrintable(row));
        }
    }

    void isAdmin_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("admin");
        QTest::newRow("admin") << "admin" << true;
        QTest::newRow("ADMIN") << "ADMIN" << true;
        // Case and surrounding blanks are ignored, but the code must match as a whole: admin1 is
        // not the administrator.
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
        // The condition begins with " and ", so it can be appended to a where clause that already
        // has one; the region itself is bound, not written into the text.
        QTest::newRow("one region") << "A区"
                                    << " and ssqy = :ssqy" << true << false;
    }
    void regionLimit()
    {
        QFETCH(QString, region);
        QFETCH(QString, condition);
        QFETCH(bool, allowsA);
        QFETCH(bool, allowsB);
        // Built from the region directly, so the result does not depend on the current login.
        const tv::RegionLimit r{region};
        QCOMPARE(r.condition(), condition);
        QCOMPARE(r.allows(QStringLiteral("A区")), allowsA);
        QCOMPARE(r.allows(QStringLiteral("B区")), allowsB);
    }
};

QTEST_MAIN(TestRights)
#include "tst_rights.moc"
