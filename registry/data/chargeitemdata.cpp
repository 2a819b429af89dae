/*
 * Reads and writes the prices in zf_sfxmb, where an item is found by its name. The writing
 * functions check the operator's right and the typed price first, then lock the row, compare its
 * version and write inside one transaction that retryOnConflict may run again. A price dialog
 * calls loadChargeItemPrice first and hands the version it fills to changeChargeItemPrice or
 * saveChargeItem, which lets those notice a change made in between.
 */
#include "registry/data/chargeitemdata.h"

#include "core/base/error.h"
#include "core/base/money.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "registry/data/refusedfields.h"

namespace tv::registry {

namespace {

Money parsePrice(const QString &text)
{
    return amountOf(text, QStringLiteral("单价"), QStringLiteral("单价必须为数字！"), fields::kChargeItemPrice);
}

bool itemExists(const QSqlDatabase &db, const QString &name)
{
    return scalar(db, QStringLiteral("select count(*) from zf_sfxmb where sfmc = :m"),
                  {{QStringLiteral("m"), name}})
               .toInt() > 0;
}

void setPrice(const QSqlDatabase &db, const QString &name, Money price)
{
    exec(db, QStringLiteral("update zf_sfxmb set dj = :dj where sfmc = :m"),
         {{QStringLiteral("dj"), price.toDb()}, {QStringLiteral("m"), name}});
}

} // namespace

QString protectedChargeItemMessage(const QString &name)
{
    // Names are compared exactly, so 水费(生活用水) is protected while a variant such as 水费 is not.
    static const QStringList items{QStringLiteral("物业管理费"),     QStringLiteral("押金"),
                                   QStringLiteral("租金"),           QStringLiteral("电费(生活用电)"),
                                   QStringLiteral("电费(商业用电)"), QStringLiteral("水费(生活用水)"),
                                   QStringLiteral("水费(商业用水)")};
    if (name == kAllRegions)
        return QStringLiteral("系统默认项目，不能删除！");
    if (items.contains(name))
        return QStringLiteral("系统默认收费项目，不能删除！");
    return {};
}

bool saveChargeItem(const QSqlDatabase &db, const QString &name, const QString &priceText, const Operator &op,
                    const RowVersion &read)
{
    op.require(kRightAdd);
    const QString item = name.trimmed();
    if (item.isEmpty())
        throw FieldError(QStringLiteral("收费项目名称不能为空！"), fields::kChargeItemName);
    // Blank text is refused here, before parsePrice sees it; changeChargeItemPrice has no such
    // check and passes it on.
    if (priceText.trimmed().isEmpty())
        throw FieldError(QStringLiteral("单价不能为空！"), fields::kChargeItemPrice);
    const Money price = parsePrice(priceText);
    return retryOnConflict(db, [&] {
        Transaction tr(db);
        // The row is locked before its version and existence are looked at, so that another save
        // cannot change an existing item between these checks and the write.
        lockRows(db, QStringLiteral("zf_sfxmb"), QStringLiteral("sfmc = :m"), {{QStringLiteral("m"), item}});
        // The version counts only for the name it was read for. If 租金 was loaded and the operator
        // then typed 押金, the keys differ and the save goes ahead without the comparison.
        if (read.isRead() && read.key() == item)
            requireUnchanged(db, read, EditedRow::ChargeItem, item);
        const bool exists = itemExists(db, item);
        if (exists) {
            // Whether this is an edit is known only once the row has been looked up, hence the
            // second right check here. A refusal leaves before the commit.
            op.require(kRightEdit);
            setPrice(db, item, price);
        } else {
            exec(db, QStringLiteral("insert into zf_sfxmb (sfmc, sflx, dj) values (:m, :m, :dj)"),
                 {{QStringLiteral("m"), item}, {QStringLiteral("dj"), price.toDb()}});
        }
        tr.commit();
        return exists;
    });
}

std::optional<Money> loadChargeItemPrice(const QSqlDatabase &db, const QString &name, RowVersion *read)
{
    *read = readRowVersion(db, EditedRow::ChargeItem, name);
    const QVariant price = scalar(db, QStringLiteral("select dj from zf_sfxmb where sfmc = :m"),
                                  {{QStringLiteral("m"), name}});
    if (!price.isValid())
        return std::nullopt;
    return Money::fromDb(price);
}

void changeChargeItemPrice(const QSqlDatabase &db, const QString &name, const QString &priceText,
                           const Operator &op, const RowVersion &read)
{
    op.require(kRightEdit);
    const Money price = parsePrice(priceText);
    retryOnConflict(db, [&] {
        Transaction tr(db);
        lockRows(db, QStringLiteral("zf_sfxmb"), QStringLiteral("sfmc = :m"), {{QStringLiteral("m"), name}});
        requireUnchanged(db, read, EditedRow::ChargeItem, name);
        setPrice(db, name, price);
        tr.commit();
    });
}

void deleteChargeItem(const QSqlDatabase &db, const QString &name, const Operator &op)
{
    op.require(kRightEdit);
    const QString refusal = protectedChargeItemMessage(name);
    // The refusal text doubles as the flag: empty means the delete may go on.
    if (!refusal.isEmpty())
        throw Error(refusal);
    exec(db, QStringLiteral("delete from zf_sfxmb where sfmc = :m"), {{QStringLiteral("m"), name}});
}

ListStatement chargeItemList(const QSqlDatabase &db)
{
    return listStatement(db, QStringLiteral("iid, sfmc, dj"), SqlPart{QStringLiteral("from zf_sfxmb"), {}});
}

} // namespace tv::registry
