// Operators: checks, uniqueness, the administrator's row, passwords, rights text, regions,
// and the operator screen with its password prompt.
#include "core/data/lookups.h"
#include "core/admin/data/operators.h"
#include "core/admin/userfm.h"
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/data/logincontext.h"
#include "core/base/passwords.h"
#include "core/base/settings.h"
#include "core/ui/ui.h"
#include "core/shell/supportwindow.h"
#include "support/refusalfocus.h"
#include "support/testdb.h"
#include "admintest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace tv;
using namespace tv::admin;
using admintest::failure;

namespace {

// Builds fields that pass the field checks as long as the caller gives a code, a three-digit user
// id and a region. One right is set because an operator without a right is refused, so a test that
// expects another message gets that one and not the rights message.
OperatorFields op(const QString &code, const QString &userId, const QString &region = kAllRegions)
{
    // The initializers follow the member order: code, name, user id, rights, region. The name
    // comes from the code as passed, so " bob " gives the name " bob  name", with the blanks still
    // in it.
    OperatorFields f{code, code + QStringLiteral(" name"), userId, {}, region};
    f.rights.add = true;
    return f;
}

// Reads one column of one operator's row as text. The column name goes into the SQL text because a
// name cannot be bound as a parameter; the code is bound. The comparison is exact, so finding
// "bob" also shows that the code was saved without surrounding blanks and in that case.
QString stored(const QSqlDatabase &db, const QString &column, const QString &code)
{
    return scalar(db, QStringLiteral("select %1 from userk where dm = :dm").arg(column),
                  {{QStringLiteral("dm"), code}})
        .toString();
}

// Runs `fn` on the modal dialog of type D as soon as it shows.
template <class D> void whenModal(std::function<void(D *)> fn)
{
    // Must be called before the click that opens the dialog. That click does not return while the
    // dialog's own event loop runs, and the zero timer fires inside that loop, where the dialog is
    // already the active modal widget. The function is copied into the lambda because whenModal
    // has returned by then.
    QTimer::singleShot(0, [fn] {
        auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
        if (!d) {
            // Closing the unexpected modal widget ends its event loop. Without this the click that
            // opened it would not return and the test run would hang instead of failing.
            if (auto *w = QApplication::activeModalWidget())
                w->close();
            // QFAIL records the failure and returns from this lambda, not from the test function,
            // which goes on after its click.
            QFAIL("expected dialog not shown");
        }
        fn(d);
    });
}

} // namespace

// The tests that need a database create their own TestDataModule, so rows added by one test do not
// count in the totals of another. The screen tests drive the real widgets by object name:
// spSkinButton1 starts a new operator, spSkinButton2 an edit, and spSkinButton5 saves. Renaming a
// widget breaks these lookups at run time, not at compile time.
class TestAdminOperators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global test data: Qt Test runs each test function once per row, and a
    // function with its own data table once per combination.
    void initTestCase_data() { tvtest::addEngineRows(); }

    // The rows also fix the order of the checks, since a row may have several faults and expects
    // the message of the first: code, name, user id present, its length, its digits, rights,
    // region. Moving a check changes which message the operator sees.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("message");
        const QString all = kAllRegions;
        // All five values are missing here, yet the message for the code is the one expected, so
        // the first failing check ends the checking.
        QTest::newRow("everything missing") << ""
                                            << ""
                                            << "" << false << ""
                                            << "请输入用户代号!";
        // The name is a single blank, which counts as missing.
        QTest::newRow("name") << "u1"
                              << " "
                              << "" << false << ""
                              << "请输入用户姓名!";
        QTest::newRow("user id") << "u1"
                                 << "n"
                                 << "" << false << ""
                                 << "请输入用户ID号!";
        QTest::newRow("short id") << "u1"
                                  << "n"
                                  << "12" << true << all << "输入用户ID号长度应为3位!";
        // "1.2" has three characters, so it gets past the length check and must be stopped by the
        // digit check.
        QTest::newRow("id not digits") << "u1"
                                       << "n"
                                       << "1.2" << true << all << "用户ID号应为3位数字!";
        QTest::newRow("no right") << "u1"
                                  << "n"
                                  << "123" << false << all << "至少要选择一项权限！";
        QTest::newRow("no region") << "u1"
                                   << "n"
                                   << "123" << true << ""
                                   << "请选择所属区域!";
        QTest::newRow("fine") << "u1"
                              << "n"
                              << "123" << true << all << "";
    }
    void fieldChecks()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, userId);
        QFETCH(bool, right);
        QFETCH(QString, region);
        QFETCH(QString, message);
        OperatorFields f{code, name, userId, {}, region};
        // The row's flag goes to paidState, a different right from the one op() sets; a single
        // right of this kind is enough to pass.
        f.rights.paidState = right;
        // A check that passes throws nothing, and failure() then returns an empty text, which is
        // what the row "fine" expects.
        QCOMPARE(failure([&] { checkOperatorFields(f); }), message);
    }

    // The text form is what the qxmc column holds, so its wording and order matter to stored rows.
    // Each right is followed by a bar, the last one too.
    void rightsTextOrder()
    {
        OperationRights r;
        // The flags are set in a different order from the expected text, which shows that text()
        // writes its own fixed order.
        r.paidState = r.all = r.endContract = r.edit = r.add = true;
        QCOMPARE(r.text(), QStringLiteral("所有|新增保存|修改删除|终止合同|收费状态修改|"));
        // The names are again out of order: fromText finds each right by its name and not by its
        // position.
        const OperationRights back =
            OperationRights::fromText(QStringLiteral("收费状态修改|修改删除|出租取消|"));
        QVERIFY(back.paidState && back.edit && back.cancelLetting && !back.all && !back.add);
        // The hidden "出租取消" counts as a choice but is never written.
        QCOMPARE(back.text(), QStringLiteral("修改删除|收费状态修改|"));
    }

    void addAndUniqueness()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // An empty password argument to addOperator means this default, so it has to be set before
        // bob is added.
        GlobalSettings->default_password = QStringLiteral("4321");
        // The blanks around the code are deliberate: the lookups below find the row as "bob", so
        // addOperator trims the code before storing it.
        const qint64 bob = addOperator(db, op(QStringLiteral(" bob "), QStringLiteral("002")), QString());
        QCOMPARE(stored(db, QStringLiteral("dm"), QStringLiteral("bob")), QStringLiteral("bob"));
        const QString pd = stored(db, QStringLiteral("pd"), QStringLiteral("bob"));
        // The column holds a hash, not the text "4321"; comparing it with the plain password would
        // fail, so verifyPassword does the check.
        QVERIFY(isPasswordHash(pd));
        QVERIFY(verifyPassword(pd, QStringLiteral("4321")));
        QCOMPARE(stored(db, QStringLiteral("grant1"), QStringLiteral("bob")), kAllRegions);

        // User id: on add, and on edit of another operator.
        QCOMPARE(failure([&] {
                     // Bob already holds 002. The refusal must leave no row behind, otherwise the
                     // next add of carl would fail on its code.
                     addOperator(db, op(QStringLiteral("carl"), QStringLiteral("002")), QStringLiteral("1"));
                 }),
                 QStringLiteral("用户ID不能重复！"));
        const qint64 carl =
            addOperator(db, op(QStringLiteral("carl"), QStringLiteral("003")), QStringLiteral("77"));
        // The same rule on edit: carl exists with 003 and tries to take bob's 002. The fields
        // carry no row version here, and the message about the user id is still the one expected.
        QCOMPARE(failure([&] {
                     updateOperator(db, carl, op(QStringLiteral("carl"), QStringLiteral("002")),
                                    QStringLiteral("admin"));
                 }),
                 QStringLiteral("用户ID不能重复！"));
        // Saving an operator with its own user id is fine.
        QCOMPARE(failure([&] {
                     OperatorFields f = op(QStringLiteral("bob"), QStringLiteral("002"));
                     // A save that is meant to succeed carries the row version read when the edit
                     // began. Both direct updateOperator calls in this class that go through set
                     // it first.
                     f.read = readRowVersion(db, EditedRow::Operator, bob); // the screen's edit began now
                     updateOperator(db, bob, f, QStringLiteral("admin"));
                 }),
                 QString());
        // Codes are unique without regard to case; "admin" in any case is taken.
        for (const QString &code : {QStringLiteral("BOB"), QStringLiteral("ADMIN"), QStringLiteral(" Admin")})
            QCOMPARE(failure([&] { addOperator(db, op(code, QStringLiteral("009")), QString()); }),
                     QStringLiteral("用户重复，请重新输入!"));
        // Carl keeps his own id 003, so the code is the sole clash: "aDmin" equals "admin" once
        // case is ignored.
        QCOMPARE(failure([&] {
                     updateOperator(db, carl, op(QStringLiteral("aDmin"), QStringLiteral("003")),
                                    QStringLiteral("admin"));
                 }),
                 QStringLiteral("用户重复，请重新输入!"));
        // Code and user id are both free here, so the refusal comes from the letter in the
        // password.
        QCOMPARE(failure([&] {
                     addOperator(db, op(QStringLiteral("dora"), QStringLiteral("004")),
                                 QStringLiteral("12a"));
                 }),
                 QStringLiteral("密码为数字且最大长度为7位"));
        // Three rows are the built-in admin, bob and carl. None of the refused adds left a row.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from userk")).toInt(), 3);
    }

    void adminRowProtected()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const qint64 admin =
            scalar(db, QStringLiteral("select iid from userk where dm = 'admin'")).toLongLong();
        addOperator(db, op(QStringLiteral("bob"), QStringLiteral("002")), QString());
        const QString pdBefore = stored(db, QStringLiteral("pd"), QStringLiteral("admin"));

        // These values differ from the stored row in both rights and region, so a call that got
        // through would show in the comparisons after the loop.
        OperatorFields f = op(QStringLiteral("admin"), QStringLiteral("001"), QStringLiteral("东区"));
        f.rights = OperationRights::fromText(QStringLiteral("新增保存|"));
        // Tried as another operator and with no acting operator at all. An empty name must not
        // pass for the administrator.
        for (const QString &acting : {QStringLiteral("bob"), QStringLiteral("")}) {
            // Each way to change the row has to refuse by itself: the full save, the rights, the
            // region and the rename. A new function that writes to userk needs the same guard and
            // a line here.
            QCOMPARE(failure([&] { updateOperator(db, admin, f, acting); }), kAdminProtected);
            QCOMPARE(failure([&] { setOperatorRights(db, admin, f.rights, acting); }), kAdminProtected);
            QCOMPARE(failure([&] {
                         setOperatorRegion(db, QStringLiteral("admin"), QStringLiteral("东区"), acting);
                     }),
                     kAdminProtected);
            QCOMPARE(
                failure([&] { renameOperator(db, QStringLiteral("admin"), QStringLiteral("x"), acting); }),
                kAdminProtected);
        }
        QCOMPARE(stored(db, QStringLiteral("qxmc"), QStringLiteral("admin")), QStringLiteral("所有|"));
        QCOMPARE(stored(db, QStringLiteral("ssqy"), QStringLiteral("admin")), kAllRegions);

        // The administrator may save its own row, never its code, and saving keeps the password.
        f.code = QStringLiteral("root");
        // The version is read just before the save, after the refused attempts.
        f.read = readRowVersion(db, EditedRow::Operator, admin);
        // "ADMIN" is accepted as the acting operator, so the comparison ignores case. The code
        // "root" in the fields is ignored without a message: the row is still found as "admin"
        // below.
        updateOperator(db, admin, f, QStringLiteral("ADMIN"));
        // The administrator may reduce its own rights: "所有|" has become "新增保存|".
        QCOMPARE(stored(db, QStringLiteral("qxmc"), QStringLiteral("admin")), QStringLiteral("新增保存|"));
        QCOMPARE(stored(db, QStringLiteral("pd"), QStringLiteral("admin")), pdBefore);
        // Bob still exists, so this refusal comes from the rule for the administrator and not from
        // the one for the last operator.
        QCOMPARE(failure([&] { deleteOperator(db, admin); }), QStringLiteral("超级用户，不能删除!"));
    }

    void deleteRules()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const qint64 bob = addOperator(db, op(QStringLiteral("bob"), QStringLiteral("002")), QString());
        // In yhqxb the column loginuser holds the operator's code. In userk a column of the same
        // name holds the operator's name, so the two must not be joined on it.
        exec(db,
             QStringLiteral("insert into yhqxb (loginuser, funcename, funccname) values ('bob', 'N3', 'x')"));
        deleteOperator(db, bob);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from userk where dm = 'bob'")).toInt(), 0);
        // A later operator of the same code starts without the old function rights.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from yhqxb where loginuser = 'bob'")).toInt(), 0);

        // The last operator stays, even when it is not the administrator.
        const qint64 carl = addOperator(db, op(QStringLiteral("carl"), QStringLiteral("003")), QString());
        // Plain SQL is used because deleteOperator refuses this row. Bob is already deleted, so
        // carl is the one operator left.
        exec(db, QStringLiteral("delete from userk where dm = 'admin'"));
        QCOMPARE(failure([&] { deleteOperator(db, carl); }), QStringLiteral("系统至少要有一条用户登录记录!"));
        QCOMPARE(operatorCount(db), 1);
    }

    // Covers the order of checks in a password change, the length limit and the move from clear
    // text to a hash.
    void passwords()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        addOperator(db, op(QStringLiteral("bob"), QStringLiteral("002")), QStringLiteral("123"));
        QCOMPARE(failure([&] {
                     changeOperatorPassword(db, QStringLiteral("bob"), QStringLiteral("124"),
                                            QStringLiteral("5"));
                 }),
                 QStringLiteral("原密码输入不对！"));
        // An unknown code gets the same message as a wrong old password, so the answer does not
        // tell whether the operator exists.
        QCOMPARE(failure([&] {
                     changeOperatorPassword(db, QStringLiteral("nobody"), QStringLiteral("123"),
                                            QStringLiteral("5"));
                 }),
                 QStringLiteral("原密码输入不对！"));
        // The old password is right this time, so the refusal is about the new one: "5.5" contains
        // a point.
        QCOMPARE(failure([&] {
                     changeOperatorPassword(db, QStringLiteral("bob"), QStringLiteral("123"),
                                            QStringLiteral("5.5"));
                 }),
                 QStringLiteral("密码为数字且最大长度为7位"));
        // After three refused changes the first password still works, so a refusal writes nothing.
        QVERIFY(
            verifyPassword(stored(db, QStringLiteral("pd"), QStringLiteral("bob")), QStringLiteral("123")));
        // Seven digits, the longest password allowed.
        changeOperatorPassword(db, QStringLiteral("bob"), QStringLiteral("123"), QStringLiteral("9876543"));
        QVERIFY(verifyPassword(stored(db, QStringLiteral("pd"), QStringLiteral("bob")),
                               QStringLiteral("9876543")));
        // An imported password in the clear is accepted and replaced by a hash.
        exec(db, QStringLiteral("update userk set pd = '55' where dm = 'bob'"));
        // The stored "55" is not a hash, so the old password has to match as plain text; the new
        // one is then stored hashed.
        changeOperatorPassword(db, QStringLiteral("bob"), QStringLiteral("55"), QStringLiteral("66"));
        QVERIFY(isPasswordHash(stored(db, QStringLiteral("pd"), QStringLiteral("bob"))));
    }

    // The operator list carries no password, neither as a column nor under another name.
    void operatorListHoldsNoPassword()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        addOperator(db, op(QStringLiteral("bob"), QStringLiteral("002")), QStringLiteral("123"));
        // The local list has the same name as the helper and hides it from its own initializer on,
        // so the calls need the leading "::" to reach the function.
        const QStringList stored = {::stored(db, QStringLiteral("pd"), QStringLiteral("admin")),
                                    ::stored(db, QStringLiteral("pd"), QStringLiteral("bob"))};
        const ListStatement list = operatorList(db);
        Query q(db, list.text(), list.params);
        q.exec();
        int rows = 0;
        while (q.next()) {
            ++rows;
            const QSqlRecord r = q.raw().record();
            // indexOf returns -1 when the record has no column of that name.
            QCOMPARE(r.indexOf(QStringLiteral("pd")), -1);
            // Comparing each value with both stored hashes also catches the password column when
            // the statement returns it under an alias.
            for (int i = 0; i < r.count(); ++i)
                QVERIFY2(!stored.contains(r.value(i).toString()), qPrintable(r.fieldName(i)));
        }
        // Admin and bob. Without this count an empty list would skip the loop and the test would
        // pass without checking anything.
        QCOMPARE(rows, 2);
    }

    void regions()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // 东区 alone gets a row in jf_qyb; 西区 is named just by a unit. The qyid checks below depend
        // on this difference.
        exec(db, QStringLiteral("insert into jf_qyb (pid, caption2) values (0, '东区')"));
        exec(db,
             QStringLiteral(
                 "insert into zf_fjb (fjbh, ssqy) values ('A1', '西区'), ('A2', '东区'), ('A3', '东区')"));
        // The choices come from the units: 东区 appears once although two units name it, and it
        // precedes 西区, which was inserted first. The entry for all regions leads the list.
        QCOMPARE(lookups::unitRegions(db, RegionLimit{kAllRegions}, lookups::AllRegions::With),
                 (QStringList{kAllRegions, QStringLiteral("东区"), QStringLiteral("西区")}));
        const QString eastId =
            scalar(db, QStringLiteral("select id from jf_qyb where caption2 = '东区'")).toString();
        addOperator(db, op(QStringLiteral("bob"), QStringLiteral("002"), QStringLiteral("东区")), QString());
        QCOMPARE(stored(db, QStringLiteral("ssqy"), QStringLiteral("bob")), QStringLiteral("东区"));
        QCOMPARE(stored(db, QStringLiteral("qyid"), QStringLiteral("bob")), eastId);
        // The name is stored whatever happens, but qyid needs a row in jf_qyb. 西区 has none, so
        // bob's id falls back from that of 东区 to 0 and does not keep the old value.
        setOperatorRegion(db, QStringLiteral("bob"), QStringLiteral("西区"), QStringLiteral("admin"));
        QCOMPARE(stored(db, QStringLiteral("qyid"), QStringLiteral("bob")), QStringLiteral("0"));
        // All regions has no row of its own either, so its id is also 0.
        setOperatorRegion(db, QStringLiteral("bob"), kAllRegions, QStringLiteral("admin"));
        QCOMPARE(stored(db, QStringLiteral("ssqy"), QStringLiteral("bob")), kAllRegions);
        QCOMPARE(stored(db, QStringLiteral("qyid"), QStringLiteral("bob")), QStringLiteral("0"));
    }

    // The screen: a new operator through the password prompt; cancelling the prompt saves nothing.
    void screenAddsOperator()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        // The screen is built after the database exists, because it already shows the first
        // operator when the next check reads it.
        Tuserfm screen;
        auto edit = [&](const char *n) { return screen.findChild<QLineEdit *>(QString::fromUtf8(n)); };
        auto button = [&](const char *n) { return screen.findChild<QPushButton *>(QString::fromUtf8(n)); };
        QVERIFY(edit("DBEdit1")->isReadOnly()); // browse state on the first operator, admin

        button("spSkinButton1")->click();
        edit("DBEdit1")->setText(QStringLiteral("bob"));
        edit("DBEdit2")->setText(QStringLiteral("Bob"));
        edit("DBEdit3")->setText(QStringLiteral("002"));
        // The save stops at the missing right before the password prompt opens, so no whenModal is
        // needed for this click.
        button("spSkinButton5")->click();
        QCOMPARE(ui::shownMessages().value(0), QStringLiteral("至少要选择一项权限！"));
        // The boxes are ticked in the order 3, 1, and the stored text below still reads
        // "所有|修改删除|": cqx1 is the first right and cqx3 the third.
        screen.findChild<QCheckBox *>(QStringLiteral("cqx3"))->setChecked(true);
        screen.findChild<QCheckBox *>(QStringLiteral("cqx1"))->setChecked(true);

        whenModal<TDialogfm>([](TDialogfm *d) {
            // A valid password is typed before cancelling, so the missing row afterwards is due to
            // the cancel and not to a refused password.
            d->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("42"));
            d->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->click();
        });
        button("spSkinButton5")->click();
        QCOMPARE(scalar(dm.db(), QStringLiteral("select count(*) from userk where dm = 'bob'")).toInt(), 0);

        // A zero timer fires once, so the second prompt needs its own handler.
        whenModal<TDialogfm>([](TDialogfm *d) {
            QCOMPARE(d->findChild<QLabel *>(QStringLiteral("Label2"))->text(),
                     QStringLiteral("用户代码：bob"));
            d->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("42"));
            d->findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
        });
        // The fields are not filled again: cancelling the prompt kept what was typed, and the same
        // new operator can be saved now.
        button("spSkinButton5")->click();
        QCOMPARE(stored(dm.db(), QStringLiteral("qxmc"), QStringLiteral("bob")),
                 QStringLiteral("所有|修改删除|"));
        QVERIFY(verifyPassword(stored(dm.db(), QStringLiteral("pd"), QStringLiteral("bob")),
                               QStringLiteral("42")));
        // After the save the grid stands on the new row, not back on admin.
        QCOMPARE(screen.findChild<TGrid *>(QStringLiteral("DBGrid1"))->value(QStringLiteral("dm")).toString(),
                 QStringLiteral("bob"));
    }

    // A refused new operator: the message, and the cursor in the field to correct.
    void screenRefusalFocus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("code") << "DBEdit1" << "" << "请输入用户代号!";
        QTest::newRow("name") << "DBEdit2" << "" << "请输入用户姓名!";
        QTest::newRow("id length") << "DBEdit3" << "02" << "输入用户ID号长度应为3位!";
        // A fresh database holds just the admin row, whose user id is 001.
        QTest::newRow("id taken") << "DBEdit3" << "001" << "用户ID不能重复！";
        QTest::newRow("code taken") << "DBEdit1" << "ADMIN" << "用户重复，请重新输入!";
        QTest::newRow("region") << "ComboBox1" << "" << "请选择所属区域!";
    }
    void screenRefusalFocus()
    {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        Tuserfm screen;
        screen.findChild<QPushButton *>(QStringLiteral("spSkinButton1"))->click();
        // The form is first made valid, then one control is overwritten. That leaves one fault per
        // row, so the message and the focus can be traced to it.
        QVERIFY(tvtest::setControl(&screen, QStringLiteral("DBEdit1"), QStringLiteral("bob")));
        QVERIFY(tvtest::setControl(&screen, QStringLiteral("DBEdit2"), QStringLiteral("Bob")));
        QVERIFY(tvtest::setControl(&screen, QStringLiteral("DBEdit3"), QStringLiteral("002")));
        screen.findChild<QCheckBox *>(QStringLiteral("cqx1"))->setChecked(true);
        QVERIFY(tvtest::setControl(&screen, control, value));
        // The click is passed as a function so that refusalSeen can run it and report the messages
        // and the focus that result.
        const tvtest::RefusalSeen seen = tvtest::refusalSeen(
            &screen, [&] { screen.findChild<QPushButton *>(QStringLiteral("spSkinButton5"))->click(); });
        QCOMPARE(seen.messages, QStringList{message});
        QCOMPARE(seen.focus, control);
        // The one row is admin; the refused operator was not written.
        QCOMPARE(scalar(dm.db(), QStringLiteral("select count(*) from userk")).toInt(), 1);
    }

    // The screen as another operator: the admin row can be neither changed nor saved.
    void screenGuardsAdminRow()
    {
        tvtest::TestDataModule dm;
        addOperator(dm.db(), op(QStringLiteral("bob"), QStringLiteral("002")), QString());
        // The login comes before the screen is built, so the screen works for bob from the start.
        tvtest::loginAs(QStringLiteral("bob"));
        tvtest::answerPrompts();
        Tuserfm screen;
        auto *grid = screen.findChild<TGrid *>(QStringLiteral("DBGrid1"));
        QVERIFY(grid->locateKey(scalar(dm.db(), QStringLiteral("select iid from userk where dm = 'admin'"))));
        screen.findChild<QPushButton *>(QStringLiteral("spSkinButton2"))->click();
        QCOMPARE(ui::shownMessages().value(0), kAdminProtected);
        // The edit was refused, but the test ticks a box and presses save anyway: the save must
        // refuse on its own, even if the edit button was got past. This gives the second message,
        // at index 1.
        screen.findChild<QCheckBox *>(QStringLiteral("cqx2"))->setChecked(true);
        screen.findChild<QPushButton *>(QStringLiteral("spSkinButton5"))->click();
        QCOMPARE(ui::shownMessages().value(1), kAdminProtected);
        QCOMPARE(stored(dm.db(), QStringLiteral("qxmc"), QStringLiteral("admin")), QStringLiteral("所有|"));
    }

    // Showing a row shows its rights and region, so saving an edit keeps what was stored
    // unless the operator changes it on screen.
    void screenEditKeepsRightsAndRegion()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        exec(db, QStringLiteral("insert into zf_fjb (fjbh, ssqy) values ('A1', '东区'), ('A2', '西区')"));
        OperatorFields bob = op(QStringLiteral("bob"), QStringLiteral("002"), QStringLiteral("东区"));
        // Not in the usual order of first rights: 修改删除 is box 3 and 收费状态修改 is box 6, which gives
        // the pattern "001001" below.
        bob.rights = OperationRights::fromText(QStringLiteral("修改删除|收费状态修改|"));
        const qint64 bobKey = addOperator(db, bob, QString());
        // A region no unit names any more still shows as the operator's region.
        OperatorFields carl = op(QStringLiteral("carl"), QStringLiteral("003"), QStringLiteral("北区"));
        carl.rights = OperationRights::fromText(QStringLiteral("终止合同|"));
        const qint64 carlKey = addOperator(db, carl, QString());
        tvtest::answerPrompts();
        Tuserfm screen;
        auto *grid = screen.findChild<TGrid *>(QStringLiteral("DBGrid1"));
        auto *region = screen.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        auto box = [&](int i) { return screen.findChild<QCheckBox *>(QStringLiteral("cqx%1").arg(i)); };
        // Writes the six boxes as digits, cqx1 first, so one comparison shows both the boxes that
        // are ticked and those that are not. Carl's single right 终止合同 gives "000100".
        auto ticked = [&] {
            QString out;
            for (int i = 1; i <= 6; ++i)
                out += box(i)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
            return out;
        };

        QCOMPARE(grid->value(QStringLiteral("dm")).toString(), QStringLiteral("admin"));
        QCOMPARE(ticked(), QStringLiteral("100000"));
        QCOMPARE(region->currentText(), kAllRegions);
        QVERIFY(grid->locateKey(bobKey));
        QCOMPARE(ticked(), QStringLiteral("001001"));
        QCOMPARE(region->currentText(), QStringLiteral("东区"));
        QVERIFY(grid->locateKey(carlKey));
        QCOMPARE(ticked(), QStringLiteral("000100"));
        QCOMPARE(region->currentText(), QStringLiteral("北区"));

        // The grid stands on carl after the checks above, so the edit has to move back to bob
        // first.
        QVERIFY(grid->locateKey(bobKey));
        screen.findChild<QPushButton *>(QStringLiteral("spSkinButton2"))->click();
        screen.findChild<QLineEdit *>(QStringLiteral("DBEdit2"))->setText(QStringLiteral("Robert"));
        screen.findChild<QPushButton *>(QStringLiteral("spSkinButton5"))->click();
        QCOMPARE(ui::shownMessages(), QStringList());
        // The operator's name is stored in the column loginuser, the code in dm.
        QCOMPARE(stored(db, QStringLiteral("loginuser"), QStringLiteral("bob")), QStringLiteral("Robert"));
        QCOMPARE(stored(db, QStringLiteral("ssqy"), QStringLiteral("bob")), QStringLiteral("东区"));
        QCOMPARE(stored(db, QStringLiteral("qxmc"), QStringLiteral("bob")),
                 QStringLiteral("修改删除|收费状态修改|"));
        // After the save the screen still shows bob's rights and region.
        QCOMPARE(ticked(), QStringLiteral("001001"));
        QCOMPARE(region->currentText(), QStringLiteral("东区"));
    }

    // Tab in a password field moves on to the next control; it is not a refused character.
    void passwordPromptsTabMovesFocus_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("field");
        QTest::newRow("password prompt") << "TDialogfm"
                                         << "Edit1";
        QTest::newRow("change, old") << "Tmmlr1_fm"
                                     << "Edit1";
        QTest::newRow("change, new") << "Tmmlr1_fm"
                                     << "Edit2";
        QTest::newRow("change, again") << "Tmmlr1_fm"
                                       << "Edit3";
        QTest::newRow("admin password") << "TFormmmts"
                                        << "Edit1";
    }
    void passwordPromptsTabMovesFocus()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, field);
        // No database is created here: the dialogs are tested alone.
        tvtest::answerPrompts();
        std::unique_ptr<QDialog> d;
        if (dialog == QLatin1String("TDialogfm"))
            d = std::make_unique<TDialogfm>(QStringLiteral("用户代码：bob"));
        else if (dialog == QLatin1String("Tmmlr1_fm"))
            d = std::make_unique<Tmmlr1_fm>();
        else
            d = std::make_unique<TFormmmts>();
        // show() returns at once, where a modal run would block the test. The window must then
        // become active, because keyboard focus is not given to widgets of an inactive one.
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        auto *edit = d->findChild<QLineEdit *>(field);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("12"));
        // Digits leave the focus where it is, so the later move is due to Tab.
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(ui::shownMessages(), QStringList());
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QVERIFY(QApplication::focusWidget() != edit);
        // Backtab is sent to whatever control has the focus now, and must lead back without a
        // message as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(ui::shownMessages(), QStringList());
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    void passwordChangeDialogChecks()
    {
        tvtest::answerPrompts();
        Tmmlr1_fm d;
        auto e = [&](const char *n) { return d.findChild<QLineEdit *>(QString::fromUtf8(n)); };
        auto *ok = d.findChild<QPushButton *>(QStringLiteral("BitBtn1"));
        // Four clicks, each with one more field filled: none, then Edit1, then Edit2, then Edit3
        // with "3" against "2". Each click yields one message, in the order listed below.
        ok->click();
        e("Edit1")->setText(QStringLiteral("1"));
        ok->click();
        e("Edit2")->setText(QStringLiteral("2"));
        ok->click();
        e("Edit3")->setText(QStringLiteral("3"));
        ok->click();
        QCOMPARE(ui::shownMessages(),
                 (QStringList{QStringLiteral("请重输新密码！"), QStringLiteral("请输入新确认密码！"),
                              QStringLiteral("请重输确认密码！"),
                              QStringLiteral("新密码与确认密码不相符,请重输！")}));
        // The results stay empty while the two entries differ. Once Edit3 is corrected to "2" the
        // same button fills both.
        QVERIFY(d.PasswordChangeNew.isEmpty());
        e("Edit3")->setText(QStringLiteral("2"));
        ok->click();
        QCOMPARE(d.PasswordChangeOld, QStringLiteral("1"));
        QCOMPARE(d.PasswordChangeNew, QStringLiteral("2"));
        // A letter typed into a password field is refused.
        QTest::keyClick(e("Edit1"), Qt::Key_A);
        QCOMPARE(e("Edit1")->text(), QStringLiteral("1"));
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("密码为数字且最大长度为7位"));
    }
};

// Supplies main() with an application object, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestAdminOperators)
#include "tst_admin_operators.moc"
