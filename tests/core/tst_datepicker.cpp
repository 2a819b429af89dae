// The calendar dialog, the date field's ">>>" button and the payment-date prompt.
#include "core/ui/datefield.h"
#include "core/ui/pickdate.h"
#include "core/ui/rqts.h"
#include "core/ui/ui.h"
#include "support/testdb.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace tv;

namespace {
// Acts on the next modal dialog once it is shown.
template <typename Dialog> void onNextDialog(std::function<void(Dialog *)> act)
{
    // A zero timer fires once an event loop runs, here the one inside the dialog's exec(). So this
    // has to be called before the action that opens the dialog, because that action does not
    // return until the dialog closes.
    QTimer::singleShot(0, [act] {
        auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        QVERIFY(d);
        act(d);
    });
}

// QPushButton::click() runs the connected slots before it returns, so callers can check the
// outcome on the next line.
void click(QWidget *dialog, const char *button)
{
    dialog->findChild<QPushButton *>(button)->click();
}
} // namespace

class TestDatePicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void moves_data();
    void moves();
    void opensOnToday();
    void dateField();
    void dateFieldTakesDatesWithoutLeadingZeros();
    void dateFieldShowsAWholeDateInANarrowLayout();
    void chargeDatePrompt();
};

// A move keeps the day where it can and otherwise takes the last day of the target month: 31 March
// back a month gives 29 February in 2024 and 28 February in 2023. Month moves also carry into the
// year, as from December 2024 to January 2025.
void TestDatePicker::moves_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("31 March back a month, leap year")
        << QDate(2024, 3, 31) << "PrevMonthBtn" << QDate(2024, 2, 29);
    QTest::newRow("31 March back a month") << QDate(2023, 3, 31) << "PrevMonthBtn" << QDate(2023, 2, 28);
    QTest::newRow("31 January on a month") << QDate(2024, 1, 31) << "NextMonthBtn" << QDate(2024, 2, 29);
    QTest::newRow("December on a month") << QDate(2024, 12, 15) << "NextMonthBtn" << QDate(2025, 1, 15);
    QTest::newRow("January back a month") << QDate(2024, 1, 10) << "PrevMonthBtn" << QDate(2023, 12, 10);
    QTest::newRow("29 February on a year") << QDate(2024, 2, 29) << "nextyear" << QDate(2025, 2, 28);
    QTest::newRow("29 February back a year") << QDate(2024, 2, 29) << "prioryear" << QDate(2023, 2, 28);
}

void TestDatePicker::moves()
{
    QFETCH(QDate, start);
    QFETCH(QString, button);
    QFETCH(QDate, expected);
    TBrDateForm form;
    form.setDate(start);
    click(&form, button.toLatin1().constData());
    QCOMPARE(form.Date(), expected);
    // The three labels must follow the date and carry no leading zeros: 2024-02-29 shows as
    // "2024", "2" and "29".
    QCOMPARE(form.findChild<QLabel *>("nf")->text(), QString::number(expected.year()));
    QCOMPARE(form.findChild<QLabel *>("yf")->text(), QString::number(expected.month()));
    QCOMPARE(form.findChild<QLabel *>("rq")->text(), QString::number(expected.day()));
}

void TestDatePicker::opensOnToday()
{
    TBrDateForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("选择日期"));
    QCOMPARE(form.Date(), QDate::currentDate());
    QCOMPARE(form.Calendar()->firstDayOfWeek(), Qt::Sunday);
    // A double click on a day (the calendar's activation) chooses it.
    onNextDialog<TBrDateForm>([](TBrDateForm *d) {
        // Selecting a date does not emit activated(), so the signal is sent by hand. It has to
        // close the dialog as accepted, or exec() below would not return.
        d->Calendar()->setSelectedDate(QDate(2022, 7, 9));
        Q_EMIT d->Calendar()->activated(QDate(2022, 7, 9));
    });
    QCOMPARE(form.exec(), int(QDialog::Accepted));
    QCOMPARE(form.Date(), QDate(2022, 7, 9));
}

// The button is there only while the edit has the focus, so the focus is moved back to the edit
// before each press.
void TestDatePicker::dateField()
{
    QWidget screen;
    auto *other = new QLineEdit(&screen);
    auto *field = new DateField(&screen);
    field->move(0, 40);
    screen.show();
    // Focus is given reliably only to a window that is on screen, and the checks below depend on
    // it.
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    other->setFocus();
    QVERIFY(field->button()->isHidden());
    field->edit()->setFocus();
    QVERIFY(field->button()->isVisible());
    other->setFocus();
    QVERIFY(field->button()->isHidden());

    // "关闭" leaves the field as it was.
    field->setText(QStringLiteral("2024-05-06"));
    field->edit()->setFocus();
    // Queued before the click on the field's button, since that click blocks until the calendar
    // closes.
    onNextDialog<TBrDateForm>([](TBrDateForm *d) {
        d->setDate(QDate(2020, 1, 1));
        click(d, "cancelBtn");
    });
    field->button()->click();
    QCOMPARE(field->text(), QStringLiteral("2024-05-06"));
    QVERIFY(field->button()->isHidden());

    // "确定" writes the chosen date in the program's format.
    field->edit()->setFocus();
    onNextDialog<TBrDateForm>([](TBrDateForm *d) {
        d->setDate(QDate(2024, 3, 31));
        click(d, "PrevMonthBtn");
        click(d, "OKBtn");
    });
    // The calendar opens, is set to 31 March, goes back a month to 29 February 2024 and is
    // confirmed, so the field must receive the date as moved, not as first set.
    QTest::mouseClick(field->button(), Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("2024-02-29"));
    QCOMPARE(field->date(), QDate(2024, 2, 29));
}

// A date typed as "2025-1-5" is that date, and shows as "2025-01-05" once the field is left.
void TestDatePicker::dateFieldTakesDatesWithoutLeadingZeros()
{
    QWidget w;
    auto *field = new DateField(&w);
    auto *other = new QLineEdit(&w);
    auto *l = new QHBoxLayout(&w);
    l->addWidget(field);
    l->addWidget(other);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *edit = field->findChild<QLineEdit *>();
    edit->setFocus();
    // Typed key by key, so the edit still has the focus when date() is read: the short form is
    // understood at once, and the text is rewritten only on leaving.
    QTest::keyClicks(edit, QStringLiteral("2025-1-5"));
    QCOMPARE(field->date(), QDate(2025, 1, 5));
    QVERIFY(field->isValidInput());
    other->setFocus();
    QCOMPARE(field->text(), QStringLiteral("2025-01-05"));
    // What does not parse stays as typed, for the screen to refuse.
    field->setText(QStringLiteral("2025-2-30"));
    // The field has to gain the focus and lose it again, because the rewriting happens on leaving.
    // February 2025 has 28 days, so there is no date to write back.
    edit->setFocus();
    other->setFocus();
    QCOMPARE(field->text(), QStringLiteral("2025-2-30"));
    QVERIFY(!field->isValidInput());
}

void TestDatePicker::chargeDatePrompt()
{
    tvtest::answerPrompts();
    // Shown with today; a text that is not a date is refused and the prompt stays open.
    onNextDialog<TFormrqts>([](TFormrqts *d) {
        auto *edit = d->findChild<QLineEdit *>("Edit1");
        QCOMPARE(edit->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // There is no month 13, so confirming must add one message and leave the prompt open for
        // the steps that follow.
        edit->setText(QStringLiteral("2024-13-01"));
        click(d, "BitBtn1");
        QCOMPARE(ui::shownMessages().size(), 1);
        QVERIFY(ui::shownMessages().first().startsWith(QStringLiteral("收费日期")));
        QVERIFY(d->isVisible());
        // ">>>" writes the picked date.
        onNextDialog<TBrDateForm>([](TBrDateForm *p) {
            // This runs in the calendar's own event loop, nested inside the prompt's; the calendar
            // is then the active modal window, which is how onNextDialog() finds it and not the
            // prompt.
            p->setDate(QDate(2024, 6, 30));
            click(p, "OKBtn");
        });
        click(d, "BitBtn3");
        QCOMPARE(edit->text(), QStringLiteral("2024-06-30"));
        // The text is now a valid date, so the same button that refused before closes the prompt
        // and lets askChargeDate() return true.
        click(d, "BitBtn1");
    });
    QDate date;
    QVERIFY(askChargeDate(nullptr, date));
    QCOMPARE(date, QDate(2024, 6, 30));

    // "取消": nothing is returned.
    onNextDialog<TFormrqts>([](TFormrqts *d) { click(d, "BitBtn2"); });
    // A recognisable value: if cancelling wrote anything to the output argument, the comparison
    // below would show it.
    QDate untouched(2000, 1, 1);
    QVERIFY(!askChargeDate(nullptr, untouched));
    QCOMPARE(untouched, QDate(2000, 1, 1));
    // Removes the answers installed at the top, so that they do not reach into later tests.
    tv::ui::setResponder({});
}

void TestDatePicker::dateFieldShowsAWholeDateInANarrowLayout()
{
    // Squeezed between other fields the text is never cut to "25-11-11".
    QWidget w;
    auto *l = new QHBoxLayout(&w);
    auto *field = new DateField(&w);
    l->addWidget(field);
    // With these six, seven fields share a requested 200 pixels, under 29 each even before margins
    // and spacing, so only a minimum width of its own keeps the date readable.
    for (int i = 0; i < 6; ++i)
        l->addWidget(new QLineEdit(&w));
    w.resize(200, 30);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    field->setDate(QDate(2025, 11, 11));
    auto *edit = field->findChild<QLineEdit *>();
    // Measured in the edit's own font, so the check holds whatever font the platform uses; the
    // edit must be wider than the text, since its frame takes room as well.
    QVERIFY(edit->width() > edit->fontMetrics().horizontalAdvance(QStringLiteral("2025-11-11")));
}

QTEST_MAIN(TestDatePicker)
#include "tst_datepicker.moc"
