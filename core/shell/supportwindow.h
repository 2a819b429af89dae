#pragma once
// The support window ("在线帮助") and the administrator's password prompt it uses to give
// "admin" back the operator and rights screens.
#include "core/ui/childscreen.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tv {

// The password prompt: "确定" accepts, "取消" rejects.
class TFormmmts : public QDialog {
    Q_OBJECT
public:
    explicit TFormmmts(QWidget *parent = nullptr);
    QString password() const;

private:
    QLineEdit *Edit1;
};

class TFormzxbz : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormzxbz(QWidget *parent = nullptr);
    // "解决全部没有权限功能" (kept hidden in the window).
    void BitBtn4Click();

private:
    QPushButton *BitBtn4;
};

} // namespace tv

using tv::TFormmmts;
using tv::TFormzxbz;
