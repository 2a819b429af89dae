#pragma once
// Monthly safety inspections of the let units (zf_xjb): the list and the reminders as
// statements, saving, deleting and purging records, and the next inspection date. No widgets.
#include "core/data/db.h"
#include "core/data/liststatement.h"
#include "core/data/logincontext.h"
#include "core/data/stated.h"
#include "core/data/rowversion.h"

#include <QDate>
#include <QSqlRecord>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace tv::queries {


inline const QString kYes = QStringLiteral("是");
inline const QString kNo = QStringLiteral("否");
inline const QString kAnyChoice = QStringLiteral("所有");

// The list of the first page: the unit box (number or name begins with), year, month ("所有":
// any), done flag ("所有": any) and region ("管理所有区域": any; a region-limited operator
// sees the own region only). A year or month that is not a whole number is refused.
struct InspectionFilter {
    QString unit, year, month = kAnyChoice, done = kAnyChoice, region = kAllRegions;
};
ListStatement inspectionList(const QSqlDatabase &db, const InspectionFilter &f, const RegionLimit &limit);
inline const QString kInspectionOrder = QStringLiteral("nf, yf, fjbh, fjmc");
// The records not done up to the current month (year and month as one period).
ListStatement inspectionReminders(const QSqlDatabase &db, const QDate &today, const RegionLimit &limit);
inline const QString kReminderOrder = QStringLiteral("djh, fjbh");

// One record as the entry dialog holds it (texts as typed).
struct InspectionInput {
    QString nf, yf, fjbh, fjmc, fkxm, fkdh;
    std::array<QString, 9> findings;
    QString xjrq, nextrq, xjy, sfxj, ssqy;
    RowVersion read = {}; // an edit: the record as loadInspection read it (EditedRow::Inspection)
};
// A stored record as the entry dialog opens it for an edit, with its version in `read`; none
// when gone.
std::optional<QSqlRecord> loadInspection(const QSqlDatabase &db, qint64 iid, RowVersion *read);
enum class InspectionSaved { Added, Changed, Cancelled };
// Saves a record. With `iid` (editing) that record is updated in place, keeping the contract
// number and remark it carries; without, a new record is added. When another record of the same
// unit, year and month exists, `confirmReplace` is asked first (before anything is locked): "no"
// saves nothing (Cancelled), "yes" replaces it (an added record then takes the place of the
// stored one); a record of that month another seat saved meanwhile is refused, and so is an
// edit of a record no longer as `in.read` holds it (kStaleSaveMessage). Needs "新增保存"
// to add and "修改删除" to change; a region-limited operator saves units and records of the own
// region only (kNoRightMessage). One transaction; throws tv::Error (FieldError naming the
// column).
InspectionSaved saveInspection(const QSqlDatabase &db, const InspectionInput &in, qint64 iid, const Operator &op,
                               const std::function<bool()> &confirmReplace);
// Deletes one record. Needs "修改删除"; a record of another region is refused.
void deleteInspection(const QSqlDatabase &db, qint64 iid, const Operator &op);
// The records of a year (of the operator's region when limited), as the question before a
// purge states them (core/data/stated.h).
struct InspectionYear {
    static constexpr StatedSite site = StatedSite::InspectionPurge;
    int year = 0;
    int records = 0;
    bool operator==(const InspectionYear &) const = default;
};
InspectionYear inspectionsOfYear(const QSqlDatabase &db, int year, const RegionLimit &limit);
QString purgeQuestion(const InspectionYear &shown);
// Deletes the records of the year `shown` names (of the operator's region when limited;
// "修改删除") and returns how many. When the locked year holds another number of records than
// the question stated, nothing is deleted (kStatedChangedMessage).
int purgeInspections(const QSqlDatabase &db, const InspectionYear &shown, const Operator &op);
// The year typed in the purge prompt; not a whole number is refused (FieldError on nf).
int inspectionYear(const QString &text);
// The inspectors' names for the entry dialog, by name.
QStringList inspectorNames(const QSqlDatabase &db);
// A month after the inspection date, clamped to the month's end, as "yyyy-MM-dd"; empty when
// the text is not a date.
QString nextInspectionDate(const QString &inspectionDate);

} // namespace tv::queries
