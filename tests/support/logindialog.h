#pragma once
// The login dialog as an operator fills it in.
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace tvtest {

// Types the server, the operator's code and the password into the login dialog and presses
// its login button.
inline void submitLogin(QWidget &dialog, const QString &server, const QString &code, const QString &password)
{
    dialog.findChild<QLineEdit *>(QStringLiteral("Edit3"))->setText(server);
    dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(code);
    dialog.findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(password);
    dialog.findChild<QPushButton *>(QStringLiteral("spSkinButton3"))->click();
}

} // namespace tvtest
