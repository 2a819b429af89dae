/*
 * Prints a lease from the editor, as a preview or as a JPEG file, and opens the report designer on
 * its templates. The menu and two hidden buttons lead to printContract, which copies the editor's
 * fields, checks them, asks for a deposit when none was collected, fills the local print tables
 * and only then loads the report over them. The use of the premises travels through the global
 * settings: the dialog stores it there and the print reads it back afterwards. Printing, exporting
 * and designing share one pair of datasets, so a template sees the same names in each case.
 */
#include "leasing/contractprint.h"

#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "core/ui/validators.h"
#include "leasing/contracteditor.h"
#include "report/report.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tv::leasing {

// Both datasets read the local database, so they show what its tables hold at that moment. The
// link comes last because it names the two datasets added before it: the detail rows follow the
// header row with the same htbh.
void addContractDatasets(report::Report &r, const QSqlDatabase &local)
{
    r.addDataset(QStringLiteral("qkhdb_s"), local, contractHeaderSelect());
    r.addDataset(QStringLiteral("qdddb_s"), local, contractItemSelect());
    r.setMasterDetail(QStringLiteral("qkhdb_s"), QStringLiteral("qdddb_s"), QStringLiteral("htbh"));
}

void loadContractReport(report::Report &r, const QSqlDatabase &local, ContractFormat format)
{
    r.load(contractTemplate(format));
    addContractDatasets(r, local);
}

// ---- TFormhttsxx ---------------------------------------------------------------------------------

TFormhttsxx::TFormhttsxx(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formhttsxx"));
    setWindowTitle(QStringLiteral("打印合同时辅助信息输入"));
    // Naming the hints one by one leaves out the close button, so the dialog ends through its two
    // buttons or the Escape key, which QDialog treats as a rejection.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    Edit2 = makeEdit(this, QStringLiteral("Edit2"));
    installNumericFilter(Edit2);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("出租房屋用途"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("押金金额"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("（此处填写的押金仅为打印合同时要用）"), this), 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"), buttons);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QString> TFormhttsxx::ask(QWidget *parent, const QString &contractDeposit)
{
    TFormhttsxx dlg(parent);
    if (GlobalSettings)
        dlg.Edit1->setText(GlobalSettings->strjyc);
    // The deposit of this contract only: an amount typed for an earlier print never carries
    // over to a contract without one.
    dlg.Edit2->setText(contractDeposit.trimmed().isEmpty() ? QStringLiteral("0") : contractDeposit.trimmed());
    // Cancelling returns before the settings are touched, so nothing typed is kept.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    if (GlobalSettings) {
        GlobalSettings->strjyc = dlg.Edit1->text();
        GlobalSettings->strjyjje = dlg.Edit2->text();
        // A settings file that can't be written is reported but doesn't stop the print: the values
        // stay in memory and the deposit is still returned.
        if (!GlobalSettings->SaveSettings())
            ui::error(parent, QStringLiteral("设置文件不能保存：%1").arg(GlobalSettings->path()));
    }
    return dlg.Edit2->text();
}

// ---- The editor's print menu ---------------------------------------------------------------------

void TFormxzht::buildPrintMenu()
{
    // BitBtn10 must exist before this runs, because the last connection opens the menu from it.
    // The entries for format one are connected like the others but stay invisible.
    pop1 = new QMenu(this);
    pop1->setObjectName(QStringLiteral("pop1"));
    auto item = [this](const char *name, const char *caption, bool shown) {
        QAction *a = pop1->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setVisible(shown);
        return a;
    };
    QAction *n1 = item("N1", "打印(合同格式一)", false);
    QAction *n6 = item("N6", "导出合同(格式一)", false);
    QAction *n2 = item("N2", "报表设计(合同格式一)", false);
    QAction *n3 = pop1->addSeparator();
    n3->setObjectName(QStringLiteral("N3"));
    n3->setVisible(false);
    QAction *n4 = item("N4", "打印合同", true);
    QAction *n7 = item("N7", "导出合同", true);
    QAction *n5 = item("N5", "合同报表设计", true);
    // The export entries go through these hidden buttons. click() works on a hidden button but
    // does nothing on a disabled one, so disabling a button also stops its menu entry.
    BitBtn14 = makeButton(this, QStringLiteral("BitBtn14"), QStringLiteral("导出合同(格式一)"));
    BitBtn15 = makeButton(this, QStringLiteral("BitBtn15"), QStringLiteral("导出合同"));
    BitBtn14->hide();
    BitBtn15->hide();
    connect(n1, &QAction::triggered, this, [this] { printContract(ContractFormat::One, false); });
    connect(n4, &QAction::triggered, this, [this] { printContract(ContractFormat::Two, false); });
    connect(n6, &QAction::triggered, BitBtn14, &QPushButton::click);
    connect(n7, &QAction::triggered, BitBtn15, &QPushButton::click);
    connect(BitBtn14, &QPushButton::clicked, this, [this] { printContract(ContractFormat::One, true); });
    connect(BitBtn15, &QPushButton::clicked, this, [this] { printContract(ContractFormat::Two, true); });
    connect(n2, &QAction::triggered, this, [this] { designContract(ContractFormat::One); });
    connect(n5, &QAction::triggered, this, [this] { designContract(ContractFormat::Two); });
    connect(BitBtn10, &QPushButton::clicked, this, [this] { pop1->popup(QCursor::pos()); });
}

// Returns the path of the JPEG written. The result is empty after a preview, when the operator
// cancels the deposit dialog, and when a step fails before the picture is finished.
QString TFormxzht::printContract(ContractFormat format, bool exportPicture)
{
    ContractPrint p;
    p.htbh = Edit1->text();
    p.djh = Edit3->text();
    p.drq = Edit2->text();
    p.khxm = Edit5->text();
    p.ksrq = Edit11->text();
    p.jsrq = Edit12->text();
    p.htzt = ComboBox3->currentText();
    p.ssqy = ComboBox2->currentText();
    p.yfs = Edit6->text();
    p.yzj = Edit7->text();
    p.zje = Edit8->text();
    p.htzje = Edit20->text();
    QString written;
    tryAction(this, [&] {
        checkPrintFields(p);
        // p.htzt was read from this same box, so when the box is empty, a status found in p now
        // was put there by checkPrintFields.
        if (ComboBox3->currentText().isEmpty())
            selectStatus(p.htzt);
        QString deposit = QStringLiteral("0");
        // The dialog appears only when the collected deposit is zero; otherwise the deposit passed
        // on stays "0". The return on cancel leaves just the lambda, before any print table is
        // filled.
        if (collectedDeposit(m_db, p.htbh).isZero()) {
            const std::optional<QString> typed = TFormhttsxx::ask(this, Edit27->text());
            if (!typed)
                return;
            deposit = *typed;
        }
        defaultPrintFields(p);
        // The defaults show in the editor too.
        m_filling = true;
        // Text that is already right isn't set again, because setText would move the cursor and
        // clear the undo history of the field.
        for (auto [edit, text] : {std::pair{Edit6, p.yfs}, std::pair{Edit7, p.yzj}, std::pair{Edit8, p.zje}})
            if (edit->text() != text)
                edit->setText(text);
        m_filling = false;
        PrintSettings s;
        // Read after the dialog, so that a use typed there a moment ago is the one printed.
        if (GlobalSettings) {
            s.lessor = GlobalSettings->strdydw;
            s.use = GlobalSettings->strjyc;
        }
        s.deposit = deposit;
        // Has to come before the report is shown or exported, since the datasets read the local
        // tables filled here.
        fillPrintTables(m_db, m_local, p, format, !exportPicture, s);
        report::Report r;
        loadContractReport(r, m_local, format);
        if (!exportPicture) {
            r.preview(this);
            return;
        }
        const QString target = contractPicturePath(p.htbh, format);
        // mkpath also succeeds when the folder is already there, so a second export of the same
        // contract passes.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw Error(QStringLiteral("无法建立文件夹：%1").arg(QFileInfo(target).absolutePath()));
        r.exportJpeg(target);
        // Set only once the export has returned, so an exception from it leaves the result empty.
        written = target;
        openUrl(QUrl::fromLocalFile(QFileInfo(target).absolutePath()));
    });
    return written;
}

void TFormxzht::designContract(ContractFormat format)
{
    tryAction(this, [&] {
        report::Report r;
        // The datasets are attached without filling the print tables, so the designer works with
        // the rows the local database already holds.
        addContractDatasets(r, m_local);
        r.design(this, contractTemplate(format));
    });
}

// A status missing from the list is appended, so that it can be shown at all. A second call with
// the same text finds that entry and adds no duplicate.
void TFormxzht::selectStatus(const QString &status)
{
    int i = ComboBox3->findText(status);
    if (i < 0) {
        ComboBox3->addItem(status);
        i = ComboBox3->count() - 1;
    }
    ComboBox3->setCurrentIndex(i);
}

} // namespace tv::leasing
