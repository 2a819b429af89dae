// Safety inspections: the next date, the save's checks, adding, editing by id and replacing
// with the question, rights and the region limit, the list and reminder pages, the entry
// dialog with the unit lookup, deleting and the yearly purge.
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "queries/inspections.h"
#include "registry/unitpickers.h"
#include "support/faultinject.h"
#include "support/modal.h"
#include "support/refusalfocus.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace tv::queries;

namespace {

// The two regions are what the region tests play against each other: records and units go into one
// while the operator is limited to the other.
const QString kEast = QStringLiteral("东区");
const QString kWest = QStringLiteral("西区");
// This single entry is enough for both adding and changing; the "all" row of rights_data() checks
// just that.
const QStringList kAllRights{QStringLiteral("所有")};
const tv::RegionLimit kAll{tv::kAllRegions};

// Only the rights and the region vary between the operators used here. The query functions take
// the operator as a parameter, so those tests need no login; the page and dialog tests that need a
// limited operator use tvtest::loginAs() instead.
tv::Operator who(const QStringList &rights, const tv::RegionLimit &limit)
{
    return tv::Operator{QStringLiteral("op"), QStringLiteral("op"), QStringLiteral("001"), limit.region, rights};
}

// The name is derived from the number, so A1 becomes "A1室", and the phone is always '138'.
// entryDialogAddsWithTheUnitLookup() reads both back from the dialog. The state matters there too:
// the lookup offers a unit that is "已租" and leaves out one that is "空闲".
void addUnit(const QSqlDatabase &db, const QString &fjbh, const QString &region, const QString &state)
{
    tv::exec(db,
             QStringLiteral(
                 "insert into zf_fjb (fjbh, fjmc, fkxm, khdh, ssqy, fjzt) values (:b, :m, '张三', '138', "
                 ":q, :z)"),
             {{QStringLiteral("b"), fjbh},
              {QStringLiteral("m"), fjbh + QStringLiteral("室")},
              {QStringLiteral("q"), region},
              {QStringLiteral("z"), state}});
}

// A record as the contract editor plans it: no dates, findings "否", a contract number and a remark.
qint64 addPlanned(const QSqlDatabase &db, int nf, int yf, const QString &fjbh, const QString &region,
                  const QString &done = kNo)
{
    // Returns the new iid, which the tests use to edit or delete this very record and to recognise
    // it in records(). The columns xjrq, nextrq and zd3 are not written, so they stay empty until
    // a save fills them.
    return tv::insertReturningId(
        db,
        QStringLiteral(
            "insert into zf_xjb (nf, yf, fjbh, fjmc, sfxj, zd1, djh, bzsm, ssqy) values (:nf, :yf, :b, "
            ":m, :s, '否', 'HT001', '合同生成', :q)"),
        {{QStringLiteral("nf"), nf},
         {QStringLiteral("yf"), yf},
         {QStringLiteral("b"), fjbh},
         {QStringLiteral("m"), fjbh + QStringLiteral("室")},
         {QStringLiteral("s"), done},
         {QStringLiteral("q"), region}});
}

// A complete input that passes the save's checks, so a test changes just the field it is about.
// The dates are fixed and need not lie in the month given by nf and yf.
InspectionInput input(const QString &nf, const QString &yf, const QString &fjbh,
                      const QString &region = kEast)
{
    InspectionInput in;
    in.nf = nf;
    in.yf = yf;
    in.fjbh = fjbh;
    in.fjmc = fjbh + QStringLiteral("室");
    in.findings.fill(kNo);
    // One finding differs from the rest so that a save can be seen to write it. The array counts
    // from 0, so index 2 is column zd3, the finding that records() prints.
    in.findings[2] = kYes;
    in.xjrq = QStringLiteral("2024-03-15");
    in.nextrq = QStringLiteral("2024-04-15");
    in.xjy = QStringLiteral("李四");
    in.sfxj = kYes;
    in.ssqy = region;
    return in;
}

// Saves the record as the entry dialog does; an edit's dialog was opened just now.
InspectionSaved saveOpened(const QSqlDatabase &db, InspectionInput in, qint64 iid, const tv::Operator &op,
                           const std::function<bool()> &confirm)
{
    // An id of 0 means a new record, which has nothing to load. For an edit, in.read receives the
    // stored record before the save. The input is taken by value, so this does not alter the
    // caller's copy.
    if (iid != 0)
        loadInspection(db, iid, &in.read);
    return saveInspection(db, in, iid, op, confirm);
}

// iid/nf/yf/fjbh/zd3/xjrq/nextrq/sfxj/djh/bzsm of every record.
QStringList records(const QSqlDatabase &db)
{
    // The order by iid makes the result stable: a record that was inserted first stays first()
    // even after its month has changed.
    tv::Query q(db,
                QStringLiteral(
                    "select iid, nf, yf, fjbh, zd3, xjrq, nextrq, sfxj, djh, bzsm from zf_xjb order by iid"));
    q.exec();
    QStringList out;
    // An empty column still takes its place between the slashes. A record without zd3, for
    // example, reads "…/A1//2024-12-05/…", so a missing value cannot shift the ones after it.
    while (q.next())
        out << QStringList{q.str(0),
                           q.str(1),
                           q.str(2),
                           q.str(3),
                           q.str(4),
                           tv::formatDate(q.date(QStringLiteral("xjrq"))),
                           tv::formatDate(q.date(QStringLiteral("nextrq"))),
                           q.str(7),
                           q.str(8),
                           q.str(9)}
                   .join(QLatin1Char('/'));
    return out;
}

int recordCount(const QSqlDatabase &db)
{
    return tv::scalar(db, QStringLiteral("select count(*) from zf_xjb")).toInt();
}

// Keeps the order of the grid. A caller that does not care about the order sorts the result before
// comparing.
QStringList listed(tv::TGrid *grid, const QString &field)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, field).toString();
    return out;
}

} // namespace

// Test functions that touch the database create their own TestDataModule and their own records, so
// none of them relies on what another left behind.
class TestInspections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added in initTestCase_data() are global test data: Qt Test runs the test functions once
    // for each such row, and those with their own data table once for each combination.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void nextDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("next");
        QTest::newRow("same year") << "2024-11-20"
                                   << "2024-12-20";
        QTest::newRow("december") << "2024-12-05"
                                  << "2025-01-05";
        // February has no 31st, so the day falls back to the last one the month has: 2024-01-31
        // gives 2024-02-29, and the same day in 2023 gives 2023-02-28.
        QTest::newRow("clamped, leap year") << "2024-01-31"
                                            << "2024-02-29";
        QTest::newRow("clamped") << "2023-01-31"
                                 << "2023-02-28";
        QTest::newRow("clamped to 30") << "2024-03-31"
                                       << "2024-04-30";
        QTest::newRow("empty") << ""
                               << "";
        // Incomplete text gives an empty result and no error. The dialog derives its next date
        // from the inspection date field as that changes, so unfinished input has to be harmless.
        QTest::newRow("typed halfway") << "2024-03"
                                       << "";
        // The text has the right form but names a day that does not exist. It gives an empty
        // result and is not moved to a neighbouring day.
        QTest::newRow("not a day") << "2024-02-30"
                                   << "";
    }
    void nextDate()
    {
        QFETCH(QString, date);
        QFETCH(QString, next);
        QCOMPARE(nextInspectionDate(date), next);
    }

    // Each row spoils one field of an otherwise valid input and names the exact message expected,
    // so a refusal for another reason fails the row.
    void refusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("year") << "nf"
                              << "" << QStringLiteral("年份不能为空！");
        // The value is a blank, not an empty string: a field holding only spaces counts as empty
        // and gets the "empty" message, not the one about numbers.
        QTest::newRow("month") << "yf"
                               << " " << QStringLiteral("月份不能为空！");
        QTest::newRow("unit") << "fjbh"
                              << "" << QStringLiteral("房屋编号不能为空！");
        QTest::newRow("date") << "xjrq"
                              << "" << QStringLiteral("巡检日期不能为空！");
        QTest::newRow("next date") << "nextrq"
                                   << "" << QStringLiteral("下次安全巡检日期不能为空！");
        QTest::newRow("done flag") << "sfxj"
                                   << "" << QStringLiteral("是否已巡检不能为空！");
        QTest::newRow("year not a number") << "nf"
                                           << "2024a" << QStringLiteral("年份不是正确的数字！");
        QTest::newRow("month 13") << "yf"
                                  << "13" << QStringLiteral("月份应为1到12！");
        // The format is right but February 2024 ends on the 29th, so the calendar is checked as
        // well as the pattern.
        QTest::newRow("day the month lacks")
            << "nextrq"
            << "2024-02-31" << QStringLiteral("下次安全巡检日期不是正确的日期（格式为yyyy-mm-dd）！");
        QTest::newRow("date not a date")
            << "xjrq"
            << "2024/3/1" << QStringLiteral("巡检日期不是正确的日期（格式为yyyy-mm-dd）！");
    }
    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        InspectionInput in = input(QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("A1"));
        // Maps the row's field name to the member of "in" it stands for, so the assignment below
        // writes straight into the input. A new row needs its name listed here: value() returns a
        // null pointer for an unknown key, and that pointer is dereferenced.
        QHash<QString, QString *> fields{
            {QStringLiteral("nf"), &in.nf},         {QStringLiteral("yf"), &in.yf},
            {QStringLiteral("fjbh"), &in.fjbh},     {QStringLiteral("xjrq"), &in.xjrq},
            {QStringLiteral("nextrq"), &in.nextrq}, {QStringLiteral("sfxj"), &in.sfxj}};
        *fields.value(field) = value;
        try {
            // The confirmation answers yes, so a record that is not saved can only be the result
            // of the check and not of a declined question.
            saveOpened(dm.db(), in, 0, who(kAllRights, kAll), [] { return true; });
            QFAIL("saved");
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), message);
        }
        // The refusal has to come before anything is written, hence the count of 0 after the
        // error.
        QCOMPARE(recordCount(dm.db()), 0);
    }

    // One record, "planned", is followed through adding, replacing, moving and replacing again.
    // The steps build on each other: the record added for month 4 is the one that the last edit
    // displaces.
    void addEditAndReplace()
    {
        tvtest::TestDataModule dm;
        const qint64 planned = addPlanned(dm.db(), 2024, 3, QStringLiteral("A1"), kEast);
        int asked = 0;
        bool answer = false;
        // Captures by reference, so the test can change the answer between saves and read how
        // often the question was put.
        const auto confirm = [&] {
            ++asked;
            return answer;
        };

        // A new record of another month is added without a question.
        QCOMPARE(saveOpened(dm.db(),
                                input(QStringLiteral("2024"), QStringLiteral("4"), QStringLiteral("A1")), 0,
                                who(kAllRights, kAll), confirm),
                 InspectionSaved::Added);
        QCOMPARE(asked, 0);
        // Serves as the reference for the declined save below, which must leave both records
        // exactly as they are.
        const QStringList afterAdd = records(dm.db());
        QCOMPARE(afterAdd.size(), 2);

        // Adding where the unit's month has a record asks first; "no" saves nothing.
        QCOMPARE(saveOpened(dm.db(),
                                input(QStringLiteral("2024"), QStringLiteral("03"), QStringLiteral(" A1 ")),
                                0, who(kAllRights, kAll), confirm),
                 InspectionSaved::Cancelled);
        QCOMPARE(asked, 1);
        QCOMPARE(records(dm.db()), afterAdd);
        // "yes" replaces the stored record in place: its contract number and remark stay.
        answer = true;
        QCOMPARE(saveOpened(dm.db(),
                                input(QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("A1")), 0,
                                who(kAllRights, kAll), confirm),
                 InspectionSaved::Changed);
        // The record keeps its iid although the save was called with id 0. Findings, dates and the
        // done flag come from the input, while HT001 and the remark are not part of it and
        // survive.
        QCOMPARE(records(dm.db()).first(),
                 QStringLiteral("%1/2024/3/A1/是/2024-03-15/2024-04-15/是/HT001/合同生成").arg(planned));
        QCOMPARE(recordCount(dm.db()), 2);

        // Editing by id moves the record to a free month; no second record appears.
        InspectionInput moved = input(QStringLiteral("2024"), QStringLiteral("5"), QStringLiteral("A1"));
        // Turns the finding back to "否", so the comparison below shows that an edit writes a
        // cleared finding too.
        moved.findings[2] = kNo;
        // The counter still holds 1 from the replacing steps. It is reset so that the next check
        // covers this edit alone.
        asked = 0;
        QCOMPARE(saveOpened(dm.db(), moved, planned, who(kAllRights, kAll), confirm),
                 InspectionSaved::Changed);
        QCOMPARE(asked, 0);
        QCOMPARE(records(dm.db()).first(),
                 QStringLiteral("%1/2024/5/A1/否/2024-03-15/2024-04-15/是/HT001/合同生成").arg(planned));
        // Editing onto the month of another record asks, and that record gives way.
        QCOMPARE(saveOpened(dm.db(),
                                input(QStringLiteral("2024"), QStringLiteral("4"), QStringLiteral("A1")),
                                planned, who(kAllRights, kAll), confirm),
                 InspectionSaved::Changed);
        QCOMPARE(asked, 1);
        // Of the two records the edited one remains, with its own iid and contract number; the one
        // that held month 4 is deleted. Two records for the same unit and month would be the
        // result if only the update ran.
        QCOMPARE(records(dm.db()),
                 QStringList{
                     QStringLiteral("%1/2024/4/A1/是/2024-03-15/2024-04-15/是/HT001/合同生成").arg(planned)});
    }

    // Covers the writing paths in turn: adding, replacing by an edit, deleting and purging. The
    // third record lies in 2023 so that the purge at the end has something to remove without
    // touching the year the other steps use.
    void savesAreWholeOrNothing()
    {
        tvtest::TestDataModule dm;
        const qint64 planned = addPlanned(dm.db(), 2024, 3, QStringLiteral("A1"), kEast);
        addPlanned(dm.db(), 2024, 4, QStringLiteral("A1"), kEast);
        addPlanned(dm.db(), 2023, 4, QStringLiteral("A1"), kEast);
        const auto yes = [] { return true; };
        tvtest::checkAllOrNothing(dm.db(), [&] {
            // B1 has no record for month 6, so this is a plain addition.
            saveOpened(dm.db(), input(QStringLiteral("2024"), QStringLiteral("6"), QStringLiteral("B1")),
                           0, who(kAllRights, kAll), yes);
        });
        // An edit that replaces another record deletes it and updates the edited one together.
        const int statements = tvtest::checkAllOrNothing(dm.db(), [&] {
            saveOpened(dm.db(), input(QStringLiteral("2024"), QStringLiteral("4"), QStringLiteral("A1")),
                           planned, who(kAllRights, kAll), yes);
        });
        // Makes sure the action really took the path with several statements. An edit that
        // displaced nothing would say little about whether deletion and update hold together.
        QVERIFY(statements > 2);
        // Months 3 and 4 of 2024 started with one record each. Moving the first onto the second
        // leaves one; the 2023 record and B1 are kept out by the condition.
        QCOMPARE(
            tv::scalar(dm.db(), QStringLiteral("select count(*) from zf_xjb where fjbh = 'A1' and nf = 2024"))
                .toInt(),
            1);
        tvtest::checkAllOrNothing(dm.db(), [&] { deleteInspection(dm.db(), planned, who(kAllRights, kAll)); });
        tvtest::checkAllOrNothing(dm.db(), [&] { purgeInspections(dm.db(), inspectionsOfYear(dm.db(), 2023, kAll), who(kAllRights, kAll)); });
    }

    // The last row has a right that belongs to another task, which shows that having some right is
    // not enough to add or change records.
    void rights_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<bool>("canChange");
        QTest::newRow("all") << "所有" << true << true;
        QTest::newRow("add only") << "新增保存" << true << false;
        QTest::newRow("change only") << "修改删除" << false << true;
        QTest::newRow("none") << "终止合同" << false << false;
    }
    void rights()
    {
        QFETCH(QString, rights);
        QFETCH(bool, canAdd);
        QFETCH(bool, canChange);
        tvtest::TestDataModule dm;
        const qint64 planned = addPlanned(dm.db(), 2024, 3, QStringLiteral("A1"), kEast);
        addPlanned(dm.db(), 2023, 3, QStringLiteral("A1"), kEast);
        const QStringList r{rights};
        const auto yes = [] { return true; };
        // Turns the outcome into a bool that can be compared with the row's expectation: true when
        // the action went through, false when it was refused for lack of rights.
        const auto allowed = [](const std::function<void()> &f) {
            try {
                f();
                return true;
            } catch (const tv::Error &e) {
                // Only the missing right counts as a refusal. Any other error is thrown on, so a
                // broken save cannot pass for a correctly refused one.
                return e.message() == tv::kNoRightMessage ? false : throw;
            }
        };
        // Month 5 is free, so this needs the right to add and nothing else.
        QCOMPARE(allowed([&] {
                     saveOpened(dm.db(),
                                    input(QStringLiteral("2024"), QStringLiteral("5"), QStringLiteral("A1")),
                                    0, who(r, kAll), yes);
                 }),
                 canAdd);
        // Adding over a stored record changes it.
        QCOMPARE(allowed([&] {
                     // The id is 0 but month 3 is taken by the planned record, so the save adds in
                     // form and changes in effect. It needs both rights: "新增保存" alone and "修改删除"
                     // alone are each refused.
                     saveOpened(dm.db(),
                                    input(QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("A1")),
                                    0, who(r, kAll), yes);
                 }),
                 canAdd && canChange);
        // Editing by id within the record's own month adds nothing, so the right to change is
        // enough.
        QCOMPARE(allowed([&] {
                     saveOpened(dm.db(),
                                    input(QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("A1")),
                                    planned, who(r, kAll), yes);
                 }),
                 canChange);
        QCOMPARE(allowed([&] { purgeInspections(dm.db(), inspectionsOfYear(dm.db(), 2023, kAll), who(r, kAll)); }), canChange);
        // Deleting comes last because the steps above still need the planned record.
        QCOMPARE(allowed([&] { deleteInspection(dm.db(), planned, who(r, kAll)); }), canChange);
    }

    // Three regions can disagree in a save: the one of the unit, the one in the input and the one
    // of the stored record. The refused calls below set them against the operator's region one
    // after the other.
    void regionLimit()
    {
        tvtest::TestDataModule dm;
        addUnit(dm.db(), QStringLiteral("A1"), kEast, QStringLiteral("已租"));
        addUnit(dm.db(), QStringLiteral("B1"), kWest, QStringLiteral("已租"));
        const qint64 west = addPlanned(dm.db(), 2024, 3, QStringLiteral("B1"), kWest);
        addPlanned(dm.db(), 2023, 3, QStringLiteral("A1"), kEast);
        addPlanned(dm.db(), 2023, 4, QStringLiteral("B1"), kWest);
        const tv::RegionLimit east{kEast};
        const auto yes = [] { return true; };
        const QStringList before = records(dm.db());
        // True only for the message about rights. A call that succeeds or fails with another
        // message gives false and so fails the QVERIFY.
        const auto refused = [&](const std::function<void()> &f) {
            try {
                f();
                return false;
            } catch (const tv::Error &e) {
                return e.message() == tv::kNoRightMessage;
            }
        };
        // A unit of another region, even written with the own region; the own unit with another region.
        QVERIFY(refused([&] {
            // B1 is stored as a unit of the west, while the input claims the east. Looking at the
            // input's region alone would let this through.
            saveOpened(dm.db(),
                           input(QStringLiteral("2024"), QStringLiteral("5"), QStringLiteral("B1"), kEast), 0,
                           who(kAllRights, east), yes);
        }));
        QVERIFY(refused([&] {
            saveOpened(dm.db(),
                           input(QStringLiteral("2024"), QStringLiteral("5"), QStringLiteral("A1"), kWest), 0,
                           who(kAllRights, east), yes);
        }));
        // Another region's record cannot be edited onto an own unit, nor deleted.
        QVERIFY(refused([&] {
            // Unit and region of the input both belong to the operator here; what forbids the edit
            // is the region of the stored record. Without that check an operator could pull a
            // foreign record into the own region.
            saveOpened(dm.db(),
                           input(QStringLiteral("2024"), QStringLiteral("5"), QStringLiteral("A1"), kEast),
                           west, who(kAllRights, east), yes);
        }));
        QVERIFY(refused([&] { deleteInspection(dm.db(), west, who(kAllRights, east)); }));
        QCOMPARE(records(dm.db()), before);
        // The purge takes the own region's records of the year only.
        const InspectionYear shown = inspectionsOfYear(dm.db(), 2023, east);
        // 2023 has one record in each region. The limit already applies when the year is read, so
        // the count is 1 and not 2, and the purge then reports the same number.
        QCOMPARE(shown.records, 1);
        QCOMPARE(purgeInspections(dm.db(), shown, who(kAllRights, east)), 1);
        // The one left is the record of the west.
        QCOMPARE(tv::scalar(dm.db(), QStringLiteral("select count(*) from zf_xjb where nf = 2023")).toInt(),
                 1);
        // The same operator succeeds with an own unit, which shows that the refusals above came
        // from the region and not from the rights or the input.
        QCOMPARE(saveOpened(dm.db(),
                                input(QStringLiteral("2024"), QStringLiteral("5"), QStringLiteral("A1")), 0,
                                who(kAllRights, east), yes),
                 InspectionSaved::Added);
    }

    void listAndReminderPages()
    {
        tvtest::TestDataModule dm;
        // The screen presets its filter from the current date, so the records are placed relative
        // to today. Fixed dates would fall out of the first page as time passes.
        const QDate today = QDate::currentDate();
        const int y = today.year(), m = today.month();
        // Open records: last December, this month, next month (next year's January in December),
        // and next year; a done one; one of another region.
        addPlanned(dm.db(), y - 1, 12, QStringLiteral("A1"), kEast);
        addPlanned(dm.db(), y, m, QStringLiteral("A2"), kEast);
        // addMonths() carries into the next year, so in December this record belongs to January of
        // the following year.
        const QDate next = today.addMonths(1);
        addPlanned(dm.db(), next.year(), next.month(), QStringLiteral("A3"), kEast);
        addPlanned(dm.db(), y + 1, 1, QStringLiteral("A4"), kEast);
        addPlanned(dm.db(), y, m, QStringLiteral("A5"), kEast, kYes);
        addPlanned(dm.db(), y, m, QStringLiteral("B1"), kWest);
        tvtest::answerPrompts();

        TFormxjcx screen(dm.db());
        QCOMPARE(screen.ComboBox5->currentText(), tv::kAllRegions);
        QCOMPARE(screen.Edit2->text(), QString::number(y));
        // The month box shows two digits, for example "03" in March, although the column yf holds
        // the plain number.
        QCOMPARE(screen.ComboBox1->currentText(), QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
        // The first page opens on this month's records.
        QCOMPARE(listed(screen.DBGrid1, QStringLiteral("fjbh")),
                 (QStringList{QStringLiteral("A2"), QStringLiteral("A5"), QStringLiteral("B1")}));
        QCOMPARE(screen.sb1Count->text(), QStringLiteral("3"));
        screen.ComboBox2->setCurrentText(kNo);
        screen.Edit1->setText(QStringLiteral("a"));
        screen.BitBtn1->click();
        // Year and month still hold their presets. "否" drops the done A5 and the lower-case "a"
        // drops B1 while still matching A2, so the text filter ignores case.
        QCOMPARE(listed(screen.DBGrid1, QStringLiteral("fjbh")), QStringList{QStringLiteral("A2")});
        screen.Edit2->clear();
        screen.ComboBox1->setCurrentText(kAnyChoice);
        screen.ComboBox2->setCurrentText(kAnyChoice);
        screen.BitBtn1->click();
        // With year, month and done flag open, the "a" in Edit1 is the only filter left: it keeps
        // A1 to A5 and leaves out B1.
        QCOMPARE(screen.DBGrid1->rowCount(), 5);
        screen.Edit2->setText(QStringLiteral("二〇二四"));
        screen.BitBtn1->click();
        QCOMPARE(tv::ui::shownMessages().last(), QStringLiteral("安全巡检年份不是正确的数字！"));

        // The reminder page (as the notice opens it): open records up to this month as one
        // period, last December included.
        QCOMPARE(screen.DBGrid2->rowCount(), 0);
        screen.pg1->setCurrentIndex(1);
        QStringList due = listed(screen.DBGrid2, QStringLiteral("fjbh"));
        due.sort();
        // Year and month have to be compared together. In March 2025, for example, A1 of 2024/12
        // is due although 12 is greater than 3, and A4 of 2026/1 is not although 1 is less than 3.
        // A5 is left out because it is done.
        QCOMPARE(due, (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")}));

        // A region-limited operator is reminded of the own region only, whatever the box holds.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), kWest);
        TFormxjcx limited(dm.db());
        QVERIFY(!limited.ComboBox5->isEnabled());
        QCOMPARE(listed(limited.DBGrid1, QStringLiteral("fjbh")), QStringList{QStringLiteral("B1")});
        limited.pg1->setCurrentIndex(1);
        QCOMPARE(listed(limited.DBGrid2, QStringLiteral("fjbh")), QStringList{QStringLiteral("B1")});
    }

    // A refusal of the entry dialog or of the list's filter puts the cursor in its field, and
    // the dialog saves nothing.
    void refusalFocus_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("year") << true << "Edit1" << "" << "年份不能为空！";
        QTest::newRow("month") << true << "ComboBox1" << "" << "月份不能为空！";
        QTest::newRow("month 13") << true << "ComboBox1" << "13" << "月份应为1到12！";
        QTest::newRow("unit") << true << "Edit3" << "" << "房屋编号不能为空！";
        QTest::newRow("inspection date") << true << "Edit2" << "" << "巡检日期不能为空！";
        QTest::newRow("next date") << true << "Edit7" << "2024-02-30"
                                   << "下次安全巡检日期不是正确的日期（格式为yyyy-mm-dd）！";
        QTest::newRow("inspected") << true << "ComboBox12" << "" << "是否已巡检不能为空！";
        QTest::newRow("list year") << false << "Edit2" << "二〇二四" << "安全巡检年份不是正确的数字！";
        QTest::newRow("list month") << false << "ComboBox1" << "1x" << "安全巡检月份不是正确的数字！";
    }
    void refusalFocus()
    {
        QFETCH(bool, dialog);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        addUnit(dm.db(), QStringLiteral("A1"), kEast, QStringLiteral("已租"));
        tvtest::answerPrompts();
        // The list rows are finished in this branch. They press the query button and have no save
        // whose effect would need checking.
        if (!dialog) {
            TFormxjcx screen(dm.db());
            QVERIFY(tvtest::setControl(&screen, control, value));
            const tvtest::RefusalSeen seen = tvtest::refusalSeen(&screen, [&] { screen.BitBtn1->click(); });
            QCOMPARE(seen.messages, QStringList{message});
            QCOMPARE(seen.focus, control);
            return;
        }
        TFormxzxj dlg(dm.db(), kAllRights, [] {});
        // Year and month are not filled in below, so they must be preset by now; otherwise the
        // later rows would stop at the message about the year.
        dlg.iniClick();
        dlg.Edit3->setText(QStringLiteral("A1"));
        dlg.Edit2->setText(tv::formatDate(QDate::currentDate()));
        // Set after Edit2 on purpose, since a change of the inspection date rewrites the next
        // date.
        dlg.Edit7->setText(tv::formatDate(QDate::currentDate().addMonths(1)));
        dlg.ComboBox12->setCurrentText(kYes);
        // The row's value goes in last, so the valid values above cannot overwrite it.
        QVERIFY(tvtest::setControl(&dlg, control, value));
        const tvtest::RefusalSeen seen = tvtest::refusalSeen(&dlg, [&] { dlg.BitBtn4->click(); });
        // The list is compared as a whole: one refusal shows one message, even if other fields
        // would be refused too.
        QCOMPARE(seen.messages, QStringList{message});
        QCOMPARE(seen.focus, control);
        QCOMPARE(tv::scalar(dm.db(), QStringLiteral("select count(*) from zf_xjb")).toInt(), 0);
    }

    void entryDialogAddsWithTheUnitLookup()
    {
        tvtest::TestDataModule dm;
        addUnit(dm.db(), QStringLiteral("A1"), kEast, QStringLiteral("已租"));
        // This unit also matches the "A" typed below, but it is vacant, so the lookup must not
        // offer it.
        addUnit(dm.db(), QStringLiteral("A9"), kEast, QStringLiteral("空闲"));
        tv::exec(dm.db(), QStringLiteral("insert into zf_ywyb (xm, ssqy) values ('王五', :q), ('李四', :q)"),
                 {{QStringLiteral("q"), kEast}});
        tvtest::answerPrompts();
        TFormxjcx screen(dm.db());
        QCOMPARE(screen.DBGrid1->rowCount(), 0);

        bool opened = false;
        // The handler is registered before the click because the click does not return until the
        // modal dialog has closed. A failing QCOMPARE inside leaves only this lambda, and "opened"
        // proves afterwards that it ran at all.
        tvtest::onModal<TFormxzxj>([&](TFormxzxj *dlg) {
            opened = true;
            // The two entries are the two people inserted into zf_ywyb above.
            QCOMPARE(dlg->ComboBox11->count(), 2);
            // The done flag starts empty, so the user has to choose it before the save accepts the
            // record.
            QCOMPARE(dlg->ComboBox12->currentText(), QString());
            dlg->Edit3->setText(QStringLiteral("A"));
            // The lookup offers the units in use only; the chosen one fills the dialog.
            tvtest::onModal<tv::TFormdchtfj>([](tv::TFormdchtfj *picker) {
                QCOMPARE(picker->grid()->rowCount(), 1);
                picker->grid()->setCurrentRowIndex(0);
                picker->confirm();
            });
            dlg->BitBtn6->click();
            QCOMPARE(dlg->Edit4->text(), QStringLiteral("A1室"));
            QCOMPARE(dlg->Edit6->text(), QStringLiteral("138"));
            QCOMPARE(dlg->Edit8->text(), kEast);
            QCOMPARE(dlg->Edit2->date(), QDate::currentDate());
            QCOMPARE(dlg->Edit7->text(), tv::formatDate(QDate::currentDate().addMonths(1)));
            dlg->ComboBox12->setCurrentText(kYes);
            dlg->BitBtn4->click();
            // Saved: the list shows it, the dialog stays open and is reset for the next one.
            QCOMPARE(tv::ui::shownMessages().last(), QStringLiteral("保存成功！"));
            // The list is already refreshed while the dialog is still open.
            QCOMPARE(screen.DBGrid1->rowCount(), 1);
            QVERIFY(dlg->isVisible());
            QCOMPARE(dlg->Edit3->text(), QString());
            // After adding, the dialog does not close itself. Rejecting it ends the modal loop and
            // lets the click on BitBtn2 return.
            dlg->reject();
        });
        screen.BitBtn2->click();
        QVERIFY(opened);
        QCOMPARE(screen.sb1Count->text(), QStringLiteral("1"));
        QCOMPARE(tv::scalar(dm.db(), QStringLiteral("select sfxj from zf_xjb where fjbh = 'A1'")).toString(),
                 kYes);
    }

    // A region-limited operator who types a unit number in (no lookup) records it in the own
    // region; a unit of another region is still refused.
    void typedUnitTakesTheOwnRegion()
    {
        tvtest::TestDataModule dm;
        addUnit(dm.db(), QStringLiteral("W1"), kWest, QStringLiteral("已租"));
        addUnit(dm.db(), QStringLiteral("E1"), kEast, QStringLiteral("已租"));
        tvtest::answerPrompts();
        // The limit comes from this login. The rights passed to the dialog do not carry a region.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), kWest);
        int saves = 0;
        // The callback counts the saves, which lets the test tell a successful save from a refused
        // one.
        TFormxzxj dlg(dm.db(), kAllRights, [&] { ++saves; });
        dlg.iniClick();
        QCOMPARE(dlg.Edit8->text(), kWest);
        // Edit7 is not set here: it follows from the inspection date, and the save would refuse an
        // empty one.
        auto fill = [&](const QString &fjbh) {
            dlg.Edit3->setText(fjbh);
            dlg.Edit2->setText(tv::formatDate(QDate::currentDate()));
            dlg.ComboBox12->setCurrentText(kYes);
        };
        fill(QStringLiteral("W1"));
        dlg.Edit8->clear(); // as after typing over a record's fields
        dlg.BitBtn4->click();
        QCOMPARE(tv::ui::shownMessages().value(0), QStringLiteral("保存成功！"));
        QCOMPARE(saves, 1);
        // The region field was empty at the time of the save, so the stored value shows that the
        // operator's own region was filled in.
        QCOMPARE(tv::scalar(dm.db(), QStringLiteral("select ssqy from zf_xjb where fjbh = 'W1'")).toString(), kWest);

        // The next comparison takes the whole list of messages, so the success message has to go
        // first.
        tv::ui::shownMessages().clear();
        fill(QStringLiteral("E1"));
        dlg.BitBtn4->click();
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("您没有此权限！")});
        // The callback must not run for a refused save, so the counter stays at 1.
        QCOMPARE(saves, 1);
        QCOMPARE(tv::scalar(dm.db(), QStringLiteral("select count(*) from zf_xjb where fjbh = 'E1'")).toInt(), 0);
    }

    void editShowsEmptyDatesAndKeepsTheContractNumber()
    {
        tvtest::TestDataModule dm;
        const QDate today = QDate::currentDate();
        // Planned for the current month, so that the list shows it as soon as the screen opens and
        // its first row can be chosen for editing.
        const qint64 planned = addPlanned(dm.db(), today.year(), today.month(), QStringLiteral("A1"), kEast);
        tvtest::answerPrompts();
        TFormxjcx screen(dm.db());
        screen.DBGrid1->setCurrentRowIndex(0);
        bool opened = false;
        tvtest::onModal<TFormxzxj>([&](TFormxzxj *dlg) {
            opened = true;
            QVERIFY(dlg->ini->isHidden());
            // The stored dates are null and must appear as empty fields. Presetting today would
            // let a save record an inspection that nobody entered.
            QCOMPARE(dlg->Edit2->text(), QString());
            QCOMPARE(dlg->Edit7->text(), QString());
            QCOMPARE(dlg->ComboBox12->currentText(), kNo);
            dlg->Edit2->setText(QStringLiteral("2024-12-05"));
            QCOMPARE(dlg->Edit7->text(), QStringLiteral("2025-01-05"));
            dlg->BitBtn4->click();
            QCOMPARE(tv::ui::shownMessages().last(), QStringLiteral("修改成功！"));
            // Unlike after adding, the dialog closes itself after an edit, so no reject() is
            // needed here.
            QVERIFY(!dlg->isVisible());
        });
        screen.BitBtn3->click();
        QVERIFY(opened);
        // Year and month stay those of the plan and do not follow the inspection date of
        // 2024-12-05. The done flag also stays "否", as entering a date does not set it. The gap
        // after A1 is zd3, which was never filled.
        QCOMPARE(records(dm.db()),
                 QStringList{QStringLiteral("%1/%2/%3/A1//2024-12-05/2025-01-05/否/HT001/合同生成")
                                 .arg(planned)
                                 .arg(today.year())
                                 .arg(today.month())});
        QCOMPARE(screen.DBGrid1->value(0, QStringLiteral("xjrq")).toDate(), QDate(2024, 12, 5));
    }

    void deleteAndPurge()
    {
        tvtest::TestDataModule dm;
        const QDate today = QDate::currentDate();
        tvtest::answerPrompts(QStringLiteral("yes"));
        TFormxjcx screen(dm.db());
        // "删除" on an empty list asks nothing.
        screen.BitBtn4->click();
        QCOMPARE(tv::ui::shownMessages(), QStringList());

        addPlanned(dm.db(), today.year(), today.month(), QStringLiteral("A1"), kEast);
        addPlanned(dm.db(), today.year(), today.month(), QStringLiteral("A2"), kEast);
        addPlanned(dm.db(), today.year() - 1, 5, QStringLiteral("A1"), kEast);
        addPlanned(dm.db(), today.year() - 1, 6, QStringLiteral("A1"), kWest);
        // The records were inserted behind the screen's back, so the query has to run again before
        // a row can be chosen.
        screen.BitBtn1->click();
        screen.DBGrid1->setCurrentRowIndex(0);
        screen.BitBtn4->click();
        QCOMPARE(tv::ui::shownMessages().last(), QStringLiteral("您确定要删除你选择的这条记录吗？"));
        QCOMPARE(listed(screen.DBGrid1, QStringLiteral("fjbh")), QStringList{QStringLiteral("A2")});

        // The purge: the prompt starts with last year, the question states the count.
        const auto purge = [&](bool confirm) {
            tvtest::onModal<TFormxunts>([&](TFormxunts *prompt) {
                QCOMPARE(prompt->Edit2->text(), QString::number(today.year() - 1));
                confirm ? prompt->BitBtn1->click() : prompt->BitBtn2->click();
            });
            screen.N1->trigger();
        };
        tv::ui::shownMessages().clear();
        purge(false);
        // Cancelling at the year prompt ends the purge before the question, so no message appears.
        QCOMPARE(tv::ui::shownMessages(), QStringList());
        QCOMPARE(recordCount(dm.db()), 3);
        tvtest::answerPrompts(QStringLiteral("no"));
        purge(true);
        // The count of 2 covers both of last year's records, one in each region, because the
        // operator here has no region limit. Answering "no" leaves them in place.
        QCOMPARE(
            tv::ui::shownMessages(),
            QStringList{
                QStringLiteral("将删除%1年的安全巡检记录共2条，您确定要删除吗？").arg(today.year() - 1)});
        QCOMPARE(recordCount(dm.db()), 3);
        tvtest::answerPrompts(QStringLiteral("yes"));
        purge(true);
        // What remains is A2 of the current month; the purge reaches no other year.
        QCOMPARE(recordCount(dm.db()), 1);

        // Without the right to change, neither deleting nor purging.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("新增保存"));
        tv::ui::shownMessages().clear();
        screen.DBGrid1->setCurrentRowIndex(0);
        screen.BitBtn4->click();
        screen.N1->trigger();
        // One refusal for each action and nothing else: the question about deleting does not come
        // up first.
        QCOMPARE(tv::ui::shownMessages(), (QStringList{tv::kNoRightMessage, tv::kNoRightMessage}));
        QCOMPARE(recordCount(dm.db()), 1);
    }
};

// QTEST_MAIN supplies main() with the application object that the widgets need. As the test class
// is declared in this .cpp, its moc output has to be included after it.
QTEST_MAIN(TestInspections)
#include "tst_inspections.moc"
