#pragma once
// The preview window of a report: zoom, fit width, whole page, paging, print, page setup,
// and export as PDF or JPEG. The pages are laid out once when it opens (and again after a
// page setup); the report's datasets were read before, so no database work runs while it
// is up. Messages and file dialogs go through tv::ui.
#include <QDialog>
#include <memory>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QSpinBox;

namespace tv::report {

class Pages;
class Report;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    // Lays out the report's pages; throws tv::Error when the report cannot be filled.
    TReportPreview(Report &report, QWidget *parent = nullptr);
    ~TReportPreview() override;

    int pageCount() const;
    int currentPage() const; // 1-based
    QPrintPreviewWidget *view() const { return m_view; }

public Q_SLOTS:
    void printWithDialog();
    void pageSetup();
    void exportPdf();
    void exportJpeg();

private:
    void relayout();
    void updatePageInfo();

    Report &m_report;
    std::shared_ptr<Pages> m_pages;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_view = nullptr;
    QSpinBox *m_page = nullptr;
    QLabel *m_pageInfo = nullptr;
};

} // namespace tv::report
