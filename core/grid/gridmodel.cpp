#include "core/grid/gridmodel.h"
#include "core/data/fieldtext.h"
#include "core/base/values.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>
#include <thread>
#include <algorithm>
#include <limits>

namespace tv {

namespace {
// The names an ORDER BY list sorts on, lower-cased, without table prefixes or directions.
QStringList orderFields(const QString &order)
{
    QStringList out;
    for (const QString &part : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString f = part.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
        f = f.section(QLatin1Char('.'), -1);
        out << f;
    }
    return out;
}

const QString kWrapAlias = QStringLiteral("tv_q");
} // namespace

bool isSqlIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}
GridModel::~GridModel() = default;

void GridModel::setSource(const QSqlDatabase &db, const QString &select, const QString &fromWhere,
                          const Params &params, const QString &key, const QString &order)
{
    m_db = db;
    m_select = select;
    m_fromWhere = fromWhere;
    m_params = params;
    m_key = key;
    m_order = order;
    m_active = true;
    m_template = QSqlRecord();
    m_overrides.clear();
    m_sort.clear();
}

void GridModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_explicit = columns;
    std::optional<Error> failure;
    if (m_active) {
        try {
            computeTotals(true);
        } catch (const Error &e) {
            failure = e;
        }
    }
    remapColumns();
    endResetModel();
    Q_EMIT totalsChanged();
    if (failure)
        reportFailure(*failure);
}

const QList<GridColumn> &GridModel::columns() const
{
    return m_effective;
}
bool GridModel::hasExplicitColumns() const
{
    return !m_explicit.isEmpty();
}

void GridModel::setWriteBack(const QString &table, const QString &keyColumn)
{
    m_writeTable = table;
    m_writeKey = keyColumn;
}

void GridModel::setRowColorRule(std::function<QColor(const QSqlRecord &)> rule)
{
    m_colorRule = std::move(rule);
    for (auto &p : m_pages)
        std::fill(p.colors.begin(), p.colors.end(), std::nullopt);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, columnCount() - 1)),
                           {Qt::ForegroundRole});
}

void GridModel::setPageSize(int rows)
{
    m_pageSize = std::max(16, rows);
}

void GridModel::setSortKeys(const QList<SortKey> &keys)
{
    QList<SortKey> valid;
    for (const SortKey &k : keys)
        if (isSqlIdentifier(k.field))
            valid << k;
    m_sort = valid;
    // Only the order changes: the count and the totals stay.
    if (!m_active) {
        reload();
        return;
    }
    beginResetModel();
    m_pages.clear();
    m_fetchFailed = false;
    m_lastError.clear();
    std::optional<Error> failure;
    try {
        page(0);
    } catch (const Error &e) {
        failure = e;
        m_count = 0;
    }
    endResetModel();
    if (failure)
        reportFailure(*failure);
}

QString GridModel::orderBy() const
{
    QString order;
    QStringList used;
    if (!m_sort.isEmpty()) {
        QStringList parts;
        for (const SortKey &k : m_sort) {
            parts << k.field +
                         (k.order == Qt::DescendingOrder ? QStringLiteral(" desc") : QStringLiteral(" asc"));
            used << k.field.toLower();
        }
        order = parts.join(QStringLiteral(", "));
    } else {
        order = m_order.trimmed();
        used = orderFields(order);
    }
    if (isSqlIdentifier(m_key) && !used.contains(m_key.toLower()))
        order += (order.isEmpty() ? QString() : QStringLiteral(", ")) + m_key;
    return order;
}

QString GridModel::statement(bool withOrder) const
{
    QString s = QStringLiteral("select ") + m_select + QLatin1Char(' ') + m_fromWhere;
    const QString order = withOrder ? orderBy() : QString();
    if (!order.isEmpty())
        s += QStringLiteral(" order by ") + order;
    return s;
}

void GridModel::clear()
{
    beginResetModel();
    m_active = false;
    m_pages.clear();
    m_fetchFailed = false;
    m_sums.clear();
    m_failedSums.clear();
    m_count = 0;
    m_template = QSqlRecord();
    m_overrides.clear();
    remapColumns();
    endResetModel();
    Q_EMIT totalsChanged();
}

void GridModel::computeTotals(bool withCount)
{
    m_sums.clear();
    m_failedSums.clear();
    if (!m_active)
        return;
    QStringList sumFields;
    for (const GridColumn &c : m_explicit)
        if (c.footerSum && isSqlIdentifier(c.field) && !sumFields.contains(c.field))
            sumFields << c.field;
    QString columns = QStringLiteral("count(*)");
    for (const QString &f : sumFields)
        columns += QStringLiteral(", coalesce(sum(%1),0)").arg(f);
    std::vector<double> totals;
    if (!parallelAggregate(columns, totals)) {
        Query q(m_db,
                QStringLiteral("select ") + columns + QStringLiteral(" from (") + statement(false) +
                    QStringLiteral(") ") + kWrapAlias,
                m_params);
        try {
            q.exec();
        } catch (const Error &) {
            // The caller reports it; the footer does not ask for these totals one by one.
            for (const QString &f : sumFields)
                m_failedSums.insert(f.toLower());
            throw;
        }
        if (!q.next())
            return;
        for (int i = 0; i <= sumFields.size(); ++i)
            totals.push_back(q.value(i).toDouble());
    }
    if (withCount)
        m_count = int(std::min<double>(totals[0], std::numeric_limits<int>::max()));
    for (int i = 0; i < sumFields.size(); ++i)
        m_sums.insert(sumFields[i].toLower(), totals[size_t(i) + 1]);
}

// On a large SQLite list the aggregate is split into ranges of the (integer) key, each summed
// on a connection of its own at the same time; SQLite runs one statement on one core. False
// (and nothing done) when the list does not qualify or a part fails.
bool GridModel::parallelAggregate(const QString &columns, std::vector<double> &totals) const
{
    constexpr qint64 kParallelFrom = 100000;
    const int parts = std::min(4, QThread::idealThreadCount());
    const QString file = m_db.databaseName();
    // Other connections would not see the rows of a transaction still open on this one.
    if (isPostgres(m_db) || parts < 2 || inTransaction(m_db) || !isSqlIdentifier(m_key) || file.isEmpty() ||
        file == QLatin1String(":memory:") || file.startsWith(QLatin1String("file:")))
        return false;
    const QString from = QStringLiteral(" from (") + statement(false) + QStringLiteral(") ") + kWrapAlias;
    bool okLo = false, okHi = false;
    qint64 lo = 0, hi = 0;
    try {
        const QVariant a = scalar(m_db, QStringLiteral("select min(%1)").arg(m_key) + from, m_params);
        const QVariant b = scalar(m_db, QStringLiteral("select max(%1)").arg(m_key) + from, m_params);
        if (a.isNull() || b.isNull() || !isNumericType(a.metaType().id()) ||
            !isNumericType(b.metaType().id()))
            return false;
        lo = a.toLongLong(&okLo);
        hi = b.toLongLong(&okHi);
    } catch (const Error &) {
        return false;
    }
    if (!okLo || !okHi || hi - lo < kParallelFrom)
        return false;
    const QString sql = QStringLiteral("select ") + columns + from +
                        QStringLiteral(" where %1.%2 >= :tv_lo and %1.%2 < :tv_hi").arg(kWrapAlias, m_key);
    const qint64 step = (hi - lo) / parts + 1;
    std::vector<std::vector<double>> results(static_cast<size_t>(parts));
    std::vector<char> failed(static_cast<size_t>(parts), 0); // one element per thread
    auto run = [&](const QSqlDatabase &db, int part) {
        Query q(db, sql, m_params);
        q.bind(QStringLiteral("tv_lo"), lo + step * part);
        q.bind(QStringLiteral("tv_hi"), lo + step * (part + 1));
        q.exec();
        if (q.next())
            for (int i = 0; i < q.raw().record().count(); ++i)
                results[size_t(part)].push_back(q.value(i).toDouble());
    };
    static QAtomicInt serial;
    const QString original = m_db.connectionName();
    std::vector<std::thread> workers;
    for (int part = 1; part < parts; ++part)
        workers.emplace_back([&, part] {
            const QString name = QStringLiteral("tv_total_%1").arg(serial.fetchAndAddRelaxed(1));
            {
                QSqlDatabase db = QSqlDatabase::cloneDatabase(original, name);
                if (db.open()) {
                    try {
                        run(db, part);
                    } catch (const Error &) {
                        failed[size_t(part)] = 1;
                    }
                    forgetStatements(db);
                    db.close();
                } else {
                    failed[size_t(part)] = 1;
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
    try {
        run(m_db, 0);
    } catch (const Error &) {
        failed[0] = 1;
    }
    for (std::thread &t : workers)
        t.join();
    for (int part = 0; part < parts; ++part)
        if (failed[size_t(part)] || results[size_t(part)].empty())
            return false;
    totals.assign(results[0].size(), 0.0);
    for (const auto &r : results)
        for (size_t i = 0; i < r.size() && i < totals.size(); ++i)
            totals[i] += r[i];
    return true;
}

void GridModel::reload()
{
    beginResetModel();
    m_pages.clear();
    m_fetchFailed = false;
    m_sums.clear();
    m_failedSums.clear();
    m_count = 0;
    m_lastError.clear();
    std::optional<Error> failure;
    if (m_active) {
        try {
            computeTotals(true);
            page(0); // the first rows, and the fields of the statement
        } catch (const Error &e) {
            failure = e;
            m_count = 0;
            m_pages.clear();
        }
    }
    remapColumns();
    endResetModel();
    Q_EMIT totalsChanged();
    // Reported once the model is whole again: the answer may show a dialog.
    if (failure)
        reportFailure(*failure);
}

void GridModel::reportFailure(const Error &e) const
{
    m_lastError = e.message();
    qWarning("grid: %s", qPrintable(e.message()));
    Q_EMIT queryFailed(e.message());
}

void GridModel::remapColumns()
{
    m_effective.clear();
    m_colField.clear();
    if (!m_explicit.isEmpty()) {
        m_effective = m_explicit;
    } else {
        for (int i = 0; i < m_template.count(); ++i) {
            GridColumn c;
            c.field = m_template.fieldName(i);
            c.caption = c.field;
            m_effective << c;
        }
    }
    for (const GridColumn &c : m_effective)
        m_colField << (c.field.isEmpty() ? -1 : m_template.indexOf(c.field));
}

const GridModel::Page *GridModel::page(int pageNo) const
{
    auto it = m_pages.find(pageNo);
    if (it != m_pages.end()) {
        it->lastUse = ++m_useClock;
        return &*it;
    }
    if (!m_active)
        return nullptr;
    Query q(m_db, statement(true) + QStringLiteral(" limit :tv_limit offset :tv_offset"), m_params);
    q.bind(QStringLiteral("tv_limit"), m_pageSize);
    q.bind(QStringLiteral("tv_offset"), qint64(pageNo) * m_pageSize);
    q.exec();
    const QSqlRecord rec = q.raw().record();
    if (m_template.isEmpty()) {
        auto *self = const_cast<GridModel *>(this);
        self->m_template = rec;
        self->remapColumns();
    }
    Page p;
    const int n = rec.count();
    const int keyIdx = m_template.indexOf(m_key);
    while (q.next()) {
        QList<QVariant> vals;
        vals.reserve(n);
        for (int i = 0; i < n; ++i)
            vals << q.value(i);
        if (!m_overrides.isEmpty() && keyIdx >= 0) {
            const auto ov = m_overrides.constFind(vals[keyIdx].toString());
            if (ov != m_overrides.constEnd())
                for (auto f = ov->constBegin(); f != ov->constEnd(); ++f) {
                    const int fi = m_template.indexOf(f.key());
                    if (fi >= 0 && fi < vals.size())
                        vals[fi] = f.value();
                }
        }
        p.rows.push_back(std::move(vals));
    }
    p.colors.resize(p.rows.size());
    p.lastUse = ++m_useClock;
    if (m_pages.size() >= m_maxPages) {
        auto oldest = m_pages.begin();
        for (auto i = m_pages.begin(); i != m_pages.end(); ++i)
            if (i->lastUse < oldest->lastUse)
                oldest = i;
        m_pages.erase(oldest);
    }
    return &*m_pages.insert(pageNo, std::move(p));
}

const QList<QVariant> *GridModel::rowValues(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int pageNo = row / m_pageSize;
    if (m_fetchFailed && !m_pages.contains(pageNo))
        return nullptr; // reported when the first fetch failed; asked again on the next reload
    try {
        const Page *p = page(pageNo);
        const size_t r = size_t(row % m_pageSize);
        if (!p || r >= p->rows.size())
            return nullptr;
        return &p->rows[r];
    } catch (const Error &e) {
        m_fetchFailed = true;
        reportFailure(e);
        return nullptr;
    }
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}
int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_effective.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_effective.size())
        return {};
    const int row = index.row();
    const GridColumn &col = m_effective[index.column()];
    const int fi = m_colField[index.column()];
    if (col.field.isEmpty()) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return row + 1;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::CheckStateRole:
    case Qt::TextAlignmentRole:
    case Qt::ForegroundRole:
        break;
    default:
        return {};
    }
    const QList<QVariant> *vals = rowValues(row);
    if (!vals)
        return {};
    if (role == Qt::ForegroundRole) {
        if (!m_colorRule)
            return {};
        const Page &p = m_pages[row / m_pageSize];
        auto &c = p.colors[size_t(row % m_pageSize)];
        if (!c)
            c = m_colorRule(record(row));
        return c->isValid() ? QVariant(*c) : QVariant();
    }
    const QVariant v = fi >= 0 && fi < vals->size()
                           ? normalizedValue(vals->at(fi), m_template.field(fi).metaType().id())
                           : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return col.checkBox ? QVariant() : QVariant(gridDisplayText(v, col.displayFormat));
    case Qt::EditRole:
        return v;
    case Qt::CheckStateRole:
        if (!col.checkBox)
            return {};
        return tv::toBool(v) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (col.checkBox)
            return int(Qt::AlignCenter);
        return int((isNumericType(v.metaType().id()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= m_effective.size())
        return {};
    const GridColumn &c = m_effective[section];
    if (role == Qt::DisplayRole) {
        QString text = c.caption;
        for (int i = 0; i < m_sort.size(); ++i)
            if (!c.field.isEmpty() && m_sort[i].field.compare(c.field, Qt::CaseInsensitive) == 0) {
                text += m_sort[i].order == Qt::DescendingOrder ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
                if (m_sort.size() > 1)
                    text += QString::number(i + 1);
            }
        return text;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn &c = m_effective[index.column()];
    if (!c.readOnly && !c.field.isEmpty())
        f |= c.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)))
        return false;
    const GridColumn &c = m_effective[index.column()];
    QVariant v;
    if (c.checkBox) {
        if (role != Qt::CheckStateRole)
            return false;
        v = value.toInt() == Qt::Checked;
    } else {
        if (role != Qt::EditRole)
            return false;
        const int fi = m_template.indexOf(c.field);
        const int type = fi >= 0 ? m_template.field(fi).metaType().id() : QMetaType::QString;
        const QString text = value.toString().trimmed();
        bool ok = true;
        if (value.metaType().id() != QMetaType::QString) {
            v = value;
        } else if (type == QMetaType::QDate) {
            v = parseDate(text, &ok);
        } else if (isNumericType(type)) {
            v = parseAmount(text, &ok);
        } else {
            v = value.toString();
        }
        if (!ok) {
            Q_EMIT writeFailed(QStringLiteral("“%1”的值不对：%2").arg(c.caption, text));
            return false;
        }
    }
    try {
        writeValue(index.row(), c.field, v);
        return true;
    } catch (const Error &e) {
        Q_EMIT writeFailed(e.message());
        return false;
    }
}

void GridModel::writeValue(int row, const QString &field, const QVariant &value)
{
    const QList<QVariant> *vals = rowValues(row);
    const int fi = m_template.indexOf(field);
    if (!vals || fi < 0)
        throw Error(QStringLiteral("没有这一行"));
    if (!m_writeTable.isEmpty()) {
        const QString keyCol = m_writeKey.isEmpty() ? m_key : m_writeKey;
        if (!isSqlIdentifier(m_writeTable) || !isSqlIdentifier(field) || !isSqlIdentifier(keyCol))
            throw Error(QStringLiteral("这一列不能修改"));
        int ki = m_template.indexOf(keyCol);
        if (ki < 0)
            ki = m_template.indexOf(m_key);
        if (ki < 0)
            throw Error(QStringLiteral("这一列不能修改"));
        exec(m_db, QStringLiteral("update %1 set %2 = :v where %3 = :k").arg(m_writeTable, field, keyCol),
             {{QStringLiteral("v"), value}, {QStringLiteral("k"), vals->at(ki)}});
    } else {
        const QString k = keyText(*vals);
        if (!k.isEmpty())
            m_overrides[k][field] = value;
    }
    // The page may have been evicted while writing; fetch it again when so.
    auto it = m_pages.find(row / m_pageSize);
    if (it != m_pages.end() && size_t(row % m_pageSize) < it->rows.size()) {
        it->rows[size_t(row % m_pageSize)][fi] = value;
        it->colors[size_t(row % m_pageSize)].reset();
    }
    if (isFooterField(field)) {
        std::optional<Error> failure;
        try {
            computeTotals(false); // the rows stay as they are until the list is refreshed
        } catch (const Error &e) {
            failure = e;
        }
        Q_EMIT totalsChanged();
        if (failure)
            reportFailure(*failure);
    }
    Q_EMIT dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    Q_EMIT valueWritten(row, field, value);
}

QString GridModel::keyText(const QList<QVariant> &values) const
{
    const int ki = m_template.indexOf(m_key);
    return ki >= 0 && ki < values.size() ? values[ki].toString() : QString();
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_effective.size() || m_effective[column].field.isEmpty())
        return;
    setSortKeys({SortKey{m_effective[column].field, order}});
}

QSqlRecord GridModel::record(int row) const
{
    QSqlRecord r = m_template;
    const QList<QVariant> *vals = rowValues(row);
    if (!vals) {
        r.clearValues();
        return r;
    }
    for (int i = 0; i < r.count() && i < vals->size(); ++i)
        r.setValue(i, vals->at(i));
    return r;
}

QVariant GridModel::value(int row, const QString &field) const
{
    const QList<QVariant> *vals = rowValues(row);
    const int fi = m_template.indexOf(field);
    if (!vals || fi < 0 || fi >= vals->size())
        return {};
    return vals->at(fi);
}

int GridModel::columnOfField(const QString &field) const
{
    for (int i = 0; i < m_effective.size(); ++i)
        if (!m_effective[i].field.isEmpty() && m_effective[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool GridModel::isFooterField(const QString &field) const
{
    for (const GridColumn &c : m_explicit)
        if (c.footerSum && c.field.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

double GridModel::sum(const QString &field) const
{
    const QString k = field.toLower();
    const auto it = m_sums.constFind(k);
    if (it != m_sums.constEnd())
        return *it;
    if (!m_active || !isSqlIdentifier(field) || m_failedSums.contains(k))
        return 0;
    try {
        const double s = scalar(m_db,
                                QStringLiteral("select coalesce(sum(%1),0) from (").arg(field) +
                                    statement(false) + QStringLiteral(") ") + kWrapAlias,
                                m_params)
                             .toDouble();
        m_sums.insert(k, s);
        return s;
    } catch (const Error &e) {
        m_failedSums.insert(k);
        reportFailure(e);
        return 0;
    }
}

bool GridModel::sumFailed(const QString &field) const
{
    return m_failedSums.contains(field.toLower());
}

int GridModel::scanRows(const std::function<bool(const QList<QVariant> &)> &match, int from, int to) const
{
    for (int r = std::max(0, from); r < std::min(to, m_count); ++r) {
        const QList<QVariant> *vals = rowValues(r);
        if (vals && match(*vals))
            return r;
    }
    return -1;
}

// The first row number (0-based) of the list in its current order whose row meets
// `condition` (over the columns of the statement, prefixed "tv_w."), optionally after a row.
int GridModel::windowRow(const QString &condition, const Params &extra, bool firstAfter, int afterRow) const
{
    QString sql =
        QStringLiteral("select tv_rn from (select row_number() over (order by %1) as tv_rn, %2.* from (")
            .arg(orderBy(), kWrapAlias) +
        statement(false) + QStringLiteral(") ") + kWrapAlias + QStringLiteral(") tv_w where (") + condition +
        QLatin1Char(')');
    if (firstAfter)
        sql += QStringLiteral(" and tv_rn > :tv_after");
    sql += QStringLiteral(" order by tv_rn limit 1");
    Query q(m_db, sql, m_params);
    q.bind(extra);
    if (firstAfter)
        q.bind(QStringLiteral("tv_after"), afterRow + 1);
    q.exec();
    return q.next() ? int(q.value(0).toLongLong()) - 1 : -1;
}

int GridModel::rowOfKey(const QVariant &key) const
{
    if (!m_active || !key.isValid())
        return -1;
    const int ki = m_template.indexOf(m_key);
    if (ki < 0)
        return -1;
    const QString wanted = key.toString();
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        for (size_t r = 0; r < it->rows.size(); ++r)
            if (it->rows[r].value(ki).toString() == wanted)
                return it.key() * m_pageSize + int(r);
    if (isSqlIdentifier(m_key)) {
        try {
            // Listed in key order: the rows before it are those with a smaller key.
            if (orderBy().compare(m_key, Qt::CaseInsensitive) == 0) {
                const QString from =
                    QStringLiteral(" from (") + statement(false) + QStringLiteral(") ") + kWrapAlias;
                const Params k{{QStringLiteral("tv_key"), key}};
                if (!scalar(m_db,
                            QStringLiteral("select 1") + from +
                                QStringLiteral(" where %1 = :tv_key").arg(m_key),
                            m_params + k)
                         .isValid())
                    return -1;
                return scalar(m_db,
                              QStringLiteral("select count(*)") + from +
                                  QStringLiteral(" where %1 < :tv_key").arg(m_key),
                              m_params + k)
                    .toInt();
            }
            return windowRow(QStringLiteral("tv_w.%1 = :tv_key").arg(m_key),
                             {{QStringLiteral("tv_key"), key}}, false, 0);
        } catch (const Error &) {
            // The order names something the wrapped statement does not show: read the rows.
        }
    }
    return scanRows([&](const QList<QVariant> &v) { return v.value(ki).toString() == wanted; }, 0, m_count);
}

int GridModel::findRow(const QString &text, const QString &field, int afterRow) const
{
    if (!m_active || text.isEmpty() || m_count == 0)
        return -1;
    QStringList fields;
    for (const GridColumn &c : m_effective)
        if (!c.field.isEmpty() && c.visible &&
            (field.isEmpty() || c.field.compare(field, Qt::CaseInsensitive) == 0))
            fields << c.field;
    if (fields.isEmpty())
        return -1;
    bool plain = true;
    QStringList conds;
    for (const QString &f : fields) {
        plain = plain && isSqlIdentifier(f);
        conds << dialect::like(QStringLiteral("cast(tv_w.%1 as text)").arg(f), QStringLiteral("tv_find"));
    }
    if (plain) {
        try {
            const Params p{{QStringLiteral("tv_find"), dialect::containsPattern(text)}};
            const QString cond = conds.join(QStringLiteral(" or "));
            int r = windowRow(cond, p, true, afterRow);
            if (r < 0)
                r = windowRow(cond, p, false, 0);
            return r;
        } catch (const Error &) {
            // Fall back to reading the rows.
        }
    }
    QList<int> idx;
    QList<QString> fmts;
    for (const GridColumn &c : m_effective)
        if (fields.contains(c.field)) {
            idx << m_template.indexOf(c.field);
            fmts << c.displayFormat;
        }
    auto match = [&](const QList<QVariant> &v) {
        for (int i = 0; i < idx.size(); ++i)
            if (idx[i] >= 0 && gridDisplayText(v.value(idx[i]), fmts[i]).contains(text, Qt::CaseInsensitive))
                return true;
        return false;
    };
    int r = scanRows(match, afterRow + 1, m_count);
    if (r < 0)
        r = scanRows(match, 0, afterRow + 1);
    return r;
}

} // namespace tv
