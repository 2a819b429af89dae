#pragma once
// The catalogue of charge items (zf_sfxmb) and its screen TFormsfmcsz with the price dialog
// TFormxgdj.
#include "core/data/rowversion.h"
#include "core/ui/childscreen.h"
#include "registry/data/chargeitemdata.h"

#include <QDialog>
#include <QSqlDatabase>
#include <functional>

class QLineEdit;
class QPushButton;

namespace tv {
class TGrid;
}

namespace tv::registry {

class TFormxgdj : public QDialog {
    Q_OBJECT
public:
    // "确定" runs `apply` on the price typed and closes the dialog once it ran through; a
    // refusal leaves it open with the cursor in the price.
    TFormxgdj(const QString &name, const QString &price, const std::function<void(const QString &)> &apply,
              QWidget *parent = nullptr);
    // Shows the dialog; true when the price typed was applied, false when the operator cancelled.
    static bool ask(QWidget *parent, const QString &name, const QString &price,
                    const std::function<void(const QString &)> &apply);

    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
};

class TFormsfmcsz : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormsfmcsz(const QSqlDatabase &db, QWidget *parent = nullptr);

    QLineEdit *Edit1;
    QLineEdit *Edit2;
    TGrid *DBGrid1;
    QPushButton *spSkinButton13, *spSkinButton1, *spSkinButton3, *spSkinButton2;

public Q_SLOTS:
    void spSkinButton13Click(); // 保存
    void spSkinButton1Click();  // 删除
    void spSkinButton3Click();  // 修改单价
    void DBGrid1CellClick();

private:
    void clearFields();
    QSqlDatabase m_db;
    RowVersion m_read; // the item a click on the list put into the entry fields, as read
};

} // namespace tv::registry
