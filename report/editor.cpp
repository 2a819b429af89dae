/*
 * Lets a user edit a report template as text beside a preview that follows the typing. A change to
 * the text restarts a short timer; when it fires, refresh() parses the text, lays the pages out
 * and asks the preview widget to repaint, which comes back through paintRequested. The error label
 * doubles as state: save() reads it after a refresh and refuses a text that does not render.
 * Closing by button, key or window frame passes through confirmClose().
 */
#include "report/editor.h"
#include "core/base/error.h"
#include "core/data/logincontext.h"
#include "core/ui/rights.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "report/report.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace tv::report {

namespace {
// The starting text of a new template. Its heading is empty, so until one is typed the document
// takes the template's name as its title.
const char *const kNewTemplate = "<!--tenvora\n"
                                 "page-size: A4\n"
                                 "orientation: portrait\n"
                                 "margins: 15 15 15 15\n"
                                 "datasets:\n"
                                 "-->\n"
                                 "<!--page-footer-->\n"
                                 "<p align=\"center\">第 {{page}} 页 共 {{pages}} 页</p>\n"
                                 "<!--/page-footer-->\n"
                                 "<h2 align=\"center\"></h2>\n";
}

TReportEditor::TReportEditor(const QString &name, const Report &data, QWidget *parent)
    : QDialog(parent), m_name(name), m_report(std::make_unique<Report>()),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("TReportEditor"));
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(name));
    // Only datasets and links are copied, so trial texts change neither the template nor the
    // layout of the caller's report.
    m_report->copyData(data);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Memo1"));
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The pages paint their own margins from the paper's corner, so the printer must not add its
    // own.
    m_printer->setFullPage(true);
    m_view = new QPrintPreviewWidget(m_printer.get(), this);
    m_view->setObjectName(QStringLiteral("PreviewView"));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("LabelError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelStatus"));

    auto *saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("BitBtnSave"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("BitBtnClose"));
    connect(saveButton, &QPushButton::clicked, this, &TReportEditor::save);
    connect(closeButton, &QPushButton::clicked, this, &TReportEditor::reject);

    auto *split = new QSplitter(this);
    split->addWidget(m_text);
    split->addWidget(m_view);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_error, 1);
    buttons->addWidget(m_status);
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(400);
    connect(m_timer, &QTimer::timeout, this, &TReportEditor::refresh);
    // Each change restarts the 400 ms wait, so the layout runs once typing pauses and not on every
    // key.
    connect(m_text, &QPlainTextEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        // There are no pages after a text that failed; the preview then stays blank.
        if (!m_pages)
            return;
        QPainter painter(printer);
        try {
            m_pages->paintAll(*printer, painter);
        } catch (const Error &e) {
            m_error->setText(e.message());
        }
    });

    QString text;
    try {
        text = ReportTemplate::rawText(name);
    } catch (const Error &e) {
        m_error->setText(e.message());
    }
    m_text->setPlainText(text.isEmpty() ? QString::fromUtf8(kNewTemplate) : text);
    m_text->document()->setModified(false);
    // Filling the editor has started the timer; it is stopped because the first refresh runs at
    // once.
    m_timer->stop();
    refresh();
    resize(1200, 760);
}

TReportEditor::~TReportEditor() = default;

QString TReportEditor::errorText() const
{
    return m_error->text();
}

int TReportEditor::previewPages() const
{
    return m_pages ? m_pages->count() : 0;
}

void TReportEditor::refresh()
{
    // save() also calls this directly; a pending timer would render the same text a second time.
    m_timer->stop();
    m_status->clear();
    try {
        m_report->setTemplateText(m_name, m_text->toPlainText());
        m_pages = m_report->paginate();
        m_printer->setPageLayout(QPageLayout(m_pages->layout().pageSize(), m_pages->layout().orientation(),
                                             QMarginsF(0, 0, 0, 0)));
        m_error->clear();
    } catch (const Error &e) {
        // Without pages the preview empties and previewPages() gives 0, so old pages never stand
        // beside a newer faulty text.
        m_pages.reset();
        m_error->setText(e.message());
    }
    m_view->updatePreview();
}

bool TReportEditor::save()
{
    // The right is checked where the save runs, not only when the editor opens.
    if (!checkRight(parentWidget(), kRightEdit))
        return false;
    // The last change may still be waiting on the timer, so the error label is brought up to date
    // before it is tested.
    refresh();
    if (!m_error->text().isEmpty()) {
        ui::error(this, m_error->text());
        return false;
    }
    if (!tryAction(this, [this] { ReportTemplate::saveToHome(m_name, m_text->toPlainText()); },
                   {.kind = ui::Kind::Error}))
        return false;
    // Reached only after the file was written; after a failure the text stays modified and closing
    // asks again.
    m_text->document()->setModified(false);
    m_saved = true;
    m_status->setText(QStringLiteral("已保存：%1").arg(ReportTemplate::homeFile(m_name)));
    return true;
}

// Returns true when the window may close. "Yes" depends on save(), so a refused save keeps the
// editor open, as does cancelling.
bool TReportEditor::confirmClose()
{
    if (!m_text->document()->isModified())
        return true;
    switch (ui::questionYesNoCancel(this, QStringLiteral("报表模板“%1”已修改，是否保存？").arg(m_name))) {
    case QMessageBox::Yes:
        return save();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TReportEditor::closeEvent(QCloseEvent *event)
{
    if (m_closing || confirmClose()) {
        m_closing = true;
        event->accept();
    } else {
        event->ignore();
    }
}

void TReportEditor::reject()
{
    if (m_closing || confirmClose()) {
        // Set before the base call, so that a close event it may send does not ask the question
        // twice.
        m_closing = true;
        QDialog::reject();
    }
}

} // namespace tv::report
