/*
 * Lists, saves and deletes the inspection records in zf_xjb, which are matched by year, month and
 * unit. A save validates the typed texts, asks before replacing other records of the same unit and
 * month, then locks the rows and repeats the decisive checks, because the answer was given while
 * nothing was held. The yearly purge works alike: inspectionsOfYear counts, purgeQuestion states
 * the count, and purgeInspections deletes only if that count still holds. A region limit narrows
 * the lists and the purge, and makes single-record changes fail for foreign regions.
 */
#include "queries/data/inspections.h"

#include "core/base/error.h"
#include "core/base/values.h"

namespace tv::queries {

namespace {


// Shared by the list and the reminders, so both give the same columns. bzsm and djh are read here
// but are not among the values saveInspection writes.
const QString kAllColumns =
    QStringLiteral("iid, nf, yf, fjbh, fjmc, fkxm, fkdh, zd1, zd2, zd3, zd4, zd5, zd6, "
                   "zd7, zd8, zd9, xjrq, nextrq, xjy, sfxj, bzsm, djh, ssqy");

// Surrounding blanks are accepted; an empty text, "3.5" or "3月" is refused. There is no range
// check, so a caller that needs one adds it, as saveInspection does for the month.
int wholeNumber(const QString &text, const QString &caption, const QString &field)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1不是正确的数字！").arg(caption), field);
    return v;
}

QDate requiredDate(const QString &text, const QString &caption, const QString &field)
{
    bool ok = false;
    const QDate d = parseDate(text.trimmed(), &ok);
    // Both tests are needed for a required field: a null date must be refused even if the parser
    // reports success.
    if (!ok || !d.isValid())
        throw FieldError(QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(caption), field);
    return d;
}

// The records of one unit and month apart from the one being edited. A new record passes 0. The
// order by iid matters: saveInspection reuses the first one returned.
QList<qint64> recordsOf(const QSqlDatabase &db, int nf, int yf, const QString &fjbh, qint64 exceptIid)
{
    Query q(db,
            QStringLiteral(
                "select iid, ssqy from zf_xjb where nf = :nf and yf = :yf and fjbh = :fjbh and iid <> :iid "
                "order by iid"),
            {{QStringLiteral("nf"), nf},
             {QStringLiteral("yf"), yf},
             {QStringLiteral("fjbh"), fjbh},
             {QStringLiteral("iid"), exceptIid}});
    q.exec();
    QList<qint64> out;
    while (q.next())
        out << q.toLongLong(QStringLiteral("iid"));
    return out;
}

// A region-limited operator works on the units and records of the own region only.
void requireRegion(const QSqlDatabase &db, const QString &fjbh, const QString &recordRegion, qint64 iid,
                   const RegionLimit &limit)
{
    if (!limit.limited())
        return;
    // Up to three regions must pass: the one about to be stored, the unit's own, and the one the
    // edited record has now. The last stops an operator from pulling a foreign record over by
    // typing the own region.
    if (!limit.allows(recordRegion))
        throw Error(kNoRightMessage);
    const QVariant unitRegion = scalar(db, QStringLiteral("select ssqy from zf_fjb where fjbh = :fjbh"),
                                       {{QStringLiteral("fjbh"), fjbh}});
    // A unit number without a row in zf_fjb has no region to compare, so this test is passed over.
    if (unitRegion.isValid() && !limit.allows(unitRegion.toString()))
        throw Error(kNoRightMessage);
    if (iid != 0) {
        const QVariant stored = scalar(db, QStringLiteral("select ssqy from zf_xjb where iid = :iid"),
                                       {{QStringLiteral("iid"), iid}});
        if (stored.isValid() && !limit.allows(stored.toString()))
            throw Error(kNoRightMessage);
    }
}

} // namespace

ListStatement inspectionList(const QSqlDatabase &db, const InspectionFilter &f, const RegionLimit &limit)
{
    QStringList conds;
    Params ps;
    if (!f.unit.isEmpty()) {
        // One bound value serves both comparisons, and the brackets keep the "or" from swallowing
        // the conditions joined after it.
        conds << QStringLiteral("(%1 or %2)")
                     .arg(dialect::like(QStringLiteral("fjbh"), QStringLiteral("p")),
                          dialect::like(QStringLiteral("fjmc"), QStringLiteral("p")));
        ps << Param{QStringLiteral("p"), dialect::prefixPattern(f.unit)};
    }
    if (!f.year.trimmed().isEmpty()) {
        conds << QStringLiteral("nf = :nf");
        ps << Param{QStringLiteral("nf"),
                    wholeNumber(f.year, QStringLiteral("安全巡检年份"), QStringLiteral("nf"))};
    }
    // The month box has a choice for "any" besides being empty; the year box is only tested for
    // empty.
    if (!f.month.trimmed().isEmpty() && f.month != kAnyChoice) {
        conds << QStringLiteral("yf = :yf");
        ps << Param{QStringLiteral("yf"),
                    wholeNumber(f.month, QStringLiteral("安全巡检月份"), QStringLiteral("yf"))};
    }
    if (!f.done.isEmpty() && f.done != kAnyChoice) {
        conds << QStringLiteral("sfxj = :sfxj");
        ps << Param{QStringLiteral("sfxj"), f.done};
    }
    // For a limited operator the region box is ignored, so the choice on the screen cannot widen
    // the result.
    const QString region = limit.limited() ? limit.region : f.region;
    if (!region.isEmpty() && region != kAllRegions) {
        conds << QStringLiteral("ssqy = :ssqy");
        ps << Param{QStringLiteral("ssqy"), region};
    }
    return {
        db, kAllColumns,
        QStringLiteral("from zf_xjb") +
            (conds.isEmpty() ? QString() : QStringLiteral(" where ") + conds.join(QStringLiteral(" and "))),
        ps};
}

// Records not yet inspected, up to and including the current month. Only year and month are
// compared: on 2024-03-15 the bound values are 2024 and 3, and the day plays no part.
ListStatement inspectionReminders(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit)
{
    Params ps{{QStringLiteral("sfxj"), kNo},
              {QStringLiteral("nf"), today.year()},
              {QStringLiteral("yf"), today.month()}};
    // Bound only when limited, matching limit.condition(), which is appended below without an
    // "and" of its own here and so has to bring it along.
    if (limit.limited())
        ps << Param{QStringLiteral("ssqy"), limit.region};
    return {db, kAllColumns,
            QStringLiteral("from zf_xjb where sfxj = :sfxj and ") +
                dialect::notAfterPeriod(QStringLiteral("nf"), QStringLiteral("yf"), QStringLiteral(":nf"),
                                        QStringLiteral(":yf")) +
                limit.condition(),
            ps};
}

// Proposes the date one calendar month later. Qt falls back to the month's last day where needed:
// 2024-01-31 gives 2024-02-29. A text that is no date gives an empty text, not an error.
QString nextInspectionDate(const QString &inspectionDate)
{
    bool ok = false;
    const QDate d = parseDate(inspectionDate.trimmed(), &ok);
    if (!ok || !d.isValid())
        return QString();
    return formatDate(d.addMonths(1));
}

// The version is read before the record. If another seat saves in between, the version is the
// older of the two, and the later save is refused instead of overwriting unseen values. `read`
// must not be null; a record that is gone gives nullopt.
std::optional<QSqlRecord> loadInspection(const QSqlDatabase &db, qint64 iid, RowVersion *read)
{
    *read = readRowVersion(db, EditedRow::Inspection, iid);
    Query q(db, QStringLiteral("select * from zf_xjb where iid = :iid"), {{QStringLiteral("iid"), iid}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.raw().record();
}

// An iid of 0 adds a record, another value edits that one. Cancelled comes back only from the
// replace question, before anything is written; other refusals are thrown.
InspectionSaved saveInspection(const QSqlDatabase &db, const InspectionInput &in, qint64 iid, const Operator &op,
                               const std::function<bool()> &confirmReplace)
{
    // The order of the entries decides which empty field is reported first.
    const QList<std::pair<QString, std::pair<QString, QString>>> required = {
        {in.nf, {QStringLiteral("年份不能为空！"), QStringLiteral("nf")}},
        {in.yf, {QStringLiteral("月份不能为空！"), QStringLiteral("yf")}},
        {in.fjbh, {QStringLiteral("房屋编号不能为空！"), QStringLiteral("fjbh")}},
        {in.xjrq, {QStringLiteral("巡检日期不能为空！"), QStringLiteral("xjrq")}},
        {in.nextrq, {QStringLiteral("下次安全巡检日期不能为空！"), QStringLiteral("nextrq")}},
        {in.sfxj, {QStringLiteral("是否已巡检不能为空！"), QStringLiteral("sfxj")}}};
    for (const auto &r : required)
        if (r.first.trimmed().isEmpty())
            throw FieldError(r.second.first, r.second.second);
    const int nf = wholeNumber(in.nf, QStringLiteral("年份"), QStringLiteral("nf"));
    const int yf = wholeNumber(in.yf, QStringLiteral("月份"), QStringLiteral("yf"));
    if (yf < 1 || yf > 12)
        throw FieldError(QStringLiteral("月份应为1到12！"), QStringLiteral("yf"));
    const QDate xjrq = requiredDate(in.xjrq, QStringLiteral("巡检日期"), QStringLiteral("xjrq"));
    const QDate nextrq = requiredDate(in.nextrq, QStringLiteral("下次安全巡检日期"), QStringLiteral("nextrq"));
    const QString fjbh = in.fjbh.trimmed();
    const QString ssqy = in.ssqy.trimmed();
    // Checked after the typed values, so an operator without the right still sees input errors
    // first.
    op.require(iid != 0 ? kRightEdit : kRightAdd);
    requireRegion(db, fjbh, ssqy, iid, op.limit());

    // Asked before the transaction: nothing is held while the operator thinks.
    const QList<qint64> before = recordsOf(db, nf, yf, fjbh, iid);
    // Saving over stored records changes or removes them, so even an add needs the edit right
    // here. Without a callback the answer counts as no.
    if (!before.isEmpty()) {
        op.require(kRightEdit);
        if (!confirmReplace || !confirmReplace())
            return InspectionSaved::Cancelled;
    }

    // Holds what update and insert have in common; the iid is added to a copy for the update
    // alone, as the insert has no such placeholder.
    Params p{{QStringLiteral("nf"), nf},        {QStringLiteral("yf"), yf},
             {QStringLiteral("fjbh"), fjbh},    {QStringLiteral("fjmc"), in.fjmc},
             {QStringLiteral("fkxm"), in.fkxm}, {QStringLiteral("fkdh"), in.fkdh},
             {QStringLiteral("xjrq"), xjrq},    {QStringLiteral("nextrq"), nextrq},
             {QStringLiteral("xjy"), in.xjy},   {QStringLiteral("sfxj"), in.sfxj},
             {QStringLiteral("ssqy"), ssqy}};
    // findings[0] to findings[8] fill zd1 to zd9.
    for (int i = 0; i < 9; ++i)
        p << Param{QStringLiteral("zd%1").arg(i + 1), in.findings[size_t(i)]};
    const QString sets =
        QStringLiteral("nf = :nf, yf = :yf, fjbh = :fjbh, fjmc = :fjmc, fkxm = :fkxm, fkdh = :fkdh, "
                       "zd1 = :zd1, zd2 = :zd2, zd3 = :zd3, zd4 = :zd4, zd5 = :zd5, zd6 = :zd6, "
                       "zd7 = :zd7, zd8 = :zd8, zd9 = :zd9, xjrq = :xjrq, nextrq = :nextrq, "
                       "xjy = :xjy, sfxj = :sfxj, ssqy = :ssqy");
    // `before` stays outside, so a repeated run still compares with the records the operator was
    // asked about, not with a fresh reading.
    return retryOnConflict(db, [&] {
        Transaction tr(db);
        // The edited record and those of the unit's month, then what decides the save.
        lockRows(db, QStringLiteral("zf_xjb"),
                 QStringLiteral("iid = :iid or (nf = :nf and yf = :yf and fjbh = :fjbh)"),
                 {{QStringLiteral("iid"), iid},
                  {QStringLiteral("nf"), nf},
                  {QStringLiteral("yf"), yf},
                  {QStringLiteral("fjbh"), fjbh}});
        // Repeated under the lock, since the unit's or the record's region may have changed while
        // the question was open.
        requireRegion(db, fjbh, ssqy, iid, op.limit());
        // in.read is the version taken when the record was loaded; an added record has none to
        // compare.
        if (iid != 0)
            requireUnchanged(db, in.read, EditedRow::Inspection, iid);
        const QList<qint64> others = recordsOf(db, nf, yf, fjbh, iid);
        // Only newcomers stop the save: with 7 confirmed, finding 7 and 9 is refused, while
        // finding none is fine, as nothing unseen would be lost.
        for (qint64 other : others)
            if (!before.contains(other))
                throw Error(QStringLiteral("这套房屋该月的巡检记录刚被其他操作员保存，请重新保存！"));
        // An edited record keeps its place; an added one takes the place of the stored record of
        // that unit and month, so its contract number and remark stay.
        qint64 target = iid;
        // Adding with 4 and 9 stored updates 4 and deletes 9. Editing 5 with the same two stored
        // keeps 5 and deletes both.
        QList<qint64> drop = others;
        if (target == 0 && !others.isEmpty())
            target = drop.takeFirst();
        for (qint64 other : drop)
            exec(db, QStringLiteral("delete from zf_xjb where iid = :iid"), {{QStringLiteral("iid"), other}});
        // Also the result of an add that took over a stored record; Added is reported only for a
        // real insert.
        InspectionSaved result = InspectionSaved::Changed;
        if (target != 0) {
            Params withId = p;
            withId << Param{QStringLiteral("iid"), target};
            // No row updated means the target is gone. The throw leaves before the commit, so the
            // deletions above are not committed either.
            if (exec(db, QStringLiteral("update zf_xjb set ") + sets + QStringLiteral(" where iid = :iid"),
                     withId) == 0)
                throw Error(QStringLiteral("这条巡检记录已被删除！"));
        } else {
            exec(db,
                 QStringLiteral(
                     "insert into zf_xjb (nf, yf, fjbh, fjmc, fkxm, fkdh, zd1, zd2, zd3, zd4, zd5, zd6, zd7, "
                     "zd8, zd9, xjrq, nextrq, xjy, sfxj, ssqy) values (:nf, :yf, :fjbh, :fjmc, :fkxm, :fkdh, "
                     ":zd1, :zd2, :zd3, :zd4, :zd5, :zd6, :zd7, :zd8, :zd9, :xjrq, :nextrq, :xjy, :sfxj, "
                     ":ssqy)"),
                 p);
            result = InspectionSaved::Added;
        }
        tr.commit();
        return result;
    });
}

void deleteInspection(const QSqlDatabase &db, qint64 iid, const Operator &op)
{
    op.require(kRightEdit);
    const Params ps{{QStringLiteral("iid"), iid}};
    retryOnConflict(db, [&] {
        Transaction tr(db);
        lockRows(db, QStringLiteral("zf_xjb"), QStringLiteral("iid = :iid"), ps);
        const QVariant region = scalar(db, QStringLiteral("select ssqy from zf_xjb where iid = :iid"), ps);
        // A record that no longer exists has no region to check; the delete then affects nothing
        // and the call ends quietly.
        if (region.isValid() && !op.limit().allows(region.toString()))
            throw Error(kNoRightMessage);
        exec(db, QStringLiteral("delete from zf_xjb where iid = :iid"), ps);
        tr.commit();
    });
}

// Used for the question and again for the recount in purgeInspections, so both numbers follow the
// same rule. For a limited operator only the own region's records count.
InspectionYear inspectionsOfYear(const QSqlDatabase &db, int year, const RegionLimit &limit)
{
    Params ps{{QStringLiteral("nf"), year}};
    if (limit.limited())
        ps << Param{QStringLiteral("ssqy"), limit.region};
    return {year, scalar(db, QStringLiteral("select count(*) from zf_xjb where nf = :nf") + limit.condition(), ps)
                      .toInt()};
}

// The same `shown` should go on to purgeInspections, which holds the deletion to the year and
// count named here: 2021 and 35 must still be 35 then.
QString purgeQuestion(const InspectionYear &shown)
{
    return QStringLiteral("将删除%1年的安全巡检记录共%2条，您确定要删除吗？").arg(shown.year).arg(shown.records);
}

int purgeInspections(const QSqlDatabase &db, const InspectionYear &shown, const Operator &op)
{
    op.require(kRightEdit);
    const RegionLimit limit = op.limit();
    Params ps{{QStringLiteral("nf"), shown.year}};
    if (limit.limited())
        ps << Param{QStringLiteral("ssqy"), limit.region};
    // One condition for the lock and the delete, built like the one inspectionsOfYear counts with;
    // if they drifted apart, the comparison of counts would lose its meaning.
    const QString where = QStringLiteral("nf = :nf") + limit.condition();
    return retryOnConflict(db, [&] {
        Transaction tr(db);
        lockRows(db, QStringLiteral("zf_xjb"), where, ps);
        // Compares under the lock what the operator was told with what is stored now.
        requireAsStated(shown, inspectionsOfYear(db, shown.year, limit));
        const int n = exec(db, QStringLiteral("delete from zf_xjb where ") + where, ps);
        // A record another seat added after the lock is not deleted unseen.
        if (n != shown.records)
            throw Error(kStatedChangedMessage);
        tr.commit();
        return n;
    });
}

// Reads the year with the same caption and field name as the list's filter, so a bad year gives
// the same refusal in both places.
int inspectionYear(const QString &text)
{
    return wholeNumber(text, QStringLiteral("安全巡检年份"), QStringLiteral("nf"));
}

QStringList inspectorNames(const QSqlDatabase &db)
{
    return textColumn(db, QStringLiteral("select xm from zf_ywyb order by xm"));
}

} // namespace tv::queries
