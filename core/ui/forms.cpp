#include "core/ui/forms.h"

#include "core/base/error.h"
#include "core/ui/ui.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tv {

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, QBoxLayout *addTo)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setDefault(false);
    if (addTo)
        addTo->addWidget(b);
    return b;
}

QPushButton *makeEnterButton(QPushButton *b)
{
    b->setAutoDefault(false);
    b->setDefault(true);
    return b;
}

QLineEdit *makeEdit(QWidget *parent, const QString &name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QLabel *makeHint(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: red"));
    return l;
}

void addFieldRow(QGridLayout *grid, QWidget *owner, int row,
                 std::initializer_list<std::pair<QString, QWidget *>> pairs, int column)
{
    for (const auto &[caption, field] : pairs) {
        grid->addWidget(new QLabel(caption, owner), row, column);
        grid->addWidget(field, row, column + 1);
        column += 2;
    }
}

void showFailure(QWidget *screen, const Error &e)
{
    if (const auto *fe = dynamic_cast<const FieldError *>(&e)) {
        if (auto *w = screen ? screen->findChild<QWidget *>(fe->field()) : nullptr)
            w->setFocus();
    }
    ui::warning(screen, e.message());
}

bool tryAction(QWidget *screen, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const Error &e) {
        if (!e.message().isEmpty())
            showFailure(screen, e);
        return false;
    }
}

} // namespace tv
