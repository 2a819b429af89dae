#include "leasing/data/contractdata.h"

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

namespace {

const QString kAllRegionsName = QStringLiteral("管理所有区域");

QString dateRefusal(const QString &caption)
{
    return QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(caption);
}

QString numberRefusal(const QString &caption)
{
    return QStringLiteral("%1不是正确的数字！").arg(caption);
}

double number(const QString &text, const QString &caption)
{
    return decimalOf(text, caption, numberRefusal(caption));
}

// A typed amount, in whole cents (more decimals are rounded by the one rule).
Money amount(const QString &text, const QString &caption)
{
    bool ok = false;
    const Money m = Money::parse(text, &ok);
    if (!ok)
        throw Error(numberRefusal(caption));
    return m;
}

QDate date(const QString &text, const QString &caption)
{
    bool ok = false;
    const QDate d = parseDate(text, &ok);
    if (!ok)
        throw Error(dateRefusal(caption));
    return d;
}

int cycle(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || !isAllowedCycle(v))
        throw Error(cycleRefusal());
    return v;
}

// An amount rounded to whole yuan, half to even (0.50 gives 0, 1.50 gives 2).
Money wholeYuan(Money amount)
{
    qint64 yuan = amount.cents() / 100;
    qint64 rest = amount.cents() % 100;
    if (rest < 0) { // down to the yuan below, for negative amounts too
        rest += 100;
        --yuan;
    }
    if (rest > 50 || (rest == 50 && yuan % 2 != 0))
        ++yuan;
    return Money::fromCents(yuan * 100);
}

void defaultTo(QString &field, const QString &value)
{
    if (field.trimmed().isEmpty())
        field = value;
}

// Conditions on a contract's lines: its number or the number it had before.
const QString kContractLines = QStringLiteral("(htbh = :h1 or htbh = :h2)");
// A line the schedule generation wrote that is still wholly owed.
const QString kOpenGenerated = QStringLiteral("zdsc = :gen and sfsk = :no and coalesce(ssje, 0) = 0");

Params numbersOf(const QString &htbh, const QStringList &other)
{
    return {{QStringLiteral("h1"), htbh}, {QStringLiteral("h2"), other.isEmpty() ? htbh : other.first()}};
}

QVariant nullDouble()
{
    return QVariant(QMetaType::fromType<double>());
}

const QStringList &meteredNames()
{
    static const QStringList names{QStringLiteral("水费"),           QStringLiteral("电费"),
                                   QStringLiteral("气费"),           QStringLiteral("水费(生活用水)"),
                                   QStringLiteral("水费(商业用水)"), QStringLiteral("电费(生活用电)"),
                                   QStringLiteral("电费(商业用电)")};
    return names;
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

QDate endFromTerm(const QDate &start, int months)
{
    return start.addMonths(months).addDays(-1);
}

std::optional<double> areaRate(Money total, double area, const QDate &start, const QDate &end)
{
    if (area == 0 || !start.isValid() || !end.isValid())
        return std::nullopt;
    const qint64 days = start.daysTo(end) + 1;
    if (days == 0)
        return std::nullopt;
    return RoundTo(2, total.toDouble() / (area * double(days)));
}


void computeAmounts(ContractForm &f, double stagedArea, bool autoAmounts, const QDate &today)
{
    f.nzzl = QStringLiteral("0");
    for (QString &y : f.zje)
        defaultTo(y, QStringLiteral("0"));
    defaultTo(f.mpfzj, QStringLiteral("0"));
    defaultTo(f.htzje, QStringLiteral("0"));
    Money sum;
    for (int i = 0; i < 10; ++i)
        sum += amount(f.zje[size_t(i)], yearlyRentCaptions()[i]);
    const Money total = wholeYuan(sum);
    f.htzje = total.toString();

    // What follows leaves a field as it is when another does not convert.
    defaultTo(f.yfs, QStringLiteral("12"));
    defaultTo(f.yzj, QStringLiteral("0"));
    bool ok = false;
    QDate start = parseDate(f.ksrq, &ok);
    if (!ok)
        return;
    if (f.jsrq.trimmed().isEmpty())
        f.jsrq = formatDate(endFromTerm(start.isValid() ? start : today, 12));
    if (!autoAmounts)
        return;
    if (!start.isValid()) {
        start = today;
        f.ksrq = formatDate(today);
    }
    const double term = parseDecimal(f.yfs, &ok);
    if (!ok)
        return;
    f.yzj = term != 0 ? Money::fromDouble(total.toDouble() / term).toString() : QStringLiteral("0");
    const QDate end = parseDate(f.jsrq, &ok);
    if (!ok || !end.isValid())
        return;
    if (const auto rate = areaRate(total, stagedArea, start, end))
        f.mpfzj = formatDecimal(*rate);
}

// ---- Staging ---------------------------------------------------------------------------------

void clearStaging(const QSqlDatabase &local)
{
    Transaction tx(local);
    exec(local, QStringLiteral("delete from zf_fjb"));
    exec(local, QStringLiteral("delete from zf_htfjb"));
    tx.commit();
}

bool stageUnit(const QSqlDatabase &local, const QSqlRecord &u, const QString &djh, const QString &htbh)
{
    const QString fjbh = u.value(QStringLiteral("fjbh")).toString();
    Transaction tx(local);
    if (scalar(local, QStringLiteral("select count(*) as expr1001 from zf_fjb where fjbh = :fjbh"),
               {{QStringLiteral("fjbh"), fjbh}})
            .toInt() > 0)
        return false;
    Params ps{{QStringLiteral("djh"), djh}, {QStringLiteral("htbh"), htbh}};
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

double stagedArea(const QSqlDatabase &local)
{
    return scalar(local, QStringLiteral("select coalesce(sum(fjmj), 0) as expr1001 from zf_fjb")).toDouble();
}

QString unitListText(const QList<StagedUnit> &units)
{
    QStringList numbers;
    for (const StagedUnit &u : units)
        numbers << u.fjbh;
    return numbers.join(QLatin1Char(';'));
}

Attachment attachmentFromFile(const QString &path, const QString &name, const QString &description,
                              const QString &htbh, const QString &djh, const QDate &today)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile())
        throw Error(QStringLiteral("请选择文件"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("上传文件失败！"));
    Attachment a;
    a.tp = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("上传文件失败！"));
    a.htbh = htbh;
    a.djh = djh;
    a.wjm = name;
    a.kzm = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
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
                                              const QString &djh)
{
    Query c(db, QStringLiteral("select * from zf_htb where djh = :djh"), {{QStringLiteral("djh"), djh}});
    c.exec();
    if (!c.next())
        return std::nullopt;
    const QSqlRecord contract = c.raw().record();
    const QString htbh = contract.value(QStringLiteral("htbh")).toString();
    clearStaging(local);
    Transaction tx(local);
    Query u(db, QStringLiteral("select * from zf_htfjbr where htbh = :htbh order by iid"),
            {{QStringLiteral("htbh"), htbh}});
    u.exec();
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
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    if (out.isEmpty())
        out = QStringLiteral("附件");
    return out;
}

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
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw Error(failure);
    f.close();
    if (f.error() != QFileDevice::NoError)
        throw Error(failure);
}
} // namespace

QString writeAttachmentInto(const QString &folder, const Attachment &a)
{
    const QString failure = QStringLiteral("文件打开失败！");
    const QString name = safeFileName(a.wjm.trimmed() + a.kzm.trimmed());
    const QDir dir(folder);
    if (!dir.exists())
        throw Error(failure);
    const QString path = dir.filePath(name);
    if (QFileInfo(path).absoluteDir() != QDir(dir.absolutePath()))
        throw Error(failure);
    writeBytes(path, a.tp, failure);
    return path;
}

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
    return price ? formatDecimal(*price) : QString();
}

FeeLine checkFeeLine(const QString &name, const QString &amountText, const QString &cycleText,
                     const QString &start, const QString &end, const QString &remark)
{
    if (name.trimmed().isEmpty())
        throw Error(QStringLiteral("费用名称不能为空！"));
    if (cycleText.trimmed().isEmpty())
        throw Error(QStringLiteral("收费周期不能为空！"));
    if (start.trimmed().isEmpty())
        throw Error(QStringLiteral("开始日期不能为空！"));
    if (end.trimmed().isEmpty())
        throw Error(QStringLiteral("结束日期不能为空！"));
    FeeLine l;
    l.fymc = name.trimmed();
    l.je = amount(amountText, QStringLiteral("收款金额"));
    l.zqyf = cycle(cycleText);
    l.ksrq = date(start, QStringLiteral("开始日期"));
    l.jsrq = date(end, QStringLiteral("结束日期"));
    requireDateOrder(l.ksrq, l.jsrq, kFeeLineEnd);
    l.bzsm = remark;
    return l;
}

namespace {
Params feeParams(const FeeLine &l)
{
    return {{QStringLiteral("fymc"), l.fymc}, {QStringLiteral("je"), l.je.toDb()},
            {QStringLiteral("zqyf"), l.zqyf}, {QStringLiteral("ksrq"), l.ksrq},
            {QStringLiteral("jsrq"), l.jsrq}, {QStringLiteral("bzsm"), l.bzsm}};
}


// A fee line of a stored contract is an edit of that contract: "修改删除" and the contract's
// region; a line of a contract being entered is part of entering it ("新增保存"). Locks the
// contract row first, so that the region read is the one the write goes under.
void requireFeeLineRight(const QSqlDatabase &db, const QString &djh, const Operator &op)
{
    lockRows(db, QStringLiteral("zf_htb"), QStringLiteral("djh = :djh"), {{QStringLiteral("djh"), djh}});
    Query c(db, QStringLiteral("select ssqy from zf_htb where djh = :djh"), {{QStringLiteral("djh"), djh}});
    c.exec();
    if (c.next()) {
        op.require(kRightEdit);
        op.requireRegion(c.str(0));
    } else {
        op.require(kRightAdd);
    }
}
} // namespace

void saveFeeLine(const QSqlDatabase &db, FeeLine line, const Operator &op)
{
    retryOnConflict(db, [&] {
        Transaction tx(db);
        requireFeeLineRight(db, line.djh, op);
        exec(db, QStringLiteral("delete from zf_myysb where fymc = :fymc and djh = :djh"),
             {{QStringLiteral("fymc"), line.fymc}, {QStringLiteral("djh"), line.djh}});
        Params ps = feeParams(line);
        ps << Param{QStringLiteral("djh"), line.djh} << Param{QStringLiteral("htbh"), line.htbh};
        exec(db,
             QStringLiteral("insert into zf_myysb(djh,htbh,fymc,je,bzsm,zqyf,ksrq,jsrq) "
                            "values (:djh,:htbh,:fymc,:je,:bzsm,:zqyf,:ksrq,:jsrq)"),
             ps);
        tx.commit();
    });
}

void updateFeeLine(const QSqlDatabase &db, qint64 iid, const FeeLine &line, const Operator &op)
{
    retryOnConflict(db, [&] {
        Transaction tx(db);
        const QVariant djh = scalar(db, QStringLiteral("select djh from zf_myysb where iid = :iid"),
                                    {{QStringLiteral("iid"), iid}});
        if (!djh.isValid())
            throw Error(QStringLiteral("这条每月应交费用已不存在！"));
        requireFeeLineRight(db, djh.toString(), op);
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
        tx.commit();
    });
}

QString duplicateFeeNameRefusal(const QString &name)
{
    return QStringLiteral("本合同已有费用名称为“%1”的每月应交费用，不能重复！").arg(name);
}

void deleteFeeLine(const QSqlDatabase &db, qint64 iid, const QString &htbh, const Operator &op)
{
    retryOnConflict(db, [&] {
        Transaction tx(db);
        QString djh, name;
        {
            Query q(db, QStringLiteral("select djh, fymc from zf_myysb where iid = :iid"),
                    {{QStringLiteral("iid"), iid}});
            q.exec();
            if (!q.next())
                return;
            djh = q.str(0);
            name = q.str(1);
        }
        lockContractRows(db, djh, {htbh});
        requireFeeLineRight(db, djh, op);
        deleteChargeLines(db, QStringLiteral("htbh = :h and fylx = :f and ") + kOpenGenerated,
                          {{QStringLiteral("h"), htbh},
                           {QStringLiteral("f"), name},
                           {QStringLiteral("gen"), true},
                           {QStringLiteral("no"), kNo}});
        exec(db, QStringLiteral("delete from zf_myysb where iid = :iid"), {{QStringLiteral("iid"), iid}});
        tx.commit();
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
    lockRows(db, QStringLiteral("zf_fjb"),
             QStringLiteral("htbh in (%1) or fjbh in (%2) or fjbh in (select fjbh from zf_htfjbr where htbh in (%1))")
                 .arg(in, units.join(u',')),
             ps);
    lockRows(db, QStringLiteral("zf_htb"), QStringLiteral("djh = :djh or htbh in (%1)").arg(in), ps);
    lockRows(db, QStringLiteral("zf_fjsfmxb"), QStringLiteral("htbh in (%1)").arg(in), ps);
    lockRows(db, QStringLiteral("zf_fjsfhzb"), QStringLiteral("htbh in (%1) or zdlsh in (%2)").arg(in, lines), ps);
    for (const char *t : {"x_hkb", "x_hkbwy", "x_hkbsdq"})
        lockRows(db, QString::fromLatin1(t), QStringLiteral("qkdh in (%1)").arg(lines), ps);
    lockRows(db, QStringLiteral("zf_yjtkb"),
             QStringLiteral("htbh in (%1) or yjbh in (%2) or djh in (%2)").arg(in, lines), ps);
}

int deleteChargeLines(const QSqlDatabase &db, const QString &where, const Params &params)
{
    const QString lines = QStringLiteral("select zdlsh from zf_fjsfmxb where ") + where;
    for (const char *t : {"x_hkb", "x_hkbwy", "x_hkbsdq"})
        exec(db, QStringLiteral("delete from %1 where qkdh in (%2)").arg(QString::fromLatin1(t), lines), params);
    exec(db, QStringLiteral("delete from zf_yjtkb where yjbh in (%1) or djh in (%1)").arg(lines), params);
    exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh in (%1)").arg(lines), params);
    return exec(db, QStringLiteral("delete from zf_fjsfmxb where ") + where, params);
}

// ---- The receivable schedule ----------------------------------------------------------------

namespace {
// A line of the contract as stored.
struct StoredLine {
    QString zdlsh, fylx;
    int nf = 0, yf = 0;
    QDate ksrq, jsrq;
    Money ysfje;
    bool open = false;      // still wholly owed
    bool generated = false; // written by the schedule (zdsc)
    QStringList values;     // the columns a regeneration refreshes, as text
    QDate start() const { return ksrq.isValid() ? ksrq : QDate(nf, yf, 1); }
};

// A line as the schedule wants it: new (stored < 0) or refreshing an open stored line.
struct WantedLine {
    int stored = -1;
    bool deposit = false;
    QString fylx;
    QDate start, end;
    int nf = 0, yf = 0;
    Money amount;
    int months = 0; // a fee's period in months
};

// The columns a regeneration writes into an open line (line and summary), in this order.
const QStringList &refreshedColumns()
{
    static const QStringList c{QStringLiteral("htbh"), QStringLiteral("fkxm"), QStringLiteral("sjhm"),
                               QStringLiteral("ssqy"), QStringLiteral("fjbh"), QStringLiteral("fjmc"),
                               QStringLiteral("fkiid"), QStringLiteral("dgfjbh"), QStringLiteral("zqyf"),
                               QStringLiteral("jzrq"), QStringLiteral("nf"),    QStringLiteral("yf"),
                               QStringLiteral("ksrq"), QStringLiteral("jsrq"),  QStringLiteral("ysfje"),
                               QStringLiteral("sl"),   QStringLiteral("dj"),    QStringLiteral("syfs")};
    return c;
}

QString asText(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::Double:
    case QMetaType::Float:
        return formatDecimal(RoundTo(2, v.toDouble()));
    default:
        break;
    }
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    if (ok && v.toString().contains(QLatin1Char('.')))
        return formatDecimal(RoundTo(2, d));
    return v.toString();
}

// Whether a stored line answers a period of a fee: same fee, and the period's year and month
// or its first day.
bool answers(const StoredLine &s, const QString &fylx, const Period &p)
{
    return s.fylx == fylx && ((s.nf == p.year() && s.yf == p.month()) || (s.ksrq.isValid() && s.ksrq == p.start));
}
} // namespace

int generateSchedule(const QSqlDatabase &db, const ScheduleInput &in)
{
    Transaction tx(db);
    const Params contract = numbersOf(in.htbh, in.otherNumbers);

    // The first unit in unit-number order, and the area of them all.
    QString firstUnit, firstName;
    double area = 0;
    {
        Query q(db, QStringLiteral("select fjbh, fjmc from zf_htfjbr where htbh = :h order by fjbh limit 1"),
                {{QStringLiteral("h"), in.htbh}});
        q.exec();
        if (q.next()) {
            firstUnit = q.str(0);
            firstName = q.str(1);
        }
        area = scalar(db, QStringLiteral("select coalesce(sum(fjmj), 0) from zf_htfjbr where htbh = :h"),
                      {{QStringLiteral("h"), in.htbh}})
                   .toDouble();
    }

    // Every line of the contract, however it was written or collected.
    QList<StoredLine> stored;
    {
        Query q(db,
                QStringLiteral("select zdlsh, fylx, nf, yf, ksrq, ysfje, sfsk, ssje, zdsc, ") +
                    refreshedColumns().join(u',') + QStringLiteral(" from zf_fjsfmxb where ") + kContractLines +
                    QStringLiteral(" order by iid"),
                contract);
        q.exec();
        while (q.next()) {
            StoredLine s;
            s.zdlsh = q.str(QStringLiteral("zdlsh"));
            s.fylx = q.str(QStringLiteral("fylx"));
            s.nf = q.toInt(QStringLiteral("nf"));
            s.yf = q.toInt(QStringLiteral("yf"));
            s.ksrq = q.date(QStringLiteral("ksrq"));
            s.jsrq = q.date(QStringLiteral("jsrq"));
            s.ysfje = Money::fromDb(q.value(QStringLiteral("ysfje")));
            s.open = q.str(QStringLiteral("sfsk")) == kNo && Money::fromDb(q.value(QStringLiteral("ssje"))).isZero();
            s.generated = q.value(QStringLiteral("zdsc")).toBool();
            for (const QString &c : refreshedColumns())
                s.values << asText(q.value(c));
            stored.append(s);
        }
    }
    QList<bool> kept(stored.size(), false);
    QList<WantedLine> wanted;

    // The deposit, once per contract: a deposit line still owed follows the amount.
    {
        int open = -1;
        bool booked = false;
        for (int i = 0; i < stored.size(); ++i) {
            const StoredLine &s = stored[i];
            if (s.fylx != kDeposit || s.ysfje <= Money())
                continue;
            if (s.open && open < 0)
                open = i;
            else if (!s.open)
                booked = true;
        }
        if (!in.deposit.isZero() && !booked) {
            WantedLine l;
            l.stored = open;
            l.deposit = true;
            l.fylx = kDeposit;
            l.nf = in.signing.year();
            l.yf = in.signing.month();
            l.amount = in.deposit;
            wanted.append(l);
        }
        if (open >= 0 && (!in.deposit.isZero() || !stored[open].generated))
            kept[open] = true;
    }

    // Every period of the fee lines: its stored line, or a new one.
    if (in.effective) {
        for (const FeeLine &fee : feeLines(db, in.djh)) {
            for (const Period &p : walkPeriods(fee.ksrq, fee.jsrq, fee.zqyf)) {
                // A collected line answers the period before an open one; an open line the
                // schedule wrote beside it is a duplicate and goes.
                int match = -1;
                for (int i = 0; i < stored.size(); ++i)
                    if (answers(stored[i], fee.fymc, p) && (match < 0 || (stored[match].open && !stored[i].open)))
                        match = i;
                if (match >= 0)
                    kept[match] = true;
                if (match >= 0 && !stored[match].open)
                    continue; // collected: stays as it is
                WantedLine l;
                l.stored = match;
                l.fylx = fee.fymc;
                l.start = p.start;
                l.end = p.end;
                l.nf = p.year();
                l.yf = p.month();
                l.amount = fee.je;
                l.months = fee.zqyf;
                wanted.append(l);
            }
        }
    }

    // The latest open rent period takes the contract total less every other rent line of the
    // contract within its term, and ends on the contract's end date. Lines billed for periods
    // outside the term (the monthly generation bills a contract in force whatever its term)
    // are left as they are.
    {
        QList<RentLine> rent;
        QList<int> ofWanted;
        QSet<int> refreshed;
        for (int i = 0; i < wanted.size(); ++i) {
            if (wanted[i].fylx != kRent)
                continue;
            refreshed.insert(wanted[i].stored);
            if (!withinTerm(wanted[i].start, wanted[i].end, wanted[i].nf, wanted[i].yf, in.start, in.end))
                continue;
            rent.append(RentLine{wanted[i].start, wanted[i].amount, true});
            ofWanted << i;
        }
        for (int i = 0; i < stored.size(); ++i) {
            const StoredLine &s = stored[i];
            if (s.fylx == kRent && !refreshed.contains(i) && (kept[i] || !s.open || !s.generated) &&
                withinTerm(s.ksrq, s.jsrq, s.nf, s.yf, in.start, in.end))
                rent.append(RentLine{s.start(), s.ysfje, false});
        }
        const RentBalance b = balanceRent(rent, in.total);
        if (b.index >= 0) {
            WantedLine &l = wanted[ofWanted[b.index]];
            l.amount = b.amount;
            l.end = in.end;
        }
    }

    // Open lines the schedule wrote for periods it no longer has go, with what hangs on them.
    for (int i = 0; i < stored.size(); ++i) {
        if (kept[i] || !stored[i].open || !stored[i].generated)
            continue;
        deleteChargeLines(db, QStringLiteral("zdlsh = :z and ") + kContractLines,
                          contract + Params{{QStringLiteral("z"), stored[i].zdlsh}});
    }

    const QStringList &byArea = pageFeeTypes(ContractPage::PropertyFees);
    const auto params = [&](const WantedLine &l) {
        // A fee by area over the contract's area and the period's months (feeQuantities).
        const FeeQuantities q = feeQuantities(l.amount, byArea.contains(l.fylx), area, l.months);
        return Params{{QStringLiteral("htbh"), in.htbh},
                      {QStringLiteral("fkxm"), in.khxm},
                      {QStringLiteral("sjhm"), in.khdh},
                      {QStringLiteral("ssqy"), in.ssqy},
                      {QStringLiteral("fjbh"), firstUnit},
                      {QStringLiteral("fjmc"), firstName},
                      {QStringLiteral("fkiid"), l.deposit ? qint64(0) : in.khbh},
                      {QStringLiteral("dgfjbh"), in.unitList},
                      {QStringLiteral("zqyf"), l.deposit ? QStringLiteral("无") : in.cycleText},
                      {QStringLiteral("jzrq"), l.deposit ? in.today : in.signing},
                      {QStringLiteral("nf"), l.nf},
                      {QStringLiteral("yf"), l.yf},
                      {QStringLiteral("ksrq"), l.start},
                      {QStringLiteral("jsrq"), l.end},
                      {QStringLiteral("je"), l.amount.toDb()},
                      {QStringLiteral("sl"), q.sl},
                      {QStringLiteral("dj"), q.dj},
                      {QStringLiteral("syfs"), q.syfs ? QVariant(*q.syfs) : nullDouble()}};
    };

    // Open stored lines are changed in place where they differ.
    QList<WantedLine> fresh;
    for (const WantedLine &l : wanted) {
        if (l.stored < 0) {
            fresh.append(l);
            continue;
        }
        const StoredLine &s = stored[l.stored];
        const Params ps = params(l);
        QStringList values;
        for (const Param &p : ps)
            values << asText(p.second);
        if (values == s.values)
            continue;
        Params withKey = ps;
        withKey << Param{QStringLiteral("z"), s.zdlsh} << Param{QStringLiteral("h1"), contract[0].second}
                << Param{QStringLiteral("h2"), contract[1].second};
        exec(db,
             QStringLiteral(
                 "update zf_fjsfmxb set htbh = :htbh, fkxm = :fkxm, sjhm = :sjhm, ssqy = :ssqy, fjbh = :fjbh, "
                 "fjmc = :fjmc, fkiid = :fkiid, dgfjbh = :dgfjbh, zqyf = :zqyf, jzrq = :jzrq, nf = :nf, yf = :yf, "
                 "ksrq = :ksrq, jsrq = :jsrq, sl = :sl, dj = :dj, syfs = :syfs, ysfje = :je, wsje = :je, "
                 "wtyjje = :wtyjje "
                 "where zdlsh = :z and ") +
                 kContractLines,
             withKey + Params{{QStringLiteral("wtyjje"), l.deposit ? l.amount.toDb() : nullDouble()}});
        Params forSummary = ps;
        forSummary.removeIf([](const Param &p) {
            static const QStringList lineOnly{QStringLiteral("ksrq"), QStringLiteral("jsrq"), QStringLiteral("sl"),
                                              QStringLiteral("dj"), QStringLiteral("syfs")};
            return lineOnly.contains(p.first);
        });
        forSummary << Param{QStringLiteral("z"), s.zdlsh};
        exec(db,
             QStringLiteral(
                 "update zf_fjsfhzb set htbh = :htbh, fkxm = :fkxm, sjhm = :sjhm, ssqy = :ssqy, fjbh = :fjbh, "
                 "fjmc = :fjmc, fkiid = :fkiid, dgfjbh = :dgfjbh, zqyf = :zqyf, jzrq = :jzrq, nf = :nf, yf = :yf, "
                 "ysfje = :je, wsje = :je where zdlsh = :z"),
             forSummary);
    }

    // New lines under consecutive charge document numbers (a number still carried by any row
    // is passed over).
    if (!fresh.isEmpty()) {
        const QString detail = QStringLiteral(
            "insert into zf_fjsfmxb(zdlsh,htbh,sgdh,fkxm,ksrq,jsrq,skfs,skr,czy,sl,dj,ysfje,zkje,ssje,ssqy,sjhm,fjbh,"
            "fjmc,jzrq,fkiid,fylx,nf,yf,sfsk,bzsm,sfrq,dgfjbh,zqyf,qtbzsm,wtyjje,wsje,zdsc,syfs) values ");
        const QString detailRow = QStringLiteral(
            "(:zdlsh,:htbh,'',:fkxm,:ksrq,:jsrq,:skfs,'',:czy,:sl,:dj,:je,0,0,:ssqy,:sjhm,:fjbh,:fjmc,:jzrq,:fkiid,"
            ":fylx,:nf,:yf,:no,:fylx,:sfrq,:dgfjbh,:zqyf,:dgfjbh,:wtyjje,:je,:gen,:syfs)");
        const QString summary = QStringLiteral(
            "insert into zf_fjsfhzb(zdlsh,sgdh,fjbh,fjmc,fjlx,ysfje,zkje,ssje,czy,jzrq,nf,yf,fkxm,fkiid,ssqy,sjhm,fylx,"
            "sfsk,bzsm,htbh,sfrq,dgfjbh,zqyf,wsje,zdsc) values ");
        const QString summaryRow = QStringLiteral(
            "(:zdlsh,'',:fjbh,:fjmc,'',:je,0,0,:czy,:jzrq,:nf,:yf,:fkxm,:fkiid,:ssqy,:sjhm,:fylx,:no,:fylx,:htbh,"
            ":sfrq,:dgfjbh,:zqyf,:je,:gen)");
        saveWithDocumentNumber(
            db,
            [&](int minSerial) { return NextChargeDocumentNumber(db, in.operatorId, in.today, minSerial); },
            [&](const QString &first) {
                const QStringList numbers = chargeDocumentNumbersFrom(db, first, int(fresh.size()));
                QList<Params> rows;
                rows.reserve(fresh.size());
                for (qsizetype i = 0; i < fresh.size(); ++i) {
                    const WantedLine &l = fresh[i];
                    rows.append(params(l)
                                << Param{QStringLiteral("zdlsh"), numbers[i]}
                                << Param{QStringLiteral("skfs"), QStringLiteral("现金")}
                                << Param{QStringLiteral("czy"), in.operatorCode} << Param{QStringLiteral("fylx"), l.fylx}
                                << Param{QStringLiteral("no"), kNo} << Param{QStringLiteral("sfrq"), QDate()}
                                << Param{QStringLiteral("wtyjje"), l.deposit ? l.amount.toDb() : nullDouble()}
                                << Param{QStringLiteral("gen"), true});
                }
                insertRows(db, detail, detailRow, rows);
                insertRows(db, summary, summaryRow, rows);
            });
    }
    tx.commit();
    return int(fresh.size());
}

int planInspections(const QSqlDatabase &db, const QString &htbh, const QString &djh, const QDate &start,
                    const QDate &end, const QString &ssqy, const QString &unitList)
{
    Transaction tx(db);
    struct Unit {
        QString fjbh, fjmc, fkxm, khdh;
    };
    QList<Unit> units;
    {
        Query q(db,
                QStringLiteral("select fjbh, fjmc, fkxm, khdh from zf_htfjbr where htbh = :h order by fjbh"),
                {{QStringLiteral("h"), htbh}});
        q.exec();
        while (q.next())
            units.append(Unit{q.str(0), q.str(1), q.str(2), q.str(3)});
    }
    const QList<Period> months = inspectionMonths(start, end);
    int written = 0;
    for (const Unit &u : units) {
        for (const Period &m : months) {
            const Params key{{QStringLiteral("nf"), m.year()},
                             {QStringLiteral("yf"), m.month()},
                             {QStringLiteral("fjbh"), u.fjbh}};
            exec(db,
                 QStringLiteral(
                     "delete from zf_xjb where nf = :nf and yf = :yf and fjbh = :fjbh and sfxj = :no"),
                 key + Params{{QStringLiteral("no"), kNo}});
            if (scalar(
                    db,
                    QStringLiteral("select count(*) as expr1001 from zf_xjb where nf = :nf and yf = :yf and "
                                   "fjbh = :fjbh"),
                    key)
                    .toInt() > 0)
                continue;
            exec(db,
                 QStringLiteral(
                     "insert into zf_xjb(nf,yf,fjbh,fjmc,fkxm,fkdh,zd1,zd2,zd3,zd4,zd5,zd6,zd7,zd8,zd9,xjrq,"
                     "nextrq,xjy,sfxj,bzsm,djh,ssqy) values (:nf,:yf,:fjbh,:fjmc,:fkxm,:fkdh,:no,:no,:no,"
                     ":no,:no,:no,:no,:no,:no,:d,:d,'',:no,:bzsm,:djh,:ssqy)"),
                 key + Params{{QStringLiteral("fjmc"), u.fjmc},
                              {QStringLiteral("fkxm"), u.fkxm},
                              {QStringLiteral("fkdh"), u.khdh},
                              {QStringLiteral("no"), kNo},
                              {QStringLiteral("d"), QDate()},
                              {QStringLiteral("bzsm"), unitList},
                              {QStringLiteral("djh"), djh},
                              {QStringLiteral("ssqy"), ssqy}});
            ++written;
        }
    }
    tx.commit();
    return written;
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
    l.select = QStringLiteral("iid, htbh, wjm, bzsm, kzm");
    l.fromWhere = QStringLiteral("from zf_htfjb");
    return l;
}

LeasingList feeLineList(const QString &djh)
{
    LeasingList l;
    l.fromWhere = QStringLiteral("from zf_myysb where djh = :djh");
    l.params = {{QStringLiteral("djh"), djh}};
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

// ---- The save --------------------------------------------------------------------------------

QString longTermQuestion()
{
    return QStringLiteral("合同或每月应交费用的期限超过50年，将生成很多收费记录，您确定要保存吗？");
}

SaveResult saveContract(const QSqlDatabase &db, ContractForm &f, const QList<StagedUnit> &units,
                        const QList<Attachment> &attachments, const SaveContext &ctx)
{
    const Operator &op = ctx.op;
    op.require(ctx.newMode ? kRightAdd : kRightEdit);
    // The checks, in the editor's order; nothing is written before they all pass.
    f.htbh = f.htbh.trimmed();
    if (f.htbh.isEmpty())
        throw Error(QStringLiteral("合同编号不能为空！"));
    if (f.drq.trimmed().isEmpty())
        throw Error(QStringLiteral("签约日期不能为空！"));
    if (f.khxm.trimmed().isEmpty())
        throw Error(QStringLiteral("客户名称不能为空！"));
    if (f.ksrq.trimmed().isEmpty())
        throw Error(QStringLiteral("起租日期不能为空！"));
    if (f.jsrq.trimmed().isEmpty())
        throw Error(QStringLiteral("止租日期不能为空！"));
    defaultTo(f.htzt, kEffective);
    if (f.ssqy.trimmed().isEmpty() || f.ssqy == kAllRegionsName)
        throw Error(QStringLiteral("所属区域不能为:管理所有区域"));
    if (!op.limit().allows(f.ssqy))
        throw Error(QStringLiteral("所属区域只能是%1！").arg(op.region));
    if (f.zqyf.trimmed().isEmpty())
        throw Error(QStringLiteral("收费周期不能为空！"));
    defaultTo(f.htzje, QStringLiteral("0"));
    if (amount(f.htzje, QStringLiteral("合同总金额")).isZero())
        throw FieldError(QStringLiteral("合同总金额不能为0"), QStringLiteral("htzje"));
    if (scalar(db, QStringLiteral("select count(*) as expr1001 from zf_myysb where djh = :djh"),
               {{QStringLiteral("djh"), f.djh}})
            .toInt() == 0)
        throw FieldError(QStringLiteral("最下面的每月应交费用，设置的记录数为0，请先添加至少一条记录"), kFeeLineName);
    defaultTo(f.yfs, QStringLiteral("1"));
    defaultTo(f.yzj, QStringLiteral("0"));
    defaultTo(f.yjje, QStringLiteral("0"));
    for (QString &y : f.zje)
        defaultTo(y, QStringLiteral("0"));
    f.nzzl = QStringLiteral("0");
    double area = 0;
    for (const StagedUnit &u : units)
        area += u.fjmj;
    computeAmounts(f, area, ctx.autoAmounts, ctx.today);
    const Money total = amount(f.htzje, QStringLiteral("合同总金额"));
    if (total.isZero())
        throw Error(QStringLiteral("合同总金额，不能为空！"));
    const Money monthly = amount(f.yzj, QStringLiteral("月租金"));
    if (monthly.isZero())
        throw Error(QStringLiteral("月租金不能为空！"));
    if (units.isEmpty())
        throw Error(QStringLiteral("至少要添加一个编号/位置！"));

    // Every field converted before the first write.
    const QDate signing = date(f.drq, QStringLiteral("签定日期"));
    const QDate start = date(f.ksrq, QStringLiteral("起租日期"));
    const QDate end = date(f.jsrq, QStringLiteral("止租日期"));
    if (start.isValid() && end.isValid() && end < start)
        throw FieldError(QStringLiteral("止租日期不能早于起租日期！"), QStringLiteral("jsrq"));
    const QDate inspection = date(f.xjrq, QStringLiteral("安全巡检日期"));
    const double term = number(f.yfs, QStringLiteral("租期"));
    std::array<Money, 10> yearly{};
    for (int i = 0; i < 10; ++i)
        yearly[size_t(i)] = amount(f.zje[size_t(i)], yearlyRentCaptions()[i]);
    const double rate = number(f.mpfzj, QStringLiteral("平均每平方每天租金"));
    const Money deposit = amount(f.yjje, QStringLiteral("押金金额"));
    if (deposit < Money())
        throw FieldError(QStringLiteral("押金金额不能小于0！"), QStringLiteral("yjje"));
    const int contractCycle = cycle(f.zqyf);
    bool idOk = false;
    const qint64 tenantId = f.khbh.trimmed().toLongLong(&idOk);
    if (!idOk || tenantId <= 0)
        throw Error(QStringLiteral("客户编号无效，请点“>>>”重新选择客户！"));
    bool longTerm = spansMoreThanYears(start, end, 50);
    {
        Query q(db, QStringLiteral("select zqyf, ksrq, jsrq from zf_myysb where djh = :djh"),
                {{QStringLiteral("djh"), f.djh}});
        q.exec();
        while (q.next()) {
            if (!isAllowedCycle(q.toInt(QStringLiteral("zqyf"))))
                throw Error(cycleRefusal());
            longTerm = longTerm ||
                       spansMoreThanYears(q.date(QStringLiteral("ksrq")), q.date(QStringLiteral("jsrq")), 50);
        }
    }
    if (longTerm && ctx.confirm && !ctx.confirm(longTermQuestion()))
        return SaveResult::Cancelled;

    return retryOnConflict(db, [&] {
        Transaction tx(db);
        const QString previous = scalar(db, QStringLiteral("select htbh from zf_htb where djh = :djh"),
                                        {{QStringLiteral("djh"), f.djh}})
                                     .toString();
        const QStringList others =
            previous.isEmpty() || previous == f.htbh ? QStringList{} : QStringList{previous};
        QStringList unitNumbers;
        for (const StagedUnit &u : units)
            unitNumbers << u.fjbh;
        lockContractRows(db, f.djh, QStringList{f.htbh} + others, unitNumbers);
        const Params numbers = numbersOf(f.htbh, others);

        // Under the locks: the number, the stored contract's region, and the units.
        const bool existed =
            scalar(db, QStringLiteral("select count(*) as expr1001 from zf_htb where htbh = :htbh"),
                   {{QStringLiteral("htbh"), f.htbh}})
                .toInt() > 0;
        // In an edit the number may stay; it may not be another contract's.
        const bool takenByAnother =
            scalar(db, QStringLiteral("select count(*) from zf_htb where htbh = :htbh and djh <> :djh"),
                   {{QStringLiteral("htbh"), f.htbh}, {QStringLiteral("djh"), f.djh}})
                .toInt() > 0;
        if ((ctx.newMode && existed) || takenByAnother)
            throw Error(QStringLiteral("存在相同的合同号，不能保存！"));
        // A new contract never replaces a stored one that took the same internal number.
        std::optional<QString> storedRegion;
        {
            Query q(db, QStringLiteral("select ssqy from zf_htb where djh = :djh"), {{QStringLiteral("djh"), f.djh}});
            q.exec();
            if (q.next())
                storedRegion = q.str(0);
        }
        if (ctx.newMode && storedRegion)
            throw Error(QStringLiteral("合同内部编号%1已被其他合同使用，请点“新增”重新录入！").arg(f.djh));
        if (storedRegion)
            op.requireRegion(*storedRegion);

        // The units: each must still exist within the operator's region and be free,
        // reserved or let to this contract.
        QHash<QString, int> alarmDays;
        for (const StagedUnit &u : units) {
            Query q(db, QStringLiteral("select fjzt, htbh, bjts, ssqy from zf_fjb where fjbh = :fjbh"),
                    {{QStringLiteral("fjbh"), u.fjbh}});
            q.exec();
            if (!q.next())
                throw Error(QStringLiteral("编号/位置%1已不存在，请移除后再保存！").arg(u.fjbh));
            if (!op.limit().allows(q.str(QStringLiteral("ssqy"))))
                throw Error(QStringLiteral("编号/位置%1不属于您管理的区域，不能签约！").arg(u.fjbh));
            const QString owner = q.str(QStringLiteral("htbh"));
            if (q.str(QStringLiteral("fjzt")) == QStringLiteral("已租") && owner != f.htbh &&
                (others.isEmpty() || owner != others.first()))
                throw Error(QStringLiteral("编号/位置%1已出租给其他合同，不能保存！").arg(u.fjbh));
            alarmDays.insert(u.fjbh, q.toInt(QStringLiteral("bjts")));
        }

        // The contract row of the internal number, changed in place (or added).
        const Params row{{QStringLiteral("htbh"), f.htbh},
                         {QStringLiteral("drq"), signing},
                         {QStringLiteral("htzt"), f.htzt},
                         {QStringLiteral("khxm"), f.khxm},
                         {QStringLiteral("khdh"), f.khdh},
                         {QStringLiteral("ksrq"), start},
                         {QStringLiteral("jsrq"), end},
                         {QStringLiteral("yfs"), term},
                         {QStringLiteral("yzj"), monthly.toDb()},
                         {QStringLiteral("zje"), yearly[0].toDb()},
                         {QStringLiteral("zje2"), yearly[1].toDb()},
                         {QStringLiteral("zje3"), yearly[2].toDb()},
                         {QStringLiteral("zje4"), yearly[3].toDb()},
                         {QStringLiteral("zje5"), yearly[4].toDb()},
                         {QStringLiteral("zje6"), yearly[5].toDb()},
                         {QStringLiteral("zje7"), yearly[6].toDb()},
                         {QStringLiteral("zje8"), yearly[7].toDb()},
                         {QStringLiteral("zje9"), yearly[8].toDb()},
                         {QStringLiteral("zje10"), yearly[9].toDb()},
                         {QStringLiteral("bzsm"), f.bzsm},
                         {QStringLiteral("ywy"), f.ywy},
                         {QStringLiteral("czy"), op.code},
                         {QStringLiteral("ssqy"), f.ssqy},
                         {QStringLiteral("ksnf"), start.year()},
                         {QStringLiteral("ksyf"), start.month()},
                         {QStringLiteral("jsnf"), end.year()},
                         {QStringLiteral("jsyf"), end.month()},
                         {QStringLiteral("khbh"), QString::number(tenantId)},
                         {QStringLiteral("dqrq"), end},
                         {QStringLiteral("htdqrq"), end},
                         {QStringLiteral("mpfzj"), rate},
                         {QStringLiteral("htzje"), total.toDb()},
                         {QStringLiteral("nzzl"), 0.0},
                         {QStringLiteral("yjje"), deposit.toDb()},
                         {QStringLiteral("firstr"), f.firstr},
                         {QStringLiteral("twor"), f.twor},
                         {QStringLiteral("zqyf"), contractCycle},
                         {QStringLiteral("xjrq"), inspection},
                         {QStringLiteral("dgfjbh"), unitListText(units)},
                         {QStringLiteral("dgfjmc"), units.first().fjmc}};
        QStringList names, values, sets;
        for (const Param &p : row) {
            names << p.first;
            values << QLatin1Char(':') + p.first;
            sets << p.first + QStringLiteral(" = :") + p.first;
        }
        const Params withKey = row + Params{{QStringLiteral("djh"), f.djh}};
        if (storedRegion)
            exec(db, QStringLiteral("update zf_htb set %1 where djh = :djh").arg(sets.join(u',')), withKey);
        else
            exec(db,
                 QStringLiteral("insert into zf_htb(djh,mysfrq,%1) values (:djh,'',%2)")
                     .arg(names.join(u','), values.join(u',')),
                 withKey);

        // Units taken out of the contract in the editor are released now (when still let to
        // it), and no longer carry its number.
        QSet<QString> staged;
        for (const StagedUnit &u : units)
            staged.insert(u.fjbh);
        QSet<QString> listed;
        {
            QStringList removed;
            Query q(db, QStringLiteral("select fjbh from zf_htfjbr where ") + kContractLines, numbers);
            q.exec();
            while (q.next()) {
                listed.insert(q.str(0));
                if (!staged.contains(q.str(0)))
                    removed << q.str(0);
            }
            for (const QString &fjbh : removed) {
                exec(db,
                     QStringLiteral("update zf_fjb set fjzt = :free, yjrq = :yjrq, fkxm = '', fjydzt = :free, "
                                    "htbh = '' where fjbh = :fjbh and ") +
                         kContractLines,
                     numbers + Params{{QStringLiteral("free"), QStringLiteral("空闲")},
                                      {QStringLiteral("yjrq"), ctx.today.addDays(900)},
                                      {QStringLiteral("fjbh"), fjbh}});
                exec(db, QStringLiteral("delete from zf_htfjbr where fjbh = :fjbh and ") + kContractLines,
                     numbers + Params{{QStringLiteral("fjbh"), fjbh}});
            }
        }
        // The contract's units: a unit row it had is changed in place (what other screens
        // noted on it stays), a new one is added.
        for (const StagedUnit &u : units) {
            const Params ps{{QStringLiteral("ssqy"), u.ssqy},   {QStringLiteral("htbh"), f.htbh},
                            {QStringLiteral("djh"), f.djh},     {QStringLiteral("fjmc"), u.fjmc},
                            {QStringLiteral("fjlx"), u.fjlx},   {QStringLiteral("fjmj"), u.fjmj},
                            {QStringLiteral("fjzxqk"), u.fjzxqk}, {QStringLiteral("fjsb"), u.fjsb},
                            {QStringLiteral("fjyt"), u.fjyt},   {QStringLiteral("bjts"), u.bjts},
                            {QStringLiteral("yzxm"), u.yzxm},   {QStringLiteral("yzdh"), u.yzdh},
                            {QStringLiteral("bzsm"), u.bzsm},   {QStringLiteral("fkxm"), f.khxm},
                            {QStringLiteral("khdh"), f.khdh},   {QStringLiteral("xjrq"), inspection},
                            {QStringLiteral("fjbh"), u.fjbh}};
            if (listed.contains(u.fjbh))
                exec(db,
                     QStringLiteral(
                         "update zf_htfjbr set ssqy = :ssqy, htbh = :htbh, djh = :djh, fjmc = :fjmc, fjlx = :fjlx, "
                         "fjmj = :fjmj, fjzxqk = :fjzxqk, fjsb = :fjsb, fjyt = :fjyt, bjts = :bjts, yzxm = :yzxm, "
                         "yzdh = :yzdh, bzsm = :bzsm, fkxm = :fkxm, khdh = :khdh, xjrq = :xjrq "
                         "where fjbh = :fjbh and (htbh = :h1 or htbh = :h2)"),
                     ps + numbers);
            else
                exec(db,
                     QStringLiteral(
                         "insert into zf_htfjbr(ssqy,htbh,djh,fjbh,fjmc,fjlx,fjmj,fjzxqk,fjsb,fjyt,bjts,yzxm,yzdh,"
                         "bzsm,fkxm,khdh,xjrq) values (:ssqy,:htbh,:djh,:fjbh,:fjmc,:fjlx,:fjmj,:fjzxqk,:fjsb,"
                         ":fjyt,:bjts,:yzxm,:yzdh,:bzsm,:fkxm,:khdh,:xjrq)"),
                     ps);
        }

        // Attachments: the staged bytes as they are, stamped with the save date.
        exec(db, QStringLiteral("delete from zf_htfjb where ") + kContractLines, numbers);
        for (const Attachment &a : attachments)
            exec(db,
                 QStringLiteral("insert into zf_htfjb(htbh,tp,wjm,djh,wjpath,bzsm,drq,kzm) "
                                "values (:htbh,:tp,:wjm,:djh,:wjpath,:bzsm,:drq,:kzm)"),
                 {{QStringLiteral("htbh"), f.htbh},
                  {QStringLiteral("tp"), a.tp},
                  {QStringLiteral("wjm"), a.wjm},
                  {QStringLiteral("djh"), f.djh},
                  {QStringLiteral("wjpath"), a.wjpath},
                  {QStringLiteral("bzsm"), a.bzsm},
                  {QStringLiteral("drq"), ctx.today},
                  {QStringLiteral("kzm"), a.kzm}});

        // The units let, their reservations used up.
        for (const StagedUnit &u : units) {
            exec(db,
                 QStringLiteral(
                     "update zf_fjb set fkxm = :fkxm, ksrq = :ksrq, dqrq = :dqrq, yjrq = :yjrq, dbds = 0, "
                     "sbds = 0, bzsm = :bzsm, yfsl = 0, zqts = 0, fjzt = :let, rs = 0, fkiid = :fkiid, "
                     "htdqrq = :dqrq, fjydzt = :free, htbh = :htbh, xjrq = :xjrq, khdh = :khdh "
                     "where fjbh = :fjbh"),
                 {{QStringLiteral("fkxm"), f.khxm},
                  {QStringLiteral("ksrq"), start},
                  {QStringLiteral("dqrq"), end},
                  {QStringLiteral("yjrq"), end.addDays(-alarmDays.value(u.fjbh))},
                  {QStringLiteral("bzsm"), f.bzsm},
                  {QStringLiteral("let"), QStringLiteral("已租")},
                  {QStringLiteral("fkiid"), tenantId},
                  {QStringLiteral("free"), QStringLiteral("空闲")},
                  {QStringLiteral("htbh"), f.htbh},
                  {QStringLiteral("xjrq"), inspection},
                  {QStringLiteral("khdh"), f.khdh},
                  {QStringLiteral("fjbh"), u.fjbh}});
            exec(db, QStringLiteral("delete from zf_ydb where fjbh = :fjbh"), {{QStringLiteral("fjbh"), u.fjbh}});
        }

        // The tenant moves in.
        exec(db, QStringLiteral("update zf_fkxxb set sfrz = :yes where iid = :iid"),
             {{QStringLiteral("yes"), kYes}, {QStringLiteral("iid"), tenantId}});
        // Fee lines follow the contract's number.
        exec(db, QStringLiteral("update zf_myysb set htbh = :htbh where djh = :djh"),
             {{QStringLiteral("htbh"), f.htbh}, {QStringLiteral("djh"), f.djh}});

        ScheduleInput in;
        in.htbh = f.htbh;
        in.djh = f.djh;
        in.khxm = f.khxm;
        in.khdh = f.khdh;
        in.ssqy = f.ssqy;
        in.cycleText = QString::number(contractCycle);
        in.khbh = tenantId;
        in.otherNumbers = others;
        in.signing = signing;
        in.start = start;
        in.end = end;
        in.total = total;
        in.deposit = deposit;
        in.effective = f.htzt == kEffective;
        in.unitList = unitListText(units);
        in.operatorCode = op.code;
        in.operatorId = op.id;
        in.today = ctx.today;
        generateSchedule(db, in);
        if (ctx.planInspections)
            planInspections(db, f.htbh, f.djh, start, end, f.ssqy, in.unitList);
        tx.commit();
        return existed ? SaveResult::Changed : SaveResult::Added;
    });
}

QString notARefund(const QString &line)
{
    return QStringLiteral("not exists (select 1 from zf_yjtkb refund where refund.yjbh = %1.zdlsh)").arg(line);
}

} // namespace tv::leasing
