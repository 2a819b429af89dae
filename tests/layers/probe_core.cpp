// What data code may use compiles under the same guard.
#include <QSqlDatabase>
#include <QString>
#include "core/data/db.h"
QString probeCore() { return QSqlDatabase::defaultConnection; }
