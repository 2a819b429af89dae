// Tenant searches at 100,000 and 1,000,000 tenants (the picker's pinyin-initials and name
// prefix searches, the register's search by a number and by a name), each through the grid
// beside the same statement bare, and the pinyin initials of 20,000 names.
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/data/logincontext.h"
#include "registry/data/pinyin.h"
#include "registry/data/tenant.h"
#include "support/benchdb.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <functional>
#include <benchmark/benchmark.h>

namespace {

constexpr int kNames = 20000; // distinct names; the tenants repeat them
// The rows read out of each result, in the grid and in the bare statement alike, so both sides
// fetch the same number of values.
constexpr int kShown = 40;

// Built on the first call and kept for the whole run; the table fill and both pinyin benchmarks
// read this one list. The constant seed gives the same names in every run, so times can be
// compared between runs.
QStringList &names()
{
    static QStringList list = [] {
        const QString family = QStringLiteral(
            "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
        const QString given = QStringLiteral(
            "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬鹏辉建国志文斌宇浩凯健俊帆帅旭宁龙林欣晨阳佳琪嘉怡子轩梓涵雨萱");
        QRandomGenerator rng(7);
        QStringList out;
        out.reserve(kNames);
        for (int i = 0; i < kNames; ++i) {
            QString n = family.at(rng.bounded(family.size()));
            // One or two given characters, so a name has two or three in all. Picking with at()
            // works because each character in both strings is a single UTF-16 unit.
            const int len = 1 + rng.bounded(2);
            for (int k = 0; k < len; ++k)
                n += given.at(rng.bounded(given.size()));
            out << n;
        }
        return out;
    }();
    return list;
}

// The names with their pinyin initials in a scratch table, then the tenants set-based.
template <int Tenants> void fill(const QSqlDatabase &db)
{
    // A temporary table is visible only on the connection that created it, so every statement of
    // the fill has to use this `db`.
    tv::exec(db,
             QStringLiteral("create temporary table tv_name (n integer primary key, fkxm text, pyzjh text)"));
    {
        // One transaction for all 20,000 inserts spares a commit for each row. The inner block
        // ends it, and the query with it, before the next transaction begins on the same
        // connection.
        tv::Transaction tr(db);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into tv_name (n, fkxm, pyzjh) values (?, ?, ?)"));
        // n runs from 0 to kNames - 1 without gaps, so the join on `i % kNames` below finds a name
        // for every tenant. Each exec() starts the positional binding over, which lets the three
        // values be added anew in column order.
        for (int i = 0; i < kNames; ++i) {
            q.addBindValue(i);
            q.addBindValue(names().at(i));
            q.addBindValue(tv::registry::GetPinyinInitials(names().at(i)));
            if (!q.exec())
                throw tv::Error(QStringLiteral("fill failed"));
        }
        tr.commit();
    }
    tv::Transaction tr(db);
    // replace() applies to the literal alone, before the joining with +, so the last `%` is
    // written single. Names repeat evenly: 5 tenants for each at 100,000 and 50 at 1,000,000. For
    // i = 150000: sjhm is 13810150000, dhhm is 05712050000 (1050000 % 1000000 = 50000), and fjh is
    // null because i divides by 10.
    tv::exec(db, QStringLiteral("insert into zf_fkxxb (fkxm, pyzjh, sjhm, dhhm, fjh, sfrz, ssqy) "
                                "select t.fkxm, t.pyzjh, '138' || cast(10000000 + i as text), "
                                "'0571' || cast(2000000 + i * 7 %% 1000000 as text), "
                                "case when i %% 10 = 0 then null else 'A-' || cast(i %% 50000 as text) end, "
                                "case when i %% 3 = 0 then '是' else '否' end, "
                                "case when i %% 2 = 0 then '一区' else '二区' end from ")
                         .replace(QStringLiteral("%%"), QStringLiteral("%")) +
                     tvbench::rowSeries(db, Tenants) + QStringLiteral(" join tv_name t on t.n = i % ") +
                     QString::number(kNames));
    tr.commit();
    // The scratch table goes first, as the connection stays in use. The statistics come after the
    // commit: PostgreSQL refuses VACUUM inside a transaction, and the planner needs figures for
    // the filled table to choose its indexes.
    tv::exec(db, QStringLiteral("drop table tv_name"));
    tv::exec(db, tv::isPostgres(db) ? QStringLiteral("vacuum analyze zf_fkxxb") : QStringLiteral("analyze"));
}

// One filled database per engine and size for the whole run.
QSqlDatabase fixture(const benchmark::State &state)
{
    // The row count is a template argument and must be known at compile time, so each size needs
    // its own branch and its own database name. A size registered below 1,000,000 gets the 100,000
    // tenants.
    const int engine = int(state.range(0));
    if (state.range(1) >= 1000000)
        return tvbench::filledDatabase(engine, QStringLiteral("tenants1m"), fill<1000000>,
                                       QStringLiteral("1"));
    return tvbench::filledDatabase(engine, QStringLiteral("tenants100k"), fill<100000>, QStringLiteral("1"));
}

// The statement of a list of tenants with the columns a screen shows (the register's or the picker's).
using Statement = tv::ListStatement (*)(const QSqlDatabase &, const tv::registry::TenantList &);

// A list as the program shows it: the screen's statement into a grid, its first rows read.
void showList(benchmark::State &state, const std::function<tv::registry::TenantList()> &list,
              Statement statement)
{
    // Tested before fixture(), so no database is filled for an engine that is not there.
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = fixture(state);
    // Set before list() is called, because the searches take RegionLimit::current() only when they
    // run.
    tv::login().CurrentUserRegion = tv::kAllRegions;
    tv::TGrid grid;
    for (auto _ : state) {
        // The search and its statement are built anew in each iteration, as for a user's search,
        // so their cost counts; the baseline prepares both once, outside its loop.
        const tv::registry::TenantList l = list();
        grid.setStatement(statement(db, l), l.order);
        for (int r = 0; r < std::min(kShown, grid.rowCount()); ++r)
            benchmark::DoNotOptimize(grid.value(r, QStringLiteral("fkxm")));
    }
}

// The same statement in the same form (the case-blind LIKE as the engine runs it, on the same
// indexes), bare on one connection: the count, then the first page in the list's order.
void showListBaseline(benchmark::State &state, const std::function<tv::registry::TenantList()> &list,
                      Statement statement)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = fixture(state);
    tv::login().CurrentUserRegion = tv::kAllRegions;
    // Everything up to the loop is preparation; the timed part is binding, running and reading.
    // Count and page share the same from and where part, so they speak of the same rows.
    const tv::registry::TenantList l = list();
    const tv::ListStatement s = statement(db, l);
    const tv::Engine engine = tv::engineOf(db);
    QSqlQuery count(db);
    count.setForwardOnly(true);
    count.prepare(tv::dialect::forEngine(engine, QStringLiteral("select count(*) ") + s.fromWhere));
    QSqlQuery page(db);
    page.setForwardOnly(true);
    // Names repeat, so an order by name alone would leave equal rows in no fixed order at the
    // limit. iid is added as the last key unless the order already mentions it: `fkxm` becomes
    // `order by fkxm, iid limit 256`.
    page.prepare(tv::dialect::forEngine(
        engine, s.text() + QStringLiteral(" order by ") + l.order +
                    (l.order.contains(QLatin1String("iid")) ? QString() : QStringLiteral(", iid")) +
                    QStringLiteral(" limit 256")));
    for (auto _ : state) {
        // Both queries take the same named parameters; the statement holds the names without the
        // colon that the placeholders carry.
        for (const tv::Param &p : s.params) {
            count.bindValue(QLatin1Char(':') + p.first, p.second);
            page.bindValue(QLatin1Char(':') + p.first, p.second);
        }
        count.exec();
        count.next();
        benchmark::DoNotOptimize(count.value(0));
        page.exec();
        for (int n = 0; page.next() && n < kShown; ++n)
            benchmark::DoNotOptimize(page.value(1).toString());
    }
}

void pickerSearch(benchmark::State &state, const QString &text)
{
    // The lambda holds `text` by reference, which is sound because showList calls it only before
    // this function returns.
    showList(
        state, [&] { return tv::registry::pickerSearch(text, tv::RegionLimit::current()); },
        tv::registry::tenantPickerList);
}
void pickerSearchBaseline(benchmark::State &state, const QString &text)
{
    showListBaseline(
        state, [&] { return tv::registry::pickerSearch(text, tv::RegionLimit::current()); },
        tv::registry::tenantPickerList);
}

tv::registry::TenantList registerSearch(const QString &text)
{
    tv::registry::TenantSearch s;
    s.text = text;
    s.region = tv::kAllRegions;
    return tv::registry::searchTenants(s, tv::RegionLimit::current());
}

void BM_RegisterSearch(benchmark::State &s)
{
    // sjhm is 138 followed by 10000000 + i, so this number begins the phones of i = 12300 to
    // 12399: 100 tenants at either size. The result stays the same while the table grows tenfold.
    showList(
        s, [] { return registerSearch(QStringLiteral("138100123")); }, tv::registry::tenantRegisterList);
}
void BM_RegisterSearch_Baseline(benchmark::State &s)
{
    showListBaseline(
        s, [] { return registerSearch(QStringLiteral("138100123")); }, tv::registry::tenantRegisterList);
}
void BM_RegisterByName(benchmark::State &s)
{
    // A single family character that begins many of the generated names, so the result is broad
    // and grows with the table, unlike the number search.
    showList(
        s, [] { return registerSearch(QStringLiteral("张")); }, tv::registry::tenantRegisterList);
}
void BM_RegisterByName_Baseline(benchmark::State &s)
{
    showListBaseline(
        s, [] { return registerSearch(QStringLiteral("张")); }, tv::registry::tenantRegisterList);
}

void BM_PickerPinyinSearch(benchmark::State &s)
{
    // Initials cut across family names: 张伟, 赵文 and 周文 all begin with zw, so this matches more
    // names than the search for 张伟 written out.
    pickerSearch(s, QStringLiteral("zw"));
}
void BM_PickerPinyinSearch_Baseline(benchmark::State &s)
{
    pickerSearchBaseline(s, QStringLiteral("zw"));
}
void BM_PickerNameSearch(benchmark::State &s)
{
    pickerSearch(s, QStringLiteral("张伟"));
}
void BM_PickerNameSearch_Baseline(benchmark::State &s)
{
    pickerSearchBaseline(s, QStringLiteral("张伟"));
}

void BM_GetPinyinInitials(benchmark::State &state)
{
    // Fetched before the loop so that generating the names is not timed. The summed lengths give
    // each result a use, which keeps the compiler from dropping the calls.
    const QStringList &list = names();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString &n : list)
            total += tv::registry::GetPinyinInitials(n).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * list.size());
}

// Walking the same names and copying each character, without the table.
void BM_GetPinyinInitials_Baseline(benchmark::State &state)
{
    const QStringList &list = names();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString &n : list) {
            QString out;
            out.reserve(n.size());
            // The low four bits of the character choose a letter from a to p, so 张伟 (U+5F20,
            // U+4F1F) gives "ap". The output is as long as the name, but no lookup is done.
            for (const QChar c : n)
                out.append(QChar(char16_t('a' + (c.unicode() & 15))));
            total += out.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * list.size());
}

} // namespace

// The two sizes arrive as state.range(1) and the engine as state.range(0), the order fixture()
// reads them in. Of the five repetitions only the aggregates, such as mean and median, are
// printed.
#define TENANT_BENCH(name)                                                                                   \
    BENCHMARK(name)->Apply(tvbench::enginesWith<100000, 1000000>)->Repetitions(5)->ReportAggregatesOnly(true)
TENANT_BENCH(BM_PickerPinyinSearch);
TENANT_BENCH(BM_PickerPinyinSearch_Baseline);
TENANT_BENCH(BM_PickerNameSearch);
TENANT_BENCH(BM_PickerNameSearch_Baseline);
TENANT_BENCH(BM_RegisterSearch);
TENANT_BENCH(BM_RegisterSearch_Baseline);
TENANT_BENCH(BM_RegisterByName);
TENANT_BENCH(BM_RegisterByName_Baseline);
// Registered without arguments because these two touch no database; they must not read
// state.range().
BENCHMARK(BM_GetPinyinInitials)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPinyinInitials_Baseline)->Unit(benchmark::kMillisecond);

TENVORA_BENCHMARK_WIDGETS_MAIN()
