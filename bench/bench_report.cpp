// The report layer rendering to PDF: a 3-page document of 60 detail lines, and 1,000
// one-page receipts in one PDF. Each beside Qt itself printing the same final HTML
// (QTextDocument::print on a QPdfWriter), so the ratio is the cost of the layer: filling the
// template, its own pagination with page header and footer, the sections of one receipt
// each. The data is handed over as rows (no database reads on either side).
#include "report/report.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

using tv::report::Report;

// The field names between braces must match the keys of the rows documentData adds, since the
// template and the data meet only by name. The qdddb_s block sits inside the qkhdb_s block, so the
// lines repeat within the table of their own head row. `_index` is in no row.
const QString kDocument = QStringLiteral(R"(<!--tenvora
page-size: A4
margins: 15
datasets: qkhdb_s qdddb_s
-->
<!--page-footer--><p align="center">第 {{page}} 页 共 {{pages}} 页</p><!--/page-footer-->
{{#qkhdb_s}}
<h2 align="center">租赁合同费用明细</h2>
<p>合同编号：{{htbh}}　客户：{{khxm}}　日期：{{#date}}{{drq}}{{/date}}</p>
<table border="1" cellspacing="0" cellpadding="6" width="100%">
<thead><tr><th>序号</th><th>品名</th><th>规格</th><th>数量</th><th>单价</th><th>金额</th></tr></thead>
{{#qdddb_s}}<tr><td>{{_index}}</td><td>{{wpmc}}</td><td>{{wpgg}}</td><td align="right">{{sl}}</td>
<td align="right">{{#money}}{{dj}}{{/money}}</td><td align="right">{{#money}}{{je}}{{/money}}</td></tr>
{{/qdddb_s}}</table>
<p>合计：{{#money}}{{zje}}{{/money}} 元（大写：{{#capitals}}{{zje}}{{/capitals}}）</p>
{{/qkhdb_s}}
)");

// No block wraps the head fields here: `each-page` names qzjdy_s instead, which gives one receipt
// for each of its rows. `je` occurs in both data sets: inside the qdddb_s block it is the amount
// of a line, below the table the amount of the receipt.
const QString kReceipt = QStringLiteral(R"(<!--tenvora
page-size: 210x140
margins: 10
datasets: qzjdy_s qdddb_s
each-page: qzjdy_s
-->
<!--page-header--><p>收据 {{djh}}　第 {{page}} 页 共 {{pages}} 页</p><!--/page-header-->
<h2 align="center">收款收据</h2>
<p>合同编号：{{htbh}}　客户：{{khxm}}　收款日期：{{#date}}{{drq}}{{/date}}</p>
<table border="1" cellspacing="0" cellpadding="4" width="100%">
<tr><th>费用</th><th>期间</th><th>金额</th></tr>
{{#qdddb_s}}<tr><td>{{fylx}}</td><td>{{ksrq}} 至 {{jsrq}}</td><td align="right">{{#money}}{{je}}{{/money}}</td></tr>
{{/qdddb_s}}</table>
<p>金额：{{#money}}{{je}}{{/money}} 元　大写：{{#capitals}}{{je}}{{/capitals}}</p>
<p>收款方式：{{skfs}}　收款人：{{skr}}</p>
)");

// One head row and 60 lines, all with the same htbh, so the link made at the end puts every line
// into the one document. The three pages that BM_ThreePageDocument expects depend on this count.
void documentData(Report &r)
{
    r.addRows(QStringLiteral("qkhdb_s"),
              QList<QVariantMap>{{{QStringLiteral("htbh"), QStringLiteral("HT2024001")},
                                  {QStringLiteral("khxm"), QStringLiteral("张三")},
                                  {QStringLiteral("drq"), QDate(2024, 5, 6)},
                                  {QStringLiteral("zje"), 61234.5}}});
    QList<QVariantMap> lines;
    // The quantity runs through 1 to 5 and is never zero; `je` is price times quantity. For i = 7:
    // sl = 3, dj = 127.5, je = 382.5.
    for (int i = 0; i < 60; ++i)
        lines.append({{QStringLiteral("htbh"), QStringLiteral("HT2024001")},
                      {QStringLiteral("wpmc"), QStringLiteral("办公桌椅%1").arg(i)},
                      {QStringLiteral("wpgg"), QStringLiteral("1.6米")},
                      {QStringLiteral("sl"), i % 5 + 1},
                      {QStringLiteral("dj"), 120.5 + i},
                      {QStringLiteral("je"), (120.5 + i) * (i % 5 + 1)}});
    r.addRows(QStringLiteral("qdddb_s"), lines);
    r.setMasterDetail(QStringLiteral("qkhdb_s"), QStringLiteral("qdddb_s"), QStringLiteral("htbh"));
}

// Adds n heads and 2n lines. Head and lines are joined on djh, the one head field besides khxm
// that differs for each i; htbh comes round again after 300 receipts and could not tell them
// apart.
void receiptData(Report &r, int n)
{
    QList<QVariantMap> heads, lines;
    for (int i = 0; i < n; ++i) {
        const QString djh = QStringLiteral("SJ%1").arg(100000 + i);
        // `je` equals the sum of the two lines added below: for i = 3 it is 1503, and each line
        // has 751.5. Change both formulas together.
        heads.append({{QStringLiteral("djh"), djh},
                      {QStringLiteral("htbh"), QStringLiteral("HT%1").arg(i % 300)},
                      {QStringLiteral("khxm"), QStringLiteral("租户%1").arg(i)},
                      {QStringLiteral("drq"), QDate(2024, 1, 1).addDays(i % 360)},
                      {QStringLiteral("je"), 1500.0 + i},
                      {QStringLiteral("skfs"), QStringLiteral("现金")},
                      {QStringLiteral("skr"), QStringLiteral("管理员")}});
        // The division by 2.0 keeps the half for an odd i; with whole numbers the two lines of
        // receipt 3 would add up to 1502 instead of 1503.
        for (const char *fee : {"租金", "物业管理费"})
            lines.append({{QStringLiteral("djh"), djh},
                          {QStringLiteral("fylx"), QString::fromUtf8(fee)},
                          {QStringLiteral("ksrq"), QDate(2024, 1, 1)},
                          {QStringLiteral("jsrq"), QDate(2024, 1, 31)},
                          {QStringLiteral("je"), 750.0 + i / 2.0}});
    }
    r.addRows(QStringLiteral("qzjdy_s"), heads);
    r.addRows(QStringLiteral("qdddb_s"), lines);
    r.setMasterDetail(QStringLiteral("qzjdy_s"), QStringLiteral("qdddb_s"), QStringLiteral("djh"));
}

QString outputFile()
{
    // Static, so the folder lasts until the program ends and every call returns the same path;
    // each export overwrites the PDF before it.
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("bench.pdf"));
}

// The layer: fill, lay out and write the PDF.
void runLayer(benchmark::State &state, const QString &text, void (*data)(Report &), int expectedPages)
{
    // Template and rows are set once, ahead of the loop, so an iteration times exportPdf and not
    // the building of the rows.
    Report r;
    r.setTemplateText(QStringLiteral("bench"), text);
    data(r);
    // A changed template, font or row count could alter the number of pages and with it the work
    // measured. The run is then reported as an error, before any iteration starts, instead of
    // giving a time for another document.
    if (r.pageCount() != expectedPages) {
        state.SkipWithError("unexpected page count");
        return;
    }
    for (auto _ : state)
        r.exportPdf(outputFile());
    state.counters["pages"] = expectedPages;
}

// Qt alone: the same filled HTML (the sections joined with page breaks) printed by
// QTextDocument::print on a QPdfWriter with the template's paper and margins.
void runBaseline(benchmark::State &state, const QString &text, void (*data)(Report &))
{
    Report r;
    r.setTemplateText(QStringLiteral("bench"), text);
    data(r);
    // The layer only supplies the filled HTML and the page layout here, both taken before the
    // loop. value(0) gives an empty string for an empty list, where an index would be out of
    // range.
    const QStringList sections = r.renderHtml();
    QString html = sections.value(0);
    // Starts at 1 because a break before the first section would put an empty page in front: 1,000
    // receipts get 999 breaks.
    for (int i = 1; i < sections.size(); ++i)
        html += QStringLiteral("<div style=\"page-break-before: always\">") + sections[i] +
                QStringLiteral("</div>");
    const QPageLayout layout = r.pageLayout();
    for (auto _ : state) {
        // A new document for each iteration, so parsing the HTML and laying it out are timed
        // together with the printing.
        QTextDocument doc;
        QFont font(tv::report::fontFamily());
        font.setPointSizeF(10.5);
        doc.setDefaultFont(font);
        doc.setHtml(html);
        QPdfWriter writer(outputFile());
        // Resolution and page layout have to be set before print() starts painting, or the first
        // page would not have them.
        writer.setResolution(1200);
        writer.setPageLayout(layout);
        doc.print(&writer);
    }
}

void receipts1000(Report &r)
{
    // The data parameter of runLayer and runBaseline is a plain function pointer that takes only
    // the report, so the count of 1,000 is fixed in a function of its own.
    receiptData(r, 1000);
}

void BM_ThreePageDocument(benchmark::State &state)
{
    runLayer(state, kDocument, documentData, 3);
}
void BM_ThreePageDocument_Baseline(benchmark::State &state)
{
    runBaseline(state, kDocument, documentData);
}
void BM_Receipts1000(benchmark::State &state)
{
    runLayer(state, kReceipt, receipts1000, 1000);
}
void BM_Receipts1000_Baseline(benchmark::State &state)
{
    runBaseline(state, kReceipt, receipts1000);
}

} // namespace

// Each benchmark stands beside its `_Baseline` partner with the same template and data; the ratio
// is read from the two times of a pair.
BENCHMARK(BM_ThreePageDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreePageDocument_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receipts1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receipts1000_Baseline)->Unit(benchmark::kMillisecond);

TENVORA_BENCHMARK_WIDGETS_MAIN();
