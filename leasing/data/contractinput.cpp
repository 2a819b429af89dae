/*
 * Turns text typed in the contract editor into numbers, amounts, dates and cycles, and builds
 * small values the contract statements share. Text that fails to convert ends in an error made
 * from the caption and tied to the field. The binds of numbersOf belong with a condition that uses
 * both :h1 and :h2, such as kContractLines.
 */
#include "leasing/data/contractinput.h"

#include "core/base/error.h"
#include "core/base/values.h"
#include "leasing/data/schedule.h"

namespace tv::leasing::contractinput {

namespace {

QString dateRefusal(const QString &caption)
{
    return QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(caption);
}

QString numberRefusal(const QString &caption)
{
    return QStringLiteral("%1不是正确的数字！").arg(caption);
}

} // namespace

double number(const QString &text, const QString &caption, const QString &field)
{
    return decimalOf(text, caption, numberRefusal(caption), field);
}

Money amount(const QString &text, const QString &caption, const QString &field)
{
    return amountOf(text, caption, numberRefusal(caption), field);
}

QDate date(const QString &text, const QString &caption, const QString &field)
{
    bool ok = false;
    const QDate d = parseDate(text, &ok);
    // Only the parse flag decides here; the date itself is not tested with isValid.
    if (!ok)
        throw FieldError(dateRefusal(caption), field);
    return d;
}

int cycle(const QString &text, const QString &field)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Empty text and "1.5" already fail toInt; a whole number must then also be an allowed cycle.
    if (!ok || !isAllowedCycle(v))
        throw FieldError(cycleRefusal(), field);
    return v;
}

void defaultTo(QString &field, const QString &value)
{
    // Blanks alone count as empty; any other text stays as typed, untrimmed.
    if (field.trimmed().isEmpty())
        field = value;
}

Params numbersOf(const QString &htbh, const QStringList &other)
{
    // Without an earlier number both binds carry htbh, so the "or" matches that number alone. Of
    // several earlier numbers the first is used.
    return {{QStringLiteral("h1"), htbh}, {QStringLiteral("h2"), other.isEmpty() ? htbh : other.first()}};
}

QVariant nullDouble()
{
    return QVariant(QMetaType::fromType<double>());
}

const QStringList &meteredNames()
{
    static const QStringList names{QStringLiteral("水费"),           QStringLiteral("电费"),
                                   QStringLiteral("气费"),           QStringLiteral("水费(生活用水)"),
                                   QStringLiteral("水费(商业用水)"), QStringLiteral("电费(生活用电)"),
                                   QStringLiteral("电费(商业用电)")};
    return names;
}

} // namespace tv::leasing::contractinput
