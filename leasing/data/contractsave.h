#pragma once
// The steps of a contract's save (saveContract in contractdata.h runs them in one transaction):
// the form checked and converted, the rows locked, the plan of every row the save writes made
// under the locks, and the plan written. A plan is a plain value: what the save will write,
// decided before the first write.
#include "leasing/data/contractdata.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace tv::leasing {

// The editor's form converted: every value the save writes.
struct ContractInput {
    QDate signing, start, end, inspection;
    double term = 0;
    double rate = 0; // rent per m² and day
    std::array<Money, 10> yearly{};
    Money total, monthly, deposit;
    int cycle = 0;
    qint64 tenantId = 0;
    bool longTerm = false; // the term or a fee line spans more than 50 years: longTermQuestion()
};
// Checks the form in the editor's order (the amount calculation runs between, and its results
// are left in `form`) and converts every field; reads the contract's fee lines, writes nothing.
// Each refusal throws tv::Error (a FieldError where a field of the form is to correct).
ContractInput checkContract(const QSqlDatabase &db, ContractForm &form, const QList<StagedUnit> &units,
                            const SaveContext &ctx);

// Locks the rows the save changes (lockContractRows) and gives the number the contract had
// before when the save changes it (else empty).
QStringList lockContract(const QSqlDatabase &db, const ContractForm &form, const QList<StagedUnit> &units);

// A unit of the contract as the save writes it.
struct PlannedUnit {
    StagedUnit unit;
    bool listed = false; // the contract has its row already: changed in place
    QDate alarm;         // yjrq: the end less the unit's alarm days
};
struct ContractPlan {
    bool existed = false;   // a contract of the number was stored: the save is a change
    bool inPlace = false;   // the internal number's contract row is changed in place (else added)
    QString htbh, djh;
    QStringList others;     // the number the contract had before
    Params row;             // the contract row's columns and values
    QStringList released;   // units taken out of the contract, freed when still let to it
    QDate releasedAlarm;    // yjrq of a freed unit
    QList<PlannedUnit> units;
    QString khxm, khdh, bzsm;
    QDate start, end, inspection;
    qint64 tenantId = 0;
    QList<Attachment> attachments;
    QDate attached;         // the attachments' save date
    ScheduleInput schedule;
    bool inspections = false; // the inspection plan is written too
};
// Under the locks: refuses a number another contract has, an internal number a stored
// contract took (new mode), a stored contract or a unit outside the operator's region, a unit
// gone or let to another contract; then plans every write. Writes nothing.
ContractPlan planContract(const QSqlDatabase &db, const ContractForm &form, const ContractInput &in,
                          const QList<StagedUnit> &units, const QList<Attachment> &attachments,
                          const QStringList &others, const SaveContext &ctx);
// Writes exactly the plan: the contract row, its units (released ones freed), attachments, the
// units let, the tenant moved in, the fee lines' number, the schedule and the inspections.
void writeContract(const QSqlDatabase &db, const ContractPlan &plan);

} // namespace tv::leasing
