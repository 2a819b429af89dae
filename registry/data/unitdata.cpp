/*
 * Turns the typed text of a unit or fitting into rows of the database and back, and builds the
 * queries that list them. A save first checks the right or the required fields and converts the
 * numbers, so bad input is refused before a transaction opens. Inside the transaction it checks
 * the region, takes locks where rows already exist, compares versions for an edit, writes, and
 * commits last. insertUnit and updateUnit share the same converted parameters and feed the value
 * lists, while the walk up the tree table jf_qyb gives a new unit its region and ancestors. List
 * functions only compose SQL text with named parameters; running a ListStatement is left to
 * whoever receives it.
 */
#include "registry/data/unitdata.h"

#include "registry/data/refusedfields.h"
#include "registry/data/regiondata.h"

#include "core/base/money.h"
#include "core/base/values.h"
#include "core/data/schema.h"

namespace tv {

namespace {

// A null QString would be bound as SQL NULL, so it is swapped for an empty, non-null string. Text
// columns written through here hold '' instead of NULL, and comparisons with = keep working on
// them.
QString nn(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

double number(const QString &text, const QString &caption, const QString &field)
{
    return decimalOf(text, caption, QStringLiteral("%1必须是数字！").arg(caption), field);
}

Money amount(const QString &text, const QString &caption, const QString &field)
{
    return amountOf(text, caption, QStringLiteral("%1必须是数字！").arg(caption), field);
}

// Blank text counts as 0. Anything else must be an int as a whole: "12" gives 12, while "12.5",
// "12a" or a value beyond the range of int throws a FieldError that carries the field for the
// caller.
int wholeNumber(const QString &text, const QString &caption, const QString &field)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1必须是整数！").arg(caption), field);
    return v;
}

// The caption of a field of the register's table of refused fields.
QString captionOf(const QString &field)
{
    for (const RefusedField &f : registry::refusedFields())
        if (f.key == field)
            return f.caption;
    // A field the table does not list is shown by its own key, so a message still has a subject.
    return field;
}

// The numbers of a unit, converted before anything is written: the area and the meter
// readings keep their decimals, the prices are amounts in cents.
struct UnitNumbers {
    double fjmj, dbds, sbds;
    Money mpfwyf, nzjg, rzjg, yzjg;
    int bjts;
};

// The conversions run in this order and the first bad field throws, so with several bad fields the
// message names the earliest one here, for example the area before the alarm days. Nothing has
// touched the database by then.
UnitNumbers convertNumbers(const UnitFields &f)
{
    UnitNumbers n;
    using namespace registry::fields;
    const auto dec = [](const QString &text, const QString &field) { return number(text, captionOf(field), field); };
    const auto money = [](const QString &text, const QString &field) { return amount(text, captionOf(field), field); };
    n.fjmj = dec(f.fjmj, kUnitArea);
    n.bjts = wholeNumber(f.bjts, captionOf(kUnitAlarmDays), kUnitAlarmDays);
    n.mpfwyf = money(f.mpfwyf, kUnitFeeRate);
    n.nzjg = money(f.nzjg, kUnitYearPrice);
    n.rzjg = money(f.rzjg, kUnitDayPrice);
    n.yzjg = money(f.yzjg, kUnitMonthPrice);
    n.dbds = dec(f.dbds, kUnitPowerReading);
    n.sbds = dec(f.sbds, kUnitWaterReading);
    return n;
}

// Trims in place, before the emptiness tests, so a number of blanks is refused. The caller's `f`
// then holds exactly the text used for the lookup, the insert and the picture row.
void checkKeyAndName(UnitFields &f)
{
    f.fjbh = f.fjbh.trimmed();
    f.fjmc = f.fjmc.trimmed();
    if (f.fjbh.isEmpty())
        throw FieldError(QStringLiteral("编号不能为空！"), registry::fields::kUnitNumber);
    if (f.fjmc.isEmpty())
        throw FieldError(QStringLiteral("名称不能为空！"), registry::fields::kUnitName);
}

// Binds by name for both the insert and the update, so a key here must match a placeholder in both
// statements. fjbh is a value in the insert but the row's key in the update. The region ssqy is
// left out on purpose of the shared set: only the insert adds it, since an update keeps the
// placement.
Params descriptiveParams(const UnitFields &f, const UnitNumbers &n)
{
    return {{QStringLiteral("fjbh"), f.fjbh},
            {QStringLiteral("fjmc"), f.fjmc},
            {QStringLiteral("fjlx"), nn(f.fjlx)},
            {QStringLiteral("fjmj"), n.fjmj},
            {QStringLiteral("fjzxqk"), nn(f.fjzxqk)},
            {QStringLiteral("fjsb"), nn(f.fjsb)},
            {QStringLiteral("fjyt"), nn(f.fjyt)},
            {QStringLiteral("bjts"), n.bjts},
            {QStringLiteral("rzjg"), n.rzjg.toDb()},
            {QStringLiteral("yzjg"), n.yzjg.toDb()},
            {QStringLiteral("dbds"), n.dbds},
            {QStringLiteral("sbds"), n.sbds},
            {QStringLiteral("czlx"), nn(f.czlx)},
            {QStringLiteral("bzsm"), nn(f.bzsm)},
            {QStringLiteral("mpfwyf"), n.mpfwyf.toDb()},
            {QStringLiteral("nzjg"), n.nzjg.toDb()},
            {QStringLiteral("yzxm"), nn(f.yzxm)},
            {QStringLiteral("yzdh"), nn(f.yzdh)},
            {QStringLiteral("fwzl"), nn(f.fwzl)},
            {QStringLiteral("yzz"), nn(f.yzz)},
            {QStringLiteral("yzdhz"), nn(f.yzdhz)}};
}

// Called before the commit of the saving transaction, so the lists learn values together with the
// unit they came from. The titles are the keys under which zf_fjfzszb groups its values; changing
// one starts a new, separate list.
void learnUnitLists(const QSqlDatabase &db, const UnitFields &f)
{
    learnValue(db, QStringLiteral("所属楼宇"), f.fjlx);
    learnValue(db, QStringLiteral("朝向"), f.fjzxqk);
    learnValue(db, QStringLiteral("户型"), f.fjsb);
    learnValue(db, QStringLiteral("楼层"), f.fjyt);
    learnValue(db, QStringLiteral("备注"), f.bzsm);
    learnValue(db, QStringLiteral("名称"), f.fjmc);
}

// The walk up from a node: ids of the node and its ancestors and the top-level caption.
Placement walkUp(const QSqlDatabase &db, int nodeId, bool *missing)
{
    // Example: node 12 lies under 5, which lies under 1, whose pid is 0. The ids become 12, 5, 1,
    // so jiid is 12, fid[0] is 5, fid[1] is 1 and the rest stay 0; the caption is that of 12 and
    // the region that of 1.
    Placement p;
    p.jiid = nodeId;
    int ids[8] = {nodeId, 0, 0, 0, 0, 0, 0, 0};
    *missing = false;
    int current = nodeId;
    // Eight steps are the node and at most seven ancestors, which is all that fid[7] can hold. The
    // bound also ends the walk if the pids form a loop; both cases reach the throw below.
    for (int step = 0; step < 8; ++step) {
        ids[step] = current;
        int pid = 0;
        QString caption;
        // Id 0 is the root and has no row to read. When an ancestor's row is gone, pid stays 0 and
        // the caption empty, so the walk ends there with an empty region, which placeOnNode
        // refuses.
        if (current != 0) {
            Query q(db, QStringLiteral("select pid, caption2 from jf_qyb where id = :id"));
            q.bind(QStringLiteral("id"), current).exec();
            if (q.next()) {
                pid = q.value(0).toInt();
                caption = q.value(1).toString();
            } else if (step == 0) {
                *missing = true;
            }
        }
        if (step == 0)
            p.caption = current == 0 ? kTreeRootCaption : caption;
        // A pid of 0 marks the top level, so the caption just read is the region. ids[0] is the
        // node itself and goes to jiid, hence the shift by one when the ancestors are copied.
        if (pid == 0) {
            p.region = caption;
            for (int i = 1; i < 8; ++i)
                p.fid[i - 1] = ids[i];
            return p;
        }
        current = pid;
    }
    throw Error(QStringLiteral("数据有误！"));
}
} // namespace

// Each filter field that is set adds one condition and its parameters, and all conditions are
// joined with "and". The parameter names differ between conditions, so any combination can be
// bound together.
SqlPart unitListQuery(const UnitListFilter &f)
{
    QStringList conds;
    Params ps;
    constexpr int kMostNodeIds = 1000; // more are read from the tree table
    // The ids held in memory are used only when they include the node itself and stay within the
    // limit. A list that belongs to another node, or is too long for one statement, falls through
    // to the subtree condition on the database.
    if (f.node && *f.node != 0 && !f.nodeIds.isEmpty() && f.nodeIds.size() <= kMostNodeIds &&
        f.nodeIds.contains(*f.node)) {
        QStringList names;
        for (int i = 0; i < f.nodeIds.size(); ++i) {
            // One placeholder per id: ids 4 and 9 give "jiid in (:n0, :n1)" with n0 = 4 and n1 =
            // 9.
            names << QStringLiteral(":n%1").arg(i);
            ps.append({QStringLiteral("n%1").arg(i), f.nodeIds[i]});
        }
        conds << QStringLiteral("jiid in (%1)").arg(names.join(QStringLiteral(", ")));
    } else if (f.node && *f.node != 0) {
        conds << unitsUnderNodeCondition(QStringLiteral("node"));
        ps.append({QStringLiteral("node"), *f.node});
    }
    if (!f.prefix.isEmpty()) {
        if (f.prefixOnName)
            conds << QStringLiteral("(%1 or %2)")
                         .arg(dialect::like(QStringLiteral("fjbh"), QStringLiteral("p")),
                              dialect::like(QStringLiteral("fjmc"), QStringLiteral("p")));
        else
            conds << dialect::like(QStringLiteral("fjbh"), QStringLiteral("p"));
        // One parameter serves both the number and the name condition, as both refer to :p.
        ps.append({QStringLiteral("p"), dialect::prefixPattern(f.prefix)});
    }
    if (!f.region.isEmpty() && f.region != kAllRegions) {
        conds << QStringLiteral("ssqy = :qy");
        ps.append({QStringLiteral("qy"), f.region});
    }
    if (!f.remark.isEmpty()) {
        conds << dialect::like(QStringLiteral("bzsm"), QStringLiteral("bz"));
        ps.append({QStringLiteral("bz"), dialect::containsPattern(f.remark)});
    }
    // Units are selected by excluding one state, so a reserved unit passes both NotLet and
    // NotFree. The coalesce keeps units whose state is NULL: a bare NULL <> :st is not true and
    // would drop them.
    if (f.state != UnitListFilter::State::Any) {
        conds << QStringLiteral("coalesce(fjzt, '') <> :st");
        ps.append({QStringLiteral("st"), f.state == UnitListFilter::State::NotLet ? kUnitLet : kUnitFree});
    }
    // The operator's limit is a condition of its own beside the region chosen above, not a
    // replacement for it. Choosing a region outside the limit therefore yields an empty list,
    // never a wider one.
    if (f.limit.limited()) {
        conds << QStringLiteral("ssqy = :ssqy");
        ps.append({QStringLiteral("ssqy"), f.limit.region});
    }
    SqlPart out;
    out.fromWhere = QStringLiteral("from zf_fjb");
    // With no condition at all the "where" must be left off too, and the query covers the whole
    // table.
    if (!conds.isEmpty())
        out.fromWhere += QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
    out.params = ps;
    return out;
}

ListStatement listStatement(const QSqlDatabase &db, const QString &select, const SqlPart &part)
{
    ListStatement s;
    s.db = db;
    s.select = select;
    s.fromWhere = part.fromWhere;
    s.params = part.params;
    return s;
}

ListStatement unitList(const QSqlDatabase &db, const UnitListFilter &f)
{
    return listStatement(db, QStringLiteral("*"), unitListQuery(f));
}

bool hasRows(const QSqlDatabase &db, const SqlPart &part)
{
    return scalar(db, QStringLiteral("select count(*) ") + part.fromWhere, part.params).toInt() > 0;
}

QStringList unitColumnNames()
{
    const schema::Table *t = schema::findTable(schema::mainTables(), QStringLiteral("zf_fjb"));
    QStringList names{t->key};
    for (const schema::Column &c : t->columns)
        names << c.name;
    return names;
}

// A NULL number or price becomes empty text, not "0", so an editor can show that nothing was
// entered. A column absent from the record gives an invalid QVariant, which counts as null as
// well. `read` keeps its default; loadUnit fills it.
UnitFields unitFieldsFromRecord(const QSqlRecord &r)
{
    auto s = [&](const char *c) { return r.value(QLatin1String(c)).toString(); };
    auto num = [&](const char *c) {
        const QVariant v = r.value(QLatin1String(c));
        return v.isNull() ? QString() : formatDecimal(v.toDouble());
    };
    auto money = [&](const char *c) {
        const QVariant v = r.value(QLatin1String(c));
        return v.isNull() ? QString() : Money::fromDb(v).toString();
    };
    UnitFields f;
    f.fjbh = s("fjbh");
    f.fjmc = s("fjmc");
    f.fjlx = s("fjlx");
    f.fjmj = num("fjmj");
    f.fjzxqk = s("fjzxqk");
    f.fjsb = s("fjsb");
    f.fjyt = s("fjyt");
    f.bjts = s("bjts");
    f.rzjg = money("rzjg");
    f.yzjg = money("yzjg");
    f.nzjg = money("nzjg");
    f.dbds = num("dbds");
    f.sbds = num("sbds");
    f.czlx = s("czlx");
    f.bzsm = s("bzsm");
    f.mpfwyf = money("mpfwyf");
    f.yzxm = s("yzxm");
    f.yzdh = s("yzdh");
    f.fwzl = s("fwzl");
    f.yzz = s("yzz");
    f.yzdhz = s("yzdhz");
    f.ssqy = s("ssqy");
    return f;
}

Placement placeOnNode(const QSqlDatabase &db, int nodeId)
{
    // The root and negative ids are turned away before any query, because a unit has to lie in a
    // real region.
    if (nodeId <= 0)
        throw Error(QStringLiteral("所在区域不能为所有！"));
    bool missing = false;
    Placement p = walkUp(db, nodeId, &missing);
    // Tested before the region: a node that is gone also has an empty region and would otherwise
    // be reported with the message about choosing all regions.
    if (missing)
        throw Error(QStringLiteral("该区域已不存在！"));
    if (p.region.isEmpty() || p.region == kTreeRootCaption || p.region == kAllRegions)
        throw Error(QStringLiteral("所在区域不能为所有！"));
    return p;
}

// The test and the insert are one statement, so saving the same value twice under a title leaves
// one row. nn matters here: with a NULL :n the comparison fznr = :n would never hold, and each
// save would add another row.
void learnValue(const QSqlDatabase &db, const QString &title, const QString &value)
{
    exec(db,
         QStringLiteral("insert into zf_fjfzszb (fzbz, fznr) select :b, :n where not exists "
                        "(select 1 from zf_fjfzszb where fzbz = :b and fznr = :n)"),
         {{QStringLiteral("b"), title}, {QStringLiteral("n"), nn(value)}});
}

qint64 insertUnit(const QSqlDatabase &db, UnitFields &f, int nodeId, const Operator &op,
                  const UnitPicture &picture)
{
    op.require(kRightAdd);
    checkKeyAndName(f);
    const UnitNumbers n = convertNumbers(f);
    // The limit, like the checks and the converted numbers, is taken outside the lambda, so an
    // attempt that is repeated works from the same input. What the lambda changes in the caller's
    // data is f.ssqy, which each run sets anew.
    const RegionLimit limit = op.limit();
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        // Unit numbers are searched without regard to case, so "a1" and "A1" are one number; they
        // are stored trimmed, and the index of lower(fjbh) finds one.
        if (scalar(db, QStringLiteral("select count(*) from zf_fjb where lower(fjbh) = lower(:b)"),
                   {{QStringLiteral("b"), f.fjbh}})
                .toInt() > 0)
            throw FieldError(QStringLiteral("系统已存在相同的编号，不能保存！"), registry::fields::kUnitNumber);
        const Placement p = placeOnNode(db, nodeId);
        // The region comes from the tree as read in this transaction, not from f.ssqy, so the
        // caller's text cannot decide what the operator may write to.
        if (!limit.allows(p.region))
            throw Error(kNoRightMessage);
        f.ssqy = p.region;
        Params ps = descriptiveParams(f, n);
        // `free` is bound once but fills both fjzt and fjydzt. sffj, the node's caption and its id
        // complete the values that an edit does not touch.
        ps << Param{QStringLiteral("ssqy"), p.region} << Param{QStringLiteral("free"), kUnitFree}
           << Param{QStringLiteral("sffj"), QStringLiteral("是")} << Param{QStringLiteral("lb"), p.caption}
           << Param{QStringLiteral("jiid"), p.jiid};
        // f0 to f6 go to the columns fid, fid2 ... fid7, so f0 is the node's parent. Unused levels
        // are written as 0.
        for (int i = 0; i < 7; ++i)
            ps << Param{QStringLiteral("f%1").arg(i), p.fid[i]};
        qint64 iid = 0;
        try {
            iid = insertReturningId(
                db,
                QStringLiteral(
                    "insert into zf_fjb (fjbh, fjmc, fjlx, fjmj, fjzxqk, fjsb, fjyt, bjts, rzjg, yzjg, dbds, sbds, czlx, "
                    "bzsm, mpfwyf, nzjg, yzxm, yzdh, fwzl, yzz, yzdhz, ssqy, fjzt, fjydzt, sffj, yfsl, zqts, lb, jiid, "
                    "fid, fid2, fid3, fid4, fid5, fid6, fid7) values (:fjbh, :fjmc, :fjlx, :fjmj, :fjzxqk, :fjsb, :fjyt, "
                    ":bjts, :rzjg, :yzjg, :dbds, :sbds, :czlx, :bzsm, :mpfwyf, :nzjg, :yzxm, :yzdh, :fwzl, :yzz, :yzdhz, "
                    ":ssqy, :free, :free, :sffj, 0, 0, :lb, :jiid, :f0, :f1, :f2, :f3, :f4, :f5, :f6)"),
                ps);
        } catch (const DbError &e) {
            // Another seat can insert the same number between the count above and this insert. The
            // unique index then refuses the row, and the user gets the same message as for the
            // count; other database errors pass through unchanged.
            if (e.isUniqueViolation())
                throw FieldError(QStringLiteral("系统已存在相同的编号，不能保存！"), registry::fields::kUnitNumber);
            throw;
        }
        // The picture row refers to the unit by its number, not its iid, and is written in the
        // same transaction, so it does not remain without its unit if a later step throws.
        if (!picture.jpeg.isEmpty())
            exec(db, QStringLiteral("insert into zf_tpb (fjbh, tpmc, fjtp) values (:b, :m, :p)"),
                 {{QStringLiteral("b"), f.fjbh},
                  {QStringLiteral("m"), nn(picture.name.trimmed())},
                  {QStringLiteral("p"), picture.jpeg}});
        learnUnitLists(db, f);
        tx.commit();
        return iid;
    });
}

void updateUnit(const QSqlDatabase &db, UnitFields &f, int nodeId, const Operator &op)
{
    op.require(kRightEdit);
    checkKeyAndName(f);
    const UnitNumbers n = convertNumbers(f);
    const RegionLimit limit = op.limit();
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The node chosen in the tree is checked as on insert, but the placement is kept.
        bool missing = false;
        walkUp(db, qMax(nodeId, 0), &missing);
        // The row is locked before it is read, so the state, due date and region used below still
        // hold when the update is written.
        lockRows(db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh = :b"), {{QStringLiteral("b"), f.fjbh}});
        Query q(db, QStringLiteral("select fjzt, dqrq, ssqy from zf_fjb where fjbh = :b"));
        q.bind(QStringLiteral("b"), f.fjbh).exec();
        if (!q.next())
            throw Error(QStringLiteral("该编号已不存在！"));
        const bool let = q.str(QStringLiteral("fjzt")) == kUnitLet;
        const QDate due = q.date(QStringLiteral("dqrq"));
        const QString unitRegion = q.str(QStringLiteral("ssqy"));
        // The values are copied out above, so the query can be closed before further statements
        // run on this connection.
        q.raw().finish();
        // The stored region of the unit decides, not the node passed in, which leaves the
        // placement as it is.
        if (!limit.allows(unitRegion))
            throw Error(kNoRightMessage);
        requireUnchanged(db, f.read, EditedRow::Unit, f.fjbh);
        Params ps = descriptiveParams(f, n);
        QString sql = QStringLiteral(
            "update zf_fjb set fjmc = :fjmc, fjlx = :fjlx, fjmj = :fjmj, fjzxqk = :fjzxqk, fjsb = :fjsb, fjyt = :fjyt, "
            "bjts = :bjts, rzjg = :rzjg, yzjg = :yzjg, dbds = :dbds, sbds = :sbds, czlx = :czlx, bzsm = :bzsm, "
            "mpfwyf = :mpfwyf, nzjg = :nzjg, yzxm = :yzxm, yzdh = :yzdh, fwzl = :fwzl, yzz = :yzz, yzdhz = :yzdhz");
        // Only a let unit has its alarm date recomputed: due on the 31st with 10 alarm days gives
        // the 21st. Without a valid due date a null date is written. For a unit that is not let
        // the column is not mentioned and keeps its value.
        if (let) {
            sql += QStringLiteral(", yjrq = :yjrq");
            ps << Param{QStringLiteral("yjrq"), due.isValid() ? QVariant(due.addDays(-n.bjts))
                                                              : QVariant(QMetaType::fromType<QDate>())};
        }
        // The number is the key of the row and is missing from the set list, so this function
        // cannot renumber a unit.
        sql += QStringLiteral(" where fjbh = :fjbh");
        exec(db, sql, ps);
        learnUnitLists(db, f);
        tx.commit();
    });
}

std::optional<UnitFields> loadUnit(const QSqlDatabase &db, const QString &fjbh)
{
    // The version is read before the row. If another save lands between the two reads, old version
    // and new fields meet, and requireUnchanged can refuse the later save. The other order would
    // pair old fields with a new version and let them overwrite that save.
    const RowVersion read = readRowVersion(db, EditedRow::Unit, fjbh);
    Query q(db, QStringLiteral("select * from zf_fjb where fjbh = :b"), {{QStringLiteral("b"), fjbh}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    UnitFields f = unitFieldsFromRecord(q.raw().record());
    f.read = read;
    return f;
}

// Returns nothing for an empty table. `read` stays at its default, so a unit that is to be edited
// has to come from loadUnit.
std::optional<UnitFields> lastUnit(const QSqlDatabase &db)
{
    Query q(db, QStringLiteral("select * from zf_fjb order by iid desc limit 1"));
    q.exec();
    if (!q.next())
        return std::nullopt;
    const UnitFields f = unitFieldsFromRecord(q.raw().record());
    q.raw().finish();
    return f;
}

// ---- fittings

std::optional<Money> fittingAmount(const QString &quantity, const QString &price, bool *refused)
{
    // Text that is no number merely leaves its ok flag false; the flags for too large and too long
    // are kept apart, since only they count as refused.
    bool ok1 = false, ok2 = false, large1 = false, large2 = false, long1 = false, long2 = false;
    const double q = parseDecimal(quantity, &ok1, &large1, &long1);
    // Example: 3 at 0.333 gives 0.999 and rounds to 1.00, whereas rounding the price to 0.33 first
    // would give 0.99.
    const double p = parseDecimal(price, &ok2, &large2, &long2);
    // The price keeps its decimals until the amount it gives is rounded, once.
    const auto amount = ok1 && ok2 ? Money::tryProduct(p, {q}) : std::nullopt;
    // The last term covers two valid numbers whose product does not fit a Money. A caller that
    // passes no pointer cannot tell this case from text that is not a number, as both return
    // nullopt.
    if (refused)
        *refused = large1 || large2 || long1 || long2 || (ok1 && ok2 && !amount);
    return amount;
}

void requireUnitOfRegion(const QSqlDatabase &db, const QString &unitNumber, const Operator &op)
{
    // An operator without a limit costs no query. For a limited one, a number that has no unit row
    // passes, so a return from here does not prove that the unit exists.
    if (!op.limit().limited())
        return;
    Query q(db, QStringLiteral("select ssqy from zf_fjb where fjbh = :b"),
            {{QStringLiteral("b"), unitNumber}});
    q.exec();
    if (q.next() && !op.limit().allows(q.str(0)))
        throw Error(kNoRightMessage);
}

ListStatement fittingList(const QSqlDatabase &db, const QString &unitNumber)
{
    return listStatement(
        db, QStringLiteral("*"),
        SqlPart{QStringLiteral("from zf_fjwpb where fjbh = :fjbh"), {{QStringLiteral("fjbh"), unitNumber}}});
}

// Takes the version before the row, for the reason given in loadUnit. `read` must point to a
// RowVersion; it is written even when the row turns out to be gone.
std::optional<QSqlRecord> loadFitting(const QSqlDatabase &db, qint64 iid, RowVersion *read)
{
    *read = readRowVersion(db, EditedRow::Fitting, iid);
    Query q(db, QStringLiteral("select * from zf_fjwpb where iid = :i"), {{QStringLiteral("i"), iid}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.raw().record();
}

void saveFitting(const QSqlDatabase &db, const FittingFields &f, const Operator &op)
{
    using namespace registry::fields;
    if (f.wpmc.isEmpty())
        throw FieldError(QStringLiteral("物品名称不能为空！"), kFittingItem);
    if (f.wpgg.isEmpty())
        throw FieldError(QStringLiteral("物品规格不能为空！"), kFittingSize);
    // The amount is converted from its own text and not recomputed from quantity and price, so an
    // amount typed by hand is stored as typed.
    const double sl = number(f.sl, captionOf(kFittingQuantity), kFittingQuantity);
    const Money dj = amount(f.dj, captionOf(kFittingPrice), kFittingPrice);
    const Money je = amount(f.je, captionOf(kFittingAmount), kFittingAmount);
    // Unit number, item name and size together identify a fitting; the lock, the count and the
    // delete all use this one set.
    const Params key{
        {QStringLiteral("b"), f.fjbh}, {QStringLiteral("m"), f.wpmc}, {QStringLiteral("g"), f.wpgg}};
    retryOnConflict(db, [&] {
        Transaction tx(db);
        requireUnitOfRegion(db, f.fjbh, op);
        lockRows(db, QStringLiteral("zf_fjwpb"), QStringLiteral("fjbh = :b and wpmc = :m and wpgg = :g"), key);
        // An edit replaces the fitting it read, as it read it.
        if (f.read.isRead()) {
            requireUnchanged(db, f.read, EditedRow::Fitting, f.read.key());
            // A copy, because the statements further down take `key` without an :i parameter.
            Params read = key;
            read << Param{QStringLiteral("i"), f.read.key()};
            // The version check looks at the row by iid; this one makes sure that the same row
            // still carries the number, name and size being saved. Without it, the delete below
            // could hit a different fitting from the one that was edited.
            if (scalar(db,
                       QStringLiteral("select count(*) from zf_fjwpb where iid = :i and fjbh = :b and wpmc = :m "
                                      "and wpgg = :g"),
                       read)
                    .toInt() == 0)
                throw Error(kStaleSaveMessage);
        }
        // Saving over a fitting of the same item and size replaces it: that is an edit.
        const bool replaces =
            scalar(
                db,
                QStringLiteral("select count(*) from zf_fjwpb where fjbh = :b and wpmc = :m and wpgg = :g"),
                key)
                .toInt() > 0;
        // Which right is needed depends on what the table holds, so it can be tested only here,
        // after the lock and the count. A throw at this point leaves the table as it was.
        op.require(replaces ? kRightEdit : kRightAdd);
        // For a new fitting this deletes nothing. For a replacement the row is written afresh and
        // the insert names no iid, so code holding the earlier iid has to load the list again.
        exec(db, QStringLiteral("delete from zf_fjwpb where fjbh = :b and wpmc = :m and wpgg = :g"), key);
        exec(db,
             QStringLiteral("insert into zf_fjwpb (fjbh, fjmc, wpmc, wpgg, dw, sl, dj, je, bzsm) "
                            "values (:b, :c, :m, :g, :dw, :sl, :dj, :je, :bz)"),
             {{QStringLiteral("b"), nn(f.fjbh)},
              {QStringLiteral("c"), nn(f.fjmc)},
              {QStringLiteral("m"), f.wpmc},
              {QStringLiteral("g"), f.wpgg},
              {QStringLiteral("dw"), nn(f.dw)},
              {QStringLiteral("sl"), sl},
              {QStringLiteral("dj"), dj.toDb()},
              {QStringLiteral("je"), je.toDb()},
              {QStringLiteral("bz"), nn(f.bzsm)}});
        tx.commit();
    });
}

void deleteFitting(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    op.require(kRightEdit);
    retryOnConflict(db, [&] {
        Transaction tx(db);
        // The unit is looked up from the fitting's row instead of being passed in, so the region
        // check applies to the very row that is deleted.
        const QString unit = scalar(db, QStringLiteral("select fjbh from zf_fjwpb where iid = :i"),
                                    {{QStringLiteral("i"), iid}})
                                 .toString();
        requireUnitOfRegion(db, unit, op);
        exec(db, QStringLiteral("delete from zf_fjwpb where iid = :i"), {{QStringLiteral("i"), iid}});
        tx.commit();
    });
}

QStringList distinctFittingValues(const QSqlDatabase &db, const QString &column)
{
    // A column name cannot be bound as a parameter, so it is chosen from two fixed names: "dw"
    // gives dw, and any other text gives wpmc. The caller's text never enters the SQL.
    const QString c = column == QLatin1String("dw") ? QStringLiteral("dw") : QStringLiteral("wpmc");
    return textColumn(
        db, QStringLiteral("select distinct %1 from zf_fjwpb where %1 is not null order by %1").arg(c));
}

} // namespace tv
