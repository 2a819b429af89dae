// Two seats on one line, on two connections (on SQLite two connections to one file): seat A
// reads (opens a dialog, answers a question), seat B writes, then seat A saves. Seat A's save
// decides on the line as it is then, never on what it read: a change of B's is kept, not
// written over or counted twice.
#include "billingfixtures.h"

#include "billing/data/chargestore.h"
#include "billing/data/markpaid.h"
#include "billing/collectdialogs.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "support/faultinject.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <thread>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;
using tvtest::refusal;

namespace {

// The second seat's connection, closed and removed when the test is done with it.
struct Seat {
    QString name;
    QSqlDatabase db;
    Seat(const BillingEstate &e, const QString &n) : name(n), db(e.dm.openSecondSeat(n)) {}
    ~Seat()
    {
        forgetStatements(db);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

} // namespace

class TestTwoSeats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // Seat A opens "收租金" on a line that received 500 of 1000; seat B then changes the line;
    // seat A's save is refused as out of date, and B's change stays.
    void dialogSaveOverAChangedLine_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("received"); // what the line holds after B
        QTest::newRow("part payment") << "part payment" << 800.0;
        QTest::newRow("another dialog's collect") << "collect" << 900.0;
        QTest::newRow("mark paid") << "mark paid" << 1000.0;
    }
    void dialogSaveOverAChangedLine()
    {
        QFETCH(QString, change);
        QFETCH(double, received);
        BillingEstate e;
        const QString z =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("500")));
        TFormxzzlje a(e.db, e.dm.local());
        a.openStored(tvtest::lineRecord(e.db, z), SaveMode::Collect);
        {
            Seat b(e, QStringLiteral("seat_b"));
            if (change == QLatin1String("part payment")) {
                addPartPayment(b.db, ChargeKind::Rent, z, QStringLiteral("300"), {}, QStringLiteral("2024-06-05"),
                               e.op);
            } else if (change == QLatin1String("collect")) {
                TFormxzzlje other(b.db, e.dm.local());
                other.openStored(tvtest::lineRecord(b.db, z), SaveMode::Collect);
                other.essje->setText(QStringLiteral("900"));
                saveCharge(b.db, ChargeKind::Rent, SaveMode::Collect, other.form(), e.op, tvtest::answer(true));
            } else {
                markPaid(b.db, chargeScreenLines(b.db, ChargeKind::Rent, ChargeFilter{}, QStringList{z}),
                         QDate(2024, 6, 9), e.op);
            }
        }
        a.essje->setText(QStringLiteral("600"));
        const QString before = tvtest::databaseDigest(e.db);
        QCOMPARE(refusal([&] {
                     saveCharge(e.db, ChargeKind::Rent, SaveMode::Collect, a.form(), e.op, tvtest::answer(true));
                 }),
                 kLineChangedMessage);
        QCOMPARE(tvtest::databaseDigest(e.db), before);
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), received);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), received);
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 1000.0 - received);

        // Opened again, the dialog shows the line as it is and saves.
        TFormxzzlje again(e.db, e.dm.local());
        again.openStored(tvtest::lineRecord(e.db, z), SaveMode::Collect);
        again.Edit14->setText(QStringLiteral("重新打开"));
        saveCharge(e.db, ChargeKind::Rent, SaveMode::Collect, again.form(), e.op, tvtest::answer(true));
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), received);
        QCOMPARE(e.lineText(z, QStringLiteral("bzsm")), QStringLiteral("重新打开"));
    }

    // Seat A's check and question pass on what it read; seat B then pays or refunds; seat A's
    // transaction decides on the locked line. The whole rest paid twice, an overpayment
    // confirmed on a rest that has shrunk, the whole deposit refunded twice: refused.
    void checksDecideOnTheLockedLine_data()
    {
        QTest::addColumn<QString>("race");
        QTest::newRow("two payments of the whole rest") << "rest";
        QTest::newRow("overpayment confirmed, rest paid meanwhile") << "overpay";
        QTest::newRow("two refunds of the whole deposit") << "refund";
        QTest::newRow("refund beyond what is left, confirmed meanwhile") << "refund overpay";
        QTest::newRow("delete of a line paid meanwhile") << "delete";
        QTest::newRow("part payment on a line deleted meanwhile") << "deleted";
    }
    void checksDecideOnTheLockedLine()
    {
        QFETCH(QString, race);
        BillingEstate e;
        const QString z =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("500")));
        const QString d = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("1000")));
        Seat b(e, QStringLiteral("seat_b"));
        const auto bPays = [&] {
            addPartPayment(b.db, ChargeKind::Rent, z, QStringLiteral("500"), QStringLiteral("B"),
                           QStringLiteral("2024-06-05"), e.op);
        };
        const auto bRefunds = [&] {
            refundDeposit(b.db, d, QStringLiteral("1000"), QStringLiteral("B"), QStringLiteral("2024-06-05"), e.op);
        };
        // B acts while A's question is open (A holds no lock while it asks).
        const auto whileAsking = [](const std::function<void()> &b) {
            return [b](const QString &) {
                b();
                return true;
            };
        };
        QString message;
        if (race == QLatin1String("rest")) {
            const PartPaymentPlan plan = planPartPayment(e.db, ChargeKind::Rent, z, QStringLiteral("500"), {},
                                                         QStringLiteral("2024-06-05"), e.op);
            bPays();
            message = refusal([&] { recordPartPayment(e.db, plan, e.op); });
        } else if (race == QLatin1String("overpay")) {
            message = refusal([&] {
                addPartPayment(e.db, ChargeKind::Rent, z, QStringLiteral("600"), {}, QStringLiteral("2024-06-05"),
                               e.op, whileAsking(bPays));
            });
        } else if (race == QLatin1String("refund")) {
            const RefundPlan plan =
                planRefund(e.db, d, QStringLiteral("1000"), {}, QStringLiteral("2024-06-05"), e.op);
            bRefunds();
            message = refusal([&] { recordRefund(e.db, plan, e.op, QDate(2024, 6, 5)); });
        } else if (race == QLatin1String("refund overpay")) {
            message = refusal([&] {
                refundDeposit(e.db, d, QStringLiteral("1200"), {}, QStringLiteral("2024-06-05"), e.op,
                              whileAsking(bRefunds));
            });
        } else if (race == QLatin1String("delete")) {
            const LineVersion seen = lineVersion(tvtest::lineRecord(e.db, z));
            bPays();
            message = refusal([&] { deleteLine(e.db, ChargeKind::Rent, z, e.op, seen); });
        } else {
            message = refusal([&] {
                addPartPayment(e.db, ChargeKind::Rent, z, QStringLiteral("600"), {}, QStringLiteral("2024-06-05"),
                               e.op, whileAsking([&] { deleteLine(b.db, ChargeKind::Rent, z, e.op); }));
            });
            QCOMPARE(message, kLineGoneMessage);
            QCOMPARE(e.count(QStringLiteral("x_hkb")), 0);
            QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 1);
            return;
        }
        QCOMPARE(message, kLineChangedMessage);
        // B's action, once: nothing of A's.
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), race.startsWith(QLatin1String("refund")) ? 500.0 : 1000.0);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), e.lineValue(z, QStringLiteral("ssje")));
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Rent, z).toDouble(), race.startsWith(QLatin1String("refund")) ? 0.0 : 500.0);
        QCOMPARE(e.lineValue(d, QStringLiteral("ytyjje")), race.startsWith(QLatin1String("refund")) ? 1000.0 : 0.0);
        QCOMPARE(e.count(QStringLiteral("zf_yjtkb")), race.startsWith(QLatin1String("refund")) ? 1 : 0);
    }

    // Two seats mark the same line paid at the same moment, from the current line, every listed
    // line or the ticked lines: the line is collected, or its rest received, once. Seat B marks
    // it inside a transaction it holds; seat A's mark waits for B's lock (on PostgreSQL seen in
    // pg_locks; on SQLite the immediate transaction waits), then finds nothing owed and is
    // refused as such.
    void twoSeatsMarkOneLinePaid_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("received"); // before the marking, of 300
        for (const char *scope : {"current", "listed", "ticked"}) {
            QTest::addRow("%s, not collected", scope) << QString::fromLatin1(scope) << QString();
            QTest::addRow("%s, collected in part", scope) << QString::fromLatin1(scope) << QStringLiteral("100");
        }
    }
    void twoSeatsMarkOneLinePaid()
    {
        QFETCH(QString, scope);
        QFETCH(QString, received);
        BillingEstate e;
        const bool part = !received.isEmpty();
        const QString z = e.save(ChargeKind::Property,
                                 BillingEstate::propertyForm(QStringLiteral("300"), part ? received : QStringLiteral("0"),
                                                             part ? kYes : kNo));
        const auto lines = [&](const QSqlDatabase &db) {
            return chargeScreenLines(db, ChargeKind::Property, ChargeFilter{},
                                     scope == QLatin1String("listed") ? std::nullopt
                                                                      : std::optional<QStringList>(QStringList{z}),
                                     scope == QLatin1String("current"));
        };
        QString otherError;
        int otherChanged = -1;
        {
            Transaction held(e.db);
            QCOMPARE(markPaid(e.db, lines(e.db), QDate(2024, 6, 9), e.op), 1);
            std::atomic<bool> started = false;
            std::thread other([&] {
                {
                    Seat a(e, QStringLiteral("seat_a"));
                    started = true;
                    otherError = refusal([&] { otherChanged = markPaid(a.db, lines(a.db), QDate(2024, 6, 10), e.op); });
                }
            });
            QTRY_VERIFY(started.load());
            // Seat A waits for the lock seat B holds.
            QTRY_VERIFY_WITH_TIMEOUT(tvtest::anotherSeatWaits(e.db), 10000);
            held.commit();
            other.join();
        }
        QCOMPARE(otherError, scope == QLatin1String("current") ? kLinePaidUpMessage : kLinesPaidUpMessage);
        QCOMPARE(otherChanged, -1);
        QCOMPARE(e.lineText(z, QStringLiteral("sfsk")), kYes);
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 300.0);
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 0.0);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), 300.0);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 0.0);
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select sfrq from zf_fjsfmxb where zdlsh = :z"),
                               {{QStringLiteral("z"), z}})),
                 part ? QDate(2024, 6, 2) : QDate(2024, 6, 9));
        // The rest received once, as one part payment of seat B's date.
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Property, z).toDouble(), part ? 200.0 : 0.0);
        QCOMPARE(e.count(QStringLiteral("x_hkbwy")), part ? 1 : 0);
    }
};

QTEST_MAIN(TestTwoSeats)
#include "tst_twoseats.moc"
