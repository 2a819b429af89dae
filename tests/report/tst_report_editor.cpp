// The template editor (rights, saving into the home folder with a backup, broken templates,
// live preview) and the preview window (paging, exports through the file prompts).
#include "core/base/settings.h"
#include "core/data/logincontext.h"
#include "core/ui/ui.h"
#include "report/editor.h"
#include "report/preview.h"
#include "report/report.h"
#include "reportfixtures.h"
#include "support/modal.h"
#include "support/testdb.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using tv::report::Report;
using tv::report::TReportEditor;
using tv::report::TReportPreview;

namespace {

QString homeTemplate(const QString &name)
{
    return tv::homeFolder() + QStringLiteral("/report/") + name + QStringLiteral(".html");
}

QString builtInSample()
{
    return QString::fromUtf8(fx::readFile(QStringLiteral(":/report/sample.html")));
}

void click(QWidget *w, const char *name)
{
    auto *b = w->findChild<QPushButton *>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    b->click();
}

} // namespace

class TestReportEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<tvtest::TestHome> m_home;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<tvtest::TestHome>();
        tvtest::answerPrompts(QStringLiteral("no"));
        tv::ui::shownMessages().clear();
    }
    void cleanup()
    {
        tv::ui::setResponder({});
        tv::login().clear();
        m_home.reset();
    }

    // The editor opens only for "所有" or "修改删除"; others are told "您没有此权限！".
    void designNeedsTheRightToEdit_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("opens");
        QTest::newRow("all") << true << "所有|" << true;
        QTest::newRow("edit") << true << "新增保存|修改删除|" << true;
        QTest::newRow("add only") << true << "新增保存|" << false;
        QTest::newRow("word inside another") << true << "修改删除记录|" << false;
        QTest::newRow("no rights") << true << "" << false;
        QTest::newRow("not logged in") << false << "所有|" << false;
    }
    void designNeedsTheRightToEdit()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QString, rights);
        QFETCH(bool, opens);
        if (loggedIn)
            tvtest::loginAs(QStringLiteral("zhang"), rights);
        bool shown = false;
        tvtest::onModal<TReportEditor>([&](TReportEditor *e) {
            shown = true;
            e->reject();
        });
        Report r;
        QCOMPARE(r.design(nullptr, QStringLiteral("sample")), opens);
        QCOMPARE(shown, opens);
        QCOMPARE(tv::ui::shownMessages(),
                 opens ? QStringList() : QStringList{QStringLiteral("您没有此权限！")});
        if (!shown) { // the pending driver must not act on a later dialog
            auto *e = new TReportEditor(QStringLiteral("sample"), r);
            e->setModal(true);
            e->show();
            QTRY_VERIFY(shown);
            delete e;
        }
        QVERIFY(!QFile::exists(homeTemplate(QStringLiteral("sample"))));
    }

    // Saving writes the home folder's file, never the built-in one; a second save keeps the
    // first as the backup. The report that opened the editor uses the saved text.
    void saveWritesHomeFolderWithBackup()
    {
        tvtest::loginAs(QStringLiteral("zhang"), QStringLiteral("修改删除|"));
        const QString builtIn = builtInSample();
        Report r;
        r.load(QStringLiteral("sample"));
        tvtest::onModal<TReportEditor>([&](TReportEditor *e) {
            QCOMPARE(e->editor()->toPlainText(), builtIn);
            e->editor()->setPlainText(QStringLiteral("<p>第一版</p>"));
            QVERIFY(e->save());
            e->editor()->setPlainText(QStringLiteral("<p>第二版 {{today}}</p>"));
            QVERIFY(e->save());
            e->reject();
        });
        QVERIFY(r.design(nullptr));
        QCOMPARE(fx::readFile(homeTemplate(QStringLiteral("sample"))),
                 QStringLiteral("<p>第二版 {{today}}</p>").toUtf8());
        QCOMPARE(fx::readFile(homeTemplate(QStringLiteral("sample")) + QStringLiteral(".bak")),
                 QStringLiteral("<p>第一版</p>").toUtf8());
        QCOMPARE(builtInSample(), builtIn);
        QVERIFY(r.renderHtml().value(0).startsWith(QStringLiteral("<p>第二版 2")));
        QCOMPARE(
            QDir(tv::homeFolder() + QStringLiteral("/report")).entryList(QDir::Files | QDir::Hidden).size(),
            2);
    }

    // The right is checked again when saving: an operator who lost it saves nothing.
    void saveRefusedWithoutTheRight()
    {
        tvtest::loginAs(QStringLiteral("zhang"), QStringLiteral("所有|"));
        Report r;
        TReportEditor e(QStringLiteral("zjdy"), r);
        e.editor()->setPlainText(QStringLiteral("<p>x</p>"));
        tvtest::loginAs(QStringLiteral("zhang"), QStringLiteral("新增保存|"));
        QVERIFY(!e.save());
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("您没有此权限！")});
        QVERIFY(!QFile::exists(homeTemplate(QStringLiteral("zjdy"))));
    }

    // A broken template opens with its text and its error; it is not saved until mended.
    // The preview follows the text and uses the report's datasets.
    void brokenTemplateOpensAndIsMended()
    {
        tvtest::loginAs(QStringLiteral("admin"));
        const QByteArray broken = "<!--tenvora\ndatasets: qzjdy_s\n-->{{#qzjdy_s}}{{khxm}}";
        fx::writeFile(homeTemplate(QStringLiteral("zjdy")), broken);
        Report data;
        data.addRows(QStringLiteral("qzjdy_s"), fx::numberedRows(3));
        TReportEditor e(QStringLiteral("zjdy"), data);
        QCOMPARE(e.editor()->toPlainText().toUtf8(), broken);
        QVERIFY2(e.errorText().contains(QStringLiteral("“zjdy”")) &&
                     e.errorText().contains(QStringLiteral("语法错误")),
                 qPrintable(e.errorText()));
        QCOMPARE(e.previewPages(), 0);
        QVERIFY(!e.save());
        QCOMPARE(tv::ui::shownMessages().size(), 1);
        QCOMPARE(fx::readFile(homeTemplate(QStringLiteral("zjdy"))), broken);

        e.editor()->setPlainText(QString::fromUtf8(broken) + QStringLiteral("{{/qzjdy_s}}"));
        QTRY_VERIFY(e.errorText().isEmpty()); // refreshed after typing stops
        QCOMPARE(e.previewPages(), 1);
        e.editor()->setPlainText(QStringLiteral("<!--tenvora\ndatasets: qnosuch_s\n-->x"));
        e.refresh();
        QVERIFY(e.errorText().contains(QStringLiteral("未知的数据集“qnosuch_s”")));
        e.editor()->setPlainText(
            fx::longList(QString()).replace(QStringLiteral("rows"), QStringLiteral("qzjdy_s")));
        e.refresh();
        QVERIFY(e.errorText().isEmpty());
        QVERIFY(e.save());
        QVERIFY(fx::readFile(homeTemplate(QStringLiteral("zjdy"))).contains("{{#qzjdy_s}}"));
        QCOMPARE(fx::readFile(homeTemplate(QStringLiteral("zjdy")) + QStringLiteral(".bak")), broken);
    }

    // Whatever is wrong with a home-folder template, the designer entry opens it with its text
    // and its error, also after the report failed to load it, and at once: tables nested
    // without end are refused before they are laid out.
    void designOpensAnyTemplate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cause");
        QString nested;
        for (int i = 0; i < 40; ++i)
            nested += QStringLiteral("<table><tr><td>");
        QTest::newRow("syntax") << "{{#qzjdy_s}}x" << "语法错误";
        QTest::newRow("settings") << "<!--tenvora\npaper: A4\n-->x" << "paper";
        QTest::newRow("dataset not given") << "<!--tenvora\ndatasets: qnosuch\n-->x" << "qnosuch";
        QTest::newRow("nested tables") << nested << "嵌套";
    }
    void designOpensAnyTemplate()
    {
        QFETCH(QString, text);
        QFETCH(QString, cause);
        tvtest::loginAs(QStringLiteral("admin"));
        fx::writeHomeTemplate(QStringLiteral("zjdy"), text);
        Report r;
        r.addRows(QStringLiteral("qzjdy_s"), fx::numberedRows(2));
        r.loadKeepingError(QStringLiteral("zjdy")); // as a report built both to print and to design
        QVERIFY_THROWS_EXCEPTION(tv::Error, r.paginate());
        QString shown, error;
        tvtest::onModal<TReportEditor>([&](TReportEditor *e) {
            shown = e->editor()->toPlainText();
            error = e->errorText();
            e->reject();
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(r.design(nullptr, QStringLiteral("zjdy")));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(shown, text);
        QVERIFY2(error.contains(QStringLiteral("“zjdy”")) && error.contains(cause), qPrintable(error));
        QVERIFY(tv::ui::shownMessages().isEmpty());
    }

    // Closing with changes asks; "no" closes without saving, "cancel" stays open.
    void closingWithChangesAsks()
    {
        tvtest::loginAs(QStringLiteral("admin"));
        Report r;
        TReportEditor e(QStringLiteral("zjdy"), r);
        e.show();
        e.editor()->insertPlainText(QStringLiteral("<p>改了</p>"));
        tvtest::answerPrompts(QStringLiteral("cancel"));
        e.reject();
        QVERIFY(e.isVisible());
        tvtest::answerPrompts(QStringLiteral("no"));
        e.reject();
        QVERIFY(!e.isVisible());
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("报表模板“zjdy”已修改，是否保存？")});
        QVERIFY(!QFile::exists(homeTemplate(QStringLiteral("zjdy"))));
    }

    // The preview pages through the report and exports it through the file prompts; a
    // cancelled prompt writes nothing.
    void previewPagesAndExports()
    {
        Report r;
        r.setTemplateText(QStringLiteral("zjdy"), fx::kSlip);
        fx::addContracts(r);
        TReportPreview p(r);
        p.show();
        QCOMPARE(p.windowTitle(), QStringLiteral("打印预览 - 租赁收款单")); // the document, not "zjdy"
        QCOMPARE(p.pageCount(), 3);
        QCOMPARE(p.currentPage(), 1);
        click(&p, "btnNext");
        QCOMPARE(p.currentPage(), 2);
        click(&p, "btnLast");
        QCOMPARE(p.currentPage(), 3);
        click(&p, "btnNext");
        QCOMPARE(p.currentPage(), 3);
        click(&p, "btnFirst");
        QCOMPARE(p.currentPage(), 1);
        click(&p, "btnZoomIn");
        click(&p, "btnFitWidth");

        QTemporaryDir dir;
        tvtest::answerPrompts(QStringLiteral("yes"), QString());
        click(&p, "btnPdf");
        QVERIFY(QDir(dir.path()).isEmpty());
        tvtest::answerPrompts(QStringLiteral("yes"), dir.filePath(QStringLiteral("r.pdf")));
        click(&p, "btnPdf");
        QCOMPARE(fx::pdfInfo(dir.filePath(QStringLiteral("r.pdf")), QStringLiteral("Pages")),
                 QStringLiteral("3"));
        QCOMPARE(fx::pdfInfo(dir.filePath(QStringLiteral("r.pdf")), QStringLiteral("Title")),
                 QStringLiteral("租赁收款单"));
        tvtest::answerPrompts(QStringLiteral("yes"), dir.filePath(QStringLiteral("HT001_1.jpg")));
        click(&p, "btnJpeg");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 4);
        // A failing export is shown, not swallowed.
        tvtest::answerPrompts(QStringLiteral("yes"), dir.filePath(QStringLiteral("nosuch/r.pdf")));
        click(&p, "btnPdf");
        QVERIFY(tv::ui::shownMessages().last().contains(QStringLiteral("无法写入文件")));
        QVERIFY(tv::ui::shownMessages().last().contains(QStringLiteral("nosuch/r.pdf")));
    }

    // Report::preview shows the preview modally and returns when it closes; without a loaded
    // template it refuses before showing anything.
    void previewIsModal()
    {
        Report r;
        QVERIFY_THROWS_EXCEPTION(tv::Error, r.preview(nullptr));
        r.setTemplateText(QStringLiteral("zjdy"), QStringLiteral("<p>一页</p>"));
        int pages = 0;
        tvtest::onModal<TReportPreview>([&](TReportPreview *p) {
            pages = p->pageCount();
            p->reject();
        });
        r.preview(nullptr);
        QCOMPARE(pages, 1);
    }
};

QTEST_MAIN(TestReportEditor)
#include "tst_report_editor.moc"
