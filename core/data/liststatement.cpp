/*
 * Checks names and rewrites SQL text for list statements; nothing here runs a statement. Both
 * rewriters return new text: one swaps the limit placeholder by plain text replacement, the other
 * walks the statement character by character and asks the connection's driver for each literal.
 */
#include "core/data/liststatement.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>

namespace tv {

bool isSqlIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

const QString &ListStatement::alias()
{
    static const QString a = QStringLiteral("tv_q");
    return a;
}

QString withLimit(QString sql, qint64 limit)
{
    // The match is exact, leading space included: with 50 the text gets " limit 50", and a
    // statement without that placeholder comes back unchanged.
    return sql.replace(QStringLiteral(" limit :tv_limit"), QStringLiteral(" limit %1").arg(limit));
}

QString withLiterals(const QSqlDatabase &db, const QString &sql, const Params &params)
{
    QHash<QString, QVariant> values;
    for (const Param &p : params)
        values.insert(p.first.startsWith(QLatin1Char(':')) ? p.first.mid(1) : p.first, p.second);
    auto literal = [&](const QString &name) {
        const auto it = values.constFind(name);
        if (it == values.constEnd())
            throw Error(QStringLiteral("parameter %1 has no value").arg(name));
        const QVariant v = bindable(*it);
        QSqlField f(QString(), v.metaType());
        f.setValue(v);
        return db.driver()->formatValue(f);
    };
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    QString out;
    out.reserve(sql.size() + 64);
    QChar quote; // inside a quoted literal or identifier
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            // A doubled quote needs no case of its own: in 'it''s' the second quote closes and the
            // third reopens at once.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
            continue;
        }
        // In "a::text" the first colon sees one after it and the second one before it, so "text"
        // is not taken for a parameter.
        const bool cast = (i > 0 && sql[i - 1] == QLatin1Char(':')) ||
                          (i + 1 < sql.size() && sql[i + 1] == QLatin1Char(':'));
        if (c == QLatin1Char(':') && !cast && i + 1 < sql.size() &&
            (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            qsizetype e = i + 1;
            while (e < sql.size() && isNameChar(sql[e]))
                ++e;
            out += literal(sql.mid(i + 1, e - i - 1));
            // The loop's own ++i then lands on the character after the name.
            i = e - 1;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace tv
