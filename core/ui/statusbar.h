#pragma once
// The status bars under the lists: text panels (labels) that show a count or totals.
#include <QList>
#include <QStatusBar>
#include <QString>

class QLabel;
class QWidget;

namespace tv {

// Adds a panel showing `text`: at least `minWidth` wide when > 0, taking `stretch` of the
// spare width, with `name` as object name when given.
QLabel *addPanel(QStatusBar *bar, const QString &text = QString(), int minWidth = 0, int stretch = 0,
                 const QString &name = QString());
// The text of a bar's panel by its place (0 is the first added); empty past the last.
QString panelText(const QStatusBar *bar, int panel);

// The status bar of caption and value panels under a list ("总记录数：" 12, "合计应收" 3400.5):
// pairs of a caption label and a value label, in the order added. The labels are named by
// `panelName`, where %1 is the bar's name and %2 the panel's place (0 is the first caption,
// 1 its value, 2 the next caption, ...): "sb1_1" by default, "%1Panel%2" gives "sb1Panel1".
class ValueBar : public QStatusBar {
    Q_OBJECT
public:
    ValueBar(QWidget *parent, const QString &name, const QString &panelName = QStringLiteral("%1_%2"));

    // Adds a pair and gives its number (0 for the first). The value panel is at least
    // `valueWidth` wide when > 0 and takes `stretch` of the spare width; the caption panel is
    // at least `captionWidth` wide when > 0.
    int addPair(const QString &caption, const QString &value = QString(), int valueWidth = 0, int stretch = 0,
                int captionWidth = 0);
    void setValue(int pair, const QString &text);
    void setCaption(int pair, const QString &text);
    QString value(int pair) const;
    QString caption(int pair) const;
    QLabel *valueLabel(int pair) const;
    QLabel *captionLabel(int pair) const;
    int pairs() const { return int(m_labels.size() / 2); }

private:
    QString m_panelName;
    QList<QLabel *> m_labels;
};

} // namespace tv
