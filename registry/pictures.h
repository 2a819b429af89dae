#pragma once
// Unit pictures (zf_tpb, stored as JPEG): conversion, storage, the picture view widget, the
// picture dialog and the full-window viewer.
#include "registry/data/picturedata.h"

#include <QByteArray>
#include <QDialog>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QSqlDatabase>

class QCheckBox;
class QGraphicsPixmapItem;
class QLabel;
class QLineEdit;
class QSlider;

namespace tv {

class TGrid;

// The filters of the picture file dialogs.
inline const QString kPictureOpenFilter = QStringLiteral(
    "All (*.jpg *.jpeg *.bmp *.png);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp)");
inline const QString kPictureSaveFilter = QStringLiteral(
    "All (*.jpg *.jpeg *.bmp *.png);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp);;PNG (*.png)");

// A picture file as JPEG bytes: a JPEG file keeps its data, other pictures are encoded.
// Throws "图片文件不存在！" for a missing file, "图片不能转换为JPEG格式！" otherwise.
QByteArray pictureFileToJpeg(const QString &path);
QByteArray imageToJpeg(const QImage &image);
// A stored picture; a null image when the bytes are not a picture.
QImage pictureFromBytes(const QByteArray &bytes);
// Writes the picture in the format the file name's suffix names (JPEG without a suffix).
bool savePictureAs(const QImage &image, const QString &path);

// The unit's first picture (null image when none or unreadable).
QImage firstPictureOf(const QSqlDatabase &db, const QString &unitNumber);

// Shows one picture with a zoom of 0 to 300 % or fitted to the window.
class PictureView : public QGraphicsView {
    Q_OBJECT
public:
    explicit PictureView(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    void clearImage();
    const QImage &image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    void setZoom(double percent);
    double zoom() const { return m_zoom; }
    // Fitting follows the window's size while it is on; returns the zoom it gives.
    double setFitToWindow(bool on);
    bool fitToWindow() const { return m_fit; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void applyFit();
    QGraphicsScene m_scene;
    QGraphicsPixmapItem *m_item = nullptr;
    QImage m_image;
    double m_zoom = 100;
    bool m_fit = false;
};

// The full-window viewer: pages through a unit's pictures with zoom.
class TFormtpbj : public QDialog {
    Q_OBJECT
public:
    TFormtpbj(const QSqlDatabase &db, const QString &unitNumber, QWidget *parent = nullptr);
    int position() const { return m_pos; }
    int count() const { return m_rows.size(); }
    void previous();
    void next();
    void saveShown();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void showCurrent();
    void zoomMoved(int value);
    void fitToggled(bool on);

    QSqlDatabase m_db;
    QList<PictureRow> m_rows;
    int m_pos = -1;
    PictureView *m_view;
    QSlider *m_zoom;
    QCheckBox *m_fit;
};

// The pictures of one unit: list, add from a file, rename, delete, save, view.
class TFormqttp : public QDialog {
    Q_OBJECT
public:
    explicit TFormqttp(const QSqlDatabase &db, QWidget *parent = nullptr);
    void setUnitNumber(const QString &unitNumber); // editcp
    void reload();
    void showSelected();
    void choosePicture();
    void storePicture();
    void deleteSelected();
    void renameSelected();
    void saveShown();
    void openViewer();
    const QImage &shownImage() const { return m_image; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void setShown(const QImage &image);

    QSqlDatabase m_db;
    QLineEdit *m_unit;
    QLineEdit *m_path;
    QLineEdit *m_name;
    QLabel *m_picture;
    TGrid *m_grid;
    QImage m_image;
};

} // namespace tv
