#include "core/data/insertrows.h"

#include <QHash>
#include <QRegularExpression>

namespace tv {

int insertRows(const QSqlDatabase &db, const QString &head, const QString &row, const QList<Params> &rows)
{
    static const QRegularExpression placeholder(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    // Binding a statement's parameters costs time growing with the square of their number.
    constexpr int kMostRows = 16;
    constexpr int kMostParams = 999;
    // Every place of a parameter gets a name of its own (a name used twice makes the SQLite
    // driver look each one up by name).
    QStringList places;
    for (auto it = placeholder.globalMatch(row); it.hasNext();)
        places << it.next().captured(1);
    const qsizetype perRow = std::max<qsizetype>(1, places.size());
    int most = 1;
    while (most < kMostRows && 2 * most * perRow <= kMostParams)
        most *= 2;
    int written = 0;
    for (qsizetype done = 0; done < rows.size();) {
        // Whole powers of two: the last rows go in smaller statements of the same few texts.
        int n = most;
        while (n > rows.size() - done)
            n /= 2;
        // The texts, and the names of their parameters row by row, are made once per thread.
        struct Text {
            QString sql;
            QList<QStringList> names; // of row i, place by place
        };
        thread_local QHash<QString, Text> texts;
        Text &text = texts[head + row + QChar(0x1f) + QString::number(n)];
        QString &sql = text.sql;
        if (sql.isEmpty()) {
            text.names.resize(n);
            sql = head;
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    sql += QLatin1Char(',');
                int place = 0;
                QString values = row;
                qsizetype at = 0;
                for (auto it = placeholder.globalMatch(row); it.hasNext();) {
                    const auto m = it.next();
                    const QString name = QStringLiteral(":p%1_%2").arg(i).arg(place++);
                    text.names[i] << name;
                    values.replace(m.capturedStart() + at, m.capturedLength(), name);
                    at += name.size() - m.capturedLength();
                }
                sql += values;
            }
        }
        Params bound;
        bound.reserve(n * places.size());
        for (int i = 0; i < n; ++i) {
            QHash<QString, QVariant> value;
            for (const Param &p : rows[done + i])
                value.insert(p.first.startsWith(QLatin1Char(':')) ? p.first.mid(1) : p.first, p.second);
            for (int place = 0; place < places.size(); ++place) {
                const auto v = value.constFind(places[place]);
                if (v == value.cend())
                    throw Error(QStringLiteral("语句参数%1没有值").arg(places[place]));
                bound.append({text.names[i][place], *v});
            }
        }
        Query q(db, sql, bound);
        q.exec();
        written += q.numRowsAffected();
        done += n;
    }
    return written;
}

} // namespace tv
