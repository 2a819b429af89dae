/*
 * Builds the list conditions for arrears, sums their amounts and deletes one document of a unit.
 * The two list functions turn typed filters into a ListStatement holding a from/where text and its
 * named parameters, and share the unit, region and operator conditions through common.
 * arrearsTotals runs that same statement under a sum, so list and totals cover the same rows. The
 * delete works on the main and the local database together and is repeated on a conflict.
 */
#include "charges/data/arrears.h"

#include "core/base/values.h"
#include "core/data/pairwrite.h"

namespace tv::charges {

namespace {
const QString kElectricity = QStringLiteral("电费");
const QString kWater = QStringLiteral("水费");

// Blank text gives 0, which the caller reads as no condition, so a typed "0" and an empty field
// mean the same. Text such as "12a" or "-1" is refused with the field's name, so the screen can
// point to it.
int whole(const QString &text, const QString &field, const QString &message)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok || v < 0)
        throw FieldError(message, field);
    return v;
}

// An accepted text may still give an invalid date; the caller tests isValid() and then leaves that
// end of the range open.
QDate dateOf(const QString &text, const QString &field, const QString &message)
{
    bool ok = false;
    const QDate d = parseDate(text.trimmed(), &ok);
    if (!ok)
        throw FieldError(message, field);
    return d;
}

// The conditions both pages share: unit prefix, region (locked for a limited operator), operator.
void common(ListStatement &q, const QString &unit, const QString &region, const QString &operatorCode,
            const RegionLimit &limit)
{
    q.fromWhere += QStringLiteral(" and ") + dialect::like(QStringLiteral("fjbh"), QStringLiteral(":fjbh"));
    q.params.append({QStringLiteral("fjbh"), dialect::prefixPattern(unit.trimmed())});
    // A limited operator's own region replaces whatever was chosen on the screen, so the choice
    // cannot widen the list.
    const QString r = limit.limited() ? limit.region : region.trimmed();
    if (!r.isEmpty() && r != kAllRegions) {
        q.fromWhere += QStringLiteral(" and ssqy = :ssqy");
        q.params.append({QStringLiteral("ssqy"), r});
    }
    if (!operatorCode.trimmed().isEmpty()) {
        q.fromWhere += QStringLiteral(" and czy = :czy");
        q.params.append({QStringLiteral("czy"), operatorCode.trimmed()});
    }
}
} // namespace

// Year and month are independent conditions: month 3 with no year lists March of every year.
ListStatement utilityArrears(const UtilityArrearsFilter &f, const RegionLimit &limit)
{
    const int year = whole(f.year, QStringLiteral("nf"), QStringLiteral("年份必须是整数！"));
    const int month = whole(f.month, QStringLiteral("yf"), QStringLiteral("月份必须是整数！"));
    ListStatement q;
    q.fromWhere = QStringLiteral("from zf_fjsfmxlsb where sflx = :sflx");
    q.params = {{QStringLiteral("sflx"), f.electricity ? kElectricity : kWater}};
    if (year != 0) {
        q.fromWhere += QStringLiteral(" and nf = :nf");
        q.params.append({QStringLiteral("nf"), year});
    }
    if (month != 0) {
        q.fromWhere += QStringLiteral(" and yf = :yf");
        q.params.append({QStringLiteral("yf"), month});
    }
    common(q, f.unit, f.region, f.operatorCode, limit);
    return q;
}

// Both ends of the date range are inclusive. The type condition is the counterpart of
// utilityArrears, leaving out electricity and water.
ListStatement otherArrears(const OtherArrearsFilter &f, const RegionLimit &limit)
{
    const QDate from = dateOf(f.from, QStringLiteral("jzrq_from"), QStringLiteral("登记日期从不是正确的日期！"));
    const QDate to = dateOf(f.to, QStringLiteral("jzrq_to"), QStringLiteral("登记日期到不是正确的日期！"));
    ListStatement q;
    q.fromWhere = QStringLiteral("from zf_fjsfmxlsb where sflx <> :e and sflx <> :w");
    q.params = {{QStringLiteral("e"), kElectricity}, {QStringLiteral("w"), kWater}};
    if (from.isValid()) {
        q.fromWhere += QStringLiteral(" and jzrq >= :d1");
        q.params.append({QStringLiteral("d1"), from});
    }
    if (to.isValid()) {
        q.fromWhere += QStringLiteral(" and jzrq <= :d2");
        q.params.append({QStringLiteral("d2"), to});
    }
    common(q, f.unit, f.region, f.operatorCode, limit);
    return q;
}

// Takes a statement from either list function; its text must start at "from", because the select
// part is put in front here. With no matching rows coalesce turns the empty sums into 0.
ArrearsTotals arrearsTotals(const QSqlDatabase &db, const ListStatement &q)
{
    Query s(db,
            QStringLiteral("select coalesce(sum(ysfje),0) as expr1001, coalesce(sum(ssje),0) as expr1002 ") +
                q.fromWhere,
            q.params);
    s.exec();
    ArrearsTotals t;
    if (s.next()) {
        t.due = Money::fromDb(s.value(0));
        t.received = Money::fromDb(s.value(1));
    }
    return t;
}

int deleteArrearsDocument(const QSqlDatabase &db, const QSqlDatabase &local, const QString &zdlsh,
                          const QString &fjbh, const Operator &op)
{
    // Checked before either database is touched.
    op.requireAdmin(kNotAdminMessage);
    const Params doc{{QStringLiteral("z"), zdlsh}, {QStringLiteral("b"), fjbh}};
    // Declared outside the retried block so the count survives it; each attempt assigns it afresh.
    int n = 0;
    retryOnConflict(db, [&] {
        writeBoth(db, local, [&](LocalHalf &half) {
            // The unit's row is locked before its lines are read, so two actions that lock the
            // same unit first take turns. doc.last() is the :b parameter, the only one this
            // condition names.
            lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh = :b"), {doc.last()});
            // Created inside the retried block, so a second attempt does not carry over ids from
            // the first.
            QStringList ids;
            Query q(db,
                    QStringLiteral("select lineid, ssqy from zf_fjsfmxlsb where zdlsh = :z and fjbh = :b"),
                    doc);
            q.exec();
            while (q.next()) {
                // One row of another region refuses the whole document, and this happens before
                // the first delete.
                if (!op.limit().allows(q.str(1)))
                    throw Error(QStringLiteral("所属区域不对，不能删除其它区域的收费单据！"));
                // A mirror row without a lineid has no staging line to look for, but it is still
                // deleted below.
                if (!q.str(0).isEmpty())
                    ids << q.str(0);
            }
            // Must follow the select above, which collects the ids from these same rows. Only this
            // count is returned; staging lines removed locally are not added to it.
            n = exec(db, QStringLiteral("delete from zf_fjsfmxlsb where zdlsh = :z and fjbh = :b"), doc);
            // The staging lines of this workstation that the mirror rows stood for.
            if (!ids.isEmpty())
                half.remove(QStringLiteral("zf_fjsfmxlsb"),
                            QStringLiteral("lineid in (") +
                                dialect::textListValues(engineOf(local), QStringLiteral(":ids")) +
                                QStringLiteral(")"),
                            {{QStringLiteral("ids"), dialect::textListParam(ids)}});
        });
    });
    return n;
}

} // namespace tv::charges
