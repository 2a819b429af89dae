/*
 * Writes charge documents and everything that hangs on them: saving and collecting a line, part
 * payments, deposit refunds, deletions and marking lines paid. A document is a row in zf_fjsfmxb
 * with a summary row in zf_fjsfhzb under the same zdlsh, and actions that change what was received
 * write both in one transaction so that the two agree. The public functions follow one path: check
 * the right, the stored line and its region, convert the input, put questions to the operator, and
 * only then open the transaction. Refusals leave as exceptions, and an Error with an empty text
 * means that the operator declined a question.
 */
#include "billing/chargestore.h"

#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <cmath>

namespace tv::billing {

namespace {

const QString kDocGone = QStringLiteral("本单据已不存在，请重新查询！");
const QString kNotYourRegion = QStringLiteral("这条记录不属于您管理的区域！");
const QString kRefundLineOnly = QStringLiteral("退押金记录只能在保证金明细记录中删除！");

// A stored line as far as the actions need it.
struct StoredLine {
    // Stays false when no row has the number; the other members then hold their defaults, so
    // callers test this first.
    bool found = false;
    QString zdlsh, htbh, fylx, sfsk, ssqy, fkxm, sjhm, zqyf, sgdh, bzsm;
    int nf = 0, yf = 0;
    QDate ksrq, jsrq, jzrq;
    // On a deposit line wtyjje and ytyjje split ysfje into the part still held and the part
    // already refunded. saveCharge writes them so, and a refund moves the same amount from one to
    // the other, which keeps their sum.
    double ysfje = 0, ssje = 0, wsje = 0, wtyjje = 0, ytyjje = 0, syfs = 0, sl = 0, dj = 0;
    double scdbsl = 0, bcdbsl = 0, bl = 1;
    qint64 fkiid = 0;
};

// Reads one line by its document number. Should several rows share the number, the one with the
// lowest iid counts. With forUpdate the row stays locked until the caller's transaction ends, so
// that flag is meant for use inside a transaction; the lock clause is added on PostgreSQL alone,
// and on other engines this is a plain read.
StoredLine readLine(const QSqlDatabase &db, const QString &zdlsh, bool forUpdate = false)
{
    StoredLine l;
    QString sql = QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z order by iid");
    if (forUpdate && isPostgres(db))
        sql += QStringLiteral(" for update");
    Query q(db, sql, {{QStringLiteral("z"), zdlsh}});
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
    l.ysfje = q.toDouble(QStringLiteral("ysfje"));
    l.ssje = q.toDouble(QStringLiteral("ssje"));
    l.wsje = q.toDouble(QStringLiteral("wsje"));
    l.wtyjje = q.toDouble(QStringLiteral("wtyjje"));
    l.ytyjje = q.toDouble(QStringLiteral("ytyjje"));
    l.syfs = q.toDouble(QStringLiteral("syfs"));
    l.sl = q.toDouble(QStringLiteral("sl"));
    l.dj = q.toDouble(QStringLiteral("dj"));
    l.fkiid = q.toLongLong(QStringLiteral("fkiid"));
    l.scdbsl = q.toDouble(QStringLiteral("scdbsl"));
    l.bcdbsl = q.toDouble(QStringLiteral("bcdbsl"));
    // A null bl is read as 1, the neutral value and the same default that checkForm gives a blank
    // field, so collecting such a line does not turn it into 0.
    l.bl = q.raw().value(QStringLiteral("bl")).isNull() ? 1.0 : q.toDouble(QStringLiteral("bl"));
    return l;
}

// A row of zf_yjtkb ties two documents together: djh is the deposit and yjbh the line that pays
// money back. A number found under yjbh is therefore a refund line, although its fylx is that of a
// deposit, and isFeeOf alone cannot tell the two apart.
bool isRefundLine(const QSqlDatabase &db, const QString &zdlsh)
{
    return scalar(db, QStringLiteral("select count(*) from zf_yjtkb where yjbh = :z"),
                  {{QStringLiteral("z"), zdlsh}})
               .toInt() > 0;
}

// Counts from the other end of the link, by djh: how many refunds the deposit has. A result above
// zero freezes the amount of the deposit in saveCharge and blocks deleteLine.
int refundCount(const QSqlDatabase &db, const QString &zdlsh)
{
    return scalar(db, QStringLiteral("select count(*) from zf_yjtkb where djh = :z"),
                  {{QStringLiteral("z"), zdlsh}})
        .toInt();
}

void requireRight(const Operator &op, const QString &right)
{
    if (!op.can(right))
        throw Error(kNoRightMessage);
}

// Takes the region stored on the row, not one typed into a form, so an operator limited to one
// region cannot reach a line of another by its number.
void requireRegion(const Operator &op, const QString &rowRegion)
{
    if (!op.limit().allows(rowRegion))
        throw Error(kNotYourRegion);
}

// A stored line of the kind, or the refusal that the list is out of date.
StoredLine requireLine(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh)
{
    StoredLine l = readLine(db, zdlsh);
    // A line that exists but belongs to another kind is refused with the same message as a missing
    // one. This keeps, for example, a rent screen from changing a deposit whose number it was
    // given.
    if (!l.found || !isFeeOf(kind, l.fylx))
        throw Error(kDocGone);
    return l;
}

// Without a callback the answer is no, so a caller that passes none has doubtful input abandoned
// instead of silently accepted.
bool ask(const Confirm &confirm, const QString &question)
{
    return confirm && confirm(question);
}

// Converters that name the field in their refusal.
double amountOf(const QString &text, const QString &caption, const QString &field)
{
    bool ok = false;
    const double v = parseAmount(text, &ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1不是有效的数字！").arg(caption), field);
    return v;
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
    // Blank text counts as 0 here, so a field that must be filled needs its own check first.
    // checkForm does that for year and month and lets an empty fkiid through as 0.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1不是有效的整数！").arg(caption), field);
    return v;
}

// Lets an amount field be left blank. Text that is not blank is returned untouched, so a bad
// number still reaches amountOf and is refused under the caption of its field.
QString nonEmptyOrZero(const QString &t)
{
    return t.trimmed().isEmpty() ? QStringLiteral("0") : t;
}

// Two amounts equal to the cent (stored doubles after relative updates).
bool sameAmount(double a, double b)
{
    // Half a cent is the limit: 120.10 and 120.0999999 count as equal, 120.10 and 120.11 do not.
    // An exact comparison could report a change where repeated additions in the database only left
    // a rounding trace.
    return std::fabs(a - b) < 0.005;
}

struct Contract {
    QString dgfjbh, ssqy, fjbh, fjmc;
    qint64 khbh = 0;
};

// Collects what a charge line copies from its contract. A contract that is not found gives empty
// texts and a khbh of 0 rather than an error, so a charge can be saved under a number without a
// contract row.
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
        // khbh is read as text and may hold something that is not a number; it then becomes 0, as
        // fkiid takes an integer.
        c.khbh = q.str(QStringLiteral("khbh")).trimmed().toLongLong(&ok);
        if (!ok)
            c.khbh = 0;
    }
    // A contract may cover several units, but a charge line has room for one. The unit with the
    // lowest iid is taken, which makes the choice the same on each save.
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
    // The defaults fit the rent dialog, and fieldsOf replaces what differs. The names left empty
    // belong to values that dialog does not have. Edit15 appears twice without a clash: bcdbsl is
    // read for utilities alone, and there sfrq moves to Edit17.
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

// Gives the control names that a FieldError carries, so the dialog can tell which field was
// refused. A control renamed in a dialog must be renamed here as well.
Fields fieldsOf(ChargeKind kind)
{
    Fields f;
    if (kind == ChargeKind::Deposit)
        f.ysfjeCaption = QStringLiteral("收款金额");
    if (kind == ChargeKind::Property || kind == ChargeKind::Utility) {
        f.sfsk = QStringLiteral("ComboBox5");
        f.fylx = QStringLiteral("ComboBox6");
        f.syfs = QStringLiteral("eyfs");
        f.sl = QStringLiteral("Edit8");
        f.dj = QStringLiteral("Edit14");
        f.ksrqCaption = QStringLiteral("开始日期");
        f.jsrqCaption = QStringLiteral("终止日期");
        f.jzrqCaption = QStringLiteral("登记日期");
    }
    // Has to follow the block above, because utilities pass through both and this one overrides
    // part of the first. In the fee dialog Edit8 is sl; here Edit8 is the first reading, so sl
    // moves to Edit16.
    if (kind == ChargeKind::Utility) {
        f.sl = QStringLiteral("Edit16");
        f.syfs.clear();
        f.sfrq = QStringLiteral("Edit17");
        f.ysfjeCaption = QStringLiteral("收款金额");
        f.slCaption = QStringLiteral("用量");
    }
    if (kind == ChargeKind::Other) {
        f.sfsk = QStringLiteral("ComboBox5");
        f.ysfjeCaption = QStringLiteral("收款金额");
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
    double ysfje = 0, ssje = 0, wsje = 0, syfs = 0, sl = 0, dj = 0;
    double scdbsl = 0, bcdbsl = 0, bl = 1;
    qint64 fkiid = 0;
};

// Turns the form's texts into typed values in three stages: required fields, conversion, then the
// rules between fields. It writes nothing, and the first failure ends it, so the order of the
// checks decides which message the operator sees. Several checks appear twice under different
// conditions because the kinds ask for their fields in a different order.
Checked checkForm(ChargeKind kind, SaveMode mode, const ChargeForm &in, const Confirm &confirm)
{
    const Fields fd = fieldsOf(kind);
    const bool property = kind == ChargeKind::Property || kind == ChargeKind::Utility;
    const bool utility = kind == ChargeKind::Utility;
    const bool other = kind == ChargeKind::Other;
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
    // A new document has no number yet; saveCharge draws it later, inside the transaction.
    if (mode != SaveMode::New)
        require(in.zdlsh, QStringLiteral("单据编号不能为空！"), fd.zdlsh);
    require(in.jzrq, QStringLiteral("填单日期不能为空！"), fd.jzrq);
    require(in.htbh, QStringLiteral("合同编号不能为空！"), fd.htbh);
    require(in.fkxm, QStringLiteral("用户姓名不能为空！"), fd.fkxm);
    if (utility || other) {
        require(in.ksrq, QStringLiteral("开始日期不能为空！"), fd.ksrq);
        require(in.jsrq, QStringLiteral("终止日期不能为空！"), fd.jsrq);
    }
    require(in.skfs, QStringLiteral("收款方式不能为空！"), fd.skfs);
    if (property && !utility)
        require(in.fylx, QStringLiteral("费用类型不能为空！"), fd.fylx);
    require(in.ssqy, QStringLiteral("所属区域不能为空！"), fd.ssqy);
    // This entry stands for no limit in the region lists, and a line must belong to one region, or
    // the region checks and filters could not place it.
    if (in.ssqy.trimmed() == kAllRegions)
        throw FieldError(QStringLiteral("所属区域不能为：管理所有区域！"), fd.ssqy);
    if (!property && !other)
        require(in.sfsk, QStringLiteral("是否收款不能为空！"), fd.sfsk);
    // Fees by area, utilities and other charges need a collection date once they are collected.
    // Their summary row also carries that date, where rent and deposits carry the entry date.
    if ((property || other) && in.sfsk.trimmed() == kYes)
        require(in.sfrq, QStringLiteral("收费日期不能为空！"), fd.sfrq);
    if (utility && !feeTypesOf(kind).contains(in.fylx.trimmed()))
        throw FieldError(QStringLiteral("费用类型不是水电气的费用类型！"), fd.fylx);

    // Every value converted before anything is written.
    Checked c;
    c.nf = int(integerOf(in.nf, QStringLiteral("费用年份"), fd.nf));
    c.yf = int(integerOf(in.yf, QStringLiteral("费用月份"), fd.yf));
    if (c.yf < 1 || c.yf > 12)
        throw FieldError(QStringLiteral("费用月份不是有效的月份！"), fd.yf);
    c.jzrq = dateOf(in.jzrq, fd.jzrqCaption, fd.jzrq);
    c.sfrq = dateOf(in.sfrq, QStringLiteral("收费日期"), fd.sfrq);
    c.fkiid = integerOf(in.fkiid, QStringLiteral("用户编号"), fd.fkxm);
    c.ysfje = amountOf(nonEmptyOrZero(in.ysfje), fd.ysfjeCaption, fd.ysfje);
    // A deposit covers no period, so its two dates stay invalid and are handed on as such.
    if (kind != ChargeKind::Deposit) {
        c.ksrq = dateOf(in.ksrq, fd.ksrqCaption, fd.ksrq);
        c.jsrq = dateOf(in.jsrq, fd.jsrqCaption, fd.jsrq);
    }
    // Deposits and other charges are either wholly paid or wholly unpaid, so their received and
    // unpaid amounts are not read from the form but derived from ysfje at the end.
    if (kind != ChargeKind::Deposit && !other) {
        c.ssje = amountOf(nonEmptyOrZero(in.ssje), QStringLiteral("实收金额"), fd.ssje);
        c.wsje = amountOf(nonEmptyOrZero(in.wsje), QStringLiteral("未收金额"), fd.wsje);
    }
    if (property) {
        c.sl = amountOf(nonEmptyOrZero(in.sl), fd.slCaption, fd.sl);
        c.dj = amountOf(nonEmptyOrZero(in.dj), QStringLiteral("单价"), fd.dj);
    }
    // Blank means one month here, not 0 as with the other amounts.
    if (property && !utility)
        c.syfs = amountOf(in.syfs.trimmed().isEmpty() ? QStringLiteral("1") : in.syfs,
                          QStringLiteral("收费月份数量"), fd.syfs);
    if (utility) {
        c.scdbsl = amountOf(nonEmptyOrZero(in.scdbsl), QStringLiteral("起始读数"), fd.scdbsl);
        c.bcdbsl = amountOf(nonEmptyOrZero(in.bcdbsl), QStringLiteral("止读数"), fd.bcdbsl);
        c.bl =
            amountOf(in.bl.trimmed().isEmpty() ? QStringLiteral("1") : in.bl, QStringLiteral("倍率"), fd.bl);
        // A meter that ran back (changed or turned over) is possible, but rarely meant.
        if (mode != SaveMode::Collect && c.bcdbsl < c.scdbsl &&
            !ask(confirm, QStringLiteral("止读数小于起始读数，您确定还要保存吗？")))
            throw Error(QString());
    }
    if (kind != ChargeKind::Deposit && !other) {
        // The contradiction is refused outright, while the opposite case below, collected with
        // nothing received, is only asked about, since the whole amount may still be paid later
        // through part payments.
        if (c.ssje != 0 && in.sfsk.trimmed() == kNo)
            throw FieldError(QStringLiteral("实收金额不为0，是否收款请选“是”"), fd.sfsk);
        if (c.ssje == 0 && in.sfsk.trimmed() == kYes &&
            !ask(confirm, QStringLiteral("实收金额为0，您确定还要保存吗？")))
            throw Error(QString()); // abandoned by the operator: nothing to show
    }
    // A line that is not collected is owed: nothing received, the whole amount unpaid.
    if (in.sfsk.trimmed() == kNo) {
        // With ysfje 1200 and the answer 否 the line is saved with ssje 0 and wsje 1200, whatever
        // unpaid amount was typed. For a collected deposit of 1200 the branch below gives 1200 and
        // 0. The remaining kinds, when collected, keep the two amounts from the form, which is how
        // a partly paid rent is entered.
        c.ssje = 0;
        c.wsje = c.ysfje;
    } else if (kind == ChargeKind::Deposit || other) {
        c.ssje = c.ysfje;
        c.wsje = 0;
    }
    return c;
}

// The parameters of a list that a statement names (a statement binds only its own).
Params onlyNamed(const Params &all, const QString &sql)
{
    Params out;
    for (const auto &p : all) {
        const QRegularExpression re(QStringLiteral(":%1\\b").arg(p.first));
        if (re.match(sql).hasMatch())
            out.append(p);
    }
    return out;
}

} // namespace

// These texts are the values stored in fylx and decide which kind a line belongs to. Other charges
// have no list: they are whatever is not named here, so a new type must be added to its kind or
// its lines will be treated as other charges.
QStringList feeTypesOf(ChargeKind kind)
{
    switch (kind) {
    case ChargeKind::Rent:
        return {kFeeRent};
    case ChargeKind::Deposit:
        return {kFeeDeposit};
    case ChargeKind::Property:
        return {kFeeProperty, kFeeAircon, kFeeHeating};
    case ChargeKind::Utility:
        return {QStringLiteral("水费(生活用水)"),
                QStringLiteral("水费(生活用水+排污费)"),
                QStringLiteral("水费(商业用水)"),
                QStringLiteral("水费(商业用水+排污费)"),
                QStringLiteral("电费(生活用电)"),
                QStringLiteral("电费(商业用电)"),
                QStringLiteral("气费")};
    case ChargeKind::Other:
        break;
    }
    return {};
}

QStringList feeTypesNotOther()
{
    return feeTypesOf(ChargeKind::Rent) + feeTypesOf(ChargeKind::Deposit) + feeTypesOf(ChargeKind::Property) +
           feeTypesOf(ChargeKind::Utility);
}

bool isFeeOf(ChargeKind kind, const QString &fylx)
{
    // An empty fylx belongs to no kind, not even to the other charges.
    if (kind == ChargeKind::Other)
        return !fylx.isEmpty() && !feeTypesNotOther().contains(fylx);
    return feeTypesOf(kind).contains(fylx);
}

// The table of part payments of a kind; an empty result means the kind has none, and callers must
// test for it. The name is put into the statements as text, since a table name cannot be bound, so
// it should come from this fixed list and not from input.
QString partPaymentTable(ChargeKind kind)
{
    switch (kind) {
    case ChargeKind::Rent:
        return QStringLiteral("x_hkb");
    case ChargeKind::Property:
        return QStringLiteral("x_hkbwy");
    case ChargeKind::Utility:
        return QStringLiteral("x_hkbsdq");
    case ChargeKind::Deposit:
    case ChargeKind::Other:
        break;
    }
    return {};
}


// Sums hkje over the rows whose qkdh is the document. No rows, or a kind without such a table,
// gives 0, so callers need no separate case.
double partPaymentSum(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh)
{
    const QString table = partPaymentTable(kind);
    if (table.isEmpty())
        return 0;
    return scalar(
               db,
               QStringLiteral("select coalesce(sum(hkje),0) as expr1001 from %1 where qkdh = :z").arg(table),
               {{QStringLiteral("z"), zdlsh}})
        .toDouble();
}

// ---- Saving ---------------------------------------------------------------------------------

SaveResult saveCharge(const QSqlDatabase &db, ChargeKind kind, SaveMode mode, const ChargeForm &form,
                      const Operator &op, const Confirm &confirm, const QDate &today)
{
    if (mode == SaveMode::New)
        requireRight(op, kRightAdd);
    else if (mode == SaveMode::Edit)
        requireRight(op, kRightEdit);

    // A working copy, because the code below replaces entries of the form with stored values
    // before they are checked.
    ChargeForm in = form;
    in.zdlsh = in.zdlsh.trimmed();
    in.htbh = in.htbh.trimmed();
    StoredLine stored;
    int refunds = 0;
    double paidInParts = 0;
    if (mode != SaveMode::New) {
        if (in.zdlsh.isEmpty())
            throw FieldError(QStringLiteral("单据编号不能为空！"), QStringLiteral("Edit1"));
        stored = requireLine(db, kind, in.zdlsh);
        // The region is checked twice on purpose: here for where the line is now, and further down
        // for where the form would put it. With only one of them an operator could take a line out
        // of a foreign region or move one into it.
        requireRegion(op, stored.ssqy);
        if (kind == ChargeKind::Deposit && isRefundLine(db, in.zdlsh))
            throw Error(kRefundLineOnly);
        refunds = kind == ChargeKind::Deposit ? refundCount(db, in.zdlsh) : 0;
        paidInParts = partPaymentSum(db, kind, in.zdlsh);
        // The stored values are put back as text so that they pass through the same checkForm as
        // typed ones. Whatever the form holds in these fields is ignored, and collecting cannot
        // alter the amount due or the period.
        if (mode == SaveMode::Collect) {
            // Collecting changes only how and when the money came in.
            in.nf = QString::number(stored.nf);
            in.yf = QString::number(stored.yf);
            in.htbh = stored.htbh;
            in.fkxm = stored.fkxm;
            in.sjhm = stored.sjhm;
            in.ysfje = formatAmount(stored.ysfje);
            if (kind == ChargeKind::Property || kind == ChargeKind::Utility) {
                in.fylx = stored.fylx;
                in.ksrq = formatDate(stored.ksrq);
                in.jsrq = formatDate(stored.jsrq);
                in.syfs = formatAmount(stored.syfs);
                in.sl = formatAmount(stored.sl);
                in.dj = formatAmount(stored.dj);
            }
            if (kind == ChargeKind::Utility) {
                in.scdbsl = formatAmount(stored.scdbsl);
                in.bcdbsl = formatAmount(stored.bcdbsl);
                in.bl = formatAmount(stored.bl);
            }
        }
        // A deposit with refunds keeps its amount.
        if (refunds > 0)
            in.ysfje = formatAmount(stored.ysfje);
    }
    if (!op.limit().allows(in.ssqy.trimmed()))
        throw FieldError(kNotYourRegion, QStringLiteral("ComboBox3"));

    const Checked c = checkForm(kind, mode, in, confirm);
    // Money that has partly been given back must have been received, so a deposit with refunds
    // cannot be set back to unpaid.
    if (kind == ChargeKind::Deposit && refunds > 0 && in.sfsk.trimmed() != kYes)
        throw FieldError(QStringLiteral("存在退押金记录，是否收款只能为“是”！"), fieldsOf(kind).sfsk);
    // Part payments are contained in ssje, so it may not fall below their sum. With 300 already
    // paid in parts, 299.996 passes and 299.99 is refused. Setting such a line to 否 is refused
    // too, as checkForm has then made ssje 0.
    if (paidInParts > 0 && c.ssje < paidInParts - 0.005)
        throw FieldError(
            QStringLiteral("实收金额少于本单据已还款金额%1，不能保存！").arg(formatAmount(paidInParts)),
            fieldsOf(kind).ssje);
    // For a new deposit stored is still empty, which makes this 0.
    const double refunded = kind == ChargeKind::Deposit ? stored.ytyjje : 0;

    // Except for fees by area and utilities the type is fixed by the kind, and the form's fylx is
    // not used.
    const QString fylx = kind == ChargeKind::Rent      ? kFeeRent
                         : kind == ChargeKind::Deposit ? kFeeDeposit
                         : kind == ChargeKind::Other   ? kFeeOther
                                                       : in.fylx.trimmed();
    const bool metered = kind == ChargeKind::Utility;
    const bool byArea = kind == ChargeKind::Property;
    const bool keepsInvoice = kind == ChargeKind::Rent;
    SaveResult result;
    result.edited = mode != SaveMode::New;

    // Opened only now, after the questions to the operator, so no lock is held while a dialog
    // waits for an answer.
    Transaction tx(db);
    const Contract contract = readContract(db, in.htbh);
    // Writes line and summary under the given number, for new and existing documents alike. A new
    // one gets its number from saveWithDocumentNumber, and an existing one passes its own. It
    // throws when the stored line has gone or a deposit's refunds have changed, and commit is then
    // not reached.
    const auto write = [&](const QString &number) {
        QString zqyf;
        if (mode != SaveMode::New) {
            // The line may have moved since the list was read: take the stored state under the
            // lock of this transaction.
            const StoredLine now = readLine(db, number, true);
            if (!now.found)
                throw Error(kDocGone);
            // The dialog does not carry zqyf. For the kinds whose row is deleted and inserted
            // again, it would be lost if it were not taken over here.
            zqyf = now.zqyf;
            // The new wtyjje is computed from refunded, which was read before the lock. If another
            // operator has refunded in between, saving would write the old split over the new one,
            // so the save is refused.
            if (kind == ChargeKind::Deposit && !sameAmount(now.ytyjje, refunded))
                throw Error(QStringLiteral("本单据已被其他操作员修改，请重新打开后再保存！"));
            // A metered line keeps its identity (and every column the dialog does not show);
            // the others are replaced.
            if (!metered)
                exec(db, QStringLiteral("delete from zf_fjsfmxb where zdlsh = :z"),
                     {{QStringLiteral("z"), number}});
            // The summary is replaced for every kind, metered ones included, so the insert further
            // down does not leave a second row for the number.
            exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh = :z"),
                 {{QStringLiteral("z"), number}});
        }
        const bool deposit = kind == ChargeKind::Deposit;
        // One list for both statements below. Columns that do not apply to the kind get a typed
        // null instead of 0, so an absent reading or month count can be told from a real zero.
        const Params line{
            {QStringLiteral("zdlsh"), number},
            {QStringLiteral("htbh"), in.htbh},
            {QStringLiteral("sgdh"), keepsInvoice ? in.sgdh : QString(QLatin1String(""))},
            {QStringLiteral("fkxm"), in.fkxm},
            {QStringLiteral("ksrq"), c.ksrq},
            {QStringLiteral("jsrq"), c.jsrq},
            {QStringLiteral("skfs"), in.skfs},
            {QStringLiteral("skr"), in.skr},
            {QStringLiteral("czy"), op.code},
            {QStringLiteral("sl"), (byArea || metered) ? c.sl : 1.0},
            {QStringLiteral("dj"), (byArea || metered) ? c.dj : c.ysfje},
            {QStringLiteral("ysfje"), c.ysfje},
            {QStringLiteral("ssje"), c.ssje},
            {QStringLiteral("wsje"), c.wsje},
            {QStringLiteral("ssqy"), in.ssqy.trimmed()},
            {QStringLiteral("sjhm"), in.sjhm},
            {QStringLiteral("fjbh"), contract.fjbh},
            {QStringLiteral("fjmc"), contract.fjmc},
            {QStringLiteral("jzrq"), c.jzrq},
            {QStringLiteral("fkiid"), c.fkiid},
            {QStringLiteral("fylx"), fylx},
            {QStringLiteral("nf"), c.nf},
            {QStringLiteral("yf"), c.yf},
            {QStringLiteral("sfsk"), in.sfsk.trimmed()},
            {QStringLiteral("bzsm"), in.bzsm},
            {QStringLiteral("sfrq"), c.sfrq},
            {QStringLiteral("zqyf"), zqyf},
            {QStringLiteral("syfs"), byArea ? QVariant(c.syfs) : QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("scdbsl"),
             metered ? QVariant(c.scdbsl) : QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("bcdbsl"),
             metered ? QVariant(c.bcdbsl) : QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("bl"), metered ? QVariant(c.bl) : QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("qtbzsm"), contract.dgfjbh},
            {QStringLiteral("wtyjje"),
             deposit ? QVariant(c.ysfje - refunded) : QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("ytyjje"), deposit ? refunded : 0.0},
        };
        // A metered line is updated in place; columns missing from this statement, such as zqyf
        // and qtbzsm, keep their stored values. A column added to the insert below has to be added
        // here too if edits are meant to change it.
        if (metered && mode != SaveMode::New) {
            const QString update = QStringLiteral(
                "update zf_fjsfmxb set htbh = :htbh, sgdh = :sgdh, fkxm = :fkxm, ksrq = :ksrq, jsrq = :jsrq, "
                "skfs = :skfs, skr = :skr, czy = :czy, sl = :sl, dj = :dj, ysfje = :ysfje, zkje = 0, ssje = :ssje, "
                "ssqy = :ssqy, sjhm = :sjhm, fjbh = :fjbh, fjmc = :fjmc, jzrq = :jzrq, fkiid = :fkiid, "
                "fylx = :fylx, nf = :nf, yf = :yf, sfsk = :sfsk, scdbsl = :scdbsl, bcdbsl = :bcdbsl, "
                "sfrq = :sfrq, bzsm = :bzsm, bl = :bl, wsje = :wsje where zdlsh = :zdlsh");
            if (exec(db, update, onlyNamed(line, update)) == 0)
                throw Error(kDocGone);
        } else {
            exec(
                db,
                QStringLiteral(
                    "insert into zf_fjsfmxb (zdlsh, htbh, sgdh, fkxm, ksrq, jsrq, skfs, skr, czy, sl, dj, ysfje, "
                    "zkje, ssje, wsje, ssqy, sjhm, fjbh, fjmc, jzrq, fkiid, fylx, nf, yf, sfsk, bzsm, sfrq, djn, "
                    "zqyf, syfs, scdbsl, bcdbsl, bl, qtbzsm, wtyjje, ytyjje) values (:zdlsh, :htbh, :sgdh, :fkxm, "
                    ":ksrq, :jsrq, :skfs, :skr, :czy, :sl, :dj, :ysfje, 0, :ssje, :wsje, :ssqy, :sjhm, :fjbh, "
                    ":fjmc, :jzrq, :fkiid, :fylx, :nf, :yf, :sfsk, :bzsm, :sfrq, '', :zqyf, :syfs, :scdbsl, "
                    ":bcdbsl, :bl, :qtbzsm, :wtyjje, :ytyjje)"),
                line);
        }
        // Rent and deposit summaries carry the entry date as their date, the others the
        // collection date.
        const QDate summaryDate = (kind == ChargeKind::Rent || deposit) ? c.jzrq : c.sfrq;
        exec(
            db,
            QStringLiteral(
                "insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, wsje, czy, jzrq, "
                "nf, yf, fkxm, fkiid, ssqy, sjhm, fylx, sfsk, htbh, sfrq, djn, zqyf, bzsm) values (:zdlsh, :sgdh, "
                ":fjbh, :fjmc, '', :ysfje, 0, :ssje, :wsje, :czy, :jzrq, :nf, :yf, :fkxm, :fkiid, :ssqy, "
                ":sjhm, :fylx, :sfsk, :htbh, :sd, '', :zqyf, :bzsm)"),
            {{QStringLiteral("zdlsh"), number},
             {QStringLiteral("sgdh"), keepsInvoice ? in.sgdh : QString(QLatin1String(""))},
             {QStringLiteral("fjbh"), contract.fjbh},
             {QStringLiteral("fjmc"), contract.fjmc},
             {QStringLiteral("ysfje"), c.ysfje},
             {QStringLiteral("ssje"), c.ssje},
             {QStringLiteral("wsje"), c.wsje},
             {QStringLiteral("czy"), op.code},
             {QStringLiteral("jzrq"), c.jzrq},
             {QStringLiteral("nf"), c.nf},
             {QStringLiteral("yf"), c.yf},
             {QStringLiteral("fkxm"), in.fkxm},
             {QStringLiteral("fkiid"), c.fkiid},
             {QStringLiteral("ssqy"), in.ssqy.trimmed()},
             {QStringLiteral("sjhm"), in.sjhm},
             {QStringLiteral("fylx"), fylx},
             {QStringLiteral("sfsk"), in.sfsk.trimmed()},
             {QStringLiteral("htbh"), in.htbh},
             {QStringLiteral("sd"), summaryDate},
             {QStringLiteral("zqyf"), zqyf},
             // The other charges name their item in the summary too.
             {QStringLiteral("bzsm"),
              kind == ChargeKind::Other ? QVariant(in.bzsm) : QVariant(QMetaType::fromType<QString>())}});
        result.zdlsh = number;
    };
    // The number is drawn inside the transaction and handed to write, which also records it in the
    // result. The callback takes the lowest serial it may use from saveWithDocumentNumber.
    if (mode == SaveMode::New)
        saveWithDocumentNumber(
            db, [&](int minSerial) { return NextChargeDocumentNumber(db, op.id, today, minSerial); }, write);
    else
        write(in.zdlsh);

    const Engine e = engineOf(db);
    // Applies only to rent that is marked collected; an unpaid rent line moves no dates.
    if (kind == ChargeKind::Rent && in.sfsk.trimmed() == kYes && c.jsrq.isValid()) {
        // The rent is paid up to the end of the period: the contract's units move forward to
        // it, each with its own alarm days; an older period never moves them back.
        exec(db,
             QStringLiteral(
                 "update zf_fjb set dqrq = :e, yjrq = %1 where htbh = :h and (dqrq is null or dqrq < :e)")
                 .arg(dialect::addDays(e, QStringLiteral(":e"), QStringLiteral("-coalesce(bjts, 0)"))),
             {{QStringLiteral("e"), c.jsrq}, {QStringLiteral("h"), in.htbh}});
    }
    // Unlike rent, this does not depend on sfsk: the period counts as charged once the line
    // exists. A period ending on 31 March moves wyksrq to 1 April, and a later date already stored
    // stays.
    if (byArea && c.jsrq.isValid()) {
        // The next period of the contract starts the day after the last charged day.
        const QDate next = c.jsrq.addDays(1);
        exec(db,
             QStringLiteral(
                 "update zf_htfjbr set wyksrq = :d where htbh = :h and (wyksrq is null or wyksrq < :d)"),
             {{QStringLiteral("d"), next}, {QStringLiteral("h"), in.htbh}});
    }
    tx.commit();
    return result;
}

// ---- Part payments ----------------------------------------------------------------------------

qint64 addPartPayment(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh,
                      const QString &amountText, const QString &remark, const QString &dateText,
                      const Operator &op, const Confirm &confirm)
{
    requireRight(op, kRightAdd);
    const QString table = partPaymentTable(kind);
    if (table.isEmpty())
        throw Error(kDocGone);
    const StoredLine l = requireLine(db, kind, zdlsh);
    requireRegion(op, l.ssqy);
    // An unpaid line must be collected first, since a part payment changes only the amounts and
    // would leave sfsk, and with it the state shown, at 否.
    if (l.sfsk == kNo)
        throw Error(kind == ChargeKind::Rent ? QStringLiteral("请先收租金(点击软件界面上的“收租金”按钮！)")
                    : kind == ChargeKind::Property
                        ? QStringLiteral("请先收租金(点击软件界面上的“收物业费”按钮！)")
                        : QStringLiteral("请先收租金(点击软件界面上的“收水电气费”按钮！)"));
    if (amountText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("本次还款金额不能为空！"), QStringLiteral("Edit3"));
    if (dateText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("登记日期不能为空！"), QStringLiteral("Edit10"));
    // The amount is taken to the cent once, so the row, the line and the summary move by
    // exactly the same amount and deleting the row moves it back exactly.
    const double a =
        RoundTo(2, amountOf(amountText, QStringLiteral("本次还款金额"), QStringLiteral("Edit3")));
    const QDate d = dateOf(dateText, QStringLiteral("登记日期"), QStringLiteral("Edit10"));
    if (a <= 0)
        throw FieldError(QStringLiteral("本次还款金额必须大于0！"), QStringLiteral("Edit3"));
    // Compared to the cent, as the amount is: settling an unpaid 400.375 with 400.38 asks nothing.
    if (a > RoundTo(2, l.wsje) + 0.0000001 &&
        !ask(confirm, QStringLiteral("本次还款金额大于本张单据欠款金额，您确定还要保存吗？")))
        throw Error(QString());

    Transaction tx(db);
    // czy receives the operator's name here, as it does in the rows markPaid adds, whereas charge
    // lines and refunds store op.code in it.
    const qint64 id = insertReturningId(
        db,
        QStringLiteral(
            "insert into %1 (qkdh, htbh, fjbh, fjmc, zy, hkje, drq, czy) values (:z, :h, '', '', :zy, :a, "
            ":d, :czy)")
            .arg(table),
        {{QStringLiteral("z"), zdlsh},
         {QStringLiteral("h"), l.htbh},
         {QStringLiteral("zy"), remark},
         {QStringLiteral("a"), a},
         {QStringLiteral("d"), d},
         {QStringLiteral("czy"), op.name}});
    const Params ps{{QStringLiteral("a"), a}, {QStringLiteral("z"), zdlsh}};
    // No updated row means that the line was deleted after it was checked. The exception then
    // comes before the commit, so the payment row just inserted is not kept without its document.
    if (exec(db,
             QStringLiteral(
                 "update zf_fjsfmxb set ssje = coalesce(ssje, 0) + :a, wsje = coalesce(wsje, 0) - :a "
                 "where zdlsh = :z"),
             ps) == 0)
        throw Error(kDocGone);
    exec(db,
         QStringLiteral("update zf_fjsfhzb set ssje = coalesce(ssje, 0) + :a, wsje = coalesce(wsje, 0) - :a "
                        "where zdlsh = :z"),
         ps);
    tx.commit();
    return id;
}

// Reverses addPartPayment: the stored amount goes back from received to unpaid on line and
// summary, then the row is removed. Deleting a payment of 100 from a line with 600 received and
// 400 unpaid gives 500 and 500.
void deletePartPayment(const QSqlDatabase &db, ChargeKind kind, qint64 iid, const Operator &op)
{
    requireRight(op, kRightEdit);
    const QString table = partPaymentTable(kind);
    if (table.isEmpty())
        throw Error(kDocGone);
    Transaction tx(db);
    QString sql = QStringLiteral("select qkdh, hkje from %1 where iid = :i").arg(table);
    // The lock makes a second operator who deletes the same payment wait and then find no row.
    // Without it both could subtract the amount from the line.
    if (isPostgres(db))
        sql += QStringLiteral(" for update");
    Query q(db, sql, {{QStringLiteral("i"), iid}});
    q.exec();
    if (!q.next())
        throw Error(QStringLiteral("这条还款记录已不存在，请重新查询！"));
    const QString zdlsh = q.str(QStringLiteral("qkdh"));
    const double a = q.toDouble(QStringLiteral("hkje"));
    const StoredLine l = readLine(db, zdlsh);
    // If the document itself is gone there is no region to check, and the two updates match
    // nothing. The leftover payment row can still be deleted.
    if (l.found)
        requireRegion(op, l.ssqy);
    const Params ps{{QStringLiteral("a"), a}, {QStringLiteral("z"), zdlsh}};
    exec(
        db,
        QStringLiteral(
            "update zf_fjsfmxb set ssje = coalesce(ssje, 0) - :a, wsje = coalesce(wsje, 0) + :a where zdlsh = :z"),
        ps);
    exec(
        db,
        QStringLiteral(
            "update zf_fjsfhzb set ssje = coalesce(ssje, 0) - :a, wsje = coalesce(wsje, 0) + :a where zdlsh = :z"),
        ps);
    exec(db, QStringLiteral("delete from %1 where iid = :i").arg(table), {{QStringLiteral("i"), iid}});
    tx.commit();
}

// ---- Refunds ----------------------------------------------------------------------------------

RefundResult refundDeposit(const QSqlDatabase &db, const QString &depositZdlsh, const QString &amountText,
                           const QString &remark, const QString &dateText, const Operator &op,
                           const Confirm &confirm, const QDate &today)
{
    requireRight(op, kRightAdd);
    const QString z = depositZdlsh.trimmed();
    // With a blank number the read is skipped and an empty line takes its place, so nothing
    // selected and nothing found end in the same message.
    const StoredLine l = z.isEmpty() ? StoredLine() : readLine(db, z);
    if (!l.found || l.fylx != kFeeDeposit)
        throw Error(QStringLiteral("请先选择一条押金记录！"));
    // Refund lines carry the deposit type as well. They are recognised by their ysfje of 0, or by
    // their link in zf_yjtkb, so that a refund cannot be refunded in turn.
    if (l.ysfje <= 0 || isRefundLine(db, z))
        throw Error(QStringLiteral("退押金记录不能再退押金！"));
    requireRegion(op, l.ssqy);
    if (l.sfsk != kYes)
        throw Error(QStringLiteral("押金还没有收款，不能退押金！"));
    if (amountText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("退押金金额不能为空！"), QStringLiteral("Edit5"));
    if (dateText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("日期不能为空！"), QStringLiteral("Edit7"));
    const double a =
        RoundTo(2, amountOf(amountText, QStringLiteral("退保证金金额"), QStringLiteral("Edit5")));
    const QDate d = dateOf(dateText, QStringLiteral("日期"), QStringLiteral("Edit7"));
    if (a <= 0)
        throw FieldError(QStringLiteral("退押金金额必须大于0！"), QStringLiteral("Edit5"));
    // Refunding more than is still held is left to the operator's decision. If it is confirmed,
    // wtyjje goes below zero by the difference.
    if (a > l.wtyjje + 0.0000001 &&
        !ask(confirm, QStringLiteral("退押金金额大于未退押金金额，您确定还要保存吗？")))
        throw Error(QString());

    RefundResult r;
    Transaction tx(db);
    const Contract c = readContract(db, l.htbh);
    saveWithDocumentNumber(
        db, [&](int minSerial) { return NextChargeDocumentNumber(db, op.id, today, minSerial); },
        [&](const QString &number) {
            // The amount is negated so that sums of received money over deposit lines fall by the
            // refund: 2000 received and 500 returned add up to 1500. Region, unit and fkiid come
            // from the contract as it stands now, name and phone from the deposit, and year and
            // month from the refund date.
            const Params ps{{QStringLiteral("zdlsh"), number}, {QStringLiteral("htbh"), l.htbh},
                            {QStringLiteral("fkxm"), l.fkxm},  {QStringLiteral("code"), op.code},
                            {QStringLiteral("a"), -a},         {QStringLiteral("ssqy"), c.ssqy},
                            {QStringLiteral("sjhm"), l.sjhm},  {QStringLiteral("fjbh"), c.fjbh},
                            {QStringLiteral("fjmc"), c.fjmc},  {QStringLiteral("d"), d},
                            {QStringLiteral("fkiid"), c.khbh}, {QStringLiteral("nf"), d.year()},
                            {QStringLiteral("yf"), d.month()}, {QStringLiteral("qt"), c.dgfjbh}};
            exec(
                db,
                QStringLiteral(
                    "insert into zf_fjsfmxb (zdlsh, htbh, sgdh, fkxm, skfs, skr, czy, sl, dj, ysfje, zkje, ssje, wsje, "
                    "ssqy, sjhm, fjbh, fjmc, jzrq, fkiid, fylx, nf, yf, sfsk, wtyjje, ytyjje, bzsm, sfrq, qtbzsm) "
                    "values (:zdlsh, :htbh, '', :fkxm, '现金', :code, :code, 1, :a, 0, 0, :a, 0, :ssqy, :sjhm, :fjbh, "
                    ":fjmc, :d, :fkiid, '押金', :nf, :yf, '是', 0, 0, '退押金', :d, :qt)"),
                ps);
            exec(db,
                 QStringLiteral(
                     "insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, wsje, czy, "
                     "jzrq, nf, yf, fkxm, fkiid, ssqy, sjhm, fylx, sfsk, htbh, sfrq) values (:zdlsh, '', "
                     ":fjbh, :fjmc, '', 0, 0, :a, 0, :code, :d, :nf, :yf, :fkxm, :fkiid, :ssqy, :sjhm, "
                     "'押金', '是', :htbh, :d)"),
                 ps);
            r.refundLine = number;
        });
    // Has to follow the document, because yjbh needs the number just drawn. je holds the amount as
    // a positive value, unlike the charge line, and deleteRefund relies on that sign.
    r.refundId = insertReturningId(
        db,
        QStringLiteral(
            "insert into zf_yjtkb (djh, yjbh, htbh, fkxm, sjhm, je, bzsm, czy, drq) values (:djh, :yjbh, :h, "
            ":fkxm, :sjhm, :a, :bzsm, :czy, :d)"),
        {{QStringLiteral("djh"), z},
         {QStringLiteral("yjbh"), r.refundLine},
         {QStringLiteral("h"), l.htbh},
         {QStringLiteral("fkxm"), l.fkxm},
         {QStringLiteral("sjhm"), l.sjhm},
         {QStringLiteral("a"), a},
         {QStringLiteral("bzsm"), remark},
         {QStringLiteral("czy"), op.code},
         {QStringLiteral("d"), d}});
    // Only the split of the deposit changes; its ssje stays as received, because the refund is
    // already counted through its own negative line. Changing both would subtract it twice.
    exec(db,
         QStringLiteral(
             "update zf_fjsfmxb set ytyjje = coalesce(ytyjje, 0) + :a, wtyjje = coalesce(wtyjje, 0) - :a "
             "where zdlsh = :z"),
         {{QStringLiteral("a"), a}, {QStringLiteral("z"), z}});
    tx.commit();
    return r;
}

// Takes the refund row as its starting point, since it names both documents and the amount. The
// deposit gets the amount back in wtyjje, and the refund's own line and summary are removed.
// Deleting a refund of 500 turns a split of 1500 held and 500 refunded into 2000 and 0.
void deleteRefund(const QSqlDatabase &db, qint64 refundId, const Operator &op)
{
    requireRight(op, kRightEdit);
    Transaction tx(db);
    QString sql = QStringLiteral("select djh, yjbh, je from zf_yjtkb where iid = :i");
    // Locked for the same reason as in deletePartPayment: two deletions at once must not give the
    // amount back twice.
    if (isPostgres(db))
        sql += QStringLiteral(" for update");
    Query q(db, sql, {{QStringLiteral("i"), refundId}});
    q.exec();
    if (!q.next())
        throw Error(QStringLiteral("这条退押金记录已不存在，请重新查询！"));
    const QString djh = q.str(QStringLiteral("djh"));
    const QString yjbh = q.str(QStringLiteral("yjbh"));
    const double a = q.toDouble(QStringLiteral("je"));
    const StoredLine l = readLine(db, djh);
    if (l.found)
        requireRegion(op, l.ssqy);
    exec(db,
         QStringLiteral(
             "update zf_fjsfmxb set ytyjje = coalesce(ytyjje, 0) - :a, wtyjje = coalesce(wtyjje, 0) + :a "
             "where zdlsh = :z"),
         {{QStringLiteral("a"), a}, {QStringLiteral("z"), djh}});
    // A refund row without a linked document has no line to remove, and the rest of the reversal
    // still applies.
    if (!yjbh.isEmpty()) {
        exec(db, QStringLiteral("delete from zf_fjsfmxb where zdlsh = :z"), {{QStringLiteral("z"), yjbh}});
        exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh = :z"), {{QStringLiteral("z"), yjbh}});
    }
    exec(db, QStringLiteral("delete from zf_yjtkb where iid = :i"), {{QStringLiteral("i"), refundId}});
    tx.commit();
}

// ---- Lines ------------------------------------------------------------------------------------

void deleteLine(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh, const Operator &op)
{
    requireRight(op, kRightEdit);
    const StoredLine l = requireLine(db, kind, zdlsh);
    requireRegion(op, l.ssqy);
    if (kind == ChargeKind::Deposit) {
        if (isRefundLine(db, zdlsh))
            throw Error(kRefundLineOnly);
        if (refundCount(db, zdlsh) > 0)
            throw Error(QStringLiteral("存在退押金记录，要先把下面的退押金记录先删除，再删除本单据！"));
    }
    Transaction tx(db);
    const Params ps{{QStringLiteral("z"), zdlsh}};
    const QString table = partPaymentTable(kind);
    if (!table.isEmpty())
        exec(db, QStringLiteral("delete from %1 where qkdh = :z").arg(table), ps);
    // Repeats the check made before the transaction, because a refund saved in between would be
    // left pointing to a deposit that no longer exists.
    if (kind == ChargeKind::Deposit && refundCount(db, zdlsh) > 0) // refunded meanwhile
        throw Error(QStringLiteral("存在退押金记录，要先把下面的退押金记录先删除，再删除本单据！"));
    if (kind == ChargeKind::Rent)
        exec(db, QStringLiteral("update zf_fjb set yjrq = null where htbh = :h"),
             {{QStringLiteral("h"), l.htbh}});
    exec(db, QStringLiteral("delete from zf_fjsfmxb where zdlsh = :z"), ps);
    exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh = :z"), ps);
    tx.commit();
}

// Marks the given other charges as paid in full and returns the number of lines matched. That
// number includes lines that were already paid: adding their unpaid 0 changes nothing, and their
// collection date is kept.
int markOtherPaid(const QSqlDatabase &db, const QStringList &keys, const QDate &date, const Operator &op)
{
    requireRight(op, kRightPaidState);
    if (!date.isValid())
        throw FieldError(QStringLiteral("收费日期不是有效的日期（yyyy-MM-dd）！"), QStringLiteral("Edit1"));
    if (keys.isEmpty())
        return 0;
    ChargeFilter f;
    // The kind is defined by exclusion, as in isFeeOf, so keys that belong to rent, deposits, fees
    // or utilities are filtered out. The operator's region limit enters through chargeWhere as
    // well.
    f.feeTypesExcluded = feeTypesNotOther();
    WhereClause w = chargeWhere(f, op.limit());
    w.sql += QStringLiteral(" and zdlsh in (%1)")
                 .arg(dialect::textListValues(engineOf(db), QStringLiteral(":keys")));
    w.params.append({QStringLiteral("keys"), dialect::textListParam(keys)});
    Params ps = w.params;
    ps.append({QStringLiteral("d"), date});
    // The right-hand sides see the values from before the update, as standard SQL requires, so
    // wsje is still the old unpaid amount when it is added to ssje. A line with 0 received and 80
    // unpaid ends with 80 and 0.
    const QString set = QStringLiteral(
        "sfrq = case when coalesce(sfsk, '') = '是' and sfrq is not null then sfrq else :d end, sfsk = '是', "
        "ssje = coalesce(ssje, 0) + coalesce(wsje, 0), wsje = 0 ");
    Transaction tx(db);
    // The summaries first: the lines' state still tells which documents are meant.
    exec(db,
         QStringLiteral("update zf_fjsfhzb set ") + set +
             QStringLiteral("where zdlsh in (select zdlsh from zf_fjsfmxb ") + w.sql + QLatin1Char(')'),
         ps);
    const int n = exec(db, QStringLiteral("update zf_fjsfmxb set ") + set + w.sql, ps);
    tx.commit();
    return n;
}

// Pays off open lines in bulk. Without keys every line under the filter is meant; with keys only
// those that also match the filter; an empty key list does nothing, so having no ticks is never
// taken for all lines. Only kinds with a part payment table are accepted. Returns the number of
// lines changed.
int markPaid(const QSqlDatabase &db, ChargeKind kind, const ChargeFilter &filter,
             const std::optional<QStringList> &keys, const QDate &date, const Operator &op)
{
    requireRight(op, kRightPaidState);
    const QString table = partPaymentTable(kind);
    if (table.isEmpty())
        throw Error(kDocGone);
    if (!date.isValid())
        throw FieldError(QStringLiteral("收费日期不是有效的日期（yyyy-MM-dd）！"), QStringLiteral("Edit1"));
    if (keys && keys->isEmpty())
        return 0;
    ChargeFilter f = filter;
    f.feeTypes = feeTypesOf(kind); // never more than the kind's own lines
    WhereClause w = chargeWhere(f, op.limit());
    if (keys) {
        w.sql += QStringLiteral(" and zdlsh in (%1)")
                     .arg(dialect::textListValues(engineOf(db), QStringLiteral(":keys")));
        w.params.append({QStringLiteral("keys"), dialect::textListParam(*keys)});
    }
    // Open means not collected, or collected with a rest unpaid. The condition keeps settled lines
    // untouched and out of the returned count.
    const QString open = QStringLiteral(" and (coalesce(sfsk, '') = '否' or wsje > 0)");
    Params ps = w.params;
    ps.append({QStringLiteral("d"), date});
    ps.append({QStringLiteral("name"), op.name});

    // The order of the three statements matters. Each picks its rows by the state of the lines, so
    // the lines are updated last. Were they first, no wsje above zero would be left, and neither
    // the part payments nor the summaries would find their documents.
    Transaction tx(db);
    // A collected line's unpaid rest is paid as a part payment ...
    Params insertPs = w.params;
    insertPs.append({QStringLiteral("d"), date});
    insertPs.append({QStringLiteral("name"), op.name});
    // Suppose a collected line has 600 received and 400 unpaid: it gets a payment row of 400 here
    // and ends with 1000 and 0. A line at 否 with 1000 unpaid gets no row, because its money counts
    // as the collection itself and not as a later payment.
    exec(db,
         QStringLiteral(
             "insert into %1 (qkdh, htbh, fjbh, fjmc, zy, hkje, drq, czy) select zdlsh, htbh, '', '', '', "
             "wsje, :d, :name from zf_fjsfmxb ")
                 .arg(table) +
             w.sql + QStringLiteral(" and coalesce(sfsk, '') <> '否' and wsje > 0"),
         insertPs);
    // ... an unpaid line becomes collected on the date; either way the unpaid amount is received.
    Params summaryPs = w.params;
    summaryPs.append({QStringLiteral("d"), date});
    exec(db,
         QStringLiteral(
             "update zf_fjsfhzb set sfrq = case when coalesce(sfsk, '') = '否' then :d else sfrq end, "
             "sfsk = case when coalesce(sfsk, '') = '否' then '是' else sfsk end, "
             "ssje = coalesce(ssje, 0) + coalesce(wsje, 0), wsje = 0 "
             "where zdlsh in (select zdlsh from zf_fjsfmxb ") +
             w.sql + open + QLatin1Char(')'),
         summaryPs);
    // skr, sfrq and sfsk change only on lines that were still 否. A line collected earlier keeps
    // its collector and date, and the new payment is dated by its part payment row instead.
    const int n =
        exec(db,
             QStringLiteral("update zf_fjsfmxb set skr = case when coalesce(sfsk, '') = '否' then :name else "
                            "skr end, sfrq = case when coalesce(sfsk, '') = '否' then :d else sfrq end, "
                            "sfsk = case when coalesce(sfsk, '') = '否' then '是' else sfsk end, "
                            "ssje = coalesce(ssje, 0) + coalesce(wsje, 0), wsje = 0 ") +
                 w.sql + open,
             ps);
    tx.commit();
    return n;
}

} // namespace tv::billing
