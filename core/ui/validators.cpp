/*
 * Restricts line edits to ASCII digits, minus and point by testing characters one at a time, so
 * order and count go unchecked: "1-.2" passes, as does empty text.
 */
#include "core/ui/validators.h"

#include <QLineEdit>

namespace tv {

// ---- numeric fields ---------------------------------------------------------------------

namespace {
bool numericChar(QChar c)
{
    return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.');
}
} // namespace

QValidator::State NumericFilterValidator::validate(QString &input, int &pos) const
{
    // isDigit() also accepts digits of other scripts, hence the 127 bound.
    for (QChar c : input)
        if (!numericChar(c) || c.unicode() > 127)
            return Invalid;
    Q_UNUSED(pos);
    return Acceptable;
}

void NumericFilterValidator::fixup(QString &input) const
{
    QString out;
    for (QChar c : input)
        if (numericChar(c) && c.unicode() <= 127)
            out += c;
    input = out;
}

void installNumericFilter(QLineEdit *edit)
{
    edit->setValidator(new NumericFilterValidator(edit));
}

} // namespace tv
