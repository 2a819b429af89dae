#pragma once
// Operation rights as a screen applies them.
#include "core/data/logincontext.h"

class QWidget;

namespace tv {

// The rights a screen was handed: its hidden Memo2 when it has one, else the login's.
QStringList screenRights(const QWidget *screen);
// The login's operator with the rights the screen was handed: what the screen's data functions
// are called with.
Operator screenOperator(const QWidget *screen);
// Checks a right for a screen; shows "您没有此权限！" and returns false without it.
bool checkRight(QWidget *screen, const QString &word);

} // namespace tv
