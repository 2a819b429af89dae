#pragma once
// The login: the dialog that connects the main database on the server the operator names,
// checks user code and password, fills the login context and applies the operator's menu
// rights; and restoring the administrator's access to the operator and rights screens.
#include <QDialog>
#include <functional>
#include <QSqlDatabase>
#include <QString>

class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QThread;
class QTimer;

namespace tv {

class TFormmain;

// The operator's row when user code and password match. A stored password that is not a
// hash yet is replaced by its hash once it has matched.
struct OperatorCheck {
    enum Result { UnknownUser, WrongPassword, Succeeded };
    Result result = UnknownUser;
    QString dm, loginuser, userid, qxmc, ssqy;
};
// `verify` compares a stored hash with the typed password (a deliberately slow hash; the login
// dialog runs it off the window thread).
using PasswordCheck = std::function<bool(const QString &stored, const QString &typed, bool *rehash)>;
OperatorCheck checkOperator(const QSqlDatabase &db, const QString &code, const QString &password,
                            const PasswordCheck &verify = {});

// Disables every item of the business menus (all top-level menus but the last, the help
// menu) and enables those that the logged-in operator's rows of yhqxb name. Without a login
// every item stays disabled.
void ApplyMenuRights(QMenuBar *menu, const QSqlDatabase &db);

// True while the administrator's stored password is still the default operator password.
bool adminUsesDefaultPassword(const QSqlDatabase &db, const QString &defaultPassword);

// Gives "admin" back the functions "系统维护", "操作记帐员管理" and "操作授权管理". Only the
// administrator may do it, with the administrator's password. Throws tv::Error.
void restoreAdminAccess(const QSqlDatabase &db, const QString &operatorCode, const QString &typedPassword);

inline const QString kNotAdminMessage = QStringLiteral("您不是admin操作员，没有些功能！");
inline const QString kRestoredMessage = QStringLiteral("设置成功，请退出软件，再进入！");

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
