#pragma once
// The ways a write over both databases (core/data/pairwrite.h) can stop between its two
// commits, for tests that prove the two databases agree again afterwards.
#include "core/data/db.h"
#include "core/data/pairwrite.h"
#include "support/faultinject.h"

#include <QSqlDatabase>
#include <QString>
#include <QTest>
#include <stdexcept>

namespace tvtest {

// What happens between the local commit and the main one.
//  - "main commit fails": the main COMMIT fails; the local half is taken back at once.
//  - "main commit fails, undo cut short": as above, and the local database fails too, so the
//    local half stays until the next start.
//  - "main commit conflicts, undo cut short": as above, the main COMMIT failing as the server
//    ends a conflict with another seat, which an action otherwise runs again.
//  - "crash": the program stops there; nothing runs until the next start.
inline const char *const kInterruptions[] = {"main commit fails", "main commit fails, undo cut short",
                                             "main commit conflicts, undo cut short", "crash"};
inline void addInterruptionRows()
{
    QTest::addColumn<QString>("interruption");
    for (const char *row : kInterruptions)
        QTest::newRow(row) << QString::fromLatin1(row);
}

struct SimulatedCrash : std::runtime_error {
    SimulatedCrash() : std::runtime_error("stopped between the commits") {}
};

// Arms the interruption for the next write over both databases; disarmed when it goes out of scope.
class Interruption {
public:
    Interruption(const QString &kind, const QSqlDatabase &main, const QSqlDatabase &local)
        : m_main(main.connectionName()), m_local(local.connectionName())
    {
        const QString mainName = m_main, localName = m_local;
        tvtest::faults::setBetweenCommits([kind, mainName, localName] {
            tvtest::faults::setBetweenCommits({});
            if (kind == QLatin1String("crash"))
                throw SimulatedCrash();
            tvtest::faults::failStatement(mainName, 1, kind.contains(QLatin1String("conflict"))); // the main COMMIT
            if (kind.contains(QLatin1String("undo")))
                tvtest::faults::failStatement(localName, 1); // the undo's transaction
        });
    }
    ~Interruption()
    {
        tvtest::faults::setBetweenCommits({});
        tvtest::faults::failStatement(m_main, 0);
        tvtest::faults::failStatement(m_local, 0);
    }
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

private:
    QString m_main, m_local;
};

// Runs a write under the interruption; true when it stopped as the interruption makes it (the
// write threw). The caller then restarts and compares.
template <class Action>
bool runInterrupted(const QString &kind, const QSqlDatabase &main, const QSqlDatabase &local, Action &&action)
{
    Interruption armed(kind, main, local);
    try {
        action();
    } catch (const SimulatedCrash &) {
        return true;
    } catch (const tv::Error &) {
        return true;
    }
    return false;
}

} // namespace tvtest
