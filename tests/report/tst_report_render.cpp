// Filling templates: master-detail nesting, one slip per page, escaping of data, the helpers,
// the home folder's template over the built-in one, and the errors of missing and broken
// templates.
#include "core/base/error.h"
#include "core/base/settings.h"
#include "report/report.h"
#include "reportfixtures.h"
#include "support/testdb.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

using tv::report::Report;

namespace {

// value() gives an empty string for a section that does not exist, so a short result fails the
// comparison instead of crashing. simplified() trims the text and turns runs of white space into
// one space, so expected strings need not follow the template's line breaks.
QString bodyText(const Report &r, int section = 0)
{
    return r.renderHtml().value(section).simplified();
}

// Counts the tables that Qt's own HTML parser builds, not the tags in the text. Only direct
// children of the root frame are looked at, so a table inside another is not counted.
int tablesIn(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    int n = 0;
    // QTextTable derives from QTextFrame, so the cast tells tables from other frames.
    for (QTextFrame *f : doc.rootFrame()->childFrames())
        n += qobject_cast<QTextTable *>(f) ? 1 : 0;
    return n;
}

} // namespace

// The tests share nothing but the temporary home folder; each builds its own Report, gives it a
// template and rows, and checks the filled HTML, the laid-out pages or the error.
class TestReportRender : public QObject {
    Q_OBJECT
    std::unique_ptr<tvtest::TestHome> m_home;

private Q_SLOTS:
    // QtTest calls init() before each test function and again for each data row, so a template
    // file written to the home folder by one row is not there for the next.
    void init() { m_home = std::make_unique<tvtest::TestHome>(); }
    // Also runs after a failed check. Without the reset, the assignment in init() would build the
    // new home before destroying the old one.
    void cleanup() { m_home.reset(); }

    // Each header carries the lines of its own key, in the lines' order; a line of no header
    // and a header without lines change nothing else.
    void masterDetailNestsLinesByKey_data()
    {
        QTest::addColumn<QString>("detailKey");
        // An empty detail key stands for the header's own column name. The test fills the lines
        // under htbh in that case and under contract in the other, and expects the same output
        // from both.
        QTest::newRow("same column name") << QString();
        QTest::newRow("column named differently") << QStringLiteral("contract");
    }
    void masterDetailNestsLinesByKey()
    {
        QFETCH(QString, detailKey);
        const QString key = detailKey.isEmpty() ? QStringLiteral("htbh") : detailKey;
        Report r;
        // _index counts a header's lines from 1 and starts again for the next header: HT001 gives
        // 桌1 and 椅2, HT003 gives 柜1.
        r.setTemplateText(QStringLiteral("t"),
                          QStringLiteral("{{#qkhdb_s}}[{{htbh}}:{{#qdddb_s}}{{wpmc}}{{_index}};"
                                         "{{/qdddb_s}}]{{/qkhdb_s}}"));
        r.addRows(QStringLiteral("qkhdb_s"),
                  QList<QVariantMap>{fx::header(QStringLiteral("HT001"), QString(), 0),
                                     fx::header(QStringLiteral("HT002"), QString(), 0),
                                     fx::header(QStringLiteral("HT003"), QString(), 0)});
        // The lines are out of header order and the two of HT001 are apart, so grouping only
        // neighbouring lines would lose one. HT404 has no header, so 外 must not appear, while
        // HT002 has no lines and prints as an empty pair of brackets.
        QList<QVariantMap> lines;
        // The first element is spelled out as a std::pair because the type of the list cannot be
        // deduced from bare braces; the others then convert to it.
        for (auto [h, w] : {std::pair{"HT003", "柜"}, {"HT001", "桌"}, {"HT404", "外"}, {"HT001", "椅"}})
            lines.append({{key, QString::fromUtf8(h)}, {QStringLiteral("wpmc"), QString::fromUtf8(w)}});
        r.addRows(QStringLiteral("qdddb_s"), lines);
        r.setMasterDetail(QStringLiteral("qkhdb_s"), QStringLiteral("qdddb_s"), QStringLiteral("htbh"),
                          detailKey);
        QCOMPARE(bodyText(r), QStringLiteral("[HT001:桌1;椅2;][HT002:][HT003:柜1;]"));
    }

    // each-page: one section per header, each with only its own lines, on a page of its own.
    void eachPageGivesOneSectionPerHeader()
    {
        Report r;
        r.setTemplateText(QStringLiteral("slip"), fx::kSlip);
        // The fixture also links the headers to their lines: no link is made here, yet each
        // section is expected to hold only its own.
        fx::addContracts(r);
        const QStringList sections = r.renderHtml();
        QCOMPARE(sections.size(), 3);
        QVERIFY(sections[0].contains(QStringLiteral("张三")) &&
                sections[0].contains(QStringLiteral("写字台")) &&
                sections[0].contains(QStringLiteral("书柜")));
        QVERIFY(!sections[0].contains(QStringLiteral("空调")));
        QVERIFY(sections[1].contains(QStringLiteral("李四")) && sections[1].contains(QStringLiteral("空调")));
        QVERIFY(!sections[1].contains(QStringLiteral("写字台")));
        // The third contract has no lines. The missing <td> shows that the detail row was left out
        // altogether rather than printed with empty cells.
        QVERIFY(sections[2].contains(QStringLiteral("王五")) &&
                !sections[2].contains(QStringLiteral("<td>")));
        // The fixture has a line whose key matches no header; it must not be attached to the
        // first, the last or any other section.
        for (const QString &s : sections)
            QVERIFY(!s.contains(QStringLiteral("不属于任何合同")));
        // Sections and pages are counted separately: a section could run over several pages, but
        // these three fit on one each.
        QCOMPARE(r.pageCount(), 3);
        // Without each-page the same headers flow in one body.
        Report flowing;
        // The text has no settings block, so no each-page dataset is named and the three headers
        // repeat inside a single section.
        flowing.setTemplateText(QStringLiteral("flow"),
                                QStringLiteral("{{#qkhdb_s}}<p>{{htbh}}</p>{{/qkhdb_s}}"));
        fx::addContracts(flowing);
        QCOMPARE(flowing.renderHtml().size(), 1);
        QCOMPARE(flowing.pageCount(), 1);
    }

    // An each-page dataset without rows still gives one page (its header and footer).
    void eachPageWithoutRowsGivesOnePage()
    {
        Report r;
        r.setTemplateText(QStringLiteral("slip"), fx::kSlip);
        // Adding an empty list still makes the dataset known. Leaving the call out would be an
        // error instead, as missingDataIsReported shows.
        r.addRows(QStringLiteral("qkhdb_s"), QList<QVariantMap>{});
        r.addRows(QStringLiteral("qdddb_s"), QList<QVariantMap>{});
        QCOMPARE(r.pageCount(), 1);
    }

    // Data is text: markup, entities, quotes and Mustache tags in values never reach the
    // layout, through {{x}}, {{{x}}} and {{& x}} alike.
    void valuesAreEscaped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown"); // the value as the page shows it
        QTest::newRow("markup") << "<b>粗</b><img src=x>"
                                << "<b>粗</b><img src=x>";
        // The ampersand itself has to be escaped. If it were passed through, the page would show <
        // where the data holds the four characters &lt;.
        QTest::newRow("ampersand and entity") << "A & B &lt; C"
                                              << "A & B &lt; C";
        QTest::newRow("quotes") << "他说\"好\" it's"
                                << "他说\"好\" it's";
        // Unescaped, this value would close the template's table and open another, which the table
        // count detects.
        QTest::newRow("table breaker") << "</td></tr></table><table><tr><td>x"
                                       << "</td></tr></table><table><tr><td>x";
        // The tags must come out as typed. Filling the template a second time, after the values
        // are in, would run them as template code.
        QTest::newRow("mustache tag") << "{{secret}}{{#qkhdb_s}}"
                                      << "{{secret}}{{#qkhdb_s}}";
        // A bare newline in HTML is shown as a space, so the break has to be turned into a real
        // line break for the plain text to contain it.
        QTest::newRow("line break") << "第一行\n第二行"
                                    << "第一行\n第二行";
    }
    void valuesAreEscaped()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        Report r;
        // The value is placed both in a table cell and inside a quoted attribute, where an
        // unescaped double quote would end the attribute early.
        r.setTemplateText(
            QStringLiteral("t"),
            QStringLiteral("<table><tr><td>{{#rows}}{{v}}|{{{v}}}|{{& v}}{{/rows}}</td></tr></table>"
                           "<p title=\"{{#rows}}{{v}}{{/rows}}\">尾</p>"));
        r.addRows(QStringLiteral("rows"), QList<QVariantMap>{{{QStringLiteral("v"), value}}});
        // This dataset exists so that {{secret}} in a value would have something to find; its text
        // 泄露 must stay off the page.
        r.addRows(QStringLiteral("secret"),
                  QList<QVariantMap>{{{QStringLiteral("v"), QStringLiteral("泄露")}}});
        const QString html = r.renderHtml().value(0);
        // The one table is the template's own; more than one means that markup from the value
        // reached the parser.
        QCOMPARE(tablesIn(html), 1);
        QTextDocument doc;
        doc.setHtml(html);
        const QString text = doc.toPlainText();
        QVERIFY2(text.contains(shown + QLatin1Char('|') + shown + QLatin1Char('|') + shown),
                 qPrintable(text));
        // The text still ends with the paragraph's 尾, so the value in the title attribute has
        // neither swallowed it nor spilled out after it.
        QVERIFY(text.endsWith(QStringLiteral("尾")));
        QVERIFY(!text.contains(QStringLiteral("泄露")));
        // Checks the same value again after pagination, since the pages are what gets printed.
        QVERIFY(r.paginate()->plainText().contains(shown));
    }

    // Amounts with two decimals (half to even), in Chinese capitals, and dates as yyyy-MM-dd.
    void helpersFormatValues_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("money") << "money" << QVariant(1234.5) << "1234.50";
        // 0.125 is exact in binary and so a true tie between 0.12 and 0.13; half to even picks
        // 0.12, while rounding half up would give 0.13.
        QTest::newRow("money half to even") << "money" << QVariant(0.125) << "0.12";
        QTest::newRow("money from text") << "money" << QVariant(QStringLiteral("80")) << "80.00";
        // Text that is not a number passes through unformatted but still escaped. The entity is
        // visible here because the HTML source is compared, not the text as shown.
        QTest::newRow("money of no number") << "money" << QVariant(QStringLiteral("a<b")) << "a&lt;b";
        // 1234.5 reads as 1 thousand, 2 hundred, 3 tens and 4 yuan, then 5 jiao; 整 closes the
        // amount because no fen follow.
        QTest::newRow("capitals") << "capitals" << QVariant(1234.5) << "壹仟贰佰叁拾肆元伍角整";
        QTest::newRow("capitals whole") << "capitals" << QVariant(80) << "捌拾元整";
        QTest::newRow("date") << "date" << QVariant(QDate(2024, 2, 29)) << "2024-02-29";
        QTest::newRow("date time") << "date" << QVariant(QDateTime(QDate(2024, 3, 1), QTime(10, 5)))
                                   << "2024-03-01";
        QTest::newRow("date as ISO text")
            << "date" << QVariant(QStringLiteral("2024-03-01T10:05:00")) << "2024-03-01";
        // A price has two to four decimals: 100 / 120.5 = 0.829875… is rounded to 0.8299, 1.125
        // keeps its three, and 8 is filled up to 8.00.
        QTest::newRow("price per square metre") << "price" << QVariant(100.0 / 120.5) << "0.8299";
        QTest::newRow("price whole") << "price" << QVariant(8) << "8.00";
        QTest::newRow("price of three decimals") << "price" << QVariant(1.125) << "1.125";
        QTest::newRow("price as text") << "price" << QVariant(QStringLiteral("0.829875518672199")) << "0.8299";
        QTest::newRow("price of no number") << "price" << QVariant(QStringLiteral("面议")) << "面议";
        // An empty tag means no helper: the number keeps its own digits, without padding to
        // 1234.50, while a plain date is still written as yyyy-MM-dd.
        QTest::newRow("plain amount") << "" << QVariant(1234.5) << "1234.5";
        QTest::newRow("plain date") << "" << QVariant(QDate(2024, 1, 5)) << "2024-01-05";
    }
    void helpersFormatValues()
    {
        QFETCH(QString, tag);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        Report r;
        // arg() replaces both places of %1 at once, so the opening and closing tags match: money
        // gives {{#rows}}{{#money}}{{v}}{{/money}}{{/rows}}.
        r.setTemplateText(QStringLiteral("t"),
                          tag.isEmpty() ? QStringLiteral("{{#rows}}{{v}}{{/rows}}")
                                        : QStringLiteral("{{#rows}}{{#%1}}{{v}}{{/%1}}{{/rows}}").arg(tag));
        r.addRows(QStringLiteral("rows"), QList<QVariantMap>{{{QStringLiteral("v"), value}}});
        QCOMPARE(bodyText(r), expected);
    }

    // An empty value is false as a section: a label wrapped with its value shows only with it.
    void labelsShowOnlyWithTheirValue()
    {
        Report r;
        r.setTemplateText(QStringLiteral("t"),
                          QStringLiteral("{{#rows}}[{{#zdjh}}单号：{{zdjh}}{{/zdjh}}|{{^zdjh}}无{{/zdjh}}|{{zdjh}}]{{/rows}}"));
        // The three rows are a filled text, an empty string and an invalid QVariant. The last two
        // must behave alike: the # section is skipped, the ^ section prints 无, and the bare tag
        // prints nothing.
        r.addRows(QStringLiteral("rows"), QList<QVariantMap>{{{QStringLiteral("zdjh"), QStringLiteral("HT1_1")}},
                                                             {{QStringLiteral("zdjh"), QString()}},
                                                             {{QStringLiteral("zdjh"), QVariant()}}});
        QCOMPARE(bodyText(r), QStringLiteral("[单号：HT1_1||HT1_1][|无|][|无|]"));
    }

    // The home folder's file overrides the built-in template; without it the built-in one loads.
    void homeTemplateOverridesBuiltIn()
    {
        Report r;
        r.load(QStringLiteral("sample"));
        // A source starting with :/ is a Qt resource compiled into the program; a template from
        // the home folder reports its file path instead.
        QCOMPARE(r.currentTemplate().source(), QStringLiteral(":/report/sample.html"));
        QVERIFY(r.currentTemplate().body().contains(QStringLiteral("缴款单")));
        QCOMPARE(r.currentTemplate().eachPage(), QStringLiteral("qkhdb2_s"));

        // Writing the file does not touch the template already loaded; the next load() picks it
        // up.
        fx::writeHomeTemplate(QStringLiteral("sample"), QStringLiteral("<p>本机模板</p>"));
        r.load(QStringLiteral("sample"));
        QCOMPARE(r.currentTemplate().source(), tv::homeFolder() + QStringLiteral("/report/sample.html"));
        QCOMPARE(bodyText(r), QStringLiteral("<p>本机模板</p>"));
        QCOMPARE(r.pageLayout().pageSize().id(), QPageSize::A4); // the block's defaults

        // With the file gone, the same Report must return to the built-in template, so load() has
        // to look for the home file anew and not remember its earlier choice.
        QVERIFY(QFile::remove(tv::homeFolder() + QStringLiteral("/report/sample.html")));
        r.load(QStringLiteral("sample"));
        QCOMPARE(r.currentTemplate().source(), QStringLiteral(":/report/sample.html"));
    }

    // The built-in example renders from the print tables' columns.
    void builtInSampleRenders()
    {
        Report r;
        r.load(QStringLiteral("sample"));
        r.addRows(QStringLiteral("qkhdb2_s"),
                  QList<QVariantMap>{{{QStringLiteral("zdjh"), QStringLiteral("D1")},
                                      {QStringLiteral("zje"), 12.5},
                                      {QStringLiteral("sfrq"), QDate(2024, 5, 6)}}});
        r.addRows(QStringLiteral("qdddb2_s"),
                  QList<QVariantMap>{
                      {{QStringLiteral("zdjh"), QStringLiteral("D1")}, {QStringLiteral("ssje"), 12.5}}});
        // The detail key is left out, so zdjh is used on both sides.
        r.setMasterDetail(QStringLiteral("qkhdb2_s"), QStringLiteral("qdddb2_s"), QStringLiteral("zdjh"));
        const QString text = r.paginate()->plainText();
        // Amount and date are given as a number and a QDate, so the expected texts also show that
        // the sample formats them: 12.5 becomes 12.50.
        QVERIFY2(text.contains(QStringLiteral("合计：12.50 元")) &&
                     text.contains(QStringLiteral("2024-05-06")),
                 qPrintable(text));
    }

    // A template that cannot be used is reported with its name and the cause.
    void brokenTemplatesAreReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file"); // "" : no file; "<dir>": a folder in its place
        QTest::addColumn<QStringList>("causes");
        QTest::newRow("missing") << "tv_no_such_template"
                                 << "" << QStringList{"不存在"};
        // A folder named yjdy.html exists but cannot be read as a file. A built-in yjdy exists too
        // (documentTitle loads it), so a bad home file is reported and not silently replaced by
        // the built-in one.
        QTest::newRow("unreadable") << "yjdy"
                                    << "<dir>" << QStringList{"无法读取"};
        // The message must name the section left open as well as the kind of error, so that the
        // user can find the place.
        QTest::newRow("unclosed section")
            << "htdy"
            << "<p>{{#qkhdb_s}}{{htbh}}</p>" << QStringList{"语法错误", "qkhdb_s"};
        QTest::newRow("unclosed tag") << "htdy2"
                                      << "<p>{{htbh</p>" << QStringList{"语法错误"};
        QTest::newRow("bad page size")
            << "wyfdy"
            << "<!--tenvora\npage-size: Letterx\n-->x" << QStringList{"page-size", "Letterx"};
        QTest::newRow("unknown setting") << "qtdy"
                                         << "<!--tenvora\npaper: A4\n-->x" << QStringList{"paper"};
        // In millimetres, margins of 80 on both sides take 160, more than the 148 of A5's width,
        // so no room is left for text.
        QTest::newRow("margins beyond paper")
            << "sdqdy"
            << "<!--tenvora\npage-size: A5\nmargins: 80\n-->x" << QStringList{"margins"};
        // The cause is the closing marker that was not found, quoted as it has to be written.
        QTest::newRow("unclosed footer") << "zhdy"
                                         << "<!--page-footer-->x" << QStringList{"<!--/page-footer-->"};
        // The name becomes part of a file path, and this one would lead out of the report folder;
        // it is refused as a name, not reported as a missing file.
        QTest::newRow("folder in name") << "../tenvora"
                                        << "" << QStringList{"名称"};
    }
    void brokenTemplatesAreReported()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QStringList, causes);
        const QString path = tv::homeFolder() + QStringLiteral("/report/") + name + QStringLiteral(".html");
        if (file == QLatin1String("<dir>"))
            QVERIFY(QDir().mkpath(path));
        else if (!file.isEmpty())
            fx::writeHomeTemplate(name, file);
        Report r;
        try {
            r.load(name);
            // Reached only if load() did not throw. QFAIL leaves the test function, so the check
            // after the catch block is for the failed load.
            QFAIL("loaded");
        } catch (const tv::Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("“%1”").arg(name)), qPrintable(e.message()));
            for (const QString &c : causes)
                QVERIFY2(e.message().contains(c), qPrintable(e.message()));
        }
        QVERIFY(!r.isLoaded());
    }

    // Datasets the template or the links name must be given; key columns must exist.
    void missingDataIsReported_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("cause");
        // rows is given and qzjdy_s is not, so the message has to pick out the missing name from
        // the declared ones.
        QTest::newRow("declared dataset not given")
            << "<!--tenvora\ndatasets: rows qzjdy_s\n-->x" << false << "未知的数据集“qzjdy_s”";
        // The each-page setting alone makes a dataset required; it is not listed under datasets
        // here.
        QTest::newRow("each-page dataset not given")
            << "<!--tenvora\neach-page: qyjdy_s\n-->x" << false << "未知的数据集“qyjdy_s”";
        // The template text uses no data at all, so the error comes from the link alone.
        QTest::newRow("link to a dataset not given") << "x" << true << "未知的数据集“lines”";
    }
    void missingDataIsReported()
    {
        QFETCH(QString, text);
        QFETCH(bool, link);
        QFETCH(QString, cause);
        Report r;
        r.setTemplateText(QStringLiteral("zjdy"), text);
        r.addRows(QStringLiteral("rows"), QList<QVariantMap>{{{QStringLiteral("k"), 1}}});
        // The link is made outside the try block: naming an unknown dataset is accepted at this
        // point and reported only when the report is laid out.
        if (link)
            r.setMasterDetail(QStringLiteral("rows"), QStringLiteral("lines"), QStringLiteral("k"));
        try {
            r.paginate();
            QFAIL("rendered");
        } catch (const tv::Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("“zjdy”")) && e.message().contains(cause),
                     qPrintable(e.message()));
        }
    }
    void missingKeyColumnIsReported()
    {
        Report r;
        r.setTemplateText(QStringLiteral("zjdy"), QStringLiteral("x"));
        fx::addContracts(r);
        // The link comes before its dataset is added, and qdddb_s has no column nosuch; both are
        // checked only at layout. With the fixture's link the chain is qkhdb_s, qdddb_s, other, so
        // the later link from other back to qkhdb_s would close a circle.
        r.setMasterDetail(QStringLiteral("qdddb_s"), QStringLiteral("other"), QStringLiteral("nosuch"));
        r.addRows(QStringLiteral("other"), QList<QVariantMap>{{{QStringLiteral("nosuch"), 1}}});
        QVERIFY_THROWS_EXCEPTION(tv::Error, r.paginate());
        // A cycle of links is refused when it is made.
        QVERIFY_THROWS_EXCEPTION(
            tv::Error,
            r.setMasterDetail(QStringLiteral("other"), QStringLiteral("qkhdb_s"), QStringLiteral("nosuch")));
    }

    // Tables inside tables take layout time that doubles with each level: a filled page
    // nested deeper than a document needs is refused at once with the template's name, whether
    // the nesting is written out, sits in the page header, or grows with the rows of a
    // dataset. Documents as deep as the limit, and any number of tables side by side, lay out.
    void deeplyNestedTablesAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("refused");
        // Builds tables each inside the cell of the one before, with the level number as text. The
        // end tags are optional and written in capitals, which HTML treats as the same tag.
        auto nested = [](int depth, bool closed) {
            QString html;
            for (int i = 0; i < depth; ++i)
                html += QStringLiteral("<table border=\"1\"><tr><td>%1").arg(i);
            if (closed)
                for (int i = 0; i < depth; ++i)
                    html += QStringLiteral("</td></tr></TABLE>");
            return html;
        };
        QTest::newRow("40 levels in the body") << nested(40, true) << 0 << true;
        // Without end tags the parser keeps putting the next table into the open cell, so unclosed
        // tables nest just as deeply as closed ones.
        QTest::newRow("unclosed tables") << nested(30, false) << 0 << true;
        QTest::newRow("in the page header")
            << QStringLiteral("<!--page-header-->") + nested(40, true) + QStringLiteral("<!--/page-header-->x")
            << 0 << true;
        // The template has a single <table>, left open, so 40 rows give 40 levels. The depth can
        // therefore be judged only on the filled page, not on the template text.
        QTest::newRow("one level per row")
            << QStringLiteral("<!--tenvora\ndatasets: rows\n-->{{#rows}}<table><tr><td>{{n}}{{/rows}}") << 40
            << true;
        QTest::newRow("8 levels") << nested(8, true) << 0 << false;
        // 200 tables, but each is closed before the next begins, so the depth stays at 1. The
        // limit is on depth, not on the number of tables.
        QTest::newRow("tables side by side")
            << QStringLiteral("{{#rows}}<table><tr><td>{{n}}</td></tr></table>{{/rows}}") << 200 << false;
    }
    void deeplyNestedTablesAreRefused()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        QFETCH(bool, refused);
        Report r;
        r.setTemplateText(QStringLiteral("zjdy"), text);
        r.addRows(QStringLiteral("rows"), fx::numberedRows(rows));
        QElapsedTimer clock;
        clock.start();
        try {
            // Counting the pages needs the full layout, so this is the call that refuses or does
            // the work.
            const int pages = r.pageCount();
            QVERIFY2(!refused, "laid out");
            QVERIFY(pages >= 1);
        } catch (const tv::Error &e) {
            QVERIFY2(refused, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("“zjdy”")) && e.message().contains(QStringLiteral("嵌套")),
                     qPrintable(e.message()));
        }
        // Holds for refused and accepted pages alike. The time is read after the call returns, so
        // a slow layout is reported here but not cut short.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // The document's name is its first heading (of the page header, else of the body), as
    // printed, without the spaces that spread it out; a template without one goes by its name.
    void documentTitle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text"); // empty: the built-in template
        QTest::addColumn<QString>("title");
        QTest::newRow("contract, format two") << "htdy2" << QString() << "房屋租赁合同";
        QTest::newRow("contract, format one") << "htdy" << QString() << "房屋租赁合同";
        QTest::newRow("receipt") << "TFormdjdy" << QString() << "收费凭证表";
        // This title stands in the page header, which is searched before the body.
        QTest::newRow("history in the page header") << "TFormczlsbb" << QString() << "房房间出租历史报表";
        QTest::newRow("deposit receipt") << "yjdy" << QString() << "押金收据";
        // Tags are dropped, &amp; is decoded and the spaces go, leaving 水&电通知. The first heading
        // wins whatever its level: the H3 is taken although an h2 follows, and the paragraph
        // before it does not count.
        QTest::newRow("entities and markup")
            << "x1" << "<p>前言</p><H3 align=\"center\"> 水&amp;电 <b>通知</b> </H3><h2>后</h2>" << "水&电通知";
        QTest::newRow("empty heading skipped") << "x2" << "<h1> </h1><h2>收据</h2>" << "收据";
        QTest::newRow("none") << "x3" << "<p>没有标题</p>" << "x3";
    }
    void documentTitle()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, title);
        Report r;
        if (text.isEmpty())
            r.load(name);
        else
            r.setTemplateText(name, text);
        tv::report::Dataset one; // a row for each dataset, so that each-page templates fill a page
        one.columns = QStringList{QStringLiteral("htbh")};
        one.rows = {QVariantList{QStringLiteral("HT1")}};
        for (const QString &d : r.currentTemplate().datasets())
            r.addRows(d, one);
        // Only the two contract templates, htdy and htdy2, get a link. The shared row has htbh =
        // HT1 in both datasets, so the line finds its header.
        if (name.startsWith(QLatin1String("htdy")))
            r.setMasterDetail(QStringLiteral("qkhdb_s"), QStringLiteral("qdddb_s"), QStringLiteral("htbh"));
        QCOMPARE(r.paginate()->title(), title);
    }

    // A failed load drops the template loaded before: nothing renders, prints or exports with it.
    void failedLoadDropsThePreviousTemplate()
    {
        fx::writeHomeTemplate(QStringLiteral("zjdy"), QStringLiteral("<p>旧模板</p>"));
        // The section is never closed, so loading this file fails on its syntax.
        fx::writeHomeTemplate(QStringLiteral("yjdy"), QStringLiteral("<p>{{#x}}</p>"));
        Report r;
        r.load(QStringLiteral("zjdy"));
        QCOMPARE(bodyText(r), QStringLiteral("<p>旧模板</p>"));
        QVERIFY_THROWS_EXCEPTION(tv::Error, r.load(QStringLiteral("yjdy")));
        QVERIFY(!r.isLoaded());
        QVERIFY_THROWS_EXCEPTION(tv::Error, r.renderHtml());
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("x.pdf"));
        try {
            r.exportPdf(pdf);
            QFAIL("exported");
        } catch (const tv::Error &e) {
            // The message names yjdy, the template that failed, and not zjdy, which was loaded
            // before it.
            QVERIFY2(e.message().contains(QStringLiteral("yjdy")), qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(pdf));
        QVERIFY_THROWS_EXCEPTION(tv::Error, r.exportJpeg(dir.filePath(QStringLiteral("x.jpg"))));
        // The whole folder must be empty, so a refused export leaves no partial or temporary file
        // under another name either.
        QVERIFY(QDir(dir.path()).isEmpty());

        // Kept instead of thrown: the report refuses with the same message when it is used.
        QString loadMessage;
        // Takes the message of a plain load() on a fresh report, to compare with the one the
        // second report keeps for later.
        try {
            Report once;
            once.load(QStringLiteral("yjdy"));
        } catch (const tv::Error &e) {
            loadMessage = e.message();
        }
        Report kept;
        kept.load(QStringLiteral("zjdy"));
        // Does not throw, yet the good template is dropped and the report goes by the failed one's
        // name.
        kept.loadKeepingError(QStringLiteral("yjdy"));
        QVERIFY(!kept.isLoaded());
        QCOMPARE(kept.templateName(), QStringLiteral("yjdy"));
        try {
            kept.exportPdf(pdf);
            QFAIL("exported");
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), loadMessage);
        }
        QVERIFY(!QFile::exists(pdf));
        // A later load that succeeds clears the kept error, and the same report can be used again.
        kept.loadKeepingError(QStringLiteral("zjdy"));
        QCOMPARE(bodyText(kept), QStringLiteral("<p>旧模板</p>"));
    }
};

// Generates main() with the application object that text layout needs. The test class is declared
// in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestReportRender)
#include "tst_report_render.moc"
