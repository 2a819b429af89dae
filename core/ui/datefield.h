#pragma once
// A date field: a line edit taking "yyyy-MM-dd" (empty meaning no date) and a ">>>" button,
// shown while the field or the button has the focus, that opens the date picker.
#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tv {

class DateField : public QWidget {
    Q_OBJECT
public:
    explicit DateField(QWidget *parent = nullptr);

    QDate date() const;           // null when empty or not a date
    void setDate(const QDate &d); // a null date empties the field
    QString text() const;
    void setText(const QString &t);
    bool isEmpty() const;
    // True when the text is empty or a valid date.
    bool isValidInput() const;
    // The ">>>" button stays visible (instead of only while focused).
    void setButtonAlwaysVisible(bool on);
    void setButtonText(const QString &t); // ">>>" or "..."
    QLineEdit *edit() const { return m_edit; }
    QToolButton *button() const { return m_button; }

Q_SIGNALS:
    void dateChanged(const QDate &d);
    // A date was chosen in the picker (the screen may move the focus on).
    void picked(const QDate &d);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void pick();
    void updateButton();
    QLineEdit *m_edit;
    QToolButton *m_button;
    bool m_always = false;
};

// A date field named as the screens name their controls: the field "<edit>Field", its line
// edit `edit` and its button `button`.
DateField *makeDateField(QWidget *parent, const QString &edit, const QString &button);

} // namespace tv
