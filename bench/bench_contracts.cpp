// Saving a ten-year contract with four monthly fee lines (480 period lines, a deposit line
// and their summaries) on books of 100,000 and 1,000,000 stored receivable lines, beside the
// bare writes of the same rows: the contract, its unit, the unit let and the tenant moved in,
// the day's highest charge number read, and the lines and summaries as multi-row prepared
// inserts of the program's size, in one transaction. Both check what they wrote.
#include "core/base/values.h"
#include "core/data/db.h"
#include "leasing/data/contractdata.h"
#include "leasing/data/schedule.h"
#include "support/benchdb.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// Each name becomes one monthly fee of the contract. The 4 in the expected line count stands for
// the length of this list, so change both together.
const QStringList kFees{QStringLiteral("租金"), QStringLiteral("物业管理费"), QStringLiteral("停车费"),
                        QStringLiteral("卫生费")};
// Both days belong to the contract, so the span is exactly 120 months.
const QDate kStart(2024, 1, 1);
const QDate kEnd(2033, 12, 31);
// One deposit line and 4 x 120 period lines make 481, the number both benchmarks must find stored
// at the end.
constexpr int kLines = 1 + 4 * 120;

// Besides the earlier lines, the book gets the one unit and the one tenant that every save uses.
// The tenant's iid is written as 1 because the form and the bare statements refer to it by that
// number.
void fill(const QSqlDatabase &db, int stored)
{
    tv::Transaction tx(db);
    tvbench::fillEarlierLines(db, stored);
    tv::exec(db, QStringLiteral("insert into zf_fjb (fjbh, fjmc, fjmj, bjts, ssqy, fjzt) "
                                "values ('A-1', '一号', 80, 10, '东区', '空闲')"));
    tv::exec(db, QStringLiteral("insert into zf_fkxxb (iid, fkxm, sfrz) values (1, '张三', '否')"));
    tx.commit();
    // Must follow the commit, as PostgreSQL refuses VACUUM inside a transaction block.
    tv::exec(db, tv::isPostgres(db) ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

// Turns the size into part of the type, giving a function of the connection alone that can be
// handed over as the filler.
template <int Stored> void fillWith(const QSqlDatabase &db)
{
    fill(db, Stored);
}

QSqlDatabase book(benchmark::State &state)
{
    // Engine first, then the number of stored lines. Any count other than 100000 selects the
    // larger book, so a new size needs its own branch and name.
    const int engine = int(state.range(0));
    return state.range(1) == 100000 ? tvbench::filledDatabase(engine, QStringLiteral("contracts100k"), &fillWith<100000>)
                                    : tvbench::filledDatabase(engine, QStringLiteral("contracts1m"), &fillWith<1000000>);
}

// The fee lines of a new contract and its one unit made free again (not timed).
void prepareContract(const QSqlDatabase &db, const QString &number)
{
    tv::Transaction tx(db);
    // One row per fee, 1000 a month over the whole term. The number fills both djh and htbh, as
    // the form does later. The baseline's period lines use the same amount.
    for (const QString &fee : kFees)
        tv::exec(db,
                 QStringLiteral("insert into zf_myysb (djh, htbh, fymc, je, zqyf, ksrq, jsrq) "
                                "values (:n, :n, :f, 1000, 1, :s, :e)"),
                 {{QStringLiteral("n"), number},
                  {QStringLiteral("f"), fee},
                  {QStringLiteral("s"), kStart},
                  {QStringLiteral("e"), kEnd}});
    // The save before this one may have let the unit. Freeing it gives each save the same starting
    // state.
    tv::exec(db, QStringLiteral("update zf_fjb set fjzt = '空闲', htbh = '' where fjbh = 'A-1'"));
    tx.commit();
}

// The lines and summaries stored under the contract number, both; -1 when they differ.
int storedLines(const QSqlDatabase &db, const QString &htbh)
{
    const tv::Params h{{QStringLiteral("h"), htbh}};
    const int lines = tv::scalar(db, QStringLiteral("select count(*) from zf_fjsfmxb where htbh = :h"), h).toInt();
    const int summaries =
        tv::scalar(db, QStringLiteral("select count(*) from zf_fjsfhzb where htbh = :h"), h).toInt();
    // As -1 can never equal the wanted count, the callers catch a mismatch between the tables and
    // a wrong number of lines with one comparison.
    return lines == summaries ? lines : -1;
}

// A contract number no run of either benchmark took before on the book (the book may be kept
// from an earlier run).
QString freshNumber(const QSqlDatabase &db, const QString &prefix)
{
    // The serial is kept per connection and shared by both prefixes. It starts from the contracts
    // already stored: with 3 in the table, the first number is HTB000004, and a baseline run
    // afterwards goes on with HTX000005 or later.
    static QHash<QString, int> serials;
    int &serial = serials[db.connectionName()];
    if (serial == 0)
        serial = tv::scalar(db, QStringLiteral("select count(*) from zf_htb")).toInt();
    return prefix + QStringLiteral("%1").arg(++serial, 6, 10, QLatin1Char('0'));
}

// Counts the statements (round trips) the program runs.
struct StatementCount : tv::StatementObserver {
    // The observer is one global pointer. It is cleared on destruction so that it cannot point to
    // a dead object, and a second counter alive at the same time would displace the first.
    StatementCount() { tv::setStatementObserver(this); }
    ~StatementCount() override { tv::setStatementObserver(nullptr); }
    void beforeStatement(const QSqlDatabase &, const QString &) override { ++count; }
    int count = 0;
};

void BM_ContractSave(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = book(state);
    // Repeats the data of the unit stored by the fill, so the staged unit and the table row agree.
    QList<tv::leasing::StagedUnit> units(1);
    units[0].fjbh = QStringLiteral("A-1");
    units[0].fjmc = QStringLiteral("一号");
    units[0].fjmj = 80;
    units[0].ssqy = QStringLiteral("东区");
    QString number;
    StatementCount counted; // those of the last save
    for (auto _ : state) {
        // The new number, the fee rows and the filled form are set up with the clock stopped,
        // leaving only the save itself timed.
        state.PauseTiming();
        number = freshNumber(db, QStringLiteral("HTB"));
        prepareContract(db, number);
        tv::leasing::ContractForm f;
        f.djh = f.htbh = number;
        f.drq = f.ksrq = tv::formatDate(kStart);
        f.jsrq = tv::formatDate(kEnd);
        f.khbh = QStringLiteral("1");
        f.khxm = QStringLiteral("张三");
        // The amounts fit together: 1000 a month is 12000 a year, and ten years, or 120 months,
        // give the total of 120000.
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
        // The serial in the number moves the date: HTB000005 is saved on 2024-01-06. No two saves
        // in a run share a day, so a day's charge numbers do not pile up.
        ctx.today = kStart.addDays(number.right(6).toInt()); // a day's numbers per save
        // Reset after the preparation, whose statements must not count towards the save.
        counted.count = 0;
        state.ResumeTiming();
        tv::leasing::saveContract(db, f, units, {}, ctx);
    }
    // Copied before storedLines runs, because that function sends statements of its own.
    const int statements = counted.count;
    const int lines = storedLines(db, number);
    if (lines != kLines)
        state.SkipWithError(QStringLiteral("%1 lines saved, %2 wanted").arg(lines).arg(kLines).toStdString().c_str());
    state.counters["lines"] = lines;
    state.counters["statements"] = statements;
}

// One row of a statement: its values, bound in order.
using Values = QVariantList;

// Runs `sql` once per `rowsPerStatement` rows of `rows` (the rows' values in order), with a
// statement for a full chunk and one for each smaller remainder, prepared once.
class RowInserter {
public:
    RowInserter(const QSqlDatabase &db, const QString &head, const QString &row, int rowsPerStatement)
        : m_db(db), m_head(head), m_row(row), m_most(rowsPerStatement)
    {
    }
    void insert(const QList<Values> &rows)
    {
        // Takes full chunks first and then halves the size until it fits the rest. With 16 a
        // statement, 481 rows need 30 full statements and one of a single row; 13 rows would go as
        // 8, 4 and 1. The chunk size must be at least 1.
        for (qsizetype done = 0; done < rows.size();) {
            int n = m_most;
            while (n > rows.size() - done)
                n /= 2;
            QSqlQuery &q = statement(n);
            // Binding is by position, row after row, so each row must hold exactly as many values
            // as its row text has question marks.
            for (int i = 0; i < n; ++i)
                for (const QVariant &v : rows[done + i])
                    q.addBindValue(v);
            if (!q.exec())
                throw tv::Error(q.lastError().text());
            // A statement can succeed and still write fewer rows, so the count is compared as
            // well.
            if (q.numRowsAffected() != n)
                throw tv::Error(QStringLiteral("%1 rows written of %2").arg(q.numRowsAffected()).arg(n));
            done += n;
        }
    }

private:
    // Prepares a statement for n rows on first use and reuses it afterwards. Starting from 16,
    // halving allows only the sizes 16, 8, 4, 2 and 1, so the map stays small.
    QSqlQuery &statement(int n)
    {
        auto it = m_statements.find(n);
        if (it == m_statements.end()) {
            QStringList values;
            for (int i = 0; i < n; ++i)
                values << m_row;
            it = m_statements.emplace(n, std::make_unique<QSqlQuery>(m_db)).first;
            if (!it->second->prepare(m_head + values.join(u',')))
                throw tv::Error(it->second->lastError().text());
        }
        return *it->second;
    }
    QSqlDatabase m_db;
    QString m_head, m_row;
    int m_most;
    std::map<int, std::unique_ptr<QSqlQuery>> m_statements;
};

void BM_ContractSave_Baseline(benchmark::State &state)
{
    if (tvbench::skipWithoutServer(state))
        return;
    const QSqlDatabase db = book(state);
    struct Row {
        QString fylx;
        QDate start, end;
        int nf, yf;
        double amount;
    };
    QList<Row> rows;
    // The deposit belongs to no period, so its dates stay invalid and are later written as null;
    // year and month are those of the contract's start.
    rows.append(Row{QStringLiteral("押金"), QDate(), QDate(), 2024, 1, 5000});
    for (const QString &fee : kFees)
        for (const tv::leasing::Period &p : tv::leasing::walkPeriods(kStart, kEnd, 1))
            rows.append(Row{fee, p.start, p.end, p.year(), p.month(), 1000});
    // As the program writes them: as many rows a statement.
    constexpr int kRowsPerStatement = 16;
    // The row text has 14 question marks, the summary's has 10. The value lists filled in the loop
    // must keep the same number and order.
    RowInserter detail(db,
                       QStringLiteral("insert into zf_fjsfmxb(zdlsh,htbh,sgdh,fkxm,ksrq,jsrq,skfs,skr,czy,sl,dj,ysfje,"
                                      "zkje,ssje,ssqy,sjhm,fjbh,fjmc,jzrq,fkiid,fylx,nf,yf,sfsk,bzsm,sfrq,dgfjbh,zqyf,"
                                      "qtbzsm,wtyjje,wsje,zdsc) values "),
                       QStringLiteral("(?,?,'',?,?,?,'现金','','admin',1,?,?,0,0,'东区','','A-1','一号',?,1,?,?,?,'否',"
                                      "?,null,'A-1','1','A-1',?,?,true)"),
                       kRowsPerStatement);
    RowInserter summary(db,
                        QStringLiteral("insert into zf_fjsfhzb(zdlsh,sgdh,fjbh,fjmc,fjlx,ysfje,zkje,ssje,czy,jzrq,nf,yf,"
                                       "fkxm,fkiid,ssqy,sjhm,fylx,sfsk,bzsm,htbh,sfrq,dgfjbh,zqyf,wsje,zdsc) values "),
                        QStringLiteral("(?,'','A-1','一号','',?,0,0,'admin',?,?,?,?,1,'东区','',?,'否',?,?,null,'A-1',"
                                       "'1',?,true)"),
                        kRowsPerStatement);
    QSqlQuery highest(db), contract(db), unit(db), let(db), tenant(db);
    highest.setForwardOnly(true);
    // Reads the highest number within a half-open range, compared byte by byte so that the result
    // does not depend on the database's collation.
    highest.prepare(QStringLiteral("select zdlsh from zf_fjsfhzb where %1 >= ? and %1 < ? order by %1 desc limit 1")
                        .arg(tv::dialect::byteWise(tv::engineOf(db), QStringLiteral("zdlsh"))));
    contract.prepare(QStringLiteral(
        "insert into zf_htb(djh,mysfrq,htbh,drq,htzt,khxm,ksrq,jsrq,yfs,yzj,zje,zje2,zje3,zje4,zje5,zje6,zje7,zje8,"
        "zje9,zje10,czy,ssqy,khbh,dqrq,htdqrq,htzje,yjje,zqyf,dgfjbh,dgfjmc) values (?,'',?,?,'生效','张三',?,?,120,"
        "1000,12000,12000,12000,12000,12000,12000,12000,12000,12000,12000,'admin','东区','1',?,?,120000,5000,1,"
        "'A-1','一号')"));
    unit.prepare(QStringLiteral("insert into zf_htfjbr(ssqy,htbh,djh,fjbh,fjmc,fjmj,fkxm) "
                                "values ('东区',?,?,'A-1','一号',80,'张三')"));
    let.prepare(QStringLiteral("update zf_fjb set fkxm = '张三', ksrq = ?, dqrq = ?, fjzt = '已租', fkiid = 1, "
                               "htbh = ? where fjbh = 'A-1'"));
    tenant.prepare(QStringLiteral("update zf_fkxxb set sfrz = '是' where iid = 1"));
    const auto run = [](QSqlQuery &q, const Values &values) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            throw tv::Error(q.lastError().text());
    };
    // A null that still carries the date type, so the driver binds it as a date.
    const QVariant nullDate(QMetaType::fromType<QDate>());
    QString htbh;
    QList<Values> lines, summaries;
    for (auto _ : state) {
        htbh = freshNumber(db, QStringLiteral("HTX"));
        // The prefix contains the contract's serial: HTX000007 gives XB000007001, so each contract
        // numbers its lines in a range of its own.
        const QString prefix = QStringLiteral("XB") + htbh.right(6) + QStringLiteral("001");
        tv::Transaction tx(db);
        // The character 0x7f sorts after all digits, so the upper bound takes in each number made
        // of the prefix and digits.
        run(highest, {prefix, prefix + QChar(0x7f)});
        // With nothing stored under the prefix, numbering starts at 1; after a highest number
        // ending in 00481 it would go on at 482.
        const int first = highest.next() ? highest.value(0).toString().mid(prefix.size()).toInt() + 1 : 1;
        run(contract, {htbh, htbh, kStart, kStart, kEnd, kEnd, kEnd});
        run(unit, {htbh, htbh});
        // The update finds the unit by its number whatever its state, so the unit need not be
        // freed between passes.
        run(let, {kStart, kEnd, htbh});
        run(tenant, {});
        // Emptied on each pass, or the rows of the previous contract would be inserted again.
        lines.clear();
        summaries.clear();
        for (int i = 0; i < rows.size(); ++i) {
            const Row &r = rows[i];
            // Five digits follow the prefix, so the first line of contract 7 is XB00000700100001.
            // Line and summary carry the same number.
            const QString zdlsh = prefix + QStringLiteral("%1").arg(first + i, 5, 10, QLatin1Char('0'));
            const QVariant start = r.start.isValid() ? QVariant(r.start) : nullDate;
            const QVariant end = r.end.isValid() ? QVariant(r.end) : nullDate;
            lines.append({zdlsh, htbh, QStringLiteral("张三"), start, end, r.amount, r.amount, kStart, r.fylx, r.nf,
                          r.yf, r.fylx, r.amount, r.amount});
            summaries.append({zdlsh, r.amount, kStart, r.nf, r.yf, QStringLiteral("张三"), r.fylx, r.fylx, htbh,
                              r.amount});
        }
        detail.insert(lines);
        summary.insert(summaries);
        // Contract, unit, tenant, lines and summaries become visible together with this one
        // commit, which is part of the timed work.
        tx.commit();
    }
    // Checks the last contract written, after the loop and so outside the timing.
    const int written = storedLines(db, htbh);
    if (written != kLines)
        state.SkipWithError(QStringLiteral("%1 lines written, %2 wanted").arg(written).arg(kLines).toStdString().c_str());
    state.counters["lines"] = written;
}

} // namespace

// Both get the same engines and book sizes, read by book() as arguments 0 and 1, so their results
// can be set side by side.
BENCHMARK(BM_ContractSave)->Apply(tvbench::enginesWith<100000, 1000000>);
BENCHMARK(BM_ContractSave_Baseline)->Apply(tvbench::enginesWith<100000, 1000000>);

TENVORA_BENCHMARK_MAIN()
