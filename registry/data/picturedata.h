#pragma once
// The pictures of units (zf_tpb), stored as JPEG bytes: listing, adding, renaming and
// deleting them. Converting pictures is registry/pictures.h.
#include "core/data/logincontext.h"
#include "registry/data/unitdata.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tv {

struct PictureRow {
    qint64 iid = 0;
    QString fjbh;
    QString name;
};
QList<PictureRow> picturesOf(const QSqlDatabase &db, const QString &unitNumber);
// The pictures of a unit as the picture dialog lists them.
ListStatement pictureList(const QSqlDatabase &db, const QString &unitNumber);
// A region-limited operator adds, renames and deletes the pictures of the own region's units
// only. Throws tv::Error.
qint64 addPicture(const QSqlDatabase &db, const QString &unitNumber, const QString &name,
                  const QByteArray &jpeg, const Operator &op);
void renamePicture(const QSqlDatabase &db, qint64 iid, const QString &name, const Operator &op);
void deletePicture(const QSqlDatabase &db, qint64 iid, const Operator &op);
QByteArray pictureBytes(const QSqlDatabase &db, qint64 iid);
// The bytes of the unit's first picture (empty when it has none).
QByteArray firstPictureBytes(const QSqlDatabase &db, const QString &unitNumber);

} // namespace tv
