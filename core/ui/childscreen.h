#pragma once
// A business screen: a child window of the main frame that frees itself when closed. Screens
// that check operation rights have a hidden memo `Memo2` that the main window fills with the
// operator's rights, one per line, right after creating the screen.
#include <QWidget>

class QPlainTextEdit;

namespace tv {

class ChildScreen : public QWidget {
    Q_OBJECT
public:
    // `objectName` is the screen's instance name ("Formfjxx"), `caption` its title.
    ChildScreen(const QString &objectName, const QString &caption, bool withMemo, QWidget *parent = nullptr);

    bool hasMemo() const { return m_memo != nullptr; }
    QPlainTextEdit *memo() const { return m_memo; }
    // Hands the screen the operator's rights (one per line).
    void setRights(const QString &linesText);

private:
    QPlainTextEdit *m_memo = nullptr;
};

// Places a child screen at the position the main window hands its screens (the top left of
// the work area).
void placeChildScreen(QWidget *screen);

} // namespace tv
