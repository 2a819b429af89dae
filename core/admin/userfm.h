#pragma once
// The operator screen "用户管理" and its small dialogs.
#include "core/data/rowversion.h"
#include "core/ui/childscreen.h"
#include "widgets.h"

#include <QDialog>
#include <memory>

class QLabel;

namespace tv {
class TGrid;
}

namespace tv::admin {

// The password prompt "对话输入框": digits only, at most 7.
class TDialogfm : public QDialog {
    Q_OBJECT
public:
    TDialogfm(const QString &label, QWidget *parent = nullptr);
    QString input() const;

private:
    QLineEdit *m_edit;
};

// The password change "密码录入框": old password and the new one twice.
class Tmmlr1_fm : public QDialog {
    Q_OBJECT
public:
    explicit Tmmlr1_fm(QWidget *parent = nullptr);
    QString PasswordChangeOld;
    QString PasswordChangeNew;

private:
    void confirm();
    QLineEdit *m_old, *m_new1, *m_new2;
};

// "修改用户名": the new name in Edit1.
class TFormxgyhm : public QDialog {
    Q_OBJECT
public:
    TFormxgyhm(const QString &name, QWidget *parent = nullptr);
    QString name() const;

private:
    QLineEdit *m_edit;
};

// "权限范围及修改": the operation rights of one operator.
class TFormxgqx : public QDialog {
    Q_OBJECT
public:
    TFormxgqx(const QString &code, const QString &name, const OperationRights &rights,
              QWidget *parent = nullptr);
    OperationRights rights() const { return m_boxes->value(); }

private:
    std::unique_ptr<RightsBoxes> m_boxes;
};

// The region of one operator.
class TFormxgssqy : public QDialog {
    Q_OBJECT
public:
    TFormxgssqy(const QStringList &regions, const QString &current, QWidget *parent = nullptr);
    QString region() const;

private:
    QComboBox *m_combo;
};

class Tuserfm : public ChildScreen {
    Q_OBJECT
public:
    explicit Tuserfm(QWidget *parent = nullptr);

    void spSkinButton1Click(); // 新增
    void spSkinButton2Click(); // 修改
    void spSkinButton3Click(); // 删除
    void spSkinButton4Click(); // 取消
    void spSkinButton5Click(); // 保存
    void spSkinButton6Click(); // 密码修改
    void spSkinButton8Click(); // 修改名称
    void SpeedButton3Click();  // 权限信息及修改
    void spSkinButton9Click(); // 修改区域

private:
    enum class Mode { Browse, New, Edit };
    void reload(const QVariant &key = {});
    void showRow();
    void lockFields(bool locked);
    void applyAdminLock();
    void startNew(QLineEdit *focus);
    OperatorFields fields() const;

    Mode m_mode = Mode::Browse;
    RowVersion m_read; // an edit: the operator's row as read when the edit began
    QString m_selectedUserCode; // of the row last clicked, trimmed and upper-cased
    TGrid *m_grid;
    QLineEdit *m_code, *m_name, *m_userId;
    QComboBox *m_region;
    std::unique_ptr<RightsBoxes> m_rights;
};

} // namespace tv::admin
