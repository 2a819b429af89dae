#pragma once
// The navigation table of the main window: every menu item and navigation button, the
// screen it opens and the menu item a button must find enabled before it acts.
#include <QList>
#include <QString>

namespace tv {

enum class NavAction {
    OpenScreen,         // close the other windows, open the screen anew
    OpenInspections,    // the inspection screen on its first page
    OpenSupport,        // the support window at the top left corner
    Help,               // the help folder
    None,               // the menu item "退出"
    ReceivableReminder, // the reminder list, when there are unpaid lines
    RentAlarm,          // the rent-due alarm list, when units are due
};

struct NavEntry {
    QString name;        // component name: the menu action's or the button's object name
    bool button = false; // a button of the navigation panel (else a menu item)
    QString caption;
    bool hidden = false; // not visible in the layout, and nothing shows it
    QString screenClass; // the class opened
    QString instance;    // the object name of the opened screen
    QString rightsItem;  // the menu item that must be enabled before the entry acts
    bool memo = false;   // the screen receives the operator's rights
    NavAction action = NavAction::OpenScreen;
};

// Menu items in menu order (the catalogue's items, then the help menu), then the buttons in
// their order from the top of the panel.
const QList<NavEntry> &navigationTable();
const NavEntry *findNavEntry(const QString &name);

// The separators of the menus: the item each one follows.
struct MenuSeparator {
    QString name;
    QString after;
};
const QList<MenuSeparator> &menuSeparators();

// The help menu (the last top-level menu; the login's menu rights leave it alone).
inline const QString kHelpMenu = QStringLiteral("About");
inline const QString kQuitItem = QStringLiteral("ifmessageboxhandlembiconquestionormbyesnoidyesthen1");

// The caption of a screen class (the window title of the screens the main window opens).
QString screenCaption(const QString &screenClass, const QString &fallback = QString());

} // namespace tv
