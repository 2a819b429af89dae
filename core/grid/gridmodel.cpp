/*
 * Serves a database list to a view page by page, without holding every row. setSource stores the
 * statement and reload then counts it and reads the first page; later rows come in as rowValues
 * asks page for them. A page is read in a known sorted order, by position or by key, and m_places
 * remembers the key values at page edges so that reading can continue from a nearby row. Edits go
 * to the database or, without a write table, into m_overrides, which is laid over each page read.
 * Errors inside a model reset are held back and reported after it has ended.
 */
#include "core/grid/gridmodel.h"
#include "core/base/values.h"
#include "core/data/fieldtext.h"
#include "core/grid/listtotals.h"
#include "core/grid/sortplanner.h"

#include <QSqlField>
#include <algorithm>
#include <limits>
#include <utility>

namespace tv {

namespace {
// The names an ORDER BY list sorts on, lower-cased, without table prefixes or directions.
QStringList orderFields(const QString &order)
{
    // "a.Name desc, b.code" gives "name" and "code", the form in which orderBy looks for the row
    // key.
    QStringList out;
    for (const QString &part : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString f = part.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
        // Takes what follows the last dot; a name without a dot stays whole.
        f = f.section(QLatin1Char('.'), -1);
        out << f;
    }
    return out;
}

} // namespace


GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}
GridModel::~GridModel()
{
    // The background jobs go first, while the members of the model still exist.
    dropTotalsJob();
    dropSortPageJob();
}

// Only stores the list and forgets what belonged to the former one; the rows and the count come
// with the next reload.
void GridModel::setSource(const ListStatement &source, const QString &order)
{
    dropTotalsJob();
    // The same list asked for again (a screen's query run after an edit) keeps its last count
    // as a guide to places until the new count is in.
    const ListStatement &was = list();
    // Compared before m_order and the reader are overwritten below. A difference in the
    // connection, statement, parameters, key or order makes the old count useless as a guide.
    const bool same = m_active && was.db.connectionName() == source.db.connectionName() &&
                      was.select == source.select && was.fromWhere == source.fromWhere &&
                      was.params == source.params && was.key == source.key && m_order == order;
    if (!same)
        m_lastCount = -1;
    // Carried over by hand, because the new reader starts with its own page size.
    const int pageSize = m_reader.pageSize();
    m_reader = PageReader(source);
    m_reader.setPageSize(pageSize);
    m_order = order;
    m_active = true;
    // An empty template makes the next page read learn the fields of the new statement.
    m_template = QSqlRecord();
    m_overrides.clear();
    m_sort.clear();
    m_ordered = false;
    m_sorted.clear();
    dropPages();
}

// Forgets rows, places and keys together: a place is a set of key values under one order and means
// nothing under another. Clearing m_keysResolved makes keysetReady work the keys out again.
void GridModel::dropPages()
{
    dropSortPageJob();
    m_reader.dropAll();
    m_places.clear();
    dropPlaceJob();
    m_reader.setKeys({});
    m_keysResolved = false;
}

void GridModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    // These columns also decide which fields have a footer sum, so the totals are computed again
    // with them.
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

void GridModel::setWriteBack(const QString &table, const QString &keyColumn)
{
    // With an empty table, edits stay in the model as overrides; with an empty key column, the
    // list's own key finds the row.
    m_writeTable = table;
    m_writeKey = keyColumn;
}

void GridModel::setFindTable(const QString &table)
{
    // A name that is no plain identifier is stored as empty.
    m_findTable = isSqlIdentifier(table) ? table : QString();
}

void GridModel::setTickRule(const QString &field, const QString &byField,
                            std::function<bool(const QVariant &)> ticked)
{
    // Two fields take part: the box is shown in the column of `field`, while `ticked` is asked
    // with the row's value of `byField`.
    m_tickField = field;
    m_tickBy = byField;
    m_ticked = std::move(ticked);
    ticksChanged();
}

void GridModel::ticksChanged()
{
    // An empty list has no last row to name, so nothing is emitted. Only the tick role is
    // announced, as no values changed.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, columnCount() - 1)),
                           {Qt::CheckStateRole});
}

bool GridModel::isTickRuleColumn(const GridColumn &c) const
{
    return m_ticked && c.checkBox && !m_tickField.isEmpty() &&
           c.field.compare(m_tickField, Qt::CaseInsensitive) == 0;
}

void GridModel::setRowColorRule(std::function<QColor(const QSqlRecord &)> rule)
{
    m_colorRule = std::move(rule);
    // The colours are kept with the rows, and without this data() would go on serving those of the
    // former rule.
    m_reader.clearColors();
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, columnCount() - 1)),
                           {Qt::ForegroundRole});
}

void GridModel::setPageSize(int rows)
{
    // Asking for 5 rows gives pages of 16.
    m_reader.setPageSize(std::max(16, rows));
}

void GridModel::setSortKeys(const QList<SortKey> &keys)
{
    QList<SortKey> valid;
    // The names go into the SQL text as they are, so those that are not plain identifiers are left
    // out without a message.
    for (const SortKey &k : keys)
        if (isSqlIdentifier(k.field))
            valid << k;
    m_sort = valid;
    m_ordered = false;
    m_sorted.clear();
    // Only the order changes: the count and the totals stay.
    if (!m_active) {
        reload();
        return;
    }
    beginResetModel();
    dropPages();
    m_fetchFailed = false;
    m_lastError.clear();
    std::optional<Error> failure;
    try {
        // Read inside the reset, so an order the database refuses leaves an empty list before the
        // view asks for rows.
        page(0);
    } catch (const Error &e) {
        failure = e;
        dropTotalsJob();
        m_count = 0;
    }
    endResetModel();
    if (failure)
        reportFailure(*failure);
}

QString GridModel::orderBy() const
{
    // Sorting on name descending with key id gives "name desc, id desc". Without sort keys,
    // m_order "a.code" gives "a.code, id", and an empty order gives "id".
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
    // The row key last, in the direction of the last sort key (as pages by key read it).
    if (isSqlIdentifier(list().key) && !used.contains(list().key.toLower()))
        order += (order.isEmpty() ? QString() : QStringLiteral(", ")) + list().key +
                 (order.endsWith(QLatin1String(" desc"), Qt::CaseInsensitive) ? QStringLiteral(" desc")
                                                                              : QString());
    return order;
}

QString GridModel::statement(bool withOrder) const
{
    QString s = list().text();
    const QString order = withOrder ? orderBy() : QString();
    if (!order.isEmpty())
        s += QStringLiteral(" order by ") + order;
    return s;
}

void GridModel::clear()
{
    dropTotalsJob();
    beginResetModel();
    // With this off, page() returns nothing and no read starts. Explicit columns stay, so the
    // headers remain over the empty list.
    m_active = false;
    m_ordered = false;
    m_sorted.clear();
    dropPages();
    m_fetchFailed = false;
    m_sums.clear();
    m_failedSums.clear();
    m_count = 0;
    m_lastCount = -1;
    m_template = QSqlRecord();
    m_overrides.clear();
    remapColumns();
    endResetModel();
    Q_EMIT totalsChanged();
}

bool GridModel::openingSortsWholeList() const
{
    const QString order = orderBy();
    if (!m_active || order.isEmpty() || !canReadElsewhere(list().db))
        return false;
    try {
        // Plans the same read the first page makes: with a page size of 100, the ordered statement
        // followed by " limit 100".
        return SortPlanner::planSorts(list().db,
                                      list().text() + QStringLiteral(" order by ") + order +
                                          QStringLiteral(" limit %1").arg(pageSize()),
                                      list().params);
    } catch (const Error &) {
        return false; // the list's own read reports what is wrong with the connection
    }
}

// Reads the count and first rows for reload without changing the model: it works on a copy of the
// source that points to `db`, and on a reader of its own.
GridModel::Opening GridModel::readOpening(const QSqlDatabase &db) const
{
    ListStatement source = list();
    source.db = db;
    Opening o;
    o.counted = ListTotals(source, m_template).boundedCount(openingCountBound());
    PageReader reader(source);
    reader.setPageSize(pageSize());
    o.rows = reader.readByPosition(orderBy(), 0, pageSize(), &o.fields);
    return o;
}

// With an opening, the count and first rows are taken from it; without one they are read here.
// Both end with page 0 kept and the columns mapped.
void GridModel::reload(const Opening *opening)
{
    beginResetModel();
    m_ordered = false;
    m_sorted.clear();
    dropPages();
    m_fetchFailed = false;
    m_sums.clear();
    m_failedSums.clear();
    m_count = 0;
    m_lastError.clear();
    std::optional<Error> failure;
    if (m_active) {
        try {
            computeTotals(true, opening ? &opening->counted : nullptr);
            // A count still running is not final, so the older one stays as the guide.
            if (!m_countPending)
                m_lastCount = m_count;
            if (opening) {
                // The fields must be known before keepPage, which looks up the key column in the
                // template.
                if (m_template.isEmpty()) {
                    m_template = opening->fields;
                    remapColumns();
                }
                Page p;
                p.rows = opening->rows;
                // Not provisional: the first page's place is certain.
                keepPage(0, std::move(p), false);
            } else {
                page(0); // the first rows, and the fields of the statement
            }
        } catch (const Error &e) {
            failure = e;
            // A failed read ends as an empty list, with no background count or kept rows that
            // could fill it afterwards.
            dropTotalsJob();
            m_count = 0;
            dropPages();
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

// Builds the shown columns and, in step with them, m_colField: the position of each column's field
// in a row. It must run again whenever the template or the explicit columns change.
void GridModel::remapColumns()
{
    m_effective.clear();
    m_colField.clear();
    if (!m_explicit.isEmpty()) {
        m_effective = m_explicit;
    } else {
        // Without explicit columns, every field of the statement becomes a column with its name as
        // title.
        for (int i = 0; i < m_template.count(); ++i) {
            GridColumn c;
            c.field = m_template.fieldName(i);
            c.caption = c.field;
            m_effective << c;
        }
    }
    // -1 marks the row number column, which has no field, and also a field the statement lacks.
    for (const GridColumn &c : m_effective)
        m_colField << (c.field.isEmpty() ? -1 : m_template.indexOf(c.field));
}

void GridModel::applyOverrides(Row &vals) const
{
    const int keyIdx = m_template.indexOf(list().key);
    if (m_overrides.isEmpty() || keyIdx < 0)
        return;
    // Found by the row's key text, not its number: a value noted under key "17" returns to that
    // row wherever a new order puts it.
    const auto ov = m_overrides.constFind(vals.value(keyIdx).toString());
    if (ov == m_overrides.constEnd())
        return;
    for (auto f = ov->constBegin(); f != ov->constEnd(); ++f) {
        const int fi = m_template.indexOf(f.key());
        if (fi >= 0 && fi < vals.size())
            vals[fi] = f.value();
    }
}

// An empty result means the list cannot be read by key, and page() then goes by position.
QList<keyset::Key> GridModel::keysetKeys() const
{
    QList<keyset::Key> keys;
    if (!m_sort.isEmpty()) {
        QStringList parts;
        for (const SortKey &k : m_sort)
            parts << k.field + (k.order == Qt::DescendingOrder ? QStringLiteral(" desc") : QString());
        if (!keyset::parseOrder(parts.join(QLatin1Char(',')), list().key, &keys))
            return {};
    } else if (!keyset::parseOrder(m_order, list().key, &keys)) {
        return {};
    }
    for (const keyset::Key &k : keys)
        if (m_template.indexOf(k.field) < 0)
            return {}; // ordered on something the list does not show
    return keys;
}

// True when the list is read by key: its order is plain columns that the rows carry.
bool GridModel::keysetReady() const
{
    // Worked out once per order, and not before the fields are known: until then nothing is marked
    // as resolved, so a later call tries again.
    if (!m_keysResolved && !m_template.isEmpty()) {
        m_reader.setKeys(keysetKeys());
        m_keysResolved = true;
    }
    return m_reader.byKey();
}

GridModel::Row GridModel::keysOf(const Row &vals) const
{
    return m_reader.keysOf(vals, m_template);
}

void GridModel::remember(int row, const Row &keys, bool provisional) const
{
    // Noted only with one value for each key, as a partial place could not be continued from.
    if (keys.size() == m_reader.keys().size())
        m_places.note(row, keys, provisional);
}

QStringList GridModel::pagePlan(int row) const
{
    const QList<QVariant> *vals = rowValues(row);
    if (!vals || !keysetReady())
        return {};
    return m_reader.plan(keysOf(*vals));
}

// Returns a kept page or reads and keeps it. The pointer goes into the reader's store, so it holds
// only until a later read evicts that page. Database errors pass through to the caller.
const GridModel::Page *GridModel::page(int pageNo) const
{
    if (const Page *kept = m_reader.cached(pageNo))
        return kept;
    if (!m_active)
        return nullptr;
    const int size = pageSize();
    Page p;
    bool provisional = false; // read from a provisional place
    // The order is already in m_sorted, one key per row, so neither a position nor a place is
    // needed.
    if (m_ordered && !m_template.isEmpty()) {
        p.rows = readOrderedPage(pageNo);
    } else if (m_template.isEmpty() || pageNo == 0 || !keysetReady()) {
        // The first page (which also gives the fields of the statement), and lists ordered on
        // something other than their columns, by position.
        QSqlRecord fields;
        // Page 3 at 100 rows starts at position 300; the product is made in 64 bits so that it
        // cannot overflow.
        p.rows = m_reader.readByPosition(orderBy(), qint64(pageNo) * size, size, &fields);
        if (m_template.isEmpty()) {
            // The fields become known only with the first read, which may happen inside a const
            // call such as data().
            auto *self = const_cast<GridModel *>(this);
            self->m_template = fields;
            self->remapColumns();
        }
    } else {
        // While the list is still being counted a whole page is read: the rows past those
        // counted so far are there once the count comes in.
        const qint64 first = qint64(pageNo) * size;
        // With 250 rows counted and 100 to a page, page 2 runs from 200 up to 250. While the count
        // is pending it runs up to 300, with -1 for the unknown length.
        const qint64 last = m_countPending ? first + size : std::min<qint64>(first + size, m_count);
        p.rows = m_reader.readRange(first, last, m_countPending ? -1 : m_count, m_places, &provisional);
    }
    return &keepPage(pageNo, std::move(p), provisional);
}

// A page read: its rows with the values written back, the places of its first and last rows.
const GridModel::Page &GridModel::keepPage(int pageNo, Page p, bool provisional) const
{
    const int size = pageSize();
    for (Row &vals : p.rows)
        applyOverrides(vals);
    if (!p.rows.empty() && !m_ordered && keysetReady()) {
        // A full page 2 of 100 rows notes rows 200 and 299, so both neighbours can be read on from
        // an edge.
        remember(pageNo * size, keysOf(p.rows.front()), provisional);
        remember(pageNo * size + int(p.rows.size()) - 1, keysOf(p.rows.back()), provisional);
    }
    m_places.notePage(pageNo, provisional);
    int dropped = -1;
    // Keeping one page may push out another. Its number comes back in `dropped`, which stays -1
    // otherwise, and the places have to follow.
    const Page &kept = m_reader.keep(pageNo, std::move(p), &dropped);
    if (dropped >= 0)
        m_places.forgetPage(dropped);
    return kept;
}

// The way to a row's values for nearly all other methods; it may read a page. Null means out of
// range, failed, or fewer rows in the page than were counted. The pointer is good until another
// page is read.
const QList<QVariant> *GridModel::rowValues(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int pageNo = row / pageSize();
    // Without this stop, each cell painted after a failure would repeat the query and its message.
    if (m_fetchFailed && !m_reader.has(pageNo))
        return nullptr; // reported when the first fetch failed; asked again on the next reload
    try {
        const Page *p = page(pageNo);
        const size_t r = size_t(row % pageSize());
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
    // A copy: reading the first page of a list whose fields are not known yet maps the columns
    // again (rowValues below).
    const GridColumn col = m_effective[index.column()];
    // A column without a field shows the row number, counted from 1, and needs no row read. It
    // stays blank while the row's place is pending.
    int fi = m_colField[index.column()];
    if (col.field.isEmpty()) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return placePending(row) ? QVariant() : QVariant(row + 1);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    // Other roles leave here, before rowValues, so that a tooltip or font request does not cost a
    // page read.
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
    if (!vals || index.column() >= m_effective.size())
        return {};
    // Looked up again because the read may have mapped the columns anew.
    fi = m_colField[index.column()];
    if (role == Qt::ForegroundRole) {
        if (!m_colorRule)
            return {};
        const Page *p = m_reader.find(row / pageSize());
        if (!p)
            return {};
        // The rule is asked once per row and its answer kept with the page, an invalid colour
        // included, which stands for the default colour.
        auto &c = p->colors[size_t(row % pageSize())];
        if (!c)
            c = m_colorRule(record(row));
        return c->isValid() ? QVariant(*c) : QVariant();
    }
    // A column whose field the statement lacks gets an empty value.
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
        if (isTickRuleColumn(col)) {
            // The tick comes from the rule applied to the other field; the column's own value is
            // not looked at.
            const int bi = m_template.indexOf(m_tickBy);
            return bi >= 0 && bi < vals->size() && m_ticked(vals->at(bi)) ? Qt::Checked : Qt::Unchecked;
        }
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
                // One sort key shows just the arrow; with two, the titles end in "▼1" and "▲2",
                // giving each key's rank.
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
    // A check box is toggled in place instead of opening an editor. The row number column has no
    // field and so stays fixed.
    if (!c.readOnly && !c.field.isEmpty())
        f |= c.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

// Turns the editor's input into a value of the field's type and hands it to writeValue. Each
// refusal of an input goes out as writeFailed with false as the result.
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
        if (isTickRuleColumn(c)) {
            // The screen holds the tick: nothing is written, the row repaints from the rule.
            Q_EMIT valueWritten(index.row(), c.field, v);
            Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
            return true;
        }
    } else {
        if (role != Qt::EditRole)
            return false;
        const int fi = m_template.indexOf(c.field);
        const int type = fi >= 0 ? m_template.field(fi).metaType().id() : QMetaType::QString;
        const QString text = value.toString().trimmed();
        bool ok = true, tooLarge = false, tooManyDigits = false;
        // A value that already has a type is taken as it is; only text is parsed.
        if (value.metaType().id() != QMetaType::QString) {
            v = value;
        } else if (type == QMetaType::QDate) {
            v = parseDate(text, &ok);
        } else if (isNumericType(type)) {
            v = parseDecimal(text, &ok, &tooLarge, &tooManyDigits);
        } else {
            // Plain text keeps its outer spaces; the trimmed copy serves only the date and number
            // parsing.
            v = value.toString();
        }
        if (!ok) {
            Q_EMIT writeFailed(tooLarge        ? decimalTooLarge(c.caption)
                               : tooManyDigits ? decimalTooManyDigits(c.caption)
                                               : QStringLiteral("“%1”的值不对：%2").arg(c.caption, text));
            return false;
        }
    }
    try {
        // When this throws, the kept page has not been changed yet, so the cell goes on showing
        // its old value.
        writeValue(index.row(), c.field, v);
        return true;
    } catch (const Error &e) {
        Q_EMIT writeFailed(e.message());
        return false;
    }
}

// Stores the value first, in the database or the overrides, and only then updates the kept row,
// the totals and the view, so nothing shows a value that was refused.
void GridModel::writeValue(int row, const QString &field, const QVariant &value)
{
    const QList<QVariant> *vals = rowValues(row);
    const int fi = m_template.indexOf(field);
    if (!vals || fi < 0)
        throw Error(QStringLiteral("没有这一行"));
    if (!m_writeTable.isEmpty()) {
        const QString keyCol = m_writeKey.isEmpty() ? list().key : m_writeKey;
        // Table and column names cannot be bound as parameters and go into the text, hence the
        // check; the value and the key are bound.
        if (!isSqlIdentifier(m_writeTable) || !isSqlIdentifier(field) || !isSqlIdentifier(keyCol))
            throw Error(QStringLiteral("这一列不能修改"));
        // When the rows do not carry the write key's column, the value of the list's own key is
        // used in the where clause instead.
        int ki = m_template.indexOf(keyCol);
        if (ki < 0)
            ki = m_template.indexOf(list().key);
        if (ki < 0)
            throw Error(QStringLiteral("这一列不能修改"));
        exec(list().db, QStringLiteral("update %1 set %2 = :v where %3 = :k").arg(m_writeTable, field, keyCol),
             {{QStringLiteral("v"), value}, {QStringLiteral("k"), vals->at(ki)}});
    } else {
        // Remembered by key, so the value comes back when the page is evicted and read again. A
        // row without key text keeps it only as long as its page.
        const QString k = keyText(*vals);
        if (!k.isEmpty())
            m_overrides[k][field] = value;
    }
    // A changed sort key moves the row in the order: the places noted from other pages no
    // longer hold, those of the pages kept do until the list is read again.
    for (const keyset::Key &k : m_reader.keys())
        if (k.field.compare(field, Qt::CaseInsensitive) == 0) {
            m_places.dropFrom(0);
            break;
        }
    // The page may have been evicted while writing; fetch it again when so.
    Page *p = m_reader.find(row / pageSize());
    if (p && size_t(row % pageSize()) < p->rows.size()) {
        p->rows[size_t(row % pageSize())][fi] = value;
        // The colour rule may depend on the changed field, so it is asked again at the next paint.
        p->colors[size_t(row % pageSize())].reset();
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
    // The whole row is announced, since its colour or a tick in another column can follow from
    // this field.
    Q_EMIT dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    Q_EMIT valueWritten(row, field, value);
}

QString GridModel::keyText(const QList<QVariant> &values) const
{
    const int ki = m_template.indexOf(list().key);
    return ki >= 0 && ki < values.size() ? values[ki].toString() : QString();
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_effective.size() || m_effective[column].field.isEmpty())
        return;
    // One key replaces all former ones, including a sort on several columns.
    setSortKeys({SortKey{m_effective[column].field, order}});
}

QSqlRecord GridModel::record(int row) const
{
    QSqlRecord r = m_template;
    const QList<QVariant> *vals = rowValues(row);
    if (!vals) {
        // A row that cannot be read still gives a record with the list's fields, all null, so
        // looking up a name works.
        r.clearValues();
        return r;
    }
    for (int i = 0; i < r.count() && i < vals->size(); ++i)
        r.setValue(i, vals->at(i));
    return r;
}

// The value as read, without the conversion to the field's type that data() makes. It may read a
// page.
QVariant GridModel::value(int row, const QString &field) const
{
    const QList<QVariant> *vals = rowValues(row);
    const int fi = m_template.indexOf(field);
    if (!vals || fi < 0 || fi >= vals->size())
        return {};
    return vals->at(fi);
}

// Answers from memory only and does not start a read; a row whose page is not kept gives an empty
// value.
QVariant GridModel::keptValue(int row, const QString &field) const
{
    const int fi = m_template.indexOf(field);
    if (row < 0 || row >= m_count || fi < 0)
        return {};
    // A list in sorted order has the keys of all its rows at hand, even for pages that are not
    // kept.
    if (m_ordered && field.compare(list().key, Qt::CaseInsensitive) == 0 && size_t(row) < m_sorted.size())
        return QVariant::fromValue(m_sorted[size_t(row)]);
    const Page *p = m_reader.cached(row / pageSize());
    const size_t r = size_t(row % pageSize());
    return p && r < p->rows.size() && fi < p->rows[r].size() ? p->rows[r].at(fi) : QVariant();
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

// Returns a field's sum over the list. It waits for a background sum of that field, then uses the
// kept one, and only otherwise asks the database and keeps the answer.
Money GridModel::amount(const QString &field) const
{
    const QString k = field.toLower();
    if (sumPending(k))
        waitForTotals();
    const auto it = m_sums.constFind(k);
    if (it != m_sums.constEnd())
        return *it;
    // A sum that failed is not asked again until a reload clears the mark, so the error is not
    // reported at every call.
    if (!m_active || !isSqlIdentifier(field) || m_failedSums.contains(k))
        return {};
    try {
        const ListTotals::Totals total = ListTotals(list(), m_template).read(list().db, false, {field});
        const Money s = total.sums.empty() ? Money() : total.sums.front();
        m_sums.insert(k, s);
        return s;
    } catch (const Error &e) {
        m_failedSums.insert(k);
        reportFailure(e);
        return {};
    }
}

// Tells a failed sum from a real zero, because amount() returns a default Money for the failure.
bool GridModel::sumFailed(const QString &field) const
{
    return m_failedSums.contains(field.toLower());
}

} // namespace tv
