#pragma once
// The tables of both databases, created when missing, with the schema version and the seed
// rows the program reads but never writes.
#include "core/base/error.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv::schema {

constexpr int kMainVersion = 22;
constexpr int kLocalVersion = 5;

// Amount: money in whole cents (numeric with two decimals on PostgreSQL, REAL holding cent
// values on SQLite). Price: a unit price, area price or rate, which keeps its decimals.
enum class ColType { Text, Integer, Amount, Price, Number, Date, Boolean, Blob };

struct Column {
    QString name;
    ColType type;
};

struct Table {
    QString name;
    QString key;           // "iid" (or "id" for the region tree)
    QList<Column> columns; // without the key
    bool hasColumn(const QString &name) const;
};

const QList<Table> &mainTables();
const QList<Table> &localTables();
const Table *findTable(const QList<Table> &tables, const QString &name);

// One entry of the menu catalogue: a top-level menu (owner empty) or one of its items.
struct MenuEntry {
    QString owner; // component name of the top-level menu; empty for a top-level entry
    QString name;  // component name
    QString caption;
};
// The grantable functions, in menu order: fcd rows then their scd rows.
const QList<MenuEntry> &menuCatalogue();

// Refusal of a database whose schema is newer than this program knows (the message asks
// for the program to be updated).
class SchemaTooNew : public Error {
public:
    using Error::Error;
};

// Creates and seeds a new database, brings an older one up to the current version through
// the ordered upgrade steps, and leaves a current one as it is. Two seats may do this at
// once. Throws tv::DbError, or SchemaTooNew for a database of a newer program.
// `defaultPassword` becomes the admin's password.
void ensureMain(const QSqlDatabase &db, const QString &defaultPassword);
void ensureLocal(const QSqlDatabase &db, const QString &defaultPassword);

// Adds the charge item "物业管理费" (type "物业管理费", unit price 8) when the catalogue lacks it.
void seedPropertyFeeItem(const QSqlDatabase &db);

// The schema version recorded in a database (0 when none).
int version(const QSqlDatabase &db);

} // namespace tv::schema
