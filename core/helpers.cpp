/*
 * Builds and splits document numbers, saves documents under them, spells amounts in Chinese
 * capitals, and filters, parses and formats typed amounts and dates. Three thin functions hand a
 * fixed description to one generator, which looks up the highest stored number of the day and
 * operator and adds one. The save loop calls such a generator through a callback and, on a unique
 * violation, calls it again with a higher minimum serial. Position 11, where the serial starts, is
 * shared by the generator, the serial reader and the save loop. Field validators check characters
 * only; whether the text is a number is decided when it is parsed.
 */
#include "helpers.h"
#include "db.h"
#include "error.h"

#include <QLineEdit>
#include <QLocale>
#include <cmath>

namespace tv {

namespace {

// One series of numbers: the leading letters, the digits of the serial, and the UTF-8 noun put
// into error messages. The prefix must stay two characters long, because other code finds the
// serial at position 2 + 6 + 3 = 11.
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

// The upper bound of the range of numbers that start with the prefix.
QString rangeEnd(const QString &prefix)
{
    return prefix + QChar(0x7f);
}

// The highest stored number is found by comparing text, which agrees with numeric order only
// because serials are zero-padded to a fixed width. Nothing is reserved here: two sessions can get
// the same number, and the collision shows when the document is saved.
QString nextNumber(const NumberKind &k, const QSqlDatabase &db, const QString &userId, const QDate &today,
                   int minSerial, const QString &unit = QString(), bool byUnit = false)
{
    if (userId.size() != 3)
        throw Error(QStringLiteral("操作员的用户ID必须是3位！"));
    const QString prefix = prefixOf(k, userId, today);
    QString max;
    // Compares the addresses of the literals, not their text; it holds because callers pass the
    // constants above by reference.
    if (k.prefix == kContract.prefix) {
        max = scalar(db,
                     QStringLiteral("select max(djh) as expr1000 from zf_htb where djh >= :lo and djh < :hi"),
                     {{QStringLiteral("lo"), prefix}, {QStringLiteral("hi"), rangeEnd(prefix)}})
                  .toString();
    } else if (!byUnit) {
        max = scalar(db,
                     QStringLiteral(
                         "select max(zdlsh) as expr1000 from zf_fjsfhzb where zdlsh >= :lo and zdlsh < :hi"),
                     {{QStringLiteral("lo"), prefix}, {QStringLiteral("hi"), rangeEnd(prefix)}})
                  .toString();
    } else {
        // Serials are counted within one unit here, so the same operator can be given the same
        // number for two units on one day.
        max = scalar(db,
                     QStringLiteral("select max(zdlsh) as expr1000 from zf_fjsfhzb where fjbh = :fjbh "
                                    "and zdlsh >= :lo and zdlsh < :hi"),
                     {{QStringLiteral("fjbh"), unit},
                      {QStringLiteral("lo"), prefix},
                      {QStringLiteral("hi"), rangeEnd(prefix)}})
                  .toString();
    }
    int serial = 1;
    if (!max.isEmpty()) {
        bool ok = false;
        // With prefix "HT250105001" and stored "HT250105001007", the three characters after the
        // prefix give 7, so the next serial is 8. A stored number with no digits there stops the
        // numbering instead of restarting it at 1.
        const int last = max.mid(prefix.size(), k.width).toInt(&ok);
        if (!ok)
            throw Error(
                QStringLiteral("单据号%1无法识别，不能生成新的%2编号").arg(max, QString::fromUtf8(k.what)));
        serial = last + 1;
    }
    // Lets a retry go past a number already found taken, even if the query does not show it yet.
    serial = std::max(serial, minSerial);
    int limit = 1;
    for (int i = 0; i < k.width; ++i)
        limit *= 10;
    // Width 3 gives a limit of 1000, so 999 is the last serial. A longer one would break both the
    // text order and the fixed positions.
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
    // "HT250105001007" with width 3 gives 7; a text shorter than 12 characters gives 0.
    return number.mid(11, width).toInt();
}

QString saveWithDocumentNumber(const QSqlDatabase &db, const std::function<QString(int)> &next,
                               const std::function<void(const QString &)> &save, int attempts)
{
    Transaction tx(db);
    int minSerial = 1;
    for (int attempt = 0;; ++attempt) {
        const QString number = next(minSerial);
        // The savepoint confines a failed save. Without it, PostgreSQL would refuse every later
        // statement of the transaction, and the caller's earlier work would be lost with the
        // attempt.
        exec(db, QStringLiteral("SAVEPOINT tv_docnumber"));
        try {
            save(number);
            exec(db, QStringLiteral("RELEASE SAVEPOINT tv_docnumber"));
            tx.commit();
            return number;
        } catch (const DbError &e) {
            exec(db, QStringLiteral("ROLLBACK TO SAVEPOINT tv_docnumber"));
            // Rolling back to a savepoint leaves it defined, so it is released before the next
            // round sets it again under the same name.
            exec(db, QStringLiteral("RELEASE SAVEPOINT tv_docnumber"));
            // Other database errors, and the violation of the last permitted attempt, go to the
            // caller as the original exception.
            if (!e.isUniqueViolation() || attempt + 1 >= attempts)
                throw;
            // After "XZ25010500100042" is rejected the minimum becomes 43, so each retry moves
            // forward whatever the query returns.
            minSerial = number.mid(11).toInt() + 1;
        }
    }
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
    // Set by a zero and spent by the next non-zero digit, so a run of zeros is read as one 零 and
    // trailing zeros as none: 1005 gives 壹仟零伍元, 1500 gives 壹仟伍佰元.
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
                // 100000 becomes 壹拾万元, the 万 coming from a zero digit. In 100000000 the text
                // already ends in 亿 when the 万 place is reached, so no 万 is added.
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
            // 零 is written before 分 only after a whole part: 10.05 gives 壹拾元零伍分, 0.05 just 伍分. It
            // is not written before 角, so 10.50 gives 壹拾元伍角整.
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
    // Stops once the point is gone, so zeros of the whole part survive: "1500.00" becomes "1500",
    // "12.50" becomes "12.5".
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
    // Ties go to the even neighbour: with two decimals 0.125 gives 0.12 and 0.375 gives 0.38.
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
    // A refused key is also cleared to the null character, so the caller's variable changes along
    // with the false result.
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
    // isDigit also accepts digits of other scripts, such as full-width ones; the bound of 127
    // keeps those out. Order and count are not checked, so "", "-" and "1-2" are acceptable here.
    for (QChar c : input)
        if (!numericChar(c) || c.unicode() > 127)
            return Invalid;
    Q_UNUSED(pos);
    return Acceptable;
}

void NumericFilterValidator::fixup(QString &input) const
{
    // Keeps the permitted characters in their order: "1,200元" becomes "1200".
    QString out;
    for (QChar c : input)
        if (numericChar(c) && c.unicode() <= 127)
            out += c;
    input = out;
}

void installNumericFilter(QLineEdit *edit)
{
    // The field is the validator's parent and deletes it, since setValidator does not take
    // ownership.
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
    // "inf" and "nan" parse as numbers, so finiteness is tested apart. Use the returned value only
    // when ok is true.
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
    // "yyyy-MM-dd", month and day also without their leading zero ("2025-1-5").
    const QStringList parts = t.split(QLatin1Char('-'));
    // Returns -1 for a wrong length or any character but 0 to 9, which shuts out signs and spaces
    // that toInt would accept.
    const auto digits = [](const QString &p, int min, int max) {
        if (p.size() < min || p.size() > max)
            return -1;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
        return p.toInt();
    };
    QDate d;
    if (parts.size() == 3) {
        const int y = digits(parts[0], 4, 4), m = digits(parts[1], 1, 2), day = digits(parts[2], 1, 2);
        if (y >= 0 && m >= 0 && day >= 0)
            d = QDate(y, m, day);
    }
    // The calendar check is QDate's own: "2025-2-30" has the right shape but gives an invalid date
    // and ok = false.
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
    // Also catches negative zero, which would otherwise be written "-0".
    if (v == 0)
        return QStringLiteral("0");
    // Fifteen digits hide binary noise: 0.1 + 0.2 is written "0.3". From 1e15 upwards the text
    // turns to exponent form.
    return QString::number(v, 'g', 15);
}

} // namespace tv
