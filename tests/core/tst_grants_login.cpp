// An operator made and granted on the administration screens logs in and gets exactly those
// menu items, the operation rights and the region given there.
#include "core/admin/data/operators.h"
#include "core/admin/data/rights.h"
#include "core/data/db.h"
#include "core/shell/login.h"
#include "core/data/logincontext.h"
#include "core/shell/mainwindow.h"
#include "core/data/schema.h"
#include "core/base/settings.h"
#include "core/ui/ui.h"
#include "support/logindialog.h"
#include "support/testdb.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tv;

// Operator and grants are written to the test database through the admin functions, then read back
// by a real login dialog that sets up the main window's menu. The session sits in the shared
// login() object, so it is cleared before the dialog runs.
class TestGrantsLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void grantsMadeOnTheRightsScreenEnableMenuItemsAtTheNextLogin()
    {
        tvtest::TestDataModule dm;
        dm.useForLogin();

        admin::OperatorFields f;
        f.code = QStringLiteral("zhang");
        f.name = QStringLiteral("张三");
        f.userId = QStringLiteral("002");
        f.rights.add = true;
        f.region = QStringLiteral("A区");
        admin::addOperator(dm.db(), f, QStringLiteral("1234"));
        admin::grantFunction(dm.db(), QStringLiteral("zhang"), QStringLiteral("m_jcsjgl"),
                             QStringLiteral("s_fjxxgl"));
        // Only the top menu is named here; the entries under it are expected to come on without
        // grants of their own.
        admin::grantTopMenu(dm.db(), QStringLiteral("zhang"), QStringLiteral("m_xtwh"));

        // The test repeats for each engine row, so an operator left from an earlier row must not
        // satisfy the checks below.
        login().clear();
        tvtest::answerPrompts();
        TFormmain w;
        w.setStartUpOnShow(false);
        Tloginfm dialog(&w);
        dialog.show();
        tvtest::submitLogin(dialog, dm.loginServer(), QStringLiteral("zhang"), QStringLiteral("1234"));
        QCOMPARE(ui::shownMessages(), QStringList());
        QVERIFY(login().loggedIn());
        QCOMPARE(login().CurrentUserId, QStringLiteral("002"));
        QCOMPARE(login().CurrentUserRegion, QStringLiteral("A区"));
        QVERIFY(hasRight(SplitToList(login().CurrentUserRights), kRightAdd));
        QVERIFY(!hasRight(SplitToList(login().CurrentUserRights), kRightEdit));

        // s_fjxxgl was granted singly; the other three follow from the grant of m_xtwh.
        QSet<QString> granted{QStringLiteral("s_fjxxgl"), QStringLiteral("s_czygl"), QStringLiteral("s_sqgl"),
                              QStringLiteral("s_sjbf")};
        // Comparing for equality catches both a granted item left disabled and an ungranted one
        // enabled. Entries without an owner are skipped.
        for (const schema::MenuEntry &m : schema::menuCatalogue())
            if (!m.owner.isEmpty())
                QVERIFY2(w.menuItem(m.name)->isEnabled() == granted.contains(m.name), qPrintable(m.name));
        // Enabled without any grant, so it cannot be covered by the loop's set.
        QVERIFY(w.menuItem(QStringLiteral("N9"))->isEnabled());

        // Revoking takes effect at the next login, not before.
        admin::revokeAll(dm.db(), QStringLiteral("zhang"));
        QVERIFY(w.menuItem(QStringLiteral("s_fjxxgl"))->isEnabled());
    }
};

QTEST_MAIN(TestGrantsLogin)
#include "tst_grants_login.moc"
