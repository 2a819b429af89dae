// Function rights: grants of top menus and functions, grant all, revoking, and the screen.
#include "core/admin/data/rights.h"
#include "core/admin/yhsqglfm.h"
#include "core/data/db.h"
#include "core/data/schema.h"
#include "core/ui/ui.h"
#include "support/testdb.h"
#include "admintest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace tv;
using namespace tv::admin;
using admintest::failure;

namespace {
// Checks how grants are added to and removed from yhqxb, first through the data functions and then
// through the rights screen, counting the rows in the table itself. Granting a function also
// stores its top menu, granting everything fills in the whole catalogue, and the admin can be
// given grants but not lose them. Each test body starts from its own data module, and bob is added
// wherever an ordinary operator is needed.
int grantCount(const QSqlDatabase &db, const QString &user, const QString &name = QString())
{
    // Without a name all the user's rows are counted, top menus and functions alike.
    if (name.isEmpty())
        return scalar(db, QStringLiteral("select count(*) from yhqxb where loginuser = :u"),
                      {{QStringLiteral("u"), user}})
            .toInt();
    return scalar(db, QStringLiteral("select count(*) from yhqxb where loginuser = :u and funcename = :f"),
                  {{QStringLiteral("u"), user}, {QStringLiteral("f"), name}})
        .toInt();
}

// Writes the operator straight into userk and gives him no rows in yhqxb, so every count for bob
// starts from zero.
void addBob(const QSqlDatabase &db)
{
    exec(db,
         QStringLiteral("insert into userk (dm, loginuser, pd, userid, qxmc, grant1, ssqy, qyid) "
                        "values ('bob', 'Bob', 'x', '002', '所有|', '管理所有区域', '管理所有区域', '0')"));
}
} // namespace

class TestAdminRights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void grants()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        addBob(db);
        const QString bob = QStringLiteral("bob");
        // Taken from the catalogue and not written as a number, so the test still holds when the
        // menu gains functions.
        const int functions = functionsOf(db, QStringLiteral("m_xtwh")).size();
        QVERIFY(functions > 0);
        grantTopMenu(db, bob, QStringLiteral("m_xtwh"));
        // Repeating the grant must add nothing: the total stays at one row for the menu plus one
        // per function.
        grantTopMenu(db, bob, QStringLiteral("m_xtwh"));
        QCOMPARE(grantCount(db, bob), 1 + functions);
        QCOMPARE(grantCount(db, bob, QStringLiteral("m_xtwh")), 1);

        // One function brings its top menu along, once.
        grantFunction(db, bob, QStringLiteral("m_fjsfgl"), QStringLiteral("N3"));
        grantFunction(db, bob, QStringLiteral("m_fjsfgl"), QStringLiteral("N7"));
        QCOMPARE(grantCount(db, bob, QStringLiteral("m_fjsfgl")), 1);
        // The three extra rows are m_fjsfgl, N3 and N7.
        QCOMPARE(grantCount(db, bob), 1 + functions + 3);
        // A code of blanks only counts as empty.
        QCOMPARE(failure([&] {
                     grantFunction(db, QStringLiteral(" "), QStringLiteral("m_fjsfgl"), QStringLiteral("N3"));
                 }),
                 QStringLiteral("代号不能为空！"));

        // Grant all equals the catalogue, for anyone, the admin too.
        const int catalogue = scalar(db, QStringLiteral("select count(*) from fcd")).toInt() +
                              scalar(db, QStringLiteral("select count(*) from scd")).toInt();
        QCOMPARE(catalogue, int(schema::menuCatalogue().size()));
        grantAll(db, bob);
        // bob already held part of the catalogue, so an equal count shows that the rest was added
        // without duplicates.
        QCOMPARE(grantCount(db, bob), catalogue);
        grantAll(db, QStringLiteral("admin"));
        QCOMPARE(grantCount(db, QStringLiteral("admin")), catalogue);

        // Revoking: one grant, then all.
        const QList<Grant> g = grantsOf(db, bob);
        // A single grant is named by its row id together with the operator's code.
        revokeGrant(db, bob, g.first().iid);
        QCOMPARE(grantCount(db, bob), catalogue - 1);
        revokeAll(db, bob);
        QCOMPARE(grantCount(db, bob), 0);
    }

    void adminCannotBeRevoked_data()
    {
        QTest::addColumn<QString>("code");
        // The admin is recognised whatever the case of the code and the blanks around it.
        QTest::newRow("lower") << "admin";
        QTest::newRow("upper") << "ADMIN";
        QTest::newRow("mixed, blanks") << " Admin ";
    }
    void adminCannotBeRevoked()
    {
        QFETCH(QString, code);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const int before = grantCount(db, QStringLiteral("admin"));
        // A real grant of the admin, so the refusal comes from the code and not from an id that
        // does not exist.
        const qint64 one = grantsOf(db, QStringLiteral("admin")).first().iid;
        QCOMPARE(failure([&] { revokeGrant(db, code, one); }), QStringLiteral("超级用户不能修改!"));
        QCOMPARE(failure([&] { revokeAll(db, code); }), QStringLiteral("超级用户不能修改!"));
        QCOMPARE(grantCount(db, QStringLiteral("admin")), before);
    }

    // A grant that fails part-way leaves the operator's rows as they were.
    void failedGrantChangesNothing()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        addBob(db);
        // Leaves two rows, the function and its top menu, as the state both failures below must
        // preserve.
        grantFunction(db, QStringLiteral("bob"), QStringLiteral("m_fjsfgl"), QStringLiteral("N3"));
        // A function missing from the catalogue is refused, and so is a grant that fails
        // after its first statement.
        QVERIFY(!failure([&] {
                     grantFunction(db, QStringLiteral("bob"), QStringLiteral("m_fjsfgl"),
                                   QStringLiteral("nope"));
                 }).isEmpty());
        QCOMPARE(grantCount(db, QStringLiteral("bob")), 2);
        // Only the table of functions goes; fcd is still readable, so grantAll can start its work
        // before it fails and has to undo what it did.
        exec(db, QStringLiteral("drop table scd"));
        QVERIFY(!failure([&] { grantAll(db, QStringLiteral("bob")); }).isEmpty());
        QCOMPARE(grantCount(db, QStringLiteral("bob")), 2);
    }

    void screen()
    {
        tvtest::TestDataModule dm;
        addBob(dm.db());
        tvtest::answerPrompts();
        Tyhsqglfm s;
        auto *user = s.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        auto *top = s.findChild<QListWidget *>(QStringLiteral("Look1"));
        auto *functions = s.findChild<QListWidget *>(QStringLiteral("look3"));
        auto *grants = s.findChild<QListWidget *>(QStringLiteral("Look2"));
        QVERIFY(user->findText(QStringLiteral("bob")) >= 0);

        // No operator chosen yet.
        s.SB1Click();
        QCOMPARE(ui::shownMessages().value(0), QStringLiteral("代号不能为空！"));

        // Choosing the code is enough to load the operator's name and grants; no button is
        // pressed.
        user->setCurrentText(QStringLiteral("bob"));
        QCOMPARE(s.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QStringLiteral("Bob"));
        QCOMPARE(grants->count(), 0);
        top->setCurrentRow(4); // 系统维护
        functions->setCurrentRow(1);
        QVERIFY(s.findChild<QPushButton *>(QStringLiteral("SB1"))->isEnabled());
        s.findChild<QPushButton *>(QStringLiteral("SB1"))->click();
        // One click on a function gives two entries, the top menu first and the function after it.
        QCOMPARE(grants->count(), 2);
        QCOMPARE(grants->item(1)->text(), functions->item(1)->text());
        // The signal is emitted by hand in place of a double click. It grants the whole menu, and
        // the two entries already there are not repeated.
        emit top->itemDoubleClicked(top->item(4));
        QCOMPARE(grants->count(), 1 + functions->count());
        // The list on the screen and the rows in the table must agree.
        QCOMPARE(grantCount(dm.db(), QStringLiteral("bob")), grants->count());

        grants->setCurrentRow(0);
        QVERIFY(s.findChild<QPushButton *>(QStringLiteral("SB3"))->isEnabled());
        s.SB3Click();
        // Only the selected grant goes; the other entries of the menu stay.
        QCOMPARE(grants->count(), functions->count());
        s.SB4Click();
        QCOMPARE(grants->count(), 0);
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("用户权限删除成功！"));

        user->setCurrentText(QStringLiteral("admin"));
        const int adminGrants = grants->count();
        grants->setCurrentRow(0);
        s.SB4Click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("超级用户不能修改!"));
        // After the refusal the list still shows every grant of the admin.
        QCOMPARE(grants->count(), adminGrants);
    }
};

QTEST_MAIN(TestAdminRights)
#include "tst_admin_rights.moc"
