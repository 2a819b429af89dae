#include "core/data/insertrows.h"

#include <QRegularExpression>
#include <QSet>

namespace tv {

int insertRows(const QSqlDatabase &db, const QString &head, const QString &row, const QList<Params> &rows)
{
    static const QRegularExpression placeholder(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    // Binding a statement's parameters costs time growing with the square of their number.
    constexpr int kMostRows = 32;
    constexpr int kMostParams = 999;
    QSet<QString> names;
    qsizetype perRow = 0;
    for (auto it = placeholder.globalMatch(row); it.hasNext(); ++perRow)
        names.insert(it.next().captured(1));
    perRow = std::max<qsizetype>(1, perRow);
    int most = 1;
    while (most < kMostRows && 2 * most * perRow <= kMostParams)
        most *= 2;
    int written = 0;
    for (qsizetype done = 0; done < rows.size();) {
        // Whole powers of two: the last rows go in smaller statements of the same few texts.
        int n = most;
        while (n > rows.size() - done)
            n /= 2;
        QString sql = head;
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                sql += QLatin1Char(',');
            sql += QString(row).replace(placeholder, QStringLiteral(":\\1_%1").arg(i));
        }
        Query q(db, sql);
        for (int i = 0; i < n; ++i) {
            const QString suffix = QLatin1Char('_') + QString::number(i);
            for (const Param &p : rows[done + i]) {
                const QString name = p.first.startsWith(QLatin1Char(':')) ? p.first.mid(1) : p.first;
                if (names.contains(name))
                    q.bind(name + suffix, p.second);
            }
        }
        q.exec();
        written += q.numRowsAffected();
        done += n;
    }
    return written;
}

} // namespace tv
