/*
 * Reads the menu catalogue from fcd and scd and writes the operators' grants to yhqxb. The
 * granting functions look up names and captions in the catalogue and commit only at their end;
 * single grants go through grantOne, while grantAll copies the catalogue with two inserts. The
 * revoking functions refuse the administrator and then run one delete. Each of these writers first
 * passes the user code through checkedUser and works with the trimmed result.
 */
#include "rights.h"

#include "core/data/db.h"
#include "core/base/error.h"
#include "core/data/logincontext.h"

namespace tv::admin {

namespace {

// Returns the trimmed code for the caller to use in its statements: " 01 " and "01" must address
// the same rows of yhqxb.
QString checkedUser(const QString &user)
{
    const QString u = user.trimmed();
    if (u.isEmpty())
        throw Error(QStringLiteral("代号不能为空！"));
    return u;
}

void checkRevocable(const QString &user)
{
    if (isAdmin(user))
        throw Error(QStringLiteral("超级用户不能修改!"));
}

// One grant: the operator's row for the component is replaced.
void grantOne(const QSqlDatabase &db, const QString &user, const QString &name, const QString &caption)
{
    // Deleting first makes a repeated grant harmless: the operator keeps one row for the
    // component, and its caption is brought up to the catalogue's.
    exec(db, QStringLiteral("delete from yhqxb where funcename = :fdde and loginuser = :user"),
         {{QStringLiteral("fdde"), name}, {QStringLiteral("user"), user}});
    exec(db, QStringLiteral("insert into yhqxb (loginuser, funcename, funccname) values (:t0, :t1, :t2)"),
         {{QStringLiteral("t0"), user}, {QStringLiteral("t1"), name}, {QStringLiteral("t2"), caption}});
}

MenuItem topMenu(const QSqlDatabase &db, const QString &name)
{
    Query q(db, QStringLiteral("select ownerename, ownercname from fcd where ownerename = :n order by iid"),
            {{QStringLiteral("n"), name}});
    q.exec();
    if (!q.next())
        throw Error(QStringLiteral("没有选择权限等级，操作无效!"));
    // A top menu is its own owner, so ownerename fills both owner and name.
    return {q.str(0), q.str(0), q.str(1)};
}

} // namespace

QList<MenuItem> topMenus(const QSqlDatabase &db)
{
    QList<MenuItem> out;
    Query q(db, QStringLiteral("select ownerename, ownercname from fcd order by iid"));
    q.exec();
    while (q.next())
        out.append({q.str(0), q.str(0), q.str(1)});
    return out;
}

QList<MenuItem> functionsOf(const QSqlDatabase &db, const QString &top)
{
    QList<MenuItem> out;
    Query q(
        db,
        QStringLiteral("select ownerename, funcename, funccname from scd where ownerename = :o order by iid"),
        {{QStringLiteral("o"), top}});
    q.exec();
    while (q.next())
        out.append({q.str(0), q.str(1), q.str(2)});
    return out;
}

QList<Grant> grantsOf(const QSqlDatabase &db, const QString &user)
{
    QList<Grant> out;
    Query q(db,
            QStringLiteral("select iid, funcename, funccname from yhqxb where loginuser = :tj order by iid"),
            {{QStringLiteral("tj"), user.trimmed()}});
    q.exec();
    while (q.next())
        out.append({q.value(0).toLongLong(), q.str(1), q.str(2)});
    return out;
}

QString operatorName(const QSqlDatabase &db, const QString &code)
{
    return scalar(db, QStringLiteral("select loginuser from userk where dm = :dm order by iid"),
                  {{QStringLiteral("dm"), code.trimmed()}})
        .toString();
}

void grantTopMenu(const QSqlDatabase &db, const QString &user, const QString &top)
{
    const QString u = checkedUser(user);
    Transaction tx(db);
    // topMenu throws for a name that fcd does not hold, and it does so before the first row is
    // written. The menu itself is granted along with its functions.
    const MenuItem m = topMenu(db, top);
    grantOne(db, u, m.name, m.caption);
    for (const MenuItem &f : functionsOf(db, top))
        grantOne(db, u, f.name, f.caption);
    tx.commit();
}

void grantFunction(const QSqlDatabase &db, const QString &user, const QString &top, const QString &function)
{
    const QString u = checkedUser(user);
    Transaction tx(db);
    const MenuItem m = topMenu(db, top);
    // The function is looked up under this top menu, so a function that belongs to another menu is
    // refused, and again before anything is written.
    Query q(db,
            QStringLiteral("select funccname from scd where ownerename = :o and funcename = :f order by iid"),
            {{QStringLiteral("o"), top}, {QStringLiteral("f"), function}});
    q.exec();
    if (!q.next())
        throw Error(QStringLiteral("没有选择权限等级，操作无效!"));
    const QString caption = q.str(0);
    grantOne(db, u, m.name, m.caption);
    grantOne(db, u, function, caption);
    tx.commit();
}

void grantAll(const QSqlDatabase &db, const QString &user)
{
    const QString u = checkedUser(user);
    Transaction tx(db);
    // Clearing the old rows first lets the two inserts below run without looking for existing
    // grants.
    exec(db, QStringLiteral("delete from yhqxb where loginuser = :swqdqq"), {{QStringLiteral("swqdqq"), u}});
    const Params p{{QStringLiteral("t0"), u}};
    // Top menus go in first. The second insert leaves out functions whose name is also a top menu,
    // which would otherwise get two rows. Grouping by funcename needs a single caption, hence
    // min(): a function listed with captions "A" and "B" is granted once, with "A".
    exec(db,
         QStringLiteral("insert into yhqxb (loginuser, funcename, funccname) "
                        "select :t0, ownerename, ownercname from fcd"),
         p);
    // A function listed twice in the catalogue is granted once.
    exec(db,
         QStringLiteral("insert into yhqxb (loginuser, funcename, funccname) "
                        "select :t0, funcename, min(funccname) from scd "
                        "where funcename not in (select ownerename from fcd) group by funcename"),
         p);
    tx.commit();
}

void revokeGrant(const QSqlDatabase &db, const QString &user, qint64 grantIid)
{
    const QString u = checkedUser(user);
    checkRevocable(u);
    // The operator's code is part of the condition, so an iid that belongs to another operator
    // deletes nothing. That keeps the administrator check above meaningful, since it looked at
    // this code only.
    exec(db, QStringLiteral("delete from yhqxb where iid = :iid and loginuser = :u"),
         {{QStringLiteral("iid"), grantIid}, {QStringLiteral("u"), u}});
}

void revokeAll(const QSqlDatabase &db, const QString &user)
{
    const QString u = checkedUser(user);
    checkRevocable(u);
    exec(db, QStringLiteral("delete from yhqxb where loginuser = :ssw2"), {{QStringLiteral("ssw2"), u}});
}

} // namespace tv::admin
