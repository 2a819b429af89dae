// Two seats on one line, on two connections (on SQLite two connections to one file): seat A
// reads (opens a dialog, answers a question), seat B writes, then seat A saves. Seat A's save
// decides on the line as it is then, never on what it read: a change of B's is kept, not
// written over or counted twice.
#include "billingfixtures.h"

#include "billing/data/chargestore.h"
#include "billing/data/markpaid.h"
#include "billing/collectdialogs.h"
#include "billing/paymentdialogs.h"
#include "charges/chargedialogs.h"
#include "charges/utilityfixtures.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "support/faultinject.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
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

// A line of the kind that owes money: 10000 due of which 4000 received (a utility line: 330 of
// which 100), a deposit of 5000 not refunded yet; an other charge of 300 not collected.
QString owingLine(BillingEstate &e, ChargeKind k)
{
    switch (k) {
    case ChargeKind::Rent:
        return e.save(k, BillingEstate::rentForm(QStringLiteral("10000"), QStringLiteral("4000")));
    case ChargeKind::Property:
        return e.save(k, BillingEstate::propertyForm(QStringLiteral("10000"), QStringLiteral("4000")));
    case ChargeKind::Utility:
        return e.save(k, tvtest::utilityForm(QStringLiteral("100"), kYes));
    case ChargeKind::Deposit:
        return e.save(k, BillingEstate::depositForm(QStringLiteral("5000")));
    case ChargeKind::Other:
        return e.save(k, tvtest::otherForm());
    }
    return {};
}

// The part-payment dialog of the line's kind (the refund dialog of a deposit) opened on a seat
// from the line as that seat's list shows it, with the whole open amount typed; `save` is its
// "保存".
struct SettleSeat {
    std::unique_ptr<QDialog> dialog;
    QPushButton *save = nullptr;
};
SettleSeat openSettle(ChargeKind k, const QSqlDatabase &db, const QSqlDatabase &local, const QString &z)
{
    SettleSeat s;
    if (k == ChargeKind::Deposit) {
        auto d = std::make_unique<TFormxztyj>(db, local);
        d->fill(tvtest::lineRecord(db, z));
        d->Edit5->setText(formatAmount(tvtest::amount(tvtest::lineRecord(db, z).value(QStringLiteral("wtyjje")))));
        s.save = d->BitBtn2;
        s.dialog = std::move(d);
    } else {
        auto d = std::make_unique<PartPaymentDialog>(k, db, local, nullptr);
        d->fill(tvtest::lineRecord(db, z));
        d->BitBtn4Click(); // 结清
        s.save = d->BitBtn2;
        s.dialog = std::move(d);
    }
    return s;
}

// The collect dialog of the kind, opened on a stored line.
std::unique_ptr<CollectDialog> openCollect(ChargeKind k, const QSqlDatabase &db, const QSqlDatabase &local,
                                           const QString &z, SaveMode mode)
{
    std::unique_ptr<CollectDialog> d;
    switch (k) {
    case ChargeKind::Rent:
        d = std::make_unique<TFormxzzlje>(db, local);
        break;
    case ChargeKind::Deposit:
        d = std::make_unique<TFormxzyj>(db, local);
        break;
    case ChargeKind::Property:
        d = std::make_unique<TFormxzwyf>(db, local);
        break;
    case ChargeKind::Utility:
        d = std::make_unique<charges::TFormxzsdq>(db, local);
        break;
    case ChargeKind::Other:
        d = std::make_unique<charges::TFormxzqtsf>(db, local);
        break;
    }
    d->openStored(tvtest::lineRecord(db, z), mode);
    return d;
}

// Types a value into the dialog's control of that object name (a date field, a list or a
// line edit).
void typeInto(QWidget *dialog, const QString &name, const QString &value)
{
    if (auto *date = dialog->findChild<DateField *>(name))
        date->setText(value);
    else if (auto *list = dialog->findChild<QComboBox *>(name))
        list->setCurrentText(value);
    else if (auto *edit = dialog->findChild<QLineEdit *>(name))
        edit->setText(value);
    else
        QFAIL(qPrintable(QStringLiteral("no control ") + name));
}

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
                addPartPayment(b.db, ChargeKind::Rent, tvtest::shownLine(b.db, z), QStringLiteral("300"), {},
                               QStringLiteral("2024-06-05"), e.op);
            } else if (change == QLatin1String("collect")) {
                TFormxzzlje other(b.db, e.dm.local());
                other.openStored(tvtest::lineRecord(b.db, z), SaveMode::Collect);
                other.essje->setText(QStringLiteral("900"));
                saveCharge(b.db, ChargeKind::Rent, SaveMode::Collect, other.read(), other.form(), e.op,
                           tvtest::answer(true));
            } else {
                markPaid(b.db, chargeScreenLines(b.db, ChargeKind::Rent, ChargeFilter{}, QStringList{z}),
                         QDate(2024, 6, 9), e.op);
            }
        }
        a.essje->setText(QStringLiteral("600"));
        const QString before = tvtest::databaseDigest(e.db);
        QCOMPARE(refusal([&] {
                     saveCharge(e.db, ChargeKind::Rent, SaveMode::Collect, a.read(), a.form(), e.op,
                                tvtest::answer(true));
                 }),
                 kLineChangedMessage);
        QCOMPARE(tvtest::databaseDigest(e.db), before);
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), Money::fromDouble(received));
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), Money::fromDouble(received));
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 1000_yuan - Money::fromDouble(received));

        // Opened again, the dialog shows the line as it is and saves.
        TFormxzzlje again(e.db, e.dm.local());
        again.openStored(tvtest::lineRecord(e.db, z), SaveMode::Collect);
        again.Edit14->setText(QStringLiteral("重新打开"));
        saveCharge(e.db, ChargeKind::Rent, SaveMode::Collect, again.read(), again.form(), e.op,
                   tvtest::answer(true));
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), Money::fromDouble(received));
        QCOMPARE(e.lineText(z, QStringLiteral("bzsm")), QStringLiteral("重新打开"));
    }

    // Two seats open "新增还款" (a deposit: "新增退保证金") on one line and both type the whole
    // open amount; A saves, then B. B's dialog still shows the amount as open: B is asked
    // nothing about an overpayment and is refused as out of date, so the money moves once.
    void staleSettleDialogRecordsNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("rent") << int(ChargeKind::Rent);
        QTest::newRow("property") << int(ChargeKind::Property);
        QTest::newRow("utility") << int(ChargeKind::Utility);
        QTest::newRow("deposit refund") << int(ChargeKind::Deposit);
    }
    void staleSettleDialogRecordsNothing()
    {
        QFETCH(int, kind);
        const auto k = ChargeKind(kind);
        BillingEstate e;
        const QString z = owingLine(e, k);
        const QSqlRecord before = tvtest::lineRecord(e.db, z);
        const bool refund = k == ChargeKind::Deposit;
        const Money open = tvtest::amount(before.value(refund ? QStringLiteral("wtyjje") : QStringLiteral("wsje")));
        QVERIFY(open > Money());
        Seat b(e, QStringLiteral("seat_b"));
        tvtest::answerPrompts(QStringLiteral("yes"));
        SettleSeat a = openSettle(k, e.db, e.dm.local(), z);
        SettleSeat other = openSettle(k, b.db, e.dm.local(), z);
        ui::shownMessages().clear();
        a.save->click();
        QCOMPARE(ui::shownMessages(),
                 QStringList{refund ? QStringLiteral("本次退押金成功") : QStringLiteral("保存成功！")});
        const QString afterA = tvtest::databaseDigest(e.db);
        ui::shownMessages().clear();
        other.save->click();
        QCOMPARE(ui::shownMessages(), QStringList{kLineChangedMessage});
        QCOMPARE(tvtest::databaseDigest(e.db), afterA);
        if (refund) {
            QCOMPARE(e.lineValue(z, QStringLiteral("ytyjje")), open);
            QCOMPARE(e.lineValue(z, QStringLiteral("wtyjje")), 0.0_yuan);
            QCOMPARE(e.count(QStringLiteral("zf_yjtkb")), 1);
        } else {
            QCOMPARE(partPaymentSum(e.db, k, z), open);
            QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 0.0_yuan);
            QCOMPARE(e.lineValue(z, QStringLiteral("ssje")),
                     tvtest::amount(before.value(QStringLiteral("ysfje"))));
            QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), e.lineValue(z, QStringLiteral("ssje")));
        }
    }

    // Two seats open one stored line in its dialog and each changes a field that is not money
    // (remark, dates, method, invoice number, payee); A saves, then B. B is refused as out of
    // date and A's change stays.
    void staleEditOfOtherFields_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("modeA");
        QTest::addColumn<QString>("fieldA"); // the control seat A changes
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("fieldB"); // the control seat B changes (in an edit)
        QTest::addColumn<QString>("column"); // where A's change is stored
        const int edit = int(SaveMode::Edit);
        const int collect = int(SaveMode::Collect);
        const int rent = int(ChargeKind::Rent);
        QTest::newRow("rent remark") << rent << edit << "Edit14"
                                     << "A的备注"
                                     << "Edit14"
                                     << "bzsm";
        QTest::newRow("rent period start, end") << rent << edit << "Edit5"
                                                << "2024-06-02"
                                                << "Edit6"
                                                << "ksrq";
        QTest::newRow("rent method") << rent << edit << "ComboBox1"
                                     << "银行"
                                     << "ComboBox1"
                                     << "skfs";
        QTest::newRow("rent invoice") << rent << edit << "Edit8"
                                      << "FP-A"
                                      << "Edit8"
                                      << "sgdh";
        QTest::newRow("rent payee") << rent << edit << "ComboBox2"
                                    << "李四"
                                    << "ComboBox2"
                                    << "skr";
        QTest::newRow("rent collected, then edited") << rent << collect << "Edit14"
                                                     << "A收款"
                                                     << "Edit14"
                                                     << "bzsm";
        QTest::newRow("deposit remark") << int(ChargeKind::Deposit) << edit << "Edit14"
                                        << "A的备注"
                                        << "Edit14"
                                        << "bzsm";
        QTest::newRow("property remark, payee") << int(ChargeKind::Property) << edit << "Edit16"
                                                << "A的备注"
                                                << "ComboBox2"
                                                << "bzsm";
        QTest::newRow("utility remark") << int(ChargeKind::Utility) << edit << "Edit18"
                                        << "A的备注"
                                        << "Edit18"
                                        << "bzsm";
        QTest::newRow("other charge method") << int(ChargeKind::Other) << edit << "ComboBox1"
                                             << "支票"
                                             << "ComboBox1"
                                             << "skfs";
    }
    void staleEditOfOtherFields()
    {
        QFETCH(int, kind);
        QFETCH(int, modeA);
        QFETCH(QString, fieldA);
        QFETCH(QString, valueA);
        QFETCH(QString, fieldB);
        QFETCH(QString, column);
        const auto k = ChargeKind(kind);
        BillingEstate e;
        const QString z = owingLine(e, k);
        Seat b(e, QStringLiteral("seat_b"));
        tvtest::answerPrompts(QStringLiteral("yes"));
        const auto a = openCollect(k, e.db, e.dm.local(), z, SaveMode(modeA));
        const auto other = openCollect(k, b.db, e.dm.local(), z, SaveMode::Edit);
        typeInto(a.get(), fieldA, valueA);
        typeInto(other.get(), fieldB,
                 fieldB == QLatin1String("Edit6") ? QStringLiteral("2024-06-29") : QStringLiteral("B改"));
        ui::shownMessages().clear();
        a->BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("修改保存成功！")});
        const QString afterA = tvtest::databaseDigest(e.db);
        ui::shownMessages().clear();
        other->BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{kLineChangedMessage});
        QCOMPARE(tvtest::databaseDigest(e.db), afterA);
        const QVariant stored =
            tv::scalar(e.db, QStringLiteral("select %1 from zf_fjsfmxb where zdlsh = :z").arg(column),
                       {{QStringLiteral("z"), z}});
        QCOMPARE(column == QLatin1String("ksrq") ? formatDate(toDate(stored)) : stored.toString(), valueA);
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
            addPartPayment(b.db, ChargeKind::Rent, tvtest::shownLine(b.db, z), QStringLiteral("500"),
                           QStringLiteral("B"), QStringLiteral("2024-06-05"), e.op);
        };
        const auto bRefunds = [&] {
            refundDeposit(b.db, tvtest::shownLine(b.db, d), QStringLiteral("1000"), QStringLiteral("B"),
                          QStringLiteral("2024-06-05"), e.op);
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
            const PartPaymentPlan plan =
                planPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), QStringLiteral("500"), {},
                                QStringLiteral("2024-06-05"), e.op);
            bPays();
            message = refusal([&] { recordPartPayment(e.db, plan, e.op); });
        } else if (race == QLatin1String("overpay")) {
            message = refusal([&] {
                addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), QStringLiteral("600"), {},
                               QStringLiteral("2024-06-05"), e.op, whileAsking(bPays));
            });
        } else if (race == QLatin1String("refund")) {
            const RefundPlan plan = planRefund(e.db, tvtest::shownLine(e.db, d), QStringLiteral("1000"), {},
                                               QStringLiteral("2024-06-05"), e.op);
            bRefunds();
            message = refusal([&] { recordRefund(e.db, plan, e.op, QDate(2024, 6, 5)); });
        } else if (race == QLatin1String("refund overpay")) {
            message = refusal([&] {
                refundDeposit(e.db, tvtest::shownLine(e.db, d), QStringLiteral("1200"), {},
                              QStringLiteral("2024-06-05"), e.op, whileAsking(bRefunds));
            });
        } else if (race == QLatin1String("delete")) {
            const LineVersion seen = lineVersion(tvtest::lineRecord(e.db, z));
            bPays();
            message = refusal([&] { deleteLine(e.db, ChargeKind::Rent, z, e.op, seen); });
        } else {
            message = refusal([&] {
                addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, z), QStringLiteral("600"), {},
                               QStringLiteral("2024-06-05"), e.op,
                               whileAsking([&] { deleteLine(b.db, ChargeKind::Rent, z, e.op); }));
            });
            QCOMPARE(message, kLineGoneMessage);
            QCOMPARE(e.count(QStringLiteral("x_hkb")), 0);
            QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 1);
            return;
        }
        QCOMPARE(message, kLineChangedMessage);
        // B's action, once: nothing of A's.
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), race.startsWith(QLatin1String("refund")) ? 500_yuan : 1000_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), e.lineValue(z, QStringLiteral("ssje")));
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Rent, z), race.startsWith(QLatin1String("refund")) ? 0_yuan : 500_yuan);
        QCOMPARE(e.lineValue(d, QStringLiteral("ytyjje")), race.startsWith(QLatin1String("refund")) ? 1000_yuan : 0_yuan);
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
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 300.0_yuan);
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 0.0_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), 300.0_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 0.0_yuan);
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select sfrq from zf_fjsfmxb where zdlsh = :z"),
                               {{QStringLiteral("z"), z}})),
                 part ? QDate(2024, 6, 2) : QDate(2024, 6, 9));
        // The rest received once, as one part payment of seat B's date.
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Property, z), part ? 200_yuan : 0_yuan);
        QCOMPARE(e.count(QStringLiteral("x_hkbwy")), part ? 1 : 0);
    }
};

QTEST_MAIN(TestTwoSeats)
#include "tst_twoseats.moc"
