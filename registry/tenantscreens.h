#pragma once
// The tenant register TFormfkcx (list, search, photo, add, edit, delete, export, SMS) and the
// tenant picker TFormdcfkxx.
#include "core/ui/childscreen.h"
#include "registry/rowpicker.h"
#include "registry/data/tenant.h"

#include <QDialog>
#include <QSqlDatabase>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tv {
class TGrid;
}

namespace tv::registry {

// The main database for a screen that reopens it silently when it finds it closed or its
// connection to the server broken.
QSqlDatabase reconnectedMainDatabase();
// Shows the stored photo of a document number in the label (cleared when there is none).
void showTenantPhoto(QLabel *label, const QSqlDatabase &db, const QString &documentNumber);
// A framed picture box `Panel1` holding the label `Image1`.
QLabel *makePhotoPanel(QWidget *owner, QFrame **panel);

class TFormfkcx : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormfkcx(const QSqlDatabase &db, QWidget *parent = nullptr);

    const TenantList &currentList() const { return m_list; }
    QString rowCountText() const;

    QLineEdit *Edit1;     // name / mobile / phone
    QComboBox *ComboBox1; // moved in
    QComboBox *ComboBox3; // region
    QLineEdit *Edit2;     // card number
    TGrid *DBGrid1;
    QFrame *Panel1;
    QLabel *Image1;
    QStatusBar *sb1;
    QFrame *Panel2;
    QPlainTextEdit *Memo1; // failed sends
    QLabel *lts;
    QPushButton *spSkinButton1, *spSkinButton2, *spSkinButton3, *spSkinButton4, *spSkinButton5,
        *spSkinButton6, *spSkinButton9, *spSkinButton10, *BitBtn1, *BitBtn7, *BitBtn8;

public Q_SLOTS:
    void spSkinButton1Click();  // 新增租户
    void spSkinButton2Click();  // 修改
    void spSkinButton3Click();  // 删除
    void spSkinButton5Click();  // 导出Excel
    void BitBtn1Click();        // 查询
    void spSkinButton9Click();  // 单个发短信
    void spSkinButton10Click(); // 批量发短信

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void openList(const TenantList &list);
    void reopenAll();
    void startFailureList();
    void addFailures(const QStringList &failures);
    bool smsReady();
    QSqlDatabase m_db;
    TenantList m_list;
    QLabel *m_count;
};

class TFormdcfkxx : public RowPicker {
    Q_OBJECT
public:
    // `initial` is the caller's choice of tenants.
    TFormdcfkxx(const QSqlDatabase &db, const TenantList &initial, QWidget *parent = nullptr);

    // Shows the picker modally; the chosen tenant, or nothing when the operator goes back or
    // the list is empty.
    static std::optional<Tenant> choose(QWidget *parent, const QSqlDatabase &db, const TenantList &initial);

    // The tenant of the confirmed row.
    std::optional<Tenant> chosenTenant() const;

    QLineEdit *Edit1;
    TGrid *DBGrid1;
    QFrame *Panel1;
    QLabel *Image1;
    QPushButton *spSkinButton1, *spSkinButton2, *BitBtn1, *BitBtn2;

public Q_SLOTS:
    void spSkinButton1Click(); // 查询
    void spSkinButton2Click(); // 新增房客
    void BitBtn1Click();       // 确定
};

} // namespace tv::registry
