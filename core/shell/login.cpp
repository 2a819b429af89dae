/*
 * Runs the login dialog from the server name to the menu rights. An attempt goes through
 * BitBtn1Click in a fixed order: connect the main database, check the operator, record the result
 * in the shared login context, set menus and navigation, then save the settings and close or stay
 * open. Password hashes are computed off the window thread, for the attempt as well as for the
 * default-password hint. Closing without a login ends the program, and m_endRequested keeps that
 * from being asked for twice.
 */
#include "core/shell/login.h"
#include "core/data/dbhouse.h"
#include "core/data/pairwrite.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/logincontext.h"
#include "core/shell/mainwindow.h"
#include "core/base/passwords.h"
#include "core/data/schema.h"
#include "core/base/settings.h"
#include "core/shell/startup.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

namespace tv {

// Rights are matched by object name, so renaming a menu action cuts it off from the function that
// grants it.
void ApplyMenuRights(QMenuBar *menu, const QSqlDatabase &db)
{
    const QSet<QString> granted =
        login().loggedIn() ? grantedFunctions(db, login().CurrentUserCode) : QSet<QString>();
    const QList<QAction *> tops = menu->actions();
    // The bound i + 1 leaves out the last menu: of five menus, 0 to 3 are handled, and an empty
    // bar runs no pass.
    for (int i = 0; i + 1 < tops.size(); ++i) {
        QMenu *sub = tops[i]->menu();
        if (!sub)
            continue;
        // A top-level menu is only switched on here; its items below are set both ways.
        if (granted.contains(tops[i]->objectName()))
            tops[i]->setEnabled(true);
        // Every item of the menu, the hidden ones (not shown in it) included.
        for (QAction *item : sub->findChildren<QAction *>(Qt::FindDirectChildrenOnly))
            if (item != sub->menuAction())
                item->setEnabled(!item->isSeparator() && granted.contains(item->objectName()));
    }
}

// Builds the fields and gives a login one path: the visible button and Enter in the password field
// both click the hidden BitBtn1.
Tloginfm::Tloginfm(TFormmain *mainWindow)
    : QDialog(mainWindow), m_main(mainWindow), Edit1(new QLineEdit(this)), Edit2(new QLineEdit(this)),
      Edit3(new QLineEdit(this)), lts(new QLabel(this)),
      BitBtn1(new QPushButton(QStringLiteral("登陆"), this)),
      BitBtn2(new QPushButton(QStringLiteral("退出"), this)), Timer1(new QTimer(this))
{
    setObjectName(QStringLiteral("loginfm"));
    setWindowTitle(QStringLiteral("用户登录"));
    // CustomizeWindowHint drops the default title bar buttons, so there is no close box beside the
    // quit button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(true);

    // The context outlives the dialog, so a new dialog has to clear the failures and the success
    // of an earlier one.
    login().LoginFailureCount = 0;
    login().LoginSucceeded = false;

    auto *grid = new QGridLayout(this);
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    grid->addWidget(label("Label3", QStringLiteral("服务器名称或IP：")), 0, 0);
    grid->addWidget(Edit3, 0, 1);
    grid->addWidget(label("Label1", QStringLiteral("用户代码：")), 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(label("Label2", QStringLiteral("口    令:")), 2, 0);
    grid->addWidget(Edit2, 2, 1);
    lts->setObjectName(QStringLiteral("lts"));
    lts->setText(QStringLiteral("提示：用户代码 admin 仍在使用默认口令，请登录后尽快修改口令！"));
    lts->setStyleSheet(QStringLiteral("color: #c00000;"));
    lts->setWordWrap(true);
    lts->hide();
    grid->addWidget(lts, 3, 0, 1, 2);
    auto *label5 =
        label("Label5", QStringLiteral("提示：所属区域为“管理所有区域”的操作员可以管理所有数据！"));
    label5->setWordWrap(true);
    grid->addWidget(label5, 4, 0, 1, 2);
    auto *label4 = label("Label4", QStringLiteral("请先开启数据库程序，桌面上有一个开启数据库的快捷方式"));
    label4->setWordWrap(true);
    grid->addWidget(label4, 5, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    auto *loginButton = new QPushButton(QStringLiteral("登录"), this);
    loginButton->setObjectName(QStringLiteral("spSkinButton3"));
    auto *quitButton = new QPushButton(QStringLiteral("退出"), this);
    quitButton->setObjectName(QStringLiteral("spSkinButton1"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1->hide();
    BitBtn2->hide();
    // With a default button, Enter in a field would press that button as well as run the field's
    // own returnPressed step.
    for (QPushButton *b : {loginButton, quitButton, BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    buttons->addStretch(1);
    buttons->addWidget(loginButton);
    buttons->addWidget(quitButton);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 6, 0, 1, 2);

    connect(loginButton, &QPushButton::clicked, BitBtn1, &QPushButton::click);
    connect(quitButton, &QPushButton::clicked, BitBtn2, &QPushButton::click);
    connect(BitBtn1, &QPushButton::clicked, this, &Tloginfm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        // Set before reject(), because done() would otherwise ask for the end a second time.
        m_endRequested = true;
        endProgram(0);
        reject();
    });
    // Enter leads from server to user code to password; an empty field keeps the focus.
    connect(Edit3, &QLineEdit::returnPressed, this, [this] {
        if (!Edit3->text().isEmpty())
            Edit1->setFocus();
    });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] {
        if (!Edit1->text().isEmpty())
            Edit2->setFocus();
    });
    connect(Edit2, &QLineEdit::returnPressed, this, [this] {
        if (!Edit2->text().isEmpty() && !Edit1->text().isEmpty())
            BitBtn1->click();
    });

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(500);
    // Sets the focus on the user code once more, 500 ms after showEvent has started the timer.
    connect(Timer1, &QTimer::timeout, Edit1, [this] { Edit1->setFocus(); });
    resize(420, 260);
}

void Tloginfm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    updateDefaultPasswordHint();
    m_mayClose = false;
    // These are the values BitBtn1Click and finishAttempt stored at an earlier attempt.
    if (GlobalSettings) {
        Edit3->setText(GlobalSettings->str_server);
        Edit1->setText(GlobalSettings->strjczy);
    }
    Edit1->setFocus();
    Timer1->start();
}

// The administrator's password lives in the main database; while the main connection still
// points at the local file it cannot be checked, and the hint makes no claim. The stored hash is
// read here; comparing it with the default password is a deliberately slow hash, done off the
// window thread so that the dialog answers at once. Only the latest check sets the hint.
void Tloginfm::updateDefaultPasswordHint()
{
    // A running hash is not stopped; its link to the dialog is cut, so its late answer is dropped.
    // The disconnect also removes the handler that deletes the thread object, which is why
    // deleteLater is connected anew.
    if (m_hintCheck) {
        disconnect(m_hintCheck, nullptr, this, nullptr);
        connect(m_hintCheck, &QThread::finished, m_hintCheck, &QObject::deleteLater);
        m_hintCheck = nullptr;
    }
    QVariant stored;
    try {
        if (dbhouse && GlobalSettings && !dbhouse->mainOnLocal() && dbhouse->adoacccon().isOpen())
            stored = storedAdminPassword(dbhouse->adoacccon());
    } catch (const Error &e) {
        // Not known: no claim either way.
        qWarning("admin password hint not read: %s", qPrintable(e.message()));
    }
    // An invalid value means that no hash was read, so a hint left from an earlier check is hidden
    // too.
    if (!stored.isValid()) {
        lts->setVisible(false);
        return;
    }
    // Both handlers share ownership of the flag, so it lives as long as either needs it. The
    // worker gets copies of hash and password and does not touch the dialog.
    auto answer = std::make_shared<std::atomic<bool>>(false);
    QThread *check =
        QThread::create([answer, hash = stored.toString(), password = GlobalSettings->default_password] {
            answer->store(verifyPassword(hash, password));
        });
    // As a child of the dialog the thread is found by the destructor, which waits for it.
    check->setParent(this);
    m_hintCheck = check;
    // The dialog as context makes this handler run on the window thread, where the label may be
    // changed.
    connect(check, &QThread::finished, this, [this, check, answer] {
        if (m_hintCheck == check) {
            m_hintCheck = nullptr;
            lts->setVisible(answer->load());
        }
        check->deleteLater();
    });
    check->start();
}

Tloginfm::~Tloginfm()
{
    // A check still running is waited for before its thread object goes with the dialog.
    for (QThread *t : findChildren<QThread *>(Qt::FindDirectChildrenOnly))
        t->wait();
}

std::function<QString(const Error &)> schemaTooNewOr(const QString &otherwise)
{
    // The text is captured by value, since the returned function is called after this one has
    // ended.
    return [otherwise](const Error &e) {
        return dynamic_cast<const schema::SchemaTooNew *>(&e) ? e.message() : otherwise;
    };
}

// An empty field or a password that is not a number returns before recordLoginAttempt and
// finishAttempt, so nothing is recorded or saved for it. A main database that cannot be opened
// leaves no second try: the program ends with code 1.
void Tloginfm::BitBtn1Click()
{
    if (Edit3->text().isEmpty()) {
        ui::information(this, QStringLiteral("服务器名称或IP不能为空！"));
        Edit3->setFocus();
        return;
    }
    if (Edit2->text().isEmpty() || Edit1->text().isEmpty()) {
        ui::information(this, QStringLiteral("请输和用户名和密码"));
        Edit1->setFocus();
        return;
    }
    if (!tryAction(this, [&] { dbhouse->openMain(Tdbhouse::mainConnectionFor(Edit3->text().trimmed())); },
                   {.kind = ui::Kind::Error, .text = schemaTooNewOr(QStringLiteral("SQL数据库连接不对！"))})) {
        // Keeps done() from following code 1 with an end request of code 0.
        m_endRequested = true;
        endProgram(1);
        reject();
        return;
    }
    // A write a stopped program left with its record still held starts no wait of hours: the
    // start goes on, and the clerk knows it is settled before the next cashier action.
    if (const int unsettled = dbhouse->unsettledWrites())
        ui::information(this, unsettledAtStartNotice(unsettled));
    const QSqlDatabase db = dbhouse->adoacccon();
    // openMain may have moved the main connection off the local file, so the hint is worked out
    // again.
    updateDefaultPasswordHint();
    LoginContext &ctx = login();
    if (!tryAction(this, [&] { schema::seedPropertyFeeItem(db); }))
        return;
    // toInt accepts whole numbers in the range of int: "0012" passes, "12a" and "3000000000" are
    // refused.
    bool numeric = false;
    Edit2->text().toInt(&numeric);
    if (!numeric) {
        ui::information(this, QStringLiteral("密码必须为数字值！"), QStringLiteral("提示"));
        Edit2->setFocus();
        return;
    }
    // Cleared before the check, so that a lookup that throws leaves no earlier success behind.
    ctx.LoginSucceeded = false;
    m_mayClose = true;

    const bool checked = tryAction(this, [&] {
        // The password hash is slow on purpose: the dialog keeps painting while it runs.
        const OperatorCheck c =
            checkOperator(db, Edit1->text(), Edit2->text(),
                          [](const QString &stored, const QString &typed, bool *rehash) {
                              // Filled by reference and read right after the call, so
                              // runOffWindowThread has to return only when the hash is done.
                              bool ok = false;
                              ui::runOffWindowThread([&] { ok = verifyPassword(stored, typed, rehash); });
                              return ok;
                          });
        // Right or wrong, the password leaves the field once checked, and a further try needs it
        // typed again.
        Edit2->clear();
        recordLoginAttempt(ctx, c);
        // A known user code is enough to keep the server name, even with a wrong password.
        if (c.result != OperatorCheck::UnknownUser && GlobalSettings)
            GlobalSettings->str_server = Edit3->text().trimmed();
        if (c.result == OperatorCheck::WrongPassword)
            ui::warning(this, QStringLiteral("口令错误!,请核对后重新输入！"));
        else if (c.result == OperatorCheck::UnknownUser)
            ui::warning(this, QStringLiteral("用户或密码输入不对！"));

        // Done after failed attempts too: without a login the granted set is empty, and items and
        // buttons are switched off again.
        if (m_main) {
            ApplyMenuRights(m_main->MainMenu1(), db);
            m_main->setNavigationEnabled(ctx.loggedIn());
        }
    });
    // An error during the check leaves the dialog open for another try, without finishAttempt
    // saving the settings.
    if (!checked)
        return;
    finishAttempt();
    // With a failure count of 1 or 2 the dialog stays open; at 3 it is rejected, and done() ends
    // the program.
    if (ctx.loggedIn())
        accept();
    else if (ctx.LoginFailureCount > 2)
        reject();
}

// After every attempt that reached the user lookup, failed or not.
void Tloginfm::finishAttempt()
{
    const LoginContext &ctx = login();
    if (GlobalSettings) {
        GlobalSettings->strjczy = Edit1->text().trimmed();
        GlobalSettings->SaveSettings();
    }
    if (m_main) {
        // Code "001" and region "东区" read "001所属区域：东区".
        m_main->setPanelText(1, ctx.CurrentUserCode + QStringLiteral("所属区域：") + ctx.CurrentUserRegion);
        m_main->setPanelText(3, formatDate(QDate::currentDate()));
    }
}

// accept() and reject() both come through here, and so does Escape, so these ways out share the
// check below.
void Tloginfm::done(int r)
{
    QDialog::done(r);
    // Closing the dialog without a login ends the program.
    if (!login().loggedIn() && !m_endRequested) {
        m_endRequested = true;
        endProgram(0);
    }
}

} // namespace tv
