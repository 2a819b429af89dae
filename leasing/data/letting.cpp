/*
 * Works out periods, rents and the cashier's figures, and stages or deletes a bill line in the
 * local database together with its mirror in the main one. The panel is prefilled by itemFill or
 * previousReading, the live functions recompute figures from typed text, and addCashierLine
 * converts that text and writes it. Both writers nest the same way: retryOnConflict outside,
 * writeBoth inside, and the unit locked before its region is checked. Readers of the staged lines
 * settle a pending double write first. The list functions only build clauses and bound values for
 * others to run.
 */
#include "leasing/data/letting.h"
#include "leasing/data/lettingrows.h"

#include "core/data/lookups.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "core/data/pairwrite.h"

#include <QHash>
#include <cmath>

namespace tv::leasing {

using namespace lettingrows;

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
    // Without a valid start the result keeps its defaults: a null end and 0 days.
    if (!start.isValid())
        return p;
    switch (kind) {
    case PriceKind::Month:
        // The day before the same date n months on. One month from 15 January 2023 ends on 14
        // February, 31 days. From 31 January 2023 addMonths clamps to 28 February, so the end is
        // the 27th and the period has 28 days.
        p.end = start.addMonths(count).addDays(-1);
        break;
    case PriceKind::Day:
        // The start counts as the first day, so a count of 1 ends on the start itself and gives 1
        // day.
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
    // Only a day letting uses days; month and year lettings go by count alone. Three months at
    // 1200.50 are 3601.50, whether they hold 90 or 92 days.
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
    // daysTo leaves out the first day, hence the one added: the same start and end give 1.
    return int(start.daysTo(end)) + 1;
}

std::optional<double> unitPrice(const QSqlDatabase &db, const QString &fjbh, PriceKind kind)
{
    // A column name cannot be bound as a value, so it is put into the text; it comes from
    // priceColumn's fixed names, not from typed input.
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
    // Asked of the main database, where the mirror rows are, so a move-out line staged at another
    // workstation counts too. It runs before the unit is looked up, so such a line refuses even a
    // number without a unit row.
    if (scalar(db, QStringLiteral("select 1 from zf_fjsfmxlsb where fjbh = :fjbh and tzbz = '1' limit 1"), unit)
            .isValid())
        throw Error(QStringLiteral("此房间已进入退租状态，需先进行退租结算处理"));
    Query q(db, QStringLiteral("select fjmc, fjlx, ssqy, czlx, fjzt, fjydzt from zf_fjb where fjbh = :fjbh"), unit);
    q.exec();
    if (!q.next())
        return std::nullopt;
    const QString fjzt = q.str(QStringLiteral("fjzt"));
    // Tested before the general check below, which would otherwise tell the operator that a
    // reserved unit is already let.
    if (fjzt == kReserved)
        throw Error(kReservedNotLetMessage);
    if (fjzt != kFree)
        throw Error(QStringLiteral("此房间已租,请进行续租操作！"));
    LettingStart s;
    s.fjmc = q.str(QStringLiteral("fjmc"));
    s.fjlx = q.str(QStringLiteral("fjlx"));
    s.ssqy = q.str(QStringLiteral("ssqy"));
    s.czlx = q.str(QStringLiteral("czlx"));
    // A second state beside fjzt: the unit can be free to let and still be booked. Everything but
    // the free value counts as booked, even an empty field.
    s.reserved = q.str(QStringLiteral("fjydzt")) != kFree;
    if (s.reserved) {
        // With several bookings the one with the lowest iid is used, as in bookingDeposit. Without
        // a row, booking stays false and the guest fields stay empty, while reserved remains true.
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
    // Every utility other than water reads the electricity column.
    const QString column = utility == kWater ? QStringLiteral("bcsbsl") : QStringLiteral("bcdbsl");
    const Params p{
        {QStringLiteral("fjbh"), fjbh}, {QStringLiteral("sflx"), utility}, {QStringLiteral("nf"), year}};
    // Two lookups tell a unit never settled for this utility from one settled only in later years.
    // With lines of 2024 alone, year 2023 gives an empty text; with no lines at all, any year
    // gives "0".
    if (!scalar(db, QStringLiteral("select 1 from zf_fjsfmxb where fjbh = :fjbh and sflx = :sflx limit 1"), p)
             .isValid())
        return QStringLiteral("0");
    // The newest row by iid wins, not the one with the latest year or month, among those not after
    // the given year.
    Query q(db,
            QStringLiteral("select %1 from zf_fjsfmxb where fjbh = :fjbh and sflx = :sflx and nf <= :nf "
                           "order by iid desc limit 1")
                .arg(column),
            p);
    q.exec();
    return q.next() ? formatDecimal(q.toDouble(column)) : QString();
}

// ---- Staging lines ----------------------------------------------------------------------------------

QList<StagedLine> stagedLines(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh)
{
    settlePending(db, local);
    return localStagedLines(local, fjbh);
}

Money stagedTotal(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh)
{
    settlePending(db, local);
    // The sum over no rows is null in SQL; coalesce makes it 0 for a unit with nothing staged.
    return Money::fromDb(scalar(local, QStringLiteral("select coalesce(sum(ssje),0) from zf_fjsfmxlsb where fjbh = :fjbh"),
                                {{QStringLiteral("fjbh"), fjbh}}));
}

StagedLine addCashierLine(const QSqlDatabase &db, const QSqlDatabase &local, const CashierUnit &unit,
                          CashierLineForm f, const Operator &op, const QDate &today)
{
    op.require(kRightAdd);
    require(f.item, QStringLiteral("项目名称不能为空！"), QStringLiteral("fymc"));
    StagedLine line;
    // The order of these checks decides which message the operator sees first, and all empty
    // fields are refused before the first conversion. Nothing is written until the whole panel has
    // been converted.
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
        // Only the pair of readings of the chosen utility is filled; the other pair keeps its 0.
        if (water) {
            line.scsbsl = previous;
            line.bcsbsl = current;
        } else {
            line.scdbsl = previous;
            line.bcdbsl = current;
        }
    } else {
        // Year and month are optional for an item without a meter. They become 0 here because the
        // integer conversion further down needs a text to read.
        if (f.nf.trimmed().isEmpty())
            f.nf = QStringLiteral("0");
        if (f.yf.trimmed().isEmpty())
            f.yf = QStringLiteral("0");
        require(f.price, QStringLiteral("单价不能为空！"), QStringLiteral("dj"));
        // The amount is needed only beside a quantity. Price 30 with both left empty stages
        // quantity 1 and amount 30; price 30 with quantity 2 and no amount is refused.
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
    // A staged line is due in full: zkje keeps its default, since a discount is given only when
    // the bill is settled.
    line.ysfje = line.ssje;
    line.sgdh = f.sgdh;
    line.fjbh = unit.fjbh;
    line.fjmc = unit.fjmc;
    line.fjlx = unit.fjlx;
    line.fymc = f.item;
    line.czy = op.code;
    line.jzrq = today;
    line.fkiid = unit.fkiid;

    // The body may run more than once, so whatever belongs to one attempt is made inside it: the
    // lineid, the document number and the local iid. The converted values above do not depend on
    // the database and are left outside.
    retryOnConflict(db, [&] {
        line.lineid = newLineId();
        writeBoth(db, local, [&](LocalHalf &half) {
            // The lock comes first so that the region is checked and copied from the locked row;
            // the region the screen holds in unit.ssqy is not used.
            const std::optional<QString> region = lockUnitRegion(db, unit.fjbh);
            if (!region)
                throw Error(QStringLiteral("此房间不存在！"));
            op.requireRegion(*region);
            line.ssqy = *region;
            // Serves only as a test that the item exists. The price found is dropped, and the line
            // keeps the typed one.
            if (!lookups::feePrice(db, f.item))
                throw FieldError(QStringLiteral("收费项目不存在！"), QStringLiteral("fymc"));
            line.sflx = lookups::feeKind(db, f.item);
            Query tenant(db, QStringLiteral("select fkxm from zf_fkxxb where iid = :iid"),
                         {{QStringLiteral("iid"), unit.fkiid}});
            tenant.exec();
            // A missing tenant row does not stop the line; it is staged with an empty name.
            line.fkxm = tenant.next() ? tenant.str(0) : QString();
            line.sjhm = tenantPhone(db, unit.fkiid);
            // Drawn after the unit is locked and again on each retry, so the number belongs to the
            // same attempt as the line that carries it.
            line.zdlsh = NextRoomChargeDocumentNumber(db, unit.fjbh, op.id, today);
            // The local insert has to come first, because the iid it returns is passed on to the
            // mirror row.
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
            // A line that is already gone ends the call without an error, so deleting twice does
            // no harm.
            if (!q.next())
                return;
            const StagedLine line = lineFrom(q);
            // When the unit's row no longer exists, the region stored in the line is checked
            // instead, so the line can still be removed and the region rule still holds.
            op.requireRegion(lockUnitRegion(db, line.fjbh).value_or(line.ssqy));
            // The mirror is found by lineid, since another workstation's line may have the same
            // local iid. Without the test, an empty lineid would delete every mirror row whose
            // lineid is empty as well.
            if (!line.lineid.isEmpty())
                exec(db, QStringLiteral("delete from zf_fjsfmxlsb where lineid = :id"),
                     {{QStringLiteral("id"), line.lineid}});
            // Removed through the half, not directly on local, so that it stays part of the write
            // over both databases.
            half.remove(QStringLiteral("zf_fjsfmxlsb"), QStringLiteral("iid = :iid"), key);
        });
    });
}

// ---- Amounts of the cashier ------------------------------------------------------------------------

namespace {
// What a figure computed from two fields shows: nothing at all (an empty text) when the value
// would be refused on saving, as beyond what its field takes.
const QString kRefusedFigure = QStringLiteral("");

// Both fields as decimals; nothing when either is empty or not a number, the refused figure
// when either is beyond what a decimal field takes.
std::optional<std::pair<double, double>> operands(const QString &a, const QString &b, bool *refused)
{
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
        return std::nullopt;
    bool okA = false, okB = false, largeA = false, largeB = false, longA = false, longB = false;
    const double x = parseDecimal(a.trimmed(), &okA, &largeA, &longA);
    const double y = parseDecimal(b.trimmed(), &okB, &largeB, &longB);
    *refused = largeA || largeB || longA || longB;
    // The flag is set before this return, so the callers can tell a field beyond its limit, which
    // blanks the figure, from one that is simply not a number, which leaves the figure alone.
    if (!okA || !okB)
        return std::nullopt;
    return std::make_pair(x, y);
}
} // namespace

std::optional<QString> liveProduct(const QString &price, const QString &quantity)
{
    bool refused = false;
    const auto o = operands(price, quantity, &refused);
    if (!o)
        return refused ? std::optional<QString>(kRefusedFigure) : std::nullopt;
    // A product too large for an amount comes back empty and blanks the figure, just as an
    // oversized field does.
    const auto amount = Money::tryProduct(o->first, {o->second});
    return amount ? amount->toString() : kRefusedFigure;
}

std::optional<QString> liveAmountDifference(const QString &a, const QString &b)
{
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
        return std::nullopt;
    bool okA = false, okB = false, largeA = false, largeB = false;
    // Parsed as amounts rather than through operands, which yields doubles: the difference of two
    // sums of money has to be exact to the cent.
    const Money x = Money::parse(a.trimmed(), &okA, &largeA);
    const Money y = Money::parse(b.trimmed(), &okB, &largeB);
    // Tested before the check for numbers, so one oversized field blanks the figure even when the
    // other is not a number.
    if (largeA || largeB)
        return kRefusedFigure;
    if (!okA || !okB)
        return std::nullopt;
    const auto d = Money::trySum(x, -y);
    return d ? d->toString() : kRefusedFigure;
}

std::optional<QString> liveDifference(const QString &a, const QString &b)
{
    bool refused = false;
    const auto o = operands(a, b, &refused);
    if (!o)
        return refused ? std::optional<QString>(kRefusedFigure) : std::nullopt;
    // Readings are plain decimals, not money: 130.5 less 100 gives 30.5, without rounding to
    // cents.
    return shownDecimal(o->first - o->second).value_or(kRefusedFigure);
}

ItemFill itemFill(const QSqlDatabase &db, const QString &fjbh, const QString &item, bool feeByArea)
{
    ItemFill f;
    // An unknown item is priced at 0 here; addCashierLine is where it gets refused.
    const double price = lookups::feePrice(db, item).value_or(0);
    f.price = formatDecimal(price);
    // Quantity and amount stay unset for other items, for a fee not charged by area and for an
    // unknown unit. At price 1.5 and area 80 the fill is quantity 80 and amount 120.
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
    // The same two lookups as in startReading, but a unit without settled lines falls back to the
    // reading in its own row instead of "0".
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
            // A price that is present but empty differs from the unset one of the fallback below:
            // here settled lines exist, all of later years, and the reading stays empty too.
            r.price = QString();
        }
        return r;
    }
    Query u(db,
            QStringLiteral("select %1 from zf_fjb where fjbh = :fjbh")
                .arg(utility == kWater ? QStringLiteral("sbds") : QStringLiteral("dbds")),
            {{QStringLiteral("fjbh"), fjbh}});
    u.exec();
    // Only a missing unit row takes the literal "0".
    r.reading = u.next() ? formatDecimal(u.value(0).toDouble()) : QStringLiteral("0");
    return r;
}

// ---- The cashier's lists -------------------------------------------------------------------------------

LeasingList stagedLineList(const QSqlDatabase &db, const QSqlDatabase &local, const QString &fjbh,
                           const std::optional<QString> &utility)
{
    // Settling happens when the list is built, not when its clause is run, so a refresh that must
    // settle again has to call this function again. The clause is meant for the local database.
    settlePending(db, local);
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
    // The range applies only with both dates valid; a single date is ignored. Its text ends in
    // "and ", so it has to stand before the unit and tenant conditions.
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
    // Independent of the year: a month alone lists that month of every year.
    if (month) {
        l.fromWhere += QStringLiteral(" and yf = :yf");
        l.params.append({QStringLiteral("yf"), *month});
    }
    l.order = QStringLiteral("yf");
    return l;
}

std::optional<Money> bookingDeposit(const QSqlDatabase &db, const QString &fjbh)
{
    // The lowest iid comes first and scalar takes that row, so this is the deposit of the booking
    // lettingStart shows.
    const QVariant deposit =
        scalar(db, QStringLiteral("select yj from zf_ydb where fjbh = :fjbh order by iid"), {{QStringLiteral("fjbh"), fjbh}});
    if (!deposit.isValid())
        return std::nullopt;
    return Money::fromDb(deposit);
}

} // namespace tv::leasing
