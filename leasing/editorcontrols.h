#pragma once
// The controls the contract editor and its dialogs build alike.
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace tv {
class DateField;
}

namespace tv::leasing::editorcontrols {

// A date field whose button says ">>>" and always shows (`always`), or "..." shown on demand.
DateField *dateField(QWidget *parent, const QString &edit, const QString &button, bool always);
// A combo box of that object name holding `items`, nothing chosen.
QComboBox *makeCombo(QWidget *parent, const QString &name, const QStringList &items = {}, bool editable = false);
// Selects the item of that text, adding it when the list lacks it; an empty text clears.
void selectText(QComboBox *c, const QString &text);

} // namespace tv::leasing::editorcontrols
