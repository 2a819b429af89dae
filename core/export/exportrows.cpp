#include "core/export/exportrows.h"

namespace tv {

RowReader::RowReader(const QSqlDatabase &db, const QString &sql, const Params &params, qint64 maxRows,
                     int pageSize)
    : m_db(db), m_sql(sql), m_params(params), m_max(maxRows), m_pageSize(pageSize), m_paged(isPostgres(db))
{
    if (m_paged) {
        if (!m_db.transaction())
            throw DbError(QStringLiteral("数据库事务无法开始"));
        m_inTransaction = true;
        try {
            tv::exec(m_db, QStringLiteral("set transaction isolation level repeatable read, read only"));
            fetchPage();
        } catch (...) {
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
    qint64 n = m_pageSize;
    if (m_max >= 0)
        n = std::min<qint64>(n, m_max - m_read);
    m_query.reset();
    m_query.emplace(m_db, m_sql + QStringLiteral(" limit :tv_limit offset :tv_offset"), m_params);
    m_query->bind(QStringLiteral("tv_limit"), n);
    m_query->bind(QStringLiteral("tv_offset"), m_read);
    m_query->exec();
    m_fields = m_query->raw().record();
    m_inPage = 0;
}

bool RowReader::next()
{
    if (m_max >= 0 && m_read >= m_max)
        return false;
    if (m_query->next()) {
        ++m_read;
        ++m_inPage;
        return true;
    }
    if (!m_paged || m_inPage < m_pageSize)
        return false;
    fetchPage();
    if (!m_query->next())
        return false;
    ++m_read;
    ++m_inPage;
    return true;
}

} // namespace tv
