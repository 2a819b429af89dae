#pragma once
// The template editor, in place of a report designer: the template's text beside a live
// preview filled from the report's datasets. Saving writes the home folder's report/
// (never the built-in templates), keeping the previous file as <name>.html.bak, and is
// refused without the right to edit ("所有" or "修改删除").
#include <QDialog>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QTimer;

namespace tv::report {

class Pages;
class Report;

class TReportEditor : public QDialog {
    Q_OBJECT
public:
    // Opens the template of that name as it stands (home file, else built-in; a new one
    // starts from an empty page); the preview uses the datasets of `data`.
    TReportEditor(const QString &name, const Report &data, QWidget *parent = nullptr);
    ~TReportEditor() override;

    QPlainTextEdit *editor() const { return m_text; }
    // The error of the current text, empty when it renders.
    QString errorText() const;
    int previewPages() const;
    bool saved() const { return m_saved; }

public Q_SLOTS:
    // Re-renders the preview from the current text.
    void refresh();
    // Saves the text to the home folder; returns false (after a message) when refused.
    bool save();
    // Closes the editor; with unsaved changes it asks first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool confirmClose();

    QString m_name;
    std::unique_ptr<Report> m_report;
    std::shared_ptr<Pages> m_pages;
    std::unique_ptr<QPrinter> m_printer;
    QPlainTextEdit *m_text = nullptr;
    QPrintPreviewWidget *m_view = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_status = nullptr;
    QTimer *m_timer = nullptr;
    bool m_saved = false;
    bool m_closing = false;
};

} // namespace tv::report
