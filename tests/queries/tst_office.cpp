// The whole office on one estate: random sequences of what an office does with contracts,
// charge lines, part payments, refunds, the paid state (charge screens and the detail query),
// the monthly generation and its clearing, letting, the cashier and its settlement, voids and
// cancellations, contract termination and deletion, by three operators (the administrator, a
// collector limited to one region, an operator without rights), each through the program's
// own data functions. A model says what every action must do from what the operator asked
// alone; after every step the books are checked against it and against the rules that hold
// whatever was done:
//   line = summary            every charge line equals its receipt summary (a cashier
//                             document: the sum of its lines less its discount, never
//                             below zero)
//   received + owed = due     on every line
//   part payments             the rows of a line sum to what was added to it
//   one line per period       one line per contract, fee and period; one deposit per contract
//   nothing dangling          no summary, part payment, refund or cashier mirror row whose
//                             line is gone; no line without its summary
//   contract rent total       after a save, a contract's rent lines sum to its rent total
//   printed totals            a receipt states the money its line or payment received
//   units and tenants         let and free as the actions left them, a tenant moved in while
//                             a contract in force or a let unit holds him
// The second test runs the interleavings of two seats on two connections: seat A opens a
// dialog (reads the line), seat B writes, seat A saves; A's save must be refused or keep B's
// change. The third lets two seats act at the same moment, each on its own connection and
// thread: the books must end as one seat after the other would have left them.
//
// TENVORA_OFFICE_SEED replays one seed (the fixed seeds run otherwise), TENVORA_OFFICE_STEPS
// sets the length of a run, TENVORA_OFFICE_SKIP leaves actions out to look past a known fault
// (names as reported, comma-separated; "no-rights" and "region" leave out those operators,
// "discount" the discounts of cashier bills), TENVORA_OFFICE_TRACE prints every step.
#include "support/estate.h"

#include "billing/data/chargefilter.h"
#include "billing/data/chargestore.h"
#include "billing/data/markpaid.h"
#include "billing/collectdialogs.h"
#include "billing/receipts.h"
#include "charges/data/generation.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/ui/datefield.h"
#include "leasing/data/contractdata.h"
#include "leasing/data/contractmgmt.h"
#include "leasing/data/letting.h"
#include "queries/data/chargequery.h"
#include "registry/regiontree.h"
#include "registry/data/tenant.h"
#include "registry/data/unitdata.h"
#include "support/amounts.h"
#include "support/storedamounts.h"
#include "support/testdb.h"
#include "support/unpaidcounts.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlRecord>
#include <QTest>
#include <functional>
#include <latch>
#include <thread>
#include <optional>

using namespace tv;
using billing::ChargeKind;
using billing::SaveMode;
using tvtest::ContractSpec;
using tvtest::OfficeEstate;

namespace {

// These names and the two answers below are compared by exact text with what the books store in
// fylx, sfsk and sfrz, and some are bound into the queries of check(). One differing character
// would turn a rent line into another kind in the model.
const QString kRentFee = QStringLiteral("租金");
const QString kDepositFee = QStringLiteral("押金");
const QString kPropertyFee = QStringLiteral("物业管理费");
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

// An amount column of the row a query is on.
Money amountOf(const Query &q, const char *column)
{
    return Money::fromDb(q.value(QString::fromLatin1(column)));
}

// Rent and deposit are told by their exact name, a property fee by isFeeOf. The result decides
// which dialog opens on a line, which part-payment table it uses and which actions may pick it.
ChargeKind kindOf(const QString &fylx)
{
    if (fylx == kRentFee)
        return ChargeKind::Rent;
    if (fylx == kDepositFee)
        return ChargeKind::Deposit;
    if (billing::isFeeOf(ChargeKind::Property, fylx))
        return ChargeKind::Property;
    // A fee that is none of the three lands here, a utility fee included, so the model never
    // yields ChargeKind::Utility. collect(), editRemark() and deleteLine() leave lines of this
    // kind out, because openDialog has no dialog for them.
    return ChargeKind::Other;
}

// ---- What the office asks the program to do, through today's data functions ------------------
// Each wrapper takes the operator who acts; where a function does not take one yet, it is
// given what it takes of him.

// A collect or edit dialog opened on a stored line: the form it will save, as the dialog
// fills it from the line it read.
struct OpenDialog {
    ChargeKind kind;
    SaveMode mode;
    // The state of the line when the dialog opened. saveDialog hands it to saveCharge beside the
    // form, so a save that comes after another seat's write still carries what this seat had seen.
    // The interleavings rest on that.
    billing::LineVersion read;
    billing::ChargeForm form;
};

// Gives an empty record when the number holds no line. The query has no order, so it is meant for
// numbers that hold a single line, as those in the model do; the lines of a cashier document are
// not opened this way.
QSqlRecord storedLine(const QSqlDatabase &db, const QString &zdlsh)
{
    Query q(db, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z"), {{QStringLiteral("z"), zdlsh}});
    q.exec();
    return q.next() ? q.raw().record() : QSqlRecord();
}

// Opens the collect dialog of the line's kind on seat `db`, and types: the received amount
// (collect), the remark (edit). The dialog is closed again; its form is what "保存" sends.
OpenDialog openDialog(const QSqlDatabase &db, const QSqlDatabase &local, ChargeKind kind, SaveMode mode,
                      const QString &zdlsh, const std::optional<Money> &received, const QString &remark)
{
    // Whatever is neither rent nor deposit gets the property dialog. Callers therefore pass only
    // those three kinds; a new kind needs its own branch here and a look at the two box choices
    // below.
    std::unique_ptr<billing::CollectDialog> d;
    if (kind == ChargeKind::Rent)
        d = std::make_unique<billing::TFormxzzlje>(db, local);
    else if (kind == ChargeKind::Deposit)
        d = std::make_unique<billing::TFormxzyj>(db, local);
    else
        d = std::make_unique<billing::TFormxzwyf>(db, local);
    // The stored line has to be loaded before anything is typed: the code below tests and reads
    // boxes that openStored fills, such as the date and the amount due.
    d->openStored(storedLine(db, zdlsh), mode);
    // The property dialog has its paid state in ComboBox5 and its remark in Edit16, the other two
    // dialogs in ComboBox6 and Edit14. Typing into the wrong box would leave the form as it was
    // read, and the action would test nothing.
    QComboBox *paid = kind == ChargeKind::Property ? d->ComboBox5 : d->ComboBox6;
    QLineEdit *remarkEdit = kind == ChargeKind::Property ? d->Edit16 : d->Edit14;
    // Only a collect sets the paid state, the date and the amounts. An edit leaves them as read,
    // so the model can expect that a changed remark moves no money.
    if (mode == SaveMode::Collect) {
        paid->setCurrentText(kYes);
        // A date is typed only where the line has none. A line collected earlier keeps its own
        // date when it is collected again.
        if (d->Edit15->text().trimmed().isEmpty())
            d->Edit15->setText(QStringLiteral("2024-06-10"));
        // essje may be null, and then the amount asked for is not typed. collect() fits this by
        // giving a deposit no other amount than its full due.
        if (received && d->essje) {
            // The unpaid box is typed to match: with 9,999 due and 6,000 received it gets 3,999.
            // collect() overwrites that figure in the form afterwards when it wants one that does
            // not fit.
            const Money due = Money::parse(d->Edit7->text());
            d->essje->setText(received->toString());
            d->ewsje->setText((due - *received).toString());
        }
    }
    // An empty remark means "leave the box alone", so this helper cannot be used to clear a stored
    // remark.
    if (!remark.isEmpty())
        remarkEdit->setText(remark);
    // The version and the form are taken out as values here, before the unique_ptr destroys the
    // dialog. The result can therefore be saved much later, after another seat has written.
    return {kind, mode, d->read(), d->form()};
}

// Each question saveCharge asks is answered no. That is why collect() expects a refusal for an
// amount above the due: the program asks, and the operator declines.
void saveDialog(const QSqlDatabase &db, const OpenDialog &d, const Operator &op, const QDate &today)
{
    billing::saveCharge(
        db, d.kind, d.mode, d.read, d.form, op, [](const QString &) { return false; }, today);
}

// The one place where an operator becomes what the generation functions take, so a change of that
// type touches this line and not the callers.
charges::Generator generatorOf(const Operator &op)
{
    return op;
}

// With several lines under one number this is the one entered first, by the lowest iid. The
// model's ordinary lines have one line each, so there the order does not matter.
qint64 lineId(const QSqlDatabase &db, const QString &zdlsh)
{
    return scalar(db, QStringLiteral("select iid from zf_fjsfmxb where zdlsh = :z order by iid limit 1"),
                  {{QStringLiteral("z"), zdlsh}})
        .toLongLong();
}

// Builds the set that stands for the query screen's current line: kind One with the iid names it,
// and the filter is parsed from no criteria at all.
queries::LineSet oneLine(qint64 iid)
{
    queries::LineSet s;
    s.kind = queries::LineSet::One;
    s.filter = queries::parseDetailFilter({});
    s.iid = iid;
    return s;
}

// ---- The model ----------------------------------------------------------------------------------

enum class Origin { Schedule, Generated, Refund };

// What the actions so far must have left of one charge line; m_lines holds it under its document
// number. The owed amount is not kept: check() takes it as due less received, and as zero on a
// refund line.
struct MLine {
    QString htbh, fylx, region;
    int nf = 0, yf = 0;
    // Generated marks a line a monthly run wrote, which clearing may delete again. applyBalance()
    // turns it into Schedule once the contract is saved. Refund marks the negative line beside a
    // deposit, which is exempt from several rules.
    Origin origin = Origin::Schedule;
    // received is the running total, part payments included. Collecting replaces it, a part
    // payment adds to it, and deleting that payment takes the amount off again.
    Money due, received;
    bool paid = false;
    Money refunded; // deposits
    QDate jzrq;     // generated lines: the day of the run
    Money feeAmount; // generated lines: the fee's amount the run wrote
    ChargeKind kind() const { return kindOf(fylx); }
};
// The negative line a refund of `a` writes beside the deposit.
MLine refundLineOf(const MLine &deposit, Money a, const QDate &day)
{
    // due stays zero and the amount sits in received, below zero. A refund of 3,000 is expected in
    // the books as due 0, received -3,000, owed 0 and paid, in the month of the refund and not in
    // that of the deposit.
    MLine l;
    l.htbh = deposit.htbh;
    l.fylx = kDepositFee;
    l.region = deposit.region;
    l.origin = Origin::Refund;
    l.received = -a;
    l.paid = true;
    l.nf = day.year();
    l.yf = day.month();
    return l;
}
// One row of a part-payment table. The kind is kept because each row's iid counts within the table
// of its kind, and deleting the row needs both.
struct MPayment {
    ChargeKind kind;
    QString zdlsh;
    Money amount;
};
// deposit and line are both document numbers: the deposit refunded and the negative line written
// for it. Taking a refund back has to undo both, so the pair is kept together.
struct MRefund {
    QString deposit, line;
    Money amount;
};
// A line on a unit's open bill. lineid is what the local staging table and the mirror in the main
// database share, and check() matches the two sides and the model by it.
struct MStaged {
    QString lineid;
    qint64 localIid = 0;
    Money ysfje, ssje;
};
// A settled cashier document of a unit.
struct MDocument {
    // due and received have one entry for each line of the bill, before the discount. The discount
    // is not kept, since check() takes it from the stored summary when it compares the totals.
    QString fjbh, region;
    QList<Money> due, received;
};
// Unsigned and Deleted contracts may be signed, InForce ones saved again, terminated, deleted or
// generated for, and Ended ones only deleted. An ended contract keeps its lines in the model; a
// deleted one loses them.
enum class CState { Unsigned, InForce, Ended, Deleted };
struct MContract {
    ContractSpec spec;
    CState state = CState::Unsigned;
    int round = 0; // signings so far (a deleted contract may be signed again)
};
// A unit: let under a contract (htbh), let by a letting (tenant), or free.
struct MUnit {
    QString region;
    QString htbh;
    // The iid of the tenant a letting moved in, and 0 when there is none. movedIn() compares it
    // with the tenants' own iid, so 0 must not be a real tenant's number.
    qint64 lettingTenant = 0;
    QList<MStaged> staged;
    bool let() const { return !htbh.isEmpty() || lettingTenant != 0; }
};

// Runs the program and a model of it side by side. An action draws its operator and its target
// from the seeded generator, works out from the model alone whether it must be refused, calls the
// program through attempt(), and changes the model only if the program did it. check() then
// compares all the books with the model, so an action that forgets a model change shows up right
// after its step.
class Office {
public:
    Office(OfficeEstate &e, quint32 seed) : m_e(e), m_rng(seed)
    {
        // Filed by contract number, which stays the same when a deleted contract is signed again;
        // only its djh changes then. Both start Unsigned until openOffice() signs them.
        m_contracts[e.east.htbh].spec = e.east;
        m_contracts[e.west.htbh].spec = e.west;
        // The units have to be the ones the estate really holds. check() passes over a unit it
        // cannot find in zf_fjb, so a misspelt name here would drop that unit from the checks
        // without a word.
        for (const QString &u : {QStringLiteral("A-101"), QStringLiteral("A-102"), QStringLiteral("A-103")})
            m_units[u].region = tvtest::kEastRegion;
        m_units[QStringLiteral("B-201")].region = tvtest::kWestRegion;
        const QStringList skip =
            qEnvironmentVariable("TENVORA_OFFICE_SKIP").split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &s : skip)
            m_skip.insert(s.trimmed());
    }

    // One action, chosen at random among those the office could do now. The text names it
    // and, when the program did not do what the model says, why.
    QString step()
    {
        // Keeps what the last action found, and nothing older. signContract() does not pass
        // through here, so the problems of both opening signings add up until openOffice() reads
        // them.
        m_problems.clear();
        struct Choice {
            const char *name;
            int weight;
            std::function<QString()> run;
        };
        // Weights, not percentages: they add up to 135 while a contract waits to be signed and to
        // 105 otherwise. The list is built anew for each step because the weight of sign depends
        // on the model. An action that finds nothing to work on returns a text such as "no line"
        // and still uses up its step.
        const QList<Choice> choices{
            {"sign", unsignedContracts().isEmpty() ? 0 : 30, [this] { return sign(); }},
            {"resave", 8, [this] { return resave(false); }},
            {"move-unit", 2, [this] { return resave(true); }},
            {"collect", 14, [this] { return collect(); }},
            {"edit-remark", 5, [this] { return editRemark(); }},
            {"part-pay", 12, [this] { return partPay(); }},
            {"delete-part-payment", 4, [this] { return deletePartPayment(); }},
            {"refund", 5, [this] { return refund(); }},
            {"delete-refund", 3, [this] { return deleteRefund(); }},
            {"mark-paid", 5, [this] { return markPaidCharges(); }},
            {"query-mark-paid", 5, [this] { return markPaidQuery(); }},
            {"query-mark-unpaid", 5, [this] { return markUnpaidQuery(); }},
            {"delete-line", 3, [this] { return deleteLine(false); }},
            {"query-delete-line", 2, [this] { return deleteLine(true); }},
            {"generate", 5, [this] { return generate(); }},
            {"clear-generation", 3, [this] { return clearGeneration(); }},
            {"print", 5, [this] { return print(); }},
            {"let", 4, [this] { return let(); }},
            {"cashier-line", 4, [this] { return cashierLine(); }},
            {"delete-cashier-line", 2, [this] { return deleteCashierLine(); }},
            {"settle", 3, [this] { return settle(); }},
            {"void", 2, [this] { return voidDocument(); }},
            {"cancel-letting", 2, [this] { return cancelLetting(); }},
            {"terminate", 1, [this] { return terminate(); }},
            {"delete-contract", 1, [this] { return deleteContract(); }},
        };
        // Left-out actions must be missing from this sum as well as from the walk below, or the
        // draw could run past the last choice.
        int total = 0;
        for (const Choice &c : choices)
            if (!m_skip.contains(QString::fromLatin1(c.name)))
                total += c.weight;
        // Walks the list and takes each weight off the draw until it falls inside one. With no
        // contract to sign, a draw of 9 passes sign (0) and resave (8), and the 1 left over is
        // below the 2 of move-unit. A seed replays a run only while this list, its order and the
        // number of draws stay the same.
        int pick = int(m_rng.bounded(total));
        for (const Choice &c : choices) {
            if (m_skip.contains(QString::fromLatin1(c.name)))
                continue;
            if (pick < c.weight)
                return QString::fromLatin1(c.name) + QStringLiteral(": ") + c.run();
            pick -= c.weight;
        }
        return QString();
    }

    // Problems found by the last action itself (refusals, lines it did not write).
    const QStringList &actionProblems() const { return m_problems; }

    // ---- The books against the model and the rules ---------------------------------------------
    QStringList check() const
    {
        // Reads the books afresh and changes nothing. It goes on after a finding, so one faulty
        // step shows all the rules it broke; the name in brackets says which rule a finding
        // belongs to.
        QStringList out;
        const QSqlDatabase &db = m_e.db;
        struct Row {
            QString zdlsh, htbh, fylx, fjbh, sfsk, ssqy;
            int nf, yf;
            Money ysfje, ssje, wsje, ytyjje, wtyjje;
            bool wsjeNull;
        };
        QList<Row> rows;
        {
            Query q(db, QStringLiteral("select zdlsh, htbh, fylx, fjbh, sfsk, ssqy, nf, yf, ysfje, ssje, wsje, "
                                       "ytyjje, wtyjje from zf_fjsfmxb order by zdlsh, iid"));
            q.exec();
            while (q.next())
                rows.append({q.str(0), q.str(1), q.str(2), q.str(3), q.str(4), q.str(5), q.toInt(QStringLiteral("nf")),
                             q.toInt(QStringLiteral("yf")), amountOf(q, "ysfje"), amountOf(q, "ssje"),
                             amountOf(q, "wsje"), amountOf(q, "ytyjje"), amountOf(q, "wtyjje"),
                             q.value(QStringLiteral("wsje")).isNull()});
        }
        // Serves twice: for the summary rows under a key, and further down for the lines of a
        // cashier document added up. n counts the rows, so a second summary under the same key is
        // noticed even if the amounts agree.
        struct Sum {
            Money ysfje, ssje, wsje, zkje;
            QString sfsk;
            int n = 0;
        };
        // Summaries by number; a cashier document's by number and unit (two units' documents
        // may share a number).
        QMap<QString, Sum> summaries;
        {
            Query q(db, QStringLiteral("select zdlsh, fjbh, ysfje, ssje, wsje, zkje, sfsk from zf_fjsfhzb"));
            q.exec();
            while (q.next()) {
                // A document of the model is filed under number and unit, anything else under the
                // number alone. Two units sharing number N get the keys N|A-101 and N|A-102; under
                // N alone their summaries would be added together and fit neither.
                const QString unitKey = documentKey(q.str(0), q.str(1));
                Sum &s = summaries[m_documents.contains(unitKey) ? unitKey : q.str(0)];
                s.ysfje += amountOf(q, "ysfje");
                s.ssje += amountOf(q, "ssje");
                s.wsje += amountOf(q, "wsje");
                s.zkje += amountOf(q, "zkje");
                // With several rows this keeps the state of the last one. That does no harm, since
                // the comparison below demands n = 1 first.
                s.sfsk = q.str(QStringLiteral("sfsk"));
                ++s.n;
            }
        }

        // The lines against the model.
        QSet<QString> seen;
        // Filled in the loop below and compared with the model only after it. The set above
        // collects the numbers of ordinary lines; the checks of summaries, part payments and
        // refunds use it as "this line exists", so the loop has to run before them.
        QMap<QString, Sum> documents;
        for (const Row &r : rows) {
            // Sorted out first, because a cashier document may well hold several lines under one
            // number, which the next test would report. Its lines are only added up here.
            if (m_documents.contains(documentKey(r.zdlsh, r.fjbh))) {
                Sum &d = documents[documentKey(r.zdlsh, r.fjbh)];
                d.ysfje += r.ysfje;
                d.ssje += r.ssje;
                ++d.n;
                continue;
            }
            if (seen.contains(r.zdlsh)) {
                out << QStringLiteral("[one line per document] %1 holds more than one line").arg(r.zdlsh);
                continue;
            }
            // Entered before the model is asked. A line nobody asked for is then reported once,
            // and its summary and part payments are not reported as dangling as well.
            seen.insert(r.zdlsh);
            const auto it = m_lines.constFind(r.zdlsh);
            if (it == m_lines.cend()) {
                out << QStringLiteral("[model] line %1 (%2 %3 %4-%5, due %6, received %7) was never asked for")
                           .arg(r.zdlsh, r.htbh, r.fylx)
                           .arg(r.nf)
                           .arg(r.yf)
                           .arg(r.ysfje.toString(), r.ssje.toString());
                continue;
            }
            const MLine &l = *it;
            // A number that now stands for another contract, fee or month is a different line. Its
            // amounts are not compared, since they would only add findings that follow from this
            // one.
            if (l.htbh != r.htbh || l.fylx != r.fylx || l.nf != r.nf || l.yf != r.yf) {
                out << QStringLiteral("[model] %1 now holds %2 %3 %4-%5, it was %6 %7 %8-%9: a line was deleted "
                                      "and its number taken again")
                           .arg(r.zdlsh, r.htbh, r.fylx)
                           .arg(r.nf)
                           .arg(r.yf)
                           .arg(l.htbh, l.fylx)
                           .arg(l.nf)
                           .arg(l.yf);
                continue;
            }
            // For a refund of 3,000 the usual rule would give 0 - (-3,000) = 3,000 owed, yet
            // nothing is owed on such a line. Refunds are therefore set to zero here and left out
            // of the sum rule below.
            const Money owed = l.origin == Origin::Refund ? Money() : l.due - l.received;
            if (r.ysfje != l.due || r.ssje != l.received || r.wsje != owed ||
                r.sfsk != (l.paid ? kYes : kNo))
                out << QStringLiteral("[model] %1 (%2 %3 %4-%5): due/received/owed %6/%7/%8 %9, "
                                      "the actions asked for %10/%11/%12 %13")
                           .arg(r.zdlsh, l.htbh, l.fylx)
                           .arg(l.nf)
                           .arg(l.yf)
                           .arg(r.ysfje.toString(), r.ssje.toString(), r.wsje.toString(), r.sfsk, l.due.toString(),
                                l.received.toString(), owed.toString(), l.paid ? kYes : kNo);
            // Tests the stored row against itself, without the model, so it still says something
            // useful when the model and the books disagree.
            if (l.origin != Origin::Refund && r.ssje + r.wsje != r.ysfje)
                out << QStringLiteral("[received + owed = due] %1: %2 + %3 <> %4")
                           .arg(r.zdlsh, r.ssje.toString(), r.wsje.toString(), r.ysfje.toString());
            // ytyjje is the part refunded and wtyjje the part still open. With 3,000 refunded of a
            // 5,000 deposit they must read 3,000 and 2,000; the first is held against the model,
            // the sum against the amount due.
            if (l.fylx == kDepositFee && l.origin == Origin::Schedule &&
                (r.ytyjje != l.refunded || r.ytyjje + r.wtyjje != r.ysfje))
                out << QStringLiteral("[refunds] deposit %1: refunded %2, not refunded %3, refunds made %4")
                           .arg(r.zdlsh, r.ytyjje.toString(), r.wtyjje.toString(), l.refunded.toString());
            // An ordinary line needs exactly one summary row with the same three amounts and the
            // same state. The summary is compared with the stored line rather than the model, so
            // this finds the two tables drifting apart even when the line itself is wrong.
            const auto s = summaries.constFind(r.zdlsh);
            if (s == summaries.cend())
                out << QStringLiteral("[nothing dangling] line %1 has no summary").arg(r.zdlsh);
            else if (s->n != 1 || s->ysfje != r.ysfje || s->ssje != r.ssje || s->wsje != r.wsje || s->sfsk != r.sfsk)
                out << QStringLiteral("[line = summary] %1: line %2/%3/%4 %5, summary %6/%7/%8 %9")
                           .arg(r.zdlsh, r.ysfje.toString(), r.ssje.toString(), r.wsje.toString(), r.sfsk,
                                s->ysfje.toString(), s->ssje.toString(), s->wsje.toString(), s->sfsk);
        }
        // The other direction: the loop above sees lines the books hold, this one finds lines the
        // model expects and the books lost.
        for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
            if (!seen.contains(it.key()))
                out << QStringLiteral("[model] line %1 (%2 %3 %4-%5) is gone, no action took it")
                           .arg(it.key(), it->htbh, it->fylx)
                           .arg(it->nf)
                           .arg(it->yf);
        // Cashier documents: the lines the bill held, the summary their sum.
        for (auto it = m_documents.cbegin(); it != m_documents.cend(); ++it) {
            // value() gives an empty Sum when no line of the document is left, so a lost document
            // is reported as 0 lines instead of being passed over.
            const Sum d = documents.value(it.key());
            Money due, received;
            for (Money v : it->due)
                due += v;
            for (Money v : it->received)
                received += v;
            if (d.n != it->due.size() || d.ysfje != due || d.ssje != received)
                out << QStringLiteral("[model] cashier document %1: %2 lines %3/%4, the bill held %5 lines %6/%7")
                           .arg(it.key())
                           .arg(d.n)
                           .arg(d.ysfje.toString(), d.ssje.toString())
                           .arg(it->due.size())
                           .arg(due.toString(), received.toString());
            const Sum s = summaries.value(it.key());
            // The discount lowers the summary's received amount and not the lines: lines of 4,500
            // with 10 off need a summary of 4,500 due and 4,490 received. The last test keeps a
            // discount from pushing the summary below zero.
            if (s.ysfje != d.ysfje || s.ssje != d.ssje - s.zkje || s.ssje < Money())
                out << QStringLiteral("[line = summary] cashier document %1: lines %2/%3, summary %4/%5")
                           .arg(it.key(), d.ysfje.toString(), d.ssje.toString(), s.ysfje.toString(), s.ssje.toString());
        }
        // Finds summaries left behind. A voided document is no longer in m_documents, so a summary
        // it left is filed under its bare number above and matches neither set here.
        for (auto it = summaries.cbegin(); it != summaries.cend(); ++it)
            if (!seen.contains(it.key()) && !documents.contains(it.key()))
                out << QStringLiteral("[nothing dangling] summary %1 has no line").arg(it.key());

        // One line per contract, fee and period; one deposit per contract.
        {
            // Asks the books alone. Lines without a contract are left out, and so are deposits: a
            // refund line has the deposit's fee name, and two refunds in one month would look like
            // a double line.
            Query q(db, QStringLiteral("select htbh, fylx, nf, yf, count(*) from zf_fjsfmxb where htbh <> '' and "
                                       "fylx <> :dep group by htbh, fylx, nf, yf having count(*) > 1"),
                    {{QStringLiteral("dep"), kDepositFee}});
            q.exec();
            while (q.next())
                out << QStringLiteral("[one line per period] %1 %2 %3-%4: %5 lines")
                           .arg(q.str(0), q.str(1))
                           .arg(q.toInt(QStringLiteral("nf")))
                           .arg(q.toInt(QStringLiteral("yf")))
                           .arg(q.value(4).toInt());
            // Refund lines have nothing due, so the test on ysfje counts the deposits themselves
            // and not the refunds made of them.
            Query d(db, QStringLiteral("select htbh, count(*) from zf_fjsfmxb where fylx = :dep and ysfje > 0 "
                                       "group by htbh having count(*) > 1"),
                    {{QStringLiteral("dep"), kDepositFee}});
            d.exec();
            while (d.next())
                out << QStringLiteral("[one line per period] %1: %2 deposits").arg(d.str(0)).arg(d.value(1).toInt());
        }

        // Part payments: what was added, on lines that exist.
        for (ChargeKind kind : {ChargeKind::Rent, ChargeKind::Property, ChargeKind::Utility}) {
            // Payments of the model are matched by table name and not by kind, so the comparison
            // would still fit if two kinds kept their payments in one table.
            const QString table = billing::partPaymentTable(kind);
            QMap<QString, Money> recorded;
            int rowsOf = 0;
            Query q(db, QStringLiteral("select qkdh, hkje from %1").arg(table));
            q.exec();
            while (q.next()) {
                recorded[q.str(0)] += amountOf(q, "hkje");
                ++rowsOf;
            }
            QMap<QString, Money> added;
            int modelRows = 0;
            for (const MPayment &p : m_payments)
                if (billing::partPaymentTable(p.kind) == table) {
                    added[p.zdlsh] += p.amount;
                    ++modelRows;
                }
            // Compared from both sides: first the rows the books hold against what was added, then
            // what was added against the rows. Either pass alone would miss a line that has
            // payments on the other side only.
            for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
                if (!seen.contains(it.key()))
                    out << QStringLiteral("[nothing dangling] %1 part payments of %2 on %3, a line that is gone")
                               .arg(table, it->toString(), it.key());
                else if (*it != added.value(it.key()))
                    out << QStringLiteral("[part payments] %1: rows sum to %2, %3 was added")
                               .arg(it.key(), it->toString(), added.value(it.key()).toString());
            }
            for (auto it = added.cbegin(); it != added.cend(); ++it)
                if (!recorded.contains(it.key()))
                    out << QStringLiteral("[part payments] %1: %2 was added, no row holds it").arg(it.key(), it->toString());
            // Sums do not tell a payment of 300 from two rows of 100 and 200, so the number of
            // rows is compared too.
            if (rowsOf != modelRows)
                out << QStringLiteral("[part payments] %1 holds %2 rows, %3 were added").arg(table).arg(rowsOf).arg(modelRows);
        }

        // Refunds: rows on lines that exist, as many as were made.
        {
            Query q(db, QStringLiteral("select iid, djh, yjbh, je from zf_yjtkb"));
            q.exec();
            int n = 0;
            while (q.next()) {
                ++n;
                // A refund row names the deposit (djh) and the negative line (yjbh), and both must
                // still be there. Its amount is not compared here; the deposit's ytyjje and the
                // amounts of the negative line already are.
                if (!seen.contains(q.str(1)) || !seen.contains(q.str(2)))
                    out << QStringLiteral("[nothing dangling] refund %1 of %2 (line %3): a line is gone")
                               .arg(amountOf(q, "je").toString(), q.str(1), q.str(2));
            }
            if (n != m_refunds.size())
                out << QStringLiteral("[refunds] %1 refund rows, %2 were made").arg(n).arg(m_refunds.size());
        }

        // The cashier's staging lines and their mirrors.
        {
            // The staging lines are in the seat's local database and their mirrors in the main
            // one. No single transaction spans the two, so a half-done action shows as a lineid
            // present on one side only.
            QMap<QString, QString> mirrors, staged;
            Query m(db, QStringLiteral("select lineid, fjbh from zf_fjsfmxlsb"));
            m.exec();
            while (m.next())
                mirrors.insert(m.str(0), m.str(1));
            Query l(m_e.local, QStringLiteral("select lineid, fjbh from zf_fjsfmxlsb"));
            l.exec();
            while (l.next())
                staged.insert(l.str(0), l.str(1));
            for (auto it = mirrors.cbegin(); it != mirrors.cend(); ++it)
                if (!staged.contains(it.key()))
                    out << QStringLiteral("[nothing dangling] mirror row %1 of %2 without its staging line")
                               .arg(it.key(), *it);
            for (auto it = staged.cbegin(); it != staged.cend(); ++it)
                if (!mirrors.contains(it.key()))
                    out << QStringLiteral("[nothing dangling] staging line %1 of %2 without its mirror")
                               .arg(it.key(), *it);
            for (auto it = m_units.cbegin(); it != m_units.cend(); ++it) {
                QStringList want, have;
                for (const MStaged &s : it->staged)
                    want << s.lineid;
                for (auto s = staged.cbegin(); s != staged.cend(); ++s)
                    if (*s == it.key())
                        have << s.key();
                // The model has the lines in the order they were staged, the map in the order of
                // their ids. Both are sorted so that only the content counts; comparing the ids
                // and not their number also finds a line that ended up on another unit's bill.
                want.sort();
                have.sort();
                if (want != have)
                    out << QStringLiteral("[cashier] %1 stages %2 lines, the bill holds %3")
                               .arg(it.key())
                               .arg(have.size())
                               .arg(want.size());
            }
        }

        // Each contract's rent lines: what the model holds, the rent total once complete.
        for (auto it = m_contracts.cbegin(); it != m_contracts.cend(); ++it) {
            // A contract never signed has no lines yet, and a deleted one took them along. An
            // ended contract is still checked, since terminating it leaves its lines.
            if (it->state == CState::Unsigned || it->state == CState::Deleted)
                continue;
            const Money stored = Money::fromDb(
                scalar(db, QStringLiteral("select coalesce(sum(ysfje),0) from zf_fjsfmxb where htbh = :h and fylx = :f"),
                       {{QStringLiteral("h"), it.key()}, {QStringLiteral("f"), kRentFee}}));
            const Money total = Money::fromDouble(it->spec.total);
            // Both branches below find the same difference, stored against modelled, and differ in
            // wording: the first names the contract's total when the model's lines add up to it.
            Money modelled;
            for (const MLine &l : m_lines)
                if (l.htbh == it.key() && l.fylx == kRentFee)
                    modelled += l.due;
            // After a save the model's lines sum to the rent total; a line deleted since, or a
            // month's generation in its place, leaves what the actions left.
            if (modelled == total && stored != total)
                out << QStringLiteral("[contract rent total] %1: rent lines sum to %2, the contract's rent is %3")
                           .arg(it.key(), stored.toString(), total.toString());
            else if (stored != modelled)
                out << QStringLiteral("[contract rent total] %1: rent lines sum to %2, the actions left %3")
                           .arg(it.key(), stored.toString(), modelled.toString());
        }

        // Units and tenants.
        for (auto it = m_units.cbegin(); it != m_units.cend(); ++it) {
            // The contract number is compared only for a unit let under a contract. For a free
            // unit or one let by a letting the state alone is checked.
            Query q(db, QStringLiteral("select fjzt, htbh from zf_fjb where fjbh = :b"), {{QStringLiteral("b"), it.key()}});
            q.exec();
            if (!q.next())
                continue;
            const QString state = q.str(0), htbh = q.str(1);
            const QString want = it->let() ? QStringLiteral("已租") : QStringLiteral("空闲");
            if (state != want)
                out << QStringLiteral("[units] %1 is %2, the actions left it %3%4")
                           .arg(it.key(), state, want, it->htbh.isEmpty() ? QString() : QStringLiteral(" under ") + it->htbh);
            else if (!it->htbh.isEmpty() && htbh != it->htbh)
                out << QStringLiteral("[units] %1 is let under %2, the actions let it under %3").arg(it.key(), htbh, it->htbh);
        }
        // These are the three tenants the actions can move in: those of the two contracts and the
        // guest that let() may choose. Each flag must agree with movedIn() in both directions, so
        // a tenant forgotten and one moved out too early are both found.
        for (qint64 t : {m_e.tenant, m_e.westTenant, m_e.guest}) {
            const QString sfrz = scalar(db, QStringLiteral("select sfrz from zf_fkxxb where iid = :i"),
                                        {{QStringLiteral("i"), t}})
                                     .toString();
            const bool in = movedIn(t);
            if ((sfrz == kYes) != in)
                out << QStringLiteral("[tenants] tenant %1 is %2moved in, %3")
                           .arg(t)
                           .arg(sfrz == kYes ? QString() : QStringLiteral("not "))
                           .arg(in ? QStringLiteral("a contract in force or a let unit holds him")
                                   : QStringLiteral("nothing holds him"));
        }

        // This helper and the next return an empty text when they find nothing. They look at the
        // books only, so they hold whatever the model says.
        const QString counts = tvtest::unpaidCountsDiffer(db);
        if (!counts.isEmpty())
            out << QStringLiteral("[unpaid counts] ") + counts;
        const QString cents = tvtest::amountsOffCents(db);
        if (!cents.isEmpty())
            out << QStringLiteral("[cents] stored with a rest below a cent: ") + cents;
        return out;
    }

    // ---- Seats for the interleavings --------------------------------------------------------------
    QMap<QString, MLine> &lines() { return m_lines; }
    // Handed out for writing, so that Seats and the races can keep the model in step with what
    // they do outside step().
    QMap<qint64, MPayment> &payments() { return m_payments; }
    QMap<qint64, MRefund> &refunds() { return m_refunds; }
    // An iid counts within one part-payment table, so two kinds can have the same one. Row 42 of a
    // kind with value 1 becomes 421, and k / 10 gives 42 back. This holds as long as the values of
    // ChargeKind stay below 10.
    static qint64 paymentKey(ChargeKind kind, qint64 iid) { return iid * 10 + int(kind); }
    // The number is got back with section('|', 0, 0), so a document number must not contain that
    // character itself.
    static QString documentKey(const QString &zdlsh, const QString &fjbh) { return zdlsh + QLatin1Char('|') + fjbh; }
    // Signs a contract as the administrator (a fixture step of the interleavings).
    QString signContract(const QString &htbh) { return signAs(m_contracts[htbh], m_e.admin); }
    // Takes the lines a write of the program added to a contract into the model (see adopt).
    void adoptNewLines(const QString &htbh, const QList<MLine> &planned) { adopt(htbh, planned); }
    // Takes Error alone as a refusal, with "(cancelled)" for one without a message. Another
    // exception is not the program saying no, and goes through to the caller. refusal is left
    // untouched when the action succeeds.
    bool runs(const std::function<void()> &action, QString *refusal)
    {
        try {
            action();
        } catch (const Error &err) {
            *refusal = err.message().isEmpty() ? QStringLiteral("(cancelled)") : err.message();
            return false;
        }
        return true;
    }

private:
    // ---- Choices ----------------------------------------------------------------------------------
    template <typename T> T pickOf(const QList<T> &items)
    {
        // The list must not be empty. Callers test for that first; sign() relies on its weight
        // being 0 when no contract is waiting.
        return items[int(m_rng.bounded(int(items.size())))];
    }
    const Operator &anyOperator()
    {
        // Draws 0 to 6 give the administrator, 7 and 8 the clerk of the east region, 9 the
        // operator without rights. The number is drawn even when an operator is left out, so the
        // later draws keep their place; a 9 then falls to the clerk if only "no-rights" is left
        // out.
        const int r = int(m_rng.bounded(10));
        if (r >= 9 && !m_skip.contains(QStringLiteral("no-rights")))
            return m_e.noRights;
        if (r >= 7 && !m_skip.contains(QStringLiteral("region")))
            return m_e.eastClerk;
        return m_e.admin;
    }
    // A contract of `numbers` picked at random, an operator picked to act on it, and the step's
    // text "number by code"; no contract when `numbers` is empty.
    struct Pick {
        MContract *c = nullptr;
        const Operator *op = nullptr;
        QString what;
    };
    Pick pickContract(const QStringList &numbers)
    {
        if (numbers.isEmpty())
            return {};
        // Points into the map, so the action changes the model's own contract and not a copy. The
        // operator is drawn after the contract, an order the replay of a seed depends on.
        MContract &c = m_contracts[pickOf(numbers)];
        const Operator &op = anyOperator();
        return {&c, &op, QStringLiteral("%1 by %2").arg(c.spec.htbh, op.code)};
    }
    // Whether the operator may write a row of that region (rights and the region limit are
    // the data layer's to check); `adminOnly` for the administrator's own actions.
    static bool may(const Operator &op, const QString &region, bool adminOnly = false)
    {
        // The model's own idea of permission, kept apart from the program's checks so that the two
        // can disagree. The east clerk has rights, but a line of the west region is outside his
        // limit, so the answer for it is no.
        if (op.rights.isEmpty())
            return false;
        if (adminOnly && !op.admin())
            return false;
        return op.limit().allows(region);
    }
    QStringList linesWhere(const std::function<bool(const QString &, const MLine &)> &pred) const
    {
        // Keys come in the order of the map, not in the order of entry. The same model and the
        // same draw therefore give the same line when a seed is replayed.
        QStringList keys;
        for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
            if (pred(it.key(), *it))
                keys << it.key();
        return keys;
    }
    QString anyLine(const std::function<bool(const QString &, const MLine &)> &pred)
    {
        // An empty text means no line fits, and then no number is drawn either.
        const QStringList keys = linesWhere(pred);
        return keys.isEmpty() ? QString() : pickOf(keys);
    }
    Money paidInParts(const QString &z) const
    {
        // Also the least a new collect may state as received: collect() does not type less than
        // this, because received includes the part payments.
        Money s;
        for (const MPayment &p : m_payments)
            if (p.zdlsh == z)
                s += p.amount;
        return s;
    }
    bool hasRefunds(const QString &z) const
    {
        for (const MRefund &r : m_refunds)
            if (r.deposit == z)
                return true;
        return false;
    }
    bool touched(const QString &z, const MLine &l) const
    {
        // An open line is one not paid, with nothing received and no part payment. Only such a
        // line may take the balance of a contract save or be removed when a run is cleared.
        return l.paid || !l.received.isZero() || paidInParts(z) > Money();
    }
    QStringList unsignedContracts() const
    {
        QStringList out;
        for (auto it = m_contracts.cbegin(); it != m_contracts.cend(); ++it)
            if (it->state == CState::Unsigned || it->state == CState::Deleted)
                out << it.key();
        return out;
    }
    QStringList contractsIn(CState state) const
    {
        QStringList out;
        for (auto it = m_contracts.cbegin(); it != m_contracts.cend(); ++it)
            if (it->state == state)
                out << it.key();
        return out;
    }
    bool movedIn(qint64 tenant) const
    {
        // One tenant may be held twice, as let() can give the tenant of the east contract a second
        // unit. Ending one of the two must then leave him moved in, which is why both sources are
        // asked.
        for (const MContract &c : m_contracts)
            if (c.state == CState::InForce && c.spec.tenant == tenant)
                return true;
        for (const MUnit &u : m_units)
            if (u.lettingTenant == tenant)
                return true;
        return false;
    }
    // An amount drawn in cents up to `max` (at least a cent).
    Money amountUpTo(Money max)
    {
        // bounded() leaves its upper end out, so for 100 yuan the draw is 0 to 9,999 and the
        // result 0.01 to 100.00. A maximum of zero or less gives one cent; callers use that to ask
        // for money on a line with nothing open and expect a refusal.
        const int cents = int(std::max<qint64>(1, max.cents()));
        return Money::fromCents(m_rng.bounded(cents) + 1);
    }

    // Records the outcome of an action: refused when the model says so, done otherwise.
    // Returns true when the program did it.
    bool attempt(const std::function<void()> &action, bool expectRefusal, QString *what,
                 bool refusalOptional = false)
    {
        // Compares what the program did with what the model expects, and changes nothing in the
        // model itself. With refusalOptional both outcomes are accepted.
        QString refusal;
        const bool done = runs(action, &refusal);
        if (!done) {
            *what += QStringLiteral(" -> refused: ") + refusal;
            // The text is cut before " -> ", because the refusal has just been added to it and
            // would otherwise appear twice.
            if (!expectRefusal && !refusalOptional)
                m_problems << QStringLiteral("[refusal] %1 was refused (%2), the operator may do it")
                                  .arg(what->section(QStringLiteral(" -> "), 0, 0), refusal);
        } else if (expectRefusal && !refusalOptional) {
            m_problems << QStringLiteral("[refusal] %1 was done; it must be refused (the operator's right or region, the line's state or what was typed)")
                              .arg(*what);
        }
        // True also when the action should have been refused. The caller then brings the model in
        // line with what the program did, so that check() does not pile further findings on top of
        // this one.
        return done;
    }

    // ---- The schedule a contract save must leave -----------------------------------------------
    static QList<QDate> periodStarts(const ContractSpec &c)
    {
        QList<QDate> out;
        for (int i = 0;; ++i) {
            // Counted from the start date and not from the previous period, so the day does not
            // drift: from 31 January 2024 the periods start on 31 January, 29 February and 31
            // March. A period starting on the end date itself still counts.
            const QDate p = c.start.addMonths(i);
            if (p > c.end)
                break;
            out << p;
        }
        return out;
    }
    bool hasLine(const QString &htbh, const QString &fylx, int nf, int yf) const
    {
        // A refund line has the deposit's fee name and a month of its own, so it must not pass for
        // a scheduled line.
        for (const MLine &l : m_lines)
            if (l.htbh == htbh && l.fylx == fylx && l.nf == nf && l.yf == yf && l.origin != Origin::Refund)
                return true;
        return false;
    }
    // The lines a save of the contract must add (every period of its fee lines without a line,
    // the deposit while it has none) and the open rent line that must take the balance: the
    // open line with the latest period gets the rent total less every other rent line.
    QList<MLine> plan(const MContract &c, bool *refuse, QString *balanced, Money *balance) const
    {
        // Works from the model alone and has to be called before the save, while the new lines are
        // still unknown to it. Nothing is changed here; the caller passes the result to adopt()
        // and applyBalance() once the save went through.
        QList<MLine> out;
        const ContractSpec &s = c.spec;
        // Each missing line starts with the fee's plain amount. If it is the one that takes the
        // balance, applyBalance() replaces that amount later.
        for (const auto &[fee, amount] : s.fees)
            for (const QDate &p : periodStarts(s))
                if (!hasLine(s.htbh, fee, p.year(), p.month())) {
                    MLine l;
                    l.htbh = s.htbh;
                    l.fylx = fee;
                    l.region = s.region;
                    l.nf = p.year();
                    l.yf = p.month();
                    l.due = Money::fromDouble(amount);
                    out << l;
                }
        // Counts the deposit itself and not its refunds. A contract whose deposit line was deleted
        // gets a new one with its next save.
        bool hasDeposit = false;
        for (const MLine &l : m_lines)
            hasDeposit = hasDeposit || (l.htbh == s.htbh && l.fylx == kDepositFee && l.origin == Origin::Schedule);
        if (s.deposit > 0 && !hasDeposit) {
            MLine l;
            l.htbh = s.htbh;
            l.fylx = kDepositFee;
            l.region = s.region;
            l.nf = s.signing.year();
            l.yf = s.signing.month();
            l.due = Money::fromDouble(s.deposit);
            out << l;
        }
        // The balance.
        Money others;
        // Months are compared as nf * 12 + yf, so the turn of the year needs no special case:
        // December 2024 gives 24,300 and January 2025 gives 24,301. The start value of -1 is below
        // both.
        int latest = -1;
        QString latestKey;
        auto later = [](int nf, int yf, int than) { return nf * 12 + yf > than; };
        for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
            if (it->htbh == s.htbh && it->fylx == kRentFee) {
                // Each rent line counts towards the sum, but only one that nobody has touched may
                // take the balance. A collected month must keep the amount it was collected for.
                others += it->due;
                if (!touched(it.key(), *it) && later(it->nf, it->yf, latest)) {
                    latest = it->nf * 12 + it->yf;
                    latestKey = it.key();
                }
            }
        for (int i = 0; i < out.size(); ++i)
            if (out[i].fylx == kRentFee) {
                others += out[i].due;
                if (later(out[i].nf, out[i].yf, latest)) {
                    latest = out[i].nf * 12 + out[i].yf;
                    // A planned line has no document number yet, so it is named by "#" and its
                    // place in the list returned. The order of that list must therefore not change
                    // before applyBalance() has read it.
                    latestKey = QStringLiteral("#%1").arg(i);
                }
            }
        *balanced = latestKey;
        *refuse = false;
        if (!latestKey.isEmpty()) {
            // The sum includes the line that takes the balance, so its own amount comes off first.
            // With a total of 30,000 and three lines of 9,999 the others make 19,998, and the last
            // becomes 10,002. If the others already exceed the total the balance is negative and
            // the save must be refused. Without an open rent line nothing is balanced.
            const Money own = latestKey.startsWith(QLatin1Char('#')) ? out[latestKey.mid(1).toInt()].due
                                                                      : m_lines[latestKey].due;
            *balance = Money::fromDouble(s.total) - (others - own);
            *refuse = *balance < Money();
        }
        return out;
    }
    // Takes the lines a save or a run wrote into the model: each planned line is found among
    // the contract's lines the model does not know yet by its fee and period; a planned line
    // not written is a problem, and a written line not planned stays out of the model (the
    // check names it).
    void adopt(const QString &htbh, const QList<MLine> &planned)
    {
        struct New {
            QString zdlsh, fylx;
            int nf, yf;
            Money due;
        };
        QList<New> found;
        // Lines the model already knows are skipped, so what remains was written by the action
        // just run. Two planned lines alike would be matched in the order of their iid.
        Query q(m_e.db, QStringLiteral("select zdlsh, fylx, nf, yf, ysfje from zf_fjsfmxb where htbh = :h order by iid"),
                {{QStringLiteral("h"), htbh}});
        q.exec();
        while (q.next())
            if (!m_lines.contains(q.str(0)))
                found.append({q.str(0), q.str(1), q.toInt(QStringLiteral("nf")), q.toInt(QStringLiteral("yf")),
                              amountOf(q, "ysfje")});
        for (const MLine &p : planned) {
            bool matched = false;
            for (int i = 0; i < found.size() && !matched; ++i)
                if (found[i].fylx == p.fylx && found[i].nf == p.nf && found[i].yf == p.yf) {
                    // The planned line goes into the model, not the stored one. If the program
                    // wrote a wrong amount, check() then sees the difference instead of taking it
                    // over.
                    m_lines.insert(found[i].zdlsh, p);
                    // A stored line can answer for one planned line only; otherwise a single row
                    // could cover up that a second one was not written.
                    found.removeAt(i);
                    matched = true;
                }
            if (!matched)
                m_problems << QStringLiteral("[model] %1 %2 %3-%4 was not written").arg(htbh, p.fylx).arg(p.nf).arg(p.yf);
        }
    }

    // ---- Contracts ------------------------------------------------------------------------------
    QString signAs(MContract &c, const Operator &op)
    {
        if (c.state == CState::Deleted) {
            // Signed again under the same contract number: a new internal number and fee lines.
            ++c.round;
            // Cutting to 14 characters first drops the suffix of the round before, so a base of
            // that length gets "-1" and then "-2", not "-1-2". The state stays Deleted until a
            // save succeeds, so a refused attempt uses up a round as well.
            c.spec.djh = c.spec.djh.left(14) + QStringLiteral("-%1").arg(c.round);
        }
        QString what = QStringLiteral("%1 by %2").arg(c.spec.htbh, op.code);
        // The contract's units may have been let since it was last in force, by a letting or by
        // the other contract's moves.
        bool unitsFree = true;
        for (const QString &u : c.spec.units)
            unitsFree = unitsFree && !m_units[u].let();
        if (!unitsFree) {
            // Choose free units of the region for it.
            QStringList free;
            for (auto it = m_units.cbegin(); it != m_units.cend(); ++it)
                if (it->region == c.spec.region && !it->let())
                    free << it.key();
            if (free.isEmpty())
                return what + QStringLiteral(" (no free unit)");
            // One unit takes the place of the whole list. The choice stays in the contract even if
            // the save is refused, and the next attempt starts from it.
            c.spec.units = {pickOf(free)};
        }
        const bool allowed = may(op, c.spec.region);
        // An earlier attempt under the same djh may have been refused after its fee lines were
        // entered. Entering them again would double them, so they are written only while there are
        // none.
        if (scalar(m_e.db, QStringLiteral("select count(*) from zf_myysb where djh = :d"),
                   {{QStringLiteral("d"), c.spec.djh}})
                .toInt() == 0)
            m_e.enterFees(c.spec);
        bool refuse = false;
        QString balanced;
        Money balance;
        // Must run before the save: plan() asks the model which lines are missing, and that answer
        // is what the save is measured by.
        const QList<MLine> planned = plan(c, &refuse, &balanced, &balance);
        leasing::ContractForm f = m_e.formOf(c.spec);
        // The second argument of contextOf tells a new contract from an edit. The units are staged
        // within the attempt, so an Error raised there also counts as a refusal.
        if (attempt([&] { leasing::saveContract(m_e.db, f, m_e.stage(c.spec.units, c.spec.djh, c.spec.htbh), {},
                                                m_e.contextOf(op, true)); },
                    !allowed || refuse, &what)) {
            c.state = CState::InForce;
            for (const QString &u : c.spec.units) {
                m_units[u].htbh = c.spec.htbh;
                m_units[u].lettingTenant = 0;
            }
            // adopt() has to come first. The balance may belong to a line just written, and
            // applyBalance() looks for it among the lines of the model.
            adopt(c.spec.htbh, planned);
            applyBalance(c.spec.htbh, planned, balanced, balance);
        }
        return what;
    }
    void applyBalance(const QString &htbh, const QList<MLine> &planned, const QString &balanced, Money balance)
    {
        // The save takes the month lines a generation wrote for its periods as its own: they
        // are no longer the run's to clear.
        for (MLine &l : m_lines)
            if (l.htbh == htbh && l.origin == Origin::Generated)
                l.origin = Origin::Schedule;
        // No rent line was open, so the save had nowhere to put a balance and the amounts stay as
        // they are.
        if (balanced.isEmpty())
            return;
        if (!balanced.startsWith(QLatin1Char('#'))) {
            m_lines[balanced].due = balance;
            return;
        }
        // The name "#i" leads to the planned line, and its contract, fee and period lead to the
        // adopted one. The document number cannot be used, as it did not exist when the plan was
        // made.
        const MLine &p = planned[balanced.mid(1).toInt()];
        for (MLine &l : m_lines)
            if (l.htbh == htbh && l.fylx == p.fylx && l.nf == p.nf && l.yf == p.yf && l.origin != Origin::Refund)
                l.due = balance;
    }
    QString sign()
    {
        return signAs(m_contracts[pickOf(unsignedContracts())], anyOperator());
    }
    // The contract opened in the editor and saved again unchanged (or with its unit moved to
    // another free unit of its region).
    QString resave(bool moveUnit)
    {
        Pick p = pickContract(contractsIn(CState::InForce));
        if (!p.c)
            return QStringLiteral("no contract in force");
        MContract &c = *p.c;
        const Operator &op = *p.op;
        QStringList units = c.spec.units;
        if (moveUnit) {
            // Units of the same region only: a move across regions would give the contract's lines
            // another region, which the model does not follow.
            QStringList free;
            for (auto it = m_units.cbegin(); it != m_units.cend(); ++it)
                if (it->region == c.spec.region && !it->let())
                    free << it.key();
            if (free.isEmpty())
                return p.what + QStringLiteral(" (no free unit to move to)");
            units = {pickOf(free)};
            p.what += QStringLiteral(" to ") + units.first();
        }
        bool refuse = false;
        QString balanced;
        Money balance;
        // Even an unchanged contract may gain lines here: a month whose line was deleted since the
        // last save is planned again, and the balance is worked out anew.
        const QList<MLine> planned = plan(c, &refuse, &balanced, &balance);
        leasing::ContractForm f = m_e.formOf(c.spec);
        // The editor opened just now.
        RowVersion read = tvtest::openedContract(m_e.db, c.spec.djh);
        // The context keeps a pointer to read, so read has to live until the save is over. It is a
        // local of this method for that reason.
        leasing::SaveContext edit = m_e.contextOf(op, false);
        edit.read = &read;
        if (attempt([&] { leasing::saveContract(m_e.db, f, m_e.stage(units, c.spec.djh, c.spec.htbh), {}, edit); },
                    !may(op, c.spec.region) || refuse, &p.what)) {
            // The old units are freed before the new ones are let. When the contract keeps its
            // unit, the same unit is in both lists, and the other order would leave it free.
            for (const QString &u : c.spec.units)
                m_units[u].htbh.clear();
            c.spec.units = units;
            for (const QString &u : units)
                m_units[u].htbh = c.spec.htbh;
            adopt(c.spec.htbh, planned);
            applyBalance(c.spec.htbh, planned, balanced, balance);
        }
        return p.what;
    }
    void forgetLinesOf(const QString &htbh)
    {
        // Lines go first; payments and refunds are then dropped by asking whether their line is
        // still there. This also keeps the rule that the payments and refunds of the model name
        // lines it knows.
        for (auto it = m_lines.begin(); it != m_lines.end();)
            it = it->htbh == htbh ? m_lines.erase(it) : std::next(it);
        for (auto it = m_payments.begin(); it != m_payments.end();)
            it = !m_lines.contains(it->zdlsh) ? m_payments.erase(it) : std::next(it);
        for (auto it = m_refunds.begin(); it != m_refunds.end();)
            it = !m_lines.contains(it->deposit) ? m_refunds.erase(it) : std::next(it);
    }
    QString terminate()
    {
        Pick p = pickContract(contractsIn(CState::InForce));
        if (!p.c)
            return QStringLiteral("no contract in force");
        MContract &c = *p.c;
        const Operator &op = *p.op;
        // The figures are read right before the call, as a dialog would have shown them a moment
        // ago, so the termination is not refused for stale figures.
        if (attempt([&] { leasing::terminateContract(m_e.db, c.spec.djh, leasing::terminationFigures(m_e.db, c.spec.djh), op); }, !may(op, c.spec.region),
                    &p.what)) {
            // The contract's charge lines stay in the model, collected or not: ending a contract
            // frees its units but deletes no money.
            c.state = CState::Ended;
            for (const QString &u : c.spec.units)
                if (m_units[u].htbh == c.spec.htbh)
                    m_units[u].htbh.clear();
        }
        return p.what;
    }
    QString deleteContract()
    {
        Pick p = pickContract(contractsIn(CState::InForce) + contractsIn(CState::Ended));
        if (!p.c)
            return QStringLiteral("no contract");
        MContract &c = *p.c;
        const Operator &op = *p.op;
        if (attempt([&] { leasing::deleteContract(m_e.db, c.spec.djh, leasing::deletionImpact(m_e.db, c.spec.djh), op); }, !may(op, c.spec.region),
                    &p.what)) {
            c.state = CState::Deleted;
            // An ended contract has already given up its units, and another contract or a letting
            // may have taken them since. Without the test on the contract number, deleting the old
            // contract would free a unit that belongs to someone else.
            for (const QString &u : c.spec.units)
                if (m_units[u].htbh == c.spec.htbh)
                    m_units[u].htbh.clear();
            forgetLinesOf(c.spec.htbh);
        }
        return p.what;
    }

    // ---- Charge lines -------------------------------------------------------------------------------
    QString collect()
    {
        const QString z = anyLine([](const QString &, const MLine &l) {
            return l.origin != Origin::Refund && l.kind() != ChargeKind::Other;
        });
        if (z.isEmpty())
            return QStringLiteral("no line");
        MLine &l = m_lines[z];
        const Operator &op = anyOperator();
        const Money parts = paidInParts(z);
        // Received in full, or in part (never below what part payments brought); now and then
        // typed wrong: below zero (refused), above the amount due (asked, the operator says
        // no), or with an unpaid amount that is not the rest (the rest is what is owed).
        Money received = l.due;
        // Out of twelve draws, 0 to 4 type a part, 5 an amount below zero, 6 one above the due, 7
        // a wrong unpaid amount, and the rest the full due. For a part of 9,999 the result lies
        // between 4,999.50 and 9,998.99, raised to the sum of the part payments if that is more. A
        // deposit makes no draw and is collected in full.
        const int typing = l.kind() == ChargeKind::Deposit ? 9 : int(m_rng.bounded(12));
        if (typing < 5)
            received = std::max(parts, l.due - amountUpTo(Money::fromCents((l.due.cents() + 1) / 2)));
        else if (typing == 5)
            received = -100_yuan;
        else if (typing == 6)
            received = l.due + 50_yuan;
        // The received amount stays the full due in this case, so the model expects nothing owed
        // although the form says 100.
        const std::optional<Money> typedOwed = typing == 7 ? std::optional<Money>(100_yuan) : std::nullopt;
        QString what = QStringLiteral("%1 (%2 %3-%4) received %5%6 by %7")
                           .arg(z, l.fylx)
                           .arg(l.nf)
                           .arg(l.yf)
                           .arg(received.toString(),
                                typedOwed ? QStringLiteral(", unpaid typed as %1").arg(typedOwed->toString()) : QString(),
                                op.code);
        OpenDialog d = openDialog(m_e.db, m_e.local, l.kind(), SaveMode::Collect, z, received, QString());
        // Put into the form after the dialog has closed, because openDialog types an unpaid amount
        // that fits.
        if (typedOwed)
            d.form.wsje = typedOwed->toString();
        if (attempt([&] { saveDialog(m_e.db, d, op, m_e.today); }, !may(op, l.region) || typing == 5 || typing == 6,
                    &what)) {
            // The typed amount is the new total, part payments included, so it replaces the old
            // one. Adding it would count the part payments twice.
            l.paid = true;
            l.received = received;
        }
        return what;
    }
    QString editRemark()
    {
        const QString z = anyLine([](const QString &, const MLine &l) {
            return l.origin != Origin::Refund && l.kind() != ChargeKind::Other;
        });
        if (z.isEmpty())
            return QStringLiteral("no line");
        const MLine &l = m_lines[z];
        const Operator &op = anyOperator();
        QString what = QStringLiteral("%1 (%2 %3-%4) by %5").arg(z, l.fylx).arg(l.nf).arg(l.yf).arg(op.code);
        // The model is not changed whatever the outcome: a remark must not move an amount or the
        // paid state, and check() would show it if it did.
        attempt([&] {
            saveDialog(m_e.db,
                       openDialog(m_e.db, m_e.local, l.kind(), SaveMode::Edit, z, std::nullopt,
                                  QStringLiteral("已电话联系")),
                       op, m_e.today);
        },
                !may(op, l.region), &what);
        return what;
    }
    QString partPay()
    {
        const QString z = anyLine([](const QString &, const MLine &l) {
            return l.origin != Origin::Refund && !billing::partPaymentTable(l.kind()).isEmpty();
        });
        if (z.isEmpty())
            return QStringLiteral("no line");
        MLine &l = m_lines[z];
        const Operator &op = anyOperator();
        const Money owed = l.due - l.received;
        // About one payment in six is above what is owed. It is asked about and declined, and so
        // must leave no trace.
        const bool over = m_rng.bounded(6) == 0;
        // With nothing owed the lower limit makes the payment 0.01, which is above 0 and so
        // expected to be refused. Paid-up lines need no case of their own.
        const Money a = over ? owed + amountUpTo(100_yuan) : amountUpTo(std::max(Money::fromCents(1), owed));
        QString what = QStringLiteral("%1 on %2 (%3 %4-%5, %6 owed) by %7")
                           .arg(a.toString(), z, l.fylx)
                           .arg(l.nf)
                           .arg(l.yf)
                           .arg(owed.toString(), op.code);
        // The iid of the new row, set within the attempt. It is used only after success, when it
        // names the payment in the model.
        qint64 id = 0;
        // An amount above what is owed is asked about; the operator says no.
        const bool refuse = !may(op, l.region) || !l.paid || a > owed;
        if (attempt(
                [&] {
                    id = billing::addPartPayment(m_e.db, l.kind(), tvtest::shownLine(m_e.db, z), a.toString(),
                                                 QString(), QStringLiteral("2024-06-10"), op,
                                                 [](const QString &) { return false; });
                },
                refuse, &what)) {
            // The line was already collected, or the payment would have been refused, so the
            // received amount grows and the paid state stays.
            l.received += a;
            m_payments[paymentKey(l.kind(), id)] = {l.kind(), z, a};
        }
        return what;
    }
    QString deletePartPayment()
    {
        if (m_payments.isEmpty())
            return QStringLiteral("no part payment");
        const qint64 k = pickOf(m_payments.keys());
        // A copy, because the entry is removed below while its line and amount are still needed.
        const MPayment p = m_payments[k];
        const Operator &op = anyOperator();
        QString what = QStringLiteral("%1 of %2 by %3").arg(p.amount.toString(), p.zdlsh, op.code);
        if (attempt([&] { billing::deletePartPayment(m_e.db, p.kind, k / 10, op); },
                    !may(op, m_lines[p.zdlsh].region), &what)) {
            // Looked up with [], which would add an empty line for an unknown number. That cannot
            // happen while payments leave the model together with their line, as deleteLine() and
            // forgetLinesOf() see to. The line stays paid even if nothing of it is left received
            // by part payments.
            m_lines[p.zdlsh].received -= p.amount;
            m_payments.remove(k);
        }
        return what;
    }
    QString refund()
    {
        const QString z = anyLine([](const QString &, const MLine &l) {
            return l.fylx == kDepositFee && l.origin == Origin::Schedule;
        });
        if (z.isEmpty())
            return QStringLiteral("no deposit");
        MLine &l = m_lines[z];
        const Operator &op = anyOperator();
        const Money open = l.due - l.refunded;
        // When the deposit is fully refunded this asks for 0.01, which exceeds the 0 still open
        // and has to be refused.
        const Money a = amountUpTo(std::max(Money::fromCents(1), open));
        QString what = QStringLiteral("%1 of %2 (%3 not refunded) by %4").arg(a.toString(), z, open.toString(), op.code);
        billing::RefundResult r;
        // Money can go back only from a deposit that was collected, and no more than is still
        // open. An amount above that is asked about, and the answer given below is no.
        const bool refuse = !may(op, l.region) || !l.paid || a > open;
        if (attempt(
                [&] {
                    r = billing::refundDeposit(
                        m_e.db, tvtest::shownLine(m_e.db, z), a.toString(), QString(),
                        QStringLiteral("2024-06-10"), op, [](const QString &) { return false; }, m_e.today);
                },
                refuse, &what)) {
            // A refund changes three things: the refunded part of the deposit, the negative line,
            // and the refund row. The deposit's own received amount stays as it is. deleteRefund()
            // undoes the same three.
            l.refunded += a;
            m_lines[r.refundLine] = refundLineOf(l, a, m_e.today);
            m_refunds[r.refundId] = {z, r.refundLine, a};
        }
        return what;
    }
    QString deleteRefund()
    {
        if (m_refunds.isEmpty())
            return QStringLiteral("no refund");
        const qint64 id = pickOf(m_refunds.keys());
        const MRefund r = m_refunds[id];
        const Operator &op = anyOperator();
        QString what = QStringLiteral("%1 of %2 by %3").arg(r.amount.toString(), r.deposit, op.code);
        // The right is judged by the region of the deposit. The refund's negative line takes its
        // region from there as well.
        if (attempt([&] { billing::deleteRefund(m_e.db, id, op); }, !may(op, m_lines[r.deposit].region), &what)) {
            m_lines[r.deposit].refunded -= r.amount;
            m_lines.remove(r.line);
            m_refunds.remove(id);
        }
        return what;
    }
    // Marks a line paid: what it still owes is received; a collected line's rest becomes a part
    // payment where its kind keeps them.
    // Whether a line owes money: not collected, or collected with a rest.
    static bool owes(const MLine &l) { return !l.paid || l.due - l.received > Money(); }
    void expectMarkedPaid(const QString &z, qint64 paymentId)
    {
        MLine &l = m_lines[z];
        // Taken before the two assignments below, which would make it zero. The paid state tested
        // next is likewise the one from before the mark.
        const Money rest = l.due - l.received;
        // A collected line of 9,999 with 5,000 received gets a part payment of 4,999. A line not
        // collected, or one of a kind without such a table, is simply received in full and leaves
        // no payment row.
        if (l.paid && rest > Money() && !billing::partPaymentTable(l.kind()).isEmpty())
            m_payments[paymentKey(l.kind(), paymentId)] = {l.kind(), z, rest};
        l.paid = true;
        l.received = l.due;
    }
    qint64 lastPaymentOf(ChargeKind kind, const QString &z) const
    {
        const QString table = billing::partPaymentTable(kind);
        if (table.isEmpty())
            return 0;
        // To be called straight after the mark, when the highest iid is the row just written. If
        // the mark wrote no row this may be an older one, and expectMarkedPaid() then makes no use
        // of it.
        return scalar(m_e.db, QStringLiteral("select max(iid) from %1 where qkdh = :z").arg(table),
                      {{QStringLiteral("z"), z}})
            .toLongLong();
    }
    QString markPaidCharges()
    {
        // The rent and fee screens mark lines paid (a deposit is collected, never marked).
        const QString z = anyLine([](const QString &, const MLine &l) {
            // Having a part-payment table is what tells the kinds these screens mark from deposits
            // and other charges.
            return l.origin != Origin::Refund && !billing::partPaymentTable(l.kind()).isEmpty();
        });
        if (z.isEmpty())
            return QStringLiteral("no line");
        // A copy of the line as it was before the mark; the expectation in the call below has to
        // be judged by that state.
        const MLine l = m_lines[z];
        const Operator &op = anyOperator();
        QString what = QStringLiteral("%1 (%2, %3 owed) by %4").arg(z, l.fylx, (l.due - l.received).toString(), op.code);
        billing::ChargeFilter filter;
        filter.feeTypes = billing::feeTypesOf(l.kind());
        // The current line: refused outside the operator's reach and when it owes nothing.
        if (attempt(
                [&] {
                    billing::markPaid(m_e.db, billing::chargeScreenLines(m_e.db, l.kind(), filter, QStringList{z}, true),
                                      m_e.today, op);
                },
                !may(op, l.region) || !owes(l), &what))
            expectMarkedPaid(z, lastPaymentOf(l.kind(), z));
        return what;
    }
    QString markPaidQuery()
    {
        // Wider than the charge screens: the query also marks deposits and other charges, for
        // which a rest is received without a payment row.
        const QString z = anyLine([](const QString &, const MLine &l) { return l.origin != Origin::Refund; });
        if (z.isEmpty())
            return QStringLiteral("no line");
        const MLine l = m_lines[z];
        const Operator &op = anyOperator();
        QString what = QStringLiteral("%1 (%2, %3 owed) by %4").arg(z, l.fylx, (l.due - l.received).toString(), op.code);
        // A single line that owes nothing is refused; one with a rest takes it.
        if (attempt(
                [&] {
                    billing::markPaid(m_e.db, queries::markedLines(m_e.db, oneLine(lineId(m_e.db, z))), m_e.today,
                                      op);
                },
                !may(op, l.region) || !owes(l), &what))
            expectMarkedPaid(z, lastPaymentOf(l.kind(), z));
        return what;
    }
    // A line of a settled cashier document marked unpaid: refused, or the document's summary
    // recomputed from its lines.
    QString markDocumentUnpaid()
    {
        const QString key = pickOf(m_documents.keys());
        MDocument &d = m_documents[key];
        const QString z = key.section(QLatin1Char('|'), 0, 0);
        const Operator &op = anyOperator();
        QString what = QStringLiteral("cashier document %1 of %2 by %3").arg(z, d.fjbh, op.code);
        // The document's first line, which the model has at place 0 of its lists. The unit is part
        // of the search because another unit's document may have the same number.
        const qint64 iid = scalar(m_e.db, QStringLiteral("select min(iid) from zf_fjsfmxb where zdlsh = :z and fjbh = :b"),
                                  {{QStringLiteral("z"), z}, {QStringLiteral("b"), d.fjbh}})
                               .toLongLong();
        // Both outcomes are accepted here, within the operator's reach or not. If the program did
        // it, the model takes the first line as not received, and check() demands a summary that
        // follows.
        if (attempt([&] { queries::markLinesUnpaid(m_e.db, oneLine(iid), op); }, !may(op, d.region), &what, true))
            d.received[0] = Money();
        return what;
    }
    QString markUnpaidQuery()
    {
        // One time in four, once there is a document to try. With none, no number is drawn.
        if (!m_documents.isEmpty() && m_rng.bounded(4) == 0)
            return markDocumentUnpaid();
        // Refund lines may be picked too, so that their refusal is tested along with the rest.
        const QString z = anyLine([](const QString &, const MLine &) { return true; });
        if (z.isEmpty())
            return QStringLiteral("no line");
        MLine &l = m_lines[z];
        const Operator &op = anyOperator();
        QString what = QStringLiteral("%1 (%2) by %3").arg(z, l.fylx, op.code);
        // Refused: nothing to undo, part payments or refunds to take back first, a refund line.
        const bool refuse = !may(op, l.region) || !l.paid || paidInParts(z) > Money() || hasRefunds(z) ||
                            l.origin == Origin::Refund;
        if (attempt([&] { queries::markLinesUnpaid(m_e.db, oneLine(lineId(m_e.db, z)), op); }, refuse, &what)) {
            // Going back to unpaid clears the whole received amount. No part payment can be left
            // over, since a line that has some is refused above.
            l.paid = false;
            l.received = Money();
        }
        return what;
    }
    QString deleteLine(bool fromQuery)
    {
        // Refund lines count as deposits by their fee name and so can be picked; they must be
        // refused, because they go only with their refund.
        const QString z = anyLine([](const QString &, const MLine &l) { return l.kind() != ChargeKind::Other; });
        if (z.isEmpty())
            return QStringLiteral("no line");
        // Copied, as the entry is removed on success.
        const MLine l = m_lines[z];
        const Operator &op = anyOperator();
        QString what = QStringLiteral("%1 (%2 %3-%4) by %5").arg(z, l.fylx).arg(l.nf).arg(l.yf).arg(op.code);
        // The query's delete is for the administrator alone, the charge screen's is not. Part
        // payments do not stand in the way, they go with the line; refunds do, because they would
        // lose their deposit.
        const bool refuse = !may(op, l.region, fromQuery) || l.origin == Origin::Refund || hasRefunds(z);
        if (attempt([&] {
                if (fromQuery)
                    queries::deleteChargeLine(m_e.db, lineId(m_e.db, z), op);
                else
                    billing::deleteLine(m_e.db, l.kind(), z, op);
            },
                    refuse, &what)) {
            m_lines.remove(z);
            for (auto it = m_payments.begin(); it != m_payments.end();)
                it = it->zdlsh == z ? m_payments.erase(it) : std::next(it);
        }
        return what;
    }

    // ---- The monthly generation ---------------------------------------------------------------------
    QString generate()
    {
        const Operator &op = anyOperator();
        // Between April 2024 and February 2025, eleven months in all. Months that already have
        // their lines are drawn as well; the run must then add nothing and is not a refusal.
        const QDate month = QDate(2024, 4, 1).addMonths(int(m_rng.bounded(11)));
        QString what = QStringLiteral("%1-%2 by %3").arg(month.year()).arg(month.month()).arg(op.code);
        QMap<QString, QList<MLine>> planned;
        for (const MContract &c : m_contracts) {
            // The start is moved back to the first of its month, so a contract that starts on the
            // 15th counts from that month on: addDays(1 - 15) gives the 1st. A month whose first
            // day lies after the end is left out. The operator's region limit narrows the run, it
            // does not refuse it.
            if (c.state != CState::InForce || !op.limit().allows(c.spec.region) || month < c.spec.start.addDays(1 - c.spec.start.day()) ||
                month > c.spec.end)
                continue;
            // A fee that already has its line for the month is passed over, whoever wrote it, so
            // running a month twice leaves one line each.
            for (const auto &[fee, amount] : c.spec.fees)
                if (!hasLine(c.spec.htbh, fee, month.year(), month.month())) {
                    MLine l;
                    l.htbh = c.spec.htbh;
                    l.fylx = fee;
                    l.region = c.spec.region;
                    l.nf = month.year();
                    l.yf = month.month();
                    l.due = Money::fromDouble(amount);
                    l.origin = Origin::Generated;
                    // The day and the fee's amount are kept because clearGeneration() removes a
                    // line only by that day and only while its amount is still the fee's.
                    l.jzrq = m_e.today;
                    l.feeAmount = l.due;
                    planned[c.spec.htbh] << l;
                }
        }
        charges::GenerationForm form{QString::number(month.year()), QString::number(month.month()), kNo};
        if (attempt([&] { charges::generateReceivables(m_e.db, form, generatorOf(op), m_e.today); },
                    op.rights.isEmpty(), &what)) {
            // Goes through the contracts in force even where nothing was planned. adopt() then
            // takes nothing in, and a line the run wrote there in spite of the plan is reported by
            // check().
            for (auto it = m_contracts.cbegin(); it != m_contracts.cend(); ++it)
                if (it->state == CState::InForce)
                    adopt(it.key(), planned.value(it.key()));
        }
        return what;
    }
    QString clearGeneration()
    {
        const Operator &op = anyOperator();
        QString what = QStringLiteral("of %1 by %2").arg(m_e.today.toString(Qt::ISODate), op.code);
        if (attempt(
                [&] {
                    // The run is counted and cleared in one go, so the count is current. Clearing
                    // by a count that has gone stale is what Interleaving::GenerationCollect
                    // tests.
                    const charges::Generator gen = generatorOf(op);
                    charges::clearGeneratedOn(m_e.db, charges::generatedRun(m_e.db, m_e.today, gen.limit()), gen);
                },
                op.rights.isEmpty(),
                    &what)) {
            // Only what the run wrote and nobody touched since goes (nothing received, its amount
            // still the fee's).
            for (auto it = m_lines.begin(); it != m_lines.end();)
                it = it->origin == Origin::Generated && it->jzrq == m_e.today && op.limit().allows(it->region) &&
                             !touched(it.key(), *it) && it->due == it->feeAmount
                         ? m_lines.erase(it)
                         : std::next(it);
        }
        return what;
    }

    // ---- Receipts -----------------------------------------------------------------------------------
    QString print()
    {
        // One time in three a part payment's receipt, if there is a payment. Receipts are printed
        // as the administrator throughout: what they state is tested here, not who may print them.
        const int r = int(m_rng.bounded(3));
        if (r == 0 && !m_payments.isEmpty()) {
            const qint64 k = pickOf(m_payments.keys());
            const MPayment p = m_payments[k];
            QString what = QStringLiteral("part payment receipt of %1").arg(p.zdlsh);
            if (attempt([&] {
                    billing::partPaymentReceipt(m_e.db, m_e.local, billing::partPaymentTable(p.kind), k / 10,
                                                QStringLiteral("zjdy"), m_e.admin.name, m_e.admin.limit());
                },
                        false, &what))
                printed(QStringLiteral("zf_zjdyb"), p.amount, what);
            return what;
        }
        const QString z = anyLine([](const QString &, const MLine &l) {
            return l.origin == Origin::Schedule && (l.fylx == kRentFee || l.fylx == kDepositFee);
        });
        if (z.isEmpty())
            return QStringLiteral("no line");
        // Rent and deposit have separate receipts and print tables. Generated rent lines are not
        // picked until a contract save has made them part of the schedule.
        const MLine &l = m_lines[z];
        const bool deposit = l.fylx == kDepositFee;
        QString what = QStringLiteral("receipt of %1 (%2, %3 received)").arg(z, l.fylx, l.received.toString());
        // A receipt states money received: a line that received nothing has none.
        if (attempt([&] {
                if (deposit)
                    billing::depositReceipt(m_e.db, m_e.local, z, m_e.admin.limit());
                else
                    billing::rentReceipt(m_e.db, m_e.local, z, m_e.admin.limit());
            },
                    l.received <= Money(), &what))
            printed(deposit ? QStringLiteral("zf_yjdyb") : QStringLiteral("zf_zjdyb"), l.received, what);
        return what;
    }
    void printed(const QString &table, Money amount, const QString &what)
    {
        // Reads the print table without a condition, so it expects to find just the receipt made a
        // moment ago and has to be called right after it.
        const Money je = Money::fromDb(scalar(m_e.local, QStringLiteral("select je from %1").arg(table)));
        if (je != amount)
            m_problems << QStringLiteral("[printed totals] %1 prints %2").arg(what, je.toString());
    }

    // ---- Letting and the cashier ----------------------------------------------------------------------
    QStringList unitsLetByLetting() const
    {
        QStringList out;
        for (auto it = m_units.cbegin(); it != m_units.cend(); ++it)
            if (it->lettingTenant != 0)
                out << it.key();
        return out;
    }
    QString let()
    {
        QStringList free;
        for (auto it = m_units.cbegin(); it != m_units.cend(); ++it)
            if (!it->let() && it->region == tvtest::kEastRegion)
                free << it.key();
        if (free.isEmpty())
            return QStringLiteral("no free unit");
        const QString fjbh = pickOf(free);
        const Operator &op = anyOperator();
        // The guest, or the tenant of the east contract, who may rent a second unit.
        const qint64 tenant = m_rng.bounded(2) == 0 ? m_e.guest : m_e.tenant;
        // The upper end is left out, so this gives one to three months, at 1,500 each: two months
        // make 3,000.
        const int months = int(m_rng.bounded(1, 4));
        const Money rent = (1500_yuan).times(months);
        leasing::LettingForm f;
        f.fjbh = fjbh;
        f.fjmc = QStringLiteral("房") + fjbh;
        f.ssqy = tvtest::kEastRegion;
        f.tenantName = tenant == m_e.guest ? QStringLiteral("王五") : QStringLiteral("张三");
        f.tenantId = QString::number(tenant);
        f.start = QStringLiteral("2024-06-10");
        f.count = QString::number(months);
        // The last day let, not the first day free: two months from 10 June 2024 end on 9 August
        // 2024.
        f.end = QDate(2024, 6, 10).addMonths(months).addDays(-1).toString(Qt::ISODate);
        f.expiry = f.end;
        f.rent = rent.toString();
        f.discount = QStringLiteral("0");
        f.received = rent.toString();
        f.electricity = QStringLiteral("0");
        f.water = QStringLiteral("0");
        QString what = QStringLiteral("%1 to %2 for %3 months by %4").arg(fjbh, f.tenantName).arg(months).arg(op.code);
        QString lineid;
        // Saving the letting also stages its rent on the unit's bill and returns that line's id.
        // The model needs it to find the line in both staging tables.
        if (attempt([&] { lineid = leasing::saveLetting(m_e.db, m_e.local, f, {op, m_e.today}); },
                    !may(op, tvtest::kEastRegion), &what)) {
            MUnit &u = m_units[fjbh];
            u.lettingTenant = tenant;
            // The bill starts with the rent, due and received alike. The line has no local iid in
            // the model, so deleteCashierLine() looks it up by its lineid.
            u.staged << MStaged{lineid, 0, rent, rent};
        }
        return what;
    }
    QString cashierLine()
    {
        // Only a unit let by a letting has a cashier bill in the model; units under a contract are
        // charged through their contract's lines.
        const QStringList let = unitsLetByLetting();
        if (let.isEmpty())
            return QStringLiteral("no let unit");
        const QString fjbh = pickOf(let);
        MUnit &u = m_units[fjbh];
        const Operator &op = anyOperator();
        // Whole yuan from 1 to 299, as the upper end is left out. With a quantity of 1 the amount
        // equals the price.
        const Money price = Money::fromCents(100 * qint64(m_rng.bounded(1, 300)));
        leasing::CashierLineForm f;
        f.item = kPropertyFee;
        f.price = price.toString();
        f.quantity = QStringLiteral("1");
        f.amount = price.toString();
        QString what = QStringLiteral("%1 on %2 by %3").arg(price.toString(), fjbh, op.code);
        leasing::StagedLine line;
        if (attempt([&] {
                line = leasing::addCashierLine(m_e.db, m_e.local,
                                               {fjbh, QStringLiteral("房") + fjbh, QString(), u.region, u.lettingTenant},
                                               f, op, m_e.today);
            },
                    !may(op, u.region), &what))
            u.staged << MStaged{line.lineid, line.iid, price, price};
        return what;
    }
    QString deleteCashierLine()
    {
        QStringList withLines;
        for (auto it = m_units.cbegin(); it != m_units.cend(); ++it)
            if (!it->staged.isEmpty())
                withLines << it.key();
        if (withLines.isEmpty())
            return QStringLiteral("no staged line");
        const QString fjbh = pickOf(withLines);
        MUnit &u = m_units[fjbh];
        const int i = int(m_rng.bounded(int(u.staged.size())));
        // The program deletes by the iid of the local table, while the model knows a staged line
        // by its lineid.
        const qint64 iid = scalar(m_e.local, QStringLiteral("select iid from zf_fjsfmxlsb where lineid = :l"),
                                  {{QStringLiteral("l"), u.staged[i].lineid}})
                               .toLongLong();
        const Operator &op = anyOperator();
        QString what = QStringLiteral("%1 of %2 by %3").arg(u.staged[i].ysfje.toString(), fjbh, op.code);
        if (attempt([&] { leasing::deleteStagedLine(m_e.db, m_e.local, iid, op); }, !may(op, u.region), &what))
            u.staged.removeAt(i);
        return what;
    }
    QString settle()
    {
        QStringList withLines;
        for (auto it = m_units.cbegin(); it != m_units.cend(); ++it)
            if (!it->staged.isEmpty())
                withLines << it.key();
        if (withLines.isEmpty())
            return QStringLiteral("no bill");
        const QString fjbh = pickOf(withLines);
        MUnit &u = m_units[fjbh];
        const Operator &op = anyOperator();
        Money due;
        MDocument doc;
        doc.fjbh = fjbh;
        doc.region = u.region;
        // Copied before the bill is settled, because settling empties it both in the program and
        // in the model.
        for (const MStaged &s : u.staged) {
            due += s.ysfje;
            doc.due << s.ysfje;
            doc.received << s.ssje;
        }
        // Now and then a discount off the bill.
        const Money discount =
            m_rng.bounded(3) == 0 && !m_skip.contains(QStringLiteral("discount")) ? std::min(due, 10_yuan) : Money();
        // The discount above is limited to the amount due: 10 off a bill of 7 becomes 7, and the
        // bill receives 0 instead of a negative amount. Its draw is made even when discounts are
        // left out, so a seed keeps its course.
        QString what = QStringLiteral("%1 (%2 lines, %3 less %4) by %5")
                           .arg(fjbh)
                           .arg(u.staged.size())
                           .arg(due.toString(), discount.toString(), op.code);
        leasing::SettlementResult r;
        // The bill's figures are read right before it is settled, and the form states due,
        // discount and the difference.
        if (attempt([&] {
                r = leasing::settleBill(m_e.db, m_e.local, fjbh, leasing::billFigures(m_e.db, m_e.local, fjbh), {due.toString(), discount.toString(), (due - discount).toString()},
                                        op, m_e.today);
            },
                    !may(op, u.region), &what)) {
            u.staged.clear();
            // The lists hold the amounts before the discount, as the stored lines do. The discount
            // is left to the summary, where check() finds it.
            m_documents[documentKey(r.zdlsh, fjbh)] = doc;
            // The receipt of the settled document states what it received.
            const leasing::Receipt receipt = leasing::documentReceipt(m_e.db, r.zdlsh, fjbh, op.code);
            // Compared as text, since the receipt holds the printed amount. Leaving out "print"
            // silences this test too, not only the print action.
            if (receipt.received != (due - discount).toString() && !m_skip.contains(QStringLiteral("print")))
                m_problems << QStringLiteral("[printed totals] receipt of %1 states %2 received, the bill took %3")
                                  .arg(r.zdlsh, receipt.received, (due - discount).toString());
        }
        return what;
    }
    QString voidDocument()
    {
        if (m_documents.isEmpty())
            return QStringLiteral("no document");
        const QString key = pickOf(m_documents.keys());
        const MDocument d = m_documents[key];
        const QString z = key.section(QLatin1Char('|'), 0, 0);
        const Operator &op = anyOperator();
        QString what = QStringLiteral("%1 of %2 by %3").arg(z, d.fjbh, op.code);
        // On success the document leaves the model and the unit's bill stays as it is. Lines put
        // back on the bill, or a line or summary left behind, would therefore be reported.
        if (attempt([&] { leasing::voidDocument(m_e.db, z, d.fjbh, op); }, !may(op, d.region), &what))
            m_documents.remove(key);
        return what;
    }
    QString cancelLetting()
    {
        const QStringList let = unitsLetByLetting();
        if (let.isEmpty())
            return QStringLiteral("no let unit");
        const QString fjbh = pickOf(let);
        const Operator &op = anyOperator();
        QString what = QStringLiteral("%1 by %2").arg(fjbh, op.code);
        // Everything the letting staged goes with it; settled documents stay.
        if (attempt([&] { leasing::cancelLetting(m_e.db, m_e.local, fjbh, op, m_e.today); },
                    !may(op, m_units[fjbh].region, true), &what)) {
            // Clearing the tenant makes the unit free and may move the tenant out, unless a
            // contract or another letting still holds him. Documents already settled stay in
            // m_documents and must still be found in the books.
            m_units[fjbh].lettingTenant = 0;
            m_units[fjbh].staged.clear();
        }
        return what;
    }

    OfficeEstate &m_e;
    // Every random choice comes from here, so a seed stands for a whole run. An additional draw
    // anywhere changes all that follow it.
    QRandomGenerator m_rng;
    QSet<QString> m_skip;
    QStringList m_problems;
    // Ordinary lines by document number. The lines of settled bills are not in here but in the map
    // below, under number and unit.
    QMap<QString, MLine> m_lines;
    QMap<QString, MDocument> m_documents;
    // By paymentKey(), not by the bare iid. The refunds below are in one table and go by their
    // plain iid.
    QMap<qint64, MPayment> m_payments;
    QMap<qint64, MRefund> m_refunds;
    QMap<QString, MContract> m_contracts;
    QMap<QString, MUnit> m_units;
};

// ---- Two seats -----------------------------------------------------------------------------------

// The interleavings where a second seat's write falls between what a first seat read and what
// it saves. Seat A works on the test's connection, seat B on a second one to the same database.
enum class Interleaving {
    CollectPartPayment, // A opens collect, B pays part, A saves
    CollectMarkPaid,    // A opens collect, B marks the line paid on the rent screen, A saves
    CollectCollect,     // A and B open collect, B saves, A saves
    EditPartPayment,    // A opens the line to change its remark, B pays part, A saves
    ContractCollect,    // A opens the contract in the editor, B collects a rent month, A saves
    PartPaymentQuestion, // A pays more than is owed and is asked; meanwhile B pays; A says yes
    RefundQuestion,     // A refunds more than is left and is asked; meanwhile B refunds; A says yes
    ListPartPaymentUnpaid, // A's list shows the line paid; B pays part; A marks it unpaid
    ListPartPaymentDelete, // A's list shows the line; B pays part; A deletes it
    GenerationCollect,  // A counts today's generated lines to clear; B collects one; A clears
};

// Steps of a scenario that may run on either seat: the connection is the first argument. A step
// calls the program and then enters its effect into the model of Office. It does not go through
// attempt(), so a refusal reaches the test as an Error, because these steps are meant to succeed.
class Seats {
public:
    Seats(OfficeEstate &e, Office &office) : m_e(e), m_office(office)
    {
        m_b = e.dm.openSecondSeat(QStringLiteral("seatB"));
        // A seat that would wait for the other's lock gives up soon instead of hanging the test.
        if (e.dm.engine() == QStringLiteral("postgres"))
            exec(m_b, QStringLiteral("set lock_timeout = '3s'"));
        else
            exec(m_b, QStringLiteral("pragma busy_timeout = 3000"));
    }
    ~Seats()
    {
        // The seat leaves before its database is dropped.
        forgetStatements(m_b);
        m_b.close();
        // QSqlDatabase is a handle shared by its copies. Qt warns and leaves the connection's
        // queries unusable if removeDatabase() is called while a copy is still held, so the member
        // is emptied first.
        m_b = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("seatB"));
    }
    QSqlDatabase a() const { return m_e.db; }
    QSqlDatabase b() const { return m_b; }

    // Gives an empty text when there is no such line. Callers that go on to use the number with
    // lines()[...] would otherwise create an empty line in the model.
    QString rentLine(const QString &htbh, int nf, int yf) const
    {
        for (auto it = m_office.lines().cbegin(); it != m_office.lines().cend(); ++it)
            if (it->htbh == htbh && it->fylx == kRentFee && it->nf == nf && it->yf == yf)
                return it.key();
        return QString();
    }
    QString depositLine(const QString &htbh) const
    {
        for (auto it = m_office.lines().cbegin(); it != m_office.lines().cend(); ++it)
            if (it->htbh == htbh && it->fylx == kDepositFee && it->origin == Origin::Schedule)
                return it.key();
        return QString();
    }
    // Steps the scenario takes on a seat as the administrator, kept in the model.
    void collect(const QSqlDatabase &seat, const QString &z, Money received)
    {
        MLine &l = m_office.lines()[z];
        // Both seats share the one local database; only the connection to the main database
        // differs between them.
        saveDialog(seat, openDialog(seat, m_e.local, l.kind(), SaveMode::Collect, z, received, QString()), m_e.admin,
                   m_e.today);
        l.paid = true;
        l.received = received;
    }
    void partPay(const QSqlDatabase &seat, const QString &z, Money a)
    {
        MLine &l = m_office.lines()[z];
        // Questions are answered yes here, unlike in the random run, so a step of the scenario is
        // not stopped by one.
        const qint64 id = billing::addPartPayment(seat, l.kind(), tvtest::shownLine(seat, z), a.toString(),
                                                  QString(), QStringLiteral("2024-06-10"), m_e.admin,
                                                  [](const QString &) { return true; });
        l.received += a;
        m_office.payments()[Office::paymentKey(l.kind(), id)] = {l.kind(), z, a};
    }
    void refund(const QSqlDatabase &seat, const QString &z, Money a)
    {
        MLine &l = m_office.lines()[z];
        const billing::RefundResult r = billing::refundDeposit(
            seat, tvtest::shownLine(seat, z), a.toString(), QString(), QStringLiteral("2024-06-10"), m_e.admin,
            [](const QString &) { return true; }, m_e.today);
        l.refunded += a;
        m_office.lines()[r.refundLine] = refundLineOf(l, a, m_e.today);
        m_office.refunds()[r.refundId] = {z, r.refundLine, a};
    }
    // Marks a line paid on the charge screen: the rest received, as a part payment when the
    // line was collected.
    void markPaid(const QSqlDatabase &seat, const QString &z)
    {
        MLine &l = m_office.lines()[z];
        billing::ChargeFilter filter;
        filter.feeTypes = billing::feeTypesOf(l.kind());
        billing::markPaid(seat, billing::chargeScreenLines(seat, l.kind(), filter, QStringList{z}), m_e.today,
                          m_e.admin);
        // Worked out from the model before it is updated. A line not yet collected is received in
        // full and leaves no payment row.
        const Money rest = l.due - l.received;
        if (l.paid && rest > Money()) {
            // Looks in x_hkb directly, so this step is meant for rent lines; other kinds have
            // their own table.
            const qint64 id = scalar(seat, QStringLiteral("select max(iid) from x_hkb where qkdh = :z"),
                                     {{QStringLiteral("z"), z}})
                                  .toLongLong();
            m_office.payments()[Office::paymentKey(l.kind(), id)] = {l.kind(), z, rest};
        }
        l.paid = true;
        l.received = l.due;
    }
    // A month's rent line deleted and generated again today (a line the run wrote).
    QString generatedRentLine(const QString &htbh, int nf, int yf)
    {
        // The contract save has already written the month's line, so it is deleted first;
        // otherwise the run would pass over the month and there would be nothing to clear.
        const QString old = rentLine(htbh, nf, yf);
        billing::deleteLine(m_e.db, ChargeKind::Rent, old, m_e.admin);
        const MLine was = m_office.lines().take(old);
        charges::generateReceivables(m_e.db, {QString::number(nf), QString::number(yf), kNo},
                                     generatorOf(m_e.admin), m_e.today);
        // Keeps contract, fee, month and region of the old line. The amount is the monthly rent
        // and not the old due, which may have included the balance of the contract's total.
        MLine l = was;
        l.origin = Origin::Generated;
        l.jzrq = m_e.today;
        l.due = Money::fromDouble(m_e.east.monthlyRent());
        l.feeAmount = l.due;
        // Only this line is planned. The other lines of the month exist already, so the run must
        // not write more, and check() would name one that it did.
        m_office.adoptNewLines(htbh, {l});
        return rentLine(htbh, nf, yf);
    }

private:
    OfficeEstate &m_e;
    Office &m_office;
    QSqlDatabase m_b;
};

// Two seats at the same moment: each action runs on its own connection in its own thread,
// both released together. What each seat was told, and whether it did it.
struct RaceOutcome {
    bool done = false;
    QString refusal;
    // The part-payment and refund races return the new row's iid through this field instead, and
    // use it to enter the row into the model.
    int changed = 0; // what a set action reports it changed
};
std::pair<RaceOutcome, RaceOutcome> together(OfficeEstate &e,
                                         const std::function<int(const QSqlDatabase &)> &first,
                                         const std::function<int(const QSqlDatabase &)> &second)
{
    std::pair<RaceOutcome, RaceOutcome> out;
    // ready is counted down once a seat has its connection, and go is opened when both have it.
    // Without the two latches the time to start a thread and connect would often let the first
    // seat finish before the second begins.
    std::latch ready(2), go(1);
    auto seat = [&](const QString &name, const std::function<int(const QSqlDatabase &)> &action, RaceOutcome &r) {
        {
            // Opened within the thread, because Qt allows a connection to be used only in the
            // thread that created it. The surrounding block ends the handle's life before
            // removeDatabase() is called.
            QSqlDatabase db = e.dm.openSecondSeat(name);
            ready.count_down();
            go.wait();
            try {
                r.changed = action(db);
                r.done = true;
            } catch (const Error &err) {
                r.refusal = err.message().isEmpty() ? QStringLiteral("(cancelled)") : err.message();
            } catch (const std::exception &err) {
                // An exception that left the thread's function would end the whole program, so
                // other errors are also turned into a text the test can report.
                r.refusal = QString::fromUtf8(err.what());
            }
            forgetStatements(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    // Each thread writes its own half of the result, and nobody reads it before both are joined,
    // so no lock is needed.
    std::thread a(seat, QStringLiteral("raceA"), std::cref(first), std::ref(out.first));
    std::thread b(seat, QStringLiteral("raceB"), std::cref(second), std::ref(out.second));
    // The order matters: go may open only after both seats have reported, or one of them could
    // start alone.
    ready.wait();
    go.count_down();
    a.join();
    b.join();
    return out;
}

enum class Race {
    PartPayments,    // both seats pay the whole rest of a line
    Refunds,         // both seats refund 3,000 of a 5,000 deposit
    MarkPaid,        // both seats mark a part-paid line paid
    UnpaidPartPayment, // one marks a line unpaid, the other pays part of it
    DeletePartPayment, // one deletes a line, the other pays part of it
    ContractCollect, // one saves the contract, the other collects one of its lines
};

QList<quint32> seeds()
{
    bool ok = false;
    // Unset or not a number leaves ok false, and the three fixed seeds run.
    const quint32 one = qEnvironmentVariable("TENVORA_OFFICE_SEED").toUInt(&ok);
    if (ok)
        return {one};
    return {1, 2, 3};
}

int steps()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TENVORA_OFFICE_STEPS", &ok);
    // Zero, a negative number or text that is no number falls back to 60 steps, so a mistyped
    // variable cannot turn the test into an empty one.
    return ok && n > 0 ? n : 60;
}

} // namespace

// The office opens with both contracts signed by the administrator; what went wrong, if anything.
QString openOffice(Office &office, OfficeEstate &e)
{
    office.signContract(e.east.htbh);
    office.signContract(e.west.htbh);
    // Holds the problems of both signings, since only step() clears them. A test must not go on
    // from a faulty start, as each later finding would only repeat this one.
    const QStringList problems = office.actionProblems() + office.check();
    return problems.isEmpty() ? QString()
                              : QStringLiteral("signing the contracts:\n") + problems.join(QLatin1Char('\n'));
}

// Each test function runs once for every engine row and every row of its own data, and each time
// builds its own estate and model, so no run depends on the books another one left.
class TestOffice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void init() { tvtest::loginAs(QStringLiteral("admin")); }

    void theBooksHoldWhateverTheOfficeDoes_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 s : seeds())
            QTest::addRow("seed %u", s) << s;
    }
    void theBooksHoldWhateverTheOfficeDoes()
    {
        QFETCH(quint32, seed);
        OfficeEstate e;
        Office office(e, seed);
        const QString opening = openOffice(office, e);
        if (!opening.isEmpty())
            QFAIL(qPrintable(opening));
        QStringList done;
        const int n = steps();
        const bool trace = qEnvironmentVariableIsSet("TENVORA_OFFICE_TRACE");
        for (int i = 0; i < n; ++i) {
            const QString what = office.step();
            done << what;
            if (trace)
                qInfo("%d %s", i, qPrintable(what));
            // The whole of the books is checked after each step and the run stops at the first
            // problem. From there on the model and the books no longer agree, and later findings
            // would say nothing new.
            const QStringList problems = office.actionProblems() + office.check();
            if (!problems.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1 (TENVORA_OFFICE_SEED=%1 replays it), step %2: %3\n%4\n"
                                                "the steps before:\n  %5")
                                     .arg(seed)
                                     .arg(i)
                                     .arg(what, problems.join(QLatin1Char('\n')),
                                          done.mid(std::max(0, int(done.size()) - 12), int(done.size()) - 1)
                                              .join(QStringLiteral("\n  ")))));
        }
    }

    void twoSeatsKeepEachOthersWork_data()
    {
        QTest::addColumn<int>("interleaving");
        QTest::addRow("collect | part payment | collect saves") << int(Interleaving::CollectPartPayment);
        QTest::addRow("collect | mark paid | collect saves") << int(Interleaving::CollectMarkPaid);
        QTest::addRow("collect | collect saves | collect saves") << int(Interleaving::CollectCollect);
        QTest::addRow("remark edit | part payment | edit saves") << int(Interleaving::EditPartPayment);
        QTest::addRow("contract editor | collect | contract saves") << int(Interleaving::ContractCollect);
        QTest::addRow("part payment asks | part payment | yes") << int(Interleaving::PartPaymentQuestion);
        QTest::addRow("refund asks | refund | yes") << int(Interleaving::RefundQuestion);
        QTest::addRow("query list | part payment | mark unpaid") << int(Interleaving::ListPartPaymentUnpaid);
        QTest::addRow("query list | part payment | delete line") << int(Interleaving::ListPartPaymentDelete);
        QTest::addRow("clear generation counts | collect | clear") << int(Interleaving::GenerationCollect);
    }
    // Seat A reads, seat B writes, seat A saves: A's save is refused, or it keeps B's change
    // (what A changed applied to what B left); the books hold either way.
    void twoSeatsKeepEachOthersWork()
    {
        QFETCH(int, interleaving);
        OfficeEstate e;
        // The seed plays no part here: the steps are fixed and the model is only used to keep the
        // account.
        Office office(e, 1);
        const QString opening = openOffice(office, e);
        if (!opening.isEmpty())
            QFAIL(qPrintable(opening));
        Seats seats(e, office);
        const QString htbh = e.east.htbh;
        const QString z = seats.rentLine(htbh, 2024, 6);
        QVERIFY(!z.isEmpty());
        // A reference into the model, so that the steps and the accepted functions change the line
        // itself. It ends with the line, which is why a case that removes the line does so last.
        MLine &line = office.lines()[z];

        // A's save: which outcomes are right, and what an accepted save must leave.
        bool mayRefuse = true, mayAccept = true;
        // save runs after its case has been left. It must hold copies of what is local to the
        // case, such as the open dialog, while the variables of the test may be taken by
        // reference. accepted does nothing unless a case says what A's save has to leave.
        std::function<void()> save, accepted = [] {};
        try {
        switch (Interleaving(interleaving)) {
        case Interleaving::CollectPartPayment: {
            seats.collect(seats.a(), z, 5000_yuan);
            const OpenDialog d = openDialog(seats.a(), e.local, ChargeKind::Rent, SaveMode::Collect, z, 6000_yuan, {});
            seats.partPay(seats.b(), z, 300_yuan);
            save = [&, d] { saveDialog(seats.a(), d, e.admin, e.today); };
            // The line had 5,000 of 9,999 when A opened it, and A typed 6,000, so A's change is
            // 1,000 more. With B's payment of 300 the line must end at 6,300; the 6,000 of A's
            // form would lose the payment.
            accepted = [&] { line.received += 1000_yuan; };
            break;
        }
        case Interleaving::CollectMarkPaid: {
            seats.collect(seats.a(), z, 5000_yuan);
            const OpenDialog d = openDialog(seats.a(), e.local, ChargeKind::Rent, SaveMode::Collect, z, 6000_yuan, {});
            // The line was collected with 5,000, so the mark writes the remaining 4,999 as a part
            // payment. A's dialog still believes that 4,999 is open.
            seats.markPaid(seats.b(), z);
            save = [&, d] { saveDialog(seats.a(), d, e.admin, e.today); };
            accepted = [&] { line.received += 1000_yuan; };
            break;
        }
        case Interleaving::CollectCollect: {
            seats.collect(seats.a(), z, 5000_yuan);
            const OpenDialog d = openDialog(seats.a(), e.local, ChargeKind::Rent, SaveMode::Collect, z, 6000_yuan, {});
            // Opened before either seat saves, so both dialogs start from the same 5,000. B's save
            // comes from what it read, not from what A is about to do.
            const OpenDialog other =
                openDialog(seats.b(), e.local, ChargeKind::Rent, SaveMode::Collect, z, 7000_yuan, {});
            saveDialog(seats.b(), other, e.admin, e.today);
            line.received = 7000_yuan;
            save = [&, d] { saveDialog(seats.a(), d, e.admin, e.today); };
            // A raised 5,000 to 6,000. On top of B's 7,000 that makes 8,000, if the save is
            // accepted at all.
            accepted = [&] { line.received += 1000_yuan; };
            break;
        }
        case Interleaving::EditPartPayment: {
            seats.collect(seats.a(), z, 5000_yuan);
            const OpenDialog d = openDialog(seats.a(), e.local, ChargeKind::Rent, SaveMode::Edit, z, std::nullopt,
                                            QStringLiteral("已电话联系"));
            // Nothing is set for an accepted save: a remark is not in the model, so the line has
            // to keep the 5,300 that B's payment left.
            seats.partPay(seats.b(), z, 300_yuan);
            save = [&, d] { saveDialog(seats.a(), d, e.admin, e.today); };
            break;
        }
        case Interleaving::ContractCollect: {
            // Shared, because the save runs after this block has ended and the context takes a
            // plain pointer to it. The copy in the lambda keeps it alive until then; the staged
            // units are copied for the same reason.
            auto read = std::make_shared<RowVersion>();
            QVERIFY(leasing::stageStoredContract(seats.a(), e.local, e.east.djh, read.get()).has_value());
            const QList<leasing::StagedUnit> units = leasing::stagedUnits(e.local);
            const QString july = seats.rentLine(htbh, 2024, 7);
            // July is collected in full while A has the contract open. A's save may be refused, or
            // it must leave that month collected and its amount untouched.
            seats.collect(seats.b(), july, 9999_yuan);
            save = [&, units, read] {
                leasing::ContractForm f = e.formOf(e.east);
                leasing::SaveContext ctx = e.contextOf(e.admin, false);
                ctx.read = read.get();
                leasing::saveContract(seats.a(), f, units, {}, ctx);
            };
            break;
        }
        case Interleaving::PartPaymentQuestion: {
            seats.collect(seats.a(), z, 5000_yuan);
            // A pays 5,000 of the 4,999 owed and is asked; B's payment of 1,000 comes meanwhile:
            // the answer was given to a question that no longer holds.
            mayAccept = false;
            // B's payment runs inside A's question, so it falls between what A was asked about and
            // what A writes. If A's call kept a lock while asking, B would run into its
            // three-second limit.
            save = [&] {
                billing::addPartPayment(seats.a(), ChargeKind::Rent, tvtest::shownLine(seats.a(), z),
                                        QStringLiteral("5000"), QString(), QStringLiteral("2024-06-10"),
                                        e.admin, [&](const QString &) {
                                            seats.partPay(seats.b(), z, 1000_yuan);
                                            return true;
                                        });
            };
            accepted = [&] { line.received += 5000_yuan; };
            break;
        }
        case Interleaving::RefundQuestion: {
            const QString deposit = seats.depositLine(htbh);
            seats.collect(seats.a(), deposit, 5000_yuan);
            mayAccept = false;
            // 5,100 is more than the 5,000 deposit, so A is asked. Meanwhile B refunds all of it,
            // and a yes from A must not pay out any more.
            save = [&, deposit] {
                billing::refundDeposit(
                    seats.a(), tvtest::shownLine(seats.a(), deposit), QStringLiteral("5100"), QString(),
                    QStringLiteral("2024-06-10"), e.admin,
                    [&](const QString &) {
                        seats.refund(seats.b(), deposit, 5000_yuan);
                        return true;
                    },
                    e.today);
            };
            break;
        }
        case Interleaving::ListPartPaymentUnpaid: {
            seats.collect(seats.a(), z, 5000_yuan);
            // The iid is all that A's list needs to act on the line later. It is read before B
            // pays, so A decides on a line without part payments.
            const qint64 iid = lineId(seats.a(), z);
            seats.partPay(seats.b(), z, 300_yuan);
            mayAccept = false; // a line with part payments is never marked unpaid
            save = [&, iid] { queries::markLinesUnpaid(seats.a(), oneLine(iid), e.admin); };
            break;
        }
        case Interleaving::ListPartPaymentDelete: {
            seats.collect(seats.a(), z, 5000_yuan);
            const qint64 iid = lineId(seats.a(), z);
            seats.partPay(seats.b(), z, 300_yuan);
            save = [&, iid] { queries::deleteChargeLine(seats.a(), iid, e.admin); };
            // The delete may go through: then the line and B's payment have to leave the books
            // together, since a payment without its line would be dangling.
            accepted = [&] {
                office.lines().remove(z);
                for (auto it = office.payments().begin(); it != office.payments().end();)
                    it = it->zdlsh == z ? office.payments().erase(it) : std::next(it);
            };
            break;
        }
        case Interleaving::GenerationCollect: {
            const QString g = seats.generatedRentLine(htbh, 2024, 8);
            QVERIFY(!g.isEmpty());
            // What the question showed A: one line written by today's run, and that one clearable.
            // The two checks make sure the scenario really starts from there.
            const charges::GenerationRun shown = charges::generatedRun(seats.a(), e.today, e.admin.limit());
            QCOMPARE(shown.lines, 1);
            QCOMPARE(shown.clearable, 1);
            seats.collect(seats.b(), g, 9999_yuan);
            // The question said one line would go; it was collected since: nothing is deleted.
            save = [&, shown] { charges::clearGeneratedOn(seats.a(), shown, generatorOf(e.admin)); };
            mayAccept = false;
            break;
        }
        }
        } catch (const Error &err) {
            // An Error up to here comes from preparing the scenario, not from the save it is
            // about, so it must not be counted as a refusal.
            QFAIL(qPrintable(QStringLiteral("the seats' steps before seat A saves were refused: ") + err.message()));
        }

        QString refusal;
        const bool done = office.runs(save, &refusal);
        QStringList problems;
        if (done && !mayAccept)
            problems << QStringLiteral("[two seats] seat A's save went through over seat B's change; it must be refused");
        if (!done && !mayRefuse)
            problems << QStringLiteral("[two seats] seat A's save was refused: ") + refusal;
        // After a refusal the model holds B's change and nothing of A's, so check() also finds a
        // refused save that left something behind.
        if (done)
            accepted();
        problems += office.actionProblems();
        problems += office.check();
        if (!problems.isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 (seat A's save %2):\n%3")
                                 .arg(QString::fromUtf8(QTest::currentDataTag()),
                                      done ? QStringLiteral("went through") : QStringLiteral("was refused: ") + refusal,
                                      problems.join(QLatin1Char('\n')))));
    }

    void twoSeatsAtOnce_data()
    {
        QTest::addColumn<int>("race");
        QTest::addRow("part payment of the rest | the same") << int(Race::PartPayments);
        QTest::addRow("refund of 3,000 of 5,000 | the same") << int(Race::Refunds);
        QTest::addRow("mark paid | mark paid") << int(Race::MarkPaid);
        QTest::addRow("mark unpaid | part payment") << int(Race::UnpaidPartPayment);
        QTest::addRow("delete line | part payment") << int(Race::DeletePartPayment);
        QTest::addRow("contract save | collect") << int(Race::ContractCollect);
    }
    // Both seats act at the same moment, a few rounds: the books end as one seat after the other
    // would have left them, and a seat that had to give way is told so in plain words.
    void twoSeatsAtOnce()
    {
        QFETCH(int, race);
        OfficeEstate e;
        Office office(e, 1);
        const QString opening = openOffice(office, e);
        if (!opening.isEmpty())
            QFAIL(qPrintable(opening));
        QStringList problems;
        Seats seats(e, office);
        const QString htbh = e.east.htbh;
        const Operator &op = e.admin;
        // Returns an empty text when the refusal is in the program's words, and a problem when the
        // database's own message about a lock or an error came through to the seat.
        auto plain = [](const RaceOutcome &r) {
            return r.refusal.contains(QStringLiteral("deadlock"), Qt::CaseInsensitive) ||
                           r.refusal.contains(QStringLiteral("ERROR")) ||
                           r.refusal.contains(QStringLiteral("database is locked"))
                       ? QStringLiteral("[two seats] a seat was shown the database's own words: ") + r.refusal
                       : QString();
        };
        // Each round takes another month, April to June 2024, so a round starts on a rent line the
        // earlier ones did not race for. The first round with a problem ends the test.
        for (int round = 0; round < 3 && problems.isEmpty(); ++round) {
            const int month = 4 + round;
            const QString z = seats.rentLine(htbh, 2024, month);
            MLine &line = office.lines()[z];
            std::pair<RaceOutcome, RaceOutcome> r;
            try {
                switch (Race(race)) {
                case Race::PartPayments: {
                    seats.collect(e.db, z, 5000_yuan);
                    // With 5,000 of 9,999 collected, 4,999 is the whole rest. The seat that comes
                    // second asks for more than is owed, answers no and is refused, so exactly one
                    // payment may go through. The returned iid names it in the model.
                    auto pay = [&](const QSqlDatabase &db) {
                        return int(billing::addPartPayment(
                            db, ChargeKind::Rent, tvtest::shownLine(db, z), QStringLiteral("4999"), QString(),
                            QStringLiteral("2024-06-10"), op, [](const QString &) { return false; }));
                    };
                    r = together(e, pay, pay);
                    for (const RaceOutcome *o : {&r.first, &r.second})
                        if (o->done) {
                            line.received += 4999_yuan;
                            office.payments()[Office::paymentKey(ChargeKind::Rent, o->changed)] = {ChargeKind::Rent, z,
                                                                                                    4999_yuan};
                        }
                    if (r.first.done == r.second.done)
                        problems << QStringLiteral("[two seats] %1 of the two payments of the whole rest went through")
                                        .arg(r.first.done ? 2 : 0);
                    break;
                }
                case Race::Refunds: {
                    const QString deposit = seats.depositLine(htbh);
                    // A contract has one deposit, so all rounds share it. It is collected once,
                    // and each round takes its refunds back at the end.
                    if (round == 0)
                        seats.collect(e.db, deposit, 5000_yuan);
                    // Two refunds of 3,000 would make 6,000 of a 5,000 deposit. The second finds
                    // 2,000 open, is asked and declines.
                    auto refund = [&](const QSqlDatabase &db) {
                        return int(billing::refundDeposit(
                                       db, tvtest::shownLine(db, deposit), QStringLiteral("3000"), QString(),
                                       QStringLiteral("2024-06-10"), op,
                                       [](const QString &) { return false; }, e.today)
                                       .refundId);
                    };
                    r = together(e, refund, refund);
                    for (const RaceOutcome *o : {&r.first, &r.second})
                        if (o->done) {
                            // The race hands back the refund's iid only, so the number of its
                            // negative line is read from the refund row.
                            const QString negative =
                                scalar(e.db, QStringLiteral("select yjbh from zf_yjtkb where iid = :i"),
                                       {{QStringLiteral("i"), o->changed}})
                                    .toString();
                            office.lines()[deposit].refunded += 3000_yuan;
                            office.lines()[negative] = refundLineOf(office.lines()[deposit], 3000_yuan, e.today);
                            office.refunds()[o->changed] = {deposit, negative, 3000_yuan};
                        }
                    if (r.first.done == r.second.done)
                        problems << QStringLiteral("[two seats] %1 of the two refunds of 3,000 of 5,000 went through")
                                        .arg(r.first.done ? 2 : 0);
                    // The deposit back to whole for the next round.
                    for (auto it = office.refunds().begin(); it != office.refunds().end();) {
                        // Goes by the model's refunds, and undoes them in the program and the
                        // model alike. The check at the end of the round therefore sees the
                        // deposit without refunds.
                        billing::deleteRefund(e.db, it.key(), op);
                        office.lines()[deposit].refunded -= it->amount;
                        office.lines().remove(it->line);
                        it = office.refunds().erase(it);
                    }
                    break;
                }
                case Race::MarkPaid: {
                    seats.collect(e.db, z, 5000_yuan);
                    auto mark = [&](const QSqlDatabase &db) {
                        billing::ChargeFilter f;
                        f.feeTypes = billing::feeTypesOf(ChargeKind::Rent);
                        return billing::markPaid(db, billing::chargeScreenLines(db, ChargeKind::Rent, f, QStringList{z}),
                                                 e.today, op);
                    };
                    r = together(e, mark, mark);
                    const int changed = r.first.changed + r.second.changed;
                    // At least one mark went through, so the model gets one payment of 4,999,
                    // whose row is the lowest iid on the line. If both seats had written one,
                    // check() would find a row too many.
                    if (changed > 0) {
                        const qint64 id = scalar(e.db, QStringLiteral("select min(iid) from x_hkb where qkdh = :z"),
                                                 {{QStringLiteral("z"), z}})
                                              .toLongLong();
                        office.payments()[Office::paymentKey(ChargeKind::Rent, id)] = {ChargeKind::Rent, z, 4999_yuan};
                        line.received = line.due;
                    }
                    if (changed != 1)
                        problems << QStringLiteral("[two seats] the line was marked paid %1 times").arg(changed);
                    // The seat that came second found nothing owed and was told so.
                    const RaceOutcome &later = r.first.changed == 1 ? r.second : r.first;
                    if (later.refusal != billing::kLinesPaidUpMessage)
                        problems << QStringLiteral("[two seats] the second mark was told \"%1\"").arg(later.refusal);
                    break;
                }
                case Race::UnpaidPartPayment: {
                    seats.collect(e.db, z, 5000_yuan);
                    const qint64 iid = lineId(e.db, z);
                    r = together(
                        e,
                        [&](const QSqlDatabase &db) {
                            return queries::markLinesUnpaid(db, oneLine(iid), op);
                        },
                        [&](const QSqlDatabase &db) {
                            return int(billing::addPartPayment(db, ChargeKind::Rent, tvtest::shownLine(db, z),
                                                               QStringLiteral("300"), QString(),
                                                               QStringLiteral("2024-06-10"), op));
                        });
                    // The two exclude each other in either order: a line marked unpaid takes no
                    // part payment, and a line with a part payment is not marked unpaid. So one of
                    // them has to go through, and only one.
                    if (r.first.done) {
                        line.paid = false;
                        line.received = Money();
                    }
                    if (r.second.done) {
                        line.received += 300_yuan;
                        office.payments()[Office::paymentKey(ChargeKind::Rent, r.second.changed)] = {ChargeKind::Rent,
                                                                                                      z, 300_yuan};
                    }
                    if (r.first.done == r.second.done)
                        problems << QStringLiteral("[two seats] marking unpaid and a part payment: %1 went through")
                                        .arg(r.first.done ? QStringLiteral("both") : QStringLiteral("neither"));
                    break;
                }
                case Race::DeletePartPayment: {
                    seats.collect(e.db, z, 5000_yuan);
                    const qint64 iid = lineId(e.db, z);
                    r = together(
                        e,
                        [&](const QSqlDatabase &db) {
                            queries::deleteChargeLine(db, iid, op);
                            return 1;
                        },
                        [&](const QSqlDatabase &db) {
                            return int(billing::addPartPayment(db, ChargeKind::Rent, tvtest::shownLine(db, z),
                                                               QStringLiteral("300"), QString(),
                                                               QStringLiteral("2024-06-10"), op));
                        });
                    // Both may succeed here, if the payment came first and the delete took it
                    // along. The payment is entered before the line is removed, for line refers to
                    // an entry that is gone after that.
                    if (r.second.done) {
                        line.received += 300_yuan;
                        office.payments()[Office::paymentKey(ChargeKind::Rent, r.second.changed)] = {ChargeKind::Rent,
                                                                                                      z, 300_yuan};
                    }
                    if (r.first.done) {
                        office.lines().remove(z);
                        for (auto it = office.payments().begin(); it != office.payments().end();)
                            it = it->zdlsh == z ? office.payments().erase(it) : std::next(it);
                    }
                    break;
                }
                case Race::ContractCollect: {
                    RowVersion read;
                    QVERIFY(leasing::stageStoredContract(e.db, e.local, e.east.djh, &read).has_value());
                    const QList<leasing::StagedUnit> units = leasing::stagedUnits(e.local);
                    // Opened here and not in the thread: the dialog is a widget, which belongs to
                    // the main thread, and the local connection was opened there too. The same
                    // goes for the staged units above. Only the two saves race.
                    const OpenDialog d = openDialog(e.db, e.local, ChargeKind::Rent, SaveMode::Collect, z, 9999_yuan, {});
                    r = together(
                        e,
                        [&](const QSqlDatabase &db) {
                            leasing::ContractForm f = e.formOf(e.east);
                            leasing::SaveContext ctx = e.contextOf(op, false);
                            ctx.read = &read;
                            leasing::saveContract(db, f, units, {}, ctx);
                            return 1;
                        },
                        [&](const QSqlDatabase &db) {
                            saveDialog(db, d, op, e.today);
                            return 1;
                        });
                    // The contract is saved as it was, so the model changes only through the
                    // collect. Both seats may succeed, and the collected month must stay collected
                    // whichever came first.
                    if (r.second.done) {
                        line.paid = true;
                        line.received = 9999_yuan;
                    }
                    break;
                }
                }
            } catch (const Error &err) {
                QFAIL(qPrintable(QStringLiteral("round %1: a step between the races was refused: %2")
                                     .arg(round)
                                     .arg(err.message())));
            }
            // Looked at in all races, also for a seat that was rightly refused: giving way is
            // fine, but the seat must be told so by the program.
            for (const RaceOutcome *o : {&r.first, &r.second})
                if (!plain(*o).isEmpty())
                    problems << plain(*o);
            problems += office.actionProblems();
            problems += office.check();
            // Put in front so that the report opens with the round and with what became of both
            // seats, without which the findings are hard to read.
            if (!problems.isEmpty())
                problems.prepend(QStringLiteral("round %1 (%2-%3): first seat %4, second seat %5")
                                     .arg(round)
                                     .arg(2024)
                                     .arg(month)
                                     .arg(r.first.done ? QStringLiteral("did it")
                                                       : QStringLiteral("was refused: ") + r.first.refusal,
                                          r.second.done ? QStringLiteral("did it")
                                                        : QStringLiteral("was refused: ") + r.second.refusal));
        }
        if (!problems.isEmpty())
            QFAIL(qPrintable(QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(": ") +
                             problems.join(QLatin1Char('\n'))));
    }
};

// The variant with an application object is needed, because openDialog() builds real dialogs.
QTEST_MAIN(TestOffice)
#include "tst_office.moc"
