/*
 * Builds the support window and the password prompt opened by its hidden button. A click first
 * checks the current operator, then runs the prompt modally, and only an accepted prompt passes
 * its password, with the operator's code, to restoreAdminAccess. That call runs under tryAction,
 * so a tv::Error it throws is shown over this window and the success message is skipped.
 */
#include "core/shell/supportwindow.h"
#include "core/data/dbhouse.h"
#include "core/base/error.h"
#include "core/data/logincontext.h"
#include "core/shell/login.h"
#include "core/ui/ui.h"
#include "core/ui/forms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

TFormmmts::TFormmmts(QWidget *parent) : QDialog(parent), Edit1(new QLineEdit(this))
{
    setObjectName(QStringLiteral("Formmmts"));
    setWindowTitle(QStringLiteral("输入密码"));
    auto *l = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("输入admin操作员密码"), this);
    label->setObjectName(QStringLiteral("Label1"));
    l->addWidget(label);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    l->addWidget(Edit1);
    auto *buttons = new QHBoxLayout;
    // Enter in the password field confirms it.
    QPushButton *ok = makeEnterButton(makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定")));
    QPushButton *cancel = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    l->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Still readable after exec() returns, because the edit lives as long as the dialog object and
// closing does not clear it.
QString TFormmmts::password() const
{
    return Edit1->text();
}

// Passing false means the screen has no rights memo, so setRights does nothing here.
TFormzxbz::TFormzxbz(QWidget *parent)
    : ChildScreen(QStringLiteral("Formzxbz"), QStringLiteral("在线技术支持"), false, parent),
      BitBtn4(new QPushButton(QStringLiteral("解决全部没有权限功能"), this))
{
    auto *l = new QVBoxLayout(this);
    auto *info = new QLabel(QStringLiteral("Tenvora 物业租赁管理系统\n\n在线技术支持"), this);
    info->setAlignment(Qt::AlignCenter);
    l->addWidget(info, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    // An explicit hide outlasts the parent's show(), so the button stays out of sight although its
    // click remains connected.
    BitBtn4->hide();
    auto *back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("BitBtn1"));
    buttons->addWidget(BitBtn4);
    buttons->addStretch(1);
    buttons->addWidget(back);
    l->addLayout(buttons);
    connect(BitBtn4, &QPushButton::clicked, this, &TFormzxbz::BitBtn4Click);
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    resize(480, 320);
}

void TFormzxbz::BitBtn4Click()
{
    if (!isAdmin(login().CurrentUserCode)) {
        ui::warning(this, kNotAdminMessage);
        return;
    }
    TFormmmts prompt(this);
    if (prompt.exec() != QDialog::Accepted)
        return;
    // Capturing by reference is sound because tryAction runs the action before it returns, while
    // prompt still exists.
    tryAction(this, [&] {
        restoreAdminAccess(dbhouse->adoacccon(), login().CurrentUserCode, prompt.password());
        ui::information(this, kRestoredMessage);
    });
}

} // namespace tv
