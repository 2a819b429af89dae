#pragma once
// The catalogue of charge items (zf_sfxmb): saving, pricing and deleting items, and the list
// the catalogue screen shows.
#include "core/base/money.h"
#include "core/data/logincontext.h"
#include "core/data/rowversion.h"
#include "registry/data/unitdata.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace tv::registry {

// The message that refuses deleting a protected item, or empty text when it may go.
QString protectedChargeItemMessage(const QString &name);

// Saves an item: a new name is inserted with its type equal to the name (the right to add);
// a name that exists has its price changed, which needs the right to edit as well. When the
// entry fields show a stored item (`read`, taken by loadChargeItemPrice, of the name saved),
// the save is refused with kStaleSaveMessage if that item changed since. Returns true when an
// existing item was changed. Throws tv::Error.
bool saveChargeItem(const QSqlDatabase &db, const QString &name, const QString &priceText,
                    const Operator &op, const RowVersion &read = {});
// The price of an item as its price dialog opens it, with the item's version
// (EditedRow::ChargeItem) in `read`; none when the item is gone.
std::optional<Money> loadChargeItemPrice(const QSqlDatabase &db, const QString &name, RowVersion *read);
// Sets the price of the item; an empty price is 0. Needs the right to edit. Refused with
// kStaleSaveMessage when the item is no longer as `read` holds it. Throws tv::Error.
void changeChargeItemPrice(const QSqlDatabase &db, const QString &name, const QString &priceText,
                           const Operator &op, const RowVersion &read);
// Deletes the item unless it is protected. Needs the right to edit. Throws tv::Error.
void deleteChargeItem(const QSqlDatabase &db, const QString &name, const Operator &op);
// Every item, as the catalogue lists them.
ListStatement chargeItemList(const QSqlDatabase &db);

} // namespace tv::registry
