// The unit board's fill (one query for every tile's state) and the settlement of a 20-line
// bill, beside bare prepared statements doing the same reads and writes.
#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/data/schema.h"
#include "leasing/data/boarddata.h"
#include "leasing/data/letting.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// The staged lines cost 10, 11, ... 29, which sum to 20 * 10 + 190 = 390. Both settlement
// benchmarks carry that 390 as a literal, so a change of this count needs a change there too.
constexpr int kBillLines = 20;

// One region of n units (a third let with alarm dates around today, some reserved).
void fillUnits(const QSqlDatabase &db, int n)
{
    // One transaction holds all n inserts, so the fill does not pay for a commit per row.
    tv::Transaction tx(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "insert into zf_fjb (fjbh, fjyt, ssqy, fjzt, fjydzt, yjrq) values (?, '3', '东区', ?, ?, ?)"));
    for (int i = 0; i < n; ++i) {
        // Padding to six digits makes text order the same as number order (U000002 before
        // U000010), which matters for reads ordered by fjbh.
        q.addBindValue(QStringLiteral("U%1").arg(i, 6, 10, QLatin1Char('0')));
        q.addBindValue(i % 3 == 0 ? QStringLiteral("已租") : QStringLiteral("空闲"));
        // The cycles of 3 and 7 are independent, so every pairing occurs: unit 0 is let and
        // reserved, 3 only let, 7 only reserved, 1 neither.
        q.addBindValue(i % 7 == 0 ? QStringLiteral("预订") : QStringLiteral("空闲"));
        // Runs from ten days ago (i = 0) through today (i = 10) to nine days ahead (i = 19), and
        // is set for vacant units as well. The dates are relative to the day of the fill.
        q.addBindValue(QDate::currentDate().addDays(i % 20 - 10));
        q.exec();
    }
    tx.commit();
}

QSqlDatabase board(int engine, int units)
{
    // The name carries the unit count, so each board size gets its own database. ANALYZE comes
    // after fillUnits has committed, so the statistics cover the filled rows.
    return tvbench::filledDatabase(engine, QStringLiteral("board%1").arg(units), [units](const QSqlDatabase &db) {
        fillUnits(db, units);
        tv::exec(db, QStringLiteral("ANALYZE"));
    });
}

void BM_BoardFill(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    // Opened before the loop, so filling the units is not part of the measured time.
    const QSqlDatabase db = board(int(state.range(0)), int(state.range(1)));
    // Every filled unit lies in this region and the other conditions are empty, so all units come
    // back, as they do for the baseline's ssqy condition.
    const tv::leasing::BoardFilter filter{tv::RegionLimit{QStringLiteral("东区")}, {}, {}, {}};
    for (auto _ : state) {
        const auto tiles = tv::leasing::boardTiles(db, tv::leasing::Filling::OnShow, filter);
        benchmark::DoNotOptimize(tiles.size());
    }
}
BENCHMARK(BM_BoardFill)->Apply(tvbench::enginesWith<500, 5000>);

void BM_BoardFill_Baseline(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = board(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        QSqlQuery q(db);
        // Prepared inside the loop, so each measured run pays for preparing as well as for
        // reading.
        q.prepare(
            QStringLiteral("select fjbh, fjyt, fjzt, fjydzt, yjrq from zf_fjb where 1 = 1 and ssqy = :ssqy "
                           "order by fjbh, iid"));
        q.bindValue(QStringLiteral(":ssqy"), QStringLiteral("东区"));
        q.exec();
        int n = 0;
        const QDate today = QDate::currentDate();
        while (q.next()) {
            const QString caption =
                q.value(0).toString().trimmed() + QLatin1Char(' ') + q.value(1).toString().trimmed();
            const QDate yjrq = tv::toDate(q.value(4));
            // Stands in for working out a tile's state: 2 for vacant, 3 for let with the date
            // reached or missing, 4 for let with the date still ahead, plus 1 if reserved. Unit 0
            // has the caption "U000000 3" (9 characters), is reserved and is past its date, so it
            // adds 9 + 1 + 3 = 13.
            n += caption.size() + (q.value(3).toString() == QStringLiteral("预订") ? 1 : 0) +
                 (q.value(2).toString() == QStringLiteral("空闲") ? 2
                  : (!yjrq.isValid() || today >= yjrq)            ? 3
                                                                  : 4);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BoardFill_Baseline)->Apply(tvbench::enginesWith<500, 5000>);

// The main and the local database of one engine's settlement runs. The directory holds the local
// file and removes it when destroyed, so it has to live as long as the connection.
struct Cashier {
    QSqlDatabase db, local;
    QTemporaryDir dir;
};

Cashier &cashier(int engine)
{
    // Indexed by engine number, so only 0 and 1 are valid. Being static, each entry is built on
    // first use and then shared by both settlement benchmarks.
    static Cashier c[2];
    if (!c[engine].db.isOpen()) {
        c[engine].db = tvbench::freshDatabase(engine, QStringLiteral("cashier"));
        tv::exec(c[engine].db,
                 QStringLiteral("insert into zf_fjb (fjbh, fjzt, fjydzt) values ('B-1', '已租', '空闲')"));
        tv::exec(c[engine].db, QStringLiteral("insert into zf_fkxxb (fkxm, sjhm) values ('李四', '139')"));
        tv::MainConnection mc;
        // The local database is an SQLite file whichever engine the main one runs on.
        mc.driver = QStringLiteral("sqlite");
        mc.sqliteFile = c[engine].dir.filePath(QStringLiteral("local.db"));
        c[engine].local = tv::openConnection(QStringLiteral("benchlocal%1").arg(engine), mc);
        tv::schema::ensureLocal(c[engine].local, QStringLiteral("8"));
    }
    return c[engine];
}

// Stages a bill of 20 lines with their mirrors (not measured).
void stageBill(Cashier &c)
{
    tv::Transaction tm(c.db);
    tv::Transaction tl(c.local);
    for (int i = 0; i < kBillLines; ++i) {
        // The same id goes into the staged line and its mirror; the baseline later finds the
        // mirrors by it.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const tv::Params p{{QStringLiteral("z"), QStringLiteral("SF24061000100001")},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("je"), 10.0 + i}};
        // The quantity is 1, so one amount serves as price, due and received. The returned key is
        // stored in the mirror as bdiid.
        const qint64 iid = tv::insertReturningId(
            c.local,
            QStringLiteral(
                "insert into zf_fjsfmxlsb (zdlsh, fjbh, fymc, sflx, sl, dj, ysfje, ssje, fkiid, fkxm, "
                "nf, yf, jzrq, lineid) values (:z, 'B-1', '押金', '押金', 1, :je, :je, :je, 1, '李四', 2024, 6, "
                "'2024-06-10', :id)"),
            p);
        tv::exec(c.db,
                 QStringLiteral("insert into zf_fjsfmxlsb (zdlsh, fjbh, fymc, ssje, bdiid, lineid) "
                                "values (:z, 'B-1', '押金', :je, :b, :id)"),
                 p + tv::Params{{QStringLiteral("b"), iid}});
    }
    tl.commit();
    tm.commit();
}

// Empties both tables whole, but not the staged lines. Those must be gone through the settlement
// itself, otherwise the next bill would hold 40 lines and no longer match 390.
void clearDocuments(Cashier &c)
{
    tv::exec(c.db, QStringLiteral("delete from zf_fjsfmxb"));
    tv::exec(c.db, QStringLiteral("delete from zf_fjsfhzb"));
}

// Untimed before each run: the documents of the run before gone and the bill staged again.
void restage(benchmark::State &state, Cashier &c)
{
    state.PauseTiming();
    clearDocuments(c);
    stageBill(c);
    state.ResumeTiming();
}

void BM_SettleBill(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    Cashier &c = cashier(int(state.range(0)));
    for (auto _ : state) {
        restage(state, c);
        // The figures are worked out as an argument inside the timed part, so reading the bill
        // counts towards the settlement.
        tv::leasing::settleBill(c.db, c.local, QStringLiteral("B-1"), tv::leasing::billFigures(c.db, c.local, QStringLiteral("B-1")),
                                {QStringLiteral("390"), QStringLiteral("0"), QStringLiteral("390")},
                                tv::Operator{QStringLiteral("admin"),
                                             QStringLiteral("admin"),
                                             QStringLiteral("001"),
                                             tv::kAllRegions,
                                             {tv::kRightAll}});
    }
}
BENCHMARK(BM_SettleBill)->Apply(tvbench::bothEngines);

// The same writes with bare prepared statements in one transaction per database: read the
// bill, insert its lines and summary, delete the mirrors by id and the staged lines.
void BM_SettleBill_Baseline(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    Cashier &c = cashier(int(state.range(0)));
    for (auto _ : state) {
        restage(state, c);
        tv::Transaction tm(c.db);
        tv::Transaction tl(c.local);
        QSqlQuery read(c.local);
        read.prepare(QStringLiteral("select * from zf_fjsfmxlsb where fjbh = :fjbh order by iid"));
        read.bindValue(QStringLiteral(":fjbh"), QStringLiteral("B-1"));
        read.exec();
        QSqlQuery ins(c.db);
        // Of the 25 columns, zkje is a fixed 0, the two dates are bound on their own, and the
        // other 22 are copied by name from the staged line.
        ins.prepare(QStringLiteral(
            "insert into zf_fjsfmxb(zdlsh,sgdh,fjbh,fjmc,fjlx,sflx,fymc,scdbsl,bcdbsl,scsbsl,bcsbsl,sl,dj,ysfje,zkje,ssje,"
            "czy,jzrq,sfrq,nf,yf,fkiid,fkxm,ssqy,sjhm) values (:zdlsh,:sgdh,:fjbh,:fjmc,:fjlx,:sflx,:fymc,:scdbsl,"
            ":bcdbsl,:scsbsl,:bcsbsl,:sl,:dj,:ysfje,0,:ssje,:czy,:jzrq,:sfrq,:nf,:yf,:fkiid,:fkxm,:ssqy,:sjhm)"));
        QSqlQuery del(c.db);
        del.prepare(QStringLiteral("delete from zf_fjsfmxlsb where lineid = :id"));
        QStringList ids;
        while (read.next()) {
            for (const char *col : {"zdlsh",  "sgdh",   "fjbh",   "fjmc", "fjlx", "sflx",  "fymc", "scdbsl",
                                    "bcdbsl", "scsbsl", "bcsbsl", "sl",   "dj",   "ysfje", "ssje", "czy",
                                    "nf",     "yf",     "fkiid",  "fkxm", "ssqy", "sjhm"})
                ins.bindValue(QLatin1Char(':') + QString::fromLatin1(col),
                              read.value(QString::fromLatin1(col)));
            ins.bindValue(QStringLiteral(":jzrq"), QDate(2024, 6, 10));
            ins.bindValue(QStringLiteral(":sfrq"), QDate::currentDate());
            ins.exec();
            // Kept for the deletes below, which run after the summary is written.
            ids << read.value(QStringLiteral("lineid")).toString();
        }
        QSqlQuery sum(c.db);
        sum.prepare(QStringLiteral("insert into zf_fjsfhzb(zdlsh,fjbh,ysfje,zkje,ssje,czy,jzrq) values "
                                   "(:z,'B-1',390,0,390,'admin',:d)"));
        sum.bindValue(QStringLiteral(":z"), QStringLiteral("SF24061000100001"));
        sum.bindValue(QStringLiteral(":d"), QDate::currentDate());
        sum.exec();
        // One prepared statement run once per line, so 20 deletes for a bill; the local lines
        // below go in a single statement by unit.
        for (const QString &id : ids) {
            del.bindValue(QStringLiteral(":id"), id);
            del.exec();
        }
        QSqlQuery dl(c.local);
        dl.prepare(QStringLiteral("delete from zf_fjsfmxlsb where fjbh = :fjbh"));
        dl.bindValue(QStringLiteral(":fjbh"), QStringLiteral("B-1"));
        dl.exec();
        // Each database has its own commit, and both fall within the measured time.
        tl.commit();
        tm.commit();
    }
}
BENCHMARK(BM_SettleBill_Baseline)->Apply(tvbench::bothEngines);

} // namespace

TENVORA_BENCHMARK_MAIN()
