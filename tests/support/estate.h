#pragma once
// The test estate and the one way tests make money state: every unit, tenant, contract,
// receivable line, collection, part payment, refund and generation below goes through the
// program's own data functions, as the screens call them, so a test sees what an operator's
// work leaves behind (a paid line made by hand once hid a contract save that billed it again).
//
//   Estate        region "东区" with the free units A-101 (10 alarm days) and A-102, the tenant
//                 张三, the administrator, the contract form and unit staging of the editor;
//   OfficeEstate  adds "西区", more units and tenants, three operators and two contracts to sign;
//   free functions: the line of a contract's fee and period, a line entered at its charge
//                 screen, collected whole or in part, a deposit refunded, a month generated.
//
// A test that needs a row no data function can write (older data, a damaged row) writes it
// with SQL beside a comment saying why.
#include "support/amounts.h"
#include "support/testdb.h"

#include "billing/data/chargestore.h"
#include "charges/data/generation.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "leasing/data/contractdata.h"
#include "leasing/data/contractmgmt.h"
#include "leasing/data/letting.h"
#include "registry/data/regiondata.h"
#include "registry/data/tenant.h"
#include "registry/data/unitdata.h"

#include <QCryptographicHash>
#include <QDate>
#include <QImage>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTest>
#include <deque>
#include <optional>
#include <utility>

namespace tvtest {

inline const QString kEast = QStringLiteral("东区");
inline const QString kWest = QStringLiteral("西区");
inline const QString &kRegion = kEast;
inline const QString &kEastRegion = kEast;
inline const QString &kWestRegion = kWest;

// The day the charge screens' work below is done on.
inline const QDate kCollectDay(2024, 3, 1);

// The administrator, every right and region.
inline tv::Operator admin()
{
    tv::Operator o;
    o.code = QStringLiteral("admin");
    o.name = QStringLiteral("管理员");
    o.id = QStringLiteral("001");
    o.region = tv::kAllRegions;
    o.rights = {tv::kRightAll};
    return o;
}

inline tv::billing::Confirm answerYes()
{
    return [](const QString &) { return true; };
}

// Every row of the tables a contract save writes or reads, as one text.
inline QString contractTablesDigest(const QSqlDatabase &db)
{
    QString out;
    for (const char *t : {"zf_htb", "zf_htfjbr", "zf_htfjb", "zf_fjb", "zf_ydb", "zf_fkxxb", "zf_myysb",
                          "zf_fjsfmxb", "zf_fjsfhzb", "zf_xjb"}) {
        tv::Query q(db, QStringLiteral("select * from %1 order by iid").arg(QString::fromLatin1(t)));
        q.exec();
        out += QString::fromLatin1(t) + QLatin1Char('\n');
        while (q.next()) {
            const QSqlRecord r = q.raw().record();
            for (int i = 0; i < r.count(); ++i)
                out += r.value(i).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

// ---- Charge lines -----------------------------------------------------------------------------

// The line of a contract's fee and period; empty when there is none.
inline QString lineOf(const QSqlDatabase &db, const QString &htbh, const QString &fee, int nf, int yf)
{
    return tv::scalar(
               db,
               QStringLiteral("select zdlsh from zf_fjsfmxb where htbh = :h and fylx = :f and nf = :nf "
                              "and yf = :yf order by iid limit 1"),
               {{QStringLiteral("h"), htbh},
                {QStringLiteral("f"), fee},
                {QStringLiteral("nf"), nf},
                {QStringLiteral("yf"), yf}})
        .toString();
}

// The stored line as a list hands it to a dialog that acts on it (only its number when none).
inline tv::billing::LineVersion shownLine(const QSqlDatabase &db, const QString &zdlsh)
{
    if (const auto line = tv::billing::chargeLine(db, zdlsh))
        return tv::billing::lineVersion(*line);
    tv::billing::LineVersion none;
    none.zdlsh = zdlsh;
    return none;
}

// The stored line as the collect dialog holds it when it opens (an empty form when none).
inline tv::billing::ChargeForm formOf(const QSqlDatabase &db, const QString &zdlsh)
{
    tv::Query q(db, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z"),
                {{QStringLiteral("z"), zdlsh}});
    q.exec();
    tv::billing::ChargeForm f;
    if (!q.next())
        return f;
    const auto text = [&](const char *c) { return q.str(QString::fromLatin1(c)); };
    const auto day = [&](const char *c) { return tv::formatDate(q.date(QString::fromLatin1(c))); };
    const auto amount = [&](const char *c) { return tv::Money::fromDb(q.value(QString::fromLatin1(c))).toString(); };
    f.zdlsh = zdlsh;
    f.nf = text("nf");
    f.yf = text("yf");
    f.jzrq = day("jzrq");
    f.htbh = text("htbh");
    f.fkxm = text("fkxm");
    f.sjhm = text("sjhm");
    f.fkiid = text("fkiid");
    f.ksrq = day("ksrq");
    f.jsrq = day("jsrq");
    f.ysfje = amount("ysfje");
    f.ssje = amount("ssje");
    f.wsje = amount("wsje");
    f.skfs = QStringLiteral("现金");
    f.sfsk = text("sfsk");
    f.sfrq = day("sfrq");
    f.skr = QStringLiteral("管理员");
    f.bzsm = text("bzsm");
    f.ssqy = text("ssqy");
    f.fylx = text("fylx");
    return f;
}

// The charge screens' kind of a fee type.
inline tv::billing::ChargeKind kindOf(const QString &fee)
{
    using tv::billing::ChargeKind;
    for (ChargeKind k : {ChargeKind::Rent, ChargeKind::Deposit, ChargeKind::Property, ChargeKind::Utility})
        if (tv::billing::isFeeOf(k, fee))
            return k;
    return ChargeKind::Other;
}

// Collects a line through the charge store: `received` of it, marked paid; a remark given
// replaces the stored one.
inline void collect(const QSqlDatabase &db, tv::billing::ChargeKind kind, const QString &zdlsh,
                    tv::Money received, const QString &remark = QString(), const tv::Operator &op = admin())
{
    const tv::billing::LineVersion read = shownLine(db, zdlsh);
    tv::billing::ChargeForm f = formOf(db, zdlsh);
    QVERIFY(!f.zdlsh.isEmpty());
    const tv::Money due = tv::Money::parse(f.ysfje);
    f.ssje = received.toString();
    f.wsje = (due - received).toString();
    f.sfsk = QStringLiteral("是");
    f.sfrq = QStringLiteral("2024-03-20");
    if (!remark.isEmpty())
        f.bzsm = remark;
    tv::billing::saveCharge(db, kind, tv::billing::SaveMode::Collect, read, f, op, answerYes(), kCollectDay);
}
inline void collect(const QSqlDatabase &db, tv::billing::ChargeKind kind, const QString &zdlsh, double received,
                    const QString &remark = QString(), const tv::Operator &op = admin())
{
    collect(db, kind, zdlsh, tv::Money::fromDouble(received), remark, op);
}

// Collects the whole of a contract's line of a fee and period, with a remark of its own.
inline void pay(const QSqlDatabase &db, const QString &htbh, const QString &fee, int nf, int yf)
{
    const QString z = lineOf(db, htbh, fee, nf, yf);
    QVERIFY2(!z.isEmpty(), qPrintable(fee));
    const tv::Money due = amount(
        tv::scalar(db, QStringLiteral("select ysfje from zf_fjsfmxb where zdlsh = :z"), {{QStringLiteral("z"), z}}));
    collect(db, kindOf(fee), z, due, QStringLiteral("已收%1月").arg(yf));
}

// A line entered at the charge screen of its fee's kind. An "其它" line is entered under its
// item name (`fee`) as the other-charge screen does.
struct LineSpec {
    QString htbh = {};
    QString fee = QStringLiteral("租金");
    int year = 2024, month = 3;
    double due = 0;
    double received = 0; // collected at once (paid); none: the line is owed
    QString region = kEast;
    QString tenant = QStringLiteral("张三");
    QString mobile = {};
    QDate entered = {};                               // the entry date; the first of the month when not given
    QDate today = kCollectDay;                        // the day of the work (its document number)
    std::optional<tv::billing::ChargeKind> kind = {}; // the screen; the fee's own when not given
};

inline QString enterLine(const QSqlDatabase &db, const LineSpec &l, const tv::Operator &op = admin())
{
    tv::billing::ChargeForm f;
    const QDate first(l.year, l.month, 1);
    f.fylx = l.fee;
    f.nf = QString::number(l.year);
    f.yf = QString::number(l.month);
    f.jzrq = tv::formatDate(l.entered.isValid() ? l.entered : first);
    f.htbh = l.htbh;
    f.fkxm = l.tenant;
    f.sjhm = l.mobile;
    f.ksrq = tv::formatDate(first);
    f.jsrq = tv::formatDate(QDate(l.year, l.month, 28));
    f.scdbsl = QStringLiteral("0");
    f.bcdbsl = tv::formatDecimal(l.due);
    f.syfs = QStringLiteral("1");
    f.sl = tv::formatDecimal(l.due);
    f.dj = QStringLiteral("1");
    f.ysfje = amountText(l.due);
    f.ssje = amountText(l.received);
    f.wsje = (tv::Money::fromDouble(l.due) - tv::Money::fromDouble(l.received)).toString();
    f.skfs = QStringLiteral("现金");
    f.sfsk = l.received != 0 ? QStringLiteral("是") : QStringLiteral("否");
    if (l.received != 0)
        f.sfrq = QStringLiteral("2024-03-20");
    f.bzsm = l.fee;
    f.ssqy = l.region;
    return tv::billing::saveCharge(db, l.kind.value_or(kindOf(l.fee)), f, op, answerYes(), l.today).zdlsh;
}

// A line of a contract for a month of 2024 entered at the charge screen of its kind: `due`,
// of which `received` collected at once (none: the line is owed); entered on 2024-03-01.
// Returns its number.
inline QString enterLine(const QSqlDatabase &db, tv::billing::ChargeKind kind, const QString &htbh,
                         const QString &fee, int month, double due, double received)
{
    return enterLine(db, LineSpec{.htbh = htbh,
                                  .fee = fee,
                                  .month = month,
                                  .due = due,
                                  .received = received,
                                  .entered = kCollectDay,
                                  .kind = kind});
}

// A part payment on a collected line, as the part-payment dialog records it.
inline qint64 payPart(const QSqlDatabase &db, const QString &zdlsh, double amount,
                      const QDate &day = QDate(2024, 3, 25), const tv::Operator &op = admin())
{
    const QString fee = tv::scalar(db, QStringLiteral("select fylx from zf_fjsfmxb where zdlsh = :z"),
                                   {{QStringLiteral("z"), zdlsh}})
                            .toString();
    return tv::billing::addPartPayment(db, kindOf(fee), shownLine(db, zdlsh), amountText(amount),
                                       QStringLiteral("还款"), tv::formatDate(day), op, answerYes());
}

// Part of a collected deposit refunded, as the refund dialog records it.
inline tv::billing::RefundResult refund(const QSqlDatabase &db, const QString &depositZdlsh, double amount,
                                        const QDate &day = QDate(2024, 3, 22),
                                        const tv::Operator &op = admin())
{
    return tv::billing::refundDeposit(db, shownLine(db, depositZdlsh), amountText(amount), {},
                                      tv::formatDate(day), op, answerYes(), kCollectDay);
}

// The month's receivables generated from the contracts' fee lines, as the generation screen
// runs it.
inline tv::charges::GenerationResult generate(const QSqlDatabase &db, int year, int month, bool paid = false,
                                              const QDate &today = kCollectDay,
                                              const tv::Operator &op = admin())
{
    return tv::charges::generateReceivables(
        db,
        {QString::number(year), QString::number(month), paid ? QStringLiteral("是") : QStringLiteral("否")},
        op, today);
}

// A stored contract as its editor reads it when it opens now (its row, fee lines, units and
// attachments): what an editor opened just now carries to its fee-line writes and its save.
inline tv::RowVersion openedContract(const QSqlDatabase &db, const QString &djh)
{
    return tv::readRowVersion(db, tv::EditedRow::Contract, djh);
}

// A fee line entered under a contract in the editor (its monthly amount and cycle in months),
// typed as the clerk would: the amount with its cents, never cut to six digits. The editor was
// opened just now.
inline void addFeeLine(const QSqlDatabase &db, const QString &djh, const QString &htbh, const QString &name,
                       double amount, int cycle = 1, const QString &start = QStringLiteral("2024-03-15"),
                       const QString &end = QStringLiteral("2025-03-14"), const tv::Operator &op = admin())
{
    tv::leasing::FeeLine l = tv::leasing::checkFeeLine(name, tv::Money::fromDouble(amount).toFixed(), QString::number(cycle),
                                                       start, end, QString());
    l.djh = djh;
    l.htbh = htbh;
    tv::RowVersion read = openedContract(db, djh);
    tv::leasing::saveFeeLine(db, l, op, &read);
}

// A meter reading of a unit taken at its cashier and settled at once: `current` less
// `previous` at `price`, of the year and month given (none: left empty). Returns the
// document's number.
inline QString settleReading(const QSqlDatabase &db, const QSqlDatabase &local,
                             const tv::leasing::CashierUnit &unit, const QString &utility, double previous,
                             double current, double price, int year = 0, int month = 0,
                             const QDate &today = kCollectDay, const tv::Operator &op = admin())
{
    tv::leasing::CashierLineForm f;
    f.item = utility;
    f.metered = true;
    f.previous = tv::formatDecimal(previous);
    f.current = tv::formatDecimal(current);
    f.usage = tv::formatDecimal(current - previous);
    f.price = tv::formatDecimal(price);
    const QString amount = tv::Money::product(price, {current - previous}).toString();
    f.amount = amount;
    if (year)
        f.nf = QString::number(year);
    if (month)
        f.yf = QString::number(month);
    tv::leasing::addCashierLine(db, local, unit, f, op, today);
    return tv::leasing::settleBill(db, local, unit.fjbh, tv::leasing::billFigures(db, local, unit.fjbh), {amount, QStringLiteral("0"), amount}, op, today)
        .zdlsh;
}

// The open receivables of a contract as "fee year-month start end amount unpaid cycle", in
// period order.
inline QStringList openLines(const QSqlDatabase &db, const QString &htbh)
{
    QStringList out;
    tv::Query q(
        db,
        QStringLiteral("select fylx, nf, yf, ksrq, jsrq, ysfje, wsje, zqyf from zf_fjsfmxb where htbh = :h "
                       "and sfsk = '否' order by fylx, nf, yf"),
        {{QStringLiteral("h"), htbh}});
    q.exec();
    while (q.next())
        out << QStringLiteral("%1 %2-%3 %4 %5 %6 %7 %8")
                   .arg(q.str(QStringLiteral("fylx")))
                   .arg(q.toInt(QStringLiteral("nf")))
                   .arg(q.toInt(QStringLiteral("yf")))
                   .arg(q.date(QStringLiteral("ksrq")).toString(Qt::ISODate),
                        q.date(QStringLiteral("jsrq")).toString(Qt::ISODate))
                   .arg(tv::Money::fromDb(q.value(QStringLiteral("ysfje"))).toString(),
                        tv::Money::fromDb(q.value(QStringLiteral("wsje"))).toString())
                   .arg(q.str(QStringLiteral("zqyf")));
    return out;
}

// ---- Contracts ----------------------------------------------------------------------------------

// Stages registered units (by number) as the editor does and returns the staging.
inline QList<tv::leasing::StagedUnit> stageUnits(const QSqlDatabase &db, const QSqlDatabase &local,
                                                 const QStringList &numbers, const QString &djh = QString(),
                                                 const QString &htbh = QString())
{
    tv::leasing::clearStaging(local);
    for (const QString &n : numbers) {
        tv::Query q(db, QStringLiteral("select * from zf_fjb where fjbh = :b"), {{QStringLiteral("b"), n}});
        q.exec();
        if (q.next())
            tv::leasing::stageUnit(local, q.raw().record(), djh, htbh);
    }
    return tv::leasing::stagedUnits(local);
}

// A contract on registered units saved as the editor saves it (a monthly cycle, no deposit,
// the total as the first year's rent), in the state given, that leaves no receivable line:
// the save wants a fee line, so one month of rent is entered, saved with the contract and
// then deleted in the editor, which takes its open line with it. For fixtures whose every
// line is one the test enters itself. Its tenant must be registered.
inline void saveContractWithoutLines(const QSqlDatabase &db, const QSqlDatabase &local, const QString &djh,
                                     const QString &htbh, const QString &region, qint64 tenant,
                                     const QString &tenantName, const QStringList &units,
                                     const QString &state = QStringLiteral("生效"), double total = 12000,
                                     const QDate &start = QDate(2024, 1, 1),
                                     const QDate &end = QDate(2024, 12, 31), const tv::Operator &op = admin())
{
    addFeeLine(db, djh, htbh, tv::leasing::kRent, total, 1, tv::formatDate(start),
               tv::formatDate(start.addMonths(1).addDays(-1)), op);
    tv::leasing::ContractForm f;
    f.djh = djh;
    f.htbh = htbh;
    f.drq = tv::formatDate(start);
    f.khbh = QString::number(tenant);
    f.khxm = tenantName;
    f.khdh = QStringLiteral("13800000000");
    f.yfs = QString::number((end.year() - start.year()) * 12 + end.month() - start.month() + 1);
    f.ksrq = tv::formatDate(start);
    f.jsrq = tv::formatDate(end);
    f.zje[0] = amountText(total);
    f.yjje = QStringLiteral("0");
    f.zqyf = QStringLiteral("1");
    f.ssqy = region;
    f.htzt = state;
    tv::leasing::computeAmounts(f, 0, true, start);
    tv::leasing::SaveContext ctx;
    ctx.op = op;
    ctx.today = start;
    tv::leasing::saveContract(db, f, stageUnits(db, local, units, djh, htbh), {}, ctx);
    tv::RowVersion read = openedContract(db, djh);
    for (const tv::leasing::FeeLine &l : tv::leasing::feeLines(db, djh))
        tv::leasing::deleteFeeLine(db, l.iid, htbh, op, &read);
    QCOMPARE(tv::scalar(db, QStringLiteral("select count(*) from zf_fjsfmxb where htbh = :h"),
                        {{QStringLiteral("h"), htbh}})
                 .toInt(),
             0);
}

// ---- The estate -------------------------------------------------------------------------------

struct Estate {
    TestDataModule dm;
    QSqlDatabase db = dm.db();
    QSqlDatabase local = dm.local();
    int eastNode = 0;
    qint64 tenant = 0;

    Estate()
    {
        eastNode = tv::addRegionNode(db, 0, kEast, admin());
        addUnit(QStringLiteral("A-101"), 10);
        addUnit(QStringLiteral("A-102"), 0);
        tenant = addTenant(QStringLiteral("张三"), QStringLiteral("13800000000"), kEast);
    }

    // A free unit of 50 m² on the region's node, registered as the unit screen does.
    qint64 addUnit(const QString &fjbh, int bjts, int node = 0)
    {
        tv::UnitFields f;
        f.fjbh = fjbh;
        f.fjmc = QStringLiteral("房") + fjbh;
        f.fjmj = QStringLiteral("50");
        f.bjts = QString::number(bjts);
        return tv::insertUnit(db, f, node ? node : eastNode, admin());
    }

    qint64 addTenant(const QString &name, const QString &mobile, const QString &region)
    {
        tv::registry::Tenant t;
        t.fkxm = name;
        t.sjhm = mobile;
        t.ssqy = region;
        return tv::registry::insertTenant(db, t, QByteArray(), admin(), QDate(2024, 3, 1));
    }

    // A year from 2024-03-15, first-year rent 120000, deposit 5000, monthly cycle.
    tv::leasing::ContractForm form(const QString &djh = QStringLiteral("HT240301001001"),
                                   const QString &htbh = QStringLiteral("HT240301001001")) const
    {
        tv::leasing::ContractForm f;
        f.djh = djh;
        f.htbh = htbh;
        f.drq = QStringLiteral("2024-03-01");
        f.khbh = QString::number(tenant);
        f.khxm = QStringLiteral("张三");
        f.khdh = QStringLiteral("13800000000");
        f.yfs = QStringLiteral("12");
        f.ksrq = QStringLiteral("2024-03-15");
        f.jsrq = QStringLiteral("2025-03-14");
        f.zje[0] = QStringLiteral("120000");
        f.yjje = QStringLiteral("5000");
        f.zqyf = QStringLiteral("1");
        f.ssqy = kEast;
        f.bzsm = QStringLiteral("合同备注");
        tv::leasing::computeAmounts(f, 0, true); // as the editor shows it
        return f;
    }

    // A fee line entered under a contract in the editor.
    void addFee(const QString &djh, const QString &htbh, const QString &name, double je, int cycle = 1,
                const QString &start = QStringLiteral("2024-03-15"),
                const QString &end = QStringLiteral("2025-03-14"))
    {
        addFeeLine(db, djh, htbh, name, je, cycle, start, end);
    }

    // Stages the units (by number) as the editor does and returns the staging.
    QList<tv::leasing::StagedUnit> stage(const QStringList &numbers, const QString &djh = QString(),
                                         const QString &htbh = QString())
    {
        return stageUnits(db, local, numbers, djh, htbh);
    }

    static tv::Operator op() { return admin(); }

    // The save context of the editor; an edit's editor opened just now on the contract of the
    // internal number (the form's by default), its version kept by the estate.
    tv::leasing::SaveContext context(bool newMode = true, bool inspections = false,
                                     const QString &djh = QStringLiteral("HT240301001001")) const
    {
        tv::leasing::SaveContext c;
        c.newMode = newMode;
        c.planInspections = inspections;
        c.op = op();
        c.today = QDate(2024, 3, 1);
        if (!newMode) {
            opened.push_back(openedContract(db, djh));
            c.read = &opened.back();
        }
        return c;
    }
    mutable std::deque<tv::RowVersion> opened; // what the editors of context() read

    // Saves the form as the editor does; an edit from an editor opened just now.
    tv::leasing::SaveResult save(tv::leasing::ContractForm &f, const QStringList &units, bool newMode = true,
                                 bool inspections = false,
                                 const QList<tv::leasing::Attachment> &attachments = {})
    {
        return tv::leasing::saveContract(db, f, stage(units, f.djh, f.htbh), attachments,
                                         context(newMode, inspections, f.djh));
    }

    // A contract signed as the editor saves it: its fee lines first (`fees`: name, monthly
    // amount; the rent first), then the form on the units. Its receivable schedule is written.
    void sign(const QString &number, const QStringList &units,
              const QList<std::pair<QString, double>> &fees = {{QStringLiteral("租金"), 10000}})
    {
        for (const auto &[name, amount] : fees)
            addFee(number, number, name, amount);
        tv::leasing::ContractForm f = form(number, number);
        save(f, units);
    }

    // A contract (rent 10000 a month) saved on, then saved again without A-102.
    void saveThenTakeOutA102(const QString &number)
    {
        sign(number, {QStringLiteral("A-101"), QStringLiteral("A-102")});
        tv::leasing::ContractForm edit = form(number, number);
        save(edit, {QStringLiteral("A-101")}, false);
    }

    // A contract on with rent (10000 a month) and property-fee (300 every
    // three months) lines, its inspection plan with March inspected, an attachment saved with
    // it and one stored with the number alone, as older data holds them.
    void saveContractWithRecords(const QString &number)
    {
        addFee(number, number, QStringLiteral("租金"), 10000);
        addFee(number, number, QStringLiteral("物业管理费"), 300, 3);
        tv::leasing::Attachment a;
        a.wjm = QStringLiteral("扫描件");
        a.kzm = QStringLiteral(".pdf");
        a.tp = QByteArray("%PDF-1.4", 8);
        tv::leasing::ContractForm f = form(number, number);
        save(f, {QStringLiteral("A-101"), QStringLiteral("A-102")}, true, true, {a});
        // The inspection screen's mark (no money): the month inspected.
        tv::exec(db, QStringLiteral("update zf_xjb set sfxj = '是' where djh = :d and nf = 2024 and yf = 3"),
                 {{QStringLiteral("d"), number}});
        tv::leasing::Attachment loose = a;
        loose.htbh = number;
        tv::leasing::addContractAttachment(db, loose, op());
    }

    int count(const QString &sql, const tv::Params &ps = {}) const { return tv::scalar(db, sql, ps).toInt(); }

    // Whether a tenant is moved in ("是" / "否").
    QString tenantState(qint64 id) const
    {
        return tv::scalar(db, QStringLiteral("select sfrz from zf_fkxxb where iid = :i"),
                          {{QStringLiteral("i"), id}})
            .toString();
    }
};

// A contract as the office signs it: the editor's fields that matter to money and the fee
// lines entered below them ("租金" is the rent line the schedule walks).
struct ContractSpec {
    QString djh, htbh, region;
    qint64 tenant = 0;
    QString tenantName, phone;
    QStringList units;
    QDate signing, start, end;
    double total = 0;                       // contract rent total (合同总金额)
    double deposit = 0;                     // 押金金额
    QList<std::pair<QString, double>> fees; // monthly fee lines, the rent first
    double monthlyRent() const { return fees.isEmpty() ? 0 : fees.first().second; }
};

// One small estate for tests that use the screens together: two regions ("东区", "西区") on
// the region tree, their units, tenants, three operators (the administrator, a collector
// limited to "东区" and an operator without rights) and two contracts ready to be signed.
struct OfficeEstate : Estate {
    tv::Operator admin, eastClerk, noRights;
    int westNode = 0;
    qint64 westTenant = 0; // 李四, tenant of the west contract
    qint64 guest = 0;      // 王五, who takes a unit by letting
    ContractSpec east, west;
    QDate today{2024, 6, 10}; // the office's working day: every action's date

    OfficeEstate()
    {
        admin = operatorOf(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("001"),
                           tv::kAllRegions, {tv::kRightAll});
        eastClerk =
            operatorOf(QStringLiteral("dq01"), QStringLiteral("东区收费员"), QStringLiteral("002"), kEast,
                       {tv::kRightAdd, tv::kRightEdit, tv::kRightEndContract, tv::kRightPaidState});
        noRights = operatorOf(QStringLiteral("ck01"), QStringLiteral("查询员"), QStringLiteral("003"),
                              tv::kAllRegions, {});

        westNode = tv::addRegionNode(db, 0, kWest, admin);
        addRegistryUnit(QStringLiteral("A-103"), eastNode, QStringLiteral("1500"));
        addRegistryUnit(QStringLiteral("B-201"), westNode, QStringLiteral("2000"));
        westTenant = addTenant(QStringLiteral("李四"), QStringLiteral("13900000001"), kWest);
        guest = addTenant(QStringLiteral("王五"), QStringLiteral("13900000002"), kEast);

        // 120,000 over a year at 9,999 a month: the last open month takes the difference.
        east = ContractSpec{.djh = QStringLiteral("HT240301001001"),
                            .htbh = QStringLiteral("HT-E1"),
                            .region = kEast,
                            .tenant = tenant,
                            .tenantName = QStringLiteral("张三"),
                            .phone = QStringLiteral("13800000000"),
                            .units = {QStringLiteral("A-101")},
                            .signing = QDate(2024, 3, 1),
                            .start = QDate(2024, 3, 15),
                            .end = QDate(2025, 3, 14),
                            .total = 120000,
                            .deposit = 5000,
                            .fees = {{tv::leasing::kRent, 9999}}};
        west = ContractSpec{.djh = QStringLiteral("HT240301001002"),
                            .htbh = QStringLiteral("HT-W1"),
                            .region = kWest,
                            .tenant = westTenant,
                            .tenantName = QStringLiteral("李四"),
                            .phone = QStringLiteral("13900000001"),
                            .units = {QStringLiteral("B-201")},
                            .signing = QDate(2024, 3, 20),
                            .start = QDate(2024, 4, 1),
                            .end = QDate(2025, 3, 31),
                            .total = 72000,
                            .deposit = 3000,
                            .fees = {{tv::leasing::kRent, 6000}, {QStringLiteral("物业管理费"), 800}}};
    }

    static tv::Operator operatorOf(const QString &code, const QString &name, const QString &id,
                                   const QString &region, const QStringList &rights)
    {
        tv::Operator op;
        op.code = code;
        op.name = name;
        op.id = id;
        op.region = region;
        op.rights = rights;
        return op;
    }

    qint64 addRegistryUnit(const QString &fjbh, int node, const QString &monthPrice)
    {
        tv::UnitFields f;
        f.fjbh = fjbh;
        f.fjmc = QStringLiteral("房") + fjbh;
        f.fjmj = QStringLiteral("60");
        f.bjts = QStringLiteral("5");
        f.yzjg = monthPrice;
        f.rzjg = QStringLiteral("60");
        f.nzjg = QStringLiteral("18000");
        f.mpfwyf = QStringLiteral("8");
        return tv::insertUnit(db, f, node, admin);
    }

    // The editor's form of a contract as typed (the amount calculation run as the editor does).
    tv::leasing::ContractForm formOf(const ContractSpec &c) const
    {
        tv::leasing::ContractForm f = form(c.djh, c.htbh);
        f.drq = c.signing.toString(Qt::ISODate);
        f.khbh = QString::number(c.tenant);
        f.khxm = c.tenantName;
        f.khdh = c.phone;
        f.ksrq = c.start.toString(Qt::ISODate);
        f.jsrq = c.end.toString(Qt::ISODate);
        f.yfs = QString::number((c.end.year() - c.start.year()) * 12 + c.end.month() - c.start.month() + 1);
        f.zje = {};
        f.zje[0] = amountText(c.total);
        f.yjje = amountText(c.deposit);
        f.ssqy = c.region;
        tv::leasing::computeAmounts(f, 0, true, today);
        return f;
    }

    // The fee lines entered under the contract before its first save.
    void enterFees(const ContractSpec &c)
    {
        for (const auto &[name, amount] : c.fees)
            addFee(c.djh, c.htbh, name, amount, 1, c.start.toString(Qt::ISODate),
                   c.end.toString(Qt::ISODate));
    }

    // The save context of an operator.
    tv::leasing::SaveContext contextOf(const tv::Operator &op, bool newMode) const
    {
        tv::leasing::SaveContext ctx;
        ctx.newMode = newMode;
        ctx.op = op;
        ctx.today = today;
        return ctx;
    }
};

} // namespace tvtest
