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
// A format's decimals: each "0" after the point is always written, each "#" only when it is
// not a trailing zero ("0.00##": 8.00, 1.25, 0.8299).
QString gridDisplayText(const QVariant &value, const QString &displayFormat = QString());
// A price (a unit price, a fee per square metre) as lists and prints show it: two to four
// decimals, rounded there; the stored value keeps all of its own.
inline const QString kPriceFormat = QStringLiteral("0.00##");
QString priceText(double price);
// A value read from a field of that type: SQLite hands booleans over as integers.
QVariant normalizedValue(const QVariant &value, int fieldType);
} // namespace tv
