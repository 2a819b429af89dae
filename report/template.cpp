/*
 * Finds a report template by name, reads its text and turns it into a checked ReportTemplate, and
 * writes edited text back to the home folder. Loading runs from a name to a path, from the path to
 * raw text, and from there through fromText, which peels off the settings block, then the page
 * header and footer, and keeps the remainder as the body. Problems found on the way end in a
 * thrown Error, so a caller gets either a complete template or none. Saving does not parse, so
 * text with mistakes can be stored and reopened through rawText.
 */
#include "report/template.h"
#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/base/values.h"

#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>
#include <QRegularExpression>
#include <QSaveFile>

#include <kainjow/mustache.hpp>

// Declared at global scope because the same declaration inside tv::report would name a different
// function.
void tenvoraReportResources();

namespace tv::report {

namespace {

const QString kSuffix = QStringLiteral(".html");

QString quoted(const QString &name)
{
    return QStringLiteral("“%1”").arg(name);
}

// The [[noreturn]] lets pageSize end in a call to this without a return statement. The cause is
// appended straight after the quoted name, so callers word it as the rest of that sentence.
[[noreturn]] void fail(const QString &name, const QString &cause)
{
    throw Error(QStringLiteral("报表模板%1%2").arg(quoted(name), cause));
}

// The static local makes the call happen once per process, however often templates are read.
// rawText runs this before it looks up a path.
void ensureResources()
{
    static const bool done = [] {
        tenvoraReportResources();
        return true;
    }();
    (void)done;
}

// Cuts the part between <!--tag--> and <!--/tag--> out of the text.
QString takePart(QString &text, const QString &tag, const QString &name)
{
    const QString open = QStringLiteral("<!--%1-->").arg(tag);
    const QString close = QStringLiteral("<!--/%1-->").arg(tag);
    const qsizetype from = text.indexOf(open);
    if (from < 0)
        return {};
    const qsizetype to = text.indexOf(close, from + open.size());
    if (to < 0)
        fail(name, QStringLiteral("有错误：%1 没有结束标记 %2").arg(open, close));
    const QString part = text.mid(from + open.size(), to - from - open.size());
    text.remove(from, to + close.size() - from);
    return part;
}

// Constructing the mustache object parses the text, so syntax errors surface at load time instead
// of during filling. Nothing is rendered here, so a tag naming an unknown dataset or column
// passes. The part argument only serves the message.
void checkMustache(const QString &name, const QString &part, const QString &text)
{
    kainjow::mustache::mustache m(text.toStdString());
    if (!m.is_valid())
        fail(name,
             QStringLiteral("有语法错误（%1）：%2").arg(part, QString::fromStdString(m.error_message())));
}

// Accepts 0 to 1000 inclusive; blank text is refused explicitly. The key is passed in so the
// message names the setting at fault.
double millimetres(const QString &name, const QString &key, const QString &text)
{
    bool ok = false;
    const double v = parseDecimal(text, &ok);
    if (!ok || text.trimmed().isEmpty() || v < 0 || v > 1000)
        fail(name, QStringLiteral("的设置 %1 有错误：%2").arg(key, text));
    return v;
}

QPageSize pageSize(const QString &name, const QString &value)
{
    const QString v = value.trimmed();
    if (v.compare(QStringLiteral("A4"), Qt::CaseInsensitive) == 0)
        return QPageSize(QPageSize::A4);
    if (v.compare(QStringLiteral("A5"), Qt::CaseInsensitive) == 0)
        return QPageSize(QPageSize::A5);
    if (v.compare(QStringLiteral("JIS-B5"), Qt::CaseInsensitive) == 0)
        return QPageSize(QPageSize::JisB5);
    // Custom sizes are width first, in millimetres: "100 x 150" gives w = 100 and h = 150.
    static const QRegularExpression custom(QStringLiteral("^([0-9.]+)\\s*[xX×]\\s*([0-9.]+)$"));
    const auto m = custom.match(v);
    if (m.hasMatch()) {
        const double w = millimetres(name, QStringLiteral("page-size"), m.captured(1));
        const double h = millimetres(name, QStringLiteral("page-size"), m.captured(2));
        // A side under 20 mm falls through to the failure below, as does text that matches no
        // form. ExactMatch keeps a custom size from being replaced by a similar standard one.
        if (w >= 20 && h >= 20)
            return QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    }
    fail(name, QStringLiteral("的设置 page-size 有错误：%1").arg(value));
}

} // namespace

// homeFile and builtInFile both call this before building a path, so a name cannot lead out of the
// report folder through separators, a drive colon or a leading dot.
void ReportTemplate::checkName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[^/\\\\:]+$"));
    if (name.trimmed().isEmpty() || !plain.match(name).hasMatch() || name.startsWith(QLatin1Char('.')))
        throw Error(QStringLiteral("报表模板名称%1不正确").arg(quoted(name)));
}

QString ReportTemplate::homeFile(const QString &name)
{
    checkName(name);
    return homePath(QStringLiteral("report/") + name + kSuffix);
}

QString ReportTemplate::builtInFile(const QString &name)
{
    checkName(name);
    return QStringLiteral(":/report/") + name + kSuffix;
}

QString ReportTemplate::rawText(const QString &name, QString *source)
{
    ensureResources();
    const QString home = homeFile(name);
    const QString path = QFileInfo::exists(home) ? home : builtInFile(name);
    // Set before the file is known to exist, which lets load tell a missing template from an empty
    // one.
    if (source)
        *source = path;
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        fail(name, QStringLiteral("无法读取（%1）：%2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        fail(name, QStringLiteral("无法读取（%1）：%2").arg(path, f.errorString()));
    return QString::fromUtf8(bytes);
}

ReportTemplate ReportTemplate::load(const QString &name)
{
    QString source;
    const QString text = rawText(name, &source);
    // rawText returns empty text in both cases, so existence decides. The message gives the home
    // path, where a template of that name could be placed.
    if (!QFile::exists(source))
        fail(name, QStringLiteral("不存在（%1）").arg(homeFile(name)));
    return fromText(name, text, source);
}

ReportTemplate ReportTemplate::fromText(const QString &name, const QString &text, const QString &source)
{
    ReportTemplate t;
    t.m_name = name;
    t.m_source = source;
    t.m_text = text;

    QString rest = text;
    QPageSize size(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins(10, 10, 10, 10);
    // Anchored at the start, so a settings block counts only when nothing but whitespace precedes
    // it. Without one, the defaults above apply: A4 portrait with 10 mm margins.
    static const QRegularExpression block(QStringLiteral("^\\s*<!--tenvora\\b(.*?)-->"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto m = block.match(rest);
    if (m.hasMatch()) {
        const QStringList lines = m.captured(1).split(QLatin1Char('\n'));
        rest.remove(0, m.capturedEnd());
        for (const QString &raw : lines) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            // Catches both a line without a colon (-1) and one with an empty key (0).
            if (colon <= 0)
                fail(name, QStringLiteral("的设置有错误：%1").arg(line));
            const QString key = line.left(colon).trimmed().toLower();
            const QString value = line.mid(colon + 1).trimmed();
            const QStringList words =
                value.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
            // Settings are applied in file order, so a repeated key overrides the earlier value.
            // An unknown key fails, which exposes misspellings.
            if (key == QLatin1String("page-size")) {
                size = pageSize(name, value);
            } else if (key == QLatin1String("orientation")) {
                if (value == QLatin1String("portrait"))
                    orientation = QPageLayout::Portrait;
                else if (value == QLatin1String("landscape"))
                    orientation = QPageLayout::Landscape;
                else
                    fail(name, QStringLiteral("的设置 orientation 有错误：%1").arg(value));
            } else if (key == QLatin1String("margins")) {
                QList<double> mm;
                for (const QString &w : words)
                    mm.append(millimetres(name, key, w));
                if (mm.size() == 1)
                    margins = QMarginsF(mm[0], mm[0], mm[0], mm[0]);
                else if (mm.size() == 4) // top right bottom left, as in CSS
                    margins = QMarginsF(mm[3], mm[0], mm[1], mm[2]);
                else
                    fail(name, QStringLiteral("的设置 margins 有错误：%1").arg(value));
            } else if (key == QLatin1String("font-size")) {
                bool ok = false;
                t.m_fontSize = parseDecimal(value, &ok);
                if (!ok || t.m_fontSize < 4 || t.m_fontSize > 72)
                    fail(name, QStringLiteral("的设置 font-size 有错误：%1").arg(value));
            } else if (key == QLatin1String("datasets")) {
                t.m_datasets = words;
            } else if (key == QLatin1String("each-page")) {
                if (words.size() != 1)
                    fail(name, QStringLiteral("的设置 each-page 有错误：%1").arg(value));
                t.m_eachPage = words.first();
            } else {
                fail(name, QStringLiteral("的设置有错误：未知的设置 %1").arg(key));
            }
        }
    }
    // Both calls cut their part out of rest, so the body must be assigned after them or it would
    // still contain the header and footer.
    t.m_header = takePart(rest, QStringLiteral("page-header"), name);
    t.m_footer = takePart(rest, QStringLiteral("page-footer"), name);
    t.m_body = rest;
    // The each-page dataset is always listed among the datasets, even when the settings name it
    // only once.
    if (!t.m_eachPage.isEmpty() && !t.m_datasets.contains(t.m_eachPage))
        t.m_datasets.append(t.m_eachPage);

    t.m_layout = QPageLayout(size, orientation, margins, QPageLayout::Millimeter);
    // The full rectangle follows the orientation, so A4 landscape is measured as 297 by 210. More
    // than 10 mm must remain each way: on a 210 mm width, left plus right of 199 passes and 200
    // fails.
    const QRectF paper = t.m_layout.fullRect(QPageLayout::Millimeter);
    if (margins.left() + margins.right() >= paper.width() - 10 ||
        margins.top() + margins.bottom() >= paper.height() - 10)
        fail(name, QStringLiteral("的设置 margins 有错误：页边距超过了纸张"));
    t.m_layout.setMargins(margins); // QPageLayout clamps silently; the check above refuses instead

    checkMustache(name, QStringLiteral("page-header"), t.m_header);
    checkMustache(name, QStringLiteral("page-footer"), t.m_footer);
    checkMustache(name, QStringLiteral("body"), t.m_body);
    return t;
}

void ReportTemplate::saveToHome(const QString &name, const QString &text)
{
    const QString path = homeFile(name);
    if (QFile::exists(path)) {
        const QString backup = path + QStringLiteral(".bak");
        // QFile::copy refuses to overwrite, so the previous backup has to go first. If the copy
        // fails, the throw comes before the template itself is touched.
        QFile::remove(backup);
        if (!QFile::copy(path, backup))
            throw Error(QStringLiteral("无法备份报表模板（%1）").arg(backup));
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("无法保存报表模板（%1）：%2").arg(path, f.errorString()));
    // The result needs no check here, because QSaveFile remembers a write error and commit then
    // returns false, leaving the existing file as it was.
    f.write(text.toUtf8());
    if (!f.commit())
        throw Error(QStringLiteral("无法保存报表模板（%1）：%2").arg(path, f.errorString()));
}

} // namespace tv::report
