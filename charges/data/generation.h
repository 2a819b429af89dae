#pragma once
// Monthly receivables from the contracts' recurring fee lines (zf_myysb): for a year and a
// month, every fee line of every contract in force becomes one receivable line and one receipt
// summary under its own charge document number, unless the contract already has a line of that
// fee for that month. The lines are marked as generated (ydsc), so that clearing a day's run
// removes only what the run wrote. No widgets; refusals throw tv::Error.
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/stated.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace tv::charges {

// Who runs the generation (and clears it): the operator, with its rights and region.
using Generator = Operator;

struct GenerationForm {
    QString year;  // "费用所在年份"
    QString month; // "费用所在月份"
    QString paid;  // "是否已收费": "是" or "否"
};

struct GenerationResult {
    int feeLines = 0; // fee lines of contracts in force that were looked at
    int written = 0;  // receivable lines written
    int skipped = 0;  // fee lines that already had their line for the month
};

// Converts and checks the form (FieldError naming nf, yf or sfsk).
struct GenerationPeriod {
    int year = 0;
    int month = 0;
    bool paid = false;
};
GenerationPeriod checkGenerationForm(const GenerationForm &form);

// Writes the month's lines in one transaction. Needs "新增保存"; a region-limited operator
// generates for the contracts of that region only. `progress(done, total)` is called as the
// fee lines are worked through.
GenerationResult generateReceivables(const QSqlDatabase &db, const GenerationForm &form, const Generator &op,
                                     const QDate &today = QDate::currentDate(),
                                     const std::function<void(int, int)> &progress = {});

// The lines the generation wrote on that day within the operator's region.
int countGeneratedOn(const QSqlDatabase &db, const QDate &day, const RegionLimit &limit);

// What the question before a clear states: the day's run within the operator's region, and
// how many of its lines a clear would delete (core/data/stated.h).
struct GenerationRun {
    static constexpr StatedSite site = StatedSite::GenerationClear;
    QDate day;
    int lines = 0;     // lines the generation wrote that day
    int clearable = 0; // of them, still as the generation wrote them
    bool operator==(const GenerationRun &) const = default;
};
GenerationRun generatedRun(const QSqlDatabase &db, const QDate &day, const RegionLimit &limit);
QString clearQuestion(const GenerationRun &run);

struct ClearResult {
    int cleared = 0; // lines deleted with their summaries
    int kept = 0;    // lines of that day's generation that stay: collected, part-paid, refunded or changed
};
// Deletes the lines the generation wrote on the day of `shown` within the operator's region,
// with their summaries, in one transaction; needs "修改删除". Only a line still as the
// generation wrote it goes: unpaid with nothing received, no part payment or refund against its
// document, and its amount still the contract's fee of that name. Every other line of the run
// stays and is counted as kept. `shown` is what the question stated (generatedRun): when the
// locked run holds other figures, nothing is deleted (kStatedChangedMessage).
ClearResult clearGeneratedOn(const QSqlDatabase &db, const GenerationRun &shown, const Generator &op);

inline const QString kGenerationDone = QStringLiteral("生成应收款成功！请进入“综合查询(打印)”里进行查询");

} // namespace tv::charges
