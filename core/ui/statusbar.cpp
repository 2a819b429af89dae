#include "core/ui/statusbar.h"

#include <QLabel>
#include <QStatusBar>

namespace tv {

QStatusBar *makeStatusBar(QWidget *parent, const QString &name)
{
    auto *bar = new QStatusBar(parent);
    bar->setObjectName(name);
    bar->setSizeGripEnabled(false);
    return bar;
}

QLabel *addPanel(QStatusBar *bar, const QString &text, int minWidth, int stretch, const QString &name)
{
    auto *l = new QLabel(text, bar);
    if (!name.isEmpty())
        l->setObjectName(name);
    if (minWidth > 0)
        l->setMinimumWidth(minWidth);
    bar->addWidget(l, stretch);
    return l;
}

QString panelText(const QStatusBar *bar, int panel)
{
    const QList<QLabel *> labels = bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    return panel >= 0 && panel < labels.size() ? labels[panel]->text() : QString();
}

} // namespace tv
