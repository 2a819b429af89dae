/*
 * Feeds the export writers one row at a time from either a single running statement or a series of
 * pages. The constructor already runs the first query, so fields() is filled before next() is
 * called. In paged mode next() counts the rows of the current page and calls fetchPage() when it
 * is used up; fetchPage() continues from the saved keys, or from the row count when there are
 * none. The destructor ends the transaction that the constructor opened.
 */
#include "core/export/exportrows.h"

namespace tv {

RowReader::RowReader(const QSqlDatabase &db, const QString &sql, const Params &params, qint64 maxRows,
                     int pageSize, const keyset::List &keyed, const QStringList &fields)
    : m_db(db), m_sql(sql), m_params(params), m_max(maxRows), m_pageSize(pageSize), m_paged(isPostgres(db)),
      m_keyed(keyed)
{
    // The keyed form describes the same statement, else it is not used.
    if (!m_keyed.sql.isEmpty() && !m_sql.startsWith(m_keyed.sql))
        m_keyed = {};
    // Without keys or a field list m_select keeps its default of all columns. The names are
    // inserted unquoted, as in "tv_q.id, tv_q.name".
    if (!m_keyed.keys.isEmpty() && !fields.isEmpty()) {
        QStringList cols;
        for (const QString &f : fields)
            cols << QStringLiteral("tv_q.") + f;
        m_select = cols.join(QStringLiteral(", "));
        if (!m_paged) {
            // One statement in the list's order, reading the columns asked for.
            m_sql = QStringLiteral("select ") + m_select + QStringLiteral(" from (") + m_keyed.sql +
                    QStringLiteral(") tv_q order by ") + keyset::orderBy(m_keyed.keys, QStringLiteral("tv_q."));
        }
    }
    if (m_paged) {
        if (!m_db.transaction())
            throw DbError(QStringLiteral("数据库事务无法开始"));
        m_inTransaction = true;
        try {
            // PostgreSQL accepts this only before the transaction's first query, so it precedes
            // fetchPage().
            tv::exec(m_db, QStringLiteral("set transaction isolation level repeatable read, read only"));
            fetchPage();
        } catch (...) {
            // The query is released before the rollback, so no statement is still open on the
            // connection.
            m_query.reset();
            m_db.rollback(); // the destructor does not run when the constructor throws
            throw;
        }
    } else {
        QString s = m_sql;
        if (m_max >= 0)
            s += QStringLiteral(" limit :tv_limit");
        m_query.emplace(m_db, s, m_params);
        if (m_max >= 0)
            m_query->bind(QStringLiteral("tv_limit"), m_max);
        m_query->exec();
        m_fields = m_query->raw().record();
    }
}

RowReader::~RowReader()
{
    m_query.reset();
    if (m_inTransaction)
        m_db.commit();
}

void RowReader::fetchPage()
{
    // The last page is shortened to the limit: with a maximum of 20000 and pages of 16384, the
    // second asks for 3616.
    qint64 n = m_pageSize;
    if (m_max >= 0)
        n = std::min<qint64>(n, m_max - m_read);
    m_query.reset();
    if (!m_keyed.keys.isEmpty()) {
        const QString alias = QStringLiteral("tv_q.");
        QString sql = QStringLiteral("select ") + m_select + QStringLiteral(" from (") + m_keyed.sql +
                      QStringLiteral(") tv_q");
        QList<keyset::Piece> pieces;
        // Empty only for the first page, which therefore has no where clause.
        if (!m_lastKeys.isEmpty())
            pieces = keyset::after(engineOf(m_db), m_keyed.keys, m_lastKeys, false, false, alias);
        if (!pieces.isEmpty())
            sql += QStringLiteral(" where ") + pieces[0].condition;
        sql += QStringLiteral(" order by ") + keyset::orderBy(m_keyed.keys, alias) +
               QStringLiteral(" limit :tv_limit");
        m_query.emplace(m_db, sql, m_params);
        if (!pieces.isEmpty())
            m_query->bind(pieces[0].params);
        m_query->bind(QStringLiteral("tv_limit"), n);
    } else {
        // Without keys the page starts at the number of rows already read: 0, 16384, 32768.
        m_query.emplace(m_db, m_sql + QStringLiteral(" limit :tv_limit offset :tv_offset"), m_params);
        m_query->bind(QStringLiteral("tv_limit"), n);
        m_query->bind(QStringLiteral("tv_offset"), m_read);
    }
    m_query->exec();
    m_fields = m_query->raw().record();
    // Looked up once; later pages select the same columns. A missing key column throws while the
    // constructor runs, which rolls back.
    if (!m_keyed.keys.isEmpty() && m_keyIndexes.isEmpty()) {
        for (const keyset::Key &k : m_keyed.keys) {
            const int i = m_fields.indexOf(k.field);
            if (i < 0)
                throw DbError(QStringLiteral("导出的列表没有排序列 %1").arg(k.field));
            m_keyIndexes << i;
        }
    }
    m_inPage = 0;
}

bool RowReader::next()
{
    if (m_max >= 0 && m_read >= m_max)
        return false;
    if (!m_query->next()) {
        // A page that came back short was the last: 40000 rows arrive as 16384, 16384 and 7232,
        // with no fourth query. A total of exactly 32768 costs one empty page.
        if (!m_paged || m_inPage < m_pageSize)
            return false;
        fetchPage();
        if (!m_query->next())
            return false;
    }
    ++m_read;
    ++m_inPage;
    // Saved with every row because fetchPage() drops the old result before it needs them.
    if (m_paged && !m_keyIndexes.isEmpty()) {
        m_lastKeys.clear();
        for (int i : m_keyIndexes)
            m_lastKeys << m_query->value(i);
    }
    return true;
}

} // namespace tv
