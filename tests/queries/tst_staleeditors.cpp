// Two seats on every editor that saves a stored row, on two connections to one database (on
// SQLite two connections to one file). Seat A opens the editor, seat B opens it too and saves a
// change, then A saves a change of its own: A is refused with the one stale-save message and
// B's change stays. An editor opened after B's save saves. One row per editor, at least one
// per kind of edited row (tv::editedRows()): a kind added later without a row here fails
// everyEditorHasARow.
#include "support/estate.h"

#include "core/admin/data/operators.h"
#include "core/admin/data/parameters.h"
#include "core/base/error.h"
#include "core/data/rowversion.h"
#include "leasing/data/contractdata.h"
#include "queries/data/inspections.h"
#include "registry/data/chargeitemdata.h"
#include "registry/data/staffdata.h"
#include "registry/data/tenant.h"
#include "registry/data/unitdata.h"

#include <QMap>
#include <QSet>
#include <QTest>
#include <functional>
#include <memory>

using namespace tv;
using namespace tv::queries;
using tvtest::Estate;

namespace {

// Both contract rows sign this number in their set-up and open it again by it.
const QString kNumber = QStringLiteral("HT240301001001");

// The save of an editor opened on a seat: writes the stored row as the editor shows it with
// its one field set to the value given.
using Save = std::function<void(const QString &value)>;

// One editor: what it edits is set up on the estate; `open` opens it on a seat's connection;
// `stored` reads the field the saves change; `values` are B's value and A's.
struct Editor {
    // The key everyEditorHasARow counts by. Two rows may share a kind when two editors save the
    // same row, as with the contract and its fee lines.
    EditedRow kind;
    // Runs once, before either seat opens the editor. It is empty where the estate already holds
    // the row, as for the unit A-101, the tenant and the print settings.
    std::function<void(Estate &)> setUp;
    // Reads the row and its version now and returns a save that keeps them. Two calls give two
    // independent editors, which is how both seats come to hold the same version before one of
    // them saves.
    std::function<Save(Estate &, const QSqlDatabase &)> open;
    // Reads through the estate's own connection, which is seat A's, so a change by B shows here
    // only once B's save is committed.
    std::function<QString(Estate &)> stored;
    // The two values must differ, or the stored field could not tell whose save stands. These suit
    // text fields; the charge item rows give "5" and "6" because their save takes a price.
    QStringList values{QStringLiteral("乙座位改的"), QStringLiteral("甲座位改的")};
};

// Some statements passed here have no where clause. They count on the set-up leaving the edited
// row as the first one of its table.
QString text(Estate &e, const QString &sql)
{
    return scalar(e.db, sql).toString();
}

// Used to find the iid of a row the set-up stored, since that number is not known beforehand.
qint64 number(Estate &e, const QString &sql)
{
    return scalar(e.db, sql).toLongLong();
}

// Makes a new list on each call. Nothing touches a database until a member is called, so counting
// the kinds and naming the rows costs little, and an index stays good from one call to the next
// because the order is fixed.
QList<Editor> editors()
{
    // Captured by value below, since the functions run after this one has returned.
    const Operator op = tvtest::admin();
    return {
        {EditedRow::Contract,
         [](Estate &e) { e.sign(kNumber, {QStringLiteral("A-101")}); },
         [op](Estate &e, const QSqlDatabase &db) -> Save {
             // Shared because the save outlives this call and hands on a bare pointer to the
             // version. Copies of the std::function then all point to the one version read at
             // opening.
             auto read = std::make_shared<RowVersion>();
             if (!leasing::stageStoredContract(db, e.local, kNumber, read.get()))
                 throw Error(QStringLiteral("the contract is gone"));
             return [&e, db, read, op](const QString &v) {
                 leasing::ContractForm f = e.form();
                 f.bzsm = v;
                 leasing::SaveContext ctx = e.context(false);
                 ctx.op = op;
                 ctx.read = read.get();
                 // Both seats open the contract with the estate's one local database, so the save
                 // makes its stage anew instead of relying on what the opening left there.
                 leasing::saveContract(db, f, e.stage({QStringLiteral("A-101")}, kNumber, kNumber), {}, ctx);
             };
         },
         [](Estate &e) { return text(e, QStringLiteral("select bzsm from zf_htb")); }},
        // The fee-line dialog of the contract's editor: a fee-line write is an edit of the contract.
        {EditedRow::Contract,
         [](Estate &e) { e.sign(kNumber, {QStringLiteral("A-101")}); },
         [op](Estate &e, const QSqlDatabase &db) -> Save {
             // This is the contract's version, not one of the line. A can be refused only if B's
             // write to the line also moves the version of the contract.
             auto read = std::make_shared<RowVersion>();
             if (!leasing::stageStoredContract(db, e.local, kNumber, read.get()))
                 throw Error(QStringLiteral("the contract is gone"));
             // Signing has to have produced at least one fee line; first() on an empty list is not
             // allowed.
             const leasing::FeeLine line = leasing::feeLines(db, kNumber).first();
             return [db, read, line, op](const QString &v) {
                 leasing::FeeLine edited = line;
                 edited.bzsm = v;
                 leasing::updateFeeLine(db, line.iid, edited, op, read.get());
             };
         },
         [](Estate &e) { return text(e, QStringLiteral("select bzsm from zf_myysb")); }},
        {EditedRow::Unit,
         [](Estate &) {},
         [op](Estate &e, const QSqlDatabase &db) -> Save {
             // The unit must exist, as the result is dereferenced unchecked. No version is passed
             // to updateUnit beside the fields, so what the stale check needs has to travel inside
             // them.
             auto f = std::make_shared<UnitFields>(*loadUnit(db, QStringLiteral("A-101")));
             return [&e, db, f, op](const QString &v) {
                 f->bzsm = v;
                 updateUnit(db, *f, e.eastNode, op);
             };
         },
         [](Estate &e) { return text(e, QStringLiteral("select bzsm from zf_fjb where fjbh = 'A-101'")); }},
        {EditedRow::Fitting,
         [op](Estate &e) {
             // The version member at the end is left at its default: this is a new entry, and no
             // stored row was read for it.
             saveFitting(e.db,
                         {QStringLiteral("A-101"), QStringLiteral("房A-101"), QStringLiteral("空调"),
                          QStringLiteral("1.5匹"), QStringLiteral("台"), QStringLiteral("1"), QStringLiteral("2000"),
                          QStringLiteral("2000"), QString()},
                         op);
         },
         [op](Estate &e, const QSqlDatabase &db) -> Save {
             // The iid is looked up through the estate's connection even for seat B. That is fine
             // because both connections see the same row; the version itself is read through the
             // seat's own.
             RowVersion read;
             const QSqlRecord r =
                 *loadFitting(db, number(e, QStringLiteral("select iid from zf_fjwpb")), &read);
             auto s = [&](const char *c) { return r.value(QLatin1String(c)).toString(); };
             // The members are filled by position, so the columns must stay in the order in which
             // FittingFields declares them, with the version last.
             const FittingFields f{s("fjbh"), s("fjmc"), s("wpmc"), s("wpgg"), s("dw"),
                                   s("sl"),   s("dj"),   s("je"),   s("bzsm"), read};
             return [db, f, op](const QString &v) {
                 FittingFields edited = f;
                 edited.bzsm = v;
                 saveFitting(db, edited, op);
             };
         },
         [](Estate &e) { return text(e, QStringLiteral("select bzsm from zf_fjwpb")); }},
        {EditedRow::Tenant,
         [](Estate &) {},
         [op](Estate &e, const QSqlDatabase &db) -> Save {
             // The loaded record is kept as it was and each save changes a copy, so everything but
             // the remark goes back as it was read.
             const registry::Tenant t = registry::loadTenant(db, e.tenant);
             return [db, t, op](const QString &v) {
                 registry::Tenant edited = t;
                 edited.bzsm = v;
                 registry::updateTenant(db, edited, op);
             };
         },
         [](Estate &e) { return text(e, QStringLiteral("select bzsm from zf_fkxxb")); }},
        {EditedRow::Staff,
         [op](Estate &e) {
             registry::saveStaff(e.db, {0, QStringLiteral("王五"), QStringLiteral("1"), QString(), tvtest::kEast},
                                 op);
         },
         [op](Estate &e, const QSqlDatabase &db) -> Save {
             // The set-up stores one staff member, whose iid is looked up here. As with the
             // tenant, the loaded record is all that the update gets to judge staleness by.
             const registry::StaffMember m =
                 *registry::loadStaff(db, number(e, QStringLiteral("select iid from zf_ywyb")));
             return [db, m, op](const QString &v) {
                 registry::StaffMember edited = m;
                 edited.bz = v;
                 registry::updateStaff(db, edited, op);
             };
         },
         [](Estate &e) { return text(e, QStringLiteral("select bz from zf_ywyb")); }},
        {EditedRow::ChargeItem,
         [op](Estate &e) { registry::saveChargeItem(e.db, QStringLiteral("卫生费"), QStringLiteral("4"), op); },
         [op](Estate &, const QSqlDatabase &db) -> Save {
             RowVersion read;
             // The price returned is not used; the call is made for the version, which the save
             // passes on with the new price.
             registry::loadChargeItemPrice(db, QStringLiteral("卫生费"), &read);
             return [db, read, op](const QString &v) {
                 registry::changeChargeItemPrice(db, QStringLiteral("卫生费"), v, op, read);
             };
         },
         [](Estate &e) {
             // Read as Money and turned back into text, so that the comparison with "5" does not
             // depend on how many decimals the engine returns.
             return Money::fromDb(scalar(e.db, QStringLiteral("select dj from zf_sfxmb where sfmc = '卫生费'")))
                 .toString();
         },
         {QStringLiteral("5"), QStringLiteral("6")}},
        // The catalogue's entry fields, filled by a click on the list, saved with "保存".
        {EditedRow::ChargeItem,
         [op](Estate &e) { registry::saveChargeItem(e.db, QStringLiteral("卫生费"), QStringLiteral("4"), op); },
         [op](Estate &, const QSqlDatabase &db) -> Save {
             RowVersion read;
             registry::loadChargeItemPrice(db, QStringLiteral("卫生费"), &read);
             return [db, read, op](const QString &v) {
                 // The set-up calls the same function without a version to enter the item. Here
                 // the version read goes along, so that a row changed since then can be told from
                 // one that was not.
                 registry::saveChargeItem(db, QStringLiteral("卫生费"), v, op, read);
             };
         },
         [](Estate &e) {
             return Money::fromDb(scalar(e.db, QStringLiteral("select dj from zf_sfxmb where sfmc = '卫生费'")))
                 .toString();
         },
         {QStringLiteral("5"), QStringLiteral("6")}},
        {EditedRow::Inspection,
         [op](Estate &e) {
             InspectionInput in;
             in.nf = QStringLiteral("2024");
             in.yf = QStringLiteral("3");
             in.fjbh = QStringLiteral("A-101");
             in.findings.fill(QStringLiteral("否"));
             in.xjrq = QStringLiteral("2024-03-15");
             in.nextrq = QStringLiteral("2024-04-15");
             in.xjy = QStringLiteral("李四");
             in.sfxj = QStringLiteral("是");
             in.ssqy = tvtest::kEast;
             // The 0 stands where the save below passes the iid of a stored inspection, so this
             // one enters a new record. The callback agrees to whatever the save may ask.
             saveInspection(e.db, in, 0, op, [] { return true; });
         },
         [op](Estate &e, const QSqlDatabase &db) -> Save {
             const qint64 iid = number(e, QStringLiteral("select iid from zf_xjb"));
             InspectionInput in;
             // The version goes straight into the input and so into each copy the save makes of
             // it.
             const QSqlRecord r = *loadInspection(db, iid, &in.read);
             auto s = [&](const QString &c) { return r.value(c).toString(); };
             in.nf = s(QStringLiteral("nf"));
             in.yf = s(QStringLiteral("yf"));
             in.fjbh = s(QStringLiteral("fjbh"));
             in.fjmc = s(QStringLiteral("fjmc"));
             // The columns count from 1 and the array from 0: findings[0] comes from zd1 and
             // findings[8] from zd9.
             for (int i = 0; i < 9; ++i)
                 in.findings[size_t(i)] = s(QStringLiteral("zd%1").arg(i + 1));
             // The input holds dates as text, so the stored values are converted back to the form
             // the editor would show.
             in.xjrq = formatDate(toDate(r.value(QStringLiteral("xjrq"))));
             in.nextrq = formatDate(toDate(r.value(QStringLiteral("nextrq"))));
             in.sfxj = s(QStringLiteral("sfxj"));
             in.ssqy = s(QStringLiteral("ssqy"));
             // The inspector xjy is not loaded above because each save sets it; it is the field
             // the two seats compete for.
             return [db, in, iid, op](const QString &v) {
                 InspectionInput edited = in;
                 edited.xjy = v;
                 saveInspection(db, edited, iid, op, [] { return true; });
             };
         },
         [](Estate &e) { return text(e, QStringLiteral("select xjy from zf_xjb")); }},
        {EditedRow::Operator,
         [](Estate &e) {
             admin::addOperator(e.db,
                                {QStringLiteral("bob"), QStringLiteral("鲍勃"), QStringLiteral("002"),
                                 admin::OperationRights::fromText(QStringLiteral("新增保存|")), tvtest::kEast},
                                QString());
         },
         [](Estate &e, const QSqlDatabase &db) -> Save {
             const qint64 iid = number(e, QStringLiteral("select iid from userk where dm = 'bob'"));
             admin::OperatorFields f;
             // The version is read ahead of the fields. A change falling between the two reads
             // would leave an old version with newer fields, and the save would be refused instead
             // of overwriting that change.
             f.read = readRowVersion(db, EditedRow::Operator, iid);
             Query q(db, QStringLiteral("select dm, loginuser, userid, qxmc, ssqy from userk where iid = :i"),
                     {{QStringLiteral("i"), iid}});
             q.exec();
             // Moves to the first row; before this the query stands ahead of its result and
             // q.str() has nothing to read. The numbers below follow the column order of the
             // select.
             q.next();
             f.code = q.str(0);
             f.name = q.str(1);
             f.userId = q.str(2);
             f.rights = admin::OperationRights::fromText(q.str(3));
             f.region = q.str(4);
             return [db, f, iid](const QString &v) {
                 admin::OperatorFields edited = f;
                 edited.name = v;
                 admin::updateOperator(db, iid, edited, QStringLiteral("admin"));
             };
         },
         [](Estate &e) { return text(e, QStringLiteral("select loginuser from userk where dm = 'bob'")); }},
        {EditedRow::PrintSettings,
         [](Estate &) {},
         [](Estate &, const QSqlDatabase &db) -> Save {
             // Saving takes the settings alone, with no row number or version beside them, so the
             // copy must carry over whatever readPrintSettings put in.
             const admin::PrintSettings s = admin::readPrintSettings(db);
             return [db, s](const QString &v) {
                 admin::PrintSettings edited = s;
                 edited.gsqt = v;
                 admin::savePrintSettings(db, edited);
             };
         },
         [](Estate &e) { return text(e, QStringLiteral("select gsqt from zf_dyszb")); }},
    };
}

} // namespace


// One test checks the table against the kinds the data code lists; the other runs each row of it
// through the two-seat sequence.
class TestStaleEditors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // Every kind of edited row the data code knows has a row in the table below (an editor of
    // it), and the table has no row of a kind it does not know.
    void everyEditorHasARow()
    {
        // Sets of names, so two rows of one kind count once. Comparing for equality fails both for
        // a kind without a row and for a row of an unlisted kind.
        QSet<QString> known, tested;
        for (EditedRow k : editedRows())
            known.insert(editedRowName(k));
        for (const Editor &ed : editors())
            tested.insert(editedRowName(ed.kind));
        QCOMPARE(tested, known);
    }

    void aStaleSaveIsRefused_data()
    {
        QTest::addColumn<int>("at");
        const QList<Editor> all = editors();
        // Counts the rows of a kind to keep the row names apart: the first contract row has the
        // plain name, the fee-line row gets the same name followed by 2.
        QMap<QString, int> seen;
        for (int i = 0; i < all.size(); ++i) {
            const QString name = editedRowName(all[i].kind);
            const int n = ++seen[name];
            QTest::newRow(qPrintable(n == 1 ? name : QStringLiteral("%1 %2").arg(name).arg(n))) << i;
        }
    }
    void aStaleSaveIsRefused()
    {
        QFETCH(int, at);
        // A copy, because the list is a temporary that is gone at the end of this statement.
        const Editor ed = editors().at(at);
        Estate e;
        ed.setUp(e);
        // Declared after the estate, so the second connection is closed before the estate it
        // belongs to is taken down.
        tvtest::TestDataModule::Seat b(e.dm, QStringLiteral("staleeditors_seat_b"));
        // Both seats open before either saves; that order is what makes A's version stale. If A
        // opened after B's save, its own save would rightly go through.
        const Save a = ed.open(e, e.db);
        const Save second = ed.open(e, b.db);
        second(ed.values[0]);
        // Makes sure B's save was stored. Without it, a save that did nothing would leave A's
        // version current and blur what the next step shows.
        QCOMPARE(ed.stored(e), ed.values[0]);
        try {
            // Only an Error counts as the refusal, and its text must be the common one. A save
            // refused for some other reason, such as a missing field, fails on the message.
            a(ed.values[1]);
            QFAIL("a stale save wrote over the other seat's change");
        } catch (const Error &err) {
            QCOMPARE(err.message(), kStaleSaveMessage);
        }
        // The refusal must also have written nothing: the field still holds B's value.
        QCOMPARE(ed.stored(e), ed.values[0]);

        // Opened again, the editor saves.
        ed.open(e, e.db)(ed.values[1]);
        QCOMPARE(ed.stored(e), ed.values[1]);
    }
};

QTEST_MAIN(TestStaleEditors)
#include "tst_staleeditors.moc"
