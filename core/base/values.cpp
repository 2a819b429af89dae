#include "core/base/values.h"

#include "core/base/error.h"
#include "core/base/money.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace tv {

// ---- Chinese capitals -------------------------------------------------------------------

QString AmountToChineseCapitals(const QString &amountText)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QStringList units = {QStringLiteral("元"), QStringLiteral("拾"), QStringLiteral("佰"),
                                      QStringLiteral("仟"), QStringLiteral("万"), QStringLiteral("拾"),
                                      QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("亿"),
                                      QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
    QString text = amountText.trimmed();
    QString out;
    if (text.startsWith(QLatin1Char('-'))) {
        out = QStringLiteral("负");
        text = text.mid(1);
    }
    if (text.isEmpty())
        return out + QStringLiteral("整");
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? text : text.left(dot);
    const QString fracPart = dot < 0 ? QString() : text.mid(dot + 1);
    // Leading zeros carry nothing; a whole part of zero reads "零元" when nothing follows it.
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    bool fracNonZero = false;
    for (QChar c : fracPart.left(2))
        if (c.isDigit() && c != QLatin1Char('0'))
            fracNonZero = true;
    const bool intZero = intPart.isEmpty() || intPart == QLatin1String("0");
    bool zeroPending = false;
    if (intZero) {
        if (!fracNonZero)
            out += QStringLiteral("零元");
    } else {
        const qsizetype n = intPart.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = intPart.at(i);
            const int p = int(n - 1 - i);
            const QString unit = p < units.size() ? units.at(p) : QString();
            if (c == QLatin1Char('0')) {
                zeroPending = true;
                // The 万 and 亿 group units stand even when their own digit is zero.
                if (p == 4 && !out.endsWith(QStringLiteral("亿")))
                    out += QStringLiteral("万");
                if (p == 8)
                    out += QStringLiteral("亿");
                if (p == 0)
                    out += QStringLiteral("元");
            } else if (c.isDigit()) {
                const QString word = digits.at(c.digitValue()) + unit;
                out += zeroPending ? QStringLiteral("零") + word : word;
                zeroPending = false;
            }
        }
    }
    for (qsizetype i = 0; i < fracPart.size() && i < 2; ++i) {
        const QChar c = fracPart.at(i);
        if (c == QLatin1Char('0')) {
            zeroPending = true;
        } else if (c.isDigit()) {
            const QString unit = i == 0 ? QStringLiteral("角") : QStringLiteral("分");
            const QString word = digits.at(c.digitValue()) + unit;
            out += (zeroPending && i == 1 && !intZero) ? QStringLiteral("零") + word : word;
            zeroPending = false;
        }
    }
    if (out.contains(QStringLiteral("分")))
        return out;
    return out + QStringLiteral("整");
}

QString AmountToChineseCapitals(Money amount)
{
    return amount.toChineseCapitals();
}

double RoundTo(int decimals, double value)
{
    long double power = 1;
    for (int i = 0; i < decimals; ++i)
        power *= 10;
    const long double y = static_cast<long double>(value) * power;
    const long double r = std::nearbyint(y); // the default rounding mode: half to even
    return static_cast<double>(r / power);
}

std::optional<Money> parseAmount(const QString &text)
{
    bool ok = false;
    const Money m = Money::parse(text, &ok);
    return ok ? std::optional<Money>(m) : std::nullopt;
}

double parseNumber(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (ok)
            *ok = true;
        return 0;
    }
    bool good = false;
    const double v = QLocale::c().toDouble(t, &good);
    if (ok)
        *ok = good && std::isfinite(v);
    return good ? v : 0;
}

double parseDecimal(const QString &text, bool *ok, bool *tooLarge)
{
    bool good = false;
    double v = parseNumber(text, &good);
    const bool large = good && !(std::fabs(v) < std::pow(10.0, kDecimalWholeDigits));
    if (large) {
        good = false;
        v = 0;
    }
    if (ok)
        *ok = good;
    if (tooLarge)
        *tooLarge = large;
    return v;
}

QString decimalTooLarge(const QString &caption)
{
    return QStringLiteral("%1的数值太大，整数部分最多%2位！").arg(caption).arg(kDecimalWholeDigits);
}

double decimalOf(const QString &text, const QString &caption, const QString &notANumber, const QString &field)
{
    bool ok = false, tooLarge = false;
    const double v = parseDecimal(text, &ok, &tooLarge);
    if (ok)
        return v;
    const QString message = tooLarge ? decimalTooLarge(caption) : notANumber;
    if (field.isEmpty())
        throw Error(message);
    throw FieldError(message, field);
}

QDate parseDate(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    // "yyyy-MM-dd", month and day also without their leading zero ("2025-1-5").
    const QStringList parts = t.split(QLatin1Char('-'));
    const auto digits = [](const QString &p, int min, int max) {
        if (p.size() < min || p.size() > max)
            return -1;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
        return p.toInt();
    };
    QDate d;
    if (parts.size() == 3) {
        const int y = digits(parts[0], 4, 4), m = digits(parts[1], 1, 2), day = digits(parts[2], 1, 2);
        if (y >= 0 && m >= 0 && day >= 0)
            d = QDate(y, m, day);
    }
    if (ok)
        *ok = d.isValid();
    return d;
}

void requireDateOrder(const QDate &from, const QDate &to, const QString &field)
{
    if (!from.isValid() || !to.isValid() || !(to < from))
        return;
    const QString message = QStringLiteral("结束日期不能早于开始日期！");
    if (field.isEmpty())
        throw Error(message);
    throw FieldError(message, field);
}

QString formatDate(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString formatAmount(Money m)
{
    return m.toString();
}

QString formatDecimal(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    return QString::number(v, 'g', 15);
}

} // namespace tv
