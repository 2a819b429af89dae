// The charge detail query over 200,000 and 2,000,000 receivable lines: the first rows of the
// grid with its footer sums (count, ysfje, ssje, wsje) as the screen opens it (the last 30
// days by entry date), and with a contract prefix over every date, beside bare statements
// doing the same reads. Deep pages of the list in its order (contract, line): the last page
// and pages in the middle, for the opening 30 days (a small share of the book) and for a range
// that holds nearly every line, beside the bare keyset statements of the same pages. A dunning
// notice run for 100 and 1,000 contracts to PDF (the print tables filled and the report
// written), beside the same notices read and drawn by Qt directly; both check the pages.
#include "core/base/error.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/base/values.h"
#include "core/data/schema.h"
#include "core/grid/grid.h"
#include "queries/data/chargequery.h"
#include "queries/chargequeryscreen.h"
#include "queries/chargeslips.h"
#include "queries/data/slipdata.h"
#include "report/report.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSqlError>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

constexpr int kPage = 256;
const QDate kToday(2024, 12, 31);

// Lines over five years up to kToday, 20 lines per contract per year.
void fillLines(const QSqlDatabase &db, int n, int contracts)
{
    const tv::Engine e = tv::engineOf(db);
    tv::exec(
        db, QStringLiteral(
                "insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fjmc, fylx, nf, yf, jzrq, sfrq, ysfje, ssje, "
                "wsje, sfsk, skfs, czy, ssqy, fkxm, sjhm, bzsm, sfxz) select 'XZ' || i, 'HT' || "
                "(100000 + i % %1), 'U' || (i % %1), '房' || (i % %1), case when i % 4 = 0 then '租金' "
                "when i % 4 = 1 then '物业管理费' when i % 4 = 2 then '电费(商业用电)' else '其它' end, "
                "2020 + (i % 1825) / 365, 1 + ((i % 1825) % 365) / 31, ")
                    .arg(contracts) +
                tv::dialect::addDays(e, QStringLiteral("'2020-01-02'"), QStringLiteral("i % 1825")) +
                QStringLiteral(", null, 100 + i % 50, case when i % 3 = 0 then 0 else 100 + i % 50 end, case "
                               "when i % 3 = 0 then 100 + i % 50 else 0 end, case when i % 3 = 0 then '否' "
                               "else '是' end, '现金', 'admin', '区' || (i % 5), '租户', '13800000000', '', "
                               "false from ") +
                tvbench::rowSeries(db, n));
    tv::exec(db,
             QStringLiteral("insert into zf_htb (djh, htbh, htzt, ssqy, dgfjbh) select 'HT' || (100000 + i), "
                            "'HT' || (100000 + i), '生效', '区' || (i % 5), 'U' || i from ") +
                 tvbench::rowSeries(db, contracts));
    tv::exec(db, e == tv::Engine::Postgres ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

template <int N, int C> void linesOf(const QSqlDatabase &db)
{
    fillLines(db, N, C);
}

QSqlDatabase lines(benchmark::State &state)
{
    const int engine = int(state.range(0));
    return state.range(1) == 200000
               ? tvbench::filledDatabase(engine, QStringLiteral("sfmx200k"), &linesOf<200000, 10000>)
               : tvbench::filledDatabase(engine, QStringLiteral("sfmx2m"), &linesOf<2000000, 100000>);
}

bool setUp(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return false;
    tv::login().CurrentUserRegion = tv::kAllRegions;
    return true;
}

tv::queries::DetailFilter openingFilter()
{
    tv::queries::DetailFilterInput in;
    in.from = kToday.addDays(-30).toString(Qt::ISODate);
    in.to = kToday.toString(Qt::ISODate);
    return tv::queries::parseDetailFilter(in);
}

// A range that holds nearly every line of the book (all but its first month).
tv::queries::DetailFilter wholeBookFilter()
{
    tv::queries::DetailFilterInput in;
    in.from = QStringLiteral("2020-02-01");
    in.to = kToday.toString(Qt::ISODate);
    return tv::queries::parseDetailFilter(in);
}

tv::queries::DetailFilter contractFilter()
{
    tv::queries::DetailFilterInput in;
    in.htbh = QStringLiteral("HT10012");
    return tv::queries::parseDetailFilter(in);
}

int firstRows(tv::TGrid &grid)
{
    int n = 0;
    for (int r = 0; r < std::min(grid.rowCount(), 40); ++r)
        n += grid.value(r, QStringLiteral("zdlsh")).isValid() ? 1 : 0;
    return n;
}

void runQuery(benchmark::State &state, const tv::queries::DetailFilter &f)
{
    const QSqlDatabase db = lines(state);
    tv::TGrid grid;
    grid.setColumns(tv::queries::TFormsfmxcx::gridColumns());
    for (auto _ : state) {
        tv::queries::TFormsfmxcx::applyQuery(&grid, db, f, tv::RegionLimit::current(), {});
        if (!grid.lastError().isEmpty())
            state.SkipWithError(grid.lastError().toStdString().c_str());
        benchmark::DoNotOptimize(firstRows(grid) + grid.footerAmount(QStringLiteral("ysfje")).cents() +
                                 grid.footerAmount(QStringLiteral("ssje")).cents() +
                                 grid.footerAmount(QStringLiteral("wsje")).cents());
    }
    state.counters["rows"] = grid.rowCount();
}

// The same reads as bare statements: one aggregate and the first page.
void runBaseline(benchmark::State &state, const QString &where, const QVariantList &values)
{
    const QSqlDatabase db = lines(state);
    for (auto _ : state) {
        tv::Transaction tr(db);
        QSqlQuery t(db), q(db);
        t.prepare(QStringLiteral("select count(*), sum(ysfje), sum(ssje), sum(wsje) from zf_fjsfmxb ") +
                  where);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("select * from zf_fjsfmxb ") + where +
                  QStringLiteral(" order by htbh, iid limit %1").arg(kPage));
        for (const QVariant &v : values) {
            t.addBindValue(v);
            q.addBindValue(v);
        }
        t.exec();
        double s = t.next() ? t.value(0).toDouble() + t.value(1).toDouble() : 0;
        q.exec();
        while (q.next())
            s += 1;
        benchmark::DoNotOptimize(s);
        tr.commit();
    }
}

void BM_ChargeDetailQuery(benchmark::State &state)
{
    if (setUp(state))
        runQuery(state, openingFilter());
}

void BM_ChargeDetailByContract(benchmark::State &state)
{
    if (setUp(state))
        runQuery(state, contractFilter());
}

void BM_ChargeDetailByContract_Baseline(benchmark::State &state)
{
    if (setUp(state)) {
        // The prefix condition in the form the program sends it (case-blind on each engine's index).
        const tv::Engine e = tv::engineOf(lines(state));
        QString where =
            tv::dialect::forEngine(e, QStringLiteral("where (fjbh is not null or fjmc is not null) and ") +
                                          tv::dialect::like(QStringLiteral("htbh"), QStringLiteral(":htbh")));
        where.replace(QStringLiteral(":htbh"), QStringLiteral("?"));
        runBaseline(state, where, {tv::dialect::prefixPattern(QStringLiteral("HT10012"))});
    }
}

// ---- deep pages of the list in its own order (contract, line)

constexpr int kShown = 40;        // rows on screen
constexpr int kMiddlePages = 100; // pages read one after the other from the middle on

// What the screen shows of rows first.. (every column's text).
void readRows(tv::TGrid &grid, int first)
{
    QAbstractItemModel *m = grid.gridModel(); // the whole list (the view holds a window of it)
    for (int r = first; r < std::min(first + kShown, m->rowCount()); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            benchmark::DoNotOptimize(m->data(m->index(r, c)));
}

// The screen's grid on the filter, counted and summed (as the list is moments after it opened).
void openGrid(tv::TGrid &grid, const QSqlDatabase &db, const tv::queries::DetailFilter &f)
{
    grid.setColumns(tv::queries::TFormsfmxcx::gridColumns());
    tv::queries::TFormsfmxcx::applyQuery(&grid, db, f, tv::RegionLimit::current(), {});
    grid.gridModel()->waitForTotals();
    if (!grid.lastError().isEmpty())
        throw tv::Error(grid.lastError());
}

// The operator goes to the last row (Ctrl+End) of a list whose pages are not read yet.
void runLastPage(benchmark::State &state, const tv::queries::DetailFilter &f)
{
    const QSqlDatabase db = lines(state);
    tv::TGrid grid;
    openGrid(grid, db, f);
    for (auto _ : state) {
        state.PauseTiming();
        grid.setSortKeys({}); // the list's own order again: drops the pages and places read
        state.ResumeTiming();
        const int last = grid.rowCount() - 1;
        grid.setCurrentRowIndex(last);
        readRows(grid, last - kShown + 1);
    }
    if (!grid.lastError().isEmpty())
        state.SkipWithError(grid.lastError().toStdString().c_str());
    state.counters["rows"] = grid.rowCount();
}

// The operator pages down through the middle of the list: each page follows the one read
// before it (the grid reads it by key from that page's last row).
void runMiddlePages(benchmark::State &state, const tv::queries::DetailFilter &f)
{
    const QSqlDatabase db = lines(state);
    tv::TGrid grid;
    openGrid(grid, db, f);
    const int pages = (grid.rowCount() + kPage - 1) / kPage;
    const int middle = pages / 2;
    const int end = std::min(pages - 1, middle + kMiddlePages);
    int page = middle;
    readRows(grid, middle * kPage); // reached once, by the grid's own way there
    for (auto _ : state) {
        if (++page > end) { // back to the middle, the pages read dropped
            state.PauseTiming();
            grid.setSortKeys({});
            page = middle + 1;
            readRows(grid, middle * kPage);
            state.ResumeTiming();
        }
        readRows(grid, page * kPage);
    }
    if (!grid.lastError().isEmpty())
        state.SkipWithError(grid.lastError().toStdString().c_str());
    state.counters["rows"] = grid.rowCount();
}

// The filter's statement as the grid sends it (its condition in the program's own form), with
// named parameters in place.
struct Bare {
    QString select; // "select *, 0 as xz from zf_fjsfmxb where ..."
    tv::Params params;
};

Bare bareOf(const QSqlDatabase &db, const tv::queries::DetailFilter &f)
{
    tv::TGrid grid;
    grid.setColumns(tv::queries::TFormsfmxcx::gridColumns());
    tv::queries::TFormsfmxcx::applyQuery(&grid, db, f, tv::RegionLimit::current(), {});
    return {tv::dialect::forEngine(tv::engineOf(db), grid.gridModel()->statement(false)),
            grid.gridModel()->params()};
}

// A bare statement prepared once, run with the values of `params` (every row read, the first
// kShown of them value by value).
struct BareQuery {
    QSqlQuery q;
    BareQuery(const QSqlDatabase &db, const QString &sql) : q(db)
    {
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw tv::Error(q.lastError().text());
    }
    int run(const tv::Params &params)
    {
        for (const tv::Param &p : params)
            q.bindValue(QLatin1Char(':') + p.first, p.second);
        if (!q.exec())
            throw tv::Error(q.lastError().text());
        const int columns = q.record().count();
        int n = 0;
        while (q.next()) {
            if (n < kShown)
                for (int c = 0; c < columns; ++c)
                    benchmark::DoNotOptimize(q.value(c));
            ++n;
        }
        return n;
    }
};

// The last page bare: the same rows as the grid reads them (its last page, and the page before
// when the rows on screen begin there), backwards from the list's end on the same statement.
void runLastPageBaseline(benchmark::State &state, const tv::queries::DetailFilter &f)
{
    const QSqlDatabase db = lines(state);
    const Bare b = bareOf(db, f);
    const int n = int(
        tv::scalar(db, QStringLiteral("select count(*) from (") + b.select + QStringLiteral(") c"), b.params)
            .toLongLong());
    const int inLast = (n - 1) % kPage + 1;
    BareQuery q(db, b.select + QStringLiteral(" order by htbh desc, iid desc limit %1")
                                   .arg(inLast < kShown ? inLast + kPage : inLast));
    for (auto _ : state)
        benchmark::DoNotOptimize(q.run(b.params));
}

// The middle pages bare: the keyset statement from the last row of the page before, for the
// same pages as the grid reads them.
void runMiddlePagesBaseline(benchmark::State &state, const tv::queries::DetailFilter &f)
{
    const QSqlDatabase db = lines(state);
    const Bare b = bareOf(db, f);
    // The keys of the last row of every page read (set-up only).
    const int n = int(
        tv::scalar(db, QStringLiteral("select count(*) from (") + b.select + QStringLiteral(") c"), b.params)
            .toLongLong());
    const int middle = (n + kPage - 1) / kPage / 2;
    std::vector<std::pair<QVariant, QVariant>> anchors;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("select htbh, iid from (") + b.select +
                  QStringLiteral(") c order by htbh, iid limit %1 offset %2")
                      .arg(std::min(kMiddlePages * kPage, n - (middle + 1) * kPage))
                      .arg(middle * kPage + kPage - 1));
        for (const tv::Param &p : b.params)
            q.bindValue(QLatin1Char(':') + p.first, p.second);
        q.exec();
        for (int i = 0; q.next(); ++i)
            if (i % kPage == 0)
                anchors.emplace_back(q.value(0), q.value(1));
    }
    BareQuery q(db, b.select + QStringLiteral(" and htbh >= :tv_k0 and (htbh > :tv_k0 or iid > :tv_k1) "
                                              "order by htbh, iid limit %1")
                                   .arg(kPage));
    size_t i = 0;
    for (auto _ : state) {
        tv::Params ps = b.params;
        const auto &[htbh, iid] = anchors[i++ % anchors.size()];
        ps.append({QStringLiteral("tv_k0"), htbh});
        ps.append({QStringLiteral("tv_k1"), iid});
        benchmark::DoNotOptimize(q.run(ps));
    }
}

// The opening bare: the reads that choose the form of the date bounds (the range's lines
// counted up to the bound, the largest key), the aggregate on the plain bounds and the first
// page in the form the program sends.
void BM_ChargeDetailQuery_Baseline(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = lines(state);
    const Bare b = bareOf(db, openingFilter());
    const tv::Params range{{QStringLiteral("d1"), kToday.addDays(-30)}, {QStringLiteral("d2"), kToday}};
    BareQuery share(db, QStringLiteral("select count(*) from (select 1 from zf_fjsfmxb where jzrq >= :d1 and "
                                       "jzrq <= :d2 limit %1) c")
                            .arg(tv::queries::kWideDateRange));
    BareQuery largest(db, QStringLiteral("select coalesce(max(iid), 0) from zf_fjsfmxb"));
    BareQuery totals(db, QStringLiteral("select count(*), sum(ysfje), sum(ssje), sum(wsje) from zf_fjsfmxb "
                                        "where (fjbh is not null or fjmc is not null) and jzrq >= :d1 and "
                                        "jzrq <= :d2"));
    BareQuery page(db, b.select + QStringLiteral(" order by htbh, iid limit %1").arg(kPage));
    for (auto _ : state) {
        benchmark::DoNotOptimize(share.run(range) + largest.run({}));
        benchmark::DoNotOptimize(totals.run(range) + page.run(b.params));
    }
}

void BM_ChargeDetailLastPage(benchmark::State &state)
{
    if (setUp(state))
        runLastPage(state, openingFilter());
}
void BM_ChargeDetailLastPage_Baseline(benchmark::State &state)
{
    if (setUp(state))
        runLastPageBaseline(state, openingFilter());
}
void BM_ChargeDetailMiddlePages(benchmark::State &state)
{
    if (setUp(state))
        runMiddlePages(state, openingFilter());
}
void BM_ChargeDetailMiddlePages_Baseline(benchmark::State &state)
{
    if (setUp(state))
        runMiddlePagesBaseline(state, openingFilter());
}
void BM_ChargeDetailWholeBookLastPage(benchmark::State &state)
{
    if (setUp(state))
        runLastPage(state, wholeBookFilter());
}
void BM_ChargeDetailWholeBookLastPage_Baseline(benchmark::State &state)
{
    if (setUp(state))
        runLastPageBaseline(state, wholeBookFilter());
}
void BM_ChargeDetailWholeBookMiddlePages(benchmark::State &state)
{
    if (setUp(state))
        runMiddlePages(state, wholeBookFilter());
}
void BM_ChargeDetailWholeBookMiddlePages_Baseline(benchmark::State &state)
{
    if (setUp(state))
        runMiddlePagesBaseline(state, wholeBookFilter());
}

// ---- the dunning notice run: 100 and 1,000 contracts, three lines each, one owing

template <int Contracts> void fillNotices(const QSqlDatabase &db)
{
    fillLines(db, 3 * Contracts, Contracts);
}

QSqlDatabase noticeBook(benchmark::State &state)
{
    const int engine = int(state.range(0));
    return state.range(1) == 100 ? tvbench::filledDatabase(engine, QStringLiteral("sfmx_notice100"), &fillNotices<100>)
                                 : tvbench::filledDatabase(engine, QStringLiteral("sfmx_notice1000"), &fillNotices<1000>);
}

QSqlDatabase localTables()
{
    static QTemporaryDir dir;
    static QSqlDatabase local;
    if (local.isValid())
        return local;
    local = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sfmx_print"));
    local.setDatabaseName(dir.filePath(QStringLiteral("local.db")));
    local.open();
    tv::schema::ensureLocal(local, QStringLiteral("8"));
    return local;
}

QString pdfFile(const QString &name)
{
    static QTemporaryDir dir;
    return dir.filePath(name);
}

// The pages of a PDF file Qt wrote (its page objects).
int pdfPages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(f.readAll()).count(page));
}

// The notices the book asks for: one per contract owing (each owes on one line).
void checkNotices(benchmark::State &state, const QString &pdf)
{
    const int wanted = int(state.range(1));
    const int pages = pdfPages(pdf);
    if (pages != wanted)
        state.SkipWithError(QStringLiteral("%1 pages, %2 notices wanted").arg(pages).arg(wanted).toStdString().c_str());
    state.counters["pages"] = pages;
}

void BM_DunningNotices(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = noticeBook(state);
    const QSqlDatabase local = localTables();
    const QString pdf = pdfFile(QStringLiteral("notices.pdf"));
    tv::queries::DetailFilter f = tv::queries::parseDetailFilter({});
    for (auto _ : state) {
        tv::queries::fillSlipTables(db, local, tv::queries::SlipDoc::Notice, tv::queries::SlipScope::AllContracts, f,
                                    tv::RegionLimit::current(), {}, QString(), kToday);
        auto r = tv::queries::slipReport(local, tv::queries::SlipDoc::Notice);
        r->exportPdf(pdf);
    }
    checkNotices(state, pdf);
}

// The same notices by the shortest path: the lines owing by the day read in one statement with
// their contract's units, a page per bill of at most six lines, laid out by QTextDocument on the
// notice's paper and margins at the report's 96 dpi and written by QPdfWriter at the report's
// resolution.
void BM_DunningNotices_Baseline(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = noticeBook(state);
    const QString pdf = pdfFile(QStringLiteral("bare.pdf"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "select m.htbh, m.fkxm, m.sjhm, m.zdlsh, m.fjbh, m.fylx, m.ksrq, m.jsrq, m.sl, m.dj, m.ysfje, m.ssje, "
        "coalesce(m.wsje, m.ysfje - m.ssje) as owed, m.bzsm, m.syfs, m.jzrq, h.dgfjbh from zf_fjsfmxb m "
        "left join zf_htb h on h.htbh = m.htbh where m.htbh is not null and coalesce(m.wsje, m.ysfje - m.ssje) > 0 "
        "and (m.nf is null or m.nf <= 0 or m.nf * 12 + m.yf <= ?) order by m.htbh, m.iid"));
    QImage device(1, 1, QImage::Format_RGB32); // the report's 96-dpi layout device
    device.setDotsPerMeterX(3780);
    device.setDotsPerMeterY(3780);
    QFont font(tv::report::fontFamily());
    font.setPointSizeF(8.5);
    const QPageLayout layout(QPageSize(QSizeF(210, 140), QPageSize::Millimeter), QPageLayout::Portrait,
                             QMarginsF(10, 8, 10, 8), QPageLayout::Millimeter);
    const QRectF content = layout.paintRect(QPageLayout::Millimeter);
    const double px = 96 / 25.4;
    const auto money = [](double v) { return QString::number(v, 'f', 2); };
    const auto day = [](const QVariant &v) { return v.isNull() ? QString() : tv::formatDate(tv::toDate(v)); };
    for (auto _ : state) {
        struct Line {
            QStringList cells;
            double owed;
        };
        struct Bill {
            QString htbh, fkxm, sjhm, dgfjbh, zdjh;
            QDate drq;
            QList<Line> lines;
        };
        QList<Bill> bills;
        {
            tv::Transaction tr(db);
            q.addBindValue(kToday.year() * 12 + kToday.month());
            q.exec();
            int inContract = 0;
            while (q.next()) {
                const QString htbh = q.value(0).toString();
                if (bills.isEmpty() || bills.last().htbh != htbh)
                    inContract = 0;
                if (inContract % tv::queries::kLinesPerBill == 0) {
                    Bill b;
                    b.htbh = htbh;
                    b.zdjh = htbh + QLatin1Char('_') + QString::number(inContract / tv::queries::kLinesPerBill + 1);
                    bills.append(b);
                }
                ++inContract;
                Bill &b = bills.last();
                b.fkxm = q.value(1).toString();
                b.sjhm = q.value(2).toString();
                b.dgfjbh = q.value(16).toString();
                b.drq = tv::toDate(q.value(15));
                const QString fylx = q.value(5).toString();
                const QString bzsm = fylx == QStringLiteral("物业管理费")
                                         ? QStringLiteral("月份数:") + QString::number(q.value(14).toDouble(), 'g', 15) +
                                               QLatin1Char(';') + q.value(13).toString()
                                         : q.value(13).toString();
                b.lines.append(Line{{QString::number(b.lines.size() + 1), q.value(4).toString(), fylx, day(q.value(6)),
                                     day(q.value(7)), q.value(8).toString(), q.value(9).toString(),
                                     money(q.value(10).toDouble()), money(q.value(11).toDouble()),
                                     money(q.value(12).toDouble()), bzsm.toHtmlEscaped()},
                                    q.value(12).toDouble()});
            }
            tr.commit();
        }
        QPdfWriter writer(pdf);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(layout.pageSize(), layout.orientation(), QMarginsF()));
        QPainter painter(&writer);
        const double scale = 1200.0 / 96;
        for (int i = 0; i < bills.size(); ++i) {
            const Bill &b = bills[i];
            double total = 0;
            QString rows;
            for (const Line &l : b.lines) {
                total += l.owed;
                rows += QStringLiteral("<tr><td>") + l.cells.join(QStringLiteral("</td><td>")) +
                        QStringLiteral("</td></tr>");
            }
            QTextDocument doc;
            doc.documentLayout()->setPaintDevice(&device);
            doc.setDefaultFont(font);
            doc.setUseDesignMetrics(true);
            doc.setDocumentMargin(0);
            doc.setTextWidth(content.width() * px);
            doc.setHtml(
                QStringLiteral(
                    "<h3 align=\"center\">催 款 通 知 单</h3><table width=\"100%\" cellpadding=\"1\"><tr><td>合同编号：%1"
                    "</td><td>客户姓名：%2</td><td>电话：%3</td><td align=\"right\">单号：%4</td></tr><tr><td "
                    "colspan=\"3\">房间：%5</td><td align=\"right\">日期：%6</td></tr></table><table width=\"100%\" "
                    "border=\"1\" cellspacing=\"0\" cellpadding=\"1\"><tr><th>序号</th><th>房间编号</th><th>费用名称"
                    "</th><th>起始日期</th><th>结束日期</th><th>数量</th><th>单价</th><th>应收金额</th><th>已收金额"
                    "</th><th>欠费金额</th><th>备注说明</th></tr>%7<tr><td colspan=\"7\" align=\"right\">本单欠费合计"
                    "</td><td colspan=\"4\">￥%8　%9</td></tr></table><p>请于收到本通知后三日内缴清上列欠费，逾期将按"
                    "合同约定处理。</p><table width=\"100%\"><tr><td>经办人：</td><td align=\"right\">管理处（盖章）"
                    "</td></tr></table>")
                    .arg(b.htbh.toHtmlEscaped(), b.fkxm.toHtmlEscaped(), b.sjhm.toHtmlEscaped(), b.zdjh.toHtmlEscaped(),
                         b.dgfjbh.toHtmlEscaped(), tv::formatDate(b.drq), rows, money(total),
                         tv::AmountToChineseCapitals(tv::Money::fromDouble(total))));
            if (i > 0)
                writer.newPage();
            painter.save();
            painter.scale(scale, scale);
            painter.translate(content.left() * px, content.top() * px);
            doc.drawContents(&painter);
            painter.restore();
        }
        painter.end();
    }
    checkNotices(state, pdf);
}

} // namespace

BENCHMARK(BM_ChargeDetailQuery)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailQuery_Baseline)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailByContract)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailByContract_Baseline)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailLastPage)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailLastPage_Baseline)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailMiddlePages)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailMiddlePages_Baseline)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailWholeBookLastPage)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailWholeBookLastPage_Baseline)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailWholeBookMiddlePages)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_ChargeDetailWholeBookMiddlePages_Baseline)->Apply(tvbench::enginesWith<200000, 2000000>);
BENCHMARK(BM_DunningNotices)->Apply(tvbench::enginesWith<100, 1000>);
BENCHMARK(BM_DunningNotices_Baseline)->Apply(tvbench::enginesWith<100, 1000>);

TENVORA_BENCHMARK_WIDGETS_MAIN()
