/*
 * Runs the main window: menus, navigation buttons, status panels, the frame that holds the
 * screens, and the start of a session. The first show calls startUp, which opens the databases
 * while Timer2 counts towards the login dialog; afterLogin then ends the program or starts tgb,
 * whose tick raises the notices. Menu items and buttons share one path: openEntry looks the name
 * up in the navigation table, and runEntry checks the rights before it acts. The rights text is
 * kept in the hidden Memo2 and handed to screens whose entry asks for it.
 */
#include "core/shell/mainwindow.h"
#include "core/ui/childscreen.h"
#include "core/ui/forms.h"
#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/base/error.h"
#include "core/data/logincontext.h"
#include "core/shell/login.h"
#include "core/shell/navigation.h"
#include "core/shell/notices.h"
#include "core/data/schema.h"
#include "core/ui/screens.h"
#include "core/base/settings.h"
#include "core/devices/sms.h"
#include "core/grid/gridexport.h"
#include "core/shell/startup.h"
#include "core/shell/supportwindow.h"
#include "core/ui/ui.h"

#include <QDebug>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tv {

namespace {

const QString kNoMenuRight = QStringLiteral("您没有此操作权限");
const QString kNothingDue = QStringLiteral("没有查到有报警或预警信息！");

// A screen whose class is not built yet: its caption and class name on an empty page.
class PlaceholderScreen : public ChildScreen {
public:
    PlaceholderScreen(const QString &screenClass, const QString &instance, const QString &caption, bool memo)
        : ChildScreen(instance, caption, memo)
    {
        auto *l = new QVBoxLayout(this);
        auto *label = new QLabel(QStringLiteral("%1\n\n%2").arg(caption, screenClass), this);
        label->setAlignment(Qt::AlignCenter);
        l->addWidget(label);
    }
};

// Accepts null and screens without a pg1, so a caller can pass on the result of an opening that
// failed.
void showPage(QWidget *screen, int page)
{
    if (!screen)
        return;
    if (auto *pg = screen->findChild<QTabWidget *>(QStringLiteral("pg1")))
        pg->setCurrentIndex(page);
}

} // namespace

TFormmain::TFormmain(QWidget *parent)
    : QMainWindow(parent), m_mdi(new QMdiArea(this)), m_memo(new QPlainTextEdit(this)),
      m_timer1(new QTimer(this)), m_timer2(new QTimer(this)), m_tgb(new QTimer(this)), m_popup1(nullptr),
      m_popup2(nullptr)
{
    setObjectName(QStringLiteral("Formmain"));
    setWindowTitle(QStringLiteral("Tenvora"));
    // The window is still hidden, so Qt holds the resize event back until the show. That matters
    // because resizeEvent uses both popups without a null check, and they are created only at the
    // end of this constructor.
    resize(1024, 700);

    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setBackground(QColor(0x3a, 0x6e, 0xa5));
    setCentralWidget(m_mdi);

    // Serves as a store for the rights text, one right to a line, which rightsText reads back.
    m_memo->setObjectName(QStringLiteral("Memo2"));
    m_memo->hide();

    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1500);
    m_timer1->setSingleShot(true);
    m_timer1->start();
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(1000);
    m_timer2->setSingleShot(true);
    connect(m_timer2, &QTimer::timeout, this, &TFormmain::Timer2Timer);
    m_tgb->setObjectName(QStringLiteral("tgb"));
    // The time between afterLogin, which starts this timer, and the check for due items.
    m_tgb->setInterval(2000);
    m_tgb->setSingleShot(true);
    connect(m_tgb, &QTimer::timeout, this, &TFormmain::tgbTimer);

    buildMenu();
    buildNavigation();
    buildStatusBar();

    m_popup1 = new TNoticePopup(QStringLiteral("MSNPopUp"), this);
    m_popup2 = new TNoticePopup(QStringLiteral("MSNPopUp2"), this);
    connect(m_popup1, &TNoticePopup::clicked, this, &TFormmain::MSNPopUpClick);
    connect(m_popup2, &TNoticePopup::clicked, this, &TFormmain::MSNPopUp2Click);
}

TFormmain::~TFormmain() = default;

void TFormmain::buildMenu()
{
    auto *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QHash<QString, QMenu *> menus;
    auto addItem = [this](QMenu *menu, const QString &name, const QString &caption) {
        // The menu is the action's parent, so menuItem and ApplyMenuRights still find an item
        // after removeAction has taken it out of view.
        auto *a = new QAction(caption, menu);
        a->setObjectName(name);
        menu->addAction(a);
        // The name is copied into the handler, which runs long after this function has returned.
        connect(a, &QAction::triggered, this, [this, name] { openEntry(name); });
        return a;
    };
    for (const schema::MenuEntry &m : schema::menuCatalogue()) {
        if (m.owner.isEmpty()) {
            auto *menu = new QMenu(m.caption, bar);
            menu->setObjectName(m.name);
            // The action needs the name as well as the menu, because ApplyMenuRights compares the
            // names of the top-level actions.
            menu->menuAction()->setObjectName(m.name);
            bar->addMenu(menu);
            menus.insert(m.name, menu);
            continue;
        }
        // The catalogue has to list a menu before its items: an item whose owner has not been
        // added yet is left out.
        QMenu *menu = menus.value(m.owner);
        if (!menu)
            continue;
        QAction *a = addItem(menu, m.name, m.caption);
        // A hidden item belongs to its menu but is not shown in it (an invisible QAction
        // could not carry the enabled state that the rights give it).
        if (const NavEntry *e = findNavEntry(m.name); e && e->hidden)
            menu->removeAction(a);
        // Until a login has applied the operator's rights every business item is disabled.
        a->setEnabled(false);
        // A separator is tied to the name of the item before it, so it appears only if that item
        // was added. Several with the same "after" follow in table order.
        for (const MenuSeparator &s : menuSeparators()) {
            if (s.after == m.name) {
                QAction *sep = menu->addSeparator();
                sep->setObjectName(s.name);
                sep->setEnabled(false);
            }
        }
    }
    // Has to stay the last menu. ApplyMenuRights leaves out the last one, which keeps help and
    // quit usable without any granted right; a menu added behind it would bring them under the
    // rights check.
    auto *help = new QMenu(QStringLiteral("帮助"), bar);
    help->setObjectName(kHelpMenu);
    help->menuAction()->setObjectName(kHelpMenu);
    bar->addMenu(help);
    addItem(help, QStringLiteral("N9"), QStringLiteral("帮助"))->setShortcut(QKeySequence(Qt::Key_F1));
    addItem(help, QStringLiteral("N4"), QStringLiteral("在线帮助"));
    addItem(help, kQuitItem, QStringLiteral("退出"));
}

void TFormmain::buildNavigation()
{
    auto *dock = new QDockWidget(QStringLiteral("导航向导"), this);
    dock->setObjectName(QStringLiteral("ExPanel1"));
    // Without features the dock cannot be closed, moved or floated; the roll button only folds its
    // content.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setFixedWidth(146);

    auto *panel = new QWidget(dock);
    panel->setObjectName(QStringLiteral("Pcssz"));
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(4, 4, 4, 4);
    for (const NavEntry &e : navigationTable()) {
        if (!e.button)
            continue;
        auto *b = new QPushButton(e.caption, panel);
        b->setObjectName(e.name);
        b->setMinimumHeight(30);
        // A hidden entry gets its button all the same, so navButton and setNavigationEnabled still
        // reach it.
        b->setVisible(!e.hidden);
        // Stays off until the login dialog or afterLogin calls setNavigationEnabled(true).
        b->setEnabled(false);
        const QString name = e.name;
        connect(b, &QPushButton::clicked, this, [this, name] { openEntry(name); });
        l->addWidget(b);
    }
    l->addStretch(1);

    // The panel's title with its roll button (no close button).
    auto *title = new QWidget(dock);
    auto *tl = new QHBoxLayout(title);
    tl->setContentsMargins(6, 3, 3, 3);
    tl->addWidget(new QLabel(QStringLiteral("导航向导"), title), 1);
    auto *roll = new QToolButton(title);
    roll->setObjectName(QStringLiteral("ExPanel1Roll"));
    roll->setText(QStringLiteral("▲"));
    roll->setAutoRaise(true);
    connect(roll, &QToolButton::clicked, panel, [panel, roll] {
        panel->setVisible(!panel->isVisible());
        // Read after the change, so the arrow shows the new state: ▲ for an open panel, ▼ for a
        // folded one.
        roll->setText(panel->isVisible() ? QStringLiteral("▲") : QStringLiteral("▼"));
    });
    tl->addWidget(roll);
    dock->setTitleBarWidget(title);
    dock->setWidget(panel);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
}

void TFormmain::buildStatusBar()
{
    auto *sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb1"));
    sb->setSizeGripEnabled(false);
    // Widths are minimums: the operator and region panel and the device panel grow with
    // their text instead of cutting it off.
    const int widths[] = {120, 240, 80, 110, 300};
    const int stretch[] = {0, 1, 0, 0, 1};
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(sb);
        label->setObjectName(QStringLiteral("sb1_%1").arg(i));
        label->setMinimumWidth(widths[i]);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        sb->addWidget(label, stretch[i]);
        m_panels.append(label);
    }
    m_panels[0]->setText(QStringLiteral("当前操作员："));
    m_panels[0]->setAlignment(Qt::AlignCenter);
    m_panels[2]->setText(QStringLiteral("日期："));
    m_panels[2]->setAlignment(Qt::AlignCenter);
    setStatusBar(sb);
}

QMenuBar *TFormmain::MainMenu1() const
{
    return menuBar();
}

// Searches all descendants, so items not shown in their menu are found too; the result is null if
// no action has the name.
QAction *TFormmain::menuItem(const QString &name) const
{
    return findChild<QAction *>(name);
}

QAbstractButton *TFormmain::navButton(const QString &name) const
{
    return findChild<QAbstractButton *>(name);
}

// The valid panels are 0 to 4. Another index gives an empty text here and is ignored by
// setPanelText.
QString TFormmain::panelText(int panel) const
{
    return panel >= 0 && panel < m_panels.size() ? m_panels[panel]->text() : QString();
}

void TFormmain::setPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < m_panels.size())
        m_panels[panel]->setText(text);
}

// Buttons are switched by login alone; the right for a single entry is checked in runEntry when it
// is clicked.
void TFormmain::setNavigationEnabled(bool on)
{
    for (const NavEntry &e : navigationTable())
        if (e.button)
            if (QAbstractButton *b = navButton(e.name))
                b->setEnabled(on);
}

QString TFormmain::rightsText() const
{
    return m_memo->toPlainText();
}

void TFormmain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // A window can be shown many times, but the databases are opened and the login is started
    // once. With m_startUpOnShow off, showing the window does not start anything.
    if (m_started || !m_startUpOnShow)
        return;
    // Set before startUp, whose messages can let another show event in while it is still running.
    m_started = true;
    startUp();
}

void TFormmain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    m_popup1->place();
    m_popup2->place();
}

void TFormmain::startUp()
{
    // Dates are shown and read as "yyyy-MM-dd" by the program's own fields; the desktop's
    // settings are left as they are.
    // The login comes one second after the window shows: the timer runs while the databases
    // open (on a first start they are created then), and stands still while a message shows.
    m_timer2->start();
    // A database of a newer program says so; any other failure to open one is said plainly.
    const auto opening = [this](const std::function<void()> &open) {
        // The timer has to stop before tryAction receives the exception and shows its message, or
        // the login dialog could open over it. The bare throw passes on the same exception, so its
        // type is still there for schemaTooNewOr.
        try {
            open();
        } catch (const Error &) {
            m_timer2->stop();
            throw;
        }
    };
    // The main connection begins on the local file, so that file has to be open before
    // openMainOnLocal.
    if (!tryAction(this, [&] { opening([] { dbhouse->openLocal(); }); },
                   {.kind = ui::Kind::Error, .text = schemaTooNewOr(QStringLiteral("ACCESS数据库出错"))})) {
        endProgram(1);
        return;
    }
    if (!tryAction(this, [&] { opening([] { dbhouse->openMainOnLocal(); }); },
                   {.kind = ui::Kind::Error, .text = [](const Error &) { return QStringLiteral("data error"); }})) {
        endProgram(1);
        return;
    }
    // The device starts closed; panel 4, the device and the login context then tell the same.
    try {
        sms::Sms_Disconnection();
    } catch (const std::exception &e) {
        // A device that went away is closed all the same; connecting below reports its state.
        qWarning("closing the SMS device at start: %s", qPrintable(QString::fromUtf8(e.what())));
    }
    // Only the exact value "Y" leads to a connection; otherwise panel 4 keeps its empty text.
    if (GlobalSettings && GlobalSettings->strfdxr == QLatin1String("Y")) {
        QString chip;
        QString failure;
        try {
            chip = sms::Sms_Connection(sms::configuredPort(), 115200);
        } catch (const std::exception &e) {
            chip.clear();
            failure = QString::fromUtf8(e.what());
        }
        // The chip name is passed on only if the device reports ready. After a failure an empty
        // string goes in, so the panel does not name a device that cannot be used.
        setPanelText(4, sms::connectionStatusText(sms::SmsDeviceReady() ? chip : QString()));
        if (!failure.isEmpty()) {
            m_timer2->stop();
            ui::error(this, failure);
            m_timer2->start(); // a second after the message is answered
        }
    }
    login().SmsDeviceReady = sms::SmsDeviceReady();
}

void TFormmain::Timer2Timer()
{
    m_timer2->stop();
    {
        // The inner block destroys the dialog before afterLogin runs, and its destructor waits for
        // a password hash still being computed.
        Tloginfm dialog(this);
        dialog.exec();
    }
    afterLogin();
}

void TFormmain::afterLogin()
{
    if (!login().loggedIn()) {
        endProgram(0);
        return;
    }
    if (GlobalSettings)
        GlobalSettings->strmj = QStringLiteral("是");
    m_tgb->start();
    // Puts one right on each line, the form in which screenRights splits a Memo2 again.
    m_memo->setPlainText(SplitToList(login().CurrentUserRights).join(QLatin1Char('\n')));
    setNavigationEnabled(true);
}

void TFormmain::tgbTimer()
{
    m_tgb->stop();
    if (GlobalSettings) {
        bool ok = false;
        // An empty or non-numeric text such as "abc" is replaced by "0"; "15" stays as it is.
        GlobalSettings->str_tqs.toInt(&ok);
        if (!ok)
            GlobalSettings->str_tqs = QStringLiteral("0");
    }
    tryAction(
        this,
        [this] {
            const QSqlDatabase db = dbhouse->adoacccon();
            // One date and one region limit serve both counts, so the two notices agree even
            // around midnight.
            const QDate today = QDate::currentDate();
            const RegionLimit limit = RegionLimit::current();
            // If this count throws, tryAction reports it and the inspections below are not
            // counted. A count of 0 only skips its own notice.
            const int receivables = countUnpaidReceivables(db, today, limit);
            if (receivables > 0)
                m_popup1->popup(kReceivableNoticeTitle, receivableNoticeText(receivables));
            const int inspections = countDueInspections(db, today, limit);
            if (inspections > 0)
                m_popup2->popup(kInspectionNoticeTitle, inspectionNoticeText(inspections), 0, m_popup1);
        },
        {.kind = ui::Kind::Error});
}

void TFormmain::closeNotices()
{
    m_popup1->close();
    m_popup2->close();
}

// Returns the screen already open under this name, a new one, or null if the opening failed, so
// callers have to allow for null.
QWidget *TFormmain::openWithoutFailing(const QString &screenClass, const QString &instance)
{
    if (QWidget *open = findScreen(instance))
        return open;
    // The main window goes on; the operator learns why the screen did not open.
    QWidget *opened = nullptr;
    tryAction(
        this, [&] { opened = openScreen(screenClass, instance, screenCaption(screenClass), false); },
        {.kind = ui::Kind::Error, .otherExceptions = true});
    return opened;
}

void TFormmain::MSNPopUpClick()
{
    // If Formyskts itself refuses to close, openWithoutFailing finds it again and returns it
    // instead of opening a second one.
    CloseChildForms();
    closeNotices();
    openWithoutFailing(QStringLiteral("TFormyskts"), QStringLiteral("Formyskts"));
}

void TFormmain::MSNPopUp2Click()
{
    CloseChildForms();
    closeNotices();
    // Index 1 is the second tab; the OpenInspections case in runEntry picks the first.
    showPage(openWithoutFailing(QStringLiteral("TFormxjcx"), QStringLiteral("Formxjcx")), 1);
}

// Takes the count as a function pointer, so receivables and rent alarms share one check. It tells
// the operator when nothing is due, and the caller only goes on if the result is true.
bool TFormmain::anythingDue(int (*count)(const QSqlDatabase &, const QDate &, const RegionLimit &))
{
    int n = 0;
    // A failed count returns at once: n would still be 0, and the operator would be told that
    // nothing is due.
    if (!tryAction(
            this, [&] { n = count(dbhouse->adoacccon(), QDate::currentDate(), RegionLimit::current()); },
            {.kind = ui::Kind::Error}))
        return false;
    if (n == 0)
        ui::information(this, kNothingDue);
    return n > 0;
}

void TFormmain::receivableReminder()
{
    // The open screens are closed only after something was found, so an empty result does not
    // disturb the work in hand.
    if (!anythingDue(&countUnpaidReceivables))
        return;
    closeNotices();
    CloseChildForms();
    openWithoutFailing(QStringLiteral("TFormyskts"), QStringLiteral("Formyskts"));
}

void TFormmain::rentAlarm()
{
    m_timer1->stop();
    // Unlike receivableReminder, this leaves the other screens open.
    if (anythingDue(&countRentAlarms))
        openWithoutFailing(QStringLiteral("TFormfjbjxx"), QStringLiteral("Formfjbjxx"));
}

void TFormmain::help()
{
    const QString dir = homeFolder() + QStringLiteral("/帮助说明");
    // An empty folder would tell the operator nothing: a missing one is reported instead.
    if (QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // QDir::isEmpty is also true for a folder that does not exist, so both cases end here.
        ui::information(this, QStringLiteral("没有找到帮助说明，请把帮助文件放在文件夹：") + dir);
        return;
    }
    openUrl(QUrl::fromLocalFile(dir));
}

void TFormmain::openEntry(const QString &name)
{
    // A name without an entry in the navigation table is ignored without a message.
    if (const NavEntry *e = findNavEntry(name))
        runEntry(*e);
}

void TFormmain::runEntry(const NavEntry &e)
{
    // An entry with a rightsItem goes by the enabled state of that menu item, as ApplyMenuRights
    // left it, so a button and its menu item cannot differ in rights. A missing item counts as no
    // right. An entry without a rightsItem needs a login only if it has a button.
    if (!e.rightsItem.isEmpty()) {
        const QAction *item = menuItem(e.rightsItem);
        if (!item || !item->isEnabled() || !login().loggedIn()) {
            ui::warning(this, kNoMenuRight);
            return;
        }
    } else if (e.button && !login().loggedIn()) {
        ui::warning(this, kNoMenuRight);
        return;
    }
    switch (e.action) {
    case NavAction::None:
        return;
    case NavAction::Help:
        help();
        return;
    case NavAction::ReceivableReminder:
        receivableReminder();
        return;
    case NavAction::RentAlarm:
        rentAlarm();
        return;
    case NavAction::OpenSupport:
        CloseChildForms();
        openSupport();
        return;
    case NavAction::OpenInspections:
        CloseChildForms();
        tryAction(
            this,
            [&] {
                showPage(openScreen(e.screenClass, e.instance, screenCaption(e.screenClass, e.caption), e.memo),
                         0);
            },
            {.kind = ui::Kind::Error, .otherExceptions = true});
        return;
    case NavAction::OpenScreen:
        CloseChildForms();
        tryAction(
            this,
            [&] {
                // A screen that refused to close stays as it is.
                if (!findScreen(e.instance))
                    openScreen(e.screenClass, e.instance, screenCaption(e.screenClass, e.caption), e.memo);
            },
            {.kind = ui::Kind::Error, .otherExceptions = true});
        return;
    }
}

// A closed frame window is hidden at once but deleted later. Leaving hidden ones out keeps
// findScreen from returning a screen that is about to go.
QList<QWidget *> TFormmain::childScreens() const
{
    QList<QWidget *> out;
    for (QMdiSubWindow *s : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (!s->isHidden() && s->widget())
            out.append(s->widget());
    return out;
}

QWidget *TFormmain::findScreen(const QString &instance) const
{
    for (QWidget *w : childScreens())
        if (w->objectName() == instance)
            return w;
    return nullptr;
}

void TFormmain::CloseChildForms()
{
    // close() is a request: a screen can refuse it and stay, so callers cannot count on an empty
    // frame. The loop runs over a copied list, which closing windows does not change.
    for (QMdiSubWindow *s : m_mdi->subWindowList())
        s->close();
    closeNotices();
    // Covers screens that stand as windows of their own outside the frame; other top-level windows
    // are left alone.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && qobject_cast<ChildScreen *>(w))
            w->close();
}

namespace {
void addToFrame(QMdiArea *mdi, QWidget *w, bool maximized)
{
    // Screen and frame window are both deleted on closing, so a pointer to a screen must not be
    // used after that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Takes the title as it is now, which is why openScreen fills in an empty one before calling
    // this.
    sub->setWindowTitle(w->windowTitle());
    // A screen that closes itself (its own close button) takes its frame window with it.
    QObject::connect(w, &QObject::destroyed, sub, &QWidget::close, Qt::QueuedConnection);
    if (maximized) {
        sub->showMaximized();
    } else {
        sub->move(0, 0);
        sub->show();
    }
    w->show();
}
} // namespace

QWidget *TFormmain::openScreen(const QString &screenClass, const QString &instance, const QString &caption,
                               bool memo, bool maximized)
{
    // If createScreen returns null, a placeholder takes its place, so callers get a widget or an
    // exception.
    QWidget *w = createScreen(screenClass, m_mdi);
    if (!w)
        w = new PlaceholderScreen(screenClass, instance, caption, memo);
    // A name the screen has set itself is kept. findScreen compares this name, so such a screen is
    // found again only if it equals the entry's instance.
    if (w->objectName().isEmpty())
        w->setObjectName(instance);
    if (w->windowTitle().isEmpty())
        w->setWindowTitle(caption);
    w->setProperty("screenClass", screenClass);
    // The rights are handed over before the screen is shown: through setRights for a ChildScreen,
    // into a Memo2 for another widget. A widget with neither gets none.
    if (memo) {
        if (auto *screen = qobject_cast<ChildScreen *>(w))
            screen->setRights(rightsText());
        else if (auto *m = w->findChild<QPlainTextEdit *>(QStringLiteral("Memo2")))
            m->setPlainText(rightsText());
    }
    addToFrame(m_mdi, w, maximized);
    return w;
}

// Builds its window directly, without createScreen or the rights text, but sets the same
// screenClass property and uses the same frame, so childScreens and CloseChildForms treat it like
// the others.
QWidget *TFormmain::openSupport()
{
    auto *w = new TFormzxbz(m_mdi);
    w->setProperty("screenClass", QStringLiteral("TFormzxbz"));
    addToFrame(m_mdi, w, false);
    return w;
}

} // namespace tv
