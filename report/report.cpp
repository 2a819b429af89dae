/*
 * Fills mustache templates with datasets and turns the resulting HTML into pages for screen,
 * printer, PDF and JPEG. A template is set by load() or setTemplateText(), data by addDataset(),
 * addRows() and setMasterDetail(); paginate() then builds the data tree, renders the bodies and
 * hands them to DocumentPages, which lays them out. Headers and footers are rendered again at
 * painting, when page numbers are known. Painting is done in CSS pixels and scaled to the device,
 * so all outputs share one layout. Printing, export and pageCount() each call paginate() afresh,
 * and problems are thrown as Error.
 */
#include "report/report.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/fieldtext.h"
#include "core/ui/rights.h"
#include "report/editor.h"
#include "report/preview.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlRecord>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextDocumentFragment>
#include <QtGlobal>

#include <kainjow/mustache.hpp>

#include <algorithm>
#include <map>

// Report templates built into the program (Qt resources under :/report).
void tenvoraReportResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function is global.
    Q_INIT_RESOURCE(templates);
}

namespace tv::report {

namespace mu = kainjow::mustache;

namespace {

constexpr double kCssDpi = 96.0;

// Puts the template's name before the cause, so each cause is worded to follow it. It never
// returns, which lets functions such as set() end in it without a value.
[[noreturn]] void fail(const QString &name, const QString &cause)
{
    throw Error(QStringLiteral("报表模板“%1”%2").arg(name, cause));
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}

// A value as the template receives it: as text, HTML-escaped, line breaks as <br>.
std::string escaped(const QVariant &v)
{
    QString text = v.isValid() && !v.isNull() ? gridDisplayText(v) : QString();
    // Escaping comes before the <br> tags are inserted, or they would print as text. Apostrophes
    // are handled separately because toHtmlEscaped leaves them, and carriage returns are dropped
    // so that a Windows line end gives one break: "a<b", CR, LF, "c" becomes "a&lt;b<br>c".
    text = text.toHtmlEscaped();
    text.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return utf8(text);
}

// Master and detail rows are joined on this text, not on the raw values, so key columns of
// different types can match when they display alike. Null gives the empty text, so null keys match
// each other and empty ones.
QString keyText(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? gridDisplayText(v) : QString();
}

// The amount a helper's section gives (a value as text), to the cent by the one rule; nothing
// for a section that is not a plain number (empty, grouped, a word) or is beyond an amount,
// which prints as it is.
std::optional<Money> printedAmount(const QString &text)
{
    if (text.isEmpty() || text.contains(QLatin1Char(',')))
        return std::nullopt;
    return parseAmount(text);
}

// The helper lambdas: each renders its section (an escaped value) and formats it.
void addHelpers(mu::data &top)
{
    // The section's inner text is rendered first, so {{#money}}{{x}}{{/money}} sees the value of x
    // and not the tag. A text that is no amount is returned trimmed but otherwise unchanged.
    top.set("money", mu::lambda2{[](const std::string &text, const mu::renderer &render) {
                const QString v = QString::fromStdString(render(text)).trimmed();
                const std::optional<Money> m = printedAmount(v);
                return utf8(m ? m->toFixed() : v); // v is already escaped
            }});
    top.set("capitals", mu::lambda2{[](const std::string &text, const mu::renderer &render) {
                const QString v = QString::fromStdString(render(text)).trimmed();
                const std::optional<Money> m = printedAmount(v);
                return utf8(m ? AmountToChineseCapitals(*m) : v);
            }});
    top.set("price", mu::lambda2{[](const std::string &text, const mu::renderer &render) {
                const QString v = QString::fromStdString(render(text)).trimmed();
                bool ok = false;
                const double d = parseDecimal(v, &ok);
                return utf8(ok ? priceText(d) : v);
            }});
    top.set("date", mu::lambda2{[](const std::string &text, const mu::renderer &render) {
                const QString v = QString::fromStdString(render(text)).trimmed();
                // Only the first ten characters are read, so "2024-03-05 14:30:00" counts as
                // 2024-03-05. A text that is no ISO date prints as it came.
                QDate d = QDate::fromString(v.left(10), Qt::ISODate);
                if (!d.isValid())
                    return utf8(v);
                return utf8(formatDate(d));
            }});
    // A plain value, fixed when the report is paginated; headers rendered later, at painting, show
    // the same day.
    top.set("today", utf8(formatDate(QDate::currentDate())));
}

// Qt's text layout takes time that doubles with each level of tables inside tables (18 levels
// took half a minute on the window thread). No document needs more than a few; a filled page
// nested deeper is refused before it is laid out. Unclosed tables count as nested, as the
// layout would nest them.
constexpr int kMaxTableNesting = 8;

void checkNesting(const QString &name, const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<(/?)table\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    int depth = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The depth never falls below zero, so a stray closing tag cannot offset a later opening
        // one. Eight open tables pass and the ninth throws.
        depth = m.capturedLength(1) ? std::max(0, depth - 1) : depth + 1;
        if (depth > kMaxTableNesting)
            fail(name, QStringLiteral("有错误：表格嵌套超过%1层").arg(kMaxTableNesting));
    }
}

// Returns a new empty document that the caller must own.
QTextDocument *newDocument(double fontSize)
{
    // Laid out on a 96-dpi device whatever the screen, so that CSS pixels are 1/96 inch and
    // the pages are the same on screen, paper, PDF and JPEG.
    static QImage *device = [] {
        // Made once and kept for the whole run, because the documents' layouts hold a plain
        // pointer to it.
        auto *img = new QImage(1, 1, QImage::Format_RGB32);
        // 3780 dots per metre times 0.0254 is about 96.01, which gives 96 dpi.
        img->setDotsPerMeterX(3780);
        img->setDotsPerMeterY(3780);
        return img;
    }();
    auto *doc = new QTextDocument;
    doc->documentLayout()->setPaintDevice(device);
    QFont font(fontFamily());
    font.setPointSizeF(fontSize);
    doc->setDefaultFont(font);
    doc->setUseDesignMetrics(true);
    // The page margins are applied when painting; a document margin would be added to them.
    doc->setDocumentMargin(0);
    return doc;
}

// Fills a document with filled HTML. A number standing alone in a table cell (an amount, a
// price, a quantity: digits with a sign, a yuan sign, grouping commas, decimals) is laid out on
// one line, as "white-space:nowrap" would: its column is never narrower than the number and
// the other columns give way, so that no template prints "801.25" as "80", "1.2" and "5".
void setFilledHtml(QTextDocument &doc, const QString &html)
{
    // The whole text of the block must be the number: "-1,234.50", "￥80" and "15%" match, "80元"
    // and "12-3" do not.
    static const QRegularExpression number(
        QStringLiteral("^[-+]?[\\x{FFE5}\\x{00A5}]?[-+]?[0-9][0-9,]*(\\.[0-9]+)?%?$"));
    doc.setHtml(html);
    QTextCursor edit(&doc);
    edit.beginEditBlock(); // one change for the layout, however many cells
    QTextBlockFormat whole;
    whole.setNonBreakableLines(true);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().nonBreakableLines() || !number.match(b.text().trimmed()).hasMatch())
            continue;
        QTextCursor cell(b);
        // Numbers outside a table are left alone. Merging changes only the line-breaking property,
        // so alignment and other formatting from the HTML stay.
        if (cell.currentTable())
            cell.mergeBlockFormat(whole);
    }
    edit.endEditBlock();
}

// The first heading (h1 to h6) of a filled part, as plain text without spaces ("房 屋 租 赁 合 同"
// names the document 房屋租赁合同); empty when there is none.
QString firstHeading(const QString &html)
{
    // The back-reference requires the closing tag to have the same level as the opening one.
    static const QRegularExpression heading(QStringLiteral("<h([1-6])\\b[^>]*>(.*?)</h\\1\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    // A heading without text is passed over, so a later one can still give the name.
    for (auto it = heading.globalMatch(html); it.hasNext();) {
        QString text = QTextDocumentFragment::fromHtml(it.next().captured(2)).toPlainText();
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// The page geometry in CSS pixels.
struct Geometry {
    QSizeF paper;
    QRectF content; // inside the margins
};

Geometry geometryOf(const QPageLayout &layout)
{
    // Millimetres, not points: QPageLayout rounds the points of a page to whole ones.
    const double k = kCssDpi / 25.4;
    // For A4 portrait with 15 mm margins, k is about 3.78: the paper is about 793.7 by 1122.5
    // pixels, and the content starts at 56.7 and measures about 680.3 by 1009.1.
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    Geometry g;
    g.paper = QSizeF(full.width() * k, full.height() * k);
    g.content = QRectF(m.left() * k, m.top() * k, (full.width() - m.left() - m.right()) * k,
                       (full.height() - m.top() - m.bottom()) * k);
    return g;
}

// One filled body with its place in the page run. firstPage counts from 0 over the whole document,
// and pageCount is at least 1.
struct Section {
    std::unique_ptr<QTextDocument> body;
    const mu::data *record = nullptr; // the each-page row, or none
    double headerHeight = 0, footerHeight = 0;
    int firstPage = 0, pageCount = 0;
};

// The laid-out document behind Pages. paginate() sets m_layout and m_top before calling build(),
// which lays out each body once; after that paint() can be called for any page in any order. The
// object owns m_top because the sections' record pointers lead into it.
class DocumentPages : public Pages {
public:
    QPageLayout m_layout;
    Geometry m_geo;
    double m_fontSize = 10.5;
    QString m_name;
    std::unique_ptr<mu::data> m_top;
    std::unique_ptr<mu::mustache> m_header, m_footer;
    std::vector<Section> m_sections;
    QStringList m_bodies; // the filled HTML of each section
    QString m_title;
    int m_count = 0;
    // Keyed by the filled HTML, so a header without page numbers is laid out once for all pages
    // that share it. It is mutable because the const paint() fills it.
    mutable std::map<std::string, std::unique_ptr<QTextDocument>> m_cache; // header/footer pages

    int count() const override { return m_count; }
    QPageLayout layout() const override { return m_layout; }
    QString title() const override { return m_title; }

    // Renders a header or footer for one section. The page numbers come as text so that build()
    // can pass placeholders for them.
    std::string renderPart(mu::mustache &part, const Section &s, const QString &page,
                           const QString &pages) const
    {
        mu::data numbers = mu::data::type::object;
        numbers.set("page", utf8(page));
        numbers.set("pages", utf8(pages));
        // The context pushed last is searched first: page and pages win over a column of the same
        // name, and the record's columns win over the top-level datasets.
        mu::context<std::string> ctx(m_top.get());
        if (s.record)
            ctx.push(s.record);
        ctx.push(&numbers);
        const std::string out = part.render(ctx);
        // The validity is tested after rendering, which reports syntax errors of the part as well
        // as errors met while filling it.
        if (!part.is_valid())
            fail(m_name, QStringLiteral("有错误：%1").arg(QString::fromStdString(part.error_message())));
        return out;
    }

    // Returns the laid-out document for this HTML, making it on first use. The cache owns it, so
    // the pointer ends when the cache is cleared.
    QTextDocument *partDocument(const std::string &html) const
    {
        auto &slot = m_cache[html];
        if (!slot) {
            checkNesting(m_name, QString::fromStdString(html));
            slot.reset(newDocument(m_fontSize));
            setFilledHtml(*slot, QString::fromStdString(html)); // laid out once, at the width
            slot->setTextWidth(m_geo.content.width());
        }
        return slot.get();
    }

    static bool blank(const QString &text) { return text.trimmed().isEmpty(); }

    // bodies and records run in parallel, one entry for each section; a null record means that the
    // section belongs to no each-page row.
    void build(const ReportTemplate &t, const QStringList &bodies,
               const std::vector<const mu::data *> &records)
    {
        m_name = t.name();
        m_fontSize = t.fontSize();
        m_geo = geometryOf(m_layout);
        auto compile = [&](const QString &text) -> std::unique_ptr<mu::mustache> {
            // A blank part gives no template at all, so its height stays 0 and painting skips it.
            if (blank(text))
                return {};
            auto m = std::make_unique<mu::mustache>(utf8(text));
            // The values were already escaped when the data tree was built; escaping again would
            // turn "&amp;" into "&amp;amp;".
            m->set_custom_escape([](const std::string &s) { return s; });
            return m;
        };
        m_header = compile(t.pageHeader());
        m_footer = compile(t.pageFooter());
        m_bodies = bodies;
        m_sections.resize(bodies.size());
        // The number of pages is not known yet, so headers and footers are measured with a
        // four-digit number in both places.
        const QString wide = QStringLiteral("9999");
        for (int i = 0; i < bodies.size(); ++i) {
            Section &s = m_sections[i];
            s.record = records[i];
            if (m_header) {
                const std::string html = renderPart(*m_header, s, wide, wide);
                s.headerHeight = partDocument(html)->size().height();
                if (i == 0)
                    m_title = firstHeading(QString::fromStdString(html));
            }
            if (m_footer)
                s.footerHeight = partDocument(renderPart(*m_footer, s, wide, wide))->size().height();
            // The body gets what header and footer leave. With a content height of 1009, a header
            // of 40 and a footer of 30, each page holds 939 pixels of body; less than 20 is
            // refused.
            const double bodyHeight = m_geo.content.height() - s.headerHeight - s.footerHeight;
            if (bodyHeight < 20)
                fail(m_name, QStringLiteral("有错误：页眉和页脚占满了整页"));
            checkNesting(m_name, bodies[i]);
            s.body.reset(newDocument(m_fontSize));
            setFilledHtml(*s.body, bodies[i]); // laid out once, on the page size
            s.body->setPageSize(QSizeF(m_geo.content.width(), bodyHeight));
            if (i == 0 && m_title.isEmpty())
                m_title = firstHeading(bodies[i]);
            // Sections of 2, 1 and 3 pages start at 0, 2 and 3, and the total becomes 6. An empty
            // body still takes one page.
            s.firstPage = m_count;
            s.pageCount = std::max(1, s.body->pageCount());
            m_count += s.pageCount;
        }
        // The measuring renders were made with placeholder numbers.
        m_cache.clear();
        // The title is the first heading of the first section's header, else of its body, else the
        // template's name.
        if (m_title.isEmpty())
            m_title = m_name;
    }

    // Finds the section that holds a page; the index must lie within the document. With sections
    // starting at 0, 2 and 3, index 2 finds the one starting at 3 and steps back to the one
    // starting at 2. The first section starts at 0, so there is always one to step back to.
    const Section &sectionOf(int index) const
    {
        auto it = std::upper_bound(m_sections.begin(), m_sections.end(), index,
                                   [](int i, const Section &s) { return i < s.firstPage; });
        return *(it - 1);
    }

    // Paints one page in CSS pixels from the paper's corner; the caller has scaled the painter. An
    // index outside the document paints nothing.
    void paint(QPainter &painter, int index) const override
    {
        if (index < 0 || index >= m_count)
            return;
        const Section &s = sectionOf(index);
        const int inSection = index - s.firstPage;
        const QRectF c = m_geo.content;
        const QString page = QString::number(index + 1);
        const QString pages = QString::number(m_count);
        QAbstractTextDocumentLayout::PaintContext ctx;
        // The default text colour comes from the desktop palette and would be light under a dark
        // theme.
        ctx.palette.setColor(QPalette::Text, Qt::black);
        auto drawPart = [&](mu::mustache *part, double top) {
            if (!part)
                return;
            // Rendered with the real page numbers, unlike the measuring pass in build().
            QTextDocument *doc = partDocument(renderPart(*part, s, page, pages));
            painter.save();
            painter.translate(c.left(), top);
            doc->documentLayout()->draw(&painter, ctx);
            painter.restore();
        };
        drawPart(m_header.get(), c.top());
        const double bodyHeight = s.body->pageSize().height();
        painter.save();
        // The body is one tall document, shifted up by the pages before this one. With a body
        // height of 900, the section's second page moves up by 900 and shows the strip from 900 to
        // 1800.
        painter.translate(c.left(), c.top() + s.headerHeight - inSection * bodyHeight);
        const QRectF view(0, inSection * bodyHeight, c.width(), bodyHeight);
        // Cuts off lines of neighbouring pages that would run into header or footer. Intersecting
        // keeps a clip the caller has set, and the restore below lifts this one before the footer
        // is drawn.
        painter.setClipRect(view, Qt::IntersectClip);
        QAbstractTextDocumentLayout::PaintContext bodyCtx = ctx;
        // Tells the layout which strip is wanted, so that it can skip what lies outside.
        bodyCtx.clip = view;
        s.body->documentLayout()->draw(&painter, bodyCtx);
        painter.restore();
        drawPart(m_footer.get(), c.bottom() - s.footerHeight);
    }

    // The text of the bodies only; headers and footers are left out.
    QString plainText() const override
    {
        QStringList out;
        for (const Section &s : m_sections)
            out.append(s.body->toPlainText());
        return out.join(QLatin1Char('\n'));
    }
};

// A layout for a device whose origin is the paper's corner.
QPageLayout withoutMargins(const QPageLayout &l)
{
    return QPageLayout(l.pageSize(), l.orientation(), QMarginsF(0, 0, 0, 0));
}

} // namespace

QString fontFamily()
{
    return QStringLiteral("WenQuanYi Micro Hei");
}

// Page 1 keeps the given path, and later pages get their number before the suffix: page 3 of
// "out/a.b.jpg" is "out/a.b_3.jpg". A path without a suffix gets only the number.
QString jpegPagePath(const QString &path, int page)
{
    if (page <= 1)
        return path;
    const QFileInfo fi(path);
    QString name = fi.completeBaseName() + QLatin1Char('_') + QString::number(page);
    if (!fi.suffix().isEmpty())
        name += QLatin1Char('.') + fi.suffix();
    return QDir(fi.path()).filePath(name);
}

// The columns are all keys of all rows in order of first appearance; within one map that is key
// order. Rows {a, b} and {a, c} give a, b, c, and a row lacking a key gets an invalid value there,
// which prints as empty.
Dataset Dataset::fromMaps(const QList<QVariantMap> &rows)
{
    Dataset d;
    for (const QVariantMap &r : rows)
        for (auto it = r.begin(); it != r.end(); ++it)
            if (!d.columns.contains(it.key()))
                d.columns.append(it.key());
    for (const QVariantMap &r : rows) {
        QVariantList values;
        for (const QString &c : std::as_const(d.columns))
            values.append(r.value(c));
        d.rows.append(values);
    }
    return d;
}

// The painter must already be active on the device, and the device's origin must be the paper's
// corner.
void Pages::paintAll(QPagedPaintDevice &device, QPainter &painter) const
{
    // A device of 1200 dpi gives a scale of 12.5 from the 96-dpi page.
    const double sx = device.logicalDpiX() / kCssDpi;
    const double sy = device.logicalDpiY() / kCssDpi;
    for (int i = 0; i < count(); ++i) {
        // An active device already stands on its first page, so a new one is asked for only before
        // the later pages.
        if (i > 0 && !device.newPage())
            throw Error(QStringLiteral("无法输出第 %1 页").arg(i + 1));
        painter.save();
        painter.scale(sx, sy);
        paint(painter, i);
        painter.restore();
    }
}

QImage Pages::image(int index, int dpi) const
{
    const QRectF full = layout().fullRect(QPageLayout::Millimeter);
    // A4 portrait at 150 dpi gives 1240 by 1754 pixels.
    QImage img(qRound(full.width() * dpi / 25.4), qRound(full.height() * dpi / 25.4), QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A new image holds undefined pixels, and the page paints only its content, not the paper.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.scale(dpi / kCssDpi, dpi / kCssDpi);
    paint(p, index);
    return img;
}

Report::Report() = default;
Report::~Report() = default;

void Report::load(const QString &name)
{
    m_loadError.clear();
    m_loaded = false;
    m_name = name;
    // The old template is dropped before the new one is read, so a failed load leaves the report
    // unloaded and not with old content under a new name. m_loaded is set last for the same
    // reason.
    m_template = ReportTemplate();
    m_template = ReportTemplate::load(name);
    m_layout = m_template.pageLayout();
    m_loaded = true;
}

// Lets the caller go on after a failed load; requireTemplate() throws the kept message once the
// report is used.
void Report::loadKeepingError(const QString &name)
{
    try {
        load(name);
    } catch (const Error &e) {
        m_loadError = e.message();
    }
}

// Works like load() but takes the text itself. The layout comes from that text, so an earlier
// setPageLayout() is lost.
void Report::setTemplateText(const QString &name, const QString &text)
{
    m_loadError.clear();
    m_loaded = false;
    m_name = name;
    m_template = ReportTemplate();
    m_template = ReportTemplate::fromText(name, text);
    m_layout = m_template.pageLayout();
    m_loaded = true;
}

void Report::requireTemplate() const
{
    if (!m_loaded && !m_loadError.isEmpty())
        throw Error(m_loadError);
    if (!m_loaded)
        throw Error(m_name.isEmpty() ? QStringLiteral("没有载入报表模板")
                                     : QStringLiteral("报表模板“%1”没有载入").arg(m_name));
}

// Reads the whole result at once, so laying out and printing later need no database. A dataset
// already held under this name is replaced.
void Report::addDataset(const QString &name, const QSqlDatabase &db, const QString &sql, const Params &params)
{
    Query q(db, sql, params);
    // Must be set before the query runs. The rows are read once from start to end, so the driver
    // need not keep them for going back.
    q.raw().setForwardOnly(true);
    q.exec();
    Dataset d;
    // The columns come from the result's record, so they are known even when no row is returned.
    const QSqlRecord rec = q.raw().record();
    for (int i = 0; i < rec.count(); ++i)
        d.columns.append(rec.fieldName(i));
    while (q.next()) {
        QVariantList values;
        values.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            values.append(q.value(i));
        d.rows.append(values);
    }
    m_datasets.insert(name, d);
}

void Report::addRows(const QString &name, const Dataset &rows)
{
    m_datasets.insert(name, rows);
}

void Report::addRows(const QString &name, const QList<QVariantMap> &rows)
{
    m_datasets.insert(name, Dataset::fromMaps(rows));
}

void Report::setMasterDetail(const QString &master, const QString &detail, const QString &masterKey,
                             const QString &detailKey)
{
    if (master == detail)
        throw Error(QStringLiteral("数据集“%1”不能是它自己的明细").arg(master));
    // One master at most for each detail keeps the links a set of trees, so the walk upward below
    // has a single path.
    for (const Link &l : std::as_const(m_links))
        if (l.detail == detail)
            throw Error(QStringLiteral("数据集“%1”已是“%2”的明细").arg(detail, l.master));
    // A detail may not be an ancestor of its master (the nesting would never end).
    for (QString up = master;;) {
        // With A over B and B over C, linking A as a detail of C walks from C to B, finds A as B's
        // master, and throws.
        auto it = std::find_if(m_links.begin(), m_links.end(), [&](const Link &l) { return l.detail == up; });
        if (it == m_links.end())
            break;
        if (it->master == detail)
            throw Error(QStringLiteral("数据集“%1”不能是它自己的明细").arg(detail));
        up = it->master;
    }
    // An empty detail key means the same column name on both sides. Datasets and columns are
    // checked only in paginate(), so links may be set before the data.
    m_links.append({master, detail, masterKey, detailKey.isEmpty() ? masterKey : detailKey});
}

// Replaces the data and the links only; template, name and layout stay as they are.
void Report::copyData(const Report &other)
{
    m_datasets = other.m_datasets;
    m_links = other.m_links;
}

namespace {

// Turns the datasets into the nested lists that mustache reads. It refers to the report's datasets
// without copying them and is used only within one paginate() call.
struct DataBuilder {
    const QString &name; // the template's, for messages
    const QHash<QString, Dataset> &sets;
    struct Child {
        QString detail;
        int masterColumn;
        // Detail row numbers by key text, collected once, so that a master row finds its details
        // without scanning the whole set.
        QHash<QString, QList<int>> byKey;
    };
    QHash<QString, QList<Child>> children; // by master

    const Dataset &set(const QString &n) const
    {
        auto it = sets.constFind(n);
        if (it == sets.cend())
            fail(name, QStringLiteral("使用了未知的数据集“%1”").arg(n));
        return *it;
    }

    // Prefers the exact name and falls back to the first column that differs only in case; with
    // neither, it throws.
    static int column(const QString &tname, const QString &setName, const Dataset &d, const QString &c)
    {
        const int i = d.columns.indexOf(c);
        if (i < 0) {
            for (int j = 0; j < d.columns.size(); ++j)
                if (d.columns[j].compare(c, Qt::CaseInsensitive) == 0)
                    return j;
            fail(tname, QStringLiteral("的数据集“%1”没有列“%2”").arg(setName, c));
        }
        return i;
    }

    // Builds the list of one dataset: all rows when only is null, else just the rows numbered
    // there. It calls itself for the details of each row, and this ends because setMasterDetail()
    // refuses cycles.
    mu::data list(const QString &setName, const QList<int> *only) const
    {
        const Dataset &d = set(setName);
        std::vector<std::string> keys;
        for (const QString &c : d.columns)
            keys.push_back(utf8(c));
        const QList<Child> kids = children.value(setName);
        mu::data out = mu::data::type::list;
        const int n = only ? int(only->size()) : int(d.rows.size());
        for (int k = 0; k < n; ++k) {
            const QVariantList &row = d.rows[only ? (*only)[k] : k];
            mu::data obj = mu::data::type::object;
            // An empty value is false as a section, so a template shows a label only with its
            // value: {{#zdjh}}单号：{{zdjh}}{{/zdjh}}.
            for (size_t c = 0; c < keys.size() && c < size_t(row.size()); ++c) {
                const std::string v = escaped(row[int(c)]);
                obj.set(keys[c], v.empty() ? mu::data(mu::data::type::bool_false) : mu::data(v));
            }
            // These count within the list being built, so they restart for each master row. Of
            // three rows the first has _index 1 and _first, the third _index 3 and _last; a single
            // row has both marks.
            obj.set("_index", std::to_string(k + 1));
            obj.set("_first", mu::data(k == 0 ? mu::data::type::bool_true : mu::data::type::bool_false));
            obj.set("_last", mu::data(k == n - 1 ? mu::data::type::bool_true : mu::data::type::bool_false));
            for (const Child &ch : kids) {
                // A master row without matches gets an empty list, so the detail's section prints
                // nothing for it.
                const QList<int> rows = ch.byKey.value(keyText(row.value(ch.masterColumn)));
                obj.set(utf8(ch.detail), list(ch.detail, &rows));
            }
            out.push_back(obj);
        }
        return out;
    }
};

} // namespace

// Runs the full layout just to get the HTML, one string for each section. The cast holds because
// paginate() creates no other kind of Pages.
QStringList Report::renderHtml() const
{
    auto pages = paginate();
    return static_cast<const DocumentPages &>(*pages).m_bodies;
}

// Checks names first, then builds the data tree, renders the bodies and lays them out. The report
// itself is not changed, so a failure leaves it as it was.
std::shared_ptr<Pages> Report::paginate() const
{
    requireTemplate();
    const ReportTemplate &t = m_template;
    DataBuilder b{t.name(), m_datasets, {}};
    // Called only for its check: a dataset the template declares but nobody supplied throws here
    // instead of printing as blank.
    for (const QString &n : t.datasets())
        b.set(n);
    QSet<QString> details;
    for (const Link &l : m_links) {
        const Dataset &master = b.set(l.master);
        const Dataset &detail = b.set(l.detail);
        DataBuilder::Child ch;
        ch.detail = l.detail;
        ch.masterColumn = DataBuilder::column(t.name(), l.master, master, l.masterKey);
        const int dc = DataBuilder::column(t.name(), l.detail, detail, l.detailKey);
        // Row numbers are appended in order, so details keep the dataset's order under each
        // master: keys 7, 8, 7 give rows 0 and 2 for "7".
        for (int r = 0; r < detail.rows.size(); ++r)
            ch.byKey[keyText(detail.rows[r].value(dc))].append(r);
        b.children[l.master].append(ch);
        details.insert(l.detail);
    }
    // Details exist only inside their master's rows and not at the top level, where the each-page
    // rows are looked up.
    if (!t.eachPage().isEmpty() && details.contains(t.eachPage()))
        fail(t.name(), QStringLiteral("的设置 each-page 有错误：“%1”是明细数据集").arg(t.eachPage()));

    auto pages = std::make_shared<DocumentPages>();
    pages->m_layout = m_layout;
    // The tree belongs to the pages from the start, because headers and footers read it again
    // whenever a page is painted.
    pages->m_top = std::make_unique<mu::data>(mu::data::type::object);
    mu::data &top = *pages->m_top;
    addHelpers(top);
    // Details are left out here; they are nested under their masters by list().
    for (auto it = m_datasets.cbegin(); it != m_datasets.cend(); ++it)
        if (!details.contains(it.key()))
            top.set(utf8(it.key()), b.list(it.key(), nullptr));

    mu::mustache body(utf8(t.body()));
    // The values are already escaped, as for the header and footer.
    body.set_custom_escape([](const std::string &s) { return s; });
    if (!body.is_valid())
        fail(t.name(),
             QStringLiteral("有语法错误（body）：%1").arg(QString::fromStdString(body.error_message())));
    QStringList bodies;
    std::vector<const mu::data *> records;
    auto renderBody = [&](const mu::data *record) {
        // The each-page record goes on top of the shared data, so its columns are found first
        // while the other datasets stay reachable.
        mu::context<std::string> ctx(&top);
        if (record)
            ctx.push(record);
        std::string html = body.render(ctx);
        if (!body.is_valid())
            fail(t.name(), QStringLiteral("有错误：%1").arg(QString::fromStdString(body.error_message())));
        bodies.append(QString::fromStdString(html));
        records.push_back(record);
    };
    if (t.eachPage().isEmpty()) {
        renderBody(nullptr);
    } else {
        // The records are kept as pointers into this list, so nothing may be added to the tree
        // once the bodies are rendered.
        const mu::data *rows = top.get(utf8(t.eachPage()));
        if (rows && rows->is_non_empty_list())
            for (const mu::data &r : rows->list_value())
                renderBody(&r);
        else
            bodies.append(QString()), records.push_back(nullptr); // a page with its header and footer
    }
    pages->build(t, bodies, records);
    return pages;
}

// Lays out the whole report on each call; a caller that needs more than the number should keep the
// result of paginate().
int Report::pageCount() const
{
    return paginate()->count();
}

void Report::print(QPrinter *printer) const
{
    auto pages = paginate();
    printer->setFullPage(true);
    if (!printer->setPageLayout(withoutMargins(pages->layout()))) {
        // A printer with minimum margins refuses none; the paper is what matters, the pages
        // are painted from its corner.
        printer->setPageSize(pages->layout().pageSize());
        printer->setPageOrientation(pages->layout().orientation());
    }
    // The job's name must be set before the painter begins, as that starts the job.
    printer->setDocName(pages->title());
    QPainter painter;
    if (!painter.begin(printer))
        throw Error(QStringLiteral("无法开始打印报表“%1”").arg(m_name));
    pages->paintAll(*printer, painter);
    if (!painter.end())
        throw Error(QStringLiteral("无法完成打印报表“%1”").arg(m_name));
}

// Returns false only when the print dialog is not accepted; failures throw.
bool Report::print(QWidget *parent, bool withDialog)
{
    // Throws for a missing template before any dialog opens.
    requireTemplate();
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(withoutMargins(m_layout));
    if (withDialog) {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    } else if (QPrinterInfo::availablePrinters().isEmpty()) {
        throw Error(QStringLiteral("没有可用的打印机"));
    }
    // This overload applies the report's own page layout once more, so paper chosen in the dialog
    // gives way to it.
    print(&printer);
    return true;
}

void Report::exportPdf(const QString &path) const
{
    auto pages = paginate(); // before the file is touched
    // QSaveFile writes beside the target and replaces it only on commit, so an error while
    // painting leaves an existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("无法写入文件（%1）：%2").arg(path, file.errorString()));
    {
        // Writer and painter live in an inner block so that the PDF is complete before the file is
        // committed.
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setPageLayout(withoutMargins(pages->layout()));
        writer.setTitle(pages->title());
        writer.setCreator(QStringLiteral("Tenvora"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw Error(QStringLiteral("无法写入文件（%1）").arg(path));
        pages->paintAll(writer, painter);
        painter.end();
    }
    if (!file.commit())
        throw Error(QStringLiteral("无法写入文件（%1）：%2").arg(path, file.errorString()));
}

// Writes one file for each page and returns their paths in page order. Each file is committed by
// itself, so an error on page 3 throws with pages 1 and 2 already written.
QStringList Report::exportJpeg(const QString &path, int dpi) const
{
    auto pages = paginate();
    QStringList written;
    for (int i = 0; i < pages->count(); ++i) {
        const QString target = jpegPagePath(path, i + 1);
        const QImage img = pages->image(i, dpi);
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || !img.save(&file, "JPG", 90) || !file.commit())
            throw Error(QStringLiteral("无法写入文件（%1）：%2").arg(target, file.errorString()));
        written.append(target);
    }
    // Files beside them with later page numbers are left alone: this export did not write them
    // (they may be the operator's own).
    return written;
}

void Report::preview(QWidget *parent)
{
    requireTemplate();
    TReportPreview dialog(*this, parent);
    // Runs modally, which keeps this report alive for as long as the window refers to it.
    dialog.exec();
}

// An empty name means the template this report holds. Returns false only when the right is
// missing, and true whether or not something was saved.
bool Report::design(QWidget *parent, const QString &name)
{
    const QString target = name.isEmpty() ? m_name : name;
    ReportTemplate::checkName(target);
    if (!checkRight(parent, kRightEdit))
        return false;
    TReportEditor editor(target, *this, parent);
    editor.exec();
    // Reloads only if the template edited is the one in use here; this also resets the layout to
    // the template's.
    if (editor.saved() && target == m_name)
        load(target);
    return true;
}

} // namespace tv::report
