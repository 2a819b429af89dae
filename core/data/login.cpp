/*
 * Checks a typed user code and password against userk, carries the answer into the login context,
 * and reads or restores function grants in yhqxb. checkOperator leaves the context alone; it
 * changes once the result is passed to recordLoginAttempt. Restoring the administrator's grants
 * tests the operator code first and the stored password second, and writes only after both hold.
 */
#include "core/data/login.h"

#include "core/base/error.h"
#include "core/base/passwords.h"
#include "core/data/db.h"
#include "core/data/schema.h"

namespace tv {

OperatorCheck checkOperator(const QSqlDatabase &db, const QString &code, const QString &password,
                            const PasswordCheck &verify)
{
    OperatorCheck c;
    // User codes are unique without regard to case; the code is looked up the same way.
    Query q(
        db,
        QStringLiteral(
            "select iid, dm, loginuser, pd, userid, qxmc, ssqy from userk where lower(dm) = lower(:tj1)"));
    q.bind(QStringLiteral("tj1"), code.trimmed());
    q.exec();
    // Without a row the result stays at its default, UnknownUser; here and after a wrong password
    // the operator fields stay empty.
    if (!q.next())
        return c;
    bool rehash = false;
    const QString stored = q.str(QStringLiteral("pd"));
    if (!(verify ? verify(stored, password, &rehash) : verifyPassword(stored, password, &rehash))) {
        c.result = OperatorCheck::WrongPassword;
        return c;
    }
    // The new hash has to be made here, where the typed password is at hand and known to match.
    if (rehash)
        exec(db, QStringLiteral("update userk set pd = :pd where iid = :iid"),
             {{QStringLiteral("pd"), hashPassword(password)},
              {QStringLiteral("iid"), q.value(QStringLiteral("iid"))}});
    c.result = OperatorCheck::Succeeded;
    // The stored spelling goes on, not the typed one: " ADMIN" typed for a stored "admin" gives
    // "admin".
    c.dm = q.str(QStringLiteral("dm"));
    c.loginuser = q.str(QStringLiteral("loginuser"));
    c.userid = q.str(QStringLiteral("userid"));
    c.qxmc = q.str(QStringLiteral("qxmc"));
    c.ssqy = q.str(QStringLiteral("ssqy"));
    return c;
}

void recordLoginAttempt(LoginContext &ctx, const OperatorCheck &c)
{
    const bool ok = c.result == OperatorCheck::Succeeded;
    ctx.CurrentUserCode = ok ? c.dm : QString();
    ctx.CurrentUserName = ok ? c.loginuser : QString();
    ctx.CurrentUserId = ok ? c.userid : QString();
    ctx.CurrentUserRights = ok ? c.qxmc : QString();
    ctx.CurrentUserRegion = ok ? c.ssqy : QString();
    ctx.LoginSucceeded = ok;
    // Failures add up; a success leaves the count as it is.
    if (!ok)
        ++ctx.LoginFailureCount;
}

QSet<QString> grantedFunctions(const QSqlDatabase &db, const QString &operatorCode)
{
    QSet<QString> granted;
    // The loginuser column of yhqxb is matched with the operator's code, as restoreAdminAccess
    // writes it ("admin"), not with userk.loginuser.
    Query q(db, QStringLiteral("select funcename from yhqxb where loginuser = :tjq1"));
    q.bind(QStringLiteral("tjq1"), operatorCode);
    q.exec();
    while (q.next())
        granted.insert(q.str(0));
    return granted;
}

QVariant storedAdminPassword(const QSqlDatabase &db)
{
    return scalar(db, QStringLiteral("select pd from userk where lower(dm) = :dm"),
                  {{QStringLiteral("dm"), QStringLiteral("admin")}});
}

void restoreAdminAccess(const QSqlDatabase &db, const QString &operatorCode, const QString &typedPassword)
{
    if (!isAdmin(operatorCode))
        throw Error(kNotAdminMessage);
    const QVariant pd = storedAdminPassword(db);
    // A missing administrator row is refused with the same message as a wrong password.
    if (!pd.isValid() || !verifyPassword(pd.toString(), typedPassword))
        throw Error(QStringLiteral("密码不对！"));
    const QStringList items{QStringLiteral("m_xtwh"), QStringLiteral("s_czygl"), QStringLiteral("s_sqgl")};
    try {
        Transaction tx(db);
        for (const QString &item : items) {
            QString caption;
            for (const schema::MenuEntry &m : schema::menuCatalogue())
                if (m.name == item)
                    caption = m.caption;
            // A grant that already exists is skipped, so running this again adds no second row.
            exec(db,
                 QStringLiteral(
                     "insert into yhqxb (loginuser, funcename, funccname) select :t0, :t1, :t2 "
                     "where not exists (select 1 from yhqxb where loginuser = :t0 and funcename = :t1)"),
                 {{QStringLiteral("t0"), QStringLiteral("admin")},
                  {QStringLiteral("t1"), item},
                  {QStringLiteral("t2"), caption}});
        }
        // Reached only when the statements for all three functions have run without an error.
        tx.commit();
    } catch (const Error &e) {
        throw Error(QStringLiteral("设置失败：") + e.message());
    }
}

} // namespace tv
