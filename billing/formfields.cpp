/*
 * Builds the combo boxes, grid columns and captioned field rows of the charge screens, and turns
 * the values of a stored record into display text. Nothing is kept between calls except the row
 * and col of a FieldGrid, which its add method moves on.
 */
#include "billing/formfields.h"

#include "core/base/values.h"
#include "core/data/db.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace tv::billing {

QComboBox *listCombo(QWidget *parent, const QString &name, const QStringList &items, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->addItems(items);
    // Qt selects the first item when items are added to an empty box, so the choice is taken back
    // here.
    c->setCurrentIndex(-1);
    if (editable)
        c->setCurrentText(QString());
    return c;
}

QComboBox *filterCombo(QWidget *parent, const QString &name, const QStringList &items, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->addItems(items);
    return c;
}

GridColumn listColumn(const char *field, const char *caption, int width, bool sum)
{
    GridColumn c = gridColumn(QString::fromLatin1(field), QString::fromUtf8(caption), width);
    c.footerSum = sum;
    return c;
}

GridColumn tickColumn(const char *field)
{
    GridColumn tick = listColumn(field, "选择", 40);
    tick.checkBox = true;
    tick.readOnly = false;
    return tick;
}

QString recordText(const QSqlRecord &r, const char *field)
{
    const QVariant v = r.value(QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString();
}

Money recordAmount(const QSqlRecord &r, const char *field)
{
    return Money::fromDb(r.value(QString::fromLatin1(field)));
}

// A NULL reads as 0 here, whereas recordText gives an empty string.
QString recordDecimal(const QSqlRecord &r, const char *field)
{
    return formatDecimal(r.value(QString::fromLatin1(field)).toDouble());
}

QString recordDate(const QSqlRecord &r, const char *field)
{
    return formatDate(toDate(r.value(QString::fromLatin1(field))));
}

// Works on four layout columns, caption then field. A narrow field at row 0 leaves col at 2; a
// wide one after it moves to row 1, spans columns 1 to 3 and leaves the cursor at row 2, col 0.
void FieldGrid::add(const QString &caption, QWidget *w, bool wide)
{
    if (wide && col != 0) {
        ++row;
        col = 0;
    }
    grid->addWidget(new QLabel(caption, owner), row, col);
    grid->addWidget(w, row, col + 1, 1, wide ? 3 : 1);
    col += wide ? 4 : 2;
    if (col >= 4) {
        col = 0;
        ++row;
    }
}

} // namespace tv::billing
