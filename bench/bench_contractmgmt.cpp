// Contract management: the search of the contract list and each charge page of a contract with
// its totals, on 2,000 contracts with 200,000 lines and on 20,000 contracts with 2,000,000
// lines, beside the same reads as bare prepared statements; and a three-page contract
// rendered to PDF beside Qt's own text document printed to the same PDF writer.
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "leasing/data/contractmgmt.h"
#include "leasing/contractprint.h"
#include "leasing/showlist.h"
#include "report/report.h"
#include "support/benchdb.h"

#include <QPdfWriter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

// The same constant sets how many lines are made and, as the divisor of the row number, which
// contract each line goes to, so the two uses must stay in step.
constexpr int kLinesPerContract = 100;
// Picked by row number modulo 10, so the array must hold ten entries. Rent has four of them, so
// any hundred consecutive lines hold 40 rent lines and 10 of each other type.
const char *const kFeeTypes[] = {"租金",           "租金",           "租金",       "租金",   "押金",
                                 "电费(商业用电)", "水费(生活用水)", "物业管理费", "暖气费", "其它"};

// Bare inserts from a row series in one transaction: contracts C000000.. signed over ten years,
// a third of them ended, and their lines spread over the fee types.
template <int Contracts> void fill(const QSqlDatabase &db)
{
    tv::Transaction tx(db);
    const bool pg = tv::isPostgres(db);
    // The largest offset is 3649 days, which gives 2024-12-28. The smaller book has too few rows
    // to use the whole span and ends in 2020.
    const QString date = pg ? QStringLiteral("(date '2015-01-01' + (i % 3650))")
                            : QStringLiteral("date('2015-01-01', '+' || (i % 3650) || ' days')");
    // Both forms give six digits: 42 becomes 000042. The SQLite form keeps the last six characters
    // of '0000042', and five zeros in front are enough even for a one-digit number.
    const QString pad =
        pg ? QStringLiteral("lpad(i::text, 6, '0')") : QStringLiteral("substr('00000' || i, -6)");
    // Customer, state and region all derive from i, so they are tied together: 客户1 has only odd i
    // and is therefore in 西区. The three-argument arg() fills its places in one pass, so the SQL
    // inserted for one of them is not searched for further markers.
    tv::exec(db, QStringLiteral(
                     "insert into zf_htb (djh, htbh, drq, htzt, khxm, ssqy, yzj, htzje) select "
                     "'D' || %1, 'C' || %1, %2, case when i % 3 = 0 then '终止' else '生效' end, "
                     "'客户' || (i % 500), case when i % 2 = 0 then '东区' else '西区' end, 1000, 12000 "
                     "from %3")
                     .arg(pad, date, tvbench::rowSeries(db, Contracts)));
    // Builds one SQL case expression out of the array, so row 14 gets entry 4, 押金. The numbers 0
    // to 9 cover every remainder of a row number, so no line is left without a type.
    QString types = QStringLiteral("case i % 10");
    for (int t = 0; t < 10; ++t)
        types += QStringLiteral(" when %1 then '%2'").arg(t).arg(QString::fromUtf8(kFeeTypes[t]));
    types += QStringLiteral(" end");
    const QString cpad = pg ? QStringLiteral("lpad((i / %1)::text, 6, '0')").arg(kLinesPerContract)
                            : QStringLiteral("substr('00000' || (i / %1), -6)").arg(kLinesPerContract);
    // Even rows are paid in full and odd rows not at all, so ysfje equals ssje plus wsje on each
    // line. As the fee type also follows i, deposit lines (remainder 4) are all paid and those
    // with remainder 5 are all open.
    tv::exec(db, QStringLiteral(
                     "insert into zf_fjsfmxb (zdlsh, htbh, fylx, nf, yf, ysfje, ssje, wsje, sfsk) "
                     "select 'XZ' || i, 'C' || %1, %2, 2015 + i % 10, 1 + i % 12, 100, "
                     "case when i % 2 = 0 then 100 else 0 end, case when i % 2 = 0 then 0 else 100 end, "
                     "case when i % 2 = 0 then '是' else '否' end from %3")
                     .arg(cpad, types, tvbench::rowSeries(db, Contracts * kLinesPerContract)));
    tx.commit();
    // Run after the commit, so that the planner has statistics of the full tables before anything
    // is timed.
    QSqlQuery(db).exec(QStringLiteral("analyze"));
}

QSqlDatabase fixture(benchmark::State &state)
{
    // The first benchmark argument is the engine, the second the number of contracts. Any size
    // other than 2000 gets the larger book, so registering a new size needs a branch and a
    // database name of its own here.
    const int engine = int(state.range(0));
    return state.range(1) == 2000 ? tvbench::filledDatabase(engine, QStringLiteral("htcx2k"), fill<2000>)
                                  : tvbench::filledDatabase(engine, QStringLiteral("htcx20k"), fill<20000>);
}

tv::leasing::ContractFilter searchFilter()
{
    // The values are chosen against the filled rows. Row 1010, for example, is 客户10, in force, in
    // 东区 and dated 2017-10-07. 客户1 itself has no row in 东区, so hits depend on the name being
    // matched in part.
    tv::leasing::ContractFilter f;
    f.khxm = QStringLiteral("客户1");
    f.status = QStringLiteral("生效");
    f.region = QStringLiteral("东区");
    f.from = QStringLiteral("2016-01-01");
    f.to = QStringLiteral("2024-12-31");
    return f;
}

// The screen's path: the search statement opened in the grid (first page and row count).
void BM_ContractSearch(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = fixture(state);
    // One grid serves all iterations, so making it is not timed, while each pass replaces the list
    // it shows.
    tv::TGrid grid;
    int rows = 0;
    for (auto _ : state) {
        // Filter and list statement are built anew inside the timed loop, as part of the screen's
        // cost. The baseline builds them once beforehand, so the gap between the two includes this
        // work.
        tv::leasing::showList(&grid, db,
                              tv::leasing::contractList(searchFilter(), tv::RegionLimit{tv::kAllRegions}));
        rows = grid.rowCount();
    }
    // Reported under the same name as in the baseline, so that equal values show both searches
    // found the same rows.
    state.counters["rows"] = rows;
}

// A bare prepared statement in the form the engine runs it, on the same connection.
std::shared_ptr<QSqlQuery> bare(const QSqlDatabase &db, const QString &sql)
{
    auto q = std::make_shared<QSqlQuery>(db);
    // Set before prepare, so the driver knows from the start that rows are read once and need not
    // be kept for going back.
    q->setForwardOnly(true);
    if (!q->prepare(tv::dialect::forEngine(tv::engineOf(db), sql)))
        throw tv::Error(q->lastError().text());
    return q;
}

// The names in the parameters carry no colon, which is added here: a parameter h is bound to the
// placeholder :h.
void bind(QSqlQuery &q, const tv::Params &params)
{
    for (const tv::Param &p : params)
        q.bindValue(QLatin1Char(':') + p.first, p.second);
}

// The same statement's first page in the list's order and its count, as bare prepared statements.
void BM_ContractSearch_Baseline(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = fixture(state);
    const auto l = tv::leasing::contractList(searchFilter(), tv::RegionLimit{tv::kAllRegions});
    const tv::ListStatement s = l.statement(db);
    // The added iid settles the order among rows equal in the list's own order, so the 256 rows of
    // the page are well defined.
    const auto page =
        bare(db, s.text() + QStringLiteral(" order by ") + l.order + QStringLiteral(", iid limit 256"));
    // Shares the from and where part with the page query, so one set of parameters serves both.
    const auto count = bare(db, QStringLiteral("select count(*) ") + s.fromWhere);
    int rows = 0;
    for (auto _ : state) {
        for (QSqlQuery *q : {page.get(), count.get()}) {
            bind(*q, s.params);
            if (!q->exec())
                throw tv::Error(q->lastError().text());
            // Every row is fetched, so the cost of delivering the page is measured and not just
            // its execution. The count query has a single row, whose value becomes the counter.
            while (q->next()) {
                benchmark::DoNotOptimize(q->value(0));
                if (q == count.get())
                    rows = q->value(0).toInt();
            }
        }
    }
    state.counters["rows"] = rows;
}

// Both page benchmarks walk this array and report a fixed 5 as their counter, so a page added here
// must change that number too.
const tv::leasing::ContractPage kPages[] = {
    tv::leasing::ContractPage::Rent, tv::leasing::ContractPage::Deposit, tv::leasing::ContractPage::Utilities,
    tv::leasing::ContractPage::PropertyFees, tv::leasing::ContractPage::Other};

// Every charge page of one contract in the middle of the list: the grid and its totals.
void BM_ContractPages(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = fixture(state);
    // Half the book's size, padded as in the fill: 2,000 contracts give C001000 and 20,000 give
    // C010000.
    const QString htbh = QStringLiteral("C%1").arg(int(state.range(1) / 2), 6, 10, QLatin1Char('0'));
    tv::TGrid grid;
    double total = 0;
    for (auto _ : state) {
        for (const auto page : kPages) {
            tv::leasing::showList(&grid, db, tv::leasing::pageRows(page, htbh));
            // The sum has no meaning of its own; it grows over all iterations and only keeps the
            // results in use, so that the compiler cannot drop the reads.
            total += tv::leasing::pageTotals(db, page, htbh).ysfje.toDouble() + grid.rowCount();
        }
    }
    state.counters["pages"] = 5;
    benchmark::DoNotOptimize(total);
}

void BM_ContractPages_Baseline(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = fixture(state);
    const QString htbh = QStringLiteral("C%1").arg(int(state.range(1) / 2), 6, 10, QLatin1Char('0'));
    // The three statements of a page share one where part and therefore one set of parameters.
    // They are held by shared pointers so that the struct can be copied into the list.
    struct Prepared {
        tv::Params params;
        std::shared_ptr<QSqlQuery> rows, count, sums;
    };
    QList<Prepared> pages;
    for (const auto page : kPages) {
        const auto l = tv::leasing::pageRows(page, htbh);
        const tv::ListStatement s = l.statement(db);
        // Everything is prepared before the loop, which leaves binding, executing and fetching as
        // the timed work. The coalesce turns the null sum of a page without lines into 0.
        pages.append(
            {s.params,
             bare(db, s.text() + QStringLiteral(" order by ") + l.order + QStringLiteral(", iid limit 256")),
             bare(db, QStringLiteral("select count(*) ") + s.fromWhere),
             bare(db, QStringLiteral("select coalesce(sum(ysfje), 0), coalesce(sum(ssje), 0), "
                                     "coalesce(sum(wsje), 0) ") +
                          s.fromWhere)});
    }
    double total = 0;
    for (auto _ : state) {
        for (Prepared &p : pages) {
            for (QSqlQuery *q : {p.rows.get(), p.count.get(), p.sums.get()}) {
                bind(*q, p.params);
                if (!q->exec())
                    throw tv::Error(q->lastError().text());
                while (q->next())
                    total += q->value(0).toDouble();
            }
        }
    }
    state.counters["pages"] = 5;
    benchmark::DoNotOptimize(total);
}

// A contract of three A4 pages: the print tables with enough item lines.
QSqlDatabase printTables()
{
    // The static directory and connection are shared by both PDF benchmarks: the first call builds
    // the tables, later calls find a valid connection and return it at once.
    static QTemporaryDir dir;
    static QSqlDatabase local;
    if (local.isValid())
        return local;
    // A connection name of its own leaves Qt's default connection alone.
    local = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("htcx_print"));
    local.setDatabaseName(dir.filePath(QStringLiteral("local.db")));
    local.open();
    QSqlQuery q(local);
    q.exec(
        QStringLiteral("create table zf_htdyb (iid integer primary key, htbh text, czfmc text, fkxm text, "
                       "ssqyfjmc text, fjmj real, ys real, htksrq text, htjsrq text, yjje real, ksrq text, "
                       "jedx text, yzje real, zje real, fjyc text)"));
    q.exec(
        QStringLiteral("create table zf_htwpbdy (iid integer primary key, htbh text, wpmc text, wpgg text, "
                       "dw text, sl real, dj real, je real, bzsm text)"));
    // The figures agree with each other: 12 months at 10000 make 120000, which jedx repeats in
    // words. The iid is left out, so SQLite assigns it.
    q.exec(QStringLiteral(
        "insert into zf_htdyb (htbh, czfmc, fkxm, ssqyfjmc, fjmj, ys, htksrq, htjsrq, yjje, ksrq, "
        "jedx, yzje, zje, fjyc) values ('HT1', '宏达物业管理有限公司', '张三', '东区 A-101 一号', 80, "
        "12, '2024-03-15', '2025-03-14', 5000, '2024-03-15', '壹拾贰万元整', 10000, 120000, '办公')"));
    // The number of item lines decides how long the contract gets, so changing 70 can change the
    // page count reported.
    for (int i = 0; i < 70; ++i)
        q.exec(
            QStringLiteral("insert into zf_htwpbdy (htbh, wpmc, wpgg, dw, sl, dj, je, bzsm) values ('HT1', "
                           "'办公桌椅%1', '标准', '套', 1, 800, 800, '完好')")
                .arg(i));
    return local;
}

void BM_ContractPdf(benchmark::State &state)
{
    const QSqlDatabase local = printTables();
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        // A new report each time puts loading the data, filling the template and writing the PDF
        // all into the measured time. The file is overwritten on each pass.
        tv::report::Report r;
        tv::leasing::loadContractReport(r, local, tv::leasing::ContractFormat::Two);
        r.exportPdf(dir.filePath(QStringLiteral("htdy2.pdf")));
        pages = r.pageCount();
    }
    state.counters["pages"] = pages;
}

// The filled HTML of the same contract printed by Qt's text document straight to a PDF writer.
void BM_ContractPdf_Baseline(benchmark::State &state)
{
    const QSqlDatabase local = printTables();
    tv::report::Report r;
    tv::leasing::loadContractReport(r, local, tv::leasing::ContractFormat::Two);
    // Filled once outside the loop, so the baseline times only parsing the HTML, laying it out and
    // printing, without reading the tables.
    const QString html = r.renderHtml().join(QString());
    QTemporaryDir dir;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(QStringLiteral("plain.pdf")));
        // Page size and resolution have to be set before printing starts, because the layout is
        // made for them.
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(96);
        QTextDocument doc;
        // Set before the HTML is loaded, for text that names no font itself, and taken from the
        // report's own family to keep the two outputs comparable.
        doc.setDefaultFont(QFont(tv::report::fontFamily(), 10));
        doc.setHtml(html);
        doc.print(&writer);
    }
}

} // namespace

// The registration supplies the engine and size arguments that the fixture reads, with the same
// sizes for a benchmark and its baseline.
BENCHMARK(BM_ContractSearch)->Apply(tvbench::enginesWith<2000, 20000>);
BENCHMARK(BM_ContractSearch_Baseline)->Apply(tvbench::enginesWith<2000, 20000>);
BENCHMARK(BM_ContractPages)->Apply(tvbench::enginesWith<2000, 20000>);
BENCHMARK(BM_ContractPages_Baseline)->Apply(tvbench::enginesWith<2000, 20000>);
// The PDF pair takes no arguments, since it reads only the small local SQLite tables.
BENCHMARK(BM_ContractPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContractPdf_Baseline)->Unit(benchmark::kMillisecond);

// Laying out a text document with fonts needs a Qt GUI application, so a plain main would not do
// here.
TENVORA_BENCHMARK_WIDGETS_MAIN();
