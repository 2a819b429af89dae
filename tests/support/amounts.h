#pragma once
// Amounts in tests: written as literals that are read digit by digit (400.12_yuan is 40012
// cents exactly, never the double nearest to it), read back from columns to the cent, and shown
// in a failed comparison as the amount they are.
#include "core/base/money.h"

#include <QByteArray>
#include <QVariant>

namespace tv {
// What QCOMPARE prints for an amount.
inline char *toString(const Money &m)
{
    return qstrdup(m.toFixed().toLatin1().constData());
}
} // namespace tv

// 1000_yuan, 400.12_yuan, 0.5_yuan: the literal's own digits, at most two decimals.
inline tv::Money operator""_yuan(const char *digits)
{
    bool ok = false;
    const tv::Money m = tv::Money::parse(QString::fromLatin1(digits), &ok);
    const QByteArray text(digits);
    const qsizetype point = text.indexOf('.');
    if (!ok || text.contains('e') || text.contains('E') || (point >= 0 && text.size() - point - 1 > 2))
        qFatal("not an amount literal: %s", digits);
    return m;
}

namespace tvtest {
// A column value read as an amount (REAL, numeric, a decimal string or NULL).
inline tv::Money amount(const QVariant &value)
{
    return tv::Money::fromDb(value);
}
// An amount a fixture is given as a number literal (at most two decimals), as an operator types
// it.
inline QString amountText(double literal)
{
    return tv::Money::fromDouble(literal).toString();
}
} // namespace tvtest
