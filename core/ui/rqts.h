#pragma once
// The prompt for the payment date that the charge screens ask before marking lines paid.
#include <QDate>
#include <QDialog>

class QLineEdit;

namespace tv {

class TFormrqts : public QDialog {
    Q_OBJECT
public:
    explicit TFormrqts(QWidget *parent = nullptr);

    // The date typed or picked; valid once the prompt was accepted.
    QDate date() const;
    // "确定": refused with a message while the text is not a date.
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLineEdit *Edit1;
};

// Asks for the payment date; false when the operator cancelled.
bool askChargeDate(QWidget *parent, QDate &date);

} // namespace tv

using tv::TFormrqts;
