// The cashier's itemised receipt and the letting's single-amount receipt as they print: a unit
// with a long name let to a tenant with a long name, the bill staged and settled through the
// program's own paths, the receipts written as PDF and read back with poppler: one page, every
// amount under its label, and the tenant's name whole on one line whatever the unit's name.
#include "support/testdb.h"
#include "support/lettingform.h"

#include "core/admin/data/parameters.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "leasing/data/letting.h"
#include "leasing/receipts.h"
#include "report/report.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using namespace tv::leasing;

namespace {

const QString kArea = QStringLiteral("东区");
const QDate kToday(2024, 6, 10);
const QString kUnitName =
    QStringLiteral("一号楼东侧A座101室、102室、103室、105室连通商铺及二层储藏间、二号楼B座201室至206室整层办公区");
const QString kTenantName = QStringLiteral("杭州市西湖区文三路数码港大厦电子产品经营部二分部");

Operator admin()
{
    return Operator{QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("001"), kAllRegions,
                    {kRightAll}};
}

QString poppler(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The rows of text on a PDF's first page as poppler reads them: the words whose tops stand
// level, left to right, rows top to bottom, each with its right end.
struct PdfRow {
    double top = 0, right = 0;
    QString text;
};
QList<PdfRow> pdfRows(const QString &pdf)
{
    const QString xml = poppler(QStringLiteral("pdftotext"),
                                {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                 QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    struct Word {
        double left, top, right;
        QString text;
    };
    QList<Word> words;
    for (auto m = wordRe.globalMatch(xml); m.hasNext();) {
        const auto w = m.next();
        words << Word{w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3).toDouble(), w.captured(4)};
    }
    std::sort(words.begin(), words.end(), [](const Word &a, const Word &b) {
        return qAbs(a.top - b.top) > 1.5 ? a.top < b.top : a.left < b.left;
    });
    QList<PdfRow> rows;
    for (const Word &w : words) {
        if (rows.isEmpty() || qAbs(rows.last().top - w.top) > 1.5)
            rows << PdfRow{w.top, w.right, {}};
        rows.last().text += w.text;
        rows.last().right = qMax(rows.last().right, w.right);
    }
    return rows;
}

// The page width of a PDF's first page in points.
double pageWidth(const QString &pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s*([0-9.]+) x"))
                       .match(poppler(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

struct Cashier {
    tvtest::TestDataModule dm;
    QSqlDatabase db = dm.db();
    QSqlDatabase local = dm.local();
    qint64 tenant = 0;

    Cashier()
    {
        // The rows the board and the registers hold; no money in them.
        exec(db,
             QStringLiteral(
                 "insert into zf_fjb (fjbh, fjmc, fjlx, fjmj, bjts, ssqy, fjzt, fjydzt, yzjg, rzjg, nzjg, "
                 "dbds, sbds, czlx) values ('A-101', :m, '一号楼', 40, 5, :r, '空闲', '空闲', 1000, 50, 10000, "
                 "10, 20, '月')"),
             {{QStringLiteral("m"), kUnitName}, {QStringLiteral("r"), kArea}});
        tenant = insertReturningId(
            db, QStringLiteral("insert into zf_fkxxb (fkxm, sjhm, sfrz, ssqy) values (:n, '13900000001', '否', :r)"),
            {{QStringLiteral("n"), kTenantName}, {QStringLiteral("r"), kArea}});
        exec(db, QStringLiteral("insert into zf_sfxmb (sfmc, sflx, dj) values ('卫生费', '卫生费', 15)"));
        admin::savePrintSettings(db, {QStringLiteral("西湖物业管理有限公司"), QStringLiteral("电话：0571-88888888"),
                                      QStringLiteral("地址：滨江区江南大道1号"), QStringLiteral("谢谢惠顾"),
                                      QStringLiteral("10"), admin::readPrintSettings(db).read});
    }
    // The unit let for three months: 3000 due, 100 off, 2900 received.
    void let()
    {
        LettingForm f = tvtest::threeMonthLetting(QStringLiteral("A-101"), kUnitName, kArea, kTenantName, tenant);
        saveLetting(db, local, f, {admin(), kToday});
    }
    void stage(const QString &item, const QString &price, const QString &quantity, const QString &amount)
    {
        CashierLineForm f;
        f.item = item;
        f.price = price;
        f.quantity = quantity;
        f.amount = amount;
        addCashierLine(db, local, {QStringLiteral("A-101"), kUnitName, QStringLiteral("一号楼"), kArea, tenant}, f,
                       admin(), kToday);
    }
};

} // namespace

class TestReceiptPages : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Written as PDF (kept in TENVORA_RECEIPT_PDF's folder when set, to be looked at).
    QString writePdf(const report::Report &r, const QString &name)
    {
        const QByteArray keep = qgetenv("TENVORA_RECEIPT_PDF");
        const QString path = (keep.isEmpty() ? m_dir.path() : QString::fromLocal8Bit(keep)) + QLatin1Char('/') +
                             name + QStringLiteral(".pdf");
        r.exportPdf(path);
        return path;
    }

    // The tenant's name stands whole on one row, the unit's name whole in the rows it needs
    // from its label on, mixed with nothing else, and nothing runs into the right margin
    // (10 mm, 28.3 points).
    void checkNames(const QString &pdf)
    {
        const QList<PdfRow> rows = pdfRows(pdf);
        QVERIFY2(!rows.isEmpty(), "pdftotext read nothing");
        QString unit;
        for (const PdfRow &r : rows) {
            if (!unit.isEmpty() && r.text.contains(QStringLiteral("房客姓名:")))
                break;
            if (!unit.isEmpty() || r.text.contains(QStringLiteral("房间名称:")))
                unit += r.text;
        }
        QVERIFY2(unit.endsWith(QStringLiteral("房间名称:") + kUnitName), qPrintable(unit));
        const double right = pageWidth(pdf) - 28.3;
        int tenantRows = 0;
        for (const PdfRow &r : rows) {
            if (r.text.contains(kTenantName.left(3)) || r.text.contains(kTenantName.right(3)))
                ++tenantRows;
            QVERIFY2(r.right <= right + 0.5, qPrintable(QStringLiteral("%1 > %2: ").arg(r.right).arg(right) + r.text));
        }
        QCOMPARE(tenantRows, 1);
        QVERIFY2(rowOf(rows, QStringLiteral("房客姓名:")).contains(QStringLiteral("房客姓名:") + kTenantName),
                 qPrintable(rowOf(rows, QStringLiteral("房客姓名:"))));
    }
    // The text of the row that holds `label`.
    static QString rowOf(const QList<PdfRow> &rows, const QString &label)
    {
        for (const PdfRow &r : rows)
            if (r.text.contains(label))
                return r.text;
        return {};
    }

private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("poppler-utils (pdftotext, pdfinfo) are needed: scripts/deps installs them");
    }

    void itemisedReceiptOfALongName()
    {
        Cashier c;
        c.let();
        c.stage(QStringLiteral("卫生费"), QStringLiteral("15"), QStringLiteral("3"), QStringLiteral("45"));
        const QString due = stagedTotal(c.db, c.local, QStringLiteral("A-101")).toString();
        QCOMPARE(due, QStringLiteral("2945")); // the letting's 2900 received and the fee
        const Receipt r = billReceipt(c.db, c.local, QStringLiteral("A-101"),
                                      {due, QStringLiteral("45"), QStringLiteral("2900")}, QStringLiteral("季度结清"),
                                      QStringLiteral("admin"), false);
        auto rep = itemisedReceipt(r, QDateTime(kToday, QTime(9, 30)));
        QCOMPARE(rep->pageCount(), 1);
        const QString pdf = writePdf(*rep, QStringLiteral("TFormdjdy"));
        QCOMPARE(poppler(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))),
                 true);
        checkNames(pdf);
        const QList<PdfRow> rows = pdfRows(pdf);
        // Every amount under its label: the bill's total due, the discount, what was received.
        QCOMPARE(rowOf(rows, QStringLiteral("应收金额:")),
                 QStringLiteral("应收金额:2945折扣金额:45实收金额:2900"));
        // The rows: the rent line of the letting and the staged fee, each with its amount.
        // The rows: the letting's rent as received and the staged fee; their amounts add up to
        // the total due.
        QCOMPARE(rowOf(rows, QStringLiteral("房租租金")), QStringLiteral("房租租金1000.0032900.000000"));
        QCOMPARE(rowOf(rows, QStringLiteral("卫生费")), QStringLiteral("卫生费15.00345.000000"));

    }

    void lettingReceiptOfALongName()
    {
        Cashier c;
        Receipt r;
        addPrintSettings(c.db, r);
        // As the letting dialog fills it from its fields.
        r.fjbh = QStringLiteral("A-101");
        r.fjmc = kUnitName;
        r.fkxm = kTenantName;
        r.due = QStringLiteral("3000");
        r.discount = QStringLiteral("100");
        r.received = QStringLiteral("2900");
        r.sgdh = QStringLiteral("M-7");
        r.operatorCode = QStringLiteral("admin");
        auto rep = lettingReceipt(r, QDateTime(kToday, QTime(9, 30)));
        QCOMPARE(rep->pageCount(), 1);
        const QString pdf = writePdf(*rep, QStringLiteral("TFormzjdjdy"));
        checkNames(pdf);
        const QList<PdfRow> rows = pdfRows(pdf);
        QCOMPARE(rowOf(rows, QStringLiteral("应收金额:")),
                 QStringLiteral("应收金额:3000折扣金额:100实收金额:2900"));
        QCOMPARE(rowOf(rows, QStringLiteral("收费类型:")), QStringLiteral("收费类型:房屋租金"));
    }
};

QTEST_MAIN(TestReceiptPages)
#include "tst_receiptpages.moc"
