#include "core/data/fieldtext.h"
#include "core/base/values.h"
#include "core/data/db.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace tv {

namespace {
QString formatNumber(double v, const QString &fmt)
{
    const int dot = fmt.indexOf(QLatin1Char('.'));
    int decimals = 0, required = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < fmt.size() && (fmt[i] == QLatin1Char('0') || fmt[i] == QLatin1Char('#'));
             ++i) {
            ++decimals;
            if (fmt[i] == QLatin1Char('0'))
                required = decimals;
        }
    QLocale c = QLocale::c();
    c.setNumberOptions(fmt.contains(QLatin1Char(',')) ? QLocale::NumberOptions()
                                                      : QLocale::OmitGroupSeparator);
    QString text = c.toString(v, 'f', decimals);
    // The optional decimals ("#") are dropped where they end in zeros.
    for (int drop = decimals - required; drop > 0 && text.endsWith(QLatin1Char('0')); --drop)
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

bool isIntegerType(int t)
{
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int t)
{
    return t == QMetaType::Double || t == QMetaType::Float;
}

bool isNumericType(int id)
{
    return isIntegerType(id) || isFloatType(id);
}

QVariant normalizedValue(const QVariant &value, int fieldType)
{
    if (fieldType == QMetaType::Bool && !value.isNull() && value.metaType().id() != QMetaType::Bool)
        return QVariant(tv::toBool(value));
    return value;
}

namespace {
// A floating-point value with up to 15 significant digits. Only amounts reach 13 whole digits
// (a typed decimal has at most 12), where 15 digits would drop cents: they show to the cent, and
// so does a sum beyond an amount.
QString storedNumberText(double v)
{
    if (std::fabs(v) >= 1e12 && std::fabs(v) < 1e16) {
        QString s = QString::number(v, 'f', 2);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
        return s;
    }
    return formatDecimal(v);
}
} // namespace

QString priceText(double price)
{
    return formatNumber(price, kPriceFormat);
}

QString gridDisplayText(const QVariant &value, const QString &displayFormat)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return displayFormat.isEmpty() ? storedNumberText(value.toDouble())
                                       : formatNumber(value.toDouble(), displayFormat);
    default:
        if (!displayFormat.isEmpty() && isNumericType(value.metaType().id()))
            return formatNumber(value.toDouble(), displayFormat);
        if (!displayFormat.isEmpty() && value.metaType().id() == QMetaType::QString) {
            bool ok = false;
            const double d = value.toString().toDouble(&ok);
            if (ok)
                return formatNumber(d, displayFormat);
        }
        return value.toString();
    }
}

} // namespace tv
