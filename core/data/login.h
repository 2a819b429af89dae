#pragma once
// The data side of the login: finding the operator by user code and checking the password,
// filling the login context from the answer, the functions an operator is granted, the
// administrator's default-password check and restoring the administrator's access to the
// operator and rights screens. No widgets.
#include "core/data/logincontext.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>

namespace tv {

// The operator's row when user code and password match. A stored password that is not a
// hash yet is replaced by its hash once it has matched.
struct OperatorCheck {
    enum Result { UnknownUser, WrongPassword, Succeeded };
    Result result = UnknownUser;
    QString dm, loginuser, userid, qxmc, ssqy;
};
// `verify` compares a stored hash with the typed password (a deliberately slow hash; the login
// dialog runs it off the window thread).
using PasswordCheck = std::function<bool(const QString &stored, const QString &typed, bool *rehash)>;
OperatorCheck checkOperator(const QSqlDatabase &db, const QString &code, const QString &password,
                            const PasswordCheck &verify = {});

// Puts the answer of one login attempt into the context: the operator, rights and region on
// success (the login then holds); otherwise no operator, and one more failed attempt.
void recordLoginAttempt(LoginContext &ctx, const OperatorCheck &c);

// The function names (yhqxb.funcename) granted to an operator.
QSet<QString> grantedFunctions(const QSqlDatabase &db, const QString &operatorCode);

// The administrator's stored password (a hash), or an invalid value without that operator.
QVariant storedAdminPassword(const QSqlDatabase &db);

// Gives "admin" back the functions "系统维护", "操作记帐员管理" and "操作授权管理". Only the
// administrator may do it, with the administrator's password. Throws tv::Error.
void restoreAdminAccess(const QSqlDatabase &db, const QString &operatorCode, const QString &typedPassword);

inline const QString kNotAdminMessage = QStringLiteral("您不是admin操作员，没有些功能！");
inline const QString kRestoredMessage = QStringLiteral("设置成功，请退出软件，再进入！");

} // namespace tv
