/*
 * Selects the unpaid receivable lines and the let units whose alarm date has come, and turns the
 * unpaid lines into payment reminders. The two list functions only assemble a statement and its
 * parameters. unpaidTotal() and reminders() then build their own queries on the conditions of the
 * unpaid list, so a change to those conditions reaches the list, its totals and the messages
 * together. reminders() reads from the main database, while queueReminders() passes its result
 * through a table of the local one, whose rows then supply the name, number and text.
 */
#include "charges/data/reminders.h"

#include <QRegularExpression>

namespace tv::charges {

namespace {
const QString kNo = QStringLiteral("否");
const QString kLet = QStringLiteral("已租");
const QString kOtherFee = QStringLiteral("其它");

// Each statement here that carries limit.condition() gets its parameters through this function, so
// that ssqy is bound only when the limit applies.
Params withRegion(Params ps, const RegionLimit &limit)
{
    if (limit.limited())
        ps.append({QStringLiteral("ssqy"), limit.region});
    return ps;
}
} // namespace

QString chargeName(const QString &fylx, const QString &bzsm)
{
    // The trimming serves only the test for a blank remark; a remark that is used comes back with
    // its spaces. "其它" with a remark of two spaces stays "其它", and any other fee type ignores its
    // remark. The case expression in unpaidReceivables() must follow the same rule.
    return fylx == kOtherFee && !bzsm.trimmed().isEmpty() ? bzsm : fylx;
}

ListStatement unpaidReceivables(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit)
{
    ListStatement q;
    q.db = db;
    // chargeName() as SQL, so that the list sorts and finds by it.
    q.select = QStringLiteral("*, case when fylx = :tv_other and trim(coalesce(bzsm, '')) <> '' "
                              "then bzsm else fylx end as ") +
               kChargeNameColumn;
    // The period test takes year and month together: with today in March 2024, a line of December
    // 2023 is listed although 12 is greater than 3, and one of April 2024 is not.
    q.fromWhere = QStringLiteral("from zf_fjsfmxb where sfsk = :no and ") +
                  dialect::notAfterPeriod(QStringLiteral("nf"), QStringLiteral("yf"), QStringLiteral(":nf"),
                                          QStringLiteral(":yf")) +
                  limit.condition();
    q.params = withRegion({{QStringLiteral("no"), kNo},
                           {QStringLiteral("nf"), today.year()},
                           {QStringLiteral("yf"), today.month()},
                           {QStringLiteral("tv_other"), kOtherFee}},
                          limit);
    return q;
}

Money unpaidTotal(const ListStatement &q, UnpaidAmount amount)
{
    // A column name cannot be bound as a parameter, so it is chosen from two fixed names. The sum
    // passes over null amounts, and the coalesce turns the null sum of an empty list into 0.
    const QString column = amount == UnpaidAmount::Owed ? QStringLiteral("wsje") : QStringLiteral("ysfje");
    return Money::fromDb(scalar(
        q.db, QStringLiteral("select coalesce(sum(%1),0) as expr1001 ").arg(column) + q.fromWhere, q.params));
}

ListStatement rentAlarms(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit)
{
    ListStatement q;
    q.db = db;
    // A unit is due on the alarm date itself, not just after it. One without an alarm date never
    // meets the comparison and is not listed.
    q.fromWhere = QStringLiteral("from zf_fjb where fjzt = :fjzt and yjrq <= :today") + limit.condition();
    q.params = withRegion({{QStringLiteral("fjzt"), kLet}, {QStringLiteral("today"), today}}, limit);
    return q;
}

QList<Recipient> rentAlarmRecipients(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit,
                                     int count)
{
    // The left join keeps a unit whose tenant id has no register row, so the result still follows
    // the alarm list unit by unit. Ordering by iid after fjbh settles which of two units with the
    // same number comes first, and a negative count is raised to 0, which returns nobody.
    Query q(db,
            QStringLiteral("select u.fkxm, t.sjhm from zf_fjb u left join zf_fkxxb t on t.iid = u.fkiid "
                           "where u.fjzt = :fjzt and u.yjrq <= :today") +
                limit.condition(QStringLiteral("u.ssqy")) +
                QStringLiteral(" order by u.fjbh, u.iid limit :tv_limit"),
            withRegion({{QStringLiteral("fjzt"), kLet},
                        {QStringLiteral("today"), today},
                        {QStringLiteral("tv_limit"), qMax(0, count)}},
                       limit));
    q.exec();
    QList<Recipient> out;
    while (q.next())
        out.append(Recipient{q.str(0), q.str(1).trimmed()});
    return out;
}

QString amountText(Money amount)
{
    return amount.toString();
}

QString oneReminderText(Money amount, const QString &signature)
{
    return QStringLiteral("您好，您有:") + amountText(amount) + QStringLiteral("元金额没有缴纳，请及时缴费！") +
           signature;
}

QString allReminderText(const QString &name, Money amount, const QString &signature)
{
    return QStringLiteral("您好:") + name + QStringLiteral(" 您有:") + amountText(amount) +
           QStringLiteral("元金额没有缴纳，请及时缴费！") + signature;
}

QList<Reminder> reminders(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit,
                          const QString &signature, const QString &htbh, bool oneRecordText)
{
    const ListStatement lines = unpaidReceivables(db, today, limit);
    QString fromWhere = lines.fromWhere;
    Params ps = lines.params;
    // A null htbh means every contract. An empty string that is not null does filter, and finds
    // only lines with an empty contract number.
    if (!htbh.isNull()) {
        fromWhere += QStringLiteral(" and htbh = :htbh");
        ps.append({QStringLiteral("htbh"), htbh});
    }
    // What each contract's listed lines owe, with the contract's tenant.
    Query q(db,
            QStringLiteral("select s.htbh, h.khxm, h.khbh, s.amount from (select htbh, "
                           "coalesce(sum(coalesce(wsje, ysfje)),0) as amount ") +
                fromWhere +
                QStringLiteral(" group by htbh) s left join zf_htb h on h.htbh = s.htbh order by s.htbh"),
            ps);
    // Lines are summed per contract before the join, so a contract missing from zf_htb still gets
    // a reminder, with an empty name. Of two lines, one with wsje 200 and one with no wsje but
    // ysfje 500, the amount is 700.
    q.exec();
    QList<Reminder> out;
    // Runs parallel to `out`: each row adds one entry to both, and the contact loop pairs them by
    // index. A khbh that is not a number is stored as 0, for which tenantContact() returns an
    // empty contact.
    QList<qint64> tenants;
    while (q.next()) {
        Reminder r;
        r.htbh = q.str(0);
        r.name = q.str(1);
        bool ok = false;
        const qint64 tenant = q.str(2).trimmed().toLongLong(&ok);
        tenants << (ok ? tenant : 0);
        r.amount = Money::fromDb(q.value(3));
        r.text = oneRecordText ? oneReminderText(r.amount, signature)
                               : allReminderText(r.name, r.amount, signature);
        out.append(r);
    }
    // The contacts once the list is read (one statement at a time on the connection).
    for (int i = 0; i < out.size(); ++i)
        out[i].mobile = tenantContact(db, tenants[i]).mobile;
    return out;
}

QList<Reminder> queueReminders(const QSqlDatabase &local, const QList<Reminder> &list)
{
    // Emptying and filling commit together; the rows are read back after the commit.
    Transaction tx(local);
    exec(local, QStringLiteral("delete from x_dxb"));
    for (const Reminder &r : list)
        exec(local, QStringLiteral("insert into x_dxb (fkxm, sjhm, dxnr, strje) values (:n, :m, :t, '')"),
             {{QStringLiteral("n"), r.name}, {QStringLiteral("m"), r.mobile}, {QStringLiteral("t"), r.text}});
    tx.commit();
    QList<Reminder> out;
    Query q(local, QStringLiteral("select fkxm, sjhm, dxnr from x_dxb order by iid"));
    q.exec();
    for (int i = 0; q.next(); ++i) {
        // x_dxb gets neither the contract number nor the amount, so these come from the list entry
        // at the same position. That holds as long as iid rises in the order of the inserts.
        Reminder r = i < list.size() ? list.at(i) : Reminder{};
        r.name = q.str(0);
        r.mobile = q.str(1);
        r.text = q.str(2);
        out.append(r);
    }
    return out;
}

bool isReminderMobile(const QString &mobile)
{
    // Nothing is trimmed here, so a number with a leading space fails; tenantContact() and
    // rentAlarmRecipients() trim theirs beforehand.
    static const QRegularExpression re(QStringLiteral("^[0-9]{11}$"));
    return re.match(mobile).hasMatch();
}

Contact tenantContact(const QSqlDatabase &db, qint64 tenantId)
{
    Contact c;
    // No query is made for an id of 0 or less; the result is the same empty contact as for an id
    // without a row.
    if (tenantId <= 0)
        return c;
    Query q(db, QStringLiteral("select dhhm, sjhm from zf_fkxxb where iid = :iid"),
            {{QStringLiteral("iid"), tenantId}});
    q.exec();
    if (q.next()) {
        c.phone = q.str(0).trimmed();
        c.mobile = q.str(1).trimmed();
    }
    return c;
}

bool entryGranted(const QSqlDatabase &db, const QString &userCode, const QString &item)
{
    // A blank user code is refused before the query, so a row of yhqxb with an empty loginuser
    // grants nothing.
    if (userCode.trimmed().isEmpty())
        return false;
    return scalar(db,
                  QStringLiteral(
                      "select count(*) as expr1001 from yhqxb where loginuser = :u and funcename = :f"),
                  {{QStringLiteral("u"), userCode}, {QStringLiteral("f"), item}})
               .toInt() > 0;
}

QString sendReport(const SendCounts &c)
{
    // Cancelling changes only the opening words; the counts reached so far are reported either
    // way.
    QString text = c.cancelled ? QStringLiteral("短信发送已取消！") : QStringLiteral("短信发送完成！");
    return text + QStringLiteral("发送成功%1条，发送失败%2条，跳过%3条（没有11位手机号码）。")
                      .arg(c.sent)
                      .arg(c.failed)
                      .arg(c.skipped);
}

} // namespace tv::charges
