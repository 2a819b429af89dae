// What leaves the report layer: PDF files read back with poppler's tools (text, Chinese
// glyphs, page count, paper and margins), JPEG pages, printing to a printer, and files that
// are replaced only once the new one is complete.
#include "core/base/error.h"
#include "report/report.h"
#include "reportfixtures.h"
#include "support/testdb.h"

#include <QImageReader>
#include <QScopeGuard>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using tv::report::Report;

namespace {

void slipReport(Report &r)
{
    r.setTemplateText(QStringLiteral("zjdy"), fx::kSlip);
    fx::addContracts(r);
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestReportOutput : public QObject {
    Q_OBJECT
    tvtest::TestHome m_home;
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("poppler-utils (pdftotext, pdfinfo) are needed: scripts/deps installs them");
    }
    void cleanup()
    {
        // TENVORA_KEEP_REPORTS=<folder> keeps the files written, to look at them as images.
        const QString keep = qEnvironmentVariable("TENVORA_KEEP_REPORTS");
        if (!keep.isEmpty())
            for (const QString &f : filesIn(m_dir.path()))
                QFile::copy(path(f), keep + QLatin1Char('/') + f);
        for (const QString &f : filesIn(m_dir.path()))
            QFile::remove(path(f));
    }

    // One slip per contract: its page header, Chinese text, amounts and capitals, and the
    // page numbers in the footer; the glyphs are embedded.
    void pdfShowsChineseTextAmountsAndPageNumbers()
    {
        Report r;
        slipReport(r);
        const QString pdf = path(QStringLiteral("slips.pdf"));
        r.exportPdf(pdf);
        QCOMPARE(fx::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
        const QString first = fx::pdfText(pdf, 1, 1);
        for (const char *s : {"合同 HT001 页眉", "租赁收款单", "客户：张三", "写字台 1000.00", "书柜 234.50",
                              "合计 1234.50 元 大写 壹仟贰佰叁拾肆元伍角整", "第 1 页 共 3 页"})
            QVERIFY2(first.contains(QString::fromUtf8(s)), qPrintable(first));
        QVERIFY(!first.contains(QStringLiteral("空调")));
        const QString second = fx::pdfText(pdf, 2, 2);
        for (const char *s :
             {"合同 HT002 页眉", "客户：李四", "空调 80.00", "合计 80.00 元", "第 2 页 共 3 页"})
            QVERIFY2(second.contains(QString::fromUtf8(s)), qPrintable(second));
        QVERIFY(fx::pdfText(pdf, 3, 3).contains(QStringLiteral("第 3 页 共 3 页")));
        const QString fonts = fx::poppler(QStringLiteral("pdffonts"), {pdf});
        QVERIFY2(fonts.contains(QStringLiteral("WenQuanYi")), qPrintable(fonts));
        for (const QString &line : fonts.split(QLatin1Char('\n')).mid(2))
            if (!line.trimmed().isEmpty())
                QVERIFY2(line.contains(QRegularExpression(
                             QStringLiteral("\\syes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"))),
                         qPrintable(fonts)); // emb yes
    }

    // A body longer than a page flows over pages; the table head repeats on each, every line
    // prints once, and the page count agrees with the layer's.
    void longListFlowsOverPages_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("minPages");
        QTest::newRow("one page") << 10 << 1;
        QTest::newRow("several pages") << 150 << 3;
    }
    void longListFlowsOverPages()
    {
        QFETCH(int, lines);
        QFETCH(int, minPages);
        Report r;
        r.setTemplateText(QStringLiteral("list"), fx::longList(QStringLiteral("page-size: A5")));
        r.addRows(QStringLiteral("rows"), fx::numberedRows(lines));
        const QString pdf = path(QStringLiteral("list.pdf"));
        r.exportPdf(pdf);
        const int pages = fx::pdfInfo(pdf, QStringLiteral("Pages")).toInt();
        QCOMPARE(pages, r.pageCount());
        QVERIFY(pages >= minPages);
        QString all = QStringLiteral(" ");
        for (int p = 1; p <= pages; ++p) {
            const QString text = fx::pdfText(pdf, p, p);
            QVERIFY2(text.startsWith(QStringLiteral("序号 品名")), qPrintable(text));
            QVERIFY2(text.endsWith(QStringLiteral("第 %1 页 共 %2 页").arg(p).arg(pages)), qPrintable(text));
            all += text + QLatin1Char(' ');
        }
        for (int i = 1; i <= lines; ++i)
            QCOMPARE(all.count(QStringLiteral(" %1 物品%1 ").arg(i)), 1);
    }

    // Paper size, orientation and margins as the template's block says.
    void pageAsTheTemplateSays_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QSizeF>("points");  // width x height
        QTest::addColumn<QPointF>("textAt"); // left, top margin in points
        QTest::newRow("defaults: A4 portrait") << "" << QSizeF(595.3, 841.9) << QPointF(28.3, 28.3);
        QTest::newRow("A5 landscape")
            << "page-size: A5\norientation: landscape" << QSizeF(595.3, 419.5) << QPointF(28.3, 28.3);
        QTest::newRow("JIS B5, margins trbl")
            << "page-size: JIS-B5\nmargins: 20 10 10 30" << QSizeF(515.9, 728.5) << QPointF(85.0, 56.7);
        QTest::newRow("custom mm") << "page-size: 210x99\nmargins: 5" << QSizeF(595.3, 280.6)
                                   << QPointF(14.2, 14.2);
        QTest::newRow("custom landscape") << "page-size: 100x150\norientation: landscape\nmargins: 8"
                                          << QSizeF(425.2, 283.5) << QPointF(22.7, 22.7);
    }
    void pageAsTheTemplateSays()
    {
        QFETCH(QString, settings);
        QFETCH(QSizeF, points);
        QFETCH(QPointF, textAt);
        Report r;
        r.setTemplateText(QStringLiteral("p"), QStringLiteral("<!--tenvora\n%1\n-->"
                                                              "<p style=\"font-size: 30pt\">甲乙丙</p>")
                                                   .arg(settings));
        const QString pdf = path(QStringLiteral("page.pdf"));
        r.exportPdf(pdf);
        const auto m = QRegularExpression(QStringLiteral("^([0-9.]+) x ([0-9.]+) pts"))
                           .match(fx::pdfInfo(pdf, QStringLiteral("Page size")));
        QVERIFY(m.hasMatch());
        QVERIFY2(qAbs(m.captured(1).toDouble() - points.width()) < 1 &&
                     qAbs(m.captured(2).toDouble() - points.height()) < 1,
                 qPrintable(m.captured(0)));
        // Where the first word sits: at the left margin, a line's leading below the top one.
        const QString box =
            fx::poppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        const auto w =
            QRegularExpression(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"")).match(box);
        QVERIFY2(w.hasMatch(), qPrintable(box));
        QVERIFY2(qAbs(w.captured(1).toDouble() - textAt.x()) < 2, qPrintable(w.captured(0)));
        QVERIFY2(w.captured(2).toDouble() >= textAt.y() - 1 && w.captured(2).toDouble() < textAt.y() + 15,
                 qPrintable(w.captured(0)));
    }

    // JPEG: one image per page, the first under the caller's name, later pages numbered.
    // Files of those names that this export did not write stay as they are: a one-page export
    // as photo.jpg leaves the operator's photo_2.jpg .. photo_4.jpg alone.
    void jpegOnePerPage()
    {
        Report r;
        slipReport(r);
        const QString first = path(QStringLiteral("HT001_1.jpg"));
        const QStringList written = r.exportJpeg(first, 96);
        QCOMPARE(written, (QStringList{first, path(QStringLiteral("HT001_1_2.jpg")),
                                       path(QStringLiteral("HT001_1_3.jpg"))}));
        for (const QString &f : written) {
            QImageReader reader(f);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), QSize(794, 559)); // A5 landscape at 96 dpi
        }
        QCOMPARE(filesIn(m_dir.path()).size(), 3);

        for (int n = 2; n <= 4; ++n)
            fx::writeFile(path(QStringLiteral("photo_%1.jpg").arg(n)), "the operator's own " + QByteArray::number(n));
        Report one;
        one.setTemplateText(QStringLiteral("one"), QStringLiteral("<p>一页</p>"));
        const QString photo = path(QStringLiteral("photo.jpg"));
        QCOMPARE(one.exportJpeg(photo, 50), QStringList{photo});
        QCOMPARE(QImageReader(photo).size(), QSize(413, 585)); // A4 at 50 dpi
        for (int n = 2; n <= 4; ++n)
            QCOMPARE(fx::readFile(path(QStringLiteral("photo_%1.jpg").arg(n))),
                     "the operator's own " + QByteArray::number(n));
        // A shorter export over an earlier one replaces only its own pages.
        QCOMPARE(one.exportJpeg(first, 50), QStringList{first});
        QCOMPARE(filesIn(m_dir.path()).size(), 7);
        QCOMPARE(QImageReader(first).size(), QSize(413, 585));
        QCOMPARE(QImageReader(path(QStringLiteral("HT001_1_2.jpg"))).size(), QSize(794, 559));
    }

    // Exported files are created as the user's umask says, as every other export's are.
    void exportsFollowTheUmask_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("pdf 022") << "m.pdf" << 022 << 0644;
        QTest::newRow("jpeg 022") << "m.jpg" << 022 << 0644;
        QTest::newRow("jpeg pages 022") << "m3.jpg" << 022 << 0644;
        QTest::newRow("pdf 077") << "m.pdf" << 077 << 0600;
        QTest::newRow("jpeg 077") << "m.jpg" << 077 << 0600;
    }
    void exportsFollowTheUmask()
    {
        QFETCH(QString, file);
        QFETCH(int, mask);
        QFETCH(int, mode);
        const mode_t before = ::umask(mode_t(mask));
        const auto restore = qScopeGuard([&] { ::umask(before); });
        Report r;
        if (file == QLatin1String("m3.jpg"))
            slipReport(r);
        else
            r.setTemplateText(QStringLiteral("one"), QStringLiteral("<p>一页</p>"));
        QStringList written;
        if (file.endsWith(QLatin1String(".pdf"))) {
            r.exportPdf(path(file));
            written << path(file);
        } else {
            written = r.exportJpeg(path(file), 50);
        }
        QVERIFY(!written.isEmpty());
        for (const QString &f : std::as_const(written)) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(f).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), mode);
        }
    }

    // An existing file is replaced only by a complete new one: a failing export leaves it as
    // it was, and no temporary file stays behind.
    void existingFileReplacedOnlyWhenComplete_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("pdf") << "out.pdf" << QByteArray("%PDF");
        QTest::newRow("jpeg") << "out.jpg" << QByteArray("\xFF\xD8\xFF");
    }
    void existingFileReplacedOnlyWhenComplete()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, magic);
        const QString target = path(file);
        fx::writeFile(target, "old contents");
        auto run = [&](Report &r) {
            if (file.endsWith(QLatin1String(".pdf")))
                r.exportPdf(target);
            else
                r.exportJpeg(target);
        };
        Report broken;
        broken.setTemplateText(QStringLiteral("zjdy"),
                               QStringLiteral("<!--tenvora\ndatasets: qzjdy_s\n-->x"));
        try {
            run(broken);
            QFAIL("exported");
        } catch (const tv::Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("qzjdy_s")), qPrintable(e.message()));
        }
        QCOMPARE(fx::readFile(target), QByteArray("old contents"));
        QCOMPARE(filesIn(m_dir.path()), QStringList{file});

        Report good;
        good.setTemplateText(QStringLiteral("one"), QStringLiteral("<p>新内容</p>"));
        run(good);
        QVERIFY(fx::readFile(target).startsWith(magic));
        QCOMPARE(filesIn(m_dir.path()), QStringList{file});

        // A folder that does not exist: reported with the path, nothing created.
        const QString nowhere = path(QStringLiteral("nosuch/") + file);
        try {
            run(good);
            Report again;
            again.setTemplateText(QStringLiteral("one"), QStringLiteral("<p>x</p>"));
            if (file.endsWith(QLatin1String(".pdf")))
                again.exportPdf(nowhere);
            else
                again.exportJpeg(nowhere);
            QFAIL("wrote into a missing folder");
        } catch (const tv::Error &e) {
            QVERIFY2(e.message().contains(nowhere), qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("nosuch"))));
    }

    // A number in a table cell stands whole on one line however narrow the template made its
    // column, in the body and in the page header, plain or through the helpers: the other
    // columns give way. Text around it still wraps as it must.
    void amountsNeverWrap_data()
    {
        QTest::addColumn<QString>("cell"); // a cell of the narrow column, as the template writes it
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("printed");
        QTest::newRow("price as stored") << "{{v}}" << QVariant(801.25) << "801.25";
        QTest::newRow("money helper") << "{{#money}}{{v}}{{/money}}" << QVariant(12345678.9) << "12345678.90";
        QTest::newRow("negative") << "{{#money}}{{v}}{{/money}}" << QVariant(-6550.0) << "-6550.00";
        QTest::newRow("with the yuan sign") << "￥{{#money}}{{v}}{{/money}}" << QVariant(801.25) << "￥801.25";
        QTest::newRow("many digits of a price") << "{{v}}" << QVariant(33.3366666666667) << "33.3366666666667";
        QTest::newRow("grouped") << "{{v}}" << QVariant(QStringLiteral("1,234,567.50")) << "1,234,567.50";
        QTest::newRow("grouped through the helper") << "{{#money}}{{v}}{{/money}}"
                                                    << QVariant(QStringLiteral("1,234,567.50")) << "1,234,567.50";
        // Amounts of fourteen whole digits print to the cent, plain or through the helper.
        QTest::newRow("large amount as stored") << "{{v}}" << QVariant(12345678901234.56) << "12345678901234.56";
        QTest::newRow("large amount, helper") << "{{#money}}{{v}}{{/money}}" << QVariant(12345678901234.57)
                                              << "12345678901234.57";
    }
    void amountsNeverWrap()
    {
        QFETCH(QString, cell);
        QFETCH(QVariant, value);
        QFETCH(QString, printed);
        const QString row =
            QStringLiteral("<tr><td width=\"3%\" align=\"right\">%1</td><td width=\"3%\">%1</td>"
                           "<td>一段很长的备注说明文字，一段很长的备注说明文字，一段很长的备注说明文字，"
                           "一段很长的备注说明文字，一段很长的备注说明文字</td></tr>")
                .arg(cell);
        Report r;
        r.setTemplateText(QStringLiteral("narrow"),
                          QStringLiteral("<!--tenvora\npage-size: A5\norientation: landscape\nfont-size: 10\n"
                                         "datasets: rows\neach-page: rows\n-->\n"
                                         "<!--page-header--><table width=\"100%\" border=\"1\">%1</table>"
                                         "<!--/page-header-->\n<table width=\"100%\" border=\"1\">%1</table>\n")
                              .arg(row));
        r.addRows(QStringLiteral("rows"), QList<QVariantMap>{{{QStringLiteral("v"), value}}});
        const QString pdf = path(QStringLiteral("narrow.pdf"));
        r.exportPdf(pdf);
        const QString box =
            fx::poppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        QStringList words;
        static const QRegularExpression wordRe(QStringLiteral("<word [^>]*>([^<]*)</word>"));
        for (auto m = wordRe.globalMatch(box); m.hasNext();)
            words << m.next().captured(1);
        QVERIFY2(!words.isEmpty(), qPrintable(box));
        QCOMPARE(words.count(printed), 4); // two cells in the header, two in the body
        // The long remark still wraps within its column: more than one line of it.
        QVERIFY2(words.count() - 4 >= 4, qPrintable(words.join(u'|')));
    }

    // Printing paints the same pages on the printer (here one writing a PDF file).
    void printsEveryPageOnThePrinter()
    {
        Report r;
        slipReport(r);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = path(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(pdf);
        r.print(&printer);
        QCOMPARE(fx::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
        QVERIFY2(fx::pdfInfo(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("595 x 420")),
                 qPrintable(fx::poppler(QStringLiteral("pdfinfo"), {pdf})));
        QVERIFY(fx::pdfText(pdf, 2, 2).contains(QStringLiteral("客户：李四")));
        // Without a dialog on a machine without printers: said so, not printed silently.
        if (QPrinterInfo::availablePrinters().isEmpty())
            QVERIFY_THROWS_EXCEPTION(tv::Error, r.print(nullptr, false));
    }
};

QTEST_MAIN(TestReportOutput)
#include "tst_report_output.moc"
