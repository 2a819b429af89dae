/*
 * Reads and writes the value lists, the alarm days and the print settings through SQL on the
 * connection the caller passes in. Typed numbers are checked before anything is written, and a
 * refused one leaves as a FieldError that carries the key of its field. The print settings make a
 * round trip: readPrintSettings hands out the values with a row version, and savePrintSettings
 * takes that version back, compares it under a lock and returns the new one.
 */
#include "parameters.h"

#include "core/admin/data/refusedfields.h"
#include "core/data/db.h"
#include "core/base/error.h"
#include "core/data/logincontext.h"
#include "core/base/settings.h"

namespace tv::admin {

namespace {
// An empty text is stored as an empty text, not as NULL.
QString text(const QString &s)
{
    // Qt binds a null QString as SQL NULL. In addListValue a NULL would also defeat the "not
    // exists" test, because a comparison with NULL is not true even when such a row is there.
    return s.isNull() ? QStringLiteral("") : s;
}
} // namespace

QStringList listNames(const QSqlDatabase &db)
{
    QStringList out;
    Query q(db, QStringLiteral("select distinct fzbz from zf_fjfzszb order by fzbz"));
    q.exec();
    while (q.next())
        out << q.str(0);
    return out;
}

ListStatement listValueList(const QSqlDatabase &db)
{
    return ListStatement{
        db, QStringLiteral("iid, fzbz, fznr"), QStringLiteral("from zf_fjfzszb"), {}, QStringLiteral("iid")};
}

bool addListValue(const QSqlDatabase &db, const QString &list, const QString &value)
{
    const Params p{{QStringLiteral("fzbz"), text(list)}, {QStringLiteral("fznr"), text(value)}};
    try {
        return exec(db,
                    QStringLiteral("insert into zf_fjfzszb (fzbz, fznr) select :fzbz, :fznr where not exists "
                                   "(select 1 from zf_fjfzszb where fznr = :fznr and fzbz = :fzbz)"),
                    p) > 0;
    } catch (const DbError &e) {
        if (e.isUniqueViolation()) // another seat added it meanwhile
            return false;
        throw;
    }
}

void deleteListValue(const QSqlDatabase &db, qint64 iid)
{
    // The caller knows only the iid, so the text is looked up first. The check goes by the value
    // alone, whatever list the row belongs to.
    const QVariant value = scalar(db, QStringLiteral("select fznr from zf_fjfzszb where iid = :iid"),
                                  {{QStringLiteral("iid"), iid}});
    if (value.toString() == kAllRegions)
        throw Error(QStringLiteral("系统默认参数不能删除！"));
    exec(db, QStringLiteral("delete from zf_fjfzszb where iid = :iid"), {{QStringLiteral("iid"), iid}});
}

int parseAdvanceWarningDays(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 5;
    bool ok = false;
    const int days = t.toInt(&ok);
    if (!ok || days < 0 || days > 36500)
        throw FieldError(QStringLiteral("提前天数必须是0或正整数！"), fields::kWarningDays);
    return days;
}

int applyAdvanceWarningDays(const QSqlDatabase &db, int days)
{
    const Engine e = engineOf(db);
    Transaction tx(db);
    // The days are bound negated: with 5 days, addDays gets -5 and yjrq falls five days before
    // dqrq.
    const int let = exec(db,
                         QStringLiteral("update zf_fjb set yjrq = %1 where fjzt = :fjzt")
                             .arg(dialect::addDays(e, QStringLiteral("dqrq"), QStringLiteral(":days"))),
                         {{QStringLiteral("fjzt"), QStringLiteral("已租")}, {QStringLiteral("days"), -days}});
    // This update has no condition, so units that are not let get the new days too. It shares the
    // transaction with the alarm dates, so the two change together.
    exec(db, QStringLiteral("update zf_fjb set bjts = :bjts"), {{QStringLiteral("bjts"), days}});
    tx.commit();
    return let;
}

PrintSettings readPrintSettings(const QSqlDatabase &db)
{
    PrintSettings s;
    // The version is read before the values. If another seat saves in between, the version is the
    // older one and the next save is refused; the other way round, that save would overwrite
    // values this screen did not show.
    s.read = readRowVersion(db, EditedRow::PrintSettings);
    Query q(db, QStringLiteral("select gsmc, gsdh, gsdz, gsqt, zleft from zf_dyszb order by iid"));
    q.exec();
    if (q.next()) {
        s.gsmc = q.str(0);
        s.gsdh = q.str(1);
        s.gsdz = q.str(2);
        s.gsqt = q.str(3);
        s.zleft = q.value(4).isNull() ? QString() : QString::number(q.value(4).toInt());
    }
    return s;
}

RowVersion savePrintSettings(const QSqlDatabase &db, PrintSettings s)
{
    if (s.zleft.trimmed().isEmpty())
        s.zleft = QStringLiteral("2");
    bool ok = false;
    const int left = s.zleft.trimmed().toInt(&ok);
    if (!ok || left < 0)
        throw FieldError(QStringLiteral("打印左边距必须是整数！"), fields::kPrintMargin);
    return retryOnConflict(db, [&] {
        Transaction tx(db);
        // The lock comes before the comparison, so that no other seat can write between the check
        // and the update.
        lockRows(db, QStringLiteral("zf_dyszb"), QStringLiteral("1 = 1"));
        requireUnchanged(db, s.read, EditedRow::PrintSettings);
        const int n = exec(db,
                           QStringLiteral("update zf_dyszb set gsmc = :gsmc, gsdh = :gsdh, gsdz = :gsdz, "
                                          "gsqt = :gsqt, zleft = :zleft"),
                           {{QStringLiteral("gsmc"), text(s.gsmc)},
                            {QStringLiteral("gsdh"), text(s.gsdh)},
                            {QStringLiteral("gsdz"), text(s.gsdz)},
                            {QStringLiteral("gsqt"), text(s.gsqt)},
                            {QStringLiteral("zleft"), left}});
        if (n < 1)
            throw Error(QStringLiteral("打印设置没有保存：数据库中没有打印设置记录！"));
        // Read before the commit, while the rows are still locked, so this is the version of our
        // own write and not of a later one.
        const RowVersion written = readRowVersion(db, EditedRow::PrintSettings);
        tx.commit();
        return written;
    });
}

} // namespace tv::admin
