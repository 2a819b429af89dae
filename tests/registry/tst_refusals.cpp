// Every refusal about a field in the register's data code (registry/data/refusedfields.h),
// refused through each screen that calls the refusing function: the message shows and the
// cursor is in the control of that field. A field of the table that no screen refuses, or a
// refusal whose field the table lacks, fails the walk.
#include "support/refusalwalk.h"
#include "support/modal.h"
#include "support/testdb.h"
#include "unitfixtures.h"

#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "registry/chargeitem.h"
#include "registry/data/ownerdata.h"
#include "registry/data/refusedfields.h"
#include "registry/data/staffdata.h"
#include "registry/data/tenant.h"
#include "registry/owners.h"
#include "registry/staff.h"
#include "registry/tenantdialogs.h"
#include "registry/unitdialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace tv;
using namespace tv::registry;
using namespace tv::registry::fields;

namespace {

// The same two names serve as tree nodes, as entries of the region list and as the operator's
// limit, so a case can put a record in one region and the operator in the other.
const QString kEast = QStringLiteral("东区");
const QString kWest = QStringLiteral("西区");

// A register of two regions (as nodes and in the region list), a unit, a tenant, an owner and a
// staff member of the west.
struct Register {
    // Members are initialised in the order of declaration, and that order matters here: db comes
    // from dm, the nodes need db, and the unit needs both db and the east node. Moving a line up
    // would use a member before it has its value.
    tvtest::TestDataModule dm;
    QSqlDatabase db = dm.db();
    int east = tvtest::regionNode(db, 0, kEast);
    int west = tvtest::regionNode(db, 0, kWest);
    qint64 unit = tvtest::placeUnit(db, QStringLiteral("A1"), east);
    Register()
    {
        const Operator admin = tvtest::adminOperator();
        // Enters both names in the list of regions besides the tree nodes made above.
        for (const QString &r : {kEast, kWest})
            learnValue(db, QStringLiteral("所属区域"), r);
        Tenant t;
        t.fkxm = QStringLiteral("张三");
        t.sjhm = QStringLiteral("13800138000");
        // Eleven digits, the length that the short-mobile case below falls one short of.
        t.ssqy = kEast;
        tenant = insertTenant(db, t, {}, admin, QDate(2024, 3, 1));
        // Stored by an administrator and in the west, as is the staff member below. The "name of
        // another region" cases need a name that is already taken outside the region of the
        // operator who types it.
        saveOwner(db, OwnerFields{QStringLiteral("西业主"), {}, {}, {}, kWest}, admin);
        staff = saveStaff(db, StaffMember{0, QStringLiteral("西员"), {}, {}, kWest}, admin);
        tvtest::answerPrompts();
    }
    // Declared after the constructor, but still set to 0 before its body runs, so the body's
    // assignments are the values that remain.
    qint64 tenant = 0, staff = 0;
    // Logs in an operator limited to the east.
    void eastOperator() const { tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), kEast); }
};

using Case = tvtest::RefusalCase<Register>;
using tvtest::RefusalOutcome;

// The unit dialogs: the new unit on the east's node, or the stored unit A1, with one control
// set to `value`.
RefusalOutcome newUnit(Register &r, const QString &field, const char *control, const QString &value)
{
    TFormxzfjxx d(r.db);
    d.setNode(NodeLabels{kEast, QString::number(r.east), QStringLiteral("所有"), QStringLiteral("0")});
    // A valid number and name go in first and the control under test is overwritten last. For the
    // case on Edit1, B1 is replaced by the refused text; in the opposite order B1 would hide it
    // and the save would succeed.
    tvtest::setControl(&d, QStringLiteral("Edit1"), QStringLiteral("B1"));
    tvtest::setControl(&d, QStringLiteral("ComboBox7"), QStringLiteral("商铺"));
    tvtest::setControl(&d, QString::fromLatin1(control), value);
    return tvtest::refusalOutcome(&d, field, [&] { d.save(); });
}

// The stored counterpart of newUnit: the dialog is filled from A1's own row and one control is
// changed, so the other values are those of a unit that was accepted before.
RefusalOutcome storedUnit(Register &r, const QString &field, const char *control, const QString &value)
{
    TFormxgfjxx d(r.db);
    d.setNode(NodeLabels{kEast, QString::number(r.east), QStringLiteral("所有"), QStringLiteral("0")});
    Query q(r.db, QStringLiteral("select * from zf_fjb where iid = :i"), {{QStringLiteral("i"), r.unit}});
    q.exec();
    // If the row is missing the outcome stays empty and so carries no message.
    if (!q.next())
        return {};
    d.load(q.raw().record());
    // Ends the select before the dialog runs its own statements on the same connection. The record
    // has to be taken first, since a finished query no longer stands on a row.
    q.raw().finish();
    tvtest::setControl(&d, QString::fromLatin1(control), value);
    return tvtest::refusalOutcome(&d, field, [&] { d.save(); });
}

// A fitting of A1 with one control set to `value` (the others valid).
RefusalOutcome fitting(Register &r, const QString &field, const char *control, const QString &value)
{
    TFormxzwp d(r.db, false);
    d.setUnit(QStringLiteral("A1"), QStringLiteral("房A1"));
    // Valid entries first, then the one under test, as in newUnit. Edit6, the amount, is filled
    // only by the case that refuses it.
    tvtest::setControl(&d, QStringLiteral("ComboBox2"), QStringLiteral("空调"));
    tvtest::setControl(&d, QStringLiteral("Edit4"), QStringLiteral("1.5匹"));
    tvtest::setControl(&d, QStringLiteral("Edit5"), QStringLiteral("1"));
    tvtest::setControl(&d, QStringLiteral("Edit3"), QStringLiteral("2"));
    tvtest::setControl(&d, QString::fromLatin1(control), value);
    return tvtest::refusalOutcome(&d, field, [&] { d.save(); });
}

// Fills the form's own widgets and clicks its button, so the refusal travels the way it does for a
// user. The region is always valid, which leaves name and mobile as the fields that can be
// refused.
RefusalOutcome newTenant(Register &r, const QString &field, const QString &name, const QString &mobile)
{
    TFormfkxx d(r.db);
    d.fields->Edit1->setText(name);
    d.fields->Edit5->setText(mobile);
    d.ComboBox5->setEditText(kEast);
    return tvtest::refusalOutcome(&d, field, [&] { d.spSkinButton1->click(); });
}

// Opens the tenant that Register stored and replaces only the name, so the other fields keep
// values that were already accepted.
RefusalOutcome storedTenant(Register &r, const QString &field, const QString &name)
{
    Tformxgfk d(r.db, loadTenant(r.db, r.tenant));
    d.fields->Edit1->setText(name);
    return tvtest::refusalOutcome(&d, field, [&] { d.spSkinButton1->click(); });
}

// This screen is constructed without a connection, so the register parameter is unused. Its
// controls are looked up by object name, unlike those of the staff screens, which are reached as
// members.
RefusalOutcome owner(Register &, const QString &field, const QString &name, const QString &region)
{
    TFormyzcx s;
    s.setRights(QStringLiteral("所有"));
    tvtest::setControl(&s, QStringLiteral("Edit1"), name);
    tvtest::setControl(&s, QStringLiteral("ComboBox5"), region);
    return tvtest::refusalOutcome(&s, field, [&] { s.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click(); });
}

// The region is typed into the combo box as text, so a case can enter an empty one or the name
// that stands for all regions.
RefusalOutcome newStaff(Register &r, const QString &field, const QString &name, const QString &region)
{
    TFormywycx s(r.db);
    s.setRights(QStringLiteral("所有"));
    s.Edit1->setText(name);
    s.ComboBox5->setEditText(region);
    return tvtest::refusalOutcome(&s, field, [&] { s.BitBtn1->click(); });
}

RefusalOutcome storedStaff(Register &r, const QString &field, const QString &name, const QString &region)
{
    // Repeats by hand the values Register saved for 西员, with the stored id. They have to stay in
    // step with Register; otherwise the case would edit a different person from the one in the
    // database.
    TFormxgywy d(r.db, StaffMember{r.staff, QStringLiteral("西员"), {}, {}, kWest});
    d.Edit1->setText(name);
    d.ComboBox5->setEditText(region);
    return tvtest::refusalOutcome(&d, field, [&] { d.BitBtn1->click(); });
}

// Each case passes both name and price and spoils just one, so the message can only belong to that
// field.
RefusalOutcome chargeItem(Register &r, const QString &field, const QString &name, const QString &price)
{
    TFormsfmcsz s(r.db);
    s.setRights(QStringLiteral("所有"));
    s.Edit1->setText(name);
    s.Edit2->setText(price);
    return tvtest::refusalOutcome(&s, field, [&] { s.spSkinButton13->click(); });
}

// The price dialog of the charge item screen, on the stored item "物业管理费".
RefusalOutcome chargeItemPrice(Register &r, const QString &field, const QString &price)
{
    TFormsfmcsz s(r.db);
    s.setRights(QStringLiteral("所有"));
    s.show();
    // Finds the row by the item's name, not by position. Nothing here or in Register inserts
    // 物业管理费, so it has to be among the items the test database starts with.
    for (int i = 0; i < s.DBGrid1->rowCount(); ++i)
        if (s.DBGrid1->value(i, QStringLiteral("sfmc")).toString() == QStringLiteral("物业管理费"))
            s.DBGrid1->setCurrentRowIndex(i);
    RefusalOutcome seen;
    bool shown = false;
    // Has to be set up before the click below, which does not come back until the modal dialog is
    // done. The callback runs in between and passes its results out through the two captured
    // variables.
    tvtest::onModal<TFormxgdj>([&](TFormxgdj *d) {
        shown = true;
        d->Edit2->setText(price);
        seen = tvtest::refusalOutcome(d, field, [&] { d->BitBtn1->click(); });
        // A refusal must leave the dialog open so that the entry can be corrected. If it closed,
        // the extra text makes the outcome differ from the single message expected.
        if (!d->isVisible())
            seen.messages << QStringLiteral("(the dialog closed)");
    });
    s.spSkinButton3->click();
    // Without this text, a dialog that never opened would look like a refusal without a message.
    if (!shown)
        seen.messages << QStringLiteral("(no price dialog)");
    return seen;
}

// The numbers of a unit: field, control, text refused and the message.
struct UnitNumber {
    QString field;
    // Points to a string literal, which lives as long as the program, so copies of the struct held
    // by the case list keep a valid pointer.
    const char *control;
    QString text;
    QString message;
};

// The texts fail in different ways: 1234567890123 is a proper number but too large, 3.5 is a
// number but no integer, and 1.2.3 and x are no numbers at all. Each of the eight rows becomes two
// cases, one for each unit dialog, sixteen in total.
QList<UnitNumber> unitNumbers()
{
    return {
        {kUnitArea, "Edit3", QStringLiteral("1234567890123"), decimalTooLarge(QStringLiteral("建筑面积"))},
        {kUnitAlarmDays, "Edit5", QStringLiteral("3.5"), QStringLiteral("合同到期提前报警天数必须是整数！")},
        {kUnitFeeRate, "Edit2", QStringLiteral("1.2.3"), QStringLiteral("每平方物业费必须是数字！")},
        {kUnitYearPrice, "Edit4", QStringLiteral("x"), QStringLiteral("年租价格必须是数字！")},
        {kUnitDayPrice, "Edit6", QStringLiteral("x"), QStringLiteral("日租价格必须是数字！")},
        {kUnitMonthPrice, "Edit7", QStringLiteral("x"), QStringLiteral("月租价格必须是数字！")},
        {kUnitPowerReading, "Edit8", QStringLiteral("x"), QStringLiteral("电表度数必须是数字！")},
        {kUnitWaterReading, "Edit9", QStringLiteral("x"), QStringLiteral("水表度数必须是数字！")},
    };
}

// Built once, at the first call, and returned by reference. The coverage check and the test rows
// use the same list, so an index stored in a row stays valid until the row runs.
const QList<Case> &cases()
{
    static const QList<Case> list = [] {
        // The second entry of a case names the refusing function. coverageGaps compares these
        // names with the table of refused fields, so a function that is renamed there has to be
        // renamed here too.
        const QString insertUnit = QStringLiteral("insertUnit"), updateUnit = QStringLiteral("updateUnit");
        // A case holds a title, the refusing function, the field, the expected message and a
        // function that provokes the refusal. Some texts test more than absence: "a1" collides
        // with the stored A1, so unit numbers are compared without regard to case, and a single
        // blank counts as no number.
        QList<Case> c{
            {"new unit: no number", insertUnit, kUnitNumber, QStringLiteral("编号不能为空！"),
             [](Register &r, const QString &f) { return newUnit(r, f, "Edit1", QString()); }},
            {"new unit: number taken", insertUnit, kUnitNumber, QStringLiteral("系统已存在相同的编号，不能保存！"),
             [](Register &r, const QString &f) { return newUnit(r, f, "Edit1", QStringLiteral("a1")); }},
            {"new unit: no name", insertUnit, kUnitName, QStringLiteral("名称不能为空！"),
             [](Register &r, const QString &f) { return newUnit(r, f, "ComboBox7", QString()); }},
            {"stored unit: no number", updateUnit, kUnitNumber, QStringLiteral("编号不能为空！"),
             [](Register &r, const QString &f) { return storedUnit(r, f, "Edit1", QStringLiteral(" ")); }},
            {"stored unit: no name", updateUnit, kUnitName, QStringLiteral("名称不能为空！"),
             [](Register &r, const QString &f) { return storedUnit(r, f, "ComboBox7", QString()); }},

            {"fitting: no item", QStringLiteral("saveFitting"), kFittingItem, QStringLiteral("物品名称不能为空！"),
             [](Register &r, const QString &f) { return fitting(r, f, "ComboBox2", QString()); }},
            {"fitting: no size", QStringLiteral("saveFitting"), kFittingSize, QStringLiteral("物品规格不能为空！"),
             [](Register &r, const QString &f) { return fitting(r, f, "Edit4", QString()); }},
            {"fitting: quantity too large", QStringLiteral("saveFitting"), kFittingQuantity,
             decimalTooLarge(QStringLiteral("数量")),
             [](Register &r, const QString &f) { return fitting(r, f, "Edit5", QStringLiteral("1234567890123")); }},
            {"fitting: price no number", QStringLiteral("saveFitting"), kFittingPrice, QStringLiteral("单价必须是数字！"),
             [](Register &r, const QString &f) { return fitting(r, f, "Edit3", QStringLiteral("1.2.3")); }},
            {"fitting: amount no number", QStringLiteral("saveFitting"), kFittingAmount,
             QStringLiteral("金额必须是数字！"),
             [](Register &r, const QString &f) { return fitting(r, f, "Edit6", QStringLiteral("1.2.3")); }},

            {"new tenant: no name", QStringLiteral("insertTenant"), kTenantName, QStringLiteral("姓名不能为空！"),
             [](Register &r, const QString &f) { return newTenant(r, f, QString(), QStringLiteral("13800138001")); }},
            {"new tenant: no mobile", QStringLiteral("insertTenant"), kTenantMobile, QStringLiteral("手机号不能为空！"),
             [](Register &r, const QString &f) { return newTenant(r, f, QStringLiteral("李四"), QString()); }},
            {"new tenant: short mobile", QStringLiteral("insertTenant"), kTenantMobile, QStringLiteral("手机号码为11位"),
             [](Register &r, const QString &f) {
                 // 1380013800 has ten digits, one too few. The mobile is present, so the message
                 // about its length appears and not the one about a missing mobile.
                 return newTenant(r, f, QStringLiteral("李四"), QStringLiteral("1380013800"));
             }},
            {"stored tenant: no name", QStringLiteral("updateTenant"), kTenantName, QStringLiteral("姓名不能为空！"),
             [](Register &r, const QString &f) { return storedTenant(r, f, QString()); }},

            {"owner: no region", QStringLiteral("saveOwner"), kRegion, QStringLiteral("所属区域不能空！"),
             [](Register &r, const QString &f) { return owner(r, f, QStringLiteral("业主"), QString()); }},
            {"owner: every region", QStringLiteral("saveOwner"), kRegion, QStringLiteral("所属区域不能为管理所有区域！"),
             [](Register &r, const QString &f) { return owner(r, f, QStringLiteral("业主"), kAllRegions); }},
            {"owner: no name", QStringLiteral("saveOwner"), kOwnerName, QStringLiteral("业主姓名不能为空！"),
             [](Register &r, const QString &f) { return owner(r, f, QStringLiteral(" "), kEast); }},
            {"owner: name of another region", QStringLiteral("saveOwner"), kOwnerName,
             QStringLiteral("该业主已登记在其他区域，不能保存！"),
             [](Register &r, const QString &f) {
                 // The login changes only now, after Register has stored the western owner as
                 // administrator. The region entered is the operator's own, so the name is the
                 // only thing left to refuse.
                 r.eastOperator();
                 return owner(r, f, QStringLiteral("西业主"), kEast);
             }},

            {"staff: no name", QStringLiteral("saveStaff"), kStaffName, QStringLiteral("业务员姓名不能为空！"),
             [](Register &r, const QString &f) { return newStaff(r, f, QString(), kEast); }},
            {"staff: no region", QStringLiteral("saveStaff"), kRegion, QStringLiteral("所属区域不能空！"),
             [](Register &r, const QString &f) { return newStaff(r, f, QStringLiteral("员工"), QString()); }},
            {"staff: every region", QStringLiteral("saveStaff"), kRegion, QStringLiteral("所属区域不能为管理所有区域！"),
             [](Register &r, const QString &f) { return newStaff(r, f, QStringLiteral("员工"), kAllRegions); }},
            {"staff: name of another region", QStringLiteral("saveStaff"), kStaffName,
             QStringLiteral("此业务员姓名已在其他区域登记，不能保存！"),
             [](Register &r, const QString &f) {
                 // Same order as for the owner: the western staff member is already stored when
                 // the limited operator logs in and enters the same name for the east.
                 r.eastOperator();
                 return newStaff(r, f, QStringLiteral("西员"), kEast);
             }},
            {"stored staff: no name", QStringLiteral("updateStaff"), kStaffName, QStringLiteral("业务员姓名不能为空！"),
             [](Register &r, const QString &f) { return storedStaff(r, f, QString(), kWest); }},
            {"stored staff: every region", QStringLiteral("updateStaff"), kRegion,
             QStringLiteral("所属区域不能为管理所有区域！"),
             [](Register &r, const QString &f) { return storedStaff(r, f, QStringLiteral("西员"), kAllRegions); }},

            {"charge item: no name", QStringLiteral("saveChargeItem"), kChargeItemName,
             QStringLiteral("收费项目名称不能为空！"),
             [](Register &r, const QString &f) { return chargeItem(r, f, QString(), QStringLiteral("5")); }},
            {"charge item: no price", QStringLiteral("saveChargeItem"), kChargeItemPrice, QStringLiteral("单价不能为空！"),
             [](Register &r, const QString &f) { return chargeItem(r, f, QStringLiteral("卫生费"), QString()); }},
            {"charge item: price no number", QStringLiteral("saveChargeItem"), kChargeItemPrice,
             QStringLiteral("单价必须为数字！"),
             [](Register &r, const QString &f) {
                 // The price is not empty, so it passes the check behind the preceding case and is
                 // refused as no number, with a different message for the same field.
                 return chargeItem(r, f, QStringLiteral("卫生费"), QStringLiteral("1.2.3"));
             }},
            {"price dialog: price no number", QStringLiteral("changeChargeItemPrice"), kChargeItemPrice,
             QStringLiteral("单价必须为数字！"),
             [](Register &r, const QString &f) { return chargeItemPrice(r, f, QStringLiteral("1.2.3")); }},
        };
        // Each number of a unit, in the new unit's dialog and in the stored unit's.
        for (const UnitNumber &n : unitNumbers()) {
            // The lambda copies n because the list outlives the loop; a reference would dangle by
            // the time the case runs. The prefix in the title keeps this row apart from its twin
            // for the stored unit.
            c.append({(QStringLiteral("new unit: ") + n.field).toUtf8(), insertUnit, n.field, n.message,
                      [n](Register &r, const QString &f) { return newUnit(r, f, n.control, n.text); }});
            // The same field, text and message through the other dialog, credited to updateUnit,
            // so that both functions count as covered for this field.
            c.append({(QStringLiteral("stored unit: ") + n.field).toUtf8(), updateUnit, n.field, n.message,
                      [n](Register &r, const QString &f) { return storedUnit(r, f, n.control, n.text); }});
        }
        return c;
    }();
    return list;
}

} // namespace

// The first test only compares lists, the second opens the screens. Together they catch a field
// that no screen refuses as well as a screen that shows the wrong message or leaves the cursor
// elsewhere.
class TestRegistryRefusals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Runs after each test function and each of its rows, so the answers that Register installed
    // do not reach the next one.
    void cleanup() { ui::setResponder({}); }

    // Every field the table declares is refused through a screen of each function that names
    // it, and every refusal walked below names a field of the table.
    void everyRefusedFieldHasAScreen() { QCOMPARE(tvtest::coverageGaps(refusedFields(), cases()), QStringList()); }

    // A row carries just an index into cases(), since a case holds a function and would otherwise
    // have to be made known to Qt's meta-type system.
    void refusalPutsTheCursorInTheField_data() { tvtest::addCaseRows(cases()); }
    void refusalPutsTheCursorInTheField()
    {
        QFETCH(int, index);
        const Case &c = cases()[index];
        // A new register for each row: the login changes and any record that was saved by mistake
        // cannot affect the next case.
        Register r;
        // The field comes from the case itself, so the field checked on screen cannot drift from
        // the one the coverage test counts.
        const tvtest::RefusalOutcome o = c.run(r, c.field);
        tvtest::verifyOutcome(o, c.message);
    }
};

QTEST_MAIN(TestRegistryRefusals)
#include "tst_refusals.moc"
