/*
 * Converts, stores and shows the pictures of one unit. Pictures enter as files, become JPEG bytes
 * for the database and are decoded again for display or for saving to a file. The management
 * dialog needs its unit number before it is shown, because showing it loads the list; moving
 * through the list fetches each picture by its key. It opens the viewer modally, which reads the
 * unit's picture rows once and then loads one picture at a time. The viewer's slider and its fit
 * box both drive the same view, and only one of them controls the scale at a time.
 */
#include "pictures.h"

#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "core/ui/forms.h"
#include "registry/data/unitdata.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace tv {

// ---- data

QByteArray imageToJpeg(const QImage &image)
{
    if (image.isNull())
        throw Error(QStringLiteral("图片不能转换为JPEG格式！"));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so an image with one is converted to plain RGB before encoding at
    // quality 90.
    QImage rgb = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
    if (!rgb.save(&buf, "JPG", 90))
        throw Error(QStringLiteral("图片不能转换为JPEG格式！"));
    return out;
}

QByteArray pictureFileToJpeg(const QString &path)
{
    // isFile also turns away folders, which exist but cannot be read as a picture.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw Error(QStringLiteral("图片文件不存在！"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("图片文件不存在！"));
    // The whole file is held in memory because the same bytes are decoded for the check and, for a
    // JPEG, returned unchanged.
    const QByteArray data = f.readAll();
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // The format is asked for before read() moves through the buffer. The buffer carries no file
    // name, so the content decides: a PNG named "a.jpg" is reported as PNG and gets encoded.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    // The decoding also guards the JPEG shortcut below: data that yields no image is refused, even
    // if its header says JPEG.
    if (image.isNull())
        throw Error(QStringLiteral("图片不能转换为JPEG格式！"));
    if (format == "jpeg" || format == "jpg")
        return data; // already JPEG: stored as it is
    return imageToJpeg(image);
}

QImage pictureFromBytes(const QByteArray &bytes)
{
    // The image stays null for empty bytes and for bytes that cannot be decoded, so callers can
    // test isNull() for both.
    QImage img;
    if (!bytes.isEmpty())
        img.loadFromData(bytes);
    return img;
}

bool savePictureAs(const QImage &image, const QString &path)
{
    if (image.isNull() || path.isEmpty())
        return false;
    // The suffix is lowered to match Qt's format names, so "a.PNG" is written as png. A name such
    // as "a.xyz", or one without a suffix, is written as JPEG under the name given.
    const QString suffix = QFileInfo(path).suffix().toLower();
    QByteArray format = suffix.toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        format = "JPG";
    // JPEG and BMP output is flattened to RGB first, while other formats such as PNG keep their
    // alpha channel. The upper-case "JPG" comes only from the fallback above.
    QImage img =
        (format == "jpg" || format == "jpeg" || format == "JPG" || format == "bmp") && image.hasAlphaChannel()
            ? image.convertToFormat(QImage::Format_RGB32)
            : image;
    return img.save(path, format.constData());
}

QImage firstPictureOf(const QSqlDatabase &db, const QString &unitNumber)
{
    return pictureFromBytes(firstPictureBytes(db, unitNumber));
}

// ---- PictureView

PictureView::PictureView(QWidget *parent) : QGraphicsView(parent)
{
    // The scene is a member of the view, which does not take ownership of it through setScene.
    setScene(&m_scene);
    setAlignment(Qt::AlignCenter);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
}

// Replaces the picture but keeps the zoom or the fit mode, so paging through pictures does not
// change how they are scaled. A null image leaves the view empty.
void PictureView::setImage(const QImage &image)
{
    clearImage();
    m_image = image;
    if (image.isNull())
        return;
    m_item = m_scene.addPixmap(QPixmap::fromImage(image));
    m_item->setTransformationMode(Qt::SmoothTransformation);
    // The scene rectangle is set for each picture, as it would not shrink by itself when a smaller
    // one follows a larger one, and scrolling and centring depend on it.
    m_scene.setSceneRect(m_item->boundingRect());
    if (m_fit)
        applyFit();
    else
        setZoom(m_zoom);
}

void PictureView::clearImage()
{
    // Clearing the scene deletes the pixmap item, so m_item must be reset with it; applyFit takes
    // a non-null m_item as valid.
    m_scene.clear();
    m_item = nullptr;
    m_image = QImage();
}

void PictureView::setZoom(double percent)
{
    // The stored zoom may be 0, but the scale has a floor: 0 is drawn at 0.005, 50 at 0.5, and 450
    // is cut to 300 and drawn at 3.0. setTransform replaces the previous scale, so repeated calls
    // do not multiply.
    m_zoom = qBound(0.0, percent, 300.0);
    // A zoom of 0 % still keeps a drawable transform.
    const double s = qMax(m_zoom, 0.5) / 100.0;
    setTransform(QTransform::fromScale(s, s));
}

// Turning the fit on scales at once and returns the resulting percentage. Turning it off leaves
// the current scale in place until setZoom is called.
double PictureView::setFitToWindow(bool on)
{
    m_fit = on;
    if (on)
        applyFit();
    return m_zoom;
}

void PictureView::applyFit()
{
    // Without a picture, or while either size is empty, the zoom stays as it is; this also avoids
    // a division by zero.
    if (!m_item)
        return;
    const QSizeF img = m_item->boundingRect().size();
    const QSize area = viewport()->size();
    if (img.isEmpty() || area.isEmpty())
        return;
    // The smaller ratio makes the whole picture fit: 2000 x 1000 in an area of 1000 x 800 gives
    // min(0.5, 0.8) = 0.5, a zoom of 50. The limit of 300 applies to the reported zoom, which has
    // to suit the slider.
    const double s = qMin(area.width() / img.width(), area.height() / img.height());
    m_zoom = qBound(0.0, s * 100.0, 300.0);
    setTransform(QTransform::fromScale(s, s));
}

void PictureView::resizeEvent(QResizeEvent *e)
{
    // The base class goes first, then the fit is worked out again from the viewport's size.
    QGraphicsView::resizeEvent(e);
    if (m_fit)
        applyFit();
}

// ---- TFormtpbj

TFormtpbj::TFormtpbj(const QSqlDatabase &db, const QString &unitNumber, QWidget *parent)
    : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("Formtpbj"));
    setWindowTitle(QStringLiteral("图片预览"));
    setWindowState(Qt::WindowMaximized);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel3"));
    auto *bar = new QHBoxLayout(top);
    auto button = [&](const char *name, const QString &text, const QString &hint) {
        QPushButton *b = makeButton(top, QLatin1String(name), text, bar);
        b->setToolTip(hint);
        return b;
    };
    QPushButton *prev = button("BitBtn3", QStringLiteral("<"), QStringLiteral("上一张"));
    m_zoom = new QSlider(Qt::Horizontal, top);
    m_zoom->setObjectName(QStringLiteral("TrackBar_ImageEn_Zoom"));
    // The slider's values are percentages and its range equals the limits in PictureView, so they
    // pass to setZoom without conversion.
    m_zoom->setRange(0, 300);
    m_zoom->setToolTip(QStringLiteral("移动滚动条可以调节图像比例"));
    bar->addWidget(m_zoom, 1);
    m_fit = new QCheckBox(QStringLiteral("自动比例"), top);
    m_fit->setObjectName(QStringLiteral("CheckBox_fit"));
    bar->addWidget(m_fit);
    QPushButton *nextB = button("BitBtn4", QStringLiteral(">"), QStringLiteral("下一张"));
    QPushButton *back = button("BitBtn10", QStringLiteral("返回"), QString());
    QPushButton *save = button("BitBtn7", QStringLiteral("图片下载"), QString());
    m_view = new PictureView(this);
    m_view->setObjectName(QStringLiteral("ImageEnView1"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(top);
    lay->addWidget(m_view, 1);

    connect(prev, &QPushButton::clicked, this, &TFormtpbj::previous);
    connect(nextB, &QPushButton::clicked, this, &TFormtpbj::next);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &TFormtpbj::saveShown);
    connect(m_zoom, &QSlider::valueChanged, this, &TFormtpbj::zoomMoved);
    connect(m_fit, &QCheckBox::toggled, this, &TFormtpbj::fitToggled);

    // Only the rows are read here; the picture bytes follow in showCurrent. A unit without
    // pictures leaves the position at -1, and both paging methods then do nothing.
    m_rows = picturesOf(db, unitNumber);
    if (!m_rows.isEmpty()) {
        m_pos = 0;
        showCurrent();
    }
}

void TFormtpbj::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // setValue emits valueChanged only when the value changes, so a slider already at 50 would
    // stay silent; the direct call makes sure that caption and zoom are set either way.
    m_zoom->setValue(50);
    zoomMoved(50);
}

void TFormtpbj::showCurrent()
{
    // Emptying the view first means that a position outside the list shows no picture instead of
    // the previous one.
    m_view->clearImage();
    if (m_pos >= 0 && m_pos < m_rows.size())
        m_view->setImage(pictureFromBytes(pictureBytes(m_db, m_rows[m_pos].iid)));
}

void TFormtpbj::previous()
{
    if (m_rows.isEmpty())
        return;
    if (m_pos <= 0) {
        ui::information(this, QStringLiteral("已经是第一张了"));
        return;
    }
    --m_pos;
    showCurrent();
}

void TFormtpbj::next()
{
    if (m_rows.isEmpty())
        return;
    // With three pictures the positions run from 0 to 2; at 2 a message appears and the position
    // stays, as there is no wrapping to the first.
    if (m_pos >= m_rows.size() - 1) {
        ui::information(this, QStringLiteral("最后一张了"));
        return;
    }
    ++m_pos;
    showCurrent();
}

void TFormtpbj::zoomMoved(int value)
{
    // The caption follows the slider in both modes, but the zoom reaches the view only while
    // fitting is off, since setZoom would override the fitted scale.
    m_fit->setText(QStringLiteral("自动比例(%1%)").arg(value));
    if (!m_view->fitToWindow())
        m_view->setZoom(value);
}

void TFormtpbj::fitToggled(bool on)
{
    if (on) {
        const double z = m_view->setFitToWindow(true);
        // The slider takes over the fitted zoom as a whole number, 66.7 becoming 67, with its
        // signal blocked so that zoomMoved does not run. The caption is therefore set here by
        // hand.
        const QSignalBlocker block(m_zoom);
        m_zoom->setValue(int(std::lround(z)));
        m_fit->setText(QStringLiteral("自动比例(%1%)").arg(m_zoom->value()));
        m_zoom->setEnabled(false);
    } else {
        // Fitting must be off before the slider's zoom is applied, otherwise the next resize would
        // replace it.
        m_view->setFitToWindow(false);
        m_zoom->setEnabled(true);
        m_view->setZoom(m_zoom->value());
    }
}

void TFormtpbj::saveShown()
{
    const QString path = ui::saveFileName(this, QStringLiteral("图片下载"), QString(), kPictureSaveFilter);
    if (path.isEmpty())
        return;
    // The view's full image is written, not its scaled display. Without a picture savePictureAs
    // returns false and the warning appears.
    if (!savePictureAs(m_view->image(), path))
        ui::warning(this, QStringLiteral("图片保存失败！"));
}

// ---- TFormqttp

TFormqttp::TFormqttp(const QSqlDatabase &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("Formqttp"));
    setWindowTitle(QStringLiteral("其它图片管理"));
    // This hidden field holds the unit number that the list, the storing of a picture and the
    // viewer read.
    m_unit = new QLineEdit(this);
    m_unit->setObjectName(QStringLiteral("editcp"));
    m_unit->setReadOnly(true);
    m_unit->hide();

    m_grid = new TGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({gridColumn(QStringLiteral("iid"), QStringLiteral("iid"), 40, false),
                        gridColumn(QStringLiteral("fjbh"), QStringLiteral("房间编号"), 100),
                        gridColumn(QStringLiteral("tpmc"), QStringLiteral("图片名称"), 160)});
    // With this policy the grid builds its context menu from its own actions, so adding the action
    // is enough.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *rename = new QAction(QStringLiteral("修改图片名称"), m_grid);
    rename->setObjectName(QStringLiteral("N1"));
    m_grid->addAction(rename);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    // The label stretches the picture to its own size without keeping the proportions; the viewer
    // shows it undistorted.
    m_picture->setScaledContents(true);
    m_picture->setMinimumSize(320, 240);
    m_picture->setFrameShape(QFrame::Box);

    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("Edit1"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Edit2"));
    auto button = [&](const char *name, const QString &text) {
        return makeButton(this, QLatin1String(name), text);
    };
    QPushButton *choose = button("BitBtn1", QStringLiteral("选择图片"));
    QPushButton *store = button("spSkinButton4", QStringLiteral("保存图片"));
    QPushButton *del = button("spSkinButton3", QStringLiteral("删除图片"));
    QPushButton *save = button("spSkinButton1", QStringLiteral("图片下载"));
    QPushButton *view = button("spSkinButton2", QStringLiteral("放大预览"));
    QPushButton *viewHidden = button("BitBtn2", QStringLiteral("放大预览"));
    viewHidden->hide();

    auto *form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("选择图片"), this));
    form->addWidget(m_path, 1);
    form->addWidget(choose);
    form->addWidget(new QLabel(QStringLiteral("图片名称"), this));
    form->addWidget(m_name);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {store, del, save, view})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *body = new QHBoxLayout;
    body->addWidget(m_grid, 1);
    body->addWidget(m_picture, 2);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(body, 1);
    lay->addLayout(form);
    lay->addLayout(buttons);

    connect(choose, &QPushButton::clicked, this, &TFormqttp::choosePicture);
    connect(store, &QPushButton::clicked, this, &TFormqttp::storePicture);
    connect(del, &QPushButton::clicked, this, &TFormqttp::deleteSelected);
    connect(save, &QPushButton::clicked, this, &TFormqttp::saveShown);
    connect(view, &QPushButton::clicked, this, &TFormqttp::openViewer);
    connect(viewHidden, &QPushButton::clicked, this, &TFormqttp::openViewer);
    connect(rename, &QAction::triggered, this, &TFormqttp::renameSelected);
    // Each change of the current row loads that row's picture from the database.
    connect(m_grid, &TGrid::currentRowChanged, this, [this](const QVariant &) { showSelected(); });
    connect(m_grid, &TGrid::rowActivated, this, [this](const QVariant &) { openViewer(); });
}

void TFormqttp::setUnitNumber(const QString &unitNumber)
{
    m_unit->setText(unitNumber);
}

void TFormqttp::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    reload();
}

void TFormqttp::reload()
{
    m_grid->setStatement(pictureList(m_db, m_unit->text()), QStringLiteral("iid"));
}

void TFormqttp::setShown(const QImage &image)
{
    // The image is kept at full size beside the label's pixmap, because saveShown writes this
    // copy.
    m_image = image;
    m_picture->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void TFormqttp::showSelected()
{
    // Without a current row the preview is left as it is, so code that empties the list has to
    // clear it itself.
    const QVariant iid = m_grid->currentKey();
    if (!iid.isValid())
        return;
    tryAction(this, [&] { setShown(pictureFromBytes(pictureBytes(m_db, iid.toLongLong()))); });
}

void TFormqttp::choosePicture()
{
    const QString path = ui::openFileName(this, QStringLiteral("选择图片"), QString(), kPictureOpenFilter);
    if (path.isEmpty())
        return;
    m_path->setText(path);
    // This is only a preview. Storing reads the file again from the path, so an unreadable file
    // shows nothing here and is reported when it is stored.
    setShown(QImage(path));
}

void TFormqttp::storePicture()
{
    // A missing name returns early and keeps the chosen path; the outcomes further down clear both
    // fields and reload the list.
    if (m_name->text().isEmpty()) {
        ui::warning(this, QStringLiteral("图片名称不能为空！"));
        return;
    }
    // The key stays 0 when no path was given or the storing failed, and the selection at the end
    // is then skipped.
    qint64 added = 0;
    if (m_path->text().isEmpty()) {
        ui::warning(this, QStringLiteral("请先选择图片位置！"));
    } else {
        tryAction(this, [&] {
            const QByteArray jpeg = pictureFileToJpeg(m_path->text());
            added = addPicture(m_db, m_unit->text(), m_name->text(), jpeg, Operator::current());
            ui::information(this, QStringLiteral("图片保存成功！"));
        });
    }
    m_path->clear();
    m_name->clear();
    reload();
    // The list starts on its first picture; the one just saved is the one to show.
    if (added != 0 && m_grid->locateKey(added))
        showSelected();
}

void TFormqttp::deleteSelected()
{
    const QVariant iid = m_grid->currentKey();
    if (!iid.isValid())
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除选择的图片吗"), QStringLiteral("询问")))
        return;
    // The preview is cleared here because showSelected does not do so when no row is left; the
    // last picture would otherwise stay visible after its deletion.
    m_path->clear();
    m_name->clear();
    setShown(QImage());
    tryAction(this, [&] { deletePicture(m_db, iid.toLongLong(), Operator::current()); });
    reload();
}

void TFormqttp::renameSelected()
{
    const QVariant iid = m_grid->currentKey();
    if (!iid.isValid())
        return;
    QString name;
    // The input starts empty, not with the present name; cancelling or entering nothing leaves the
    // picture unchanged.
    if (!ui::getText(this, QStringLiteral("提示"), QStringLiteral("输入图片名"), name) || name.isEmpty())
        return;
    tryAction(this, [&] { renamePicture(m_db, iid.toLongLong(), name, Operator::current()); });
    reload();
}

void TFormqttp::saveShown()
{
    const QString path = ui::saveFileName(this, QStringLiteral("图片下载"), QString(), kPictureSaveFilter);
    if (path.isEmpty())
        return;
    // What is saved is the image on display, which may be a file just chosen and not yet stored.
    if (!savePictureAs(m_image, path))
        ui::warning(this, QStringLiteral("图片保存失败！"));
}

void TFormqttp::openViewer()
{
    if (m_grid->rowCount() == 0)
        return;
    // The viewer gets the unit number, not the selected row, so it starts on the unit's first
    // picture. It runs modally and reads its own list of rows.
    TFormtpbj viewer(m_db, m_unit->text().trimmed(), this);
    viewer.exec();
}

} // namespace tv
