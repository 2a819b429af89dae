// The monthly generation of receivables as its screen runs it (generateReceivables: the fee
// lines of the contracts in force, their first units, the month's existing lines, numbers
// taken in the transaction, a line and a summary per fee line), beside a bare loop that
// inserts the same lines and summaries with prepared statements in one transaction. Each
// run starts from a month without lines (the lines of the run before are deleted untimed).
// On SQLite also: the generation on a database without the triggers that note the lines for
// the search index (what a write cost before them), and the writing of the search entries of
// a generation's lines afterwards.
#include "charges/data/generation.h"
#include "core/data/db.h"
#include "core/data/searchindex.h"
#include "core/data/logincontext.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <QVariant>

namespace {

const QDate kToday(2026, 3, 20);
const QString kEast = QStringLiteral("东区");

// n contracts in force with two units and three fee lines each, and a tenth as many ended ones.
void fillContracts(const QSqlDatabase &db, int n)
{
    tv::Transaction tx(db);
    QSqlQuery c(db), u(db), f(db);
    c.prepare(QStringLiteral(
        "insert into zf_htb (djh, htbh, htzt, khbh, khxm, khdh, ssqy) values (?, ?, ?, ?, ?, ?, ?)"));
    u.prepare(QStringLiteral("insert into zf_htfjbr (htbh, djh, fjbh, fjmc) values (?, ?, ?, ?)"));
    f.prepare(QStringLiteral("insert into zf_myysb (djh, htbh, fymc, je, zqyf) values (?, ?, ?, ?, 1)"));
    const QStringList fees{QStringLiteral("物业管理费"), QStringLiteral("卫生费"), QStringLiteral("停车费")};
    for (int i = 0; i < n + n / 10; ++i) {
        const QString htbh = QStringLiteral("HT%1").arg(i, 7, 10, QLatin1Char('0'));
        const QString djh = QStringLiteral("D%1").arg(i, 7, 10, QLatin1Char('0'));
        c.addBindValue(djh);
        c.addBindValue(htbh);
        c.addBindValue(i < n ? QStringLiteral("生效") : QStringLiteral("终止"));
        c.addBindValue(QString::number(i + 1));
        c.addBindValue(QStringLiteral("客%1").arg(i));
        c.addBindValue(QStringLiteral("1380000%1").arg(i % 10000, 4, 10, QLatin1Char('0')));
        c.addBindValue(i % 2 ? kEast : QStringLiteral("西区"));
        c.exec();
        for (int k = 2; k >= 1; --k) {
            u.addBindValue(htbh);
            u.addBindValue(djh);
            u.addBindValue(QStringLiteral("U%1-%2").arg(i).arg(k));
            u.addBindValue(QStringLiteral("房%1-%2").arg(i).arg(k));
            u.exec();
        }
        for (int k = 0; k < fees.size(); ++k) {
            f.addBindValue(djh);
            f.addBindValue(htbh);
            f.addBindValue(fees[k]);
            f.addBindValue(100.0 * (k + 1) + i % 7);
            f.exec();
        }
    }
    tx.commit();
}

QSqlDatabase estate(int engine, int contracts, bool withoutSearchNotes = false)
{
    const QString tag = QStringLiteral("generation%1").arg(contracts) +
                        (withoutSearchNotes ? QStringLiteral("bare") : QString());
    return tvbench::filledDatabase(engine, tag, [contracts, withoutSearchNotes](const QSqlDatabase &db) {
        if (withoutSearchNotes && !tv::isPostgres(db))
            for (const char *t : {"insert", "delete", "update"})
                tv::exec(db, QStringLiteral("drop trigger %1_%2")
                                 .arg(tv::search::ftsTable(QStringLiteral("zf_fjsfmxb")), QLatin1String(t)));
        fillContracts(db, contracts);
        tv::exec(db, QStringLiteral("ANALYZE"));
    });
}

// The month's lines deleted, and their search entries with them (SQLite), so that each run
// starts with no keys pending.
void clearMonth(const QSqlDatabase &db)
{
    {
        tv::Transaction tx(db);
        tv::exec(db, QStringLiteral("delete from zf_fjsfhzb"));
        tv::exec(db, QStringLiteral("delete from zf_fjsfmxb"));
        tx.commit();
    }
    tv::search::applyPending(db, QStringLiteral("zf_fjsfmxb"));
}

tv::charges::Generator op()
{
    return {QStringLiteral("admin"),
            QStringLiteral("管理员"),
            QStringLiteral("001"),
            tv::kAllRegions,
            {tv::kRightAll}};
}

// The month's receivables generated again and again on `db`.
void generateRepeatedly(benchmark::State &state, const QSqlDatabase &db)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearMonth(db);
        state.ResumeTiming();
        const auto r = tv::charges::generateReceivables(
            db, {QStringLiteral("2026"), QStringLiteral("3"), QStringLiteral("否")}, op(), kToday);
        benchmark::DoNotOptimize(r.written);
    }
    state.counters["lines"] = double(state.range(1) * 3);
}

void BM_Generation(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    generateRepeatedly(state, estate(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_Generation)->Apply(tvbench::enginesWith<1000, 10000>)->Iterations(5);

// SQLite: the same on a database without the triggers that note the lines for the search index.
void BM_Generation_WithoutSearchNotes(benchmark::State &state)
{
    if (state.range(0) != 0) {
        state.SkipWithError("SQLite only");
        return;
    }
    generateRepeatedly(state, estate(0, int(state.range(1)), true));
}
BENCHMARK(BM_Generation_WithoutSearchNotes)->Apply(tvbench::enginesWith<1000, 10000>)->Iterations(5);

// SQLite: the search entries of a generation's lines written (every key it noted), as the
// first find after it does.
void BM_GenerationApply(benchmark::State &state)
{
    if (state.range(0) != 0) {
        state.SkipWithError("SQLite only");
        return;
    }
    const QSqlDatabase db = estate(0, int(state.range(1)));
    qint64 keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearMonth(db);
        tv::charges::generateReceivables(
            db, {QStringLiteral("2026"), QStringLiteral("3"), QStringLiteral("否")}, op(), kToday);
        state.ResumeTiming();
        keys = tv::search::applyPending(db, QStringLiteral("zf_fjsfmxb"));
    }
    state.counters["keys"] = double(keys);
}
BENCHMARK(BM_GenerationApply)->Apply(tvbench::enginesWith<1000, 10000>)->Iterations(5);

// The same rows as the generation writes them, ready in memory.
struct Row {
    QString zdlsh, htbh, fkxm, ssqy, sjhm, fjbh, fjmc, fymc;
    qint64 fkiid;
    double je;
};

QList<Row> sameRows(const QSqlDatabase &db)
{
    QList<Row> rows;
    QSqlQuery q(db);
    q.exec(
        QStringLiteral("select zdlsh, htbh, fkxm, ssqy, sjhm, fjbh, fjmc, fylx, fkiid, ysfje from zf_fjsfmxb "
                       "order by zdlsh"));
    while (q.next())
        rows.append(Row{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                        q.value(6).toString(), q.value(7).toString(), q.value(8).toLongLong(),
                        q.value(9).toDouble()});
    return rows;
}

void BM_Generation_Baseline(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = estate(int(state.range(0)), int(state.range(1)));
    clearMonth(db);
    tv::charges::generateReceivables(db, {QStringLiteral("2026"), QStringLiteral("3"), QStringLiteral("否")},
                                     op(), kToday);
    const QList<Row> rows = sameRows(db);
    for (auto _ : state) {
        state.PauseTiming();
        clearMonth(db);
        state.ResumeTiming();
        tv::Transaction tx(db);
        QSqlQuery line(db), sum(db);
        line.prepare(QStringLiteral(
            "insert into zf_fjsfmxb(zdlsh,htbh,sgdh,fkxm,ksrq,jsrq,skfs,skr,czy,sl,dj,ysfje,zkje,ssje,wsje,ssqy,"
            "sjhm,fjbh,fjmc,jzrq,fkiid,fylx,nf,yf,sfsk,bzsm,sfrq,ydsc) values (?,?,'',?,?,?,?,'',?,1,?,?,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        sum.prepare(QStringLiteral(
            "insert into zf_fjsfhzb(zdlsh,sgdh,fjbh,fjmc,fjlx,ysfje,zkje,ssje,wsje,czy,jzrq,nf,yf,fkxm,fkiid,ssqy,"
            "sjhm,fylx,sfsk,bzsm,htbh,sfrq) values (?,'',?,?,'',?,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        const QVariant noDate = QVariant(QMetaType(QMetaType::QDate));
        for (const Row &r : rows) {
            for (const QVariant &v : {QVariant(r.zdlsh),
                                      QVariant(r.htbh),
                                      QVariant(r.fkxm),
                                      noDate,
                                      noDate,
                                      QVariant(QStringLiteral("现金")),
                                      QVariant(QStringLiteral("admin")),
                                      QVariant(r.je),
                                      QVariant(r.je),
                                      QVariant(0.0),
                                      QVariant(r.je),
                                      QVariant(r.ssqy),
                                      QVariant(r.sjhm),
                                      QVariant(r.fjbh),
                                      QVariant(r.fjmc),
                                      QVariant(kToday),
                                      QVariant(r.fkiid),
                                      QVariant(r.fymc),
                                      QVariant(2026),
                                      QVariant(3),
                                      QVariant(QStringLiteral("否")),
                                      QVariant(r.fymc),
                                      noDate,
                                      QVariant(true)})
                line.addBindValue(v);
            line.exec();
            for (const QVariant &v :
                 {QVariant(r.zdlsh), QVariant(r.fjbh), QVariant(r.fjmc), QVariant(r.je), QVariant(0.0),
                  QVariant(r.je), QVariant(QStringLiteral("admin")), QVariant(kToday), QVariant(2026),
                  QVariant(3), QVariant(r.fkxm), QVariant(r.fkiid), QVariant(r.ssqy), QVariant(r.sjhm),
                  QVariant(r.fymc), QVariant(QStringLiteral("否")), QVariant(r.fymc), QVariant(r.htbh),
                  noDate})
                sum.addBindValue(v);
            sum.exec();
        }
        tx.commit();
    }
    state.counters["lines"] = double(rows.size());
}
BENCHMARK(BM_Generation_Baseline)->Apply(tvbench::enginesWith<1000, 10000>)->Iterations(5);

} // namespace

TENVORA_BENCHMARK_MAIN()
