#include "core/data/pairwrite.h"

#include "core/base/error.h"
#include "core/data/schema.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QSqlRecord>
#include <QUuid>
#include <optional>

namespace tv {

namespace {

// The cashier's staged lines: in the local database, with their mirror rows in the main one
// (the same columns, found by the id they share).
const QString kStagedLines = QStringLiteral("zf_fjsfmxlsb");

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
// main database later (another server, a restored copy of another), where the absence of the
// id says nothing. The main database carries its identity itself (tv_database, written once
// when it was created or upgraded), so any name or port that reaches it finds its writes.
QString mainIdentity(const QSqlDatabase &main)
{
    const QString id = scalar(main, QStringLiteral("select id from tv_database")).toString();
    if (id.isEmpty())
        throw Error(QStringLiteral("数据库没有标识，请重新登录！"));
    return QStringLiteral("db:") + id;
}

// The name a write recorded before main databases carried their identity: the server and port
// it was reached by.
QString identityByName(const QSqlDatabase &main)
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
//
// The outcome is read only once no transaction is committing the id any more: inserting the
// id waits for a writer that inserted it and has not ended (on PostgreSQL the unique index
// makes the insert wait for that transaction; on SQLite the writer holds the write lock the
// immediate transaction waits for). The insert then finds the id (the main half committed)
// or adds it (it never will: its transaction is over), and is rolled back.
bool finish(const QSqlDatabase &main, const QSqlDatabase &local, const QString &id, const QJsonArray &undo)
{
    Transaction m(main);
    // A program that stopped between its commits without closing its connection (the power
    // went) holds the id until the server drops its session: the wait for it is bounded, and
    // the write left for a later settlement. On SQLite the busy timeout bounds it.
    if (isPostgres(main))
        exec(main, QStringLiteral("set local lock_timeout = '%1s'").arg(kRecoveryWaitSeconds));
    const bool committed =
        exec(main, QStringLiteral("insert into tv_committed (id) values (:id) on conflict (id) do nothing"),
             {{QStringLiteral("id"), id}}) == 0;
    {
        Transaction loc(local);
        // Another start of this workstation may have settled it meanwhile (and forgotten the id).
        if (exec(local, QStringLiteral("delete from tv_pending where id = :id"), {{QStringLiteral("id"), id}}) == 0)
            return false;
        if (!committed)
            takeBack(local, undo);
        loc.commit();
    }
    if (!committed)
        return true; // the id added above goes with the rollback
    // The undo went first: an id left behind in the main database is never read again.
    exec(main, QStringLiteral("delete from tv_committed where id = :id"), {{QStringLiteral("id"), id}});
    m.commit();
    return false;
}

// The ids of writes this program saw complete whose undo is still to be forgotten: nothing is
// left to settle for them, so settlePending passes over them.
QMutex g_completeMutex;
QSet<QString> g_complete;

bool knownComplete(const QString &id)
{
    QMutexLocker lock(&g_completeMutex);
    return g_complete.contains(id);
}

// A complete write's undo and id go as soon as the action that made it is over: the statements
// that forget them are no part of the action, whose outcome they cannot change. Should they
// fail, the next opening of the main database finds the id and forgets it then.
void forgetWhenIdle(const QSqlDatabase &main, const QSqlDatabase &local, const QString &id, const QJsonArray &undo)
{
    {
        QMutexLocker lock(&g_completeMutex);
        g_complete.insert(id);
    }
    const QString mainName = main.connectionName(), localName = local.connectionName();
    auto forget = [mainName, localName, id, undo] {
        const QSqlDatabase m = QSqlDatabase::database(mainName, false);
        const QSqlDatabase l = QSqlDatabase::database(localName, false);
        if (!m.isOpen() || !l.isOpen() || inTransaction(m) || inTransaction(l))
            return; // left for the next opening
        try {
            finish(m, l, id, undo);
            QMutexLocker lock(&g_completeMutex);
            g_complete.remove(id);
        } catch (const Error &e) {
            qWarning("paired write complete, its bookkeeping left: %s", qPrintable(e.message()));
        }
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QMetaObject::invokeMethod(app, forget, Qt::QueuedConnection);
    else
        forget();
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
    // A staged line that goes (settled, deleted, its letting cancelled) leaves its id, so that
    // a main database restored from a backup that still holds its mirror gets it back here.
    if (t == kStagedLines)
        for (const QJsonValue &r : rows) {
            const QString lineId = r.toObject().value(QStringLiteral("lineid")).toString();
            if (!lineId.isEmpty())
                insert(QStringLiteral("tv_unstaged"), {{QStringLiteral("lineid"), lineId}});
        }
    return n;
}

QString unsettledAtStartNotice(int count)
{
    return QStringLiteral("本机有%1笔上次中断的操作还没有确认完成（数据库仍在处理）。"
                          "程序照常启动，将在下一次收费操作前再次确认。")
        .arg(count);
}

void writeBoth(const QSqlDatabase &main, const QSqlDatabase &local,
               const std::function<void(LocalHalf &)> &write)
{
    if (inTransaction(main) || inTransaction(local))
        throw Error(QStringLiteral("程序错误：两个数据库的写入不能放在已打开的事务中。"));
    settlePending(main, local);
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
    } catch (const Error &e) {
        m.reset();
        try {
            finish(main, local, id, undo);
        } catch (const Error &undoFailure) {
            // Left pending until the next write over both databases or read of the staged lines
            // settles it (settlePending). The local half still stands meanwhile: what went wrong
            // is told as an action not done, never as a conflict to retry.
            qWarning("paired write left pending: %s (main commit: %s)", qPrintable(undoFailure.message()),
                     qPrintable(e.message()));
            // A lost connection is told as such: the action is then settled once the
            // connection is back, before anything else runs.
            const auto *db = dynamic_cast<const DbError *>(&e);
            if (db && db->isConnectionLost())
                throw;
            throw Error(kNotDoneMessage);
        }
        throw;
    }
    forgetWhenIdle(main, local, id, undo);
}

PendingOutcome finishInterruptedWrites(const QSqlDatabase &main, const QSqlDatabase &local)
{
    struct Pending {
        QString id;
        QJsonArray undo;
    };
    QList<Pending> pending;
    {
        // Writes recorded before the main database carried its identity are found by the name
        // they were recorded under.
        Query q(local,
                QStringLiteral("select id, undo from tv_pending where maindb in (:maindb, :byname) order by iid"),
                {{QStringLiteral("maindb"), mainIdentity(main)}, {QStringLiteral("byname"), identityByName(main)}});
        q.exec();
        while (q.next())
            pending.append({q.str(0), QJsonDocument::fromJson(q.str(1).toUtf8()).array()});
    }
    PendingOutcome out;
    for (const Pending &p : pending) {
        try {
            out.takenBack += finish(main, local, p.id, p.undo) ? 1 : 0;
        } catch (const Error &e) {
            // Its record still held (or a database failing): the next settlement tries again.
            qWarning("interrupted write %s left pending: %s", qPrintable(p.id), qPrintable(e.message()));
            ++out.left;
        }
    }
    return out;
}

void settlePending(const QSqlDatabase &main, const QSqlDatabase &local)
{
    bool open = false;
    for (const QString &id : textColumn(local, QStringLiteral("select id from tv_pending")))
        open = open || !knownComplete(id);
    if (!open)
        return;
    if (inTransaction(main) || inTransaction(local))
        throw Error(kUnsettledMessage); // settled only outside an action's transaction
    if (finishInterruptedWrites(main, local).left > 0)
        throw Error(kUnsettledMessage);
}

StagedLinesFollowed followRestoredMain(const QSqlDatabase &main, const QSqlDatabase &local)
{
    StagedLinesFollowed out;
    writeBoth(main, local, [&](LocalHalf &half) {
        QSet<QString> mirrored;
        QSet<std::pair<qint64, QString>> mirroredByIid; // lines staged before they carried an id
        {
            Query q(main, QStringLiteral("select lineid, bdiid, zdlsh from %1").arg(kStagedLines));
            q.exec();
            while (q.next()) {
                if (!q.str(0).isEmpty())
                    mirrored.insert(q.str(0));
                else
                    mirroredByIid.insert({q.value(1).toLongLong(), q.str(2)});
            }
        }
        // Lines staged here whose mirror the restored database does not hold.
        QSet<QString> staged;
        QList<qint64> orphans;
        {
            Query q(local, QStringLiteral("select iid, lineid, zdlsh from %1 order by iid").arg(kStagedLines));
            q.exec();
            while (q.next()) {
                const QString lineId = q.str(1);
                staged.insert(lineId);
                if (lineId.isEmpty() ? !mirroredByIid.contains({q.value(0).toLongLong(), q.str(2)})
                                     : !mirrored.contains(lineId))
                    orphans << q.value(0).toLongLong();
            }
        }
        for (const qint64 iid : orphans)
            out.removed += half.remove(kStagedLines, QStringLiteral("iid = :iid"), {{QStringLiteral("iid"), iid}});
        // Lines settled or deleted here whose mirror the restored database holds: staged again.
        const QStringList unstaged =
            textColumn(local, QStringLiteral("select distinct lineid from tv_unstaged order by lineid"));
        const schema::Table *table = schema::findTable(schema::localTables(), kStagedLines);
        for (const QString &lineId : unstaged) {
            if (!mirrored.contains(lineId) || staged.contains(lineId))
                continue;
            const Params id{{QStringLiteral("id"), lineId}};
            Query m(main, QStringLiteral("select * from %1 where lineid = :id order by iid").arg(kStagedLines), id);
            m.exec();
            if (!m.next())
                continue;
            Params values;
            for (const schema::Column &c : table->columns)
                if (c.name != QLatin1String("bdiid"))
                    values.append({c.name, m.value(c.name)});
            const qint64 iid = half.insert(kStagedLines, values);
            exec(main, QStringLiteral("update %1 set bdiid = :iid where lineid = :id").arg(kStagedLines),
                 id + Params{{QStringLiteral("iid"), iid}});
            half.remove(QStringLiteral("tv_unstaged"), QStringLiteral("lineid = :id"), id);
            ++out.restaged;
        }
    });
    return out;
}

} // namespace tv
