// Datasets read with SQL on the main connection (both engines) and on the local print
// tables: bound parameters, values as text, master-detail by key, and rows read completely
// before anything is shown.
#include "core/base/error.h"
#include "core/data/db.h"
#include "report/report.h"
#include "reportfixtures.h"
#include "support/testdb.h"

#include <QTest>

using tv::report::Report;

class TestReportData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // A statement with bound parameters on the main database: only the rows it selects, in
    // its order, dates as yyyy-MM-dd, amounts as numbers, text escaped.
    void sqlDatasetOnMainDatabase()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Rows for the dataset to read, not money: the report layer lies below the charge store.
        // Amount columns hold whole cents (numeric on PostgreSQL).
        const QString insert =
            QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fkxm, ksrq, ysfje, nf, yf) "
                           "values (:z, :h, :f, :k, :a, 2024, :m)");
        for (auto [z, h, f, m, a] : {std::tuple{"XZ1", "HT1", "O'Brien <甲>", 3, 1200.5},
                                     {"XZ2", "HT2", "乙", 4, 99.0},
                                     {"XZ3", "HT1", "丙 & 丁", 1, 0.1}})
            tv::exec(db, insert,
                     {{QStringLiteral("z"), QString::fromUtf8(z)},
                      {QStringLiteral("h"), QString::fromUtf8(h)},
                      {QStringLiteral("f"), QString::fromUtf8(f)},
                      {QStringLiteral("k"), QDate(2024, m, 1)},
                      {QStringLiteral("a"), a},
                      {QStringLiteral("m"), m}});
        Report r;
        r.setTemplateText(
            QStringLiteral("wyfdy"),
            QStringLiteral("<!--tenvora\ndatasets: qwydy_s\n-->{{#qwydy_s}}[{{zdlsh}} {{fkxm}} {{ksrq}} "
                           "{{ysfje}} {{#money}}{{ysfje}}{{/money}} {{yf}}]{{/qwydy_s}}"));
        r.addDataset(QStringLiteral("qwydy_s"), db,
                     QStringLiteral("select * from zf_fjsfmxb where htbh = :htbh order by yf"),
                     {{QStringLiteral("htbh"), QStringLiteral("HT1")}});
        QCOMPARE(
            r.renderHtml().value(0),
            QStringLiteral("[XZ3 丙 &amp; 丁 2024-01-01 0.1 0.10 1][XZ1 O&#39;Brien &lt;甲&gt; 2024-03-01 "
                           "1200.5 1200.50 3]"));
        // A statement the database refuses is reported with the database's message.
        QVERIFY_THROWS_EXCEPTION(
            tv::DbError, r.addDataset(QStringLiteral("x"), db, QStringLiteral("select * from nosuch")));
    }

    // The local print tables as the slips use them: headers (tb_khb) each with the lines of
    // its bill (tb_mxb by zdjh), one per page. The rows stay as read even when the tables
    // change before the report is shown.
    void localPrintTablesOnePerPage()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase local = dm.local();
        for (auto [zdjh, name, total] : {std::tuple{"D1", "张三", 30.0}, {"D2", "李四", 5.5}})
            tv::exec(local, QStringLiteral("insert into tb_khb (zdjh, fkxm, zje) values (:z, :f, :t)"),
                     {{QStringLiteral("z"), QString::fromUtf8(zdjh)},
                      {QStringLiteral("f"), QString::fromUtf8(name)},
                      {QStringLiteral("t"), total}});
        for (auto [zdjh, item, amount] :
             {std::tuple{"D2", "水费", 5.5}, {"D1", "电费", 10.0}, {"D1", "物业费", 20.0}})
            tv::exec(local, QStringLiteral("insert into tb_mxb (zdjh, fylx, ssje) values (:z, :f, :a)"),
                     {{QStringLiteral("z"), QString::fromUtf8(zdjh)},
                      {QStringLiteral("f"), QString::fromUtf8(item)},
                      {QStringLiteral("a"), amount}});
        Report r;
        r.setTemplateText(QStringLiteral("zhdy"),
                          QStringLiteral("<!--tenvora\neach-page: qkhdb2_s\n"
                                         "datasets: qdddb2_s\n-->{{fkxm}}:{{#qdddb2_s}}{{fylx}}"
                                         "{{#money}}{{ssje}}{{/money}};{{/qdddb2_s}}"
                                         "={{#money}}{{zje}}{{/money}}"));
        r.addDataset(QStringLiteral("qkhdb2_s"), local, QStringLiteral("select * from tb_khb order by zdjh"));
        r.addDataset(QStringLiteral("qdddb2_s"), local,
                     QStringLiteral("select * from tb_mxb order by zdjh, iid"));
        r.setMasterDetail(QStringLiteral("qkhdb2_s"), QStringLiteral("qdddb2_s"), QStringLiteral("zdjh"));
        {
            tv::Transaction tx(local);
            tv::exec(local, QStringLiteral("delete from tb_mxb"));
            tv::exec(local, QStringLiteral("delete from tb_khb"));
            tx.commit();
        }
        QCOMPARE(r.renderHtml(), (QStringList{QStringLiteral("张三:电费10.00;物业费20.00;=30.00"),
                                              QStringLiteral("李四:水费5.50;=5.50")}));
        QCOMPARE(r.pageCount(), 2);
    }
};

QTEST_MAIN(TestReportData)
#include "tst_report_data.moc"
