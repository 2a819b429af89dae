#include "queries/data/chargequery.h"

#include "core/base/error.h"
#include "core/base/money.h"
#include "core/base/values.h"
#include "core/data/lookups.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tv::queries {

namespace {

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
const QString kDocGone = QStringLiteral("本单据已不存在，请重新查询！");
const QString kRefundLineOnly = QStringLiteral("退押金记录只能在保证金明细记录中删除！");
const QString kHasRefunds = QStringLiteral("存在退押金记录，要先把下面的退押金记录先删除，再删除本单据！");

QDate dateOf(const QString &text, const QString &field, const QString &caption)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    const QDate d = parseDate(t, &ok);
    if (!ok || !d.isValid())
        throw FieldError(caption + QStringLiteral("不是有效的日期（yyyy-MM-dd）！"), field);
    return d;
}

std::optional<int> periodOf(const QString &text, const QString &field, const QString &caption)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QStringLiteral("0"))
        return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok || v < 0)
        throw FieldError(caption + QStringLiteral("必须是整数！"), field);
    return v;
}

// The members of a list of line ids bound as one parameter.
QString idListValues(const QSqlDatabase &db, const QString &param)
{
    if (isPostgres(db))
        return QStringLiteral("select cast(json_array_elements_text(cast(%1 as json)) as bigint)").arg(param);
    return QStringLiteral("select value from json_each(%1)").arg(param);
}

QString idListParam(const QSet<qint64> &ids)
{
    QJsonArray a;
    for (qint64 id : ids)
        a.append(double(id));
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// The part-payment table of a fee type; empty for types that keep none.
QString partPaymentTableOf(const QString &fylx)
{
    using billing::ChargeKind;
    for (ChargeKind k : {ChargeKind::Rent, ChargeKind::Property, ChargeKind::Utility})
        if (billing::feeTypesOf(k).contains(fylx))
            return billing::partPaymentTable(k);
    return {};
}

// The summary row of a line: by document number, and for the cashier's "SF" documents
// (numbered per unit) also by unit.
const QString kSummaryOfLine =
    QStringLiteral("zdlsh = :z and (substr(zdlsh, 1, 2) <> 'SF' or coalesce(fjbh, '') = :b)");

struct MarkedLine {
    qint64 iid = 0;
    QString zdlsh, htbh, fjbh, fylx, sfsk, ssqy;
    Money ysfje, ssje, wsje;
};

// The cashier's documents ("SF", numbered per unit): their summary holds the bill as settled,
// after its discount, not the sum of its lines.
bool isCashierDocument(const QString &zdlsh)
{
    return zdlsh.startsWith(QLatin1String("SF"));
}

// Locks what an action on the lines of `w` may change, in the one lock order: the lines, their
// summaries, then the part payments and refunds of their documents. Whatever decides the
// action is read after this, in the same transaction.
void lockLinesAndDocuments(const QSqlDatabase &db, const WhereClause &w)
{
    const QString where = w.sql.mid(int(qstrlen("where ")));
    lockRows(db, QStringLiteral("zf_fjsfmxb"), where, w.params);
    const QString docs = QStringLiteral("(select zdlsh from zf_fjsfmxb ") + w.sql + QStringLiteral(")");
    lockRows(db, QStringLiteral("zf_fjsfhzb"), QStringLiteral("zdlsh in ") + docs, w.params);
    for (const char *table : {"x_hkb", "x_hkbwy", "x_hkbsdq"})
        lockRows(db, QString::fromLatin1(table), QStringLiteral("qkdh in ") + docs, w.params);
    lockRows(db, QStringLiteral("zf_yjtkb"),
             QStringLiteral("djh in ") + docs + QStringLiteral(" or yjbh in ") + docs, w.params);
}

std::vector<MarkedLine> readLines(const QSqlDatabase &db, const WhereClause &w)
{
    Query q(db,
            QStringLiteral(
                "select iid, zdlsh, htbh, fjbh, fylx, sfsk, ssqy, ysfje, ssje, wsje from zf_fjsfmxb ") +
                w.sql + QStringLiteral(" order by htbh, iid"),
            w.params);
    q.exec();
    std::vector<MarkedLine> out;
    while (q.next()) {
        MarkedLine l;
        l.iid = q.toLongLong(QStringLiteral("iid"));
        l.zdlsh = q.str(QStringLiteral("zdlsh"));
        l.htbh = q.str(QStringLiteral("htbh"));
        l.fjbh = q.str(QStringLiteral("fjbh"));
        l.fylx = q.str(QStringLiteral("fylx"));
        l.sfsk = q.str(QStringLiteral("sfsk"));
        l.ssqy = q.str(QStringLiteral("ssqy"));
        l.ysfje = Money::fromDb(q.value(QStringLiteral("ysfje")));
        l.ssje = Money::fromDb(q.value(QStringLiteral("ssje")));
        l.wsje = Money::fromDb(q.value(QStringLiteral("wsje")));
        out.push_back(l);
    }
    return out;
}

// The clause of the lines an action takes. One line is found whatever its region, so that a
// line of another region is refused as such (not reported gone); the sets keep to the
// operator's region.
WhereClause actionWhere(const QSqlDatabase &db, const LineSet &set, const Operator &op)
{
    return lineSetWhere(db, set, set.kind == LineSet::One ? RegionLimit{kAllRegions} : op.limit());
}

// The lines a marking action works on, locked and read inside its transaction: a single line
// must still be there, be of the operator's region and not in the state `state` already
// (refused with `already`).
std::vector<MarkedLine> linesToMark(const QSqlDatabase &db, const WhereClause &w, LineSet::Kind kind,
                                    const Operator &op, const QString &state, const QString &already)
{
    lockLinesAndDocuments(db, w);
    std::vector<MarkedLine> lines = readLines(db, w);
    if (kind == LineSet::One) {
        if (lines.empty())
            throw Error(kDocGone);
        op.requireRegion(lines.front().ssqy);
        if (lines.front().sfsk == state)
            throw Error(already);
    }
    return lines;
}

int countOf(const QSqlDatabase &db, const QString &sql, const QString &zdlsh)
{
    return scalar(db, sql, {{QStringLiteral("z"), zdlsh}}).toInt();
}

} // namespace

DetailFilter parseDetailFilter(const DetailFilterInput &in)
{
    DetailFilter f;
    f.unitPrefix = in.unit.trimmed();
    f.fkxm = in.tenant.trimmed();
    f.byCollectionDate = in.byCollectionDate;
    f.from = dateOf(in.from, QStringLiteral("date_from"), QStringLiteral("开始日期"));
    f.to = dateOf(in.to, QStringLiteral("date_to"), QStringLiteral("结束日期"));
    requireDateOrder(f.from, f.to, QStringLiteral("date_to"));
    f.year = periodOf(in.year, QStringLiteral("nf"), QStringLiteral("费用所在年份"));
    f.month = periodOf(in.month, QStringLiteral("yf"), QStringLiteral("费用所在月份"));
    f.feeName = in.feeName.trimmed();
    f.region = in.region.trimmed();
    f.czy = in.czy.trimmed();
    f.htbhPrefix = in.htbh.trimmed();
    f.paid = in.paid.trimmed();
    f.skfs = in.skfs.trimmed();
    return f;
}

WhereClause detailWhere(const DetailFilter &f, const RegionLimit &limit, DateBounds bounds)
{
    WhereClause w;
    QStringList c;
    const auto bind = [&w](const QString &name, const QVariant &v) { w.params.append({name, v}); };
    if (f.unitPrefix.isEmpty()) {
        c << QStringLiteral("(fjbh is not null or fjmc is not null)");
    } else {
        c << QStringLiteral("(") + dialect::like(QStringLiteral("fjbh"), QStringLiteral(":p1")) +
                 QStringLiteral(" or ") + dialect::like(QStringLiteral("fjmc"), QStringLiteral(":p2")) +
                 QStringLiteral(")");
        bind(QStringLiteral("p1"), dialect::prefixPattern(f.unitPrefix));
        bind(QStringLiteral("p2"), dialect::prefixPattern(f.unitPrefix));
    }
    if (!f.fkxm.isEmpty()) {
        c << QStringLiteral("fkxm = :fkxm");
        bind(QStringLiteral("fkxm"), f.fkxm);
    }
    const QString dateCol = f.byCollectionDate ? QStringLiteral("sfrq") : QStringLiteral("jzrq");
    QStringList dates;
    if (f.from.isValid()) {
        dates << dateCol + QStringLiteral(" >= :d1");
        bind(QStringLiteral("d1"), f.from);
    }
    if (f.to.isValid()) {
        dates << dateCol + QStringLiteral(" <= :d2");
        bind(QStringLiteral("d2"), f.to);
    }
    if (!dates.isEmpty()) {
        switch (bounds) {
        case DateBounds::Range:
            c << dates;
            break;
        case DateBounds::Likely: // likelihood(x, p) is x
            for (const QString &d : dates)
                c << QStringLiteral("likelihood(%1, 0.9)").arg(d);
            break;
        case DateBounds::Hidden: // a line without a date is left out as by the plain bounds
            c << QStringLiteral("coalesce(%1, false)").arg(dates.join(QStringLiteral(" and ")));
            break;
        }
    }
    if (f.year) {
        c << QStringLiteral("nf = :nf");
        bind(QStringLiteral("nf"), *f.year);
    }
    if (f.month) {
        c << QStringLiteral("yf = :yf");
        bind(QStringLiteral("yf"), *f.month);
    }
    if (f.feeName == kNotRent) {
        c << QStringLiteral("fylx <> :fylx");
        bind(QStringLiteral("fylx"), billing::kFeeRent);
    } else if (!f.feeName.isEmpty()) {
        c << QStringLiteral("fylx = :fylx");
        bind(QStringLiteral("fylx"), f.feeName);
    }
    const QString region = limit.limited() ? limit.region : f.region;
    if (!region.isEmpty() && region != kAllRegions) {
        c << QStringLiteral("ssqy = :ssqy");
        bind(QStringLiteral("ssqy"), region);
    }
    if (!f.czy.isEmpty()) {
        c << QStringLiteral("czy = :czy");
        bind(QStringLiteral("czy"), f.czy);
    }
    if (!f.htbhPrefix.isEmpty()) {
        c << dialect::like(QStringLiteral("htbh"), QStringLiteral(":htbh"));
        bind(QStringLiteral("htbh"), dialect::prefixPattern(f.htbhPrefix));
    }
    if (!f.paid.isEmpty() && f.paid != kAnyText) {
        c << QStringLiteral("sfsk = :sfsk");
        bind(QStringLiteral("sfsk"), f.paid);
    }
    if (!f.skfs.isEmpty() && f.skfs != kAnyText) {
        c << QStringLiteral("skfs = :skfs");
        bind(QStringLiteral("skfs"), f.skfs);
    }
    w.sql = QStringLiteral("where ") + c.join(QStringLiteral(" and "));
    return w;
}

namespace {

// The lines (at most `most`) whose entry date meets `cond`, counted on the date index.
qint64 linesOfDates(const QSqlDatabase &db, const QString &cond, const Params &params, qint64 most)
{
    return countUpTo(db, QStringLiteral("from zf_fjsfmxb where ") + cond, params, most);
}

} // namespace

DateBounds detailDateBounds(const QSqlDatabase &db, const DetailFilter &f)
{
    if (f.byCollectionDate || (!f.from.isValid() && !f.to.isValid()))
        return DateBounds::Range;
    const DateBounds wide = isPostgres(db) ? DateBounds::Hidden : DateBounds::Likely;
    const Params from{{QStringLiteral("d1"), f.from}}, to{{QStringLiteral("d2"), f.to}};
    QStringList range;
    Params both;
    if (f.from.isValid()) {
        range << QStringLiteral("jzrq >= :d1");
        both << from;
    }
    if (f.to.isValid()) {
        range << QStringLiteral("jzrq <= :d2");
        both << to;
    }
    const qint64 inside = linesOfDates(db, range.join(QStringLiteral(" and ")), both, kWideDateRange);
    if (inside >= kWideDateRange)
        return wide;
    if (!isPostgres(db) && inside > 0) {
        // SQLite sorts the range for every page it reads of it. Walking the order instead reads
        // about 256 * lines / inside lines for a page (each line's date from the table), the
        // sort reads the range's `inside` lines at several times that cost each: the walk
        // costs less once inside^2 > kWalkFactor * lines (measured: 3,300 of 200,000 lines
        // sort in 3.4 ms against 12 ms walked; 33,000 of 2,000,000 in 130-180 ms). The lines
        // are estimated from the largest key (never fewer than there are).
        const qint64 lines =
            scalar(db, QStringLiteral("select coalesce(max(iid), 0) from zf_fjsfmxb")).toLongLong();
        if (inside * inside > kWalkFactor * lines)
            return wide;
    }
    // The lines outside the range, until they are as many as those inside: before it, after
    // it, and those without a date.
    qint64 outside = linesOfDates(db, QStringLiteral("jzrq is null"), {}, inside);
    if (f.from.isValid())
        outside += linesOfDates(db, QStringLiteral("jzrq < :d1"), from, inside - outside);
    if (f.to.isValid())
        outside += linesOfDates(db, QStringLiteral("jzrq > :d2"), to, inside - outside);
    return outside < inside ? wide : DateBounds::Range;
}

DetailReportStatements detailReportStatements(const DetailFilter &f, const RegionLimit &limit)
{
    const WhereClause w = detailWhere(f, limit);
    return {QStringLiteral("select fjbh, fjmc, sgdh, coalesce(nullif(fymc, ''), fylx) as fymc, fkxm, dj, sl, "
                           "ssje, czy, sfrq from zf_fjsfmxb ") +
                w.sql + QStringLiteral(" order by ") + kDetailOrder,
            QStringLiteral("select coalesce(sum(ssje),0) as expr1001 from zf_fjsfmxb ") + w.sql, w.params};
}

QVariant firstLineOfDocument(const QSqlDatabase &db, const DetailFilter &f, const RegionLimit &limit,
                             const QString &zdlsh)
{
    const WhereClause w = detailWhere(f, limit);
    Params ps = w.params;
    ps.append({QStringLiteral("rk"), zdlsh});
    return scalar(db,
                  QStringLiteral("select iid from zf_fjsfmxb ") + w.sql +
                      QStringLiteral(" and lower(zdlsh) = lower(:rk) order by ") + kDetailOrder +
                      QStringLiteral(" limit 1"),
                  ps);
}

QStringList detailFeeNames(const QSqlDatabase &db)
{
    // The metered fees, named whether or not a charge item names them.
    const QStringList metered = billing::feeTypesOf(billing::ChargeKind::Utility);
    const QStringList items = lookups::feeTypes(db);
    QStringList names;
    for (const QString &m : metered)
        if (!items.contains(m))
            names << m;
    return names + items + QStringList{kNotRent};
}

void TickSet::set(qint64 iid, bool on)
{
    if (on != all)
        flipped.insert(iid);
    else
        flipped.remove(iid);
}

void TickSet::clear(bool allTicked)
{
    all = allTicked;
    flipped.clear();
}

QString tickCondition(const QSqlDatabase &db, const TickSet &ticks, Params &params)
{
    if (ticks.all && ticks.flipped.isEmpty())
        return {};
    if (!ticks.all && ticks.flipped.isEmpty())
        return QStringLiteral(" and 1 = 0");
    params.append({QStringLiteral("ticks"), idListParam(ticks.flipped)});
    return QStringLiteral(" and iid %1 in (%2)")
        .arg(ticks.all ? QStringLiteral("not") : QString(), idListValues(db, QStringLiteral(":ticks")));
}

QString tickColumn(const QSqlDatabase &db, const TickSet &ticks, Params &params)
{
    if (ticks.flipped.isEmpty())
        return ticks.all ? QStringLiteral("1 as xz") : QStringLiteral("0 as xz");
    params.append({QStringLiteral("ticks"), idListParam(ticks.flipped)});
    return QStringLiteral("case when iid in (%1) then %2 else %3 end as xz")
        .arg(idListValues(db, QStringLiteral(":ticks")),
             ticks.all ? QStringLiteral("0") : QStringLiteral("1"),
             ticks.all ? QStringLiteral("1") : QStringLiteral("0"));
}

ListStatement detailList(const QSqlDatabase &db, const DetailFilter &f, const RegionLimit &limit,
                         const TickSet &ticks)
{
    const WhereClause w = detailWhere(f, limit, detailDateBounds(db, f));
    Params ps = w.params;
    const QString tick = tickColumn(db, ticks, ps);
    return {db, QStringLiteral("*, ") + tick, QStringLiteral("from zf_fjsfmxb ") + w.sql, ps};
}

WhereClause lineSetWhere(const QSqlDatabase &db, const LineSet &set, const RegionLimit &limit)
{
    if (set.kind == LineSet::One) {
        WhereClause w;
        w.sql = QStringLiteral("where iid = :iid") + limit.condition();
        w.params.append({QStringLiteral("iid"), set.iid});
        if (limit.limited())
            w.params.append({QStringLiteral("ssqy"), limit.region});
        return w;
    }
    WhereClause w = detailWhere(set.filter, limit);
    if (set.kind == LineSet::Ticked)
        w.sql += tickCondition(db, set.ticks, w.params);
    return w;
}

// ---- Paid state ----------------------------------------------------------------------------

billing::MarkedLines markedLines(const QSqlDatabase &db, const LineSet &set)
{
    // The region limit is the marking's own; a single line is found whatever its region and
    // refused as another region's.
    return {lineSetWhere(db, set, RegionLimit{kAllRegions}), set.kind == LineSet::One};
}

int markLinesUnpaid(const QSqlDatabase &db, const LineSet &set, const Operator &op)
{
    op.require(kRightPaidState);
    if (set.kind == LineSet::Ticked && set.ticks.none())
        return 0;
    const WhereClause w = actionWhere(db, set, op);
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        const std::vector<MarkedLine> lines =
            linesToMark(db, w, set.kind, op, kNo, QStringLiteral("本条没有缴费，不用再设置！"));
        int n = 0;
        for (const MarkedLine &l : lines) {
            if (set.kind == LineSet::Listed && l.sfsk != kYes)
                continue;
            // A cashier's bill was settled as a whole, its discount over all its lines: one line
            // cannot be taken back from it. The cashier voids the bill.
            if (isCashierDocument(l.zdlsh))
                throw Error(QStringLiteral(
                                "单据“%1”是收银台结算的单据，不能在这里设置为未缴费，请在收银台作废该单据！")
                                .arg(l.zdlsh));
            // Money recorded against the document must be taken back where it was recorded.
            const QString table = partPaymentTableOf(l.fylx);
            if (!table.isEmpty() &&
                countOf(db, QStringLiteral("select count(*) from %1 where qkdh = :z").arg(table), l.zdlsh) >
                    0)
                throw Error(
                    QStringLiteral("单据“%1”有还款记录，要先删除还款记录，才能设置为未缴费！").arg(l.zdlsh));
            if (l.fylx == billing::kFeeDeposit &&
                countOf(db, QStringLiteral("select count(*) from zf_yjtkb where djh = :z or yjbh = :z"),
                        l.zdlsh) > 0)
                throw Error(QStringLiteral("单据“%1”有退押金记录，不能设置为未缴费！").arg(l.zdlsh));
            const Money received = l.ssje;
            exec(db,
                 QStringLiteral("update zf_fjsfmxb set sfsk = :n, sfrq = null, %1 where iid = :i")
                     .arg(billing::receivedBy(db, u'-', QStringLiteral(":a"))),
                 {{QStringLiteral("n"), kNo},
                  {QStringLiteral("a"), received.toDb()},
                  {QStringLiteral("i"), l.iid}});
            exec(db,
                 QStringLiteral("update zf_fjsfhzb set sfsk = :n, sfrq = null, %1 where ")
                         .arg(billing::receivedBy(db, u'-', QStringLiteral(":a"))) +
                     kSummaryOfLine,
                 {{QStringLiteral("n"), kNo},
                  {QStringLiteral("a"), received.toDb()},
                  {QStringLiteral("z"), l.zdlsh},
                  {QStringLiteral("b"), l.fjbh}});
            ++n;
        }
        tx.commit();
        return n;
    });
}

void setLineRemark(const QSqlDatabase &db, qint64 iid, const QString &remark, const Operator &op)
{
    retryOnConflict(db, [&] {
        Transaction tx(db);
        const Params ps{{QStringLiteral("iid"), iid}};
        lockRows(db, QStringLiteral("zf_fjsfmxb"), QStringLiteral("iid = :iid"), ps);
        const QVariant region =
            scalar(db, QStringLiteral("select coalesce(ssqy, '') from zf_fjsfmxb where iid = :iid"), ps);
        if (!region.isValid())
            throw Error(kDocGone);
        op.requireRegion(region.toString());
        exec(db, QStringLiteral("update zf_fjsfmxb set qtbzsm = :t where iid = :iid"),
             {{QStringLiteral("t"), remark}, {QStringLiteral("iid"), iid}});
        tx.commit();
    });
}

void deleteChargeLine(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    op.requireAdmin(QStringLiteral("您不是admin操作员，没有此权限！"));
    LineSet one;
    one.kind = LineSet::One;
    one.iid = iid;
    const WhereClause w = actionWhere(db, one, op);
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The line, its summary, and the part payments and refunds of its document are locked
        // before anything is decided: a part payment another seat adds meanwhile is either in
        // (and goes with the document's last line) or waits and then finds the line gone.
        lockLinesAndDocuments(db, w);
        const std::vector<MarkedLine> lines = readLines(db, w);
        if (lines.empty())
            throw Error(kDocGone);
        const MarkedLine &l = lines.front();
        op.requireRegion(l.ssqy);
        if (l.fylx == billing::kFeeDeposit) {
            if (countOf(db, QStringLiteral("select count(*) from zf_yjtkb where yjbh = :z"), l.zdlsh) > 0)
                throw Error(kRefundLineOnly);
            if (countOf(db, QStringLiteral("select count(*) from zf_yjtkb where djh = :z"), l.zdlsh) > 0)
                throw Error(kHasRefunds);
        }
        exec(db, QStringLiteral("delete from zf_fjsfmxb where iid = :iid"), {{QStringLiteral("iid"), iid}});
        const Params doc{{QStringLiteral("z"), l.zdlsh}, {QStringLiteral("b"), l.fjbh}};
        const int left =
            scalar(db, QStringLiteral("select count(*) from zf_fjsfmxb where ") + kSummaryOfLine, doc)
                .toInt();
        if (left == 0) {
            exec(db, QStringLiteral("delete from zf_fjsfhzb where ") + kSummaryOfLine, doc);
            // No line of the document is left: its part payments go with it.
            if (countOf(db, QStringLiteral("select count(*) from zf_fjsfmxb where zdlsh = :z"), l.zdlsh) == 0)
                for (const QString &table :
                     {QStringLiteral("x_hkb"), QStringLiteral("x_hkbwy"), QStringLiteral("x_hkbsdq")})
                    exec(db, QStringLiteral("delete from %1 where qkdh = :z").arg(table),
                         {{QStringLiteral("z"), l.zdlsh}});
        } else {
            exec(db,
                 QStringLiteral("update zf_fjsfhzb set %1, %2, %3 where ")
                         .arg(dialect::changeAmount(engineOf(db), QStringLiteral("ysfje"), u'-', QStringLiteral(":y")),
                              dialect::changeAmount(engineOf(db), QStringLiteral("ssje"), u'-', QStringLiteral(":s")),
                              dialect::changeAmount(engineOf(db), QStringLiteral("wsje"), u'-', QStringLiteral(":w"))) +
                     kSummaryOfLine,
                 {{QStringLiteral("y"), l.ysfje.toDb()},
                  {QStringLiteral("s"), l.ssje.toDb()},
                  {QStringLiteral("w"), l.wsje.toDb()},
                  {QStringLiteral("z"), l.zdlsh},
                  {QStringLiteral("b"), l.fjbh}});
        }
        tx.commit();
    });
}

} // namespace tv::queries
