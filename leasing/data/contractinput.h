#pragma once
// The pieces the contract's data files share: a typed value of the editor converted (a refusal
// names the caption), the conditions on a contract's lines, and the metered fee names.
#include "core/base/money.h"
#include "core/data/db.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tv::leasing::contractinput {

// The region name that stands for every region.
inline const QString kAllRegionsName = QStringLiteral("管理所有区域");

// Typed values; each refuses text that is not one with a tv::FieldError on `field` whose
// message names the caption.
double number(const QString &text, const QString &caption, const QString &field);
// A typed amount, in whole cents (more decimals are rounded by the one rule).
Money amount(const QString &text, const QString &caption, const QString &field);
// A typed date.
QDate date(const QString &text, const QString &caption, const QString &field);
// A charge cycle in months, one of the allowed ones.
int cycle(const QString &text, const QString &field);
// Puts `value` in an empty field.
void defaultTo(QString &field, const QString &value);

// Conditions on a contract's lines: its number or the number it had before (numbersOf binds
// :h1 and :h2).
inline const QString kContractLines = QStringLiteral("(htbh = :h1 or htbh = :h2)");
Params numbersOf(const QString &htbh, const QStringList &other);
// A line the schedule generation wrote that is still wholly owed (binds :gen and :no).
inline const QString kOpenGenerated = QStringLiteral("zdsc = :gen and sfsk = :no and coalesce(ssje, 0) = 0");

// A null double column value.
QVariant nullDouble();
// The metered fee names, which are no monthly fee lines.
const QStringList &meteredNames();

} // namespace tv::leasing::contractinput
