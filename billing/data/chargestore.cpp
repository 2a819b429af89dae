#include "billing/data/chargestore.h"

#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <cmath>

namespace tv::billing {

namespace {

const QString kDocGone = kLineGoneMessage;
const QString kRefundLineOnly = QStringLiteral("退押金记录只能在保证金明细记录中删除！");

// A stored line as far as the actions need it.
struct StoredLine {
    bool found = false;
    QString zdlsh, htbh, fylx, sfsk, ssqy, fkxm, sjhm, zqyf, sgdh, bzsm;
    int nf = 0, yf = 0;
    QDate ksrq, jsrq, jzrq;
    Money ysfje, ssje, wsje, wtyjje, ytyjje;
    double syfs = 0, sl = 0, dj = 0, scdbsl = 0, bcdbsl = 0, bl = 1;
    qint64 fkiid = 0;
    LineVersion version;
};

StoredLine readLine(const QSqlDatabase &db, const QString &zdlsh)
{
    StoredLine l;
    Query q(db, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z order by iid"),
            {{QStringLiteral("z"), zdlsh}});
    q.exec();
    if (!q.next())
        return l;
    l.found = true;
    l.zdlsh = q.str(QStringLiteral("zdlsh"));
    l.htbh = q.str(QStringLiteral("htbh"));
    l.fylx = q.str(QStringLiteral("fylx"));
    l.sfsk = q.str(QStringLiteral("sfsk"));
    l.ssqy = q.str(QStringLiteral("ssqy"));
    l.fkxm = q.str(QStringLiteral("fkxm"));
    l.sjhm = q.str(QStringLiteral("sjhm"));
    l.zqyf = q.str(QStringLiteral("zqyf"));
    l.sgdh = q.str(QStringLiteral("sgdh"));
    l.bzsm = q.str(QStringLiteral("bzsm"));
    l.nf = q.toInt(QStringLiteral("nf"));
    l.yf = q.toInt(QStringLiteral("yf"));
    l.ksrq = q.date(QStringLiteral("ksrq"));
    l.jsrq = q.date(QStringLiteral("jsrq"));
    l.jzrq = q.date(QStringLiteral("jzrq"));
    l.ysfje = Money::fromDb(q.value(QStringLiteral("ysfje")));
    l.ssje = Money::fromDb(q.value(QStringLiteral("ssje")));
    l.wsje = Money::fromDb(q.value(QStringLiteral("wsje")));
    l.wtyjje = Money::fromDb(q.value(QStringLiteral("wtyjje")));
    l.ytyjje = Money::fromDb(q.value(QStringLiteral("ytyjje")));
    l.syfs = q.toDouble(QStringLiteral("syfs"));
    l.sl = q.toDouble(QStringLiteral("sl"));
    l.dj = q.toDouble(QStringLiteral("dj"));
    l.fkiid = q.toLongLong(QStringLiteral("fkiid"));
    l.scdbsl = q.toDouble(QStringLiteral("scdbsl"));
    l.bcdbsl = q.toDouble(QStringLiteral("bcdbsl"));
    l.bl = q.raw().value(QStringLiteral("bl")).isNull() ? 1.0 : q.toDouble(QStringLiteral("bl"));
    l.version = lineVersion(q.raw().record());
    return l;
}

bool isRefundLine(const QSqlDatabase &db, const QString &zdlsh)
{
    return scalar(db, QStringLiteral("select count(*) from zf_yjtkb where yjbh = :z"),
                  {{QStringLiteral("z"), zdlsh}})
               .toInt() > 0;
}

// A stored line of the kind, or the refusal that the list is out of date.
StoredLine requireLine(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh)
{
    StoredLine l = readLine(db, zdlsh);
    if (!l.found || !isFeeOf(kind, l.fylx))
        throw Error(kDocGone);
    return l;
}

// Locks the lines of the document numbers and then their summaries (the one lock order: lines
// before summaries), inside the caller's transaction.
void lockDocuments(const QSqlDatabase &db, const QStringList &numbers)
{
    QStringList names;
    Params ps;
    for (int i = 0; i < numbers.size(); ++i) {
        names << QStringLiteral(":z%1").arg(i);
        ps.append({QStringLiteral("z%1").arg(i), numbers[i]});
    }
    const QString where = QStringLiteral("zdlsh in (%1)").arg(names.join(QLatin1Char(',')));
    lockRows(db, QStringLiteral("zf_fjsfmxb"), where, ps);
    lockRows(db, QStringLiteral("zf_fjsfhzb"), where, ps);
}

bool ask(const Confirm &confirm, const QString &question)
{
    return confirm && confirm(question);
}

// Converters that name the field in their refusal.
double amountOf(const QString &text, const QString &caption, const QString &field)
{
    return decimalOf(text, caption, QStringLiteral("%1不是有效的数字！").arg(caption), field);
}

// An amount of money as it will be stored: every amount a save writes passes here and is taken
// to the cent (a price, an area, a reading or a multiplier is not money and keeps its decimals).
Money moneyOf(const QString &text, const QString &caption, const QString &field)
{
    bool ok = false;
    const Money m = Money::parse(text, &ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1不是有效的数字！").arg(caption), field);
    return m;
}

QDate dateOf(const QString &text, const QString &caption, const QString &field)
{
    bool ok = false;
    const QDate d = parseDate(text, &ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1不是有效的日期（yyyy-MM-dd）！").arg(caption), field);
    return d;
}

qint64 integerOf(const QString &text, const QString &caption, const QString &field)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1不是有效的整数！").arg(caption), field);
    return v;
}

QString nonEmptyOrZero(const QString &t)
{
    return t.trimmed().isEmpty() ? QStringLiteral("0") : t;
}

struct Contract {
    QString dgfjbh, ssqy, fjbh, fjmc;
    qint64 khbh = 0;
};

Contract readContract(const QSqlDatabase &db, const QString &htbh)
{
    Contract c;
    Query q(db, QStringLiteral("select dgfjbh, ssqy, khbh from zf_htb where htbh = :h"),
            {{QStringLiteral("h"), htbh}});
    q.exec();
    if (q.next()) {
        c.dgfjbh = q.str(QStringLiteral("dgfjbh"));
        c.ssqy = q.str(QStringLiteral("ssqy"));
        bool ok = false;
        c.khbh = q.str(QStringLiteral("khbh")).trimmed().toLongLong(&ok);
        if (!ok)
            c.khbh = 0;
    }
    Query u(db, QStringLiteral("select fjbh, fjmc from zf_htfjbr where htbh = :h order by iid"),
            {{QStringLiteral("h"), htbh}});
    u.exec();
    if (u.next()) {
        c.fjbh = u.str(QStringLiteral("fjbh"));
        c.fjmc = u.str(QStringLiteral("fjmc"));
    }
    return c;
}

// The fields and captions of the dialogs, per kind.
struct Fields {
    QString nf = QStringLiteral("Edit13"), yf = QStringLiteral("ComboBox4"), zdlsh = QStringLiteral("Edit1"),
            jzrq = QStringLiteral("Edit2"), htbh = QStringLiteral("Edit3"), fkxm = QStringLiteral("Edit4"),
            skfs = QStringLiteral("ComboBox1"), ssqy = QStringLiteral("ComboBox3"),
            sfsk = QStringLiteral("ComboBox6"), ssje = QStringLiteral("essje"),
            ysfje = QStringLiteral("Edit7"), wsje = QStringLiteral("ewsje"), ksrq = QStringLiteral("Edit5"),
            jsrq = QStringLiteral("Edit6"), sfrq = QStringLiteral("Edit15"), fylx, syfs, sl, dj,
            scdbsl = QStringLiteral("Edit8"), bcdbsl = QStringLiteral("Edit15"), bl = QStringLiteral("ebl"),
            slCaption = QStringLiteral("面积");
    QString ysfjeCaption = QStringLiteral("应收金额"), ksrqCaption = QStringLiteral("租金开始日期"),
            jsrqCaption = QStringLiteral("租金终止日期"), jzrqCaption = QStringLiteral("填单日期");
};

Fields fieldsOf(const ChargeKindInfo &k)
{
    Fields f;
    if (!k.receivedTyped())
        f.ysfjeCaption = QStringLiteral("收款金额");
    if (k.priced()) {
        f.sfsk = QStringLiteral("ComboBox5");
        f.fylx = QStringLiteral("ComboBox6");
        f.syfs = QStringLiteral("eyfs");
        f.sl = QStringLiteral("Edit8");
        f.dj = QStringLiteral("Edit14");
        f.ksrqCaption = QStringLiteral("开始日期");
        f.jsrqCaption = QStringLiteral("终止日期");
        f.jzrqCaption = QStringLiteral("登记日期");
    }
    if (k.metered) {
        f.sl = QStringLiteral("Edit16");
        f.syfs.clear();
        f.sfrq = QStringLiteral("Edit17");
        f.ysfjeCaption = QStringLiteral("收款金额");
        f.slCaption = QStringLiteral("用量");
    }
    if (k.wholeAmount) {
        f.sfsk = QStringLiteral("ComboBox5");
        f.ksrqCaption = QStringLiteral("开始日期");
        f.jsrqCaption = QStringLiteral("终止日期");
        f.jzrqCaption = QStringLiteral("登记日期");
    }
    return f;
}

// What a save writes, after every check.
struct Checked {
    int nf = 0, yf = 0;
    QDate jzrq, ksrq, jsrq, sfrq;
    Money ysfje, ssje, wsje;
    double syfs = 0, sl = 0, dj = 0, scdbsl = 0, bcdbsl = 0, bl = 1;
    qint64 fkiid = 0;
};

Checked checkForm(const ChargeKindInfo &k, SaveMode mode, const ChargeForm &in, const Confirm &confirm)
{
    const Fields fd = fieldsOf(k);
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
        require(in.fylx, QStringLiteral("费用类型不能为空！"), fd.fylx);
    require(in.nf, QStringLiteral("费用年份不能为空！"), fd.nf);
    require(in.yf, QStringLiteral("费用月份不能为空！"), fd.yf);
    if (property || other)
        require(in.sfsk, QStringLiteral("是否收款不能为空！"), fd.sfsk);
    if (other && in.sfsk.trimmed() != kYes && in.sfsk.trimmed() != kNo)
        throw FieldError(QStringLiteral("是否收款只能选“是”或“否”！"), fd.sfsk);
    if (mode != SaveMode::New)
        require(in.zdlsh, QStringLiteral("单据编号不能为空！"), fd.zdlsh);
    require(in.jzrq, QStringLiteral("填单日期不能为空！"), fd.jzrq);
    require(in.htbh, QStringLiteral("合同编号不能为空！"), fd.htbh);
    require(in.fkxm, QStringLiteral("用户姓名不能为空！"), fd.fkxm);
    // Collecting keeps the period as stored: a generated line that never had period dates is
    // collected without them (the dialog shows them locked).
    if ((utility || other) && !collect) {
        require(in.ksrq, QStringLiteral("开始日期不能为空！"), fd.ksrq);
        require(in.jsrq, QStringLiteral("终止日期不能为空！"), fd.jsrq);
    }
    require(in.skfs, QStringLiteral("收款方式不能为空！"), fd.skfs);
    if (property && !utility)
        require(in.fylx, QStringLiteral("费用类型不能为空！"), fd.fylx);
    require(in.ssqy, QStringLiteral("所属区域不能为空！"), fd.ssqy);
    if (in.ssqy.trimmed() == kAllRegions)
        throw FieldError(QStringLiteral("所属区域不能为：管理所有区域！"), fd.ssqy);
    if (!property && !other)
        require(in.sfsk, QStringLiteral("是否收款不能为空！"), fd.sfsk);
    if ((property || other) && in.sfsk.trimmed() == kYes)
        require(in.sfrq, QStringLiteral("收费日期不能为空！"), fd.sfrq);
    if (utility && !k.feeTypes.contains(in.fylx.trimmed()))
        throw FieldError(QStringLiteral("费用类型不是水电气的费用类型！"), fd.fylx);
    if (other)
        require(in.ysfje, QStringLiteral("%1不能为空！").arg(fd.ysfjeCaption), fd.ysfje);

    // Every value converted before anything is written.
    Checked c;
    c.nf = int(integerOf(in.nf, QStringLiteral("费用年份"), fd.nf));
    c.yf = int(integerOf(in.yf, QStringLiteral("费用月份"), fd.yf));
    if (c.yf < 1 || c.yf > 12)
        throw FieldError(QStringLiteral("费用月份不是有效的月份！"), fd.yf);
    c.jzrq = dateOf(in.jzrq, fd.jzrqCaption, fd.jzrq);
    c.sfrq = dateOf(in.sfrq, QStringLiteral("收费日期"), fd.sfrq);
    c.fkiid = integerOf(in.fkiid, QStringLiteral("用户编号"), fd.fkxm);
    c.ysfje = moneyOf(nonEmptyOrZero(in.ysfje), fd.ysfjeCaption, fd.ysfje);
    if (!k.receivedTyped() && c.ysfje < Money())
        throw FieldError(QStringLiteral("%1不能小于0！").arg(fd.ysfjeCaption), fd.ysfje);
    if (!k.refunds) {
        c.ksrq = dateOf(in.ksrq, fd.ksrqCaption, fd.ksrq);
        c.jsrq = dateOf(in.jsrq, fd.jsrqCaption, fd.jsrq);
    }
    const bool received = k.receivedTyped();
    if (received) {
        c.ssje = moneyOf(nonEmptyOrZero(in.ssje), QStringLiteral("实收金额"), fd.ssje);
        if (c.ssje < Money())
            throw FieldError(QStringLiteral("实收金额不能小于0！"), fd.ssje);
    }
    if (property) {
        c.sl = amountOf(nonEmptyOrZero(in.sl), fd.slCaption, fd.sl);
        c.dj = amountOf(nonEmptyOrZero(in.dj), QStringLiteral("单价"), fd.dj);
    }
    if (property && !utility) {
        c.syfs = amountOf(in.syfs.trimmed().isEmpty() ? QStringLiteral("1") : in.syfs,
                          QStringLiteral("收费月份数量"), fd.syfs);
        // Collecting leaves the months as stored (a generated line has none).
        if (!collect && (c.syfs < 1 || c.syfs != std::floor(c.syfs)))
            throw FieldError(QStringLiteral("收费月份数量必须是大于0的整数！"), fd.syfs);
    }
    if (utility) {
        c.scdbsl = amountOf(nonEmptyOrZero(in.scdbsl), QStringLiteral("起始读数"), fd.scdbsl);
        c.bcdbsl = amountOf(nonEmptyOrZero(in.bcdbsl), QStringLiteral("止读数"), fd.bcdbsl);
        c.bl =
            amountOf(in.bl.trimmed().isEmpty() ? QStringLiteral("1") : in.bl, QStringLiteral("倍率"), fd.bl);
        // A meter that ran back (changed or turned over) is possible, but rarely meant.
        if (!collect && c.bcdbsl < c.scdbsl &&
            !ask(confirm, QStringLiteral("止读数小于起始读数，您确定还要保存吗？")))
            throw Error(QString());
    }
    if (received) {
        if (!c.ssje.isZero() && in.sfsk.trimmed() == kNo)
            throw FieldError(QStringLiteral("实收金额不为0，是否收款请选“是”"), fd.sfsk);
        if (c.ssje.isZero() && in.sfsk.trimmed() == kYes &&
            !ask(confirm, QStringLiteral("实收金额为0，您确定还要保存吗？")))
            throw Error(QString()); // abandoned by the operator: nothing to show
        if (c.ssje > c.ysfje && c.ysfje >= Money() &&
            !ask(confirm, QStringLiteral("实收金额大于应收金额，您确定还要保存吗？")))
            throw Error(QString());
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

} // namespace

Money partPaymentSum(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh)
{
    const QString table = partPaymentTable(kind);
    if (table.isEmpty())
        return {};
    return Money::fromDb(scalar(
        db, QStringLiteral("select coalesce(sum(hkje),0) as expr1001 from %1 where qkdh = :z").arg(table),
        {{QStringLiteral("z"), zdlsh}}));
}

// ---- Reads ------------------------------------------------------------------------------------

std::optional<QSqlRecord> chargeLine(const QSqlDatabase &db, const QString &zdlsh)
{
    Query q(db, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z order by iid"),
            {{QStringLiteral("z"), zdlsh}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.raw().record();
}

int refundCount(const QSqlDatabase &db, const QString &depositZdlsh)
{
    return scalar(db, QStringLiteral("select count(*) from zf_yjtkb where djh = :z"),
                  {{QStringLiteral("z"), depositZdlsh}})
        .toInt();
}

ContractChargeBasis contractChargeBasis(const QSqlDatabase &db, const QString &htbh, bool unitsInEntryOrder)
{
    ContractChargeBasis b;
    const Params h{{QStringLiteral("h"), htbh}};
    Query u(db,
            unitsInEntryOrder
                ? QStringLiteral("select fjbh, fjmc, wyksrq from zf_htfjbr where htbh = :h order by iid")
                : QStringLiteral("select fjbh, fjmc, wyksrq from zf_htfjbr where htbh = :h order by fjbh"),
            h);
    u.exec();
    if (u.next()) {
        b.fjbh = u.str(QStringLiteral("fjbh"));
        b.fjmc = u.str(QStringLiteral("fjmc"));
        b.nextStart = u.date(QStringLiteral("wyksrq"));
    }
    b.area =
        scalar(db, QStringLiteral("select coalesce(sum(fjmj),0) as expr1001 from zf_fjb where htbh = :h"), h)
            .toDouble();
    b.price = scalar(db, QStringLiteral("select mpfwyf from zf_fjb where fjbh = :b"),
                     {{QStringLiteral("b"), b.fjbh}})
                  .toDouble();
    return b;
}

// ---- Saving ---------------------------------------------------------------------------------

namespace {

// The columns of a line, besides its money, that a dialog shows or writes: a change of any of
// them since a dialog read the line refuses the dialog's save. Each is compared in one form on
// both engines (a number as its value, a date as ISO text, a NULL text as empty).
enum class Form { Text, Number, Date };
struct VersionColumn {
    const char *name;
    Form form;
};
constexpr VersionColumn kVersionColumns[] = {
    {"htbh", Form::Text},     {"fkxm", Form::Text},     {"sjhm", Form::Text}, {"ssqy", Form::Text},
    {"fylx", Form::Text},     {"sfsk", Form::Text},     {"skfs", Form::Text}, {"skr", Form::Text},
    {"czy", Form::Text},      {"sgdh", Form::Text},     {"bzsm", Form::Text}, {"fjbh", Form::Text},
    {"fjmc", Form::Text},     {"qtbzsm", Form::Text},   {"nf", Form::Number}, {"yf", Form::Number},
    {"fkiid", Form::Number},  {"syfs", Form::Number},   {"sl", Form::Number}, {"dj", Form::Number},
    {"scdbsl", Form::Number}, {"bcdbsl", Form::Number}, {"bl", Form::Number}, {"ksrq", Form::Date},
    {"jsrq", Form::Date},     {"jzrq", Form::Date},     {"sfrq", Form::Date},
};

QString comparable(const QVariant &v, Form form)
{
    if (v.isNull())
        return {};
    switch (form) {
    case Form::Number:
        return QString::number(v.toDouble(), 'g', 17);
    case Form::Date:
        return toDate(v).toString(Qt::ISODate);
    case Form::Text:
        break;
    }
    return v.toString();
}

} // namespace

LineVersion lineVersion(const QSqlRecord &r)
{
    LineVersion v;
    v.zdlsh = r.value(QStringLiteral("zdlsh")).toString();
    v.ysfje = Money::fromDb(r.value(QStringLiteral("ysfje")));
    v.ssje = Money::fromDb(r.value(QStringLiteral("ssje")));
    v.wsje = Money::fromDb(r.value(QStringLiteral("wsje")));
    v.wtyjje = Money::fromDb(r.value(QStringLiteral("wtyjje")));
    v.ytyjje = Money::fromDb(r.value(QStringLiteral("ytyjje")));
    for (const VersionColumn &c : kVersionColumns)
        v.fields << comparable(r.value(QLatin1String(c.name)), c.form);
    return v;
}

namespace {

// The assignments of an update in place: "col = :col" for each column, bound from `values`.
QString assignments(const QStringList &columns)
{
    QStringList out;
    for (const QString &c : columns)
        out << QStringLiteral("%1 = :%1").arg(c);
    return out.join(QStringLiteral(", "));
}

} // namespace

namespace {

// A save of either mode; `read` (edit, collect) is what the dialog read of the stored line.
SaveResult saveDocument(const QSqlDatabase &db, ChargeKind kind, SaveMode mode, const LineVersion *read,
                        const ChargeForm &form, const Operator &op, const Confirm &confirm,
                        const QDate &today)
{
    // Entering and collecting record money: the right to add. Changing a stored document: the
    // right to edit.
    op.require(mode == SaveMode::Edit ? kRightEdit : kRightAdd);
    const ChargeKindInfo &k = kindInfo(kind);

    ChargeForm in = form;
    in.zdlsh = in.zdlsh.trimmed();
    in.htbh = in.htbh.trimmed();
    // What is stored now, read without a lock for the checks and questions; the transaction
    // reads it again under the lock and refuses when it changed.
    StoredLine stored;
    int refunds = 0;
    Money paidInParts;
    if (mode != SaveMode::New) {
        if (in.zdlsh.isEmpty())
            throw FieldError(QStringLiteral("单据编号不能为空！"), QStringLiteral("Edit1"));
        stored = requireLine(db, kind, in.zdlsh);
        op.requireRegion(stored.ssqy);
        if (k.refunds && isRefundLine(db, in.zdlsh))
            throw Error(kRefundLineOnly);
        // Nothing is asked or checked on a line that is no longer what the dialog showed.
        if (stored.version != *read)
            throw Error(kLineChangedMessage);
        refunds = k.refunds ? refundCount(db, in.zdlsh) : 0;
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
        if (refunds > 0)
            in.ysfje = stored.ysfje.toString();
    }
    if (!op.limit().allows(in.ssqy.trimmed()))
        throw FieldError(kNotYourRegionMessage, QStringLiteral("ComboBox3"));
    // The contract charged must be the operator's too, not only the region typed.
    if (mode != SaveMode::Collect) {
        const QString contractRegion = readContract(db, in.htbh).ssqy;
        if (!contractRegion.isEmpty())
            op.requireRegion(contractRegion);
    }

    const Checked c = checkForm(k, mode, in, confirm);
    const Fields fd = fieldsOf(k);
    const auto checkAgainstStored = [&](int refundsNow, Money paidNow) {
        if (k.refunds && refundsNow > 0 && in.sfsk.trimmed() != kYes)
            throw FieldError(QStringLiteral("存在退押金记录，是否收款只能为“是”！"), fd.sfsk);
        if (paidNow > Money() && c.ssje < paidNow)
            throw FieldError(
                QStringLiteral("实收金额少于本单据已还款金额%1，不能保存！").arg(paidNow.toString()),
                fd.ssje);
    };
    checkAgainstStored(refunds, paidInParts);

    const bool deposit = k.refunds;
    const bool metered = k.metered;
    const bool byArea = k.byArea;
    const bool keepsInvoice = k.rentPeriod;
    const QString sfsk = in.sfsk.trimmed();
    const QString ssqy = in.ssqy.trimmed();
    // Rent and deposit summaries carry the entry date as their date, the others the collection date.
    const QDate summaryDate = (k.rentPeriod || deposit) ? c.jzrq : c.sfrq;
    const bool movesUnits = k.rentPeriod && sfsk == kYes && c.jsrq.isValid();
    const bool movesPeriod = byArea && c.jsrq.isValid();

    return retryOnConflict(db, [&] {
        SaveResult result;
        result.edited = mode != SaveMode::New;
        Transaction tx(db);
        // One lock order: the contract's units, the contract, then the line and its summary.
        if (movesUnits)
            lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("htbh = :h"),
                     {{QStringLiteral("h"), in.htbh}});
        if (movesPeriod)
            lockRows(db, QStringLiteral("zf_htb"), QStringLiteral("htbh = :h"),
                     {{QStringLiteral("h"), in.htbh}});
        const Contract contract = readContract(db, in.htbh);
        Params line{
            {QStringLiteral("htbh"), in.htbh},
            {QStringLiteral("sgdh"), keepsInvoice ? in.sgdh : QString(QLatin1String(""))},
            {QStringLiteral("fkxm"), in.fkxm},
            {QStringLiteral("ksrq"), c.ksrq},
            {QStringLiteral("jsrq"), c.jsrq},
            {QStringLiteral("skfs"), in.skfs},
            {QStringLiteral("skr"), in.skr},
            {QStringLiteral("czy"), op.code},
            {QStringLiteral("sl"), (byArea || metered) ? c.sl : 1.0},
            {QStringLiteral("dj"), (byArea || metered) ? QVariant(c.dj) : c.ysfje.toDb()},
            {QStringLiteral("ysfje"), c.ysfje.toDb()},
            {QStringLiteral("ssje"), c.ssje.toDb()},
            {QStringLiteral("wsje"), c.wsje.toDb()},
            {QStringLiteral("ssqy"), ssqy},
            {QStringLiteral("sjhm"), in.sjhm},
            {QStringLiteral("fjbh"), contract.fjbh},
            {QStringLiteral("fjmc"), contract.fjmc},
            {QStringLiteral("jzrq"), c.jzrq},
            {QStringLiteral("fkiid"), c.fkiid},
            {QStringLiteral("nf"), c.nf},
            {QStringLiteral("yf"), c.yf},
            {QStringLiteral("sfsk"), sfsk},
            {QStringLiteral("bzsm"), in.bzsm},
            {QStringLiteral("sfrq"), c.sfrq},
            {QStringLiteral("syfs"), byArea ? QVariant(c.syfs) : QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("scdbsl"),
             metered ? QVariant(c.scdbsl) : QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("bcdbsl"),
             metered ? QVariant(c.bcdbsl) : QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("bl"), metered ? QVariant(c.bl) : QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("qtbzsm"), contract.dgfjbh},
        };
        // The summary holds the line's values, with its own date and remark.
        const QVariant summaryRemark =
            k.wholeAmount ? QVariant(in.bzsm) : QVariant(QMetaType::fromType<QString>());
        Params summary;
        for (const auto &p : line)
            if (QStringList{QStringLiteral("sgdh"), QStringLiteral("fjbh"), QStringLiteral("fjmc"),
                            QStringLiteral("ysfje"), QStringLiteral("ssje"), QStringLiteral("wsje"),
                            QStringLiteral("czy"), QStringLiteral("jzrq"), QStringLiteral("nf"),
                            QStringLiteral("yf"), QStringLiteral("fkxm"), QStringLiteral("fkiid"),
                            QStringLiteral("ssqy"), QStringLiteral("sjhm"), QStringLiteral("sfsk"),
                            QStringLiteral("htbh")}
                    .contains(p.first))
                summary.append(p);
        summary.append({QStringLiteral("sfrq"), summaryDate});
        summary.append({QStringLiteral("bzsm"), summaryRemark});
        // The values of the columns a statement writes, and the document number.
        const auto bind = [](const Params &ps, const QStringList &columns, const QString &zdlsh) {
            Params out;
            for (const auto &p : ps)
                if (columns.contains(p.first))
                    out.append(p);
            out.append({QStringLiteral("zdlsh"), zdlsh});
            return out;
        };

        if (mode == SaveMode::New) {
            const QString fylx = k.newFeeType.isEmpty() ? in.fylx.trimmed() : k.newFeeType;
            line.append({QStringLiteral("fylx"), fylx});
            line.append({QStringLiteral("wtyjje"),
                         deposit ? c.ysfje.toDb() : QVariant(QMetaType::fromType<double>())});
            summary.append({QStringLiteral("fylx"), fylx});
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
            const QString number = in.zdlsh;
            lockDocuments(db, {number});
            // Decided on the locked line: it exists, it is what the dialog read, and the part
            // payments and refunds recorded on it still fit the form.
            const StoredLine now = readLine(db, number);
            if (!now.found || !isFeeOf(kind, now.fylx))
                throw Error(kDocGone);
            if (now.version != *read)
                throw Error(kLineChangedMessage);
            const int refundsNow = deposit ? refundCount(db, number) : 0;
            if (refundsNow != refunds || (deposit && now.ytyjje != stored.ytyjje))
                throw Error(kLineChangedMessage);
            checkAgainstStored(refundsNow, partPaymentSum(db, kind, number));

            // The line is updated in place: its id, its period and generation marks and every
            // column this dialog does not show stay as they are.
            QStringList columns{QStringLiteral("ssje"), QStringLiteral("wsje"), QStringLiteral("sfsk"),
                                QStringLiteral("sfrq"), QStringLiteral("jzrq"), QStringLiteral("skfs"),
                                QStringLiteral("skr"),  QStringLiteral("bzsm"), QStringLiteral("ssqy")};
            QStringList summaryColumns{QStringLiteral("ssje"), QStringLiteral("wsje"),
                                       QStringLiteral("sfsk"), QStringLiteral("sfrq"),
                                       QStringLiteral("jzrq"), QStringLiteral("ssqy")};
            if (keepsInvoice) {
                columns << QStringLiteral("sgdh") << QStringLiteral("ksrq") << QStringLiteral("jsrq");
                summaryColumns << QStringLiteral("sgdh");
            }
            if (mode == SaveMode::Edit) {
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
                    const QString fylx = in.fylx.trimmed();
                    line.append({QStringLiteral("fylx"), fylx});
                    summary.append({QStringLiteral("fylx"), fylx});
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
                line.append({QStringLiteral("wtyjje"), (c.ysfje - now.ytyjje).toDb()});
                columns << QStringLiteral("wtyjje");
            }
            exec(db,
                 QStringLiteral("update zf_fjsfmxb set %1 where zdlsh = :zdlsh").arg(assignments(columns)),
                 bind(line, columns, number));
            if (exec(db,
                     QStringLiteral("update zf_fjsfhzb set %1 where zdlsh = :zdlsh")
                         .arg(assignments(summaryColumns)),
                     bind(summary, summaryColumns, number)) == 0) {
                // A line without its summary (written by hand or by an old version) gets one.
                Query q(
                    db,
                    QStringLiteral(
                        "insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, wsje, czy, "
                        "jzrq, nf, yf, fkxm, fkiid, ssqy, sjhm, fylx, sfsk, htbh, sfrq, djn, zqyf, bzsm) select "
                        "zdlsh, sgdh, fjbh, fjmc, '', ysfje, coalesce(zkje, 0), ssje, wsje, czy, jzrq, nf, yf, "
                        "fkxm, fkiid, ssqy, sjhm, fylx, sfsk, htbh, :sd, '', zqyf, :bzsm from zf_fjsfmxb "
                        "where zdlsh = :zdlsh"),
                    {{QStringLiteral("sd"), summaryDate},
                     {QStringLiteral("bzsm"), summaryRemark},
                     {QStringLiteral("zdlsh"), number}});
                q.exec();
            }
            result.zdlsh = number;
        }

        const Engine e = engineOf(db);
        if (movesUnits) {
            // The rent is paid up to the end of the period: the contract's units move forward to
            // it, each with its own alarm days; an older period never moves them back.
            exec(db,
                 QStringLiteral(
                     "update zf_fjb set dqrq = :e, yjrq = %1 where htbh = :h and (dqrq is null or dqrq < :e)")
                     .arg(dialect::addDays(e, QStringLiteral(":e"), QStringLiteral("-coalesce(bjts, 0)"))),
                 {{QStringLiteral("e"), c.jsrq}, {QStringLiteral("h"), in.htbh}});
        }
        if (movesPeriod) {
            // The next period of the contract starts the day after the last charged day.
            const QDate next = c.jsrq.addDays(1);
            exec(db,
                 QStringLiteral(
                     "update zf_htfjbr set wyksrq = :d where htbh = :h and (wyksrq is null or wyksrq < :d)"),
                 {{QStringLiteral("d"), next}, {QStringLiteral("h"), in.htbh}});
        }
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

// ---- Part payments ----------------------------------------------------------------------------

PartPaymentPlan planPartPayment(const QSqlDatabase &db, ChargeKind kind, const LineVersion &shown,
                                const QString &amountText, const QString &remark, const QString &dateText,
                                const Operator &op, const Confirm &confirm)
{
    op.require(kRightAdd);
    const QString table = partPaymentTable(kind);
    if (table.isEmpty())
        throw Error(kDocGone);
    const StoredLine l = requireLine(db, kind, shown.zdlsh);
    op.requireRegion(l.ssqy);
    if (l.sfsk == kNo)
        throw Error(kindInfo(kind).collectFirstMessage);
    if (amountText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("本次还款金额不能为空！"), QStringLiteral("Edit3"));
    if (dateText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("登记日期不能为空！"), QStringLiteral("Edit10"));
    PartPaymentPlan p;
    p.kind = kind;
    p.shown = shown;
    p.remark = remark;
    // The amount is taken to the cent once, so the row, the line and the summary move by
    // exactly the same amount and deleting the row moves it back exactly.
    p.amount = moneyOf(amountText, QStringLiteral("本次还款金额"), QStringLiteral("Edit3"));
    p.date = dateOf(dateText, QStringLiteral("登记日期"), QStringLiteral("Edit10"));
    if (p.amount <= Money())
        throw FieldError(QStringLiteral("本次还款金额必须大于0！"), QStringLiteral("Edit3"));
    // The question is about the operator's own figures: the unpaid amount the dialog showed,
    // which must still be the line's (compared to the cent, as the amount is: settling an
    // unpaid 400.375 with 400.38 asks nothing).
    if (l.version != shown)
        throw Error(kLineChangedMessage);
    if (p.amount > shown.wsje &&
        !ask(confirm, QStringLiteral("本次还款金额大于本张单据欠款金额，您确定还要保存吗？")))
        throw Error(QString());
    return p;
}

qint64 recordPartPayment(const QSqlDatabase &db, const PartPaymentPlan &p, const Operator &op)
{
    op.require(kRightAdd);
    const QString table = partPaymentTable(p.kind);
    if (table.isEmpty())
        throw Error(kDocGone);
    const QString zdlsh = p.shown.zdlsh;
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        lockDocuments(db, {zdlsh});
        const StoredLine l = readLine(db, zdlsh);
        if (!l.found || !isFeeOf(p.kind, l.fylx))
            throw Error(kDocGone);
        op.requireRegion(l.ssqy);
        // The plan was checked and asked on the line the dialog showed: a line changed since
        // (another seat paid, collected or edited it) is not paid on.
        if (l.version != p.shown || l.sfsk == kNo)
            throw Error(kLineChangedMessage);
        const qint64 id = insertReturningId(
            db,
            QStringLiteral(
                "insert into %1 (qkdh, htbh, fjbh, fjmc, zy, hkje, drq, czy) values (:z, :h, '', '', :zy, "
                ":a, :d, :czy)")
                .arg(table),
            {{QStringLiteral("z"), zdlsh},
             {QStringLiteral("h"), l.htbh},
             {QStringLiteral("zy"), p.remark},
             {QStringLiteral("a"), p.amount.toDb()},
             {QStringLiteral("d"), p.date},
             {QStringLiteral("czy"), op.name}});
        const Params ps{{QStringLiteral("a"), p.amount.toDb()}, {QStringLiteral("z"), zdlsh}};
        exec(db,
             QStringLiteral(
                 "update zf_fjsfmxb set ssje = coalesce(ssje, 0) + :a, wsje = coalesce(wsje, 0) - :a "
                 "where zdlsh = :z"),
             ps);
        exec(db,
             QStringLiteral(
                 "update zf_fjsfhzb set ssje = coalesce(ssje, 0) + :a, wsje = coalesce(wsje, 0) - :a "
                 "where zdlsh = :z"),
             ps);
        tx.commit();
        return id;
    });
}

qint64 addPartPayment(const QSqlDatabase &db, ChargeKind kind, const LineVersion &shown,
                      const QString &amountText, const QString &remark, const QString &dateText,
                      const Operator &op, const Confirm &confirm)
{
    return recordPartPayment(db, planPartPayment(db, kind, shown, amountText, remark, dateText, op, confirm),
                             op);
}

void deletePartPayment(const QSqlDatabase &db, ChargeKind kind, qint64 iid, const Operator &op)
{
    op.require(kRightEdit);
    const QString table = partPaymentTable(kind);
    if (table.isEmpty())
        throw Error(kDocGone);
    const QString gone = QStringLiteral("这条还款记录已不存在，请重新查询！");
    const QString sql = QStringLiteral("select qkdh, hkje from %1 where iid = :i").arg(table);
    const Params byId{{QStringLiteral("i"), iid}};
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The line the payment belongs to, then (in the one lock order) the line, its summary
        // and the payment; what decides is read after the locks.
        const QString zdlsh =
            scalar(db, QStringLiteral("select qkdh from %1 where iid = :i").arg(table), byId).toString();
        lockDocuments(db, {zdlsh});
        lockRows(db, table, QStringLiteral("iid = :i"), byId);
        Query q(db, sql, byId);
        q.exec();
        if (!q.next() || q.str(QStringLiteral("qkdh")) != zdlsh)
            throw Error(gone);
        const Money a = Money::fromDb(q.value(QStringLiteral("hkje")));
        const StoredLine l = readLine(db, zdlsh);
        if (l.found)
            op.requireRegion(l.ssqy);
        const Params ps{{QStringLiteral("a"), a.toDb()}, {QStringLiteral("z"), zdlsh}};
        exec(db,
             QStringLiteral(
                 "update zf_fjsfmxb set ssje = coalesce(ssje, 0) - :a, wsje = coalesce(wsje, 0) + :a "
                 "where zdlsh = :z"),
             ps);
        exec(db,
             QStringLiteral(
                 "update zf_fjsfhzb set ssje = coalesce(ssje, 0) - :a, wsje = coalesce(wsje, 0) + :a "
                 "where zdlsh = :z"),
             ps);
        exec(db, QStringLiteral("delete from %1 where iid = :i").arg(table), byId);
        tx.commit();
    });
}

// ---- Refunds ----------------------------------------------------------------------------------

namespace {

// The deposit a refund may be made of, or the refusal.
StoredLine refundableDeposit(const QSqlDatabase &db, const QString &z, const Operator &op)
{
    const StoredLine l = z.isEmpty() ? StoredLine() : readLine(db, z);
    if (!l.found || l.fylx != kFeeDeposit)
        throw Error(QStringLiteral("请先选择一条押金记录！"));
    if (l.ysfje <= Money() || isRefundLine(db, z))
        throw Error(QStringLiteral("退押金记录不能再退押金！"));
    op.requireRegion(l.ssqy);
    if (l.sfsk != kYes)
        throw Error(QStringLiteral("押金还没有收款，不能退押金！"));
    return l;
}

} // namespace

RefundPlan planRefund(const QSqlDatabase &db, const LineVersion &shown, const QString &amountText,
                      const QString &remark, const QString &dateText, const Operator &op,
                      const Confirm &confirm)
{
    op.require(kRightAdd);
    RefundPlan p;
    p.shown = shown;
    p.remark = remark;
    const StoredLine l = refundableDeposit(db, shown.zdlsh.trimmed(), op);
    if (amountText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("退押金金额不能为空！"), QStringLiteral("Edit5"));
    if (dateText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("日期不能为空！"), QStringLiteral("Edit7"));
    p.amount = moneyOf(amountText, QStringLiteral("退保证金金额"), QStringLiteral("Edit5"));
    p.date = dateOf(dateText, QStringLiteral("日期"), QStringLiteral("Edit7"));
    if (p.amount <= Money())
        throw FieldError(QStringLiteral("退押金金额必须大于0！"), QStringLiteral("Edit5"));
    // Asked about what the operator saw not yet refunded, which must still be the line's.
    if (l.version != shown)
        throw Error(kLineChangedMessage);
    if (p.amount > shown.wtyjje &&
        !ask(confirm, QStringLiteral("退押金金额大于未退押金金额，您确定还要保存吗？")))
        throw Error(QString());
    return p;
}

RefundResult recordRefund(const QSqlDatabase &db, const RefundPlan &p, const Operator &op, const QDate &today)
{
    op.require(kRightAdd);
    const QString deposit = p.shown.zdlsh.trimmed();
    return retryOnConflict(db, [&] {
        RefundResult r;
        Transaction tx(db);
        lockDocuments(db, {deposit});
        lockRows(db, QStringLiteral("zf_yjtkb"), QStringLiteral("djh = :z"),
                 {{QStringLiteral("z"), deposit}});
        const StoredLine l = refundableDeposit(db, deposit, op);
        // A deposit refunded, collected or edited since the dialog opened is not refunded on.
        if (l.version != p.shown)
            throw Error(kLineChangedMessage);
        const Contract c = readContract(db, l.htbh);
        const QDate d = p.date;
        saveWithDocumentNumber(
            db, [&](int minSerial) { return NextChargeDocumentNumber(db, op.id, today, minSerial); },
            [&](const QString &number) {
                const Params ps{{QStringLiteral("zdlsh"), number},         {QStringLiteral("htbh"), l.htbh},
                                {QStringLiteral("fkxm"), l.fkxm},          {QStringLiteral("code"), op.code},
                                {QStringLiteral("a"), (-p.amount).toDb()}, {QStringLiteral("ssqy"), c.ssqy},
                                {QStringLiteral("sjhm"), l.sjhm},          {QStringLiteral("fjbh"), c.fjbh},
                                {QStringLiteral("fjmc"), c.fjmc},          {QStringLiteral("d"), d},
                                {QStringLiteral("fkiid"), c.khbh},         {QStringLiteral("nf"), d.year()},
                                {QStringLiteral("yf"), d.month()},         {QStringLiteral("qt"), c.dgfjbh}};
                exec(
                    db,
                    QStringLiteral(
                        "insert into zf_fjsfmxb (zdlsh, htbh, sgdh, fkxm, skfs, skr, czy, sl, dj, ysfje, zkje, ssje, "
                        "wsje, ssqy, sjhm, fjbh, fjmc, jzrq, fkiid, fylx, nf, yf, sfsk, wtyjje, ytyjje, bzsm, sfrq, "
                        "qtbzsm) values (:zdlsh, :htbh, '', :fkxm, '现金', :code, :code, 1, :a, 0, 0, :a, 0, :ssqy, "
                        ":sjhm, :fjbh, :fjmc, :d, :fkiid, '押金', :nf, :yf, '是', 0, 0, '退押金', :d, :qt)"),
                    ps);
                exec(
                    db,
                    QStringLiteral(
                        "insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, wsje, czy, "
                        "jzrq, nf, yf, fkxm, fkiid, ssqy, sjhm, fylx, sfsk, htbh, sfrq) values (:zdlsh, '', "
                        ":fjbh, :fjmc, '', 0, 0, :a, 0, :code, :d, :nf, :yf, :fkxm, :fkiid, :ssqy, :sjhm, "
                        "'押金', '是', :htbh, :d)"),
                    ps);
                r.refundLine = number;
            });
        r.refundId = insertReturningId(
            db,
            QStringLiteral(
                "insert into zf_yjtkb (djh, yjbh, htbh, fkxm, sjhm, je, bzsm, czy, drq) values (:djh, "
                ":yjbh, :h, :fkxm, :sjhm, :a, :bzsm, :czy, :d)"),
            {{QStringLiteral("djh"), deposit},
             {QStringLiteral("yjbh"), r.refundLine},
             {QStringLiteral("h"), l.htbh},
             {QStringLiteral("fkxm"), l.fkxm},
             {QStringLiteral("sjhm"), l.sjhm},
             {QStringLiteral("a"), p.amount.toDb()},
             {QStringLiteral("bzsm"), p.remark},
             {QStringLiteral("czy"), op.code},
             {QStringLiteral("d"), d}});
        exec(db,
             QStringLiteral(
                 "update zf_fjsfmxb set ytyjje = coalesce(ytyjje, 0) + :a, wtyjje = coalesce(wtyjje, 0) - "
                 ":a where zdlsh = :z"),
             {{QStringLiteral("a"), p.amount.toDb()}, {QStringLiteral("z"), deposit}});
        tx.commit();
        return r;
    });
}

RefundResult refundDeposit(const QSqlDatabase &db, const LineVersion &shown, const QString &amountText,
                           const QString &remark, const QString &dateText, const Operator &op,
                           const Confirm &confirm, const QDate &today)
{
    return recordRefund(db, planRefund(db, shown, amountText, remark, dateText, op, confirm), op, today);
}

void deleteRefund(const QSqlDatabase &db, qint64 refundId, const Operator &op)
{
    op.require(kRightEdit);
    const Params byId{{QStringLiteral("i"), refundId}};
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The deposit line and the refund line, their summaries, then the refund row.
        Query head(db, QStringLiteral("select djh, yjbh from zf_yjtkb where iid = :i"), byId);
        head.exec();
        const bool known = head.next();
        const QString djh = known ? head.str(QStringLiteral("djh")) : QString();
        const QString yjbh = known ? head.str(QStringLiteral("yjbh")) : QString();
        lockDocuments(db, {djh, yjbh});
        lockRows(db, QStringLiteral("zf_yjtkb"), QStringLiteral("iid = :i"), byId);
        Query q(db, QStringLiteral("select djh, yjbh, je from zf_yjtkb where iid = :i"), byId);
        q.exec();
        if (!q.next() || q.str(QStringLiteral("djh")) != djh || q.str(QStringLiteral("yjbh")) != yjbh)
            throw Error(QStringLiteral("这条退押金记录已不存在，请重新查询！"));
        const Money a = Money::fromDb(q.value(QStringLiteral("je")));
        const StoredLine l = readLine(db, djh);
        if (l.found)
            op.requireRegion(l.ssqy);
        exec(db,
             QStringLiteral(
                 "update zf_fjsfmxb set ytyjje = coalesce(ytyjje, 0) - :a, wtyjje = coalesce(wtyjje, 0) + "
                 ":a where zdlsh = :z"),
             {{QStringLiteral("a"), a.toDb()}, {QStringLiteral("z"), djh}});
        if (!yjbh.isEmpty()) {
            exec(db, QStringLiteral("delete from zf_fjsfmxb where zdlsh = :z"),
                 {{QStringLiteral("z"), yjbh}});
            exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh = :z"),
                 {{QStringLiteral("z"), yjbh}});
        }
        exec(db, QStringLiteral("delete from zf_yjtkb where iid = :i"), byId);
        tx.commit();
    });
}

// ---- Lines ------------------------------------------------------------------------------------

void deleteLine(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh, const Operator &op,
                const std::optional<LineVersion> &read)
{
    op.require(kRightEdit);
    const ChargeKindInfo &k = kindInfo(kind);
    const auto check = [&] {
        const StoredLine l = requireLine(db, kind, zdlsh);
        op.requireRegion(l.ssqy);
        if (k.refunds) {
            if (isRefundLine(db, zdlsh))
                throw Error(kRefundLineOnly);
            if (refundCount(db, zdlsh) > 0)
                throw Error(QStringLiteral("存在退押金记录，要先把下面的退押金记录先删除，再删除本单据！"));
        }
        if (read && l.version != *read)
            throw Error(kLineChangedMessage);
        return l;
    };
    const StoredLine seen = check(); // refused at once, before any lock
    retryOnConflict(db, [&] {
        Transaction tx(db);
        const Params ps{{QStringLiteral("z"), zdlsh}};
        // One lock order: the contract's units, the line, its summary, what hangs on it.
        if (k.rentPeriod)
            lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("htbh = :h"),
                     {{QStringLiteral("h"), seen.htbh}});
        lockDocuments(db, {zdlsh});
        const QString table = k.partPaymentTable;
        if (!table.isEmpty())
            lockRows(db, table, QStringLiteral("qkdh = :z"), ps);
        if (k.refunds)
            lockRows(db, QStringLiteral("zf_yjtkb"), QStringLiteral("djh = :z"), ps);
        const StoredLine l = check();
        if (!table.isEmpty())
            exec(db, QStringLiteral("delete from %1 where qkdh = :z").arg(table), ps);
        if (k.rentPeriod)
            exec(db, QStringLiteral("update zf_fjb set yjrq = null where htbh = :h"),
                 {{QStringLiteral("h"), l.htbh}});
        exec(db, QStringLiteral("delete from zf_fjsfmxb where zdlsh = :z"), ps);
        exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh = :z"), ps);
        tx.commit();
    });
}

} // namespace tv::billing
