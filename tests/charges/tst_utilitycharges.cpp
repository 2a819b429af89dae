// Utility and other charges through the charge store and their dialogs: the meter arithmetic,
// refusals before any write, a metered line edited in place, the previous reading taken from
// the unit the lines are stored under, the other charges' amount rule, part payments on
// utility lines, and every write whole or nothing on both engines.
#include "utilityfixtures.h"

#include "billing/data/chargestore.h"
#include "billing/data/markpaid.h"
#include "charges/chargedialogs.h"
#include "charges/data/chargeitems.h"
#include "charges/data/generation.h"
#include "leasing/data/contractdata.h"
#include "core/base/error.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "support/faultinject.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>
#include <memory>

using namespace tv;
using namespace tv::billing;
using namespace tv::charges;
using tvtest::BillingEstate;
using tvtest::refusal;
using tvtest::lineRecord;

// Runs utility and other charges against a BillingEstate that each test function builds for
// itself, so no test depends on rows another one left behind. Charges go in through the store's
// save functions or through the two dialogs, and most tests then read back the line in zf_fjsfmxb
// and its summary in zf_fjsfhzb, which must agree on the money. Refusals are caught as message
// text and compared word for word, so a changed wording fails here. The sample utility form recurs
// throughout: readings 1200 and 1350, multiplier 2 and price 1.1 give a usage of 300 and an amount
// of 330.
class TestUtilityCharges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are Qt Test's global data, so each test function runs once per row, combined
    // with its own rows: the nine meterArithmetic rows are repeated for each engine.
    void initTestCase_data() { tvtest::addEngineRows(); }

    // The dialog's meter row as the operator types it: usage and amount follow the readings,
    // multiplier and price; the unpaid amount follows the amount.
    void meterArithmetic_data()
    {
        // The column names and types must match the QFETCH calls in the test function, which look
        // them up by name at run time. The expected columns are text because the dialog's fields
        // are compared as shown, so "330" and "330.00" would differ.
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("multiplier");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("amount");
        // (1350 - 1200) * 2 = 300 used, and 300 * 1.1 = 330, shown without trailing zeros or
        // floating-point residue.
        QTest::newRow("electricity x2") << "1200"
                                        << "1350"
                                        << "2"
                                        << "1.1"
                                        << "300"
                                        << "330";
        // Decimal readings: 48 - 35.5 = 12.5, and 12.5 * 3.2 = 40, shown without a decimal point.
        QTest::newRow("water") << "35.5"
                               << "48"
                               << "1"
                               << "3.2"
                               << "12.5"
                               << "40";
        // An empty multiplier must not wipe out the usage: (20 - 10) * 1 = 10 at price 2 gives 20.
        // Counting it as 0, as empty readings are counted, would show a free period.
        QTest::newRow("empty multiplier counts 1") << "10"
                                                   << "20"
                                                   << ""
                                                   << "2"
                                                   << "10"
                                                   << "20";
        QTest::newRow("empty readings count 0") << ""
                                                << ""
                                                << "1"
                                                << "5"
                                                << "0"
                                                << "0";
        // While typing, a negative result is shown as it is: (480 - 500) * 1 = -20, times 2 is
        // -40. The question about a reading that ran back belongs to the save, tested in
        // refusalsAndWarnings.
        QTest::newRow("meter ran back") << "500"
                                        << "480"
                                        << "1"
                                        << "2"
                                        << "-20"
                                        << "-40";
        // The bad previous reading is not taken as 0, which would give 20 and 40 here. Both fields
        // hold 0 instead, unlike the rows below, where they are blank.
        QTest::newRow("not a number stops") << "12a"
                                            << "20"
                                            << "1"
                                            << "2"
                                            << "0"
                                            << "0";
        // A usage or an amount a save would refuse shows nothing, nor does the unpaid rest.
        QTest::newRow("amount beyond 13 digits shows nothing") << "0"
                                                               << "999999999999"
                                                               << "1"
                                                               << "1000"
                                                               << ""
                                                               << "";
        // 999999999999 * 999999 is close to 10^18. The price of 0 would make the amount 0, but the
        // amount goes blank too, since it rests on a usage that cannot be shown.
        QTest::newRow("usage beyond a decimal shows nothing") << "0"
                                                              << "999999999999"
                                                              << "999999"
                                                              << "0"
                                                              << ""
                                                              << "";
        // The reading has 16 significant digits, one more than the 15 that the save accepts
        // according to the message in dialogRefusalFocus_data.
        QTest::newRow("reading of too many digits shows nothing") << "0"
                                                                  << "1234567890.123456"
                                                                  << "1"
                                                                  << "1"
                                                                  << ""
                                                                  << "";
    }
    void meterArithmetic()
    {
        // QFETCH declares a local variable of the same name, filled from the current row.
        QFETCH(QString, previous);
        QFETCH(QString, current);
        QFETCH(QString, multiplier);
        QFETCH(QString, price);
        QFETCH(QString, usage);
        QFETCH(QString, amount);
        BillingEstate e;
        TFormxzsdq d(e.db, e.dm.local());
        d.openNew();
        // A new document starts with multiplier 1. The "empty multiplier" row therefore really
        // clears the field and does not just leave it untouched.
        QCOMPARE(d.ebl->text(), QStringLiteral("1"));
        // With nothing received, the unpaid field has to equal the amount, which is what lets the
        // last comparison of the three use the same expected value.
        d.essje->setText(QStringLiteral("0"));
        // The operator types the fields one after the other.
        d.Edit14->setText(price);
        // The price and multiplier are already in place when the readings arrive, so the final
        // result appears only if typing a reading triggers the calculation. Setting all fields
        // before a single recalculation would not show that.
        d.ebl->setText(multiplier);
        d.Edit8->setText(previous);
        d.Edit15r->setText(current);
        QCOMPARE(d.Edit16->text(), usage);
        QCOMPARE(d.Edit7->text(), amount);
        // When the amount is blank the unpaid field must be blank as well, not 0 or a figure left
        // over from an earlier keystroke.
        QCOMPARE(d.ewsje->text(), amount);
        // Typing the usage recomputes nothing.
        d.Edit16->setText(QStringLiteral("7"));
        // The amount keeps the value derived from the readings even though the usage now reads 7,
        // so a usage typed by hand does not feed back into the money.
        QCOMPARE(d.Edit7->text(), amount);
    }

    // Refusals come before the first write; a current reading below the previous one is
    // asked about, and saved only when the operator says so.
    void refusalsAndWarnings_data()
    {
        // "change" names the one thing altered in an otherwise valid form, and "answer" is what
        // the operator replies if asked. A row name that matches no branch in the test leaves the
        // form valid, so the save would go through.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("message");
        // Qt Test turns a plain literal streamed into a row into a QString as UTF-8, so this
        // source has to stay UTF-8 for the messages to match.
        QTest::newRow("no fee type") << "fylx" << true << "费用类型不能为空！";
        // Rent is a real fee type, so this row shows that a non-empty type is not enough: the
        // utility save accepts metered types.
        QTest::newRow("not a metered type") << "fylx-rent" << true << "费用类型不是水电气的费用类型！";
        QTest::newRow("no start date") << "ksrq" << true << "开始日期不能为空！";
        QTest::newRow("no end date") << "jsrq" << true << "终止日期不能为空！";
        QTest::newRow("paid without date") << "paid-no-date" << true << "收费日期不能为空！";
        QTest::newRow("received but unpaid") << "received" << true << "实收金额不为0，是否收款请选“是”";
        QTest::newRow("reading not a number") << "reading" << true << "止读数不是有效的数字！";
        // Well-formed digits that are too long get a message of their own, separate from the "not
        // a number" one, so the operator learns which limit was passed.
        QTest::newRow("reading too large") << "huge reading" << true << "止读数的数值太大，整数部分最多12位！";
        // 1e15 is read as a number and refused for its size, not for its notation.
        QTest::newRow("multiplier too large") << "huge multiplier" << true << "倍率的数值太大，整数部分最多12位！";
        QTest::newRow("all regions") << "region" << true << "所属区域不能为：管理所有区域！";
        // "(abandoned)" is the text refusal() yields when the operator says no. It is no message
        // from the store, and the row below expects empty text, meaning the save went through.
        QTest::newRow("ran back, no") << "back" << false << "(abandoned)";
        QTest::newRow("ran back, yes") << "back" << true << "";
    }
    void refusalsAndWarnings()
    {
        QFETCH(QString, change);
        QFETCH(bool, answer);
        QFETCH(QString, message);
        BillingEstate e;
        ChargeForm f = tvtest::utilityForm();
        if (change == QLatin1String("fylx"))
            f.fylx.clear();
        else if (change == QLatin1String("fylx-rent"))
            f.fylx = kFeeRent;
        else if (change == QLatin1String("ksrq"))
            f.ksrq.clear();
        else if (change == QLatin1String("jsrq"))
            f.jsrq.clear();
        else if (change == QLatin1String("paid-no-date")) {
            // Both fields have to change: the date is demanded because the charge is marked as
            // paid, while the unchanged form is unpaid and saves without one.
            f.sfsk = kYes;
            f.sfrq.clear();
        } else if (change == QLatin1String("received"))
            f.ssje = QStringLiteral("100");
        else if (change == QLatin1String("reading"))
            f.bcdbsl = QStringLiteral("13x0");
        else if (change == QLatin1String("huge reading"))
            f.bcdbsl = QStringLiteral("99999999999999999999999999");
        else if (change == QLatin1String("huge multiplier"))
            f.bl = QStringLiteral("1e15");
        else if (change == QLatin1String("region"))
            f.ssqy = kAllRegions;
        else if (change == QLatin1String("back"))
            f.bcdbsl = QStringLiteral("1100");
        // Collects the questions put to the callback, so the test can check both the outcome and
        // what the operator was asked.
        QStringList asked;
        const QString got = refusal([&] {
            saveCharge(e.db, ChargeKind::Utility, f, e.op, [&](const QString &q) {
                asked << q;
                return answer;
            });
        });
        // In all rows except "ran back, no" the callback would answer yes, so a refusal there
        // comes from a rule and not from the operator.
        QCOMPARE(got, message);
        // An accepted save leaves one line and one summary. A refused or abandoned one leaves
        // neither, so the checks and the question must come before the first insert.
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), message.isEmpty() ? 1 : 0);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfhzb")), message.isEmpty() ? 1 : 0);
        if (change == QLatin1String("back"))
            QCOMPARE(asked, QStringList{QStringLiteral("止读数小于起始读数，您确定还要保存吗？")});
    }

    // In the utility and the other-charge dialog a refusal puts the cursor in the field it is
    // about, and nothing is written.
    void dialogRefusalFocus_data()
    {
        // "control" receives the bad value and "focus" is where the cursor must land. The two
        // dialogs reuse names for different fields: Edit15 is the current reading in the utility
        // dialog but the collection date in the other one, where the utility dialog uses Edit17.
        QTest::addColumn<bool>("metered");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("utility fee type") << true << "ComboBox6" << "" << "费用类型不能为空！" << "ComboBox6";
        QTest::newRow("utility previous reading")
            << true << "Edit8" << "12x0" << "起始读数不是有效的数字！" << "Edit8";
        QTest::newRow("utility current reading") << true << "Edit15" << "13x0" << "止读数不是有效的数字！" << "Edit15";
        QTest::newRow("utility multiplier")
            << true << "ebl" << "1e15" << "倍率的数值太大，整数部分最多12位！" << "ebl";
        // The usage can be typed over, so it is checked at save like the readings, although the
        // dialog normally fills it in.
        QTest::newRow("utility usage") << true << "Edit16" << "3x" << "用量不是有效的数字！" << "Edit16";
        QTest::newRow("utility reading of too many digits")
            << true << "Edit15" << "1234567890.123456" << "止读数的数字位数太多，最多15位有效数字！" << "Edit15";
        QTest::newRow("other amount too large")
            << false << "Edit7" << "12345678901234567" << "收款金额太大，整数部分最多13位！" << "Edit7";
        QTest::newRow("utility price") << true << "Edit14" << "1,1" << "单价不是有效的数字！" << "Edit14";
        // 30 February has the right shape but does not exist. The charge is marked unpaid in this
        // row, so a collection date is checked whenever one is given, not just for paid charges.
        QTest::newRow("utility collection date")
            << true << "Edit17" << "2024-02-30" << "收费日期不是有效的日期（yyyy-MM-dd）！" << "Edit17";
        QTest::newRow("utility received") << true << "essje" << "-1" << "实收金额不能小于0！" << "essje";
        QTest::newRow("other paid flag") << false << "ComboBox5" << "" << "是否收款不能为空！" << "ComboBox5";
        QTest::newRow("other collection date")
            << false << "Edit15" << "2024-02-30" << "收费日期不是有效的日期（yyyy-MM-dd）！" << "Edit15";
        QTest::newRow("other amount") << false << "Edit7" << "" << "收款金额不能为空！" << "Edit7";
        QTest::newRow("other start date") << false << "Edit5" << "" << "开始日期不能为空！" << "Edit5";
    }
    void dialogRefusalFocus()
    {
        QFETCH(bool, metered);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        BillingEstate e;
        // Set up before any dialog opens, so that a prompt is answered by the test and does not
        // wait for a person.
        tvtest::answerPrompts();
        // Both dialogs derive from CollectDialog, so one body can drive either of them through
        // openNew, the save button and the named controls.
        std::unique_ptr<CollectDialog> d;
        if (metered)
            d = std::make_unique<TFormxzsdq>(e.db, e.dm.local());
        else
            d = std::make_unique<TFormxzqtsf>(e.db, e.dm.local());
        d->openNew();
        // These values make the form complete for its kind. With every other field valid, the bad
        // one set afterwards is the sole reason for a refusal.
        const QList<std::pair<const char *, QString>> filled =
            metered ? QList<std::pair<const char *, QString>>{{"ComboBox6", tvtest::kPower},
                                                              {"Edit8", QStringLiteral("1200")},
                                                              {"Edit15", QStringLiteral("1350")},
                                                              {"ebl", QStringLiteral("2")},
                                                              {"Edit14", QStringLiteral("1.1")},
                                                              {"essje", QStringLiteral("0")}}
                    : QList<std::pair<const char *, QString>>{{"ComboBox6", QStringLiteral("停车费")},
                                                              {"Edit7", QStringLiteral("80")}};
        // The fields common to both dialogs come first, then those of the kind. A control that
        // cannot be set stops the test and reports its name.
        for (const auto &[name, text] :
             QList<std::pair<const char *, QString>>{{"Edit13", QStringLiteral("2024")},
                                                     {"ComboBox4", QStringLiteral("6")},
                                                     {"Edit3", QStringLiteral("HT1")},
                                                     {"Edit4", QStringLiteral("张三")},
                                                     {"Edit12", QStringLiteral("7")},
                                                     {"Edit5", QStringLiteral("2024-06-01")},
                                                     {"Edit6", QStringLiteral("2024-06-30")},
                                                     {"ComboBox5", kNo},
                                                     {"ComboBox3", tvtest::kEast}} +
                 filled)
            QVERIFY2(tvtest::setControl(d.get(), QString::fromLatin1(name), text), name);
        // Must come after the loop, or the loop would put the valid value back. For Edit16 the
        // order matters twice, since typing a reading recalculates the usage and would replace
        // "3x".
        QVERIFY(tvtest::setControl(d.get(), control, value));
        const tvtest::RefusalSeen seen = tvtest::refusalSeen(d.get(), [&] { d->BitBtn2->click(); });
        // Comparing the whole list also shows that one click gives exactly one message, not a
        // message for each failed check.
        QCOMPARE(seen.messages, QStringList{message});
        QCOMPARE(seen.focus, focus);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 0);
    }

    // A new metered line carries its readings; editing it keeps the line (its key and the
    // columns the dialog does not show) and replaces the summary; both agree on the amounts.
    void editKeepsTheLine()
    {
        BillingEstate e;
        const QString z = e.save(ChargeKind::Utility, tvtest::utilityForm());
        // The first save is unpaid: 0 received and 330 outstanding, with the readings stored as
        // numbers.
        QSqlRecord r = lineRecord(e.db, z);
        QCOMPARE(r.value(QStringLiteral("scdbsl")).toDouble(), 1200.0);
        QCOMPARE(r.value(QStringLiteral("bcdbsl")).toDouble(), 1350.0);
        QCOMPARE(r.value(QStringLiteral("bl")).toDouble(), 2.0);
        QCOMPARE(r.value(QStringLiteral("sl")).toDouble(), 300.0);
        QCOMPARE(tvtest::amount(r.value(QStringLiteral("ssje"))), 0.0_yuan);
        QCOMPARE(tvtest::amount(r.value(QStringLiteral("wsje"))), 330.0_yuan);
        QCOMPARE(r.value(QStringLiteral("qtbzsm")).toString(), QStringLiteral("A-101;A-102"));
        // An unpaid charge has no collection date at all. The line must hold a real null, and the
        // summary must not yield a valid date either.
        QVERIFY(r.value(QStringLiteral("sfrq")).isNull());
        QVERIFY(toDate(scalar(e.db, QStringLiteral("select sfrq from zf_fjsfhzb where zdlsh = :z"),
                              {{QStringLiteral("z"), z}}))
                    .isNull());
        // Remembered because an edit done as delete and insert would give the line a new iid while
        // the other values could still look right.
        const qint64 iid = r.value(QStringLiteral("iid")).toLongLong();
        // Marks of the columns the dialog does not show (no money), which only other writers set.
        exec(e.db, QStringLiteral("update zf_fjsfmxb set qtbzsm = 'kept', zqyf = '6' where zdlsh = :z"),
             {{QStringLiteral("z"), z}});
        // Taken before the edit, which also records money received. If a utility payment advanced
        // the unit's date as a rent payment might, the comparison at the end would show it.
        const QDate moved = e.unitDate(QStringLiteral("A-101"), QStringLiteral("dqrq"));

        // Received and unpaid still add up to the amount: 200 + 130 = 330.
        ChargeForm f = tvtest::utilityForm(QStringLiteral("200"), kYes);
        f.zdlsh = z;
        f.wsje = QStringLiteral("130");
        f.sfrq = QStringLiteral("2024-06-20");
        e.save(ChargeKind::Utility, f, SaveMode::Edit);
        r = lineRecord(e.db, z);
        QCOMPARE(r.value(QStringLiteral("iid")).toLongLong(), iid);
        // The form does not carry the edited marks, so they survive only if the update leaves
        // these columns out. Rewriting the whole row would bring back "A-101;A-102".
        QCOMPARE(r.value(QStringLiteral("qtbzsm")).toString(), QStringLiteral("kept"));
        QCOMPARE(r.value(QStringLiteral("zqyf")).toString(), QStringLiteral("6"));
        QCOMPARE(tvtest::amount(r.value(QStringLiteral("ssje"))), 200.0_yuan);
        QCOMPARE(tvtest::amount(r.value(QStringLiteral("wsje"))), 130.0_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), 200.0_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 130.0_yuan);
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select sfrq from zf_fjsfhzb where zdlsh = :z"),
                               {{QStringLiteral("z"), z}})),
                 QDate(2024, 6, 20));
        // One row in each table after the edit: the old summary has to be removed when the new one
        // is written, or the document's money would be counted twice.
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 1);
        QCOMPARE(e.count(QStringLiteral("zf_fjsfhzb")), 1);
        // Utilities move neither the rent dates of the units nor the property periods.
        QCOMPARE(e.unitDate(QStringLiteral("A-101"), QStringLiteral("dqrq")), moved);
        QVERIFY(
            scalar(e.db, QStringLiteral("select count(*) from zf_htfjbr where wyksrq is not null")).toInt() ==
            0);
    }

    // The previous reading comes from the unit the lines are stored under (the contract's
    // first unit in the order its units were added), whatever the unit numbers' order.
    // A line the monthly generation wrote for a metered fee has no period dates and no readings;
    // collecting it (the dialog locks both) records the money and leaves the rest as generated.
    void generatedMeteredLineIsCollected()
    {
        BillingEstate e;
        // The fee covers the whole of 2024, so the June 2024 run below falls inside it and
        // produces a line of 330.5.
        leasing::FeeLine fee = leasing::checkFeeLine(tvtest::kPower, QStringLiteral("330.5"), QStringLiteral("1"),
                                                     QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31"),
                                                     QString());
        fee.djh = QStringLiteral("HT1");
        fee.htbh = QStringLiteral("HT1");
        RowVersion contract = tvtest::openedContract(e.db, fee.djh); // the contract's editor opened now
        leasing::saveFeeLine(e.db, fee, e.op, &contract);
        generateReceivables(e.db, {QStringLiteral("2024"), QStringLiteral("6"), kNo},
                            e.op,
                            QDate(2024, 6, 1));
        // The generation picks the document number itself, so the line is found by its fee type.
        // The check that follows stops the test early if nothing was generated.
        const QString z = scalar(e.db, QStringLiteral("select zdlsh from zf_fjsfmxb where fylx = :f"),
                                 {{QStringLiteral("f"), tvtest::kPower}})
                              .toString();
        QVERIFY(!z.isEmpty());
        // Kept as the state before collection. It both fills the dialog and serves as the
        // reference for the comparison of iid afterwards.
        const QSqlRecord generated = lineRecord(e.db, z);
        QVERIFY(generated.value(QStringLiteral("ksrq")).isNull());

        TFormxzsdq d(e.db, e.dm.local());
        d.openStored(generated, SaveMode::Collect);
        // The start date is empty and locked, so the operator could not supply one. Collecting
        // must therefore not insist on period dates as a new charge does.
        QVERIFY(!d.Edit5->isEnabled());
        d.ComboBox5->setCurrentText(kYes);
        d.essje->setText(QStringLiteral("300"));
        d.Edit17->setText(QStringLiteral("2024-06-05"));
        // The dialog derives the unpaid rest from the stored amount, 330.5 - 300 = 30.5, although
        // there are no readings to calculate from.
        QCOMPARE(d.ewsje->text(), QStringLiteral("30.5"));
        // Empty text means that nothing was refused. The save gets what the dialog read as well as
        // the form it shows now.
        QCOMPARE(refusal([&] {
                     saveCharge(e.db, ChargeKind::Utility, SaveMode::Collect, d.read(), d.form(), e.op,
                                tvtest::answer(true));
                 }),
                 QString());
        const QSqlRecord collected = lineRecord(e.db, z);
        QCOMPARE(collected.value(QStringLiteral("iid")), generated.value(QStringLiteral("iid")));
        QCOMPARE(collected.value(QStringLiteral("sfsk")).toString(), kYes);
        QCOMPARE(tvtest::amount(collected.value(QStringLiteral("ssje"))), 300.0_yuan);
        QCOMPARE(tvtest::amount(collected.value(QStringLiteral("wsje"))), 30.5_yuan);
        QVERIFY(toBool(collected.value(QStringLiteral("ydsc"))));
        // The columns must still be null, not 0: a stored 0 would look like a real meter reading.
        for (const char *column : {"ksrq", "jsrq", "scdbsl", "bcdbsl", "bl"})
            QVERIFY2(collected.value(QString::fromLatin1(column)).isNull(), column);
        QCOMPARE(e.summaryValue(z, QStringLiteral("ssje")), 300.0_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 30.5_yuan);
        // The rest is then paid in part as on any collected line.
        addPartPayment(e.db, ChargeKind::Utility, tvtest::shownLine(e.db, z), QStringLiteral("30.5"), {},
                       QStringLiteral("2024-06-09"), e.op);
        // The part payment equals the whole rest, so 30.5 - 30.5 leaves exactly 0.
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 0.0_yuan);
    }

    // Saves a line for a contract whose units are listed as C-302 then C-301, so the first unit by
    // contract order differs from the first by number. Looking the reading up under C-301 would
    // miss the line.
    void previousReadingOnStoredUnit()
    {
        BillingEstate e;
        e.addUnit(QStringLiteral("C-302"), 0, 40, tvtest::kEast);
        e.addUnit(QStringLiteral("C-301"), 0, 40, tvtest::kEast);
        e.addContract(QStringLiteral("HT3"), tvtest::kEast, {QStringLiteral("C-302"), QStringLiteral("C-301")}, 8000);
        ChargeForm f = tvtest::utilityForm();
        f.htbh = QStringLiteral("HT3");
        const QString z = e.save(ChargeKind::Utility, f);
        const FirstUnit unit = firstUnitOf(e.db, QStringLiteral("HT3"));
        QCOMPARE(unit.fjbh, QStringLiteral("C-302"));
        // The line and firstUnitOf must agree on the unit. If one of them sorted by number, the
        // next charge would start without its previous reading.
        QCOMPARE(lineRecord(e.db, z).value(QStringLiteral("fjbh")).toString(), unit.fjbh);
        // The current reading of the stored line, 1350, becomes the next previous reading, and its
        // price of 1.1 is carried along.
        MeterStart m = meterStart(e.db, unit.fjbh, tvtest::kPower, 2024);
        QCOMPARE(int(m.source), int(MeterStart::Source::Earlier));
        QCOMPARE(m.reading, QStringLiteral("1350"));
        QCOMPARE(m.price, QStringLiteral("1.1"));
        // Only lines up to the year count; lines all of later years leave both empty.
        m = meterStart(e.db, unit.fjbh, tvtest::kPower, 2023);
        // The one electricity line belongs to 2024, so asking for 2023 reports Later. That keeps
        // "there are lines, but none usable" apart from None.
        QCOMPARE(int(m.source), int(MeterStart::Source::Later));
        QVERIFY(m.reading.isEmpty() && m.price.isEmpty());
        // A unit's first gas charge takes the catalogue's price and no reading.
        exec(e.db, QStringLiteral("insert into zf_sfxmb (sfmc, sflx, dj) values ('气费', '气费', 3.5)"));
        m = meterStart(e.db, unit.fjbh, tvtest::kGas, 2024);
        QCOMPARE(int(m.source), int(MeterStart::Source::Catalogue));
        QCOMPARE(m.price, QStringLiteral("3.5"));
        QVERIFY(m.reading.isEmpty());
        // C-301 is in the same contract, but the line is stored under C-302, so this unit has no
        // electricity history, and the catalogue row added above is for gas.
        QCOMPARE(int(meterStart(e.db, QStringLiteral("C-301"), tvtest::kPower, 2024).source),
                 int(MeterStart::Source::None));
    }

    // Other charges: received and unpaid follow the paid flag, on the line and the summary.
    void otherAmountRule_data()
    {
        QTest::addColumn<QString>("paid");
        QTest::addColumn<double>("ssje");
        QTest::addColumn<double>("wsje");
        QTest::addColumn<QDate>("sfrq");
        // An invalid QDate stands for "no collection date"; it equals what toDate gives for an
        // empty column.
        QTest::newRow("unpaid") << "否" << 0.0 << 300.0 << QDate();
        QTest::newRow("paid") << "是" << 300.0 << 0.0 << QDate(2024, 5, 10);
    }
    void otherAmountRule()
    {
        QFETCH(QString, paid);
        QFETCH(double, ssje);
        QFETCH(double, wsje);
        QFETCH(QDate, sfrq);
        BillingEstate e;
        const QString z = e.save(ChargeKind::Other, tvtest::otherForm(QStringLiteral("300"), paid));
        const QSqlRecord r = lineRecord(e.db, z);
        // The fee type is the fixed "other" type, whatever the item is. The item's name is kept in
        // bzsm.
        QCOMPARE(r.value(QStringLiteral("fylx")).toString(), kFeeOther);
        QCOMPARE(r.value(QStringLiteral("bzsm")).toString(), QStringLiteral("停车费"));
        QCOMPARE(tvtest::amount(r.value(QStringLiteral("ysfje"))), 300.0_yuan);
        QCOMPARE(r.value(QStringLiteral("dj")).toDouble(), 300.0);
        QCOMPARE(r.value(QStringLiteral("sl")).toDouble(), 1.0);
        // Line and summary are written separately, so the same three values are checked in both
        // tables.
        for (const char *t : {"zf_fjsfmxb", "zf_fjsfhzb"}) {
            const QString table = QString::fromLatin1(t);
            QCOMPARE(tvtest::amount(scalar(e.db, QStringLiteral("select ssje from %1 where zdlsh = :z").arg(table),
                                           {{QStringLiteral("z"), z}})),
                     Money::fromDouble(ssje));
            QCOMPARE(tvtest::amount(scalar(e.db, QStringLiteral("select wsje from %1 where zdlsh = :z").arg(table),
                                           {{QStringLiteral("z"), z}})),
                     Money::fromDouble(wsje));
            QCOMPARE(toDate(scalar(e.db, QStringLiteral("select sfrq from %1 where zdlsh = :z").arg(table),
                                   {{QStringLiteral("z"), z}})),
                     sfrq);
        }
        // The paid flag is "是" or "否" and nothing else.
        ChargeForm f = tvtest::otherForm();
        // An empty flag and an unknown one are refused with different messages. Neither may be
        // read as unpaid, which would store the charge without its payment.
        f.sfsk.clear();
        QCOMPARE(refusal([&] { e.save(ChargeKind::Other, f); }), QStringLiteral("是否收款不能为空！"));
        f.sfsk = QStringLiteral("部分");
        QCOMPARE(refusal([&] { e.save(ChargeKind::Other, f); }),
                 QStringLiteral("是否收款只能选“是”或“否”！"));
    }

    // The other-charge dialog: the catalogue's items without the metered and by-area fees,
    // and after a new document the current year and month with an empty collection date.
    void otherDialog()
    {
        BillingEstate e;
        // Chosen to test the filter: 水费 and 暖气费 must go, while 电费(商业用电) stays although it starts
        // with the name of a metered fee. Matching by prefix would drop it. The rows go in before
        // the dialog is built and fills its list.
        for (const char *item : {"水费", "停车费", "电费(商业用电)", "暖气费", "垃圾清运费"})
            exec(e.db, QStringLiteral("insert into zf_sfxmb (sfmc, sflx, dj) values (:n, :n, 1)"),
                 {{QStringLiteral("n"), QString::fromUtf8(item)}});
        tvtest::answerPrompts();
        TFormxzqtsf d(e.db, e.dm.local());
        d.openNew();
        QStringList items;
        for (int i = 0; i < d.ComboBox6->count(); ++i)
            items << d.ComboBox6->itemText(i);
        QCOMPARE(items, (QStringList{QStringLiteral("停车费"), QStringLiteral("电费(商业用电)"),
                                     QStringLiteral("垃圾清运费")}));
        d.Edit13->setText(QStringLiteral("2023"));
        d.Edit3->setText(QStringLiteral("HT1"));
        d.Edit4->setText(QStringLiteral("张三"));
        d.Edit12->setText(QStringLiteral("7"));
        d.Edit5->setText(QStringLiteral("2024-05-01"));
        d.Edit6->setText(QStringLiteral("2024-05-31"));
        // This item is not in the catalogue. The operator may type one freely, and it must reach
        // the stored line unchanged.
        d.ComboBox6->setCurrentText(QStringLiteral("手写的项目"));
        d.Edit7->setText(QStringLiteral("80"));
        d.ComboBox3->setCurrentText(tvtest::kEast);
        // The message list is shared between dialogs and tests, so it is emptied before each
        // click; otherwise an earlier message would join the comparison.
        ui::shownMessages().clear();
        d.BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("是否收款不能为空！")});
        d.ComboBox5->setCurrentText(kYes);
        d.Edit15->setText(QStringLiteral("2024-05-10"));
        ui::shownMessages().clear();
        d.BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("新增保存成功！")});
        // The refused first click must not have added a number, and the second adds one.
        QCOMPARE(d.savedNumbers().size(), 1);
        const QSqlRecord r = lineRecord(e.db, d.savedNumbers().first());
        QCOMPARE(r.value(QStringLiteral("bzsm")).toString(), QStringLiteral("手写的项目"));
        QCOMPARE(r.value(QStringLiteral("nf")).toInt(), 2023);
        // No received amount was typed. The 80 follows from the paid flag, as in otherAmountRule.
        QCOMPARE(tvtest::amount(r.value(QStringLiteral("ssje"))), 80.0_yuan);
        QCOMPARE(r.value(QStringLiteral("fjbh")).toString(), QStringLiteral("A-101"));
        // After the save the dialog is ready for the next document: the year typed as 2023 is
        // replaced by the current one, the collection date is cleared and a different document
        // number is shown.
        QCOMPARE(d.Edit13->text(), QString::number(QDate::currentDate().year()));
        QVERIFY(d.Edit15->text().isEmpty());
        QVERIFY(d.Edit1->text() != d.savedNumbers().first());
    }

    // Part payments on a collected utility line move the amounts both ways; an unpaid line
    // is refused first.
    void partPayments()
    {
        BillingEstate e;
        const QString unpaid = e.save(ChargeKind::Utility, tvtest::utilityForm());
        // The refusal is raised for a line nobody has collected yet, whatever the size of the
        // payment.
        QCOMPARE(refusal([&] {
                     addPartPayment(e.db, ChargeKind::Utility, tvtest::shownLine(e.db, unpaid),
                                    QStringLiteral("10"), {}, QStringLiteral("2024-06-21"), e.op);
                 }),
                 QStringLiteral("请先收租金(点击软件界面上的“收水电气费”按钮！)"));
        ChargeForm f = tvtest::utilityForm(QStringLiteral("100"), kYes);
        f.wsje = QStringLiteral("230");
        const QString z = e.save(ChargeKind::Utility, f);
        // Moves 30.5 from unpaid to received: 100 + 30.5 = 130.5 and 230 - 30.5 = 199.5. The
        // returned key is needed to delete this payment later.
        const qint64 pp =
            addPartPayment(e.db, ChargeKind::Utility, tvtest::shownLine(e.db, z), QStringLiteral("30.5"),
                           QStringLiteral("还款"), QStringLiteral("2024-06-21"), e.op);
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 130.5_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 199.5_yuan);
        QCOMPARE(partPaymentSum(e.db, ChargeKind::Utility, z), 30.5_yuan);
        // Collecting again keeps what was metered and cannot drop below the part payments.
        ChargeForm c = f;
        c.zdlsh = z;
        // A changed previous reading is slipped in on purpose. Collect mode must ignore it, and
        // the line still reads 1200 after the accepted save below.
        c.scdbsl = QStringLiteral("0");
        // 20 is less than the 30.5 already paid in parts. Accepting it would leave a received
        // total smaller than the payments that make it up.
        c.ssje = QStringLiteral("20");
        QCOMPARE(refusal([&] { e.save(ChargeKind::Utility, c, SaveMode::Collect); }),
                 QStringLiteral("实收金额少于本单据已还款金额30.5，不能保存！"));
        c.ssje = QStringLiteral("330");
        c.wsje = QStringLiteral("0");
        e.save(ChargeKind::Utility, c, SaveMode::Collect);
        QCOMPARE(e.lineDecimal(z, QStringLiteral("scdbsl")), 1200.0);
        QCOMPARE(e.lineValue(z, QStringLiteral("wsje")), 0.0_yuan);
        deletePartPayment(e.db, ChargeKind::Utility, pp, e.op);
        // Deleting takes the payment back out of the total last collected, not out of the earlier
        // one: 330 - 30.5 = 299.5 received and 0 + 30.5 = 30.5 unpaid.
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 299.5_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 30.5_yuan);
        // The payment's own row must be gone too, or a later sum of part payments would still
        // include it.
        QCOMPARE(e.count(QStringLiteral("x_hkbsdq")), 0);
    }

    // Every write of these charges commits whole or changes nothing.
    void allOrNothing_data()
    {
        QTest::addColumn<QString>("action");
        // Each name needs its own branch in the test. A name without one falls through to the last
        // else and silently tests deleting the other charge.
        for (const char *a : {"new utility", "edit utility", "collect utility", "utility part payment",
                              "delete utility", "mark utility paid", "new other", "edit other", "mark other paid",
                              "delete other"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    void allOrNothing()
    {
        QFETCH(QString, action);
        BillingEstate e;
        // The utility line starts collected and with a part payment of 30, so the actions on it
        // also have that payment to deal with. The 330 received in the edit and collect cases is
        // above 30 and is not refused.
        ChargeForm paid = tvtest::utilityForm(QStringLiteral("100"), kYes);
        paid.wsje = QStringLiteral("230");
        const QString utility = e.save(ChargeKind::Utility, paid);
        addPartPayment(e.db, ChargeKind::Utility, tvtest::shownLine(e.db, utility), QStringLiteral("30"), {},
                       QStringLiteral("2024-06-21"), e.op);
        const QString other = e.save(ChargeKind::Other, tvtest::otherForm());
        // The actions capture by reference, so the forms and numbers above must outlive the check
        // at the end. They are not run here but handed over to it.
        std::function<void()> run;
        if (action == QLatin1String("new utility"))
            run = [&] { e.save(ChargeKind::Utility, tvtest::utilityForm()); };
        else if (action == QLatin1String("edit utility") || action == QLatin1String("collect utility"))
            run = [&] {
                ChargeForm f = paid;
                f.zdlsh = utility;
                f.ssje = QStringLiteral("330");
                f.wsje = QStringLiteral("0");
                e.save(ChargeKind::Utility, f,
                       action == QLatin1String("edit utility") ? SaveMode::Edit : SaveMode::Collect);
            };
        else if (action == QLatin1String("utility part payment"))
            run = [&] {
                // The line is read inside the action, so a run works from the row as it stands at
                // that moment and not from a copy taken during setup.
                addPartPayment(e.db, ChargeKind::Utility, tvtest::shownLine(e.db, utility),
                               QStringLiteral("5"), {}, QStringLiteral("2024-06-22"), e.op);
            };
        else if (action == QLatin1String("delete utility"))
            run = [&] { deleteLine(e.db, ChargeKind::Utility, utility, e.op); };
        else if (action == QLatin1String("new other"))
            run = [&] { e.save(ChargeKind::Other, tvtest::otherForm(QStringLiteral("50"), kYes)); };
        else if (action == QLatin1String("edit other"))
            run = [&] {
                // Changes the amount and the paid flag together, so the amounts and the date all
                // have to move in one commit.
                ChargeForm f = tvtest::otherForm(QStringLiteral("320"), kYes);
                f.zdlsh = other;
                e.save(ChargeKind::Other, f, SaveMode::Edit);
            };
        else if (action == QLatin1String("mark other paid"))
            run = [&] {
                // The lines are fetched the way the charge screen lists them, narrowed to this one
                // document, because markPaid works on such lines and not on a bare number.
                markPaid(e.db, chargeScreenLines(e.db, ChargeKind::Other, ChargeFilter{}, QStringList{other}),
                         QDate(2024, 6, 30), e.op);
            };
        else if (action == QLatin1String("mark utility paid"))
            run = [&] {
                markPaid(e.db, chargeScreenLines(e.db, ChargeKind::Utility, ChargeFilter{}, QStringList{utility}),
                         QDate(2024, 6, 30), e.op);
            };
        else
            run = [&] { deleteLine(e.db, ChargeKind::Other, other, e.op); };
        QVERIFY(tvtest::checkAllOrNothing(e.db, run) > 1);
    }
};

// Supplies main() with an application object, which the dialogs need. The class has Q_OBJECT
// inside a .cpp file, so the generated moc file must be included after it.
QTEST_MAIN(TestUtilityCharges)
#include "tst_utilitycharges.moc"
