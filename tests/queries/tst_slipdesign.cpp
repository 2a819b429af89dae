// The design items of the charge detail query open the template editor on a broken template
// too, so that it can be mended; the slips themselves still refuse to print with it.
#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/data/logincontext.h"
#include "core/ui/ui.h"
#include "queries/chargequeryscreen.h"
#include "queries/chargeslips.h"
#include "report/editor.h"
#include "report/report.h"
#include "support/modal.h"
#include "support/testdb.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

using namespace tv;
using namespace tv::queries;

class TestSlipDesign : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void designOpensABrokenTemplate_data()
    {
        // The flag picks both the menu action and the document printed afterwards. The name is the
        // template's file name without its ending, and it is expected in the window title and in
        // the error.
        QTest::addColumn<bool>("notice");
        QTest::addColumn<QString>("name");
        QTest::newRow("slip") << false << "zhdy";
        QTest::newRow("notice") << true << "zhdyc";
    }
    void designOpensABrokenTemplate()
    {
        QFETCH(bool, notice);
        QFETCH(QString, name);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        tvtest::loginAs(QStringLiteral("admin"));
        // The section qkh2 is opened and never closed, which is the syntax error the editor and
        // the printing have to report.
        const QString broken = QStringLiteral("<p>{{#qkh2}}{{htbh}}</p>");
        const QString file = homePath(QStringLiteral("report/") + name + QStringLiteral(".html"));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        {
            // The block ends the life of the file object, which flushes and closes it before the
            // editor reads the template.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(broken.toUtf8());
        }
        TFormsfmxcx s(dm.db(), dm.local());
        s.memo()->setPlainText(QStringLiteral("修改删除")); // the right to edit templates
        QString title, text, error;
        // Set before the action is triggered, because the dialog is open only while trigger()
        // runs. The handler copies what it needs and then rejects the dialog, so the checks below
        // work on the copies.
        tvtest::onModal<report::TReportEditor>([&](report::TReportEditor *e) {
            title = e->windowTitle();
            text = e->editor()->toPlainText();
            error = e->errorText();
            e->reject();
        });
        (notice ? s.N11 : s.N6)->trigger();
        QCOMPARE(title, QStringLiteral("报表设计 - ") + name);
        QCOMPARE(text, broken);
        QVERIFY2(error.contains(QStringLiteral("“%1”").arg(name)), qPrintable(error));
        // The error belongs in the editor alone; a message box on the way there would show up in
        // this list.
        QCOMPARE(ui::shownMessages(), QStringList());

        // Printing with it is refused with the same message.
        auto r = slipReport(dm.local(), notice ? SlipDoc::Notice : SlipDoc::Slip);
        // Creating the report does not fail yet; the error is expected from paginate(), so
        // reaching QFAIL means the broken template was laid out.
        try {
            r->paginate();
            QFAIL("laid out");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("“%1”").arg(name)) &&
                         e.message().contains(QStringLiteral("语法错误")),
                     qPrintable(e.message()));
        }
    }
};

QTEST_MAIN(TestSlipDesign)
#include "tst_slipdesign.moc"
