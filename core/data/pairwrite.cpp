#include "core/data/pairwrite.h"

#include "core/base/error.h"
#include "core/data/schema.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QUuid>
#include <optional>

namespace tv {

namespace {

// Table names come from the program; a name the local schema does not know is a programming
// error, refused before any statement is built with it.
QString localTable(const QString &name)
{
    if (!schema::findTable(schema::localTables(), name))
        throw Error(QStringLiteral("未知的本地数据表：%1").arg(name));
    return name;
}

QString columnList(const Params &values, bool marks)
{
    QStringList out;
    for (const Param &p : values)
        out << (marks ? QLatin1Char(':') + p.first : p.first);
    return out.join(QLatin1Char(','));
}

QVariant fromJson(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QVariant();
    return v.toVariant();
}

// Which main database a write went to: the local database of a workstation may meet another
// main database later (another server, a restored copy), where the absence of the id says
// nothing.
QString mainIdentity(const QSqlDatabase &main)
{
    if (isPostgres(main))
        return QStringLiteral("pg:%1:%2/%3").arg(main.hostName()).arg(main.port()).arg(main.databaseName());
    return QStringLiteral("sqlite:") + main.databaseName();
}

void takeBack(const QSqlDatabase &local, const QJsonArray &undo)
{
    for (qsizetype i = undo.size() - 1; i >= 0; --i) {
        const QJsonObject step = undo.at(i).toObject();
        const QString table = localTable(step.value(QStringLiteral("table")).toString());
        if (step.value(QStringLiteral("op")).toString() == QLatin1String("insert")) {
            exec(local, QStringLiteral("delete from %1 where iid = :iid").arg(table),
                 {{QStringLiteral("iid"), step.value(QStringLiteral("iid")).toVariant()}});
            continue;
        }
        for (const QJsonValue &r : step.value(QStringLiteral("rows")).toArray()) {
            const QJsonObject row = r.toObject();
            Params values;
            for (auto it = row.begin(); it != row.end(); ++it) {
                if (!schema::findTable(schema::localTables(), table)->hasColumn(it.key()))
                    throw Error(QStringLiteral("未知的本地数据列：%1").arg(it.key()));
                values.append({it.key(), fromJson(it.value())});
            }
            exec(local,
                 QStringLiteral("insert into %1 (%2) values (%3)")
                     .arg(table, columnList(values, false), columnList(values, true)),
                 values);
        }
    }
}

// Settles one pending local half: taken back when its main half did not commit, then its undo
// forgotten. Returns true when it was taken back.
bool finish(const QSqlDatabase &main, const QSqlDatabase &local, const QString &id, const QJsonArray &undo)
{
    const bool committed = scalar(main, QStringLiteral("select 1 from tv_committed where id = :id"),
                                  {{QStringLiteral("id"), id}})
                               .isValid();
    {
        Transaction loc(local);
        if (!committed)
            takeBack(local, undo);
        exec(local, QStringLiteral("delete from tv_pending where id = :id"), {{QStringLiteral("id"), id}});
        loc.commit();
    }
    if (committed) {
        // The undo went first: an id left behind in the main database is never read again.
        Transaction m(main);
        exec(main, QStringLiteral("delete from tv_committed where id = :id"), {{QStringLiteral("id"), id}});
        m.commit();
    }
    return !committed;
}

} // namespace

qint64 LocalHalf::insert(const QString &table, const Params &values)
{
    const QString t = localTable(table);
    const qint64 iid = insertReturningId(m_local,
                                         QStringLiteral("insert into %1 (%2) values (%3)")
                                             .arg(t, columnList(values, false), columnList(values, true)),
                                         values);
    m_undo.append(QJsonObject{{QStringLiteral("op"), QStringLiteral("insert")},
                              {QStringLiteral("table"), t},
                              {QStringLiteral("iid"), iid}});
    return iid;
}

int LocalHalf::remove(const QString &table, const QString &where, const Params &params)
{
    const QString t = localTable(table);
    QJsonArray rows;
    Query q(m_local, QStringLiteral("select * from %1 where %2 order by iid").arg(t, where), params);
    q.exec();
    while (q.next()) {
        const QSqlRecord r = q.raw().record();
        QJsonObject row;
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i).toLower(),
                       r.isNull(i) ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(r.value(i)));
        rows.append(row);
    }
    if (rows.isEmpty())
        return 0;
    const int n = exec(m_local, QStringLiteral("delete from %1 where %2").arg(t, where), params);
    m_undo.append(QJsonObject{{QStringLiteral("op"), QStringLiteral("delete")},
                              {QStringLiteral("table"), t},
                              {QStringLiteral("rows"), rows}});
    return n;
}

void writeBoth(const QSqlDatabase &main, const QSqlDatabase &local,
               const std::function<void(LocalHalf &)> &write)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<Transaction> m;
    m.emplace(main);
    QJsonArray undo;
    {
        Transaction loc(local);
        LocalHalf half(local);
        write(half);
        if (!half.changed()) {
            loc.commit();
            m->commit();
            return;
        }
        undo = half.undo();
        exec(local, QStringLiteral("insert into tv_pending (id, maindb, undo) values (:id, :maindb, :undo)"),
             {{QStringLiteral("id"), id},
              {QStringLiteral("maindb"), mainIdentity(main)},
              {QStringLiteral("undo"),
               QString::fromUtf8(QJsonDocument(undo).toJson(QJsonDocument::Compact))}});
        exec(main, QStringLiteral("insert into tv_committed (id) values (:id)"),
             {{QStringLiteral("id"), id}});
        loc.commit();
    }
    if (StatementObserver *o = statementObserver())
        o->betweenCommits();
    try {
        m->commit();
    } catch (...) {
        m.reset();
        try {
            finish(main, local, id, undo);
        } catch (const Error &e) {
            // Left pending: the next start takes it back.
            qWarning("paired write left pending: %s", qPrintable(e.message()));
        }
        throw;
    }
}

int finishInterruptedWrites(const QSqlDatabase &main, const QSqlDatabase &local)
{
    struct Pending {
        QString id;
        QJsonArray undo;
    };
    QList<Pending> pending;
    {
        Query q(local, QStringLiteral("select id, undo from tv_pending where maindb = :maindb order by iid"),
                {{QStringLiteral("maindb"), mainIdentity(main)}});
        q.exec();
        while (q.next())
            pending.append({q.str(0), QJsonDocument::fromJson(q.str(1).toUtf8()).array()});
    }
    int takenBack = 0;
    for (const Pending &p : pending)
        takenBack += finish(main, local, p.id, p.undo) ? 1 : 0;
    return takenBack;
}

} // namespace tv
