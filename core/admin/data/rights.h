#pragma once
// Function rights (table yhqxb): which menu items an operator may open. A grant names the
// operator's user code and the component name and caption of a top menu (from fcd) or of
// one of its functions (from scd). Every action runs in one transaction.
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tv::admin {

struct MenuItem {
    QString owner; // the top menu's component name (ownerename)
    QString name;  // the item's component name (funcename; the top menu's own for fcd)
    QString caption;
};

struct Grant {
    qint64 iid = 0;
    QString name;    // funcename
    QString caption; // funccname
};

QList<MenuItem> topMenus(const QSqlDatabase &db);
QList<MenuItem> functionsOf(const QSqlDatabase &db, const QString &topMenu);
QList<Grant> grantsOf(const QSqlDatabase &db, const QString &user);
QString operatorName(const QSqlDatabase &db, const QString &code);

// Grants a top menu and every function of it.
void grantTopMenu(const QSqlDatabase &db, const QString &user, const QString &topMenu);
// Grants one function together with its top menu.
void grantFunction(const QSqlDatabase &db, const QString &user, const QString &topMenu,
                   const QString &function);
// Replaces the operator's grants by the whole catalogue.
void grantAll(const QSqlDatabase &db, const QString &user);
// Revoking is refused for the administrator.
void revokeGrant(const QSqlDatabase &db, const QString &user, qint64 grantIid);
void revokeAll(const QSqlDatabase &db, const QString &user);

} // namespace tv::admin
