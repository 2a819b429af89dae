#include "core/data/docnumbers.h"
#include "core/data/db.h"
#include "core/base/error.h"

namespace tv {

namespace {

struct NumberKind {
    const char *prefix;
    int width;
    const char *what;
};
const NumberKind kContract{"HT", 3, "合同"};
const NumberKind kCharge{"XZ", 5, "收费单据"};
const NumberKind kRoomCharge{"SF", 5, "收费单据"};

QString prefixOf(const NumberKind &k, const QString &userId, const QDate &today)
{
    return QString::fromLatin1(k.prefix) + today.toString(QStringLiteral("yyMMdd")) + userId;
}

// The upper bound of the range of numbers that start with the prefix, compared byte-wise
// (a Chinese collation ignores the control character).
QString rangeEnd(const QString &prefix)
{
    return prefix + QChar(0x7f);
}

// Inside a saving transaction on PostgreSQL, the seats that number under one prefix take
// turns until commit (a transaction-level advisory lock on a hash of the prefix), so that the
// highest number read next is the one the previous seat stored: a seat waits instead of
// colliding and falling behind. On SQLite the write transaction (BEGIN IMMEDIATE) already
// excludes the other seats. Outside a transaction the number is only a proposal.
void lockPrefix(const QSqlDatabase &db, const QString &prefix)
{
    if (!isPostgres(db) || !inTransaction(db))
        return;
    quint32 h = 2166136261u; // FNV-1a over the UTF-8 bytes: the same key on every seat
    for (const char c : prefix.toUtf8()) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    constexpr int kDocumentNumberLocks = 0x7476; // key space of these locks
    exec(db, QStringLiteral("select pg_advisory_xact_lock(cast(:space as integer), cast(:key as integer))"),
         {{QStringLiteral("space"), kDocumentNumberLocks}, {QStringLiteral("key"), qint32(h)}});
}

QString nextNumber(const NumberKind &k, const QSqlDatabase &db, const QString &userId, const QDate &today,
                   int minSerial, const QString &unit = QString(), bool byUnit = false)
{
    if (userId.size() != 3)
        throw Error(QStringLiteral("操作员的用户ID必须是3位！"));
    const QString prefix = prefixOf(k, userId, today);
    lockPrefix(db, prefix);
    // The highest number of the range, read backwards from an index that compares bytes.
    const Engine e = engineOf(db);
    const QString num = dialect::byteWise(e, QStringLiteral("%1"));
    const QString highest = QStringLiteral("select %1 as expr1000 from %2 where %3%4 >= :lo and %4 < :hi "
                                           "order by %4 desc limit 1");
    Params params{{QStringLiteral("lo"), prefix}, {QStringLiteral("hi"), rangeEnd(prefix)}};
    QString sql;
    if (k.prefix == kContract.prefix) {
        sql = highest.arg(QStringLiteral("djh"), QStringLiteral("zf_htb"), QString(),
                          num.arg(QStringLiteral("djh")));
    } else {
        const QString zdlsh = num.arg(QStringLiteral("zdlsh"));
        sql = highest.arg(QStringLiteral("zdlsh"), QStringLiteral("zf_fjsfhzb"),
                          byUnit ? QStringLiteral("fjbh = :fjbh and ") : QString(), zdlsh);
        if (byUnit)
            params << Param{QStringLiteral("fjbh"), unit};
    }
    const QString max = scalar(db, sql, params).toString();
    int serial = 1;
    if (!max.isEmpty()) {
        bool ok = false;
        const int last = max.mid(prefix.size(), k.width).toInt(&ok);
        if (!ok)
            throw Error(
                QStringLiteral("单据号%1无法识别，不能生成新的%2编号").arg(max, QString::fromUtf8(k.what)));
        serial = last + 1;
    }
    serial = std::max(serial, minSerial);
    int limit = 1;
    for (int i = 0; i < k.width; ++i)
        limit *= 10;
    for (;; ++serial) {
        if (serial >= limit)
            throw Error(QStringLiteral("今天的%1编号已用完（每个操作员每天最多%2个）！")
                            .arg(QString::fromUtf8(k.what))
                            .arg(limit - 1));
        const QString number = prefix + QStringLiteral("%1").arg(serial, k.width, 10, QLatin1Char('0'));
        // A charge number some row still carries (a line, or a part payment or refund left
        // by a line deleted before) is passed over, so that no document inherits them.
        if (k.prefix == kContract.prefix || !documentNumberInUse(db, number, byUnit ? unit : QString()))
            return number;
    }
}

} // namespace

bool documentNumberInUse(const QSqlDatabase &db, const QString &number, const QString &unit)
{
    if (unit.isEmpty())
        return documentNumbersInUse(db, {number}).contains(number);
    const Params z{{QStringLiteral("z"), number}};
    const Params zu{{QStringLiteral("z"), number}, {QStringLiteral("u"), unit}};
    for (const char *t : {"zf_fjsfhzb", "zf_fjsfmxb"})
        if (scalar(db, QStringLiteral("select 1 from %1 where zdlsh = :z and fjbh = :u limit 1").arg(QString::fromLatin1(t)),
                   zu)
                .isValid())
            return true;
    // Part payments and refunds name the document only. Of a unit's own numbers, those of
    // another unit's document are that document's.
    if (scalar(db, QStringLiteral("select 1 from zf_fjsfmxb where zdlsh = :z limit 1"), z).isValid())
        return false;
    for (const char *t : {"x_hkb", "x_hkbwy", "x_hkbsdq"})
        if (scalar(db, QStringLiteral("select 1 from %1 where qkdh = :z limit 1").arg(QString::fromLatin1(t)), z)
                .isValid())
            return true;
    return scalar(db, QStringLiteral("select 1 from zf_yjtkb where djh = :z or yjbh = :z limit 1"), z).isValid();
}

QSet<QString> documentNumbersInUse(const QSqlDatabase &db, const QStringList &numbers)
{
    QSet<QString> used;
    if (numbers.isEmpty())
        return used;
    // A line, a summary, a part payment or a refund.
    QStringList carried;
    for (const auto &[table, column] : {std::pair{"zf_fjsfhzb", "zdlsh"}, std::pair{"zf_fjsfmxb", "zdlsh"},
                                        std::pair{"x_hkb", "qkdh"}, std::pair{"x_hkbwy", "qkdh"},
                                        std::pair{"x_hkbsdq", "qkdh"}, std::pair{"zf_yjtkb", "djh"},
                                        std::pair{"zf_yjtkb", "yjbh"}})
        carried << QStringLiteral("exists (select 1 from %1 where %2 = n.v)")
                       .arg(QString::fromLatin1(table), QString::fromLatin1(column));
    Query q(db,
            QStringLiteral("with n(v) as (%1) select v from n where %2")
                .arg(dialect::textListValues(engineOf(db), QStringLiteral(":numbers")),
                     carried.join(QStringLiteral(" or "))),
            {{QStringLiteral("numbers"), dialect::textListParam(numbers)}});
    q.exec();
    while (q.next())
        used.insert(q.str(0));
    return used;
}

QStringList chargeDocumentNumbersFrom(const QSqlDatabase &db, const QString &first, int count)
{
    const QString prefix = first.left(first.size() - kCharge.width);
    int serial = documentSerial(first, kCharge.width);
    QStringList numbers;
    while (numbers.size() < count) {
        QStringList candidates;
        for (qsizetype i = numbers.size(); i < count; ++i, ++serial) {
            if (serial > 99999)
                throw Error(QStringLiteral("今天的收费单据编号已用完（每个操作员每天最多99999个）！"));
            candidates << prefix + QStringLiteral("%1").arg(serial, kCharge.width, 10, QLatin1Char('0'));
        }
        const QSet<QString> used = documentNumbersInUse(db, candidates);
        for (const QString &n : std::as_const(candidates))
            if (!used.contains(n))
                numbers << n;
    }
    return numbers;
}

QString NextContractAutoNumber(const QSqlDatabase &db, const QString &userId, const QDate &today,
                               int minSerial)
{
    return nextNumber(kContract, db, userId, today, minSerial);
}

QString NextChargeDocumentNumber(const QSqlDatabase &db, const QString &userId, const QDate &today,
                                 int minSerial)
{
    return nextNumber(kCharge, db, userId, today, minSerial);
}

QString NextRoomChargeDocumentNumber(const QSqlDatabase &db, const QString &unitNumber, const QString &userId,
                                     const QDate &today, int minSerial)
{
    return nextNumber(kRoomCharge, db, userId, today, minSerial, unitNumber, true);
}

int documentSerial(const QString &number, int width)
{
    return number.mid(11, width).toInt();
}

QString saveWithDocumentNumber(const QSqlDatabase &db, const std::function<QString(int)> &next,
                               const std::function<void(const QString &)> &save, int attempts)
{
    Transaction tx(db);
    QString number = next(1);
    for (int attempt = 1;; ++attempt) {
        try {
            Savepoint step(db);
            save(number);
            step.release();
            break;
        } catch (const DbError &e) {
            // The savepoint has undone this attempt (the action's transaction goes on).
            if (!e.isUniqueViolation())
                throw;
            // Read again what is stored now: when the number has been taken meanwhile the
            // next one comes after it; when it is still free, another unique key failed.
            const QString again = next(1);
            if (documentSerial(again, 5) <= documentSerial(number, 5))
                throw;
            if (attempt >= attempts)
                throw Error(QStringLiteral("单据号被其他工作站同时占用，保存没有完成，请重新保存！"));
            number = again;
        }
    }
    tx.commit();
    return number;
}

} // namespace tv
