// Every register action that writes commits whole or changes nothing: each is run with its
// first statement failing, then its second, ... and the data must stay as it was and the
// failure must reach the operator.
#include "registry/chargeitem.h"
#include "registry/owners.h"
#include "registry/data/regiondata.h"
#include "registry/staff.h"
#include "registry/data/tenant.h"
#include "registry/data/unitdata.h"
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/data/logincontext.h"
#include "core/ui/ui.h"
#include "support/faultinject.h"
#include "support/testdb.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <functional>

namespace {
// Encodes an 8 by 8 red image as JPEG in memory and returns the bytes. The unit and tenant inserts
// use them as their picture, so no image file is needed.
QByteArray smallJpeg()
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes through this pointer, so bytes is declared first and
    // outlives it.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

// Name, type and note are built from the number, so units with different numbers also differ
// there: "A1" gives the type "一号楼A1". The other fields are the same for each unit.
tv::UnitFields unitFields(const QString &number)
{
    tv::UnitFields f;
    f.fjbh = number;
    f.fjmc = "房" + number;
    f.fjlx = "一号楼" + number;
    f.fjzxqk = "南";
    f.fjsb = "两室";
    f.fjyt = "三层";
    f.bzsm = "备注" + number;
    f.fjmj = "80";
    return f;
}
} // namespace

class TestRegistryAllOrNothing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data rows: each action below runs once per row added here.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Qt Test calls this after each row, also after one that stopped at a failed check, so a fault
    // set for one row is not carried into the next.
    void cleanup() { tvtest::faults::failStatement("adoacccon", 0); }

    void actionCommitsWholeOrNothing_data()
    {
        // The key that picks the branch in the test function; a new row needs a branch there too.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("atLeast"); // statements of the successful run
        QTest::newRow("rename region with its units") << "renameRegion" << 6;
        QTest::newRow("delete region subtree") << "deleteSubtree" << 5;
        QTest::newRow("new unit with picture and value lists") << "insertUnit" << 10;
        QTest::newRow("edit unit and value lists") << "updateUnit" << 9;
        QTest::newRow("replace a fitting") << "saveFitting" << 4;
        QTest::newRow("new tenant with photo") << "insertTenant" << 5;
        QTest::newRow("edit tenant") << "updateTenant" << 4;
        QTest::newRow("owner save") << "saveOwner" << 4;
        QTest::newRow("staff save") << "saveStaff" << 4;
        QTest::newRow("staff edit") << "updateStaff" << 4;
        QTest::newRow("charge item save") << "chargeItem" << 4;
        QTest::newRow("screen: charge item save") << "screenChargeItem" << 4;
    }
    // The setup writes directly, then one branch stores the action in fn, which has to stand being
    // called again and again on the same database.
    void actionCommitsWholeOrNothing()
    {
        QFETCH(QString, action);
        QFETCH(int, atLeast);
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        tvtest::answerPrompts();
        const tv::Operator op = tv::Operator::current();
        // A region with a branch below it and a unit, so that renames and edits have rows to move.
        const int east = tv::addRegionNode(db, 0, "东区", op);
        const int block = tv::addRegionNode(db, east, "一栋", op);
        tv::UnitFields first = unitFields("A1");
        tv::insertUnit(db, first, block, op);
        tv::exec(db, "insert into zf_yzb (yzxm, ssqy) values ('业主甲', '东区')");
        // Counted up by each call, failed ones included, so that a repeated call writes new
        // values: the region becomes 东区1, then 东区2.
        int run = 0;
        // Called after the branch that set it has ended. What a branch declares itself must
        // therefore be captured by value, as west or photo; only variables of the whole function
        // may be taken by reference.
        std::function<void()> fn;
        // Stays empty for every action but the screen's.
        std::function<bool()> shown;
        // Declared after dm, so the screen is destroyed before the database module it works on.
        std::unique_ptr<QWidget> screen;
        if (action == "renameRegion") {
            fn = [&] { tv::renameRegionNode(db, east, QString("东区%1").arg(++run), op); };
        } else if (action == "deleteSubtree") {
            // Three levels, built once outside fn: a delete that fails must leave them for the
            // next call, and one that succeeds takes them away.
            const int west = tv::addRegionNode(db, 0, "西区", op);
            const int a = tv::addRegionNode(db, west, "甲栋", op);
            tv::addRegionNode(db, a, "一单元", op);
            fn = [&, west] { tv::deleteRegionSubtree(db, west, op); };
        } else if (action == "insertUnit") {
            const tv::UnitPicture picture{smallJpeg(), "正面"};
            fn = [&, picture] {
                tv::UnitFields f = unitFields(QString("B%1").arg(++run));
                tv::insertUnit(db, f, block, op, picture);
            };
        } else if (action == "updateUnit") {
            fn = [&] {
                tv::UnitFields f = unitFields("A1");
                f.fjlx = QString("二号楼%1").arg(++run);
                f.bzsm = QString("改%1").arg(run);
                f.read = tv::loadUnit(db, "A1")->read; // the editor opened just now
                tv::updateUnit(db, f, block, op);
            };
        } else if (action == "saveFitting") {
            // Saved once beforehand, so that fn finds this fitting already there; its third call
            // writes "3" and "6000".
            tv::saveFitting(db, {"A1", "房A1", "空调", "1.5匹", "台", "1", "2000", "2000", ""}, op);
            fn = [&] {
                const QString n = QString::number(++run);
                tv::saveFitting(
                    db, {"A1", "房A1", "空调", "1.5匹", "台", n, "2000", QString::number(2000 * run), ""},
                    op);
            };
        } else if (action == "insertTenant") {
            const QByteArray photo = smallJpeg();
            fn = [&, photo] {
                tv::registry::Tenant t;
                t.fkxm = QString("张%1").arg(++run);
                t.sjhm = "13800000000";
                // Padded with zeros to four digits, so the length stays the same while each call
                // has its own number: the seventh ends in 0007.
                t.zjhm = QString("11010119900101%1").arg(run, 4, 10, QChar('0'));
                t.ssqy = "东区";
                tv::registry::insertTenant(db, t, photo, op, QDate::currentDate());
            };
        } else if (action == "updateTenant") {
            tv::registry::Tenant t;
            t.fkxm = "李四";
            t.sjhm = "13800000001";
            t.ssqy = "东区";
            const qint64 iid = tv::registry::insertTenant(db, t, QByteArray(), op, QDate::currentDate());
            fn = [&, iid] {
                // Loaded on each call, so the edit starts from the row as it now stands and
                // changes the name alone.
                tv::registry::Tenant e = tv::registry::loadTenant(db, iid);
                e.fkxm = QString("李%1").arg(++run);
                tv::registry::updateTenant(db, e, op);
            };
        } else if (action == "saveOwner") {
            // The name is that of the owner inserted in the setup, so there is a row for it from
            // the first call.
            fn = [&] { tv::saveOwner(db, {"业主甲", QString::number(++run), "地址", "", "东区"}, op); };
        } else if (action == "saveStaff") {
            tv::registry::saveStaff(db, {0, "王五", "1", "", "东区"}, op);
            fn = [&] { tv::registry::saveStaff(db, {0, "王五", QString::number(++run), "", "东区"}, op); };
        } else if (action == "updateStaff") {
            const qint64 iid = tv::registry::saveStaff(db, {0, "王五", "1", "", "东区"}, op);
            fn = [&, iid] {
                // The read value is fetched anew for each call, since an earlier successful edit
                // may have changed the row.
                tv::registry::updateStaff(db, {iid, QString("王%1").arg(++run), "2", "", "东区", tv::registry::loadStaff(db, iid)->read}, op);
            };
        } else if (action == "chargeItem") {
            tv::registry::saveChargeItem(db, "卫生费", "3", op);
            fn = [&] {
                // A new item, then the price of an existing one, in turn.
                ++run;
                // Call 1 adds 停车费1 at price 1, call 2 sets 卫生费 to 2, call 3 adds 停车费3.
                tv::registry::saveChargeItem(db, run % 2 ? QString("停车费%1").arg(run) : QString("卫生费"),
                                             QString::number(run), op);
            };
        } else if (action == "screenChargeItem") {
            auto *s = new tv::registry::TFormsfmcsz(db);
            // The unique_ptr owns the screen; the lambdas keep plain pointers to it and its
            // children.
            screen.reset(s);
            s->setRights("所有");
            auto *name = s->findChild<QLineEdit *>("Edit1");
            auto *price = s->findChild<QLineEdit *>("Edit2");
            // findChild gives null when no child has that object name; stopping here keeps fn from
            // using a null pointer.
            QVERIFY(name && price);
            fn = [&, s, name, price] {
                name->setText(QString("停车费%1").arg(++run));
                price->setText("12");
                s->spSkinButton13Click();
            };
            // The list read again after the save either shows the failure or, where a faster
            // way of counting failed and the plain one served, the whole list.
            auto *grid = s->findChild<tv::TGrid *>("DBGrid1");
            QVERIFY(grid);
            // A grid without an error must also hold as many rows as the table, so a list cut
            // short without a message does not pass.
            shown = [&, grid] {
                return tvtest::injectedFailureShown() ||
                       (grid->lastError().isEmpty() &&
                        grid->rowCount() == tv::scalar(db, "select count(*) from zf_sfxmb").toInt());
            };
        }
        // An action key that matches no branch leaves fn empty and is reported here by name.
        QVERIFY2(fn, qPrintable(action));
        const int n = tvtest::checkAllOrNothing(db, fn, shown);
        // A failed check inside the helper returns only from the helper, so this function has to
        // look for it and stop itself.
        if (QTest::currentTestFailed())
            return;
        // A lower bound: insertUnit passes with 10 statements or more and fails with 9, which
        // would mean that fewer points of failure were tried than the row expects.
        QVERIFY2(n >= atLeast, qPrintable(QString("%1 statements").arg(n)));
    }
};

QTEST_MAIN(TestRegistryAllOrNothing)
#include "tst_allornothing.moc"
