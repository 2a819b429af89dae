// Letting a unit out, the staged bill with its mirror rows, the settlement into one document,
// void, reprint and the cancellation of a letting, on both engines.
#include "support/faultinject.h"
#include "support/interruptedwrites.h"
#include "support/estate.h"
#include "support/testdb.h"
#include "support/lettingform.h"

#include "core/admin/data/backup.h"
#include "core/base/error.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/dbhouse.h"
#include "core/data/pairwrite.h"
#include "core/data/schema.h"
#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/ui/ui.h"
#include "charges/data/arrears.h"
#include "leasing/data/letting.h"
#include "leasing/data/lettingsave.h"
#include "leasing/lettingdialog.h"
#include "leasing/data/reservations.h"
#include "registry/tenantscreens.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QtTest>

using namespace tv;
using namespace tv::leasing;

namespace {

const QString kArea = QStringLiteral("东区");
const QDate kToday(2024, 6, 10);

// An operator with rights and region; "admin" of every region unless told otherwise.
Operator op(const QString &code = QStringLiteral("admin"), const QString &region = kAllRegions,
            const QStringList &rights = {kRightAll}, const QString &id = QStringLiteral("001"))
{
    return Operator{code, code, id, region, rights};
}

LettingForm lettingFormFor(const QString &fjbh, qint64 tenant)
{
    LettingForm f = tvtest::threeMonthLetting(fjbh, QStringLiteral("房") + fjbh, kArea, QStringLiteral("李四"), tenant);
    f.note = QStringLiteral("短租");
    return f;
}

CashierUnit cashierUnitOf(const QString &fjbh, qint64 tenant)
{
    return {fjbh, QStringLiteral("房") + fjbh, QStringLiteral("一号楼"), kArea, tenant};
}

StagedLine addOtherLine(const QSqlDatabase &db, const QSqlDatabase &local, const CashierUnit &unit,
                        const QString &item, const QString &price, const QString &quantity, const QString &amount)
{
    CashierLineForm f;
    f.item = item;
    f.price = price;
    f.quantity = quantity;
    f.amount = amount;
    return addCashierLine(db, local, unit, f, op(), kToday);
}

// The writes over both databases the interruption tests stop, on the board below: B-1 let to
// the tenant with a deposit and a cleaning fee staged, B-2 free.
const char *const kPairWrites[] = {"let", "add line", "delete line", "settle", "cancel"};
void runPairWrite(const QString &action, const QSqlDatabase &db, const QSqlDatabase &local, qint64 tenant)
{
    if (action == "let") {
        LettingForm f = lettingFormFor(QStringLiteral("B-2"), tenant);
        saveLetting(db, local, f, {op(), kToday});
    } else if (action == "add line") {
        addOtherLine(db, local, cashierUnitOf(QStringLiteral("B-1"), tenant), QStringLiteral("卫生费"),
                     QStringLiteral("15"), QStringLiteral("1"), QStringLiteral("15"));
    } else if (action == "delete line") {
        for (const StagedLine &l : stagedLines(db, local, QStringLiteral("B-1")))
            if (l.fymc == QStringLiteral("押金"))
                deleteStagedLine(db, local, l.iid, op());
    } else if (action == "settle") {
        settleBill(db, local, QStringLiteral("B-1"), billFigures(db, local, QStringLiteral("B-1")),
                   {QStringLiteral("3430"), QStringLiteral("0"), QStringLiteral("3430")}, op(), kToday);
    } else {
        cancelLetting(db, local, QStringLiteral("B-1"), op(), kToday);
    }
}

struct Board {
    tvtest::TestDataModule dm;
    QSqlDatabase db = dm.db();
    QSqlDatabase local = dm.local();
    qint64 tenant = 0;

    Board()
    {
        addUnit(QStringLiteral("B-1"));
        tenant = addTenant(QStringLiteral("李四"), QStringLiteral("13900000001"));
        for (auto [name, price] : {std::pair{"押金", 500.0}, {"电费", 1.2}, {"水费", 3.0}, {"卫生费", 15.0}})
            exec(db, QStringLiteral("insert into zf_sfxmb (sfmc, sflx, dj) values (:n, :n, :d)"),
                 {{QStringLiteral("n"), QString::fromUtf8(name)}, {QStringLiteral("d"), price}});
    }
    void addUnit(const QString &fjbh, const QString &state = QStringLiteral("空闲"))
    {
        exec(
            db,
            QStringLiteral(
                "insert into zf_fjb (fjbh, fjmc, fjlx, fjmj, bjts, ssqy, fjzt, fjydzt, yzjg, rzjg, nzjg, "
                "dbds, sbds, czlx) values (:b, :m, '一号楼', 40, 5, :r, :s, :s, 1000, 50, 10000, 10, 20, '月')"),
            {{QStringLiteral("b"), fjbh},
             {QStringLiteral("m"), QStringLiteral("房") + fjbh},
             {QStringLiteral("r"), kArea},
             {QStringLiteral("s"), state}});
    }
    qint64 addTenant(const QString &name, const QString &mobile)
    {
        return insertReturningId(
            db, QStringLiteral("insert into zf_fkxxb (fkxm, sjhm, sfrz, ssqy) values (:n, :m, '否', :r)"),
            {{QStringLiteral("n"), name}, {QStringLiteral("m"), mobile}, {QStringLiteral("r"), kArea}});
    }
    LettingForm form(const QString &fjbh = QStringLiteral("B-1")) const { return lettingFormFor(fjbh, tenant); }
    QString let(const QString &fjbh = QStringLiteral("B-1"))
    {
        LettingForm f = form(fjbh);
        return saveLetting(db, local, f, {op(), kToday});
    }
    // The unit let to a tenant of its own; returns the tenant's id.
    qint64 letToNewTenant(const QString &fjbh = QStringLiteral("B-1"))
    {
        const qint64 next = addTenant(QStringLiteral("王五"), QStringLiteral("13900000003"));
        LettingForm f = form(fjbh);
        f.tenantName = QStringLiteral("王五");
        f.tenantId = QString::number(next);
        saveLetting(db, local, f, {op(), kToday});
        return next;
    }
    CashierUnit unit(const QString &fjbh = QStringLiteral("B-1")) const { return cashierUnitOf(fjbh, tenant); }
    StagedLine addOther(const QString &item, const QString &price, const QString &quantity,
                        const QString &amount, const QString &fjbh = QStringLiteral("B-1"))
    {
        return addOtherLine(db, local, unit(fjbh), item, price, quantity, amount);
    }
    // What the writes of runPairWrite() start from, as a start finds it.
    void prepareForPairWrites()
    {
        addUnit(QStringLiteral("B-2"));
        let();
        addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"), QStringLiteral("500"));
        addOther(QStringLiteral("卫生费"), QStringLiteral("15"), QStringLiteral("2"), QStringLiteral("30"));
        restart();
    }
    int count(const QSqlDatabase &c, const QString &sql, const Params &p = {}) const
    {
        return scalar(c, sql, p).toInt();
    }
    QString digest() const { return tvtest::databaseDigest(db) + tvtest::databaseDigest(local); }
    // The program starts again: both databases opened anew, which finishes the writes over both
    // databases that stopped between their commits.
    void restart() { restart(dm.connection()); }
    // The same through the given description of the main database.
    void restart(const MainConnection &main)
    {
        db = QSqlDatabase();
        local = QSqlDatabase();
        dm.house().openLocal();
        dm.house().openMain(main);
        db = dm.db();
        local = dm.local();
    }
    // The staged lines of this workstation and the mirror rows are the same lines.
    QStringList ids(const QSqlDatabase &c) const
    {
        return textColumn(c, QStringLiteral("select lineid from zf_fjsfmxlsb order by lineid"));
    }
};

// This test program run again as another program of the workstation on the board's databases:
// "start" opens them as the program's start does; "write <action>" starts so too, then runs one
// of the writes of runPairWrite() and stops between its commits until told to go on.
class SecondProgram {
public:
    SecondProgram(Board &b, const QString &role)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TVT_ROLE"), role);
        env.insert(QStringLiteral("TVT_ENGINE"), b.dm.engine());
        env.insert(QStringLiteral("TVT_CATALOG"), b.dm.connection().catalog);
        m_p.setProcessEnvironment(env);
        m_p.setProcessChannelMode(QProcess::SeparateChannels);
        m_p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("-silent")});
    }
    ~SecondProgram()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }
    // Waits for the line the program writes at a point of its run (false: it ended first).
    bool waitForLine(const QString &line)
    {
        for (;;) {
            while (m_p.canReadLine()) {
                const QString got = QString::fromUtf8(m_p.readLine()).trimmed();
                m_out += got + QLatin1Char('\n');
                if (got == line)
                    return true;
            }
            if (m_p.state() == QProcess::NotRunning || !m_p.waitForReadyRead(60000))
                return false;
        }
    }
    void goOn() { m_p.write("go\n"); m_p.waitForBytesWritten(); }
    void kill()
    {
        m_p.kill();
        m_p.waitForFinished();
    }
    bool finished() const { return m_p.state() == QProcess::NotRunning; }
    // Waits until the program ends; true when it ran through.
    bool waitForExit()
    {
        if (!finished())
            m_p.waitForFinished(120000);
        return finished() && m_p.exitStatus() == QProcess::NormalExit && m_p.exitCode() == 0;
    }
    QString output()
    {
        return m_out + QString::fromUtf8(m_p.readAllStandardOutput() + m_p.readAllStandardError());
    }

private:
    QProcess m_p;
    QString m_out;
};

// Whether another connection to this test's PostgreSQL database waits for a lock of the kind
// ("advisory", "transactionid").
bool waitingFor(const QSqlDatabase &db, const QString &lockType)
{
    scalar(db, QStringLiteral("select pg_stat_clear_snapshot()"));
    return scalar(db, QStringLiteral("select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid "
                                     "where not l.granted and l.locktype = :t and a.datname = current_database()"),
                  {{QStringLiteral("t"), lockType}})
               .toInt() > 0;
}

// Tells the test when the write reached the point between its commits, then waits for a line.
class PauseBetweenCommits : public StatementObserver {
public:
    void beforeStatement(const QSqlDatabase &, const QString &) override {}
    void betweenCommits() override
    {
        std::puts("between");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            std::exit(3);
    }
};

int runAsSecondProgram(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString home = qEnvironmentVariable("TENVORA_HOME");
    TGlobal settings(home + QStringLiteral("/tenvora.ini"));
    GlobalSettings = &settings;
    MainConnection main;
    if (qEnvironmentVariable("TVT_ENGINE") == QLatin1String("postgres")) {
        main = connectionFromUrl(qEnvironmentVariable("TENVORA_TEST_PG"));
        main.catalog = qEnvironmentVariable("TVT_CATALOG");
    } else {
        main = Tdbhouse::mainConnectionFor(QStringLiteral("127.0.0.1"));
        main.driver = QStringLiteral("sqlite");
    }
    try {
        Tdbhouse house;
        house.openLocal();
        house.openMain(main);
        std::printf("unsettled %d\n", house.unsettledWrites());
        std::fflush(stdout);
        const QString role = qEnvironmentVariable("TVT_ROLE");
        if (role.startsWith(QLatin1String("write "))) {
            PauseBetweenCommits pause;
            setStatementObserver(&pause);
            const qint64 tenant = scalar(house.adoacccon(), QStringLiteral("select iid from zf_fkxxb where fkxm = :n"),
                                         {{QStringLiteral("n"), QStringLiteral("李四")}})
                                      .toLongLong();
            runPairWrite(role.mid(6), house.adoacccon(), house.bdado(), tenant);
            setStatementObserver(nullptr);
        }
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
    std::puts("done");
    return 0;
}

// Runs `action` under the fault switch on the main database and then, on a second fixture, on
// the local one; `prepare` builds what the action needs on each fixture.
void allOrNothingOnBoth(const std::function<void(Board &)> &prepare,
                        const std::function<void(Board &)> &action,
                        const std::function<void(Board &)> &afterSuccess = {})
{
    for (int side = 0; side < 2; ++side) {
        Board b;
        prepare(b);
        const QList<QSqlDatabase> armed{side == 0 ? b.db : b.local};
        const QList<QSqlDatabase> watched{side == 0 ? b.local : b.db};
        tvtest::checkAllOrNothing(
            armed, [&] { action(b); }, {}, watched);
        if (QTest::currentTestFailed())
            return;
        if (afterSuccess)
            afterSuccess(b);
    }
}

} // namespace

class TestLetting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void periods_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<int>("days");
        QTest::newRow("month from a month's last day")
            << int(PriceKind::Month) << QDate(2024, 1, 31) << 1 << QDate(2024, 2, 28) << 29;
        QTest::newRow("month, three")
            << int(PriceKind::Month) << QDate(2024, 6, 10) << 3 << QDate(2024, 9, 9) << 92;
        QTest::newRow("by day, thirty")
            << int(PriceKind::Day) << QDate(2024, 2, 15) << 30 << QDate(2024, 3, 15) << 30;
        QTest::newRow("by day, one") << int(PriceKind::Day) << QDate(2024, 2, 15) << 1 << QDate(2024, 2, 15)
                                     << 1;
        QTest::newRow("two years over a leap day")
            << int(PriceKind::Year) << QDate(2024, 3, 1) << 2 << QDate(2026, 2, 28) << 730;
    }
    void periods()
    {
        QFETCH(int, kind);
        QFETCH(QDate, start);
        QFETCH(int, count);
        QFETCH(QDate, end);
        QFETCH(int, days);
        const LettingPeriod p = lettingPeriod(PriceKind(kind), start, count);
        QCOMPARE(p.end, end);
        QCOMPARE(p.days, days);
    }

    void rentByPriceKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("rent");
        QTest::newRow("month: periods × month price") << int(PriceKind::Month) << 3 << 92 << 3000.0;
        QTest::newRow("day: days × day price") << int(PriceKind::Day) << 30 << 30 << 1500.0;
        QTest::newRow("year: periods × year price") << int(PriceKind::Year) << 2 << 730 << 20000.0;
    }
    void rentByPriceKind()
    {
        QFETCH(int, kind);
        QFETCH(int, count);
        QFETCH(int, days);
        QFETCH(double, rent);
        QCOMPARE(lettingRent(PriceKind(kind), count, days, 1000, 50, 10000), Money::fromDouble(rent));
    }

    // Each check stops the save before anything is written, in the dialog's order.
    void lettingChecks_data()
    {
        QTest::addColumn<QStringList>("blank");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("tenant before count") << QStringList{"tenantName", "count"} << "fkxm"
                                             << "用户姓名不能为空！";
        QTest::newRow("count before start") << QStringList{"count", "start"} << "yfsl"
                                            << "月份数量不能为空！";
        QTest::newRow("start before readings") << QStringList{"start", "electricity"} << "ksrq"
                                               << "合同起始日期不能为空！";
        QTest::newRow("electricity before water") << QStringList{"electricity", "water"} << "dbds"
                                                  << "开租时电表度数不能为空！您也可以填写0";
        QTest::newRow("water before rent") << QStringList{"water", "rent"} << "sbds"
                                           << "开租时水表度数不能为空！您也可以填写0";
        QTest::newRow("rent before received") << QStringList{"rent", "received"} << "ysfje"
                                              << "应收金额不能为空！";
        QTest::newRow("received before expiry") << QStringList{"received", "expiry"} << "ssje"
                                                << "实收金额不能为空！";
        QTest::newRow("expiry") << QStringList{"expiry"} << "htdqrq"
                                << "合同到期日不能为空！";
        QTest::newRow("expiry not a date") << QStringList{"badExpiry"} << "htdqrq"
                                           << "合同到期日不能格式不对！";
        QTest::newRow("bad rent, the unit is not let") << QStringList{"badRent"} << "ysfje"
                                                       << "应收租金不是正确的数字！";
        QTest::newRow("bad received") << QStringList{"badReceived"} << "ssje"
                                      << "实收金额不是正确的数字！";
        QTest::newRow("bad reading") << QStringList{"badWater"} << "sbds"
                                     << "开租时水表度数不是正确的数字！";
        QTest::newRow("reading too large") << QStringList{"hugeWater"} << "sbds"
                                           << "开租时水表度数的数值太大，整数部分最多12位！";
        QTest::newRow("reading of too many digits") << QStringList{"longWater"} << "sbds"
                                                    << "开租时水表度数的数字位数太多，最多15位有效数字！";
        QTest::newRow("rent too large") << QStringList{"hugeRent"} << "ysfje"
                                        << "应收租金太大，整数部分最多13位！";
        QTest::newRow("no tenant id") << QStringList{"tenantId"} << "fkiid"
                                      << "用户姓名不能为空！";
    }
    void lettingChecks()
    {
        QFETCH(QStringList, blank);
        QFETCH(QString, field);
        QFETCH(QString, message);
        Board b;
        LettingForm f = b.form();
        for (const QString &k : blank) {
            if (k == "tenantName")
                f.tenantName.clear();
            if (k == "tenantId")
                f.tenantId.clear();
            if (k == "count")
                f.count.clear();
            if (k == "start")
                f.start.clear();
            if (k == "electricity")
                f.electricity.clear();
            if (k == "water")
                f.water.clear();
            if (k == "rent")
                f.rent.clear();
            if (k == "received")
                f.received.clear();
            if (k == "expiry")
                f.expiry.clear();
            if (k == "badExpiry")
                f.expiry = QStringLiteral("2024-13-01");
            if (k == "badRent")
                f.rent = QStringLiteral("3000元");
            if (k == "badReceived")
                f.received = QStringLiteral("-");
            if (k == "badWater")
                f.water = QStringLiteral("2O");
            if (k == "hugeWater")
                f.water = QStringLiteral("99999999999999999999999999");
            if (k == "longWater")
                f.water = QStringLiteral("1234567890.123456");
            if (k == "hugeRent")
                f.rent = QStringLiteral("12345678901234567");
        }
        const QString before = b.digest();
        try {
            saveLetting(b.db, b.local, f, {op(), kToday});
            QFAIL("saved");
        } catch (const FieldError &e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(e.field(), field);
        }
        QCOMPARE(b.digest(), before);
    }

    // The plan of a letting by day, made with the unit locked and before anything is written:
    // the rent line at the day price for the days let, the unit let until the end with its
    // alarm five days before, the history row under the line's id. A unit reserved since is
    // refused when planned again.
    void planOfALetting()
    {
        Board b;
        LettingForm f = b.form();
        f.kind = PriceKind::Day;
        const LettingInput in = checkLetting(f);
        QCOMPARE(in.days, 92);
        const QString before = b.digest();
        const LettingPlan plan = planLetting(b.db, f, in, {op(), kToday}, QStringLiteral("L-1"));
        QCOMPARE(b.digest(), before);
        QCOMPARE(plan.line.lineid, QStringLiteral("L-1"));
        QCOMPARE(plan.line.dj, 50.0);
        QCOMPARE(plan.line.sl, 92.0);
        QCOMPARE(plan.line.ysfje, Money::fromCents(300000));
        QCOMPARE(plan.line.ssje, Money::fromCents(290000));
        QCOMPARE(plan.line.ssqy, kArea);
        QCOMPARE(plan.line.sjhm, QStringLiteral("13900000001"));
        const auto value = [](const Params &ps, const QString &name) {
            for (const Param &p : ps)
                if (p.first == name)
                    return p.second;
            return QVariant();
        };
        QCOMPARE(value(plan.unit, QStringLiteral("fjzt")).toString(), kLet);
        QCOMPARE(value(plan.unit, QStringLiteral("yjrq")).toDate(), QDate(2024, 9, 4));
        QCOMPARE(value(plan.unit, QStringLiteral("htdqrq")).toDate(), QDate(2024, 9, 9));
        QCOMPARE(value(plan.history, QStringLiteral("lineid")).toString(), QStringLiteral("L-1"));
        QVERIFY(!plan.takeOverReservation);

        ReservationForm r;
        r.fjbh = QStringLiteral("B-1");
        r.ksrq = QStringLiteral("2024-06-10");
        r.jsrq = QStringLiteral("2024-06-20");
        r.tell = QStringLiteral("13900000009");
        r.region = kArea;
        saveReservation(b.db, r, op(), kToday);
        try {
            planLetting(b.db, f, in, {op(), kToday}, QStringLiteral("L-2"));
            QFAIL("a reserved unit was planned to be let");
        } catch (const Error &e) {
            QCOMPARE(e.message(), kReservedNotLetMessage);
        }
    }

    void lettingWritesUnitLineMirrorHistoryAndTenant()
    {
        Board b;
        LettingForm f = b.form();
        f.occupants.clear();
        f.discount.clear();
        f.received = QStringLiteral("3000");
        // A number left behind by a contract the unit once belonged to.
        exec(b.db, QStringLiteral("update zf_fjb set htbh = 'HT-OLD' where fjbh = 'B-1'"));
        const QString lineid = saveLetting(b.db, b.local, f, {op(QStringLiteral("op1"), kArea), kToday});
        QVERIFY(!lineid.isEmpty());

        Query u(b.db, QStringLiteral("select * from zf_fjb where fjbh = 'B-1'"));
        u.exec();
        QVERIFY(u.next());
        QCOMPARE(u.str("fjzt"), QStringLiteral("已租"));
        QCOMPARE(u.str("fjydzt"), QStringLiteral("空闲"));
        QCOMPARE(u.str("fkxm"), QStringLiteral("李四"));
        QCOMPARE(u.toLongLong("fkiid"), b.tenant);
        QCOMPARE(u.str("khdh"), QStringLiteral("13900000001"));
        QCOMPARE(u.date("ksrq"), QDate(2024, 6, 10));
        QCOMPARE(u.date("dqrq"), QDate(2024, 9, 9));
        QCOMPARE(u.date("yjrq"), QDate(2024, 9, 4));
        QCOMPARE(u.date("htdqrq"), QDate(2024, 9, 9));
        QCOMPARE(u.toInt("rs"), 1);
        QCOMPARE(u.toInt("yfsl"), 3);
        QCOMPARE(u.toInt("zqts"), 92);
        QCOMPARE(u.str("bzsm"), QStringLiteral("短租"));
        QCOMPARE(u.str("htbh"), QString()); // let without a contract: of no contract

        const QList<StagedLine> lines = stagedLines(b.db, b.local, QStringLiteral("B-1"));
        QCOMPARE(lines.size(), 1);
        const StagedLine &l = lines.first();
        QCOMPARE(l.lineid, lineid);
        QCOMPARE(l.fymc, QStringLiteral("房租租金"));
        QCOMPARE(l.dj, 1000.0);
        QCOMPARE(l.sl, 3.0);
        QCOMPARE(l.ysfje, Money::fromCents(300000));
        QCOMPARE(l.zkje, Money());
        QCOMPARE(l.ssje, Money::fromCents(300000));
        QCOMPARE(l.sjhm, QStringLiteral("13900000001"));
        QCOMPARE(l.czy, QStringLiteral("op1"));
        Query m(b.db, QStringLiteral("select bdiid, zdlsh, ssje from zf_fjsfmxlsb where lineid = :id"),
                {{QStringLiteral("id"), lineid}});
        m.exec();
        QVERIFY(m.next());
        QCOMPARE(m.toLongLong("bdiid"), l.iid);
        QCOMPARE(m.str("zdlsh"), l.zdlsh);
        QCOMPARE(b.count(b.db,
                         QStringLiteral("select count(*) from zf_fjczbakb where lineid = :id and fkiid = :t"),
                         {{QStringLiteral("id"), lineid}, {QStringLiteral("t"), b.tenant}}),
                 1);
        QCOMPARE(scalar(b.db, QStringLiteral("select sfrz from zf_fkxxb where iid = :t"),
                        {{QStringLiteral("t"), b.tenant}})
                     .toString(),
                 QStringLiteral("是"));

        // A let unit is refused a second letting, and nothing is written.
        const QString before = b.digest();
        LettingForm again = b.form();
        QVERIFY_THROWS_EXCEPTION(Error,
                                 saveLetting(b.db, b.local, again, {op(QStringLiteral("op1")), kToday}));
        QCOMPARE(b.digest(), before);
    }

    void lettingIsAllOrNothing()
    {
        allOrNothingOnBoth(
            [](Board &b) {
                for (int i = 2; i <= 12; ++i)
                    b.addUnit(QStringLiteral("B-%1").arg(i));
            },
            [](Board &b) {
                const QString free =
                    scalar(b.db, QStringLiteral("select min(fjbh) from zf_fjb where fjzt = '空闲'"))
                        .toString();
                b.let(free);
            });
    }

    void cashierAmounts_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("difference");
        QTest::addColumn<QString>("amountDifference");
        QTest::newRow("price × quantity") << "12.5" << "4" << "50" << "8.5" << "8.5";
        QTest::newRow("0.1 × 3 without drift") << "0.1" << "3" << "0.3" << "-2.9" << "-2.9";
        // The amount shown is the amount the line keeps: rounded once, never a rest below a cent.
        QTest::newRow("price × area, rounded once") << "1.5" << "33.33" << "49.99" << "-31.83" << "-31.83";
        // Readings keep their decimals; an amount typed beyond the cent counts as the amount kept.
        QTest::newRow("beyond the cent") << "100.005" << "0" << "0" << "100.005" << "100";
        QTest::newRow("empty quantity") << "12.5" << "" << "-" << "-" << "-";
        QTest::newRow("not a number") << "-" << "3" << "-" << "-" << "-";
        // A figure a save would refuse shows nothing ("": the field is cleared).
        QTest::newRow("difference beyond an amount") << "9999999999999.99" << "-1e3" << "" << "" << "";
        QTest::newRow("largest difference") << "9999999999999.99" << "0.01" << "" << "" << "9999999999999.98";
        QTest::newRow("product beyond an amount") << "999999999999" << "999999999999" << "" << "0" << "0";
        QTest::newRow("usage beyond a reading") << "999999999999" << "-999999999999" << "" << "" << "1999999999998";
        QTest::newRow("reading of too many digits") << "1234567890.123456" << "1" << "" << "" << "1234567889.12";
        QTest::newRow("amount typed beyond") << "12345678901234567" << "1" << "" << "" << "";
    }
    void cashierAmounts()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, product);
        QFETCH(QString, difference);
        QFETCH(QString, amountDifference);
        QCOMPARE(liveProduct(a, b).value_or(QStringLiteral("-")), product);
        QCOMPARE(liveDifference(a, b).value_or(QStringLiteral("-")), difference);
        QCOMPARE(liveAmountDifference(a, b).value_or(QStringLiteral("-")), amountDifference);
    }

    void propertyFeeByArea_data()
    {
        QTest::addColumn<bool>("byArea");
        QTest::addColumn<double>("area");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("amount");
        QTest::newRow("strmj 是") << true << 40.0 << "40"
                                  << "320";
        // 10.001 m² × 8 is 80.008: the amount offered is whole cents.
        QTest::newRow("strmj 是, area to the thousandth") << true << 10.001 << "10.001"
                                                          << "80.01";
        QTest::newRow("strmj 否") << false << 40.0 << "-"
                                  << "-";
    }
    void propertyFeeByArea()
    {
        QFETCH(bool, byArea);
        QFETCH(double, area);
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        Board b;
        exec(b.db, QStringLiteral("update zf_fjb set fjmj = :a where fjbh = 'B-1'"), {{QStringLiteral("a"), area}});
        const ItemFill f = itemFill(b.db, QStringLiteral("B-1"), QStringLiteral("物业管理费"), byArea);
        QCOMPARE(f.price, QStringLiteral("8"));
        QCOMPARE(f.quantity.value_or(QStringLiteral("-")), quantity);
        QCOMPARE(f.amount.value_or(QStringLiteral("-")), amount);
    }

    void meterReadings_data()
    {
        QTest::addColumn<QString>("utility");
        QTest::addColumn<QList<int>>("settledYears"); // years of settled lines, readings 100, 200, ...
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("price");
        QTest::newRow("electricity, no settled line: start reading") << "电费" << QList<int>{} << "10"
                                                                     << "<none>";
        QTest::newRow("water, no settled line: start reading") << "水费" << QList<int>{} << "20"
                                                               << "<none>";
        QTest::newRow("last settled line of the year") << "电费" << QList<int>{2023, 2024} << "200"
                                                       << "1.5";
        QTest::newRow("later years skipped") << "水费" << QList<int>{2024, 2025} << "100"
                                             << "1.5";
        QTest::newRow("only later years: empty") << "电费" << QList<int>{2025} << ""
                                                 << "";
    }
    void meterReadings()
    {
        QFETCH(QString, utility);
        QFETCH(QList<int>, settledYears);
        QFETCH(QString, reading);
        QFETCH(QString, price);
        Board b;
        int r = 100;
        // Each year's January reading taken at the cashier and settled.
        for (int year : settledYears) {
            tvtest::settleReading(b.db, b.local, b.unit(), utility, r - 100, r, 1.5, year, 1, kToday, op());
            r += 100;
        }
        const PreviousReading p = previousReading(b.db, QStringLiteral("B-1"), utility, 2024);
        QCOMPARE(p.reading, reading);
        QCOMPARE(p.price.value_or(QStringLiteral("<none>")), price);
        // A new letting starts from the same reading, "0" without any settled line.
        QCOMPARE(startReading(b.db, QStringLiteral("B-1"), utility, 2024),
                 settledYears.isEmpty() ? QStringLiteral("0") : reading);
    }

    void cashierLines()
    {
        Board b;
        b.let();
        // Empty quantity: one, the price as amount; empty year and month: 0.
        const StagedLine other =
            b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"), QString(), QStringLiteral("99"));
        QCOMPARE(other.sl, 1.0);
        QCOMPARE(other.ssje, Money::fromCents(1500));
        QCOMPARE(other.nf, 0);
        QCOMPARE(other.fkxm, QStringLiteral("李四"));
        QVERIFY(other.zdlsh.startsWith(QStringLiteral("SF")));
        CashierLineForm meter;
        meter.item = QStringLiteral("电费");
        meter.metered = true;
        meter.previous = QStringLiteral("10");
        meter.current = QStringLiteral("60");
        meter.usage = QStringLiteral("50");
        meter.price = QStringLiteral("1.2");
        meter.amount = QStringLiteral("60");
        meter.nf = QStringLiteral("2024");
        meter.yf = QStringLiteral("06");
        const StagedLine m = addCashierLine(b.db, b.local, b.unit(), meter, op(), kToday);
        QCOMPARE(m.scdbsl, 10.0);
        QCOMPARE(m.bcdbsl, 60.0);
        QCOMPARE(m.sflx, QStringLiteral("电费"));
        QCOMPARE(m.yf, 6);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb where lineid = :id"),
                         {{QStringLiteral("id"), m.lineid}}),
                 1);
        meter.current.clear();
        try {
            addCashierLine(b.db, b.local, b.unit(), meter, op(), kToday);
            QFAIL("staged");
        } catch (const FieldError &e) {
            QCOMPARE(e.message(), QStringLiteral("本月度数不能为空！"));
        }
        // Deleting removes exactly that line and its mirror; a line whose mirror is gone still goes.
        deleteStagedLine(b.db, b.local, other.iid, op());
        QCOMPARE(stagedLines(b.db, b.local, QStringLiteral("B-1")).size(), 2);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb")), 2);
        exec(b.db, QStringLiteral("delete from zf_fjsfmxlsb where lineid = :id"),
             {{QStringLiteral("id"), m.lineid}});
        deleteStagedLine(b.db, b.local, m.iid, op());
        QCOMPARE(stagedLines(b.db, b.local, QStringLiteral("B-1")).size(), 1);
    }

    void stagingWritesAreAllOrNothing()
    {
        allOrNothingOnBoth([](Board &b) { b.let(); },
                           [](Board &b) {
                               b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"),
                                          QStringLiteral("500"));
                           });
        allOrNothingOnBoth(
            [](Board &b) {
                b.let();
                for (int i = 0; i < 6; ++i)
                    b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"),
                               QStringLiteral("500"));
            },
            [](Board &b) {
                deleteStagedLine(b.db, b.local, stagedLines(b.db, b.local, QStringLiteral("B-1")).last().iid, op());
            });
    }

    // One document of N lines and one summary; every line and mirror gone, also of a line
    // staged on an earlier day under another number; another unit's bill stays.
    void settlement()
    {
        Board b;
        b.addUnit(QStringLiteral("C-1"));
        b.let();
        const StagedLine deposit = b.addOther(QStringLiteral("押金"), QStringLiteral("500"),
                                              QStringLiteral("1"), QStringLiteral("500"));
        const StagedLine other = b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"),
                                            QStringLiteral("2"), QStringLiteral("30"));
        b.addOther(QStringLiteral("押金"), QStringLiteral("800"), QStringLiteral("1"), QStringLiteral("800"),
                   QStringLiteral("C-1"));
        // The deposit line was staged on an earlier day, under a number of its own.
        for (const QSqlDatabase &c : {b.db, b.local})
            exec(c,
                 QStringLiteral(
                     "update zf_fjsfmxlsb set zdlsh = 'SF240601001000009', jzrq = :d where lineid = :id"),
                 {{QStringLiteral("d"), QDate(2024, 6, 1)}, {QStringLiteral("id"), deposit.lineid}});
        const QString first = stagedLines(b.db, b.local, QStringLiteral("B-1")).first().zdlsh;

        const SettlementResult r =
            settleBill(b.db, b.local, QStringLiteral("B-1"), billFigures(b.db, b.local, QStringLiteral("B-1")),
                       {QStringLiteral("3430"), QStringLiteral("30"), QStringLiteral("3400")},
                       op(QStringLiteral("op2"), kAllRegions, {kRightAll}, QStringLiteral("002")), kToday);
        QCOMPARE(r.zdlsh, first);
        QCOMPARE(b.count(b.db,
                         QStringLiteral("select count(*) from zf_fjsfmxb where zdlsh = :z and fjbh = 'B-1'"),
                         {{QStringLiteral("z"), first}}),
                 3);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxb")), 3);
        QCOMPARE(tvtest::amount(scalar(b.db, QStringLiteral("select sum(ssje) from zf_fjsfmxb"))), 3430.0_yuan);
        QCOMPARE(tvtest::amount(scalar(b.db, QStringLiteral("select sum(zkje) from zf_fjsfmxb"))), 0.0_yuan);
        Query s(b.db, QStringLiteral("select * from zf_fjsfhzb"));
        s.exec();
        QVERIFY(s.next());
        QCOMPARE(s.str("zdlsh"), first);
        QCOMPARE(s.toDouble("ysfje"), 3430.0);
        QCOMPARE(s.toDouble("zkje"), 30.0);
        QCOMPARE(s.toDouble("ssje"), 3400.0);
        QCOMPARE(s.str("sgdh"), other.sgdh);
        QCOMPARE(s.str("sjhm"), QStringLiteral("13900000001"));
        QCOMPARE(s.str("czy"), QStringLiteral("op2"));
        QVERIFY(!s.next());
        QCOMPARE(stagedLines(b.db, b.local, QStringLiteral("B-1")).size(), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb where fjbh = 'B-1'")), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb where fjbh = 'C-1'")), 1);
        QCOMPARE(stagedLines(b.db, b.local, QStringLiteral("C-1")).size(), 1);
        // The unit stays let: the bill holds no move-out line.
        QCOMPARE(scalar(b.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'B-1'")).toString(),
                 QStringLiteral("已租"));

        // An empty discount stores 0 and received = due, whatever received was typed.
        b.addOther(QStringLiteral("押金"), QStringLiteral("800"), QStringLiteral("1"), QStringLiteral("800"),
                   QStringLiteral("C-1"));
        const SettlementResult r2 = settleBill(
            b.db, b.local, QStringLiteral("C-1"), billFigures(b.db, b.local, QStringLiteral("C-1")), {QStringLiteral("1600"), QString(), QStringLiteral("10")},
            op(QStringLiteral("op2"), kAllRegions, {kRightAll}, QStringLiteral("002")), kToday);
        QCOMPARE(tvtest::amount(scalar(b.db, QStringLiteral("select ssje from zf_fjsfhzb where fjbh = 'C-1'"))),
                 1600_yuan);
        QCOMPARE(r2.zdlsh, r.zdlsh); // SF serials are counted per unit

        try {
            settleBill(b.db, b.local, QStringLiteral("C-1"), billFigures(b.db, b.local, QStringLiteral("C-1")),
                       {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")},
                       op(QStringLiteral("op2"), kAllRegions, {kRightAll}, QStringLiteral("002")), kToday);
            QFAIL("settled an empty bill");
        } catch (const Error &e) {
            QCOMPARE(e.message(), QStringLiteral("没有收费记录要结算！"));
        }
    }

    void settlementWithMoveOutFreesTheUnit()
    {
        Board b;
        b.let();
        exec(b.local, QStringLiteral("update zf_fjsfmxlsb set tzbz = '1'"));
        const SettlementResult r =
            settleBill(b.db, b.local, QStringLiteral("B-1"), billFigures(b.db, b.local, QStringLiteral("B-1")),
                       {QStringLiteral("3000"), QStringLiteral("0"), QStringLiteral("3000")}, op(), kToday);
        QVERIFY(r.unitFreed);
        Query u(b.db, QStringLiteral("select fjzt, fjydzt, fkiid, fkxm from zf_fjb where fjbh = 'B-1'"));
        u.exec();
        QVERIFY(u.next());
        QCOMPARE(u.str("fjzt"), QStringLiteral("空闲"));
        QCOMPARE(u.toLongLong("fkiid"), 0);
    }

    // A failure at any statement leaves neither a partial nor a duplicate document, and the bill
    // staged with its mirrors.
    void settlementIsAllOrNothing()
    {
        allOrNothingOnBoth(
            [](Board &b) {
                b.let();
                b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"),
                           QStringLiteral("500"));
                b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"), QStringLiteral("2"),
                           QStringLiteral("30"));
            },
            [](Board &b) {
                settleBill(b.db, b.local, QStringLiteral("B-1"), billFigures(b.db, b.local, QStringLiteral("B-1")),
                           {QStringLiteral("3530"), QStringLiteral("0"), QStringLiteral("3530")}, op(),
                           kToday);
            },
            [](Board &b) {
                QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfhzb")), 1);
                QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxb")), 3);
                QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb")), 0);
            });
    }

    void voidAndReprint()
    {
        Board b;
        b.addUnit(QStringLiteral("C-1"));
        b.let();
        b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"), QStringLiteral("2"), QStringLiteral("30"));
        const SettlementResult r =
            settleBill(b.db, b.local, QStringLiteral("B-1"), billFigures(b.db, b.local, QStringLiteral("B-1")),
                       {QStringLiteral("3030"), QStringLiteral("30"), QStringLiteral("3000")}, op(), kToday);
        b.addOther(QStringLiteral("押金"), QStringLiteral("800"), QStringLiteral("1"), QStringLiteral("800"),
                   QStringLiteral("C-1"));
        settleBill(b.db, b.local, QStringLiteral("C-1"), billFigures(b.db, b.local, QStringLiteral("C-1")),
                   {QStringLiteral("800"), QStringLiteral("0"), QStringLiteral("800")}, op(), kToday);

        // The reprint reads the document's own lines and summary, not the unit's current tenant
        // and not lines staged meanwhile: due, discount and received as settled.
        exec(b.db, QStringLiteral("update zf_fjb set fkxm = '王五' where fjbh = 'B-1'"));
        b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"), QStringLiteral("500"));
        const Receipt rec = documentReceipt(b.db, r.zdlsh, QStringLiteral("B-1"), QStringLiteral("admin"));
        QCOMPARE(rec.fkxm, QStringLiteral("李四"));
        QCOMPARE(rec.lines.size(), 2);
        QCOMPARE(rec.due, QStringLiteral("3030"));
        QCOMPARE(rec.discount, QStringLiteral("30"));
        QCOMPARE(rec.received, QStringLiteral("3000"));
        QCOMPARE(rec.sgdh, QStringLiteral("M-7"));
        QCOMPARE(rec.period, QStringLiteral("租赁日期从：2024-06-10到2024-09-09"));

        // Void needs the right, and takes only this unit's document of that number.
        try {
            voidDocument(b.db, r.zdlsh, QStringLiteral("B-1"), op(QStringLiteral("op1"), kArea, {kRightAdd}));
            QFAIL("voided without the right");
        } catch (const Error &e) {
            QCOMPARE(e.message(), kNoRightMessage);
        }
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfhzb")), 2);
        tvtest::checkAllOrNothing(b.db, [&] {
            voidDocument(b.db, r.zdlsh, QStringLiteral("B-1"),
                         op(QStringLiteral("op1"), kArea, {kRightEdit}));
        });
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxb where fjbh = 'B-1'")), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfhzb where fjbh = 'B-1'")), 0);
        QCOMPARE(b.count(b.db,
                         QStringLiteral("select count(*) from zf_fjsfmxb where fjbh = 'C-1' and zdlsh = :z"),
                         {{QStringLiteral("z"), r.zdlsh}}),
                 1);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfhzb where fjbh = 'C-1'")), 1);
    }

    // What the letting left unsettled goes with it: its rent line and every cashier line staged
    // since, here and as mirror rows, so that the next tenant's bill holds its own lines only.
    // Settled documents, a paid contract receivable and a namesake tenant stay.
    void cancelRemovesTheLettingsUnsettledBill()
    {
        Board b;
        const qint64 namesake = b.addTenant(QStringLiteral("李四"), QStringLiteral("13900000002"));
        exec(b.db, QStringLiteral("update zf_fkxxb set sfrz = '是', fjh = 'X-9' where iid = :i"),
             {{QStringLiteral("i"), namesake}});
        // The paid rent line of an earlier contract of the unit, as older data holds it (the
        // contract itself long gone).
        exec(b.db,
             QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fkiid, fylx, ssje, sfsk) "
                            "values ('XZ1', 'HT-OLD', 'B-1', :t, '租金', 900, '是')"),
             {{QStringLiteral("t"), b.tenant}});
        b.let();
        const SettlementResult settled =
            settleBill(b.db, b.local, QStringLiteral("B-1"), billFigures(b.db, b.local, QStringLiteral("B-1")),
                       {QStringLiteral("2900"), QStringLiteral("0"), QStringLiteral("2900")}, op(), kToday);
        b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"), QStringLiteral("500"));
        b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"), QStringLiteral("2"), QStringLiteral("30"));

        cancelLetting(b.db, b.local, QStringLiteral("B-1"), op(QStringLiteral("Admin")), kToday);

        QCOMPARE(stagedLines(b.db, b.local, QStringLiteral("B-1")).size(), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb where fjbh = 'B-1'")), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjczbakb")), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxb where zdlsh = 'XZ1'")), 1);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfhzb where zdlsh = :z"),
                         {{QStringLiteral("z"), settled.zdlsh}}),
                 1);
        Query u(b.db, QStringLiteral("select fjzt, fjydzt, yjrq, fkxm from zf_fjb where fjbh = 'B-1'"));
        u.exec();
        QVERIFY(u.next());
        QCOMPARE(u.str("fjzt"), QStringLiteral("空闲"));
        QCOMPARE(u.str("fjydzt"), QStringLiteral("空闲"));
        QCOMPARE(u.date("yjrq"), kToday.addDays(900));
        QCOMPARE(u.str("fkxm"), QString());
        QCOMPARE(scalar(b.db, QStringLiteral("select sfrz from zf_fkxxb where iid = :t"),
                        {{QStringLiteral("t"), b.tenant}})
                     .toString(),
                 QStringLiteral("否"));
        QCOMPARE(scalar(b.db, QStringLiteral("select fjh from zf_fkxxb where iid = :t"),
                        {{QStringLiteral("t"), namesake}})
                     .toString(),
                 QStringLiteral("X-9"));

        // The next tenant's bill: the own rent line only, staged here and mirrored.
        const qint64 next = b.letToNewTenant();
        const QList<StagedLine> bill = stagedLines(b.db, b.local, QStringLiteral("B-1"));
        QCOMPARE(bill.size(), 1);
        QCOMPARE(bill.first().fkiid, next);
        QCOMPARE(bill.first().ssje, Money::fromCents(290000));
        QCOMPARE(b.ids(b.db), b.ids(b.local));
    }

    // A tenant who still rents another unit (let, or under a contract in force) stays in.
    void cancelMovesOutOnlyATenantWhoRentsNothingElse_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("sfrz");
        QTest::addColumn<QString>("fjh");
        QTest::newRow("nothing else") << ""
                                      << "否"
                                      << "";
        QTest::newRow("another unit let") << "let"
                                          << "是"
                                          << "B-2";
        QTest::newRow("a contract in force") << "contract"
                                             << "是"
                                             << "B-1";
        QTest::newRow("an ended contract") << "ended"
                                           << "否"
                                           << "";
    }
    void cancelMovesOutOnlyATenantWhoRentsNothingElse()
    {
        QFETCH(QString, elsewhere);
        QFETCH(QString, sfrz);
        QFETCH(QString, fjh);
        Board b;
        b.addUnit(QStringLiteral("B-2"));
        if (elsewhere == "let")
            b.let(QStringLiteral("B-2"));
        // A contract row naming the tenant, no money: only its state and tenant are read.
        if (elsewhere == "contract" || elsewhere == "ended")
            exec(b.db,
                 QStringLiteral("insert into zf_htb (djh, htbh, htzt, khbh) values ('D1', 'HT1', :s, :t)"),
                 {{QStringLiteral("s"),
                   elsewhere == "contract" ? QStringLiteral("生效") : QStringLiteral("终止")},
                  {QStringLiteral("t"), QString::number(b.tenant)}});
        b.let(QStringLiteral("B-1"));
        cancelLetting(b.db, b.local, QStringLiteral("B-1"), op(), kToday);
        Query t(b.db, QStringLiteral("select sfrz, fjh from zf_fkxxb where iid = :t"),
                {{QStringLiteral("t"), b.tenant}});
        t.exec();
        QVERIFY(t.next());
        QCOMPARE(t.str("sfrz"), sfrz);
        QCOMPARE(t.str("fjh"), fjh);
    }

    // A reserved unit is not let, and the operator is told why; a reservation taken over by the
    // reserving guest lets the unit and goes.
    void reservedUnitIsNotLet_data()
    {
        QTest::addColumn<bool>("flagOnly"); // fjzt free, only fjydzt reserved
        QTest::addColumn<bool>("takeOver");
        QTest::addColumn<bool>("let");
        QTest::newRow("reserved") << false << false << false;
        QTest::newRow("reserved, taken over") << false << true << false;
        QTest::newRow("flag only") << true << false << false;
        QTest::newRow("flag only, taken over") << true << true << true;
    }
    void reservedUnitIsNotLet()
    {
        QFETCH(bool, flagOnly);
        QFETCH(bool, takeOver);
        QFETCH(bool, let);
        Board b;
        ReservationForm r;
        r.fjbh = QStringLiteral("B-1");
        r.ksrq = QStringLiteral("2024-06-10");
        r.jsrq = QStringLiteral("2024-06-20");
        r.yj = QStringLiteral("300");
        r.tell = QStringLiteral("13900000009");
        r.region = kArea;
        saveReservation(b.db, r, op(), kToday);
        if (flagOnly)
            exec(b.db, QStringLiteral("update zf_fjb set fjzt = '空闲' where fjbh = 'B-1'"));
        LettingForm f = b.form();
        f.takeOverReservation = takeOver;
        const QString before = b.digest();
        if (!let) {
            try {
                saveLetting(b.db, b.local, f, {op(), kToday});
                QFAIL("let");
            } catch (const Error &e) {
                QCOMPARE(e.message(), kReservedNotLetMessage);
            }
            QCOMPARE(b.digest(), before);
            return;
        }
        saveLetting(b.db, b.local, f, {op(), kToday});
        QCOMPARE(scalar(b.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'B-1'")).toString(),
                 QStringLiteral("已租"));
        QCOMPARE(scalar(b.db, QStringLiteral("select fjydzt from zf_fjb where fjbh = 'B-1'")).toString(),
                 QStringLiteral("空闲"));
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_ydb")), 0);
    }

    // Every write of the letting and the cashier checks the operator's right and the unit's (or
    // document's) region itself, and a refusal writes nothing.
    void writesCheckRightAndRegion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("message");
        const QString noRight = kNoRightMessage, elsewhere = kNotYourRegionMessage;
        for (const char *action : {"let", "add line", "delete line", "settle", "void"}) {
            QTest::addRow("%s, no right", action) << action << "no right" << noRight;
            QTest::addRow("%s, another region", action) << action << "another region" << elsewhere;
        }
        QTest::newRow("cancel, not the administrator") << "cancel"
                                                       << "no right"
                                                       << "您不是admin用户不能使用本功能！";
        QTest::newRow("cancel, another region") << "cancel"
                                                << "another region" << elsewhere;
    }
    void writesCheckRightAndRegion()
    {
        QFETCH(QString, action);
        QFETCH(QString, who);
        QFETCH(QString, message);
        Board b;
        b.addUnit(QStringLiteral("B-2"));
        b.let();
        b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"), QStringLiteral("2"), QStringLiteral("30"));
        const SettlementResult doc =
            settleBill(b.db, b.local, QStringLiteral("B-1"), billFigures(b.db, b.local, QStringLiteral("B-1")),
                       {QStringLiteral("2930"), QStringLiteral("0"), QStringLiteral("2930")}, op(), kToday);
        const StagedLine staged = b.addOther(QStringLiteral("押金"), QStringLiteral("500"),
                                             QStringLiteral("1"), QStringLiteral("500"));
        // The right that each action needs is missing, or the operator works in another region.
        const QStringList rights = action == "let" || action == "add line" || action == "settle"
                                       ? QStringList{kRightEdit}
                                       : QStringList{kRightAdd};
        const Operator o = who == "no right"
                               ? op(QStringLiteral("op1"), kArea, rights)
                               : op(action == "cancel" ? QStringLiteral("admin") : QStringLiteral("op1"),
                                    QStringLiteral("西区"));
        const QString before = b.digest();
        try {
            if (action == "let") {
                LettingForm f = b.form(QStringLiteral("B-2"));
                saveLetting(b.db, b.local, f, {o, kToday});
            } else if (action == "add line") {
                CashierLineForm f;
                f.item = QStringLiteral("押金");
                f.price = f.amount = QStringLiteral("500");
                f.quantity = QStringLiteral("1");
                addCashierLine(b.db, b.local, b.unit(), f, o, kToday);
            } else if (action == "delete line") {
                deleteStagedLine(b.db, b.local, staged.iid, o);
            } else if (action == "settle") {
                settleBill(b.db, b.local, QStringLiteral("B-1"), billFigures(b.db, b.local, QStringLiteral("B-1")),
                           {QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("500")}, o, kToday);
            } else if (action == "void") {
                voidDocument(b.db, doc.zdlsh, QStringLiteral("B-1"), o);
            } else {
                cancelLetting(b.db, b.local, QStringLiteral("B-1"), o, kToday);
            }
            QFAIL("done");
        } catch (const Error &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(b.digest(), before);
    }

    // A write over both databases that stops between its commits (the main commit failing, with
    // or without the local database failing too, or the program stopping there) leaves the two
    // databases agreeing again once the program has started anew: the bill is neither lost nor
    // doubled; a conflict whose undo failed is not run a second time over the local half that
    // still stands. The write then goes through, and leaves no bookkeeping behind.
    void interruptedWritesAgreeAgain_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("interruption");
        for (const char *action : kPairWrites)
            for (const char *kind : tvtest::kInterruptions)
                QTest::addRow("%s, %s", action, kind) << action << kind;
    }
    void interruptedWritesAgreeAgain()
    {
        QFETCH(QString, action);
        QFETCH(QString, interruption);
        Board b;
        b.prepareForPairWrites();
        const QString before = b.digest();
        const QString mainBefore = tvtest::databaseDigest(b.db);
        const auto run = [&] { runPairWrite(action, b.db, b.local, b.tenant); };
        QVERIFY(tvtest::runInterrupted(interruption, b.db, b.local, run));
        QCOMPARE(tvtest::databaseDigest(b.db), mainBefore);
        if (interruption == "main commit fails")
            QCOMPARE(b.digest(), before); // taken back at once
        else
            QVERIFY(b.digest() != before); // the local half stands alone until it is settled
        b.restart();
        QCOMPARE(b.digest(), before);
        QCOMPARE(b.ids(b.db), b.ids(b.local));

        // Uninterrupted, the write is whole at once and stays so across a start.
        run();
        QCOMPARE(b.ids(b.db), b.ids(b.local));
        QTRY_COMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 0);
        QTRY_COMPARE(b.count(b.db, QStringLiteral("select count(*) from tv_committed")), 0);
        const QString after = b.digest();
        QVERIFY(after != before);
        b.restart();
        QCOMPARE(b.digest(), after);
    }

    // The same writes with the program really killed: between the two commits, and (PostgreSQL)
    // while the server still runs the main COMMIT, which a slow disk or a synchronous standby
    // makes last. A start that comes meanwhile waits for that COMMIT before it decides; then
    // the write is whole in both databases. A write still between its commits in a running
    // program is not decided by another start of the workstation either.
    void killedWritesAgreeAgain_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("stop");
        for (const char *action : kPairWrites)
            for (const char *stop : {"killed between the commits", "killed in the main commit",
                                     "still between the commits"})
                QTest::addRow("%s, %s", action, stop) << action << stop;
    }
    void killedWritesAgreeAgain()
    {
        QFETCH(QString, action);
        QFETCH(QString, stop);
        Board b;
        const bool pg = isPostgres(b.db);
        if (stop == "killed in the main commit" && !pg)
            QSKIP("SQLite commits within the process: a killed program has no COMMIT left running");
        b.prepareForPairWrites();
        const QString before = b.digest();

        // The COMMIT of the main half waits for a lock this test holds, as it would for a disk.
        const auto seatGone = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("tvtest_commit_gate")); });
        const QSqlDatabase seat = b.dm.openSecondSeat(QStringLiteral("tvtest_commit_gate"));
        if (stop == "killed in the main commit") {
            exec(seat, QStringLiteral("create function tvt_slow_commit() returns trigger language plpgsql as "
                                      "$$ begin perform pg_advisory_xact_lock_shared(7351); return null; end $$"));
            exec(seat, QStringLiteral("create constraint trigger tvt_slow_commit after insert on tv_committed "
                                      "deferrable initially deferred for each row execute function tvt_slow_commit()"));
            exec(seat, QStringLiteral("select pg_advisory_lock(7351)"));
        }
        SecondProgram writer(b, QStringLiteral("write ") + action);
        QVERIFY2(writer.waitForLine(QStringLiteral("between")), qPrintable(writer.output()));
        if (stop == "killed between the commits") {
            writer.kill();
        } else if (stop == "killed in the main commit") {
            writer.goOn();
            QTRY_VERIFY_WITH_TIMEOUT(waitingFor(seat, QStringLiteral("advisory")), 60000);
            writer.kill();
            SecondProgram start(b, QStringLiteral("start"));
            QTRY_VERIFY_WITH_TIMEOUT(waitingFor(seat, QStringLiteral("transactionid")) || start.finished(), 60000);
            QVERIFY2(!start.finished(), "the start decided while the main COMMIT was still running");
            exec(seat, QStringLiteral("select pg_advisory_unlock(7351)"));
            QVERIFY2(start.waitForExit(), qPrintable(start.output()));
        } else {
            SecondProgram start(b, QStringLiteral("start"));
            if (pg) {
                QTRY_VERIFY_WITH_TIMEOUT(waitingFor(seat, QStringLiteral("transactionid")) || start.finished(), 60000);
                QVERIFY2(!start.finished(), "the start decided while the write was between its commits");
            } else {
                // The writer holds the main database's write lock: the start gives up waiting
                // for it and leaves the write to the next opening.
                QVERIFY2(start.waitForExit(), qPrintable(start.output()));
                QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 1);
            }
            writer.goOn();
            QVERIFY2(writer.waitForExit(), qPrintable(writer.output()));
            QVERIFY2(start.waitForExit(), qPrintable(start.output()));
        }
        b.restart();
        if (stop == "killed between the commits")
            QCOMPARE(b.digest(), before);
        else
            QVERIFY(b.digest() != before);
        QCOMPARE(b.ids(b.db), b.ids(b.local));
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from tv_committed")), 0);
    }

    // Another program of the workstation killed between its commits, while this one runs on:
    // this program's next read of the staged lines, and its next write over both databases,
    // settle that write first, without waiting for a start.
    void killedWriteOfAnotherProgramIsSettledBeforeTheNextRead()
    {
        Board b;
        b.prepareForPairWrites();
        const Money before = stagedTotal(b.db, b.local, QStringLiteral("B-1"));
        SecondProgram writer(b, QStringLiteral("write add line"));
        QVERIFY2(writer.waitForLine(QStringLiteral("between")), qPrintable(writer.output()));
        writer.kill();
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 1);
        QCOMPARE(stagedTotal(b.db, b.local, QStringLiteral("B-1")), before);
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 0);
        QCOMPARE(b.ids(b.db), b.ids(b.local));
    }

    // A workstation that lost its power between the commits leaves its session holding the
    // write's record until the server drops it. A start meanwhile waits a bounded time, starts
    // anyway and tells the clerk of the write it left; once the session is gone, the next
    // write over both databases settles that write first. The server drops such a session
    // within minutes (keepalives on its side), not the system's two hours.
    void startDoesNotWaitForAStoppedWorkstation()
    {
        Board b;
        b.prepareForPairWrites();
        SecondProgram writer(b, QStringLiteral("write add line"));
        QVERIFY2(writer.waitForLine(QStringLiteral("between")), qPrintable(writer.output()));
        // The writer stands still between its commits, its session idle in its transaction.
        QElapsedTimer waited;
        waited.start();
        SecondProgram start(b, QStringLiteral("start"));
        QVERIFY2(start.waitForLine(QStringLiteral("unsettled 1")), qPrintable(start.output()));
        QVERIFY2(start.waitForExit(), qPrintable(start.output()));
        QVERIFY2(waited.elapsed() < 60000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 1);

        writer.kill(); // the server drops its session: its main half never commits
        b.addOther(QStringLiteral("卫生费"), QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("100"));
        QCOMPARE(stagedTotal(b.db, b.local, QStringLiteral("B-1")), Money::fromCents(353000));
        QCOMPARE(b.ids(b.db), b.ids(b.local));
        QTRY_COMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 0);
        if (isPostgres(b.db)) {
            QCOMPARE(scalar(b.db, QStringLiteral("show tcp_keepalives_idle")).toString(), QStringLiteral("60"));
            QCOMPARE(scalar(b.db, QStringLiteral("show tcp_keepalives_interval")).toString(), QStringLiteral("10"));
            QCOMPARE(scalar(b.db, QStringLiteral("show tcp_keepalives_count")).toString(), QStringLiteral("6"));
        }
    }

    // The main database is known by the identity it carries, not by the name or port it was
    // reached by: a start through another name of the same server (or another path to the same
    // file) finishes the writes left pending, and so do writes recorded under the server's name
    // before databases carried an identity.
    void pendingWritesFoundWhateverTheServersName_data()
    {
        QTest::addColumn<QString>("recordedBy");
        QTest::newRow("identity") << "identity";
        QTest::newRow("name, before identities") << "name";
    }
    void pendingWritesFoundWhateverTheServersName()
    {
        QFETCH(QString, recordedBy);
        Board b;
        b.prepareForPairWrites();
        const QString before = b.digest();
        QVERIFY(tvtest::runInterrupted(QStringLiteral("crash"), b.db, b.local,
                                       [&] { runPairWrite(QStringLiteral("add line"), b.db, b.local, b.tenant); }));
        MainConnection other = b.dm.connection();
        if (recordedBy == "name") {
            // An older program recorded the write by the name it reached the server by.
            const QString name = isPostgres(b.db) ? QStringLiteral("pg:%1:%2/%3")
                                                        .arg(b.db.hostName())
                                                        .arg(b.db.port())
                                                        .arg(b.db.databaseName())
                                                  : QStringLiteral("sqlite:") + b.db.databaseName();
            exec(b.local, QStringLiteral("update tv_pending set maindb = :n"), {{QStringLiteral("n"), name}});
        } else if (isPostgres(b.db)) {
            other.server = other.server == QLatin1String("localhost") ? QStringLiteral("127.0.0.1")
                                                                       : QStringLiteral("localhost");
        } else {
            const QFileInfo file(other.sqliteFile);
            const QString link = file.absolutePath() + QStringLiteral("-link");
            QVERIFY(QFile::link(file.absolutePath(), link));
            other.sqliteFile = link + QLatin1Char('/') + file.fileName();
        }
        b.restart(other);
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 0);
        QCOMPARE(b.digest(), before);
        QCOMPARE(b.ids(b.db), b.ids(b.local));
    }

    // A lost connection and a full disk are told in plain words (the database's own go to the
    // log); once the connection is back, a write it broke off between its commits is settled
    // at once, not at the next start.
    void lostConnectionIsToldPlainlyAndSettledOnReconnect()
    {
        Board b;
        b.prepareForPairWrites();
        const QString before = b.digest();
        const auto seatGone = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("tvtest_admin_seat")); });
        const QSqlDatabase seat = b.dm.openSecondSeat(QStringLiteral("tvtest_admin_seat"));
        // The connection breaks as the main half commits.
        tvtest::faults::setBetweenCommits([&] {
            tvtest::faults::setBetweenCommits({});
            if (isPostgres(b.db))
                exec(seat, QStringLiteral("select pg_terminate_backend(:p)"),
                     {{QStringLiteral("p"), scalar(b.db, QStringLiteral("select pg_backend_pid()"))}});
            else
                b.db.close();
        });
        QString told;
        try {
            runPairWrite(QStringLiteral("add line"), b.db, b.local, b.tenant);
        } catch (const Error &e) {
            told = e.message();
        }
        QCOMPARE(told, kConnectionLostMessage);
        // Every later action is told the same.
        try {
            runPairWrite(QStringLiteral("add line"), b.db, b.local, b.tenant);
            QFAIL("written without a connection");
        } catch (const Error &e) {
            QCOMPARE(e.message(), kConnectionLostMessage);
        }
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 1);
        // A screen opened now reconnects, which settles the broken-off write.
        QVERIFY(connectionLost(b.dm.db()));
        b.db = QSqlDatabase();
        b.db = registry::reconnectedMainDatabase();
        QVERIFY(!connectionLost(b.db));
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 0);
        QCOMPARE(b.digest(), before);
        QCOMPARE(b.ids(b.db), b.ids(b.local));
    }

    // The main COMMIT fails as a conflict and the undo of the local half is refused once (a
    // second program of the workstation holds the local file): the operator is told that the
    // action did not go through, not asked to try again; the cashier's next read already shows
    // the bill without the half, and the line entered again is billed once: 3,050.00, never
    // 3,150.00.
    void failedUndoDoesNotBillTwice()
    {
        Board b;
        b.let(); // the rent, 2,900.00
        b.addOther(QStringLiteral("押金"), QStringLiteral("50"), QStringLiteral("1"), QStringLiteral("50"));
        const auto secondGone = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("tvtest_second_program")); });
        QSqlDatabase second = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tvtest_second_program"));
        second.setDatabaseName(b.local.databaseName());
        QVERIFY(second.open());
        // The refused undo is told without the usual wait for the lock.
        exec(b.local, QStringLiteral("pragma busy_timeout = 100"));
        tvtest::faults::setBetweenCommits([&] {
            tvtest::faults::setBetweenCommits({});
            tvtest::faults::failStatement(b.db.connectionName(), 1, true); // the main COMMIT
            exec(second, QStringLiteral("begin immediate"));
        });
        QString told;
        try {
            b.addOther(QStringLiteral("卫生费"), QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("100"));
            QFAIL("the write went through");
        } catch (const Error &e) {
            told = e.message();
        }
        exec(second, QStringLiteral("rollback"));
        exec(b.local, QStringLiteral("pragma busy_timeout = 10000"));
        QCOMPARE(told, kNotDoneMessage);
        QCOMPARE(stagedTotal(b.db, b.local, QStringLiteral("B-1")), Money::fromCents(295000));

        // As told, the line is entered again, and the bill settled.
        b.addOther(QStringLiteral("卫生费"), QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("100"));
        QCOMPARE(stagedTotal(b.db, b.local, QStringLiteral("B-1")), Money::fromCents(305000));
        const SettlementResult r = settleBill(b.db, b.local, QStringLiteral("B-1"),
                                              billFigures(b.db, b.local, QStringLiteral("B-1")),
                                              {QStringLiteral("3050"), QStringLiteral("0"), QStringLiteral("3050")},
                                              op(), kToday);
        QCOMPARE(Money::fromDb(scalar(b.db, QStringLiteral("select sum(ssje) from zf_fjsfmxb where zdlsh = :z"),
                                      {{QStringLiteral("z"), r.zdlsh}})),
                 Money::fromCents(305000));
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from zf_fjsfmxlsb")), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb")), 0);
    }

    // Every write over both databases and every read of the cashier's staged lines first
    // settles a write of the workstation whose main half failed and whose local half could not
    // be taken back: the read shows, and the write starts from, the bill without that half.
    void everyPairWriteAndStagedReadSettlesFirst_data()
    {
        QTest::addColumn<QString>("site");
        for (const char *read : {"read: staged lines", "read: staged total", "read: staged line list",
                                 "read: bill receipt"})
            QTest::newRow(read) << read;
        for (const char *write : kPairWrites)
            QTest::addRow("write: %s", write) << QStringLiteral("write: ") + QString::fromLatin1(write);
        QTest::newRow("write: arrears delete") << "write: arrears delete";
    }
    void everyPairWriteAndStagedReadSettlesFirst()
    {
        QFETCH(QString, site);
        Board b;
        b.prepareForPairWrites();
        const QString before = b.digest();
        QVERIFY(tvtest::runInterrupted(QStringLiteral("main commit fails, undo cut short"), b.db, b.local, [&] {
            b.addOther(QStringLiteral("卫生费"), QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("100"));
        }));
        const QString stuck = scalar(b.local, QStringLiteral("select id from tv_pending")).toString();
        QVERIFY(!stuck.isEmpty());
        const auto pendingHalf = [&] {
            return b.count(b.local, QStringLiteral("select count(*) from tv_pending where id = :id"),
                           {{QStringLiteral("id"), stuck}});
        };
        const QString fjbh = QStringLiteral("B-1");
        if (site == "read: staged lines") {
            QCOMPARE(stagedLines(b.db, b.local, fjbh).size(), 3);
        } else if (site == "read: staged total") {
            QCOMPARE(stagedTotal(b.db, b.local, fjbh), Money::fromCents(343000));
        } else if (site == "read: staged line list") {
            stagedLineList(b.db, b.local, fjbh);
            QCOMPARE(pendingHalf(), 0);
        } else if (site == "read: bill receipt") {
            QCOMPARE(billReceipt(b.db, b.local, fjbh, {}, {}, QStringLiteral("admin"), false).lines.size(), 3);
        } else if (site == "write: arrears delete") {
            QCOMPARE(pendingHalf(), 1);
            const QString zdlsh =
                scalar(b.db, QStringLiteral("select zdlsh from zf_fjsfmxlsb where fymc = :f"),
                       {{QStringLiteral("f"), QStringLiteral("押金")}})
                    .toString();
            QCOMPARE(charges::deleteArrearsDocument(b.db, b.local, zdlsh, fjbh, op()), 3); // the bill's lines
        } else {
            QCOMPARE(pendingHalf(), 1);
            runPairWrite(site.mid(7), b.db, b.local, b.tenant);
        }
        QCOMPARE(pendingHalf(), 0);
        if (site.startsWith(QLatin1String("read")))
            QCOMPARE(b.digest(), before);
        QCOMPARE(b.ids(b.db), b.ids(b.local));
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from zf_fjsfmxlsb where ssje = 100")), 0);
    }

    // A write over both databases runs only as the outermost transaction: inside another one
    // its halves could not commit in their order, so it is refused and changes nothing.
    void pairWriteInsideATransactionIsRefused_data()
    {
        QTest::addColumn<bool>("onMain");
        QTest::newRow("transaction open on the main database") << true;
        QTest::newRow("transaction open on the local database") << false;
    }
    void pairWriteInsideATransactionIsRefused()
    {
        QFETCH(bool, onMain);
        Board b;
        b.let();
        const QString before = b.digest();
        {
            Transaction outer(onMain ? b.db : b.local);
            try {
                b.addOther(QStringLiteral("卫生费"), QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("100"));
                QFAIL("written inside another transaction");
            } catch (const Error &e) {
                QVERIFY(!e.message().isEmpty());
            }
            outer.commit();
        }
        QCOMPARE(b.digest(), before);
    }

    // After the main database is restored from a backup, the workstation's staged lines follow
    // it, and the next settlement bills exactly what the restored database holds open for the
    // unit: a line staged after the backup goes (it would bill 100.00 more), and lines settled
    // after the backup are staged again (2,950.00 would never be billed).
    void stagedLinesFollowARestoredMainDatabase_data()
    {
        QTest::addColumn<QString>("afterBackup");
        QTest::newRow("a line staged after the backup") << "stage";
        QTest::newRow("the bill settled after the backup") << "settle";
    }
    void stagedLinesFollowARestoredMainDatabase()
    {
        QFETCH(QString, afterBackup);
        Board b;
        b.let(); // the rent, 2,900.00
        b.addOther(QStringLiteral("押金"), QStringLiteral("50"), QStringLiteral("1"), QStringLiteral("50"));
        const QString fjbh = QStringLiteral("B-1");
        const SettlementForm bill{QStringLiteral("2950"), QStringLiteral("0"), QStringLiteral("2950")};
        QTemporaryDir dir;
        const QString backup = admin::backupMainDatabase(b.dm.house(), dir.path());
        if (afterBackup == "stage")
            b.addOther(QStringLiteral("卫生费"), QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("100"));
        else
            settleBill(b.db, b.local, fjbh, billFigures(b.db, b.local, fjbh), bill, op(), kToday);
        QTRY_COMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 0);

        b.db = QSqlDatabase();
        admin::restoreMainDatabase(b.dm.house(), backup);
        b.db = b.dm.db();
        const auto documents = [&] { return b.count(b.db, QStringLiteral("select count(*) from zf_fjsfhzb")); };
        QCOMPARE(documents(), 0);
        QCOMPARE(Money::fromDb(scalar(b.db, QStringLiteral("select sum(ssje) from zf_fjsfmxlsb where fjbh = :b"),
                                      {{QStringLiteral("b"), fjbh}})),
                 Money::fromCents(295000));
        QCOMPARE(b.ids(b.db), b.ids(b.local));
        QCOMPARE(stagedTotal(b.db, b.local, fjbh), Money::fromCents(295000));

        const SettlementResult r = settleBill(b.db, b.local, fjbh, billFigures(b.db, b.local, fjbh), bill, op(), kToday);
        QCOMPARE(documents(), 1);
        QCOMPARE(Money::fromDb(scalar(b.db, QStringLiteral("select sum(ssje) from zf_fjsfmxb where zdlsh = :z"),
                                      {{QStringLiteral("z"), r.zdlsh}})),
                 Money::fromCents(295000));
        QCOMPARE(b.count(b.local, QStringLiteral("select count(*) from zf_fjsfmxlsb")), 0);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb")), 0);
    }

    // The staged lines follow a restored database in one write over both databases, whole or
    // not at all: here the restore ran while the workstation's local database was closed, so
    // the lines follow on their own.
    void followingARestoredDatabaseIsWhole()
    {
        Board b;
        b.let();
        b.addOther(QStringLiteral("押金"), QStringLiteral("50"), QStringLiteral("1"), QStringLiteral("50"));
        QTemporaryDir dir;
        const QString backup = admin::backupMainDatabase(b.dm.house(), dir.path());
        for (const StagedLine &l : stagedLines(b.db, b.local, QStringLiteral("B-1")))
            if (l.fymc == QStringLiteral("押金"))
                deleteStagedLine(b.db, b.local, l.iid, op());
        b.addOther(QStringLiteral("卫生费"), QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("100"));
        QTRY_COMPARE(b.count(b.local, QStringLiteral("select count(*) from tv_pending")), 0);
        b.db = QSqlDatabase();
        b.local = QSqlDatabase();
        b.dm.house().bdado().close();
        admin::restoreMainDatabase(b.dm.house(), backup);
        b.dm.house().openLocal();
        b.db = b.dm.db();
        b.local = b.dm.local();
        QVERIFY(b.ids(b.db) != b.ids(b.local));

        tvtest::checkAllOrNothing({b.db, b.local}, [&] { followRestoredMain(b.db, b.local); });
        QCOMPARE(b.ids(b.db), b.ids(b.local));
        QCOMPARE(stagedTotal(b.db, b.local, QStringLiteral("B-1")), Money::fromCents(295000));
    }

    void fullDiskIsToldPlainly()
    {
        Board b;
        if (isPostgres(b.db))
            QSKIP("the server's disk cannot be filled from a test");
        b.let();
        // The main database may grow no further.
        const int pages = scalar(b.db, QStringLiteral("pragma page_count")).toInt();
        scalar(b.db, QStringLiteral("pragma max_page_count = %1").arg(pages));
        try {
            for (int i = 0; i < 200; ++i)
                b.addOther(QStringLiteral("卫生费"), QStringLiteral("15"), QStringLiteral("1"), QStringLiteral("15"));
            QFAIL("the disk never filled");
        } catch (const Error &e) {
            QCOMPARE(e.message(), kDiskFullMessage);
        }
        QCOMPARE(b.ids(b.db), b.ids(b.local));
    }

    // The letting dialog as the operator uses it: a typed start date changes the days and, by
    // day, the rent that is saved (the end date stays); "计算租金"; the key filters; Enter walks
    // the fields in order; the expiry date takes the end date; the receipt preview and the
    // cashier button.
    void lettingDialog()
    {
        Board b;
        tvtest::answerPrompts(QStringLiteral("no"));
        tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), kArea);
        const QDate today = QDate::currentDate();
        TFormczxzgl d(b.db, b.local);
        d.setUnit(QStringLiteral("B-1"), QStringLiteral("房B-1"), QStringLiteral("一号楼"), kArea,
                  QStringLiteral("日"), std::nullopt);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.ldj->text(), QStringLiteral("日租价"));
        QCOMPARE(d.ComboBox1->currentText(), QStringLiteral("30"));
        QCOMPARE(d.Edit7->text(), formatDate(today.addDays(29)));
        QCOMPARE(d.Edit11->text(), QStringLiteral("1500"));

        // A start date typed ten days later: 20 days let, 20 days billed.
        d.Edit6->setFocus();
        d.Edit6->clear();
        QTest::keyClicks(d.Edit6, formatDate(today.addDays(10)));
        QTest::keyClick(d.Edit6, Qt::Key_Return);
        QCOMPARE(d.Edit7->text(), formatDate(today.addDays(29)));
        QCOMPARE(d.Edit14->text(), QStringLiteral("20"));
        QCOMPARE(d.Edit11->text(), QStringLiteral("1000"));
        QTRY_COMPARE(QApplication::focusWidget(), d.ComboBox1);

        // Keys: occupants digits only, amounts digits and ".", readings also "-".
        d.Edit16->clear();
        QTest::keyClicks(d.Edit16, QStringLiteral("2a-"));
        QCOMPARE(d.Edit16->text(), QStringLiteral("2"));
        d.Edit12->clear();
        QTest::keyClicks(d.Edit12, QStringLiteral("1-0.5x"));
        QCOMPARE(d.Edit12->text(), QStringLiteral("10.5"));
        QCOMPARE(d.Edit13->text(), QStringLiteral("989.5"));
        d.Edit8->clear();
        QTest::keyClicks(d.Edit8, QStringLiteral("-1.5a"));
        QCOMPARE(d.Edit8->text(), QStringLiteral("-1.5"));
        d.Edit8->setText(QStringLiteral("10"));

        const QList<QWidget *> order{d.Edit5,  d.Edit3,  d.Edit16, d.Edit6, d.ComboBox1, d.Edit7,
                                     d.Edit11, d.Edit12, d.Edit13, d.Edit8, d.Edit9,     d.Edit10};
        d.Edit5->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), order.first());
        for (qsizetype k = 1; k < order.size(); ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(QApplication::focusWidget(), order[k]);
        }

        // "计算租金" reads the price again.
        exec(b.db, QStringLiteral("update zf_fjb set rzjg = 60 where fjbh = 'B-1'"));
        d.BitBtn4->click();
        QCOMPARE(d.Edit11->text(), QStringLiteral("1200"));
        QCOMPARE(d.Edit13->text(), QStringLiteral("1189.5"));
        d.Edit20->clear();
        d.Edit20->setFocus();
        QTRY_COMPARE(d.Edit20->text(), d.Edit7->text());

        // The receipt preview (hidden "打印单据") and the cashier button, with nothing staged.
        QVERIFY(d.spSkinButton3->isHidden());
        QVERIFY(d.spSkinButton10->isHidden());
        Receipt shown;
        d.previewReceipt = [&](const Receipt &r) { shown = r; };
        d.Edit5->setText(QStringLiteral("M-9"));
        d.spSkinButton3->click();
        QCOMPARE(shown.due, QStringLiteral("1200"));
        QCOMPARE(shown.received, QStringLiteral("1189.5"));
        QCOMPARE(shown.sgdh, QStringLiteral("M-9"));
        ui::shownMessages().clear();
        d.BitBtn5->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("没有收费记录要结算！")});

        d.Edit3->setText(QStringLiteral("李四"));
        d.editfkiid->setText(QString::number(b.tenant));
        d.spSkinButton8->click();
        QVERIFY(d.saved());
        const QList<StagedLine> bill = stagedLines(b.db, b.local, QStringLiteral("B-1"));
        QCOMPARE(bill.size(), 1);
        QCOMPARE(bill.first().sl, 20.0);
        QCOMPARE(bill.first().ysfje, Money::fromCents(120000));
        QCOMPARE(bill.first().ssje, Money::fromCents(118950));
        QCOMPARE(scalar(b.db, QStringLiteral("select zqts from zf_fjb where fjbh = 'B-1'")).toInt(), 20);

        // With a bill staged the cashier button opens the unit's cashier and empties the unit.
        TFormczxzgl again(b.db, b.local);
        again.setUnit(QStringLiteral("B-1"), QStringLiteral("房B-1"), QStringLiteral("一号楼"), kArea,
                      QStringLiteral("月"), std::nullopt);
        again.editfkiid->setText(QString::number(b.tenant));
        CashierUnit opened;
        again.openCashier = [&](const CashierUnit &u) { opened = u; };
        again.spSkinButton10->click();
        QCOMPARE(opened.fjbh, QStringLiteral("B-1"));
        QCOMPARE(opened.fkiid, b.tenant);
        QCOMPARE(opened.ssqy, kArea);
        QVERIFY(again.Edit1->text().isEmpty());
    }

    // A refused letting puts the cursor on the field to correct, and lets nothing.
    void lettingDialogRefusalFocus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("tenant name") << "Edit3" << "" << "用户姓名不能为空！" << "Edit3";
        QTest::newRow("tenant not chosen") << "editfkiid" << "" << "用户姓名不能为空！" << "Edit3";
        QTest::newRow("count") << "ComboBox1" << "三" << "数据格式不对！" << "ComboBox1";
        QTest::newRow("start") << "Edit6" << "" << "合同起始日期不能为空！" << "Edit6";
        QTest::newRow("end") << "Edit7" << "2001-01-01" << "租赁结束日期不能早于租赁起始日期！" << "Edit7";
        QTest::newRow("electricity") << "Edit8" << "" << "开租时电表度数不能为空！您也可以填写0" << "Edit8";
        QTest::newRow("water") << "Edit9" << "2O" << "开租时水表度数不是正确的数字！" << "Edit9";
        QTest::newRow("rent") << "Edit11" << "" << "应收金额不能为空！" << "Edit11";
        QTest::newRow("discount") << "Edit12" << "1..5" << "折扣金额不是正确的数字！" << "Edit12";
        QTest::newRow("received") << "Edit13" << "" << "实收金额不能为空！" << "Edit13";
        QTest::newRow("expiry") << "Edit20" << "2024-02-30" << "合同到期日不能格式不对！" << "Edit20";
    }
    void lettingDialogRefusalFocus()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        Board b;
        tvtest::answerPrompts(QStringLiteral("no"));
        tvtest::loginAs(QStringLiteral("op1"), QStringLiteral("所有|"), kArea);
        TFormczxzgl d(b.db, b.local);
        d.setUnit(QStringLiteral("B-1"), QStringLiteral("房B-1"), QStringLiteral("一号楼"), kArea,
                  QStringLiteral("月"), std::nullopt);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.Edit3->setText(QStringLiteral("李四"));
        d.editfkiid->setText(QString::number(b.tenant));
        if (auto *combo = d.findChild<QComboBox *>(control))
            combo->setCurrentText(text);
        else
            d.findChild<QLineEdit *>(control)->setText(text);
        d.Edit5->setFocus();
        const QString before = b.digest();
        ui::shownMessages().clear();
        d.spSkinButton8->click();
        QCOMPARE(ui::shownMessages(), QStringList{message});
        QVERIFY(!d.saved());
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focused);
        QCOMPARE(b.digest(), before);
    }

    // Two seats on one tenant's units. One seat's write holds its rows between its commits while
    // the other seat cancels the tenant's first letting, which waits for it:
    //  - "let a second unit": the cancel then finds the tenant renting the second unit, so the
    //    tenant stays in there instead of being moved out;
    //  - "cancel it too": the cancel then finds the unit free and says so; the bill goes once.
    void twoSeatsOnOneTenant_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("let a second unit") << "let";
        QTest::newRow("cancel it too") << "cancel";
    }
    void twoSeatsOnOneTenant()
    {
        QFETCH(QString, first);
        Board b;
        b.addUnit(QStringLiteral("B-2"));
        b.let(QStringLiteral("B-1"));
        b.addOther(QStringLiteral("押金"), QStringLiteral("500"), QStringLiteral("1"), QStringLiteral("500"));
        QTemporaryDir dir;
        QString otherError;
        std::thread other;
        bool waited = false;
        tvtest::faults::setBetweenCommits([&] {
            tvtest::faults::setBetweenCommits({});
            // The first seat holds its rows; the other seat cancels now.
            other = std::thread([&] {
                {
                    QSqlDatabase main2 = b.dm.openSecondSeat(QStringLiteral("seat_b"));
                    MainConnection c;
                    c.driver = QStringLiteral("sqlite");
                    c.sqliteFile = dir.filePath(QStringLiteral("seat_b.db"));
                    QSqlDatabase local2 = openConnection(QStringLiteral("seat_b_local"), c);
                    schema::ensureLocal(local2, QStringLiteral("8"));
                    try {
                        cancelLetting(main2, local2, QStringLiteral("B-1"), op(), kToday);
                    } catch (const Error &e) {
                        otherError = e.message();
                    }
                    for (QSqlDatabase *c2 : {&main2, &local2}) {
                        forgetStatements(*c2);
                        c2->close();
                    }
                }
                QSqlDatabase::removeDatabase(QStringLiteral("seat_b"));
                QSqlDatabase::removeDatabase(QStringLiteral("seat_b_local"));
            });
            if (isPostgres(b.db)) {
                QTRY_VERIFY(tvtest::anotherSeatWaits(b.db));
                waited = true;
            }
        });
        if (first == "let") {
            LettingForm f = b.form(QStringLiteral("B-2"));
            saveLetting(b.db, b.local, f, {op(), kToday});
        } else {
            cancelLetting(b.db, b.local, QStringLiteral("B-1"), op(), kToday);
        }
        if (other.joinable())
            other.join();
        tvtest::faults::setBetweenCommits({});
        QVERIFY(waited || !isPostgres(b.db));
        QCOMPARE(scalar(b.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'B-1'")).toString(),
                 kFree);
        QCOMPARE(b.count(b.db, QStringLiteral("select count(*) from zf_fjsfmxlsb where fjbh = 'B-1'")), 0);
        Query t(b.db, QStringLiteral("select sfrz, fjh from zf_fkxxb where iid = :t"),
                {{QStringLiteral("t"), b.tenant}});
        t.exec();
        QVERIFY(t.next());
        if (first == "let") {
            QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
            QCOMPARE(t.str("sfrz"), QStringLiteral("是"));
            QCOMPARE(t.str("fjh"), QStringLiteral("B-2"));
            // The bill cancelled at the other seat stays staged here without its mirror rows
            // until the unit is let again: then it does not pass to the new tenant.
            const qint64 next = b.letToNewTenant();
            const QList<StagedLine> bill = stagedLines(b.db, b.local, QStringLiteral("B-1"));
            QCOMPARE(bill.size(), 1);
            QCOMPARE(bill.first().fkiid, next);
            QCOMPARE(b.ids(b.db), b.ids(b.local));
        } else {
            QCOMPARE(stagedLines(b.db, b.local, QStringLiteral("B-1")).size(), 0);
            QCOMPARE(otherError, QStringLiteral("此编号是空闲状态，不用取消！"));
            QCOMPARE(t.str("sfrz"), QStringLiteral("否"));
        }
    }

    void cancelRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("operatorCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("not the administrator") << "let"
                                               << "op1"
                                               << "您不是admin用户不能使用本功能！";
        QTest::newRow("free unit") << ""
                                   << "admin"
                                   << "此编号是空闲状态，不用取消！";
        QTest::newRow("let by a contract in force") << "contract"
                                                    << "admin"
                                                    << "此编号由生效的合同出租，不能取消出租！";
        QTest::newRow("reserved") << "reserved"
                                  << "admin"
                                  << "此编号已被预订，不能取消出租！";
    }
    void cancelRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, operatorCode);
        QFETCH(QString, message);
        Board b;
        if (setup == "let")
            b.let();
        if (setup == "contract") {
            // The unit under a contract, no money: only the row and the unit's state are read.
            exec(b.db, QStringLiteral("insert into zf_htb (djh, htbh, htzt) values ('D1', 'HT1', '生效')"));
            exec(b.db,
                 QStringLiteral(
                     "update zf_fjb set fjzt = '已租', htbh = 'HT1', fkiid = :t where fjbh = 'B-1'"),
                 {{QStringLiteral("t"), b.tenant}});
        }
        if (setup == "reserved")
            exec(b.db, QStringLiteral("update zf_fjb set fjzt = '预订', fjydzt = '预订' where fjbh = 'B-1'"));
        const QString before = b.digest();
        try {
            cancelLetting(b.db, b.local, QStringLiteral("B-1"), op(operatorCode), kToday);
            QFAIL("cancelled");
        } catch (const Error &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(b.digest(), before);
    }

    void cancelIsAllOrNothing()
    {
        allOrNothingOnBoth(
            [](Board &b) {
                for (int i = 2; i <= 8; ++i) {
                    b.addUnit(QStringLiteral("B-%1").arg(i));
                    b.let(QStringLiteral("B-%1").arg(i));
                }
            },
            [](Board &b) {
                const QString let =
                    scalar(b.db, QStringLiteral("select min(fjbh) from zf_fjb where fjzt = '已租'"))
                        .toString();
                cancelLetting(b.db, b.local, let, op(), kToday);
            });
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("TVT_ROLE"))
        return runAsSecondProgram(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestLetting tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_letting.moc"
