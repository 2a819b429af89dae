// Tenant searches over 100,000 tenants (the picker's pinyin-initials and name prefix
// searches) and the pinyin initials of 100,000 names, each beside a bare baseline.
#include "core/db.h"
#include "core/dbhouse.h"
#include "core/grid.h"
#include "core/logincontext.h"
#include "core/schema/schema.h"
#include "registry/pinyin.h"
#include "registry/tenant.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

constexpr int kTenants = 100000;
const QString kPickerColumns = QStringLiteral("iid, fkxm, mz, zjlx, zjhm, fkhj, dhhm, sjhm, zy, sfrz, bzsm");

QStringList &names()
{
    static QStringList list = [] {
        const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
        const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬鹏辉建国志文斌宇浩凯健俊帆帅旭宁龙林欣晨阳佳琪嘉怡子轩梓涵雨萱");
        QRandomGenerator rng(7);
        QStringList out;
        out.reserve(kTenants);
        for (int i = 0; i < kTenants; ++i) {
            QString n = family.at(rng.bounded(family.size()));
            const int len = 1 + rng.bounded(2);
            for (int k = 0; k < len; ++k)
                n += given.at(rng.bounded(given.size()));
            out << n;
        }
        return out;
    }();
    return list;
}

// One filled database per engine for the whole run.
struct Fixture {
    QTemporaryDir home;
    QSqlDatabase db;
    QString pgDatabase;
};

QString pgUrl() { return qEnvironmentVariable("TENVORA_TEST_PG"); }

tv::MainConnection pgConnection(const QString &database)
{
    const QUrl url(pgUrl());
    tv::MainConnection c;
    c.driver = QStringLiteral("postgres");
    c.server = url.host();
    c.port = url.port(5432);
    c.user = url.userName();
    c.password = url.password();
    c.catalog = database;
    return c;
}

void fill(const QSqlDatabase &db)
{
    tv::Transaction tr(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into zf_fkxxb (fkxm, pyzjh, sjhm, sfrz, ssqy) values (?, ?, ?, ?, ?)"));
    for (int i = 0; i < kTenants; ++i) {
        const QString &n = names().at(i);
        q.addBindValue(n);
        q.addBindValue(tv::registry::GetPinyinInitials(n));
        q.addBindValue(QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')));
        q.addBindValue(i % 3 ? QStringLiteral("否") : QStringLiteral("是"));
        q.addBindValue(i % 2 ? QStringLiteral("一区") : QStringLiteral("二区"));
        if (!q.exec())
            throw tv::Error(QStringLiteral("fill failed"));
    }
    tr.commit();
    QSqlQuery(db).exec(tv::isPostgres(db) ? QStringLiteral("analyze zf_fkxxb") : QStringLiteral("analyze"));
}

std::map<int, std::unique_ptr<Fixture>> &fixtures()
{
    static std::map<int, std::unique_ptr<Fixture>> map;
    return map;
}

void adminExec(const QString &sql)
{
    {
        QSqlDatabase admin = tv::openConnection(QStringLiteral("bench_admin"), pgConnection(QStringLiteral("postgres")));
        QSqlQuery(admin).exec(sql);
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
}

// Closes the databases and drops the PostgreSQL one.
void dropFixtures()
{
    for (auto &[engine, f] : fixtures()) {
        const QString name = f->db.connectionName();
        f->db.close();
        f->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        if (!f->pgDatabase.isEmpty())
            adminExec(QStringLiteral("drop database if exists ") + f->pgDatabase + QStringLiteral(" with (force)"));
    }
    fixtures().clear();
}

Fixture &fixture(int engine)
{
    auto &f = fixtures()[engine];
    if (f)
        return *f;
    f = std::make_unique<Fixture>();
    const QString name = QStringLiteral("bench_tenants_%1").arg(engine);
    tv::MainConnection c;
    if (engine == 1) {
        f->pgDatabase = QStringLiteral("tvbench_tenants_%1").arg(QCoreApplication::applicationPid());
        adminExec(QStringLiteral("create database ") + f->pgDatabase);
        c = pgConnection(f->pgDatabase);
    } else {
        c.driver = QStringLiteral("sqlite");
        c.sqliteFile = f->home.filePath(QStringLiteral("bench.db"));
    }
    f->db = tv::openConnection(name, c);
    tv::schema::ensureMain(f->db, QStringLiteral("1"));
    fill(f->db);
    return *f;
}

bool skipEngine(benchmark::State &state)
{
    if (state.range(0) == 1 && pgUrl().isEmpty()) {
        state.SkipWithError("TENVORA_TEST_PG not set");
        return true;
    }
    return false;
}

// The picker's search as the program runs it: the list into the picker's grid.
void pickerSearch(benchmark::State &state, const QString &text)
{
    if (skipEngine(state))
        return;
    Fixture &f = fixture(int(state.range(0)));
    tv::login().CurrentUserRegion = tv::kAllRegions;
    tv::TGrid grid;
    for (auto _ : state) {
        const tv::registry::TenantList l = tv::registry::pickerSearch(text, tv::RegionLimit::current());
        grid.setQuery(f.db, kPickerColumns, l.fromWhere, l.params, QStringLiteral("iid"), l.order);
        benchmark::DoNotOptimize(grid.rowCount());
    }
}

// The same rows read with one bare prepared statement.
void pickerSearchBaseline(benchmark::State &state, const QString &text)
{
    if (skipEngine(state))
        return;
    Fixture &f = fixture(int(state.range(0)));
    QSqlQuery q(f.db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select ") + kPickerColumns +
              QStringLiteral(" from zf_fkxxb where fkxm like ? or pyzjh like ? order by iid"));
    for (auto _ : state) {
        q.addBindValue(text + QLatin1Char('%'));
        q.addBindValue(text + QLatin1Char('%'));
        q.exec();
        int n = 0;
        while (q.next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}

void BM_PickerPinyinSearch(benchmark::State &s) { pickerSearch(s, QStringLiteral("zw")); }
void BM_PickerPinyinSearch_Baseline(benchmark::State &s) { pickerSearchBaseline(s, QStringLiteral("zw")); }
void BM_PickerNameSearch(benchmark::State &s) { pickerSearch(s, QStringLiteral("张伟")); }
void BM_PickerNameSearch_Baseline(benchmark::State &s) { pickerSearchBaseline(s, QStringLiteral("张伟")); }

void BM_GetPinyinInitials(benchmark::State &state)
{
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
            for (const QChar c : n)
                out.append(QChar(char16_t('a' + (c.unicode() & 15))));
            total += out.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * list.size());
}

} // namespace

BENCHMARK(BM_PickerPinyinSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerPinyinSearch_Baseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerNameSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerNameSearch_Baseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPinyinInitials)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPinyinInitials_Baseline)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dropFixtures();
    return 0;
}
