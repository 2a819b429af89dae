#pragma once
// The login dialog: connects the main database on the server the operator names, checks user
// code and password (core/data/login.h), fills the login context and applies the operator's
// menu rights.
#include "core/data/login.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QThread;
class QTimer;

namespace tv {

class TFormmain;
class Error;

// The text of a failure to open a database: one of a newer program says so in its own words,
// any other failure says `otherwise`.
std::function<QString(const Error &)> schemaTooNewOr(const QString &otherwise);

// Disables every item of the business menus (all top-level menus but the last, the help
// menu) and enables those that the logged-in operator's rows of yhqxb name. Without a login
// every item stays disabled.
void ApplyMenuRights(QMenuBar *menu, const QSqlDatabase &db);

class Tloginfm : public QDialog {
    Q_OBJECT
public:
    explicit Tloginfm(TFormmain *mainWindow);
    ~Tloginfm() override; // waits for a default-password check still running

    // True while the administrator's password is being checked against the default one (a
    // slow hash, off the window thread); the hint "lts" shows the answer when it comes.
    bool checkingDefaultPassword() const { return m_hintCheck != nullptr; }

    // True once a numeric password has been accepted for an attempt.
    bool LoginMayClose() const { return m_mayClose; }
    // "登陆": one login attempt.
    void BitBtn1Click();

    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void finishAttempt();
    void updateDefaultPasswordHint();

    TFormmain *m_main;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QLabel *lts;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QTimer *Timer1;
    QThread *m_hintCheck = nullptr; // the check whose answer the hint waits for
    bool m_mayClose = false;
    bool m_endRequested = false;
};

} // namespace tv

using tv::Tloginfm;
