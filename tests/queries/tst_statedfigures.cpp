// Every write whose question states figures (core/data/stated.h), walked as two seats on two
// connections: seat A reads what its question states, seat B changes it, seat A answers yes.
// A's write is refused with the one message and leaves the books as B left them; asked again,
// or when nobody changed anything, the same write goes through. The cases are keyed by the
// list of sites, so a site added to it without a case here fails.
#include "support/estate.h"
#include "support/faultinject.h"

#include "charges/data/generation.h"
#include "core/base/error.h"
#include "core/data/stated.h"
#include "leasing/data/contractmgmt.h"
#include "queries/data/inspections.h"

#include <QtTest>
#include <functional>
#include <map>

using namespace tv;
using tvtest::Estate;

Q_DECLARE_METATYPE(tv::StatedSite)

namespace {

const QString kContract = QStringLiteral("HT240301001001");
const QDate kRunDay(2024, 6, 3);

// The second seat's connection, closed and removed when the case is done with it.
struct Seat {
    QString name;
    QSqlDatabase db;
    Seat(const Estate &e, const QString &n) : name(n), db(e.dm.openSecondSeat(n)) {}
    ~Seat()
    {
        forgetStatements(db);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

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
    std::function<std::function<void()>(const QSqlDatabase &a)> ask;
    std::function<void(const QSqlDatabase &b)> change;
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
          [](const QSqlDatabase &a) -> std::function<void()> {
              const leasing::DeletionImpact shown = leasing::deletionImpact(a, kContract);
              return [a, shown] { leasing::deleteContract(a, kContract, shown, Estate::op()); };
          },
          [](const QSqlDatabase &b) { tvtest::pay(b, kContract, leasing::kRent, 2024, 4); }}},
        // "…合同号为:HT…"; B ends the contract first.
        {StatedSite::ContractTermination,
         {[](Estate &e) { e.sign(kContract, {QStringLiteral("A-101")}); },
          [](const QSqlDatabase &a) -> std::function<void()> {
              const leasing::TerminationFigures shown = leasing::terminationFigures(a, kContract);
              return [a, shown] { leasing::terminateContract(a, kContract, shown, Estate::op()); };
          },
          [](const QSqlDatabase &b) {
              leasing::terminateContract(b, kContract, leasing::terminationFigures(b, kContract), Estate::op());
          }}},
        // The day's run wrote the rent of May 2025 (after the schedule's term): "今天自动生成的应收
        // 款共1条…"; B collects it.
        {StatedSite::GenerationClear,
         {[](Estate &e) {
              e.sign(kContract, {QStringLiteral("A-101")});
              tvtest::generate(e.db, 2025, 5, false, kRunDay);
          },
          [](const QSqlDatabase &a) -> std::function<void()> {
              const charges::GenerationRun shown = charges::generatedRun(a, kRunDay, Estate::op().limit());
              return [a, shown] { charges::clearGeneratedOn(a, shown, Estate::op()); };
          },
          [](const QSqlDatabase &b) { tvtest::pay(b, kContract, leasing::kRent, 2025, 5); }}},
        // "将删除2023年的安全巡检记录共1条…"; B enters another of 2023.
        {StatedSite::InspectionPurge,
         {[](Estate &e) { inspect(e.db, 3); },
          [](const QSqlDatabase &a) -> std::function<void()> {
              const queries::InspectionYear shown = queries::inspectionsOfYear(a, 2023, Estate::op().limit());
              return [a, shown] { queries::purgeInspections(a, shown, Estate::op()); };
          },
          [](const QSqlDatabase &b) { inspect(b, 4); }}},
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
            const QString before = tvtest::databaseDigest(e.db);
            c.ask(e.db)();
            QVERIFY2(tvtest::databaseDigest(e.db) != before, "the write with unchanged figures wrote nothing");
        }

        Estate e;
        c.build(e);
        Seat b(e, QStringLiteral("seatB"));
        const std::function<void()> write = c.ask(e.db);
        c.change(b.db);
        const QString changed = tvtest::databaseDigest(e.db);
        try {
            write();
            QFAIL("the write went through on figures another seat changed");
        } catch (const Error &err) {
            QCOMPARE(err.message(), kStatedChangedMessage);
        }
        QCOMPARE(tvtest::databaseDigest(e.db), changed);

        // Asked again on the books as B left them, the write goes through.
        c.ask(e.db)();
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
        QVERIFY(tvtest::checkAllOrNothing(e.db, found->second.ask(e.db)) > 0);
    }
};

QTEST_MAIN(TestStatedFigures)
#include "tst_statedfigures.moc"
