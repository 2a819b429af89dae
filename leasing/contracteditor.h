#pragma once
// The contract editor TFormxzht: header, units, recurring fee lines and attachments of one
// lease contract; its fee-line dialog TFormxgzqje and its file dialog TFormxzddwj. The work
// on data is in contractdata.h.
#include "leasing/data/contractdata.h"
#include "leasing/contractprint.h"
#include "core/ui/forms.h"

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace tv {
class DateField;
class TGrid;
} // namespace tv

namespace tv::leasing {

// Changes a recurring fee line.
class TFormxgzqje : public QDialog {
    Q_OBJECT
public:
    explicit TFormxgzqje(const QStringList &feeNames, QWidget *parent = nullptr);
    void setLine(const FeeLine &l);
    // The line as typed, checked and converted (throws tv::Error).
    FeeLine line() const;
    // The names of the contract's other fee lines, which "确定" refuses.
    void setOtherNames(const QStringList &names);

    QComboBox *ComboBox6;
    QLineEdit *Edit13;
    QComboBox *cbzq2;
    DateField *Edit31, *Edit32;
    QLineEdit *Edit14;
    QPushButton *BitBtn1, *BitBtn2;

private:
    QStringList m_otherNames;
};

// Chooses a file to attach and its description.
class TFormxzddwj : public QDialog {
    Q_OBJECT
public:
    explicit TFormxzddwj(const QString &contractNumber, QWidget *parent = nullptr);
    void BitBtn1Click(); // 选择文件

    QLineEdit *Edit1; // contract number (read-only)
    QLineEdit *Edit2; // file name without extension
    QPlainTextEdit *Memo1;
    QLineEdit *epath; // hidden: the chosen file
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
};

class TFormxzht : public QDialog {
    Q_OBJECT
public:
    // `db` the main database, `local` the local one holding the staging.
    TFormxzht(const QSqlDatabase &db, const QSqlDatabase &local, bool newContract = true,
              QWidget *parent = nullptr);

    // Opens a stored contract for an edit (after the set-up): false when it is gone.
    bool editContract(const QString &djh);
    bool newContractMode() const { return m_newMode; }
    // The staged unit numbers joined by ";" (empty, with the reason shown, when unreadable).
    QString ContractUnitList();

    // Header.
    QLineEdit *Edit1, *Edit3, *Edit4, *Edit5, *Edit10, *Edit6, *Edit7, *Edit8, *Edit15, *Edit16, *Edit17,
        *Edit18, *Edit21, *Edit22, *Edit23, *Edit24, *Edit25, *Edit20, *Edit19, *Edit26, *Edit27, *Edit29,
        *Edit30;
    DateField *Edit2, *Edit11, *Edit12, *Edit28;
    QComboBox *cbzq, *ComboBox1, *ComboBox2, *ComboBox3;
    QPlainTextEdit *Memo1;
    QCheckBox *ccbb1;
    QPushButton *comje, *BitBtn7, *BitBtn8, *BitBtn9, *BitBtn10, *BitBtn13, *ini;
    // Units.
    TGrid *DBGrid1;
    QPushButton *BitBtn1, *BitBtn2;
    // Attachments.
    TGrid *DBGrid2;
    QPushButton *BitBtn3, *BitBtn4, *BitBtn18, *BitBtn25, *BitBtn5;
    // Fee lines.
    QComboBox *ComboBox6, *cbzq2;
    QLineEdit *Edit13, *Edit14;
    DateField *Edit31, *Edit32;
    QPushButton *BitBtn16, *BitBtn17, *BitBtn24;
    TGrid *DBGrid3;
    // Printing: the menu of "打印" and the hidden export buttons.
    QMenu *pop1;
    QPushButton *BitBtn14, *BitBtn15;

    // Prints (preview) or exports the contract shown in a format; an export returns the
    // picture written (empty when nothing was written).
    QString printContract(ContractFormat format, bool exportPicture);
    // Opens the template editor on the format's template.
    void designContract(ContractFormat format);

public Q_SLOTS:
    void iniClick();
    void comjeClick();
    void BitBtn7Click(); // tenant
    void BitBtn1Click(); // add a unit
    void BitBtn2Click(); // remove a unit
    void BitBtn9Click(); // save
    void ccbb1Click();   // auto-amount switch
    void ComboBox6Change();
    void cbzqChange();
    void BitBtn16Click(); // save a fee line
    void BitBtn17Click(); // delete a fee line
    void BitBtn24Click(); // edit a fee line
    void BitBtn3Click();  // add an attachment
    void BitBtn4Click();  // remove an attachment
    void BitBtn18Click(); // download an attachment and show its folder
    void BitBtn5Click();  // download only
    void BitBtn25Click(); // open an attachment

protected:
    void showEvent(QShowEvent *e) override;

private:
    // Ties each control to the field the save's refusals name.
    void bindEditorFields();
    ContractForm form() const;
    void showForm(const ContractForm &f);
    // The amount calculation; `loud` shows a conversion error (the button, the save),
    // otherwise a half-typed number just leaves the amounts as they are.
    void calculate(bool loud);
    void termChanged();
    void areaRateAfterUnitChange(bool removal);
    void reopenUnits();
    void reopenAttachments();
    void reopenFeeLines();
    std::optional<Attachment> currentAttachment();
    QString download(bool showFolder);
    void setRegion(const QString &region);
    void selectStatus(const QString &status);
    void buildPrintMenu();

    QSqlDatabase m_db;
    QSqlDatabase m_local;
    bool m_newMode;
    bool m_filling = false;
    // The stored contract as this editor read it and its own writes left it.
    RowVersion m_read;
};

// The private folder attachments are written to for opening (mode 0700, removed at exit).
QString attachmentOpenFolder();

// How the attachment actions show a failure, as the error "操作失败": an upload that the
// database refused or that could not be read says "上传文件失败！" (any other refusal is a
// warning); a file that could not be written says why.
FailureView uploadFailure();
FailureView fileFailure();

// Saves an attachment where the clerk picks ("下载文件"); gives the file written, or "" when he
// cancelled or the file could not be written (shown). `showFolder` opens the folder after.
QString saveAttachmentAs(QWidget *screen, const Attachment &a, bool showFolder);
// Opens an attachment with the desktop's program for its kind. A kind no program opens is
// saved where the clerk picks instead, with its folder shown.
void openAttachment(QWidget *screen, const Attachment &a);

} // namespace tv::leasing
