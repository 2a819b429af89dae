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

bool NumericKeyFilter(QChar &key)
{
    if (numericChar(key) || key == QChar(8))
        return true;
    key = QChar(0);
    return false;
}

bool NumericKeyFilterWithEscape(QChar &key)
{
    if (numericChar(key) || key == QChar(8) || key == QChar(27))
        return true;
    key = QChar(0);
    return false;
}

QValidator::State NumericFilterValidator::validate(QString &input, int &pos) const
{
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

void installNumericFilterWithEscape(QLineEdit *edit)
{
    // Escape never reaches the text of a line edit; the same filter serves.
    edit->setValidator(new NumericFilterValidator(edit));
}

} // namespace tv
