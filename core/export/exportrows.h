#pragma once
// Reading every row of a list for an export, on the export's own connection: SQLite streams
// one statement; PostgreSQL (whose driver reads a whole result at once) reads pages of rows
// inside one read-only REPEATABLE READ transaction, so the pages form one consistent list.
// Each page continues after the keys of the last row read, so every page costs the same.
#include "core/data/db.h"
#include "core/data/keyset.h"

#include <QSqlRecord>
#include <memory>
#include <optional>

namespace tv {

class RowReader {
public:
    // `sql` must carry an ORDER BY that ends on a unique key; `maxRows` < 0 reads every row.
    // `keyed`, when it has keys, is the same list without its order: pages are read by key,
    // and with `fields` (columns of the statement, the keys among them) only those columns.
    RowReader(const QSqlDatabase &db, const QString &sql, const Params &params, qint64 maxRows = -1,
              int pageSize = 16384, const keyset::List &keyed = {}, const QStringList &fields = {});
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    bool next(); // throws tv::DbError
    const QSqlRecord &fields() const { return m_fields; }
    QVariant value(int i) const { return m_query->value(i); }
    qint64 rowsRead() const { return m_read; }

private:
    void fetchPage();
    QSqlDatabase m_db;
    QString m_sql;
    Params m_params;
    qint64 m_max;
    int m_pageSize;
    bool m_paged;
    bool m_inTransaction = false;
    qint64 m_read = 0;
    qint64 m_inPage = 0;
    keyset::List m_keyed;
    QString m_select = QStringLiteral("tv_q.*"); // the columns read by key
    QList<int> m_keyIndexes;    // the fields of the keys in the rows read
    QList<QVariant> m_lastKeys; // the key values of the last row read
    std::optional<Query> m_query;
    QSqlRecord m_fields;
};

struct ExportSource;
// The columns of an export as indexes into the fields the reader returns; -1 for the row
// number column and for a field the statement does not have.
QList<int> exportFieldIndexes(const RowReader &reader, const ExportSource &src);

} // namespace tv
