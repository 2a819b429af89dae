#pragma once
// What the charge dialogs and lists build their fields and columns with, and how the dialogs
// show a stored line's values.
#include "core/base/money.h"
#include "core/grid/gridmodel.h"

#include <QDate>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

class QComboBox;
class QGridLayout;
class QWidget;

namespace tv::billing {

// A value list with the control name as object name, nothing chosen (and no text when the
// operator may type).
QComboBox *listCombo(QWidget *parent, const QString &name, const QStringList &items, bool editable = true);
// A value list of a filter row with the control name as object name, the first item chosen.
QComboBox *filterCombo(QWidget *parent, const QString &name, const QStringList &items, bool editable = true);

// A list column of a charge list (`sum`: the footer shows its total).
GridColumn listColumn(const char *field, const char *caption, int width = 80, bool sum = false);
// The tick column of a list whose lines the operator marks (a check box the operator edits).
GridColumn tickColumn(const char *field);

// A field of a stored line as the dialogs show it: the text (empty for NULL), the amount (to
// the cent, 0 for NULL), a decimal that is not an amount (a price, a quantity, a reading) with
// up to 15 significant digits, the date as "yyyy-MM-dd".
QString recordText(const QSqlRecord &r, const char *field);
Money recordAmount(const QSqlRecord &r, const char *field);
QString recordDecimal(const QSqlRecord &r, const char *field);
QString recordDate(const QSqlRecord &r, const char *field);

inline QDate firstOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

// A grid of caption and field pairs, two pairs a row; a wide field takes a row of its own
// width (starting a new row when the current one is half full).
struct FieldGrid {
    QWidget *owner;
    QGridLayout *grid;
    int row = 0, col = 0;
    void add(const QString &caption, QWidget *w, bool wide = false);
};

} // namespace tv::billing
