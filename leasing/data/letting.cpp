#include "leasing/data/letting.h"

#include "core/data/lookups.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "core/data/pairwrite.h"

#include <QHash>
#include <QUuid>
#include <cmath>

namespace tv::leasing {

namespace {

QString notANumber(const QString &caption)
{
    return QStringLiteral("%1不是正确的数字！").arg(caption);
}

QString notADate(const QString &caption)
{
    return QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(caption);
}

double number(const QString &text, const QString &caption, const QString &field)
{
    return decimalOf(text, caption, notANumber(caption), field);
}

// A typed amount, in whole cents (more decimals are rounded by the one rule).
Money amount(const QString &text, const QString &caption, const QString &field)
{
    bool ok = false;
    const Money m = Money::parse(text.trimmed(), &ok);
    if (!ok)
        throw FieldError(notANumber(caption), field);
    return m;
}

int integer(const QString &text, const QString &message, const QString &field)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw FieldError(message, field);
    return v;
}

QDate date(const QString &text, const QString &message, const QString &field)
{
    bool ok = false;
    const QDate d = parseDate(text.trimmed(), &ok);
    if (!ok || !d.isValid())
        throw FieldError(message, field);
    return d;
}

void require(const QString &text, const QString &message, const QString &field)
{
    if (text.trimmed().isEmpty())
        throw FieldError(message, field);
}

const QString kContractInForce = QStringLiteral("生效");

QString newLineId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The tenant's mobile number (the phone when no mobile is stored), by id.
QString tenantPhone(const QSqlDatabase &db, qint64 fkiid)
{
    Query q(db, QStringLiteral("select sjhm, dhhm from zf_fkxxb where iid = :iid"),
            {{QStringLiteral("iid"), fkiid}});
    q.exec();
    if (!q.next())
        return QString();
    const QString mobile = q.str(0).trimmed();
    return mobile.isEmpty() ? q.str(1).trimmed() : mobile;
}

const QString kLineColumns = QStringLiteral(
    "zdlsh,sgdh,fjbh,fjmc,fjlx,sflx,fymc,scdbsl,bcdbsl,scsbsl,bcsbsl,sl,dj,ysfje,zkje,ssje,czy,jzrq,nf,yf,"
    "fkiid,fkxm,ssqy,sjhm,tzbz,lineid");

Params lineParams(const StagedLine &l)
{
    return {{QStringLiteral("zdlsh"), l.zdlsh},   {QStringLiteral("sgdh"), l.sgdh},
            {QStringLiteral("fjbh"), l.fjbh},     {QStringLiteral("fjmc"), l.fjmc},
            {QStringLiteral("fjlx"), l.fjlx},     {QStringLiteral("sflx"), l.sflx},
            {QStringLiteral("fymc"), l.fymc},     {QStringLiteral("scdbsl"), l.scdbsl},
            {QStringLiteral("bcdbsl"), l.bcdbsl}, {QStringLiteral("scsbsl"), l.scsbsl},
            {QStringLiteral("bcsbsl"), l.bcsbsl}, {QStringLiteral("sl"), l.sl},
            {QStringLiteral("dj"), l.dj},         {QStringLiteral("ysfje"), l.ysfje.toDb()},
            {QStringLiteral("zkje"), l.zkje.toDb()}, {QStringLiteral("ssje"), l.ssje.toDb()},
            {QStringLiteral("czy"), l.czy},       {QStringLiteral("jzrq"), l.jzrq},
            {QStringLiteral("nf"), l.nf},         {QStringLiteral("yf"), l.yf},
            {QStringLiteral("fkiid"), l.fkiid},   {QStringLiteral("fkxm"), l.fkxm},
            {QStringLiteral("ssqy"), l.ssqy},     {QStringLiteral("sjhm"), l.sjhm},
            {QStringLiteral("tzbz"), l.tzbz},     {QStringLiteral("lineid"), l.lineid}};
}

QString placeholders(const QString &columns)
{
    QStringList out;
    for (const QString &c : columns.split(QLatin1Char(',')))
        out << QLatin1Char(':') + c;
    return out.join(QLatin1Char(','));
}

// The staging line in the local database; returns its iid.
qint64 insertLocalLine(LocalHalf &local, const StagedLine &l)
{
    return local.insert(QStringLiteral("zf_fjsfmxlsb"), lineParams(l));
}

void insertMirror(const QSqlDatabase &db, const StagedLine &l, qint64 bdiid)
{
    const QString cols = kLineColumns + QStringLiteral(",bdiid");
    exec(db, QStringLiteral("insert into zf_fjsfmxlsb(%1) values (%2)").arg(cols, placeholders(cols)),
         lineParams(l) + Params{{QStringLiteral("bdiid"), bdiid}});
}

StagedLine lineFrom(const Query &q)
{
    StagedLine l;
    l.iid = q.toLongLong(QStringLiteral("iid"));
    l.lineid = q.str(QStringLiteral("lineid"));
    l.zdlsh = q.str(QStringLiteral("zdlsh"));
    l.sgdh = q.str(QStringLiteral("sgdh"));
    l.fjbh = q.str(QStringLiteral("fjbh"));
    l.fjmc = q.str(QStringLiteral("fjmc"));
    l.fjlx = q.str(QStringLiteral("fjlx"));
    l.sflx = q.str(QStringLiteral("sflx"));
    l.fymc = q.str(QStringLiteral("fymc"));
    l.scdbsl = q.toDouble(QStringLiteral("scdbsl"));
    l.bcdbsl = q.toDouble(QStringLiteral("bcdbsl"));
    l.scsbsl = q.toDouble(QStringLiteral("scsbsl"));
    l.bcsbsl = q.toDouble(QStringLiteral("bcsbsl"));
    l.sl = q.toDouble(QStringLiteral("sl"));
    l.dj = q.toDouble(QStringLiteral("dj"));
    l.ysfje = Money::fromDb(q.value(QStringLiteral("ysfje")));
    l.zkje = Money::fromDb(q.value(QStringLiteral("zkje")));
    l.ssje = Money::fromDb(q.value(QStringLiteral("ssje")));
    l.czy = q.str(QStringLiteral("czy"));
    l.jzrq = q.date(QStringLiteral("jzrq"));
    l.nf = q.toInt(QStringLiteral("nf"));
    l.yf = q.toInt(QStringLiteral("yf"));
    l.fkiid = q.toLongLong(QStringLiteral("fkiid"));
    l.fkxm = q.str(QStringLiteral("fkxm"));
    l.ssqy = q.str(QStringLiteral("ssqy"));
    l.sjhm = q.str(QStringLiteral("sjhm"));
    l.tzbz = q.str(QStringLiteral("tzbz"));
    return l;
}

// Locks the unit (units come first in the one lock order) and reads its region; nothing when
// the unit does not exist.
std::optional<QString> lockUnitRegion(const QSqlDatabase &db, const QString &fjbh)
{
    lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh = :fjbh"), {{QStringLiteral("fjbh"), fjbh}});
    Query q(db, QStringLiteral("select ssqy from zf_fjb where fjbh = :fjbh"),
            {{QStringLiteral("fjbh"), fjbh}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.str(0);
}

// The tenant of a unit being freed moves out, unless the tenant still rents another unit (let,
// or under a contract in force): then the tenant stays in, registered at a unit still let.
// The tenant's row is locked first, so two units of one tenant freed at once see each other.
void moveOutUnlessRenting(const QSqlDatabase &db, qint64 tenantId, const QString &freed)
{
    const Params tenant{{QStringLiteral("iid"), tenantId}};
    lockRows(db, QStringLiteral("zf_fkxxb"), QStringLiteral("iid = :iid"), tenant);
    const QVariant other =
        scalar(db,
               QStringLiteral("select fjbh from zf_fjb where fkiid = :iid and fjzt = :let and fjbh <> :fjbh "
                              "order by fjbh limit 1"),
               tenant + Params{{QStringLiteral("let"), kLet}, {QStringLiteral("fjbh"), freed}});
    if (other.isValid()) {
        exec(db, QStringLiteral("update zf_fkxxb set fjh = :other where iid = :iid and fjh = :fjbh"),
             tenant + Params{{QStringLiteral("other"), other}, {QStringLiteral("fjbh"), freed}});
        return;
    }
    if (scalar(
            db, QStringLiteral("select 1 from zf_htb where khbh = :khbh and htzt = :in limit 1"),
            {{QStringLiteral("khbh"), QString::number(tenantId)}, {QStringLiteral("in"), kContractInForce}})
            .isValid())
        return;
    exec(db, QStringLiteral("update zf_fkxxb set sfrz = :no, fjh = '' where iid = :iid"),
         tenant + Params{{QStringLiteral("no"), QStringLiteral("否")}});
}

} // namespace

std::optional<QSqlRecord> unitRow(const QSqlDatabase &db, const QString &fjbh)
{
    Query q(db, QStringLiteral("select * from zf_fjb where fjbh = :fjbh"), {{QStringLiteral("fjbh"), fjbh}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.raw().record();
}

// ---- Letting periods ---------------------------------------------------------------------------

LettingPeriod lettingPeriod(PriceKind kind, const QDate &start, int count)
{
    LettingPeriod p;
    if (!start.isValid())
        return p;
    switch (kind) {
    case PriceKind::Month:
        p.end = start.addMonths(count).addDays(-1);
        break;
    case PriceKind::Day:
        p.end = start.addDays(count - 1);
        break;
    case PriceKind::Year:
        p.end = start.addMonths(12 * count).addDays(-1);
        break;
    }
    p.days = int(start.daysTo(p.end)) + 1;
    return p;
}

Money lettingRent(PriceKind kind, int count, int days, double monthPrice, double dayPrice, double yearPrice)
{
    switch (kind) {
    case PriceKind::Month:
        return Money::product(monthPrice, {double(count)});
    case PriceKind::Day:
        return Money::product(dayPrice, {double(days)});
    case PriceKind::Year:
        return Money::product(yearPrice, {double(count)});
    }
    return {};
}

PriceKind priceKindOf(const QString &czlx)
{
    return czlx == QStringLiteral("年")   ? PriceKind::Year
           : czlx == QStringLiteral("月") ? PriceKind::Month
                                          : PriceKind::Day;
}

int daysIncluded(const QDate &start, const QDate &end)
{
    return int(start.daysTo(end)) + 1;
}

std::optional<double> unitPrice(const QSqlDatabase &db, const QString &fjbh, PriceKind kind)
{
    Query q(db, QStringLiteral("select %1 from zf_fjb where fjbh = :fjbh").arg(priceColumn(kind)),
            {{QStringLiteral("fjbh"), fjbh}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.toDouble(priceColumn(kind));
}

std::optional<Money> unitRent(const QSqlDatabase &db, const QString &fjbh, PriceKind kind, int count, int days)
{
    Query q(db, QStringLiteral("select yzjg, rzjg, nzjg from zf_fjb where fjbh = :fjbh"),
            {{QStringLiteral("fjbh"), fjbh}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return lettingRent(kind, count, days, q.toDouble(QStringLiteral("yzjg")), q.toDouble(QStringLiteral("rzjg")),
                       q.toDouble(QStringLiteral("nzjg")));
}

std::optional<LettingStart> lettingStart(const QSqlDatabase &db, const QString &fjbh)
{
    const Params unit{{QStringLiteral("fjbh"), fjbh}};
    if (scalar(db, QStringLiteral("select 1 from zf_fjsfmxlsb where fjbh = :fjbh and tzbz = '1' limit 1"), unit)
            .isValid())
        throw Error(QStringLiteral("此房间已进入退租状态，需先进行退租结算处理"));
    Query q(db, QStringLiteral("select fjmc, fjlx, ssqy, czlx, fjzt, fjydzt from zf_fjb where fjbh = :fjbh"), unit);
    q.exec();
    if (!q.next())
        return std::nullopt;
    const QString fjzt = q.str(QStringLiteral("fjzt"));
    if (fjzt == kReserved)
        throw Error(kReservedNotLetMessage);
    if (fjzt != kFree)
        throw Error(QStringLiteral("此房间已租,请进行续租操作！"));
    LettingStart s;
    s.fjmc = q.str(QStringLiteral("fjmc"));
    s.fjlx = q.str(QStringLiteral("fjlx"));
    s.ssqy = q.str(QStringLiteral("ssqy"));
    s.czlx = q.str(QStringLiteral("czlx"));
    s.reserved = q.str(QStringLiteral("fjydzt")) != kFree;
    if (s.reserved) {
        Query r(db, QStringLiteral("select tell, bz, yj from zf_ydb where fjbh = :fjbh order by iid"), unit);
        r.exec();
        if (r.next()) {
            s.booking = true;
            s.guestPhone = r.str(QStringLiteral("tell"));
            s.guestNote = r.str(QStringLiteral("bz"));
            s.guestDeposit = Money::fromDb(r.value(QStringLiteral("yj")));
        }
    }
    return s;
}

QString priceColumn(PriceKind kind)
{
    switch (kind) {
    case PriceKind::Month:
        return QStringLiteral("yzjg");
    case PriceKind::Day:
        return QStringLiteral("rzjg");
    case PriceKind::Year:
        return QStringLiteral("nzjg");
    }
    return QString();
}

QString startReading(const QSqlDatabase &db, const QString &fjbh, const QString &utility, int year)
{
    const QString column = utility == kWater ? QStringLiteral("bcsbsl") : QStringLiteral("bcdbsl");
    const Params p{
        {QStringLiteral("fjbh"), fjbh}, {QStringLiteral("sflx"), utility}, {QStringLiteral("nf"), year}};
    if (!scalar(db, QStringLiteral("select 1 from zf_fjsfmxb where fjbh = :fjbh and sflx = :sflx limit 1"), p)
             .isValid())
        return QStringLiteral("0");
    Query q(db,
            QStringLiteral("select %1 from zf_fjsfmxb where fjbh = :fjbh and sflx = :sflx and nf <= :nf "
                           "order by iid desc limit 1")
                .arg(column),
            p);
    q.exec();
    return q.next() ? formatDecimal(q.toDouble(column)) : QString();
}

// ---- Letting a unit out -------------------------------------------------------------------------

QString saveLetting(const QSqlDatabase &db, const QSqlDatabase &local, LettingForm &f,
                    const LettingContext &ctx)
{
    ctx.op.require(kRightAdd);
    // The checks in the dialog's order; each stops the save with the focus on its field.
    if (f.fjbh.trimmed().isEmpty())
        throw Error(QStringLiteral("房间编号不能为空！"));
    if (f.occupants.trimmed().isEmpty())
        f.occupants = QStringLiteral("1");
    require(f.tenantName, QStringLiteral("用户姓名不能为空！"), QStringLiteral("fkxm"));
    require(f.count, QStringLiteral("月份数量不能为空！"), QStringLiteral("yfsl"));
    require(f.start, QStringLiteral("合同起始日期不能为空！"), QStringLiteral("ksrq"));
    require(f.end, QStringLiteral("租赁结束日期不能为空！"), QStringLiteral("dqrq"));
    require(f.electricity, QStringLiteral("开租时电表度数不能为空！您也可以填写0"), QStringLiteral("dbds"));
    require(f.water, QStringLiteral("开租时水表度数不能为空！您也可以填写0"), QStringLiteral("sbds"));
    require(f.rent, QStringLiteral("应收金额不能为空！"), QStringLiteral("ysfje"));
    if (f.discount.trimmed().isEmpty())
        f.discount = QStringLiteral("0");
    require(f.received, QStringLiteral("实收金额不能为空！"), QStringLiteral("ssje"));
    require(f.expiry, QStringLiteral("合同到期日不能为空！"), QStringLiteral("htdqrq"));
    const QDate expiry = date(f.expiry, QStringLiteral("合同到期日不能格式不对！"), QStringLiteral("htdqrq"));

    // Every value converted before the first write.
    const qint64 tenantId = f.tenantId.trimmed().toLongLong();
    if (tenantId <= 0)
        throw FieldError(QStringLiteral("用户姓名不能为空！"), QStringLiteral("fkiid"));
    const int occupants =
        integer(f.occupants, notANumber(QStringLiteral("用户人数")), QStringLiteral("rs"));
    const int count = integer(f.count, QStringLiteral("数据格式不对！"), QStringLiteral("yfsl"));
    const QDate start = date(f.start, notADate(QStringLiteral("租赁起始")), QStringLiteral("ksrq"));
    const QDate end = date(f.end, notADate(QStringLiteral("租赁结束日期")), QStringLiteral("dqrq"));
    if (end < start)
        throw FieldError(QStringLiteral("租赁结束日期不能早于租赁起始日期！"), QStringLiteral("dqrq"));
    const int days = int(start.daysTo(end)) + 1;
    const double electricity =
        number(f.electricity, QStringLiteral("开租时电表度数"), QStringLiteral("dbds"));
    const double water = number(f.water, QStringLiteral("开租时水表度数"), QStringLiteral("sbds"));
    const Money rent = amount(f.rent, QStringLiteral("应收租金"), QStringLiteral("ysfje"));
    const Money discount = amount(f.discount, QStringLiteral("折扣金额"), QStringLiteral("zkje"));
    const Money received = amount(f.received, QStringLiteral("实收金额"), QStringLiteral("ssje"));

    StagedLine line;
    line.zdlsh = f.zdlsh;
    line.sgdh = f.sgdh;
    line.fjbh = f.fjbh.trimmed();
    line.fjmc = f.fjmc;
    line.fjlx = f.fjlx;
    line.sflx = kRentLine;
    line.fymc = kRentLine;
    line.ysfje = rent;
    line.zkje = discount;
    line.ssje = received;
    line.czy = ctx.op.code;
    line.jzrq = ctx.today;
    line.fkiid = tenantId;
    line.fkxm = f.tenantName;

    retryOnConflict(db, [&] {
        line.lineid = newLineId();
        writeBoth(db, local, [&](LocalHalf &half) {
            lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh = :fjbh"),
                     {{QStringLiteral("fjbh"), line.fjbh}});
            Query unit(
                db,
                QStringLiteral(
                    "select fjzt, fjydzt, bjts, ssqy, yzjg, rzjg, nzjg from zf_fjb where fjbh = :fjbh"),
                {{QStringLiteral("fjbh"), line.fjbh}});
            unit.exec();
            if (!unit.next())
                throw Error(QStringLiteral("此房间不存在！"));
            ctx.op.requireRegion(unit.str(QStringLiteral("ssqy")));
            const QString state = unit.str(QStringLiteral("fjzt"));
            const bool reserved = unit.str(QStringLiteral("fjydzt")) == kReserved;
            if (state == kReserved || (state == kFree && reserved && !f.takeOverReservation))
                throw Error(kReservedNotLetMessage);
            if (state != kFree)
                throw Error(QStringLiteral("此房间已租,请进行续租操作！"));
            line.ssqy = unit.str(QStringLiteral("ssqy"));
            const int alarmDays = unit.toInt(QStringLiteral("bjts"));
            line.dj = unit.toDouble(priceColumn(f.kind));
            line.sl = f.kind == PriceKind::Day ? days : count;

            Query tenant(db, QStringLiteral("select iid from zf_fkxxb where iid = :iid"),
                         {{QStringLiteral("iid"), tenantId}});
            tenant.exec();
            if (!tenant.next())
                throw FieldError(QStringLiteral("此用户已不存在，请重新选择！"), QStringLiteral("fkiid"));
            line.sjhm = tenantPhone(db, tenantId);

            // Lines staged here for the unit whose mirror rows are gone (its letting was cancelled
            // at another workstation) belong to no bill any more: they do not pass to the new tenant.
            const Params unitKey{{QStringLiteral("fjbh"), line.fjbh}};
            const QStringList mirrored = textColumn(
                db,
                QStringLiteral("select lineid from zf_fjsfmxlsb where fjbh = :fjbh and lineid is not null"),
                unitKey);
            half.remove(QStringLiteral("zf_fjsfmxlsb"),
                        QStringLiteral("fjbh = :fjbh and (lineid is null or lineid not in (") +
                            dialect::textListValues(engineOf(local), QStringLiteral(":ids")) +
                            QStringLiteral("))"),
                        unitKey + Params{{QStringLiteral("ids"), dialect::textListParam(mirrored)}});

            // A unit let without a contract belongs to no contract: its old number goes.
            exec(db,
                 QStringLiteral("update zf_fjb set fkxm = :fkxm, ksrq = :ksrq, dqrq = :dqrq, yjrq = :yjrq, "
                                "dbds = :dbds, sbds = :sbds, bzsm = :bzsm, yfsl = :yfsl, zqts = :zqts, "
                                "fjzt = :let, rs = :rs, fkiid = :fkiid, htdqrq = :htdqrq, fjydzt = :free, "
                                "khdh = :khdh, htbh = '' where fjbh = :fjbh"),
                 {{QStringLiteral("fkxm"), f.tenantName},
                  {QStringLiteral("ksrq"), start},
                  {QStringLiteral("dqrq"), end},
                  {QStringLiteral("yjrq"), end.addDays(-alarmDays)},
                  {QStringLiteral("dbds"), electricity},
                  {QStringLiteral("sbds"), water},
                  {QStringLiteral("bzsm"), f.note},
                  {QStringLiteral("yfsl"), count},
                  {QStringLiteral("zqts"), days},
                  {QStringLiteral("let"), kLet},
                  {QStringLiteral("rs"), occupants},
                  {QStringLiteral("fkiid"), tenantId},
                  {QStringLiteral("htdqrq"), expiry},
                  {QStringLiteral("free"), kFree},
                  {QStringLiteral("khdh"), line.sjhm},
                  {QStringLiteral("fjbh"), line.fjbh}});
            line.iid = insertLocalLine(half, line);
            insertMirror(db, line, line.iid);
            exec(db,
                 QStringLiteral(
                     "insert into zf_fjczbakb(fjbh,fjmc,fjlx,ksrq,dqrq,dbds,sbds,fkxm,fkiid,rs,ssqy,"
                     "lineid) values (:fjbh,:fjmc,:fjlx,:ksrq,:dqrq,:dbds,:sbds,:fkxm,:fkiid,:rs,"
                     ":ssqy,:lineid)"),
                 {{QStringLiteral("fjbh"), line.fjbh},
                  {QStringLiteral("fjmc"), f.fjmc},
                  {QStringLiteral("fjlx"), f.fjlx},
                  {QStringLiteral("ksrq"), start},
                  {QStringLiteral("dqrq"), end},
                  {QStringLiteral("dbds"), electricity},
                  {QStringLiteral("sbds"), water},
                  {QStringLiteral("fkxm"), f.tenantName},
                  {QStringLiteral("fkiid"), tenantId},
                  {QStringLiteral("rs"), occupants},
                  {QStringLiteral("ssqy"), line.ssqy},
                  {QStringLiteral("lineid"), line.lineid}});
            exec(db, QStringLiteral("update zf_fkxxb set sfrz = :yes, fjh = :fjbh where iid = :iid"),
                 {{QStringLiteral("yes"), QStringLiteral("是")},
                  {QStringLiteral("fjbh"), line.fjbh},
                  {QStringLiteral("iid"), tenantId}});
            if (f.takeOverReservation)
                exec(db, QStringLiteral("delete from zf_ydb where fjbh = :fjbh"),
                     {{QStringLiteral("fjbh"), line.fjbh}});
        });
    });
    f.days = QString::number(days);
    return line.lineid;
}

// ---- Cancelling a letting ------------------------------------------------------------------------

void cancelLetting(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh, const Operator &op,
                   const QDate &today)
{
    op.requireAdmin(QStringLiteral("您不是admin用户不能使用本功能！"));
    retryOnConflict(db, [&] {
        writeBoth(db, local, [&](LocalHalf &half) {
            // The unit and every other unit of its tenant, in the one order: whether the tenant
            // still rents elsewhere is decided on what they hold under the lock.
            const Params unitKey{{QStringLiteral("fjbh"), fjbh}};
            const qint64 tenantSeen =
                scalar(db, QStringLiteral("select fkiid from zf_fjb where fjbh = :fjbh"), unitKey)
                    .toLongLong();
            lockRows(db, QStringLiteral("zf_fjb"),
                     QStringLiteral("fjbh = :fjbh or (fkiid = :t and fkiid > 0)"),
                     unitKey + Params{{QStringLiteral("t"), tenantSeen}});
            Query unit(
                db, QStringLiteral("select fjzt, fjydzt, fkiid, htbh, ssqy from zf_fjb where fjbh = :fjbh"),
                unitKey);
            unit.exec();
            if (!unit.next())
                throw Error(QStringLiteral("此房间不存在！"));
            op.requireRegion(unit.str(QStringLiteral("ssqy")));
            const QString state = unit.str(QStringLiteral("fjzt"));
            if (state == kFree)
                throw Error(QStringLiteral("此编号是空闲状态，不用取消！"));
            if (state == kReserved || unit.str(QStringLiteral("fjydzt")) == kReserved)
                throw Error(QStringLiteral("此编号已被预订，不能取消出租！"));
            const qint64 tenantId = unit.toLongLong(QStringLiteral("fkiid"));
            if (tenantId != tenantSeen)
                throw Error(kConflictMessage);
            const QString htbh = unit.str(QStringLiteral("htbh")).trimmed();
            if (!htbh.isEmpty()) {
                lockRows(db, QStringLiteral("zf_htb"), QStringLiteral("htbh = :htbh"),
                         {{QStringLiteral("htbh"), htbh}});
                if (scalar(db,
                           QStringLiteral("select 1 from zf_htb where htbh = :htbh and htzt = :in limit 1"),
                           {{QStringLiteral("htbh"), htbh}, {QStringLiteral("in"), kContractInForce}})
                        .isValid())
                    throw Error(QStringLiteral("此编号由生效的合同出租，不能取消出租！"));
            }

            // The letting's bill: every line staged for the unit and not settled, here and as
            // mirror rows, so that nothing of it lands on the next tenant's bill.
            half.remove(QStringLiteral("zf_fjsfmxlsb"), QStringLiteral("fjbh = :fjbh"), unitKey);
            exec(db, QStringLiteral("delete from zf_fjsfmxlsb where fjbh = :fjbh"), unitKey);
            // Its history row.
            const QVariant history =
                scalar(db,
                       QStringLiteral("select iid from zf_fjczbakb where fjbh = :fjbh and fkiid = :fkiid "
                                      "order by iid desc limit 1"),
                       {{QStringLiteral("fjbh"), fjbh}, {QStringLiteral("fkiid"), tenantId}});
            if (history.isValid())
                exec(db, QStringLiteral("delete from zf_fjczbakb where iid = :iid"),
                     {{QStringLiteral("iid"), history}});
            if (tenantId > 0)
                moveOutUnlessRenting(db, tenantId, fjbh);
            exec(db,
                 QStringLiteral("update zf_fjb set fjzt = :free, yjrq = :yjrq, fkxm = '', khdh = '', "
                                "fjydzt = :free where fjbh = :fjbh"),
                 {{QStringLiteral("free"), kFree},
                  {QStringLiteral("yjrq"), today.addDays(900)},
                  {QStringLiteral("fjbh"), fjbh}});
        });
    });
}

// ---- Staging lines ----------------------------------------------------------------------------------

QList<StagedLine> stagedLines(const QSqlDatabase &local, const QString &fjbh)
{
    QList<StagedLine> out;
    Query q(local, QStringLiteral("select * from zf_fjsfmxlsb where fjbh = :fjbh order by iid"),
            {{QStringLiteral("fjbh"), fjbh}});
    q.exec();
    while (q.next())
        out << lineFrom(q);
    return out;
}

Money stagedTotal(const QSqlDatabase &local, const QString &fjbh)
{
    return Money::fromDb(scalar(local, QStringLiteral("select coalesce(sum(ssje),0) from zf_fjsfmxlsb where fjbh = :fjbh"),
                                {{QStringLiteral("fjbh"), fjbh}}));
}

StagedLine addCashierLine(const QSqlDatabase &db, const QSqlDatabase &local, const CashierUnit &unit,
                          CashierLineForm f, const Operator &op, const QDate &today)
{
    op.require(kRightAdd);
    require(f.item, QStringLiteral("项目名称不能为空！"), QStringLiteral("fymc"));
    StagedLine line;
    if (f.metered) {
        const bool water = f.item == kWater;
        const QString previousField = water ? QStringLiteral("scsbsl") : QStringLiteral("scdbsl");
        const QString currentField = water ? QStringLiteral("bcsbsl") : QStringLiteral("bcdbsl");
        require(f.previous, QStringLiteral("上月度数不能为空！"), previousField);
        require(f.nf, QStringLiteral("年份不能为空！"), QStringLiteral("nf"));
        require(f.yf, QStringLiteral("月份不能为空！"), QStringLiteral("yf"));
        require(f.current, QStringLiteral("本月度数不能为空！"), currentField);
        require(f.usage, QStringLiteral("实际用量不能为空！"), QStringLiteral("sl"));
        require(f.price, QStringLiteral("单价不能为空！"), QStringLiteral("dj"));
        require(f.amount, QStringLiteral("金额不能为空！"), QStringLiteral("ssje"));
        const double previous = number(f.previous, QStringLiteral("上月度数"), previousField);
        const double current = number(f.current, QStringLiteral("本月度数"), currentField);
        line.nf = integer(f.nf, notANumber(QStringLiteral("费用所属年份")), QStringLiteral("nf"));
        line.yf = integer(f.yf, notANumber(QStringLiteral("费用所属月份")), QStringLiteral("yf"));
        line.sl = number(f.usage, QStringLiteral("实际用量"), QStringLiteral("sl"));
        line.dj = number(f.price, QStringLiteral("单价"), QStringLiteral("dj"));
        line.ssje = amount(f.amount, QStringLiteral("金额"), QStringLiteral("ssje"));
        if (water) {
            line.scsbsl = previous;
            line.bcsbsl = current;
        } else {
            line.scdbsl = previous;
            line.bcdbsl = current;
        }
    } else {
        if (f.nf.trimmed().isEmpty())
            f.nf = QStringLiteral("0");
        if (f.yf.trimmed().isEmpty())
            f.yf = QStringLiteral("0");
        require(f.price, QStringLiteral("单价不能为空！"), QStringLiteral("dj"));
        if (!f.quantity.trimmed().isEmpty())
            require(f.amount, QStringLiteral("金额 不能为空！"), QStringLiteral("ssje"));
        line.dj = number(f.price, QStringLiteral("单价"), QStringLiteral("dj"));
        if (f.quantity.trimmed().isEmpty()) {
            // An empty quantity is one, and the amount is then the price (rounded to cents).
            line.sl = 1;
            line.ssje = Money::fromDouble(line.dj);
        } else {
            line.sl = number(f.quantity, QStringLiteral("数量"), QStringLiteral("sl"));
            line.ssje = amount(f.amount, QStringLiteral("金额"), QStringLiteral("ssje"));
        }
        line.nf = integer(f.nf, notANumber(QStringLiteral("费用所属年份")), QStringLiteral("nf"));
        line.yf = integer(f.yf, notANumber(QStringLiteral("费用所属月份")), QStringLiteral("yf"));
    }
    line.ysfje = line.ssje;
    line.sgdh = f.sgdh;
    line.fjbh = unit.fjbh;
    line.fjmc = unit.fjmc;
    line.fjlx = unit.fjlx;
    line.fymc = f.item;
    line.czy = op.code;
    line.jzrq = today;
    line.fkiid = unit.fkiid;

    retryOnConflict(db, [&] {
        line.lineid = newLineId();
        writeBoth(db, local, [&](LocalHalf &half) {
            const std::optional<QString> region = lockUnitRegion(db, unit.fjbh);
            if (!region)
                throw Error(QStringLiteral("此房间不存在！"));
            op.requireRegion(*region);
            line.ssqy = *region;
            if (!lookups::feePrice(db, f.item))
                throw FieldError(QStringLiteral("收费项目不存在！"), QStringLiteral("fymc"));
            line.sflx = lookups::feeKind(db, f.item);
            Query tenant(db, QStringLiteral("select fkxm from zf_fkxxb where iid = :iid"),
                         {{QStringLiteral("iid"), unit.fkiid}});
            tenant.exec();
            line.fkxm = tenant.next() ? tenant.str(0) : QString();
            line.sjhm = tenantPhone(db, unit.fkiid);
            line.zdlsh = NextRoomChargeDocumentNumber(db, unit.fjbh, op.id, today);
            line.iid = insertLocalLine(half, line);
            insertMirror(db, line, line.iid);
        });
    });
    return line;
}

void deleteStagedLine(const QSqlDatabase &db, const QSqlDatabase &local, qint64 localIid, const Operator &op)
{
    op.require(kRightEdit);
    retryOnConflict(db, [&] {
        writeBoth(db, local, [&](LocalHalf &half) {
            const Params key{{QStringLiteral("iid"), localIid}};
            Query q(local, QStringLiteral("select * from zf_fjsfmxlsb where iid = :iid"), key);
            q.exec();
            if (!q.next())
                return;
            const StagedLine line = lineFrom(q);
            op.requireRegion(lockUnitRegion(db, line.fjbh).value_or(line.ssqy));
            if (!line.lineid.isEmpty())
                exec(db, QStringLiteral("delete from zf_fjsfmxlsb where lineid = :id"),
                     {{QStringLiteral("id"), line.lineid}});
            half.remove(QStringLiteral("zf_fjsfmxlsb"), QStringLiteral("iid = :iid"), key);
        });
    });
}

// ---- Amounts of the cashier ------------------------------------------------------------------------

namespace {
std::optional<std::pair<double, double>> operands(const QString &a, const QString &b)
{
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
        return std::nullopt;
    bool okA = false, okB = false;
    const double x = parseDecimal(a.trimmed(), &okA);
    const double y = parseDecimal(b.trimmed(), &okB);
    if (!okA || !okB)
        return std::nullopt;
    return std::make_pair(x, y);
}
} // namespace

std::optional<QString> liveProduct(const QString &price, const QString &quantity)
{
    const auto o = operands(price, quantity);
    if (!o)
        return std::nullopt;
    const auto amount = Money::tryProduct(o->first, {o->second});
    return amount ? std::optional<QString>(amount->toString()) : std::nullopt;
}

std::optional<QString> liveAmountDifference(const QString &a, const QString &b)
{
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
        return std::nullopt;
    bool okA = false, okB = false;
    const Money x = Money::parse(a.trimmed(), &okA);
    const Money y = Money::parse(b.trimmed(), &okB);
    if (!okA || !okB)
        return std::nullopt;
    return (x - y).toString();
}

std::optional<QString> liveDifference(const QString &a, const QString &b)
{
    const auto o = operands(a, b);
    if (!o)
        return std::nullopt;
    return formatDecimal(o->first - o->second);
}

ItemFill itemFill(const QSqlDatabase &db, const QString &fjbh, const QString &item, bool feeByArea)
{
    ItemFill f;
    const double price = lookups::feePrice(db, item).value_or(0);
    f.price = formatDecimal(price);
    if (item == kPropertyFee && feeByArea) {
        Query u(db, QStringLiteral("select fjmj from zf_fjb where fjbh = :fjbh"),
                {{QStringLiteral("fjbh"), fjbh}});
        u.exec();
        if (u.next()) {
            const double area = u.toDouble(QStringLiteral("fjmj"));
            f.quantity = formatDecimal(area);
            f.amount = Money::product(price, {area}).toString();
        }
    }
    return f;
}

PreviousReading previousReading(const QSqlDatabase &db, const QString &fjbh, const QString &utility, int year)
{
    PreviousReading r;
    const QString column = utility == kWater ? QStringLiteral("bcsbsl") : QStringLiteral("bcdbsl");
    const Params p{
        {QStringLiteral("fjbh"), fjbh}, {QStringLiteral("sflx"), utility}, {QStringLiteral("nf"), year}};
    if (scalar(db, QStringLiteral("select 1 from zf_fjsfmxb where fjbh = :fjbh and sflx = :sflx limit 1"), p)
            .isValid()) {
        Query q(
            db,
            QStringLiteral("select %1, dj from zf_fjsfmxb where fjbh = :fjbh and sflx = :sflx and nf <= :nf "
                           "order by iid desc limit 1")
                .arg(column),
            p);
        q.exec();
        if (q.next()) {
            r.reading = formatDecimal(q.toDouble(column));
            r.price = formatDecimal(q.toDouble(QStringLiteral("dj")));
        } else {
            r.price = QString();
        }
        return r;
    }
    Query u(db,
            QStringLiteral("select %1 from zf_fjb where fjbh = :fjbh")
                .arg(utility == kWater ? QStringLiteral("sbds") : QStringLiteral("dbds")),
            {{QStringLiteral("fjbh"), fjbh}});
    u.exec();
    r.reading = u.next() ? formatDecimal(u.value(0).toDouble()) : QStringLiteral("0");
    return r;
}

// ---- Settlement ---------------------------------------------------------------------------------------

SettlementResult settleBill(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh,
                            SettlementForm f, const Operator &op, const QDate &today)
{
    op.require(kRightAdd);
    const QList<StagedLine> lines = stagedLines(local, fjbh);
    if (lines.isEmpty())
        throw Error(QStringLiteral("没有收费记录要结算！"));
    require(f.due, QStringLiteral("应收金额不能为空！"), QStringLiteral("ysfje"));
    if (f.discount.trimmed().isEmpty()) {
        f.discount = QStringLiteral("0");
        f.received = f.due;
    }
    require(f.received, QStringLiteral("实收金额不能为空！"), QStringLiteral("ssje"));
    const Money due = amount(f.due, QStringLiteral("应收金额"), QStringLiteral("ysfje"));
    const Money discount = amount(f.discount, QStringLiteral("折扣金额"), QStringLiteral("zkje"));
    const Money received = amount(f.received, QStringLiteral("实收金额"), QStringLiteral("ssje"));
    bool moveOut = false;
    for (const StagedLine &l : lines)
        moveOut = moveOut || l.tzbz == QStringLiteral("1");
    const StagedLine &last = lines.last();

    SettlementResult result;
    retryOnConflict(db, [&] {
        result = SettlementResult{};
        writeBoth(db, local, [&](LocalHalf &half) {
            op.requireRegion(lockUnitRegion(db, fjbh).value_or(last.ssqy));
            QHash<qint64, QString> phones;
            auto phone = [&](qint64 fkiid) {
                auto it = phones.find(fkiid);
                if (it == phones.end())
                    it = phones.insert(fkiid, tenantPhone(db, fkiid));
                return *it;
            };
            // The bill keeps the number of its first line unless a document of the unit took it.
            auto next = [&](int minSerial) {
                const QString first = lines.first().zdlsh.trimmed();
                if (!first.isEmpty() &&
                    !scalar(db,
                            QStringLiteral(
                                "select 1 from zf_fjsfhzb where zdlsh = :zdlsh and fjbh = :fjbh limit 1"),
                            {{QStringLiteral("zdlsh"), first}, {QStringLiteral("fjbh"), fjbh}})
                         .isValid())
                    return first;
                return NextRoomChargeDocumentNumber(db, fjbh, op.id, today, minSerial);
            };
            result.zdlsh = saveWithDocumentNumber(db, next, [&](const QString &number) {
                for (const StagedLine &l : lines)
                    exec(
                        db,
                        QStringLiteral(
                            "insert into zf_fjsfmxb(zdlsh,sgdh,fjbh,fjmc,fjlx,sflx,fymc,scdbsl,bcdbsl,scsbsl,"
                            "bcsbsl,sl,dj,ysfje,zkje,ssje,czy,jzrq,sfrq,nf,yf,fkiid,fkxm,ssqy,sjhm) values "
                            "(:zdlsh,:sgdh,:fjbh,:fjmc,:fjlx,:sflx,:fymc,:scdbsl,:bcdbsl,:scsbsl,:bcsbsl,:sl,:dj,"
                            ":ysfje,0,:ssje,:czy,:jzrq,:sfrq,:nf,:yf,:fkiid,:fkxm,:ssqy,:sjhm)"),
                        {{QStringLiteral("zdlsh"), number},    {QStringLiteral("sgdh"), l.sgdh},
                         {QStringLiteral("fjbh"), l.fjbh},     {QStringLiteral("fjmc"), l.fjmc},
                         {QStringLiteral("fjlx"), l.fjlx},     {QStringLiteral("sflx"), l.sflx},
                         {QStringLiteral("fymc"), l.fymc},     {QStringLiteral("scdbsl"), l.scdbsl},
                         {QStringLiteral("bcdbsl"), l.bcdbsl}, {QStringLiteral("scsbsl"), l.scsbsl},
                         {QStringLiteral("bcsbsl"), l.bcsbsl}, {QStringLiteral("sl"), l.sl},
                         {QStringLiteral("dj"), l.dj},         {QStringLiteral("ysfje"), l.ysfje.toDb()},
                         {QStringLiteral("ssje"), l.ssje.toDb()}, {QStringLiteral("czy"), op.code},
                         {QStringLiteral("jzrq"), l.jzrq},     {QStringLiteral("sfrq"), today},
                         {QStringLiteral("nf"), l.nf},         {QStringLiteral("yf"), l.yf},
                         {QStringLiteral("fkiid"), l.fkiid},   {QStringLiteral("fkxm"), l.fkxm},
                         {QStringLiteral("ssqy"), l.ssqy},     {QStringLiteral("sjhm"), phone(l.fkiid)}});
                exec(db,
                     QStringLiteral(
                         "insert into zf_fjsfhzb(zdlsh,sgdh,fjbh,fjmc,fjlx,ysfje,zkje,ssje,czy,jzrq,nf,"
                         "yf,fkxm,fkiid,ssqy,sjhm) values (:zdlsh,:sgdh,:fjbh,:fjmc,:fjlx,:ysfje,:zkje,"
                         ":ssje,:czy,:jzrq,:nf,:yf,:fkxm,:fkiid,:ssqy,:sjhm)"),
                     {{QStringLiteral("zdlsh"), number},
                      {QStringLiteral("sgdh"), last.sgdh},
                      {QStringLiteral("fjbh"), last.fjbh},
                      {QStringLiteral("fjmc"), last.fjmc},
                      {QStringLiteral("fjlx"), last.fjlx},
                      {QStringLiteral("ysfje"), due.toDb()},
                      {QStringLiteral("zkje"), discount.toDb()},
                      {QStringLiteral("ssje"), received.toDb()},
                      {QStringLiteral("czy"), op.code},
                      {QStringLiteral("jzrq"), today},
                      {QStringLiteral("nf"), last.nf},
                      {QStringLiteral("yf"), last.yf},
                      {QStringLiteral("fkxm"), last.fkxm},
                      {QStringLiteral("fkiid"), last.fkiid},
                      {QStringLiteral("ssqy"), last.ssqy},
                      {QStringLiteral("sjhm"), phone(last.fkiid)}});
            });
            // Every settled line's mirror goes, found by the id it shares with the line (lines
            // staged before the id existed by their iid and number).
            for (const StagedLine &l : lines) {
                if (!l.lineid.isEmpty())
                    exec(db, QStringLiteral("delete from zf_fjsfmxlsb where lineid = :id"),
                         {{QStringLiteral("id"), l.lineid}});
                else
                    exec(db,
                         QStringLiteral("delete from zf_fjsfmxlsb where bdiid = :bdiid and zdlsh = :zdlsh"),
                         {{QStringLiteral("bdiid"), l.iid}, {QStringLiteral("zdlsh"), l.zdlsh}});
            }
            if (moveOut) {
                exec(db,
                     QStringLiteral(
                         "update zf_fjb set fkxm = '', bzsm = '', dbds = 0, sbds = 0, yfsl = 0, zqts = 0, "
                         "rs = 0, fkiid = 0, fjzt = :free, fjydzt = :free where fjbh = :fjbh"),
                     {{QStringLiteral("free"), kFree}, {QStringLiteral("fjbh"), fjbh}});
                result.unitFreed = true;
            }
            half.remove(QStringLiteral("zf_fjsfmxlsb"), QStringLiteral("fjbh = :fjbh and iid <= :last"),
                        {{QStringLiteral("fjbh"), fjbh}, {QStringLiteral("last"), last.iid}});
        });
    });
    result.sgdh = last.sgdh;
    return result;
}

void voidDocument(const QSqlDatabase &db, const QString &zdlsh, const QString &fjbh, const Operator &op)
{
    op.require(kRightEdit);
    const Params p{{QStringLiteral("zdlsh"), zdlsh}, {QStringLiteral("fjbh"), fjbh}};
    retryOnConflict(db, [&] {
        Transaction tx(db);
        lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh = :fjbh"), {p.last()});
        lockRows(db, QStringLiteral("zf_fjsfmxb"), QStringLiteral("zdlsh = :zdlsh and fjbh = :fjbh"), p);
        lockRows(db, QStringLiteral("zf_fjsfhzb"), QStringLiteral("zdlsh = :zdlsh and fjbh = :fjbh"), p);
        // The document's own region, from its summary (its lines when the summary is gone).
        const QVariant region = scalar(
            db,
            QStringLiteral("select ssqy from zf_fjsfhzb where zdlsh = :zdlsh and fjbh = :fjbh union all "
                           "select ssqy from zf_fjsfmxb where zdlsh = :zdlsh and fjbh = :fjbh limit 1"),
            p);
        if (!region.isValid())
            throw Error(QStringLiteral("本单据已不存在！"));
        op.requireRegion(region.toString());
        // Contract receivables are not documents of the cashier; they are voided where they belong.
        if (scalar(db,
                   QStringLiteral("select 1 from zf_fjsfmxb where zdlsh = :zdlsh and fjbh = :fjbh and "
                                  "coalesce(htbh, '') <> '' limit 1"),
                   p)
                .isValid())
            throw Error(QStringLiteral("此单据属于合同收费，不能在这里删除！"));
        exec(db, QStringLiteral("delete from zf_fjsfmxb where zdlsh = :zdlsh and fjbh = :fjbh"), p);
        exec(db, QStringLiteral("delete from zf_fjsfhzb where zdlsh = :zdlsh and fjbh = :fjbh"), p);
        tx.commit();
    });
}

// ---- Receipts ----------------------------------------------------------------------------------------

namespace {
QString periodText(const QDate &from, const QDate &to)
{
    return QStringLiteral("租赁日期从：") + formatDate(from) + QStringLiteral("到") + formatDate(to);
}
} // namespace

void addPrintSettings(const QSqlDatabase &db, Receipt &r)
{
    Query q(db, QStringLiteral("select gsmc, gsdh, gsdz, gsqt, zleft from zf_dyszb order by iid limit 1"));
    q.exec();
    if (!q.next())
        return;
    r.company = q.str(0);
    r.phone = q.str(1);
    r.address = q.str(2);
    r.notes = q.str(3);
    r.leftMargin = q.toInt(QStringLiteral("zleft"));
}

Receipt billReceipt(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh,
                    const SettlementForm &amounts, const QString &remark, const QString &operatorCode,
                    bool lastVoucher)
{
    Receipt r;
    addPrintSettings(db, r);
    r.fjbh = fjbh;
    Query u(db, QStringLiteral("select fjmc, fkxm, ksrq, dqrq from zf_fjb where fjbh = :fjbh"),
            {{QStringLiteral("fjbh"), fjbh}});
    u.exec();
    if (u.next()) {
        r.fjmc = u.str(0);
        r.fkxm = u.str(1);
        r.period = periodText(u.date(QStringLiteral("ksrq")), u.date(QStringLiteral("dqrq")));
    }
    r.due = amounts.due;
    r.discount = amounts.discount;
    r.received = amounts.received;
    r.remark = remark;
    r.operatorCode = operatorCode;
    const QList<StagedLine> lines = stagedLines(local, fjbh);
    if (!lines.isEmpty())
        r.sgdh = lastVoucher ? lines.last().sgdh : lines.first().sgdh;
    for (const StagedLine &l : lines)
        r.lines << ReceiptLine{l.fymc, l.dj, l.sl, l.ssje, l.scsbsl, l.bcsbsl, l.scdbsl, l.bcdbsl};
    return r;
}

Receipt documentReceipt(const QSqlDatabase &db, const QString &zdlsh, const QString &fjbh,
                        const QString &operatorCode)
{
    Receipt r;
    addPrintSettings(db, r);
    r.fjbh = fjbh;
    r.operatorCode = operatorCode;
    Query q(
        db,
        QStringLiteral("select fymc, dj, sl, ssje, scsbsl, bcsbsl, scdbsl, bcdbsl, sgdh, fjmc, fkxm, fkiid "
                       "from zf_fjsfmxb where zdlsh = :zdlsh and fjbh = :fjbh order by iid"),
        {{QStringLiteral("zdlsh"), zdlsh}, {QStringLiteral("fjbh"), fjbh}});
    q.exec();
    Money total;
    qint64 tenantId = 0;
    while (q.next()) {
        if (r.lines.isEmpty()) {
            r.sgdh = q.str(QStringLiteral("sgdh"));
            r.fjmc = q.str(QStringLiteral("fjmc"));
            r.fkxm = q.str(QStringLiteral("fkxm"));
            tenantId = q.toLongLong(QStringLiteral("fkiid"));
        }
        ReceiptLine l{q.str(0),
                      q.toDouble(QStringLiteral("dj")),
                      q.toDouble(QStringLiteral("sl")),
                      Money::fromDb(q.value(QStringLiteral("ssje"))),
                      q.toDouble(QStringLiteral("scsbsl")),
                      q.toDouble(QStringLiteral("bcsbsl")),
                      q.toDouble(QStringLiteral("scdbsl")),
                      q.toDouble(QStringLiteral("bcdbsl"))};
        total += l.ssje;
        r.lines << l;
    }
    r.due = total.toString();
    r.received = r.due;
    // The document's summary holds what was settled: due, discount, received and the tenant.
    Query s(db,
            QStringLiteral("select ysfje, zkje, ssje, fjmc, fkxm, fkiid from zf_fjsfhzb "
                           "where zdlsh = :zdlsh and fjbh = :fjbh"),
            {{QStringLiteral("zdlsh"), zdlsh}, {QStringLiteral("fjbh"), fjbh}});
    s.exec();
    if (s.next()) {
        r.due = Money::fromDb(s.value(QStringLiteral("ysfje"))).toString();
        r.discount = Money::fromDb(s.value(QStringLiteral("zkje"))).toString();
        r.received = Money::fromDb(s.value(QStringLiteral("ssje"))).toString();
        r.fjmc = s.str(QStringLiteral("fjmc"));
        r.fkxm = s.str(QStringLiteral("fkxm"));
        tenantId = s.toLongLong(QStringLiteral("fkiid"));
    }
    // The lease period of the document's own tenant in this unit, from the letting history.
    Query h(db,
            QStringLiteral("select ksrq, dqrq from zf_fjczbakb where fjbh = :fjbh and fkiid = :fkiid "
                           "order by iid desc limit 1"),
            {{QStringLiteral("fjbh"), fjbh}, {QStringLiteral("fkiid"), tenantId}});
    h.exec();
    if (h.next())
        r.period = periodText(h.date(QStringLiteral("ksrq")), h.date(QStringLiteral("dqrq")));
    return r;
}

// ---- The cashier's lists -------------------------------------------------------------------------------

LeasingList stagedLineList(const QString &fjbh, const std::optional<QString> &utility)
{
    LeasingList l;
    l.fromWhere = QStringLiteral("from zf_fjsfmxlsb where fjbh = :fjbh");
    l.params = {{QStringLiteral("fjbh"), fjbh}};
    if (utility) {
        l.fromWhere += QStringLiteral(" and sflx = :sflx");
        l.params.append({QStringLiteral("sflx"), *utility});
    }
    return l;
}

LeasingList settledLineList(const QString &fjbh, qint64 fkiid, const QDate &from, const QDate &to)
{
    LeasingList l;
    l.fromWhere = QStringLiteral("from zf_fjsfmxb where ");
    if (from.isValid() && to.isValid()) {
        l.fromWhere += QStringLiteral("sfrq >= :rq0 and sfrq <= :rq1 and ");
        l.params = {{QStringLiteral("rq0"), from}, {QStringLiteral("rq1"), to}};
    }
    l.fromWhere += QStringLiteral("fjbh = :fjbh and fkiid = :fkiid");
    l.params.append({QStringLiteral("fjbh"), fjbh});
    l.params.append({QStringLiteral("fkiid"), fkiid});
    return l;
}

LeasingList utilityLineList(const QString &fjbh, qint64 fkiid, const QString &utility, std::optional<int> year,
                            std::optional<int> month)
{
    LeasingList l;
    l.fromWhere = QStringLiteral("from zf_fjsfmxb where fjbh = :fjbh and sflx = :sflx and fkiid = :fkiid");
    l.params = {{QStringLiteral("fjbh"), fjbh}, {QStringLiteral("sflx"), utility}, {QStringLiteral("fkiid"), fkiid}};
    if (year) {
        l.fromWhere += QStringLiteral(" and nf = :nf");
        l.params.append({QStringLiteral("nf"), *year});
    }
    if (month) {
        l.fromWhere += QStringLiteral(" and yf = :yf");
        l.params.append({QStringLiteral("yf"), *month});
    }
    l.order = QStringLiteral("yf");
    return l;
}

std::optional<Money> bookingDeposit(const QSqlDatabase &db, const QString &fjbh)
{
    const QVariant deposit =
        scalar(db, QStringLiteral("select yj from zf_ydb where fjbh = :fjbh order by iid"), {{QStringLiteral("fjbh"), fjbh}});
    if (!deposit.isValid())
        return std::nullopt;
    return Money::fromDb(deposit);
}

} // namespace tv::leasing
