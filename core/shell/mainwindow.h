#pragma once
// The frame window of the program: the main menu, the navigation panel, the status bar, the
// login and notice timers and the one business screen shown at a time.
#include <QMainWindow>
#include <QDate>
#include <QPointer>
#include <QSqlDatabase>

class QAbstractButton;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenuBar;
class QPlainTextEdit;
class QTimer;

namespace tv {

struct NavEntry;
struct RegionLimit;
class TNoticePopup;

class TFormmain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormmain(QWidget *parent = nullptr);
    ~TFormmain() override;

    // Tests build the window without the show handler's start-up (databases, SMS device,
    // login timer).
    void setStartUpOnShow(bool on) { m_startUpOnShow = on; }

    QMdiArea *mdiArea() const { return m_mdi; }
    QMenuBar *MainMenu1() const;
    QAction *menuItem(const QString &name) const;
    QAbstractButton *navButton(const QString &name) const;
    TNoticePopup *MSNPopUp() const { return m_popup1; }
    TNoticePopup *MSNPopUp2() const { return m_popup2; }
    QTimer *Timer2() const { return m_timer2; }
    QTimer *tgb() const { return m_tgb; }

    // The status bar's panels 0 to 4.
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);

    // Runs the handler of a navigation entry (menu item or button) by its component name.
    void openEntry(const QString &name);
    // Closes every window but this one: the business screens, the support window and the
    // notices. Each screen frees itself when closed.
    void CloseChildForms();
    // The business screens open in the frame, in the order they were opened.
    QList<QWidget *> childScreens() const;
    // The open screen with that object name, or nullptr.
    QWidget *findScreen(const QString &instance) const;
    // Creates a screen anew in the frame (an empty screen when its class is not built).
    QWidget *openScreen(const QString &screenClass, const QString &instance, const QString &caption,
                        bool memo, bool maximized = true);

    // Navigation buttons act only after a login (their menu items are checked as well).
    void setNavigationEnabled(bool on);
    // The operator's rights, one per line, as handed to "memo" screens.
    QString rightsText() const;

    // The start of the working day (the timers' handlers).
    void Timer2Timer();    // login
    void afterLogin();     // what the login timer does once the dialog has closed
    void tgbTimer();       // notices
    void MSNPopUpClick();  // receivable notice
    void MSNPopUp2Click(); // inspection notice
    void closeNotices();
    void help(); // opens the home folder's "帮助说明"

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildMenu();
    void buildNavigation();
    void buildStatusBar();
    void startUp();
    void runEntry(const NavEntry &e);
    void receivableReminder();
    void rentAlarm();
    // Counts what is due; with nothing due the operator is told so.
    bool anythingDue(int (*count)(const QSqlDatabase &, const QDate &, const RegionLimit &));
    QWidget *openSupport();
    QWidget *openWithoutFailing(const QString &screenClass, const QString &instance);

    QMdiArea *m_mdi;
    QPlainTextEdit *m_memo;
    QList<QLabel *> m_panels;
    QTimer *m_timer1;
    QTimer *m_timer2;
    QTimer *m_tgb;
    TNoticePopup *m_popup1;
    TNoticePopup *m_popup2;
    bool m_startUpOnShow = true;
    bool m_started = false;
};

} // namespace tv

using tv::TFormmain;
