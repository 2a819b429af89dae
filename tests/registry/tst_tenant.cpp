// Tenants: the new-tenant save and its refusals, photos, the card read in the dialog, the
// register's search, region limit, edit and delete, and the tenant picker.
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/data/logincontext.h"
#include "core/ui/screens.h"
#include "core/ui/ui.h"
#include "registry/idcard.h"
#include "registry/data/pinyin.h"
#include "registry/data/tenant.h"
#include "registry/tenantdialogs.h"
#include "registry/tenantscreens.h"
#include "registry/pictures.h"
#include "support/modal.h"
#include "unitfixtures.h"
#include "support/testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

namespace tv::registry {
// Declared by hand so that initTestCase can call it. Screens must be registered before hasScreen
// and createScreen can find them by name.
void registerScreens();
}

using namespace tv::registry;
using tvtest::onModal;

namespace {

// The defaults pass the save checks: an 11-digit mobile and a filled document number. Two tenants
// made with the defaults share one document number, which onePhotoPerDocumentNumber relies on;
// cases that need separate people pass their own number.
Tenant tenant(const QString &name, const QString &mobile = QStringLiteral("13800138000"),
              const QString &id = QStringLiteral("440301198001011234"))
{
    Tenant t;
    t.fkxm = name;
    t.sjhm = mobile;
    t.zjhm = id;
    return t;
}

// One solid colour, so a single pixel is enough to tell which picture was stored.
QImage picture(Qt::GlobalColor c)
{
    QImage img(40, 50, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Returns the first value of the query as a number; the queries passed in are all select count(*).
int count(const QSqlDatabase &db, const QString &sql, const tv::Params &p = {})
{
    return tv::scalar(db, sql, p).toInt();
}

// Adds a tenant row directly.
qint64 addRow(const QSqlDatabase &db, const QString &name, const QString &region, const QString &sfrz,
              const QString &mobile = QString(), const QString &fjh = QString(),
              const QString &card = QString())
{
    // This goes round insertTenant and its checks, so a test can start with a moved-in tenant, a
    // room number, a foreign region or no mobile. The pinyin code is still computed from the name,
    // because the picker searches by it. The phone 0755-1234 is the same for every row added here.
    return tv::insertReturningId(
        db,
        QStringLiteral("insert into zf_fkxxb (fkxm, pyzjh, ssqy, sfrz, sjhm, dhhm, fjh, bz2) values "
                       "(:n, :p, :r, :s, :m, :d, :f, :b)"),
        {{QStringLiteral("n"), name},
         {QStringLiteral("p"), GetPinyinInitials(name)},
         {QStringLiteral("r"), region},
         {QStringLiteral("s"), sfrz},
         {QStringLiteral("m"), mobile},
         {QStringLiteral("d"), QStringLiteral("0755-1234")},
         {QStringLiteral("f"), fjh},
         {QStringLiteral("b"), card}});
}

// The names as the grid shows them, top to bottom, so a comparison checks the sort order as well
// as the hits.
QStringList names(tv::TGrid *grid)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, QStringLiteral("fkxm")).toString();
    return out;
}

// Plays the card device for the dialog. A read leaves two files in the given folder, the text in
// wz.txt and the portrait in zp.bmp, and the dialog takes its values from them. Clearing ready
// makes the next read fail before anything is written.
class CardReader : public idcard::Reader {
public:
    bool ready = true;
    // A serial port result, which the dialog shows as 串口连接.
    idcard::ProbeResult probe() override { return {idcard::PortKind::Serial, 3}; }
    bool read(const QString &folder) override
    {
        if (!ready)
            return false;
        QFile f(QDir(folder).filePath(QStringLiteral("wz.txt")));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // The fields have fixed widths and no separators: 15 characters for the name, 3 for "101",
        // 8 for the birth date, 35 for the address and 18 for the number, 79 in all. Short texts
        // are padded with blanks, since a missing one would shift everything behind it. The card
        // test expects 男 and 汉族 to come out of "101".
        const QString text = QStringLiteral("张三").leftJustified(15, QLatin1Char(' ')) +
                             QStringLiteral("101") + QStringLiteral("19800101") +
                             QStringLiteral("深圳市南山区").leftJustified(35, QLatin1Char(' ')) +
                             QStringLiteral("440301198001011234");
        for (const QChar c : text) {
            // Each character goes out as two bytes, low byte first, without a byte order mark: 张
            // (U+5F20) becomes 20 5F and "1" becomes 31 00. The 79 characters make 158 bytes,
            // whatever the byte order of the machine.
            const char b[2] = {char(c.unicode() & 0xff), char(c.unicode() >> 8)};
            f.write(b, 2);
        }
        picture(Qt::red).save(QDir(folder).filePath(QStringLiteral("zp.bmp")), "BMP");
        return true;
    }
    // Nothing is held open between reads, so there is nothing to release.
    void close() override {}
};

} // namespace

class TestTenant : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { tv::registry::registerScreens(); }
    // Each test function below runs once per row of this global table, and functions with their
    // own data run once for every combination.
    void initTestCase_data() { tvtest::addEngineRows(); }
    // Qt Test calls this after each run, also after a failed one. The card reader and the
    // responder are global, so without the reset a later case would find the reader or the answers
    // of an earlier one.
    void cleanup()
    {
        idcard::setReader(nullptr);
        tv::ui::setResponder({});
    }

    // Each row breaks one rule and names the message it must give. Wrong length and wrong
    // characters share a message.
    void saveRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << QString() << QStringLiteral("13800138000")
                                 << QStringLiteral("姓名不能为空！");
        QTest::newRow("no mobile") << QStringLiteral("张三") << QString()
                                   << QStringLiteral("手机号不能为空！");
        QTest::newRow("10 digits") << QStringLiteral("张三") << QStringLiteral("1380013800")
                                   << QStringLiteral("手机号码为11位");
        QTest::newRow("12 digits") << QStringLiteral("张三") << QStringLiteral("138001380001")
                                   << QStringLiteral("手机号码为11位");
        // This row and the next are 11 characters long, so a check of the length alone would let
        // them through. The blank in the last one also has to count as a wrong character and not
        // be trimmed away.
        QTest::newRow("11 letters") << QStringLiteral("张三") << QStringLiteral("abcdefghijk")
                                    << QStringLiteral("手机号码为11位");
        QTest::newRow("11 with a blank")
            << QStringLiteral("张三") << QStringLiteral("1380013800 ") << QStringLiteral("手机号码为11位");
    }
    void saveRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, mobile);
        QFETCH(QString, message);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        TFormfkxx dlg(dm.db());
        dlg.fields->Edit1->setText(name);
        dlg.fields->Edit5->setText(mobile);
        // A marker that none of the checks complain about; it must still be there after the
        // refusal.
        dlg.fields->Edit6->setText(QStringLiteral("教师"));
        dlg.spSkinButton1->click();
        // Exactly one message, so the save stops at the first thing it refuses.
        QCOMPARE(tv::ui::shownMessages(), QStringList{message});
        QCOMPARE(count(dm.db(), QStringLiteral("select count(*) from zf_fkxxb")), 0);
        // The input stays for the operator to mend.
        QCOMPARE(dlg.fields->Edit6->text(), QStringLiteral("教师"));
    }

    void insertedValues()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        tv::exec(dm.db(),
                 QStringLiteral("insert into zf_fjb (fjbh, ssqy) values ('A101', '一区'), ('B101', '二区')"));
        TFormfkxx dlg(dm.db());
        // No reader is installed in this case, so the dialog reports the failed connection as soon
        // as it is built. Entering a tenant by hand works all the same.
        QCOMPARE(dlg.lbl_Con->text(), QStringLiteral("连接类型：端口错误导致未连接"));
        dlg.fields->Edit1->setText(QStringLiteral("欧阳 Li"));
        dlg.fields->Edit5->setText(QStringLiteral("13800138000"));
        dlg.fields->Edit2->setText(QStringLiteral("440301198001011234"));
        dlg.fields->ComboBox1->setEditText(QStringLiteral("回族"));
        dlg.ComboBox5->setEditText(QStringLiteral("一区"));
        dlg.Edit9->setText(QStringLiteral("法人甲"));
        dlg.Memo1->setPlainText(QStringLiteral("五名雇员"));
        // The spy has to be connected before the click, as the signal is emitted during the save.
        QSignalSpy saved(&dlg, &TFormfkxx::tenantSaved);
        dlg.spSkinButton1->click();
        // A successful save shows no message; the signal and lastSavedIid() are what tells of it.
        QCOMPARE(tv::ui::shownMessages(), QStringList());
        QCOMPARE(saved.count(), 1);

        const Tenant t = loadTenant(dm.db(), dlg.lastSavedIid());
        QCOMPARE(t.fkxm, QStringLiteral("欧阳 Li"));
        // Each Chinese character gives its initial and other text is kept as typed, blank and
        // capital included: 欧 gives o, 阳 gives y, and " Li" follows unchanged.
        QCOMPARE(t.pyzjh, QStringLiteral("oy Li"));
        QCOMPARE(t.djrq, QDate::currentDate());
        // Nobody entered this: a new tenant starts as not moved in, with no room and no picture
        // path.
        QCOMPARE(t.sfrz, QStringLiteral("否"));
        QCOMPARE(t.fjh, QString());
        QCOMPARE(t.picpath, QString());
        QCOMPARE(t.mz, QStringLiteral("回族"));
        QCOMPARE(t.ssqy, QStringLiteral("一区"));
        QCOMPARE(t.gysm, QStringLiteral("五名雇员"));
        // QCOMPARE treats a null QString and an empty one as equal, so the two checks above would
        // also pass on NULL. In SQL, NULL never equals '', so this count proves that empty strings
        // were stored.
        QCOMPARE(
            count(dm.db(), QStringLiteral("select count(*) from zf_fkxxb where fjh = '' and picpath = ''")),
            1);

        // The personal fields empty; region and legal person stay for the next tenant.
        QCOMPARE(dlg.fields->Edit1->text(), QString());
        QCOMPARE(dlg.fields->Edit2->text(), QString());
        QCOMPARE(dlg.fields->ComboBox1->currentText(), QString());
        QCOMPARE(dlg.ComboBox5->currentText(), QStringLiteral("一区"));
        QCOMPARE(dlg.Edit9->text(), QStringLiteral("法人甲"));
        QCOMPARE(dlg.Memo1->toPlainText(), QStringLiteral("五名雇员"));
    }

    // The search code of a saved tenant reads the surname as a surname, so "zxm" finds 曾小明
    // in the picker, both after registering and after a change.
    void pickerFindsASurnameByItsSurnameReading()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const tv::Operator all = tvtest::adminOperator();
        const qint64 iid =
            insertTenant(dm.db(), tenant(QStringLiteral("曾小明")), QByteArray(), all, QDate::currentDate());
        // A second surname with more than one reading: 单 is "s" as a surname. With two tenants in
        // the table, each search also shows that the other one is filtered out.
        insertTenant(dm.db(),
                     tenant(QStringLiteral("单田芳"), QStringLiteral("13900139000"),
                            QStringLiteral("440301198001015678")),
                     QByteArray(), all, QDate::currentDate());
        TFormdcfkxx dlg(dm.db(), allTenants(all.limit()));
        // Runs one search the way an operator does, by typing and clicking, and returns the names
        // left in the grid.
        auto search = [&](const QString &text) {
            dlg.Edit1->setText(text);
            dlg.spSkinButton1->click();
            return names(dlg.DBGrid1);
        };
        QCOMPARE(search(QStringLiteral("zxm")), QStringList{QStringLiteral("曾小明")});
        // Capitals find the code as well as small letters do.
        QCOMPARE(search(QStringLiteral("STF")), QStringList{QStringLiteral("单田芳")});
        // The loaded record still carries the code of the old name. Only the name is changed here,
        // so a hit on "zdm" shows that updateTenant works the code out again and does not store
        // the one it was handed.
        Tenant t = loadTenant(dm.db(), iid);
        t.fkxm = QStringLiteral("曾大明");
        updateTenant(dm.db(), t, all);
        QCOMPARE(search(QStringLiteral("zdm")), QStringList{QStringLiteral("曾大明")});
        // Each search found something, so the message about missing data never came up.
        QCOMPARE(tv::ui::shownMessages(), QStringList());
    }

    // Two tenants of one name are told apart in the picker: their numbers show beside the
    // name, and every column (ID and phone numbers too) is in sight without scrolling.
    void pickerTellsNamesakesApart()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const tv::Operator all = tvtest::adminOperator();
        const qint64 first = insertTenant(dm.db(),
                                          tenant(QStringLiteral("王芳"), QStringLiteral("13800138001"),
                                                 QStringLiteral("440301198001011111")),
                                          QByteArray(), all, QDate::currentDate());
        const qint64 second = insertTenant(dm.db(),
                                           tenant(QStringLiteral("王芳"), QStringLiteral("13800138002"),
                                                  QStringLiteral("440301198001012222")),
                                           QByteArray(), all, QDate::currentDate());
        TFormdcfkxx dlg(dm.db(), allTenants(all.limit()));
        dlg.show();
        // Column positions and the viewport have their final size only once the window is really
        // on screen, so the geometry checks have to wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The dialog must fit a screen 1366 pixels wide, and its height must stay within 700.
        // Widening the columns further is therefore limited by this line.
        QVERIFY(dlg.width() <= 1366 && dlg.height() <= 700);
        tv::TGrid *g = dlg.DBGrid1;
        const int number = g->columnOfField(QStringLiteral("iid"));
        QVERIFY(number >= 0 && !g->isColumnHidden(number));
        QCOMPARE(g->model()->headerData(number, Qt::Horizontal).toString(), QStringLiteral("承租人编号"));
        QList<qint64> shown;
        for (int r = 0; r < g->rowCount(); ++r)
            shown << g->value(r, QStringLiteral("iid")).toLongLong();
        QVERIFY(shown.contains(first) && shown.contains(second));
        // Walks the visible columns and takes the cell of row 0 for each. The cell must lie wholly
        // inside the viewport, so a column that is cut off at the edge fails too, and the failure
        // names its heading.
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            if (g->isColumnHidden(c))
                continue;
            const QRect cell = g->visualRect(g->model()->index(0, c));
            QVERIFY2(g->viewport()->rect().contains(cell),
                     qPrintable(g->model()->headerData(c, Qt::Horizontal).toString()));
        }
        // The telephone numbers show whole, here and in the register.
        TFormfkcx reg(dm.db());
        // Both grids go through the same check. Column widths can be read without showing the
        // window, so the register is only built, not shown.
        for (tv::TGrid *grid : {g, reg.DBGrid1}) {
            int phones = 0;
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                // The telephone columns are found by their headings, so this skips the others
                // without knowing field names.
                if (!title.contains(QStringLiteral("电话")) && !title.contains(QStringLiteral("手机")))
                    continue;
                ++phones;
                // The column must be wider than a long sample number with area code and extension,
                // measured in the grid's own font, so the check holds for any font size.
                QVERIFY2(grid->columnWidth(c) >
                             grid->fontMetrics().horizontalAdvance(QStringLiteral("0755-86123456-8888")),
                         qPrintable(title));
            }
            // Guards the loop itself: if a heading were renamed, the column would be skipped and
            // its width never checked.
            QCOMPARE(phones, 2);
        }
    }

    void onePhotoPerDocumentNumber()
    {
        tvtest::TestDataModule dm;
        const tv::Operator all = tvtest::adminOperator();
        const QString sql = QStringLiteral("select count(*) from zf_fktpb where sfzh = :k");
        // The plain number without blanks. The first tenant below is saved with blanks around it,
        // so finding the photo under this key shows that it was trimmed.
        const tv::Params key{{QStringLiteral("k"), QStringLiteral("440301198001011234")}};
        // The key is the trimmed document number.
        insertTenant(dm.db(),
                     tenant(QStringLiteral("张三"), QStringLiteral("13800138000"),
                            QStringLiteral(" 440301198001011234 ")),
                     tv::imageToJpeg(picture(Qt::red)), all, QDate::currentDate());
        // Same document number, other picture: both tenants stay, but the green photo takes the
        // place of the red one.
        insertTenant(dm.db(), tenant(QStringLiteral("张三")), tv::imageToJpeg(picture(Qt::green)), all,
                     QDate::currentDate());
        QCOMPARE(count(dm.db(), QStringLiteral("select count(*) from zf_fkxxb")), 2);
        QCOMPARE(count(dm.db(), sql, key), 1);
        // The number is trimmed on reading too, so the blank at the end still finds the photo.
        const QImage shown =
            tv::pictureFromBytes(tenantPhotoBytes(dm.db(), QStringLiteral("440301198001011234 ")));
        QVERIFY(!shown.isNull());
        // JPEG does not keep colours exactly, hence limits and not equal values. Pure green passes
        // both, while the earlier red picture would fail both.
        QVERIFY(qGreen(shown.pixel(5, 5)) > 200 && qRed(shown.pixel(5, 5)) < 50);

        // A save without a picture removes the earlier photo of that number.
        insertTenant(dm.db(), tenant(QStringLiteral("张三")), QByteArray(), all, QDate::currentDate());
        QCOMPARE(count(dm.db(), sql, key), 0);
        // No photo is stored without a document number.
        insertTenant(dm.db(),
                     tenant(QStringLiteral("李四"), QStringLiteral("13800138001"), QStringLiteral("  ")),
                     tv::imageToJpeg(picture(Qt::red)), all, QDate::currentDate());
        // Counts the whole table and not one key, so a photo stored under an empty number would be
        // noticed as well.
        QCOMPARE(count(dm.db(), QStringLiteral("select count(*) from zf_fktpb")), 0);
    }

    void regionLimitedOperator()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        tv::exec(dm.db(),
                 QStringLiteral("insert into zf_fjb (fjbh, ssqy) values ('A101', '一区'), ('B101', '二区')"));
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), QStringLiteral("一区"));
        const tv::Operator own = tv::Operator::current();
        Tenant other = tenant(QStringLiteral("张三"));
        other.ssqy = QStringLiteral("二区");
        // The record names a region outside the operator's limit, so the insert is refused
        // whatever else it holds.
        QVERIFY_THROWS_EXCEPTION(tv::Error,
                                 insertTenant(dm.db(), other, QByteArray(), own, QDate::currentDate()));

        TFormfkxx dlg(dm.db());
        // In the dialog the same limit shows as a locked box that already holds the operator's own
        // region.
        QVERIFY(!dlg.ComboBox5->isEnabled());
        QCOMPARE(dlg.ComboBox5->currentText(), QStringLiteral("一区"));

        // Written directly, as this operator could not create a tenant of 二区 through insertTenant.
        const qint64 theirs =
            addRow(dm.db(), QStringLiteral("王五"), QStringLiteral("二区"), QStringLiteral("否"));
        // The record handed in claims the operator's own region while the stored row is in 二区. A
        // check of the new value alone would let the operator pull the tenant over, so the stored
        // region has to be checked as well.
        Tenant moved = loadTenant(dm.db(), theirs);
        moved.ssqy = QStringLiteral("一区");
        QVERIFY_THROWS_EXCEPTION(tv::Error, updateTenant(dm.db(), moved, own));
        QVERIFY_THROWS_EXCEPTION(tv::Error, deleteTenant(dm.db(), theirs, own));
        // One row of 二区 covers all three refusals: the insert would have made it two, the update
        // or the delete none.
        QCOMPARE(count(dm.db(), QStringLiteral("select count(*) from zf_fkxxb where ssqy = '二区'")), 1);
    }

    void cardReadFillsOrKeepsTheForm()
    {
        tvtest::TestDataModule dm;
        auto reader = std::make_unique<CardReader>();
        // setReader takes over the ownership, so a plain pointer is kept to switch ready later. It
        // is valid only as long as that reader stays installed, which here is until cleanup().
        CardReader *r = reader.get();
        // The reader is installed before the dialog is built, because the connection label is
        // filled at that point.
        idcard::setReader(std::move(reader));
        TFormfkxx dlg(dm.db());
        QCOMPARE(dlg.lbl_Con->text(), QStringLiteral("连接类型：串口连接"));

        // "no" to the question: nothing happens.
        tvtest::answerPrompts(QStringLiteral("no"));
        dlg.spSkinButton2->click();
        QCOMPARE(dlg.fields->Edit1->text(), QString());

        // A reader that is not ready leaves every field and the picture as they were.
        tvtest::answerPrompts(QStringLiteral("yes"));
        r->ready = false;
        dlg.fields->Edit1->setText(QStringLiteral("手输"));
        // A document type other than the one a card read sets, so a failed read that touched the
        // form would be seen.
        dlg.fields->ComboBox2->setEditText(QStringLiteral("军官证"));
        dlg.spSkinButton2->click();
        QCOMPARE(dlg.fields->Edit1->text(), QStringLiteral("手输"));
        QCOMPARE(dlg.fields->ComboBox2->currentText(), QStringLiteral("军官证"));
        QVERIFY(dlg.picture().isNull());

        r->ready = true;
        dlg.spSkinButton2->click();
        // The name arrives with the padding of its 15-character field. The other values are
        // compared without any.
        QCOMPARE(dlg.fields->Edit1->text(), QStringLiteral("张三").leftJustified(15, QLatin1Char(' ')));
        // The card read replaces the 军官证 entered before.
        QCOMPARE(dlg.fields->ComboBox2->currentText(), QStringLiteral("身份证"));
        QCOMPARE(dlg.fields->ComboBox3->currentText(), QStringLiteral("男"));
        QCOMPARE(dlg.fields->ComboBox1->currentText(), QStringLiteral("汉族"));
        QCOMPARE(dlg.fields->Edit2->text(), QStringLiteral("440301198001011234"));
        QVERIFY(!dlg.picture().isNull());
        // The text and the picture are gone from the folder after the read, so nothing of this
        // card is left for the next one to pick up.
        QVERIFY(QDir(idcard::cardFolder()).entryList(QDir::Files).isEmpty());

        // The card holds no mobile number, and the save would be refused without one.
        dlg.fields->Edit5->setText(QStringLiteral("13800138000"));
        dlg.spSkinButton1->click();
        QVERIFY(
            !tv::pictureFromBytes(tenantPhotoBytes(dm.db(), QStringLiteral("440301198001011234"))).isNull());
        // The saved name still had its padding, so the code is trimmed before it is compared.
        QCOMPARE(loadTenant(dm.db(), dlg.lastSavedIid()).pyzjh.trimmed(), QStringLiteral("zs"));
    }

    void registerSearch_data()
    {
        QTest::addColumn<QString>("region"); // operator's region
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sfrz");
        QTest::addColumn<QString>("box"); // region box
        QTest::addColumn<QString>("card");
        QTest::addColumn<QStringList>("expected");
        // In the region box this text means no restriction, which is different from leaving the
        // box empty.
        const QString all = tv::kAllRegions;
        // Rows: 张三 一区 否 A2; 张伟 一区 是 A1; 李四 二区 否 B1 card K9; 王五 (no region) 否.
        QTest::newRow("everything, by fjh") << all << QString() << QString() << all << QString()
                                            << QStringList{QStringLiteral("王五"), QStringLiteral("张伟"),
                                                           QStringLiteral("张三"), QStringLiteral("李四")};
        QTest::newRow("name prefix") << all << QStringLiteral("张") << QString() << all << QString()
                                     << QStringList{QStringLiteral("张伟"), QStringLiteral("张三")};
        QTest::newRow("mobile prefix") << all << QStringLiteral("139") << QString() << all << QString()
                                       << QStringList{QStringLiteral("李四")};
        // All four phones start with 0755, so it is the 否 that drops 张伟. The row shows that the
        // text is also matched against dhhm and that both conditions must hold.
        QTest::newRow("phone prefix")
            << all << QStringLiteral("0755") << QStringLiteral("否") << all << QString()
            << QStringList{QStringLiteral("王五"), QStringLiteral("张三"), QStringLiteral("李四")};
        QTest::newRow("moved in") << all << QString() << QStringLiteral("是") << all << QString()
                                  << QStringList{QStringLiteral("张伟")};
        QTest::newRow("region box") << all << QString() << QString() << QStringLiteral("二区") << QString()
                                    << QStringList{QStringLiteral("李四")};
        // An empty box is a condition of its own: it finds the tenants without a region and not,
        // as one might expect, all of them.
        QTest::newRow("empty region box: tenants without one")
            << all << QString() << QString() << QString() << QString() << QStringList{QStringLiteral("王五")};
        QTest::newRow("card number") << all << QString() << QString() << all << QStringLiteral("K9")
                                     << QStringList{QStringLiteral("李四")};
        // As an unescaped LIKE pattern this would match all four rows. It has to find none, since
        // no name or number starts with a percent sign.
        QTest::newRow("percent typed matches literally")
            << all << QStringLiteral("%") << QString() << all << QString() << QStringList();
        QTest::newRow("limited operator: own region only")
            << QStringLiteral("一区") << QString() << QString() << all << QString()
            << QStringList{QStringLiteral("张伟"), QStringLiteral("张三")};
        // 李四 exists, but in 二区. The search has to come back empty because the operator's limit
        // applies whatever the row asks for in the box.
        QTest::newRow("limited operator cannot widen by the box")
            << QStringLiteral("一区") << QStringLiteral("李") << QString() << QStringLiteral("二区")
            << QString() << QStringList();
    }
    void registerSearch()
    {
        QFETCH(QString, region);
        QFETCH(QString, text);
        QFETCH(QString, sfrz);
        QFETCH(QString, box);
        QFETCH(QString, card);
        QFETCH(QStringList, expected);
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        addRow(dm.db(), QStringLiteral("张三"), QStringLiteral("一区"), QStringLiteral("否"),
               QStringLiteral("13800138000"), QStringLiteral("A2"));
        addRow(dm.db(), QStringLiteral("张伟"), QStringLiteral("一区"), QStringLiteral("是"),
               QStringLiteral("13800138001"), QStringLiteral("A1"));
        addRow(dm.db(), QStringLiteral("李四"), QStringLiteral("二区"), QStringLiteral("否"),
               QStringLiteral("13900139000"), QStringLiteral("B1"), QStringLiteral("K9"));
        // Written in plain SQL because addRow fills every one of its columns. Here region, room
        // and mobile are left out of the insert, which the row for the empty region box needs.
        tv::exec(dm.db(),
                 QStringLiteral("insert into zf_fkxxb (fkxm, sfrz, dhhm) values ('王五', '否', '0755-9')"));
        // The screen shows its first list while it is built, so the login has to be in place by
        // then.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), region);

        TFormfkcx screen(dm.db());
        QCOMPARE(screen.ComboBox3->isEnabled(), region == tv::kAllRegions);
        // The unfiltered list already obeys the limit: four tenants for all regions, two for 一区.
        QCOMPARE(screen.rowCountText(), QString::number(region == tv::kAllRegions ? 4 : 2));
        screen.Edit1->setText(text);
        screen.ComboBox1->setEditText(sfrz);
        // The box is locked for a limited operator, so the test leaves it alone, as an operator
        // would have to.
        if (screen.ComboBox3->isEnabled())
            screen.ComboBox3->setEditText(box);
        screen.Edit2->setText(card);
        screen.spSkinButton6->click();
        QCOMPARE(names(screen.DBGrid1), expected);
        // The message belongs to an empty result only. Comparing the whole list also shows that
        // building the screen gave none.
        QCOMPARE(tv::ui::shownMessages(),
                 expected.isEmpty() ? QStringList{QStringLiteral("没有您需要查询的数据！")} : QStringList());
    }

    void editAndDelete()
    {
        tvtest::TestDataModule dm;
        const qint64 in = addRow(dm.db(), QStringLiteral("张伟"), QString(), QStringLiteral("是"));
        const qint64 out = addRow(dm.db(), QStringLiteral("李四"), QString(), QStringLiteral("否"));
        TFormfkcx screen(dm.db());
        // These rights cover editing and deleting, so a refusal below comes from the tenant's
        // state and not from a missing right.
        screen.setRights(QStringLiteral("修改删除"));

        // A moved-in tenant cannot be deleted, whatever the rights.
        tvtest::answerPrompts(QStringLiteral("yes"));
        QVERIFY(screen.DBGrid1->locateKey(in));
        screen.spSkinButton3->click();

        // The only message is the refusal. The prompts would be answered with yes, but the
        // question is never asked, so the state is checked before it.
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("此用户为入住状态不能删除！")});
        // deleteTenant refuses by itself, even for an operator without a region limit, so other
        // callers cannot skip the rule by leaving out the screen.
        QVERIFY_THROWS_EXCEPTION(tv::Error, deleteTenant(dm.db(), in, tvtest::adminOperator()));

        // Editing the name recomputes the pinyin code; "否" makes the tenant deletable; the
        // mobile number is not checked on edit.
        onModal<Tformxgfk>([](Tformxgfk *d) {
            QCOMPARE(d->editiid->text().toLongLong() > 0, true);
            d->fields->Edit1->setText(QStringLiteral("王小明"));
            // Too short for the new-tenant dialog, which would refuse it; here it is saved as
            // typed.
            d->fields->Edit5->setText(QStringLiteral("123"));
            d->ComboBox4->setEditText(QStringLiteral("否"));
            // In this dialog Edit9 ends up in bz2, the card number the register searches. In
            // TFormfkxx the control of the same name holds the legal person.
            d->Edit9->setText(QStringLiteral("K1"));
            d->spSkinButton1->click();
        });
        screen.spSkinButton2->click();
        const Tenant edited = loadTenant(dm.db(), in);
        QCOMPARE(edited.pyzjh, QStringLiteral("wxm"));
        QCOMPARE(edited.sjhm, QStringLiteral("123"));
        QCOMPARE(edited.bz2, QStringLiteral("K1"));
        // The refreshed list stays on the edited tenant. The delete below works on the current
        // row, so losing it here would delete the wrong one.
        QCOMPARE(screen.DBGrid1->currentKey().toLongLong(), in);

        tvtest::answerPrompts(QStringLiteral("no"));
        screen.spSkinButton3->click();
        QCOMPARE(count(dm.db(), QStringLiteral("select count(*) from zf_fkxxb")), 2);
        // Setting the answers again also starts a new message list: the question answered with no
        // a moment ago is not in the list compared below.
        tvtest::answerPrompts(QStringLiteral("yes"));
        screen.spSkinButton3->click();
        // The question shows the name after the edit, so the row was refreshed and not only the
        // database.
        QCOMPARE(tv::ui::shownMessages(),
                 QStringList{QStringLiteral("您确定要删除用户姓名为：王小明记录吗？")});
        QCOMPARE(count(dm.db(), QStringLiteral("select count(*) from zf_fkxxb")), 1);
        QCOMPARE(screen.rowCountText(), QStringLiteral("1"));
        // Only the other tenant is left, so the delete took the selected row.
        QCOMPARE(screen.DBGrid1->value(0, QStringLiteral("iid")).toLongLong(), out);

        // Without the right nothing is done.
        screen.setRights(QStringLiteral("新增保存"));
        screen.DBGrid1->setCurrentRowIndex(0);
        screen.spSkinButton3->click();
        QCOMPARE(tv::ui::shownMessages().last(), tv::kNoRightMessage);
        QCOMPARE(count(dm.db(), QStringLiteral("select count(*) from zf_fkxxb")), 1);
    }

    void registerReopensAClosedDatabase()
    {
        tvtest::TestDataModule dm;
        addRow(dm.db(), QStringLiteral("张三"), QString(), QStringLiteral("否"));
        // The row is stored first and the connection closed after it, as if the database had been
        // lost between two screens.
        dm.db().close();
        QVERIFY(tv::hasScreen(QStringLiteral("TFormfkcx")));
        // The screen is made by name and is not handed a database, so it has to find the
        // connection and open it itself. It gets no parent, so the unique_ptr owns it, and it is
        // destroyed before dm, which was declared earlier.
        std::unique_ptr<QWidget> w(tv::createScreen(QStringLiteral("TFormfkcx"), nullptr));
        auto *screen = qobject_cast<TFormfkcx *>(w.get());
        QVERIFY(screen);
        // One row on the list means the database was opened again and read while the screen was
        // being built.
        QCOMPARE(screen->rowCountText(), QStringLiteral("1"));
    }

    void registerShowsThePhoto()
    {
        tvtest::TestDataModule dm;
        // Photos are stored by document number. This tenant has the default one, while the row
        // added next has none and so cannot have a photo.
        insertTenant(dm.db(), tenant(QStringLiteral("张三")), tv::imageToJpeg(picture(Qt::red)),
                     tvtest::adminOperator(), QDate::currentDate());
        addRow(dm.db(), QStringLiteral("李四"), QString(), QStringLiteral("否"));
        TFormfkcx screen(dm.db());
        screen.DBGrid1->setCurrentRowIndex(0);
        QVERIFY(!screen.Image1->pixmap().isNull());
        // Moving on to a tenant without a photo must clear the picture, or 李四 would appear with
        // the face of 张三.
        screen.DBGrid1->setCurrentRowIndex(1);
        QVERIFY(screen.Image1->pixmap().isNull());
    }

    void picker()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        // The three names give the codes zs, zl and qw. Only 张三 is moved in, so the opening list
        // and the searches can be told apart by him.
        const qint64 zs = addRow(dm.db(), QStringLiteral("张三"), QStringLiteral("一区"),
                                 QStringLiteral("是"), QStringLiteral("13800138000"));
        addRow(dm.db(), QStringLiteral("赵六"), QStringLiteral("二区"), QStringLiteral("否"));
        addRow(dm.db(), QStringLiteral("钱五"), QStringLiteral("一区"), QStringLiteral("否"));

        // Found by pinyin initials and by the first character, moved in or not.
        TFormdcfkxx dlg(dm.db(), tenantsNotMovedIn(tv::RegionLimit{tv::kAllRegions}));
        // The opening list holds 赵六 and 钱五 only, as it was asked for tenants not moved in.
        QCOMPARE(dlg.DBGrid1->rowCount(), 2);
        dlg.Edit1->setText(QStringLiteral("zs"));
        dlg.spSkinButton1->click();
        // 张三 is moved in and was not on the opening list. A search therefore looks through all
        // tenants the operator may see and does not narrow the list on show.
        QCOMPARE(names(dlg.DBGrid1), QStringList{QStringLiteral("张三")});
        // One capital letter is enough: the code is matched from its start and in either case, so
        // Z finds zs and zl.
        dlg.Edit1->setText(QStringLiteral("Z"));
        dlg.spSkinButton1->click();
        QCOMPARE(names(dlg.DBGrid1), (QStringList{QStringLiteral("张三"), QStringLiteral("赵六")}));
        dlg.Edit1->setText(QStringLiteral("赵"));
        dlg.spSkinButton1->click();
        QCOMPARE(names(dlg.DBGrid1), QStringList{QStringLiteral("赵六")});
        dlg.Edit1->setText(QStringLiteral("x"));
        dlg.spSkinButton1->click();
        // The searches before this one all had hits, so this is the first message of the case.
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("没有查询到您需要的数据！")});

        // The chosen tenant goes back to the caller; "返回" gives nothing.
        onModal<TFormdcfkxx>([](TFormdcfkxx *d) {
            d->Edit1->setText(QStringLiteral("张"));
            d->spSkinButton1->click();
            d->DBGrid1->setCurrentRowIndex(0);
            d->BitBtn1->click();
        });
        // choose() returns when the dialog closes, so the handler that fills and closes it is set
        // first. The result holds the whole record and not just the iid.
        const auto chosen =
            TFormdcfkxx::choose(nullptr, dm.db(), allTenants(tv::RegionLimit{tv::kAllRegions}));
        QVERIFY(chosen.has_value());
        QCOMPARE(chosen->iid, zs);
        QCOMPARE(chosen->sjhm, QStringLiteral("13800138000"));
        onModal<TFormdcfkxx>([](TFormdcfkxx *d) {
            // A row is selected here as well, so it is the button that decides, not the selection.
            d->DBGrid1->setCurrentRowIndex(0);
            d->BitBtn2->click();
        });
        QVERIFY(!TFormdcfkxx::choose(nullptr, dm.db(), allTenants(tv::RegionLimit{tv::kAllRegions})));

        // A region-limited operator searches the own region; after "新增房客" the list holds
        // the tenants not moved in of that region.
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), QStringLiteral("一区"));
        // RegionLimit::current() takes the limit of the login above, so the two lines cannot
        // change places.
        TFormdcfkxx limited(dm.db(), tenantsNotMovedIn(tv::RegionLimit::current()));
        // An empty search lists the whole region, moved in or not, which is why 张三 appears next to
        // 钱五.
        limited.Edit1->setText(QString());
        limited.spSkinButton1->click();
        QCOMPARE(names(limited.DBGrid1), (QStringList{QStringLiteral("张三"), QStringLiteral("钱五")}));
        // No region is entered for 孙六. The tenant can only turn up on the limited list because the
        // dialog fills in the operator's own region.
        onModal<TFormfkxx>([](TFormfkxx *d) {
            d->fields->Edit1->setText(QStringLiteral("孙六"));
            d->fields->Edit5->setText(QStringLiteral("13800138009"));
            d->spSkinButton1->click();
            // The save leaves the dialog open for the next tenant, so it has to be closed
            // separately before the click on spSkinButton2 can return.
            d->spSkinButton4->click();
        });
        limited.spSkinButton2->click();
        // 张三 has dropped out again: after adding, the list goes back to the one the dialog was
        // opened with, and he is moved in.
        QCOMPARE(names(limited.DBGrid1), (QStringList{QStringLiteral("钱五"), QStringLiteral("孙六")}));
    }
};

QTEST_MAIN(TestTenant)
#include "tst_tenant.moc"
