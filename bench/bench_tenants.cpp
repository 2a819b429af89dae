// Tenant searches over 100,000 tenants (the picker's pinyin-initials and name prefix
// searches) and the pinyin initials of 100,000 names, each beside a bare baseline.
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/data/logincontext.h"
#include "registry/pinyin.h"
#include "registry/tenant.h"
#include "support/benchdb.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTenants = 100000;
const QString kPickerColumns = QStringLiteral("iid, fkxm, mz, zjlx, zjhm, fkhj, dhhm, sjhm, zy, sfrz, bzsm");

QStringList &names()
{
    static QStringList list = [] {
        const QString family = QStringLiteral(
            "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
        const QString given = QStringLiteral(
            "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬鹏辉建国志文斌宇浩凯健俊帆帅旭宁龙林欣晨阳佳琪嘉怡子轩梓涵雨萱");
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

// One filled database per engine for the whole run.
QSqlDatabase fixture(int engine)
{
    return tvbench::filledDatabase(engine, QStringLiteral("tenants"), fill, QStringLiteral("1"));
}

// The picker's search as the program runs it: the list into the picker's grid.
void pickerSearch(benchmark::State &state, const QString &text)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = fixture(int(state.range(0)));
    tv::login().CurrentUserRegion = tv::kAllRegions;
    tv::TGrid grid;
    for (auto _ : state) {
        const tv::registry::TenantList l = tv::registry::pickerSearch(text, tv::RegionLimit::current());
        grid.setQuery(db, kPickerColumns, l.fromWhere, l.params, QStringLiteral("iid"), l.order);
        benchmark::DoNotOptimize(grid.rowCount());
    }
}

// The same rows read with one bare prepared statement.
void pickerSearchBaseline(benchmark::State &state, const QString &text)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = fixture(int(state.range(0)));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The same case-blind prefix form as the program (lower(col) LIKE lower(:p) on
    // PostgreSQL, on its lower(col) indexes; SQLite's own LIKE), on the same indexes.
    const tv::Engine engine = tv::engineOf(db);
    q.prepare(tv::dialect::forEngine(
        engine, QStringLiteral("select ") + kPickerColumns + QStringLiteral(" from zf_fkxxb where ") +
                    tv::dialect::like(QStringLiteral("fkxm"), QStringLiteral("a")) + QStringLiteral(" or ") +
                    tv::dialect::like(QStringLiteral("pyzjh"), QStringLiteral("b")) +
                    QStringLiteral(" order by iid")));
    for (auto _ : state) {
        q.bindValue(QStringLiteral(":a"), tv::dialect::prefixPattern(text));
        q.bindValue(QStringLiteral(":b"), tv::dialect::prefixPattern(text));
        q.exec();
        int n = 0;
        while (q.next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}

void BM_PickerPinyinSearch(benchmark::State &s)
{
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

BENCHMARK(BM_PickerPinyinSearch)->Apply(tvbench::bothEngines);
BENCHMARK(BM_PickerPinyinSearch_Baseline)->Apply(tvbench::bothEngines);
BENCHMARK(BM_PickerNameSearch)->Apply(tvbench::bothEngines);
BENCHMARK(BM_PickerNameSearch_Baseline)->Apply(tvbench::bothEngines);
BENCHMARK(BM_GetPinyinInitials)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPinyinInitials_Baseline)->Unit(benchmark::kMillisecond);

TENVORA_BENCHMARK_WIDGETS_MAIN()
