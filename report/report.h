#pragma once
// The report layer: a template (report/template.h) filled from named datasets and laid out
// by Qt's text engine into pages, shown in a preview, printed, exported as PDF or JPEG, or
// opened in the template editor.
//
//   tv::report::Report r;
//   r.load(QStringLiteral("zjdy"));                       // throws tv::Error
//   r.addDataset(QStringLiteral("qzjdy_s"), house.bdado(), QStringLiteral("select * from zf_zjdyb"));
//   r.preview(this);                                      // or print / exportPdf / exportJpeg
//
// Datasets are read completely when they are added, so nothing holds a cursor open while
// the preview is up. Every value reaches the template HTML-escaped (also through {{{x}}}),
// so data never changes a document's layout. Values as text: dates "yyyy-MM-dd", numbers
// with up to 15 significant digits, line breaks as <br>. Helpers in templates:
//   {{#money}}{{je}}{{/money}}      amount with two decimals ("1234.50")
//   {{#capitals}}{{je}}{{/capitals}} amount in Chinese capitals ("壹仟贰佰叁拾肆元伍角整")
//   {{#date}}{{drq}}{{/date}}        a date or date-time as "yyyy-MM-dd"
//   {{today}}                        today's date; {{page}}, {{pages}} in the page header/footer
//   in each row: {{_index}} (1, 2, ...), {{#_first}}, {{#_last}}; a master row holds its
//   detail rows as a list under the detail dataset's name.
// All failures throw tv::Error with the message to show.
#include "report/template.h"

#include <QHash>
#include <QList>
#include <QPageLayout>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "core/data/db.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QWidget;
class QImage;
class QIODevice;

namespace tv::report {

// A dataset's rows, read into memory.
struct Dataset {
    QStringList columns;
    QList<QVariantList> rows;
    static Dataset fromMaps(const QList<QVariantMap> &rows);
};

class Pages;

class Report {
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // Loads the template of that name. The previously loaded template is dropped first, so
    // after a failure nothing prints with it.
    void load(const QString &name);
    // Loads the template of that name, keeping a failure instead of throwing it: the report
    // then refuses to fill, print or show with that message, while design() still opens the
    // editor on the template so that it can be mended (for reports built for both).
    void loadKeepingError(const QString &name);
    // Uses the text as the template (the editor's live preview).
    void setTemplateText(const QString &name, const QString &text);
    bool isLoaded() const { return m_loaded; }
    const ReportTemplate &currentTemplate() const { return m_template; }
    QString templateName() const { return m_name; }

    // Reads the rows of an SQL statement (bound parameters only) on a connection now.
    void addDataset(const QString &name, const QSqlDatabase &db, const QString &sql,
                    const Params &params = {});
    // Rows handed over by the caller.
    void addRows(const QString &name, const Dataset &rows);
    void addRows(const QString &name, const QList<QVariantMap> &rows);
    // Each row of `master` holds the rows of `detail` whose detailKey equals its masterKey
    // (detailKey empty: the same column name), in the detail's order.
    void setMasterDetail(const QString &master, const QString &detail, const QString &masterKey,
                         const QString &detailKey = QString());
    QStringList datasetNames() const { return m_datasets.keys(); }
    // Copies the datasets and master-detail links of another report (the editor).
    void copyData(const Report &other);

    // The page layout: the template's, or what the operator chose in page setup.
    QPageLayout pageLayout() const { return m_layout; }
    void setPageLayout(const QPageLayout &layout) { m_layout = layout; }

    // Fills the template: the body HTML of each section (one per row of the template's
    // each-page dataset, else one). Throws tv::Error.
    QStringList renderHtml() const;
    // Fills and lays out the pages.
    std::shared_ptr<Pages> paginate() const;
    int pageCount() const;

    // Shows the preview window (modal); returns when it closes.
    void preview(QWidget *parent);
    // Prints on the default printer, or on the one the operator picks when withDialog.
    // Returns false when the operator cancelled the dialog.
    bool print(QWidget *parent, bool withDialog);
    void print(QPrinter *printer) const;
    // Writes a PDF (Chinese glyphs embedded) through a temporary file renamed at the end.
    void exportPdf(const QString &path) const;
    // Writes one JPEG per page: the first page at `path`, page n at <base>_<n>.<suffix>;
    // returns the files written. No other file is touched.
    QStringList exportJpeg(const QString &path, int dpi = 150) const;
    // Opens the template editor on the template of that name (default: the loaded one), for
    // operators with the right to edit; shows "您没有此权限！" and returns false otherwise. A
    // broken template opens too, so that it can be mended. The preview in the editor is
    // filled from this report's datasets. After a save the template is loaded again.
    bool design(QWidget *parent, const QString &name = QString());

private:
    void requireTemplate() const;
    bool m_loaded = false;
    QString m_name;
    QString m_loadError; // the failure loadKeepingError() kept
    ReportTemplate m_template;
    QPageLayout m_layout;
    QHash<QString, Dataset> m_datasets;
    struct Link {
        QString master, detail, masterKey, detailKey;
    };
    QList<Link> m_links;
};

// Laid-out pages of a filled report. Page coordinates are CSS pixels (96 per inch) from
// the paper's top-left corner.
class Pages {
public:
    virtual ~Pages() = default;
    virtual int count() const = 0;
    virtual QPageLayout layout() const = 0;
    // The document's name as it prints: the first heading of the page header or, without
    // one, of the body (spaces left out); the template's name when neither has a heading.
    virtual QString title() const = 0;
    // Paints page `index` (0-based); the painter is scaled to 96 units per inch with the
    // origin at the paper's corner.
    virtual void paint(QPainter &painter, int index) const = 0;
    // Paints every page on a device whose paint origin is the paper's corner.
    void paintAll(QPagedPaintDevice &device, QPainter &painter) const;
    QImage image(int index, int dpi) const;
    // The plain text of every page, in order (tests and searches).
    virtual QString plainText() const = 0;
};

// The file of page n (1-based) of a JPEG export to `path`.
QString jpegPagePath(const QString &path, int page);
// The font family every report uses.
QString fontFamily();

} // namespace tv::report
