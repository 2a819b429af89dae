/*
 * Shows a modal calendar and returns the chosen day, or a null date when cancelled. The calendar's
 * selection is the only state: the year and month buttons move it through setDate, and its
 * selectionChanged signal refreshes the labels above it. pickDate runs the dialog and reads the
 * selection once it is accepted.
 */
#include "core/ui/pickdate.h"
#include "core/ui/forms.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

TBrDateForm::TBrDateForm(QWidget *parent)
    : QDialog(parent), m_calendar(new QCalendarWidget(this)), m_year(new QLabel(this)),
      m_month(new QLabel(this)), m_day(new QLabel(this)),
      m_ok(new QPushButton(QStringLiteral("确定&Y"), this))
{
    setObjectName(QStringLiteral("BrDateForm"));
    setWindowTitle(QStringLiteral("选择日期"));
    // CustomizeWindowHint with only the title hint asks for a title bar without a close button,
    // leaving the dialog's own buttons and keys to end it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_calendar->setObjectName(QStringLiteral("Calendar"));
    m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The picker opens on today, as pickDate passes no starting date.
    m_calendar->setSelectedDate(QDate::currentDate());
    m_year->setObjectName(QStringLiteral("nf"));
    m_month->setObjectName(QStringLiteral("yf"));
    m_day->setObjectName(QStringLiteral("rq"));

    auto *l = new QVBoxLayout(this);
    auto *selection = new QHBoxLayout;
    selection->addStretch(1);
    selection->addWidget(m_year);
    selection->addWidget(new QLabel(QStringLiteral("年"), this));
    selection->addWidget(m_month);
    selection->addWidget(new QLabel(QStringLiteral("月"), this));
    selection->addWidget(m_day);
    selection->addWidget(new QLabel(QStringLiteral("日"), this));
    selection->addStretch(1);
    l->addLayout(selection);
    l->addWidget(m_calendar, 1);

    auto *buttons = new QGridLayout;
    // The names given here are plain Latin-1 literals; makeButton also keeps these buttons from
    // reacting to Enter as defaults.
    auto button = [this](const char *name, const QString &text) {
        return makeButton(this, QString::fromLatin1(name), text);
    };
    auto *prior = button("prioryear", QStringLiteral("上年&P"));
    auto *next = button("nextyear", QStringLiteral("下年&N"));
    auto *priorMonthBtn = button("PrevMonthBtn", QStringLiteral("上月&S"));
    auto *nextMonthBtn = button("NextMonthBtn", QStringLiteral("下月&X"));
    auto *cancel = button("cancelBtn", QStringLiteral("关闭&C "));
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    // Enter on the focused "确定" closes the dialog (Enter elsewhere only moves the focus to it).
    makeEnterButton(m_ok);
    buttons->addWidget(prior, 0, 0);
    buttons->addWidget(next, 0, 1);
    buttons->addWidget(priorMonthBtn, 0, 2);
    buttons->addWidget(nextMonthBtn, 0, 3);
    buttons->addWidget(m_ok, 1, 2);
    buttons->addWidget(cancel, 1, 3);
    l->addLayout(buttons);

    connect(prior, &QPushButton::clicked, this, &TBrDateForm::priorYear);
    connect(next, &QPushButton::clicked, this, &TBrDateForm::nextYear);
    connect(priorMonthBtn, &QPushButton::clicked, this, &TBrDateForm::priorMonth);
    connect(nextMonthBtn, &QPushButton::clicked, this, &TBrDateForm::nextMonth);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click (or Enter) on a day chooses it.
    connect(m_calendar, &QCalendarWidget::activated, m_ok, &QPushButton::click);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &TBrDateForm::showSelection);
    // The selection was set before the signal was connected, so the labels need this first fill.
    showSelection();
}

QDate TBrDateForm::Date() const
{
    return m_calendar->selectedDate();
}

void TBrDateForm::setDate(const QDate &d)
{
    // An invalid date is ignored and the current selection stays.
    if (d.isValid())
        m_calendar->setSelectedDate(d);
}

void TBrDateForm::priorYear()
{
    // Qt clips a day the target year lacks: 29 February 2024 becomes 28 February 2023.
    setDate(Date().addYears(-1));
}
void TBrDateForm::nextYear()
{
    setDate(Date().addYears(1));
}
void TBrDateForm::priorMonth()
{
    // The day is clipped to the shorter month: 31 March 2024 becomes 29 February 2024, and going
    // forward again gives 29 March, not the 31st.
    setDate(Date().addMonths(-1));
}
void TBrDateForm::nextMonth()
{
    setDate(Date().addMonths(1));
}

void TBrDateForm::showSelection()
{
    const QDate d = Date();
    m_year->setText(QString::number(d.year()));
    m_month->setText(QString::number(d.month()));
    m_day->setText(QString::number(d.day()));
}

void TBrDateForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    showSelection();
    // Gives the calendar the keyboard at once, so the arrow keys move the day without a click.
    m_calendar->setFocus();
}

void TBrDateForm::keyPressEvent(QKeyEvent *e)
{
    // Enter on the dialog itself moves to "确定"; the calendar takes its own Enter.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !m_ok->hasFocus()) {
        // Returning here keeps QDialog from pressing the default button, so the first Enter only
        // moves the focus and a second one confirms.
        m_ok->setFocus();
        return;
    }
    QDialog::keyPressEvent(e);
}

QDate pickDate(QWidget *parent)
{
    TBrDateForm dialog(parent);
    // The dialog object outlives exec(), so its selection can still be read; a null result tells
    // the caller to keep its old date.
    return dialog.exec() == QDialog::Accepted ? dialog.Date() : QDate();
}

} // namespace tv
