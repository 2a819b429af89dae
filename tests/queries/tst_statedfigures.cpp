// Every write whose question states figures (core/data/stated.h), walked as two seats on two
// connections: seat A reads what its question states, seat B changes it, seat A answers yes.
// A's write is refused with the one message and leaves the books as B left them; asked again,
// or when nobody changed anything, the same write goes through. The cases are keyed by the
// list of sites, so a site added to it without a case here fails.
#include "support/estate.h"
#include "support/faultinject.h"

#include "charges/data/arrears.h"
#include "charges/data/generation.h"
#include "core/base/error.h"
#include "core/data/schema.h"
#include "core/data/stated.h"
#include "leasing/data/contractmgmt.h"
#include "leasing/data/letting.h"
#include "queries/data/inspections.h"
#include "registry/data/chargeitemdata.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <map>

using namespace tv;
using tvtest::Estate;

Q_DECLARE_METATYPE(tv::StatedSite)

namespace {

const QString kContract = QStringLiteral("HT240301001001");
const QDate kRunDay(2024, 6, 3);

// Where a seat works: its connection to the main database and its workstation's local one.
struct Desk {
    QSqlDatabase db, local;
};

// The second seat: its own connection and its own workstation's local database, closed and
// removed when the case is done with them.
struct Seat {
    QString name;
    QTemporaryDir dir;
    Desk desk;
    Seat(const Estate &e, const QString &n) : name(n)
    {
        desk.db = e.dm.openSecondSeat(n);
        desk.local = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), n + QStringLiteral("-local"));
        desk.local.setDatabaseName(dir.filePath(QStringLiteral("local.db")));
        desk.local.open();
        schema::ensureLocal(desk.local, QStringLiteral("8"));
    }
    ~Seat()
    {
        for (QSqlDatabase *c : {&desk.db, &desk.local}) {
            forgetStatements(*c);
            c->close();
            *c = QSqlDatabase();
        }
        QSqlDatabase::removeDatabase(name);
        QSqlDatabase::removeDatabase(name + QStringLiteral("-local"));
    }
};

// Both databases of the estate's workstation, as one digest.
QString books(const Estate &e)
{
    return tvtest::databaseDigest(e.db) + tvtest::databaseDigest(e.local);
}

const leasing::CashierUnit kCashierUnit{QStringLiteral("A-101"), QStringLiteral("房A-101"), QString(), tvtest::kEast,
                                        0};

// An inspection of A-101 in 2023, entered as the inspection dialog saves it.
void inspect(const QSqlDatabase &db, int month)
{
    queries::InspectionInput in;
    in.nf = QStringLiteral("2023");
    in.yf = QString::number(month);
    in.fjbh = QStringLiteral("A-101");
    in.fjmc = QStringLiteral("房A-101");
    in.findings.fill(QStringLiteral("否"));
    in.xjrq = QDate(2023, month, 10).toString(Qt::ISODate);
    in.nextrq = QDate(2023, month + 1, 10).toString(Qt::ISODate);
    in.xjy = QStringLiteral("李四");
    in.sfxj = QStringLiteral("是");
    in.ssqy = tvtest::kEast;
    queries::saveInspection(db, in, 0, Estate::op(), [] { return true; });
}

// One site: what the books hold before the question, what seat A's question states and the
// write it answers (on A's connection, with what was stated), and seat B's change of it.
struct SiteCase {
    std::function<void(Estate &)> build;
    std::function<std::function<void()>(const Desk &a)> ask;
    std::function<void(const Desk &b)> change;
};

const std::map<StatedSite, SiteCase> &siteCases()
{
    static const std::map<StatedSite, SiteCase> cases{
        // The contract's deposit and March rent are received: "此合同有2条已收款的收费记录…"; B
        // collects April.
        {StatedSite::ContractDeletion,
         {[](Estate &e) {
              e.sign(kContract, {QStringLiteral("A-101")});
              tvtest::pay(e.db, kContract, leasing::kRent, 2024, 3);
          },
          [](const Desk &d) -> std::function<void()> {
              const QSqlDatabase a = d.db;
              const leasing::DeletionImpact shown = leasing::deletionImpact(a, kContract);
              return [a, shown] { leasing::deleteContract(a, kContract, shown, Estate::op()); };
          },
          [](const Desk &d) {
              const QSqlDatabase b = d.db; tvtest::pay(b, kContract, leasing::kRent, 2024, 4); }}},
        // "…合同号为:HT…"; B ends the contract first.
        {StatedSite::ContractTermination,
         {[](Estate &e) { e.sign(kContract, {QStringLiteral("A-101")}); },
          [](const Desk &d) -> std::function<void()> {
              const QSqlDatabase a = d.db;
              const leasing::TerminationFigures shown = leasing::terminationFigures(a, kContract);
              return [a, shown] { leasing::terminateContract(a, kContract, shown, Estate::op()); };
          },
          [](const Desk &d) {
              const QSqlDatabase b = d.db;
              leasing::terminateContract(b, kContract, leasing::terminationFigures(b, kContract), Estate::op());
          }}},
        // Two lines staged at the unit's cashier: "应收金额 120"; B, at another workstation,
        // deletes the arrears of the first (its mirror in the main database).
        {StatedSite::Settlement,
         {[](Estate &e) {
              registry::saveChargeItem(e.db, QStringLiteral("卫生费"), QStringLiteral("15"), Estate::op());
              for (const char *amount : {"60", "60"}) {
                  leasing::CashierLineForm f;
                  f.item = QStringLiteral("卫生费");
                  f.price = QStringLiteral("15");
                  f.quantity = QStringLiteral("4");
                  f.amount = QString::fromLatin1(amount);
                  leasing::addCashierLine(e.db, e.local, kCashierUnit, f, Estate::op(), kRunDay);
              }
          },
          [](const Desk &d) -> std::function<void()> {
              const leasing::BillFigures shown = leasing::billFigures(d.db, d.local, kCashierUnit.fjbh);
              return [d, shown] {
                  const QString due = shown.due.toString();
                  leasing::settleBill(d.db, d.local, kCashierUnit.fjbh, shown, {due, QStringLiteral("0"), due},
                                      Estate::op(), kRunDay);
              };
          },
          [](const Desk &d) {
              const QString first =
                  scalar(d.db, QStringLiteral("select zdlsh from zf_fjsfmxlsb order by iid limit 1")).toString();
              charges::deleteArrearsDocument(d.db, d.local, first, kCashierUnit.fjbh, Estate::op());
          }}},
        // The day's run wrote the rent of May 2025 (after the schedule's term): "今天自动生成的应收
        // 款共1条…"; B collects it.
        {StatedSite::GenerationClear,
         {[](Estate &e) {
              e.sign(kContract, {QStringLiteral("A-101")});
              tvtest::generate(e.db, 2025, 5, false, kRunDay);
          },
          [](const Desk &d) -> std::function<void()> {
              const QSqlDatabase a = d.db;
              const charges::GenerationRun shown = charges::generatedRun(a, kRunDay, Estate::op().limit());
              return [a, shown] { charges::clearGeneratedOn(a, shown, Estate::op()); };
          },
          [](const Desk &d) {
              const QSqlDatabase b = d.db; tvtest::pay(b, kContract, leasing::kRent, 2025, 5); }}},
        // "将删除2023年的安全巡检记录共1条…"; B enters another of 2023.
        {StatedSite::InspectionPurge,
         {[](Estate &e) { inspect(e.db, 3); },
          [](const Desk &d) -> std::function<void()> {
              const QSqlDatabase a = d.db;
              const queries::InspectionYear shown = queries::inspectionsOfYear(a, 2023, Estate::op().limit());
              return [a, shown] { queries::purgeInspections(a, shown, Estate::op()); };
          },
          [](const Desk &d) {
              const QSqlDatabase b = d.db; inspect(b, 4); }}},
    };
    return cases;
}

} // namespace

class TestStatedFigures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void everySite_data()
    {
        QTest::addColumn<StatedSite>("site");
        for (const StatedSite s : kStatedSites)
            QTest::newRow(qPrintable(statedSiteName(s))) << s;
    }
    // Seat B changes what seat A's question stated: A's write is refused and writes nothing.
    // Asked again on the books as they now are, A's write goes through; and on books nobody
    // touched between the question and the answer, it goes through at once.
    void everySite()
    {
        QFETCH(StatedSite, site);
        const auto found = siteCases().find(site);
        if (found == siteCases().end())
            QFAIL(qPrintable(QStringLiteral("no case for the site %1").arg(statedSiteName(site))));
        const SiteCase &c = found->second;

        {
            Estate e;
            c.build(e);
            const QString before = books(e);
            c.ask({e.db, e.local})();
            QVERIFY2(books(e) != before, "the write with unchanged figures wrote nothing");
        }

        Estate e;
        c.build(e);
        Seat b(e, QStringLiteral("seatB"));
        const std::function<void()> write = c.ask({e.db, e.local});
        c.change(b.desk);
        const QString changed = books(e);
        try {
            write();
            QFAIL("the write went through on figures another seat changed");
        } catch (const Error &err) {
            QCOMPARE(err.message(), kStatedChangedMessage);
        }
        QCOMPARE(books(e), changed);

        // Asked again on the books as B left them, the write goes through.
        c.ask({e.db, e.local})();
    }

    // The writes whose question states figures stay whole: a failure at any statement leaves
    // the books as they were.
    void everySiteIsWhole_data() { everySite_data(); }
    void everySiteIsWhole()
    {
        QFETCH(StatedSite, site);
        const auto found = siteCases().find(site);
        QVERIFY(found != siteCases().end());
        Estate e;
        found->second.build(e);
        QVERIFY(tvtest::checkAllOrNothing(e.db, found->second.ask({e.db, e.local})) > 0);
    }
};

QTEST_MAIN(TestStatedFigures)
#include "tst_statedfigures.moc"
