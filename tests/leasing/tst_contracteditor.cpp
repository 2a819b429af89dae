// The contract editor on screen: its set-up, the amounts, a contract entered from the tenant
// and unit pickers with a fee line and an attachment, the fee-line dialog, and attachments
// written out.
#include "support/estate.h"

#include "core/base/settings.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/ui.h"
#include "leasing/contracteditor.h"
#include "registry/tenantscreens.h"
#include "registry/unitpickers.h"
#include "support/modal.h"
#include "support/faultinject.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace tv;
using namespace tv::leasing;
using tvtest::Estate;

namespace {
// Answers questions yes, open-file dialogs with `open` and save dialogs with `save`.
void answerFiles(const QString &open, const QString &save)
{
    // The strings are captured by value because the responder stays installed after this function
    // returns, until cleanup() replaces it. An editor button pressed much later in the test still
    // gets these answers.
    ui::setResponder([open, save](const ui::Prompt &p) -> QString {
        switch (p.kind) {
        case ui::Kind::Question:
            return QStringLiteral("yes");
        case ui::Kind::OpenFile:
            return open;
        case ui::Kind::SaveFile:
            return save;
        // Other kinds of prompt get an empty answer, so a plain message box needs no entry here.
        default:
            return QString();
        }
    });
    // Messages pile up in one shared list. Emptying it here keeps a test from reading a message
    // left by the one before.
    ui::shownMessages().clear();
}
} // namespace

// Drives the real editor widgets by their member names, then checks both what the screen shows and
// what reached the database. Each test that needs data builds its own Estate, so queries without a
// where clause can count on finding only that test's contract.
class TestContractEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test treats this as the global data table: the test functions run once for each row added
    // here, multiplied by the rows of their own _data function.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Runs after each test and each data row, also when a failed check has returned early, so no
    // responder outlives the test that set it.
    void cleanup() { ui::setResponder({}); }

    // Two seats open one contract in the editor. A raises the deposit and saves; B, whose
    // editor was open before, changes only the second party and saves: B is told the contract
    // was changed, and A's deposit stays on the contract and its deposit line. B's editor
    // opened again saves.
    void aSecondSeatsStaleSaveIsRefused()
    {
        Estate e;
        tvtest::answerPrompts();
        e.sign(QStringLiteral("HT240301001001"), {QStringLiteral("A-101")});
        const QString djh = QStringLiteral("HT240301001001");
        // Gives B a database connection of its own under a separate name. Both editors still share
        // e.local, and only the main database plays two seats.
        tvtest::TestDataModule::Seat seat(e.dm, QStringLiteral("contracteditor_seat_b"));
        // The tests pass false here when the editor is going to load a stored contract through
        // editContract(). Those that enter a new contract leave the argument out.
        TFormxzht a(e.db, e.local, false);
        a.iniClick();
        QVERIFY(a.editContract(djh));
        TFormxzht b(seat.db, e.local, false);
        b.iniClick();
        // B has to load before A saves. Loaded afterwards, it would already hold the new deposit
        // and there would be nothing stale to refuse.
        QVERIFY(b.editContract(djh));

        a.Edit27->setText(QStringLiteral("6000"));
        a.BitBtn9->click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("修改成功！"));
        // B touches only this box, but its deposit box still holds the amount from before A's
        // save. Accepting the save would put that amount back over the 6000.
        b.Edit30->setText(QStringLiteral("李四"));
        b.BitBtn9->click();
        QCOMPARE(ui::shownMessages().last(), kStaleSaveMessage);
        // Cents, so 600000 is the 6000 typed into A's editor.
        const Money deposit = Money::fromCents(600000);
        QCOMPARE(Money::fromDb(scalar(e.db, QStringLiteral("select yjje from zf_htb"))), deposit);
        // The deposit is held twice, on the contract and as a charge line of type 押金, and the two
        // have to agree after the refusal.
        QCOMPARE(Money::fromDb(scalar(e.db, QStringLiteral("select ysfje from zf_fjsfmxb where fylx = '押金'"))),
                 deposit);
        // Coalesce makes a null and an empty second party read alike. Either one shows that no
        // part of B's refused save was written.
        QCOMPARE(scalar(e.db, QStringLiteral("select coalesce(twor, '') from zf_htb")).toString(), QString());

        TFormxzht again(seat.db, e.local, false);
        again.iniClick();
        QVERIFY(again.editContract(djh));
        // Proves that the fresh editor read A's amount. The save below can then carry it through
        // unchanged.
        QCOMPARE(again.Edit27->text(), QStringLiteral("6000"));
        again.Edit30->setText(QStringLiteral("李四"));
        again.BitBtn9->click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("修改成功！"));
        QCOMPARE(scalar(e.db, QStringLiteral("select twor from zf_htb")).toString(), QStringLiteral("李四"));
        QCOMPARE(Money::fromDb(scalar(e.db, QStringLiteral("select yjje from zf_htb"))), deposit);
    }

    void setUpOpensANewContract()
    {
        Estate e;
        tvtest::answerPrompts();
        // One name is the beginning of the other on purpose. Leaving out metered charges by prefix
        // instead of by the whole name would also lose 水费押金.
        exec(e.db, QStringLiteral("insert into zf_sfxmb (sfmc, dj) values ('水费', 2), ('水费押金', 100)"));
        TFormxzht ed(e.db, e.local);
        ed.iniClick();
        const QDate today = QDate::currentDate();
        // On 1 March 2024 the prefix is HT240301001 and the first number offered is
        // HT240301001001.
        const QString prefix =
            QStringLiteral("HT") + today.toString(QStringLiteral("yyMMdd")) + QStringLiteral("001");
        QCOMPARE(ed.Edit3->text(), prefix + QStringLiteral("001"));
        QCOMPARE(ed.Edit1->text(), ed.Edit3->text());
        QCOMPARE(ed.Edit2->date(), today);
        QCOMPARE(ed.Edit11->date(), today);
        // The last day belongs to the term, hence the day taken off: a start on 2024-03-01 gives
        // an end on 2025-02-28, twelve full months.
        QCOMPARE(ed.Edit12->date(), today.addMonths(12).addDays(-1));
        QCOMPARE(ed.Edit6->text(), QStringLiteral("12"));
        QCOMPARE(ed.Edit20->text(), QStringLiteral("0"));
        QCOMPARE(ed.Edit7->text(), QStringLiteral("0"));
        QCOMPARE(ed.cbzq->currentText(), QStringLiteral("1"));
        QCOMPARE(ed.cbzq2->currentText(), QStringLiteral("1"));
        QVERIFY(ed.ComboBox2->isEnabled());
        // Metered charges are not offered as fee lines; the rest are, with their price.
        QVERIFY(ed.ComboBox6->findText(QStringLiteral("物业管理费")) >= 0);
        QVERIFY(ed.ComboBox6->findText(QStringLiteral("水费押金")) >= 0);
        // findText() compares whole texts by default, so 水费押金 does not count as a hit for 水费, and
        // -1 means not found.
        QCOMPARE(ed.ComboBox6->findText(QStringLiteral("水费")), -1);
        ed.ComboBox6->setCurrentText(QStringLiteral("物业管理费"));
        QCOMPARE(ed.Edit13->text(), QStringLiteral("8"));
    }

    void calculatesAmounts_data()
    {
        QTest::addColumn<bool>("autoAmounts");
        QTest::addColumn<QStringList>("rents"); // first year, second year
        QTest::addColumn<QString>("typedMonthly");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("monthly");
        // The new contract runs twelve months, so 120000 / 12 gives 10000 a month.
        QTest::newRow("first year, switch on") << true << QStringList{"120000", ""} << ""
                                               << "120000"
                                               << "10000";
        // The total still follows the rents with the switch off. Only the monthly rent is left
        // alone: 9000 stays although 120000 / 12 would be 10000.
        QTest::newRow("switch off keeps the monthly rent") << false << QStringList{"120000", ""} << "9000"
                                                           << "120000"
                                                           << "9000";
        // 10000.4 + 10000.4 = 20000.8, rounded to 20001. The monthly rent comes from the rounded
        // total, 20001 / 12 = 1666.75; the unrounded sum would give 1666.73.
        QTest::newRow("sum rounded to whole units") << true << QStringList{"10000.4", "10000.4"} << ""
                                                    << "20001"
                                                    << "1666.75";
    }
    void calculatesAmounts()
    {
        QFETCH(bool, autoAmounts);
        QFETCH(QStringList, rents);
        QFETCH(QString, typedMonthly);
        QFETCH(QString, total);
        QFETCH(QString, monthly);
        Estate e;
        tvtest::answerPrompts();
        // The setting lives outside the Estate, so each row sets it explicitly and does not depend
        // on the value left by the row before.
        GlobalSettings->straujs = autoAmounts ? QStringLiteral("是") : QStringLiteral("否");
        TFormxzht ed(e.db, e.local);
        ed.iniClick();
        // Typed before the rents, because it is the change of the rents that would overwrite it
        // when the switch is on.
        ed.Edit7->setText(typedMonthly);
        ed.Edit8->setText(rents[0]);
        ed.Edit15->setText(rents[1]);
        QCOMPARE(ed.Edit20->text(), total);
        QCOMPARE(ed.Edit7->text(), monthly);
        // The total cannot be typed over.
        ed.Edit20->setText(QStringLiteral("1"));
        // Text set from code gets past the read-only flag of a QLineEdit, so that flag alone would
        // not pass this check.
        QCOMPARE(ed.Edit20->text(), total);
        GlobalSettings->straujs = QStringLiteral("是");
    }

    // A contract entered through the screen: tenant and unit from their pickers, a fee line,
    // an attachment; saved, reopened for an edit and the attachment downloaded unchanged.
    void entersAndReopensAContract()
    {
        Estate e;
        QTemporaryDir files;
        const QString source = files.filePath(QStringLiteral("租约扫描.pdf"));
        // A short PDF header followed by the byte values 0 to 255. A text conversion, a changed
        // line ending or a cut at the zero byte would show up in the comparisons below.
        QByteArray bytes("%PDF-1.4\n");
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
        {
            // The inner block closes the file, so its bytes are on disk before the editor reads
            // it.
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // Given without an extension on purpose: the download has to add the attachment's own,
        // which is checked further down.
        const QString target = files.filePath(QStringLiteral("下载"));
        answerFiles(source, target);

        TFormxzht ed(e.db, e.local);
        ed.iniClick();
        // Kept now because the editor moves on to the next number once the contract is saved.
        const QString djh = ed.Edit3->text();
        // The handler has to be registered before the click. The click opens a modal dialog and
        // does not return until that dialog closes, so nothing after it could operate the picker.
        tvtest::onModal<registry::TFormdcfkxx>([](registry::TFormdcfkxx *p) {
            p->DBGrid1->setCurrentRowIndex(0);
            p->BitBtn1->click();
        });
        ed.BitBtn7->click();
        QCOMPARE(ed.Edit5->text(), QStringLiteral("张三"));
        // The id matters as well as the name, since two tenants may be called the same.
        QCOMPARE(ed.Edit4->text(), QString::number(e.tenant));
        QCOMPARE(ed.Edit10->text(), QStringLiteral("13800000000"));

        tvtest::onModal<TFormdcfjxx>([](TFormdcfjxx *p) {
            p->grid()->setCurrentRowIndex(1);
            p->confirm();
        });
        ed.BitBtn1->click();
        QCOMPARE(ed.DBGrid1->rowCount(), 1);
        QCOMPARE(ed.ContractUnitList(), QStringLiteral("A-102"));
        // A list that cannot be read is not passed off as no units.
        ui::shownMessages().clear();
        // Makes the next statement on the local connection fail, which is where the editor keeps
        // the units picked so far. Passing 0 below lifts the fault again.
        tvtest::faults::failStatement(e.local.connectionName(), 1);
        QCOMPARE(ed.ContractUnitList(), QString());
        tvtest::faults::failStatement(e.local.connectionName(), 0);
        // An empty list alone would look like a contract without units; the single message is what
        // tells the two apart.
        QCOMPARE(ui::shownMessages().size(), 1);
        // The picked unit was not lost by the failed read, so the same call answers again.
        QCOMPARE(ed.ContractUnitList(), QStringLiteral("A-102"));
        QCOMPARE(ed.ComboBox2->currentText(), tvtest::kRegion);

        ed.Edit8->setText(QStringLiteral("120000"));
        ed.Edit27->setText(QStringLiteral("5000"));
        ed.ComboBox6->setCurrentText(QStringLiteral("物业管理费"));
        ed.Edit13->setText(QStringLiteral("300"));
        // The fee line takes the contract's own dates. With twelve months and the default cycle of
        // 1 it becomes the twelve charge rows counted after the save.
        ed.Edit31->setText(ed.Edit11->text());
        ed.Edit32->setText(ed.Edit12->text());
        ed.BitBtn16->click();
        QCOMPARE(ed.DBGrid3->rowCount(), 1);

        // The first button asks for a file, which the responder answers with the source path. The
        // description is typed before the second button accepts the dialog.
        tvtest::onModal<TFormxzddwj>([](TFormxzddwj *d) {
            d->BitBtn1->click();
            d->Memo1->setPlainText(QStringLiteral("签字版"));
            d->BitBtn2->click();
        });
        ed.BitBtn3->click();
        QCOMPARE(ed.DBGrid2->rowCount(), 1);

        ed.BitBtn9->click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("新增成功！"));
        QVERIFY(ed.Edit3->text() != djh); // ready for the next contract
        QCOMPARE(ed.DBGrid1->rowCount(), 0);
        // One row per month of the term: 12 months / a cycle of 1.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_fjsfmxb where fylx = '物业管理费'")), 12);
        QCOMPARE(scalar(e.db, QStringLiteral("select fjzt from zf_fjb where fjbh = 'A-102'")).toString(),
                 QStringLiteral("已租"));

        // A second editor shows only what was really stored, since the first has already cleared
        // itself.
        TFormxzht edit(e.db, e.local, false);
        edit.iniClick();
        QVERIFY(edit.editContract(djh));
        QVERIFY(edit.Edit1->isReadOnly());
        QCOMPARE(edit.Edit20->text(), QStringLiteral("120000"));
        QCOMPARE(edit.Edit5->text(), QStringLiteral("张三"));
        QCOMPARE(edit.DBGrid1->rowCount(), 1);
        QCOMPARE(edit.DBGrid2->rowCount(), 1);
        QCOMPARE(edit.DBGrid2->value(0, QStringLiteral("bzsm")).toString(), QStringLiteral("签字版"));
        QCOMPARE(edit.DBGrid2->value(0, QStringLiteral("wjm")).toString(), QStringLiteral("租约扫描"));
        // The attachment buttons work on the current row, so one has to be selected first.
        edit.DBGrid2->setCurrentRowIndex(0);
        edit.BitBtn5->click();
        QFile got(target + QStringLiteral(".pdf"));
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), bytes);
        got.close();
        // Downloaded to show its folder, and opened: through the desktop's opener, which does
        // nothing (and prints nothing) where the desktop has no program to open them with.
        QList<QUrl> opened;
        // The opener writes into a local list by reference, so it is taken out again before that
        // list goes out of scope.
        setUrlOpener([&opened](const QUrl &u) { opened << u; });
        edit.BitBtn18->click();
        edit.BitBtn25->click();
        setUrlOpener({});
        QCOMPARE(opened.size(), 2);
        // The first address is the folder the download went to, not the file itself; the second is
        // a file that keeps its extension.
        QCOMPARE(opened[0].toLocalFile(), files.path());
        QVERIFY(opened[1].toLocalFile().endsWith(QStringLiteral(".pdf")));

        // Saved again unchanged: "修改成功！", the same attachment with its description.
        edit.BitBtn9->click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("修改成功！"));
        // Exactly one row shows that the second save neither added the attachment again nor
        // dropped it.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htfjb where bzsm = '签字版'")), 1);
        QCOMPARE(scalar(e.db, QStringLiteral("select tp from zf_htfjb")).toByteArray(), bytes);
    }

    // A refused save puts the cursor on the field to correct; nothing is saved.
    void saveRefusalFocusesTheField_data()
    {
        // Names the one thing wrong in that row. The rest of the form is filled in validly, so the
        // message can only come from that fault.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("control");
        QTest::newRow("no total") << "total" << "合同总金额不能为0" << "Edit20";
        QTest::newRow("no fee line") << "fees"
                                     << "最下面的每月应交费用，设置的记录数为0，请先添加至少一条记录"
                                     << "ComboBox6";
        QTest::newRow("end before start") << "end" << "止租日期不能早于起租日期！" << "Edit12";
        QTest::newRow("negative deposit") << "deposit" << "押金金额不能小于0！" << "Edit27";
    }
    void saveRefusalFocusesTheField()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QString, control);
        Estate e;
        tvtest::answerPrompts();
        TFormxzht ed(e.db, e.local);
        ed.iniClick();
        tvtest::onModal<registry::TFormdcfkxx>([](registry::TFormdcfkxx *p) {
            p->DBGrid1->setCurrentRowIndex(0);
            p->BitBtn1->click();
        });
        ed.BitBtn7->click();
        tvtest::onModal<TFormdcfjxx>([](TFormdcfjxx *p) {
            p->grid()->setCurrentRowIndex(1);
            p->confirm();
        });
        ed.BitBtn1->click();
        QCOMPARE(ed.DBGrid1->rowCount(), 1);
        // Without a rent the calculated total stays at zero; the total box itself cannot be typed
        // into.
        ed.Edit8->setText(fault == QLatin1String("total") ? QString() : QStringLiteral("120000"));
        // Stored directly under the editor's internal number and contract number, bypassing the
        // fee boxes on the screen.
        if (fault != QLatin1String("fees"))
            e.addFee(ed.Edit3->text(), ed.Edit1->text(), QStringLiteral("物业管理费"), 300, 1);
        // One day before the start is the smallest wrong step, so it tests the limit itself.
        if (fault == QLatin1String("end"))
            ed.Edit12->setDate(QDate::fromString(ed.Edit11->text(), Qt::ISODate).addDays(-1));
        if (fault == QLatin1String("deposit"))
            ed.Edit27->setText(QStringLiteral("-1"));
        // Focus starts on a field that no row expects. Finding it elsewhere afterwards means the
        // refusal moved it.
        ed.Edit1->setFocus();
        ui::shownMessages().clear();
        ed.BitBtn9->click();
        // Compares the whole list, so a second message after the first refusal would fail too.
        QCOMPARE(ui::shownMessages(), QStringList{message});
        QCOMPARE(ed.focusWidget() ? ed.focusWidget()->objectName() : QString(), control);
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), 0);
    }

    // The dialog changes the selected line; a line's cycle follows the contract's unless chosen.
    void editsAFeeLine()
    {
        Estate e;
        tvtest::answerPrompts();
        TFormxzht ed(e.db, e.local);
        ed.iniClick();
        // A cycle of 3 that differs from the contract's shows below that changing the contract's
        // cycle leaves a stored line alone.
        e.addFee(ed.Edit3->text(), ed.Edit1->text(), QStringLiteral("物业管理费"), 300, 3);
        ed.cbzq->setCurrentText(QStringLiteral("6"));
        QCOMPARE(ed.cbzq2->currentText(), QStringLiteral("6"));
        ed.BitBtn8->click(); // the set-up again shows the stored line of the same internal number
        QCOMPARE(ed.DBGrid3->rowCount(), 1);
        ed.DBGrid3->setCurrentRowIndex(0);
        tvtest::onModal<TFormxgzqje>([](TFormxgzqje *d) {
            // Still 3, although the editor's own box has followed the contract to 6.
            QCOMPARE(d->cbzq2->currentText(), QStringLiteral("3"));
            d->Edit13->setText(QStringLiteral("350.5"));
            d->cbzq2->setCurrentText(QStringLiteral("12"));
            d->BitBtn1->click();
        });
        ed.BitBtn24->click();
        QCOMPARE(tvtest::amount(scalar(e.db, QStringLiteral("select je from zf_myysb"))), 350.5_yuan);
        QCOMPARE(scalar(e.db, QStringLiteral("select zqyf from zf_myysb")).toInt(), 12);
    }

    // The dialog offers every cycle a line may have, refuses dates in the wrong order with the
    // focus on the end date, and the name of another line of the contract on the name.
    void feeLineDialogChecks()
    {
        Estate e;
        tvtest::answerPrompts();
        TFormxzht ed(e.db, e.local);
        ed.iniClick();
        // Six years make two cycles of 36 months, so the unusually long cycle fits the dates.
        e.addFee(ed.Edit3->text(), ed.Edit1->text(), QStringLiteral("租金"), 10000, 36, QStringLiteral("2024-03-15"),
                 QStringLiteral("2030-03-14"));
        e.addFee(ed.Edit3->text(), ed.Edit1->text(), QStringLiteral("物业管理费"), 300, 2);
        ed.BitBtn8->click();
        QCOMPARE(ed.DBGrid3->rowCount(), 2);
        // The order of the two rows is not assumed: the row to edit is found by its name.
        ed.DBGrid3->setCurrentRowIndex(ed.DBGrid3->value(0, QStringLiteral("fymc")).toString() == QStringLiteral("租金") ? 0 : 1);
        // The checks sit inside the handler. Without this flag the test could pass with the dialog
        // never opened.
        bool ran = false;
        tvtest::onModal<TFormxgzqje>([&](TFormxgzqje *d) {
            ran = true;
            QStringList offered;
            for (int i = 0; i < d->cbzq2->count(); ++i)
                offered << d->cbzq2->itemText(i);
            QCOMPARE(offered, (QStringList{"1", "2", "3", "6", "12", "36"}));
            QCOMPARE(d->cbzq2->currentText(), QStringLiteral("36"));
            // Two weeks before the line's start of 2024-03-15.
            d->Edit32->setText(QStringLiteral("2024-03-01"));
            ui::shownMessages().clear();
            d->BitBtn1->click();
            QVERIFY(d->isVisible());
            // value(0) gives an empty string when no message was shown, so a missing refusal fails
            // the comparison instead of reading past the end of the list.
            QCOMPARE(ui::shownMessages().value(0), QStringLiteral("结束日期不能早于开始日期！"));
            QCOMPARE(d->focusWidget() ? d->focusWidget()->objectName() : QString(), QStringLiteral("Edit32"));
            // The end date is made valid again first, leaving the duplicate name as the only
            // reason to refuse.
            d->Edit32->setText(QStringLiteral("2030-03-14"));
            d->ComboBox6->setCurrentText(QStringLiteral("物业管理费"));
            ui::shownMessages().clear();
            d->BitBtn1->click();
            QVERIFY(d->isVisible());
            QCOMPARE(ui::shownMessages().value(0), duplicateFeeNameRefusal(QStringLiteral("物业管理费")));
            QCOMPARE(d->focusWidget(), d->ComboBox6);
            // Back to the line's own name, which must not count as a duplicate of itself.
            d->ComboBox6->setCurrentText(QStringLiteral("租金"));
            d->cbzq2->setCurrentText(QStringLiteral("2"));
            d->BitBtn1->click();
        });
        ed.BitBtn24->click();
        QVERIFY(ran);
        QCOMPARE(scalar(e.db, QStringLiteral("select zqyf from zf_myysb where fymc = '租金'")).toInt(), 2);
        // The other line is still there once, so neither refused attempt renamed or doubled
        // anything.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_myysb where fymc = '物业管理费'")), 1);
    }

    // Written out for opening, an attachment stays inside the private folder whatever its name.
    void writesAttachmentsInsideTheFolder_data()
    {
        QTest::addColumn<QString>("wjm");
        QTest::addColumn<QString>("kzm");
        QTest::addColumn<QString>("name");
        // The expected name is the attachment's name and extension joined, when nothing in them
        // has to be changed.
        QTest::newRow("plain") << "合同"
                               << ".pdf"
                               << "合同.pdf";
        QTest::newRow("parent folders") << "../../etc/passwd"
                                        << ""
                                        << "passwd";
        // Backslashes separate folders here on whatever platform the test runs.
        QTest::newRow("windows path") << "..\\..\\Windows\\evil"
                                      << ".exe"
                                      << "evil.exe";
        // Cleaning the name alone would miss this one. Only the last part of name and extension
        // joined together, b.txt, may remain.
        QTest::newRow("extension with a path") << "a"
                                               << "/../../b.txt"
                                               << "b.txt";
        // Nothing usable is left of this name, so a fixed one takes its place.
        QTest::newRow("dots only") << ".."
                                   << ""
                                   << "附件";
        QTest::newRow("hidden file") << ".bashrc"
                                     << ""
                                     << "bashrc";
        // Each forbidden character becomes one underscore, so a:b*c? turns into a_b_c_.
        QTest::newRow("forbidden characters") << "a:b*c?"
                                              << ".txt"
                                              << "a_b_c_.txt";
    }
    // At the office's 1366x768 the editor opens at 1120x728: the fee-line grid shows every line
    // of a contract with four without scrolling, and so does the units grid with two units.
    void showsItsListsAt1366x768()
    {
        Estate e;
        tvtest::answerPrompts();
        const QString no = QStringLiteral("HT240301001001");
        // The fee lines are stored first, under the same number, because a contract without any is
        // refused.
        e.addFee(no, no, QStringLiteral("租金"), 10000);
        e.addFee(no, no, QStringLiteral("物业管理费"), 300, 3);
        e.addFee(no, no, QStringLiteral("空调费"), 200, 1);
        e.addFee(no, no, QStringLiteral("暖气费"), 1200, 12);
        ContractForm f = e.form();
        QCOMPARE(e.save(f, {QStringLiteral("A-101"), QStringLiteral("A-102")}), SaveResult::Added);
        TFormxzht ed(e.db, e.local, false);
        ed.iniClick();
        QVERIFY(ed.editContract(no));
        ed.resize(1120, 728);
        ed.show();
        // Row positions are only meaningful once the window has been laid out and is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&ed));
        // A picture is kept only when this variable names a folder; the checks below do not depend
        // on it.
        const QString out = qEnvironmentVariable("TENVORA_TEST_OUTPUT");
        if (!out.isEmpty())
            ed.grab().save(QDir(out).filePath(QStringLiteral("contracteditor-1366x768.png")));
        for (auto [grid, rows] : {std::pair{ed.DBGrid3, 4}, std::pair{ed.DBGrid1, 2}}) {
            QCOMPARE(grid->rowCount(), rows);
            // Every row lies inside the grid's viewport, and the viewport inside the window.
            const QRect port = grid->viewport()->rect();
            for (int r = 0; r < rows; ++r) {
                const QRect cell = grid->visualRect(grid->model()->index(r, 0));
                // contains() wants the whole cell inside, so a last row cut off at the bottom
                // fails as well.
                QVERIFY2(port.contains(cell), qPrintable(QStringLiteral("%1 row %2 at %3, viewport height %4")
                                                             .arg(grid->objectName())
                                                             .arg(r)
                                                             .arg(cell.bottom())
                                                             .arg(port.height())));
            }
            // The viewport's corner is translated into window coordinates. A grid could show its
            // rows in full and still be pushed past the edge of the window.
            const QRect inWindow(grid->viewport()->mapTo(&ed, QPoint(0, 0)), port.size());
            QVERIFY2(ed.rect().contains(inWindow), qPrintable(grid->objectName()));
        }
    }

    void writesAttachmentsInsideTheFolder()
    {
        QFETCH(QString, wjm);
        QFETCH(QString, kzm);
        QFETCH(QString, name);
        QTemporaryDir outer;
        // Three levels deep, so that a name climbing two folders would still land inside the
        // temporary directory and not elsewhere on the disk.
        const QString folder = outer.filePath(QStringLiteral("a/b/c"));
        QVERIFY(QDir().mkpath(folder));
        Attachment a;
        a.wjm = wjm;
        a.kzm = kzm;
        a.tp = "bytes";
        const QString path = writeAttachmentInto(folder, a);
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
        QCOMPARE(QFileInfo(path).fileName(), name);
        QCOMPARE(QDir(outer.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    void opensOnlyDocumentsAndPictures()
    {
        // The capital letters in .DOCX check that case does not matter.
        for (const char *ext : {".pdf", ".DOCX", ".jpg", ".png", ".xlsx"})
            QVERIFY2(opensWithProgram(QString::fromLatin1(ext)), ext);
        for (const char *ext : {".exe", ".bat", ".sh", ".desktop", ".lnk", ".js", ""})
            QVERIFY2(!opensWithProgram(QString::fromLatin1(ext)), ext);
        QFileInfo folder(attachmentOpenFolder());
        QVERIFY(folder.isDir());
        // Masks out the read bits of group and others and expects neither to be set: the folder is
        // for its owner alone.
        QCOMPARE(folder.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }
};

// The editors are widgets and need an application object, which this macro creates before running
// the tests.
QTEST_MAIN(TestContractEditor)
#include "tst_contracteditor.moc"
