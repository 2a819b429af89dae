#include "core/grid/pagereader.h"
#include "core/grid/rowplacer.h"

#include <QDebug>
#include <QSqlRecord>
#include <algorithm>

namespace tv {

namespace {
const QString &kWrapAlias = ListStatement::alias();

// Every row left in `q`, each as its values.
void appendRows(Query &q, std::vector<PageReader::Row> &out)
{
    const int n = q.raw().record().count();
    while (q.next()) {
        PageReader::Row vals;
        vals.reserve(n);
        for (int i = 0; i < n; ++i)
            vals << q.value(i);
        out.push_back(std::move(vals));
    }
}
} // namespace

PlanForValues::PlanForValues(const QSqlDatabase &db, bool on) : m_db(db), m_on(on)
{
    if (m_on)
        exec(m_db, QStringLiteral("set plan_cache_mode = force_custom_plan"));
}

PlanForValues::~PlanForValues()
{
    if (!m_on)
        return;
    try {
        exec(m_db, QStringLiteral("reset plan_cache_mode"));
    } catch (const Error &e) {
        // a connection interrupted while reading: it is not used again
        qWarning("plan cache mode not reset: %s", qPrintable(e.message()));
    }
}

PageReader::PageReader(ListStatement list) : m_list(std::move(list)) {}

QString PageReader::keyColumns() const
{
    QStringList cols;
    for (const keyset::Key &k : m_keys)
        cols << kWrapAlias + QLatin1Char('.') + k.field;
    return cols.join(QStringLiteral(", "));
}

PageReader::Row PageReader::keysOf(const Row &values, const QSqlRecord &fields) const
{
    Row keys;
    for (const keyset::Key &k : m_keys)
        keys << values.value(fields.indexOf(k.field));
    return keys;
}

QList<keyset::Piece> PageReader::statements(const Row *anchor, bool backward, bool inclusive, bool narrow,
                                            const QString &extraCondition) const
{
    const QList<keyset::Key> keys = backward ? keyset::reversed(m_keys) : m_keys;
    QList<keyset::Piece> pieces;
    if (anchor)
        pieces = keyset::after(engineOf(m_list.db), keys, *anchor, inclusive, true, kWrapAlias + QLatin1Char('.'));
    else
        pieces << keyset::Piece{};
    const QString from = m_list.wrapped();
    const QString order = QStringLiteral(" order by ") + keyset::orderBy(keys, kWrapAlias + QLatin1Char('.'));
    for (keyset::Piece &piece : pieces) {
        QStringList conds;
        if (!piece.condition.isEmpty())
            conds << piece.condition;
        if (!extraCondition.isEmpty())
            conds << QLatin1Char('(') + extraCondition + QLatin1Char(')');
        QString sql =
            QStringLiteral("select ") + (narrow ? keyColumns() : kWrapAlias + QStringLiteral(".*")) + from;
        if (!conds.isEmpty())
            sql += QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
        piece.condition = sql + order + QStringLiteral(" limit :tv_limit");
    }
    return pieces;
}

std::vector<PageReader::Row> PageReader::readByKey(const Row *anchor, bool backward, bool inclusive, qint64 limit,
                                                   bool narrow, const QString &extraCondition, const Params &extra,
                                                   const QSqlDatabase *on) const
{
    std::vector<Row> out;
    if (limit <= 0)
        return out;
    // The list's pages are read by the same statements with other values again and again. On
    // PostgreSQL each is planned for its values: the plan it keeps for any values after a few
    // runs sorted the whole date range of a screen for every page (the rent screen at
    // 2,000,000 lines: 49 ms a page against 4 ms). A find plans its own reads so already.
    const PlanForValues planned(m_list.db, !on && isPostgres(m_list.db));
    for (const keyset::Piece &piece : statements(anchor, backward, inclusive, narrow, extraCondition)) {
        Query q(on ? *on : m_list.db, withLimit(piece.condition, limit - qint64(out.size())), m_list.params);
        q.bind(piece.params);
        q.bind(extra);
        q.exec();
        appendRows(q, out);
        if (qint64(out.size()) >= limit)
            break;
    }
    return out;
}

std::vector<PageReader::Row> PageReader::readRange(qint64 s, qint64 e, qint64 end, KnownPlaces &known,
                                                   bool *provisional) const
{
    if (provisional)
        *provisional = false;
    if (e <= s)
        return {};
    // Candidates: the start (-1), the end and the rows whose keys are known.
    qint64 best = -1, bestCost = s;
    auto consider = [&](qint64 p) {
        const qint64 cost = p < s ? s - 1 - p : (p >= e ? p - e : 0);
        if (cost < bestCost) {
            best = p;
            bestCost = cost;
        }
    };
    if (end >= 0) // the end of a list still being counted is not known
        consider(end);
    const auto [atOrAfter, before] = known.around(int(s));
    if (atOrAfter >= 0)
        consider(atOrAfter);
    if (before >= 0)
        consider(before);
    const bool fromStart = best == -1, fromEnd = end >= 0 && best == end;
    const Row *anchor = fromStart || fromEnd ? nullptr : known.at(int(best));
    // Rows read from a provisional place are provisional too.
    const bool fromProvisional = anchor && known.isProvisional(int(best));
    if (provisional)
        *provisional = fromProvisional;
    auto noteBoundaries = [&](const std::vector<Row> &keys, qint64 firstRow, int step) {
        for (size_t i = 0; i < keys.size(); ++i) {
            const qint64 r = firstRow + qint64(i) * step;
            if (r % m_pageSize == 0 || r % m_pageSize == m_pageSize - 1)
                known.note(int(r), keys[i], fromProvisional);
        }
    };
    // The rows between the place read from and the range are read as their keys only, a
    // bounded number at a time, keeping the page boundaries and the last: a row far from any
    // known place takes no more memory than one near. False when the list ends first.
    Row last;
    auto skip = [&](bool backward) {
        const qint64 mostAtOnce = 8 * qint64(m_pageSize);
        const int step = backward ? -1 : 1;
        qint64 row = best + step;
        for (qint64 left = bestCost; left > 0;) {
            const qint64 n = std::min(left, mostAtOnce);
            const std::vector<Row> keys = readByKey(anchor, backward, false, n, true);
            if (qint64(keys.size()) < n)
                return false;
            noteBoundaries(keys, row, step);
            last = keys.back();
            anchor = &last;
            row += n * step;
            left -= n;
        }
        return true;
    };
    if (best < s) { // forward from the row before the range (or from the start)
        if (!skip(false))
            return {};
        return readByKey(anchor, false, false, e - s, false);
    }
    if (best >= e) { // backward from the row after the range (or from the end)
        if (!skip(true))
            return {};
        std::vector<Row> rows = readByKey(anchor, true, false, e - s, false);
        std::reverse(rows.begin(), rows.end());
        return rows;
    }
    // The range holds the known row: the rows before it backwards, then it and those after.
    const Row at = *anchor; // noted places may go while the range is read
    std::vector<Row> rows = readByKey(&at, true, false, best - s, false);
    std::reverse(rows.begin(), rows.end());
    std::vector<Row> rest = readByKey(&at, false, true, e - best, false);
    rows.insert(rows.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return rows;
}

std::vector<PageReader::Row> PageReader::readByPosition(const QString &orderBy, qint64 offset, int limit,
                                                        QSqlRecord *fields) const
{
    Query q(m_list.db,
            m_list.text() + (orderBy.isEmpty() ? QString() : QStringLiteral(" order by ") + orderBy) +
                QStringLiteral(" limit %1").arg(limit) +
                (offset > 0 ? QStringLiteral(" offset %1").arg(offset) : QString()),
            m_list.params);
    q.exec();
    if (fields)
        *fields = q.raw().record();
    std::vector<Row> rows;
    appendRows(q, rows);
    return rows;
}

std::optional<PageReader::Row> PageReader::keysOfKey(const QVariant &key) const
{
    Query q(m_list.db,
            QStringLiteral("select ") + keyColumns() + m_list.wrapped() +
                QStringLiteral(" where %1.%2 = :tv_key").arg(kWrapAlias, m_list.key),
            m_list.params);
    q.bind(QStringLiteral("tv_key"), key);
    q.exec();
    if (!q.next())
        return std::nullopt;
    Row keys;
    for (int i = 0; i < m_keys.size(); ++i)
        keys << q.value(i);
    return keys;
}

QStringList PageReader::plan(const Row &keys) const
{
    QStringList plan;
    if (!byKey() || isPostgres(m_list.db))
        return plan;
    for (const keyset::Piece &piece : statements(&keys, false, false, false, QString())) {
        Query q(m_list.db, QStringLiteral("explain query plan ") + withLimit(piece.condition, m_pageSize),
                m_list.params);
        q.bind(piece.params);
        q.exec();
        while (q.next())
            plan << q.value(q.raw().record().count() - 1).toString();
    }
    return plan;
}

const PageReader::Page *PageReader::cached(int pageNo) const
{
    auto it = m_pages.find(pageNo);
    if (it == m_pages.end())
        return nullptr;
    it->lastUse = ++m_useClock;
    return &*it;
}

PageReader::Page *PageReader::find(int pageNo)
{
    auto it = m_pages.find(pageNo);
    return it == m_pages.end() ? nullptr : &*it;
}

const PageReader::Page &PageReader::keep(int pageNo, Page page, int *dropped) const
{
    if (dropped)
        *dropped = -1;
    page.colors.resize(page.rows.size());
    page.lastUse = ++m_useClock;
    if (m_pages.size() >= m_maxPages) {
        auto oldest = m_pages.begin();
        for (auto i = m_pages.begin(); i != m_pages.end(); ++i)
            if (i->lastUse < oldest->lastUse)
                oldest = i;
        if (dropped)
            *dropped = oldest.key();
        m_pages.erase(oldest);
    }
    return *m_pages.insert(pageNo, std::move(page));
}

void PageReader::dropAllButFirst()
{
    for (auto it = m_pages.begin(); it != m_pages.end();)
        it = it.key() == 0 ? std::next(it) : m_pages.erase(it);
}

int PageReader::findKept(int field, const QString &key) const
{
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        for (size_t r = 0; r < it->rows.size(); ++r)
            if (it->rows[r].value(field).toString() == key)
                return it.key() * m_pageSize + int(r);
    return -1;
}

void PageReader::clearColors()
{
    for (auto &p : m_pages)
        std::fill(p.colors.begin(), p.colors.end(), std::nullopt);
}

} // namespace tv
