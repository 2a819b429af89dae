// Every refusal about a field in the contract's data code (leasing/data/refusedfields.h),
// refused through each screen that calls the refusing function: the contract editor's save and
// fee lines, and the fee-line dialog. The message shows and the cursor is in the control of
// that field. A field of the table that no screen refuses, or a refusal whose field the table
// lacks, fails the walk.
#include "support/estate.h"
#include "support/modal.h"
#include "support/refusalwalk.h"

#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "leasing/contracteditor.h"
#include "leasing/data/refusedfields.h"
#include "leasing/data/schedule.h"
#include "registry/tenantscreens.h"
#include "registry/unitpickers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace tv;
using namespace tv::leasing;
using namespace tv::leasing::fields;
using tvtest::Estate;
using tvtest::RefusalOutcome;

namespace {

// What a contract in the editor lacks or holds besides a valid form.
struct Contract {
    // The defaults describe a complete contract, so a case names just the part it leaves out, as
    // in `{.unit = false}`.
    bool tenant = true; // the tenant picked
    bool unit = true;   // unit A-102 staged
    bool fee = true;    // a fee line of 物业管理费
};

// The editor goes as the operator closes it, hidden first: a shown dialog destroyed would send
// its fields' focus-out to an editor half gone.
struct CloseFirst {
    // `unique_ptr` does not call its deleter for a null pointer, so `ed` needs no check here.
    void operator()(TFormxzht *ed) const
    {
        ed->hide();
        delete ed;
    }
};
using Editor = std::unique_ptr<TFormxzht, CloseFirst>;

// The contract editor with a valid new contract in it (tenant 张三, unit A-102, first-year
// rent 120000, deposit 5000, a fee line), short of what `c` leaves out.
Editor contractEditor(Estate &e, const Contract &c = {})
{
    Editor ed(new TFormxzht(e.db, e.local));
    // Nothing in this helper types into Edit1 or Edit3; the fee line below is stored under
    // whatever they hold after this call.
    ed->iniClick();
    if (c.tenant) {
        // The handler has to be in place before the button is clicked: the click opens a modal
        // dialog and does not return until that dialog is closed.
        tvtest::onModal<registry::TFormdcfkxx>([](registry::TFormdcfkxx *p) {
            p->DBGrid1->setCurrentRowIndex(0);
            p->BitBtn1->click();
        });
        ed->BitBtn7->click();
    }
    if (c.unit) {
        tvtest::onModal<TFormdcfjxx>([](TFormdcfjxx *p) {
            // Rows count from 0, so this is the second unit of the picker.
            p->grid()->setCurrentRowIndex(1);
            p->confirm();
        });
        ed->BitBtn1->click();
    }
    ed->Edit8->setText(QStringLiteral("120000"));
    ed->Edit27->setText(QStringLiteral("5000"));
    // The fee line is put in through the estate, not typed into the editor, and is tied to the
    // contract by the texts of Edit3 and Edit1. Those must therefore be final by this point.
    if (c.fee)
        e.addFee(ed->Edit3->text(), ed->Edit1->text(), QStringLiteral("物业管理费"), 300, 1);
    return ed;
}

// The editor's save after `change` (the form valid otherwise).
RefusalOutcome save(Estate &e, const QString &field, const std::function<void(TFormxzht &)> &change,
                    const Contract &c = {})
{
    // `change` runs after the whole form is filled, so it spoils a form that is otherwise ready to
    // save. The editor stays alive until the outcome has been taken, since `field` is looked for
    // in its controls.
    auto ed = contractEditor(e, c);
    change(*ed);
    return tvtest::refusalOutcome(ed.get(), field, [&] { ed->BitBtn9->click(); });
}

// A fee line as typed: name, amount, cycle, start, end.
struct FeeInput {
    // The defaults form a valid line over one year, 15 March 2024 to 14 March 2025. Each refusal
    // case spoils one of the values. The dates are text so that impossible ones can be typed.
    QString name = QStringLiteral("物业管理费"), amount = QStringLiteral("30"), cycle = QStringLiteral("1"),
            start = QStringLiteral("2024-03-15"), end = QStringLiteral("2025-03-14");
};

// A template because the editor and the fee-line dialog are separate classes that name these five
// controls alike. Renaming one in either class breaks the build here.
template <class Screen> void typeFee(Screen &s, const FeeInput &in)
{
    s.ComboBox6->setCurrentText(in.name);
    s.Edit13->setText(in.amount);
    // `findText` returns -1 for a text not in the list, and index -1 leaves the box with nothing
    // selected. The "no cycle" case relies on this with its empty `cycle`.
    s.cbzq2->setCurrentIndex(s.cbzq2->findText(in.cycle));
    s.Edit31->setText(in.start);
    s.Edit32->setText(in.end);
}

// The editor's fee-line entry ("保存" under the fee lines).
RefusalOutcome newFeeLine(Estate &e, const QString &field, const FeeInput &in)
{
    // The editor already has a stored line with the default name 物业管理费, and the typed line carries
    // that name too. The cases still expect the refusal of the spoiled field, not one about the
    // name.
    auto ed = contractEditor(e);
    typeFee(*ed, in);
    return tvtest::refusalOutcome(ed.get(), field, [&] { ed->BitBtn16->click(); });
}

// The fee-line dialog ("修改") on the editor's stored fee line.
RefusalOutcome changedFeeLine(Estate &e, const QString &field, const FeeInput &in)
{
    // The helper's fee line is left out and the same line is stored here instead, so the contract
    // has exactly one, at row 0.
    auto ed = contractEditor(e, {.fee = false});
    e.addFee(ed->Edit3->text(), ed->Edit1->text(), QStringLiteral("物业管理费"), 300, 1);
    ed->BitBtn8->click(); // shows the stored line
    ed->DBGrid3->setCurrentRowIndex(0);
    // Both variables are captured by reference and filled while the click on BitBtn24 is still
    // running, so they must be declared before the handler and outlive it.
    RefusalOutcome seen;
    bool shown = false;
    tvtest::onModal<TFormxgzqje>([&](TFormxgzqje *d) {
        shown = true;
        typeFee(*d, in);
        // The outcome is taken inside the handler, while the dialog is open, because here the
        // dialog itself refuses and holds the cursor.
        seen = tvtest::refusalOutcome(d, field, [&] { d->BitBtn1->click(); });
        // A refusal must leave the dialog open for correction. If it closed, the extra text makes
        // the messages differ from the expected one and so fails the case.
        if (!d->isVisible())
            seen.messages << QStringLiteral("(the dialog closed)");
    });
    ed->BitBtn24->click();
    // Without this, a dialog that never opened would look like a refusal that showed no message.
    if (!shown)
        seen.messages << QStringLiteral("(no fee-line dialog)");
    return seen;
}

// The fee-line dialog takes a name another seat gave another line of the contract meanwhile:
// the change is refused in the editor, on the fee name.
RefusalOutcome feeNameTakenMeanwhile(Estate &e, const QString &field)
{
    auto ed = contractEditor(e, {.fee = false});
    e.addFee(ed->Edit3->text(), ed->Edit1->text(), QStringLiteral("物业管理费"), 300, 1);
    ed->BitBtn8->click();
    ed->DBGrid3->setCurrentRowIndex(0);
    RefusalOutcome seen;
    // The second line is stored only once the dialog is open, after the editor's grid was filled.
    // That order is what makes the name taken "meanwhile"; stored earlier, it would already be
    // known to the editor.
    tvtest::onModal<TFormxgzqje>([&](TFormxgzqje *d) {
        e.addFee(ed->Edit3->text(), ed->Edit1->text(), QStringLiteral("卫生费"), 30, 1);
        d->ComboBox6->setCurrentText(QStringLiteral("卫生费"));
        d->BitBtn1->click();
    });
    // Unlike in `changedFeeLine`, the outcome is read from the editor, since the dialog accepts
    // the name and the refusal comes afterwards.
    return tvtest::refusalOutcome(ed.get(), field, [&] { ed->BitBtn24->click(); });
}

// Builds the whole expected message: 起租日期 becomes 起租日期不是正确的日期（格式为yyyy-mm-dd）！. The caption must be
// the one the refusal uses, which can differ from the empty-field message: the signing date is
// 签约日期 there and 签定日期 here.
QString notADate(const QString &caption)
{
    return caption + QStringLiteral("不是正确的日期（格式为yyyy-mm-dd）！");
}

QString notANumber(const QString &caption)
{
    return caption + QStringLiteral("不是正确的数字！");
}

using Case = tvtest::RefusalCase<Estate>;

// The list is built once, on the first call, and kept for the whole run. The test refers to its
// cases by index and holds a reference into it, so neither the order nor the storage may change
// between calls.
const QList<Case> &cases()
{
    static const QList<Case> list = [] {
        const QString saveContract = QStringLiteral("saveContract");
        // Returns a change that sets one line edit. The control is given as a pointer to member
        // because no editor exists yet while the list is built; `edit({}, &TFormxzht::Edit1)`
        // later empties Edit1 of the editor it is handed.
        const auto edit = [](const QString &text, QLineEdit *TFormxzht::*control) {
            return [text, control](TFormxzht &ed) { (ed.*control)->setText(text); };
        };
        // The same for date fields, which need their own helper because a pointer to a `DateField`
        // member is a different type. Setting text, not a date, lets "x" or "2024-13-01" get in.
        const auto date = [](const QString &text, DateField *TFormxzht::*control) {
            return [text, control](TFormxzht &ed) { (ed.*control)->setText(text); };
        };
        // A case holds its name, the refusing function, the field, the message and the code that
        // provokes it. That code captures by value since it runs long after this lambda's locals
        // are gone.
        QList<Case> c{
            {"contract: no number", saveContract, kNumber, QStringLiteral("合同编号不能为空！"),
             [=](Estate &e, const QString &f) { return save(e, f, edit({}, &TFormxzht::Edit1)); }},
            {"contract: no signing date", saveContract, kSigned, QStringLiteral("签约日期不能为空！"),
             [=](Estate &e, const QString &f) { return save(e, f, date({}, &TFormxzht::Edit2)); }},
            {"contract: signing date no date", saveContract, kSigned, notADate(QStringLiteral("签定日期")),
             [=](Estate &e, const QString &f) { return save(e, f, date(QStringLiteral("2024-13-01"), &TFormxzht::Edit2)); }},
            {"contract: no tenant name", saveContract, kTenantName, QStringLiteral("客户名称不能为空！"),
             [=](Estate &e, const QString &f) { return save(e, f, edit({}, &TFormxzht::Edit5)); }},
            {"contract: no tenant picked", saveContract, kTenantId, QStringLiteral("客户编号无效，请点“>>>”重新选择客户！"),
             [=](Estate &e, const QString &f) {
                 return save(e, f, [](TFormxzht &ed) {
                     // The name stays filled so that the missing-name refusal cannot come instead;
                     // only the id in Edit4 is unusable.
                     ed.Edit5->setText(QStringLiteral("张三"));
                     ed.Edit4->setText(QStringLiteral("x"));
                 });
             }},
            {"contract: no start", saveContract, kStart, QStringLiteral("起租日期不能为空！"),
             [=](Estate &e, const QString &f) { return save(e, f, date({}, &TFormxzht::Edit11)); }},
            {"contract: start no date", saveContract, kStart, notADate(QStringLiteral("起租日期")),
             [=](Estate &e, const QString &f) { return save(e, f, date(QStringLiteral("x"), &TFormxzht::Edit11)); }},
            {"contract: no end", saveContract, kEnd, QStringLiteral("止租日期不能为空！"),
             [=](Estate &e, const QString &f) { return save(e, f, date({}, &TFormxzht::Edit12)); }},
            {"contract: end no date", saveContract, kEnd, notADate(QStringLiteral("止租日期")),
             [=](Estate &e, const QString &f) { return save(e, f, date(QStringLiteral("x"), &TFormxzht::Edit12)); }},
            {"contract: end before start", saveContract, kEnd, QStringLiteral("止租日期不能早于起租日期！"),
             [=](Estate &e, const QString &f) {
                 // Taken relative to the start the editor holds, so the case depends on no fixed
                 // date: a start of 15 March would give an end of 14 March.
                 return save(e, f, [](TFormxzht &ed) { ed.Edit12->setDate(ed.Edit11->date().addDays(-1)); });
             }},
            {"contract: no region", saveContract, kRegion, QStringLiteral("所属区域不能为:管理所有区域"),
             [=](Estate &e, const QString &f) {
                 return save(e, f, [](TFormxzht &ed) { ed.ComboBox2->setCurrentIndex(-1); });
             }},
            {"contract: region not the operator's", saveContract, kRegion,
             QStringLiteral("所属区域只能是%1！").arg(tvtest::kWest),
             [=](Estate &e, const QString &f) {
                 // The form is left as it is. The operator changes after the editor has been
                 // filled, so the same contract now lies outside the region of the one saving it.
                 return save(e, f, [](TFormxzht &) {
                     tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), tvtest::kWest);
                 });
             }},
            {"contract: no cycle", saveContract, kCycle, QStringLiteral("收费周期不能为空！"),
             [=](Estate &e, const QString &f) {
                 return save(e, f, [](TFormxzht &ed) { ed.cbzq->setCurrentIndex(-1); });
             }},
            {"contract: no total", saveContract, kTotal, QStringLiteral("合同总金额不能为0"),
             [=](Estate &e, const QString &f) {
                 return save(e, f, [](TFormxzht &ed) {
                     ed.Edit8->clear();
                     // The total is typed last, so 0 is what stands in the field whatever emptying
                     // the first-year rent sets off.
                     ed.Edit20->setText(QStringLiteral("0"));
                 });
             }},
            {"contract: no monthly rent", saveContract, kMonthlyRent, QStringLiteral("月租金不能为空！"),
             [=](Estate &e, const QString &f) {
                 // Set when the case runs, not while the list is built, as the setting is global
                 // and would otherwise be changed for the other cases as well. It precedes `save`,
                 // so the editor is already created under it.
                 GlobalSettings->straujs = QStringLiteral("否"); // the amounts as typed
                 return save(e, f, edit(QStringLiteral("0"), &TFormxzht::Edit7));
             }},
            {"contract: term no number", saveContract, kTerm, notANumber(QStringLiteral("租期")),
             [=](Estate &e, const QString &f) { return save(e, f, edit(QStringLiteral("1.2.3"), &TFormxzht::Edit6)); }},
            {"contract: inspection no date", saveContract, kInspection, notADate(QStringLiteral("安全巡检日期")),
             [=](Estate &e, const QString &f) { return save(e, f, date(QStringLiteral("x"), &TFormxzht::Edit28)); }},
            {"contract: deposit no number", saveContract, kDepositAmount, notANumber(QStringLiteral("押金金额")),
             [=](Estate &e, const QString &f) { return save(e, f, edit(QStringLiteral("x"), &TFormxzht::Edit27)); }},
            {"contract: deposit below 0", saveContract, kDepositAmount, QStringLiteral("押金金额不能小于0！"),
             [=](Estate &e, const QString &f) { return save(e, f, edit(QStringLiteral("-1"), &TFormxzht::Edit27)); }},
            {"contract: rate no number", saveContract, kDailyRate, notANumber(QStringLiteral("平均每平方每天租金")),
             [=](Estate &e, const QString &f) {
                 GlobalSettings->straujs = QStringLiteral("否"); // the rate as typed
                 return save(e, f, [](TFormxzht &ed) {
                     // A valid monthly rent, 120000 / 12, keeps the missing-rent refusal out of
                     // the way, leaving the rate as the wrong value.
                     ed.Edit7->setText(QStringLiteral("10000"));
                     ed.Edit19->setText(QStringLiteral("1.2.3"));
                 });
             }},
            {"contract: no unit", saveContract, kUnits, QStringLiteral("至少要添加一个编号/位置！"),
             [=](Estate &e, const QString &f) {
                 // With no unit picked, the region is chosen by hand so that a missing region
                 // cannot be what gets refused.
                 return save(
                     e, f, [](TFormxzht &ed) { tvtest::setControl(&ed, QStringLiteral("ComboBox2"), tvtest::kEast); },
                     {.unit = false});
             }},
            {"contract: no fee line", saveContract, kFeeLineName,
             QStringLiteral("最下面的每月应交费用，设置的记录数为0，请先添加至少一条记录"),
             [=](Estate &e, const QString &f) { return save(e, f, [](TFormxzht &) {}, {.fee = false}); }},
            {"contract: fee line of a cycle not offered", saveContract, kFeeLineCycle, cycleRefusal(),
             [=](Estate &e, const QString &f) {
                 // A line of imported data: stored as it came, past the checks of an entered one.
                 return save(
                     e, f,
                     [&e](TFormxzht &ed) {
                         FeeLine l;
                         // The two keys come from the editor, so the save finds this line as the
                         // contract's own. With the helper's line left out, it is the only one,
                         // and its cycle of 5 is what is refused.
                         l.djh = ed.Edit3->text();
                         l.htbh = ed.Edit1->text();
                         l.fymc = QStringLiteral("物业管理费");
                         l.je = Money::fromDouble(300);
                         l.zqyf = 5;
                         l.ksrq = QDate(2024, 3, 15);
                         l.jsrq = QDate(2025, 3, 14);
                         saveFeeLine(e.db, l, Estate::op());
                     },
                     {.fee = false});
             }},
            {"fee line changed: name taken meanwhile", QStringLiteral("updateFeeLine"), kFeeLineName,
             duplicateFeeNameRefusal(QStringLiteral("卫生费")),
             [](Estate &e, const QString &f) { return feeNameTakenMeanwhile(e, f); }},
        };
        // Each yearly rent.
        QLineEdit *TFormxzht::*rents[10] = {&TFormxzht::Edit8,  &TFormxzht::Edit15, &TFormxzht::Edit16,
                                            &TFormxzht::Edit17, &TFormxzht::Edit18, &TFormxzht::Edit21,
                                            &TFormxzht::Edit22, &TFormxzht::Edit23, &TFormxzht::Edit24,
                                            &TFormxzht::Edit25};
        // `rents[i]`, `yearlyRent(i)` and `yearlyRentCaptions()[i]` must name the same year. The
        // control numbers are not consecutive: Edit19 and Edit20 hold the rate and the total, so
        // the sixth year, i = 5, is Edit21.
        for (int i = 0; i < 10; ++i)
            c.append({(QStringLiteral("contract: no number in ") + yearlyRentCaptions()[i]).toUtf8(), saveContract,
                      yearlyRent(i), notANumber(yearlyRentCaptions()[i]),
                      [=](Estate &e, const QString &f) { return save(e, f, edit(QStringLiteral("x"), rents[i])); }});
        // Each field of a fee line, in the editor's entry and in the fee-line dialog.
        struct Fee {
            // One way to spoil a fee line, with the field and message it should lead to; `change`
            // works on a line that is valid until then.
            const char *name;
            QString field, message;
            std::function<void(FeeInput &)> change;
        };
        // These eight entries give sixteen cases. The dates are chosen to fail narrowly:
        // 2024-02-30 is missing even in a leap year, and 2024-03-01 is a real date that lies
        // before the default start of 2024-03-15.
        const QList<Fee> fees{
            {"no name", kFeeLineName, QStringLiteral("费用名称不能为空！"), [](FeeInput &in) { in.name.clear(); }},
            {"no cycle", kFeeLineCycle, QStringLiteral("收费周期不能为空！"), [](FeeInput &in) { in.cycle.clear(); }},
            {"no start", kFeeLineStart, QStringLiteral("开始日期不能为空！"), [](FeeInput &in) { in.start.clear(); }},
            {"no end", kFeeLineEnd, QStringLiteral("结束日期不能为空！"), [](FeeInput &in) { in.end.clear(); }},
            {"amount no number", kFeeLineAmount, notANumber(QStringLiteral("收款金额")),
             [](FeeInput &in) { in.amount = QStringLiteral("1.2.3"); }},
            {"start no date", kFeeLineStart, notADate(QStringLiteral("开始日期")),
             [](FeeInput &in) { in.start = QStringLiteral("2024-02-30"); }},
            {"end no date", kFeeLineEnd, notADate(QStringLiteral("结束日期")),
             [](FeeInput &in) { in.end = QStringLiteral("2025-13-01"); }},
            {"end before start", kFeeLineEnd, QStringLiteral("结束日期不能早于开始日期！"),
             [](FeeInput &in) { in.end = QStringLiteral("2024-03-01"); }},
        };
        for (const Fee &fee : fees) {
            // A fresh line for each entry, so the faults do not add up; the closures below keep
            // their own copy of it.
            FeeInput in;
            fee.change(in);
            c.append({QByteArray("new fee line: ") + fee.name, QStringLiteral("checkFeeLine"), fee.field, fee.message,
                      [in](Estate &e, const QString &f) { return newFeeLine(e, f, in); }});
            // The same input goes through the dialog as well, because both screens call
            // `checkFeeLine` and each must put the cursor in its own control.
            c.append({QByteArray("fee-line dialog: ") + fee.name, QStringLiteral("checkFeeLine"), fee.field,
                      fee.message, [in](Estate &e, const QString &f) { return changedFeeLine(e, f, in); }});
        }
        return c;
    }();
    return list;
}

} // namespace

class TestContractRefusals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Qt Test calls this after each data row, failed ones included, so no responder outlives the
    // case it was set for.
    void cleanup() { ui::setResponder({}); }

    // Every field the table declares is refused through a screen of each function that names
    // it, and every refusal walked below names a field of the table.
    void everyRefusedFieldHasAScreen() { QCOMPARE(tvtest::coverageGaps(refusedFields(), cases()), QStringList()); }

    void refusalPutsTheCursorInTheField_data() { tvtest::addCaseRows(cases()); }
    void refusalPutsTheCursorInTheField()
    {
        QFETCH(int, index);
        const Case &c = cases()[index];
        // A new estate for each row, so nothing stored by an earlier case can affect the contract
        // count checked at the end.
        Estate e;
        // Must come before the run, as prompts can appear while the case is still clicking.
        tvtest::answerPrompts();
        const RefusalOutcome o = c.run(e, c.field);
        tvtest::verifyOutcome(o, c.message);
        // A refused save must leave no contract behind. The fee-line cases meet this too, since
        // they never press the editor's save.
        QCOMPARE(e.count(QStringLiteral("select count(*) from zf_htb")), 0);
    }
};

// The macro creates the application object before the tests run, which the editor and its dialogs
// need, as no widget can be built without it.
QTEST_MAIN(TestContractRefusals)
#include "tst_refusals.moc"
