// Unit pictures: stored as JPEG, saved in the format the file name says, the picture
// dialog's store/rename/delete, and the viewer's paging and zoom.
#include "support/testdb.h"

#include "core/base/error.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "registry/pictures.h"

#include <QCheckBox>
#include <QImageReader>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace tv;

namespace {
// One flat colour throughout, so a single pixel still identifies the picture after lossy JPEG
// coding. The default 64 by 48 is the size the round trip through the database is compared with.
QImage sample(QColor c, int w = 64, int h = 48)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// Takes the format from the file's content. Without setDecideFormatFromContent the reader would
// let the suffix guide it, and the test could not tell a PNG from a JPEG that is merely named
// out.png.
QByteArray formatOf(const QString &path)
{
    QImageReader r(path);
    r.setDecideFormatFromContent(true);
    return r.format();
}
} // namespace

// The tests go from the conversion functions to the dialog and then to the viewer. Each one opens
// its own TestDataModule and counts rows from none, and the exact comparisons of
// ui::shownMessages() need that list to be empty when the test begins.
class TestPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added in initTestCase_data are global data to Qt Test: each test function of the class
    // runs once for each engine row.
    void initTestCase_data() { tvtest::addEngineRows(); }

    void picturesAreStoredAsJpegAndSavedByTheFileName()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("in.png"));
        const QString jpg = dir.filePath(QStringLiteral("in.jpg"));
        QVERIFY(sample(Qt::red).save(png));
        QVERIFY(sample(Qt::blue).save(jpg));
        const QByteArray fromPng = pictureFileToJpeg(png);
        // A JPEG stream begins with the bytes FF D8, so this shows that the PNG was converted and
        // not just copied.
        QVERIFY(fromPng.startsWith("\xff\xd8"));
        QFile jf(jpg);
        QVERIFY(jf.open(QIODevice::ReadOnly));
        // A file that already is a JPEG comes back byte for byte. Coding it again would lose
        // quality on every pass.
        QCOMPARE(pictureFileToJpeg(jpg), jf.readAll());
        try {
            // QFAIL records the failure and returns from the test, so the line after the call is
            // reached only when no exception was thrown.
            pictureFileToJpeg(dir.filePath(QStringLiteral("missing.png")));
            QFAIL("converted");
        } catch (const Error &e) {
            QCOMPARE(e.message(), QStringLiteral("图片文件不存在！"));
        }
        // The suffix says JPEG but the content is plain text, so a pass-through that trusts the
        // name alone would be caught here.
        const QString text = dir.filePath(QStringLiteral("note.jpg"));
        QFile tf(text);
        QVERIFY(tf.open(QIODevice::WriteOnly));
        tf.write("not a picture");
        // Closing flushes the buffered text to disk; otherwise the conversion could meet an empty
        // file instead of one with the wrong content.
        tf.close();
        QVERIFY_THROWS_EXCEPTION(Error, pictureFileToJpeg(text));

        const qint64 iid =
            addPicture(db, QStringLiteral("A1"), QStringLiteral("外观"), fromPng, tv::Operator::current());
        const QImage back = pictureFromBytes(pictureBytes(db, iid));
        QCOMPARE(back.size(), QSize(64, 48));
        // The suffix picks the format. "out" ends in neither png nor bmp, so the expected value
        // falls through to "jpeg", the same as for out.jpg: a name without a suffix is saved as
        // JPEG.
        for (const char *name : {"out.png", "out.jpg", "out.bmp", "out"}) {
            const QString path = dir.filePath(QLatin1String(name));
            QVERIFY(savePictureAs(back, path));
            const QByteArray expected = QByteArray(name).endsWith("png")   ? "png"
                                        : QByteArray(name).endsWith("bmp") ? "bmp"
                                                                           : "jpeg";
            QCOMPARE(formatOf(path), expected);
        }
    }

    // One dialog goes through all the steps, so each step builds on the rows and the field
    // contents left by the one before.
    void pictureDialogStoresRenamesAndDeletes()
    {
        tvtest::TestDataModule dm;
        const QSqlDatabase db = dm.db();
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("in.png"));
        QVERIFY(sample(Qt::green).save(png));
        // The responder captures these two variables by reference, so assigning to them later
        // changes the next answer. answerPath serves both file prompts: it is in.png while a
        // picture is chosen and down.png when the shown one is saved.
        QString answerText = QStringLiteral("正面");
        QString answerPath = png;
        ui::setResponder([&](const ui::Prompt &p) -> QString {
            switch (p.kind) {
            case ui::Kind::Question:
                return QStringLiteral("yes");
            case ui::Kind::OpenFile:
            case ui::Kind::SaveFile:
                return answerPath;
            case ui::Kind::Text:
                return answerText;
            default:
                return QString();
            }
        });
        TFormqttp dialog(db);
        dialog.setUnitNumber(QStringLiteral("A1"));
        dialog.reload();
        auto *path = dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("Edit2"));

        // Name and path are both empty here and the message is about the name, so the name is
        // checked first. Filling in only the name then brings up the message about the path.
        dialog.storePicture();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("图片名称不能为空！")});
        name->setText(QStringLiteral("外观"));
        dialog.storePicture();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("请先选择图片位置！"));
        name->setText(QStringLiteral("外观"));
        path->setText(dir.filePath(QStringLiteral("gone.png")));
        dialog.storePicture();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("图片文件不存在！"));
        // A store that fails on a missing file still clears both fields, and no row is written.
        QVERIFY(path->text().isEmpty() && name->text().isEmpty());
        QCOMPARE(picturesOf(db, QStringLiteral("A1")).size(), 0);

        // Edit1 receives the path that the responder gives to the open-file prompt.
        dialog.choosePicture();
        QCOMPARE(path->text(), png);
        name->setText(QStringLiteral("外观"));
        dialog.storePicture();
        name->setText(QStringLiteral("外观2"));
        path->setText(png);
        dialog.storePicture();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("图片保存成功！"));
        QList<PictureRow> rows = picturesOf(db, QStringLiteral("A1"));
        QCOMPARE(rows.size(), 2);
        QVERIFY(pictureBytes(db, rows[0].iid).startsWith("\xff\xd8"));

        auto *grid = dialog.findChild<TGrid *>(QStringLiteral("DBGrid1"));
        // Row 1 is the second picture stored. Making it the current row loads its image, which the
        // save, rename and delete calls below depend on.
        grid->setCurrentRowIndex(1);
        QVERIFY(!dialog.shownImage().isNull());
        answerPath = dir.filePath(QStringLiteral("down.png"));
        dialog.saveShown();
        QCOMPARE(formatOf(answerPath), QByteArray("png"));

        dialog.renameSelected();
        QCOMPARE(picturesOf(db, QStringLiteral("A1"))[1].name, QStringLiteral("正面"));
        // A null answer to the name prompt counts as no new name: the row keeps the one it got
        // from the first rename.
        answerText = QString();
        dialog.renameSelected();
        QCOMPARE(picturesOf(db, QStringLiteral("A1"))[1].name, QStringLiteral("正面"));

        // The untouched first row is deleted, so the renamed picture has to be the one left.
        // Deleting the wrong row would leave 外观.
        grid->setCurrentRowIndex(0);
        dialog.deleteSelected();
        rows = picturesOf(db, QStringLiteral("A1"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].name, QStringLiteral("正面"));
    }

    // After "保存图片" the list stands on the new picture and shows it; with no unit there
    // is nothing to store it under.
    void aStoredPictureIsShownAndNeedsAUnit()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        QTemporaryDir dir;
        const QString red = dir.filePath(QStringLiteral("red.png"));
        const QString blue = dir.filePath(QStringLiteral("blue.png"));
        QVERIFY(sample(Qt::red).save(red));
        QVERIFY(sample(Qt::blue).save(blue));
        // Samples the middle pixel, which is enough because the test pictures have one colour
        // throughout.
        auto shownColour = [](const QImage &img) {
            return QColor(img.pixel(img.width() / 2, img.height() / 2));
        };

        TFormqttp dialog(db);
        auto *path = dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("Edit2"));
        auto *grid = dialog.findChild<TGrid *>(QStringLiteral("DBGrid1"));
        dialog.reload();
        name->setText(QStringLiteral("无房"));
        path->setText(red);
        dialog.storePicture();
        // Name and file are both valid here, so the missing unit alone causes the refusal.
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("请先选择房间！")});
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zf_tpb")).toInt(), 0);
        // The data function keeps the same rule without the dialog, and a unit number of blanks
        // counts as none. The bytes are not what is refused: the viewer test stores "broken"
        // through the same function.
        QVERIFY_THROWS_EXCEPTION(Error, addPicture(db, QStringLiteral("  "), QStringLiteral("x"), "jpeg",
                                                   tv::Operator::current()));

        dialog.setUnitNumber(QStringLiteral("A1"));
        dialog.reload();
        for (const QString &file : {red, blue}) {
            // The path doubles as the picture's name, so the tpmc value of the current row tells
            // which of the two files the list stands on.
            name->setText(file);
            path->setText(file);
            dialog.storePicture();
            QCOMPARE(ui::shownMessages().last(), QStringLiteral("图片保存成功！"));
            QCOMPARE(grid->value(QStringLiteral("tpmc")).toString(), file);
            const QColor shown = shownColour(dialog.shownImage());
            // JPEG coding shifts colours slightly, so the check uses bounds: for red.png the red
            // part must exceed 200 and the blue part stay below 50, and the reverse for blue.png.
            QVERIFY2(file == red ? shown.red() > 200 && shown.blue() < 50
                                 : shown.blue() > 200 && shown.red() < 50,
                     qPrintable(shown.name()));
        }
    }

    void viewerPagesFromTheFirstPictureAndZooms()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QSqlDatabase db = dm.db();
        // The first two pictures have different shapes, 400 by 200 and 200 by 400, so the size of
        // the image in the view tells which one is shown.
        addPicture(db, QStringLiteral("A1"), QStringLiteral("1"), imageToJpeg(sample(Qt::red, 400, 200)),
                   tv::Operator::current());
        addPicture(db, QStringLiteral("A1"), QStringLiteral("2"), imageToJpeg(sample(Qt::green, 200, 400)),
                   tv::Operator::current());
        // These bytes cannot be decoded, yet they are stored: the viewer has to cope with such a
        // row.
        addPicture(db, QStringLiteral("A1"), QStringLiteral("3"), QByteArray("broken"),
                   tv::Operator::current());
        // The unit number is passed with blanks around it and still finds the three pictures of
        // A1.
        TFormtpbj viewer(db, QStringLiteral(" A1 "));
        auto *view = viewer.findChild<PictureView *>(QStringLiteral("ImageEnView1"));
        QCOMPARE(viewer.count(), 3);
        QCOMPARE(viewer.position(), 0);
        QCOMPARE(view->image().size(), QSize(400, 200));
        viewer.previous();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("已经是第一张了")});
        viewer.next();
        QCOMPARE(view->image().size(), QSize(200, 400));
        // The undecodable picture keeps its place in the paging but empties the view, so the
        // second picture does not stay on screen under the third position.
        viewer.next();
        QVERIFY(!view->hasImage());
        // Paging past the end only shows a message, and the position stays at 2, the last index of
        // three.
        viewer.next();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("最后一张了"));
        QCOMPARE(viewer.position(), 2);
        // Back to the second picture, because the fit below is computed from an image and the
        // third has none.
        viewer.previous();

        // The fitted zoom depends on the size of the view, so the window gets a definite size and
        // is shown before fitting is switched on.
        viewer.resize(800, 600);
        viewer.show();
        auto *zoom = viewer.findChild<QSlider *>(QStringLiteral("TrackBar_ImageEn_Zoom"));
        auto *fit = viewer.findChild<QCheckBox *>(QStringLiteral("CheckBox_fit"));
        QCOMPARE(zoom->value(), 50);
        QCOMPARE(view->zoom(), 50.0);
        zoom->setValue(300);
        QCOMPARE(view->zoom(), 300.0);
        QCOMPARE(fit->text(), QStringLiteral("自动比例(300%)"));
        // While fitting is on, the view sets the zoom and the slider only follows it, disabled.
        // The slider holds whole numbers, so it is compared with the rounded zoom.
        fit->setChecked(true);
        QVERIFY(!zoom->isEnabled());
        QVERIFY(view->zoom() > 0 && view->zoom() < 300);
        QCOMPARE(zoom->value(), int(std::lround(view->zoom())));
        fit->setChecked(false);
        QVERIFY(zoom->isEnabled());
        // Zero lies within the slider's range and reaches the view unchanged, so the view has to
        // accept a zoom of 0.
        zoom->setValue(0);
        QCOMPARE(view->zoom(), 0.0);
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
