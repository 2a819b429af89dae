// Printing a contract: the print tables by format and variant, the deposit dialog, the PDF of
// both built-in templates read back as text, and the picture export's file name.
#include "support/contractscreens.h"
#include "support/estate.h"

#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/grid/gridexport.h"
#include "core/ui/ui.h"
#include "leasing/contracteditor.h"
#include "leasing/contractprint.h"
#include "report/report.h"
#include "support/modal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QApplication>

using namespace tv;
using namespace tv::leasing;
using tvtest::Estate;

namespace {
const QString kNo1 = QStringLiteral("HT240301001001");

// kNo1 saved on A-101 (two items) and A-102 (none), both staged for the print.
void savedAndStaged(Estate &e)
{
    e.addFee(kNo1, kNo1, QStringLiteral("租金"), 10000);
    ContractForm f = e.form();
    QCOMPARE(e.save(f, {QStringLiteral("A-101"), QStringLiteral("A-102")}), SaveResult::Added);
    for (const char *item : {"空调", "书桌"})
        exec(e.db,
             QStringLiteral(
                 "insert into zf_fjwpb (fjbh, wpmc, wpgg, dw, sl, dj, je) values ('A-101', :m, '标准', "
                 "'台', 1, 1500, 1500)"),
             {{QStringLiteral("m"), QString::fromUtf8(item)}});
    e.stage({QStringLiteral("A-101"), QStringLiteral("A-102")}, kNo1, kNo1);
}

// Copies the form's fields as they are, still as entered, so that converting and checking them is
// left to fillPrintTables. Of the zje entries only the first is taken. The deposit is not among
// the fields: it comes from PrintSettings.
ContractPrint printOf(const ContractForm &f)
{
    ContractPrint p;
    p.htbh = f.htbh;
    p.djh = f.djh;
    p.drq = f.drq;
    p.khxm = f.khxm;
    p.ksrq = f.ksrq;
    p.jsrq = f.jsrq;
    p.htzt = f.htzt;
    p.ssqy = f.ssqy;
    p.yfs = f.yfs;
    p.yzj = f.yzj;
    p.zje = f.zje[0];
    p.htzje = f.htzje;
    return p;
}

// The values stand in the order of the members: lessor, use, deposit. The deposit of 3000 is what
// gets printed when none has been collected.
PrintSettings settings()
{
    return {QStringLiteral("宏达物业管理有限公司"), QStringLiteral("办公"), QStringLiteral("3000")};
}

// Reads one column of the print header. A column name cannot be bound as a parameter, so it is put
// into the statement's text; pass only fixed names from the code. A null column comes back as an
// empty string.
QString header(Estate &e, const char *column)
{
    return scalar(e.local, QStringLiteral("select %1 from zf_htdyb").arg(QString::fromLatin1(column)))
        .toString();
}
} // namespace

// Two databases take part. The contract and its units are in e.db; fillPrintTables turns them,
// with the entered fields and the settings, into one header row in zf_htdyb and the item lines in
// zf_htwpbdy, both in e.local. loadContractReport then builds the pages from e.local. The tests
// follow this order: first the tables, then the dialog that supplies the settings, then the
// finished PDF.
class TestContractPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void init() { tvtest::answerYesAndForgetMessages(); }
    void cleanup() { tvtest::restorePromptsAndBrowser(); }

    void printTablesByVariant_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("forPrint");
        QTest::addColumn<QString>("jedx");
        QTest::addColumn<QString>("zje");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("number"); // the contract number field at the print
        // The empty string is the line of A-102, which has no items. Only format two leaves it
        // out, and only for the print, not for the export.
        const QStringList staged{QStringLiteral("空调"), QStringLiteral("书桌"), QString()};
        const QStringList let{QStringLiteral("空调"), QStringLiteral("书桌")};
        // Four variants for each of two numbers give eight rows. The suffix keeps the row names
        // apart when the number has been changed.
        for (const QString &number : {kNo1, QStringLiteral("ZL-2024-007")}) {
            const QString renamed = number == kNo1 ? QString() : QStringLiteral(", number changed");
            // Returns a byte array because newRow takes a C string. The temporary lives until the
            // end of the whole statement, so the pointer from constData() stays valid during the
            // call.
            const auto row = [&](const char *name) { return (QString::fromUtf8(name) + renamed).toUtf8(); };
            // Format one prints the monthly rent in words, 10000 as 壹万元整, and leaves zje empty.
            // Format two prints the total, 12 * 10000 = 120000, as 壹拾贰万元整.
            QTest::newRow(row("format one print: monthly rent").constData()) << 1 << true << "壹万元整"
                                                                 << "" << staged << number;
            QTest::newRow(row("format one export").constData()) << 1 << false << "壹万元整"
                                                    << "" << staged << number;
            QTest::newRow(row("format two print: total, stored units, no placeholder").constData())
                << 2 << true << "壹拾贰万元整"
                << "120000" << let << number;
            QTest::newRow(row("format two export").constData()) << 2 << false << "壹拾贰万元整"
                                                    << "120000" << staged << number;
        }
    }
    void printTablesByVariant()
    {
        QFETCH(int, format);
        QFETCH(bool, forPrint);
        QFETCH(QString, jedx);
        QFETCH(QString, zje);
        QFETCH(QStringList, items);
        QFETCH(QString, number);
        Estate e;
        savedAndStaged(e);
        // The checks inside savedAndStaged end only that helper. Without this the test would go on
        // with a contract that was never saved.
        if (QTest::currentTestFailed())
            return;
        // The units were staged under the stored number; the operator may have typed another
        // since: the print still finds the contract's units.
        ContractPrint p = printOf(e.form());
        // Only htbh changes. djh keeps the stored value, which leaves a way to the staged units.
        p.htbh = number;
        fillPrintTables(e.db, e.local, p, ContractFormat(format), forPrint, settings());
        QCOMPARE(scalar(e.local, QStringLiteral("select count(*) from zf_htdyb")).toInt(), 1);
        QCOMPARE(header(e, "jedx"), jedx);
        // An empty zje must stay empty and not turn into 0. A filled one is formatted first, so
        // the way the column stores 120000 does not matter.
        QCOMPARE(header(e, "zje").isEmpty()
                     ? QString()
                     : formatAmount(tvtest::amount(scalar(e.local, QStringLiteral("select zje from zf_htdyb")))),
                 zje);
        // The region comes first, then number and name of each unit, run together without a
        // separator: "A-101 房A-101" followed by "A-102 房A-102".
        QCOMPARE(header(e, "ssqyfjmc"), QStringLiteral("东区 A-101 房A-101A-102 房A-102"));
        QCOMPARE(scalar(e.local, QStringLiteral("select fjmj from zf_htdyb")).toDouble(), 100.0);
        QCOMPARE(header(e, "czfmc"), settings().lessor);
        QCOMPARE(header(e, "fjyc"), settings().use);
        QCOMPARE(tvtest::amount(scalar(e.local, QStringLiteral("select yjje from zf_htdyb"))),
                 3000_yuan); // none collected
        // Ordered by iid, because the printed order of the items counts as well as their names.
        Query q(e.local, QStringLiteral("select wpmc, je from zf_htwpbdy order by iid"));
        q.exec();
        QStringList got;
        while (q.next())
            got << q.str(0);
        QCOMPARE(got, items);
        // The item lines carry the number as typed, not the one the units were staged under.
        QCOMPARE(scalar(e.local, QStringLiteral("select count(*) from zf_htwpbdy where htbh <> :h"),
                        {{QStringLiteral("h"), number}})
                     .toInt(),
                 0);
        // A second print replaces the first.
        fillPrintTables(e.db, e.local, p, ContractFormat(format), forPrint, settings());
        // The count stays that of one print; if the old lines were kept, three would have become
        // six.
        QCOMPARE(scalar(e.local, QStringLiteral("select count(*) from zf_htwpbdy")).toInt(), items.size());
    }

    void aFieldThatDoesNotConvertChangesNoTable()
    {
        Estate e;
        savedAndStaged(e);
        // A good print comes first, so that there is something to lose: two items of A-101 and the
        // empty line of A-102, three in all.
        fillPrintTables(e.db, e.local, printOf(e.form()), ContractFormat::One, true, settings());
        ContractPrint bad = printOf(e.form());
        // February has no 30th, so the date cannot be converted even though it has the right form.
        bad.jsrq = QStringLiteral("2025-02-30");
        QVERIFY_THROWS_EXCEPTION(Error,
                                 fillPrintTables(e.db, e.local, bad, ContractFormat::One, true, settings()));
        PrintSettings noDeposit = settings();
        noDeposit.deposit = QStringLiteral("abc");
        QVERIFY_THROWS_EXCEPTION(
            Error, fillPrintTables(e.db, e.local, printOf(e.form()), ContractFormat::One, true, noDeposit));
        // Still the three lines of the first print. Conversion must therefore come before the old
        // lines are deleted; the other way round, a bad field would leave the table empty.
        QCOMPARE(scalar(e.local, QStringLiteral("select count(*) from zf_htwpbdy")).toInt(), 3);
    }

    // From the editor, with no deposit collected: the dialog offers the deposit of the contract
    // being printed, never an amount typed for an earlier contract; what is confirmed there is
    // printed (also zero) and kept in the settings; cancelling writes nothing. (A collected
    // deposit, which skips the dialog, is tested where deposits are collected.)
    void depositDialog_data()
    {
        QTest::addColumn<QString>("depositField"); // the editor's 押金金额
        QTest::addColumn<QString>("typed");        // typed over the offer; empty: the offer kept
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<double>("yjje"); // -1: nothing printed
        // Zero is an amount like any other here. If it were taken for "nothing entered", the 5000
        // offered would be printed instead.
        QTest::newRow("the contract's deposit offered, the typed amount printed, also zero")
            << "5000" << "0" << true << "5000" << 0.0;
        QTest::newRow("the contract's deposit offered and printed") << "5000" << "" << true << "5000" << 5000.0;
        QTest::newRow("a contract without a deposit prints none after one with")
            << "0" << "" << true << "0" << 0.0;
        QTest::newRow("an empty deposit field offers 0") << "" << "" << true << "0" << 0.0;
        QTest::newRow("cancelled: nothing") << "5000" << "0" << false << "5000" << -1.0;
    }
    void depositDialog()
    {
        QFETCH(QString, depositField);
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(QString, offered);
        QFETCH(double, yjje);
        Estate e;
        savedAndStaged(e);
        // An earlier print of another contract confirmed 20000.
        GlobalSettings->strjyjje = QStringLiteral("20000");
        TFormxzht editor(e.db, e.local, false);
        editor.iniClick();
        QVERIFY(editor.editContract(kNo1));
        QCOMPARE(editor.Edit27->text(), QStringLiteral("5000"));
        // The field is changed after loading and not saved, so the dialog must take its offer from
        // the editor and not from the stored 5000.
        editor.Edit27->setText(depositField);
        QList<QUrl> opened;
        // Collects the addresses instead of opening them. The lambda refers to the local list;
        // cleanup() restores the opener after the test.
        setUrlOpener([&](const QUrl &u) { opened << u; });
        // The dialog is answered when it shows; the watch ends with the test.
        QString offer;
        // Has to exist before printContract, which waits in the dialog until a button is clicked.
        // The offer is read before anything is typed over it.
        tvtest::DepositDialogWatch watch([&](TFormhttsxx *d) {
            offer = d->Edit2->text();
            if (!typed.isEmpty())
                d->Edit2->setText(typed);
            d->Edit1->setText(QStringLiteral("仓储"));
            (confirm ? d->BitBtn1 : d->BitBtn2)->click();
        });
        const QString written = editor.printContract(ContractFormat::Two, true);
        QCOMPARE(watch.shown(), 1);
        QCOMPARE(offer, offered);
        // A negative amount marks the cancelled row: no path is returned, no header row written,
        // the kept deposit remains 20000 and no message appears. The checks below need a printed
        // contract, hence the early return.
        if (yjje < 0) {
            QVERIFY(written.isEmpty());
            QCOMPARE(scalar(e.local, QStringLiteral("select count(*) from zf_htdyb")).toInt(), 0);
            QCOMPARE(GlobalSettings->strjyjje, QStringLiteral("20000"));
            QVERIFY(ui::shownMessages().isEmpty());
            return;
        }
        QCOMPARE(tvtest::amount(scalar(e.local, QStringLiteral("select yjje from zf_htdyb"))), Money::fromDouble(yjje));
        QVERIFY(QFileInfo(written).isFile());
        // The name is made of the contract number, an underscore and the number of the format,
        // here 2.
        QCOMPARE(QFileInfo(written).fileName(), kNo1 + QStringLiteral("_2.jpg"));
        QCOMPARE(opened.size(), 1);
        // The setting is kept as text. Comparing it as Money accepts 5000 in whatever form it was
        // written.
        QCOMPARE(Money::parse(GlobalSettings->strjyjje), Money::fromDouble(yjje));
        QCOMPARE(header(e, "fjyc"), QStringLiteral("仓储"));
    }

    void pictureNameIsOneSafeFile_data()
    {
        QTest::addColumn<QString>("htbh");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "HT001"
                               << "HT001_1.jpg";
        // Both slashes become underscores and so does the leading dot: ../HT/001 turns into
        // _._HT_001, and _1.jpg is added for format one.
        QTest::newRow("folder parts stay in the name") << "../HT/001"
                                                       << "_._HT_001_1.jpg";
        // The C++ text stands for C:\x. Colon and backslash are each replaced, which gives two
        // underscores in a row.
        QTest::newRow("windows separators and colon") << "C:\\x"
                                                      << "C__x_1.jpg";
        // Blanks alone count as no number, and a fixed word takes its place so that the file still
        // has a proper name.
        QTest::newRow("empty") << "  "
                               << "合同_1.jpg";
    }
    void pictureNameIsOneSafeFile()
    {
        QFETCH(QString, htbh);
        QFETCH(QString, name);
        // Must be there before the path is asked for, as the export folder is expected below its
        // directory.
        tvtest::TestHome home;
        const QString path = contractPicturePath(htbh, ContractFormat::One);
        QCOMPARE(QFileInfo(path).fileName(), name);
        // The folder is the same for each row, so nothing in a contract number can lead to another
        // one.
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(home.path()).filePath(QStringLiteral("Exportone")));
    }

    // However long the unit list, the signature block (the parties, their representatives,
    // telephones and the signing date) stands on one page.
    void signatureBlockStaysTogether_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("format one") << 1;
        QTest::newRow("format two") << 2;
    }
    // Lengthens the contract by one unit at a time, so the signature block meets page ends at many
    // different heights. Each round fills the print tables again, exports a PDF and looks for the
    // page with the seal line and the page with the signing date.
    void signatureBlockStaysTogether()
    {
        QFETCH(int, format);
        if (tvtest::currentEngine() != QStringLiteral("sqlite"))
            QSKIP("the layout is the same on every engine");
        Estate e;
        QTemporaryDir tmp;
        const QString outDir = qEnvironmentVariable("TENVORA_TEST_OUTPUT");
        int split = 0;
        QStringList splitAt, units;
        QSet<int> signaturePages;
        // Each unit adds a line to the item table and its number and name to the premises.
        for (int n = 1; n <= 40; ++n) {
            // Padded to three digits, B-001 to B-040, so the unit numbers are all equally long.
            const QString fjbh = QStringLiteral("B-%1").arg(n, 3, 10, QLatin1Char('0'));
            e.addUnit(fjbh, 0);
            units << fjbh;
            // The whole list is staged again in each round, so round n prints n units.
            e.stage(units, kNo1, kNo1);
            ContractPrint p = printOf(e.form());
            fillPrintTables(e.db, e.local, p, ContractFormat(format), false, settings());
            report::Report r;
            loadContractReport(r, e.local, ContractFormat(format));
            const QString pdf = QDir(outDir.isEmpty() ? tmp.path() : outDir)
                                    .filePath(QStringLiteral("htdy%1-units%2.pdf").arg(format).arg(n));
            r.exportPdf(pdf);
            int signedOn = 0, datedOn = 0;
            // Each page is read by itself, with -f and -l set to the same number. The text of the
            // whole file at once would not show on which page a line stands.
            for (int page = 1; page <= r.pageCount(); ++page) {
                QProcess t;
                t.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                      QString::number(page), pdf, QStringLiteral("-")});
                if (!t.waitForStarted())
                    QSKIP("pdftotext is not installed");
                QVERIFY(t.waitForFinished());
                const QString text = QString::fromUtf8(t.readAllStandardOutput());
                if (text.contains(QStringLiteral("甲方（盖章）")))
                    signedOn = page;
                if (text.contains(QStringLiteral("签订日期")))
                    datedOn = page;
            }
            // If neither text were found, both page numbers would be 0 and the comparison below
            // would take them as being together.
            QVERIFY(signedOn > 0);
            signaturePages.insert(signedOn);
            // Splits are collected and not reported at once, so a failure lists all the unit
            // counts that cause one.
            if (signedOn != datedOn) {
                ++split;
                splitAt << QString::number(n);
            }
            // Without an output folder each file is removed as soon as it has been read; with one
            // they stay there to be looked at.
            if (outDir.isEmpty())
                QFile::remove(pdf);
        }
        QVERIFY2(split == 0, qPrintable(QStringLiteral("split with %1 units").arg(splitAt.join(u','))));
        // The lists grew the contract over page ends.
        QVERIFY(signaturePages.size() >= 3);
    }

    // Both built-in templates laid out on A4 with the contract's words, read back from the PDF.
    void pdfReadsBack_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("words");
        // These must appear in both formats. 叁仟元整 is the deposit of 3000 from settings(), written
        // in words; the dates are the first and last day of the lease.
        const QStringList common{QStringLiteral("宏达物业管理有限公司"),
                                 QStringLiteral("张三"),
                                 QStringLiteral("A-101 房A-101A-102 房A-102"),
                                 QStringLiteral("空调"),
                                 QStringLiteral("2024-03-15"),
                                 QStringLiteral("2025-03-14"),
                                 QStringLiteral("叁仟元整"),
                                 QStringLiteral("甲方（盖章）"),
                                 QStringLiteral("乙方（签字）")};
        // What sets the formats apart is the amount: the monthly rent in format one and the total
        // of 120000 in format two, each in words and in figures.
        QTest::newRow("format one") << 1
                                    << (common +
                                        QStringList{QStringLiteral("壹万元整"), QStringLiteral("10000.00")});
        QTest::newRow("format two") << 2
                                    << (common + QStringList{QStringLiteral("壹拾贰万元整"),
                                                             QStringLiteral("120000.00")});
    }
    void pdfReadsBack()
    {
        QFETCH(int, format);
        QFETCH(QStringList, words);
        Estate e;
        savedAndStaged(e);
        fillPrintTables(e.db, e.local, printOf(e.form()), ContractFormat(format), false, settings());
        report::Report r;
        loadContractReport(r, e.local, ContractFormat(format));
        QVERIFY(r.pageCount() >= 1);
        const QString outDir = qEnvironmentVariable("TENVORA_TEST_OUTPUT");
        QTemporaryDir tmp;
        // The engine's name is part of the file name, so runs on several engines do not overwrite
        // each other in a shared output folder.
        const QString pdf =
            QDir(outDir.isEmpty() ? tmp.path() : outDir)
                .filePath(QStringLiteral("htdy%1-%2.pdf").arg(format).arg(tvtest::currentEngine()));
        r.exportPdf(pdf);
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!p.waitForStarted())
            QSKIP("pdftotext is not installed");
        QVERIFY(p.waitForFinished());
        // The -layout option fills gaps with blanks and line breaks. simplified() reduces each run
        // of them to one blank, so the expected words can be written with single ones.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
        for (const QString &w : words)
            QVERIFY2(text.contains(w), qPrintable(w + QStringLiteral(" not in: ") + text.left(600)));
        QProcess fonts;
        fonts.start(QStringLiteral("pdffonts"), {pdf});
        // Without pdffonts only this check is left out and the test goes on, whereas a missing
        // pdftotext skips the test, because nothing could be read back.
        if (fonts.waitForStarted() && fonts.waitForFinished()) {
            const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
            // The Chinese text needs a font that has its characters, so the list must name the
            // WenQuanYi family.
            QVERIFY2(list.contains(QStringLiteral("WenQuanYi")) && list.contains(QStringLiteral(" yes ")),
                     qPrintable(list));
        }
        // A4 portrait.
        QCOMPARE(r.pageLayout().pageSize().id(), QPageSize::A4);
    }
};

// QTEST_MAIN brings the application object, which the editor, its dialogs and the report's fonts
// need before a test runs.
QTEST_MAIN(TestContractPrint)
#include "tst_contractprint.moc"
