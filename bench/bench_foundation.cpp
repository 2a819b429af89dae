// Document numbering and the login notice's count, on a large book, beside bare statements.
#include "core/db.h"
#include "core/dbhouse.h"
#include "core/helpers.h"
#include "core/notices.h"
#include "core/schema/schema.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace {

constexpr int kDocuments = 200000;
constexpr int kLines = 1000000;
const QDate kToday(2026, 12, 16);

// Engine 0: SQLite; 1: PostgreSQL (when TENVORA_TEST_PG is set).
QSqlDatabase database(int engine)
{
    static QTemporaryDir dir;
    static QSqlDatabase dbs[2];
    if (dbs[engine].isOpen())
        return dbs[engine];
    tv::MainConnection c;
    const QString name = QStringLiteral("bench%1").arg(engine);
    if (engine == 0) {
        c.driver = QStringLiteral("sqlite");
        c.sqliteFile = dir.filePath(QStringLiteral("bench.db"));
    } else {
        const QUrl url(qEnvironmentVariable("TENVORA_TEST_PG"));
        c.driver = QStringLiteral("postgres");
        c.server = url.host();
        c.port = url.port(5432);
        c.user = url.userName();
        c.password = url.password();
        c.catalog = url.path().mid(1);
        tv::MainConnection admin = c;
        QSqlDatabase a = tv::openConnection(QStringLiteral("benchadmin"), admin);
        QSqlQuery(a).exec(QStringLiteral("DROP DATABASE IF EXISTS tenvora_bench WITH (FORCE)"));
        QSqlQuery(a).exec(QStringLiteral("CREATE DATABASE tenvora_bench"));
        a.close();
        c.catalog = QStringLiteral("tenvora_bench");
    }
    QSqlDatabase db = tv::openConnection(name, c);
    tv::schema::ensureMain(db, QStringLiteral("8"));
    const bool pg = engine == 1;
    // Charge documents of 40 operators over 5000 days; today's documents of operator 001
    // run up to serial 00050.
    const QString series = pg ? QStringLiteral("generate_series(0, %1 - 1) as g(i)")
                              : QStringLiteral("(with recursive s(i) as (select 0 union all select i + 1 from s where i < %1 - 1) select i from s) g");
    tv::Transaction tx(db);
    tv::exec(db, QStringLiteral("insert into zf_fjsfhzb (zdlsh, fjbh, ssqy) select "
                                "'XZ' || (200000 + (i / 40) %% 5000) || substr('00' || (i %% 40 + 1), length('00' || (i %% 40 + 1)) - 2, 3) || '00001', "
                                "'U' || i, 'A区' from ")
                     .replace(QStringLiteral("%%"), QStringLiteral("%"))
                     + series.arg(kDocuments));
    for (int s = 1; s <= 50; ++s)
        tv::exec(db, QStringLiteral("insert into zf_fjsfhzb (zdlsh, fjbh) values (:z, 'A-1')"),
                 {{QStringLiteral("z"), QStringLiteral("XZ261216001%1").arg(s, 5, 10, QLatin1Char('0'))}});
    // Receivable lines of twelve years (2017-2028), four regions: due lines are paid but
    // for one in fifty; the schedules' future lines (2027 on) are all unpaid.
    tv::exec(db, QStringLiteral("insert into zf_fjsfmxb (zdlsh, nf, yf, sfsk, ssqy, ysfje) select "
                                "'XZ' || i, 2017 + (i / 12) %% 12, 1 + i %% 12, "
                                "case when 2017 + (i / 12) %% 12 > 2026 or i %% 50 = 7 then '否' else '是' end, "
                                "case i %% 4 when 0 then 'A区' when 1 then 'B区' when 2 then 'C区' else 'D区' end, 100 from ")
                     .replace(QStringLiteral("%%"), QStringLiteral("%"))
                     + series.arg(kLines));
    tx.commit();
    tv::exec(db, pg ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
    dbs[engine] = db;
    return db;
}

void BM_NextChargeDocumentNumber(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kToday));
    state.SetLabel(tv::NextChargeDocumentNumber(db, QStringLiteral("001"), kToday).toStdString());
}

void BM_NextChargeDocumentNumber_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select max(zdlsh) from zf_fjsfhzb where zdlsh >= :lo and zdlsh < :hi"));
    for (auto _ : state) {
        q.bindValue(QStringLiteral(":lo"), QStringLiteral("XZ261216001"));
        q.bindValue(QStringLiteral(":hi"), QStringLiteral("XZ261216002"));
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(0).toString());
    }
}

void BM_DueReceivableCount(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    const tv::RegionLimit region{state.range(1) ? QStringLiteral("B区") : tv::kAllRegions};
    for (auto _ : state)
        benchmark::DoNotOptimize(tv::countUnpaidReceivables(db, kToday, region));
    state.SetLabel(std::to_string(tv::countUnpaidReceivables(db, kToday, region)) + " lines");
}

void BM_DueReceivableCount_Baseline(benchmark::State &state)
{
    const QSqlDatabase db = database(int(state.range(0)));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const bool limited = state.range(1) != 0;
    q.prepare(QStringLiteral("select count(*) from zf_fjsfmxb where sfsk = :no and "
                             "(nf < :nf or (nf = :nf and yf <= :yf))")
              + (limited ? QStringLiteral(" and ssqy = :ssqy") : QString()));
    for (auto _ : state) {
        q.bindValue(QStringLiteral(":no"), QStringLiteral("否"));
        q.bindValue(QStringLiteral(":nf"), 2026);
        q.bindValue(QStringLiteral(":yf"), 12);
        if (limited)
            q.bindValue(QStringLiteral(":ssqy"), QStringLiteral("B区"));
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(0).toInt());
    }
}

void engines(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond);
    const bool pg = !qEnvironmentVariable("TENVORA_TEST_PG").isEmpty();
    for (int e = 0; e < (pg ? 2 : 1); ++e)
        b->Args({e});
}

void enginesAndRegions(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond);
    const bool pg = !qEnvironmentVariable("TENVORA_TEST_PG").isEmpty();
    for (int e = 0; e < (pg ? 2 : 1); ++e)
        for (int r = 0; r < 2; ++r)
            b->Args({e, r});
}

} // namespace

BENCHMARK(BM_NextChargeDocumentNumber)->Apply(engines);
BENCHMARK(BM_NextChargeDocumentNumber_Baseline)->Apply(engines);
BENCHMARK(BM_DueReceivableCount)->Apply(enginesAndRegions);
BENCHMARK(BM_DueReceivableCount_Baseline)->Apply(enginesAndRegions);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
