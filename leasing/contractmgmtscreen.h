#pragma once
// The contract management screen TFormhtcx: the contract list under its search, the pages of
// the current contract (units, rent, deposit, utility, property-fee and other lines with their
// totals, attachments), new and changed contracts through the editor, deletion, termination,
// the admin deletions of generated charges and inspections, and the exports. The work on data
// is in contractmgmt.h.
#include "core/ui/childscreen.h"
#include "core/ui/statusbar.h"
#include "leasing/data/contractmgmt.h"

#include <QSqlDatabase>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace tv {
class DateField;
class TGrid;
} // namespace tv

namespace tv::leasing {

class TFormhtcx : public ChildScreen {
    Q_OBJECT
public:
    // `db` the main database, `local` the local one the editor stages in.
    TFormhtcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);

    // The page shown under the list.
    ContractPage currentPage() const;
    // The grid of a page (DBGrid2 ... DBGrid7, DBGrid9).
    TGrid *pageGrid(ContractPage page) const;
    // The text of a status bar's panel (sb1 ... sb5, ssbb1).
    static QString panelText(QStatusBar *bar, int panel);

    // Search.
    QLineEdit *Edit1; // customer name
    QLineEdit *Edit3; // contract number
    QPushButton *BitBtn12;
    QComboBox *ComboBox2; // status
    QComboBox *ComboBox1; // region
    DateField *Edit4, *Edit5;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn11, *BitBtn5, *BitBtn9, *BitBtn6, *BitBtn10,
        *bxs;
    // The list.
    TGrid *DBGrid1;
    QMenu *PopupMenu1;
    QAction *N1, *N2, *N3, *N4, *N5;
    ValueBar *ssbb1;
    // The pages.
    QTabWidget *pg1;
    TGrid *DBGrid2, *DBGrid3, *DBGrid4, *DBGrid5, *DBGrid6, *DBGrid7, *DBGrid9;
    ValueBar *sb1, *sb2, *sb3, *sb4, *sb5;
    QPushButton *spSkinButton10, *spSkinButton11, *spSkinButton12, *spSkinButton7;

public Q_SLOTS:
    void BitBtn1Click();  // 查询
    void BitBtn2Click();  // 新增
    void BitBtn3Click();  // 修改
    void BitBtn4Click();  // 删除
    void BitBtn11Click(); // 终止合同/退租
    void BitBtn5Click();  // 导出合同
    void BitBtn9Click();  // 导出下面明细
    void BitBtn12Click(); // contract-number picker
    void bxsClick();      // refreshes the page of the current contract
    void N1Click();
    void N2Click();
    void N4Click();
    void N5Click();
    void spSkinButton10Click(); // 添加文件
    void spSkinButton11Click(); // 删除文件
    void spSkinButton12Click(); // 下载文件
    void spSkinButton7Click();  // 打开文件

private:
    void openScreen();
    void search(bool quiet);
    void locateCurrentRowKey();
    void currentContractChanged();
    void reopenAttachments();
    // The internal number of the current contract; empty when the list is empty.
    QString currentDjh() const;
    QString currentHtbh() const;
    // The admin deletions of the contract's generated charge lines or inspection records, all or
    // only those with nothing received (not done), as a batch.
    void deleteGenerated(bool charges, bool onlyOpen);
    std::optional<Attachment> currentAttachment();

    QSqlDatabase m_db;
    QSqlDatabase m_local;
    QLabel *m_count;
    bool m_opening = true;
};

} // namespace tv::leasing
