/*
 * Builds status bars out of labels and reads or changes them by number. ValueBar keeps its labels
 * in one flat list, caption and value alternating, so pair n sits at places 2n and 2n+1.
 */
#include "core/ui/statusbar.h"

#include <QLabel>
#include <QStatusBar>

namespace tv {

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
    // Labels nested inside other widgets of the bar are not counted as panels.
    const QList<QLabel *> labels = bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    return panel >= 0 && panel < labels.size() ? labels[panel]->text() : QString();
}

ValueBar::ValueBar(QWidget *parent, const QString &name, const QString &panelName)
    : QStatusBar(parent), m_panelName(panelName)
{
    // Set before any pair is added, because addPair() builds the label names from it.
    setObjectName(name);
    setSizeGripEnabled(false);
}

int ValueBar::addPair(const QString &caption, const QString &value, int valueWidth, int stretch, int captionWidth)
{
    const QString bar = objectName();
    // With the bar "sb1" and the default pattern, the third pair gets "sb1_4" and "sb1_5", and
    // addPair() returns 2.
    const auto name = [&](qsizetype place) { return m_panelName.arg(bar).arg(place); };
    m_labels << addPanel(this, caption, captionWidth, 0, name(m_labels.size()));
    // The list has grown by the caption by now, so m_labels.size() gives the value's own place.
    m_labels << addPanel(this, value, valueWidth, stretch, name(m_labels.size()));
    return pairs() - 1;
}

QLabel *ValueBar::captionLabel(int pair) const
{
    // A number outside 0 to pairs() - 1 gives null; the setters then do nothing and the getters
    // return an empty string.
    return pair >= 0 && pair < pairs() ? m_labels[2 * pair] : nullptr;
}

QLabel *ValueBar::valueLabel(int pair) const
{
    return pair >= 0 && pair < pairs() ? m_labels[2 * pair + 1] : nullptr;
}

void ValueBar::setValue(int pair, const QString &text)
{
    if (QLabel *l = valueLabel(pair))
        l->setText(text);
}

void ValueBar::setCaption(int pair, const QString &text)
{
    if (QLabel *l = captionLabel(pair))
        l->setText(text);
}

QString ValueBar::value(int pair) const
{
    const QLabel *l = valueLabel(pair);
    return l ? l->text() : QString();
}

QString ValueBar::caption(int pair) const
{
    const QLabel *l = captionLabel(pair);
    return l ? l->text() : QString();
}

} // namespace tv
