/*
 * Asks for the payment date in a small modal prompt with a text field, a calendar button and OK
 * and Cancel. The field's text is the one place the date is kept: the calendar writes into it, and
 * date() parses it anew whenever asked. askChargeDate() runs the prompt and hands the date to the
 * caller after acceptance.
 */
#include "core/ui/rqts.h"
#include "core/base/values.h"
#include "core/ui/pickdate.h"
#include "core/ui/ui.h"
#include "core/ui/forms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tv {

TFormrqts::TFormrqts(QWidget *parent) : QDialog(parent), Edit1(new QLineEdit(this))
{
    setObjectName(QStringLiteral("Formrqts"));
    setWindowTitle(QStringLiteral("日期提示"));
    auto *grid = new QGridLayout(this);
    auto *label = new QLabel(QStringLiteral("收费日期"), this);
    label->setObjectName(QStringLiteral("Label1"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    QPushButton *pick = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral(">>>"));
    grid->addWidget(label, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(pick, 0, 2);
    auto *buttons = new QHBoxLayout;
    QPushButton *ok = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"));
    QPushButton *cancel = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The button row spans the three columns of label, field and calendar button.
    grid->addLayout(buttons, 1, 0, 1, 3);

    connect(pick, &QPushButton::clicked, this, [this] {
        const QDate d = pickDate(this);
        // Closing the calendar gives a null date, and the text typed so far is then kept.
        if (d.isValid())
            Edit1->setText(formatDate(d));
    });
    connect(ok, &QPushButton::clicked, this, &TFormrqts::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Showing the prompt overwrites the field with today, so a date put in before exec() would be
// lost.
void TFormrqts::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Edit1->setText(formatDate(QDate::currentDate()));
}

// Surrounding spaces are dropped before parsing. Text that does not parse gives a null date, which
// BitBtn1Click() relies on to refuse it.
QDate TFormrqts::date() const
{
    bool ok = false;
    const QDate d = parseDate(Edit1->text().trimmed(), &ok);
    return ok ? d : QDate();
}

void TFormrqts::BitBtn1Click()
{
    // accept() is reached with a valid date alone; otherwise the prompt stays open with the cursor
    // back in the field.
    if (!date().isValid()) {
        ui::warning(this, QStringLiteral("收费日期不是正确的日期（格式为yyyy-mm-dd）！"));
        Edit1->setFocus();
        return;
    }
    accept();
}

bool askChargeDate(QWidget *parent, QDate &date)
{
    TFormrqts prompt(parent);
    // On cancel `date` keeps the value the caller gave it.
    if (prompt.exec() != QDialog::Accepted)
        return false;
    date = prompt.date();
    return true;
}

} // namespace tv
