#pragma once
// Reads a list's statement on a connection of its own off the window thread while the window
// stays live, behind a busy indicator the operator may cancel: a sort no index serves, a find
// in a long list.
#include "core/data/db.h"
#include "core/grid/gridmodel.h"

#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

class QWidget;

namespace tv {

// Runs `read` on a connection of its own off the window thread, with a busy indicator (shown
// after 300 ms, titled `title`, named `objectName`) that can cancel it; `meanwhile` runs on
// the window thread while it reads. True when it ran; false with *error set when it failed,
// false with an empty *error when the operator cancelled.
bool readOffThread(QWidget *parent, const QSqlDatabase &main, const QString &label, const QString &title,
                   const QString &objectName,
                   const std::function<void(const QSqlDatabase &, const std::atomic<bool> &)> &read,
                   QString *error, const std::function<void()> &meanwhile = {});

// Reads the list's order for `keys` off the window thread (see readOffThread); *order is
// filled when it returns true.
bool readOrderOffThread(QWidget *parent, const GridModel &model, const QList<SortKey> &keys,
                        std::vector<qint64> *order, QString *error, const std::function<void()> &meanwhile = {});

} // namespace tv
