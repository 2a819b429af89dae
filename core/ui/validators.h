#pragma once
// Key filters and validators of amount, area, meter and password fields.
#include <QValidator>

class QLineEdit;

namespace tv {

// Amount, area, meter and password fields take "-", ".", and digits, typed or pasted.
class NumericFilterValidator : public QValidator {
    Q_OBJECT
public:
    explicit NumericFilterValidator(QObject *parent = nullptr) : QValidator(parent) {}
    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

// Installs the filter on an edit field (amount, area and meter fields; password fields).
void installNumericFilter(QLineEdit *edit);

} // namespace tv
