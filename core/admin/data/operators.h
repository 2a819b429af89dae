#pragma once
// Operators (table userk): adding, changing, deleting, passwords, operation rights and
// regions. Every function checks the rules where it runs and throws tv::Error (or
// FieldError, naming the field to focus) with the message to show.
#include "core/base/error.h"
#include "core/data/liststatement.h"
#include "core/data/rowversion.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv::admin {

// The operation rights an operator can be given, in the order they are written.
struct OperationRights {
    bool all = false;           // "所有"
    bool add = false;           // "新增保存"
    bool edit = false;          // "修改删除"
    bool endContract = false;   // "终止合同"
    bool paidState = false;     // "收费状态修改"
    bool cancelLetting = false; // read from a stored list only, never written

    bool any() const { return all || add || edit || endContract || paidState || cancelLetting; }
    // "所有|新增保存|..." : each ticked word followed by "|".
    QString text() const;
    static OperationRights fromText(const QString &text);
};

struct OperatorFields {
    QString code;   // dm
    QString name;   // loginuser
    QString userId; // userid, three digits
    OperationRights rights;
    QString region; // ssqy; "管理所有区域" for every region
    RowVersion read = {}; // an edit: the row as the screen read it (EditedRow::Operator)
};

inline const QString kAdminProtected = QStringLiteral("超级用户不能修改！");

// userk.qyid for a region: the id of the region-tree row of that caption, "0" for all
// regions and when there is none.
QString regionIdFor(const QSqlDatabase &db, const QString &region);

// The checks of the operator screen's save that need no database, in the screen's order.
void checkOperatorFields(const OperatorFields &f);

// The checks of a new operator before its password is asked for: fields, code and user id free.
void checkNewOperator(const QSqlDatabase &db, const OperatorFields &f);
int operatorCount(const QSqlDatabase &db);

// Every operator as the operator screen lists them: code, name, user id, rights and region,
// never the password.
ListStatement operatorList(const QSqlDatabase &db);

// Adds an operator. An empty password becomes the default operator password; any other
// must be 1 to 7 digits. Returns the new row's iid.
qint64 addOperator(const QSqlDatabase &db, const OperatorFields &f, const QString &password);
// Saves an existing operator's code, name, user id, rights and region (never its password).
// The administrator's row may be saved by the administrator only, and keeps its code. Refused
// with kStaleSaveMessage when the row is no longer as `f.read` holds it.
void updateOperator(const QSqlDatabase &db, qint64 iid, const OperatorFields &f, const QString &actingCode);
// Deletes an operator and its function rights. Refuses the administrator and the last operator.
void deleteOperator(const QSqlDatabase &db, qint64 iid);
// Changes the password of the operator `code` when `oldPassword` is its current one.
void changeOperatorPassword(const QSqlDatabase &db, const QString &code, const QString &oldPassword,
                            const QString &newPassword);
void renameOperator(const QSqlDatabase &db, const QString &code, const QString &name,
                    const QString &actingCode);
void setOperatorRights(const QSqlDatabase &db, qint64 iid, const OperationRights &rights,
                       const QString &actingCode);
void setOperatorRegion(const QSqlDatabase &db, const QString &code, const QString &region,
                       const QString &actingCode);

} // namespace tv::admin
