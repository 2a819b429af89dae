#pragma once
// The status bars under the lists: text panels (labels) that show a count or totals.
#include <QString>

class QLabel;
class QStatusBar;
class QWidget;

namespace tv {

// A status bar with the control name as object name and no size grip.
QStatusBar *makeStatusBar(QWidget *parent, const QString &name);
// Adds a panel showing `text`: at least `minWidth` wide when > 0, taking `stretch` of the
// spare width, with `name` as object name when given.
QLabel *addPanel(QStatusBar *bar, const QString &text = QString(), int minWidth = 0, int stretch = 0,
                 const QString &name = QString());
// The text of a bar's panel by its place (0 is the first added); empty past the last.
QString panelText(const QStatusBar *bar, int panel);

} // namespace tv
