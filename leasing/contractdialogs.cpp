/*
 * Supplies two modal forms of the contract editor and the helpers that put a stored attachment on
 * disk. One form edits a single fee line: setLine fills the widgets, and the OK handler lets the
 * dialog close only after line() has read them back and the name has passed the duplicate test.
 * The other collects a local file's path, a name and a description, and leaves the upload itself
 * to other code. Saving and opening attachments both run their file work through tryAction, so a
 * failure ends the operation early. Files to be opened go into one temporary folder shared by the
 * whole process.
 */
#include "leasing/contracteditor.h"
#include "leasing/editorcontrols.h"

#include "core/base/error.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "leasing/data/schedule.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

namespace tv::leasing {

namespace editorcontrols {

DateField *dateField(QWidget *parent, const QString &edit, const QString &button, bool always)
{
    DateField *f = makeDateField(parent, edit, button);
    f->setButtonText(always ? QStringLiteral(">>>") : QStringLiteral("..."));
    f->setButtonAlwaysVisible(always);
    return f;
}

QComboBox *makeCombo(QWidget *parent, const QString &name, const QStringList &items, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    c->setEditable(editable);
    // Qt selects the first entry when items are added to an empty combo, so this reset is what
    // makes the box start with no choice.
    c->setCurrentIndex(-1);
    return c;
}

// Shows a stored value even when the list lacks it: an unknown text is appended and then selected,
// and it stays in the list afterwards. findText matches exactly and by case, so "Rent" does not
// find "rent" and would be added as a second entry. Empty text clears the selection instead of
// adding a blank entry.
void selectText(QComboBox *c, const QString &text)
{
    if (text.isEmpty()) {
        c->setCurrentIndex(-1);
        return;
    }
    int i = c->findText(text);
    if (i < 0) {
        c->addItem(text);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

} // namespace editorcontrols

using namespace editorcontrols;

FailureView uploadFailure()
{
    return {.kind = ui::Kind::Error, .title = QStringLiteral("操作失败"), .failureText = QStringLiteral("上传文件失败！")};
}

// Unlike uploadFailure, sets no failureText of its own.
FailureView fileFailure()
{
    return {.kind = ui::Kind::Error, .title = QStringLiteral("操作失败")};
}

// Returns the path reported by downloadAttachment, or an empty string when the user cancels or the
// write fails.
QString saveAttachmentAs(QWidget *screen, const Attachment &a, bool showFolder)
{
    const QString ext = a.kzm.trimmed();
    // arg() replaces both %1 markers, so an extension of ".pdf" gives the filter
    // "文件类型（*.pdf）(*.pdf)".
    const QString path = ui::saveFileName(screen, QStringLiteral("下载文件"), safeFileName(a.wjm.trimmed()),
                                          QStringLiteral("文件类型（*%1）(*%1)").arg(ext));
    if (path.isEmpty())
        return {};
    QString written;
    if (!tryAction(screen, [&] { written = downloadAttachment(path, a); }, fileFailure()))
        return {};
    // The folder is taken from the written path, not from the one chosen in the dialog.
    if (showFolder)
        openUrl(QUrl::fromLocalFile(QFileInfo(written).absolutePath()));
    return written;
}

// Types that opensWithProgram rejects fall back to a save, with the folder shown so the user can
// find the file.
void openAttachment(QWidget *screen, const Attachment &a)
{
    if (!opensWithProgram(a.kzm)) {
        ui::information(screen, QStringLiteral("此类文件不能直接打开，请下载后使用。"));
        saveAttachmentAs(screen, a, true);
        return;
    }
    QString path;
    if (!tryAction(screen, [&] { path = writeAttachmentInto(attachmentOpenFolder(), a); }, fileFailure()))
        return;
    openUrl(QUrl::fromLocalFile(path));
}

QString attachmentOpenFolder()
{
    // Being static, the folder is created on the first call, reused by later ones, and removed
    // with its contents when the program exits normally. Qt replaces the XXXXXX with a unique
    // suffix.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tenvora-attachments-XXXXXX"));
    return dir.path();
}

// ---- TFormxgzqje -------------------------------------------------------------------------------

TFormxgzqje::TFormxgzqje(const QStringList &feeNames, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formxgzqje"));
    setWindowTitle(QStringLiteral("修改"));
    auto *form = new QFormLayout;
    ComboBox6 = makeCombo(this, QStringLiteral("ComboBox6"), feeNames, true);
    Edit13 = makeEdit(this, QStringLiteral("Edit13"));
    QStringList cycles;
    for (const int c : allowedCycles())
        cycles << QString::number(c);
    cbzq2 = makeCombo(this, QStringLiteral("cbzq2"), cycles);
    Edit31 = dateField(this, QStringLiteral("Edit31"), QStringLiteral("BitBtn22"), false);
    Edit32 = dateField(this, QStringLiteral("Edit32"), QStringLiteral("BitBtn23"), false);
    Edit14 = makeEdit(this, QStringLiteral("Edit14"));
    // Ties each input to the field constant that a FieldError carries, such as kFeeLineName in the
    // OK handler below. Edit14, the remark, has no binding.
    bindFields({{ComboBox6, kFeeLineName},
                {Edit13, kFeeLineAmount},
                {cbzq2, kFeeLineCycle},
                {Edit31->edit(), kFeeLineStart},
                {Edit32->edit(), kFeeLineEnd}});
    form->addRow(QStringLiteral("费用名称"), ComboBox6);
    form->addRow(QStringLiteral("收款金额"), Edit13);
    auto *cycle = new QHBoxLayout;
    cycle->addWidget(cbzq2);
    cycle->addWidget(new QLabel(QStringLiteral("月"), this));
    form->addRow(QStringLiteral("收费周期"), cycle);
    form->addRow(QStringLiteral("开始日期"), Edit31);
    form->addRow(QStringLiteral("结束日期"), Edit32);
    form->addRow(QStringLiteral("备注说明"), Edit14);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"), buttons);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    // line() is called here for its checks as well as its name; the dialog is accepted only if
    // nothing was thrown, otherwise it stays open with the input intact.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (tryAction(this, [this] {
                const FeeLine l = line();
                if (m_otherNames.contains(l.fymc))
                    throw FieldError(duplicateFeeNameRefusal(l.fymc), kFeeLineName);
            }))
            accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// When an existing line is edited, the list must leave out that line's own name, or pressing OK
// with the name unchanged would be refused as a duplicate.
void TFormxgzqje::setOtherNames(const QStringList &names)
{
    m_otherNames = names;
}

void TFormxgzqje::setLine(const FeeLine &l)
{
    ComboBox6->setCurrentText(l.fymc);
    Edit13->setText(l.je.toString());
    // A cycle missing from allowedCycles() makes findText return -1, which leaves the combo
    // unselected; a listed value such as 3 selects the entry "3".
    cbzq2->setCurrentIndex(cbzq2->findText(QString::number(l.zqyf)));
    Edit31->setDate(l.ksrq);
    Edit32->setDate(l.jsrq);
    Edit14->setText(l.bzsm);
}

// Reads the widgets afresh on every call and hands their raw text to checkFeeLine, so the result
// follows whatever is on screen at that moment.
FeeLine TFormxgzqje::line() const
{
    return checkFeeLine(ComboBox6->currentText(), Edit13->text(), cbzq2->currentText(), Edit31->text(),
                        Edit32->text(), Edit14->text());
}

// ---- TFormxzddwj -------------------------------------------------------------------------------

TFormxzddwj::TFormxzddwj(const QString &contractNumber, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formxzddwj"));
    setWindowTitle(QStringLiteral("选择文件"));
    auto *grid = new QGridLayout;
    auto *label1 = new QLabel(QStringLiteral("合同号"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    Edit1->setText(contractNumber);
    Edit1->setReadOnly(true);
    Edit2 = makeEdit(this, QStringLiteral("Edit2"));
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("选择文件"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Caps the description at 250 UTF-16 units. setPlainText fires textChanged again, but the
    // nested call ends at once: a paste of 300 is cut to 250, and 250 > 250 is false.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (Memo1->toPlainText().size() > 250)
            Memo1->setPlainText(Memo1->toPlainText().left(250));
    });
    // Hidden field that carries the full path of the chosen file, while Edit2 shows only an
    // editable name.
    epath = makeEdit(this, QStringLiteral("epath"));
    epath->setReadOnly(true);
    epath->hide();
    grid->addWidget(label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("文件名"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(BitBtn1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("文件说明"), this), 2, 0);
    grid->addWidget(Memo1, 2, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("确定"), buttons);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("取消"), buttons);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormxzddwj::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormxzddwj::BitBtn1Click()
{
    const QString path = ui::openFileName(this, QStringLiteral("请选择需要需要上传的文件"), QString(),
                                          QStringLiteral("所有文件 (*)"));
    // Cancelling keeps the path and name from an earlier choice.
    if (path.isEmpty())
        return;
    epath->setText(path);
    // Drops only the last extension, so "plan.v2.pdf" becomes "plan.v2". A name typed before
    // choosing a file is overwritten.
    Edit2->setText(QFileInfo(path).completeBaseName());
}

} // namespace tv::leasing
