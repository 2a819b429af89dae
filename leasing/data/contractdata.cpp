/*
 * Holds the data work behind the contract editor: derived amounts, units and attachments staged in
 * a local database, monthly fee lines, and the locking and deletion of charge rows. A stored
 * contract is copied into staging together with the version of its row, and later fee-line writes
 * compare that version before they change anything. Those writes run in a transaction that is
 * retried on conflict, check the operator's right and hand the new version back after the commit.
 * The charge helpers open no transaction themselves and rely on the caller's.
 */
#include "leasing/data/contractdata.h"
#include "leasing/data/contractinput.h"

#include "core/data/lookups.h"
#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "core/data/insertrows.h"
#include "leasing/data/contractmgmt.h"
#include "leasing/data/schedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace tv::leasing {

using namespace contractinput;

namespace {

// An amount rounded to whole yuan, half to even (0.50 gives 0, 1.50 gives 2).
Money wholeYuan(Money amount)
{
    // Works on whole cents. For 12000.50 yuan is 12000 and rest is 50; 12000 is even, so the
    // result stays 12000.
    qint64 yuan = amount.cents() / 100;
    qint64 rest = amount.cents() % 100;
    // Division truncates toward zero, so -1.20 first gives yuan -1 and rest -20. This turns them
    // into -2 and 80, and the test below then rounds up to -1.
    if (rest < 0) { // down to the yuan below, for negative amounts too
        rest += 100;
        --yuan;
    }
    if (rest > 50 || (rest == 50 && yuan % 2 != 0))
        ++yuan;
    // By the amount's own sum, so that rounding up past the largest amount is refused.
    return amount + Money::fromCents(yuan * 100 - amount.cents());
}

} // namespace

// ---- Amounts ---------------------------------------------------------------------------------

const QStringList &yearlyRentCaptions()
{
    static const QStringList captions{QStringLiteral("第一年租金"), QStringLiteral("第二年租金"),
                                      QStringLiteral("第三年租金"), QStringLiteral("第四年租金"),
                                      QStringLiteral("第五年租金"), QStringLiteral("第六年租金"),
                                      QStringLiteral("第七年租金"), QStringLiteral("第八年租金"),
                                      QStringLiteral("第九年租金"), QStringLiteral("第十年租金")};
    return captions;
}

// The last day belongs to the term: twelve months from 1 January 2024 end on 31 December 2024.
QDate endFromTerm(const QDate &start, int months)
{
    return start.addMonths(months).addDays(-1);
}

std::optional<double> areaRate(Money total, double area, const QDate &start, const QDate &end)
{
    if (area == 0 || !start.isValid() || !end.isValid())
        return std::nullopt;
    // Both end days count, so 1 January to 31 December 2023 is 365 days. A total of 73000 over an
    // area of 100 then gives 73000 / 36500 = 2.00. The count is zero when the end is the day
    // before the start, which the next test keeps out of the division.
    const qint64 days = start.daysTo(end) + 1;
    if (days == 0)
        return std::nullopt;
    return RoundTo(2, total.toDouble() / (area * double(days)));
}


// Works in stages, each relying on the one before. The yearly rents are summed and rounded to the
// contract total, then missing dates are filled, and with autoAmounts the monthly rent and the
// area rate follow. Rents adding up to 12000.50 give a total of 12000 and, over 12 months, 1000 a
// month.
void computeAmounts(ContractForm &f, double stagedArea, bool autoAmounts, const QDate &today)
{
    f.nzzl = QStringLiteral("0");
    for (QString &y : f.zje)
        defaultTo(y, QStringLiteral("0"));
    defaultTo(f.mpfzj, QStringLiteral("0"));
    defaultTo(f.htzje, QStringLiteral("0"));
    Money sum;
    for (int i = 0; i < 10; ++i)
        sum += amount(f.zje[size_t(i)], yearlyRentCaptions()[i], fields::yearlyRent(i));
    const Money total = wholeYuan(sum);
    f.htzje = total.toString();

    // What follows leaves a field as it is when another does not convert.
    defaultTo(f.yfs, QStringLiteral("12"));
    defaultTo(f.yzj, QStringLiteral("0"));
    bool ok = false;
    // ok tells text that is no date from a blank field: a blank one converts with ok set but gives
    // an invalid date, which the code below replaces with today.
    QDate start = parseDate(f.ksrq, &ok);
    if (!ok)
        return;
    // The end is filled in even without autoAmounts. A start of 1 March 2024 gives 28 February
    // 2025.
    if (f.jsrq.trimmed().isEmpty())
        f.jsrq = formatDate(endFromTerm(start.isValid() ? start : today, 12));
    if (!autoAmounts)
        return;
    // Today is written back into the form only when amounts are derived, so that the rate below
    // and the date shown agree.
    if (!start.isValid()) {
        start = today;
        f.ksrq = formatDate(today);
    }
    const double term = parseDecimal(f.yfs, &ok);
    if (!ok)
        return;
    // The total shared over the term exactly; a share beyond an amount (a term typed as 1e-13)
    // is refused.
    f.yzj = term != 0 ? total.dividedBy(term).toString() : QStringLiteral("0");
    // The monthly rent is already set by now; an end date that can't be used leaves just the area
    // rate as it was.
    const QDate end = parseDate(f.jsrq, &ok);
    if (!ok || !end.isValid())
        return;
    if (const auto rate = areaRate(total, stagedArea, start, end))
        f.mpfzj = formatDecimal(*rate);
}

// ---- Staging ---------------------------------------------------------------------------------

void clearStaging(const QSqlDatabase &local)
{
    // Units and attachments go together, so that staging never keeps the attachments of one
    // contract beside the units of another.
    Transaction tx(local);
    exec(local, QStringLiteral("delete from zf_fjb"));
    exec(local, QStringLiteral("delete from zf_htfjb"));
    tx.commit();
}

// Returns false and changes nothing when a unit of this number is already staged. `u` must carry
// the columns named in the loop; the two contract numbers come from the arguments, since the
// unit's own row may hold others.
bool stageUnit(const QSqlDatabase &local, const QSqlRecord &u, const QString &djh, const QString &htbh)
{
    const QString fjbh = u.value(QStringLiteral("fjbh")).toString();
    Transaction tx(local);
    if (scalar(local, QStringLiteral("select count(*) as expr1001 from zf_fjb where fjbh = :fjbh"),
               {{QStringLiteral("fjbh"), fjbh}})
            .toInt() > 0)
        return false;
    Params ps{{QStringLiteral("djh"), djh}, {QStringLiteral("htbh"), htbh}};
    // Each column name also serves as the parameter name, so this list and the insert statement
    // below have to be changed together.
    for (const char *c :
         {"ssqy", "fjbh", "fjmc", "fjlx", "fjmj", "fjzxqk", "fjsb", "fjyt", "bjts", "yzxm", "yzdh", "bzsm"}) {
        const QString name = QString::fromLatin1(c);
        ps.append({name, u.value(name)});
    }
    exec(local,
         QStringLiteral(
             "insert into zf_fjb(ssqy,fjbh,fjmc,fjlx,fjmj,fjzxqk,fjsb,fjyt,bjts,yzxm,yzdh,bzsm,djh,htbh) "
             "values (:ssqy,:fjbh,:fjmc,:fjlx,:fjmj,:fjzxqk,:fjsb,:fjyt,:bjts,:yzxm,:yzdh,:bzsm,:djh,:htbh)"),
         ps);
    tx.commit();
    return true;
}

void unstageUnit(const QSqlDatabase &local, qint64 iid)
{
    exec(local, QStringLiteral("delete from zf_fjb where iid = :iid"), {{QStringLiteral("iid"), iid}});
}

QList<StagedUnit> stagedUnits(const QSqlDatabase &local)
{
    QList<StagedUnit> out;
    Query q(local, QStringLiteral("select * from zf_fjb order by iid"));
    q.exec();
    while (q.next()) {
        StagedUnit u;
        u.iid = q.toLongLong(QStringLiteral("iid"));
        u.ssqy = q.str(QStringLiteral("ssqy"));
        u.fjbh = q.str(QStringLiteral("fjbh"));
        u.fjmc = q.str(QStringLiteral("fjmc"));
        u.fjlx = q.str(QStringLiteral("fjlx"));
        u.fjmj = q.toDouble(QStringLiteral("fjmj"));
        u.fjzxqk = q.str(QStringLiteral("fjzxqk"));
        u.fjsb = q.str(QStringLiteral("fjsb"));
        u.fjyt = q.str(QStringLiteral("fjyt"));
        u.bjts = q.toInt(QStringLiteral("bjts"));
        u.yzxm = q.str(QStringLiteral("yzxm"));
        u.yzdh = q.str(QStringLiteral("yzdh"));
        u.bzsm = q.str(QStringLiteral("bzsm"));
        out.append(u);
    }
    return out;
}

// With nothing staged the sum would be null; coalesce makes it 0, and for an area of 0 areaRate
// gives no rate.
double stagedArea(const QSqlDatabase &local)
{
    return scalar(local, QStringLiteral("select coalesce(sum(fjmj), 0) as expr1001 from zf_fjb")).toDouble();
}

QString unitListText(const QList<StagedUnit> &units)
{
    QStringList numbers;
    for (const StagedUnit &u : units)
        numbers << u.fjbh;
    // Units A101 and A102 give "A101;A102", and no units give an empty text.
    return numbers.join(QLatin1Char(';'));
}

Attachment attachmentFromFile(const QString &path, const QString &name, const QString &description,
                              const QString &htbh, const QString &djh, const QDate &today)
{
    const QFileInfo fi(path);
    // isFile also refuses a folder, which exists but has no content to store.
    if (path.isEmpty() || !fi.isFile())
        throw Error(QStringLiteral("请选择文件"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("上传文件失败！"));
    Attachment a;
    a.tp = f.readAll();
    // readAll can't signal a failure in its result, so a file read only in part is recognised by
    // the error state alone.
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("上传文件失败！"));
    a.htbh = htbh;
    a.djh = djh;
    a.wjm = name;
    // The extension is kept with its dot, and a file without one gets an empty text. Only the last
    // part counts: "plan.tar.gz" gives ".gz".
    a.kzm = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    // The path is only put together and recorded; nothing is written to it here, as the content
    // itself travels in tp.
    a.wjpath = QDir(homeFolder()).filePath(QStringLiteral("path/%1/%2").arg(htbh, fi.fileName()));
    a.bzsm = description;
    a.drq = today;
    return a;
}

qint64 stageAttachment(const QSqlDatabase &local, const Attachment &a)
{
    return insertReturningId(local,
                             QStringLiteral("insert into zf_htfjb(htbh,tp,wjm,djh,wjpath,bzsm,drq,kzm) "
                                            "values (:htbh,:tp,:wjm,:djh,:wjpath,:bzsm,:drq,:kzm)"),
                             {{QStringLiteral("htbh"), a.htbh},
                              {QStringLiteral("tp"), a.tp},
                              {QStringLiteral("wjm"), a.wjm},
                              {QStringLiteral("djh"), a.djh},
                              {QStringLiteral("wjpath"), a.wjpath},
                              {QStringLiteral("bzsm"), a.bzsm},
                              {QStringLiteral("drq"), a.drq},
                              {QStringLiteral("kzm"), a.kzm}});
}

void unstageAttachment(const QSqlDatabase &local, qint64 iid)
{
    exec(local, QStringLiteral("delete from zf_htfjb where iid = :iid"), {{QStringLiteral("iid"), iid}});
}

// `q` must stand on a row. It serves the staged table and the main one alike, which is why both
// need the same column names. The iid is that of the table read, and stageAttachment ignores it
// and returns a new one.
Attachment attachmentOf(const Query &q)
{
    Attachment a;
    a.iid = q.toLongLong(QStringLiteral("iid"));
    a.htbh = q.str(QStringLiteral("htbh"));
    a.djh = q.str(QStringLiteral("djh"));
    a.tp = q.bytes(QStringLiteral("tp"));
    a.wjm = q.str(QStringLiteral("wjm"));
    a.kzm = q.str(QStringLiteral("kzm"));
    a.wjpath = q.str(QStringLiteral("wjpath"));
    a.bzsm = q.str(QStringLiteral("bzsm"));
    a.drq = q.date(QStringLiteral("drq"));
    return a;
}

QList<Attachment> stagedAttachments(const QSqlDatabase &local)
{
    QList<Attachment> out;
    Query q(local, QStringLiteral("select * from zf_htfjb order by iid"));
    q.exec();
    while (q.next())
        out.append(attachmentOf(q));
    return out;
}

std::optional<Attachment> stagedAttachment(const QSqlDatabase &local, qint64 iid)
{
    Query q(local, QStringLiteral("select * from zf_htfjb where iid = :iid"), {{QStringLiteral("iid"), iid}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return attachmentOf(q);
}

std::optional<QSqlRecord> stageStoredContract(const QSqlDatabase &db, const QSqlDatabase &local,
                                              const QString &djh, RowVersion *read)
{
    // Read first: a change between this and the rows below refuses the save, never passes unseen.
    if (read)
        *read = readRowVersion(db, EditedRow::Contract, djh);
    Query c(db, QStringLiteral("select * from zf_htb where djh = :djh"), {{QStringLiteral("djh"), djh}});
    c.exec();
    // Tested before staging is cleared, so a contract that no longer exists leaves the staged rows
    // alone.
    if (!c.next())
        return std::nullopt;
    const QSqlRecord contract = c.raw().record();
    const QString htbh = contract.value(QStringLiteral("htbh")).toString();
    clearStaging(local);
    // The clearing above is already committed, so if the copying fails, staging is left empty and
    // not half filled. stageUnit opens a Transaction of its own inside this one, so that type has
    // to support nesting.
    Transaction tx(local);
    Query u(db, QStringLiteral("select * from zf_htfjbr where htbh = :htbh order by iid"),
            {{QStringLiteral("htbh"), htbh}});
    u.exec();
    // The result is dropped on purpose of the loop: a unit number stored twice for the contract is
    // staged once.
    while (u.next())
        stageUnit(local, u.raw().record(), djh, htbh);
    Query a(db, QStringLiteral("select * from zf_htfjb where htbh = :htbh order by iid"),
            {{QStringLiteral("htbh"), htbh}});
    a.exec();
    while (a.next())
        stageAttachment(local, attachmentOf(a));
    tx.commit();
    return contract;
}

// ---- Attachments written out ----------------------------------------------------------------

QString safeFileName(const QString &name)
{
    QString base = name;
    // Looks for both separators, because a stored name may come from another platform.
    // "a/b\c:d.txt" is cut to "c:d.txt" and then becomes "c_d.txt".
    const int cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString out;
    for (const QChar c : base) {
        if (c.unicode() < 0x20 || QStringLiteral(":*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Blanks go before dots: " .x" becomes ".x" and then "x". The other way round, the blank would
    // hide the dot. A name such as "..." ends up empty and gets the fallback below.
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    if (out.isEmpty())
        out = QStringLiteral("附件");
    return out;
}

// Expects the extension with its dot, as kzm stores it. Case and outer blanks don't matter: "
// .PDF" matches, "pdf" doesn't.
bool opensWithProgram(const QString &extension)
{
    static const QSet<QString> types{
        QStringLiteral(".pdf"),  QStringLiteral(".doc"),  QStringLiteral(".docx"), QStringLiteral(".xls"),
        QStringLiteral(".xlsx"), QStringLiteral(".ppt"),  QStringLiteral(".pptx"), QStringLiteral(".odt"),
        QStringLiteral(".ods"),  QStringLiteral(".odp"),  QStringLiteral(".rtf"),  QStringLiteral(".txt"),
        QStringLiteral(".csv"),  QStringLiteral(".wps"),  QStringLiteral(".et"),   QStringLiteral(".jpg"),
        QStringLiteral(".jpeg"), QStringLiteral(".png"),  QStringLiteral(".bmp"),  QStringLiteral(".gif"),
        QStringLiteral(".tif"),  QStringLiteral(".tiff"), QStringLiteral(".webp")};
    return types.contains(extension.trimmed().toLower());
}

namespace {
void writeBytes(const QString &path, const QByteArray &bytes, const QString &failure)
{
    QFile f(path);
    // An existing file is replaced. Writes are buffered, so a full disk may not show until the
    // flush, and the error state is looked at once more after closing.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw Error(failure);
    f.close();
    if (f.error() != QFileDevice::NoError)
        throw Error(failure);
}
} // namespace

// The file name is the stored name plus the extension, cleaned as one text so that a separator in
// either part is handled. The folder has to exist already; it isn't created here.
QString writeAttachmentInto(const QString &folder, const Attachment &a)
{
    const QString failure = QStringLiteral("文件打开失败！");
    const QString name = safeFileName(a.wjm.trimmed() + a.kzm.trimmed());
    const QDir dir(folder);
    if (!dir.exists())
        throw Error(failure);
    const QString path = dir.filePath(name);
    // Checks the finished path as well: the file must lie directly in the folder, whatever the
    // name turned into.
    if (QFileInfo(path).absoluteDir() != QDir(dir.absolutePath()))
        throw Error(failure);
    writeBytes(path, a.tp, failure);
    return path;
}

// Returns the path really written, which can differ from the chosen one: with ".pdf" stored,
// "lease" becomes "lease.pdf" while "lease.PDF" stays as it is.
QString downloadAttachment(const QString &chosen, const Attachment &a)
{
    QString path = chosen;
    const QString ext = a.kzm.trimmed();
    if (!ext.isEmpty() && !path.endsWith(ext, Qt::CaseInsensitive))
        path += ext;
    writeBytes(path, a.tp, QStringLiteral("下载文件失败！"));
    return path;
}

// ---- Fee lines --------------------------------------------------------------------------------

QStringList feeNames(const QSqlDatabase &db)
{
    return lookups::feeTypes(db, meteredNames());
}

QString feePrice(const QSqlDatabase &db, const QString &name)
{
    const std::optional<double> price = lookups::feePrice(db, name);
    // An unknown price gives an empty text and not "0", so a caller can tell it from a price of
    // zero.
    return price ? formatDecimal(*price) : QString();
}

// Blank fields are refused first, in a fixed order, and only then are the texts converted; each
// refusal names the field it belongs to. The result has no djh, htbh or iid: the caller must set
// the first two before saveFeeLine, which deletes and inserts by them.
FeeLine checkFeeLine(const QString &name, const QString &amountText, const QString &cycleText,
                     const QString &start, const QString &end, const QString &remark)
{
    if (name.trimmed().isEmpty())
        throw FieldError(QStringLiteral("费用名称不能为空！"), kFeeLineName);
    if (cycleText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("收费周期不能为空！"), kFeeLineCycle);
    if (start.trimmed().isEmpty())
        throw FieldError(QStringLiteral("开始日期不能为空！"), kFeeLineStart);
    if (end.trimmed().isEmpty())
        throw FieldError(QStringLiteral("结束日期不能为空！"), kFeeLineEnd);
    FeeLine l;
    l.fymc = name.trimmed();
    l.je = amount(amountText, QStringLiteral("收款金额"), kFeeLineAmount);
    l.zqyf = cycle(cycleText, kFeeLineCycle);
    l.ksrq = date(start, QStringLiteral("开始日期"), kFeeLineStart);
    l.jsrq = date(end, QStringLiteral("结束日期"), kFeeLineEnd);
    // Needs both dates converted, and blames the end date when the order is wrong.
    requireDateOrder(l.ksrq, l.jsrq, kFeeLineEnd);
    l.bzsm = remark;
    return l;
}

namespace {
// Holds just the values that insert and update have in common; each caller adds the keys its own
// statement needs.
Params feeParams(const FeeLine &l)
{
    return {{QStringLiteral("fymc"), l.fymc}, {QStringLiteral("je"), l.je.toDb()},
            {QStringLiteral("zqyf"), l.zqyf}, {QStringLiteral("ksrq"), l.ksrq},
            {QStringLiteral("jsrq"), l.jsrq}, {QStringLiteral("bzsm"), l.bzsm}};
}


// A fee line of a stored contract is an edit of that contract: "修改删除", the contract's
// region, and the contract as its editor read it; a line of a contract being entered is part of
// entering it ("新增保存"). Locks the contract row first, so that the region and the version read
// are the ones the write goes under.
void requireFeeLineRight(const QSqlDatabase &db, const QString &djh, const Operator &op, const RowVersion *contract)
{
    lockRows(db, QStringLiteral("zf_htb"), QStringLiteral("djh = :djh"), {{QStringLiteral("djh"), djh}});
    Query c(db, QStringLiteral("select ssqy from zf_htb where djh = :djh"), {{QStringLiteral("djh"), djh}});
    c.exec();
    if (c.next()) {
        op.require(kRightEdit);
        op.requireRegion(c.str(0));
        // Ends the select before the next statement runs on the same connection; the region has
        // been taken from it by then.
        c.raw().finish();
        requireUnchanged(db, contract ? *contract : RowVersion(), EditedRow::Contract, djh);
    } else {
        op.require(kRightAdd);
    }
}

// Commits a fee-line write; the editor's contract then is what the write left.
void commitFeeLine(const QSqlDatabase &db, Transaction &tx, const QString &djh, RowVersion *contract)
{
    // Read before the commit, while the row is still locked. Read afterwards, it could already
    // include someone else's change, and the editor's next save would pass over that change
    // unnoticed.
    const RowVersion written = readRowVersion(db, EditedRow::Contract, djh);
    tx.commit();
    // Changed only after a successful commit, so a retried attempt still compares with the version
    // the editor read.
    if (contract)
        *contract = written;
}
} // namespace

// Saving under a name the contract already has replaces that line, so a name stays unique within a
// contract; the line gets a new iid. The whole body may run again after a conflict, so anything
// added to it must bear repeating.
void saveFeeLine(const QSqlDatabase &db, FeeLine line, const Operator &op, RowVersion *contract)
{
    retryOnConflict(db, [&] {
        Transaction tx(db);
        requireFeeLineRight(db, line.djh, op, contract);
        exec(db, QStringLiteral("delete from zf_myysb where fymc = :fymc and djh = :djh"),
             {{QStringLiteral("fymc"), line.fymc}, {QStringLiteral("djh"), line.djh}});
        Params ps = feeParams(line);
        ps << Param{QStringLiteral("djh"), line.djh} << Param{QStringLiteral("htbh"), line.htbh};
        exec(db,
             QStringLiteral("insert into zf_myysb(djh,htbh,fymc,je,bzsm,zqyf,ksrq,jsrq) "
                            "values (:djh,:htbh,:fymc,:je,:bzsm,:zqyf,:ksrq,:jsrq)"),
             ps);
        commitFeeLine(db, tx, line.djh, contract);
    });
}

void updateFeeLine(const QSqlDatabase &db, qint64 iid, const FeeLine &line, const Operator &op,
                   RowVersion *contract)
{
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The contract is taken from the stored line and not from line.djh, so the right is
        // checked against the contract that really owns the row. The update below moves no line to
        // another contract.
        const QVariant djh = scalar(db, QStringLiteral("select djh from zf_myysb where iid = :iid"),
                                    {{QStringLiteral("iid"), iid}});
        if (!djh.isValid())
            throw Error(QStringLiteral("这条每月应交费用已不存在！"));
        requireFeeLineRight(db, djh.toString(), op, contract);
        // Two lines of one name would share their periods: the contract's other lines keep theirs.
        if (scalar(db,
                   QStringLiteral("select 1 from zf_myysb where fymc = :fymc and iid <> :iid and djh = :djh "
                                  "limit 1"),
                   {{QStringLiteral("fymc"), line.fymc}, {QStringLiteral("iid"), iid}, {QStringLiteral("djh"), djh}})
                .isValid())
            throw FieldError(duplicateFeeNameRefusal(line.fymc), kFeeLineName);
        Params ps = feeParams(line);
        ps << Param{QStringLiteral("iid"), iid};
        exec(db,
             QStringLiteral(
                 "update zf_myysb set fymc = :fymc, je = :je, zqyf = :zqyf, ksrq = :ksrq, jsrq = :jsrq, "
                 "bzsm = :bzsm where iid = :iid"),
             ps);
        commitFeeLine(db, tx, djh.toString(), contract);
    });
}

QString duplicateFeeNameRefusal(const QString &name)
{
    return QStringLiteral("本合同已有费用名称为“%1”的每月应交费用，不能重复！").arg(name);
}

// Removes the line together with the charges generated from it that are still open, in one
// transaction. A line that is already gone counts as deleted and raises no error, unlike in
// updateFeeLine.
void deleteFeeLine(const QSqlDatabase &db, qint64 iid, const QString &htbh, const Operator &op,
                   RowVersion *contract)
{
    retryOnConflict(db, [&] {
        Transaction tx(db);
        QString djh, name;
        {
            // The inner block ends this query before the locks and writes below use the
            // connection.
            Query q(db, QStringLiteral("select djh, fymc from zf_myysb where iid = :iid"),
                    {{QStringLiteral("iid"), iid}});
            q.exec();
            if (!q.next())
                return;
            djh = q.str(0);
            name = q.str(1);
        }
        // Comes before requireFeeLineRight, which locks the contract row. lockContractRows takes
        // the units first, so the opposite order could deadlock with another writer that goes
        // through it.
        lockContractRows(db, djh, {htbh});
        requireFeeLineRight(db, djh, op, contract);
        // Matches on the stored name, so an unsaved rename in the editor has no effect. The last
        // two parameters belong to the kOpenGenerated condition.
        deleteChargeLines(db, QStringLiteral("htbh = :h and fylx = :f and ") + kOpenGenerated,
                          {{QStringLiteral("h"), htbh},
                           {QStringLiteral("f"), name},
                           {QStringLiteral("gen"), true},
                           {QStringLiteral("no"), kNo}});
        exec(db, QStringLiteral("delete from zf_myysb where iid = :iid"), {{QStringLiteral("iid"), iid}});
        commitFeeLine(db, tx, djh, contract);
    });
}

QList<FeeLine> feeLines(const QSqlDatabase &db, const QString &djh)
{
    QList<FeeLine> out;
    Query q(db, QStringLiteral("select * from zf_myysb where djh = :djh order by iid"),
            {{QStringLiteral("djh"), djh}});
    q.exec();
    while (q.next()) {
        FeeLine l;
        l.iid = q.toLongLong(QStringLiteral("iid"));
        l.djh = q.str(QStringLiteral("djh"));
        l.htbh = q.str(QStringLiteral("htbh"));
        l.fymc = q.str(QStringLiteral("fymc"));
        l.je = Money::fromDb(q.value(QStringLiteral("je")));
        l.zqyf = q.toInt(QStringLiteral("zqyf"));
        l.ksrq = q.date(QStringLiteral("ksrq"));
        l.jsrq = q.date(QStringLiteral("jsrq"));
        l.bzsm = q.str(QStringLiteral("bzsm"));
        out.append(l);
    }
    return out;
}

// ---- Charge lines and the rows that hang on them ------------------------------------------------

void lockContractRows(const QSqlDatabase &db, const QString &djh, const QStringList &numbers,
                      const QStringList &unitNumbers)
{
    if (!isPostgres(db))
        return; // the immediate write transaction holds the whole database
    Params ps{{QStringLiteral("djh"), djh}};
    // An empty number would stand for every row that belongs to no contract.
    QStringList htbh{QStringLiteral("null")};
    // The index goes into both the placeholder and the parameter, so gaps do no harm: for "H1", a
    // blank and "H3" the list is null,:h0,:h2. The leading null matches no row and keeps the list
    // valid when no number is left.
    for (int i = 0; i < numbers.size(); ++i) {
        if (numbers[i].trimmed().isEmpty())
            continue;
        htbh << QStringLiteral(":h%1").arg(i);
        ps.append({QStringLiteral("h%1").arg(i), numbers[i]});
    }
    QStringList units{QStringLiteral("null")};
    for (int i = 0; i < unitNumbers.size(); ++i) {
        units << QStringLiteral(":u%1").arg(i);
        ps.append({QStringLiteral("u%1").arg(i), unitNumbers[i]});
    }
    const QString in = htbh.join(u',');
    const QString lines = QStringLiteral("select zdlsh from zf_fjsfmxb where htbh in (%1)").arg(in);
    // A condition that joins a list read first to another with "or" names it as an array
    // (`= any(array(...))`): the planner then reads each on its index and joins what they find,
    // where "or ... in (select ...)" tests every row of the table against the list (all the
    // summaries of a book of a million lines, for every save of a contract).
    const QString linesArray = QStringLiteral("any(array(%1))").arg(lines);
    // Units are locked first, then the contract, its charge lines, the summaries, the payment
    // tables and the deposits. Keeping one order for all callers is what prevents two of them from
    // waiting for each other. The same parameters go to each call, although not each statement
    // uses them all, so lockRows has to accept unused ones.
    lockRows(db, QStringLiteral("zf_fjb"),
             QStringLiteral("htbh in (%1) or fjbh in (%2) or fjbh = any(array(select fjbh from zf_htfjbr where "
                            "htbh in (%1)))")
                 .arg(in, units.join(u',')),
             ps);
    lockRows(db, QStringLiteral("zf_htb"), QStringLiteral("djh = :djh or htbh in (%1)").arg(in), ps);
    lockRows(db, QStringLiteral("zf_fjsfmxb"), QStringLiteral("htbh in (%1)").arg(in), ps);
    lockRows(db, QStringLiteral("zf_fjsfhzb"), QStringLiteral("htbh in (%1) or zdlsh = %2").arg(in, linesArray), ps);
    for (const char *t : {"x_hkb", "x_hkbwy", "x_hkbsdq"})
        lockRows(db, QString::fromLatin1(t), QStringLiteral("qkdh in (%1)").arg(lines), ps);
    lockRows(db, QStringLiteral("zf_yjtkb"),
             QStringLiteral("htbh in (%1) or yjbh = %2 or djh = %2").arg(in, linesArray), ps);
}

// `where` is SQL text over zf_fjsfmxb and is repeated in each statement, so values belong in
// `params`. The caller supplies the transaction and the locks. The count returned is that of the
// charge lines alone, without the dependent rows.
int deleteChargeLines(const QSqlDatabase &db, const QString &where, const Params &params)
{
    const QString lines = QStringLiteral("select zdlsh from zf_fjsfmxb where ") + where;
    // Dependent rows go first, because they are found through the charge lines. If the lines were
    // deleted earlier, the subselect would be empty and these rows would be left behind.
    for (const char *t : {"x_hkb", "x_hkbwy", "x_hkbsdq"})
        exec(db, QStringLiteral("delete from %1 where qkdh in (%2)").arg(QString::fromLatin1(t), lines), params);
    exec(db, QStringLiteral("delete from zf_yjtkb where yjbh in (%1) or djh in (%1)").arg(lines), params);
    exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh in (%1)").arg(lines), params);
    return exec(db, QStringLiteral("delete from zf_fjsfmxb where ") + where, params);
}

// ---- The editor's lists ------------------------------------------------------------------------

LeasingList stagedUnitList()
{
    LeasingList l;
    l.fromWhere = QStringLiteral("from zf_fjb");
    return l;
}

LeasingList stagedAttachmentList()
{
    LeasingList l;
    // Leaves out tp, so listing the attachments doesn't load their contents; stagedAttachment
    // reads a single one in full.
    l.select = QStringLiteral("iid, htbh, wjm, bzsm, kzm");
    l.fromWhere = QStringLiteral("from zf_htfjb");
    return l;
}

LeasingList feeLineList(const QString &djh)
{
    LeasingList l;
    l.fromWhere = QStringLiteral("from zf_myysb where djh = :djh");
    l.params = {{QStringLiteral("djh"), djh}};
    // The grid sorts by fee name, while feeLines returns the same rows by iid.
    l.order = QStringLiteral("fymc");
    return l;
}

QStringList salesmen(const QSqlDatabase &db)
{
    QStringList out;
    Query q(db, QStringLiteral("select xm from zf_ywyb order by xm"));
    q.exec();
    while (q.next())
        out << q.str(0);
    return out;
}


// Builds a condition for a larger query. `line` is the table name or alias there that has the
// zdlsh column: "m" gives "... refund.yjbh = m.zdlsh)". It must not be "refund" itself, since the
// inner alias would hide it and the condition would compare the table with itself.
QString notARefund(const QString &line)
{
    return QStringLiteral("not exists (select 1 from zf_yjtkb refund where refund.yjbh = %1.zdlsh)").arg(line);
}

} // namespace tv::leasing
