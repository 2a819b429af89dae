#include "billing/data/chargesave.h"

#include "billing/data/chargelines.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"

#include <cmath>

namespace tv::billing {

namespace {

QString nonEmptyOrZero(const QString &t)
{
    return t.trimmed().isEmpty() ? QStringLiteral("0") : t;
}

// The captions of the dialogs' fields, per kind, as their refusals name them.
struct Captions {
    QString sl = QStringLiteral("面积"), ysfje = QStringLiteral("应收金额"),
            ksrq = QStringLiteral("租金开始日期"), jsrq = QStringLiteral("租金终止日期"),
            jzrq = QStringLiteral("填单日期");
};

Captions captionsOf(const ChargeKindInfo &k)
{
    Captions c;
    if (!k.receivedTyped())
        c.ysfje = QStringLiteral("收款金额");
    if (k.priced() || k.wholeAmount) {
        c.ksrq = QStringLiteral("开始日期");
        c.jsrq = QStringLiteral("终止日期");
        c.jzrq = QStringLiteral("登记日期");
    }
    if (k.metered) {
        c.ysfje = QStringLiteral("收款金额");
        c.sl = QStringLiteral("用量");
    }
    return c;
}

// The dialog's fields converted and checked, in the order the dialog shows them; the questions
// of the form asked.
CheckedForm checkForm(const ChargeKindInfo &k, SaveMode mode, const ChargeForm &in, const Confirm &confirm)
{
    const Captions cap = captionsOf(k);
    const bool property = k.priced();
    const bool utility = k.metered;
    const bool other = k.wholeAmount;
    const bool collect = mode == SaveMode::Collect;
    const auto empty = [](const QString &t) { return t.trimmed().isEmpty(); };
    const auto require = [&](const QString &text, const QString &message, const QString &field) {
        if (empty(text))
            throw FieldError(message, field);
    };
    if (utility)
        require(in.fylx, QStringLiteral("费用类型不能为空！"), QStringLiteral("fylx"));
    require(in.nf, QStringLiteral("费用年份不能为空！"), QStringLiteral("nf"));
    require(in.yf, QStringLiteral("费用月份不能为空！"), QStringLiteral("yf"));
    if (property || other)
        require(in.sfsk, QStringLiteral("是否收款不能为空！"), QStringLiteral("sfsk"));
    if (other && in.sfsk.trimmed() != kYes && in.sfsk.trimmed() != kNo)
        throw FieldError(QStringLiteral("是否收款只能选“是”或“否”！"), QStringLiteral("sfsk"));
    if (mode != SaveMode::New)
        require(in.zdlsh, QStringLiteral("单据编号不能为空！"), QStringLiteral("zdlsh"));
    require(in.jzrq, QStringLiteral("填单日期不能为空！"), QStringLiteral("jzrq"));
    require(in.htbh, QStringLiteral("合同编号不能为空！"), QStringLiteral("htbh"));
    require(in.fkxm, QStringLiteral("用户姓名不能为空！"), QStringLiteral("fkxm"));
    // Collecting keeps the period as stored: a generated line that never had period dates is
    // collected without them (the dialog shows them locked).
    if ((utility || other) && !collect) {
        require(in.ksrq, QStringLiteral("开始日期不能为空！"), QStringLiteral("ksrq"));
        require(in.jsrq, QStringLiteral("终止日期不能为空！"), QStringLiteral("jsrq"));
    }
    require(in.skfs, QStringLiteral("收款方式不能为空！"), QStringLiteral("skfs"));
    if (property && !utility)
        require(in.fylx, QStringLiteral("费用类型不能为空！"), QStringLiteral("fylx"));
    require(in.ssqy, QStringLiteral("所属区域不能为空！"), QStringLiteral("ssqy"));
    if (in.ssqy.trimmed() == kAllRegions)
        throw FieldError(QStringLiteral("所属区域不能为：管理所有区域！"), QStringLiteral("ssqy"));
    if (!property && !other)
        require(in.sfsk, QStringLiteral("是否收款不能为空！"), QStringLiteral("sfsk"));
    if ((property || other) && in.sfsk.trimmed() == kYes)
        require(in.sfrq, QStringLiteral("收费日期不能为空！"), QStringLiteral("sfrq"));
    if (utility && !k.feeTypes.contains(in.fylx.trimmed()))
        throw FieldError(QStringLiteral("费用类型不是水电气的费用类型！"), QStringLiteral("fylx"));
    if (other)
        require(in.ysfje, QStringLiteral("%1不能为空！").arg(cap.ysfje), QStringLiteral("ysfje"));

    // Every value converted before anything is written.
    CheckedForm c;
    c.nf = int(integerOf(in.nf, QStringLiteral("费用年份"), QStringLiteral("nf")));
    c.yf = int(integerOf(in.yf, QStringLiteral("费用月份"), QStringLiteral("yf")));
    if (c.yf < 1 || c.yf > 12)
        throw FieldError(QStringLiteral("费用月份不是有效的月份！"), QStringLiteral("yf"));
    c.jzrq = dateOf(in.jzrq, cap.jzrq, QStringLiteral("jzrq"));
    c.sfrq = dateOf(in.sfrq, QStringLiteral("收费日期"), QStringLiteral("sfrq"));
    c.fkiid = integerOf(in.fkiid, QStringLiteral("用户编号"), QStringLiteral("fkiid"));
    c.ysfje = moneyOf(nonEmptyOrZero(in.ysfje), cap.ysfje, QStringLiteral("ysfje"));
    if (!k.receivedTyped() && c.ysfje < Money())
        throw FieldError(QStringLiteral("%1不能小于0！").arg(cap.ysfje), QStringLiteral("ysfje"));
    if (!k.refunds) {
        c.ksrq = dateOf(in.ksrq, cap.ksrq, QStringLiteral("ksrq"));
        c.jsrq = dateOf(in.jsrq, cap.jsrq, QStringLiteral("jsrq"));
    }
    const bool received = k.receivedTyped();
    if (received) {
        c.ssje = moneyOf(nonEmptyOrZero(in.ssje), QStringLiteral("实收金额"), QStringLiteral("ssje"));
        if (c.ssje < Money())
            throw FieldError(QStringLiteral("实收金额不能小于0！"), QStringLiteral("ssje"));
    }
    if (property) {
        c.sl = amountOf(nonEmptyOrZero(in.sl), cap.sl, QStringLiteral("sl"));
        c.dj = amountOf(nonEmptyOrZero(in.dj), QStringLiteral("单价"), QStringLiteral("dj"));
    }
    if (property && !utility) {
        c.syfs = amountOf(in.syfs.trimmed().isEmpty() ? QStringLiteral("1") : in.syfs,
                          QStringLiteral("收费月份数量"), QStringLiteral("syfs"));
        // Collecting leaves the months as stored (a generated line has none).
        if (!collect && (c.syfs < 1 || c.syfs != std::floor(c.syfs)))
            throw FieldError(QStringLiteral("收费月份数量必须是大于0的整数！"), QStringLiteral("syfs"));
    }
    if (utility) {
        c.scdbsl = amountOf(nonEmptyOrZero(in.scdbsl), QStringLiteral("起始读数"), QStringLiteral("scdbsl"));
        c.bcdbsl = amountOf(nonEmptyOrZero(in.bcdbsl), QStringLiteral("止读数"), QStringLiteral("bcdbsl"));
        c.bl = amountOf(in.bl.trimmed().isEmpty() ? QStringLiteral("1") : in.bl, QStringLiteral("倍率"),
                        QStringLiteral("bl"));
        // A meter that ran back (changed or turned over) is possible, but rarely meant.
        if (!collect && c.bcdbsl < c.scdbsl &&
            !ask(confirm, QStringLiteral("止读数小于起始读数，您确定还要保存吗？")))
            throw Cancelled();
    }
    if (received) {
        if (!c.ssje.isZero() && in.sfsk.trimmed() == kNo)
            throw FieldError(QStringLiteral("实收金额不为0，是否收款请选“是”"), QStringLiteral("sfsk"));
        if (c.ssje.isZero() && in.sfsk.trimmed() == kYes &&
            !ask(confirm, QStringLiteral("实收金额为0，您确定还要保存吗？")))
            throw Cancelled(); // abandoned by the operator: nothing to show
        if (c.ssje > c.ysfje && c.ysfje >= Money() &&
            !ask(confirm, QStringLiteral("实收金额大于应收金额，您确定还要保存吗？")))
            throw Cancelled();
    }
    // A line that is not collected is owed: nothing received, the whole amount unpaid. The
    // unpaid amount is never taken as typed: it is what is due less what was received.
    if (in.sfsk.trimmed() == kNo) {
        c.ssje = Money();
        c.wsje = c.ysfje;
    } else if (!received) {
        c.ssje = c.ysfje;
        c.wsje = Money();
    } else {
        c.wsje = c.ysfje - c.ssje;
    }
    return c;
}

// What is recorded on the stored line must still fit the form: its refunds keep it collected,
// and it receives at least what was paid on it in parts.
void checkAgainstStored(const ChargeKindInfo &k, const CheckedCharge &c, int refunds, Money paidInParts)
{
    if (k.refunds && refunds > 0 && c.form.sfsk.trimmed() != kYes)
        throw FieldError(QStringLiteral("存在退押金记录，是否收款只能为“是”！"), QStringLiteral("sfsk"));
    if (paidInParts > Money() && c.values.ssje < paidInParts)
        throw FieldError(
            QStringLiteral("实收金额少于本单据已还款金额%1，不能保存！").arg(paidInParts.toString()),
            QStringLiteral("ssje"));
}

// Rent collected up to a day moves the contract's units forward to it; a fee by area with an
// end moves the contract's next period.
bool movesUnits(const ChargeKindInfo &k, const CheckedCharge &c)
{
    return k.rentPeriod && c.form.sfsk.trimmed() == kYes && c.values.jsrq.isValid();
}

bool movesPeriod(const ChargeKindInfo &k, const CheckedCharge &c)
{
    return k.byArea && c.values.jsrq.isValid();
}

} // namespace

CheckedCharge checkChargeSave(const QSqlDatabase &db, ChargeKind kind, SaveMode mode, const LineVersion *read,
                              const ChargeForm &form, const Operator &op, const Confirm &confirm)
{
    // Entering and collecting record money: the right to add. Changing a stored document: the
    // right to edit.
    op.require(mode == SaveMode::Edit ? kRightEdit : kRightAdd);
    const ChargeKindInfo &k = kindInfo(kind);

    CheckedCharge out;
    out.kind = kind;
    out.mode = mode;
    if (read)
        out.read = *read;
    ChargeForm &in = out.form;
    in = form;
    in.zdlsh = in.zdlsh.trimmed();
    in.htbh = in.htbh.trimmed();
    // What is stored now, read without a lock for the checks and questions; the plan reads it
    // again under the lock and refuses when it changed.
    Money paidInParts;
    if (mode != SaveMode::New) {
        if (in.zdlsh.isEmpty())
            throw FieldError(QStringLiteral("单据编号不能为空！"), QStringLiteral("zdlsh"));
        const StoredLine stored = requireLine(db, kind, in.zdlsh);
        op.requireRegion(stored.ssqy);
        if (k.refunds && isRefundLine(db, in.zdlsh))
            throw Error(kRefundLineOnly);
        // Nothing is asked or checked on a line that is no longer what the dialog showed.
        if (stored.version != out.read)
            throw Error(kLineChangedMessage);
        out.refunds = k.refunds ? refundCount(db, in.zdlsh) : 0;
        out.refunded = stored.ytyjje;
        paidInParts = partPaymentSum(db, kind, in.zdlsh);
        if (mode == SaveMode::Collect) {
            // Collecting changes only how and when the money came in.
            in.nf = QString::number(stored.nf);
            in.yf = QString::number(stored.yf);
            in.htbh = stored.htbh;
            in.fkxm = stored.fkxm;
            in.sjhm = stored.sjhm;
            in.ysfje = stored.ysfje.toString();
            in.fylx = stored.fylx;
            if (!k.rentPeriod) { // a rent period stays the collector's to correct
                in.ksrq = formatDate(stored.ksrq);
                in.jsrq = formatDate(stored.jsrq);
            }
            in.syfs = formatDecimal(stored.syfs);
            in.sl = formatDecimal(stored.sl);
            in.dj = formatDecimal(stored.dj);
            in.scdbsl = formatDecimal(stored.scdbsl);
            in.bcdbsl = formatDecimal(stored.bcdbsl);
            in.bl = formatDecimal(stored.bl);
        }
        // A deposit with refunds keeps its amount.
        if (out.refunds > 0)
            in.ysfje = stored.ysfje.toString();
    }
    if (!op.limit().allows(in.ssqy.trimmed()))
        throw FieldError(kNotYourRegionMessage, QStringLiteral("ssqy"));
    // The contract charged must be the operator's too, not only the region typed.
    if (mode != SaveMode::Collect) {
        const QString contractRegion = readContract(db, in.htbh).ssqy;
        if (!contractRegion.isEmpty())
            op.requireRegion(contractRegion);
    }

    out.values = checkForm(k, mode, in, confirm);
    checkAgainstStored(k, out, out.refunds, paidInParts);
    return out;
}

void lockChargeSave(const QSqlDatabase &db, const CheckedCharge &c)
{
    const ChargeKindInfo &k = kindInfo(c.kind);
    // One lock order: the contract's units, the contract, then the line and its summary.
    const Params contract{{QStringLiteral("h"), c.form.htbh}};
    if (movesUnits(k, c))
        lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("htbh = :h"), contract);
    if (movesPeriod(k, c))
        lockRows(db, QStringLiteral("zf_htb"), QStringLiteral("htbh = :h"), contract);
    if (c.mode != SaveMode::New)
        lockDocuments(db, {c.form.zdlsh});
}

ChargeSavePlan planChargeSave(const QSqlDatabase &db, const CheckedCharge &c, const Operator &op)
{
    const ChargeKindInfo &k = kindInfo(c.kind);
    const ChargeForm &in = c.form;
    const CheckedForm &v = c.values;
    const bool deposit = k.refunds;
    const bool metered = k.metered;
    const bool byArea = k.byArea;
    const bool keepsInvoice = k.rentPeriod;

    ChargeSavePlan p;
    p.kind = c.kind;
    p.mode = c.mode;
    const Contract contract = readContract(db, in.htbh);
    ChargeLineValues &line = p.line;
    line.htbh = in.htbh;
    line.sgdh = keepsInvoice ? in.sgdh : QString(QLatin1String(""));
    line.fkxm = in.fkxm;
    line.ksrq = v.ksrq;
    line.jsrq = v.jsrq;
    line.skfs = in.skfs;
    line.skr = in.skr;
    line.czy = op.code;
    line.sl = (byArea || metered) ? v.sl : 1.0;
    if (byArea || metered)
        line.dj = v.dj;
    line.ysfje = v.ysfje;
    line.ssje = v.ssje;
    line.wsje = v.wsje;
    line.ssqy = in.ssqy.trimmed();
    line.sjhm = in.sjhm;
    line.fjbh = contract.fjbh;
    line.fjmc = contract.fjmc;
    line.jzrq = v.jzrq;
    line.fkiid = v.fkiid;
    line.nf = v.nf;
    line.yf = v.yf;
    line.sfsk = in.sfsk.trimmed();
    line.bzsm = in.bzsm;
    line.sfrq = v.sfrq;
    if (byArea)
        line.syfs = v.syfs;
    if (metered) {
        line.scdbsl = v.scdbsl;
        line.bcdbsl = v.bcdbsl;
        line.bl = v.bl;
    }
    line.qtbzsm = contract.dgfjbh;
    line.fylx = in.fylx.trimmed();
    // Rent and deposit summaries carry the entry date as their date, the others the collection date.
    p.summaryDate = (k.rentPeriod || deposit) ? v.jzrq : v.sfrq;
    if (k.wholeAmount)
        p.summaryRemark = in.bzsm;
    if (movesUnits(k, c))
        p.unitsPaidTo = v.jsrq;
    if (movesPeriod(k, c))
        p.nextPeriodStart = v.jsrq.addDays(1);

    if (c.mode == SaveMode::New) {
        if (!k.newFeeType.isEmpty())
            line.fylx = k.newFeeType;
        if (deposit)
            line.wtyjje = v.ysfje;
        return p;
    }

    // Decided on the locked line: it exists, it is what the dialog read, and the part payments
    // and refunds recorded on it still fit the form.
    p.zdlsh = in.zdlsh;
    const StoredLine now = readLine(db, p.zdlsh);
    if (!now.found || !isFeeOf(c.kind, now.fylx))
        throw Error(kLineGoneMessage);
    if (now.version != c.read)
        throw Error(kLineChangedMessage);
    const int refundsNow = deposit ? refundCount(db, p.zdlsh) : 0;
    if (refundsNow != c.refunds || (deposit && now.ytyjje != c.refunded))
        throw Error(kLineChangedMessage);
    checkAgainstStored(k, c, refundsNow, partPaymentSum(db, c.kind, p.zdlsh));

    // The line is updated in place: its id, its period and generation marks and every column
    // this dialog does not show stay as they are.
    QStringList &columns = p.lineColumns;
    QStringList &summaryColumns = p.summaryColumns;
    columns = {QStringLiteral("ssje"), QStringLiteral("wsje"), QStringLiteral("sfsk"),
               QStringLiteral("sfrq"), QStringLiteral("jzrq"), QStringLiteral("skfs"),
               QStringLiteral("skr"),  QStringLiteral("bzsm"), QStringLiteral("ssqy")};
    summaryColumns = {QStringLiteral("ssje"), QStringLiteral("wsje"), QStringLiteral("sfsk"),
                      QStringLiteral("sfrq"), QStringLiteral("jzrq"), QStringLiteral("ssqy")};
    if (keepsInvoice) {
        columns << QStringLiteral("sgdh") << QStringLiteral("ksrq") << QStringLiteral("jsrq");
        summaryColumns << QStringLiteral("sgdh");
    }
    if (c.mode == SaveMode::Edit) {
        columns << QStringLiteral("htbh") << QStringLiteral("fkxm") << QStringLiteral("sjhm")
                << QStringLiteral("fkiid") << QStringLiteral("nf") << QStringLiteral("yf")
                << QStringLiteral("ysfje") << QStringLiteral("czy");
        summaryColumns << QStringLiteral("htbh") << QStringLiteral("fkxm") << QStringLiteral("sjhm")
                       << QStringLiteral("fkiid") << QStringLiteral("nf") << QStringLiteral("yf")
                       << QStringLiteral("ysfje") << QStringLiteral("czy");
        if (!deposit && !keepsInvoice)
            columns << QStringLiteral("ksrq") << QStringLiteral("jsrq");
        columns << QStringLiteral("sl") << QStringLiteral("dj");
        if (byArea)
            columns << QStringLiteral("syfs");
        if (metered)
            columns << QStringLiteral("scdbsl") << QStringLiteral("bcdbsl") << QStringLiteral("bl");
        if (byArea || metered) {
            columns << QStringLiteral("fylx");
            summaryColumns << QStringLiteral("fylx");
        }
        if (k.wholeAmount)
            summaryColumns << QStringLiteral("bzsm");
        // Moved to another contract: the line takes that contract's units.
        if (in.htbh != now.htbh) {
            columns << QStringLiteral("fjbh") << QStringLiteral("fjmc") << QStringLiteral("qtbzsm");
            summaryColumns << QStringLiteral("fjbh") << QStringLiteral("fjmc");
        }
    }
    if (deposit) {
        line.wtyjje = v.ysfje - now.ytyjje;
        columns << QStringLiteral("wtyjje");
    }
    return p;
}

namespace {

QVariant nullableDouble(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

// The values of every column a save may write of the line, by column name.
Params lineParams(const ChargeLineValues &l)
{
    return {
        {QStringLiteral("htbh"), l.htbh},
        {QStringLiteral("sgdh"), l.sgdh},
        {QStringLiteral("fkxm"), l.fkxm},
        {QStringLiteral("ksrq"), l.ksrq},
        {QStringLiteral("jsrq"), l.jsrq},
        {QStringLiteral("skfs"), l.skfs},
        {QStringLiteral("skr"), l.skr},
        {QStringLiteral("czy"), l.czy},
        {QStringLiteral("sl"), l.sl},
        {QStringLiteral("dj"), l.dj ? QVariant(*l.dj) : l.ysfje.toDb()},
        {QStringLiteral("ysfje"), l.ysfje.toDb()},
        {QStringLiteral("ssje"), l.ssje.toDb()},
        {QStringLiteral("wsje"), l.wsje.toDb()},
        {QStringLiteral("ssqy"), l.ssqy},
        {QStringLiteral("sjhm"), l.sjhm},
        {QStringLiteral("fjbh"), l.fjbh},
        {QStringLiteral("fjmc"), l.fjmc},
        {QStringLiteral("jzrq"), l.jzrq},
        {QStringLiteral("fkiid"), l.fkiid},
        {QStringLiteral("nf"), l.nf},
        {QStringLiteral("yf"), l.yf},
        {QStringLiteral("sfsk"), l.sfsk},
        {QStringLiteral("bzsm"), l.bzsm},
        {QStringLiteral("sfrq"), l.sfrq},
        {QStringLiteral("syfs"), nullableDouble(l.syfs)},
        {QStringLiteral("scdbsl"), nullableDouble(l.scdbsl)},
        {QStringLiteral("bcdbsl"), nullableDouble(l.bcdbsl)},
        {QStringLiteral("bl"), nullableDouble(l.bl)},
        {QStringLiteral("qtbzsm"), l.qtbzsm},
        {QStringLiteral("fylx"), l.fylx},
        {QStringLiteral("wtyjje"), l.wtyjje ? l.wtyjje->toDb() : QVariant(QMetaType::fromType<double>())},
    };
}

QVariant summaryRemark(const ChargeSavePlan &p)
{
    return p.summaryRemark ? QVariant(*p.summaryRemark) : QVariant(QMetaType::fromType<QString>());
}

// The values of the summary: the line's, with the summary's own date and remark.
Params summaryParams(const ChargeSavePlan &p)
{
    static const QStringList fromLine{
        QStringLiteral("sgdh"), QStringLiteral("fjbh"), QStringLiteral("fjmc"), QStringLiteral("ysfje"),
        QStringLiteral("ssje"), QStringLiteral("wsje"), QStringLiteral("czy"),  QStringLiteral("jzrq"),
        QStringLiteral("nf"),   QStringLiteral("yf"),   QStringLiteral("fkxm"), QStringLiteral("fkiid"),
        QStringLiteral("ssqy"), QStringLiteral("sjhm"), QStringLiteral("sfsk"), QStringLiteral("htbh"),
        QStringLiteral("fylx")};
    Params out;
    for (const auto &param : lineParams(p.line))
        if (fromLine.contains(param.first))
            out.append(param);
    out.append({QStringLiteral("sfrq"), p.summaryDate});
    out.append({QStringLiteral("bzsm"), summaryRemark(p)});
    return out;
}

// The values of the columns a statement writes, and the document number.
Params only(const Params &ps, const QStringList &columns, const QString &zdlsh)
{
    Params out;
    for (const auto &param : ps)
        if (columns.contains(param.first))
            out.append(param);
    out.append({QStringLiteral("zdlsh"), zdlsh});
    return out;
}

// The assignments of an update in place: "col = :col" for each column, bound from `values`.
QString assignments(const QStringList &columns)
{
    QStringList out;
    for (const QString &c : columns)
        out << QStringLiteral("%1 = :%1").arg(c);
    return out.join(QStringLiteral(", "));
}

} // namespace

SaveResult writeChargeSave(const QSqlDatabase &db, const ChargeSavePlan &p, const Operator &op,
                           const QDate &today)
{
    SaveResult result;
    result.edited = p.mode != SaveMode::New;
    const Params line = lineParams(p.line);
    const Params summary = summaryParams(p);
    if (p.mode == SaveMode::New) {
        saveWithDocumentNumber(
            db, [&](int minSerial) { return NextChargeDocumentNumber(db, op.id, today, minSerial); },
            [&](const QString &number) {
                Params ps = line;
                ps.append({QStringLiteral("zdlsh"), number});
                exec(
                    db,
                    QStringLiteral(
                        "insert into zf_fjsfmxb (zdlsh, htbh, sgdh, fkxm, ksrq, jsrq, skfs, skr, czy, sl, dj, "
                        "ysfje, zkje, ssje, wsje, ssqy, sjhm, fjbh, fjmc, jzrq, fkiid, fylx, nf, yf, sfsk, bzsm, "
                        "sfrq, djn, zqyf, syfs, scdbsl, bcdbsl, bl, qtbzsm, wtyjje, ytyjje) values (:zdlsh, "
                        ":htbh, :sgdh, :fkxm, :ksrq, :jsrq, :skfs, :skr, :czy, :sl, :dj, :ysfje, 0, :ssje, "
                        ":wsje, :ssqy, :sjhm, :fjbh, :fjmc, :jzrq, :fkiid, :fylx, :nf, :yf, :sfsk, :bzsm, :sfrq, "
                        "'', '', :syfs, :scdbsl, :bcdbsl, :bl, :qtbzsm, :wtyjje, 0)"),
                    ps);
                Params ss = summary;
                ss.append({QStringLiteral("zdlsh"), number});
                exec(
                    db,
                    QStringLiteral(
                        "insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, wsje, czy, "
                        "jzrq, nf, yf, fkxm, fkiid, ssqy, sjhm, fylx, sfsk, htbh, sfrq, djn, zqyf, bzsm) values "
                        "(:zdlsh, :sgdh, :fjbh, :fjmc, '', :ysfje, 0, :ssje, :wsje, :czy, :jzrq, :nf, :yf, "
                        ":fkxm, :fkiid, :ssqy, :sjhm, :fylx, :sfsk, :htbh, :sfrq, '', '', :bzsm)"),
                    ss);
                result.zdlsh = number;
            });
    } else {
        const QString number = p.zdlsh;
        exec(db,
             QStringLiteral("update zf_fjsfmxb set %1 where zdlsh = :zdlsh").arg(assignments(p.lineColumns)),
             only(line, p.lineColumns, number));
        if (exec(db,
                 QStringLiteral("update zf_fjsfhzb set %1 where zdlsh = :zdlsh")
                     .arg(assignments(p.summaryColumns)),
                 only(summary, p.summaryColumns, number)) == 0) {
            // A line without its summary (written by hand or by an old version) gets one.
            Query q(
                db,
                QStringLiteral(
                    "insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, wsje, czy, "
                    "jzrq, nf, yf, fkxm, fkiid, ssqy, sjhm, fylx, sfsk, htbh, sfrq, djn, zqyf, bzsm) select "
                    "zdlsh, sgdh, fjbh, fjmc, '', ysfje, coalesce(zkje, 0), ssje, wsje, czy, jzrq, nf, yf, "
                    "fkxm, fkiid, ssqy, sjhm, fylx, sfsk, htbh, :sd, '', zqyf, :bzsm from zf_fjsfmxb "
                    "where zdlsh = :zdlsh"),
                {{QStringLiteral("sd"), p.summaryDate},
                 {QStringLiteral("bzsm"), summaryRemark(p)},
                 {QStringLiteral("zdlsh"), number}});
            q.exec();
        }
        result.zdlsh = number;
    }

    const Engine e = engineOf(db);
    if (p.unitsPaidTo) {
        // The rent is paid up to the end of the period: the contract's units move forward to
        // it, each with its own alarm days; an older period never moves them back.
        exec(db,
             QStringLiteral(
                 "update zf_fjb set dqrq = :e, yjrq = %1 where htbh = :h and (dqrq is null or dqrq < :e)")
                 .arg(dialect::addDays(e, QStringLiteral(":e"), QStringLiteral("-coalesce(bjts, 0)"))),
             {{QStringLiteral("e"), *p.unitsPaidTo}, {QStringLiteral("h"), p.line.htbh}});
    }
    if (p.nextPeriodStart) {
        // The next period of the contract starts the day after the last charged day.
        exec(db,
             QStringLiteral(
                 "update zf_htfjbr set wyksrq = :d where htbh = :h and (wyksrq is null or wyksrq < :d)"),
             {{QStringLiteral("d"), *p.nextPeriodStart}, {QStringLiteral("h"), p.line.htbh}});
    }
    return result;
}

namespace {

// A save of either mode; `read` (edit, collect) is what the dialog read of the stored line.
SaveResult saveDocument(const QSqlDatabase &db, ChargeKind kind, SaveMode mode, const LineVersion *read,
                        const ChargeForm &form, const Operator &op, const Confirm &confirm,
                        const QDate &today)
{
    const CheckedCharge checked = checkChargeSave(db, kind, mode, read, form, op, confirm);
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        lockChargeSave(db, checked);
        const SaveResult result = writeChargeSave(db, planChargeSave(db, checked, op), op, today);
        tx.commit();
        return result;
    });
}

} // namespace

SaveResult saveCharge(const QSqlDatabase &db, ChargeKind kind, const ChargeForm &form, const Operator &op,
                      const Confirm &confirm, const QDate &today)
{
    return saveDocument(db, kind, SaveMode::New, nullptr, form, op, confirm, today);
}

SaveResult saveCharge(const QSqlDatabase &db, ChargeKind kind, SaveMode mode, const LineVersion &read,
                      const ChargeForm &form, const Operator &op, const Confirm &confirm, const QDate &today)
{
    return saveDocument(db, kind, mode, mode == SaveMode::New ? nullptr : &read, form, op, confirm, today);
}

} // namespace tv::billing
