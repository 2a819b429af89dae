// The ledger under random sequences of the write actions (save new, edit, collect, part-pay,
// delete a part payment, refund, delete a refund, mark paid, delete a line), checked after
// every step against a model of what each action must do: every line equals its summary,
// received + unpaid of a line stays what its save made it, part payments sum to what they
// added, deposit − refunded = not yet refunded, the kept counts of unpaid lines equal the
// lines, every stored amount is a cent value, and nothing else moves.
// The seed is printed; TENVORA_LEDGER_SEED replays a run, TENVORA_LEDGER_STEPS sets its length.
#include "billingfixtures.h"

#include "billing/data/chargestore.h"
#include "billing/data/markpaid.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "support/storedamounts.h"
#include "support/unpaidcounts.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>
#include <cmath>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;

namespace {

// What one charge line must look like in the database. The amounts start at zero, and wtyjje and
// ytyjje are filled for deposits only.
struct ModelLine {
    ChargeKind kind = ChargeKind::Rent;
    Money ysfje, ssje, wsje, wtyjje, ytyjje;
    QString sfsk;
    // Marks the negative line a refund adds. It has the kind Deposit as well, so whatever looks
    // for a real deposit has to exclude it by this flag.
    bool refundLine = false;
};
// One part payment. Its amount is the typed one after rounding to cents, or the rest that mark
// booked for the line.
struct ModelPayment {
    ChargeKind kind;
    QString zdlsh;
    Money amount;
};
// djh is the key of the refunded deposit line and yjbh that of the negative line the refund
// created. Both are needed to undo the refund.
struct ModelRefund {
    QString djh, yjbh;
    Money amount;
};

// Runs one random action at a time against the database and, if it was accepted, makes the same
// change in the model. The expected effect is worked out here and not read back, apart from the
// keys and ids the database assigns; check then compares the two.
class Ledger {
public:
    Ledger(BillingEstate &e, quint32 seed) : m_e(e), m_rng(seed) {}

    // The bounds are cumulative percentages: 18 for a new line, 10 each for edit and collect, 17
    // part payment, 8 its deletion, 10 refund, 6 its deletion, 9 mark paid and 12 for deleting a
    // line. A new action has to take its share from these.
    QString step(int n)
    {
        const int pick = int(m_rng.bounded(100));
        // With fewer than three lines a new one is saved whatever was drawn, so the actions that
        // need an existing line find one.
        if (m_lines.size() < 3 || pick < 18)
            return saveNew();
        if (pick < 28)
            return saveAgain(SaveMode::Edit);
        if (pick < 38)
            return saveAgain(SaveMode::Collect);
        if (pick < 55)
            return partPay();
        if (pick < 63)
            return unpay();
        if (pick < 73)
            return refund();
        if (pick < 79)
            return unrefund();
        if (pick < 88)
            return mark(n);
        return remove();
    }

    // Compares the database with the model; returns what differs.
    QString check() const
    {
        // Differences are gathered instead of stopping at the first, since one wrong booking often
        // shows in several places.
        QStringList problems;
        // The left join keeps a line whose summary is missing: its h columns are then empty and
        // fail the comparison with the paid flag.
        Query q(m_e.db,
                QStringLiteral(
                    "select m.zdlsh, m.ysfje, m.ssje, m.wsje, m.wtyjje, m.ytyjje, m.sfsk, h.ysfje as hy, "
                    "h.ssje as hs, h.wsje as hw, h.sfsk as hk from zf_fjsfmxb m left join zf_fjsfhzb h on "
                    "h.zdlsh = m.zdlsh order by m.zdlsh"));
        q.exec();
        // Read whole first: PostgreSQL fetches row by row, and the checks below run queries.
        struct Row {
            QString zdlsh, sfsk, hk;
            Money ysfje, ssje, wsje, wtyjje, ytyjje, hy, hs, hw;
        };
        QList<Row> all;
        const auto amount = [&](const char *c) { return tvtest::amount(q.value(QString::fromLatin1(c))); };
        while (q.next())
            all.append({q.str(QStringLiteral("zdlsh")), q.str(QStringLiteral("sfsk")), q.str(QStringLiteral("hk")),
                        amount("ysfje"), amount("ssje"), amount("wsje"), amount("wtyjje"), amount("ytyjje"),
                        amount("hy"), amount("hs"), amount("hw")});
        int rows = 0;
        for (const Row &r : all) {
            ++rows;
            const QString z = r.zdlsh;
            // Skipped once reported, as there is nothing to compare such a line with.
            if (!m_lines.contains(z)) {
                problems << z + QStringLiteral(" is not in the model");
                continue;
            }
            // In a const method QMap's operator[] returns a copy and inserts nothing; the
            // reference keeps that copy alive until the end of the loop body.
            const ModelLine &l = m_lines[z];
            const Money ys = r.ysfje, ss = r.ssje, ws = r.wsje;
            if (ys != l.ysfje || ss != l.ssje || ws != l.wsje)
                problems << QStringLiteral("%1: %2/%3/%4, expected %5/%6/%7")
                                .arg(z, ys.toString(), ss.toString(), ws.toString(), l.ysfje.toString(),
                                     l.ssje.toString(), l.wsje.toString());
            if (r.sfsk != l.sfsk)
                problems << z + QStringLiteral(" paid flag ") + r.sfsk;
            if (r.hy != ys || r.hs != ss || r.hw != ws || r.hk != l.sfsk)
                problems << z + QStringLiteral(" differs from its summary");
            // A deposit of 5000 with 500 refunded must show 5000 − 500 = 4500 not yet refunded,
            // and its rows in zf_yjtkb must sum to 500. Refund lines are left out, since they
            // carry neither figure.
            if (l.kind == ChargeKind::Deposit && !l.refundLine) {
                const Money wt = r.wtyjje, yt = r.ytyjje;
                if (wt != l.wtyjje || yt != l.ytyjje || ys - yt != wt)
                    problems << QStringLiteral("%1: refunded %2, not refunded %3").arg(z, yt.toString(), wt.toString());
                const Money refunded = tvtest::amount(
                    scalar(m_e.db, QStringLiteral("select coalesce(sum(je),0) from zf_yjtkb where djh = :z"),
                           {{QStringLiteral("z"), z}}));
                if (refunded != yt)
                    problems << z + QStringLiteral(" refund rows differ from the refunded amount");
            }
            // An empty table name means that the kind takes no part payments, so there is nothing
            // to sum.
            const QString table = partPaymentTable(l.kind);
            if (!table.isEmpty()) {
                const Money added = paidInParts(z);
                const Money recorded = partPaymentSum(m_e.db, l.kind, z);
                if (recorded != added)
                    problems << QStringLiteral("%1: part payments %2, added %3")
                                    .arg(z, recorded.toString(), added.toString());
            }
        }
        // Each row was already looked up in the model, so equal numbers also prove that no model
        // line is missing from the database.
        if (rows != m_lines.size())
            problems << QStringLiteral("%1 lines, the model has %2").arg(rows).arg(m_lines.size());
        // The join starts from the lines and cannot show a summary without one; the plain count
        // does.
        if (m_e.count(QStringLiteral("zf_fjsfhzb")) != m_lines.size())
            problems << QStringLiteral("summaries without lines");
        // The model holds the part payments of all kinds in one map, so the rows of both tables
        // are added up for the comparison.
        const int payments = m_e.count(QStringLiteral("x_hkb")) + m_e.count(QStringLiteral("x_hkbwy"));
        if (payments != m_payments.size())
            problems
                << QStringLiteral("%1 part payments, the model has %2").arg(payments).arg(m_payments.size());
        if (m_e.count(QStringLiteral("zf_yjtkb")) != m_refunds.size())
            problems << QStringLiteral("refund rows differ from the model");
        const QString counts = tvtest::unpaidCountsDiffer(m_e.db);
        if (!counts.isEmpty())
            problems << QStringLiteral("unpaid line counts: ") + counts;
        const QString cents = tvtest::amountsOffCents(m_e.db);
        if (!cents.isEmpty())
            problems << QStringLiteral("stored with a rest below a cent: ") + cents;
        return problems.join(QLatin1Char('\n'));
    }

private:
    // An amount as typed: in cents, now and then with a third decimal (5, a tie the one rule
    // rounds to even) or zero.
    QString typedAmount(qint64 maxCents)
    {
        // One draw in ten gives zero and one in ten a third decimal: 1234 cents become "12.345",
        // which the rounding to even takes back to 12.34, while 12.355 goes up to 12.36.
        const int r = int(m_rng.bounded(10));
        if (r == 0)
            return QStringLiteral("0");
        // Yields 1 to maxCents. The bound must be positive, which is why callers raise theirs to
        // at least 100.
        const Money m = Money::fromCents(qint64(m_rng.bounded(int(maxCents))) + 1);
        return r == 1 ? m.toFixed() + QLatin1Char('5') : m.toString();
    }
    // Up to `maxCents`, from one cent.
    Money someAmount(qint64 maxCents) { return Money::fromCents(qint64(m_rng.bounded(1, int(maxCents)))); }
    static QString text(Money v) { return v.toString(); }
    // Part payments of each kind are numbered in their own table.
    static qint64 key(ChargeKind kind, qint64 iid) { return iid * 10 + int(kind); }

    // Picks evenly among the matching keys, or returns an empty string if there are none. QMap
    // goes through its keys in order, so the choice depends on the keys present and the generator
    // alone.
    template <typename Pred> QString anyLine(Pred pred)
    {
        QStringList keys;
        for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
            if (pred(it.value()))
                keys << it.key();
        return keys.isEmpty() ? QString() : keys[int(m_rng.bounded(keys.size()))];
    }

    // Counts only what was added by part payments, not what the line received when it was saved.
    Money paidInParts(const QString &z) const
    {
        Money s;
        for (const ModelPayment &p : m_payments)
            if (p.zdlsh == z)
                s += p.amount;
        return s;
    }

    // Returns true if the action went through, and the caller then changes the model. A surprise
    // is written into what with the word "unexpectedly", which the test searches for, so that word
    // must stay. Exceptions other than Error are not taken for refusals and pass through.
    bool attempt(const std::function<void()> &action, bool expectRefusal, QString *what)
    {
        try {
            action();
        } catch (const Error &err) {
            if (!expectRefusal)
                *what += QStringLiteral(" unexpectedly refused: ") + err.message();
            return false;
        }
        if (expectRefusal)
            *what += QStringLiteral(" unexpectedly accepted");
        return true;
    }

    ChargeForm formFor(ChargeKind kind, Money due, Money received, bool paid)
    {
        ChargeForm f = kind == ChargeKind::Deposit ? BillingEstate::depositForm(text(due), paid ? kYes : kNo)
                       : kind == ChargeKind::Property
                           ? BillingEstate::propertyForm(text(due), text(received), paid ? kYes : kNo)
                           : BillingEstate::rentForm(text(due), text(received), paid ? kYes : kNo);
        // Received and unpaid are set to match each other: 100 due with 30 received gives 70
        // unpaid. The deposit form gets no received amount, as a deposit is collected whole or not
        // at all.
        if (kind != ChargeKind::Deposit) {
            f.ssje = text(received);
            f.wsje = text(due - received);
        }
        return f;
    }

    // Replaces the model line as a whole. Saved as unpaid, a line has received nothing and owes
    // everything, whatever was typed; a paid deposit has received all of its due. What was
    // refunded earlier is passed in so that an edit does not lose it.
    void expectSaved(const QString &z, ChargeKind kind, Money due, Money received, bool paid, Money refunded)
    {
        ModelLine l;
        l.kind = kind;
        l.ysfje = due;
        l.sfsk = paid ? kYes : kNo;
        if (kind == ChargeKind::Deposit) {
            l.ssje = paid ? due : Money();
            l.wsje = paid ? Money() : due;
            l.ytyjje = refunded;
            l.wtyjje = due - refunded;
        } else {
            l.ssje = paid ? received : Money();
            l.wsje = paid ? due - received : due;
        }
        m_lines[z] = l;
    }

    QString saveNew()
    {
        const ChargeKind kind =
            std::array{ChargeKind::Rent, ChargeKind::Deposit, ChargeKind::Property}[m_rng.bounded(3)];
        const Money due = someAmount(500000);
        // Two new lines in three are paid, since part payments and refunds are refused on unpaid
        // ones.
        const bool paid = m_rng.bounded(3) != 0;
        // The + 1 lets the whole due be drawn as well; zero is possible too, which gives a line
        // marked paid that still owes everything.
        const Money received = paid ? Money::fromCents(m_rng.bounded(int(due.cents()) + 1)) : Money();
        QString what = QStringLiteral("new line");
        QString z;
        attempt([&] { z = m_e.save(kind, formFor(kind, due, received, paid)); }, false, &what);
        if (!z.isEmpty())
            expectSaved(z, kind, due, received, paid, Money());
        return what;
    }

    QString saveAgain(SaveMode mode)
    {
        // Finds a line every time: step comes here only with three lines or more, and a refund
        // line exists only beside its deposit, which cannot be deleted before the refund is.
        const QString z = anyLine([](const ModelLine &l) { return !l.refundLine; });
        const ModelLine old = m_lines[z];
        const Money parts = paidInParts(z);
        const bool refunded = old.kind == ChargeKind::Deposit && old.ytyjje > Money();
        // Collecting leaves the due as it is, and so does editing a deposit that was partly
        // refunded. Any other edit draws a new one.
        const Money due = mode == SaveMode::Collect || refunded ? old.ysfje : someAmount(500000);
        // A line with refunds or part payments stays paid. The others are saved as paid three
        // times in four.
        const bool paid = refunded || parts > Money() || m_rng.bounded(4) != 0;
        Money received = paid ? Money::fromCents(m_rng.bounded(int(due.cents()) + 1)) : Money();
        // About half of the amounts below the part payments are raised to that sum plus up to 99
        // cents, so that both the accepted and the refused save occur. This can exceed a newly
        // drawn due, and the unpaid amount is then negative.
        if (received < parts && m_rng.bounded(2) == 0)
            received = parts + Money::fromCents(m_rng.bounded(100));
        ChargeForm f = formFor(old.kind, due, received, paid);
        f.zdlsh = z;
        // Below the part payments, or received on an unpaid line: refused.
        const bool refuse = old.kind != ChargeKind::Deposit && parts > Money() && received < parts;
        QString what =
            mode == SaveMode::Collect ? QStringLiteral("collect ") + z : QStringLiteral("edit ") + z;
        if (attempt([&] { m_e.save(old.kind, f, mode); }, refuse, &what))
            expectSaved(z, old.kind, due, received, paid, old.ytyjje);
        return what;
    }

    QString partPay()
    {
        const QString z = anyLine([](const ModelLine &l) { return l.kind != ChargeKind::Deposit; });
        if (z.isEmpty())
            return QStringLiteral("no line to pay");
        ModelLine &l = m_lines[z];
        // Goes up to one and a half times the unpaid amount, so overpaying comes up regularly. The
        // floor of 100 cents covers lines that owe nothing or are overpaid.
        const QString typed =
            m_rng.bounded(8) == 0 ? QStringLiteral("-1") : typedAmount(std::max<qint64>(100, l.wsje.cents() * 3 / 2));
        const Money a = Money::parse(typed);
        const bool confirm = m_rng.bounded(2) == 0;
        // With 100 unpaid, a payment of 120 goes through only if the question is confirmed, and
        // leaves −20 unpaid. Unpaid lines and amounts that are zero or less after rounding are
        // refused for either answer.
        const bool refuse = l.sfsk == kNo || a <= Money() || (a > l.wsje && !confirm);
        QString what = QStringLiteral("part payment %1 on %2").arg(typed, z);
        qint64 id = 0;
        if (attempt(
                [&] {
                    id = addPartPayment(m_e.db, l.kind, tvtest::shownLine(m_e.db, z), typed, {},
                                        QStringLiteral("2024-06-09"), m_e.op, tvtest::answer(confirm));
                },
                refuse, &what)) {
            // Received and unpaid move by the same amount in opposite directions, so their sum
            // stays what the last save made it.
            l.ssje += a;
            l.wsje -= a;
            m_payments[key(l.kind, id)] = {l.kind, z, a};
        }
        return what;
    }

    QString unpay()
    {
        if (m_payments.isEmpty())
            return QStringLiteral("no part payment to delete");
        const qint64 k = m_payments.keys()[int(m_rng.bounded(m_payments.size()))];
        const ModelPayment p = m_payments[k];
        // Undoes key(), since deletePartPayment wants the row number in the table of that kind.
        const qint64 id = k / 10;
        QString what = QStringLiteral("delete part payment of %1").arg(p.zdlsh);
        if (attempt([&] { deletePartPayment(m_e.db, p.kind, id, m_e.op); }, false, &what)) {
            m_lines[p.zdlsh].ssje -= p.amount;
            m_lines[p.zdlsh].wsje += p.amount;
            m_payments.remove(k);
        }
        return what;
    }

    QString refund()
    {
        const QString z =
            anyLine([](const ModelLine &l) { return l.kind == ChargeKind::Deposit && !l.refundLine; });
        if (z.isEmpty())
            return QStringLiteral("no deposit");
        ModelLine &l = m_lines[z];
        // Up to six fifths of what is not yet refunded, so that some refunds exceed it and need
        // the confirmation.
        const QString typed = typedAmount(std::max<qint64>(100, l.wtyjje.cents() * 6 / 5));
        const Money a = Money::parse(typed);
        const bool confirm = m_rng.bounded(2) == 0;
        const bool refuse = l.sfsk != kYes || l.ysfje <= Money() || a <= Money() || (a > l.wtyjje && !confirm);
        QString what = QStringLiteral("refund %1 of %2").arg(typed, z);
        RefundResult r;
        if (attempt(
                [&] {
                    r = refundDeposit(m_e.db, tvtest::shownLine(m_e.db, z), typed, {},
                                      QStringLiteral("2024-06-09"), m_e.op, tvtest::answer(confirm),
                                      QDate(2024, 6, 9));
                },
                refuse, &what)) {
            // Only the split between refunded and not refunded changes on the deposit; its due and
            // received amounts stay as collected.
            l.wtyjje -= a;
            l.ytyjje += a;
            // A refund of 500 adds a line with −500 received, nothing due and nothing unpaid,
            // marked as paid. Its key comes from the result of the refund.
            ModelLine neg;
            neg.kind = ChargeKind::Deposit;
            neg.ssje = -a;
            neg.sfsk = kYes;
            neg.refundLine = true;
            m_lines[r.refundLine] = neg;
            m_refunds[r.refundId] = {z, r.refundLine, a};
        }
        return what;
    }

    QString unrefund()
    {
        if (m_refunds.isEmpty())
            return QStringLiteral("no refund to delete");
        const qint64 id = m_refunds.keys()[int(m_rng.bounded(m_refunds.size()))];
        // Copied, because the entry is removed from m_refunds further down while its fields are
        // still in use.
        const ModelRefund r = m_refunds[id];
        QString what = QStringLiteral("delete refund of %1").arg(r.djh);
        if (attempt([&] { deleteRefund(m_e.db, id, m_e.op); }, false, &what)) {
            m_lines[r.djh].wtyjje += r.amount;
            m_lines[r.djh].ytyjje -= r.amount;
            m_lines.remove(r.yjbh);
            m_refunds.remove(id);
        }
        return what;
    }

    QString mark(int n)
    {
        // Without a value the whole property screen is marked; with a list only the lines in it,
        // and an empty list selects none. The draw covers lines of every kind, but only property
        // lines are expected to change.
        std::optional<QStringList> keys;
        if (m_rng.bounded(2) == 0) {
            keys = QStringList();
            for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
                if (m_rng.bounded(3) == 0)
                    keys->append(it.key());
        }
        QString what = QStringLiteral("mark paid");
        // A selection of lines none of which owes anything is refused.
        bool selected = false, owing = false;
        // A refusal is expected only if at least one property line is selected and none of them
        // owes. Selecting nothing at all is expected to pass.
        for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
            if (it->kind == ChargeKind::Property && (!keys || keys->contains(it.key()))) {
                selected = true;
                owing = owing || it->sfsk == kNo || it->wsje > Money();
            }
        if (attempt(
                [&] {
                    markPaid(m_e.db, chargeScreenLines(m_e.db, ChargeKind::Property, ChargeFilter{}, keys),
                             QDate(2024, 6, 10), m_e.op);
                },
                selected && !owing, &what)) {
            qint64 nextId = 0;
            const QString table = partPaymentTable(ChargeKind::Property);
            for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
                ModelLine &l = it.value();
                if (l.kind != ChargeKind::Property || (keys && !keys->contains(it.key())))
                    continue;
                // An unpaid line is simply collected whole, and no part payment is expected for
                // it.
                if (l.sfsk == kNo) {
                    l.sfsk = kYes;
                    l.ssje += l.wsje;
                    l.wsje = Money();
                } else if (l.wsje > Money()) {
                    // A line already paid with a rest gets that rest as a part payment: 300 due
                    // with 100 received adds one of 200. markPaid returns no id to the model, so
                    // the highest iid of the line, the row just written, is read for the key.
                    const qint64 id =
                        scalar(m_e.db, QStringLiteral("select max(iid) from %1 where qkdh = :z").arg(table),
                               {{QStringLiteral("z"), it.key()}})
                            .toLongLong();
                    m_payments[key(ChargeKind::Property, id)] = {ChargeKind::Property, it.key(), l.wsje};
                    l.ssje += l.wsje;
                    l.wsje = Money();
                    nextId = id;
                }
            }
            Q_UNUSED(nextId);
        }
        Q_UNUSED(n);
        return what;
    }

    QString remove()
    {
        const QString z = anyLine([](const ModelLine &) { return true; });
        const ModelLine l = m_lines[z];
        bool hasRefunds = false;
        for (const ModelRefund &r : m_refunds)
            hasRefunds = hasRefunds || r.djh == z;
        // A refund line goes only with its refund, and a deposit stays while a refund of it
        // exists. This also keeps the djh and yjbh of each ModelRefund pointing at lines in the
        // model.
        const bool refuse = l.refundLine || hasRefunds;
        QString what = QStringLiteral("delete line ") + z;
        if (attempt([&] { deleteLine(m_e.db, l.kind, z, m_e.op); }, refuse, &what)) {
            m_lines.remove(z);
            // The line's part payments go with it. erase returns the next entry, so the iterator
            // is advanced by hand only where nothing was removed.
            for (auto it = m_payments.begin(); it != m_payments.end();)
                it = it->zdlsh == z ? m_payments.erase(it) : std::next(it);
        }
        return what;
    }

    BillingEstate &m_e;
    // Each random choice comes from this one generator, so adding, dropping or reordering a draw
    // changes what an old seed replays.
    QRandomGenerator m_rng;
    QMap<QString, ModelLine> m_lines;
    QMap<qint64, ModelPayment> m_payments;
    QMap<qint64, ModelRefund> m_refunds;
};

} // namespace

class TestLedger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void randomActionsKeepTheLedger()
    {
        bool ok = false;
        // An unset or unreadable variable leaves ok false and a random seed is taken; 0 is a valid
        // seed and is used.
        quint32 seed = qEnvironmentVariable("TENVORA_LEDGER_SEED").toUInt(&ok);
        if (!ok)
            seed = QRandomGenerator::global()->generate();
        int steps = qEnvironmentVariableIntValue("TENVORA_LEDGER_STEPS", &ok);
        if (!ok || steps <= 0)
            steps = 300;
        // Printed before the first step, so the seed is in the log even if the run crashes.
        qInfo("ledger seed %u (TENVORA_LEDGER_SEED=%u replays it), %d steps", seed, seed, steps);
        BillingEstate e;
        Ledger ledger(e, seed);
        QStringList done;
        for (int i = 0; i < steps; ++i) {
            const QString what = ledger.step(i);
            done << what;
            const QString problem = ledger.check();
            // Stops at the first step that goes wrong, since later steps would only build on the
            // difference. The message carries the last eight steps, the failing one included.
            if (what.contains(QStringLiteral("unexpectedly")) || !problem.isEmpty())
                QFAIL(qPrintable(
                    QStringLiteral("seed %1, step %2 (%3):\n%4\nlast steps:\n%5")
                        .arg(seed)
                        .arg(i)
                        .arg(what, problem,
                             done.mid(std::max(0, int(done.size()) - 8)).join(QLatin1Char('\n')))));
        }
    }
};

QTEST_MAIN(TestLedger)
#include "tst_ledger.moc"
