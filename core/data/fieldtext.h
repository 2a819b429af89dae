#pragma once
// Field values as lists and exports show them.
#include <QString>
#include <QVariant>

namespace tv {

// Field types: integers of any width, floating point, either.
bool isIntegerType(int metaTypeId);
bool isFloatType(int metaTypeId);
bool isNumericType(int metaTypeId);
// A value as the grid shows it: dates "yyyy-MM-dd", numbers with the column's format or up
// to 15 significant digits, booleans as "True"/"False".
QString gridDisplayText(const QVariant &value, const QString &displayFormat = QString());
// A value read from a field of that type: SQLite hands booleans over as integers.
QVariant normalizedValue(const QVariant &value, int fieldType);
} // namespace tv
