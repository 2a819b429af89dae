#pragma once
// Small pieces the registry's screens share when they build their controls.
#include <QBoxLayout>
#include <QPushButton>

namespace tv {

// A push button with the control name as object name, added to the layout.
inline QPushButton *addButton(QWidget *owner, QBoxLayout *lay, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, owner);
    b->setObjectName(QLatin1String(name));
    lay->addWidget(b);
    return b;
}

} // namespace tv
