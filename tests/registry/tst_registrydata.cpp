// The register's data functions on their own, without a screen: each write checks the
// operator's right and region itself, and each multi-statement write is whole.
#include "core/base/money.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "registry/data/chargeitemdata.h"
#include "registry/data/ownerdata.h"
#include "registry/data/picturedata.h"
#include "registry/data/regiondata.h"
#include "registry/data/staffdata.h"
#include "registry/data/tenant.h"
#include "registry/data/unitdata.h"
#include "support/faultinject.h"
#include "support/testdb.h"
#include "unitfixtures.h"

#include <QTest>
#include <functional>
#include <memory>

using namespace tv;

namespace {

// The same text names the tree node, fills the ssqy of the west rows and sets an operator's
// region, so a change here moves all three together and a clerk still matches the rows of their
// side.
const QString kEast = QStringLiteral("东区");
const QString kWest = QStringLiteral("西区");

// Builds the operator in memory and writes no row for it. With the default region nothing is
// limited by place, so a refusal can then come only from the rights; the region tests pass kEast
// or kWest instead.
Operator operatorWith(const QStringList &rights, const QString &region = kAllRegions)
{
    Operator op;
    op.code = QStringLiteral("op1");
    op.name = QStringLiteral("操作员");
    op.id = QStringLiteral("002");
    op.region = region;
    op.rights = rights;
    return op;
}

// A small book: a region for each side with a unit, its fitting and picture, a tenant, an
// owner, a staff member and a charge item, made by the administrator.
struct Book {
    // A QSqlDatabase copy shares its connection with the original, so the TestDataModule it came
    // from has to outlive the Book. The tests get this by declaring dm first.
    QSqlDatabase db;
    int eastNode = 0, westNode = 0;
    qint64 fitting = 0, picture = 0, tenant = 0, owner = 0, staff = 0;

    // The order matters: the nodes come first because placeUnit needs their ids, and unit W1 must
    // stand before the fitting and the picture that name it.
    explicit Book(const QSqlDatabase &database) : db(database)
    {
        const Operator admin = tvtest::adminOperator();
        // Parent 0 is the root above the regions, so both sides become top-level nodes.
        eastNode = addRegionNode(db, 0, kEast, admin);
        westNode = addRegionNode(db, 0, kWest, admin);
        tvtest::placeUnit(db, QStringLiteral("E1"), eastNode);
        tvtest::placeUnit(db, QStringLiteral("W1"), westNode);
        // The sixth to eighth values are quantity, price and amount, here 1 x 800 = 800. The
        // replaceFitting action repeats the unit, the item and its size, which is what makes it a
        // save over this row.
        saveFitting(db,
                    {QStringLiteral("W1"),
                     QStringLiteral("房W1"),
                     QStringLiteral("床"),
                     QStringLiteral("1.8米"),
                     QStringLiteral("张"),
                     QStringLiteral("1"),
                     QStringLiteral("800"),
                     QStringLiteral("800"),
                     {}},
                    admin);
        // The select has no where clause and relies on this being the only fitting in the new
        // database. Another fitting saved above this line could make the id point at the wrong
        // row.
        fitting = scalar(db, QStringLiteral("select iid from zf_fjwpb")).toLongLong();
        picture =
            addPicture(db, QStringLiteral("W1"), QStringLiteral("外观"), QByteArray("\xff\xd8 jpeg"), admin);
        registry::Tenant t;
        t.fkxm = QStringLiteral("李四");
        t.sjhm = QStringLiteral("13900000001");
        t.ssqy = kWest;
        tenant = registry::insertTenant(db, t, QByteArray(), admin, QDate(2024, 6, 1));
        owner = saveOwner(db, {QStringLiteral("业主甲"), {}, {}, {}, kWest}, admin);
        // The leading 0 stands where updateStaff passes the id of an existing row, so this call
        // makes a new staff member and returns the id.
        staff = registry::saveStaff(db, {0, QStringLiteral("王五"), {}, {}, kWest}, admin);
        // No id is kept for the charge item; the actions find it again by its name, so the text
        // here and theirs must agree. The price of 3 is what the repricing actions change to 4.
        registry::saveChargeItem(db, QStringLiteral("卫生费"), QStringLiteral("3"), admin);
    }

    // The writes by name, each on rows of the west region.
    std::function<void(const Operator &)> action(const QString &name) const
    {
        // Locals are copied so that the [=] lambdas below hold plain values. Using the members
        // directly would capture this, and an action would then depend on the Book still being
        // alive.
        const QSqlDatabase d = db;
        const int node = westNode;
        const qint64 f = fitting, p = picture, t = tenant, o = owner, s = staff;
        if (name == QLatin1String("insertUnit"))
            return [=](const Operator &op) {
                // W2 is not in the book, so this is a real insert. A refused run writes nothing,
                // which lets the tests run the same action again with an operator who may.
                UnitFields u;
                u.fjbh = QStringLiteral("W2");
                u.fjmc = QStringLiteral("房W2");
                insertUnit(d, u, node, op);
            };
        if (name == QLatin1String("updateUnit"))
            return [=](const Operator &op) {
                // The fields start from the last unit, whichever that is, and are then pointed at
                // W1. The number has to be set before loadUnit, which uses it to fetch the
                // matching read value. Loading it on each run keeps it current, so a refusal is
                // about the operator and not about an outdated row.
                UnitFields u = *lastUnit(d);
                u.fjbh = QStringLiteral("W1");
                u.bzsm = QStringLiteral("改");
                u.read = loadUnit(d, u.fjbh)->read;
                updateUnit(d, u, node, op);
            };
        if (name == QLatin1String("addFitting"))
            return [=](const Operator &op) {
                // A different item and size from the fitting in the book, so the save adds a row
                // and falls under the right to add.
                saveFitting(d,
                            {QStringLiteral("W1"),
                             QStringLiteral("房W1"),
                             QStringLiteral("桌"),
                             QStringLiteral("大"),
                             QStringLiteral("张"),
                             QStringLiteral("1"),
                             QStringLiteral("100"),
                             QStringLiteral("100"),
                             {}},
                            op);
            };
        if (name == QLatin1String("replaceFitting"))
            return [=](const Operator &op) {
                // Same item and size as the fitting in the book, with quantity 2 and amount 2 x
                // 800 = 1600. The save lands on the existing row and so needs the right to edit.
                saveFitting(d,
                            {QStringLiteral("W1"),
                             QStringLiteral("房W1"),
                             QStringLiteral("床"),
                             QStringLiteral("1.8米"),
                             QStringLiteral("张"),
                             QStringLiteral("2"),
                             QStringLiteral("800"),
                             QStringLiteral("1600"),
                             {}},
                            op);
            };
        if (name == QLatin1String("deleteFitting"))
            return [=](const Operator &op) { deleteFitting(d, f, op); };
        if (name == QLatin1String("addPicture"))
            return [=](const Operator &op) {
                addPicture(d, QStringLiteral("W1"), QStringLiteral("内景"), "jpeg", op);
            };
        if (name == QLatin1String("renamePicture"))
            return [=](const Operator &op) { renamePicture(d, p, QStringLiteral("正面"), op); };
        if (name == QLatin1String("deletePicture"))
            return [=](const Operator &op) { deletePicture(d, p, op); };
        if (name == QLatin1String("insertTenant"))
            return [=](const Operator &op) {
                registry::Tenant n;
                n.fkxm = QStringLiteral("赵六");
                n.sjhm = QStringLiteral("13900000002");
                n.ssqy = kWest;
                registry::insertTenant(d, n, QByteArray(), op, QDate(2024, 6, 1));
            };
        if (name == QLatin1String("updateTenant"))
            return [=](const Operator &op) {
                // The whole tenant is loaded and only the remark changed, so the other fields go
                // back as they were read and the region stays west.
                registry::Tenant e = registry::loadTenant(d, t);
                e.bzsm = QStringLiteral("改");
                registry::updateTenant(d, e, op);
            };
        if (name == QLatin1String("deleteTenant"))
            return [=](const Operator &op) { registry::deleteTenant(d, t, op); };
        if (name == QLatin1String("saveOwner"))
            return [=](const Operator &op) {
                saveOwner(d, {QStringLiteral("业主乙"), {}, {}, {}, kWest}, op);
            };
        if (name == QLatin1String("deleteOwner"))
            return [=](const Operator &op) { deleteOwner(d, o, op); };
        if (name == QLatin1String("saveStaff"))
            return [=](const Operator &op) {
                registry::saveStaff(d, {0, QStringLiteral("钱七"), {}, {}, kWest}, op);
            };
        if (name == QLatin1String("updateStaff"))
            return [=](const Operator &op) {
                // The id of the existing row and a freshly loaded read value go in together; only
                // the third field differs from what the book stored.
                registry::updateStaff(d, {s, QStringLiteral("王五"), QStringLiteral("1"), {}, kWest, registry::loadStaff(d, s)->read}, op);
            };
        if (name == QLatin1String("deleteStaff"))
            return [=](const Operator &op) { registry::deleteStaff(d, s, op); };
        if (name == QLatin1String("addChargeItem"))
            return [=](const Operator &op) {
                registry::saveChargeItem(d, QStringLiteral("停车费"), QStringLiteral("5"), op);
            };
        if (name == QLatin1String("repriceBySave"))
            return [=](const Operator &op) {
                // The name is already in the book, so this save changes the price from 3 to 4
                // instead of adding an item.
                registry::saveChargeItem(d, QStringLiteral("卫生费"), QStringLiteral("4"), op);
            };
        if (name == QLatin1String("changeChargeItemPrice"))
            return [=](const Operator &op) {
                // The load is called for the row version it puts into read, not for the price. The
                // change is then made against the version just seen.
                RowVersion read;
                registry::loadChargeItemPrice(d, QStringLiteral("卫生费"), &read);
                registry::changeChargeItemPrice(d, QStringLiteral("卫生费"), QStringLiteral("4"), op, read);
            };
        if (name == QLatin1String("deleteChargeItem"))
            return [=](const Operator &op) { registry::deleteChargeItem(d, QStringLiteral("卫生费"), op); };
        if (name == QLatin1String("addRegionNode"))
            return [=](const Operator &op) { addRegionNode(d, node, QStringLiteral("1栋"), op); };
        // Each run works on a node of its own.
        const auto serial = std::make_shared<int>(0);
        if (name == QLatin1String("renameRegionNode"))
            return [=](const Operator &op) {
                // The administrator adds the building, so a refusal can only come from the rename
                // that follows. The counter gives 2栋1, then 2栋2, so no run meets the name of an
                // earlier one. It sits behind a shared_ptr because the lambda's own captures are
                // const and copies of the std::function must count on together.
                const int building =
                    addRegionNode(d, node, QStringLiteral("2栋%1").arg(++*serial), tvtest::adminOperator());
                renameRegionNode(d, building, QStringLiteral("二栋"), op);
            };
        if (name == QLatin1String("deleteRegionSubtree"))
            return [=](const Operator &op) {
                // Same pattern as the rename: the node is made by the administrator first, and
                // remains in the tree when the operator under test is refused the delete.
                const int building =
                    addRegionNode(d, node, QStringLiteral("3栋%1").arg(++*serial), tvtest::adminOperator());
                deleteRegionSubtree(d, building, op);
            };
        // An unknown name gives an empty function. QVERIFY(run) in the tests turns a misspelt
        // action into a plain failure before it is called.
        return {};
    }
};

// Turns a refusal into a value that can be compared: the text of the Error, or a null string when
// the call went through. Only Error is caught; another kind of exception passes on to the test
// framework.
QString refusalOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Qt Test finds the slots through the meta-object and pairs each one with the slot of the same
// name plus _data, so both must be renamed together. A test that touches the database makes its
// own TestDataModule, and no rows are passed from one test to the next.
class TestRegistryData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows added in initTestCase_data are global: Qt Test runs the whole set of tests once for
    // each of them.
    void initTestCase_data() { tvtest::addEngineRows(); }

    // The region node a region-limited operator's tree is limited to: an operator row's qyid,
    // or nothing at all when no row names the region or the row names no node, never a 0 that
    // would read as the root above every region.
    void regionNodeOfARegion_data()
    {
        // The column is text because qyid is tested with values that are not numbers, such as
        // blanks or a region name.
        QTest::addColumn<QString>("stored"); // qyid of the operator row of 东区; "-": no row
        QTest::addColumn<int>("expected");   // -1: no node
        QTest::newRow("no operator of the region") << QStringLiteral("-") << -1;
        QTest::newRow("stored node") << QStringLiteral("7") << 7;
        QTest::newRow("stored node with blanks") << QStringLiteral(" 12 ") << 12;
        // A stored 0 has to come back as no node, here -1. If it came back as 0, the operator's
        // tree would start above all regions.
        QTest::newRow("no node found when it was saved") << QStringLiteral("0") << -1;
        QTest::newRow("blank") << QString() << -1;
        QTest::newRow("not a number") << QStringLiteral("东区") << -1;
    }
    void regionNodeOfARegion()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        // Another region's operator comes first: only a row of the region itself counts.
        exec(db,
             QStringLiteral("insert into userk (dm, loginuser, pd, userid, ssqy, qyid) "
                            "values ('w1', 'w1', '', '901', :r, '3')"),
             {{QStringLiteral("r"), kWest}});
        // For "-" the west row with node 3 is the only one in the table, so an answer of 3 would
        // show that the region was not looked at.
        if (stored != QLatin1String("-")) {
            exec(db,
                 QStringLiteral("insert into userk (dm, loginuser, pd, userid, ssqy, qyid) "
                                "values ('e1', 'e1', '', '902', :r, :q)"),
                 {{QStringLiteral("r"), kEast}, {QStringLiteral("q"), stored}});
            // A later operator of the region does not change it.
            exec(db,
                 QStringLiteral("insert into userk (dm, loginuser, pd, userid, ssqy, qyid) "
                                "values ('e2', 'e2', '', '903', :r, '99')"),
                 {{QStringLiteral("r"), kEast}});
        }
        // The first row of the region decides even when it names no node: with "0" stored, the
        // later row's 99 must not be used in its place.
        const std::optional<int> node = regionNodeOf(db, kEast);
        QCOMPARE(node.value_or(-1), expected);
    }

    // A fitting's amount is the quantity times the price, rounded once to cents, half to even.
    void fittingAmountIsRoundedOnce_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<qint64>("cents"); // -1: not a number (left as it is); -2: shown as nothing
        QTest::newRow("whole") << "3" << "800" << qint64(240000);
        // 1 x 0.125 is 12.5 cents, which goes to the even 12; the next row's 37.5 cents goes up to
        // the even 38.
        QTest::newRow("half a cent, to even below") << "1" << "0.125" << qint64(12);
        QTest::newRow("half a cent, to even above") << "1" << "0.375" << qint64(38);
        QTest::newRow("quantity with decimals") << "0.5" << "0.25" << qint64(12);
        // 4 x 0.125 = 0.50. Rounding the price to 0.12 first would give 0.48, so this row fails if
        // the price is rounded before the product.
        QTest::newRow("price keeps its decimals until the product") << "4" << "0.125" << qint64(50);
        QTest::newRow("empty is 0") << "" << "12" << qint64(0);
        QTest::newRow("not a number") << "x" << "12" << qint64(-1);
        // The product is 9999999999999.99, with 13 digits before the point. The next row gives
        // 10000000000000, one digit more, and is refused.
        QTest::newRow("largest amount") << "999999999999.999" << "10" << qint64(999999999999999);
        QTest::newRow("amount beyond 13 digits") << "1000000" << "10000000" << qint64(-2);
        QTest::newRow("price beyond a decimal") << "1" << "12345678901234567" << qint64(-2);
        // The value has 17 digits in all, as the price in the row above has, so it is refused
        // although its size is close to 1.
        QTest::newRow("quantity of too many digits") << "1.0000000000000001" << "1" << qint64(-2);
    }
    void fittingAmountIsRoundedOnce()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(qint64, cents);
        bool refused = false;
        const std::optional<Money> amount = fittingAmount(quantity, price, &refused);
        // Folds three outcomes into one number: an amount gives its cents, no amount with refused
        // set gives -2, and no amount without it gives -1. The two cases without an amount stay
        // apart because only the second leaves the typed amount alone.
        QCOMPARE(amount ? amount->cents() : refused ? -2 : -1, cents);
    }

    // Amounts are stored in cents: a typed amount with more places is rounded half to even
    // before it is written, so no rest below a cent is kept.
    void amountsAreStoredInCents()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        const Operator admin = tvtest::adminOperator();
        const int node = addRegionNode(db, 0, kEast, admin);
        UnitFields u;
        u.fjbh = QStringLiteral("E9");
        u.fjmc = QStringLiteral("房E9");
        // 1500.125 is 150012.5 cents and becomes 150012; 50.625 below is 5062.5 and becomes 5062.
        // Both are exact halves whose even neighbour lies below, so rounding half up would be
        // noticed.
        u.yzjg = QStringLiteral("1500.125");
        u.rzjg = QStringLiteral("50.625");
        u.mpfwyf = QStringLiteral("2.5");
        insertUnit(db, u, node, admin);
        // Price and amount are rounded each on its own: 0.125 becomes 0.12 and 0.375 becomes 0.38.
        // An amount worked out again from the stored price would be 3 x 0.12 = 0.36.
        saveFitting(db, {QStringLiteral("E9"), {}, QStringLiteral("灯"), QStringLiteral("小"), {}, QStringLiteral("3"),
                         QStringLiteral("0.125"), QStringLiteral("0.375"), {}},
                    admin);
        // 7.005 is 700.5 cents and goes to the even 700, stored as 7.
        registry::saveChargeItem(db, QStringLiteral("停车费"), QStringLiteral("7.005"), admin);
        // Two readings of the same column: this one goes through Money, the next takes the plain
        // number. The plain one shows a rest below a cent even where Money would round it away.
        auto cents = [&](const QString &sql) { return Money::fromDb(scalar(db, sql)).cents(); };
        auto stored = [&](const QString &sql) { return scalar(db, sql).toDouble(); };
        QCOMPARE(cents(QStringLiteral("select yzjg from zf_fjb")), qint64(150012));
        QCOMPARE(stored(QStringLiteral("select yzjg from zf_fjb")), 1500.12);
        QCOMPARE(cents(QStringLiteral("select rzjg from zf_fjb")), qint64(5062));
        QCOMPARE(cents(QStringLiteral("select mpfwyf from zf_fjb")), qint64(250));
        QCOMPARE(stored(QStringLiteral("select dj from zf_fjwpb")), 0.12);
        QCOMPARE(stored(QStringLiteral("select je from zf_fjwpb")), 0.38);
        QCOMPARE(stored(QStringLiteral("select dj from zf_sfxmb where sfmc = '停车费'")), 7.0);
        // The edit dialog reads them back as they are shown.
        Query q(db, QStringLiteral("select * from zf_fjb"));
        // The record carries values only once the query stands on a row, hence exec and next
        // before raw().record().
        q.exec();
        QVERIFY(q.next());
        const UnitFields back = unitFieldsFromRecord(q.raw().record());
        // Two places are shown where they are needed, but 2.5 comes back without a padded zero.
        QCOMPARE(back.yzjg, QStringLiteral("1500.12"));
        QCOMPARE(back.mpfwyf, QStringLiteral("2.5"));
    }

    // Every write of the register refuses an operator without its right, whatever screen or
    // program calls it, and changes nothing; the right alone is enough.
    void writesNeedTheirRight_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("right"); // empty: none needed
        // Saving over a fitting is listed under edit although it calls the same function as a new
        // one. What the write does to the rows decides the right, not the function's name.
        const QString add = kRightAdd, edit = kRightEdit;
        QTest::newRow("new unit") << "insertUnit" << add;
        QTest::newRow("edit unit") << "updateUnit" << edit;
        QTest::newRow("new fitting") << "addFitting" << add;
        QTest::newRow("fitting saved over another") << "replaceFitting" << edit;
        QTest::newRow("delete fitting") << "deleteFitting" << edit;
        QTest::newRow("new tenant") << "insertTenant" << add;
        QTest::newRow("edit tenant") << "updateTenant" << edit;
        QTest::newRow("delete tenant") << "deleteTenant" << edit;
        QTest::newRow("save owner") << "saveOwner" << add;
        QTest::newRow("delete owner") << "deleteOwner" << edit;
        QTest::newRow("save staff") << "saveStaff" << add;
        QTest::newRow("edit staff") << "updateStaff" << edit;
        QTest::newRow("delete staff") << "deleteStaff" << edit;
        QTest::newRow("new charge item") << "addChargeItem" << add;
        QTest::newRow("change charge item price") << "changeChargeItemPrice" << edit;
        QTest::newRow("delete charge item") << "deleteChargeItem" << edit;
    }
    void writesNeedTheirRight()
    {
        QFETCH(QString, action);
        QFETCH(QString, right);
        tvtest::TestDataModule dm;
        const Book book(dm.db());
        const auto run = book.action(action);
        QVERIFY(run);
        // Taken after the Book is built, so its own rows belong to the state that a refused write
        // must leave as it was.
        const QString before = tvtest::databaseDigest(dm.db());
        QCOMPARE(refusalOf([&] { run(operatorWith({})); }), kNoRightMessage);
        QCOMPARE(tvtest::databaseDigest(dm.db()), before);
        // The operator holds this one right and no other, so the row also fails if the write asks
        // for more than the table says.
        QCOMPARE(refusalOf([&] { run(operatorWith({right})); }), QString());
        // Shows that the action does change the database. Without this, a write that did nothing
        // would also pass the unchanged check above.
        QVERIFY(tvtest::databaseDigest(dm.db()) != before);
    }

    // Saving a price over an existing item changes it: an operator who may add but not edit
    // is refused.
    void repricingByASaveNeedsTheRightToEdit()
    {
        tvtest::TestDataModule dm;
        const Book book(dm.db());
        const QString before = tvtest::databaseDigest(dm.db());
        // The name is in the book with price 3, and the operator holds the right that is enough
        // for a new item. The refusal therefore has to come from noticing the existing row.
        QCOMPARE(refusalOf([&] { book.action(QStringLiteral("repriceBySave"))(operatorWith({kRightAdd})); }),
                 kNoRightMessage);
        QCOMPARE(tvtest::databaseDigest(dm.db()), before);
    }

    // A region-limited operator holding every right changes nothing of another region: not
    // its units, their fittings and pictures, tenants, staff, owners or tree nodes.
    void writesStayInTheOperatorsRegion_data()
    {
        QTest::addColumn<QString>("action");
        // The charge item actions are not listed because their calls carry no region.
        for (const char *a : {"insertUnit", "updateUnit", "addFitting", "replaceFitting", "deleteFitting",
                              "addPicture", "renamePicture", "deletePicture", "insertTenant", "updateTenant",
                              "deleteTenant", "saveOwner", "deleteOwner", "saveStaff", "updateStaff",
                              "deleteStaff", "addRegionNode", "renameRegionNode", "deleteRegionSubtree"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    void writesStayInTheOperatorsRegion()
    {
        QFETCH(QString, action);
        tvtest::TestDataModule dm;
        const Book book(dm.db());
        const auto run = book.action(action);
        QVERIFY(run);
        // Both clerks hold kRightAll and differ in region alone, so the refusal must come from the
        // region check even though its message is the one for a missing right.
        const Operator eastClerk = operatorWith({kRightAll}, kEast);
        const Operator westClerk = operatorWith({kRightAll}, kWest);
        // The tree actions first add the node they work on, as the administrator.
        const bool addsFirst =
            action == QLatin1String("renameRegionNode") || action == QLatin1String("deleteRegionSubtree");
        const QString before = tvtest::databaseDigest(dm.db());
        QCOMPARE(refusalOf([&] { run(eastClerk); }), kNoRightMessage);
        // For the two tree actions the administrator's new node is already in the database when
        // the clerk is refused, so the digest differs for a good reason and only the message is
        // checked.
        if (!addsFirst)
            QCOMPARE(tvtest::databaseDigest(dm.db()), before);
        // The clerk of the region may.
        QCOMPARE(refusalOf([&] { run(westClerk); }), QString());
    }

    // The writes that run more than one statement are whole.
    void writesAreWhole_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *a : {"deleteFitting", "addPicture", "renamePicture", "deletePicture", "deleteTenant",
                              "deleteStaff", "deleteOwner"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    void writesAreWhole()
    {
        QFETCH(QString, action);
        tvtest::TestDataModule dm;
        const Book book(dm.db());
        const auto run = book.action(action);
        // The administrator is used so that no right or region check stops the write before its
        // statements run.
        const Operator admin = tvtest::adminOperator();
        // The count must be above 1, so a listed write that came down to a single step would fail
        // here instead of passing without testing anything.
        QVERIFY(tvtest::checkAllOrNothing(dm.db(), [&] { run(admin); }) > 1);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included here, after
// the class it describes.
QTEST_MAIN(TestRegistryData)
#include "tst_registrydata.moc"
