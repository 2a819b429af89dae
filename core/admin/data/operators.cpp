/*
 * Validates and writes rows of userk, the operator table, and keeps yhqxb, the function rights
 * keyed by operator code, in step with it. Typed fields go through checks that need no database,
 * then through comparisons with the stored rows, and only then into an insert or update. Whether a
 * row is the administrator's is judged by the code read from the database. Refusals leave as
 * exceptions carrying the message to show, so a normal return means the work was done. Saving and
 * deleting run in a transaction because they may touch both tables; the single-field changes are
 * one statement each.
 */
#include "operators.h"

#include "core/admin/data/refusedfields.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/base/passwords.h"
#include "core/base/settings.h"

namespace tv::admin {

namespace {

const QString kDuplicateOperator = QStringLiteral("用户重复，请重新输入!");

// The key and code as the database holds them, as opposed to what was typed. The code decides
// whether the row is the administrator's and finds its rows in yhqxb.
struct StoredOperator {
    qint64 iid = 0;
    QString code;
};

// Throws when the row is gone, for instance deleted from another seat, so callers can use the
// result without testing it.
StoredOperator storedById(const QSqlDatabase &db, qint64 iid)
{
    Query q(db, QStringLiteral("select iid, dm from userk where iid = :iid"), {{QStringLiteral("iid"), iid}});
    q.exec();
    if (!q.next())
        throw Error(QStringLiteral("没有数据记录"));
    return {q.value(0).toLongLong(), q.str(1)};
}

StoredOperator storedByCode(const QSqlDatabase &db, const QString &code)
{
    Query q(db, QStringLiteral("select iid, dm from userk where dm = :dm"),
            {{QStringLiteral("dm"), code.trimmed()}});
    q.exec();
    if (!q.next())
        throw Error(QStringLiteral("没有数据记录"));
    return {q.value(0).toLongLong(), q.str(1)};
}

// Only the administrator may change the administrator's row.
void guardAdminRow(const QString &storedCode, const QString &actingCode)
{
    // The stored code is tested, not the typed one, so entering a different code for the
    // administrator's row does not get past this.
    if (isAdmin(storedCode) && !isAdmin(actingCode))
        throw Error(kAdminProtected);
}

// The user id and the code are unique among the other operators.
void checkUnique(const QSqlDatabase &db, const OperatorFields &f, qint64 selfIid)
{
    // The row being saved is left out of both counts; otherwise an operator saved with its code
    // unchanged would clash with itself.
    const Params p{{QStringLiteral("self"), selfIid}};
    if (scalar(db, QStringLiteral("select count(*) from userk where userid = :userid and iid <> :self"),
               p + Params{{QStringLiteral("userid"), f.userId.trimmed()}})
            .toInt() > 0)
        throw FieldError(QStringLiteral("用户ID不能重复！"), fields::kUserId);
    // Codes are compared without regard to case: with "Abc" stored, a new "abc" is refused.
    if (scalar(db, QStringLiteral("select count(*) from userk where lower(dm) = lower(:dm) and iid <> :self"),
               p + Params{{QStringLiteral("dm"), f.code.trimmed()}})
            .toInt() > 0)
        throw FieldError(kDuplicateOperator, fields::kCode);
}

void checkRegion(const QString &region)
{
    if (region.trimmed().isEmpty())
        throw FieldError(QStringLiteral("请选择所属区域!"), fields::kRegion);
}

// A unique index that still rejects the row (another seat saved the same key meanwhile).
[[noreturn]] void rethrowSave(const DbError &e)
{
    // The checks ran before the write, so a clash can still surface here. It gets the same message
    // as a duplicate found by them; other database errors go on unchanged.
    if (e.isUniqueViolation())
        throw Error(kDuplicateOperator);
    throw e;
}

} // namespace

QString OperationRights::text() const
{
    // Each word brings its own "|", so add and edit together give kRightAdd|kRightEdit| with a
    // trailing separator, and no tick gives an empty text.
    QString t;
    if (all)
        t += kRightAll + QLatin1Char('|');
    if (add)
        t += kRightAdd + QLatin1Char('|');
    if (edit)
        t += kRightEdit + QLatin1Char('|');
    if (endContract)
        t += kRightEndContract + QLatin1Char('|');
    if (paidState)
        t += kRightPaidState + QLatin1Char('|');
    return t;
}

OperationRights OperationRights::fromText(const QString &text)
{
    OperationRights r;
    // Words may come in any order, and a word that matches none of the known ones is skipped
    // without an error.
    for (const QString &w : SplitToList(text)) {
        if (w == kRightAll)
            r.all = true;
        else if (w == kRightAdd)
            r.add = true;
        else if (w == kRightEdit)
            r.edit = true;
        else if (w == kRightEndContract)
            r.endContract = true;
        else if (w == kRightPaidState)
            r.paidState = true;
        else if (w == QStringLiteral("出租取消"))
            r.cancelLetting = true;
    }
    return r;
}

QString regionIdFor(const QSqlDatabase &db, const QString &region)
{
    if (region == kAllRegions)
        return QStringLiteral("0");
    // min() over no matching rows still returns one row, holding NULL, which is what the test
    // below looks for. When several rows share the caption, the lowest id is taken.
    const QVariant id = scalar(db, QStringLiteral("select min(id) from jf_qyb where caption2 = :t0"),
                               {{QStringLiteral("t0"), region}});
    return id.isNull() ? QStringLiteral("0") : QString::number(id.toLongLong());
}

void checkOperatorFields(const OperatorFields &f)
{
    if (f.code.trimmed().isEmpty())
        throw FieldError(QStringLiteral("请输入用户代号!"), fields::kCode);
    if (f.name.trimmed().isEmpty())
        throw FieldError(QStringLiteral("请输入用户姓名!"), fields::kName);
    const QString id = f.userId.trimmed();
    if (id.isEmpty())
        throw FieldError(QStringLiteral("请输入用户ID号!"), fields::kUserId);
    // Length is measured after trimming: "007" passes, while " 12" counts as two characters and is
    // refused.
    if (id.size() != 3)
        throw FieldError(QStringLiteral("输入用户ID号长度应为3位!"), fields::kUserId);
    // The comparison admits ASCII digits only; QChar::isDigit would also accept the digits of
    // other scripts.
    for (QChar c : id)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw FieldError(QStringLiteral("用户ID号应为3位数字!"), fields::kUserId);
    if (!f.rights.any())
        throw Error(QStringLiteral("至少要选择一项权限！"));
    checkRegion(f.region);
}

void checkNewOperator(const QSqlDatabase &db, const OperatorFields &f)
{
    checkOperatorFields(f);
    // The administrator's code is refused outright, whatever rows the table holds.
    if (isAdmin(f.code))
        throw FieldError(kDuplicateOperator, fields::kCode);
    // A new operator has no iid yet; -1 stands in for it so that no existing row is left out of
    // the comparison.
    checkUnique(db, f, -1);
}

int operatorCount(const QSqlDatabase &db)
{
    return scalar(db, QStringLiteral("select count(*) from userk")).toInt();
}

ListStatement operatorList(const QSqlDatabase &db)
{
    return ListStatement{db,
                         QStringLiteral("iid, dm, loginuser, userid, qxmc, ssqy"),
                         QStringLiteral("from userk"),
                         {},
                         QStringLiteral("iid")};
}

qint64 addOperator(const QSqlDatabase &db, const OperatorFields &f, const QString &password)
{
    // The checks are repeated here even if the caller ran them before asking for the password,
    // since rows may have changed in between.
    checkNewOperator(db, f);
    QString pw = password;
    // Without loaded settings the text stays empty and still has to face the check below.
    if (pw.isEmpty())
        pw = GlobalSettings ? GlobalSettings->default_password : QString();
    if (!isValidPasswordText(pw))
        throw Error(QStringLiteral("密码为数字且最大长度为7位"));
    // Hashed before the transaction opens, so the transaction does not stay open during that work.
    const QString hash = hashPassword(pw);
    Transaction tx(db);
    qint64 iid = 0;
    try {
        iid = insertReturningId(
            db,
            QStringLiteral("insert into userk (dm, loginuser, pd, userid, qxmc, grant1, ssqy, qyid) "
                           "values (:dm, :loginuser, :pd, :userid, :qxmc, :grant1, :ssqy, :qyid)"),
            {{QStringLiteral("dm"), f.code.trimmed()},
             {QStringLiteral("loginuser"), f.name.trimmed()},
             {QStringLiteral("pd"), hash},
             {QStringLiteral("userid"), f.userId.trimmed()},
             {QStringLiteral("qxmc"), f.rights.text()},
             {QStringLiteral("grant1"), kAllRegions},
             {QStringLiteral("ssqy"), f.region},
             {QStringLiteral("qyid"), regionIdFor(db, f.region)}});
        tx.commit();
    } catch (const DbError &e) {
        rethrowSave(e);
    }
    return iid;
}

void updateOperator(const QSqlDatabase &db, qint64 iid, const OperatorFields &fields,
                    const QString &actingCode)
{
    OperatorFields f = fields;
    checkOperatorFields(f);
    Transaction tx(db);
    // The lock comes before the row is read, so that the checks below judge the same row that the
    // update then changes.
    lockRows(db, QStringLiteral("userk"), QStringLiteral("iid = :iid"), {{QStringLiteral("iid"), iid}});
    const StoredOperator stored = storedById(db, iid);
    guardAdminRow(stored.code, actingCode);
    if (isAdmin(stored.code))
        f.code = stored.code; // the administrator keeps its code
    else if (isAdmin(f.code))
        throw FieldError(kDuplicateOperator, fields::kCode);
    // Runs after the administrator's code has been put back, so the code compared is the one that
    // will be written.
    checkUnique(db, f, iid);
    requireUnchanged(db, f.read, EditedRow::Operator, iid);
    try {
        exec(db,
             QStringLiteral(
                 "update userk set dm = :dm, loginuser = :loginuser, userid = :userid, qxmc = :qxmc, "
                 "grant1 = :grant1, ssqy = :ssqy, qyid = :qyid where iid = :iid"),
             {{QStringLiteral("dm"), f.code.trimmed()},
              {QStringLiteral("loginuser"), f.name.trimmed()},
              {QStringLiteral("userid"), f.userId.trimmed()},
              {QStringLiteral("qxmc"), f.rights.text()},
              {QStringLiteral("grant1"), kAllRegions},
              {QStringLiteral("ssqy"), f.region},
              {QStringLiteral("qyid"), regionIdFor(db, f.region)},
              {QStringLiteral("iid"), iid}});
        // The function rights follow a changed code.
        if (f.code.trimmed() != stored.code)
            exec(db, QStringLiteral("update yhqxb set loginuser = :new where loginuser = :old"),
                 {{QStringLiteral("new"), f.code.trimmed()}, {QStringLiteral("old"), stored.code}});
        // Both updates commit together. In yhqxb loginuser holds the code, whereas in userk it
        // holds the name: changing code A1 to B2 moves the rights rows, changing only the name
        // leaves them alone.
        tx.commit();
    } catch (const DbError &e) {
        rethrowSave(e);
    }
}

void deleteOperator(const QSqlDatabase &db, qint64 iid)
{
    Transaction tx(db);
    if (scalar(db, QStringLiteral("select count(*) from userk")).toInt() <= 1)
        throw Error(QStringLiteral("系统至少要有一条用户登录记录!"));
    // Read before the delete, because the code is still needed afterwards to find the rights rows.
    const StoredOperator stored = storedById(db, iid);
    if (isAdmin(stored.code))
        throw Error(QStringLiteral("超级用户，不能删除!"));
    exec(db, QStringLiteral("delete from userk where iid = :iid"), {{QStringLiteral("iid"), iid}});
    // A later operator with the same code must not inherit these rights.
    exec(db, QStringLiteral("delete from yhqxb where loginuser = :dm"),
         {{QStringLiteral("dm"), stored.code}});
    tx.commit();
}

void changeOperatorPassword(const QSqlDatabase &db, const QString &code, const QString &oldPassword,
                            const QString &newPassword)
{
    Query q(db, QStringLiteral("select iid, pd from userk where dm = :sm"),
            {{QStringLiteral("sm"), code.trimmed()}});
    q.exec();
    // An unknown code and a wrong password get the same message. The row test comes first, so the
    // hash is read only when there is a row.
    if (!q.next() || !verifyPassword(q.str(1), oldPassword))
        throw Error(QStringLiteral("原密码输入不对！"));
    const qint64 iid = q.value(0).toLongLong();
    // No default is filled in for an empty new password, unlike when an operator is added.
    if (!isValidPasswordText(newPassword))
        throw Error(QStringLiteral("密码为数字且最大长度为7位"));
    exec(db, QStringLiteral("update userk set pd = :aaspd where iid = :iid"),
         {{QStringLiteral("aaspd"), hashPassword(newPassword)}, {QStringLiteral("iid"), iid}});
}

void renameOperator(const QSqlDatabase &db, const QString &code, const QString &name,
                    const QString &actingCode)
{
    if (name.trimmed().isEmpty())
        throw FieldError(QStringLiteral("请输入用户姓名!"), fields::kName);
    const StoredOperator stored = storedByCode(db, code);
    guardAdminRow(stored.code, actingCode);
    exec(db, QStringLiteral("update userk set loginuser = :t0 where iid = :iid"),
         {{QStringLiteral("t0"), name.trimmed()}, {QStringLiteral("iid"), stored.iid}});
}

void setOperatorRights(const QSqlDatabase &db, qint64 iid, const OperationRights &rights,
                       const QString &actingCode)
{
    if (!rights.any())
        throw Error(QStringLiteral("至少要选择一项权限！"));
    const StoredOperator stored = storedById(db, iid);
    guardAdminRow(stored.code, actingCode);
    // The stored list is replaced as a whole by the given rights, not merged with them.
    exec(db, QStringLiteral("update userk set qxmc = :qxmc where iid = :iid"),
         {{QStringLiteral("qxmc"), rights.text()}, {QStringLiteral("iid"), iid}});
}

void setOperatorRegion(const QSqlDatabase &db, const QString &code, const QString &region,
                       const QString &actingCode)
{
    checkRegion(region);
    const StoredOperator stored = storedByCode(db, code);
    guardAdminRow(stored.code, actingCode);
    // The caption and its id are written in one statement so that they cannot drift apart.
    exec(db, QStringLiteral("update userk set ssqy = :ssqy, qyid = :qyid where iid = :iid"),
         {{QStringLiteral("ssqy"), region},
          {QStringLiteral("qyid"), regionIdFor(db, region)},
          {QStringLiteral("iid"), stored.iid}});
}

} // namespace tv::admin
