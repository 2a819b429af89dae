#pragma once
// The contract screens as tests drive them: the contract list opened on every contract with a
// contract chosen (where deleting, ending and changing start), and a watch that answers the
// deposit dialog of a contract print while it lives.
#include "support/estate.h"
#include "support/screenhooks.h"

#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "leasing/contractmgmtscreen.h"
#include "leasing/contractprint.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace tvtest {

// The rows of a test of the question before a contract is deleted: the answer, and how many
// contracts are left after it ("no" leaves `ifNo`, "yes" one less).
inline void deletionAnswerRows(int ifNo)
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("contractsLeft");
    QTest::newRow("no keeps it") << "no" << ifNo;
    QTest::newRow("yes deletes it") << "yes" << ifNo - 1;
}

// The row of a contract in a contract list; -1 when it is not listed.
inline int rowOf(tv::TGrid *g, const QString &htbh)
{
    for (int i = 0; i < g->rowCount(); ++i)
        if (g->value(i, QStringLiteral("htbh")).toString() == htbh)
            return i;
    return -1;
}

// The contract management screen with the operator's rights, listing every contract (no
// signing-date limit); with `current` given, that contract is the current row.
inline std::unique_ptr<tv::leasing::TFormhtcx>
openContractList(Estate &e, const QString &rights = QStringLiteral("所有"),
                 const QString &current = QString())
{
    auto s = std::make_unique<tv::leasing::TFormhtcx>(e.db, e.local);
    s->setRights(rights);
    s->Edit4->setText(QString()); // every signing date
    s->BitBtn1->click();
    if (!current.isEmpty())
        s->DBGrid1->setCurrentRowIndex(rowOf(s->DBGrid1, current));
    return s;
}

// Answers the deposit dialog of a contract print each time it shows while the watch lives.
class DepositDialogWatch {
public:
    explicit DepositDialogWatch(std::function<void(tv::leasing::TFormhttsxx *)> answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<tv::leasing::TFormhttsxx *>(QApplication::activeModalWidget())) {
                ++m_shown;
                m_answer(d);
                if (d->isVisible())
                    d->close(); // an answer that left it open: the print goes on
            }
        });
        m_timer.start(5);
    }
    int shown() const { return m_shown; }

private:
    std::function<void(tv::leasing::TFormhttsxx *)> m_answer;
    QTimer m_timer;
    int m_shown = 0;
};

} // namespace tvtest
