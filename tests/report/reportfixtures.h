#pragma once
// The example report of the report tests: contract headers (qkhdb_s) with their item lines
// (qdddb_s, detail by htbh), as one slip per page or flowing, and helpers that write
// templates into the test's home folder and read PDF files back with poppler's tools.
#include "core/base/settings.h"
#include "report/report.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QVariantMap>

namespace fx {

// One slip per contract, its page header naming the contract, its footer the page.
inline const QString kSlip = QStringLiteral(R"(<!--tenvora
page-size: A5
orientation: landscape
margins: 10 12 10 12
datasets: qkhdb_s qdddb_s
each-page: qkhdb_s
-->
<!--page-header-->
<p>合同 {{htbh}} 页眉</p>
<!--/page-header-->
<!--page-footer-->
<p align="center">第 {{page}} 页 共 {{pages}} 页</p>
<!--/page-footer-->
<h2 align="center">租赁收款单</h2>
<p>客户：{{khxm}}</p>
<table border="1" cellspacing="0" width="100%">
<thead><tr><th>品名</th><th>金额</th></tr></thead>
{{#qdddb_s}}<tr><td>{{wpmc}}</td><td align="right">{{#money}}{{je}}{{/money}}</td></tr>
{{/qdddb_s}}</table>
<p>合计 {{#money}}{{zje}}{{/money}} 元 大写 {{#capitals}}{{zje}}{{/capitals}}</p>
)");

inline QVariantMap header(const QString &htbh, const QString &khxm, double zje)
{
    return {{QStringLiteral("htbh"), htbh}, {QStringLiteral("khxm"), khxm}, {QStringLiteral("zje"), zje}};
}
inline QVariantMap line(const QString &htbh, const QString &wpmc, double je)
{
    return {{QStringLiteral("htbh"), htbh}, {QStringLiteral("wpmc"), wpmc}, {QStringLiteral("je"), je}};
}

// Three contracts: HT001 with two lines, HT002 with one, HT003 with none.
inline void addContracts(tv::report::Report &r)
{
    r.addRows(QStringLiteral("qkhdb_s"),
              QList<QVariantMap>{header(QStringLiteral("HT001"), QStringLiteral("张三"), 1234.5),
                                 header(QStringLiteral("HT002"), QStringLiteral("李四"), 80),
                                 header(QStringLiteral("HT003"), QStringLiteral("王五"), 0)});
    r.addRows(QStringLiteral("qdddb_s"),
              QList<QVariantMap>{line(QStringLiteral("HT001"), QStringLiteral("写字台"), 1000),
                                 line(QStringLiteral("HT002"), QStringLiteral("空调"), 80),
                                 line(QStringLiteral("HT001"), QStringLiteral("书柜"), 234.5),
                                 line(QStringLiteral("HT404"), QStringLiteral("不属于任何合同"), 1)});
    r.setMasterDetail(QStringLiteral("qkhdb_s"), QStringLiteral("qdddb_s"), QStringLiteral("htbh"));
}

// A long flowing list: one header and `lines` numbered lines.
inline QString longList(const QString &settings)
{
    return QStringLiteral(
               "<!--tenvora\n%1\ndatasets: rows\n-->\n"
               "<!--page-footer--><p>第 {{page}} 页 共 {{pages}} 页</p><!--/page-footer-->\n"
               "<table border=\"1\" width=\"100%\"><thead><tr><th>序号</th><th>品名</th></tr></thead>\n"
               "{{#rows}}<tr><td>{{_index}}</td><td>{{name}}</td></tr>\n{{/rows}}</table>\n")
        .arg(settings);
}
inline QList<QVariantMap> numberedRows(int n)
{
    QList<QVariantMap> rows;
    for (int i = 1; i <= n; ++i)
        rows.append({{QStringLiteral("name"), QStringLiteral("物品%1").arg(i)}});
    return rows;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Writes a template into the home folder's report/.
inline void writeHomeTemplate(const QString &name, const QString &text)
{
    writeFile(tv::homeFolder() + QStringLiteral("/report/") + name + QStringLiteral(".html"), text.toUtf8());
}

// Output of a poppler tool (pdftotext, pdfinfo, pdffonts); empty when it fails.
inline QString poppler(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
// The text of a PDF in drawing order (pages first to last, 0: all), whitespace folded.
inline QString pdfText(const QString &pdf, int first = 0, int last = 0)
{
    QStringList args{QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l")
             << QString::number(last);
    args << pdf << QStringLiteral("-");
    return poppler(QStringLiteral("pdftotext"), args).simplified();
}
// A field of pdfinfo ("Pages", "Page size").
inline QString pdfInfo(const QString &pdf, const QString &field)
{
    const QString out = poppler(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(field)),
                                      QRegularExpression::MultilineOption)
                       .match(out);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

} // namespace fx
