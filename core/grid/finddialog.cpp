/*
 * Lets the operator search the grid for a text, in one column or in all. The dialog only collects
 * the text and the field name; the grid does the searching and moves its current row. The column
 * list is rebuilt from the grid at construction and at each showing, so it follows later column
 * changes.
 */
#include "core/grid/finddialog.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "core/ui/forms.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

// The grid is also the Qt parent, so the dialog is destroyed with it and m_grid does not outlive
// its target.
TFindDialog::TFindDialog(TGrid *grid) : QDialog(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("查找"));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("Edit1"));
    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("ComboBox1"));
    // Enter in the search text finds the next match.
    m_next = makeEnterButton(makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("查找下一个")));
    m_close = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("关闭"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("查找内容:"), m_text);
    form->addRow(QStringLiteral("查找范围:"), m_column);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_next);
    buttons->addWidget(m_close);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
    connect(m_next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    fillColumns();
}

void TFindDialog::fillColumns()
{
    // The choice is remembered by field name, since positions shift when columns change.
    const QString current = m_column->currentData().toString();
    m_column->clear();
    m_column->addItem(QStringLiteral("所有列"), QString());
    for (const GridColumn &c : m_grid->columns())
        if (c.visible && !c.field.isEmpty())
            m_column->addItem(c.caption, c.field);
    const int at = m_column->findData(current);
    // A column no longer listed falls back to the first entry, all columns.
    m_column->setCurrentIndex(at < 0 ? 0 : at);
}

void TFindDialog::showEvent(QShowEvent *e)
{
    fillColumns();
    m_text->setFocus();
    // Typing then replaces the previous search text.
    m_text->selectAll();
    QDialog::showEvent(e);
}

bool TFindDialog::findNext()
{
    const QString text = m_text->text();
    if (text.isEmpty())
        return false;
    // The grid also answers true while an earlier search is still running, so a repeated click
    // brings no "not found" message.
    if (m_grid->findNext(text, m_column->currentData().toString()))
        return true;
    ui::information(this, QStringLiteral("没有找到“%1”").arg(text), QStringLiteral("查找"));
    return false;
}

} // namespace tv
