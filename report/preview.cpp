/*
 * Shows a report's laid-out pages in a print preview widget with paging, printing and export. The
 * widget asks for its content through paintRequested, which paints the pages held here, and
 * reports back through previewChanged, which brings the page box up to date. Printing and export
 * go to the report, which lays its pages out anew from the same layout. Page setup writes a new
 * layout to the report and calls relayout(). The report is held by reference and must outlive the
 * window.
 */
#include "report/preview.h"
#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "report/report.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tv::report {

namespace {
// Keeps paper and orientation but drops the margins, because the pages already place their content
// inside them.
QPageLayout withoutMargins(const QPageLayout &l)
{
    return QPageLayout(l.pageSize(), l.orientation(), QMarginsF(0, 0, 0, 0));
}
} // namespace

TReportPreview::TReportPreview(Report &report, QWidget *parent)
    : QDialog(parent), m_report(report), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("TReportPreview"));
    // The pages come first: the window title and the printer's paper are taken from them.
    m_pages = report.paginate();
    setWindowTitle(QStringLiteral("打印预览 - %1").arg(m_pages->title()));
    m_printer->setFullPage(true);
    m_printer->setPageLayout(withoutMargins(m_pages->layout()));

    auto *top = new QHBoxLayout;
    // Makes a button, adds it to the row at the current position and connects it; the slot may be
    // a lambda or a member function.
    auto button = [&](const char *name, const char *caption, auto slot) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default, so Enter in the page box would otherwise
        // press one of them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        top->addWidget(b);
        return b;
    };
    m_view = new QPrintPreviewWidget(m_printer.get(), this);
    m_view->setObjectName(QStringLiteral("PreviewView"));
    button("btnZoomIn", "放大", [this] { m_view->zoomIn(); });
    button("btnZoomOut", "缩小", [this] { m_view->zoomOut(); });
    button("btnFitWidth", "适合宽度", [this] { m_view->fitToWidth(); });
    button("btnFitPage", "整页", [this] { m_view->fitInView(); });
    button("btnFirst", "首页", [this] { m_view->setCurrentPage(1); });
    button("btnPrior", "上一页", [this] { m_view->setCurrentPage(currentPage() - 1); });
    m_page = new QSpinBox(this);
    m_page->setObjectName(QStringLiteral("edtPage"));
    top->addWidget(m_page);
    m_pageInfo = new QLabel(this);
    m_pageInfo->setObjectName(QStringLiteral("lblPages"));
    top->addWidget(m_pageInfo);
    button("btnNext", "下一页", [this] { m_view->setCurrentPage(currentPage() + 1); });
    button("btnLast", "末页", [this] { m_view->setCurrentPage(pageCount()); });
    button("btnPrint", "打印", &TReportPreview::printWithDialog);
    button("btnPageSetup", "页面设置", &TReportPreview::pageSetup);
    button("btnPdf", "导出PDF", &TReportPreview::exportPdf);
    button("btnJpeg", "导出JPEG", &TReportPreview::exportJpeg);
    button("btnClose", "关闭", &QDialog::reject);
    top->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);

    connect(m_view, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        QPainter painter(printer);
        // Painting runs inside a signal of the view, so an error becomes a message here and does
        // not travel up through Qt.
        tryAction(this, [&] { m_pages->paintAll(*printer, painter); }, {.kind = ui::Kind::Error});
    });
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, &TReportPreview::updatePageInfo);
    connect(m_page, &QSpinBox::valueChanged, this, [this](int p) {
        // A value equal to the page already shown is not sent back to the view.
        if (p != currentPage())
            m_view->setCurrentPage(p);
    });
    m_view->fitToWidth();
    m_view->updatePreview();
    resize(900, 700);
}

TReportPreview::~TReportPreview() = default;

int TReportPreview::pageCount() const
{
    return m_pages->count();
}

int TReportPreview::currentPage() const
{
    return m_view->currentPage();
}

void TReportPreview::updatePageInfo()
{
    // Changing the range can clamp the value and emit valueChanged, which would move the view
    // while it is only being read.
    const QSignalBlocker block(m_page);
    // The lower bound of 1 for the maximum keeps the range valid whatever the page count.
    m_page->setRange(1, std::max(1, pageCount()));
    m_page->setValue(currentPage());
    m_pageInfo->setText(QStringLiteral("共 %1 页").arg(pageCount()));
}

void TReportPreview::relayout()
{
    // If this throws, the old pages and the printer's layout are still in place and still match
    // each other.
    m_pages = m_report.paginate();
    m_printer->setFullPage(true);
    m_printer->setPageLayout(withoutMargins(m_pages->layout()));
    m_view->updatePreview();
}

void TReportPreview::printWithDialog()
{
    tryAction(this, [this] { m_report.print(this, true); }, {.kind = ui::Kind::Error});
}

void TReportPreview::pageSetup()
{
    // The dialog edits the report's layout with its margins; the pages are then laid out
    // again on it.
    QPrinter printer(QPrinter::HighResolution);
    // Unlike the preview's printer, this one works with margins, since the dialog is there to edit
    // them.
    printer.setFullPage(false);
    printer.setPageLayout(m_report.pageLayout());
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Kept to restore the report if the chosen layout fails.
    const QPageLayout before = m_report.pageLayout();
    QPageLayout chosen = printer.pageLayout();
    // The dialog may return another unit; the margins are converted to millimetres, in which the
    // page geometry is also computed.
    chosen.setUnits(QPageLayout::Millimeter);
    m_report.setPageLayout(chosen);
    // A layout the pages cannot take is undone before the failure shows.
    tryAction(
        this,
        [&] {
            try {
                relayout();
            } catch (const Error &) {
                // relayout() replaces the pages only after success, so restoring the layout makes
                // report and preview agree again. The error is rethrown for tryAction to show.
                m_report.setPageLayout(before);
                throw;
            }
        },
        {.kind = ui::Kind::Error});
}

void TReportPreview::exportPdf()
{
    const QString path = ui::saveFileName(this, QStringLiteral("导出PDF"),
                                          homePath(QStringLiteral("Exportone/")) + m_report.templateName() +
                                              QStringLiteral(".pdf"),
                                          QStringLiteral("PDF 文件 (*.pdf)"));
    // An empty path means that no file was chosen.
    if (path.isEmpty())
        return;
    tryAction(this, [&] { m_report.exportPdf(path); }, {.kind = ui::Kind::Error});
}

void TReportPreview::exportJpeg()
{
    const QString path = ui::saveFileName(this, QStringLiteral("导出JPEG"),
                                          homePath(QStringLiteral("Exportone/")) + m_report.templateName() +
                                              QStringLiteral(".jpg"),
                                          QStringLiteral("JPEG 图片 (*.jpg)"));
    if (path.isEmpty())
        return;
    // The chosen path names the first page; later pages get numbered names beside it.
    tryAction(this, [&] { m_report.exportJpeg(path); }, {.kind = ui::Kind::Error});
}

} // namespace tv::report
