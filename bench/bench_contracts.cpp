// Saving a ten-year contract with four monthly fee lines (480 period lines, a deposit line
// and their summaries) on top of 1,000,000 stored receivable lines, beside a bare loop of
// prepared inserts of the same rows in one transaction.
#include "core/base/values.h"
#include "core/data/db.h"
#include "leasing/data/contractdata.h"
#include "leasing/data/schedule.h"
#include "support/benchdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

namespace {

constexpr int kStoredLines = 1000000;
const QStringList kFees{QStringLiteral("租金"), QStringLiteral("物业管理费"), QStringLiteral("停车费"),
                        QStringLiteral("卫生费")};
const QDate kStart(2024, 1, 1);
const QDate kEnd(2033, 12, 31);

void fill(const QSqlDatabase &db)
{
    tv::Transaction tx(db);
    const QString series = tvbench::rowSeries(db, kStoredLines);
    for (const char *table : {"zf_fjsfmxb", "zf_fjsfhzb"})
        tv::exec(db,
                 QStringLiteral(
                     "insert into %1 (zdlsh, htbh, fylx, bzsm, nf, yf, ysfje, wsje, ssje, sfsk, zdsc, fjbh, "
                     "czy) select 'XZ9' || i, 'F' || (i / 480), :f, :f, 2000 + i % 30, 1 + i % 12, 100, 100, "
                     "0, :no, :gen, 'B-' || (i % 1000), 'x' from %2")
                     .arg(QString::fromLatin1(table), series),
                 {{QStringLiteral("f"), QStringLiteral("租金")},
                  {QStringLiteral("no"), QStringLiteral("否")},
                  {QStringLiteral("gen"), true}});
    tv::exec(db, QStringLiteral("insert into zf_fjb (fjbh, fjmc, fjmj, bjts, ssqy, fjzt) "
                                "values ('A-1', '一号', 80, 10, '东区', '空闲')"));
    tv::exec(db, QStringLiteral("insert into zf_fkxxb (iid, fkxm, sfrz) values (1, '张三', '否')"));
    tx.commit();
    QSqlQuery(db).exec(QStringLiteral("analyze"));
}

QSqlDatabase fixture(int engine)
{
    return tvbench::filledDatabase(engine, QStringLiteral("contracts"), fill);
}

// The fee lines of a new contract and its one unit made free again (not timed).
void prepareContract(const QSqlDatabase &db, const QString &number)
{
    tv::Transaction tx(db);
    for (const QString &fee : kFees)
        tv::exec(db,
                 QStringLiteral("insert into zf_myysb (djh, htbh, fymc, je, zqyf, ksrq, jsrq) "
                                "values (:n, :n, :f, 1000, 1, :s, :e)"),
                 {{QStringLiteral("n"), number},
                  {QStringLiteral("f"), fee},
                  {QStringLiteral("s"), kStart},
                  {QStringLiteral("e"), kEnd}});
    tv::exec(db, QStringLiteral("update zf_fjb set fjzt = '空闲', htbh = '' where fjbh = 'A-1'"));
    tx.commit();
}

void BM_ContractSave(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = fixture(int(state.range(0)));
    static int serial = 0;
    QList<tv::leasing::StagedUnit> units(1);
    units[0].fjbh = QStringLiteral("A-1");
    units[0].fjmc = QStringLiteral("一号");
    units[0].fjmj = 80;
    units[0].ssqy = QStringLiteral("东区");
    int lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int n = ++serial;
        const QString number = QStringLiteral("HTB%1").arg(n, 6, 10, QLatin1Char('0'));
        prepareContract(db, number);
        tv::leasing::ContractForm f;
        f.djh = f.htbh = number;
        f.drq = f.ksrq = tv::formatDate(kStart);
        f.jsrq = tv::formatDate(kEnd);
        f.khbh = QStringLiteral("1");
        f.khxm = QStringLiteral("张三");
        f.yfs = QStringLiteral("120");
        for (QString &y : f.zje)
            y = QStringLiteral("12000");
        f.htzje = QStringLiteral("120000");
        f.yjje = QStringLiteral("5000");
        f.zqyf = QStringLiteral("1");
        f.ssqy = QStringLiteral("东区");
        tv::leasing::SaveContext ctx;
        ctx.op.code = QStringLiteral("admin");
        ctx.op.id = QStringLiteral("001");
        ctx.op.rights = {tv::kRightAll};
        ctx.today = kStart.addDays(n); // a day's numbers per save
        state.ResumeTiming();
        tv::leasing::saveContract(db, f, units, {}, ctx);
        ++lines;
    }
    state.counters["lines"] = double(
        tv::scalar(db, QStringLiteral("select count(*) from zf_fjsfmxb where htbh = :h"),
                   {{QStringLiteral("h"), QStringLiteral("HTB%1").arg(serial, 6, 10, QLatin1Char('0'))}})
            .toInt());
    benchmark::DoNotOptimize(lines);
}

// The same detail and summary rows written by two prepared statements in one transaction.
void BM_ContractSave_Baseline(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = fixture(int(state.range(0)));
    struct Row {
        QString fylx;
        QDate start, end;
        int nf, yf;
        double amount;
    };
    QList<Row> rows;
    rows.append(Row{QStringLiteral("押金"), QDate(), QDate(), 2024, 1, 5000});
    for (const QString &fee : kFees)
        for (const tv::leasing::Period &p : tv::leasing::walkPeriods(kStart, kEnd, 1))
            rows.append(Row{fee, p.start, p.end, p.year(), p.month(), 1000});
    QSqlQuery detail(db), summary(db);
    detail.prepare(QStringLiteral(
        "insert into zf_fjsfmxb(zdlsh,htbh,sgdh,fkxm,ksrq,jsrq,skfs,skr,czy,sl,dj,ysfje,zkje,ssje,ssqy,sjhm,fjbh,"
        "fjmc,jzrq,fkiid,fylx,nf,yf,sfsk,bzsm,sfrq,dgfjbh,zqyf,qtbzsm,wtyjje,wsje,zdsc) values (?,?,'',?,?,?,?,'',?,1,"
        "?,?,0,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    summary.prepare(QStringLiteral(
        "insert into zf_fjsfhzb(zdlsh,sgdh,fjbh,fjmc,fjlx,ysfje,zkje,ssje,czy,jzrq,nf,yf,fkxm,fkiid,ssqy,sjhm,fylx,"
        "sfsk,bzsm,htbh,sfrq,dgfjbh,zqyf,wsje,zdsc) values (?,'',?,?,'',?,0,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    static int serial = 0;
    for (auto _ : state) {
        const int n = ++serial;
        const QString htbh = QStringLiteral("HTX%1").arg(n, 6, 10, QLatin1Char('0'));
        tv::Transaction tx(db);
        for (int i = 0; i < rows.size(); ++i) {
            const Row &r = rows[i];
            const QString zdlsh =
                QStringLiteral("XB%1%2").arg(n, 6, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'));
            const QVariant nullDate(QMetaType::fromType<QDate>());
            for (const QVariant &v : {QVariant(zdlsh),
                                      QVariant(htbh),
                                      QVariant(QStringLiteral("张三")),
                                      r.start.isValid() ? QVariant(r.start) : nullDate,
                                      r.end.isValid() ? QVariant(r.end) : nullDate,
                                      QVariant(QStringLiteral("现金")),
                                      QVariant(QStringLiteral("admin")),
                                      QVariant(r.amount),
                                      QVariant(r.amount),
                                      QVariant(QStringLiteral("东区")),
                                      QVariant(QString()),
                                      QVariant(QStringLiteral("A-1")),
                                      QVariant(QStringLiteral("一号")),
                                      QVariant(kStart),
                                      QVariant(qint64(1)),
                                      QVariant(r.fylx),
                                      QVariant(r.nf),
                                      QVariant(r.yf),
                                      QVariant(QStringLiteral("否")),
                                      QVariant(r.fylx),
                                      nullDate,
                                      QVariant(QStringLiteral("A-1")),
                                      QVariant(QStringLiteral("1")),
                                      QVariant(QStringLiteral("A-1")),
                                      QVariant(r.amount),
                                      QVariant(r.amount),
                                      QVariant(true)})
                detail.addBindValue(v);
            if (!detail.exec())
                throw tv::Error(detail.lastError().text());
            for (const QVariant &v : {QVariant(zdlsh),
                                      QVariant(QStringLiteral("A-1")),
                                      QVariant(QStringLiteral("一号")),
                                      QVariant(r.amount),
                                      QVariant(QStringLiteral("admin")),
                                      QVariant(kStart),
                                      QVariant(r.nf),
                                      QVariant(r.yf),
                                      QVariant(QStringLiteral("张三")),
                                      QVariant(qint64(1)),
                                      QVariant(QStringLiteral("东区")),
                                      QVariant(QString()),
                                      QVariant(r.fylx),
                                      QVariant(QStringLiteral("否")),
                                      QVariant(r.fylx),
                                      QVariant(htbh),
                                      nullDate,
                                      QVariant(QStringLiteral("A-1")),
                                      QVariant(QStringLiteral("1")),
                                      QVariant(r.amount),
                                      QVariant(true)})
                summary.addBindValue(v);
            if (!summary.exec())
                throw tv::Error(summary.lastError().text());
        }
        tx.commit();
    }
    state.counters["lines"] = double(rows.size());
}

} // namespace

BENCHMARK(BM_ContractSave)->Apply(tvbench::bothEngines);
BENCHMARK(BM_ContractSave_Baseline)->Apply(tvbench::bothEngines);

TENVORA_BENCHMARK_MAIN()
