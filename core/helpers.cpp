#include "helpers.h"
#include "db.h"
#include "error.h"

#include <QLineEdit>
#include <QLocale>
#include <cmath>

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
    if (serial >= limit)
        throw Error(QStringLiteral("今天的%1编号已用完（每个操作员每天最多%2个）！")
                        .arg(QString::fromUtf8(k.what))
                        .arg(limit - 1));
    return prefix + QStringLiteral("%1").arg(serial, k.width, 10, QLatin1Char('0'));
}

} // namespace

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

// ---- Chinese capitals -------------------------------------------------------------------

QString AmountToChineseCapitals(const QString &amountText)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QStringList units = {QStringLiteral("元"), QStringLiteral("拾"), QStringLiteral("佰"),
                                      QStringLiteral("仟"), QStringLiteral("万"), QStringLiteral("拾"),
                                      QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("亿"),
                                      QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
    QString text = amountText.trimmed();
    QString out;
    if (text.startsWith(QLatin1Char('-'))) {
        out = QStringLiteral("负");
        text = text.mid(1);
    }
    if (text.isEmpty())
        return out + QStringLiteral("整");
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? text : text.left(dot);
    const QString fracPart = dot < 0 ? QString() : text.mid(dot + 1);
    // Leading zeros carry nothing; a whole part of zero reads "零元" when nothing follows it.
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    bool fracNonZero = false;
    for (QChar c : fracPart.left(2))
        if (c.isDigit() && c != QLatin1Char('0'))
            fracNonZero = true;
    const bool intZero = intPart.isEmpty() || intPart == QLatin1String("0");
    bool zeroPending = false;
    if (intZero) {
        if (!fracNonZero)
            out += QStringLiteral("零元");
    } else {
        const qsizetype n = intPart.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = intPart.at(i);
            const int p = int(n - 1 - i);
            const QString unit = p < units.size() ? units.at(p) : QString();
            if (c == QLatin1Char('0')) {
                zeroPending = true;
                // The 万 and 亿 group units stand even when their own digit is zero.
                if (p == 4 && !out.endsWith(QStringLiteral("亿")))
                    out += QStringLiteral("万");
                if (p == 8)
                    out += QStringLiteral("亿");
                if (p == 0)
                    out += QStringLiteral("元");
            } else if (c.isDigit()) {
                const QString word = digits.at(c.digitValue()) + unit;
                out += zeroPending ? QStringLiteral("零") + word : word;
                zeroPending = false;
            }
        }
    }
    for (qsizetype i = 0; i < fracPart.size() && i < 2; ++i) {
        const QChar c = fracPart.at(i);
        if (c == QLatin1Char('0')) {
            zeroPending = true;
        } else if (c.isDigit()) {
            const QString unit = i == 0 ? QStringLiteral("角") : QStringLiteral("分");
            const QString word = digits.at(c.digitValue()) + unit;
            out += (zeroPending && i == 1 && !intZero) ? QStringLiteral("零") + word : word;
            zeroPending = false;
        }
    }
    if (out.contains(QStringLiteral("分")))
        return out;
    return out + QStringLiteral("整");
}

QString AmountToChineseCapitals(double amount)
{
    // Two decimals at most, without float noise; "-0" reads as zero.
    double r = RoundTo(2, amount);
    if (r == 0)
        r = 0;
    QString t = QString::number(r, 'f', 2);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return AmountToChineseCapitals(t);
}

double RoundTo(int decimals, double value)
{
    long double power = 1;
    for (int i = 0; i < decimals; ++i)
        power *= 10;
    const long double y = static_cast<long double>(value) * power;
    const long double r = std::nearbyint(y); // the default rounding mode: half to even
    return static_cast<double>(r / power);
}

// ---- numeric fields ---------------------------------------------------------------------

namespace {
bool numericChar(QChar c)
{
    return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.');
}
} // namespace

bool NumericKeyFilter(QChar &key)
{
    if (numericChar(key) || key == QChar(8))
        return true;
    key = QChar(0);
    return false;
}

bool NumericKeyFilterWithEscape(QChar &key)
{
    if (numericChar(key) || key == QChar(8) || key == QChar(27))
        return true;
    key = QChar(0);
    return false;
}

QValidator::State NumericFilterValidator::validate(QString &input, int &pos) const
{
    for (QChar c : input)
        if (!numericChar(c) || c.unicode() > 127)
            return Invalid;
    Q_UNUSED(pos);
    return Acceptable;
}

void NumericFilterValidator::fixup(QString &input) const
{
    QString out;
    for (QChar c : input)
        if (numericChar(c) && c.unicode() <= 127)
            out += c;
    input = out;
}

void installNumericFilter(QLineEdit *edit)
{
    edit->setValidator(new NumericFilterValidator(edit));
}

void installNumericFilterWithEscape(QLineEdit *edit)
{
    // Escape never reaches the text of a line edit; the same filter serves.
    edit->setValidator(new NumericFilterValidator(edit));
}

double parseAmount(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (ok)
            *ok = true;
        return 0;
    }
    bool good = false;
    const double v = QLocale::c().toDouble(t, &good);
    if (ok)
        *ok = good && std::isfinite(v);
    return good ? v : 0;
}

QDate parseDate(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (ok)
        *ok = d.isValid();
    return d;
}

QString formatDate(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString formatAmount(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    return QString::number(v, 'g', 15);
}

} // namespace tv
