/*
 * Reads stored lines and contracts, locks documents and converts dialog text for the actions of
 * the charge store. A save uses it twice: checkChargeSave reads the line without a lock to check
 * and ask, then lockDocuments runs inside the transaction and readLine fetches the line again, so
 * that its version can be compared with the one the dialog read. The converters refuse bad text
 * with an error that carries the field's name.
 */
#include "billing/data/chargelines.h"

#include "core/base/error.h"
#include "core/base/values.h"

#include <QSqlRecord>

namespace tv::billing {

// Takes no lock and does not throw for a missing number: callers must test found. If several rows
// share the number, the one with the lowest iid is used.
StoredLine readLine(const QSqlDatabase &db, const QString &zdlsh)
{
    StoredLine l;
    Query q(db, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z order by iid"),
            {{QStringLiteral("z"), zdlsh}});
    q.exec();
    if (!q.next())
        return l;
    l.found = true;
    l.zdlsh = q.str(QStringLiteral("zdlsh"));
    l.htbh = q.str(QStringLiteral("htbh"));
    l.fylx = q.str(QStringLiteral("fylx"));
    l.sfsk = q.str(QStringLiteral("sfsk"));
    l.ssqy = q.str(QStringLiteral("ssqy"));
    l.fkxm = q.str(QStringLiteral("fkxm"));
    l.sjhm = q.str(QStringLiteral("sjhm"));
    l.zqyf = q.str(QStringLiteral("zqyf"));
    l.sgdh = q.str(QStringLiteral("sgdh"));
    l.bzsm = q.str(QStringLiteral("bzsm"));
    l.nf = q.toInt(QStringLiteral("nf"));
    l.yf = q.toInt(QStringLiteral("yf"));
    l.ksrq = q.date(QStringLiteral("ksrq"));
    l.jsrq = q.date(QStringLiteral("jsrq"));
    l.jzrq = q.date(QStringLiteral("jzrq"));
    l.ysfje = Money::fromDb(q.value(QStringLiteral("ysfje")));
    l.ssje = Money::fromDb(q.value(QStringLiteral("ssje")));
    l.wsje = Money::fromDb(q.value(QStringLiteral("wsje")));
    l.wtyjje = Money::fromDb(q.value(QStringLiteral("wtyjje")));
    l.ytyjje = Money::fromDb(q.value(QStringLiteral("ytyjje")));
    l.syfs = q.toDouble(QStringLiteral("syfs"));
    l.sl = q.toDouble(QStringLiteral("sl"));
    l.dj = q.toDouble(QStringLiteral("dj"));
    l.fkiid = q.toLongLong(QStringLiteral("fkiid"));
    l.scdbsl = q.toDouble(QStringLiteral("scdbsl"));
    l.bcdbsl = q.toDouble(QStringLiteral("bcdbsl"));
    // An empty multiplier counts as 1, so that it leaves the usage unchanged; a stored 0 stays 0.
    l.bl = q.raw().value(QStringLiteral("bl")).isNull() ? 1.0 : q.toDouble(QStringLiteral("bl"));
    l.version = lineVersion(q.raw().record());
    return l;
}

bool isRefundLine(const QSqlDatabase &db, const QString &zdlsh)
{
    // A refund line is known by its own number standing as yjbh in zf_yjtkb.
    return scalar(db, QStringLiteral("select count(*) from zf_yjtkb where yjbh = :z"),
                  {{QStringLiteral("z"), zdlsh}})
               .toInt() > 0;
}

StoredLine requireLine(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh)
{
    StoredLine l = readLine(db, zdlsh);
    // A line that now has another kind's fee type is refused with the same message as a missing
    // one.
    if (!l.found || !isFeeOf(kind, l.fylx))
        throw Error(kLineGoneMessage);
    return l;
}

void lockDocuments(const QSqlDatabase &db, const QStringList &numbers)
{
    QStringList names;
    Params ps;
    for (int i = 0; i < numbers.size(); ++i) {
        // Each number gets its own bound placeholder: two numbers give "zdlsh in (:z0,:z1)".
        names << QStringLiteral(":z%1").arg(i);
        ps.append({QStringLiteral("z%1").arg(i), numbers[i]});
    }
    const QString where = QStringLiteral("zdlsh in (%1)").arg(names.join(QLatin1Char(',')));
    // Two transactions taking these tables in opposite orders could each wait for the other, so
    // keep this order.
    lockRows(db, QStringLiteral("zf_fjsfmxb"), where, ps);
    lockRows(db, QStringLiteral("zf_fjsfhzb"), where, ps);
}

bool ask(const Confirm &confirm, const QString &question)
{
    return confirm && confirm(question);
}

double amountOf(const QString &text, const QString &caption, const QString &field)
{
    return decimalOf(text, caption, QStringLiteral("%1不是有效的数字！").arg(caption), field);
}

Money moneyOf(const QString &text, const QString &caption, const QString &field)
{
    // The tv:: is needed: unqualified, the name would find the three-argument amountOf above,
    // which returns a double.
    return tv::amountOf(text, caption, QStringLiteral("%1不是有效的数字！").arg(caption), field);
}

QDate dateOf(const QString &text, const QString &caption, const QString &field)
{
    bool ok = false;
    const QDate d = parseDate(text, &ok);
    // The flag decides, not the date itself, so callers that need a real date still test
    // isValid(), as movesUnits does.
    if (!ok)
        throw FieldError(QStringLiteral("%1不是有效的日期（yyyy-MM-dd）！").arg(caption), field);
    return d;
}

qint64 integerOf(const QString &text, const QString &caption, const QString &field)
{
    const QString t = text.trimmed();
    // Empty text gives 0 instead of a refusal, so checkForm requires year and month beforehand. "
    // 12 " gives 12, while "1.5" or a number beyond 64 bits is refused.
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        throw FieldError(QStringLiteral("%1不是有效的整数！").arg(caption), field);
    return v;
}

Contract readContract(const QSqlDatabase &db, const QString &htbh)
{
    Contract c;
    Query q(db, QStringLiteral("select dgfjbh, ssqy, khbh from zf_htb where htbh = :h"),
            {{QStringLiteral("h"), htbh}});
    q.exec();
    if (q.next()) {
        c.dgfjbh = q.str(QStringLiteral("dgfjbh"));
        c.ssqy = q.str(QStringLiteral("ssqy"));
        bool ok = false;
        // khbh is read as text, and anything that is not a whole number becomes 0, the same value
        // as for a contract that is not found.
        c.khbh = q.str(QStringLiteral("khbh")).trimmed().toLongLong(&ok);
        if (!ok)
            c.khbh = 0;
    }
    Query u(db, QStringLiteral("select fjbh, fjmc from zf_htfjbr where htbh = :h order by iid"),
            {{QStringLiteral("h"), htbh}});
    u.exec();
    // Just the unit with the lowest iid is taken; without units fjbh and fjmc stay empty.
    if (u.next()) {
        c.fjbh = u.str(QStringLiteral("fjbh"));
        c.fjmc = u.str(QStringLiteral("fjmc"));
    }
    return c;
}

} // namespace tv::billing
