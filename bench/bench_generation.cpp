// The monthly generation of receivables as its screen runs it (generateReceivables: the fee
// lines of the contracts in force, their first units, the month's existing lines, numbers
// taken in the transaction, a line and a summary per fee line) for 2,000 contracts, on books of
// 100,000 and 1,000,000 stored lines (with their summaries) of earlier months, beside the bare
// statements doing the same work: the same reads, and the same lines and summaries inserted
// by prepared statements in one transaction, each insert and the month's rows checked. Each
// run starts from the book without the month's lines (those of the run before are deleted
// untimed). On SQLite also: the generation on a book without the triggers that note the lines
// for the search index (what a write cost before them), and the writing of the search entries
// of a generation's lines afterwards.
#include "charges/data/generation.h"
#include "core/data/db.h"
#include "core/data/searchindex.h"
#include "core/data/logincontext.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QDate kToday(2026, 3, 20);
const QString kEast = QStringLiteral("东区");
constexpr int kContracts = 2000;
constexpr int kFees = 3;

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

QSqlDatabase estate(int engine, int stored, bool withoutSearchNotes = false)
{
    const QString tag = QStringLiteral("generation%1").arg(stored) +
                        (withoutSearchNotes ? QStringLiteral("bare") : QString());
    return tvbench::filledDatabase(engine, tag, [stored, withoutSearchNotes](const QSqlDatabase &db) {
        if (withoutSearchNotes && !tv::isPostgres(db))
            for (const char *t : {"insert", "delete", "update"})
                tv::exec(db, QStringLiteral("drop trigger %1_%2")
                                 .arg(tv::search::ftsTable(QStringLiteral("zf_fjsfmxb")), QLatin1String(t)));
        fillContracts(db, kContracts);
        tvbench::fillEarlierLines(db, stored);
        tv::search::applyPending(db, QStringLiteral("zf_fjsfmxb"));
        tv::exec(db, tv::isPostgres(db) ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
    });
}

// The month's lines deleted, and their search entries with them (SQLite), so that each run
// starts with no keys pending.
void clearMonth(const QSqlDatabase &db)
{
    {
        tv::Transaction tx(db);
        const tv::Params month{{QStringLiteral("nf"), kToday.year()}, {QStringLiteral("yf"), kToday.month()}};
        tv::exec(db, QStringLiteral("delete from zf_fjsfhzb where nf = :nf and yf = :yf"), month);
        tv::exec(db, QStringLiteral("delete from zf_fjsfmxb where nf = :nf and yf = :yf"), month);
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

// The month's lines and summaries; -1 when their counts differ.
int monthLines(const QSqlDatabase &db)
{
    const tv::Params month{{QStringLiteral("nf"), kToday.year()}, {QStringLiteral("yf"), kToday.month()}};
    const int lines =
        tv::scalar(db, QStringLiteral("select count(*) from zf_fjsfmxb where nf = :nf and yf = :yf"), month).toInt();
    const int summaries =
        tv::scalar(db, QStringLiteral("select count(*) from zf_fjsfhzb where nf = :nf and yf = :yf"), month).toInt();
    return lines == summaries ? lines : -1;
}

void checkMonth(benchmark::State &state, const QSqlDatabase &db)
{
    const int lines = monthLines(db);
    if (lines != kContracts * kFees)
        state.SkipWithError(
            QStringLiteral("%1 lines written, %2 wanted").arg(lines).arg(kContracts * kFees).toStdString().c_str());
    state.counters["lines"] = lines;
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
    checkMonth(state, db);
}

void BM_Generation(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    generateRepeatedly(state, estate(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_Generation)->Apply(tvbench::enginesWith<100000, 1000000>)->Iterations(3);

// SQLite: the same on a book without the triggers that note the lines for the search index.
void BM_Generation_WithoutSearchNotes(benchmark::State &state)
{
    if (state.range(0) != 0) {
        state.SkipWithError("SQLite only");
        return;
    }
    generateRepeatedly(state, estate(0, int(state.range(1)), true));
}
BENCHMARK(BM_Generation_WithoutSearchNotes)->Apply(tvbench::enginesWith<100000, 1000000>)->Iterations(3);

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
BENCHMARK(BM_GenerationApply)->Apply(tvbench::enginesWith<100000, 1000000>)->Iterations(3);

// The same work by the shortest bare path: one read of the fee lines of the contracts in force
// with each contract's first unit, one of the month's existing lines, the day's highest
// number, and a line and a summary inserted per fee line missing, each insert checked.
void BM_Generation_Baseline(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = estate(int(state.range(0)), int(state.range(1)));
    const QString prefix = QStringLiteral("XZ") + kToday.toString(QStringLiteral("yyMMdd")) + QStringLiteral("001");
    const QVariant noDate = QVariant(QMetaType(QMetaType::QDate));
    const auto run = [](QSqlQuery &q) {
        if (!q.exec())
            throw tv::Error(q.lastError().text());
    };
    QSqlQuery fees(db), existing(db), highest(db), line(db), sum(db);
    for (QSqlQuery *q : {&fees, &existing, &highest})
        q->setForwardOnly(true);
    fees.prepare(QStringLiteral(
        "select h.htbh, m.fymc, m.je, h.khxm, h.khdh, h.khbh, h.ssqy, u.fjbh, u.fjmc from zf_myysb m "
        "join zf_htb h on h.djh = m.djh left join zf_htfjbr u on u.htbh = h.htbh and u.fjbh = (select min(fjbh) "
        "from zf_htfjbr where htbh = h.htbh) where h.htzt = '生效' order by m.djh, m.iid"));
    existing.prepare(QStringLiteral("select htbh, bzsm, fylx from zf_fjsfmxb where nf = ? and yf = ?"));
    highest.prepare(QStringLiteral("select zdlsh from zf_fjsfhzb where %1 >= ? and %1 < ? order by %1 desc limit 1")
                        .arg(tv::dialect::byteWise(tv::engineOf(db), QStringLiteral("zdlsh"))));
    line.prepare(QStringLiteral(
        "insert into zf_fjsfmxb(zdlsh,htbh,sgdh,fkxm,ksrq,jsrq,skfs,skr,czy,sl,dj,ysfje,zkje,ssje,wsje,ssqy,"
        "sjhm,fjbh,fjmc,jzrq,fkiid,fylx,nf,yf,sfsk,bzsm,sfrq,ydsc) values (?,?,'',?,null,null,'现金','','admin',1,?,?,"
        "0,0,?,?,?,?,?,?,?,?,?,?,'否',?,null,true)"));
    sum.prepare(QStringLiteral(
        "insert into zf_fjsfhzb(zdlsh,sgdh,fjbh,fjmc,fjlx,ysfje,zkje,ssje,wsje,czy,jzrq,nf,yf,fkxm,fkiid,ssqy,"
        "sjhm,fylx,sfsk,bzsm,htbh,sfrq) values (?,'',?,?,'',?,0,0,?,'admin',?,?,?,?,?,?,?,?,'否',?,?,null)"));
    for (auto _ : state) {
        state.PauseTiming();
        clearMonth(db);
        state.ResumeTiming();
        tv::Transaction tx(db);
        existing.addBindValue(kToday.year());
        existing.addBindValue(kToday.month());
        run(existing);
        QSet<QString> have;
        while (existing.next()) {
            have.insert(existing.value(0).toString() + QChar(0x1f) + existing.value(1).toString());
            have.insert(existing.value(0).toString() + QChar(0x1f) + existing.value(2).toString());
        }
        highest.addBindValue(prefix);
        highest.addBindValue(prefix + QChar(0x7f));
        run(highest);
        int serial = highest.next() ? highest.value(0).toString().mid(prefix.size()).toInt() + 1 : 1;
        run(fees);
        // Read whole before writing (a forward-only read on PostgreSQL ends at the next statement).
        QList<QVariantList> feeRows;
        while (fees.next()) {
            QVariantList r;
            for (int c = 0; c < 9; ++c)
                r << fees.value(c);
            feeRows.append(r);
        }
        for (const QVariantList &f : std::as_const(feeRows)) {
            const QString htbh = f[0].toString(), fymc = f[1].toString();
            if (have.contains(htbh + QChar(0x1f) + fymc))
                continue;
            have.insert(htbh + QChar(0x1f) + fymc);
            const QString zdlsh = prefix + QStringLiteral("%1").arg(serial++, 5, 10, QLatin1Char('0'));
            const double je = f[2].toDouble();
            bool ok = false;
            const qint64 tenant = f[5].toString().toLongLong(&ok);
            const QVariant fkiid = ok ? QVariant(tenant) : QVariant(QMetaType(QMetaType::LongLong));
            for (const QVariant &v : {QVariant(zdlsh), QVariant(htbh), f[3], QVariant(je), QVariant(je),
                                      QVariant(je), f[6], f[4], f[7], f[8],
                                      QVariant(kToday), fkiid, QVariant(fymc), QVariant(kToday.year()),
                                      QVariant(kToday.month()), QVariant(fymc)})
                line.addBindValue(v);
            run(line);
            for (const QVariant &v : {QVariant(zdlsh), f[7], f[8], QVariant(je), QVariant(je),
                                      QVariant(kToday), QVariant(kToday.year()), QVariant(kToday.month()),
                                      f[3], fkiid, f[6], f[4], QVariant(fymc),
                                      QVariant(fymc), QVariant(htbh)})
                sum.addBindValue(v);
            run(sum);
            if (line.numRowsAffected() != 1 || sum.numRowsAffected() != 1)
                throw tv::Error(QStringLiteral("line %1 not written").arg(zdlsh));
        }
        tx.commit();
    }
    checkMonth(state, db);
}
BENCHMARK(BM_Generation_Baseline)->Apply(tvbench::enginesWith<100000, 1000000>)->Iterations(3);

} // namespace

TENVORA_BENCHMARK_MAIN()
