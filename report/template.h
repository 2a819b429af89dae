#pragma once
// Report templates: one file per name ("zjdy" is zjdy.html), HTML laid out by Qt's text engine
// with Mustache tags. A file in the home folder's report/ overrides the built-in one
// (:/report/<name>.html). The file format (settings block, page header and footer) is
// described in report/README.txt.
#include <QPageLayout>
#include <QString>
#include <QStringList>

namespace tv::report {

class ReportTemplate {
public:
    // Reads and parses the template of that name: the home folder's file when there is one,
    // else the built-in one. Throws tv::Error naming the template and the cause (missing,
    // unreadable, a bad settings block, a Mustache syntax error).
    static ReportTemplate load(const QString &name);
    // Parses a template's text (the editor's text, a test's fixture). Throws tv::Error.
    static ReportTemplate fromText(const QString &name, const QString &text,
                                   const QString &source = QString());

    // The text of the template as it stands (home file, else built-in), without parsing it,
    // so that a broken template can still be opened in the editor. Empty when there is none;
    // throws tv::Error when the file exists but cannot be read.
    static QString rawText(const QString &name, QString *source = nullptr);
    // The files of a name: the home folder's (which may not exist) and the built-in resource.
    static QString homeFile(const QString &name);
    static QString builtInFile(const QString &name);
    // Writes the text as the home folder's template of that name, through a temporary file
    // renamed at the end; a previous home file is kept as <name>.html.bak. Never writes the
    // built-in resources. Throws tv::Error.
    static void saveToHome(const QString &name, const QString &text);
    // Throws tv::Error unless the name is a plain file name (no folders, no "..").
    static void checkName(const QString &name);

    const QString &name() const { return m_name; }
    const QString &source() const { return m_source; } // the file it came from
    const QString &text() const { return m_text; }

    // Parts of the file.
    const QString &body() const { return m_body; }
    const QString &pageHeader() const { return m_header; }
    const QString &pageFooter() const { return m_footer; }

    // Settings.
    const QPageLayout &pageLayout() const { return m_layout; } // size, orientation, margins (mm)
    double fontSize() const { return m_fontSize; }             // points
    const QStringList &datasets() const { return m_datasets; }
    // The dataset whose rows each start a page of their own (empty: the body flows once).
    const QString &eachPage() const { return m_eachPage; }

private:
    QString m_name, m_source, m_text, m_body, m_header, m_footer;
    QPageLayout m_layout;
    double m_fontSize = 10.5;
    QStringList m_datasets;
    QString m_eachPage;
};

} // namespace tv::report
