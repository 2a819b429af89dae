#pragma once
// The calendar dialog every date field opens.
#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QLabel;
class QPushButton;

namespace tv {

class TBrDateForm : public QDialog {
    Q_OBJECT
public:
    // Opens on today's month with today selected.
    explicit TBrDateForm(QWidget *parent = nullptr);

    // The date selected in the calendar (valid after the dialog was accepted).
    QDate Date() const;
    void setDate(const QDate &d);
    QCalendarWidget *Calendar() const { return m_calendar; }

    // The year and month moves: the day is kept where the new month has it, else the
    // month's last day is taken.
    void priorYear();
    void nextYear();
    void priorMonth();
    void nextMonth();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void showSelection();
    QCalendarWidget *m_calendar;
    QLabel *m_year;
    QLabel *m_month;
    QLabel *m_day;
    QPushButton *m_ok;
};

// Lets the operator pick a date; returns a null date when the dialog was closed.
QDate pickDate(QWidget *parent);

} // namespace tv

using tv::TBrDateForm;
