// The income and expense statistics and list over a large book (20,000 and 200,000 lines),
// and the inspection list and reminders over many records (50,000 and 500,000): the first
// rows with their totals as the screens read them through the grid, beside bare statements
// doing the same reads.
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "queries/finance.h"
#include "queries/inspections.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>

namespace {

// Times four screen reads, each through a grid and again through bare statements: income
// statistics, the ledger list, a year's inspections and the reminders. Every benchmark calls
// setUp() first, then takes a filled database from ledger() or inspections() by engine and size,
// and only then enters its loop. The grid side gets its statement from the query builders and
// reads the first rows and a total or row count; the bare side does matching reads inside one
// transaction.
constexpr int kPage = 256; // the rows a list reads first
const QDate kFrom(2023, 1, 1);
// The range covers 731 days while fillLedger() spreads its lines over 730, from 2023-01-01 to
// 2024-12-30, so the date condition keeps every line.
const QDate kTo(2024, 12, 31);
// fillInspections() spreads its rows over 2021 to 2026, so one year is about a sixth of them: some
// 8,333 of 50,000.
constexpr int kYear = 2023;

void fillLedger(const QSqlDatabase &db, int n)
{
    const tv::Engine e = tv::engineOf(db);
    // Every third line is an expense with a negative or zero amount, so a plain sum over both
    // kinds is the balance: i = 4 is an income of 4, i = 6 an expense of -6. There are 50
    // descriptions, and since 3 and 50 have no common factor each occurs with both kinds. The
    // statement is joined from pieces without arg(), so its percent signs stay SQL remainders.
    tv::exec(
        db,
        QStringLiteral("insert into zf_cwb (bz, sm, rq, je, czy, ssqy) select case when i % 3 = 0 then "
                       "'支出' else '收入' end, '说明' || (i % 50), ") +
            tv::dialect::addDays(e, QStringLiteral("'2023-01-01'"), QStringLiteral("i % 730")) +
            QStringLiteral(", case when i % 3 = 0 then -(i % 100) else i % 1000 end, 'admin', '区' || (i % "
                           "5) from ") +
            tvbench::rowSeries(db, n));
    // No transaction is open here, as PostgreSQL's VACUUM requires. The statistics it gathers let
    // the planner see the filled table and not an empty one.
    tv::exec(db, e == tv::Engine::Postgres ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

void fillInspections(const QSqlDatabase &db, int n)
{
    const tv::Engine e = tv::engineOf(db);
    // The month moves on only every seven rows, so each month meets all six years; with i % 12 a
    // year would get just two months. Row 10 is February 2025, unit U10. The year and sfxj both
    // follow the parity of i: all rows of 2021, 2023 and 2025 have 否, those of the other years 是.
    tv::exec(db, QStringLiteral(
                     "insert into zf_xjb (nf, yf, fjbh, fjmc, fkxm, zd1, zd2, zd3, zd4, zd5, zd6, zd7, "
                     "zd8, zd9, sfxj, djh, bzsm, ssqy) select 2021 + i % 6, 1 + (i / 7) % 12, 'U' || (i % "
                     "20000), '房' || (i % 20000), '租户', '否', '否', '否', '否', '否', '否', '否', '否', "
                     "'否', case when i % 2 = 0 then '否' else '是' end, 'HT' || (i % 5000), '', '区' || "
                     "(i % 5) from ") +
                     tvbench::rowSeries(db, n));
    tv::exec(db, e == tv::Engine::Postgres ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

// The fill is called with the database alone, so the line count is fixed beforehand as a template
// argument.
template <int N> void ledgerOf(const QSqlDatabase &db)
{
    fillLedger(db, N);
}
template <int N> void inspectionsOf(const QSqlDatabase &db)
{
    fillInspections(db, N);
}

QSqlDatabase ledger(benchmark::State &state)
{
    const int engine = int(state.range(0));
    // Any size other than 20,000 gets the 200,000-line book, so a new size in the registrations at
    // the end needs its own branch and database name here.
    return state.range(1) == 20000
               ? tvbench::filledDatabase(engine, QStringLiteral("ledger20k"), &ledgerOf<20000>)
               : tvbench::filledDatabase(engine, QStringLiteral("ledger200k"), &ledgerOf<200000>);
}

QSqlDatabase inspections(benchmark::State &state)
{
    const int engine = int(state.range(0));
    // As in ledger(), the second argument only chooses between two fills: whatever is not 50,000
    // gets 500,000 rows.
    return state.range(1) == 50000
               ? tvbench::filledDatabase(engine, QStringLiteral("xj50k"), &inspectionsOf<50000>)
               : tvbench::filledDatabase(engine, QStringLiteral("xj500k"), &inspectionsOf<500000>);
}

// On false the benchmark is already marked as skipped, and the caller must return before it asks
// for a database.
bool setUp(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return false;
    // The login is state shared by the whole program. It is set before the benchmarks ask for
    // RegionLimit::current(), so that no region narrows the lists; the bare statements have no
    // condition on ssqy either.
    tv::login().CurrentUserRegion = tv::kAllRegions;
    return true;
}

// What the screen shows first: the rows in view (the grid reads its first page) and a total.
int firstRows(tv::TGrid &grid, const QString &field)
{
    int n = 0;
    // Reads at most 40 rows, fewer when the list is shorter: of the 50 description groups the
    // first 40. That stays within the first kPage rows.
    for (int r = 0; r < std::min(grid.rowCount(), 40); ++r)
        n += grid.value(r, field).isValid() ? 1 : 0;
    return n;
}

// Runs a query that is already prepared and bound, and steps through all its rows without reading
// a value, so it costs the fetch alone.
int bareRows(QSqlQuery &q)
{
    q.exec();
    int n = 0;
    while (q.next())
        ++n;
    return n;
}

double bareScalar(QSqlQuery &q)
{
    q.exec();
    // No row gives 0, and so does the null that SQL's sum returns over no lines.
    return q.next() ? q.value(0).toDouble() : 0;
}

// An empty kind stands for income and expense together, as the ledger list uses it. The dates go
// in as ISO text, such as 2023-01-01.
tv::queries::LedgerFilter wideFilter(const QString &kind)
{
    tv::queries::LedgerFilter f;
    f.kind = kind;
    f.from = kFrom.toString(Qt::ISODate);
    f.to = kTo.toString(Qt::ISODate);
    return f;
}

// ---- statistics per description ("分类统计", income over two years)

void BM_LedgerStatistics(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = ledger(state);
    tv::TGrid grid;
    tv::GridColumn sum = tv::gridColumn(QStringLiteral("expr1001"), QStringLiteral("金额"));
    // Set before setColumns(), because the list passed there takes a copy of the column.
    sum.footerSum = true;
    grid.setColumns({tv::gridColumn(QStringLiteral("sm"), QStringLiteral("说明")), sum});
    for (auto _ : state) {
        // The statement is set again in every pass, so the query is built and handed to the grid
        // within the timing.
        grid.setStatement(
            tv::queries::ledgerStatistics(db, wideFilter(tv::queries::kIncome), tv::RegionLimit::current()));
        benchmark::DoNotOptimize(firstRows(grid, QStringLiteral("sm")) +
                                 grid.footerAmount(QStringLiteral("expr1001")).cents());
    }
}

void BM_LedgerStatistics_Baseline(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = ledger(state);
    for (auto _ : state) {
        tv::Transaction tr(db);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Preparing happens inside the loop and is timed too. Both ends of the date range are
        // included.
        q.prepare(
            QStringLiteral("select sm, sum(je) from zf_cwb where bz = ? and rq >= ? and rq <= ? group by sm "
                           "order by sm"));
        q.addBindValue(tv::queries::kIncome);
        q.addBindValue(kFrom);
        q.addBindValue(kTo);
        QSqlQuery t(db);
        t.prepare(QStringLiteral("select sum(je) from zf_cwb where bz = ? and rq >= ? and rq <= ?"));
        t.addBindValue(tv::queries::kIncome);
        t.addBindValue(kFrom);
        t.addBindValue(kTo);
        // C++ leaves open which operand of the sum is evaluated first. That does no harm, as each
        // call runs a query object of its own.
        benchmark::DoNotOptimize(bareRows(q) + bareScalar(t));
        tr.commit();
    }
}

// ---- the management list of both kinds over two years, with the balance

void BM_LedgerList(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = ledger(state);
    tv::TGrid grid;
    grid.setColumns({tv::gridColumn(QString(), QStringLiteral("序号")),
                     tv::gridColumn(QStringLiteral("bz"), {}), tv::gridColumn(QStringLiteral("sm"), {}),
                     tv::gridColumn(QStringLiteral("je"), {}), tv::gridColumn(QStringLiteral("rq"), {}),
                     tv::gridColumn(QStringLiteral("ssqy"), {})});
    for (auto _ : state) {
        const tv::queries::LedgerFilter f = wideFilter(QString());
        const tv::ListStatement s = tv::queries::ledgerList(db, f, tv::RegionLimit::current());
        // The total is a statement of its own over the same filter, since the grid reads only part
        // of the list at first. It is turned into a double so that it can join the row count in
        // one result.
        const double total = tv::queries::ledgerTotal(db, f, tv::RegionLimit::current()).toDouble();
        grid.setStatement(s);
        benchmark::DoNotOptimize(firstRows(grid, QStringLiteral("sm")) + total);
    }
}

void BM_LedgerList_Baseline(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = ledger(state);
    for (auto _ : state) {
        tv::Transaction tr(db);
        QSqlQuery c(db), q(db), t(db);
        c.prepare(QStringLiteral("select count(*) from zf_cwb where rq >= ? and rq <= ?"));
        q.setForwardOnly(true);
        // Only the first page is fetched, while the count and the sum go over the whole range, so
        // those two carry most of the growth from 20,000 to 200,000 lines.
        q.prepare(
            QStringLiteral("select iid, bz, sm, je, rq, czy, ssqy from zf_cwb where rq >= ? and rq <= ? "
                           "order by iid limit %1")
                .arg(kPage));
        t.prepare(QStringLiteral("select sum(je) from zf_cwb where bz in (?, ?) and rq >= ? and rq <= ?"));
        // The count and the page have the same two placeholders in the same order, so one loop
        // binds both.
        for (QSqlQuery *x : {&c, &q}) {
            x->addBindValue(kFrom);
            x->addBindValue(kTo);
        }
        // Placeholders are filled by position: the two kinds stand before the dates in this
        // statement.
        t.addBindValue(tv::queries::kIncome);
        t.addBindValue(tv::queries::kExpense);
        t.addBindValue(kFrom);
        t.addBindValue(kTo);
        benchmark::DoNotOptimize(bareScalar(c) + bareRows(q) + bareScalar(t));
        tr.commit();
    }
}

// ---- the inspection list of a year (every month), and the reminders

const QString kInspectionColumns = QStringLiteral(
    "iid, nf, yf, fjbh, fjmc, fkxm, fkdh, zd1, zd2, zd3, zd4, zd5, zd6, zd7, zd8, zd9, xjrq, nextrq, xjy, sfxj, bzsm, "
    "djh, ssqy");

void BM_InspectionList(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = inspections(state);
    tv::TGrid grid;
    grid.setColumns({tv::gridColumn(QStringLiteral("sfxj"), {}), tv::gridColumn(QStringLiteral("nf"), {}),
                     tv::gridColumn(QStringLiteral("yf"), {}), tv::gridColumn(QStringLiteral("fjbh"), {}),
                     tv::gridColumn(QStringLiteral("fjmc"), {})});
    tv::queries::InspectionFilter f;
    // The filter takes the year as text. Its other fields stay at their defaults, to match the
    // baseline's single condition on nf.
    f.year = QString::number(kYear);
    for (auto _ : state) {
        grid.setStatement(tv::queries::inspectionList(db, f, tv::RegionLimit::current()),
                          tv::queries::kInspectionOrder);
        benchmark::DoNotOptimize(firstRows(grid, QStringLiteral("fjbh")) + grid.rowCount());
    }
}

void BM_InspectionList_Baseline(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = inspections(state);
    for (auto _ : state) {
        tv::Transaction tr(db);
        QSqlQuery c(db), q(db);
        c.prepare(QStringLiteral("select count(*) from zf_xjb where nf = ?"));
        c.addBindValue(kYear);
        q.setForwardOnly(true);
        // iid comes last in the order to settle ties, so that the limit cuts off a definite page.
        q.prepare(
            QStringLiteral("select ") + kInspectionColumns +
            QStringLiteral(" from zf_xjb where nf = ? order by nf, yf, fjbh, fjmc, iid limit %1").arg(kPage));
        q.addBindValue(kYear);
        benchmark::DoNotOptimize(bareScalar(c) + bareRows(q));
        tr.commit();
    }
}

void BM_InspectionReminders(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = inspections(state);
    tv::TGrid grid;
    grid.setColumns({tv::gridColumn(QStringLiteral("sfxj"), {}), tv::gridColumn(QStringLiteral("nf"), {}),
                     tv::gridColumn(QStringLiteral("yf"), {}), tv::gridColumn(QStringLiteral("fjbh"), {})});
    for (auto _ : state) {
        grid.setStatement(
            tv::queries::inspectionReminders(db, QDate::currentDate(), tv::RegionLimit::current()),
            tv::queries::kReminderOrder);
        benchmark::DoNotOptimize(firstRows(grid, QStringLiteral("fjbh")) + grid.rowCount());
    }
}

void BM_InspectionReminders_Baseline(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const QSqlDatabase db = inspections(state);
    const QDate today = QDate::currentDate();
    // Keeps the periods up to the current month. With today in March 2025, November 2024 passes by
    // its year and March 2025 by its month, while April 2025 fails. The first condition on nf is
    // needed as well: without it January 2026 would pass by its month alone.
    const QString where = QStringLiteral(" from zf_xjb where sfxj = ? and nf <= ? and (nf < ? or yf <= ?)");
    for (auto _ : state) {
        tv::Transaction tr(db);
        QSqlQuery c(db), q(db);
        c.prepare(QStringLiteral("select count(*)") + where);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("select ") + kInspectionColumns + where +
                  QStringLiteral(" order by djh, fjbh, iid limit %1").arg(kPage));
        // The year is bound twice because each positional placeholder takes one value, and the
        // order must follow the text of where: sfxj, year, year, month.
        for (QSqlQuery *x : {&c, &q}) {
            x->addBindValue(tv::queries::kNo);
            x->addBindValue(today.year());
            x->addBindValue(today.year());
            x->addBindValue(today.month());
        }
        benchmark::DoNotOptimize(bareScalar(c) + bareRows(q));
        tr.commit();
    }
}

// These sizes have to match the ones ledger() and inspections() test for, since the database is
// chosen by comparing the number.
BENCHMARK(BM_LedgerStatistics)->Apply(tvbench::enginesWith<20000, 200000>);
BENCHMARK(BM_LedgerStatistics_Baseline)->Apply(tvbench::enginesWith<20000, 200000>);
BENCHMARK(BM_LedgerList)->Apply(tvbench::enginesWith<20000, 200000>);
BENCHMARK(BM_LedgerList_Baseline)->Apply(tvbench::enginesWith<20000, 200000>);
BENCHMARK(BM_InspectionList)->Apply(tvbench::enginesWith<50000, 500000>);
BENCHMARK(BM_InspectionList_Baseline)->Apply(tvbench::enginesWith<50000, 500000>);
BENCHMARK(BM_InspectionReminders)->Apply(tvbench::enginesWith<50000, 500000>);
BENCHMARK(BM_InspectionReminders_Baseline)->Apply(tvbench::enginesWith<50000, 500000>);

} // namespace

TENVORA_BENCHMARK_WIDGETS_MAIN()
