#pragma once
// Small fixtures the unit and region tests share.
#include "registry/data/regiondata.h"
#include "registry/data/unitdata.h"

#include "core/data/db.h"
#include "core/data/logincontext.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace tvtest {

// The office's administrator: every right, every region.
inline tv::Operator adminOperator()
{
    tv::Operator op;
    op.code = QStringLiteral("admin");
    op.name = QStringLiteral("管理员");
    op.id = QStringLiteral("001");
    op.rights = {tv::kRightAll};
    return op;
}

inline int regionNode(const QSqlDatabase &db, int parent, const QString &name)
{
    return tv::addRegionNode(db, parent, name, adminOperator());
}

// A unit placed on the node, optionally in another state.
inline qint64 placeUnit(const QSqlDatabase &db, const QString &number, int node,
                        const QString &state = QStringLiteral("空闲"))
{
    tv::UnitFields f;
    f.fjbh = number;
    f.fjmc = QStringLiteral("房") + number;
    const qint64 iid = tv::insertUnit(db, f, node, adminOperator());
    if (state != QLatin1String("空闲"))
        tv::exec(db, QStringLiteral("update zf_fjb set fjzt = :s where iid = :i"),
                 {{QStringLiteral("s"), state}, {QStringLiteral("i"), iid}});
    return iid;
}

// An operator row carrying the region and its node (what tree screens look up).
inline void operatorOfRegion(const QSqlDatabase &db, const QString &code, const QString &region, int node)
{
    tv::exec(db,
             QStringLiteral("insert into userk (dm, loginuser, pd, userid, qxmc, grant1, ssqy, qyid) "
                            "values (:c, :c, '', :u, '所有|', '', :r, :q)"),
             {{QStringLiteral("c"), code},
              {QStringLiteral("u"), QStringLiteral("9") + code.right(2)},
              {QStringLiteral("r"), region},
              {QStringLiteral("q"), QString::number(node)}});
}

// Closes every modal dialog that opens while it lives.
class ModalCloser {
public:
    ModalCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

} // namespace tvtest
